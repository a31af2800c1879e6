/*
 * Keeps an engine process running and passes operations to it. launch() starts a client, performs
 * the hello and configure handshake and begins a ping loop; an exit or a failed launch leads
 * through postRestart() and scheduleRestart() to another launch after a growing delay. Threads
 * share the data behind state_, where a generation number, raised by stop() and by each claimed
 * launch, marks older work as stale. Operations go through invoke(), which refuses them until the
 * handshake has set the health to running. stop() ends the process and waits for restarts under
 * way, after which start() may be called again.
 */
#include "core/engine/engine_supervisor.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <thread>

#include <fmt/format.h>

#include "core/contract/core_error.h"
#include "core/engine/engine_methods.h"
#include "core/foundation/signal_names.h"
#include "core/foundation/unicode.h"

namespace larkwell {

namespace {

using namespace std::chrono_literals;

constexpr auto kStopGrace = 3s;
constexpr auto kLaunchFailureGrace = 1s;

const char* kNotRunning = "The browser engine is not running.";

// Works on the half-open range [b, e): two spaces, "a" and a newline give b = 2 and e = 3, so "a"
// is returned. Text that is all blank ends with b == e and gives an empty string, which
// diagnostics() relies on to print "(empty)".
std::string trimmed(const std::string& text) {
  const auto isSpace = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  };
  size_t b = 0, e = text.size();
  while (b < e && isSpace(text[b])) ++b;
  while (e > b && isSpace(text[e - 1])) --e;
  return text.substr(b, e - b);
}

// One call of a start-up or life method on a client, by its row.
template <class P, class R>
R callOn(EngineClient& client, const EngineMethod<P, R>& method, const P& params) {
  // This goes straight to the given client, without the running check, busy count and error
  // mapping of invoke(). The handshake needs that, since health is not yet running when hello and
  // configure are sent.
  return client.call<R>(method.name, params, method.timeLimitFor(params));
}

// Both tests are needed: a directory can pass the X_OK check too, because there it means search
// permission. The error_code overload turns a missing or unreadable path into false instead of an
// exception.
bool isExecutableFile(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

// ---- Configuration and exit reports ----

std::optional<std::filesystem::path> EngineSupervisor::Configuration::defaultExecutable(
    const std::map<std::string, std::string>& environment) {
  // A non-empty override is returned without looking at the disk, so a wrong path shows up later
  // as the missing-helper failure in launch(), not as a fall back to the neighbouring executable.
  // An empty value counts as unset.
  if (const auto it = environment.find("LW_ENGINE_PATH");
      it != environment.end() && !it->second.empty())
    return std::filesystem::path(it->second);
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  auto beside = self.parent_path() / "larkwell-engine";
  if (std::filesystem::exists(beside, ec)) return beside;
  return std::nullopt;
}

EngineSupervisor::UnexpectedExit::UnexpectedExit(const EngineClient::Exit& exit, int64_t r)
    : status(exit.status),
      signaled(exit.signaled),
      stderrTail(exit.stderrTail),
      uptime(exit.uptime),
      restarts(r) {}

std::string EngineSupervisor::UnexpectedExit::signalName(int32_t signal) {
  // The signals an exit report names; any other is reported by its number.
  static constexpr int kNamed[] = {SIGHUP,  SIGINT, SIGILL,  SIGTRAP, SIGABRT, SIGFPE,
                                   SIGKILL, SIGBUS, SIGSEGV, SIGPIPE, SIGTERM};
  // The qualified call is necessary, because plain signalName would find this member function
  // again. A number outside the list, such as 64, becomes "SIG64".
  if (std::find(std::begin(kNamed), std::end(kNamed), signal) != std::end(kNamed))
    if (const auto name = larkwell::signalName(signal)) return std::string(*name);
  return fmt::format("SIG{}", signal);
}

std::string EngineSupervisor::UnexpectedExit::description() const {
  // status has two meanings: with signaled set it is the signal number, otherwise the exit status.
  if (signaled)
    return fmt::format("The engine exited unexpectedly (signal {} {}).", status,
                       signalName(status));
  return fmt::format("The engine exited unexpectedly (status {}).", status);
}

std::string EngineSupervisor::UnexpectedExit::diagnostics() const {
  std::string out = signaled ? fmt::format("exit: signal {} ({})", status, signalName(status))
                             : fmt::format("exit: status {}", status);
  out += fmt::format("\nuptime: {:.1f} s", std::chrono::duration<double>(uptime).count());
  out += fmt::format("\nrestarts before: {}", restarts);
  // Trimming comes before the cut, so trailing blank lines use up none of the 3600 scalars. A tail
  // of nothing but white space is reported as empty.
  const auto tail = trimmed(stderrTail);
  out +=
      tail.empty() ? "\nstderr: (empty)" : "\nstderr (end):\n" + Unicode::lastScalars(tail, 3600);
  return out;
}

std::chrono::milliseconds EngineSupervisor::backoff(int64_t attempt,
                                                    std::chrono::milliseconds cap) {
  // Doubles from one second: attempts 1, 2, 3 and 4 give 1, 2, 4 and 8 s, and with a 60 s cap
  // attempt 7 gives 60 s instead of 64. Attempts below 1 count as 1, which also keeps the shift
  // count from going negative.
  const int64_t a = std::max<int64_t>(attempt, 1);
  // 2^40 seconds is beyond any cap, and its milliseconds still fit.
  if (a > 41) return cap;
  return std::min<std::chrono::milliseconds>(std::chrono::seconds(int64_t{1} << (a - 1)), cap);
}

// ---- Life ----

// A ping loop's own stop signal. The loop sleeps on it without holding the
// supervisor, so an ended loop or a released supervisor never waits for a sleep.
struct EngineSupervisor::PingLoop {
  std::mutex mutex;
  std::condition_variable wake;
  // Goes from false to true once and is never reset; a new launch makes a new loop. The mutex is
  // taken while the state lock is held, in handleExit() and startPinging(), so code holding this
  // mutex must not ask for the state lock.
  bool ended = false;

  void end() {
    std::lock_guard lock(mutex);
    ended = true;
    wake.notify_all();
  }
  bool hasEnded() {
    std::lock_guard lock(mutex);
    return ended;
  }
};

// Work that runs on threads the owner never joins (the client's handlers) or
// that may start a process (a restart). Passes are counted by thread: drain()
// waits until no thread but the caller's is inside, and with `close` turns
// every later pass away. Counting by thread lets stop() run from a callback
// without waiting for itself.
class EngineSupervisor::Gate {
 public:
  class Pass {
   public:
    explicit Pass(Gate& gate) : gate_(gate), open_(gate.enter()) {}
    ~Pass() {
      // A refused pass was never entered in the list, so it must not leave: leave() erases what
      // find() returns, and without an entry that would be the end iterator.
      if (open_) gate_.leave();
    }
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;
    explicit operator bool() const { return open_; }

   private:
    Gate& gate_;
    const bool open_;
  };

  // No deadline: the destructor may free nothing while a handler still runs,
  // and handlers only record state and call the callbacks.
  void drain(bool close) {
    std::unique_lock lock(mutex_);
    // Set under the same mutex that enter() checks, so a thread is either already listed and
    // waited for, or turned away. There is no moment between the two.
    if (close) closed_ = true;
    const auto self = std::this_thread::get_id();
    idle_.wait(lock, [&] {
      // With nobody inside the list is empty and the condition holds at once. A thread that is
      // inside more than once has several entries, and all of its own are ignored.
      return std::all_of(inside_.begin(), inside_.end(), [&](auto id) { return id == self; });
    });
  }

 private:
  bool enter() {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    inside_.push_back(std::this_thread::get_id());
    return true;
  }
  void leave() {
    std::lock_guard lock(mutex_);
    // Erases one entry, not all entries of this thread, so an outer pass on the same thread stays
    // counted until it ends itself.
    inside_.erase(std::find(inside_.begin(), inside_.end(), std::this_thread::get_id()));
    idle_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable idle_;
  std::vector<std::thread::id> inside_;
  bool closed_ = false;
};

std::shared_ptr<EngineSupervisor> EngineSupervisor::create(Configuration configuration,
                                                           Callbacks callbacks,
                                                           Executor& background,
                                                           const AppClock& clock) {
  // Shared ownership is a precondition: startPinging() and postRestart() use weak_from_this(),
  // which is empty for an object no shared_ptr owns, and then neither pings nor restarts would
  // run.
  return std::shared_ptr<EngineSupervisor>(
      new EngineSupervisor(std::move(configuration), std::move(callbacks), background, clock));
}

EngineSupervisor::EngineSupervisor(Configuration configuration, Callbacks callbacks,
                                   Executor& background, const AppClock& clock)
    : config_(std::move(configuration)),
      callbacks_(std::move(callbacks)),
      background_(background),
      clock_(clock),
      gate_(std::make_shared<Gate>()) {}

EngineSupervisor::~EngineSupervisor() {
  // First: no handler may still be using this object or the executor.
  gate_->drain(/*close=*/true);
  // Clients still held end with it (their process is killed if it still runs).
  endPingLoops(state_.withLock([](State& s) { return std::exchange(s.pings, {}); }));
  wakeSleepers();
}

void EngineSupervisor::endPingLoops(std::map<int64_t, std::shared_ptr<PingLoop>> loops) {
  for (auto& [generation, loop] : loops) loop->end();
}

// The change runs under the state lock, so it must be short and must not use state_ itself. The
// callback gets a copy after the lock is released, so it can read the supervisor's properties.
void EngineSupervisor::setHealth(const std::function<void(EngineHealth&)>& change) {
  const auto copy = state_.withLock([&](State& s) {
    change(s.health);
    return s.health;
  });
  if (callbacks_.onHealthChange) callbacks_.onHealthChange(copy);
}

// Change the state first, then call this without holding the state lock. Taking sleepMutex_ keeps
// the notification from falling between a sleeper's check of its condition and the start of its
// wait, where it would be lost.
void EngineSupervisor::wakeSleepers() {
  std::lock_guard lock(sleepMutex_);
  sleepWake_.notify_all();
}

void EngineSupervisor::sleepUnless(std::chrono::milliseconds duration,
                                   const std::function<bool()>& cancel) {
  std::unique_lock lock(sleepMutex_);
  waitUntil(clock_, sleepWake_, lock, clock_.deadlineAfter(duration), cancel);
}

// Blocks through the whole handshake and reports failure through health, not by an exception.
// Clearing stopping makes a start after a stop possible, and a held client makes a second call do
// nothing. If a restart is still sleeping, no client is held: this launch raises the generation
// and the sleeper then finds itself stale.
void EngineSupervisor::start() {
  const bool held = state_.withLock([](State& s) {
    s.stopping = false;
    return s.client != nullptr;
  });
  if (held) return;
  launch(0, std::nullopt);
}

void EngineSupervisor::launch(int64_t attempt, std::optional<int64_t> claimedGeneration) {
  const auto config = config_.current();
  // This failure posts no restart, unlike the ones handled by failLaunch(). The state stays failed
  // until start() is called again.
  if (!config.executable || !isExecutableFile(*config.executable)) {
    setHealth([](EngineHealth& h) {
      h.state = EngineState::failed;
      h.lastError = std::string(EngineHealthTexts::kHelperMissing);
    });
    return;
  }
  // A restart has already raised the generation in scheduleRestart(), in the same step as its
  // stale check, and passes the number in. A first start raises it here.
  const int64_t generation = claimedGeneration
                                 ? *claimedGeneration
                                 : state_.withLock([](State& s) { return ++s.generation; });
  setHealth([&](EngineHealth& h) {
    h.state = attempt == 0 ? EngineState::starting : EngineState::restarting;
  });

  // The handlers reach the supervisor only through the gate, which the
  // destructor closes and drains before anything is freed.
  auto client = EngineClient::create(
      *config.executable, {}, std::nullopt,
      EngineClient::eventHandlers(
          [gate = gate_, self = this](const EngineEvent& event) {
            // The handler owns a share of the gate, so the gate outlives the supervisor if need
            // be. After destruction the pass is refused and self, a plain pointer, is not touched.
            Gate::Pass pass(*gate);
            if (pass && self->callbacks_.onEvent) self->callbacks_.onEvent(event);
          },
          [gate = gate_, self = this, generation](const EngineClient::Exit& exit) {
            Gate::Pass pass(*gate);
            if (pass) self->handleExit(exit, generation);
          }),
      clock_);
  // Recorded before the process starts, because an exit can be handled at any moment after that
  // and handleExit() computes the next attempt from lastAttempt.
  state_.withLock([&](State& s) {
    ++s.launches;
    s.lastAttempt = attempt;
  });
  try {
    client->start();
  } catch (const std::exception& e) {
    failLaunch(client, e.what(), attempt, generation);
    return;
  }
  // A stop since this launch was claimed gets the new process ended here; it
  // is never installed, so nothing outlives the stop. The previous client, if
  // any, is released outside the lock.
  std::shared_ptr<EngineClient> previous;
  const bool installed = state_.withLock([&](State& s) {
    if (s.stopping || s.generation != generation) return false;
    previous = std::exchange(s.client, client);
    return true;
  });
  previous.reset();
  if (!installed) {
    client->stop(std::chrono::milliseconds(0));
    // Waiting here keeps a restart inside its gate pass until the unwanted process has ended or
    // the deadline passes, so a stop() that drains the gate covers this process too.
    client->waitForExit(clock_.deadlineAfter(EngineClient::killGrace + 2s));
    return;
  }

  EngineHelloResult hello;
  EngineConfigureResult configured;
  try {
    hello = callOn(*client, EngineMethods::hello, EngineHelloParams{config_.current().appVersion});
    // One snapshot feeds all configure fields, so a configuration change in the middle cannot mix
    // old and new values.
    const auto c = config_.current();
    EngineConfigureParams params;
    params.profilesRoot = c.paths.profiles().string();
    params.adaptersDir = c.paths.adapters().string();
    params.display = c.display;
    params.timingScale = c.timingScale;
    params.fixture = c.fixture;
    params.stateDir = c.paths.engineState().string();
    params.telemetry = c.telemetry;
    configured = callOn(*client, EngineMethods::configure, params);
  } catch (const std::exception& e) {
    failLaunch(client, e.what(), attempt, generation);
    return;
  }
  // Stored before health turns to running, so a health callback that sees running can already read
  // the adapters of this engine. A failed handshake never gets here and leaves the earlier values
  // in place.
  state_.withLock([&](State& s) {
    s.adapters = configured.adapters;
    s.fixtureBaseUrl = configured.fixtureBaseUrl;
  });
  setHealth([&](EngineHealth& h) {
    h.state = EngineState::running;
    h.version = hello.engineVersion;
    h.adaptersVersion = configured.adaptersVersion;
    // An engine without a browser still counts as running and accepts operations; the lack shows
    // only in lastError. Finding a browser clears any error left by earlier launches.
    if (configured.browser) {
      h.browser = configured.browser->name;
      h.lastError.reset();
    } else {
      h.browser.reset();
      h.lastError = std::string(EngineHealthTexts::kNoBrowser);
    }
  });
  startPinging(client, generation);
}

// Serves both a process that could not be started and a failed handshake. A first launch has
// attempt 0, so its failure asks for attempt 1 and a delay of one second. If stop() came in
// between, the posted restart finds the generation changed and does nothing.
void EngineSupervisor::failLaunch(const std::shared_ptr<EngineClient>& client,
                                  const std::string& error, int64_t attempt, int64_t generation) {
  setHealth([&](EngineHealth& h) { h.lastError = error; });
  client->stop(kLaunchFailureGrace);
  postRestart(attempt + 1, generation);
}

void EngineSupervisor::startPinging(std::shared_ptr<EngineClient> client, int64_t generation) {
  auto loop = std::make_shared<PingLoop>();
  // An engine that exited (or a stop) since its configure gets no loop: the
  // exit handling has already taken the client, so nothing would end one.
  const bool current = state_.withLock([&](State& s) {
    if (s.stopping || s.generation != generation || s.client != client) return false;
    if (auto previous = std::exchange(s.pings[generation], loop)) previous->end();
    return true;
  });
  if (!current) return;
  std::weak_ptr<EngineSupervisor> weak = weak_from_this();
  // The task holds the client strongly, so a ping has a live object to work on, but the supervisor
  // weakly, so the loop does not keep it alive. The clock is captured by reference and must
  // outlive the loop.
  background_.post([weak, client = std::move(client), generation, loop, &clock = clock_] {
    for (;;) {
      std::chrono::milliseconds interval;
      // The strong reference ends with this if statement, before the sleep. Reading the interval
      // in each round lets a changed setting take effect from the next sleep.
      if (auto self = weak.lock())
        interval = self->config_.current().pingInterval;
      else
        return;
      {
        std::unique_lock lock(loop->mutex);
        waitUntil(clock, loop->wake, lock, clock.deadlineAfter(interval),
                  [&] { return loop->ended; });
        if (loop->ended) return;
      }
      try {
        callOn(*client, EngineMethods::ping, EngineEmptyParams{});
      } catch (const std::exception& e) {
        auto self = weak.lock();
        if (!self) return;
        // One failed ping is enough to give up on the engine, but a ping also fails when the
        // engine is being stopped or has exited. The generation and the loop's end flag tell these
        // cases apart, so an expected end is not reported as silence.
        const bool stillCurrent = self->state_.withLock(
            [&](State& s) { return s.generation == generation && !loop->hasEnded(); });
        if (stillCurrent) {
          self->setHealth([&](EngineHealth& h) {
            h.lastError = std::string(EngineHealthTexts::kStoppedAnsweringPrefix) + e.what();
          });
          // No restart is posted here. Stopping the client leads to its exit, and handleExit()
          // then posts the restart and words the error by the unanswered flag.
          client->stop(std::chrono::milliseconds(0), /*unanswered=*/true);
        }
        return;
      }
    }
  });
}

void EngineSupervisor::handleExit(const EngineClient::Exit& exit, int64_t generation) {
  struct Taken {
    bool current = false;
    std::shared_ptr<EngineClient> client;
    int64_t restarts = 0;
    int64_t lastAttempt = 0;
  };
  auto taken = state_.withLock([&](State& s) {
    Taken t;
    // The exited engine's ping loop ends whatever the generation now is.
    if (const auto it = s.pings.find(generation); it != s.pings.end()) {
      it->second->end();
      s.pings.erase(it);
    }
    // After stop() or a newer launch the exit is expected or out of date, so it causes no report
    // and no restart. The default Taken, with current false, says so.
    if (s.generation != generation || s.stopping) return t;
    t.current = true;
    // Taken under the lock together with the check, so new operations find no client from here on,
    // while calls already under way keep their own reference.
    t.client = std::exchange(s.client, nullptr);
    t.restarts = s.health.restarts;
    t.lastAttempt = s.lastAttempt;
    return t;
  });
  if (!taken.current) return;
  wakeSleepers();
  if (callbacks_.onUnexpectedExit)
    callbacks_.onUnexpectedExit(UnexpectedExit(exit, taken.restarts));
  setHealth([&](EngineHealth& h) {
    const auto how = fmt::format("{} {}", exit.signaled ? "signal" : "status", exit.status);
    h.lastError =
        exit.unanswered
            ? fmt::format("The engine stopped answering, so Larkwell stopped it ({}).", how)
            : fmt::format("The engine exited ({}).", how);
  });
  // An engine that dies soon after starting counts as one more failure in a row.
  const int64_t next = exit.uptime >= config_.current().stableUptime ? 1 : taken.lastAttempt + 1;
  // The exited client is released on the background thread, not on its own.
  postRestart(next, generation, std::move(taken.client));
}

void EngineSupervisor::postRestart(int64_t attempt, int64_t generation,
                                   std::shared_ptr<EngineClient> release) {
  std::weak_ptr<EngineSupervisor> weak = weak_from_this();
  background_.post(
      [weak, gate = gate_, attempt, generation, release = std::move(release)]() mutable {
        // Done before the back-off, so the old client is not held through the sleep. For a failed
        // launch the pointer is empty and this does nothing.
        release.reset();
        // Through the gate, so that stop() waits for a restart under way.
        Gate::Pass pass(*gate);
        if (!pass) return;
        // The local reference keeps the supervisor alive through the back-off and may turn out to
        // be the last one. The destructor then runs inside this pass, and it does not deadlock
        // because drain() ignores the caller's own thread.
        if (auto self = weak.lock()) self->scheduleRestart(attempt, generation);
      });
}

void EngineSupervisor::scheduleRestart(int64_t attempt, int64_t generation) {
  const auto stale = [&](const State& s) { return s.stopping || s.generation != generation; };
  // If the first launch, attempt 0, dies early, attempt 1 waits 1 s; further early deaths wait 2
  // s, then 4 s. An engine that lasted at least stableUptime starts again at attempt 1.
  const auto delay = backoff(attempt, config_.current().maxBackoff);
  // After a failed handshake the stopped engine's exit asks for a restart
  // beside the failed launch's own; each counts, and the claim below lets only
  // one of them launch.
  const auto copy = state_.withLock([&](State& s) -> std::optional<EngineHealth> {
    // The stale check and the health change share one lock, which setHealth() could not offer, so
    // a stop in between cannot have its state overwritten by restarting.
    if (stale(s)) return std::nullopt;
    s.health.state = EngineState::restarting;
    ++s.health.restarts;
    s.restartDelays.push_back(delay);
    return s.health;
  });
  if (!copy) return;
  if (callbacks_.onHealthChange) callbacks_.onHealthChange(*copy);
  // Sleeps outside the state lock. stop() cuts the wait short by making the condition true and
  // then calling wakeSleepers().
  sleepUnless(delay, [&] { return state_.withLock([&](State& s) { return stale(s); }); });
  // The check and the generation increase are one step, so one launch at most
  // follows per generation.
  const auto claimed = state_.withLock([&](State& s) -> std::optional<int64_t> {
    if (stale(s)) return std::nullopt;
    return ++s.generation;
  });
  if (claimed) launch(attempt, claimed);
}

void EngineSupervisor::stop() {
  // Both marks are needed. stopping makes the coming exit an expected one, and the raised
  // generation keeps older launches and restarts stale even after a later start() has cleared
  // stopping.
  auto [client, pings] = state_.withLock([](State& s) {
    s.stopping = true;
    ++s.generation;
    return std::pair{std::exchange(s.client, nullptr), std::exchange(s.pings, {})};
  });
  endPingLoops(std::move(pings));
  wakeSleepers();
  if (client) {
    try {
      callOn(*client, EngineMethods::shutdown, EngineEmptyParams{});
    } catch (const std::exception&) {
      // The engine is stopped below whatever it answered.
    }
    client->stop(kStopGrace);
    // The deadline covers the stop grace, the kill grace and two seconds more, so an engine that
    // ignores the shutdown call cannot block this wait for good.
    client->waitForExit(clock_.deadlineAfter(kStopGrace + EngineClient::killGrace + 2s));
  }
  // An exit handled just before the stop may still be posting its restart,
  // and a restart may be launching; both see the stop and end soon.
  gate_->drain(/*close=*/false);
  // Comes after the drain, so a restart that was under way cannot replace stopped with its own
  // state.
  setHealth([](EngineHealth& h) { h.state = EngineState::stopped; });
}

// ---- Reads ----

EngineHealth EngineSupervisor::health() const {
  return state_.withLock([](const State& s) { return s.health; });
}

std::vector<AdapterInfo> EngineSupervisor::adapters() const {
  return state_.withLock([](const State& s) { return s.adapters; });
}

bool EngineSupervisor::isBusy() const {
  // A count, not a flag: with two publishes in flight it is 2, and the engine stays busy when the
  // first one ends.
  return state_.withLock([](const State& s) { return s.busy > 0; });
}

std::optional<std::string> EngineSupervisor::fixtureBaseUrl() const {
  return state_.withLock([](const State& s) { return s.fixtureBaseUrl; });
}

std::optional<pid_t> EngineSupervisor::processIdentifier() const {
  // The copied pointer keeps the client alive after the lock is released. The client is installed
  // before the handshake, so this can name a process that does not accept operations yet.
  const auto client = state_.withLock([](const State& s) { return s.client; });
  return client ? client->processIdentifier() : std::nullopt;
}

std::shared_ptr<EngineClient> EngineSupervisor::runningClient() const {
  // A client alone is not enough, since it is held during the handshake as well; the running state
  // shows that configure succeeded. isRunning() covers an engine that has exited before
  // handleExit() took its client away.
  auto [client, running] = state_.withLock([](const State& s) {
    return std::pair{s.client, s.health.state == EngineState::running};
  });
  if (!client || !running || !client->isRunning())
    throw CoreError(RpcErrorCode::engineUnavailable, kNotRunning, std::nullopt);
  return client;
}

std::vector<std::chrono::milliseconds> EngineSupervisor::TEST_restartDelays() const {
  // Holds each delay when it is scheduled, so a delay that stop() cuts short is in the list too.
  return state_.withLock([](const State& s) { return s.restartDelays; });
}

int64_t EngineSupervisor::TEST_launches() const {
  // Counts launches that reached the point of starting a process, including those whose start
  // failed, but not those that ended for lack of an executable.
  return state_.withLock([](const State& s) { return s.launches; });
}

size_t EngineSupervisor::TEST_pingLoops() const {
  return state_.withLock([](const State& s) { return s.pings.size(); });
}

// ---- Operations ----

template <class P, class R>
R EngineSupervisor::invoke(const EngineMethod<P, R>& method, const P& params) {
  if (method.busy) state_.withLock([](State& s) { ++s.busy; });
  // Gives the busy count back on every way out, including the exception from runningClient(),
  // which is thrown after the count was raised.
  struct Release {
    EngineSupervisor* self;
    bool busy;
    ~Release() {
      if (busy) self->state_.withLock([](State& s) { --s.busy; });
    }
  } release{this, method.busy};
  try {
    // The temporary shared pointer lives until the call returns, so a stop() on another thread
    // cannot free the client during the call. An engine known to be down fails here with
    // engineUnavailable whatever the row says; the row's stoppedEngine rule covers one that ends
    // after this check.
    return runningClient()->call<R>(method.name, params, method.timeLimitFor(params));
  } catch (const EngineClient::ClientError& e) {
    using Kind = EngineClient::ClientError::Kind;
    if (e.kind() == Kind::notRunning &&
        method.stoppedEngine == StoppedEngineRule::engineUnavailable)
      throw CoreError(RpcErrorCode::engineUnavailable, kNotRunning, std::nullopt);
    if (e.kind() == Kind::remote) {
      switch (method.remoteError) {
        case RemoteErrorRule::passOn:
          break;
        case RemoteErrorRule::invalidParams:
          throw CoreError(RpcErrorCode::invalidParams, e.text(), std::nullopt);
        case RemoteErrorRule::invalidState:
          throw CoreError(RpcErrorCode::invalidState, e.text(), std::nullopt);
      }
    }
    // Time-outs and the other client errors without a rule, as well as those marked passOn, reach
    // the caller as the original exception.
    throw;
  }
}

void EngineSupervisor::openSignIn(const EngineAccountParams& params) {
  // The engine's plain acknowledgement is dropped; failure reaches the caller as an exception.
  invoke(EngineMethods::openSignIn, params);
}

SessionCheckResult EngineSupervisor::checkSession(const EngineAccountParams& params) {
  return invoke(EngineMethods::checkSession, params);
}

EngineOperationResult EngineSupervisor::publish(const EnginePublishParams& params) {
  return invoke(EngineMethods::publish, params);
}

EngineReadAccountResult EngineSupervisor::readAccount(const EngineReadAccountParams& params) {
  return invoke(EngineMethods::readAccount, params);
}

EngineOperationResult EngineSupervisor::deletePost(const EngineDeleteParams& params) {
  return invoke(EngineMethods::deletePost, params);
}

void EngineSupervisor::configureFixture(const FixtureSwitches& switches) {
  invoke(EngineMethods::configureFixture, switches);
}

EngineAdaptersInstallResult EngineSupervisor::installAdapters(const std::string& sourceDir) {
  return invoke(EngineMethods::installAdapters, EngineAdaptersInstallParams{sourceDir});
}

EngineReadLatestResult EngineSupervisor::readLatest(const EngineReadLatestParams& params) {
  return invoke(EngineMethods::readLatest, params);
}

EngineApiAuthorizeStartResult EngineSupervisor::apiAuthorizeStart(
    const EngineApiAuthorizeStartParams& params) {
  // The row turns an error answer from the engine into invalidParams, with the engine's own
  // message.
  return invoke(EngineMethods::apiAuthorizeStart, params);
}

EngineApiAuthorizeFinishResult EngineSupervisor::apiAuthorizeFinish(
    const EngineApiAuthorizeFinishParams& params) {
  // This time limit depends on the parameters: a timeoutSeconds of 300 gives 60 + 300 = 360 s. An
  // error answer becomes invalidState.
  return invoke(EngineMethods::apiAuthorizeFinish, params);
}

EngineApiCheckResult EngineSupervisor::apiCheck(const EngineApiCheckParams& params) {
  return invoke(EngineMethods::apiCheck, params);
}

EngineApiLimitsResult EngineSupervisor::apiLimits(const EngineApiCheckParams& params) {
  // Unlike the base class, which answers with an empty result, this asks the engine and so can
  // throw when it is not running.
  return invoke(EngineMethods::apiLimits, params);
}

EngineApiCreatorInfoResult EngineSupervisor::apiCreatorInfo(const EngineApiCheckParams& params) {
  return invoke(EngineMethods::apiCreatorInfo, params);
}

TargetCheck EngineSupervisor::checkPost(const EnginePostCheckParams& params) {
  // Does not raise the busy count, so isBusy() stays false during a check.
  return invoke(EngineMethods::checkPost, params);
}

}  // namespace larkwell
