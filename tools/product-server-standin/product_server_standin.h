#pragma once
// The stand-in product server for tests: a small HTTP/1.1 server on 127.0.0.1
// that answers the feedback upload ("/v1/feedback") and the adapter feed
// ("/v1/adapters/feed") with scripted statuses and bodies, and any other path
// it was given a script for (for example a download). It records every request
// it receives, so a test can check what the client sent.
//
// A test creates one, which binds a free loopback port and serves on its own
// thread until it is destroyed. Each connection carries one request and is
// closed after the reply. Without a script, the feedback upload answers 200
// with {"outcome":"sent","reference":"fb_standin"}, the adapter feed answers 200
// with {"outcome":"ok"}, and any other path answers 404 with a JSON "message".

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace larkwell::testing {

class ProductServerStandin {
 public:
  struct Reply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;  // further headers
    // Close the connection after reading the request, without any reply.
    bool hangUp = false;
  };

  struct Received {
    std::string method;
    std::string path;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
  };

  // Binds 127.0.0.1 on a port the system chooses and starts serving. Throws
  // std::system_error when the socket cannot be set up.
  ProductServerStandin();
  ~ProductServerStandin();
  ProductServerStandin(const ProductServerStandin&) = delete;
  ProductServerStandin& operator=(const ProductServerStandin&) = delete;

  uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>"
  std::string baseUrl() const;

  // The replies for a path, used in turn; the last one repeats.
  void script(const std::string& path, std::vector<Reply> replies);
  // Every request received so far, in order of arrival.
  std::vector<Received> received() const;
  // Waits until at least `count` requests have arrived, at most `patience`;
  // false when they did not.
  bool waitForRequests(size_t count, std::chrono::milliseconds patience) const;

  // A loopback port on which nothing listens (it was free a moment ago), for
  // tests of a refused connection.
  static uint16_t closedPort();

 private:
  void serve();
  void answer(int connection);
  Reply replyFor(const std::string& path);

  int listener_ = -1;
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  uint16_t port_ = 0;
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::map<std::string, std::vector<Reply>> scripts_;
  std::map<std::string, size_t> served_;
  std::vector<Received> received_;
  std::thread thread_;
};

}  // namespace larkwell::testing
