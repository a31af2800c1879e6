/*
 * Forwards the application's telemetry calls to a single Client that does its work on its own
 * queue. start() builds that client; before it, calls are dropped and getters return empty or
 * false. Calls that record something copy their arguments into a closure and post it, so they
 * return without waiting, while getters and syncIdentity wait for the queue. lock_ guards the
 * pointers to the client, lifecycle, replay and crash reporter, not the client's state, which is
 * touched on the queue. The crash reporter and the replay starter have to be set before start().
 */
#include "telemetry/telvar.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "telemetry/attribution.h"
#include "telemetry/crash_reporter.h"
#include "telemetry/device_context.h"
#include "telemetry/kit_utilities.h"

namespace larkwell::telvar {

const char* levelName(Level level) {
  switch (level) {
    case Level::fatal:
      return "fatal";
    case Level::error:
      return "error";
    case Level::warning:
      return "warning";
    case Level::info:
      return "info";
    case Level::debug:
      return "debug";
  }
  // Reached only by a value outside the enumeration, which is then reported as an error.
  return "error";
}

Telvar::Telvar(Options options) : options_(std::move(options)) {}

// Replay and lifecycle were built from a reference to the client, so they are released before it.
Telvar::~Telvar() {
  std::lock_guard guard(lock_);
  replay_.reset();
  lifecycle_.reset();
  client_.reset();
}

Telvar& Telvar::shared() {
  static Telvar kit;
  static std::once_flag wired;
  // Only the shared kit gets a crash reporter by itself; a kit constructed directly has none until
  // one is set. call_once makes callers on other threads wait until the reporter is in place.
  std::call_once(wired, [] { kit.setCrashReporting(std::make_shared<CrashReporter>()); });
  return kit;
}

void Telvar::setCrashReporting(std::shared_ptr<CrashReporting> reporter) {
  std::lock_guard guard(lock_);
  // Ignored once the client exists, because start() has already taken its copy.
  if (!client_) crash_ = std::move(reporter);
}

void Telvar::setReplayStarter(ReplayStarter starter) {
  std::lock_guard guard(lock_);
  if (!client_) replayStarter_ = std::move(starter);
}

// The pointer is used after the lock is released. That holds because client_ is set once by
// start() and reset only by the destructor, so it stays valid as long as this object does.
Client* Telvar::client() const {
  std::lock_guard guard(lock_);
  return client_.get();
}

bool Telvar::isStarted() const {
  return client() != nullptr;
}

void Telvar::run(std::function<void(Client&)> body) {
  if (Client* c = client()) c->post(std::move(body));
}

void Telvar::start(Config config) {
  std::unique_lock guard(lock_);
  // A second start changes nothing, and its configuration is discarded.
  if (client_) return;
  if (!config.release) config.release = Context::defaultRelease();
  const std::string executable = Context::applicationId();
  // Adds the running program to the in-app names unless it is unknown or already listed, so a
  // repeated name does not appear twice.
  if (!executable.empty() && std::find(config.inAppIncludes.begin(), config.inAppIncludes.end(),
                                       executable) == config.inAppIncludes.end())
    config.inAppIncludes.push_back(executable);
  const auto dir = config.storageDirectory.value_or(Context::defaultDirectory());
  client_ =
      std::make_unique<Client>(config, dir, options_.sender, Context::collect(), options_.client);
  Client& c = *client_;
  const auto crash = crash_;
  const auto starter = replayStarter_;
  // Released before waiting on the queue: a body there that calls back into this object would need
  // lock_ while this thread waits for it. From here other threads can already use the client,
  // although lifecycle_ and replay_ are still null.
  guard.unlock();

  // sync waits for the body, which is why capturing locals by reference is allowed here.
  c.sync([&](Client& client) {
    if (config.crashReporting) {
      // The snapshot of this moment goes with the reporter's installation.
      std::string snapshot = "{}";
      // A temporary receiver that points at the local string. Each branch below replaces or clears
      // it before that string goes out of scope.
      client.onSnapshot = [&snapshot](const std::string& text) { snapshot = text; };
      client.snapshot();
      // Without a reporter the && stops before install() and the result is false.
      const bool installed =
          crash && crash->install(dir / "tarnfold", snapshot, Context::debuggerAttached(),
                                  config.hangReporting);
      // Later snapshots, such as those after setUser or setTag, go to the reporter, which the
      // closure keeps alive.
      if (installed)
        client.onSnapshot = [crash](const std::string& text) { crash->setSnapshot(text); };
      else
        client.onSnapshot = nullptr;
      if (!installed && config.debug)
        std::fprintf(stderr, "[telvar] %s\n", "the crash reporter is not installed");
    }
    client.startTimers(true);
  });
  // Does not depend on whether the installation succeeded. Posted, so that reading the reports
  // does not hold up start().
  if (config.crashReporting && crash) {
    c.post([crash](Client& client) {
      for (const auto& report : crash->drain())
        client.enqueueCrash(crash->item(report, client.config().inAppIncludes));
    });
  }
  auto lifecycle = std::make_unique<Lifecycle>(c);
  std::shared_ptr<ReplayCapture> replay;
  // The starter is called without the lock, so it may use this object's other methods.
  if (config.replay.enabled && starter) replay = starter(c);
  {
    std::lock_guard relock(lock_);
    lifecycle_ = std::move(lifecycle);
    replay_ = std::move(replay);
  }
  if (config.adServicesAttribution) {
    // The platform answers at once, so the request needs no thread of its own.
    std::optional<std::string> token;
    std::exception_ptr failure;
    try {
      token = Attribution::systemAdServicesToken();
    } catch (...) {
      // The failure is kept and thrown again inside the callback on the client's queue, so the
      // client meets it as if the token request had failed there.
      failure = std::current_exception();
    }
    c.post([token, failure](Client& client) {
      client.adServicesAttribution([&]() -> std::optional<std::string> {
        if (failure) std::rethrow_exception(failure);
        return token;
      });
    });
  }
}

void Telvar::capture(const std::string& event, const Json& props, const std::optional<Json>& set,
                     const std::optional<Json>& setOnce) {
  // The copies made by [=] are needed because the caller's references may be gone when the body
  // runs.
  run([=](Client& c) { c.event(event, props, set, setOnce); });
}

void Telvar::screen(const std::string& name, const Json& props) {
  std::shared_ptr<ReplayCapture> replay;
  {
    std::lock_guard guard(lock_);
    // The shared pointer keeps the capture alive while it is used outside the lock.
    replay = replay_;
  }
  if (replay) replay->setScreen(name);
  run([=](Client& c) {
    c.addBreadcrumb(Json{{"type", "navigation"}, {"category", "screen"}, {"message", name}});
    // Props that are not an object are replaced by an empty one. The name is set last and wins
    // over a caller's key: "Home" with {"tab": 1} becomes {"tab": 1, "$screen_name": "Home"}.
    Json withName = props.is_object() ? props : Json::object();
    withName["$screen_name"] = name;
    c.event("$screen", withName, std::nullopt, std::nullopt);
  });
}

void Telvar::identify(const std::string& distinctId, const std::optional<Json>& set,
                      const std::optional<Json>& setOnce) {
  run([=](Client& c) { c.identify(distinctId, set, setOnce); });
}

void Telvar::alias(const std::string& alias) {
  run([=](Client& c) { c.alias(alias); });
}

void Telvar::reset() {
  run([](Client& c) { c.reset(); });
}

void Telvar::registerProps(const Json& props) {
  run([=](Client& c) { c.registerProps(props); });
}

void Telvar::unregister(const std::string& key) {
  run([=](Client& c) { c.unregister(key); });
}

void Telvar::group(const std::string& type, const std::string& key,
                   const std::optional<Json>& props) {
  run([=](Client& c) { c.group(type, key, props); });
}

void Telvar::optIn() {
  run([](Client& c) { c.setOptOut(false); });
}

void Telvar::optOut() {
  run([](Client& c) { c.setOptOut(true); });
}

bool Telvar::isOptedOut() {
  Client* c = client();
  // False before start and also when no choice has been stored.
  return c && c->sync([](Client& client) { return client.state.optedOut.value_or(false); });
}

std::optional<std::string> Telvar::distinctId() {
  Client* c = client();
  if (!c) return std::nullopt;
  return c->sync([](Client& client) { return client.currentDistinctId(); });
}

std::optional<std::string> Telvar::deviceId() {
  Client* c = client();
  if (!c) return std::nullopt;
  return c->sync([](Client& client) { return client.state.deviceId; });
}

std::optional<std::string> Telvar::sessionId() {
  Client* c = client();
  if (!c) return std::nullopt;
  return c->sync([](Client& client) { return client.touchSession(); });
}

void Telvar::syncIdentity(const std::string& distinctId, const std::optional<std::string>& deviceId,
                          const std::optional<std::string>& sessionId, bool identified) {
  if (Client* c = client())
    c->sync(
        [&](Client& client) { client.syncIdentity(distinctId, deviceId, sessionId, identified); });
}

void Telvar::captureError(const std::exception& error, Level level,
                          const std::optional<Json>& props, const std::optional<Tags>& tags,
                          const std::optional<std::vector<std::string>>& fingerprint) {
  Client* c = client();
  if (!c) return;
  // The error lives only as long as this call: its values are taken here.
  auto addresses = returnAddresses(1);
  Json values = ErrorMapper::values(error, "generic", true);
  c->post(
      [=, addresses = std::move(addresses), values = std::move(values)](Client& client) mutable {
        const auto stack = framesAndImages(addresses, client.config().inAppIncludes);
        // Marks the stack as that of this capture call, not of the place where the error was
        // thrown.
        if (!values.empty()) values.back()["mechanism"]["synthetic"] = true;
        Json item = client.base("error");
        item["level"] = levelName(level);
        item["platform"] = "native";
        if (!values.empty()) {
          if (!stack.frames.empty())
            values.back()["stacktrace"] = Json{{"frames", stack.frames}, {"adjust", "all"}};
          // Without mapped values the item is still queued, just with no exception part.
          item["exception"] = Json{{"values", values}};
        }
        if (!stack.images.empty()) item["debug_meta"] = Json{{"images", stack.images}};
        if (fingerprint) item["fingerprint"] = *fingerprint;
        // Missing, empty or non-object props leave the field out altogether.
        if (props && props->is_object() && !props->empty()) item["extra"] = *props;
        client.decorateError(item, tags);
        client.enqueue(std::move(item), false);
      });
}

void Telvar::captureMessage(const std::string& message, Level level,
                            const std::optional<Json>& props, const std::optional<Tags>& tags) {
  run([=](Client& c) {
    // Messages share the item type of errors whatever their level: an info message is an "error"
    // item whose level says "info". No stack is collected.
    Json item = c.base("error");
    item["level"] = levelName(level);
    item["platform"] = "native";
    item["logentry"] = Json{{"message", message}};
    if (props && props->is_object() && !props->empty()) item["extra"] = *props;
    c.decorateError(item, tags);
    c.enqueue(std::move(item), false);
  });
}

void Telvar::breadcrumb(const std::string& message, const std::string& category, Level level,
                        const std::string& type, const std::optional<Json>& data) {
  // Avoids building a crumb that run() would drop anyway.
  if (!isStarted()) return;
  Json crumb{{"message", message},
             {"category", category},
             {"level", levelName(level)},
             {"type", type},
             {"ts", Time::format(Timestamp::fromSystem(std::chrono::system_clock::now()))}};
  if (data) {
    // Data that cannot be made safe for JSON is left out, and the crumb is kept without it.
    if (auto safe = jsonSafe(*data)) crumb["data"] = std::move(*safe);
  }
  run([crumb = std::move(crumb)](Client& c) { c.addBreadcrumb(crumb); });
}

void Telvar::addExceptionStep(const std::string& message, const std::optional<Json>& props) {
  breadcrumb(message, "exception_step", Level::info, "default", props);
}

void Telvar::setUser(const std::optional<std::string>& id, const std::optional<std::string>& email,
                     const std::optional<std::string>& username) {
  // The user is replaced as a whole: setting only an email after an id drops the id, and a call
  // with no values clears the user.
  Json user = Json::object();
  if (id) user["id"] = *id;
  if (email) user["email"] = *email;
  if (username) user["username"] = *username;
  run([user = std::move(user)](Client& c) {
    if (user.empty())
      c.user.reset();
    else
      c.user = user;
    // Passes the change on to the snapshot receiver, so that a crash report made later can include
    // it.
    c.snapshot();
  });
}

void Telvar::setTag(const std::string& name, const std::optional<std::string>& value) {
  run([=](Client& c) {
    if (value)
      c.tags[name] = *value;
    else
      c.tags.erase(name);
    c.snapshot();
  });
}

void Telvar::setContext(const std::string& name, const std::optional<Json>& value) {
  std::optional<Json> safe;
  // A value that is not an object, or that jsonSafe refuses, ends up like no value:
  // setContext("cart", 5) removes "cart".
  if (value && value->is_object()) safe = jsonSafe(*value);
  run([name, safe = std::move(safe)](Client& c) {
    if (safe)
      c.contexts[name] = *safe;
    else
      c.contexts.erase(name);
    c.snapshot();
  });
}

void Telvar::releaseLaunchEvents() {
  run([](Client& c) {
    // The held function is taken out before it is called, so releasing again, even from within it,
    // finds nothing and the events go out once.
    if (c.pendingLaunch) std::exchange(c.pendingLaunch, nullptr)();
  });
}

void Telvar::handleOpenURL(const std::string& url, const std::optional<std::string>& referrer) {
  run([=](Client& c) { c.handleOpenURL(url, referrer); });
}

void Telvar::flush(std::function<void()> completion) {
  Client* c = client();
  if (!c) {
    // Before start there is nothing to send, so the completion runs at once on the caller's thread
    // and a waiting caller is not left hanging.
    if (completion) completion();
    return;
  }
  c->post([completion = std::move(completion)](Client& client) { client.flush(completion); });
}

void Telvar::applicationDidBecomeActive() {
  std::lock_guard guard(lock_);
  // The lock is held during the call. Nothing happens until start() has stored the lifecycle.
  if (lifecycle_) lifecycle_->didBecomeActive();
}

void Telvar::applicationWillResignActive() {
  std::lock_guard guard(lock_);
  if (lifecycle_) lifecycle_->willResignActive();
}

void Telvar::applicationWillTerminate() {
  Lifecycle* lifecycle;
  {
    std::lock_guard guard(lock_);
    // Only the pointer is read under the lock. Termination can wait for an upload, and holding
    // lock_ that long would block the other calls on this object.
    lifecycle = lifecycle_.get();
  }
  if (lifecycle) lifecycle->willTerminate();
}

}  // namespace larkwell::telvar
