/*
 * Matches JSON-RPC replies read on the child's output threads to callers blocked in callRaw. Each
 * call registers a PendingCall under its number in `state_`, writes its line and sleeps until the
 * reply, its own deadline or the exit settles it; whoever erases the entry from `pending` must
 * complete it, so the three can race without settling a call twice. Output bytes are cut into
 * lines, and each line is treated as a reply, an event or a log. The exit closes the map to new
 * calls, fails those left in it, then reports to the owner. start() must succeed before calls are
 * accepted.
 */
#include "core/engine/engine_client.h"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <fmt/format.h>

#include "core/foundation/jsonrpc.h"
#include "core/foundation/unicode.h"

namespace larkwell {

// ---- Errors ----

EngineClient::ClientError EngineClient::ClientError::exited(int32_t status) {
  ClientError e(Kind::exited, {}, fmt::format("The engine exited (status {}).", status));
  e.status_ = status;
  return e;
}

// Shares Kind::exited with a plain exit, so code that switches on the kind treats both alike; only
// the description differs.
EngineClient::ClientError EngineClient::ClientError::stoppedUnanswered(int32_t status) {
  ClientError e(Kind::exited, {}, "The engine stopped answering, so Larkwell stopped it.");
  e.status_ = status;
  return e;
}

EngineClient::ClientError EngineClient::ClientError::timeout(std::string method) {
  // Built before `method` is moved into the error's text.
  auto description = fmt::format("The engine did not answer {} in time.", method);
  return ClientError(Kind::timeout, std::move(method), std::move(description));
}

EngineClient::ClientError EngineClient::ClientError::remote(int64_t code, std::string message) {
  ClientError e(Kind::remote, message, message);
  e.code_ = code;
  return e;
}

EngineClient::ClientError EngineClient::ClientError::badResponse(std::string text) {
  auto description = "Unexpected engine response: " + text;
  return ClientError(Kind::badResponse, std::move(text), std::move(description));
}

EngineClient::ClientError EngineClient::ClientError::notRunning() {
  return ClientError(Kind::notRunning, {}, "The engine is not running.");
}

// ---- A waiting call ----

// Completed exactly once, by whoever removed it from `pending`.
struct EngineClient::PendingCall {
  std::mutex mutex;
  std::condition_variable done;
  std::optional<std::string> result;
  std::optional<ClientError> error;

  void complete(std::string bytes) {
    std::lock_guard lock(mutex);
    result = std::move(bytes);
    done.notify_all();
  }
  void fail(ClientError e) {
    std::lock_guard lock(mutex);
    error = std::move(e);
    done.notify_all();
  }
  // Read with `mutex` held. Once it is true the caller may leave callRaw.
  bool finished() const { return result.has_value() || error.has_value(); }
};

// ---- Construction and start ----

std::shared_ptr<EngineClient> EngineClient::create(
    std::filesystem::path executable, std::vector<std::string> arguments,
    std::optional<std::map<std::string, std::string>> environment, Handlers handlers,
    const AppClock& clock) {
  return std::shared_ptr<EngineClient>(new EngineClient(std::move(executable), std::move(arguments),
                                                        std::move(environment), std::move(handlers),
                                                        clock));
}

EngineClient::EngineClient(std::filesystem::path executable, std::vector<std::string> arguments,
                           std::optional<std::map<std::string, std::string>> environment,
                           Handlers handlers, const AppClock& clock)
    : executable_(std::move(executable)),
      arguments_(std::move(arguments)),
      environment_(std::move(environment)),
      handlers_(std::move(handlers)),
      clock_(clock) {}

EngineClient::~EngineClient() = default;

void EngineClient::start() {
  // A write to a pipe whose reader has gone must fail, not end the application.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);

  // The client owns the process and the process holds these handlers, so a shared pointer here
  // would keep the client alive through itself. A handler that arrives after the last owner let go
  // finds nothing to lock and does nothing.
  std::weak_ptr<EngineClient> weak = weak_from_this();
  ChildProcess::Handlers h;
  h.onStdout = [weak](std::string_view bytes) {
    if (auto self = weak.lock()) self->handleStdout(bytes);
  };
  h.onStderr = [weak](std::string_view bytes) {
    if (auto self = weak.lock()) self->handleStderr(bytes);
  };
  h.onStderrEnd = [weak] {
    if (auto self = weak.lock()) {
      std::lock_guard lock(self->exitMutex_);
      self->stderrEnded_ = true;
      self->exitChanged_.notify_all();
    }
  };
  h.onExit = [weak](ChildExit exit) {
    if (auto self = weak.lock()) self->handleExit(exit);
  };

  // Set before the spawn, because the exit handler reads it on another thread and may run as soon
  // as the process exists.
  startedAt_.withLock([&](auto& t) { t = clock_.monotonic(); });
  // If this throws, `process_` stays empty and both `started` and `launched_` stay false, so calls
  // are refused and stop() does nothing.
  auto process = ChildProcess::spawn({executable_, arguments_, environment_}, std::move(h), clock_);
  process_ = std::move(process);
  // Opens callRaw, which uses `process_` unchecked, so it comes after the assignment. If the exit
  // was handled first, `exited` is already set and calls stay refused.
  state_.withLock([](State& s) { s.started = true; });
  launched_ = true;
}

// ---- Calls ----

std::string EngineClient::callRaw(std::string_view method, std::string_view paramsJson,
                                  std::chrono::milliseconds timeLimit) {
  // The deadline is fixed before anything else, and the call is registered before
  // any wait begins, so no call outlives its deadline.
  const auto deadline = clock_.deadlineAfter(timeLimit);
  // Shared, because the thread that completes the call may still be inside complete() or fail()
  // when the caller wakes and drops its own reference.
  auto waiting = std::make_shared<PendingCall>();
  const auto [taken, accepted] = state_.withLock([&](State& s) {
    // A refused call uses up a number too: after one call before start(), the first accepted call
    // is sent with id 2.
    const int64_t next = s.nextId++;
    if (s.exited || !s.started) return std::pair{next, false};
    s.pending.emplace(next, waiting);
    return std::pair{next, true};
  });
  if (!accepted) throw ClientError::notRunning();
  // A plain variable: the lambdas below capture it, which clang 14 refuses for a
  // structured binding.
  const int64_t id = taken;

  std::string line;
  try {
    line = JsonRpc::request(Json(id), method, paramsJson);
  } catch (...) {
    // Nothing was sent, so no reply would ever remove this entry.
    state_.withLock([&](State& s) { s.pending.erase(id); });
    throw;
  }
  line.push_back('\n');

  // True only for the one thread that really removed the entry, and that thread then owes the call
  // its result. False means a reply or the exit got there first, and its outcome stands.
  const auto takeBack = [&] {
    return state_.withLock([&](State& s) { return s.pending.erase(id) > 0; });
  };

  // The write runs against the same deadline as the wait for the reply, so a child that stops
  // reading its input cannot stretch the time limit.
  switch (process_->writeInput(line, deadline)) {
    case ChildProcess::WriteResult::ok:
      break;
    case ChildProcess::WriteResult::failed:
      if (takeBack()) waiting->fail(ClientError::notRunning());
      break;
    case ChildProcess::WriteResult::timedOut:
      if (takeBack()) waiting->fail(ClientError::timeout(std::string(method)));
      break;
  }

  std::unique_lock lock(waiting->mutex);
  if (!waitUntil(clock_, waiting->done, lock, deadline, [&] { return waiting->finished(); })) {
    // fail() locks the same mutex, so it must be released before the entry is taken back.
    lock.unlock();
    if (takeBack()) waiting->fail(ClientError::timeout(std::string(method)));
    lock.lock();
    // Whoever took the entry completes it right away.
    waiting->done.wait(lock, [&] { return waiting->finished(); });
  }
  if (waiting->error) throw *waiting->error;
  return std::move(*waiting->result);
}

EngineClient::Handlers EngineClient::eventHandlers(std::function<void(const EngineEvent&)> onEvent,
                                                   std::function<void(const Exit&)> onExit) {
  Handlers h;
  h.onNotification = [onEvent](const Json& params) {
    std::optional<EngineEvent> event;
    try {
      event = JSONCoding::fromJson<EngineEvent>(params);
    } catch (const std::exception&) {
      return;  // undecodable notifications are dropped without a trace
    }
    if (onEvent) onEvent(*event);
  };
  h.onLog = [onEvent](const std::string& message, Timestamp at) {
    EngineEvent event;
    event.kind = EngineEventKind::log;
    event.at = at;
    event.message = message;
    if (onEvent) onEvent(event);
  };
  h.onExit = std::move(onExit);
  return h;
}

// ---- Output ----

std::vector<std::string> EngineClient::lines(std::string_view bytes, Locked<std::string>& buffer) {
  return buffer.withLock([&](std::string& b) {
    std::vector<std::string> out;
    // What is held holds no line feed: only the new bytes are searched, so a
    // long line arriving in many pieces costs its length once.
    const size_t searched = b.size();
    b.append(bytes);
    size_t start = 0;
    for (;;) {
      // Example: "ab" is held and "c\n" arrives. The search begins at 2, finds the feed at 3,
      // gives "abc" and leaves the buffer empty. With "x\ny", "x" is given and "y" waits for its
      // feed.
      const auto lf = b.find('\n', std::max(start, searched));
      if (lf == std::string::npos) break;
      if (lf > start) out.emplace_back(b, start, lf - start);
      start = lf + 1;
    }
    b.erase(0, start);
    return out;
  });
}

void EngineClient::keepTail(std::string_view bytes, Locked<std::string>& tail, size_t limit) {
  tail.withLock([&](std::string& t) {
    t.append(bytes);
    // Example: 3000 bytes and then 2000 with a limit of 4096 make 5000, so the first 904 go. The
    // cut counts bytes and may fall inside a UTF-8 character; handleExit repairs that.
    if (t.size() > limit) t.erase(0, t.size() - limit);
  });
}

void EngineClient::handleStdout(std::string_view bytes) {
  for (const auto& line : lines(bytes, stdoutBuffer_)) handleLine(line);
}

void EngineClient::handleStderr(std::string_view bytes) {
  // The tail takes the raw bytes, so a last line without a line feed is still in the exit report
  // although it never becomes a log.
  keepTail(bytes, stderrTail_, stderrTailLimit);
  for (const auto& line : lines(bytes, stderrBuffer_)) deliverLog(line);
}

void EngineClient::deliverLog(const std::string& line) {
  if (handlers_.onLog) handlers_.onLog(Unicode::repair(line), clock_.now());
}

void EngineClient::handleLine(const std::string& line) {
  const auto message = JsonRpc::Received::parse(line);
  if (!message) {
    deliverLog(line);
    return;
  }
  // Tested before the id: a message with both a method and an id is a request from the engine and
  // must not settle the call that has the same number.
  if (const std::string* method = message->method()) {
    if (*method == kEngineEventNotification) {
      const auto& object = message->object();
      const auto params = object.find("params");
      if (params != object.end() && handlers_.onNotification) handlers_.onNotification(*params);
    }
    // The client answers nothing the engine asks.
    return;
  }
  const auto id = message->integerId();
  if (!id) return;
  // Finding and erasing under one lock makes this thread the only one to settle the call. A late
  // reply, or one with an unknown id, finds nothing and is dropped.
  std::shared_ptr<PendingCall> waiting = state_.withLock([&](State& s) {
    std::shared_ptr<PendingCall> found;
    if (auto it = s.pending.find(*id); it != s.pending.end()) {
      found = std::move(it->second);
      s.pending.erase(it);
    }
    return found;
  });
  if (!waiting) return;
  // An error wins over a result in the same reply. An empty error object gives code -32603 and
  // "Engine error".
  if (const auto error = message->error()) {
    // A code out of range keeps the generic one.
    waiting->fail(
        ClientError::remote(error->code.value_or(-32603), error->message.value_or("Engine error")));
    return;
  }
  const Json* result = message->result();
  try {
    // A reply with neither error nor result counts as success and returns "null".
    waiting->complete(JSONCoding::dump(result ? *result : Json(nullptr)));
  } catch (const std::exception& ex) {
    // The entry has already left `pending`, so neither the deadline nor the exit could settle this
    // call any more; without this its caller would wait forever.
    waiting->fail(ClientError::badResponse(ex.what()));
  }
}

// ---- Exit ----

void EngineClient::handleExit(ChildExit exit) {
  // Setting `exited` and emptying the map under one lock leaves no gap: a call is either in
  // `taken` and fails below, or sees `exited` and is refused.
  auto taken = state_.withLock([](State& s) {
    s.exited = true;
    auto out = std::move(s.pending);
    s.pending.clear();
    return out;
  });
  const bool unanswered = stoppedUnanswered_.load();
  for (auto& [id, waiting] : taken)
    waiting->fail(unanswered ? ClientError::stoppedUnanswered(exit.status)
                             : ClientError::exited(exit.status));

  {
    // Error output written just before the end still belongs in the report.
    std::unique_lock lock(exitMutex_);
    // The waiting calls have failed by now, so only the report is delayed. The limit lets it go
    // out even if the end of standard error never comes.
    waitUntil(clock_, exitChanged_, lock, clock_.deadlineAfter(std::chrono::milliseconds(200)),
              [&] { return stderrEnded_; });
  }
  Exit report;
  report.status = exit.status;
  report.signaled = exit.signaled;
  report.unanswered = unanswered;
  // Repair can lengthen the text: a tail that begins with the second byte of "é" has that byte
  // replaced by a three-byte mark, so 4096 bytes become 4098.
  report.stderrTail = Unicode::repair(stderrTail_.current());
  const auto started = startedAt_.current();
  if (started)
    report.uptime =
        std::chrono::duration_cast<std::chrono::milliseconds>(clock_.monotonic() - *started);
  // Runs without `exitMutex_` held and before `exitReported_` is set, so when waitForExit returns
  // true the owner's handler has finished.
  if (handlers_.onExit) handlers_.onExit(report);
  std::lock_guard lock(exitMutex_);
  exitReported_ = true;
  exitChanged_.notify_all();
}

// ---- Stop and status ----

void EngineClient::stop(std::chrono::milliseconds grace, bool unanswered) {
  if (!launched_) return;
  // Set before the input is closed, since the process may end at once and handleExit reads the
  // flag. It is not cleared, so a later ordinary stop leaves the reason in place.
  if (unanswered) stoppedUnanswered_ = true;
  process_->closeInput();
  // A negative grace counts as zero.
  process_->terminateAfter(std::max(grace, std::chrono::milliseconds(0)), killGrace);
}

bool EngineClient::isRunning() const {
  if (!launched_) return false;
  // False as soon as handleExit begins, which is before the exit report reaches the owner.
  if (state_.withLock([](const State& s) { return s.exited; })) return false;
  return process_->running();
}

std::optional<pid_t> EngineClient::processIdentifier() const {
  if (!launched_) return std::nullopt;
  return process_->pid();
}

bool EngineClient::waitForExit(MonotonicTime deadline) const {
  // Without a launch no exit will be reported, so this answers at once instead of waiting out the
  // deadline.
  if (!launched_) return false;
  std::unique_lock lock(exitMutex_);
  return waitUntil(clock_, exitChanged_, lock, deadline, [&] { return exitReported_; });
}

// ---- Text helpers ----

std::string EngineClient::describeDecodeError(const DecodeError& e) {
  return e.what();
}

}  // namespace larkwell
