// A running core for the agent bridge's end-to-end test: the application's
// runtime on the data folder (LW_DATA_DIR), with the stand-in engine, keys kept
// in memory and a product server that is never reached. It seeds one connected
// account so a draft can name a target, prints {"accountId":…} as its one line
// of output once the socket and discovery file are up, and runs until SIGTERM
// or SIGINT, then stops the runtime (the socket and discovery file go with it).

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "core/foundation/app_paths.h"
#include "core/foundation/clock.h"
#include "core/foundation/ids.h"
#include "core/foundation/secret_store.h"
#include "core/runtime/app_runtime.h"
#include "core/store/app_database.h"
#include "core/store/docs.h"
#include "core/store/stored_accounts.h"
#include "core/updates/api_server_client.h"

using namespace larkwell;

namespace {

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

  AppRuntime::Options options;
  options.paths = AppPaths::resolve(AppPaths::processEnvironment());
  options.appVersion = "0.0.0-test";
  options.allowFixture = true;
  options.engineExecutable = LW_STANDIN_ENGINE;
  options.growth.server = std::make_shared<ApiServerClient>("https://127.0.0.1:9");
  options.secrets = std::make_shared<MemorySecretStore>();
  AppRuntime runtime(std::move(options));
  const Account account = seedAccount(runtime.database(), SystemClock());
  runtime.start();

  std::printf("{\"accountId\":\"%s\"}\n", account.id.c_str());
  std::fflush(stdout);

  int received = 0;
  sigwait(&stopSignals, &received);
  runtime.stop();
  return 0;
}
