#pragma once
// CoreSocketServer: the door through which agents reach the core. It listens on
// the owner-only Unix-domain socket "lw.sock" in the data folder, checks every
// peer (same user, see peer_check.h), and carries one JSON message per line in
// both directions; what a line means is AgentSession's business.
//
// Threads: one accept thread; per connection one reader thread (blocking reads;
// it hands each line to the session, whose handler may answer a quick call on
// it) and one writer thread that drains the connection's bounded outgoing queue.
// Replies and event pushes never wait: a line goes out at once when the socket
// takes it and nothing is queued before it, otherwise it joins the queue. So
// the thread that emits an event is never held up by a client; a connection
// whose queue overflows or whose writes make no progress for `writeStall` is
// dropped. Only a
// connection's reader closes its descriptor (after its writer has ended);
// other threads only shut it down, so no thread ever touches a descriptor
// number that the system may have handed out again. At most
// `Limits::maxConnections` clients are served at once; one more is sent a
// single refusal line and closed, and so is a client whose threads cannot be
// started.
//
// Memory: a client holds at most one line being read (up to maxPendingLine)
// and the lines of its requests still running (a line longer than
// maxBytesInFlight waits until none runs); a line longer than one read takes
// room from a budget of `largeLines` such lines shared by all clients, and
// waits for it, and gives it back when its sender stalls or when the whole line
// has not come by its deadline; before the greeting
// no line may pass a greeting's size. A refusal of a line not yet read carries
// the id its start names.
//
// start() first takes the data folder's InstanceLock (unless its owner already
// holds it) and holds it until stop().
// Accepting ends when the listening socket is shut down or fails for good; a
// process short of descriptors or memory pauses accepting and tries again.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/agents/agent_session.h"
#include "core/agents/instance_lock.h"
#include "core/agents/peer_check.h"
#include "core/contract/events.h"
#include "core/foundation/locked.h"

namespace larkwell {

// Why start() failed.
class ServerError : public std::runtime_error {
 public:
  enum class Kind { pathTooLong, posix, alreadyRunning };

  // "The socket path is too long: <path>"
  static ServerError pathTooLong(const std::string& path);
  // "<operation> failed: <strerror>"
  static ServerError posix(const std::string& operation, int error);
  // Another instance holds the data folder.
  static ServerError alreadyRunning(const std::filesystem::path& folder);

  Kind kind() const { return kind_; }
  // The operation of a posix error ("socket", "bind", "listen", "lock").
  const std::string& operation() const { return operation_; }
  int error() const { return error_; }

 private:
  ServerError(Kind kind, std::string text, std::string operation, int error)
      : std::runtime_error(std::move(text)),
        kind_(kind),
        operation_(std::move(operation)),
        error_(error) {}
  Kind kind_;
  std::string operation_;
  int error_ = 0;
};

// Thrown by InstanceLock::acquire.
class AlreadyRunning : public std::runtime_error {
 public:
  explicit AlreadyRunning(const std::filesystem::path& folder);
};

class CoreSocketServer {
 public:
  struct Limits {
    // Bytes that may wait to be framed after a read, line feeds included; a
    // client past it is dropped without a reply (so a line and its line feed
    // together are at most this long).
    size_t maxPendingLine = 16 * 1024 * 1024;
    // Connections served at once; the next is refused with one line.
    size_t maxConnections = 64;
    // Bytes waiting to be written to one client. A line is queued while less
    // than this waits; past it the client is dropped.
    size_t maxQueuedBytes = 16 * 1024 * 1024;
    // How long a write may make no progress before the client is dropped.
    std::chrono::milliseconds writeStall = std::chrono::seconds(30);
    // The longest line read before the greeting, line feed included; a longer
    // one is answered unauthorized unread, and the connection goes on.
    size_t maxGreetingLine = 64 * 1024;
    // The budget of all clients together: how many lines longer than a read
    // (64 KiB) the core holds at once, each from its first bytes until its
    // request is done. Such a line costs at most a small multiple of
    // maxPendingLine (its bytes, "params" as text and as values). A line waits
    // for room for at most largeLineWait, then it is refused with an error and
    // the connection goes on.
    size_t largeLines = 4;
    std::chrono::milliseconds largeLineWait = std::chrono::seconds(30);
    // How long a line that holds room in that budget may go without a byte:
    // then its room goes back, its client is told, and the rest of the line is
    // dropped. A third of largeLineWait, so a line waiting behind stalled ones
    // gets their room before its own wait ends, on a loaded machine too; a
    // sender on this machine that writes nothing for so long has stopped.
    std::chrono::milliseconds largeLineStall = std::chrono::seconds(10);
    // How long a line that holds room in that budget may take to come whole,
    // however steadily its bytes trickle in: then it is refused as a stalled
    // one is. Two thirds of largeLineWait, so a line waiting behind lines that
    // trickle still gets their room before its own wait ends; a sender on this
    // machine writes a whole line of the largest size in well under a second.
    std::chrono::milliseconds largeLineDeadline = std::chrono::seconds(20);
    // Bytes of lines of one client whose requests are still running; the next
    // line waits for them (a longer line waits until none runs).
    size_t maxBytesInFlight = 64 * 1024;
  };

  struct Settings {
    std::filesystem::path socketPath;  // "lw.sock" in the data folder
    std::string token;                 // the install token of the greeting
    std::string appVersion;            // reported in the greeting's reply
    PeerPolicy peerPolicy = PeerPolicy::sameUser();
    // Called on the accept thread for every refused peer.
    std::function<void()> onPeerRejected;
    Limits limits;
    // Decides whether the peer of an accepted descriptor is served; by default
    // Integrity::accept with peerPolicy.
    std::function<bool(int fd)> peerCheck;
    // Whether start() takes the data folder's InstanceLock. An owner that took
    // the lock itself, before building anything (the runtime does), sets it
    // false: a second lock in the same process would be refused.
    bool takeInstanceLock = true;
    // Starts each connection's threads (its reader and its writer); by default
    // a plain std::thread. Throws std::system_error when none can be started.
    std::function<std::thread(std::function<void()>)> startThread;
  };

  // Does no I/O. `handler` and `events` must outlive the server.
  CoreSocketServer(Settings settings, RequestHandler& handler, EventHub& events);
  // Stops the server.
  ~CoreSocketServer();
  CoreSocketServer(const CoreSocketServer&) = delete;
  CoreSocketServer& operator=(const CoreSocketServer&) = delete;

  // Takes the instance lock, creates the socket file (mode 0600 from its
  // creation) and starts accepting. Throws ServerError; a failed start holds
  // nothing. Starting a running server does nothing.
  void start();
  // Stops accepting, removes the socket file, drops every connection and waits
  // for the server's threads; then gives the instance lock up. Idempotent.
  void stop();

  const std::filesystem::path& socketPath() const { return settings_.socketPath; }
  const Limits& limits() const { return settings_.limits; }
  bool listening() const;
  // Connections accepted and not yet closed.
  size_t connectionCount() const;
  // Test seam: how many lines hold room in the budget of large lines now.
  size_t TEST_largeLinesHeld() const;

  class Connection;
  class Room;

 private:
  struct Client {
    std::shared_ptr<Connection> connection;
    std::thread reader;
  };
  struct State {
    int listenFd = -1;
    uint64_t nextId = 1;
    std::map<uint64_t, Client> clients;
    // Reader threads that have finished and wait to be joined.
    std::vector<std::thread> finished;
  };

  void acceptLoop(int listenFd);
  void serve(int fd);
  void readLoop(uint64_t id, const std::shared_ptr<Connection>& connection);
  void joinFinished();

  Settings settings_;
  SessionSettings session_;
  std::shared_ptr<Room> largeLines_;
  Locked<State> state_;
  std::mutex lifecycle_;  // serialises start and stop
  std::thread acceptThread_;
  InstanceLock instanceLock_;
};

}  // namespace larkwell
