/*
 * Fills a ShellViews with makers and builds no widget itself: a view comes into being when the
 * shell calls its maker. Makers that need the shell read the shared slot at call time, so this
 * function can run while the slot still holds null. The research maker and the composer's settings
 * link test the slot first; the settings and feedback makers dereference it directly, so it must
 * be filled before either runs. Objects that several widgets use, such as the URL openers and the
 * composer's worker pool, live in the makers' captures.
 */
#include "app/assembly/application_views.h"

#include "app/accounts/add_account_flow.h"
#include "app/accounts/developer_app_section.h"
#include "app/accounts/developer_apps_settings.h"
#include "app/accounts/onboarding_view.h"
#include "app/composer/composer_view.h"
#include "app/composer/options/composer_options.h"
#include "app/feedback/feedback_window.h"
#include "app/inspector/post_inspector.h"
#include "app/model/user_defaults.h"
#include "app/research/research_view.h"
#include "app/schedule/schedule_view.h"
#include "app/settings/settings_window.h"
#include "app/shell/app_shell.h"
#include "app/ui/clipboard.h"
#include "app/ui/url_opener.h"

namespace larkwell {

ShellViews applicationViews(std::shared_ptr<UserDefaults> defaults, ShellSlot shell) {
  ShellViews views;
  views.inspector = [](AppModel& m, QWidget* parent) { return new PostInspector(m, parent); };
  views.schedule = [](ShellContext& context, QWidget* parent) {
    return new ScheduleView(context, parent);
  };
  // The view receives the defaults by reference, and the pointer captured here keeps them alive as
  // long as the maker exists. The move empties the parameter, so a maker added below cannot
  // capture it.
  views.onboarding = [defaults = std::move(defaults)](AppModel& m, QWidget* parent) {
    return new OnboardingView(m, *defaults, Clipboard::system(), {}, parent);
  };
  views.addAccount = [](AppModel& m, std::optional<Network> initial, QWidget* parent) {
    AddAccountFlow::Options flow;
    flow.initial = initial;
    return new AddAccountFlow(m, std::move(flow), parent);
  };
  views.research = [shell](AppModel& model, ResearchSection section, QWidget* parent) {
    ResearchView::Services services;
    // With an empty slot the services keep their default clock, and the view is still built.
    if (*shell) services.clock = (*shell)->context().clock;
    return new ResearchView(model, section, std::move(services), parent);
  };
  // Every composer gets the per-account options editor. Its reads of TikTok's
  // creator information run on one pool for the whole run, so closing a
  // composer never waits for a read under way.
  ComposerOptions::Options composerOptions;
  composerOptions.opener = std::make_shared<UrlOpener>();
  composerOptions.workers = std::make_shared<WorkerPool>(1);
  // The extension is made once, in this capture, and copied into each composer's options; that is
  // how all composers come to share one opener and one pool.
  views.composer = [shell, extend = ComposerOptions::extension(composerOptions)](
                       AppModel& model, const ComposerRequest& request, QWidget* parent) {
    ComposerView::Options composer;
    // The slot is read when the link is used, not when the composer is built; while it is null the
    // link does nothing.
    composer.openSettings = [shell] {
      if (*shell) (*shell)->windows().open(kSettingsWindowId);
    };
    composer.extend = extend;
    return new ComposerView(model, request, std::move(composer), parent);
  };
  // The windows are built when first opened, once the shell runs.
  auto opener = std::make_shared<const UrlOpener>();
  views.settings = [shell, opener](AppModel&) -> QWidget* {
    SettingsHooks hooks;
    hooks.addAccount = [](AppModel& m, QWidget* parent,
                          std::function<void(const std::string&)> added) {
      openAddAccount(m, parent, std::nullopt, std::move(added));
    };
    hooks.developerApps = [](AppModel& m, std::function<void()> openAccounts,
                             QWidget* parent) -> QWidget* {
      return new DeveloperAppsSettings(m, std::move(openAccounts), nullptr, parent);
    };
    // The section takes the opener by reference, so the hook holds its own share of it.
    hooks.developerAppSection = [opener](AppModel& m, const Account& account,
                                         QWidget* parent) -> QWidget* {
      return new DeveloperAppSection(m, account.id, Clipboard::system(), *opener, parent);
    };
    return new SettingsWindow((*shell)->context(), std::move(hooks));
  };
  views.feedback = [shell](AppModel&) -> QWidget* {
    return new FeedbackWindow((*shell)->context(), FeedbackWindow::Options{});
  };
  return views;
}

}  // namespace larkwell
