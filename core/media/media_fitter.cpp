// Fitting to the cache: the plan key, the cache name and the temporary-file
// protocol around the photo and video fitters, and the calls that hand pixels
// to the codecs' module.

#include "core/media/media_fitter.h"

#include <openssl/evp.h>

#include <fmt/format.h>

#include <system_error>

#include "core/contract/core_error.h"
#include "core/foundation/ids.h"
#include "core/foundation/unicode.h"
#include "core/media/codecs/codecs.h"

namespace larkwell::MediaFitter {

namespace {

// Cache identifiers become part of a file name, so only plain name characters
// are accepted: nothing that could leave the cache folder or hide the file.
bool safeCacheId(std::string_view id) {
  if (id.empty() || id.size() > 200 || id.front() == '.' || id.front() == '-') return false;
  for (char c : id) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Removes the work file whatever happened to it; a failure to remove is of no
// consequence (the name starts with a dot and is never looked up).
class TemporaryFile {
 public:
  explicit TemporaryFile(std::filesystem::path path) : path_(std::move(path)) {}
  ~TemporaryFile() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The codecs for the calls that report "nothing" rather than throw: without
// the module nothing can be read or made.
const codecs::Table* codecsOrNull() {
  try {
    return &codecs::table();
  } catch (const CoreError&) {
    return nullptr;
  }
}

}  // namespace

std::string planKey(const FitItem& item) {
  std::string encoded;
  try {
    Json json = JSONCoding::toJson(item);
    json.erase("change");
    encoded = JSONCoding::dump(json);
  } catch (const EncodeError&) {
    encoded.clear();
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(encoded.data(), encoded.size(), digest, &length, EVP_sha256(), nullptr) != 1)
    throw CoreError(RpcErrorCode::internalError, "Could not compute the plan key.");
  std::string key;
  for (int i = 0; i < 6; ++i) key += fmt::format("{:02x}", digest[i]);
  return key;
}

Probe probe(const std::filesystem::path& file, MediaKind kind) {
  const codecs::Table* codecs = codecsOrNull();
  if (!codecs) return {};
  return kind == MediaKind::video ? codecs->probeVideo(file) : codecs->probeImage(file);
}

bool readsAs(const std::filesystem::path& file, MediaKind kind) {
  if (kind != MediaKind::video) return photoExtension(file, {}).has_value();
  return codecs::table().readsAsVideo(file);
}

std::optional<std::string> photoExtension(const std::filesystem::path& file,
                                          std::string_view named) {
  return codecs::table().photoExtension(file, named);
}

int64_t maxImageBytes(Network network) {
  return network == Network::x ? 5 * 1024 * 1024 : 8 * 1024 * 1024;
}

Fitted fit(const std::filesystem::path& source, MediaKind kind, const FitItem& item,
           Network network, const std::filesystem::path& cacheDir, std::string_view cacheId) {
  if (item.action != FitAction::crop && item.action != FitAction::pad)
    return Fitted{source.string(), false};
  if (!safeCacheId(cacheId))
    throw CoreError(RpcErrorCode::invalidParams,
                    fmt::format("The media identifier \"{}\" cannot name a fitted file.",
                                Unicode::clip(cacheId)));

  std::filesystem::create_directories(cacheDir);
  const char* ext = kind == MediaKind::video ? "mp4" : "jpg";
  std::filesystem::path final = cacheDir / fmt::format("{}-{}.{}", cacheId, planKey(item), ext);
  if (std::filesystem::exists(final)) return Fitted{final.string(), true};

  TemporaryFile work(cacheDir / fmt::format(".{}.{}", Ids::uuid(), ext));
  if (kind == MediaKind::video)
    fitVideo(source, item, work.path());
  else
    fitImage(source, item, work.path(), maxImageBytes(network));
  std::filesystem::rename(work.path(), final);
  return Fitted{final.string(), true};
}

Bitmap apply(const Bitmap& image, const FitItem& item, std::optional<PixelSize> planSource,
             double scale) {
  return codecs::table().apply(image, item, planSource, scale);
}

void fitImage(const std::filesystem::path& source, const FitItem& item,
              const std::filesystem::path& to, int64_t maxBytes) {
  codecs::table().fitImage(source, item, to, maxBytes);
}

void fitVideo(const std::filesystem::path& source, const FitItem& item,
              const std::filesystem::path& to) {
  codecs::table().fitVideo(source, item, to);
}

Bitmap loadImage(const std::filesystem::path& file) {
  return codecs::table().loadImage(file);
}

std::string jpeg(const Bitmap& image, double quality) {
  return codecs::table().jpeg(image, quality);
}

std::optional<std::string> png(const Bitmap& image) {
  const codecs::Table* codecs = codecsOrNull();
  if (!codecs) return std::nullopt;
  return codecs->png(image);
}

std::optional<Bitmap> imageThumbnail(const std::filesystem::path& file, double maxPixel) {
  const codecs::Table* codecs = codecsOrNull();
  if (!codecs) return std::nullopt;
  return codecs->imageThumbnail(file, maxPixel);
}

std::optional<Bitmap> videoFrame(const std::filesystem::path& file, std::optional<int64_t> atMs,
                                 double maxPixel) {
  const codecs::Table* codecs = codecsOrNull();
  if (!codecs) return std::nullopt;
  return codecs->videoFrame(file, atMs, maxPixel);
}

}  // namespace larkwell::MediaFitter
