// The telemetry kit beside its floors: an event captured to its queue file
// next to an atomic write of the same bytes, and an upload run over 1,000
// queued events next to gzip of their bytes. Each may take at most twice its
// rival's time.
#include <benchmark/benchmark.h>

#include <fstream>
#include <future>
#include <sstream>

#include "core/foundation/foundation_test_support.h"
#include "telemetry/device_context.h"
#include "telemetry/kit_client.h"
#include "telemetry/kit_utilities.h"

namespace larkwell {
namespace {

// Answers every batch with 200 at once, from a thread of its own.
class TelemetryBenchSender final : public telvar::Sender {
 public:
  void send(std::string, std::function<void(telvar::HTTPResult)> completion) override {
    worker_.post([completion = std::move(completion)] { completion({200, std::nullopt}); });
  }

 private:
  SerialQueue worker_;
};

std::unique_ptr<telvar::Client> telemetryBenchClient(const std::filesystem::path& dir) {
  telvar::Config config("key", "https://telemetry.invalid");
  config.release = "larkwell-linux@0.1.0";
  config.flushAt = int64_t{1} << 40;
  config.maxQueue = int64_t{1} << 40;
  config.flushInterval = 3600;
  telvar::Client::Options options;
  options.watchNetwork = false;
  return std::make_unique<telvar::Client>(config, dir, std::make_shared<TelemetryBenchSender>(),
                                          telvar::Context::collect(), options);
}

// An analytics event as the sink hands it to the kit.
const Json& telemetryBenchProps() {
  static const Json props{{"source", "app"},           {"environment", "production"},
                          {"app_version", "0.1.0"},    {"os", "Debian GNU/Linux 12"},
                          {"arch", "x86_64"},          {"network", "bluesky"},
                          {"scheduled", true},         {"media_count", 2.0},
                          {"post_kind", "text_image"}, {"surface", "composer"}};
  return props;
}

std::string telemetryBenchFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void telemetryEventCapturedToItsFile(benchmark::State& state) {
  testing::TempDir dir;
  auto client = telemetryBenchClient(dir.path());
  // The loop runs on the client's own queue, where capture work runs.
  client->sync([&](telvar::Client& c) {
    for (auto _ : state) c.event("post_created", telemetryBenchProps(), std::nullopt, std::nullopt);
  });
}
BENCHMARK(telemetryEventCapturedToItsFile)->UseRealTime()->Unit(benchmark::kMicrosecond);

void telemetryEventAtomicWriteRival(benchmark::State& state) {
  testing::TempDir dir;
  std::string bytes;
  {
    auto client = telemetryBenchClient(dir / "kit");
    client->sync([&](telvar::Client& c) {
      c.event("post_created", telemetryBenchProps(), std::nullopt, std::nullopt);
      bytes = telemetryBenchFile(dir / "kit" / "queue" / c.diskQueue().names().front());
    });
  }
  std::filesystem::create_directory(dir / "files");
  int64_t n = 0;
  for (auto _ : state) telvar::atomicWrite(bytes, dir / "files" / (std::to_string(n++) + ".json"));
  state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(telemetryEventAtomicWriteRival)->UseRealTime()->Unit(benchmark::kMicrosecond);

void telemetryFlushOf1000Events(benchmark::State& state) {
  testing::TempDir dir;
  auto client = telemetryBenchClient(dir.path());
  for (auto _ : state) {
    state.PauseTiming();
    client->sync([&](telvar::Client& c) {
      for (int i = 0; i < 1000; ++i)
        c.event("post_created", telemetryBenchProps(), std::nullopt, std::nullopt);
    });
    state.ResumeTiming();
    std::promise<void> done;
    client->post([&](telvar::Client& c) { c.flush([&] { done.set_value(); }); });
    done.get_future().wait();
  }
}
BENCHMARK(telemetryFlushOf1000Events)->UseRealTime()->Unit(benchmark::kMillisecond);

void telemetryGzipOf1000EventsRival(benchmark::State& state) {
  testing::TempDir dir;
  std::string bytes = "[";
  {
    auto client = telemetryBenchClient(dir.path());
    client->sync([&](telvar::Client& c) {
      for (int i = 0; i < 1000; ++i)
        c.event("post_created", telemetryBenchProps(), std::nullopt, std::nullopt);
      for (const auto& name : c.diskQueue().names()) {
        if (bytes.size() > 1) bytes += ',';
        bytes += telemetryBenchFile(dir / "queue" / name);
      }
    });
  }
  bytes += ']';
  for (auto _ : state) benchmark::DoNotOptimize(telvar::Gzip::compress(bytes));
  state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(telemetryGzipOf1000EventsRival)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace larkwell
