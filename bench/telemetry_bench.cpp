// The telemetry kit beside its floors: an event captured to its queue file
// next to an atomic write of the same bytes, and an upload run over 1,000
// queued events next to reading and deleting the same 1,000 queue files plus
// gzip of their bytes (the queue keeps one file an item, so any upload pays
// for the files). Each may take at most twice its rival's time.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <sstream>

#include "core/foundation/foundation_test_support.h"
#include "telemetry/device_context.h"
#include "telemetry/kit_client.h"
#include "telemetry/kit_utilities.h"

namespace larkwell {
namespace {

// Answers every batch with 200 at once, on the calling thread: the answer
// still reaches the client through its queue, and the measure is the kit's
// own work rather than two thread wake-ups a batch.
class TelemetryBenchSender final : public telvar::Sender {
 public:
  void send(std::string, std::function<void(telvar::HTTPResult)> completion) override {
    completion({200, std::nullopt});
  }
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

// The processor time the calling thread has used, in seconds.
double telemetryBenchThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// An upload run drains 1,000 queued events in batches of 50. Its time is the
// processor time of the client's queue, where the whole run happens (file
// reads, batching, compression and removal), so that it compares with the
// rival's processor time however busy the machine is.
void telemetryFlushOf1000Events(benchmark::State& state) {
  testing::TempDir dir;
  auto client = telemetryBenchClient(dir.path());
  for (auto _ : state) {
    const double start = client->sync([&](telvar::Client& c) {
      for (int i = 0; i < 1000; ++i)
        c.event("post_created", telemetryBenchProps(), std::nullopt, std::nullopt);
      return telemetryBenchThreadSeconds();
    });
    std::promise<void> done;
    client->post([&](telvar::Client& c) { c.flush([&] { done.set_value(); }); });
    done.get_future().wait();
    const double end = client->sync([](telvar::Client&) { return telemetryBenchThreadSeconds(); });
    state.SetIterationTime(end - start);
  }
}
BENCHMARK(telemetryFlushOf1000Events)->UseManualTime()->Unit(benchmark::kMillisecond);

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
// The file work any upload of 1,000 queued files does, for scale: each file
// opened, read and deleted, by processor time.
void telemetryRead1000FilesAndDeleteThemFloor(benchmark::State& state) {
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
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < 1000; ++i)
      telvar::atomicWrite(bytes, dir / "files" / (std::to_string(i) + ".json"));
    state.ResumeTiming();
    for (int i = 0; i < 1000; ++i) {
      const auto path = dir / "files" / (std::to_string(i) + ".json");
      benchmark::DoNotOptimize(telemetryBenchFile(path));
      std::filesystem::remove(path);
    }
  }
}
BENCHMARK(telemetryRead1000FilesAndDeleteThemFloor)->Unit(benchmark::kMillisecond);

// Compared by its processor time (the CPU column).
BENCHMARK(telemetryGzipOf1000EventsRival)->Unit(benchmark::kMillisecond);

// The floor of the upload run above, measured the same way (processor time of
// the thread doing it): the same 1,000 queue files, as the kit wrote them,
// each opened, read, closed and deleted, then one gzip of all their bytes.
void telemetryReadDeleteAndGzipOf1000QueueFilesFloor(benchmark::State& state) {
  int64_t run = 0;
  testing::TempDir dir;
  for (auto _ : state) {
    const auto kit = dir / std::to_string(run++);
    std::vector<std::string> names;
    {
      auto client = telemetryBenchClient(kit);
      names = client->sync([&](telvar::Client& c) {
        for (int i = 0; i < 1000; ++i)
          c.event("post_created", telemetryBenchProps(), std::nullopt, std::nullopt);
        return c.diskQueue().names();
      });
    }
    const auto queue = kit / "queue";
    const double start = telemetryBenchThreadSeconds();
    std::string bytes = "[";
    char buffer[65536];
    for (const auto& name : names) {
      const auto path = queue / name;
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      if (bytes.size() > 1) bytes += ',';
      for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<size_t>(n));
      ::close(fd);
      ::unlink(path.c_str());
    }
    bytes += ']';
    benchmark::DoNotOptimize(telvar::Gzip::compress(bytes));
    state.SetIterationTime(telemetryBenchThreadSeconds() - start);
    std::filesystem::remove_all(kit);
  }
}
BENCHMARK(telemetryReadDeleteAndGzipOf1000QueueFilesFloor)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace larkwell
