/*
 * Answers the engine protocol over standard input and output, one JSON message a line, with canned
 * results that a script in an environment variable can bend or replace. The script is merged into
 * one set of directives before the engine object starts; start-up directives run first, then a
 * single poll loop reads requests and fires timers. Each request looks up its method's directive,
 * takes a scripted reply or goes through the dispatcher, and is answered at once, after a delay or
 * as part of a batch. Publish, delete and read requests share one walk over the connection
 * methods, which sends audit notifications before the reply. Handlers run one at a time on the
 * loop's thread, so their shared state needs no locks.
 */
#include "tools/engine-standin/standin.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "core/foundation/ids.h"
#include "core/foundation/jsonrpc.h"
#include "core/foundation/signal_names.h"
#include "core/foundation/timestamp.h"
#include "core/rules/publish_rules.h"

namespace larkwell::standin {

namespace {

using Clock = std::chrono::steady_clock;

// Reads the wall clock, for times that appear in messages. Timers and uptime use the steady clock
// instead, so a change of system time does not move them.
Timestamp nowTimestamp() {
  return Timestamp::fromSystem(std::chrono::system_clock::now());
}
std::string nowText() {
  return formatTimestamp(nowTimestamp());
}

// Writes all the bytes, however many calls that takes, since a pipe may accept only part of them.
// It does not return after a failed write: the process exits there with status 0.
void writeAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const auto n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += size_t(n);
    } else if (n < 0 && errno == EINTR) {
      // A signal interrupted the write before any byte went out, so the same range is tried again.
      continue;
    } else {
      // The bridge has gone; nothing is left to talk to.
      ::_exit(0);
    }
  }
}

// Ends the process as a directive describes, with a signal or an exit code. {"signal":"SIGKILL"}
// dies by that signal and {"code":3} exits with 3. _exit skips destructors and buffered output, so
// callers flush held replies first where they matter.
[[noreturn]] void exitAs(const Json& how) {
  if (how.is_object() && how.contains("signal") && how["signal"].is_string()) {
    // The default action is restored before the kill because "ignoreSigterm" may have set SIGTERM
    // to be ignored, and the process would then survive its own signal. A name that signalNumber
    // does not know falls through to the exit code.
    if (const auto sig = signalNumber(how["signal"].get<std::string>())) {
      ::signal(*sig, SIG_DFL);
      ::kill(::getpid(), *sig);
      // Signals such as SIGKILL end the process before this point.
    }
  }
  // Also the status when the directive gives no whole number as its code.
  int code = 0;
  if (how.is_object() && how.contains("code") && how["code"].is_number_integer())
    code = how["code"].get<int>();
  ::_exit(code);
}

// Reads an optional member. An absent key, a null value and an object that is not an object all
// give the fallback, so a script can switch a directive off with null. The type of a value that is
// present is not checked here.
Json jsonOr(const Json& object, const char* key, Json fallback) {
  if (object.is_object()) {
    const auto it = object.find(key);
    if (it != object.end() && !it->is_null()) return *it;
  }
  return fallback;
}

// A failed request: the JSON-RPC error code and the message sent back.
struct RequestError {
  int64_t code;
  std::string message;
};

// Stops a handler from any depth; handleLine catches the exception and turns it into an error
// reply for the request's id.
[[noreturn]] void invalidParams(const std::string& what) {
  throw RequestError{-32602, "Invalid params: " + what};
}

// Returns a reference into params, so the caller must keep params alive while using it. Null
// counts as missing, and each failure leaves through invalidParams.
const Json& requireMember(const Json& params, const char* key, Json::value_t type) {
  if (!params.is_object()) invalidParams("expected an object");
  const auto it = params.find(key);
  if (it == params.end() || it->is_null()) invalidParams(fmt::format("\"{}\" is missing", key));
  // Numbers are matched by family, not by exact type. The parser stores a limit of 3 as an
  // unsigned integer, which an exact comparison with number_integer would refuse. A float
  // parameter likewise accepts a whole number.
  const bool ok = type == Json::value_t::number_integer ? it->is_number_integer()
                  : type == Json::value_t::number_float ? it->is_number()
                                                        : it->type() == type;
  if (!ok) invalidParams(fmt::format("\"{}\" has the wrong type", key));
  return *it;
}

std::string requireText(const Json& params, const char* key) {
  return requireMember(params, key, Json::value_t::string).get<std::string>();
}

// The networks whose adapters publish, with their methods.
const std::vector<std::string>& publishingNetworks() {
  static const std::vector<std::string> networks = {"x", "instagram", "threads", "tiktok",
                                                    "facebook"};
  return networks;
}

// The same list is given as "operations" and "implemented", so no operation is announced that is
// not also marked as implemented. The official API gets a shorter list, without session checks,
// account reading or native scheduling.
Json capability(const std::string& method, const std::string& stability) {
  static const Json all = Json::array(
      {"session_check", "read_latest", "read_account", "publish", "native_schedule", "delete"});
  Json ops = all;
  if (method == "official_api") ops = Json::array({"read_latest", "publish", "delete"});
  return Json{
      {"method", method}, {"stability", stability}, {"operations", ops}, {"implemented", ops}};
}

// Describes one network's adapter. The fixture network is stable, has the two browser methods and
// no "api" block; the others are experimental and add the official API. Only x takes a loopback
// redirect, needs no secret and carries the "oauth1" flag.
Json adapterFor(const std::string& network) {
  const bool fixture = network == "fixture";
  const std::string stability = fixture ? "stable" : "experimental";
  Json caps = Json::array({capability("in_page", stability), capability("web_ui", stability)});
  if (!fixture) caps.push_back(capability("official_api", stability));
  Json adapter{{"network", network},
               {"stability", stability},
               {"signInUrl", fixture ? std::string("fixture://sign-in")
                                     : fmt::format("https://{}.example/login", network)},
               {"capabilities", caps}};
  if (!fixture) {
    Json api{{"scopes", Json::array()},
             {"loopbackRedirect", network == "x"},
             {"secretRequired", network != "x"}};
    if (network == "x") api["oauth1"] = true;
    adapter["api"] = api;
  }
  return adapter;
}

// Holds the directives and everything that outlives one request: timers, call counts, held
// replies, authorization flows and fixture switches. It runs on one thread, so a handler that
// blocks also holds up timers and input.
class Engine {
 public:
  explicit Engine(Json directives) : d_(std::move(directives)), started_(Clock::now()) {}

  // Returns the process's exit status: 0 when input ends, 1 when poll fails. SIGTERM is set to be
  // ignored before the start-up output, so a reader that has seen that output can count on it.
  int run() {
    if (jsonOr(d_, "ignoreSigterm", false).get<bool>()) ::signal(SIGTERM, SIG_IGN);
    startup();
    std::string buffer;
    // "noRead": leave standard input unread, so the bridge's pipe fills up.
    bool inputOpen = !jsonOr(d_, "noRead", false).get<bool>();
    for (;;) {
      // Due work runs before each wait, so a timer that expired while a request was handled is not
      // left until the next input.
      runDue();
      pollfd fds[1] = {{STDIN_FILENO, POLLIN, 0}};
      const int timeout = nextTimeoutMs();
      // With no descriptors to watch, poll serves as a plain sleep until the next timer. If there
      // is no timer either, the timeout is -1 and the process stays up until a signal ends it.
      const int r = ::poll(fds, inputOpen ? 1 : 0, timeout);
      if (r < 0) {
        if (errno == EINTR) continue;
        return 1;
      }
      // A result of 0 means that the timeout passed, so the loop goes back to run the timer that
      // is now due.
      if (!inputOpen || r == 0) continue;
      char chunk[65536];
      const auto n = ::read(STDIN_FILENO, chunk, sizeof chunk);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {
        // End of input normally ends the process: held replies are written, but work still waiting
        // on a timer, such as a delayed reply, is dropped. With "stayOnEof" the loop goes on with
        // timers alone.
        inputOpen = false;
        if (!jsonOr(d_, "stayOnEof", false).get<bool>()) {
          flushBatch();
          return 0;
        }
        continue;
      }
      buffer.append(chunk, size_t(n));
      // One read may hold several requests or part of one. After "A\nB" arrives, A is handled and
      // B stays in the buffer until its newline comes. A last line without a newline is never
      // handled.
      size_t start = 0;
      for (size_t lf; (lf = buffer.find('\n', start)) != std::string::npos; start = lf + 1) {
        std::string line = buffer.substr(start, lf - start);
        // Accepts lines that end in CR LF as well. A line left empty is skipped without a message.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) handleLine(line);
      }
      buffer.erase(0, start);
    }
  }

 private:
  // ---- Timers ----

  void after(int64_t ms, std::function<void()> work) {
    // Work due at the same instant runs in the order it was added, because a multimap keeps equal
    // keys in insertion order.
    timers_.emplace(Clock::now() + std::chrono::milliseconds(ms), std::move(work));
  }

  void runDue() {
    while (!timers_.empty() && timers_.begin()->first <= Clock::now()) {
      // The work is moved out and its entry erased before it is called, so it may add timers of
      // its own without disturbing the entry being run.
      auto work = std::move(timers_.begin()->second);
      timers_.erase(timers_.begin());
      work();
    }
  }

  int nextTimeoutMs() const {
    if (timers_.empty()) return -1;
    // Rounded up, so that 0.4 ms left becomes a wait of 1 ms. Rounding down would give 0, and the
    // loop would spin without sleeping until the timer came due.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(timers_.begin()->first - Clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
  }

  // ---- Start-up script ----

  void startup() {
    // These steps run in a fixed order, before any request is read: error text, filler bytes,
    // output chunks, the output file, then the exit. An immediate exit therefore still comes after
    // all the scripted output.
    if (const auto text = jsonOr(d_, "stderr", nullptr); text.is_string())
      writeAll(STDERR_FILENO, text.get<std::string>());
    if (const auto count = jsonOr(d_, "stderrBytes", 0).get<int64_t>(); count > 0) {
      std::string bytes;
      // Fills with the digits 0 to 9 over and over, so a count of 12 gives "012345678901". A
      // reader can tell from the sequence whether bytes were lost.
      for (int64_t i = 0; i < count; ++i) bytes.push_back(char('0' + i % 10));
      writeAll(STDERR_FILENO, bytes);
    }
    const int64_t gap = jsonOr(d_, "chunkDelayMs", 0).get<int64_t>();
    if (const auto chunks = jsonOr(d_, "stdout", nullptr); chunks.is_array()) {
      for (size_t i = 0; i < chunks.size(); ++i) {
        // The pause falls between chunks, not before the first, so three chunks with a delay of 50
        // ms take about 100 ms. Chunks are written as given, with no newline added, so one message
        // can be spread over several.
        if (i > 0 && gap > 0) std::this_thread::sleep_for(std::chrono::milliseconds(gap));
        writeAll(STDOUT_FILENO, chunks[i].get<std::string>());
      }
    }
    if (const auto path = jsonOr(d_, "stdoutFile", nullptr); path.is_string()) {
      // Opened as binary and copied byte for byte, so the file may hold output that is not valid
      // JSON or text. A file that cannot be opened adds nothing.
      std::ifstream in(path.get<std::string>(), std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      writeAll(STDOUT_FILENO, bytes.str());
    }
    if (const auto how = jsonOr(d_, "exitAtStart", nullptr); how.is_object()) {
      const int64_t ms = jsonOr(how, "afterMs", 0).get<int64_t>();
      // Without "afterMs" the process ends here and never reads a request. With a positive value
      // the exit is a timer, and requests are served until it fires.
      if (ms <= 0) exitAs(how);
      after(ms, [how] { exitAs(how); });
    }
  }

  // ---- Requests ----

  void handleLine(const std::string& line) {
    // A line that does not parse becomes null, so it takes the same path as valid JSON that is not
    // an object: a note on standard error and no reply.
    Json request = JSONCoding::tryParse(line).value_or(Json());
    if (!request.is_object()) {
      writeAll(STDERR_FILENO, "standin: ignored a line that is not a JSON object\n");
      return;
    }
    const auto methodIt = request.find("method");
    if (methodIt == request.end() || !methodIt->is_string()) return;
    const std::string method = methodIt->get<std::string>();
    // A request with a null id is treated like one with no id, as a notification.
    const Json id = jsonOr(request, "id", nullptr);
    const Json params = jsonOr(request, "params", Json::object());

    // Looked up before the id is examined, so a notification counts as a call towards "times" and
    // can trigger the directive's "stderr" text.
    Json directive = directiveFor(method);
    if (const auto text = jsonOr(directive, "stderr", nullptr); text.is_string())
      writeAll(STDERR_FILENO, text.get<std::string>());

    // The method is not dispatched for a notification, so it changes no state, and the directive's
    // reply, delay and exit do not apply.
    if (id.is_null()) return;  // a notification: nothing to answer

    std::string reply;
    std::vector<std::string> rawChunks;
    bool quit = false;
    // The first directive present wins: "raw", then "error", then "result". Only when there is
    // none does the built-in handler run. A scripted reply thus leaves the handler's state
    // untouched, and a scripted answer to engine.shutdown does not set quit, so the process keeps
    // running.
    if (const auto raw = jsonOr(directive, "raw", nullptr); raw.is_array()) {
      for (const auto& chunk : raw) rawChunks.push_back(substituteId(chunk.get<std::string>(), id));
    } else if (const auto error = jsonOr(directive, "error", nullptr); error.is_object()) {
      reply = errorReply(id, error);
    } else if (const auto result = jsonOr(directive, "result", nullptr); !result.is_null()) {
      reply = resultReply(id, result);
    } else {
      try {
        reply = resultReply(id, dispatch(method, params, quit));
      } catch (const RequestError& e) {
        // Only a refused request becomes an error reply here, with the code and message chosen
        // where it was thrown.
        reply = errorReply(id, Json{{"code", e.code}, {"message", e.message}});
      }
    }

    const bool noReply = jsonOr(directive, "noReply", false).get<bool>();
    const bool split = jsonOr(directive, "split", false).get<bool>();
    const Json exitHow = jsonOr(directive, "exit", nullptr);
    // Everything is captured by value because the work may run from a timer after handleLine has
    // returned. The reply goes out before any exit, and "noReply" together with "exit" ends the
    // process without an answer.
    auto send = [this, reply, rawChunks, noReply, split, exitHow, quit] {
      if (!noReply) {
        if (!rawChunks.empty()) {
          // Raw chunks go straight to standard output, past batching and splitting, with only the
          // id filled in. The script supplies its own newlines.
          for (const auto& chunk : rawChunks) writeAll(STDOUT_FILENO, chunk);
        } else {
          emitReply(reply, split);
        }
      }
      if (exitHow.is_object()) {
        // Replies held for a batch that never filled would be lost at the exit, so they are
        // written first.
        flushBatch();
        exitAs(exitHow);
      }
      if (quit) {
        flushBatch();
        ::_exit(0);
      }
    };
    // Only the reply is delayed: the handler has already run and its notifications are out. Other
    // requests are read in the meantime, so replies can arrive in a different order from their
    // requests.
    const int64_t delay = jsonOr(directive, "delayMs", 0).get<int64_t>();
    if (delay > 0)
      after(delay, std::move(send));
    else
      send();
  }

  // Returns an empty object when nothing is scripted for the method, which makes every later
  // lookup fall back to normal behaviour.
  Json directiveFor(const std::string& method) {
    const Json methods = jsonOr(d_, "methods", Json::object());
    if (!methods.contains(method)) return Json::object();
    Json directive = methods[method];
    const int64_t seen = ++calls_[method];
    // With "times" set to 2 the directive applies to calls 1 and 2, and call 3 gets the built-in
    // answer. Without "times" it applies to each call.
    if (const auto times = jsonOr(directive, "times", nullptr); times.is_number_integer()) {
      if (seen > times.get<int64_t>()) return Json::object();
    }
    return directive;
  }

  static std::string substituteId(std::string text, const Json& id) {
    // The id is written as JSON, so 7 stays 7 and a text id keeps its quotes. The script therefore
    // writes {"id":{id}} with no quotes around the placeholder.
    const std::string idText = id.dump();
    for (size_t at; (at = text.find("{id}")) != std::string::npos;) text.replace(at, 4, idText);
    return text;
  }

  // The newline ends the message; a reader that splits on lines would otherwise wait for more.
  static std::string resultReply(const Json& id, const Json& result) {
    return JsonRpc::success(id, JSONCoding::dump(result)) + "\n";
  }

  // A script may give any error object, well-formed or not, so it is written as given.
  static std::string errorReply(const Json& id, const Json& error) {
    return JSONCoding::dump(Json{{"jsonrpc", "2.0"}, {"id", id}, {"error", error}}) + "\n";
  }

  // Sends one reply, whole, in halves or held for a batch. With "batch" at 3, replies 1 and 2 wait
  // until the third is ready, then all three go out together. Batching takes precedence over
  // "split".
  void emitReply(const std::string& reply, bool split) {
    const int64_t batch = jsonOr(d_, "batch", 0).get<int64_t>();
    if (batch > 1) {
      batched_.push_back(reply);
      if (int64_t(batched_.size()) >= batch) flushBatch();
      return;
    }
    if (split && reply.size() > 1) {
      // The pause between the halves lets the reader see an incomplete line, so it has to keep the
      // first part until the rest arrives.
      const size_t half = reply.size() / 2;
      writeAll(STDOUT_FILENO, std::string_view(reply).substr(0, half));
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      writeAll(STDOUT_FILENO, std::string_view(reply).substr(half));
      return;
    }
    writeAll(STDOUT_FILENO, reply);
  }

  void flushBatch() {
    if (batched_.empty()) return;
    // Joined into one string so that several messages can reach the reader in a single read.
    std::string all;
    for (const auto& r : batched_) all += r;
    batched_.clear();
    writeAll(STDOUT_FILENO, all);
  }

  // Notifications are written at once, even while replies are held for a batch, so they can
  // overtake the reply to an earlier request.
  void notify(const Json& event) {
    writeAll(STDOUT_FILENO, JsonRpc::notification("engine.event", JSONCoding::dump(event)) + "\n");
  }

  // ---- The protocol ----

  Json dispatch(const std::string& method, const Json& params, bool& quit) {
    if (method == "engine.hello") return hello(params);
    if (method == "engine.configure") return configure(params);
    if (method == "engine.ping") return ping();
    if (method == "engine.shutdown") {
      // Only marks the request to stop. The handler returns first so that the reply can be
      // written, and the process exits after that.
      quit = true;
      return Json{{"ok", true}};
    }
    if (method == "session.openSignIn") return openSignIn(params);
    if (method == "session.check") return sessionCheck(params);
    if (method == "session.closeBrowser") return Json{{"ok", true}};
    if (method == "op.publish") return publish(params);
    if (method == "op.delete") return deletePost(params);
    if (method == "op.readLatest") return readLatest(params);
    if (method == "op.readAccount") return readAccount(params);
    if (method == "fixture.configure") return fixtureConfigure(params);
    if (method == "adapters.install") return adaptersInstall(params);
    if (method == "api.authorizeStart") return apiAuthorizeStart(params);
    if (method == "api.authorizeFinish") return apiAuthorizeFinish(params);
    if (method == "api.check") return apiCheck(params);
    if (method == "api.limits") return apiLimits(params);
    if (method == "api.creatorInfo") return apiCreatorInfo(params);
    if (method == "post.check") return postCheck(params);
    throw RequestError{-32601, "Method not found: " + method};
  }

  static Json browser() {
    return Json{{"family", "chromium"}, {"name", "Chromium"}, {"path", "/usr/bin/chromium"}};
  }

  Json hello(const Json& params) {
    // The version must be present as text, but its value does not affect the answer.
    requireText(params, "appVersion");
    return Json{
        {"engineVersion", "0.1.0-standin"},
        {"protocolVersion", 6},
        {"platform", "linux"},
        {"browsers",
         jsonOr(d_, "noBrowser", false).get<bool>() ? Json::array() : Json::array({browser()})}};
  }

  Json configure(const Json& params) {
    requireText(params, "profilesRoot");
    const std::string display = requireText(params, "display");
    if (display != "headless" && display != "window") invalidParams("unknown display mode");
    // The type is tested before the value is read, so a "fixture" that is not a boolean counts as
    // false and does not fail the request.
    fixture_ = jsonOr(params, "fixture", false).is_boolean() &&
               jsonOr(params, "fixture", false).get<bool>();
    configured_ = true;
    Json adapters = Json::array();
    for (const auto& n : publishingNetworks()) adapters.push_back(adapterFor(n));
    if (fixture_) adapters.push_back(adapterFor("fixture"));
    Json result{
        {"adaptersVersion", "builtin-1"}, {"adaptersSource", "builtin"}, {"adapters", adapters}};
    // Without a browser the key is left out altogether, whereas hello reports an empty list.
    if (!jsonOr(d_, "noBrowser", false).get<bool>()) result["browser"] = browser();
    if (fixture_) result["fixtureBaseUrl"] = "fixture://standin";
    return result;
  }

  Json ping() const {
    return Json{{"uptimeSeconds", std::chrono::duration<double>(Clock::now() - started_).count()},
                {"activeOperations", 0},
                {"openBrowsers", 0}};
  }

  // Returns a copy of the account once its three text members are known to be there. Handlers rely
  // on this when they index "accountId", "network" and "handle" without checking again.
  static Json accountOf(const Json& params) {
    const Json& account = requireMember(params, "account", Json::value_t::object);
    requireText(account, "accountId");
    requireText(account, "network");
    requireText(account, "handle");
    return account;
  }

  Json openSignIn(const Json& params) {
    // The account is captured by value in the timer below, since params is gone by the time it
    // fires. The reply is normally sent first and the notification follows from the loop about 200
    // ms later.
    const Json account = accountOf(params);
    // The person signs in and closes the window a moment later.
    after(200, [this, account] {
      notify(Json{{"kind", "sign_in_closed"},
                  {"at", nowText()},
                  {"accountId", account["accountId"]},
                  {"message", "The sign-in window was closed."}});
    });
    return Json{{"ok", true}};
  }

  Json sessionCheck(const Json& params) {
    accountOf(params);
    // The "session" directive is passed through as the state. Any value other than "signed_in" and
    // "needs_you" gets the detail "Not signed in."
    const std::string state = jsonOr(d_, "session", "signed_in").get<std::string>();
    const std::string detail = state == "signed_in"   ? "Signed in."
                               : state == "needs_you" ? "The network asks for a security check."
                                                      : "Not signed in.";
    return Json{{"state", state}, {"detail", detail}, {"method", "web_ui"}};
  }

  // The outcome of the next attempt by `method`.
  std::string nextOutcome(const std::string& method, const std::string& network) {
    // Scripted outcomes are used up one per attempt, across all operations and networks. With
    // ["shape","ok"] a publish that starts on in_page gets "shape", moves to web_ui and gets "ok";
    // the next operation finds the list used up.
    const Json scripted = jsonOr(d_, "publishOutcomes", nullptr);
    if (scripted.is_array() && scriptIndex_ < scripted.size())
      return scripted[scriptIndex_++].get<std::string>();
    // Once the script is used up, the switches from fixture.configure decide, for the fixture
    // network only. The official API has no switch and succeeds.
    if (network == "fixture" && switches_.is_object()) {
      if (method == "in_page") return jsonOr(switches_, "inPage", "ok").get<std::string>();
      if (method == "web_ui") return jsonOr(switches_, "webUi", "ok").get<std::string>();
    }
    return "ok";
  }

  // Maps an outcome to what the walk does next. An outcome not named here counts as uncertain and
  // leads to verification, so a new one that should behave otherwise needs its own line.
  static std::string ladderStep(const std::string& outcome) {
    if (outcome == "ok" || outcome == "published_with_warning") return "done";
    if (outcome == "shape" || outcome == "not_implemented") return "next_method";
    if (outcome == "rate") return "wait_same_method";
    if (outcome == "suspicion" || outcome == "account_blocked") return "stop_account";
    if (outcome == "auth") return "ask_sign_in";
    return "verify_then_decide";
  }

  static std::string sentence(const std::string& outcome) {
    if (outcome == "ok") return "Published.";
    if (outcome == "published_with_warning") return "Published, but the first comment failed.";
    if (outcome == "shape") return "The page did not look as expected.";
    if (outcome == "not_implemented") return "This method cannot do that here.";
    if (outcome == "rate") return "The network asked to slow down.";
    if (outcome == "suspicion") return "The network showed a security check.";
    if (outcome == "account_blocked") return "The network refuses this account.";
    if (outcome == "auth") return "The sign-in has expired.";
    return "The post may or may not have gone out.";
  }

  // Walks the connection methods the way the engine's ladder does.
  Json runOperation(const Json& params, const std::string& what, bool write) {
    // All the parameter checks come before the first attempt, so a refused request sends no audit
    // notification and uses up no scripted outcome.
    const std::string operationId = requireText(params, "operationId");
    const Json account = accountOf(params);
    requireMember(params, "rateCaps", Json::value_t::object);
    const std::string network = account["network"].get<std::string>();
    std::vector<std::string> methods;
    // An explicit list decides both which methods are tried and their order. Failing that,
    // credentials select the official API alone, and otherwise the two browser methods are tried
    // in turn.
    if (const auto allowed = jsonOr(params, "allowedMethods", nullptr); allowed.is_array()) {
      for (const auto& m : allowed) methods.push_back(m.get<std::string>());
    } else if (params.contains("apiCredentials") && !params["apiCredentials"].is_null()) {
      methods = {"official_api"};
    } else {
      methods = {"in_page", "web_ui"};
    }
    // The walk needs at least one method, since methods.front() is read just below.
    if (methods.empty()) invalidParams("\"allowedMethods\" is empty");

    Json attempts = Json::array();
    std::string outcome = "ok";
    std::string method = methods.front();
    Json result{{"operationId", operationId}};
    for (size_t i = 0; i < methods.size(); ++i) {
      method = methods[i];
      outcome = nextOutcome(method, network);
      const std::string at = nowText();
      // Recorded before the outcome is interpreted, so the list keeps what each attempt reported
      // even when the final outcome differs.
      attempts.push_back(Json{
          {"method", method}, {"outcome", outcome}, {"message", sentence(outcome)}, {"at", at}});
      notify(
          Json{{"kind", "audit"},
               {"at", at},
               {"operationId", operationId},
               {"accountId", account["accountId"]},
               {"method", method},
               {"outcome", outcome},
               {"message", fmt::format("{} attempt by {}: {}", what, method, sentence(outcome))}});
      const std::string step = ladderStep(outcome);
      // Goes on only while another method is left. If in_page gives "shape" and web_ui "ok", the
      // result is "ok" by web_ui with two attempts. If both give "shape", the walk ends with
      // "shape" by web_ui.
      if (step == "next_method" && i + 1 < methods.size()) continue;
      // The operation does not wait or retry here: it ends with the outcome "rate". The 60 seconds
      // in the result and the block of one minute in the notification describe the same pause, so
      // change them together.
      if (step == "wait_same_method") {
        result["retryAfterSeconds"] = 60;
        notify(Json{{"kind", "rate_signal"},
                    {"at", at},
                    {"accountId", account["accountId"]},
                    {"message", "The network asked to slow down."},
                    {"rateBlock",
                     {{"scope", "account"},
                      {"key", account["accountId"]},
                      {"until", formatTimestamp(nowTimestamp() + std::chrono::minutes(1))},
                      {"reason", "The network asked to slow down."}}}});
      }
      if (step == "verify_then_decide") {
        // Reading the latest posts back confirms that the write went out.
        result["verifiedByRead"] = true;
        // The final outcome becomes "ok" while the attempt and its audit notification keep the
        // uncertain one. No read takes place; the result only reports one.
        outcome = "ok";
      }
      break;
    }
    result["outcome"] = outcome;
    result["method"] = method;
    result["attempts"] = attempts;
    result["message"] = sentence(outcome);
    if (outcome == "published_with_warning") result["warning"] = "The first comment failed.";
    // One event is reported for the whole operation, however many methods were tried.
    result["rateEvents"] =
        Json::array({Json{{"kind", write ? "write" : "read"}, {"at", nowText()}}});
    return result;
  }

  Json publish(const Json& params) {
    // The text may be empty but must be present. These checks run before the walk for the same
    // reason as its own: a bad request must leave no trace.
    requireText(params, "text");
    requireMember(params, "media", Json::value_t::array);
    const std::string mode = requireText(params, "mode");
    if (mode != "now" && mode != "native_schedule") invalidParams("unknown mode");
    Json result = runOperation(params, "Publish", true);
    const std::string outcome = result["outcome"].get<std::string>();
    // A post whose first comment failed is still out, so it gets a remote id too. Other outcomes
    // carry neither id nor address.
    if (outcome == "ok" || outcome == "published_with_warning") {
      const std::string network = params["account"]["network"].get<std::string>();
      const std::string remoteId = Ids::make("standin");
      result["remoteId"] = remoteId;
      result["remoteUrl"] = fmt::format("https://{}.example/p/{}", network, remoteId);
      if (mode == "native_schedule") result["message"] = "Scheduled on the network.";
    }
    return result;
  }

  Json deletePost(const Json& params) {
    requireText(params, "remoteId");
    Json result = runOperation(params, "Delete", true);
    // Only a plain "ok" is reported as deleted; every other outcome keeps the sentence set by the
    // walk.
    if (result["outcome"] == "ok") {
      // The account's latest posts are read back: the deleted post is no longer
      // among them.
      result["message"] = "Deleted.";
      result["verifiedByRead"] = true;
    }
    return result;
  }

  Json readOutcome(const Json& params) {
    Json result = runOperation(params, "Read", false);
    // The "read" switch replaces the final outcome and message after the walk has run. The
    // attempts, and the notifications already sent, still show what the walk itself met.
    if (switches_.is_object() && params["account"]["network"] == "fixture") {
      result["outcome"] = jsonOr(switches_, "read", "ok");
      result["message"] = sentence(result["outcome"].get<std::string>());
    }
    return result;
  }

  static Json samplePosts(const std::string& network, const std::string& handle, int64_t limit) {
    Json posts = Json::array();
    const auto now = nowTimestamp();
    // At most three posts: a limit of 10 gives 3, a limit of 2 gives 2, and zero or less gives an
    // empty list. They run from newest to oldest, so post 1 is a day old with 1000 views, 40 likes
    // and no replies.
    const int64_t count = std::min<int64_t>(limit, 3);
    for (int64_t i = 0; i < count; ++i) {
      const std::string id = fmt::format("{}-{}", handle, i + 1);
      posts.push_back(Json{
          {"remoteId", id},
          {"url", fmt::format("https://{}.example/{}/{}", network, handle, id)},
          {"text", fmt::format("Post {} of @{}", i + 1, handle)},
          {"postedAt", formatTimestamp(now - std::chrono::days(i + 1))},
          {"metrics", {{"views", 1000 * (i + 1)}, {"likes", 40 * (i + 1)}, {"replies", 3 * i}}},
          {"format", "text"}});
    }
    return posts;
  }

  Json readLatest(const Json& params) {
    // Checked before the read is run, so a request without a limit sends no notifications. The
    // sample posts are returned whatever the outcome of the read.
    const int64_t limit =
        requireMember(params, "limit", Json::value_t::number_integer).get<int64_t>();
    const Json account = accountOf(params);
    return Json{{"result", readOutcome(params)},
                {"posts", samplePosts(account["network"], account["handle"], limit)}};
  }

  Json readAccount(const Json& params) {
    // The profile and posts are made up for this handle, while the read itself runs as the account
    // in the request, whose network also shapes the addresses.
    const std::string target = requireText(params, "targetHandle");
    const int64_t limit =
        requireMember(params, "limit", Json::value_t::number_integer).get<int64_t>();
    const Json account = accountOf(params);
    return Json{{"result", readOutcome(params)},
                {"profile",
                 {{"handle", target},
                  {"displayName", target},
                  {"url", fmt::format("https://{}.example/{}",
                                      account["network"].get<std::string>(), target)},
                  {"followers", 1200},
                  {"following", 180},
                  {"postsCount", 340}}},
                {"posts", samplePosts(account["network"], target, limit)}};
  }

  Json fixtureConfigure(const Json& params) {
    // All three switches must be given, because the new set replaces the old one whole. Their
    // values are not checked here, only that they are text.
    for (const char* key : {"inPage", "webUi", "read"}) requireText(params, key);
    switches_ = params;
    return Json{{"ok", true}};
  }

  // An engine installs only a bundle whose manifest signature it has verified; the
  // stand-in verifies nothing but still refuses a folder without a signature.
  static std::optional<std::string> unsignedAdapterFolder(const std::filesystem::path& dir) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(dir / "manifest.json", ec))
      return "The adapter manifest is missing.";
    // The size check needs its own look at ec: on failure file_size returns a huge value, not 0,
    // and only the error code tells that the size is unknown.
    if (!std::filesystem::is_regular_file(dir / "manifest.sig", ec) ||
        std::filesystem::file_size(dir / "manifest.sig", ec) == 0 || ec)
      return "The adapter manifest is not signed.";
    return std::nullopt;
  }

  Json adaptersInstall(const Json& params) {
    // A folder that does not qualify gives a normal result with "ok" false, not a protocol error.
    // The bundle is looked for first, so an empty folder is reported as lacking the bundle.
    // Nothing is copied or loaded.
    const std::filesystem::path dir = requireText(params, "sourceDir");
    std::error_code ec;
    if (!std::filesystem::is_regular_file(dir / "bundle.js", ec))
      return Json{{"ok", false}, {"message", "The adapter bundle is missing."}};
    if (auto problem = unsignedAdapterFolder(dir))
      return Json{{"ok", false}, {"message", *problem}};
    return Json{
        {"ok", true}, {"version", "bundle"}, {"message", "The network adapters were installed."}};
  }

  Json apiAuthorizeStart(const Json& params) {
    const Json& app = requireMember(params, "app", Json::value_t::object);
    const std::string flowId = Ids::make("flow");
    // Remembered so that apiAuthorizeFinish can tell a flow started in this process from an
    // unknown one. A restart forgets them all.
    flows_.push_back(flowId);
    const std::string client = jsonOr(app, "clientId", "app").is_string()
                                   ? jsonOr(app, "clientId", "app").get<std::string>()
                                   : "app";
    return Json{{"flowId", flowId},
                {"authorizeUrl", "https://auth.example/authorize?client_id=" + client},
                {"listening", false}};
  }

  Json apiAuthorizeFinish(const Json& params) {
    const std::string flowId = requireText(params, "flowId");
    requireMember(params, "timeoutSeconds", Json::value_t::number_integer);
    // An unknown flow id is answered as an expired authorization. The id stays in the list after a
    // match, so a finish refused for its pasted address can be tried again.
    if (std::find(flows_.begin(), flows_.end(), flowId) == flows_.end())
      throw RequestError{-32000, "This authorization has expired. Start again."};
    const Json pasted = jsonOr(params, "pastedRedirect", nullptr);
    if (!pasted.is_string() || pasted.get<std::string>().find("code=") == std::string::npos)
      throw RequestError{-32000, "The pasted address carries no authorization code."};
    return Json{{"tokens",
                 {{"accessToken", Ids::make("access")},
                  {"refreshToken", Ids::make("refresh")},
                  {"expiresAt", formatTimestamp(nowTimestamp() + std::chrono::days(60))},
                  {"scopes", Json::array()}}},
                {"identity", {{"userId", "standin-user"}, {"handle", "standin"}}}};
  }

  // The shared precondition of the three api queries that follow: an account id and a credentials
  // object must be there, but what the credentials hold is not looked at.
  static void requireCheck(const Json& params) {
    requireText(params, "accountId");
    requireMember(params, "credentials", Json::value_t::object);
  }

  Json apiCheck(const Json& params) {
    requireCheck(params);
    return Json{{"outcome", "ok"}, {"message", "The developer app answered."}};
  }

  Json apiLimits(const Json& params) {
    requireCheck(params);
    return Json{{"available", true},
                {"summary", "0 of 50 posts in 24 hours"},
                {"used", 0},
                {"limit", 50},
                {"windowHours", 24}};
  }

  Json apiCreatorInfo(const Json& params) {
    requireCheck(params);
    return Json{{"available", true},
                {"nickname", "Stand-in"},
                {"username", "standin"},
                {"commentDisabled", false},
                {"duetDisabled", false},
                {"stitchDisabled", false},
                {"maxVideoPostDurationSec", 600},
                {"canPost", true},
                {"directPost", true}};
  }

  // ---- Post check ----

  // The stand-in's own simple rules per network: the text limit in characters,
  // the frame, how extra comments go out, and whether a post needs media.
  struct CheckRule {
    // The highest count still allowed; a text exactly at the limit passes.
    int64_t limit;
    const char* frame;
    const char* commentStyle;
    const char* needsMediaName;  // the network's name when it needs media
  };

  // Returns a pointer into a table that lives as long as the process, or null for a network it
  // does not list. The table covers more networks than configure announces adapters for.
  static const CheckRule* checkRule(const std::string& network) {
    static const std::map<std::string, CheckRule> rules = {
        {"x", {280, "x_post", "thread", nullptr}},
        {"instagram", {2200, "instagram_feed", "first_comment", "Instagram"}},
        {"threads", {500, "threads_post", "thread", nullptr}},
        {"tiktok", {2200, "tiktok_video", "none", "TikTok"}},
        {"facebook", {63206, "facebook_post", "first_comment", nullptr}},
        {"youtube", {5000, "generic", "none", nullptr}},
        {"bluesky", {300, "generic", "thread", nullptr}},
        {"nostr", {10000, "generic", "none", nullptr}},
        {"discord", {2000, "generic", "none", nullptr}},
        {"devto", {100000, "generic", "none", nullptr}},
        {"fixture", {500, "generic", "none", nullptr}},
    };
    const auto it = rules.find(network);
    return it == rules.end() ? nullptr : &it->second;
  }

  static Json plainSegments(const std::string& text) {
    // An empty text has no segments at all, not one empty segment.
    if (text.empty()) return Json::array();
    return Json::array({Json{{"text", text}, {"kind", "text"}}});
  }

  // "post.check": the target check in the protocol's form, from simple checks
  // only: the text's length against the limit, and media where it is needed.
  // Every medium is kept as it is.
  Json postCheck(const Json& params) {
    const std::string network = requireText(params, "network");
    const std::string text = requireText(params, "text");
    const Json& media = requireMember(params, "media", Json::value_t::array);
    const CheckRule* rule = checkRule(network);
    const auto known = enumFromWire<Network>(network);
    // The network must be in the table above and also in the core's enumeration. This has to stay
    // ahead of the counting below, which dereferences both the rule and the enumeration value.
    if (!rule || !known) invalidParams("unknown network");
    // The length as the network counts it, as the real engine reports it: X's
    // weighted length on X, Unicode scalar values elsewhere. A count of its own
    // would show a second figure for one text beside the composer's.
    const auto characters = [&](const std::string& t) { return PublishRules::count(*known, t); };

    Json problems = Json::array();
    // On x a count of 280 passes, while 281 adds the problem "text counts 281 (max 280)". Problems
    // are collected in the result rather than thrown, so a post can report both its text and its
    // media at once.
    const int64_t count = characters(text);
    if (count > rule->limit)
      problems.push_back(
          Json{{"option", "text"},
               {"message", fmt::format("text counts {} (max {})", count, rule->limit)}});
    if (media.empty() && rule->needsMediaName)
      problems.push_back(
          Json{{"option", "media"},
               {"message", fmt::format("{} needs a photo or a video.", rule->needsMediaName)}});

    Json comments = Json::array();
    if (const auto list = jsonOr(params, "comments", nullptr); list.is_array()) {
      for (const auto& comment : list) {
        // A comment that is not text refuses the whole request. A comment's length is reported in
        // "count" but is not held against the limit.
        if (!comment.is_string()) invalidParams("\"comments\" holds a value that is not text");
        const std::string c = comment.get<std::string>();
        comments.push_back(
            Json{{"text", c}, {"count", characters(c)}, {"segments", plainSegments(c)}});
      }
    }

    Json items = Json::array();
    for (size_t i = 0; i < media.size(); ++i) {
      // A media kind other than image or video is a bad request, not an entry in the problem list.
      const std::string kind = requireText(media[i], "kind");
      if (kind != "image" && kind != "video") invalidParams("unknown media kind");
      items.push_back(Json{{"index", i}, {"kind", kind}, {"action", "keep"}});
    }
    // The options are echoed back with defaults for those left out; they do not change the checks
    // above.
    const Json options = jsonOr(params, "options", Json::object());
    Json fit{{"network", network},
             {"postType", jsonOr(options, "postType", "post")},
             {"fit", jsonOr(options, "fit", "auto")},
             {"items", items},
             {"changes", Json::array()}};

    return Json{{"network", network},
                {"frame", rule->frame},
                {"count", count},
                {"limit", rule->limit},
                {"segments", plainSegments(text)},
                {"captionShown", true},
                {"comments", comments},
                {"commentStyle", rule->commentStyle},
                {"fit", fit},
                {"problems", problems}};
  }

  // The merged directives. They are not changed after construction; what has been used up is
  // tracked in calls_ and scriptIndex_.
  Json d_;
  Clock::time_point started_;
  // Sorted by due time, so the first entry is always the next to run and sets the poll timeout.
  std::multimap<Clock::time_point, std::function<void()>> timers_;
  // Counts calls only for methods that have a directive, for the sake of "times".
  std::map<std::string, int64_t> calls_;
  // Complete reply lines, newline included, waiting for the batch to fill.
  std::vector<std::string> batched_;
  std::vector<std::string> flows_;
  // Null until fixture.configure is called, which is why its users test is_object() first.
  Json switches_;
  // Only moves forward, so one list of outcomes serves the whole life of the process.
  size_t scriptIndex_ = 0;
  bool fixture_ = false;
  bool configured_ = false;
};

}  // namespace

Json loadDirectives() {
  const char* text = std::getenv("LW_ENGINE_SCRIPT");
  // An unset variable and an empty one both mean no directives, which gives the built-in behaviour
  // throughout.
  if (!text || !*text) return Json::object();
  Json script = JSONCoding::tryParse(text).value_or(Json());
  // A malformed script does not stop the process: it is reported on standard error and the run
  // goes on as if there were none.
  if (!script.is_object()) {
    writeAll(STDERR_FILENO, "standin: LW_ENGINE_SCRIPT is not a JSON object; ignored\n");
    return Json::object();
  }
  Json directives = script;
  directives.erase("launches");
  const Json launches = jsonOr(script, "launches", nullptr);
  if (launches.is_array() && !launches.empty()) {
    // Without a counter file every start counts as the first and uses the first entry.
    int64_t launch = 1;
    if (const auto counter = jsonOr(script, "counterFile", nullptr); counter.is_string()) {
      const std::string path = counter.get<std::string>();
      {
        // The file holds the number of the latest launch. If it is absent or unreadable as a
        // number, this is launch 1; if it holds 1, this is launch 2. The inner block closes the
        // file before it is truncated and rewritten below.
        std::ifstream in(path);
        int64_t seen = 0;
        if (in >> seen) launch = seen + 1;
      }
      std::ofstream(path, std::ios::trunc) << launch;
    }
    // Starts beyond the end of the list repeat its last entry: with two entries, launch 1 takes
    // index 0, and launches 2 and 3 both take index 1.
    const size_t index = std::min<size_t>(size_t(launch - 1), launches.size() - 1);
    // An entry's keys replace the common ones whole, without merging inside them. An entry with
    // its own "methods" therefore drops all the common method directives for that launch.
    for (const auto& [k, v] : launches[index].items()) directives[k] = v;
  }
  return directives;
}

// The engine takes its own copy of the directives, so the caller's object need not outlive the
// call.
int run(const Json& directives) {
  return Engine(directives).run();
}

}  // namespace larkwell::standin
