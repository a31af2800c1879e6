#pragma once
// The telemetry kit's test helpers: a settable clock, a sender that records
// each batch and answers as scripted, gunzip, and a client on a temporary
// folder with the helpers to wait for its queue.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/foundation/json.h"
#include "core/foundation/timestamp.h"
#include "telemetry/kit_client.h"
#include "telemetry/transport.h"

namespace larkwell::testing {

// A clock for the client that stands still until moved; any thread.
class KitClock {
 public:
  explicit KitClock(Timestamp start = Timestamp::fromMillis(1'767'225'600'000)) : now_(start) {}
  Timestamp now() const;
  void advanceMillis(int64_t ms);
  std::function<Timestamp()> function() const {
    return [this] { return now(); };
  }

 private:
  mutable std::mutex mutex_;
  Timestamp now_;
};

// The decompressed text of a gzip stream; the test fails (an exception) on a
// broken stream.
std::string gunzip(const std::string& compressed);

// Records every batch and answers each with the next scripted result (the last
// one repeats; 200 without a script), on a thread of its own as HttpSender
// does.
class RecordingSender final : public telvar::Sender {
 public:
  RecordingSender();
  ~RecordingSender() override;

  void script(std::vector<telvar::HTTPResult> results);
  void send(std::string body, std::function<void(telvar::HTTPResult)> completion) override;

  // Each batch's envelope, decompressed and parsed, in order of sending.
  std::vector<Json> envelopes() const;
  // The number of items in each batch.
  std::vector<std::size_t> batchSizes() const;
  // Waits until at least `count` batches were sent (at most kPatience).
  bool waitForBatches(std::size_t count) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<telvar::HTTPResult> script_;
  std::size_t answered_ = 0;
  std::vector<Json> envelopes_;
  SerialQueue worker_;
};

// Runs `body` on the client's queue and waits for it.
template <class F>
auto onQueue(telvar::Client& client, F&& body) {
  return client.sync(std::forward<F>(body));
}

// Starts a flush with a completion and waits until the run ends; false when
// it did not within kPatience.
bool flushAndWait(telvar::Client& client);

// Settings pointing at an address nothing is sent to.
telvar::Config testConfig();

// A client on `dir` with a kit clock and a recording sender, no network watch.
std::unique_ptr<telvar::Client> makeClient(const std::filesystem::path& dir,
                                           const telvar::Config& config, const KitClock& clock,
                                           std::shared_ptr<telvar::Sender> sender);

// The item files of a queue folder, sorted.
std::vector<std::string> queueFiles(const std::filesystem::path& queueDir);
// Permission bits of a path (mode & 0777).
unsigned permissions(const std::filesystem::path& path);

}  // namespace larkwell::testing
