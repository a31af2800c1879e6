#include "app/shell/main_window.h"

#include <QAccessibleActionInterface>
#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMoveEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QSettings>
#include <QShowEvent>
#include <QSplitter>
#include <QTextDocument>
#include <QVBoxLayout>

#include <utility>

#include "app/model/build_config.h"
#include "app/model/user_defaults.h"
#include "app/shell/heard_from_sheet.h"
#include "app/shell/network_delete.h"
#include "app/shell/scene_storage.h"
#include "app/shell/sidebar.h"
#include "app/shell/toast_view.h"
#include "app/ui/accessibility.h"
#include "app/ui/components.h"
#include "app/ui/plain_text.h"
#include "app/ui/screen_placement.h"
#include "app/ui/selectable_text.h"
#include "app/ui/tokens.h"
#include "app/ui/url_opener.h"

namespace larkwell {

namespace {

// A splitter's handle reads as the separator it is, named, and assistive
// technology widens or narrows the column on `side` (0: before the handle,
// 1: after it) a step at a time, as dragging the handle does.
void describeHandle(QSplitter* split, const QString& name, int side) {
  QSplitterHandle* handle = split->handle(1);
  handle->setAccessibleName(name);
  const auto resize = [split, side](int by) {
    QList<int> sizes = split->sizes();
    if (sizes.size() < 2) return;
    sizes[side] += by;
    sizes[1 - side] -= by;
    split->setSizes(sizes);
  };
  constexpr int kStep = 20;
  setAccessibleActions(
      handle, QAccessible::Separator,
      {{QAccessibleActionInterface::increaseAction(), [resize] { resize(kStep); }},
       {QAccessibleActionInterface::decreaseAction(), [resize] { resize(-kStep); }}});
}

// The start-up failure in place of the detail: a glyph, the title and the
// error's text.
QWidget* startupFailure(const QString& titleText, const QString& error, QWidget* parent) {
  auto* panel = new QWidget(parent);
  panel->setObjectName(QStringLiteral("detail.startupError"));
  auto* column = new QVBoxLayout(panel);
  column->addStretch();
  auto* glyph = new GlyphIcon("externaldrive.badge.exclamationmark", 40, Tone::neutral, panel);
  column->addWidget(glyph, 0, Qt::AlignHCenter);
  auto* title = PlainText::label(titleText, panel);
  title->setFont(dsLead());
  title->setAlignment(Qt::AlignHCenter);
  column->addWidget(title, 0, Qt::AlignHCenter);
  // The whole message (the reason and the path matter), wrapped and
  // selectable so it can be copied into a report.
  auto* description = new SelectableText(error, 420, panel);
  description->setObjectName(QStringLiteral("startupError.message"));
  description->setAccessibleName(error);
  description->document()->setDefaultTextOption(QTextOption(Qt::AlignHCenter));
  description->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  description->setMaximumWidth(420);
  QPalette palette = description->palette();
  palette.setColor(QPalette::Text, DS::Palette::neutral(palette));
  description->setPalette(palette);
  auto* centred = new QHBoxLayout();
  centred->addStretch(1);
  centred->addWidget(description, 100);
  centred->addStretch(1);
  column->addLayout(centred);
  column->addStretch();
  return panel;
}

}  // namespace

MainWindow::MainWindow(ShellContext& context, const ShellViews& views, UserDefaults& defaults,
                       QSettings& settings, const UrlOpener& opener)
    : context_(context),
      views_(withStandIns(views)),
      defaults_(defaults),
      settings_(settings),
      opener_(opener) {
  setObjectName(QStringLiteral("window.main"));
  setWindowTitle(kTitle);
  // The default size, on a smaller screen the screen's available area.
  resize(QSize(1280, 820).boundedTo(availableArea(QPoint(), this).size()));

  auto* split = new QSplitter(Qt::Horizontal, this);
  split->setChildrenCollapsible(false);
  sidebar_ = new Sidebar(context_, split);
  sidebar_->setMinimumWidth(200);
  sidebar_->setMaximumWidth(300);
  detailHost_ = new QWidget(split);
  detailHost_->setObjectName(QStringLiteral("detail"));
  // The detail sits on the content colour, the sidebar on the window's.
  detailHost_->setAutoFillBackground(true);
  detailHost_->setBackgroundRole(QPalette::Base);
  auto* detailColumns = new QVBoxLayout(detailHost_);
  detailColumns->setContentsMargins(0, 0, 0, 0);
  // The detail, then the inspector column at its trailing edge.
  auto* content = new QSplitter(Qt::Horizontal, detailHost_);
  content->setChildrenCollapsible(false);
  content->setHandleWidth(1);
  auto* main = new QWidget(content);
  detailLayout_ = new QVBoxLayout(main);
  detailLayout_->setContentsMargins(0, 0, 0, 0);
  content->addWidget(main);
  content->setStretchFactor(0, 1);
  detailColumns->addWidget(content);
  split->addWidget(sidebar_);
  split->addWidget(detailHost_);
  split->setStretchFactor(1, 1);
  split->setHandleWidth(1);
  split->setSizes({230, 1050});
  describeHandle(split, QStringLiteral("Sidebar width"), 0);
  setCentralWidget(split);
  if (!context_.model.startupError()) {
    inspector_ = views_.inspector(context_.model, content);
    inspector_->setMinimumWidth(280);
    inspector_->setMaximumWidth(440);
    content->addWidget(inspector_);
    content->setStretchFactor(1, 0);
    content->setSizes({730, 320});
    describeHandle(content, QStringLiteral("Inspector width"), 1);
  }
  toast_ = new ToastView(context_, detailHost_);

  buildMenus();
  showDetail();

  AppModelSignals& s = context_.signals;
  connect(&s, &AppModelSignals::showInspectorChanged, this, &MainWindow::showInspector);
  connect(&s, &AppModelSignals::sidebarSelectionChanged, this, [this] {
    showDetail();
    storeScene(ModelProperty::sidebarSelection);
  });
  connect(&s, &AppModelSignals::calendarModeChanged, this,
          [this] { storeScene(ModelProperty::calendarMode); });
  connect(&s, &AppModelSignals::anchorDateChanged, this,
          [this] { storeScene(ModelProperty::anchorDate); });
  for (auto signal : {&AppModelSignals::composerChanged, &AppModelSignals::selectedPostIdsChanged,
                      &AppModelSignals::postsChanged, &AppModelSignals::showInspectorChanged}) {
    connect(&s, signal, this, &MainWindow::refreshCommands);
  }
  for (auto signal :
       {&AppModelSignals::askHeardFromChanged, &AppModelSignals::showOnboardingChanged,
        &AppModelSignals::addAccountNetworkChanged, &AppModelSignals::composerChanged,
        &AppModelSignals::networkDeleteRequestChanged}) {
    connect(&s, signal, this, &MainWindow::presentSheets);
  }
}

MainWindow::~MainWindow() = default;

QWidget* MainWindow::sheet() const {
  for (QWidget* w :
       {static_cast<QWidget*>(heardFrom_.data()), static_cast<QWidget*>(onboarding_.data()),
        static_cast<QWidget*>(addAccount_.data()), static_cast<QWidget*>(composer_.data()),
        static_cast<QWidget*>(networkDelete_.data())}) {
    if (w && w->isVisible()) return w;
  }
  return nullptr;
}

// ---- Menus ----

QAction* MainWindow::addCommand(QMenu* menu, Commands::Id id, std::function<void()> run) {
  const auto& command = Commands::info(id);
  auto* action = menu->addAction(command.text);
  action->setObjectName(QString::fromLatin1(command.objectName));
  if (!command.shortcut.isEmpty()) action->setShortcut(command.shortcut);
  // Only while this window is active: a key typed in another window never acts
  // here. Quit is the exception: it acts from every window of the application,
  // as the one menu bar's Quit does.
  action->setShortcutContext(id == Commands::Id::quit ? Qt::ApplicationShortcut
                                                      : Qt::WindowShortcut);
  connect(action, &QAction::triggered, this, std::move(run));
  actions_[id] = action;
  return action;
}

void MainWindow::buildMenus() {
  using Id = Commands::Id;
  AppModel& model = context_.model;
  auto* bar = menuBar();

  auto* file = bar->addMenu(QStringLiteral("&File"));
  addCommand(file, Id::newPost, [this] {
    context_.openWindow(kMainWindowId);
    context_.model.newPost(std::nullopt);
  });
  addCommand(file, Id::settings, [this] { context_.openWindow(kSettingsWindowId); });
  file->addSeparator();
  addCommand(file, Id::quit, [this] {
    // The quit closes the sheets: none opens in their place.
    quitting_ = true;
    context_.quit();
  });

  auto* view = bar->addMenu(QStringLiteral("&View"));
  addCommand(view, Id::month, [this] { selectMode(CalendarMode::month); });
  addCommand(view, Id::week, [this] { selectMode(CalendarMode::week); });
  addCommand(view, Id::day, [this] { selectMode(CalendarMode::day); });
  addCommand(view, Id::list, [this] { selectMode(CalendarMode::list); });
  view->addSeparator();
  addCommand(view, Id::inspector, [&model] { model.setShowInspector(!model.showInspector()); });

  auto* go = bar->addMenu(QStringLiteral("&Go"));
  addCommand(go, Id::today, [this] { context_.model.setAnchorDate(context_.now()); });
  addCommand(go, Id::previous, [&model] { model.step(-1); });
  addCommand(go, Id::next, [&model] { model.step(1); });
  go->addSeparator();
  addCommand(go, Id::needsApproval, [&model] {
    model.setSidebarSelection(SidebarItem::schedule(PostFilter::needsApproval));
  });
  addCommand(go, Id::research, [&model] {
    model.setSidebarSelection(SidebarItem::research(ResearchSection::briefs));
  });

  auto* post = bar->addMenu(QStringLiteral("&Post"));
  auto targets = [&model] {
    return Commands::postMenu(
               {model.composer().has_value(), model.selectedPostIds(), model.selectedPosts()})
        .targets;
  };
  addCommand(post, Id::approve, [&model, targets] { model.approve(targets(), false, false); });
  addCommand(post, Id::reject, [&model, targets] { model.reject(targets()); });
  addCommand(post, Id::edit, [&model] {
    const auto selected = model.selectedPosts();
    if (selected.empty()) return;
    if (const auto whole = model.post(selected.front().id))
      model.setComposer(ComposerRequest::editingPost(*whole));
  });
  post->addSeparator();
  addCommand(post, Id::deletePost, [&model, targets] { model.deletePosts(targets()); });

  auto* help = bar->addMenu(QStringLiteral("&Help"));
  addCommand(help, Id::gettingStarted, [this] {
    context_.openWindow(kMainWindowId);
    context_.model.setShowOnboarding(true);
  });
  addCommand(help, Id::sendFeedback, [&model] { model.requestFeedbackWindow(std::nullopt); });
  help->addSeparator();
  addCommand(help, Id::help, [this] {
    opener_.open(QString::fromStdString(BuildConfig::docsURL(BuildConfig::builtInfo())));
  });
  addCommand(help, Id::emailTeam, [this] { opener_.open(UrlOpener::supportMailLink()); });

  refreshCommands();
}

void MainWindow::refreshCommands() {
  using Id = Commands::Id;
  const AppModel& model = context_.model;
  const auto menu = Commands::postMenu(
      {model.composer().has_value(), model.selectedPostIds(), model.selectedPosts()});
  action(Id::approve)->setText(menu.approveTitle);
  action(Id::approve)->setEnabled(menu.approveEnabled);
  action(Id::reject)->setText(menu.rejectTitle);
  action(Id::reject)->setEnabled(menu.rejectEnabled);
  action(Id::edit)->setEnabled(menu.editEnabled);
  action(Id::deletePost)->setEnabled(menu.deleteEnabled);
  action(Id::inspector)->setText(Commands::inspectorTitle(model.showInspector()));
}

void MainWindow::selectMode(CalendarMode mode) {
  AppModel& model = context_.model;
  const SidebarItem current = model.sidebarSelection();
  model.setSidebarSelection(current.researchSection() ? SidebarItem::schedule(PostFilter::all)
                                                      : current);
  model.setCalendarMode(mode);
}

// ---- Detail ----

void MainWindow::showDetail() {
  AppModel& model = context_.model;
  if (model.startupError()) {
    if (detail_) return;
    detail_ = startupFailure(model.startupFolderInUse() ? MainWindow::kFolderInUseTitle
                                                        : MainWindow::kStartupFailedTitle,
                             QString::fromStdString(*model.startupError()), detailHost_);
  } else {
    const SidebarItem item = model.sidebarSelection();
    // The schedule view reads its filter from the model: only a change of
    // section builds a new detail.
    const bool same = detailItem_ && ((item.scheduleFilter() && detailItem_->scheduleFilter()) ||
                                      item == *detailItem_);
    if (detail_ && same) return;
    retire(detail_);
    detailItem_ = item;
    detail_ = item.researchSection() ? views_.research(model, *item.researchSection(), detailHost_)
                                     : views_.schedule(context_, detailHost_);
  }
  detailLayout_->addWidget(detail_);
  toast_->raise();
  showInspector();
}

void MainWindow::retire(QWidget* detail) {
  if (!detail) return;
  // Deleted later: the change of section may come from a press or a
  // notification that is still running inside the old detail. Out of the
  // window first, so that it no longer shows, is found or sets the title.
  detail->hide();
  detailLayout_->removeWidget(detail);
  detail->setParent(nullptr);
  detail->deleteLater();
}

void MainWindow::showInspector() {
  if (!inspector_) return;
  const AppModel& model = context_.model;
  inspector_->setVisible(model.showInspector() &&
                         model.sidebarSelection().scheduleFilter() != nullptr);
}

void MainWindow::storeScene(ModelProperty property) {
  const AppModel& model = context_.model;
  switch (property) {
    case ModelProperty::sidebarSelection:
      SceneStorage::writeSelection(settings_, model.sidebarSelection());
      break;
    case ModelProperty::calendarMode:
      SceneStorage::writeMode(settings_, model.calendarMode());
      break;
    case ModelProperty::anchorDate:
      SceneStorage::writeAnchor(settings_, model.anchorDate());
      break;
    default:
      break;
  }
}

void MainWindow::setVisible(bool visible) {
  const bool showing = visible && !isVisible();
  if (showing) bringSheetForward_ = true;
  QMainWindow::setVisible(visible);
  // Once the window has asked to be mapped, not from its show event: a
  // window manager that sees a sheet before its window stacks the window,
  // when it comes, above the sheet.
  if (showing && isVisible()) presentSheets();
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (event->spontaneous()) return;
  SceneStorage::apply(settings_, context_.model);
}

bool MainWindow::event(QEvent* event) {
  // The first activation after the window went on screen (by the window
  // manager, or by Qt where there is none) would put the window over a sheet
  // presented with it: the sheet comes forward and takes the activation.
  if (event->type() == QEvent::WindowActivate && std::exchange(bringSheetForward_, false)) {
    if (QWidget* open = sheet()) {
      open->raise();
      open->activateWindow();
    }
  }
  return QMainWindow::event(event);
}

void MainWindow::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  if (QWidget* open = sheet()) placeOver(open, this);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (QWidget* open = sheet()) placeOver(open, this);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // A sheet that grows (an answer that opens a field) stays in the middle.
  if ((event->type() == QEvent::Resize || event->type() == QEvent::Show) && watched == sheet())
    placeOver(static_cast<QWidget*>(watched), this);
  return QMainWindow::eventFilter(watched, event);
}

// ---- Sheets ----

void MainWindow::openSheet(QPointer<QDialog>& slot, QDialog* dialog,
                           std::function<void(int)> closed) {
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  // The slot empties first: the model's change may present the next sheet.
  connect(dialog, &QDialog::finished, this, [&slot, closed = std::move(closed)](int result) {
    slot.clear();
    closed(result);
  });
  slot = dialog;
  showSheet(dialog);
}

void MainWindow::showSheet(QDialog* dialog) {
  dialog->installEventFilter(this);
  // The sheet blocks the window and so the window's shortcuts; Quit, which
  // closes sheets, is still reached from the sheet.
  dialog->addAction(action(Commands::Id::quit));
  dialog->show();
  placeOver(dialog, this);
  dialog->raise();
  dialog->activateWindow();
}

void MainWindow::presentSheets() {
  // Sheets hang on the window: none while it is hidden; showing it presents them.
  if (!isVisible() || quitting_) return;
  AppModel& model = context_.model;

  if (model.askHeardFrom() && !heardFrom_) {
    openSheet(heardFrom_, new HeardFromSheet(context_, defaults_, this), [this](int) {
      context_.model.setAskHeardFrom(false);
      if (!defaults_.flag(std::string(AppModel::kOnboardingDoneKey))) {
        context_.model.setShowOnboarding(true);
      }
    });
  } else if (!model.askHeardFrom() && heardFrom_) {
    heardFrom_->reject();
  }

  if (model.showOnboarding() && !onboarding_ && !heardFrom_) {
    openSheet(onboarding_, views_.onboarding(model, this),
              [this](int) { context_.model.setShowOnboarding(false); });
  } else if (!model.showOnboarding() && onboarding_) {
    onboarding_->reject();
  }

  const auto network = model.addAccountNetwork();
  if (addAccount_ && (!network || network != addAccountNetwork_)) {
    // A sheet for another network replaces this one; it must not clear the new request.
    addAccount_->disconnect(this);
    addAccount_->reject();
    addAccount_.clear();
  }
  if (network && !addAccount_) {
    addAccountNetwork_ = network;
    openSheet(addAccount_, views_.addAccount(model, network, this),
              [this](int) { context_.model.setAddAccountNetwork(std::nullopt); });
  }

  presentComposer();
  presentNetworkDelete();
}

void MainWindow::presentComposer() {
  AppModel& model = context_.model;
  const auto& request = model.composer();
  if (composer_ && (!request || request->id != composerId_)) {
    composer_->disconnect(this);
    composer_->reject();
    composer_.clear();
  }
  if (request && !composer_) {
    composerId_ = request->id;
    openSheet(composer_, views_.composer(model, *request, this), [this, id = request->id](int) {
      const auto& open = context_.model.composer();
      if (open && open->id == id) context_.model.setComposer(std::nullopt);
    });
  }
}

void MainWindow::presentNetworkDelete() {
  AppModel& model = context_.model;
  const auto& request = model.networkDeleteRequest();
  if (!request) {
    if (networkDelete_) networkDelete_->reject();
    return;
  }
  if (networkDelete_) return;
  const auto post = model.post(*request);
  if (!post) return;
  auto lookup = [&model](const std::string& id) { return model.account(id); };
  auto box = PlainText::messageBox(QMessageBox::Warning, NetworkDelete::title(post),
                                   NetworkDelete::title(post),
                                   NetworkDelete::message(*post, lookup), this);
  auto* dialog = box.release();
  dialog->setObjectName(QStringLiteral("sheet.networkDelete"));
  auto* destroy = dialog->addButton(PlainText::title(NetworkDelete::actionTitle(*post)),
                                    QMessageBox::DestructiveRole);
  dialog->addButton(QMessageBox::Cancel);
  dialog->setDefaultButton(QMessageBox::Cancel);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  connect(dialog, &QMessageBox::finished, this, [this, dialog, destroy, id = post->id](int) {
    const bool confirmed = dialog->clickedButton() == destroy;
    context_.model.setNetworkDeleteRequest(std::nullopt);
    if (confirmed) context_.model.deleteFromNetwork(id);
  });
  networkDelete_ = dialog;
  showSheet(dialog);
}

}  // namespace larkwell
