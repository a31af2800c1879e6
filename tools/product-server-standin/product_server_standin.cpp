#include "tools/product-server-standin/product_server_standin.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <string_view>
#include <system_error>

namespace larkwell::testing {

namespace {

[[noreturn]] void fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// A loopback listening socket on a port the system chooses.
int bindLoopback(uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) fail("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    fail("bind");
  }
  port = ntohs(address.sin_port);
  return fd;
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return std::string(text);
}

std::string_view reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 302:
      return "Found";
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

void sendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

ProductServerStandin::Reply jsonReply(int status, std::string body) {
  ProductServerStandin::Reply reply;
  reply.status = status;
  reply.body = std::move(body);
  return reply;
}

}  // namespace

ProductServerStandin::ProductServerStandin() {
  listener_ = bindLoopback(port_);
  if (::listen(listener_, 16) != 0) {
    ::close(listener_);
    fail("listen");
  }
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
    ::close(listener_);
    fail("pipe2");
  }
  wakeRead_ = pipeEnds[0];
  wakeWrite_ = pipeEnds[1];
  thread_ = std::thread([this] { serve(); });
}

ProductServerStandin::~ProductServerStandin() {
  const char stop = 'x';
  (void)!::write(wakeWrite_, &stop, 1);
  thread_.join();
  ::close(listener_);
  ::close(wakeRead_);
  ::close(wakeWrite_);
}

std::string ProductServerStandin::baseUrl() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

void ProductServerStandin::script(const std::string& path, std::vector<Reply> replies) {
  std::lock_guard lock(mutex_);
  scripts_[path] = std::move(replies);
  served_[path] = 0;
}

std::vector<ProductServerStandin::Received> ProductServerStandin::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

bool ProductServerStandin::waitForRequests(size_t count, std::chrono::milliseconds patience) const {
  std::unique_lock lock(mutex_);
  return arrived_.wait_for(lock, patience, [&] { return received_.size() >= count; });
}

uint16_t ProductServerStandin::closedPort() {
  uint16_t port = 0;
  ::close(bindLoopback(port));
  return port;
}

ProductServerStandin::Reply ProductServerStandin::replyFor(const std::string& path) {
  std::lock_guard lock(mutex_);
  const auto it = scripts_.find(path);
  if (it != scripts_.end() && !it->second.empty()) {
    size_t& turn = served_[path];
    const Reply reply = it->second[std::min(turn, it->second.size() - 1)];
    ++turn;
    return reply;
  }
  if (path == "/v1/feedback")
    return jsonReply(200, R"({"outcome":"sent","reference":"fb_standin"})");
  if (path == "/v1/adapters/feed") return jsonReply(200, R"({"outcome":"ok"})");
  return jsonReply(404, R"({"message":"No such route."})");
}

void ProductServerStandin::serve() {
  for (;;) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    answer(connection);
    ::close(connection);
  }
}

void ProductServerStandin::answer(int connection) {
  // A client that stops sending must not hold the server for ever.
  timeval limit{5, 0};
  ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);

  std::string data;
  char buffer[4096];
  size_t headerEnd = std::string::npos;
  while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
    const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data.append(buffer, static_cast<size_t>(n));
  }

  Received request;
  std::string_view head(data.data(), headerEnd);
  const size_t lineEnd = head.find("\r\n");
  const std::string_view requestLine = head.substr(0, lineEnd);
  const size_t firstSpace = requestLine.find(' ');
  const size_t secondSpace = requestLine.find(' ', firstSpace + 1);
  if (firstSpace == std::string_view::npos || secondSpace == std::string_view::npos) return;
  request.method = std::string(requestLine.substr(0, firstSpace));
  request.path = std::string(requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1));
  size_t position = lineEnd == std::string_view::npos ? head.size() : lineEnd + 2;
  while (position < head.size()) {
    size_t next = head.find("\r\n", position);
    if (next == std::string_view::npos) next = head.size();
    const std::string_view line = head.substr(position, next - position);
    const size_t colon = line.find(':');
    if (colon != std::string_view::npos)
      request.headers[lower(std::string(line.substr(0, colon)))] = trim(line.substr(colon + 1));
    position = next + 2;
  }

  size_t contentLength = 0;
  if (const auto it = request.headers.find("content-length"); it != request.headers.end()) {
    const auto& text = it->second;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), contentLength);
    if (error != std::errc() || end != text.data() + text.size()) return;
  }
  request.body = data.substr(headerEnd + 4);
  while (request.body.size() < contentLength) {
    const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    request.body.append(buffer, static_cast<size_t>(n));
  }

  const Reply reply = replyFor(request.path);
  {
    std::lock_guard lock(mutex_);
    received_.push_back(request);
  }
  arrived_.notify_all();
  if (reply.hangUp) return;

  std::string out =
      "HTTP/1.1 " + std::to_string(reply.status) + " " + std::string(reason(reply.status)) + "\r\n";
  if (!reply.contentType.empty()) out += "Content-Type: " + reply.contentType + "\r\n";
  for (const auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
  out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
  out += "Connection: close\r\n\r\n";
  out += reply.body;
  sendAll(connection, out);
}

}  // namespace larkwell::testing
