#include "core/agents/socket_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "core/foundation/heap_trim.h"

namespace larkwell {

namespace {

// The longest socket path accepted, in bytes: the path and its terminating zero
// must fit the 104-byte address field that every platform offers.
constexpr size_t kMaxSocketPath = 103;
constexpr size_t kReadBuffer = 64 * 1024;
constexpr int kBacklog = 16;

// How long accepting pauses when the process is short of descriptors or memory.
constexpr std::chrono::milliseconds kResourcePause{50};

bool isShortOfResources(int error) {
  return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

bool isBlank(std::string_view line) {
  return line.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// Sends a refused client its one line and closes it. Never waits: a refused
// client cannot hold up accepting.
void refuse(int fd, const std::string& line) {
  const std::string bytes = line + "\n";
  ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  ::close(fd);
}

// The id named by the start of a line the core refuses; null when it cannot
// be had.
Json heldId(std::string_view held) noexcept {
  try {
    return requestIdIn(held.substr(0, held.find('\n')));
  } catch (const std::exception&) {
    return nullptr;
  }
}

// Refusals that leave the connection open: the rest of the line is dropped.
std::string busyLine(std::string_view held) {
  return AgentLines::error(heldId(held), RpcErrorCode::internalError,
                           "The core is busy reading other large requests. Send this one again "
                           "in a moment.");
}

std::string spokenWait(std::chrono::milliseconds wait) {
  const auto count = wait.count();
  return count % 1000 != 0 ? fmt::format("{} ms", count)
                           : fmt::format("{} second{}", count / 1000, count == 1000 ? "" : "s");
}

std::string stalledLine(std::string_view held, std::chrono::milliseconds stall) {
  return AgentLines::error(heldId(held), RpcErrorCode::internalError,
                           "The rest of this request did not come for " + spokenWait(stall) +
                               ", so the core dropped it. Send it again whole.");
}

std::string unfinishedLine(std::string_view held, std::chrono::milliseconds deadline) {
  return AgentLines::error(heldId(held), RpcErrorCode::internalError,
                           "This request did not come whole within " + spokenWait(deadline) +
                               ", so the core dropped it. Send it again whole.");
}

std::string cannotServeLine() {
  return AgentLines::error(nullptr, RpcErrorCode::internalError,
                           "The core cannot serve another connection now. Try again in a moment.");
}

std::string greetingTooLong(size_t limit) {
  return AgentLines::error(nullptr, RpcErrorCode::unauthorized,
                           "Call session.hello with the install token first. A line before it may "
                           "be at most " +
                               std::to_string(limit) + " bytes.");
}

}  // namespace

// ---- Room ----

// Room for lines, counted in bytes and taken all at once, so that holders never
// wait for each other. Outlives the server in the requests that hold some.
class CoreSocketServer::Room : public std::enable_shared_from_this<Room> {
 public:
  explicit Room(size_t bytes) : free_(bytes) {}

  // Waits until `bytes` are free, `deadline` passes or `cancelled()` holds
  // (checked again whenever wake() runs); none unless taken. The room comes
  // back when the last copy of the answer goes.
  std::shared_ptr<const void> take(size_t bytes, std::chrono::steady_clock::time_point deadline,
                                   const std::function<bool()>& cancelled) {
    {
      std::unique_lock lock(mutex_);
      const auto ready = [&] { return free_ >= bytes || cancelled(); };
      if (deadline == std::chrono::steady_clock::time_point::max()) {
        cv_.wait(lock, ready);
      } else {
        cv_.wait_until(lock, deadline, ready);
      }
      if (free_ < bytes || cancelled()) return nullptr;
      free_ -= bytes;
    }
    try {
      return std::make_shared<const Lease>(shared_from_this(), bytes);
    } catch (...) {
      give(bytes);
      throw;
    }
  }

  void wake() {
    { std::lock_guard lock(mutex_); }
    cv_.notify_all();
  }

  size_t free() const {
    std::lock_guard lock(mutex_);
    return free_;
  }

 private:
  struct Lease {
    Lease(std::shared_ptr<Room> room, size_t bytes) : room(std::move(room)), bytes(bytes) {}
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease() { room->give(bytes); }
    std::shared_ptr<Room> room;
    size_t bytes;
  };

  void give(size_t bytes) {
    {
      std::lock_guard lock(mutex_);
      free_ += bytes;
    }
    cv_.notify_all();
  }

  mutable std::mutex mutex_;
  std::condition_variable cv_;
  size_t free_;
};

// ---- Errors ----

ServerError ServerError::pathTooLong(const std::string& path) {
  return ServerError(Kind::pathTooLong, "The socket path is too long: " + path, {}, 0);
}

ServerError ServerError::posix(const std::string& operation, int error) {
  return ServerError(Kind::posix, operation + " failed: " + std::strerror(error), operation, error);
}

ServerError ServerError::alreadyRunning(const std::filesystem::path& folder) {
  return ServerError(Kind::alreadyRunning, AlreadyRunning(folder).what(), {}, 0);
}

AlreadyRunning::AlreadyRunning(const std::filesystem::path& folder)
    : std::runtime_error("Larkwell is already running with the data folder " + folder.string() +
                         ". Quit it before starting another copy.") {}

// ---- Connection ----

// One accepted client. The reader thread owns the descriptor's life: it alone
// closes it, after the writer thread has ended. Other threads queue lines
// (send) or shut the descriptor down (shutdown), which ends the reader's read.
class CoreSocketServer::Connection final : public LineSink,
                                           public std::enable_shared_from_this<Connection> {
 public:
  Connection(int fd, const Limits& limits, std::shared_ptr<Room> largeLines)
      : fd_(fd),
        limits_(limits),
        largeLines_(std::move(largeLines)),
        flightRoom_(std::make_shared<Room>(limits.maxBytesInFlight)) {}
  ~Connection() override {
    // Only reached without a reader when the connection never started.
    if (writer_.joinable()) writer_.join();
  }

  // Creates the session and starts the writer; before any line is read.
  void begin(const SessionSettings& settings,
             const std::function<std::thread(std::function<void()>)>& startThread) {
    session_ = std::make_unique<AgentSession>(settings, weak_from_this());
    writer_ = startThread([this] { writeLoop(); });
  }

  // The one line of a connection that is closed unserved: written before any
  // other, without waiting.
  void sendAlone(const std::string& line) {
    const std::string bytes = line + "\n";
    ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  }

  int fd() const { return fd_; }
  AgentSession& session() { return *session_; }
  bool isShutDown() const { return shutDown_.load(); }

  // Room among all clients for one line longer than a read: none when the
  // wait ran out or the connection was shut down meanwhile.
  std::shared_ptr<const void> takeLargeLine() {
    return largeLines_->take(limits_.maxPendingLine,
                             std::chrono::steady_clock::now() + limits_.largeLineWait,
                             [this] { return isShutDown(); });
  }
  // This client's room for a line whose request is about to run; waits for
  // its earlier requests as long as it takes. None once shut down.
  std::shared_ptr<const void> takeInFlight(size_t lineBytes) {
    return flightRoom_->take(std::min(lineBytes, limits_.maxBytesInFlight),
                             std::chrono::steady_clock::time_point::max(),
                             [this] { return isShutDown(); });
  }

  // Sends one line without ever blocking: written at once when nothing else is
  // waiting or being written, otherwise (and for what the socket does not take
  // at once) queued for the writer. A queue past its limit drops the client.
  void send(std::string line) override {
    try {
      sendLine(std::move(line));
    } catch (const std::bad_alloc&) {
      // A line that cannot be queued is lost; the client learns of it by the
      // connection's end rather than waiting for a reply that never comes.
      {
        std::lock_guard lock(queueMutex_);
        closing_ = true;
      }
      queueCv_.notify_all();
      shutdown();
    }
  }

  void sendLine(std::string line) {
    line += '\n';
    std::unique_lock lock(queueMutex_);
    if (closing_) return;
    if (queued_.empty() && inFlight_ == 0 && !directWriting_) {
      directWriting_ = true;
      lock.unlock();
      const std::optional<size_t> written = sendNow(line);
      lock.lock();
      directWriting_ = false;
      if (!written) {
        closing_ = true;
      } else if (*written < line.size()) {
        // Lines queued meanwhile follow this line's remainder, which stays in
        // its own buffer rather than being copied (a reply can be large).
        line.erase(0, *written);
        line += queued_;
        queued_ = std::move(line);
      }
      const bool failed = !written;
      // The writer (and a closing reader) wait only for queued lines or the
      // end of this write; a line that went out whole into an empty queue
      // wakes nobody.
      const bool wake = failed || !queued_.empty() || closeWaiting_;
      lock.unlock();
      if (wake) queueCv_.notify_all();
      if (failed) shutdown();
      return;
    }
    if (queued_.size() + inFlight_ >= limits_.maxQueuedBytes) {
      closing_ = true;
      lock.unlock();
      queueCv_.notify_all();
      shutdown();
      return;
    }
    queued_ += line;
    lock.unlock();
    queueCv_.notify_all();
  }

  // Ends both directions; the reader then sees end of file. Any thread.
  void shutdown() {
    {
      std::lock_guard lock(fdMutex_);
      if (fdOpen_) ::shutdown(fd_, SHUT_RDWR);
    }
    // A reader waiting for room goes on to see the end.
    shutDown_ = true;
    largeLines_->wake();
    flightRoom_->wake();
  }

  // On the reader thread (or the accept thread when no reader ever started):
  // ends the session, stops the writer and closes the descriptor. Lines queued
  // or sent afterwards are dropped.
  void close() {
    if (session_) session_->end();
    {
      std::lock_guard lock(queueMutex_);
      closing_ = true;
    }
    queueCv_.notify_all();
    shutdown();
    if (writer_.joinable()) writer_.join();
    {
      // A direct send never blocks, so this wait is short.
      std::unique_lock lock(queueMutex_);
      closeWaiting_ = true;
      queueCv_.wait(lock, [&] { return !directWriting_; });
    }
    std::lock_guard lock(fdMutex_);
    if (fdOpen_) {
      fdOpen_ = false;
      ::close(fd_);
    }
  }

 private:
  void writeLoop() {
    std::string batch;
    for (;;) {
      {
        std::unique_lock lock(queueMutex_);
        queueCv_.wait(lock, [&] { return closing_ || (!queued_.empty() && !directWriting_); });
        if (closing_) return;
        batch.swap(queued_);
        inFlight_ = batch.size();
      }
      const bool written = writeAll(batch);
      // A large reply's room goes back rather than waiting for the next one.
      if (batch.capacity() >= HeapTrim::kLargeBuffer) {
        std::string().swap(batch);
        HeapTrim::releaseFreePages();
      } else {
        batch.clear();
      }
      {
        std::lock_guard lock(queueMutex_);
        inFlight_ = 0;
        if (!written) closing_ = true;
      }
      if (!written) {
        shutdown();
        return;
      }
    }
  }

  // Writes what the socket takes without waiting; none on a failure.
  std::optional<size_t> sendNow(std::string_view bytes) {
    size_t written = 0;
    while (written < bytes.size()) {
      const ssize_t n =
          ::send(fd_, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        written += static_cast<size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        break;
      } else {
        return std::nullopt;
      }
    }
    return written;
  }

  // Writes every byte, waiting at most writeStall for each bit of progress.
  bool writeAll(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        bytes.remove_prefix(static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        pollfd p{fd_, POLLOUT, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(limits_.writeStall.count()));
        if (ready == 0) return false;
        if (ready < 0 && errno != EINTR) return false;
        continue;
      }
      return false;
    }
    return true;
  }

  const int fd_;
  const Limits limits_;
  const std::shared_ptr<Room> largeLines_;
  const std::shared_ptr<Room> flightRoom_;
  std::atomic<bool> shutDown_{false};
  std::unique_ptr<AgentSession> session_;

  std::mutex fdMutex_;
  bool fdOpen_ = true;

  std::mutex queueMutex_;
  std::condition_variable queueCv_;
  std::string queued_;          // whole lines, each with its line feed
  size_t inFlight_ = 0;         // bytes the writer took and has not finished writing
  bool closing_ = false;        // no more lines are queued or written
  bool directWriting_ = false;  // a sender is writing on its own thread
  bool closeWaiting_ = false;   // close() waits for the direct write to end
  std::thread writer_;
};

// ---- Server ----

CoreSocketServer::CoreSocketServer(Settings settings, RequestHandler& handler, EventHub& events)
    : settings_(std::move(settings)),
      largeLines_(
          std::make_shared<Room>(settings_.limits.largeLines * settings_.limits.maxPendingLine)) {
  session_.token = settings_.token;
  // A line's values may cost twice its longest bytes, which is room enough
  // for any request whose values are mostly text.
  session_.maxTreeBytes = 2 * settings_.limits.maxPendingLine;
  session_.appVersion = settings_.appVersion;
  session_.handler = &handler;
  session_.events = &events;
  if (!settings_.peerCheck) {
    settings_.peerCheck = [policy = settings_.peerPolicy](int fd) {
      return Integrity::accept(fd, policy);
    };
  }
  if (!settings_.startThread) {
    settings_.startThread = [](std::function<void()> body) { return std::thread(std::move(body)); };
  }
}

CoreSocketServer::~CoreSocketServer() {
  stop();
}

bool CoreSocketServer::listening() const {
  return state_.withLock([](const State& s) { return s.listenFd >= 0; });
}

size_t CoreSocketServer::connectionCount() const {
  return state_.withLock([](const State& s) { return s.clients.size(); });
}

size_t CoreSocketServer::TEST_largeLinesHeld() const {
  const size_t all = settings_.limits.largeLines * settings_.limits.maxPendingLine;
  return (all - largeLines_->free()) / settings_.limits.maxPendingLine;
}

void CoreSocketServer::start() {
  std::lock_guard lifecycle(lifecycle_);
  if (listening()) return;
  // Lines of many clients, each up to the line limit, are freed as soon as
  // they are answered; their pages must go back as soon.
  HeapTrim::keepLargeBlocksApart();
  // A previous start whose accept loop ended on its own.
  if (acceptThread_.joinable()) acceptThread_.join();

  const std::string path = settings_.socketPath.string();
  if (path.size() > kMaxSocketPath) throw ServerError::pathTooLong(path);

  // Before anything is touched: a live instance keeps its socket and its
  // discovery file.
  InstanceLock lock;
  try {
    if (settings_.takeInstanceLock)
      lock = InstanceLock::acquire(settings_.socketPath.parent_path());
  } catch (const AlreadyRunning&) {
    throw ServerError::alreadyRunning(settings_.socketPath.parent_path());
  } catch (const std::system_error& error) {
    throw ServerError::posix("lock", error.code().value());
  }

  ::unlink(path.c_str());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw ServerError::posix("socket", errno);
  // The socket file takes the socket's own mode when bind creates it, so it is
  // owner-only from the start without touching the process-wide umask.
  ::fchmod(fd, 0600);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    const int error = errno;
    ::close(fd);
    throw ServerError::posix("bind", error);
  }
  ::chmod(path.c_str(), 0600);
  if (::listen(fd, kBacklog) != 0) {
    const int error = errno;
    ::close(fd);
    ::unlink(path.c_str());
    throw ServerError::posix("listen", error);
  }
  state_.withLock([&](State& s) { s.listenFd = fd; });
  instanceLock_ = std::move(lock);
  acceptThread_ = std::thread([this, fd] { acceptLoop(fd); });
}

void CoreSocketServer::stop() {
  std::lock_guard lifecycle(lifecycle_);
  const int listenFd = state_.withLock([](State& s) { return std::exchange(s.listenFd, -1); });
  if (listenFd >= 0) {
    // Shutting the listening socket down makes the pending accept fail; it is
    // closed only once the accept thread is gone.
    ::shutdown(listenFd, SHUT_RDWR);
    if (acceptThread_.joinable()) acceptThread_.join();
    ::close(listenFd);
    ::unlink(settings_.socketPath.c_str());
  } else if (acceptThread_.joinable()) {
    acceptThread_.join();
  }

  auto [clients, finished] = state_.withLock([](State& s) {
    return std::make_pair(std::exchange(s.clients, {}), std::exchange(s.finished, {}));
  });
  for (auto& [id, client] : clients) client.connection->shutdown();
  for (auto& [id, client] : clients) {
    if (client.reader.joinable()) client.reader.join();
  }
  for (auto& thread : finished) {
    if (thread.joinable()) thread.join();
  }
  instanceLock_.release();
}

void CoreSocketServer::joinFinished() {
  auto finished = state_.withLock([](State& s) { return std::exchange(s.finished, {}); });
  for (auto& thread : finished) {
    if (thread.joinable()) thread.join();
  }
}

void CoreSocketServer::acceptLoop(int listenFd) {
  for (;;) {
    const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (isShortOfResources(errno)) {
        // Out of descriptors or memory for the moment: the waiting client is
        // taken once some are free again, instead of the socket going deaf
        // for the rest of the run. A stop waits at most one pause.
        std::this_thread::sleep_for(kResourcePause);
        continue;
      }
      return;  // the listening socket was shut down, or accepting failed for good
    }
    joinFinished();

    bool allowed = false;
    try {
      allowed = settings_.peerCheck(fd);
    } catch (const std::exception&) {
    }
    if (!allowed) {
      refuse(fd, AgentLines::peerRejected());
      if (settings_.onPeerRejected) settings_.onPeerRejected();
      continue;
    }
    if (!state_.withLock([](const State& s) { return s.listenFd >= 0; })) {
      ::close(fd);
      return;
    }
    serve(fd);
  }
}

void CoreSocketServer::serve(int fd) {
  // Each connection holds two threads, so their number is bounded. Only this
  // thread adds connections: the count cannot grow between check and insert.
  if (connectionCount() >= settings_.limits.maxConnections) {
    refuse(fd, AgentLines::tooManyConnections());
    return;
  }
  auto connection = std::make_shared<Connection>(fd, settings_.limits, largeLines_);
  // Threads are short when the process is short of memory or of tasks: the
  // client learns so instead of finding its connection closed without a word.
  try {
    connection->begin(session_, settings_.startThread);
  } catch (const std::system_error&) {
    connection->sendAlone(cannotServeLine());
    connection->close();
    return;
  }
  bool started = false;
  bool threadless = false;
  try {
    started = state_.withLock([&](State& s) {
      if (s.listenFd < 0) return false;  // stopped meanwhile
      const uint64_t id = s.nextId++;
      // Created under the lock, so the reader finds its entry when it ends.
      std::thread reader =
          settings_.startThread([this, id, connection] { readLoop(id, connection); });
      s.clients.emplace(id, Client{connection, std::move(reader)});
      return true;
    });
  } catch (const std::system_error&) {
    threadless = true;
  }
  if (threadless) connection->sendAlone(cannotServeLine());
  if (!started) connection->close();
}

void CoreSocketServer::readLoop(uint64_t id, const std::shared_ptr<Connection>& connection) {
  const Limits& limits = settings_.limits;
  std::string buffer(kReadBuffer, '\0');
  std::string pending;
  // The room among all clients held for the line being read, once it is
  // longer than a read, and when the whole line must have come.
  std::shared_ptr<const void> largeLine;
  std::chrono::steady_clock::time_point largeLineDue;
  const auto holdLargeLine = [&] {
    largeLine = connection->takeLargeLine();
    largeLineDue = std::chrono::steady_clock::now() + limits.largeLineDeadline;
    return largeLine != nullptr;
  };
  // After a refused line its remaining bytes are read and dropped; `skipped`
  // counts the refused line's bytes, which are held to the line limit too.
  bool skipping = false;
  size_t skipped = 0;
  struct Hold {
    std::shared_ptr<const void> largeLine;
    std::shared_ptr<const void> inFlight;
  };
  const auto refuseLine = [&](const std::string& reply) {
    connection->send(reply);
    skipped = pending.size();
    std::string().swap(pending);
    largeLine.reset();
    skipping = true;
  };
  // Takes what `bytes` holds of the refused line; false once the line is past
  // the limit.
  const auto skip = [&](std::string_view& bytes) {
    const size_t lf = bytes.find('\n');
    skipped += lf == std::string_view::npos ? bytes.size() : lf + 1;
    if (skipped > limits.maxPendingLine) return false;
    if (lf == std::string_view::npos) {
      bytes = {};
    } else {
      bytes.remove_prefix(lf + 1);
      skipping = false;
    }
    return true;
  };
  bool open = true;
  while (open) {
    if (largeLine) {
      // The room this line holds is shared: a sender that stalls gives it up,
      // and so does one whose line trickles in past its deadline.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(
          largeLineDue - std::chrono::steady_clock::now());
      if (left <= std::chrono::milliseconds::zero()) {
        refuseLine(unfinishedLine(pending, limits.largeLineDeadline));
        continue;
      }
      const auto wait = std::min(limits.largeLineStall, left);
      pollfd ready{connection->fd(), POLLIN, 0};
      const int n = ::poll(
          &ready, 1,
          static_cast<int>(std::min<int64_t>(wait.count(), std::numeric_limits<int>::max())));
      if (n < 0 && errno == EINTR) continue;
      if (n == 0) {
        // A wait cut short by the deadline ends above.
        if (wait < limits.largeLineStall) continue;
        refuseLine(stalledLine(pending, limits.largeLineStall));
        continue;
      }
    }
    const ssize_t n = ::read(connection->fd(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    std::string_view bytes(buffer.data(), static_cast<size_t>(n));
    if (skipping) {
      if (!skip(bytes)) break;
      if (skipping) continue;
    }
    // Only the new bytes can hold a line feed: what was pending had none.
    size_t search = pending.size();
    for (;;) {
      try {
        // Grown by doubling up to what the limit lets it hold, never past it.
        if (pending.size() + bytes.size() > pending.capacity()) {
          pending.reserve(std::min(std::max(2 * pending.capacity(), pending.size() + bytes.size()),
                                   limits.maxPendingLine + kReadBuffer));
        }
        pending.append(bytes);
        break;
      } catch (const std::bad_alloc&) {
        // The line that could not be held is refused; the lines after it in
        // this read are still read.
        refuseLine(
            AgentLines::outOfMemory(heldId(pending.empty() ? bytes : std::string_view(pending))));
        search = 0;
        if (!skip(bytes)) {
          open = false;
          break;
        }
        if (skipping) break;
      }
    }
    if (!open) break;
    if (skipping) continue;
    // A line and its line feed may together be at most the limit; past it the
    // client goes without a reply. Each line is measured alone, so what the
    // same read brings of the next line counts toward that line only.
    size_t start = 0;
    for (size_t end; (end = pending.find('\n', search)) != std::string::npos;
         start = search = end + 1) {
      if (end - start + 1 > limits.maxPendingLine) {
        open = false;
        break;
      }
      const std::string_view line(pending.data() + start, end - start);
      if (isBlank(line)) continue;
      if (!connection->session().authenticated() && line.size() >= limits.maxGreetingLine) {
        connection->send(greetingTooLong(limits.maxGreetingLine));
        continue;
      }
      if (line.size() >= kReadBuffer && !largeLine) {
        if (!holdLargeLine()) {
          if (connection->isShutDown()) {
            open = false;
            break;
          }
          connection->send(busyLine(line));
          continue;
        }
      }
      auto inFlight = connection->takeInFlight(line.size() + 1);
      if (!inFlight) {
        open = false;
        break;
      }
      std::shared_ptr<const void> hold;
      try {
        hold =
            std::make_shared<const Hold>(Hold{std::exchange(largeLine, {}), std::move(inFlight)});
      } catch (const std::bad_alloc&) {
        connection->send(AgentLines::outOfMemory(heldId(line)));
        continue;
      }
      connection->session().handle(line, std::move(hold));
    }
    if (!open) break;
    // What waits of the next line is already past the limit.
    if (pending.size() - start > limits.maxPendingLine) break;
    pending.erase(0, start);
    // The buffer grew to the largest line. Once that line is done the buffer
    // keeps only the room what still waits needs, and the pages the line and
    // its call held (a quick call runs here, in handle) go back.
    if (start > 0 && pending.capacity() >= HeapTrim::kLargeBuffer &&
        pending.size() < pending.capacity() / 4) {
      pending.shrink_to_fit();
      HeapTrim::releaseFreePages();
    }
    // What waits of the next line: before the greeting it may not grow past a
    // greeting's size; past a read's size it needs room among all clients.
    if (!connection->session().authenticated() && pending.size() >= limits.maxGreetingLine) {
      refuseLine(greetingTooLong(limits.maxGreetingLine));
    } else if (pending.size() >= kReadBuffer && !largeLine) {
      if (!holdLargeLine()) {
        if (connection->isShutDown()) break;
        refuseLine(busyLine(pending));
      }
    }
  }
  largeLine.reset();
  const bool large = pending.capacity() >= HeapTrim::kLargeBuffer;
  std::string().swap(pending);
  connection->close();
  if (large) HeapTrim::releaseFreePages();
  state_.withLock([&](State& s) {
    const auto it = s.clients.find(id);
    if (it == s.clients.end()) return;  // stop() took it and joins this thread itself
    s.finished.push_back(std::move(it->second.reader));
    s.clients.erase(it);
  });
}

}  // namespace larkwell
