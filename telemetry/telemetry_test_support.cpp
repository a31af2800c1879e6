/*
 * Lets the client be tested without a network and without waiting for real time. A test makes a
 * configuration and a client, and the client's uploads end in the recording sender, which unpacks
 * and stores each batch before it answers from a script. The clock and the sender are used from
 * the test thread and the client's threads, so each guards its state with its own mutex. Waits are
 * bounded by kPatience, so a stuck client fails a test instead of hanging it.
 */
#include "telemetry/telemetry_test_support.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <future>
#include <stdexcept>

#include "core/foundation/foundation_test_support.h"

namespace larkwell::testing {

Timestamp KitClock::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

void KitClock::advanceMillis(int64_t ms) {
  std::lock_guard lock(mutex_);
  now_ += std::chrono::milliseconds(ms);
}

std::string gunzip(const std::string& compressed) {
  z_stream stream{};
  // 31 is 15, the largest window, plus 16, which makes zlib accept the gzip format only. A bare
  // deflate or zlib stream is refused.
  if (inflateInit2(&stream, 31) != Z_OK) throw std::runtime_error("inflateInit2 failed");
  // next_in may lack const in zlib's interface, but inflate does not write to its input.
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  stream.avail_in = static_cast<uInt>(compressed.size());
  std::string out;
  char buffer[65536];
  int result = Z_OK;
  while (result != Z_STREAM_END) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    result = inflate(&stream, Z_NO_FLUSH);
    // A truncated or empty input ends here too: once inflate can make no progress it returns
    // Z_BUF_ERROR, so the loop cannot spin forever.
    if (result != Z_OK && result != Z_STREAM_END) {
      inflateEnd(&stream);
      throw std::runtime_error("not a gzip stream");
    }
    // avail_out is the space left over: with 65000 of 65536 bytes unused, 536 are appended.
    out.append(buffer, sizeof buffer - stream.avail_out);
  }
  // Bytes left after the end marker mean trailing data, so a second gzip member is also rejected.
  const bool whole = stream.avail_in == 0;
  inflateEnd(&stream);
  if (!whole) throw std::runtime_error("bytes after the gzip stream");
  return out;
}

RecordingSender::RecordingSender() = default;
RecordingSender::~RecordingSender() = default;

void RecordingSender::script(std::vector<telvar::HTTPResult> results) {
  std::lock_guard lock(mutex_);
  script_ = std::move(results);
  // A new script starts from its first result, however many batches were answered before.
  answered_ = 0;
}

void RecordingSender::send(std::string body, std::function<void(telvar::HTTPResult)> completion) {
  telvar::HTTPResult result{200, std::nullopt};
  {
    std::lock_guard lock(mutex_);
    envelopes_.push_back(Json::parse(gunzip(body)));
    // The index stops at the last entry: a script of three answers with 0, 1, 2, 2 and so on.
    if (!script_.empty()) result = script_[std::min(answered_, script_.size() - 1)];
    ++answered_;
  }
  changed_.notify_all();
  // Posted after the lock is released and run on the worker, so a completion may call back into
  // this sender without deadlock.
  worker_.post([completion = std::move(completion), result] { completion(result); });
}

std::vector<Json> RecordingSender::envelopes() const {
  std::lock_guard lock(mutex_);
  return envelopes_;
}

std::vector<std::size_t> RecordingSender::batchSizes() const {
  std::vector<std::size_t> sizes;
  // envelopes() takes the lock itself; holding it here as well would deadlock, as the mutex is not
  // recursive.
  for (const auto& envelope : envelopes()) sizes.push_back(envelope.at("items").size());
  return sizes;
}

bool RecordingSender::waitForBatches(std::size_t count) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, kPatience, [&] { return envelopes_.size() >= count; });
}

bool flushAndWait(telvar::Client& client) {
  // Shared with the completion, which may still run after this function has given up waiting.
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  client.post([done](telvar::Client& c) { c.flush([done] { done->set_value(); }); });
  return finished.wait_for(kPatience) == std::future_status::ready;
}

telvar::Config testConfig() {
  telvar::Config config("key_test", "https://telemetry.invalid");
  config.release = "larkwell-test@1.0";
  // An hour keeps the periodic flush from firing during a test. The .invalid domain is reserved
  // and never resolves.
  config.flushInterval = 3600;
  return config;
}

std::unique_ptr<telvar::Client> makeClient(const std::filesystem::path& dir,
                                           const telvar::Config& config, const KitClock& clock,
                                           std::shared_ptr<telvar::Sender> sender) {
  telvar::Client::Options options;
  // The function holds a pointer to the clock, so the clock must outlive the client.
  options.now = clock.function();
  options.watchNetwork = false;
  return std::make_unique<telvar::Client>(config, dir, std::move(sender),
                                          Json{{"os", {{"name", "Linux"}}}}, options);
}

std::vector<std::string> queueFiles(const std::filesystem::path& queueDir) {
  std::vector<std::string> names;
  std::error_code error;
  // With the error code, a folder that does not exist gives an empty list instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(queueDir, error))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

unsigned permissions(const std::filesystem::path& path) {
  struct stat info {};
  // lstat looks at a link itself, not its target. A missing path gives 0, which matches none of
  // the expected modes.
  if (::lstat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 0777;
}

}  // namespace larkwell::testing
