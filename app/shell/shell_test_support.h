#pragma once
// Helpers for the shell's tests: a model on its own folders (the model's
// harness) with the shell around it, settings in a file of the test's folder,
// and records stored straight into the model's library.

#include <QSettings>

#include <memory>
#include <vector>

#include "app/model/model_test_support.h"
#include "app/shell/app_shell.h"
#include "core/contract/account.h"
#include "core/contract/post.h"

namespace larkwell::testing {

// kPatience in milliseconds, for Qt's waits.
inline constexpr int kPatienceMs = int(std::chrono::milliseconds(kPatience).count());

class ShellHarness {
 public:
  // A model whose data folder cannot be made: it has no runtime.
  static constexpr bool kBroken = true;

  explicit ShellHarness(bool broken = false);
  ~ShellHarness();

  AppModel& model() { return *model_; }
  AppShell& shell() { return *shell_; }
  // Builds the shell (and the model when not yet built).
  AppShell& build();
  // Stores the records into the library and reloads the model's lists.
  void store(const std::vector<Post>& posts, const std::vector<Account>& accounts = {});
  std::filesystem::path settingsFile() const { return harness.root() / "settings.ini"; }
  // Runs the model's main-thread tasks until `done` holds (or patience ends).
  bool runUntil(const std::function<bool()>& done) { return harness.main->runUntil(done); }

  ModelHarness harness;
  int exits = 0;
  // Changes the shell's options before build() makes it (views, clock).
  std::function<void(AppShell::Options&)> configure;

 private:
  std::unique_ptr<AppModel> model_;
  std::unique_ptr<AppShell> shell_;
};

// A connected account and a post on it, with fresh identifiers.
Account shellAccount(Network network, std::string handle);
Post shellPost(const std::vector<Account>& accounts, PostStatus status,
               std::optional<Timestamp> at = std::nullopt, std::string text = "Launch day");

}  // namespace larkwell::testing
