// Round trips through the agent socket next to their rival, a bare Unix-socket
// echo that answers the same request line with the same reply bytes:
// - "system.status" through the real dispatcher and service (a greeted session,
//   the reply re-written in the socket's form), and the same transport and
//   session with a handler that answers at once, to show what the dispatcher
//   and the service add;
// - "posts.list" over a store of 10,000 posts (the first 500 come back), and
//   the same call on the dispatcher without the socket;
// - the memory one "drafts.list" over 100,000 drafts takes: the host's peak
//   resident size while it answers, less its resident size before the call,
//   beside the reply line's size. Goal: the counter riseToReply stays at or
//   below 3 (the reply is encoded once, post by post, into the line the socket
//   writes).

#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/agents/socket_test_support.h"
#include "core/foundation/unique_fd.h"

namespace larkwell {
namespace {

constexpr std::string_view kStatusRequest = R"({"jsonrpc":"2.0","id":1,"method":"system.status"})";
constexpr std::string_view kListRequest = R"({"jsonrpc":"2.0","id":1,"method":"posts.list"})";
constexpr int kStoredPosts = 10'000;

UniqueFd connectTo(const std::filesystem::path& socketPath) {
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.string().size());
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    throw std::runtime_error("connect failed");
  }
  return fd;
}

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) throw std::runtime_error("send failed");
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// Reads one line into `line` (without its line feed), keeping what follows.
void readLine(int fd, std::string& pending, std::string& line) {
  char chunk[65536];
  size_t searched = 0;
  for (;;) {
    const auto lf = pending.find('\n', searched);
    if (lf != std::string::npos) {
      line.assign(pending, 0, lf);
      pending.erase(0, lf + 1);
      return;
    }
    searched = pending.size();
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) throw std::runtime_error("connection closed");
    pending.append(chunk, static_cast<size_t>(n));
  }
}

// A greeted client of a served service.
class Client {
 public:
  explicit Client(const std::filesystem::path& socketPath) : fd_(connectTo(socketPath)) {
    std::string line;
    call(testing::helloLine(), line);
  }
  void call(std::string_view request, std::string& reply) {
    writeAll(fd_.get(), std::string(request) + "\n");
    readLine(fd_.get(), pending_, reply);
  }

 private:
  UniqueFd fd_;
  std::string pending_;
};

// The service with one account and `posts` drafts of it, served on its socket.
std::unique_ptr<testing::ServedService> served(int posts) {
  auto s = std::make_unique<testing::ServedService>();
  const Account account = s->addAccount(Network::x, "maker");
  s->db.write([&](WriteTx& tx) {
    for (int i = 0; i < posts; ++i) {
      Post p;
      p.id = Ids::make("post");
      p.text = "Draft number " + std::to_string(i) + ", see https://larkwell.app/blog";
      p.status = PostStatus::draft;
      p.createdAt = s->clock.now() + std::chrono::seconds(i);
      p.updatedAt = p.createdAt;
      PostTarget t;
      t.id = Ids::make("tgt");
      t.accountId = account.id;
      t.network = account.network;
      t.status = TargetStatus::pending;
      p.targets.push_back(std::move(t));
      Docs::save(tx, p);
    }
  });
  s->startServer();
  return s;
}

testing::ServedService& emptyService() {
  static const auto service = served(0);
  return *service;
}
testing::ServedService& fullService() {
  static const auto service = served(kStoredPosts);
  return *service;
}

// The reply the served service gives to `request`.
std::string replyOf(testing::ServedService& service, std::string_view request) {
  Client client(service.settings.socketPath);
  std::string reply;
  client.call(request, reply);
  return reply;
}

void socketRoundTrips(benchmark::State& state, testing::ServedService& service,
                      std::string_view request) {
  Client client(service.settings.socketPath);
  std::string reply;
  for (auto _ : state) {
    client.call(request, reply);
    benchmark::DoNotOptimize(reply);
  }
  state.counters["replyBytes"] = static_cast<double>(reply.size());
}

// The rival: one thread that answers every line with `reply` and a line feed.
void echoRoundTrips(benchmark::State& state, std::string_view request, const std::string& reply) {
  testing::TempDir folder;
  const auto path = folder / "echo.sock";
  UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.string().size());
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(listener.get(), 1) != 0) {
    state.SkipWithError("bind failed");
    return;
  }
  const std::string replyLine = reply + "\n";
  std::thread echo([&] {
    UniqueFd peer(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    std::string pending, line;
    try {
      for (;;) {
        readLine(peer.get(), pending, line);
        writeAll(peer.get(), replyLine);
      }
    } catch (const std::exception&) {
    }
  });
  {
    UniqueFd client = connectTo(path);
    const std::string requestLine = std::string(request) + "\n";
    std::string pending, line;
    for (auto _ : state) {
      writeAll(client.get(), requestLine);
      readLine(client.get(), pending, line);
      benchmark::DoNotOptimize(line);
    }
    state.counters["replyBytes"] = static_cast<double>(line.size());
  }
  echo.join();
}

void BM_EchoSystemStatus(benchmark::State& state) {
  echoRoundTrips(state, kStatusRequest, replyOf(emptyService(), kStatusRequest));
}
BENCHMARK(BM_EchoSystemStatus)->UseRealTime();

void BM_SocketSystemStatus(benchmark::State& state) {
  socketRoundTrips(state, emptyService(), kStatusRequest);
}
BENCHMARK(BM_SocketSystemStatus)->UseRealTime();

// The same call without the socket: what the service itself takes.
void BM_DispatcherSystemStatus(benchmark::State& state) {
  const CoreDispatcher& dispatcher = emptyService().handler.dispatcher();
  for (auto _ : state) {
    std::string result = dispatcher.call("system.status", std::nullopt);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_DispatcherSystemStatus)->UseRealTime();

// The transport and the session with a handler that answers at once with the
// same result: what the socket costs without the dispatcher and the service.
class ReadyAnswer final : public RequestHandler {
 public:
  explicit ReadyAnswer(std::string json) : json_(std::move(json)) {}
  void handle(AgentRequest, Reply reply) override { reply(EncodedResult{json_}); }

 private:
  std::string json_;
};

void BM_SocketSystemStatusSessionOnly(benchmark::State& state) {
  testing::ServedService& service = emptyService();
  ReadyAnswer handler(JSONCoding::encode(service.service->systemStatus()));
  testing::TempDir folder;
  CoreSocketServer::Settings settings = service.settings;
  settings.socketPath = folder / "lw.sock";
  CoreSocketServer server(settings, handler, service.hub);
  server.start();
  Client client(settings.socketPath);
  std::string reply;
  for (auto _ : state) {
    client.call(kStatusRequest, reply);
    benchmark::DoNotOptimize(reply);
  }
  state.counters["replyBytes"] = static_cast<double>(reply.size());
}
BENCHMARK(BM_SocketSystemStatusSessionOnly)->UseRealTime();

void BM_EchoPostsList10k(benchmark::State& state) {
  echoRoundTrips(state, kListRequest, replyOf(fullService(), kListRequest));
}
BENCHMARK(BM_EchoPostsList10k)->UseRealTime();

void BM_SocketPostsList10k(benchmark::State& state) {
  socketRoundTrips(state, fullService(), kListRequest);
}
BENCHMARK(BM_SocketPostsList10k)->UseRealTime();

// The same call without the socket.
void BM_DispatcherPostsList10k(benchmark::State& state) {
  const CoreDispatcher& dispatcher = fullService().handler.dispatcher();
  for (auto _ : state) {
    std::string result = dispatcher.call("posts.list", std::nullopt);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_DispatcherPostsList10k)->UseRealTime();

// ---- drafts.list over 100,000 drafts: the host's memory ----

// VmRSS and VmHWM (the peak since the last reset) of this process, in bytes.
std::pair<double, double> residentAndPeak() {
  std::ifstream status("/proc/self/status");
  double rss = 0, peak = 0;
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) rss = std::stod(line.substr(6)) * 1024;
    if (line.rfind("VmHWM:", 0) == 0) peak = std::stod(line.substr(6)) * 1024;
  }
  return {rss, peak};
}

// The host and the client share this process; the client reads the reply in
// small pieces and keeps none of it, so the rise is the host's.
void BM_SocketDraftsList100kMemory(benchmark::State& state) {
  const auto service = served(100'000);
  const UniqueFd fd = connectTo(service->settings.socketPath);
  std::string pending, line;
  writeAll(fd.get(), std::string(testing::helloLine()) + "\n");
  readLine(fd.get(), pending, line);
  const std::string request = R"({"jsonrpc":"2.0","id":1,"method":"drafts.list"})"
                              "\n";
  for (auto _ : state) {
    // Freed memory goes back first, and the peak starts from the present size.
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const double before = residentAndPeak().first;
    // The kernel's peak (VmHWM) beside a sampled one: the resident size read
    // every millisecond while the call runs.
    std::atomic<bool> answered{false};
    std::atomic<double> sampled{before};
    std::thread sampler([&] {
      while (!answered.load()) {
        sampled.store(std::max(sampled.load(), residentAndPeak().first));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    writeAll(fd.get(), request);
    double replyBytes = 0;
    char chunk[65536];
    for (bool done = false; !done;) {
      const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
      if (n <= 0) {
        state.SkipWithError("connection closed");
        return;
      }
      done = std::memchr(chunk, '\n', static_cast<size_t>(n)) != nullptr;
      replyBytes += static_cast<double>(n);
    }
    answered.store(true);
    sampler.join();
    const double rise = residentAndPeak().second - before;
    state.counters["replyBytes"] = replyBytes;
    state.counters["peakRiseBytes"] = rise;
    state.counters["riseToReply"] = rise / replyBytes;
    state.counters["sampledRiseToReply"] = (sampled.load() - before) / replyBytes;
  }
}
BENCHMARK(BM_SocketDraftsList100kMemory)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace larkwell
