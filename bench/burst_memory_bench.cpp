// The core's memory under large request lines, in one process of its own (the
// bridge's core host: the application's runtime, without windows, on folders
// of its own).
// - After a burst: a greeted client sends 54 lines of 10 MB (reads of a post
//   and imports of a file named by a 10 MB id or path, each refused) one after
//   another without waiting, and reads the 54 replies. Goal: the counter
//   idleToBefore, the resident size once the idle core has settled divided by
//   the size before the burst, stays at or below 2 (buffers sized to the
//   largest line are released and the heap's free pages go back to the
//   system).
// - While 64 clients send the longest line at once, beside the idle size (see
//   BM_CoreMemoryWhile64ClientsSendTheLongestLines).

#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "core/foundation/discovery_file.h"
#include "core/foundation/foundation_test_support.h"
#include "core/foundation/unique_fd.h"

// A namespace of its own: the benchmarks share one unity unit.
namespace larkwell::burst_memory {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kLines = 54;
constexpr size_t kLineBytes = 10 << 20;

// VmRSS in megabytes, or 0 when the process is gone.
double residentMegabytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

// The resident size once it stops moving: four readings half a second apart
// within 1 % of each other, or the last reading after a minute.
double settledMegabytes(pid_t pid) {
  const auto deadline = Clock::now() + 60s;
  double previous = residentMegabytes(pid);
  int steady = 0;
  while (Clock::now() < deadline) {
    std::this_thread::sleep_for(500ms);
    const double now = residentMegabytes(pid);
    steady = now > 0 && std::abs(now - previous) <= previous / 100 ? steady + 1 : 0;
    if (steady == 3) return now;
    previous = now;
  }
  return previous;
}

UniqueFd connectTo(const std::string& socketPath) {
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socketPath.size() >= sizeof address.sun_path)
    throw std::runtime_error("socket path too long");
  std::memcpy(address.sun_path, socketPath.data(), socketPath.size());
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    throw std::runtime_error("connect failed");
  return fd;
}

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Reads whole lines, keeping what follows the last one.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}
  std::string next() {
    for (;;) {
      if (const auto lf = pending_.find('\n'); lf != std::string::npos) {
        std::string line = pending_.substr(0, lf);
        pending_.erase(0, lf + 1);
        return line;
      }
      char chunk[65536];
      const ssize_t n = ::read(fd_, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw std::runtime_error("the core closed the connection");
      pending_.append(chunk, static_cast<size_t>(n));
    }
  }

 private:
  int fd_;
  std::string pending_;
};

// One request line of about kLineBytes: a read of a post or an import of a
// file named by a value that long, which the core refuses.
std::string largeRequest(int i) {
  const std::string value(kLineBytes, static_cast<char>('a' + i % 26));
  if (i % 2 == 0)
    return R"({"jsonrpc":"2.0","id":)" + std::to_string(i) +
           R"(,"method":"posts.get","params":{"postId":")" + value + "\"}}\n";
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(i) +
         R"(,"method":"media.import","params":{"path":"/tmp/)" + value + "\"}}\n";
}

// The core host on folders of its own, started and greeted by `connect`.
class CoreHost {
 public:
  CoreHost() {
    for (const char* folder : {"data", "home", "config", "xdg-data", "cache", "state", "runtime"}) {
      fs::create_directories(root_ / folder);
      fs::permissions(root_ / folder, fs::perms::owner_all);
    }
    env_ = {"LW_DATA_DIR=" + (root_ / "data").string(),
            "HOME=" + (root_ / "home").string(),
            "XDG_CONFIG_HOME=" + (root_ / "config").string(),
            "XDG_DATA_HOME=" + (root_ / "xdg-data").string(),
            "XDG_CACHE_HOME=" + (root_ / "cache").string(),
            "XDG_STATE_HOME=" + (root_ / "state").string(),
            "XDG_RUNTIME_DIR=" + (root_ / "runtime").string()};
  }

  static fs::path program() {
    return bench::buildDir() / "tools" / "agent-bridge" / "lw_bridge_core_host";
  }

  // Starts the host and waits for its discovery file; false when it did not come.
  bool start() {
    core_ = std::make_unique<bench::Program>(program(), env_);
    const fs::path discovery = root_ / "data" / "core-api.json";
    const auto readyBy = Clock::now() + 120s;
    while (!info_ && Clock::now() < readyBy) {
      try {
        std::ifstream file(discovery);
        const std::string text((std::istreambuf_iterator<char>(file)), {});
        if (!text.empty()) info_ = JSONCoding::decode<CoreAPIInfo>(text);
      } catch (const std::exception&) {
      }
      if (!info_) std::this_thread::sleep_for(50ms);
    }
    return info_.has_value();
  }

  pid_t pid() const { return core_->pid(); }

  struct Greeted {
    UniqueFd fd;
    std::unique_ptr<LineReader> reader;
  };
  // A greeted connection; throws when the greeting is refused.
  Greeted connectGreeted() const {
    Greeted out{connectTo(info_->socketPath), nullptr};
    out.reader = std::make_unique<LineReader>(out.fd.get());
    writeAll(out.fd.get(),
             R"({"jsonrpc":"2.0","id":"h","method":"session.hello","params":{"token":")" +
                 info_->token + R"(","client":"bench"}})" + "\n");
    if (out.reader->next().find("\"result\"") == std::string::npos)
      throw std::runtime_error("the greeting was refused");
    return out;
  }

 private:
  testing::TempDir root_;
  std::vector<std::string> env_;
  std::unique_ptr<bench::Program> core_;
  std::optional<CoreAPIInfo> info_;
};

void BM_CoreMemoryAfterBurstOfLargeRequests(benchmark::State& state) {
  if (!fs::exists(CoreHost::program())) {
    state.SkipWithError("lw_bridge_core_host is not built");
    return;
  }

  double before = 0, afterBurst = 0, idle = 0;
  for (auto _ : state) {
    CoreHost core;
    if (!core.start()) {
      state.SkipWithError("the core host did not start");
      return;
    }
    CoreHost::Greeted client;
    try {
      client = core.connectGreeted();
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
      return;
    }
    const UniqueFd& fd = client.fd;
    LineReader& reader = *client.reader;
    before = settledMegabytes(core.pid());

    // The lines go out as fast as the core takes them while the replies are read.
    std::thread writer([&] {
      for (int i = 0; i < kLines; ++i)
        if (!writeAll(fd.get(), largeRequest(i))) return;
    });
    int refused = 0;
    try {
      for (int i = 0; i < kLines; ++i)
        refused += reader.next().find("\"error\"") != std::string::npos;
    } catch (const std::exception& e) {
      writer.join();
      state.SkipWithError(e.what());
      return;
    }
    writer.join();
    afterBurst = residentMegabytes(core.pid());
    idle = settledMegabytes(core.pid());
    if (refused != kLines) state.SkipWithError("a large request was not refused");
  }
  state.counters["before_MB"] = before;
  state.counters["afterBurst_MB"] = afterBurst;
  state.counters["idle_MB"] = idle;
  state.counters["idleToBefore"] = before > 0 ? idle / before : 0;
}
BENCHMARK(BM_CoreMemoryAfterBurstOfLargeRequests)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The longest request line the core reads, 16,777,083 bytes: a post read whose
// id is an array of zeros (even clients) or one long string (odd clients).
std::string longestLine(int client) {
  constexpr size_t kBytes = 16'777'083;
  const std::string head = R"({"jsonrpc":"2.0","id":)" + std::to_string(client) +
                           R"(,"method":"posts.get","params":{"postId":)";
  std::string line = head;
  line.reserve(kBytes);
  if (client % 2 == 0) {
    line += "[0";
    while (line.size() + 2 + 4 <= kBytes) line += ",0";
    while (line.size() + 4 < kBytes) line += ' ';
    line += "]}}\n";
  } else {
    line += '"';
    line.append(kBytes - line.size() - 4, 'p');
    line += "\"}}\n";
  }
  return line;
}

// The core's peak resident size while 64 greeted clients (the most it serves)
// each send the longest line at once, beside its idle size. Goal: the counter
// peakToIdle stays at or below 15 (the clients share a budget of four such
// lines; each client waiting for room holds little more than one read).
void BM_CoreMemoryWhile64ClientsSendTheLongestLines(benchmark::State& state) {
  constexpr int kClients = 64;
  if (!fs::exists(CoreHost::program())) {
    state.SkipWithError("lw_bridge_core_host is not built");
    return;
  }
  const std::string lines[2] = {longestLine(0), longestLine(1)};
  double idle = 0, peak = 0;
  int answered = 0, refusedBusy = 0;
  for (auto _ : state) {
    CoreHost core;
    if (!core.start()) {
      state.SkipWithError("the core host did not start");
      return;
    }
    std::vector<CoreHost::Greeted> clients;
    try {
      for (int i = 0; i < kClients; ++i) clients.push_back(core.connectGreeted());
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
      return;
    }
    idle = settledMegabytes(core.pid());
    std::atomic<bool> done{false};
    std::thread sampler([&] {
      while (!done) {
        peak = std::max(peak, residentMegabytes(core.pid()));
        std::this_thread::sleep_for(20ms);
      }
    });
    std::atomic<int> replies{0}, busy{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kClients; ++i) {
      threads.emplace_back([&, i] {
        std::thread writer([&] { writeAll(clients[i].fd.get(), lines[i % 2]); });
        try {
          const std::string reply = clients[i].reader->next();
          // Refused as params too large (the zeros) or as no such post.
          if (reply.find(R"("code":-32602)") != std::string::npos ||
              reply.find(R"("code":1002)") != std::string::npos)
            ++replies;
          if (reply.find("busy") != std::string::npos) ++busy;
        } catch (const std::exception&) {
        }
        writer.join();
      });
    }
    for (auto& t : threads) t.join();
    done = true;
    sampler.join();
    answered = replies.load();
    refusedBusy = busy.load();
    if (answered + refusedBusy != kClients) state.SkipWithError("a line was not answered");
  }
  state.counters["idle_MB"] = idle;
  state.counters["peak_MB"] = peak;
  state.counters["peakToIdle"] = idle > 0 ? peak / idle : 0;
  state.counters["answered"] = answered;
  state.counters["refusedBusy"] = refusedBusy;
}
BENCHMARK(BM_CoreMemoryWhile64ClientsSendTheLongestLines)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace larkwell::burst_memory
