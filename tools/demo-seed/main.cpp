// larkwell-demo-seed [--force]: seeds the demo workspace into the data folder
// (LW_DATA_DIR, else $XDG_DATA_HOME/larkwell). An empty library is filled; one
// that holds posts or accounts is left alone unless --force adds a second set.
// The folder's single-instance lock is held throughout, so the tool refuses a
// folder that the application has open.
//
// Exit status: 0 seeded or left alone (the message says which), 1 failed,
// 2 wrong arguments.

#include <cstdio>
#include <exception>
#include <memory>
#include <string_view>

#include "core/agents/instance_lock.h"
#include "core/contract/events.h"
#include "core/foundation/app_paths.h"
#include "core/foundation/clock.h"
#include "core/foundation/secret_store.h"
#include "core/runtime/demo_seed.h"
#include "core/service/core_service.h"
#include "core/store/app_database.h"

using namespace larkwell;

int main(int argc, char** argv) {
  bool force = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--force") {
      force = true;
    } else {
      std::fprintf(stderr, "usage: larkwell-demo-seed [--force]\n");
      return 2;
    }
  }

  const AppPaths paths = AppPaths::resolve(AppPaths::processEnvironment());
  try {
    paths.prepare();
    const InstanceLock lock = InstanceLock::acquire(paths.root());
    AppDatabase db(paths.store());
    EventHub events;
    const SystemClock clock;
    // The seed stores no secret; nothing here may reach the user's keyring.
    CoreService service(db, paths, clock, events, CoreService::Options{},
                        std::make_shared<MemorySecretStore>());
    if (DemoSeed::seed(service, force)) {
      std::printf("Seeded the demo workspace into %s.\n", paths.root().c_str());
    } else {
      std::printf(
          "%s already holds posts or accounts; nothing was written. --force adds a second demo "
          "set beside them.\n",
          paths.root().c_str());
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Could not seed %s: %s\n", paths.root().c_str(), e.what());
    return 1;
  }
}
