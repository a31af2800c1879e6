// A running core for the agent bridge's end-to-end test: the service on the
// data folder (LW_DATA_DIR), its agent socket and the discovery file, as the
// application serves them, with no engine. It seeds one connected account so a
// draft can name a target, prints {"accountId":…} as its one line of output
// once the discovery file is written, and runs until SIGTERM or SIGINT, then
// stops the socket and removes the discovery file.

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "core/agents/discovery_file.h"
#include "core/agents/dispatch_handler.h"
#include "core/agents/socket_server.h"
#include "core/dispatch/core_dispatcher.h"
#include "core/foundation/app_paths.h"
#include "core/foundation/clock.h"
#include "core/foundation/ids.h"
#include "core/foundation/secret_store.h"
#include "core/service/core_service.h"
#include "core/store/app_database.h"
#include "core/store/docs.h"
#include "core/store/stored_accounts.h"

using namespace larkwell;

namespace {

std::string hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

Account seedAccount(AppDatabase& db, const AppClock& clock) {
  Account account;
  account.id = Ids::make("acc");
  account.network = Network::x;
  account.handle = "bridge_test";
  account.displayName = "Bridge test";
  account.status = AccountStatus::connected;
  account.rateCaps = RateCaps{1000, 1000, 0};
  account.createdAt = clock.now();
  db.write([&](WriteTx& tx) { Docs::save(tx, account); });
  return account;
}

}  // namespace

int main() {
  // Blocked before any thread starts, so only sigwait below receives them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  const auto paths = AppPaths::resolve(AppPaths::processEnvironment());
  paths.prepare();
  AppDatabase db(paths.store());
  SystemClock clock;
  EventHub hub;
  CoreService service(db, paths, clock, hub, CoreService::Options{"0.0.0-test", true},
                      std::make_shared<MemorySecretStore>());
  const Account account = seedAccount(db, clock);

  DispatchRequestHandler handler(CoreDispatcher(service, CoreDispatcher::Exposure::agent));
  CoreSocketServer::Settings settings;
  settings.socketPath = paths.socket();
  settings.token = hex(Ids::randomBytes(32));
  settings.appVersion = "0.0.0-test";
  CoreSocketServer server(settings, handler, hub);
  server.start();
  CoreAPIInfo{paths.socket().string(), settings.token, static_cast<int32_t>(::getpid()),
              settings.appVersion}
      .write(paths.coreAPIInfo());

  std::printf("{\"accountId\":\"%s\"}\n", account.id.c_str());
  std::fflush(stdout);

  int received = 0;
  sigwait(&stopSignals, &received);
  server.stop();
  CoreAPIInfo::remove(paths.coreAPIInfo());
  return 0;
}
