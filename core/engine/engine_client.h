#pragma once
// EngineClient: one run of the publishing engine as a child process, and the only
// code that talks to it. Requests are JSON-RPC 2.0 objects, one per line, on the
// child's standard input; replies and "engine.event" notifications come back one
// per line on its standard output. Every other output line, and every line of
// standard error, becomes a log event. Each call has its own deadline; when the
// process ends every waiting call fails at once and the exit report goes to the
// owner.
//
// A client serves one process run: it is started once and never restarted. Calls
// may come from any thread, several at once. The handlers run on the threads that
// read the child's pipes and watch its exit; they must accept calls from any
// thread. The client knows nothing of health, restarts or operations.

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/contract/engine_protocol.h"
#include "core/contract/engine_protocol_events.h"
#include "core/engine/child_process.h"
#include "core/foundation/clock.h"
#include "core/foundation/json.h"
#include "core/foundation/locked.h"
#include "core/foundation/timestamp.h"

namespace larkwell {

class EngineClient : public std::enable_shared_from_this<EngineClient> {
 public:
  static constexpr size_t stderrTailLimit = 4096;

  // The exit report.
  struct Exit {
    int32_t status = 0;  // exit code, or the signal number when signaled
    bool signaled = false;
    std::string stderrTail;               // the last 4096 bytes of standard error, as UTF-8
    std::chrono::milliseconds uptime{0};  // from the launch to the report
    bool unanswered = false;              // stopped by the client because it no longer answered
    bool operator==(const Exit&) const = default;
  };

  // The errors the client itself raises.
  class ClientError : public std::exception {
   public:
    enum class Kind { exited, timeout, remote, badResponse, notRunning };

    static ClientError exited(int32_t status);
    // Of kind exited: the process the client stopped because it no longer answered.
    static ClientError stoppedUnanswered(int32_t status);
    static ClientError timeout(std::string method);
    static ClientError remote(int64_t code, std::string message);
    static ClientError badResponse(std::string text);
    static ClientError notRunning();

    Kind kind() const { return kind_; }
    int32_t status() const { return status_; }         // exited
    int64_t code() const { return code_; }             // remote
    const std::string& text() const { return text_; }  // method, message or response text
    // "The engine exited (status 9).", "The engine did not answer op.publish in time.", ...
    const std::string& description() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

   private:
    ClientError(Kind kind, std::string text, std::string description)
        : kind_(kind), text_(std::move(text)), description_(std::move(description)) {}
    Kind kind_;
    int32_t status_ = 0;
    int64_t code_ = 0;
    std::string text_;
    std::string description_;
  };

  // What the client reports. onNotification gets the "params" of each
  // "engine.event" notification; onLog each standard-error line and each
  // standard-output line that is not a JSON object, already decoded as UTF-8, with
  // the time it was read; onExit the exit report, once.
  struct Handlers {
    std::function<void(const Json& params)> onNotification;
    std::function<void(const std::string& message, Timestamp at)> onLog;
    std::function<void(const Exit&)> onExit;
  };

  // Nothing is launched yet. `environment` absent: the child inherits the
  // application's environment. Log lines are stamped and deadlines read with
  // `clock`, which must outlive the client.
  static std::shared_ptr<EngineClient> create(
      std::filesystem::path executable, std::vector<std::string> arguments,
      std::optional<std::map<std::string, std::string>> environment, Handlers handlers,
      const AppClock& clock);
  ~EngineClient();
  EngineClient(const EngineClient&) = delete;
  EngineClient& operator=(const EngineClient&) = delete;

  // Ignores SIGPIPE for the application, then launches the process. Throws the
  // launch error (std::system_error) unchanged; a client whose launch failed stays
  // unstarted for good and never reports an exit. Called once.
  void start();

  // Sends one request and returns its decoded result. Throws the encoding error of
  // the parameters unchanged, or a ClientError (badResponse when the result does
  // not decode as R).
  template <class R, class P>
  R call(EngineMethodName method, const P& params, std::chrono::milliseconds timeLimit) {
    const std::string& name = wireString(method);
    const std::string bytes = callRaw(name, JSONCoding::encode(params), timeLimit);
    try {
      return JSONCoding::decode<R>(bytes);
    } catch (const DecodeError& e) {
      throw ClientError::badResponse(name + ": " + describeDecodeError(e));
    }
  }

  // Handlers that turn notifications and log lines into EngineEvent values: a
  // notification whose params do not decode is dropped; a log line becomes an
  // event of kind log with only `at` and `message`.
  static Handlers eventHandlers(std::function<void(const EngineEvent&)> onEvent,
                                std::function<void(const Exit&)> onExit);

  // Sends one request whose parameters are the JSON text `paramsJson` and waits
  // for its reply; returns the JSON text of the reply's result. Throws a
  // ClientError.
  std::string callRaw(std::string_view method, std::string_view paramsJson,
                      std::chrono::milliseconds timeLimit);

  // Closes the child's standard input and, after `grace`, terminates the process
  // if it still runs (SIGTERM, then SIGKILL after `killGrace` more). Returns at
  // once; harmless when repeated or before start. `unanswered`: the process is
  // stopped because it no longer answers, which the calls still waiting and the
  // exit report then say.
  void stop(std::chrono::milliseconds grace, bool unanswered = false);
  static constexpr std::chrono::milliseconds killGrace = std::chrono::seconds(3);

  // True while the process runs and the client has not seen its exit.
  bool isRunning() const;
  std::optional<pid_t> processIdentifier() const;
  // Waits until the exit has been reported (or the clock's monotonic reading
  // reached the deadline).
  bool waitForExit(MonotonicTime deadline) const;
  const AppClock& clock() const { return clock_; }

  // Appends bytes to a line buffer and returns the complete, non-empty lines it
  // now holds, in order, without their line feeds. Carriage returns stay.
  static std::vector<std::string> lines(std::string_view bytes, Locked<std::string>& buffer);
  // Appends bytes to a tail buffer and keeps only its last `limit` bytes.
  static void keepTail(std::string_view bytes, Locked<std::string>& tail, size_t limit);
  static std::string describeDecodeError(const DecodeError& e);

 private:
  struct PendingCall;
  struct State {
    int64_t nextId = 1;
    std::map<int64_t, std::shared_ptr<PendingCall>> pending;
    bool exited = false;
    bool started = false;
  };

  EngineClient(std::filesystem::path executable, std::vector<std::string> arguments,
               std::optional<std::map<std::string, std::string>> environment, Handlers handlers,
               const AppClock& clock);

  void handleStdout(std::string_view bytes);
  void handleStderr(std::string_view bytes);
  void handleLine(const std::string& line);
  void deliverLog(const std::string& line);
  void handleExit(ChildExit exit);

  const std::filesystem::path executable_;
  const std::vector<std::string> arguments_;
  const std::optional<std::map<std::string, std::string>> environment_;
  const Handlers handlers_;
  const AppClock& clock_;

  Locked<State> state_;
  Locked<std::string> stdoutBuffer_;
  Locked<std::string> stderrBuffer_;
  Locked<std::string> stderrTail_;
  Locked<std::optional<MonotonicTime>> startedAt_;
  std::atomic<bool> stoppedUnanswered_{false};
  // Whether standard error has ended and the exit has been reported.
  mutable std::mutex exitMutex_;
  mutable std::condition_variable exitChanged_;
  bool stderrEnded_ = false;
  bool exitReported_ = false;
  // Set once by start(), before any handler can run; read-only afterwards.
  std::unique_ptr<ChildProcess> process_;
  std::atomic<bool> launched_{false};
};

}  // namespace larkwell
