// A running core for the agent bridge's end-to-end test: the application's
// runtime on the data folder (LW_DATA_DIR), with the stand-in engine, keys kept
// in memory and a product server that is never reached. It adds one account
// the way the user does, so a draft can name a target, and fills that
// account's posts for one day: a post approved for that time against a cap of
// one post a day, so an agent's post at the same time is refused. It prints
// {"accountId":…,"fullAt":…} as its one line of output once the socket and
// discovery file are up, and runs until SIGTERM or SIGINT, then stops the
// runtime (the socket and discovery file go with it). Started again on the same
// data folder it finds what it added and adds nothing.

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "core/foundation/app_paths.h"
#include "core/foundation/secret_store.h"
#include "core/runtime/app_runtime.h"
#include "core/service/core_service.h"
#include "core/updates/api_server_client.h"

using namespace larkwell;

namespace {

constexpr const char* kHandle = "bridge_test";

struct Seeded {
  Account account;
  Timestamp fullAt;  // the time at which the account's day is full
};

// The full day is a fixed time after the account was added, so a restart
// finds the same one.
Timestamp fullTimeOf(const Account& account) {
  return Timestamp{account.createdAt.ms + 3 * 86'400'000};
}

Seeded seed(CoreService& service) {
  for (const Account& account : service.accountsList().items)
    if (account.network == Network::x && account.handle == kHandle)
      return {account, fullTimeOf(account)};

  AccountsAddParams add;
  add.network = Network::x;
  add.handle = kHandle;
  const Account account = service.accountsAdd(add, Actor::user);
  const Timestamp fullAt = fullTimeOf(account);
  PostsCreateParams busy;
  busy.text = "Fills the day";
  busy.targets.emplace_back().accountId = account.id;
  busy.scheduledAt = fullAt;
  const Post post = service.postsCreate(busy, Actor::user);
  AccountsUpdateRateCapsParams caps;
  caps.accountId = account.id;
  caps.rateCaps = RateCaps{1, 60, 0};
  service.accountsUpdateRateCaps(caps, Actor::user);
  ApprovalsApproveParams approve;
  approve.postIds = {post.id};
  service.approvalsApprove(approve, Actor::user, {});
  return {account, fullAt};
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
  const Seeded seeded = seed(*runtime.service());
  runtime.start();

  std::printf("{\"accountId\":\"%s\",\"fullAt\":\"%s\"}\n", seeded.account.id.c_str(),
              formatTimestamp(seeded.fullAt).c_str());
  std::fflush(stdout);

  int received = 0;
  sigwait(&stopSignals, &received);
  runtime.stop();
  return 0;
}
