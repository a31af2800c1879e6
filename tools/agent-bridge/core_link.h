#pragma once
// CoreLink: the agent bridge's connection to the core's socket.
//
// The core publishes its socket's path and the install token in the discovery
// file ("core-api.json" in the data folder) while it runs. The link reads that
// file whenever it opens a connection, greets the socket with the token
// ("session.hello") and then sends each call as one JSON-RPC request line; a
// reader thread hands every reply to the call waiting for its id, so calls may
// run at once.
//
// When the core quits or restarts, the connection breaks: the next call opens a
// new one, reading the discovery file again (a restarted core has a new socket
// and may have a new token). A call whose request could not be written is sent
// once more on the new connection; a call already sent is never repeated, since
// the core may have carried it out.
//
// Nothing waits without a limit: connecting, the greeting and every reply have
// deadlines, and a core that is not running fails a call at once with a message
// that tells the user what to do.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/foundation/locked.h"
#include "tools/agent-bridge/mcp_server.h"

namespace larkwell {

class CoreLink final : public CoreCaller {
 public:
  struct Timing {
    std::chrono::milliseconds connect = std::chrono::seconds(2);
    std::chrono::milliseconds greeting = std::chrono::seconds(5);
    // The longest a method may take; calls that wait on the browser engine or
    // the network take seconds, never minutes.
    std::chrono::milliseconds reply = std::chrono::seconds(120);
  };

  // The texts of the link's own failures.
  static CoreCallFailure notRunning();
  static CoreCallFailure notAnswering();
  static CoreCallFailure noReply(std::string_view method, std::chrono::milliseconds waited);
  static CoreCallFailure connectionLost(std::string_view method);

  CoreLink(std::filesystem::path discoveryFile, std::string clientName, Timing timing);
  // Closes the connection and waits for its reader.
  ~CoreLink() override;
  CoreLink(const CoreLink&) = delete;
  CoreLink& operator=(const CoreLink&) = delete;

  CoreCallOutcome call(std::string_view method, const std::optional<Json>& params) override;

  // Opens a connection unless one is open; answers why that failed, if it did.
  std::optional<CoreCallFailure> connect();

  class Session;

 private:
  // The open connection, opening one when there is none or it broke.
  std::shared_ptr<Session> session(std::optional<CoreCallFailure>& failure);

  const std::filesystem::path discoveryFile_;
  const std::string clientName_;
  const Timing timing_;
  std::atomic<int64_t> nextId_{1};
  std::mutex opening_;  // one connection is opened at a time
  Locked<std::shared_ptr<Session>> session_;
};

}  // namespace larkwell
