/*
 * Runs a check-then-install cycle for the engine's adapters. A check tells the feed which device,
 * app and adapters it is asking for and stores the answer; an install takes a copy of the stored
 * release, fetches its three files through the injected download function and gives their folder
 * to the engine. Both report through one locked state, which status() turns into the contract's
 * form. An install has work to do only after a check has stored a release, and a successful
 * install clears that release again.
 */
#include "core/updates/adapter_updater.h"

#include <openssl/evp.h>

#include <cstdio>
#include <filesystem>

#include <fmt/format.h>

#include "core/contract/core_error.h"
#include "core/contract/engine_protocol_health.h"
#include "core/foundation/ids.h"

namespace larkwell {

namespace {

namespace fs = std::filesystem;

struct FileCloser {
  // unique_ptr calls its deleter only for a non-null pointer, so a failed fopen never reaches
  // fclose.
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Gives two lower-case digits per byte, so the 32-byte digest becomes 64 characters and a byte of
// 10 becomes "0a". The caller compares this text exactly.
std::string sha256Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("The adapter bundle's digest could not be computed.");
  std::string hex;
  hex.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) hex += fmt::format("{:02x}", digest[i]);
  return hex;
}

// The path of a file address ("file:///…", host empty or "localhost"), or none.
std::optional<std::string> filePath(const std::string& url) {
  const auto parsed = HttpClient::parseUrl(url);
  if (!parsed || parsed->scheme != "file") return std::nullopt;
  // A file address that names another host gives none, so it is not read as a local path.
  if (!parsed->host.empty() && parsed->host != "localhost") return std::nullopt;
  return parsed->path;
}

std::string readFile(const std::string& path) {
  File f(std::fopen(path.c_str(), "rbe"));
  if (!f) throw std::runtime_error("The file " + path + " could not be read.");
  std::string bytes;
  char buffer[65536];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0) bytes.append(buffer, n);
  // fread returns 0 both at the end of the file and on an error. Without this test a read that
  // broke off would pass as a complete, shorter file.
  if (std::ferror(f.get())) throw std::runtime_error("The file " + path + " could not be read.");
  return bytes;
}

void writeFile(const fs::path& path, std::string_view bytes) {
  File f(std::fopen(path.c_str(), "wbe"));
  bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size();
  // fclose writes out the buffered bytes and can fail where fwrite did not, for example on a full
  // disk. It stands before "&& ok" so that the file is closed after a short write too, and
  // release() keeps FileCloser from closing it twice.
  if (f) ok = std::fclose(f.release()) == 0 && ok;
  if (!ok)
    throw std::runtime_error("The file " + path.filename().string() + " could not be written.");
}

}  // namespace

AdapterUpdater::AdapterUpdater(std::shared_ptr<ApiServer> server, AppPaths paths, Settings settings,
                               EngineProvider engine, std::shared_ptr<const AppClock> clock,
                               Download download)
    : server_(std::move(server)),
      paths_(std::move(paths)),
      settings_(std::move(settings)),
      engine_(std::move(engine)),
      clock_(std::move(clock)),
      download_(download ? std::move(download) : defaultDownload()) {}

bool AdapterUpdater::fileUrlsAllowedByBuild() {
#if LW_ADAPTER_FILE_URLS
  return true;
#else
  return false;
#endif
}

AdapterUpdater::Download AdapterUpdater::defaultDownload(HttpClient http) {
  // The client is captured by value, because the returned function outlives the parameter.
  return [http](const std::string& url) -> std::string {
    if (const auto path = filePath(url)) return readFile(*path);
    HttpRequest request;
    request.url = url;
    const HttpResponse response = http.send(request);
    if (response.status < 200 || response.status > 299)
      throw std::runtime_error(fmt::format("The download from {} failed: the server answered {}.",
                                           url, response.status));
    return response.body;
  };
}

// Asks the engine anew on each call. A missing provider, no running engine and an engine that
// reports no version all lead to the built-in version.
std::string AdapterUpdater::currentAdaptersVersion() const {
  if (const auto engine = engine_ ? engine_() : nullptr) {
    if (auto version = engine->health().adaptersVersion) return *version;
  }
  return std::string(kBuiltInAdaptersVersion);
}

UpdateComponentStatus AdapterUpdater::status() const {
  // Works on a copy of the state, so its fields belong to one moment and the engine is asked for
  // its version after the lock is released.
  const State s = state_.current();
  UpdateComponentStatus out;
  out.component = UpdateComponent::adapters;
  out.current = currentAdaptersVersion();
  if (s.latest) out.available = s.latest->version;
  out.state = s.state;
  out.detail = s.detail;
  return out;
}

std::optional<Timestamp> AdapterUpdater::lastCheckedAt() const {
  return state_.withLock([](const State& s) { return s.lastChecked; });
}

void AdapterUpdater::check() {
  state_.withLock([](State& s) { s.state = UpdateState::checking; });
  AdapterFeedRequest request;
  request.deviceId = settings_.deviceId;
  request.appVersion = settings_.appVersion;
  request.adaptersVersion = currentAdaptersVersion();
  try {
    const AdapterFeedResponse response = server_->adapterFeed(request);
    const Timestamp now = clock_->now();
    // All four fields change under one lock, so a reader cannot see `available` without its
    // release. An answer without a release clears an earlier offer.
    state_.withLock([&](State& s) {
      s.lastChecked = now;
      s.latest = response.latest;
      s.state = response.latest ? UpdateState::available : UpdateState::upToDate;
      s.detail = response.latest
                     ? std::optional<std::string>("Network adapters " + response.latest->version +
                                                  " are available.")
                     : std::nullopt;
    });
  } catch (const std::exception& e) {
    const Timestamp now = clock_->now();
    const std::string detail = std::string("The update check failed: ") + e.what();
    // `latest` is left alone, so an offer from an earlier check can still be installed after a
    // failed one.
    state_.withLock([&](State& s) {
      s.state = UpdateState::failed;
      s.detail = detail;
      s.lastChecked = now;
    });
  }
}

void AdapterUpdater::checkAddress(const std::string& url) const {
  // The scheme is compared as written: "https" exactly.
  const auto parsed = HttpClient::parseUrl(url);
  // rfind with position 0 is a starts-with test on the raw text, so "HTTPS:" is refused. An https
  // address without a host is refused too.
  const bool https = parsed && url.rfind("https:", 0) == 0 && !parsed->host.empty();
  const bool file = settings_.acceptFileUrls && url.rfind("file:", 0) == 0 && filePath(url);
  if (!https && !file) throw CoreError(RpcErrorCode::invalidParams, "Bad adapter URL.");
}

void AdapterUpdater::downloadInto(const AdapterRelease& release, const std::string& folder) const {
  const std::pair<const char*, const std::string*> files[] = {
      {"bundle.js", &release.bundleUrl},
      {"manifest.json", &release.manifestUrl},
      {"manifest.sig", &release.signatureUrl},
  };
  // Each address is checked just before its own download, so a bad third address is found after
  // two fetches. The bundle comes first, so a wrong digest ends the loop before the manifest is
  // fetched and before anything is written.
  for (const auto& [name, url] : files) {
    checkAddress(*url);
    const std::string bytes = download_(*url);
    // The view makes this a comparison of text; two const char pointers would be compared by
    // address.
    if (std::string_view(name) == "bundle.js" && sha256Hex(bytes) != release.sha256)
      throw CoreError(RpcErrorCode::invalidParams, "The downloaded adapters do not match.");
    writeFile(fs::path(folder) / name, bytes);
  }
}

std::string AdapterUpdater::install() {
  std::lock_guard serial(installing_);
  // This is a copy, so a check that runs meanwhile cannot change the addresses or digest in use.
  const auto latest = state_.withLock([](const State& s) { return s.latest; });
  if (!latest) return "No adapter update is available.";
  const auto engine = engine_ ? engine_() : nullptr;
  if (!engine) return "The browser engine is not running.";
  if (engine->isBusy()) {
    // The offer is kept, so a later call can install it.
    state_.withLock([](State& s) { s.state = UpdateState::blocked; });
    return "An operation is running; the adapters install when it finishes.";
  }
  state_.withLock([](State& s) { s.state = UpdateState::downloading; });

  const fs::path downloads = paths_.root() / "adapter-download";
  std::string outcome;
  try {
    const fs::path folder = downloads / Ids::uuid();
    fs::create_directories(folder);
    downloadInto(*latest, folder.string());
    state_.withLock([](State& s) { s.state = UpdateState::installing; });
    const EngineAdaptersInstallResult result = engine->installAdapters(folder.string());
    // A refusal by the engine comes back as a result with its own message, not as an exception,
    // and leaves the offer in place.
    state_.withLock([&](State& s) {
      s.state = result.ok ? UpdateState::upToDate : UpdateState::failed;
      s.detail = result.message;
      if (result.ok) s.latest.reset();
    });
    outcome = result.message;
  } catch (const std::exception& e) {
    const std::string description = e.what();
    state_.withLock([&](State& s) {
      s.state = UpdateState::failed;
      s.detail = description;
    });
    outcome = "The adapter update failed: " + description;
  }
  // The error_code form of remove_all does not throw, so a failed clean-up cannot replace the
  // outcome. Both the success and the failure path pass here.
  std::error_code ignored;
  fs::remove_all(downloads, ignored);
  return outcome;
}

}  // namespace larkwell
