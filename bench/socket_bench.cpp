// A "system.status" round trip through the agent socket (greeted session,
// dispatch on the worker pool, reply re-written in the socket's form) next to a
// bare Unix-socket echo that answers the same request with the same reply bytes.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/agents/socket_server.h"
#include "core/foundation/executors.h"
#include "core/foundation/unique_fd.h"

namespace larkwell {
namespace {

constexpr std::string_view kToken = "0123456789abcdef0123456789abcdef";
constexpr std::string_view kRequest = R"({"jsonrpc":"2.0","id":1,"method":"system.status"})"
                                      "\n";
// A system.status-sized result.
constexpr std::string_view kResult =
    R"({"accounts":3,"appVersion":"1.4.0","dataFolder":"/home/user/.local/share/larkwell","engine":{"pid":4242,"state":"running","version":"6.1.0"},"pendingApprovals":2,"scheduled":17,"startedAt":"2026-12-16T09:30:00.000Z"})";

struct TempFolder {
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lw-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path = pattern;
  }
  ~TempFolder() { std::filesystem::remove_all(path); }
  std::filesystem::path path;
};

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
  char chunk[4096];
  for (;;) {
    const auto lf = pending.find('\n');
    if (lf != std::string::npos) {
      line.assign(pending, 0, lf);
      pending.erase(0, lf + 1);
      return;
    }
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) throw std::runtime_error("connection closed");
    pending.append(chunk, static_cast<size_t>(n));
  }
}

// Answers on the reader thread: the transport and the session without the hop
// to the worker pool, to show what that hop costs.
class InlineHandler final : public RequestHandler {
 public:
  void handle(AgentRequest, Reply reply) override { reply(std::string(kResult)); }
};

void roundTrips(benchmark::State& state, RequestHandler& handler, EventHub& events) {
  TempFolder folder;
  CoreSocketServer::Settings settings;
  settings.socketPath = folder.path / "lw.sock";
  settings.token = std::string(kToken);
  settings.appVersion = "1.4.0";
  CoreSocketServer server(settings, handler, events);
  server.start();

  UniqueFd client = connectTo(settings.socketPath);
  std::string pending, line;
  writeAll(client.get(), R"({"jsonrpc":"2.0","id":0,"method":"session.hello","params":{"token":")" +
                             std::string(kToken) + R"(","client":"bench"}})" + "\n");
  readLine(client.get(), pending, line);
  for (auto _ : state) {
    writeAll(client.get(), kRequest);
    readLine(client.get(), pending, line);
    benchmark::DoNotOptimize(line);
  }
  state.counters["replyBytes"] = static_cast<double>(line.size());
}

void BM_SocketSystemStatus(benchmark::State& state) {
  WorkerPool pool(2);
  EventHub events;
  ExecutorRequestHandler handler(pool, [](const AgentRequest&) { return std::string(kResult); });
  roundTrips(state, handler, events);
}
BENCHMARK(BM_SocketSystemStatus)->UseRealTime();

void BM_SocketSystemStatusInlineHandler(benchmark::State& state) {
  EventHub events;
  InlineHandler handler;
  roundTrips(state, handler, events);
}
BENCHMARK(BM_SocketSystemStatusInlineHandler)->UseRealTime();

// The rival: one thread that answers every line with the socket's reply bytes.
void BM_BareUnixSocketEcho(benchmark::State& state) {
  TempFolder folder;
  const auto path = folder.path / "echo.sock";
  UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.string().size());
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(listener.get(), 1) != 0) {
    state.SkipWithError("bind failed");
    return;
  }
  const std::string reply =
      R"({"id":1,"jsonrpc":"2.0","result":{"accounts":3,"appVersion":"1.4.0","dataFolder":"\/home\/user\/.local\/share\/larkwell","engine":{"pid":4242,"state":"running","version":"6.1.0"},"pendingApprovals":2,"scheduled":17,"startedAt":"2026-12-16T09:30:00.000Z"}})"
      "\n";
  std::thread echo([&] {
    UniqueFd peer(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    std::string pending, line;
    try {
      for (;;) {
        readLine(peer.get(), pending, line);
        writeAll(peer.get(), reply);
      }
    } catch (const std::exception&) {
    }
  });

  {
    UniqueFd client = connectTo(path);
    std::string pending, line;
    for (auto _ : state) {
      writeAll(client.get(), kRequest);
      readLine(client.get(), pending, line);
      benchmark::DoNotOptimize(line);
    }
    state.counters["replyBytes"] = static_cast<double>(line.size());
  }
  echo.join();
}
BENCHMARK(BM_BareUnixSocketEcho)->UseRealTime();

}  // namespace
}  // namespace larkwell
