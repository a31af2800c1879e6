// larkwell-mcp: the agent bridge. A coding agent starts it as a Model Context
// Protocol server and talks to it over standard input and output, one JSON-RPC
// message per line; the bridge relays each tool call to the core's socket,
// which it finds through the discovery file in the data folder (LW_DATA_DIR, or
// the XDG data folder's "larkwell").

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <mutex>
#include <string>
#include <string_view>

#include "core/foundation/app_paths.h"
#include "tools/agent-bridge/core_link.h"
#include "tools/agent-bridge/mcp_server.h"

#ifndef LW_BRIDGE_VERSION
#define LW_BRIDGE_VERSION "0.0.0"
#endif

namespace {

// A message line may be this long; a longer one is dropped whole.
constexpr size_t kMaxLine = 16 * 1024 * 1024;

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

int main() {
  using namespace larkwell;
  // An agent that goes away must not end the bridge in the middle of a write.
  std::signal(SIGPIPE, SIG_IGN);

  const auto paths = AppPaths::resolve(AppPaths::processEnvironment());
  CoreLink core(paths.coreAPIInfo(), "larkwell-mcp", CoreLink::Timing{});
  // Reads the discovery file now; a core that is not running is reported to
  // each call instead.
  (void)core.connect();

  std::mutex writing;
  McpServer server(
      core,
      [&](const std::string& message) {
        std::lock_guard lock(writing);
        (void)writeAll(STDOUT_FILENO, message + "\n");
      },
      LW_BRIDGE_VERSION);

  std::string pending;
  bool dropping = false;  // inside a line that grew past the limit
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(chunk, static_cast<size_t>(n));
    size_t start = 0;
    for (size_t lf; (lf = pending.find('\n', start)) != std::string::npos; start = lf + 1) {
      std::string_view line(pending.data() + start, lf - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (!dropping && line.find_first_not_of(" \t") != std::string_view::npos)
        server.handleLine(line);
      dropping = false;
    }
    pending.erase(0, start);
    if (pending.size() > kMaxLine) {
      pending.clear();
      dropping = true;
    }
  }
  // The agent closed its side: answer the calls still running, then end.
  server.waitForCalls();
  return 0;
}
