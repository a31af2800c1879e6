// The engine client's overhead on an "engine.ping" round trip to the stand-in
// engine (larkwell-engine), next to a bare pipe echo of the very same request
// line to the same stand-in, in the same run.
//
// Goal: the client's ping (typed call: encode, frame, match the reply, decode)
// within 2x of the bare pipe echo.
//
// - BM_PipeEchoPing: the baseline. The stand-in on plain pipes (ChildProcess);
//   each iteration writes the exact line EngineClient writes for that request id
//   and waits for the reply line.
// - BM_ClientPing / BM_ClientPingRaw: EngineClient::call<EnginePingResult> and
//   EngineClient::callRaw. Their "x_pipe" counter is their time per ping divided
//   by that of the latest BM_PipeEchoPing run.
// - BM_ClientVsPipeInterleaved: both engines at once, one client ping and one
//   pipe echo per iteration (in alternating order), each timed on its own; reports the median of
//   each
//   ("client_us", "pipe_us") and "x_pipe" = client median / pipe median. Load on
//   the machine hits both sides alike, so this ratio is the one to trust.
//
// The stand-in is found through LW_ENGINE_PATH (the executable itself), else
// LW_BUILD_DIR/bin/larkwell-engine (as the engine tests do), else
// <build>/bin/larkwell-engine beside this program's build directory (build the
// target larkwell-engine). Each run closes the engines' input and waits for them
// to exit, so no engine process outlives the benchmark.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "bench/bench_support.h"
#include "core/contract/engine_protocol.h"
#include "core/contract/engine_protocol_startup.h"
#include "core/engine/child_process.h"
#include "core/engine/engine_client.h"
#include "core/foundation/clock.h"
#include "core/foundation/json.h"
#include "core/foundation/jsonrpc.h"

namespace larkwell {
namespace {

constexpr auto kCallTimeLimit = std::chrono::seconds(20);
constexpr auto kExitPatience = std::chrono::seconds(10);
const SystemClock kClock;

// ---- Where the stand-in is ----

std::optional<std::filesystem::path> standinPath() {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (const char* explicitPath = std::getenv("LW_ENGINE_PATH"); explicitPath && *explicitPath) {
    const fs::path p(explicitPath);
    if (fs::is_regular_file(p, ec)) return p;
    return std::nullopt;  // an explicit choice is never second-guessed
  }
  if (const char* dir = std::getenv("LW_BUILD_DIR"); dir && *dir) {
    const fs::path p = fs::path(dir) / "bin" / "larkwell-engine";
    if (fs::is_regular_file(p, ec)) return p;
  }
  // <build>/bench/engine_bench -> <build>/bin/larkwell-engine
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const fs::path p = self.parent_path().parent_path() / "bin" / "larkwell-engine";
    if (fs::is_regular_file(p, ec)) return p;
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> standinOrSkip(benchmark::State& state) {
  auto path = standinPath();
  if (!path)
    state.SkipWithError(
        "stand-in engine larkwell-engine not found: set LW_ENGINE_PATH to it, or LW_BUILD_DIR "
        "to the build directory, or build the target larkwell-engine into <build>/bin");
  return path;
}

// ---- The request line ----

// The exact line EngineClient::callRaw writes for an "engine.ping" with this id.
std::string pingLine(int64_t id) {
  std::string line = JsonRpc::request(Json(id), wireString(EngineMethodName::enginePing),
                                      JSONCoding::encode(EngineEmptyParams{}));
  line.push_back('\n');
  return line;
}

// The line for id n is this prefix, the digits of n and this suffix; checked
// against pingLine() so the echo sends byte for byte what the client sends.
struct PingLineParts {
  std::string prefix;
  std::string suffix;
};

std::optional<PingLineParts> pingLineParts() {
  constexpr int64_t probe = 987654321;
  const std::string whole = pingLine(probe);
  const std::string digits = std::to_string(probe);
  const auto at = whole.find(digits);
  if (at == std::string::npos) return std::nullopt;
  PingLineParts parts{whole.substr(0, at), whole.substr(at + digits.size())};
  for (int64_t id : {int64_t{1}, int64_t{42}, int64_t{1000000}})
    if (parts.prefix + std::to_string(id) + parts.suffix != pingLine(id)) return std::nullopt;
  return parts;
}

// ---- Baseline: the stand-in on bare pipes, one line out, one line back ----

// Collects standard output and hands over one complete reply line at a time.
class LineInbox {
 public:
  void append(std::string_view bytes) {
    std::lock_guard lock(mutex_);
    buffer_.append(bytes);
    if (buffer_.find('\n') != std::string::npos) ready_.notify_all();
  }
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    ready_.notify_all();
  }
  // The next non-empty line, or nothing when the output ended or the deadline passed.
  std::optional<std::string> next(BootClock::time_point deadline) {
    std::unique_lock lock(mutex_);
    for (;;) {
      const auto lf = buffer_.find('\n');
      if (lf != std::string::npos) {
        std::string line = buffer_.substr(0, lf);
        buffer_.erase(0, lf + 1);
        if (line.empty()) continue;
        return line;
      }
      if (closed_) return std::nullopt;
      if (ready_.wait_until(lock, deadline) == std::cv_status::timeout &&
          buffer_.find('\n') == std::string::npos)
        return std::nullopt;
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::string buffer_;
  bool closed_ = false;
};

class PipeEngine {
 public:
  // Launches the stand-in; on failure `error` says why and nothing runs.
  PipeEngine(const std::filesystem::path& path, std::string& error) {
    const auto parts = pingLineParts();
    if (!parts) {
      error = "the ping request line does not have the expected shape";
      return;
    }
    parts_ = *parts;
    ChildProcess::Handlers handlers;
    handlers.onStdout = [inbox = inbox_](std::string_view bytes) { inbox->append(bytes); };
    handlers.onStdoutEnd = [inbox = inbox_] { inbox->close(); };
    handlers.onStderr = [](std::string_view) {};
    handlers.onStderrEnd = [] {};
    handlers.onExit = [inbox = inbox_](ChildExit) { inbox->close(); };
    try {
      child_ = ChildProcess::spawn({path, {}, std::nullopt}, handlers, kClock);
    } catch (const std::exception& e) {
      error = std::string("cannot launch the stand-in engine: ") + e.what();
    }
  }
  ~PipeEngine() { stop(); }
  PipeEngine(const PipeEngine&) = delete;
  PipeEngine& operator=(const PipeEngine&) = delete;

  bool launched() const { return child_ != nullptr; }

  // One round trip; false when the line could not be written or no reply came.
  bool echo() {
    line_ = parts_.prefix;
    line_ += std::to_string(++id_);
    line_ += parts_.suffix;
    const auto deadline = kClock.deadlineAfter(kCallTimeLimit);
    if (child_->writeInput(line_, deadline) != ChildProcess::WriteResult::ok) return false;
    auto reply = inbox_->next(deadline);
    if (!reply) return false;
    benchmark::DoNotOptimize(reply->data());
    return true;
  }

  // Closes the engine's input and waits for it to leave; true when it exited by
  // itself with status 0. One that stays is terminated, then killed.
  bool stop() {
    if (!child_) return stoppedCleanly_;
    child_->closeInput();
    if (child_->waitForExit(BootClock::now() + kExitPatience)) {
      const auto status = child_->exitStatus();
      stoppedCleanly_ = status && !status->signaled && status->status == 0;
    } else {
      child_->terminateAfter(std::chrono::milliseconds(0), std::chrono::milliseconds(1000));
      child_->waitForExit(BootClock::now() + kExitPatience);
    }
    child_.reset();  // kills and reaps whatever is still there
    return stoppedCleanly_;
  }

 private:
  PingLineParts parts_;
  std::shared_ptr<LineInbox> inbox_ = std::make_shared<LineInbox>();
  std::unique_ptr<ChildProcess> child_;
  int64_t id_ = 0;
  std::string line_;
  bool stoppedCleanly_ = false;
};

// ---- The engine client ----

class ClientEngine {
 public:
  // Starts the stand-in through EngineClient; on failure `error` says why.
  ClientEngine(const std::filesystem::path& path, std::string& error) {
    EngineClient::Handlers handlers;
    handlers.onNotification = [](const Json&) {};
    handlers.onLog = [](const std::string&, Timestamp) {};
    handlers.onExit = [seen = seen_](const EngineClient::Exit& exit) {
      std::lock_guard lock(seen->mutex);
      seen->exit = exit;
      seen->changed.notify_all();
    };
    client_ = EngineClient::create(path, {}, std::nullopt, handlers, kClock);
    try {
      client_->start();
      started_ = true;
    } catch (const std::exception& e) {
      error = std::string("cannot launch the stand-in engine: ") + e.what();
    }
  }
  ~ClientEngine() { stop(); }
  ClientEngine(const ClientEngine&) = delete;
  ClientEngine& operator=(const ClientEngine&) = delete;

  bool launched() const { return started_; }
  EngineClient& client() { return *client_; }

  // The full typed call the application makes; throws what the call throws.
  void ping() {
    auto result = client_->call<EnginePingResult>(EngineMethodName::enginePing, EngineEmptyParams{},
                                                  kCallTimeLimit);
    benchmark::DoNotOptimize(result);
  }
  // The untyped call: the reply's result as JSON text, not decoded.
  void pingRaw() {
    auto text = client_->callRaw(wireString(EngineMethodName::enginePing), "{}", kCallTimeLimit);
    benchmark::DoNotOptimize(text.data());
  }

  // Closes the engine's input (it then ends by itself; the grace is a backstop)
  // and waits for the exit report; true when it exited with status 0.
  bool stop() {
    if (!started_ || stopped_) return stoppedCleanly_;
    stopped_ = true;
    client_->stop(std::chrono::seconds(5));
    const bool exited = client_->waitForExit(BootClock::now() + kExitPatience);
    std::unique_lock lock(seen_->mutex);
    seen_->changed.wait_for(lock, kExitPatience, [&] { return seen_->exit.has_value(); });
    stoppedCleanly_ = exited && seen_->exit && !seen_->exit->signaled && seen_->exit->status == 0;
    return stoppedCleanly_;
  }

 private:
  struct ExitSeen {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<EngineClient::Exit> exit;
  };
  std::shared_ptr<ExitSeen> seen_ = std::make_shared<ExitSeen>();
  std::shared_ptr<EngineClient> client_;
  bool started_ = false;
  bool stopped_ = false;
  bool stoppedCleanly_ = false;
};

// ---- Timing ----

// The time per iteration of the latest pipe echo run, for the ratio.
double gPipeSecondsPerPing = 0;

double secondsPerIteration(BootClock::time_point begin, BootClock::time_point end,
                           const benchmark::State& state) {
  if (state.iterations() == 0) return 0;
  return std::chrono::duration<double>(end - begin).count() / double(state.iterations());
}

using bench::median;

// Runs `once` (which throws or returns false on failure) once untimed, since the
// first reply waits for the engine to start up, then once per iteration. Returns
// the error, empty when every round trip succeeded.
template <class Once>
std::string runPings(benchmark::State& state, Once once, BootClock::time_point& begin,
                     BootClock::time_point& end) {
  std::string error;
  const auto attempt = [&] {
    try {
      if (!once()) error = "the stand-in engine did not answer engine.ping";
    } catch (const std::exception& e) {
      error = std::string("engine.ping failed: ") + e.what();
    }
    return error.empty();
  };
  attempt();
  begin = BootClock::now();
  for (auto _ : state)
    if (!error.empty() || !attempt()) break;
  end = BootClock::now();
  return error;
}

// ---- Benchmarks ----

void BM_PipeEchoPing(benchmark::State& state) {
  const auto path = standinOrSkip(state);
  if (!path) return;
  std::string error;
  PipeEngine engine(*path, error);
  if (!engine.launched()) return state.SkipWithError(error.c_str());

  BootClock::time_point begin, end;
  error = runPings(
      state, [&] { return engine.echo(); }, begin, end);
  const bool clean = engine.stop();
  if (!error.empty()) return state.SkipWithError(error.c_str());
  if (!clean) return state.SkipWithError("the stand-in engine did not exit cleanly");
  gPipeSecondsPerPing = secondsPerIteration(begin, end, state);
}
BENCHMARK(BM_PipeEchoPing)->UseRealTime();

template <class Ping>
void clientBench(benchmark::State& state, Ping ping) {
  const auto path = standinOrSkip(state);
  if (!path) return;
  std::string error;
  ClientEngine engine(*path, error);
  if (!engine.launched()) return state.SkipWithError(error.c_str());

  BootClock::time_point begin, end;
  error = runPings(
      state,
      [&] {
        ping(engine);
        return true;
      },
      begin, end);
  const bool clean = engine.stop();
  if (!error.empty()) return state.SkipWithError(error.c_str());
  if (!clean) return state.SkipWithError("the stand-in engine did not exit cleanly after stop()");
  if (gPipeSecondsPerPing > 0)
    state.counters["x_pipe"] = secondsPerIteration(begin, end, state) / gPipeSecondsPerPing;
}

void BM_ClientPing(benchmark::State& state) {
  clientBench(state, [](ClientEngine& engine) { engine.ping(); });
}
BENCHMARK(BM_ClientPing)->UseRealTime();

void BM_ClientPingRaw(benchmark::State& state) {
  clientBench(state, [](ClientEngine& engine) { engine.pingRaw(); });
}
BENCHMARK(BM_ClientPingRaw)->UseRealTime();

void BM_ClientVsPipeInterleaved(benchmark::State& state) {
  const auto path = standinOrSkip(state);
  if (!path) return;
  std::string error;
  PipeEngine pipe(*path, error);
  if (!pipe.launched()) return state.SkipWithError(error.c_str());
  ClientEngine client(*path, error);
  if (!client.launched()) return state.SkipWithError(error.c_str());

  std::vector<double> pipeSeconds, clientSeconds;
  int64_t round = 0;
  BootClock::time_point begin, end;
  error = runPings(
      state,
      [&] {
        // Who goes first swaps every round, so neither side always follows the other.
        const bool pipeFirst = (round++ % 2) == 0;
        BootClock::time_point pipeBegin, pipeEnd, clientBegin, clientEnd;
        const auto pipeOnce = [&] {
          pipeBegin = BootClock::now();
          const bool ok = pipe.echo();
          pipeEnd = BootClock::now();
          return ok;
        };
        const auto clientOnce = [&] {
          clientBegin = BootClock::now();
          client.ping();
          clientEnd = BootClock::now();
        };
        if (pipeFirst) {
          if (!pipeOnce()) return false;
          clientOnce();
        } else {
          clientOnce();
          if (!pipeOnce()) return false;
        }
        if (round > 1) {  // the untimed first round is left out
          pipeSeconds.push_back(std::chrono::duration<double>(pipeEnd - pipeBegin).count());
          clientSeconds.push_back(std::chrono::duration<double>(clientEnd - clientBegin).count());
        }
        return true;
      },
      begin, end);
  const bool pipeClean = pipe.stop();
  const bool clientClean = client.stop();
  const bool clean = pipeClean && clientClean;
  if (!error.empty()) return state.SkipWithError(error.c_str());
  if (!clean) return state.SkipWithError("a stand-in engine did not exit cleanly");
  const double pipeMedian = median(pipeSeconds);
  const double clientMedian = median(clientSeconds);
  state.counters["pipe_us"] = pipeMedian * 1e6;
  state.counters["client_us"] = clientMedian * 1e6;
  if (pipeMedian > 0) state.counters["x_pipe"] = clientMedian / pipeMedian;
}
BENCHMARK(BM_ClientVsPipeInterleaved)->UseRealTime();

}  // namespace
}  // namespace larkwell
