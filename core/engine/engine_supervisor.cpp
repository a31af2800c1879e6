#include "core/engine/engine_supervisor.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>

#include <fmt/format.h>

#include "core/contract/core_error.h"
#include "core/foundation/unicode.h"

namespace larkwell {

namespace {

constexpr double kHelloTimeout = 30;
constexpr double kConfigureTimeout = 60;
constexpr double kPingTimeout = 10;
constexpr double kShutdownTimeout = 10;
constexpr double kStopGrace = 3;
constexpr double kLaunchFailureGrace = 1;

const char* kNotRunning = "The browser engine is not running.";

std::string trimmed(const std::string& text) {
  const auto isSpace = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  };
  size_t b = 0, e = text.size();
  while (b < e && isSpace(text[b])) ++b;
  while (e > b && isSpace(text[e - 1])) --e;
  return text.substr(b, e - b);
}

bool isExecutableFile(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

// ---- Configuration and exit reports ----

std::optional<std::filesystem::path> EngineSupervisor::Configuration::defaultExecutable(
    const std::map<std::string, std::string>& environment) {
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
  static const std::map<int32_t, const char*> names = {
      {SIGHUP, "SIGHUP"},   {SIGINT, "SIGINT"},   {SIGILL, "SIGILL"},   {SIGTRAP, "SIGTRAP"},
      {SIGABRT, "SIGABRT"}, {SIGFPE, "SIGFPE"},   {SIGKILL, "SIGKILL"}, {SIGBUS, "SIGBUS"},
      {SIGSEGV, "SIGSEGV"}, {SIGPIPE, "SIGPIPE"}, {SIGTERM, "SIGTERM"}};
  const auto it = names.find(signal);
  return it == names.end() ? fmt::format("SIG{}", signal) : it->second;
}

std::string EngineSupervisor::UnexpectedExit::description() const {
  if (signaled)
    return fmt::format("The engine exited unexpectedly (signal {} {}).", status,
                       signalName(status));
  return fmt::format("The engine exited unexpectedly (status {}).", status);
}

std::string EngineSupervisor::UnexpectedExit::diagnostics() const {
  std::string out = signaled ? fmt::format("exit: signal {} ({})", status, signalName(status))
                             : fmt::format("exit: status {}", status);
  out += fmt::format("\nuptime: {:.1f} s", uptime);
  out += fmt::format("\nrestarts before: {}", restarts);
  const auto tail = trimmed(stderrTail);
  out +=
      tail.empty() ? "\nstderr: (empty)" : "\nstderr (end):\n" + Unicode::lastScalars(tail, 3600);
  return out;
}

double EngineSupervisor::backoff(int64_t attempt, double cap) {
  const int64_t a = std::max<int64_t>(attempt, 1);
  const double delay = a > 62 ? cap : std::ldexp(1.0, int(a - 1));
  return std::min(delay, cap);
}

// ---- Life ----

std::shared_ptr<EngineSupervisor> EngineSupervisor::create(Configuration configuration,
                                                           Callbacks callbacks,
                                                           Executor& background) {
  return std::shared_ptr<EngineSupervisor>(
      new EngineSupervisor(std::move(configuration), std::move(callbacks), background));
}

EngineSupervisor::EngineSupervisor(Configuration configuration, Callbacks callbacks,
                                   Executor& background)
    : config_(std::move(configuration)),
      callbacks_(std::move(callbacks)),
      background_(background) {}

EngineSupervisor::~EngineSupervisor() {
  // Clients still held end with it (their process is killed if it still runs).
  wakeSleepers();
}

void EngineSupervisor::setHealth(const std::function<void(EngineHealth&)>& change) {
  const auto copy = state_.withLock([&](State& s) {
    change(s.health);
    return s.health;
  });
  if (callbacks_.onHealthChange) callbacks_.onHealthChange(copy);
}

void EngineSupervisor::wakeSleepers() {
  std::lock_guard lock(sleepMutex_);
  sleepWake_.notify_all();
}

void EngineSupervisor::sleepUnless(double seconds, const std::function<bool()>& cancel) {
  std::unique_lock lock(sleepMutex_);
  waitUntil(sleepWake_, lock, BootClock::after(seconds), cancel);
}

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
  if (!config.executable || !isExecutableFile(*config.executable)) {
    setHealth([](EngineHealth& h) {
      h.state = EngineState::failed;
      h.lastError = std::string(EngineHealthTexts::kHelperMissing);
    });
    return;
  }
  const int64_t generation = claimedGeneration
                                 ? *claimedGeneration
                                 : state_.withLock([](State& s) { return ++s.generation; });
  setHealth([&](EngineHealth& h) {
    h.state = attempt == 0 ? EngineState::starting : EngineState::restarting;
  });

  std::weak_ptr<EngineSupervisor> weak = weak_from_this();
  auto client =
      EngineClient::create(*config.executable, {}, std::nullopt,
                           EngineClient::eventHandlers(
                               [weak](const EngineEvent& event) {
                                 if (auto self = weak.lock(); self && self->callbacks_.onEvent)
                                   self->callbacks_.onEvent(event);
                               },
                               [weak, generation](const EngineClient::Exit& exit) {
                                 if (auto self = weak.lock()) self->handleExit(exit, generation);
                               }));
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
  // The previous client, if any, is released outside the lock.
  auto previous = state_.withLock([&](State& s) { return std::exchange(s.client, client); });
  previous.reset();

  EngineHelloResult hello;
  EngineConfigureResult configured;
  try {
    hello = client->call<EngineHelloResult>(EngineMethodName::engineHello,
                                            EngineHelloParams{config_.current().appVersion},
                                            kHelloTimeout);
    const auto c = config_.current();
    EngineConfigureParams params;
    params.profilesRoot = c.paths.profiles().string();
    params.adaptersDir = c.paths.adapters().string();
    params.display = c.display;
    params.timingScale = c.timingScale;
    params.fixture = c.fixture;
    params.stateDir = c.paths.engineState().string();
    params.telemetry = c.telemetry;
    configured = client->call<EngineConfigureResult>(EngineMethodName::engineConfigure, params,
                                                     kConfigureTimeout);
  } catch (const std::exception& e) {
    failLaunch(client, e.what(), attempt, generation);
    return;
  }
  state_.withLock([&](State& s) {
    s.adapters = configured.adapters;
    s.fixtureBaseUrl = configured.fixtureBaseUrl;
  });
  setHealth([&](EngineHealth& h) {
    h.state = EngineState::running;
    h.version = hello.engineVersion;
    h.adaptersVersion = configured.adaptersVersion;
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

void EngineSupervisor::failLaunch(const std::shared_ptr<EngineClient>& client,
                                  const std::string& error, int64_t attempt, int64_t generation) {
  setHealth([&](EngineHealth& h) { h.lastError = error; });
  client->stop(kLaunchFailureGrace);
  postRestart(attempt + 1, generation);
}

void EngineSupervisor::startPinging(std::shared_ptr<EngineClient> client, int64_t generation) {
  auto cancelled = std::make_shared<bool>(false);
  state_.withLock([&](State& s) { s.pingCancelled = cancelled; });
  std::weak_ptr<EngineSupervisor> weak = weak_from_this();
  background_.post([weak, client = std::move(client), generation, cancelled] {
    for (;;) {
      auto self = weak.lock();
      if (!self) return;
      const double interval = self->config_.current().pingInterval;
      const auto isCancelled = [&] {
        return self->state_.withLock([&](State&) { return *cancelled; });
      };
      self->sleepUnless(interval, isCancelled);
      if (isCancelled()) return;
      try {
        client->call<EnginePingResult>(EngineMethodName::enginePing, EngineEmptyParams{},
                                       kPingTimeout);
      } catch (const std::exception& e) {
        const bool current = self->state_.withLock(
            [&](State& s) { return s.generation == generation && !*cancelled; });
        if (current) {
          self->setHealth([&](EngineHealth& h) {
            h.lastError = std::string(EngineHealthTexts::kStoppedAnsweringPrefix) + e.what();
          });
          client->stop(0);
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
    if (s.generation != generation || s.stopping) return t;
    t.current = true;
    t.client = std::exchange(s.client, nullptr);
    if (s.pingCancelled) *s.pingCancelled = true;
    s.pingCancelled.reset();
    t.restarts = s.health.restarts;
    t.lastAttempt = s.lastAttempt;
    return t;
  });
  if (!taken.current) return;
  wakeSleepers();
  if (callbacks_.onUnexpectedExit)
    callbacks_.onUnexpectedExit(UnexpectedExit(exit, taken.restarts));
  setHealth([&](EngineHealth& h) {
    h.lastError =
        fmt::format("The engine exited ({} {}).", exit.signaled ? "signal" : "status", exit.status);
  });
  // An engine that dies soon after starting counts as one more failure in a row.
  const int64_t next = exit.uptime >= config_.current().stableUptime ? 1 : taken.lastAttempt + 1;
  // The exited client is released on the background thread, not on its own.
  postRestart(next, generation, std::move(taken.client));
}

void EngineSupervisor::postRestart(int64_t attempt, int64_t generation,
                                   std::shared_ptr<EngineClient> release) {
  std::weak_ptr<EngineSupervisor> weak = weak_from_this();
  background_.post([weak, attempt, generation, release = std::move(release)]() mutable {
    release.reset();
    if (auto self = weak.lock()) self->scheduleRestart(attempt, generation);
  });
}

void EngineSupervisor::scheduleRestart(int64_t attempt, int64_t generation) {
  const auto stale = [&](const State& s) { return s.stopping || s.generation != generation; };
  if (state_.withLock([&](State& s) { return stale(s); })) return;
  const double delay = backoff(attempt, config_.current().maxBackoff);
  const auto copy = state_.withLock([&](State& s) {
    s.health.state = EngineState::restarting;
    ++s.health.restarts;
    s.restartDelays.push_back(delay);
    return s.health;
  });
  if (callbacks_.onHealthChange) callbacks_.onHealthChange(copy);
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
  auto [client, ping] = state_.withLock([](State& s) {
    s.stopping = true;
    ++s.generation;
    return std::pair{std::exchange(s.client, nullptr), std::exchange(s.pingCancelled, nullptr)};
  });
  if (ping) state_.withLock([&](State&) { *ping = true; });
  wakeSleepers();
  if (client) {
    try {
      client->call<EngineOk>(EngineMethodName::engineShutdown, EngineEmptyParams{},
                             kShutdownTimeout);
    } catch (const std::exception&) {
      // The engine is stopped below whatever it answered.
    }
    client->stop(kStopGrace);
    client->waitForExit(BootClock::after(kStopGrace + EngineClient::killGraceSeconds + 2));
  }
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
  return state_.withLock([](const State& s) { return s.busy > 0; });
}

std::optional<std::string> EngineSupervisor::fixtureBaseUrl() const {
  return state_.withLock([](const State& s) { return s.fixtureBaseUrl; });
}

std::optional<pid_t> EngineSupervisor::processIdentifier() const {
  const auto client = state_.withLock([](const State& s) { return s.client; });
  return client ? client->processIdentifier() : std::nullopt;
}

std::shared_ptr<EngineClient> EngineSupervisor::runningClient() const {
  auto [client, running] = state_.withLock([](const State& s) {
    return std::pair{s.client, s.health.state == EngineState::running};
  });
  if (!client || !running || !client->isRunning())
    throw CoreError(RpcErrorCode::engineUnavailable, kNotRunning, std::nullopt);
  return client;
}

std::vector<double> EngineSupervisor::TEST_restartDelays() const {
  return state_.withLock([](const State& s) { return s.restartDelays; });
}

int64_t EngineSupervisor::TEST_launches() const {
  return state_.withLock([](const State& s) { return s.launches; });
}

// ---- Operations ----

template <class R, class P>
R EngineSupervisor::invoke(EngineMethodName method, const P& params, double timeout, bool busy,
                           ErrorRule rule) {
  if (busy) state_.withLock([](State& s) { ++s.busy; });
  struct Release {
    EngineSupervisor* self;
    bool busy;
    ~Release() {
      if (busy) self->state_.withLock([](State& s) { --s.busy; });
    }
  } release{this, busy};
  try {
    return runningClient()->call<R>(method, params, timeout);
  } catch (const EngineClient::ClientError& e) {
    using Kind = EngineClient::ClientError::Kind;
    if (rule == ErrorRule::notRunning && e.kind() == Kind::notRunning)
      throw CoreError(RpcErrorCode::engineUnavailable, kNotRunning, std::nullopt);
    if (rule == ErrorRule::remoteInvalidParams && e.kind() == Kind::remote)
      throw CoreError(RpcErrorCode::invalidParams, e.text(), std::nullopt);
    if (rule == ErrorRule::remoteInvalidState && e.kind() == Kind::remote)
      throw CoreError(RpcErrorCode::invalidState, e.text(), std::nullopt);
    throw;
  }
}

void EngineSupervisor::openSignIn(const EngineAccountParams& params) {
  invoke<EngineOk>(EngineMethodName::sessionOpenSignIn, params, 60, false, ErrorRule::passOn);
}

SessionCheckResult EngineSupervisor::checkSession(const EngineAccountParams& params) {
  return invoke<SessionCheckResult>(EngineMethodName::sessionCheck, params, 120, false,
                                    ErrorRule::passOn);
}

EngineOperationResult EngineSupervisor::publish(const EnginePublishParams& params) {
  return invoke<EngineOperationResult>(EngineMethodName::opPublish, params, 900, true,
                                       ErrorRule::notRunning);
}

EngineReadAccountResult EngineSupervisor::readAccount(const EngineReadAccountParams& params) {
  return invoke<EngineReadAccountResult>(EngineMethodName::opReadAccount, params, 300, true,
                                         ErrorRule::notRunning);
}

EngineOperationResult EngineSupervisor::deletePost(const EngineDeleteParams& params) {
  return invoke<EngineOperationResult>(EngineMethodName::opDelete, params, 600, true,
                                       ErrorRule::notRunning);
}

void EngineSupervisor::configureFixture(const FixtureSwitches& switches) {
  invoke<EngineOk>(EngineMethodName::fixtureConfigure, switches, 30, false, ErrorRule::passOn);
}

EngineAdaptersInstallResult EngineSupervisor::installAdapters(const std::string& sourceDir) {
  return invoke<EngineAdaptersInstallResult>(EngineMethodName::adaptersInstall,
                                             EngineAdaptersInstallParams{sourceDir}, 120, false,
                                             ErrorRule::passOn);
}

EngineReadLatestResult EngineSupervisor::readLatest(const EngineReadLatestParams& params) {
  return invoke<EngineReadLatestResult>(EngineMethodName::opReadLatest, params, 300, true,
                                        ErrorRule::notRunning);
}

EngineApiAuthorizeStartResult EngineSupervisor::apiAuthorizeStart(
    const EngineApiAuthorizeStartParams& params) {
  return invoke<EngineApiAuthorizeStartResult>(EngineMethodName::apiAuthorizeStart, params, 30,
                                               false, ErrorRule::remoteInvalidParams);
}

EngineApiAuthorizeFinishResult EngineSupervisor::apiAuthorizeFinish(
    const EngineApiAuthorizeFinishParams& params) {
  // The engine's own wait plus a minute, so its time-out is reported first.
  const double timeout = static_cast<double>(params.timeoutSeconds) + 60;
  return invoke<EngineApiAuthorizeFinishResult>(EngineMethodName::apiAuthorizeFinish, params,
                                                timeout, false, ErrorRule::remoteInvalidState);
}

EngineApiCheckResult EngineSupervisor::apiCheck(const EngineApiCheckParams& params) {
  return invoke<EngineApiCheckResult>(EngineMethodName::apiCheck, params, 120, false,
                                      ErrorRule::passOn);
}

EngineApiLimitsResult EngineSupervisor::apiLimits(const EngineApiCheckParams& params) {
  return invoke<EngineApiLimitsResult>(EngineMethodName::apiLimits, params, 60, false,
                                       ErrorRule::passOn);
}

EngineApiCreatorInfoResult EngineSupervisor::apiCreatorInfo(const EngineApiCheckParams& params) {
  return invoke<EngineApiCreatorInfoResult>(EngineMethodName::apiCreatorInfo, params, 60, false,
                                            ErrorRule::passOn);
}

TargetCheck EngineSupervisor::checkPost(const EnginePostCheckParams& params) {
  return invoke<TargetCheck>(EngineMethodName::postCheck, params, 20, false, ErrorRule::notRunning);
}

}  // namespace larkwell
