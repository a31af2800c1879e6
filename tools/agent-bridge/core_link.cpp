#include "tools/agent-bridge/core_link.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <future>
#include <map>
#include <thread>
#include <variant>

#include "core/contract/session_greeting.h"
#include "core/foundation/discovery_file.h"
#include "core/foundation/jsonrpc.h"
#include "core/foundation/unique_fd.h"

namespace larkwell {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The most a reply line may hold before the connection is given up.
constexpr size_t kMaxLine = 64 * 1024 * 1024;

// How a wait for a descriptor ended.
enum class WaitEnd { ready, timedOut, failed };

// Waits until the descriptor is ready for `events` or the deadline has passed.
// poll counts whole milliseconds, so the time left is rounded up, and a poll
// that still comes back early is simply repeated: only a wait that reached
// the deadline says it timed out.
WaitEnd waitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, static_cast<int>(std::clamp<int64_t>(left, 0, INT32_MAX)));
    if (n > 0) return WaitEnd::ready;
    if (n == 0) {
      if (Clock::now() >= deadline) return WaitEnd::timedOut;
      continue;
    }
    if (errno != EINTR) return WaitEnd::failed;
  }
}

std::optional<CoreAPIInfo> readDiscoveryFile(const fs::path& path) {
  try {
    UniqueFd fd = openFd(path, O_RDONLY | O_NONBLOCK);
    std::string text;
    char chunk[4096];
    for (;;) {
      const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        return std::nullopt;
      }
      text.append(chunk, static_cast<size_t>(n));
      if (text.size() > 65536) return std::nullopt;
    }
    return JSONCoding::decode<CoreAPIInfo>(text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The error member of a reply as a failure: the core's message, hint and data.
CoreCallFailure failureOf(const Json& error) {
  CoreCallFailure out{"Larkwell refused the call.", std::nullopt, std::nullopt};
  if (const auto it = error.find("message"); it != error.end() && it->is_string())
    out.message = it->get<std::string>();
  if (const auto data = error.find("data"); data != error.end() && !data->is_null()) {
    if (data->is_object())
      if (const auto hint = data->find("hint"); hint != data->end() && hint->is_string())
        out.hint = hint->get<std::string>();
    out.data = *data;
  }
  return out;
}

CoreCallOutcome outcomeOf(const Json& reply) {
  if (const auto it = reply.find("result"); it != reply.end()) return *it;
  if (const auto it = reply.find("error"); it != reply.end() && it->is_object())
    return failureOf(*it);
  return CoreCallFailure{"Larkwell sent a reply the bridge cannot read.",
                         "Update Larkwell, then try again.", std::nullopt};
}

}  // namespace

// ---- One connection ----

class CoreLink::Session {
 public:
  using Opened = std::variant<std::shared_ptr<Session>, CoreCallFailure>;

  // A connected socket; open() is the way to a greeted one.
  explicit Session(UniqueFd fd) : fd_(std::move(fd)) {}

  // Connects to the socket the discovery file names and greets it.
  static Opened open(const fs::path& discoveryFile, const std::string& clientName,
                     const Timing& timing, int64_t helloId) {
    const auto info = readDiscoveryFile(discoveryFile);
    if (!info) return notRunning();

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (info->socketPath.empty() || info->socketPath.size() >= sizeof(address.sun_path))
      return notRunning();
    std::memcpy(address.sun_path, info->socketPath.data(), info->socketPath.size());

    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) return notAnswering();
    const auto connectBy = Clock::now() + timing.connect;
    for (;;) {
      if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        break;
      const int error = errno;
      if (error == EINTR) continue;
      // A full backlog: the core is busy accepting; try again until the deadline.
      if (error == EAGAIN) {
        if (Clock::now() >= connectBy) return notAnswering();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        continue;
      }
      if (error == EINPROGRESS) {
        int soError = 0;
        socklen_t length = sizeof soError;
        switch (waitFor(fd.get(), POLLOUT, connectBy)) {
          case WaitEnd::ready:
            break;
          case WaitEnd::timedOut:
            return notAnswering();
          case WaitEnd::failed:
            return notRunning();
        }
        if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &soError, &length) != 0 || soError != 0)
          return notRunning();
        break;
      }
      // No socket, or nobody listening on it: the core is not running (a core
      // that ended without removing its discovery file leaves exactly this).
      return notRunning();
    }
    // Blocking from here on; a write that makes no progress gives up.
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    timeval sendLimit{};
    sendLimit.tv_sec = std::max<long>(1, timing.greeting.count() / 1000);
    ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);

    auto session = std::make_shared<Session>(std::move(fd));
    SessionHelloParams hello;
    hello.token = info->token;
    hello.client = clientName;
    if (!session->send(JsonRpc::request(helloId, "session.hello", JSONCoding::encode(hello)))) {
      // A core that refuses a connection (at its connection limit, or a peer it
      // does not accept) writes its one line and closes, possibly before the
      // greeting went out: that line, already waiting, says why. Only a
      // connection that ended with nothing said is a core that is not running.
      // Nothing is waited for: a closed connection has all it will ever say.
      return session->awaitGreeting(helloId, Clock::now()).value_or(notRunning());
    }
    if (auto failure = session->awaitGreeting(helloId, Clock::now() + timing.greeting))
      return *failure;
    session->reader_ = std::thread([s = session.get()] { s->readLoop(); });
    return session;
  }

  ~Session() {
    breakOff();
    if (reader_.joinable()) reader_.join();
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  bool closed() const {
    return state_.withLock([](const State& s) { return s.closed; });
  }

  // A future for the reply with this id (none when the connection is lost
  // before it comes); none at all when the connection has already closed.
  std::optional<std::future<std::optional<Json>>> expect(int64_t id) {
    return state_.withLock([&](State& s) -> std::optional<std::future<std::optional<Json>>> {
      if (s.closed) return std::nullopt;
      return s.waiting[id].get_future();
    });
  }

  void forget(int64_t id) {
    std::optional<std::promise<std::optional<Json>>> dropped;
    state_.withLock([&](State& s) {
      if (const auto it = s.waiting.find(id); it != s.waiting.end()) {
        dropped = std::move(it->second);
        s.waiting.erase(it);
      }
    });
  }

  // Writes one line whole; false when the connection would not take it.
  bool send(const std::string& message) {
    std::string line;
    line.reserve(message.size() + 1);
    line.append(message).push_back('\n');
    std::lock_guard lock(writing_);
    std::string_view bytes = line;
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

  // Ends the connection: no new call is taken, and the reader sees the end and
  // fails every waiting call.
  void breakOff() {
    state_.withLock([](State& s) { s.closed = true; });
    ::shutdown(fd_.get(), SHUT_RDWR);
  }

 private:
  struct State {
    bool closed = false;
    std::map<int64_t, std::promise<std::optional<Json>>> waiting;
  };

  // Why reading ended without a line: the deadline passed, or the connection
  // ended (closed by the core, an error, or a line too long to take).
  enum class ReadEnd { timedOut, closed };

  // The next whole line, reading as needed until the deadline, or why there
  // is none.
  std::variant<std::string, ReadEnd> nextLine(std::optional<Clock::time_point> deadline) {
    for (;;) {
      if (const auto lf = buffer_.find('\n'); lf != std::string::npos) {
        std::string line = buffer_.substr(0, lf);
        buffer_.erase(0, lf + 1);
        return line;
      }
      if (buffer_.size() > kMaxLine) return ReadEnd::closed;
      if (deadline) {
        switch (waitFor(fd_.get(), POLLIN, *deadline)) {
          case WaitEnd::ready:
            break;
          case WaitEnd::timedOut:
            return ReadEnd::timedOut;
          case WaitEnd::failed:
            return ReadEnd::closed;
        }
      }
      char chunk[65536];
      const ssize_t n = ::read(fd_.get(), chunk, sizeof chunk);
      if (n == 0) return ReadEnd::closed;
      if (n < 0) {
        if (errno == EINTR) continue;
        return ReadEnd::closed;
      }
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

  // Reads until the greeting is answered. The core also answers a refused
  // peer with an error line whose id is null, then closes.
  std::optional<CoreCallFailure> awaitGreeting(int64_t helloId, Clock::time_point deadline) {
    for (;;) {
      auto next = nextLine(deadline);
      if (const auto* end = std::get_if<ReadEnd>(&next))
        return *end == ReadEnd::timedOut ? notAnswering() : notRunning();
      const auto message = JsonRpc::Received::parse(std::get<std::string>(next));
      if (!message) continue;
      const bool ours = message->integerId() == helloId;
      const bool unaddressed = message->hasId() && message->id().is_null();
      if (!ours && !unaddressed) continue;
      const Json& reply = message->object();
      if (const auto error = reply.find("error"); error != reply.end() && error->is_object())
        return failureOf(*error);
      if (ours) return std::nullopt;
    }
  }

  void readLoop() {
    for (;;) {
      auto next = nextLine(std::nullopt);
      const auto* line = std::get_if<std::string>(&next);
      if (!line) break;
      // A reply whose result or error nests too deep still ends its call, as a
      // reply the bridge cannot read.
      const auto message = JsonRpc::Received::parseLeavingOutDeepMembers(*line);
      if (!message) continue;
      const auto id = message->integerId();
      // An error whose id is null answers a request the core could not tell
      // apart (it refused the line unread): with one call waiting it is that
      // call's, which would otherwise wait out its time for nothing.
      const bool unaddressed =
          !id && message->hasId() && message->id().is_null() && message->object().contains("error");
      if (!id && !unaddressed)
        continue;  // change events and the like; the bridge subscribes to none
      std::optional<std::promise<std::optional<Json>>> waiter;
      state_.withLock([&](State& s) {
        const auto it = id                      ? s.waiting.find(*id)
                        : s.waiting.size() == 1 ? s.waiting.begin()
                                                : s.waiting.end();
        if (it != s.waiting.end()) {
          waiter = std::move(it->second);
          s.waiting.erase(it);
        }
      });
      if (waiter) waiter->set_value(message->object());
    }
    std::map<int64_t, std::promise<std::optional<Json>>> lost;
    state_.withLock([&](State& s) {
      s.closed = true;
      lost.swap(s.waiting);
    });
    for (auto& [id, waiter] : lost) waiter.set_value(std::nullopt);
  }

  UniqueFd fd_;
  std::string buffer_;  // read by the greeting, then by the reader alone
  std::mutex writing_;  // one line at a time
  Locked<State> state_;
  std::thread reader_;
};

// ---- The link ----

CoreCallFailure CoreLink::notRunning() {
  return {"Larkwell is not running.", "Open Larkwell, then try again.", std::nullopt};
}

CoreCallFailure CoreLink::notAnswering() {
  return {"Larkwell is not answering.",
          "Open Larkwell, or quit and reopen it if it is already open, then try again.",
          std::nullopt};
}

CoreCallFailure CoreLink::noReply(std::string_view method, std::chrono::milliseconds waited) {
  return {"Larkwell did not answer " + std::string(method) + " within " +
              std::to_string(waited.count() / 1000) + " seconds.",
          "Check in Larkwell whether the call took effect before trying it again.", std::nullopt};
}

CoreCallFailure CoreLink::connectionLost(std::string_view method) {
  return {"The connection to Larkwell closed before " + std::string(method) + " was answered.",
          "Open Larkwell if it was quit, and check whether the call took effect before trying it "
          "again.",
          std::nullopt};
}

CoreLink::CoreLink(fs::path discoveryFile, std::string clientName, Timing timing)
    : discoveryFile_(std::move(discoveryFile)),
      clientName_(std::move(clientName)),
      timing_(timing) {}

CoreLink::~CoreLink() {
  std::shared_ptr<Session> last;
  session_.withLock([&](auto& s) { last.swap(s); });
}

std::shared_ptr<CoreLink::Session> CoreLink::session(std::optional<CoreCallFailure>& failure) {
  if (auto open = session_.current(); open && !open->closed()) return open;
  std::lock_guard lock(opening_);
  std::shared_ptr<Session> dead;
  session_.withLock([&](auto& s) {
    if (s && s->closed()) dead.swap(s);
  });
  if (auto open = session_.current()) return open;  // another call opened it meanwhile
  dead.reset();                                     // joins the ended reader outside the lock box

  auto opened = Session::open(discoveryFile_, clientName_, timing_, nextId_++);
  if (auto* f = std::get_if<CoreCallFailure>(&opened)) {
    failure = std::move(*f);
    return nullptr;
  }
  auto fresh = std::get<std::shared_ptr<Session>>(std::move(opened));
  session_.withLock([&](auto& s) { s = fresh; });
  return fresh;
}

std::optional<CoreCallFailure> CoreLink::connect() {
  std::optional<CoreCallFailure> failure;
  (void)session(failure);
  return failure;
}

CoreCallOutcome CoreLink::call(std::string_view method, const std::optional<Json>& params) {
  const std::string paramsJson = params ? JSONCoding::dump(*params) : std::string();
  // A request that could not be written was not received: it goes once more,
  // on a new connection.
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::optional<CoreCallFailure> failure;
    const auto open = session(failure);
    if (!open) return *failure;
    const int64_t id = nextId_++;
    auto reply = open->expect(id);
    if (!reply) continue;
    if (!open->send(JsonRpc::request(id, method, paramsJson))) {
      open->forget(id);
      open->breakOff();
      continue;
    }
    if (reply->wait_for(timing_.reply) != std::future_status::ready) {
      open->forget(id);
      return noReply(method, timing_.reply);
    }
    const auto message = reply->get();
    if (!message) return connectionLost(method);
    return outcomeOf(*message);
  }
  return notRunning();
}

}  // namespace larkwell
