#pragma once
// Helpers of the agent socket's tests and benchmark: a client (raw bytes out,
// whole lines in, with deadlines so a missing line fails the test instead of
// hanging it), the greeting lines, counters of this process's descriptors and
// threads, and ServedService, a socket server over the real dispatcher and a
// ServiceFixture's service.

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "core/agents/dispatch_handler.h"
#include "core/agents/socket_server.h"
#include "core/foundation/unique_fd.h"
#include "core/service/service_test_support.h"

namespace larkwell::testing {

class TestClient {
 public:
  explicit TestClient(const std::filesystem::path& socketPath) {
    fd_.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd_) throw std::runtime_error("socket failed");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = socketPath.string();
    std::memcpy(address.sun_path, path.data(), path.size());
    if (::connect(fd_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
      throw std::runtime_error(std::string("connect failed: ") + std::strerror(errno));
    }
  }

  int fd() const { return fd_.get(); }

  // Writes the bytes as they are (no line feed added).
  void write(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n < 0) {
        if (errno == EINTR) continue;
        throw std::runtime_error(std::string("send failed: ") + std::strerror(errno));
      }
      bytes.remove_prefix(static_cast<size_t>(n));
    }
  }
  void sendLine(std::string_view line) { write(std::string(line) + "\n"); }

  // The next line without its line feed; none at end of file or after `timeout`.
  std::optional<std::string> readLine(
      std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const auto lf = buffer_.find('\n');
      if (lf != std::string::npos) {
        std::string line = buffer_.substr(0, lf);
        buffer_.erase(0, lf + 1);
        return line;
      }
      if (eof_ || !fill(deadline)) return std::nullopt;
    }
  }

  // True when the server closed the connection before `timeout`; lines still
  // buffered are skipped.
  bool waitForEof(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!eof_) {
      buffer_.clear();
      if (!fill(deadline)) return eof_;
    }
    return true;
  }

  // Whether no byte arrives within `quiet`.
  bool silentFor(std::chrono::milliseconds quiet) {
    if (!buffer_.empty()) return false;
    pollfd p{fd_.get(), POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(quiet.count())) == 0;
  }

  void close() { fd_.reset(); }

 private:
  // Reads once; false on timeout.
  bool fill(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd_.get(), POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char chunk[65536];
    const ssize_t n = ::read(fd_.get(), chunk, sizeof chunk);
    if (n <= 0) {
      eof_ = true;
      return true;
    }
    buffer_.append(chunk, static_cast<size_t>(n));
    return true;
  }

  UniqueFd fd_;
  std::string buffer_;
  bool eof_ = false;
};

// The install token every test server uses, and greetings that present it.
inline constexpr std::string_view kTestToken = "0123456789abcdef";
inline std::string helloLine(bool subscribe = false, std::string_view client = "test") {
  return R"({"jsonrpc":"2.0","id":"h","method":"session.hello","params":{"token":")" +
         std::string(kTestToken) + R"(","client":")" + std::string(client) + "\"" +
         (subscribe ? R"(,"subscribe":true)" : "") + "}}";
}
// The greeting's reply of a server with this version.
inline std::string helloReply(std::string_view appVersion) {
  return R"({"id":"h","jsonrpc":"2.0","result":{"apiVersion":1,"appVersion":")" +
         std::string(appVersion) + R"("}})";
}

// Polls `pred` until it holds; false when it still does not after `timeout`.
template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Entries of a /proc folder, without "." and "..".
inline size_t countEntries(const char* folder) {
  size_t n = 0;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder), ::closedir);
  if (!dir) return 0;
  while (auto* entry = ::readdir(dir.get())) {
    if (entry->d_name[0] != '.') ++n;
  }
  return n;
}
// The process's live threads and open descriptors.
inline size_t threadCount() {
  return countEntries("/proc/self/task");
}
inline size_t fdCount() {
  return countEntries("/proc/self/fd");
}

// A folder whose files live in memory when the system has one (/dev/shm), for a
// store that takes thousands of commits without waiting on the disk's syncs.
inline std::filesystem::path memoryBackedFolder() {
  std::error_code ec;
  if (std::filesystem::is_directory("/dev/shm", ec)) return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

// A CoreSocketServer on "lw.sock" in the fixture's folder, serving the
// fixture's service through the real dispatcher (agent exposure) and pushing
// the fixture's hub's events. Not started: a test may adjust `settings` first.
class ServedService : public ServiceFixture {
 public:
  ServedService() : ServedService(std::filesystem::temp_directory_path()) {}
  explicit ServedService(const std::filesystem::path& parent) : ServiceFixture(parent) {
    settings.socketPath = dir.path() / "lw.sock";
    settings.token = std::string(kTestToken);
    settings.appVersion = kAppVersion;
  }
  CoreSocketServer& startServer() {
    server = std::make_unique<CoreSocketServer>(settings, handler, hub);
    server->start();
    return *server;
  }

  // A connected client that has greeted (and, with `subscribe`, asked for
  // events); none when the greeting's reply was not the expected one.
  std::unique_ptr<TestClient> greetedClient(bool subscribe = false) {
    auto client = std::make_unique<TestClient>(settings.socketPath);
    client->sendLine(helloLine(subscribe));
    if (client->readLine() != helloReply(kAppVersion)) return nullptr;
    return client;
  }

  static constexpr std::string_view kAppVersion = "1.2.3";
  DispatchRequestHandler handler{CoreDispatcher(*service, CoreDispatcher::Exposure::agent)};
  CoreSocketServer::Settings settings;
  // Last, so that it stops before the handler goes.
  std::unique_ptr<CoreSocketServer> server;
};

}  // namespace larkwell::testing
