/*
 * Sets up the shell's test surroundings on demand: the model is made by the first call that needs
 * it and the shell is built on top, with the settings file in the harness's folder. It also makes
 * account and post records with fresh ids, which store saves in one write before the model reloads
 * its lists.
 */
#include "app/shell/shell_test_support.h"

#include <fstream>

#include "core/foundation/ids.h"
#include "core/store/docs.h"
#include "core/store/stored_accounts.h"
#include "core/store/stored_posts.h"

namespace larkwell::testing {

ShellHarness::ShellHarness(bool broken) {
  if (broken) {
    // A file where the data folder should be.
    std::ofstream(harness.root() / "not-a-folder") << "x";
    // The path leads through a regular file, so no folder can be created below it. It is set here
    // because the model is built later from this harness.
    harness.environment["LW_DATA_DIR"] = (harness.root() / "not-a-folder" / "data").string();
  }
}

ShellHarness::~ShellHarness() {
  // The shell was built on a reference to the model, so it goes first.
  shell_.reset();
  model_.reset();
}

AppShell& ShellHarness::build() {
  if (!model_) model_ = std::make_unique<AppModel>(harness.setup());
  if (!shell_) {
    AppShell::Options options;
    options.defaults = harness.defaults;
    options.settings = std::make_unique<QSettings>(QString::fromStdString(settingsFile().string()),
                                                   QSettings::IniFormat);
    options.tray = false;
    options.exit = [this] { ++exits; };
    // Runs after the defaults are set, so a test can replace them, and only when the shell is
    // made: a second build returns the existing shell.
    if (configure) configure(options);
    shell_ = std::make_unique<AppShell>(*model_, std::move(options));
  }
  return *shell_;
}

// Needs a harness that is not broken, since the write goes through the model's runtime.
void ShellHarness::store(const std::vector<Post>& posts, const std::vector<Account>& accounts) {
  if (!model_) model_ = std::make_unique<AppModel>(harness.setup());
  model_->runtime()->database().write([&](WriteTx& tx) {
    for (const auto& account : accounts) Docs::save(tx, account);
    for (const auto& post : posts) Docs::save(tx, post);
  });
  model_->reloadAll();
}

Account shellAccount(Network network, std::string handle) {
  Account a;
  a.id = Ids::make("acc");
  a.network = network;
  a.handle = std::move(handle);
  a.displayName = a.handle;
  a.status = AccountStatus::connected;
  a.rateCaps = RateCaps{1000, 1000, 0};
  a.createdAt = SystemClock().now();
  return a;
}

Post shellPost(const std::vector<Account>& accounts, PostStatus status, std::optional<Timestamp> at,
               std::string text) {
  Post p;
  p.id = Ids::make("post");
  p.text = std::move(text);
  p.status = status;
  p.scheduledAt = at;
  p.createdBy = Actor::agent;
  p.createdAt = p.updatedAt = SystemClock().now();
  for (const Account& a : accounts) {
    PostTarget t;
    t.id = Ids::make("tgt");
    t.accountId = a.id;
    t.network = a.network;
    // Only a scheduled post gets queued targets; a test that needs another target state sets it
    // afterwards.
    t.status = status == PostStatus::scheduled ? TargetStatus::queued : TargetStatus::pending;
    p.targets.push_back(t);
  }
  return p;
}

}  // namespace larkwell::testing
