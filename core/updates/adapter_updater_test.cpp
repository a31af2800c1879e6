/*
 * Exercises the updater against a scripted product server, an engine double and a clock moved by
 * hand. The fixture keeps the release files in a source folder and offers them through file
 * addresses, so downloads read the disk. A typical test scripts the feed's answer, calls check(),
 * then install(), and compares the returned sentence, the status and what the engine saw. The
 * double must copy the folder's contents during the call, because the updater deletes the folder
 * afterwards. The last test leaves the fixture out and tries the default download function alone.
 */
#include "core/updates/adapter_updater.h"

#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <fstream>
#include <future>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/contract/core_error.h"
#include "core/foundation/ids.h"
#include "core/updates/api_server_client.h"
#include "tools/product-server-standin/product_server_standin.h"

namespace larkwell {
namespace {

namespace fs = std::filesystem;
using testing::ProductServerStandin;

// The updater's own helper sits in an unnamed namespace and cannot be called from here. The result
// has the same lower-case form, which the exact comparison needs.
std::string sha256Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) hex += fmt::format("{:02x}", digest[i]);
  return hex;
}

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty string,
// so it would show up as wrong contents.
std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// An engine that records what it is asked to install and checks the folder it
// is handed while the install runs.
class FakeEngine final : public EngineControlling {
 public:
  // While this is unset, the updater reports "built-in".
  std::optional<std::string> adaptersVersion;
  std::atomic<bool> busy{false};
  EngineAdaptersInstallResult result{true, "bundle", "The network adapters were installed."};
  // The call is recorded before it throws, so a failed install still counts in installs().
  bool throws = false;

  struct Seen {
    std::string sourceDir;
    std::map<std::string, std::string> files;  // name → contents
    size_t siblingFolders = 0;                 // folders under "adapter-download"
  };
  // Returns a copy made under the lock, so a test can go through it freely.
  std::vector<Seen> installs() const {
    std::lock_guard lock(mutex_);
    return installs_;
  }

  EngineHealth health() const override {
    EngineHealth h;
    h.state = EngineState::running;
    h.adaptersVersion = adaptersVersion;
    return h;
  }
  std::vector<AdapterInfo> adapters() const override { return {}; }
  bool isBusy() const override { return busy; }
  EngineAdaptersInstallResult installAdapters(const std::string& sourceDir) override {
    Seen seen;
    seen.sourceDir = sourceDir;
    for (const auto& entry : fs::directory_iterator(sourceDir))
      seen.files[entry.path().filename().string()] = readAll(entry.path());
    // The folder being installed counts itself, so 1 means it is alone. A second install under way
    // at the same time would make it 2.
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(fs::path(sourceDir).parent_path()))
      ++seen.siblingFolders;
    {
      // The lock covers only the record. The folders are read before it is taken, so the double
      // does not itself put overlapping installs in sequence and hide them.
      std::lock_guard lock(mutex_);
      installs_.push_back(seen);
    }
    if (throws) throw CoreError(RpcErrorCode::engineUnavailable, "The engine stopped.");
    return result;
  }

  void openSignIn(const EngineAccountParams&) override { unused(); }
  SessionCheckResult checkSession(const EngineAccountParams&) override { unused(); }
  EngineOperationResult publish(const EnginePublishParams&) override { unused(); }
  EngineReadAccountResult readAccount(const EngineReadAccountParams&) override { unused(); }
  EngineOperationResult deletePost(const EngineDeleteParams&) override { unused(); }
  void configureFixture(const FixtureSwitches&) override { unused(); }

 private:
  // Being noreturn lets the overrides with a result type end without a return value. An unexpected
  // call ends in an exception instead of a made-up result.
  [[noreturn]] static void unused() { throw std::logic_error("not used by the updater"); }
  mutable std::mutex mutex_;
  std::vector<Seen> installs_;
};

// release() takes its digest from this same constant, so the offer matches the file on disk unless
// a test changes one of them.
const std::string kBundle = "export const adapters = [];\n";

class AdapterUpdaterTest : public ::testing::Test {
 protected:
  // The random folder name keeps tests that run side by side apart. The clock stands still until a
  // test advances it, which allows exact comparisons of times.
  AdapterUpdaterTest()
      : root_(fs::temp_directory_path() / ("lw-adapters-" + Ids::uuid())),
        clock_(std::make_shared<ManualClock>(*parseTimestamp("2026-12-16T09:00:00.000Z"))),
        engine_(std::make_shared<FakeEngine>()) {
    fs::create_directories(root_ / "source");
    writeSource("bundle.js", kBundle);
    writeSource("manifest.json", R"({"version":"2026.12.1"})");
    writeSource("manifest.sig", "signature-bytes");
  }
  ~AdapterUpdaterTest() override { fs::remove_all(root_); }

  void writeSource(const std::string& name, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are on disk before
    // anyone reads them.
    std::ofstream(root_ / "source" / name, std::ios::binary) << bytes;
  }
  std::string fileUrl(const std::string& name) const {
    return "file://" + (root_ / "source" / name).string();
  }

  // A release that installs as it stands; the failure rows each start from it and spoil one thing
  // at most.
  AdapterRelease release() const {
    AdapterRelease r;
    r.version = "2026.12.1";
    r.minAppVersion = "1.0";
    r.bundleUrl = fileUrl("bundle.js");
    r.manifestUrl = fileUrl("manifest.json");
    r.signatureUrl = fileUrl("manifest.sig");
    r.sha256 = sha256Hex(kBundle);
    r.publishedAt = *parseTimestamp("2026-12-01T10:00:00.000Z");
    return r;
  }

  // The feed answers with this release (or none) from now on.
  void offer(const std::optional<AdapterRelease>& r) {
    AdapterFeedResponse response;
    response.latest = r;
    ProductServerStandin::Reply reply;
    reply.body = JSONCoding::encode(response);
    server_.script("/v1/adapters/feed", {reply});
  }

  // Every call builds a new updater with a state of its own, so a test that needs the result of a
  // check must keep the returned object. The server, clock and data folder are shared between
  // them.
  std::unique_ptr<AdapterUpdater> updater(bool withEngine = true,
                                          AdapterUpdater::Download download = {},
                                          bool acceptFileUrls = true) {
    AdapterUpdater::Settings settings;
    settings.appVersion = "1.4.0";
    settings.deviceId = "ins_0123456789abcdef01234567";
    settings.acceptFileUrls = acceptFileUrls;
    // The provider holds the engine of this moment. Giving engine_ a new object later does not
    // reach an updater that already exists.
    auto engine = withEngine ? engine_ : nullptr;
    return std::make_unique<AdapterUpdater>(
        std::make_shared<ApiServerClient>(server_.baseUrl()), AppPaths(root_ / "data"), settings,
        [engine] { return engine; }, clock_, std::move(download));
  }

  bool downloadFolderLeft() const { return fs::exists(root_ / "data" / "adapter-download"); }

  fs::path root_;
  std::shared_ptr<ManualClock> clock_;
  std::shared_ptr<FakeEngine> engine_;
  ProductServerStandin server_;
};

TEST_F(AdapterUpdaterTest, BeforeAnyCheckTheStatusShowsTheEnginesVersionOrBuiltIn) {
  const UpdateComponentStatus expected{UpdateComponent::adapters, "built-in",   std::nullopt,
                                       UpdateState::upToDate,     std::nullopt, std::nullopt};
  // No engine and an engine without a version must look the same from outside.
  EXPECT_EQ(updater(false)->status(), expected);
  EXPECT_EQ(updater()->status(), expected);
  engine_->adaptersVersion = "2026.11.1";
  EXPECT_EQ(updater()->status().current, "2026.11.1");
  EXPECT_FALSE(updater()->lastCheckedAt());
}

TEST_F(AdapterUpdaterTest, ACheckRecordsTheOfferAndALaterEmptyAnswerClearsIt) {
  engine_->adaptersVersion = "2026.11.1";
  auto u = updater();
  offer(release());
  u->check();
  auto status = u->status();
  EXPECT_EQ(status.state, UpdateState::available);
  EXPECT_EQ(status.available, "2026.12.1");
  EXPECT_EQ(status.detail, "Network adapters 2026.12.1 are available.");
  EXPECT_EQ(u->lastCheckedAt(), clock_->now());

  const auto sent = server_.received();
  ASSERT_EQ(sent.size(), 1u);
  // The version the engine reports must be the one sent to the feed, next to the device and app
  // version from the settings.
  EXPECT_EQ(JSONCoding::decode<AdapterFeedRequest>(sent[0].body),
            (AdapterFeedRequest{"ins_0123456789abcdef01234567", "1.4.0", "2026.11.1"}));

  offer(std::nullopt);
  // Moves the time from 09:00 to 09:01, so the last comparison fails if the second check does not
  // record its own time.
  clock_->advance(std::chrono::seconds(60));
  u->check();
  status = u->status();
  EXPECT_EQ(status.state, UpdateState::upToDate);
  EXPECT_FALSE(status.available);
  EXPECT_FALSE(status.detail);
  EXPECT_EQ(u->lastCheckedAt(), clock_->now());
}

TEST_F(AdapterUpdaterTest, AFailingFeedKeepsTheEarlierOffer) {
  auto u = updater();
  offer(release());
  u->check();
  ProductServerStandin::Reply limited;
  limited.status = 429;
  limited.body = R"({"retryAfterSeconds":30})";
  server_.script("/v1/adapters/feed", {limited});
  clock_->advance(std::chrono::seconds(5));
  u->check();
  const auto status = u->status();
  EXPECT_EQ(status.state, UpdateState::failed);
  EXPECT_EQ(status.available, "2026.12.1");
  // The 30 comes from the reply body, passes through the client's rate-limit error and ends up
  // behind the updater's prefix. The failed check also moves lastCheckedAt on by five seconds.
  EXPECT_EQ(status.detail, "The update check failed: Too many requests. Try again in 30 s.");
  EXPECT_EQ(u->lastCheckedAt(), clock_->now());
}

TEST_F(AdapterUpdaterTest, AnInstallHandsTheEngineTheThreeFilesAndCleansUp) {
  auto u = updater();
  offer(release());
  u->check();
  EXPECT_EQ(u->install(), "The network adapters were installed.");

  const auto installs = engine_->installs();
  ASSERT_EQ(installs.size(), 1u);
  EXPECT_EQ(fs::path(installs[0].sourceDir).parent_path(), root_ / "data" / "adapter-download");
  // Comparing whole maps also fails on an extra file in the folder, not only on a missing or
  // changed one.
  EXPECT_EQ(installs[0].files,
            (std::map<std::string, std::string>{{"bundle.js", kBundle},
                                                {"manifest.json", R"({"version":"2026.12.1"})"},
                                                {"manifest.sig", "signature-bytes"}}));
  const auto status = u->status();
  EXPECT_EQ(status.state, UpdateState::upToDate);
  EXPECT_EQ(status.detail, "The network adapters were installed.");
  EXPECT_FALSE(status.available);
  EXPECT_FALSE(downloadFolderLeft());
  // The second call shows that the successful install cleared the offer.
  EXPECT_EQ(u->install(), "No adapter update is available.");
}

TEST_F(AdapterUpdaterTest, FailedInstallsKeepTheOfferAndLeaveNoDownloadFolder) {
  struct Row {
    std::string name;
    std::function<void(AdapterRelease&, FakeEngine&)> arrange;
    bool acceptFileUrls;
    std::string returned;
    std::string detail;
    // Tells where the install stopped: 0 is the first address check, 1 the bundle's digest, 2 the
    // signature's address, and 3 means that the engine was reached.
    size_t downloads;  // files fetched before the failure
  };
  const std::vector<Row> rows = {
      {"plain http bundle",
       [](AdapterRelease& r, FakeEngine&) { r.bundleUrl = "http://cdn.example/b.js"; }, true,
       "The adapter update failed: Bad adapter URL.", "Bad adapter URL.", 0},
      {"not a URL", [](AdapterRelease& r, FakeEngine&) { r.bundleUrl = "bundle.js"; }, true,
       "The adapter update failed: Bad adapter URL.", "Bad adapter URL.", 0},
      {"upper-case https",
       [](AdapterRelease& r, FakeEngine&) { r.bundleUrl = "HTTPS://cdn.example/b.js"; }, true,
       "The adapter update failed: Bad adapter URL.", "Bad adapter URL.", 0},
      {"bad signature address after two downloads",
       [](AdapterRelease& r, FakeEngine&) { r.signatureUrl = "ftp://cdn.example/m.sig"; }, true,
       "The adapter update failed: Bad adapter URL.", "Bad adapter URL.", 2},
      {"file addresses in a release build", [](AdapterRelease&, FakeEngine&) {}, false,
       "The adapter update failed: Bad adapter URL.", "Bad adapter URL.", 0},
      {"upper-case digest",
       [](AdapterRelease& r, FakeEngine&) {
         // The digest has the same value but other letters; it is refused because the updater
         // compares text.
         std::transform(r.sha256.begin(), r.sha256.end(), r.sha256.begin(), ::toupper);
       },
       true, "The adapter update failed: The downloaded adapters do not match.",
       "The downloaded adapters do not match.", 1},
      {"engine refuses",
       [](AdapterRelease&, FakeEngine& e) {
         // A refusal is a returned result, so its message comes back without the prefix "The
         // adapter update failed:". The next row throws instead and gets the prefix.
         e.result = {false, std::nullopt, "The adapter manifest is not signed."};
       },
       true, "The adapter manifest is not signed.", "The adapter manifest is not signed.", 3},
      {"engine call fails", [](AdapterRelease&, FakeEngine& e) { e.throws = true; }, true,
       "The adapter update failed: The engine stopped.", "The engine stopped.", 3},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row gets a new engine, so a changed result or `throws` does not carry over to the next.
    engine_ = std::make_shared<FakeEngine>();
    AdapterRelease r = release();
    row.arrange(r, *engine_);
    offer(r);
    size_t fetched = 0;
    // The default function reads file addresses whatever the settings say, so the row with file
    // addresses switched off is stopped by the address check, before any fetch.
    const auto fileDownload = AdapterUpdater::defaultDownload();
    auto u = updater(
        true,
        [&](const std::string& url) {
          ++fetched;
          return fileDownload(url);
        },
        row.acceptFileUrls);
    u->check();
    EXPECT_EQ(u->install(), row.returned);
    const auto status = u->status();
    EXPECT_EQ(status.state, UpdateState::failed);
    EXPECT_EQ(status.detail, row.detail);
    // The offer must outlive every kind of failure, so that the user can try again without a new
    // check.
    EXPECT_EQ(status.available, "2026.12.1");
    EXPECT_EQ(fetched, row.downloads);
    EXPECT_FALSE(downloadFolderLeft());
  }
}

TEST_F(AdapterUpdaterTest, AFailedDownloadIsAFailureNeverAFile) {
  offer(release());
  auto u = updater(true, [](const std::string&) -> std::string {
    throw std::runtime_error("The download failed: the server answered 404.");
  });
  u->check();
  EXPECT_EQ(u->install(),
            "The adapter update failed: The download failed: the server answered 404.");
  EXPECT_EQ(u->status().state, UpdateState::failed);
  // The exception must end the install before the engine is asked, so nothing half downloaded
  // reaches it.
  EXPECT_TRUE(engine_->installs().empty());
  EXPECT_FALSE(downloadFolderLeft());
}

TEST_F(AdapterUpdaterTest, NothingToInstallNoEngineOrABusyEngine) {
  EXPECT_EQ(updater()->install(), "No adapter update is available.");

  offer(release());
  auto withoutEngine = updater(false);
  withoutEngine->check();
  EXPECT_EQ(withoutEngine->install(), "The browser engine is not running.");
  // A missing engine is noticed before the state is touched, so the offer still shows as
  // available. The busy case below differs: it records `blocked`.
  EXPECT_EQ(withoutEngine->status().state, UpdateState::available);

  size_t fetched = 0;
  // This function would succeed with empty bytes, so the counter is what proves that a busy engine
  // stops the install before the first download.
  auto u = updater(true, [&](const std::string&) {
    ++fetched;
    return std::string();
  });
  u->check();
  engine_->busy = true;
  EXPECT_EQ(u->install(), "An operation is running; the adapters install when it finishes.");
  EXPECT_EQ(u->status().state, UpdateState::blocked);
  EXPECT_EQ(fetched, 0u);
  EXPECT_FALSE(downloadFolderLeft());
}

TEST_F(AdapterUpdaterTest, ConcurrentInstallsRunOneAtATime) {
  engine_->result = {false, std::nullopt, "Refused."};  // keeps the offer, so every call installs
  offer(release());
  auto u = updater();
  u->check();
  std::vector<std::future<std::string>> calls;
  for (int i = 0; i < 6; ++i)
    calls.push_back(std::async(std::launch::async, [&] { return u->install(); }));
  // get() waits for each call, so all six installs are over before the records are read.
  for (auto& c : calls) EXPECT_EQ(c.get(), "Refused.");
  const auto installs = engine_->installs();
  ASSERT_EQ(installs.size(), 6u);
  for (const auto& seen : installs) {
    // Each install saw only its own folder: the one before had cleaned up and the next had not
    // begun. Overlapping installs could also delete each other's files, which the count of three
    // below would reveal.
    EXPECT_EQ(seen.siblingFolders, 1u);
    EXPECT_EQ(seen.files.size(), 3u);
  }
  EXPECT_FALSE(downloadFolderLeft());
}

TEST(AdapterUpdaterDownload, AReplyOutsideTwoHundredIsAnErrorNotABody) {
  ProductServerStandin server;
  ProductServerStandin::Reply ok;
  ok.body = "bundle bytes";
  ok.contentType = "application/javascript";
  ProductServerStandin::Reply missing;
  missing.status = 404;
  missing.body = "<html>Not here</html>";
  // The replies are given in order, so the same address answers first with a body and then with
  // 404.
  server.script("/b.js", {ok, missing});
  const auto download = AdapterUpdater::defaultDownload();
  EXPECT_EQ(download(server.baseUrl() + "/b.js"), "bundle bytes");
  try {
    download(server.baseUrl() + "/b.js");
    // Reached only if the download returns. FAIL records the failure and leaves the test without
    // throwing, so the handler below does not catch it.
    FAIL() << "a 404 gave a body";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("404"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace larkwell
