/*
 * Builds the settings window and decides when its pages load. The constructor adds one page for
 * each entry of SettingsTabs::all(), in that order, so an index in the tab widget is also an index
 * in that list; tab(), setTab() and tabWidget() translate between tags and pages on that basis.
 * Showing the window and changing the selection both lead to appearCurrent(), which tells the
 * selected page to load.
 */
#include "app/settings/settings_window.h"

#include <QAction>
#include <QKeySequence>
#include <QTabWidget>

#include <cstdlib>

#include "app/shell/toast_view.h"

namespace larkwell {

namespace {

// The Developer Apps tab until the area that owns it hands one in.
class AppsStandIn final : public SettingsTab {
 public:
  AppsStandIn(std::function<void()> openAccounts, QWidget* parent) : SettingsTab(parent) {
    auto* layout = new QVBoxLayout(this);
    auto* empty =
        new EmptyState(QStringLiteral("Developer Apps"), "link",
                       QStringLiteral("Developer apps are set up on each account's page."),
                       QStringLiteral("Open Accounts"), std::move(openAccounts), this);
    layout->addWidget(empty);
  }
};

// Hosts a tab that another area built.
class HostedTab final : public SettingsTab {
 public:
  // The content may arrive without a parent, as the developer apps page does. Taking it over here
  // ties its lifetime to this tab.
  HostedTab(QWidget* content, QWidget* parent) : SettingsTab(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    content->setParent(this);
    layout->addWidget(content);
  }
};

std::optional<std::string> tabFromEnvironment() {
  const char* value = std::getenv(SettingsTabs::kDebugTabVariable.data());
  if (!value) return std::nullopt;
  // Copied, because a later environment call may change the buffer that getenv returned.
  return std::string(value);
}

}  // namespace

SettingsWindow::SettingsWindow(ShellContext& context, SettingsHooks hooks, QWidget* parent)
    : QWidget(parent), context_(context), hooks_(std::move(hooks)) {
  setObjectName(QStringLiteral("window.settings"));
  setWindowTitle(QStringLiteral("Settings"));
  setFixedSize(700, 580);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  tabs_ = new QTabWidget(this);
  tabs_->setDocumentMode(true);
  layout->addWidget(tabs_);

  auto openAccounts = [this] { setTab(SettingsTabs::kAccounts); };
  // The final else takes whatever tag is not named before it, so a new entry in the list needs its
  // own branch or it gets a Privacy page.
  for (const SettingsTabs::Tab& tab : SettingsTabs::all()) {
    SettingsTab* page = nullptr;
    if (tab.tag == SettingsTabs::kGeneral) {
      page = new GeneralTab(context_, tabs_);
    } else if (tab.tag == SettingsTabs::kAccounts) {
      page = new AccountsTab(context_, hooks_, tabs_);
    } else if (tab.tag == SettingsTabs::kApps) {
      if (hooks_.developerApps)
        page = new HostedTab(hooks_.developerApps(context_.model, openAccounts, nullptr), tabs_);
      else
        page = new AppsStandIn(openAccounts, tabs_);
    } else if (tab.tag == SettingsTabs::kAgents) {
      page = new AgentsTab(context_, hooks_, tabs_);
    } else if (tab.tag == SettingsTabs::kUpdates) {
      page = new UpdatesTab(context_, tabs_);
    } else {
      page = new PrivacyTab(context_, tabs_);
    }
    page->setObjectName(QStringLiteral("tab.") + QString::fromUtf8(tab.tag.data(), tab.tag.size()));
    page->setAccessibleName(tab.title);
    tabs_->addTab(page, tab.title);
  }
  // Read once: a later change of the environment does not move the window.
  tabs_->setCurrentIndex(SettingsTabs::indexOf(tabFromEnvironment()));
  connect(tabs_, &QTabWidget::currentChanged, this, [this] { appearCurrent(); });

  // Created after the tab widget: Qt stacks later siblings on top, and the toast has to lie over
  // the pages.
  toast_ = new ToastView(context_, this, ToastView::Scope::ownWindow);

  // Where no window manager offers a close button or Alt+F4, the keys do.
  auto* close = new QAction(QStringLiteral("Close"), this);
  close->setShortcuts({QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)});
  close->setShortcutContext(Qt::WindowShortcut);
  connect(close, &QAction::triggered, this, &QWidget::close);
  addAction(close);
}

// Needs a selected page. An empty tab widget reports index -1, which the cast would turn into a
// huge one.
std::string SettingsWindow::tab() const {
  return std::string(SettingsTabs::all()[static_cast<size_t>(tabs_->currentIndex())].tag);
}

void SettingsWindow::setTab(std::string_view tag) {
  tabs_->setCurrentIndex(SettingsTabs::indexOf(std::string(tag)));
}

SettingsTab* SettingsWindow::tabWidget(std::string_view tag) const {
  // The cast is unchecked, so pages added to tabs_ have to derive from SettingsTab.
  return static_cast<SettingsTab*>(tabs_->widget(SettingsTabs::indexOf(std::string(tag))));
}

void SettingsWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  appearCurrent();
}

void SettingsWindow::appearCurrent() {
  // Qt marks a widget visible before it delivers the show event, so the call from showEvent()
  // passes. Selecting a tab in a hidden window stops here and leaves the loading to the next show.
  if (!isVisible()) return;
  if (auto* page = static_cast<SettingsTab*>(tabs_->currentWidget())) page->appear();
}

}  // namespace larkwell
