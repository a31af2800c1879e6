#pragma once
// The main window: the menus with every command and shortcut, the sidebar and
// the detail column (the schedule or a research section, or the start-up
// failure in their place) with the toast over it, and the sheets the model
// asks for: the how-did-you-hear question, onboarding, add-account, the
// composer, and the confirmation that deletes a post from its networks. It
// keeps the sidebar selection, the calendar mode and the anchor date in the
// settings group "MainWindow" and restores them each time it is shown.
//
// Closing it hides it: the application and its scheduler keep running, and
// opening "main" again shows the same window. Its shortcuts work only while
// it is the active window, so a key typed in another window (a dialog's text
// field) never acts on the selected posts.

#include <QMainWindow>
#include <QPointer>

#include <map>

#include "app/shell/commands.h"
#include "app/shell/shell_context.h"
#include "app/shell/shell_views.h"

class QAction;
class QMessageBox;
class QSettings;
class QSplitter;
class QVBoxLayout;

namespace larkwell {

class Sidebar;
class ToastView;
class UrlOpener;
class UserDefaults;

class MainWindow final : public QMainWindow {
  Q_OBJECT
 public:
  MainWindow(ShellContext& context, const ShellViews& views, UserDefaults& defaults,
             QSettings& settings, const UrlOpener& opener);
  ~MainWindow() override;

  QAction* action(Commands::Id id) const { return actions_.at(id); }
  Sidebar* sidebar() const { return sidebar_; }
  ToastView* toast() const { return toast_; }
  // The detail column's current content.
  QWidget* detail() const { return detail_; }
  // The inspector column beside the schedule; shown while the sidebar shows
  // the schedule and the model asks for it.
  QWidget* inspector() const { return inspector_; }
  // The sheet or confirmation shown over the window, if any.
  QWidget* sheet() const;

  // The title and subtitle the detail asks for.
  static inline const QString kTitle = QStringLiteral("Larkwell");
  static inline const QString kStartupFailedTitle =
      QStringLiteral("Larkwell could not open its library");
  static inline const QString kFolderInUseTitle = QStringLiteral("The library is already open");

  // Shown, it presents the sheets the model asks for.
  void setVisible(bool visible) override;

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildMenus();
  QAction* addCommand(QMenu* menu, Commands::Id id, std::function<void()> run);
  void refreshCommands();
  void selectMode(CalendarMode mode);
  void showDetail();
  // Takes a detail that is being replaced out of the window and deletes it later.
  void retire(QWidget* detail);
  void showInspector();
  void storeScene(ModelProperty property);
  // Presents or dismisses the sheets to match the model.
  void presentSheets();
  void presentComposer();
  void presentNetworkDelete();
  void openSheet(QPointer<QDialog>& slot, QDialog* dialog, std::function<void(int)> closed);
  // Shows a sheet over the middle of the window, whole, and keeps it there
  // while the window moves or either is resized.
  void showSheet(QDialog* dialog);

  ShellContext& context_;
  ShellViews views_;
  UserDefaults& defaults_;
  QSettings& settings_;
  const UrlOpener& opener_;
  std::map<Commands::Id, QAction*> actions_;
  Sidebar* sidebar_;
  QWidget* detailHost_;
  QVBoxLayout* detailLayout_;
  QWidget* detail_ = nullptr;
  QWidget* inspector_ = nullptr;
  std::optional<SidebarItem> detailItem_;
  ToastView* toast_;

  QPointer<QDialog> heardFrom_;
  QPointer<QDialog> onboarding_;
  QPointer<QDialog> addAccount_;
  std::optional<Network> addAccountNetwork_;
  QPointer<QDialog> composer_;
  std::string composerId_;
  QPointer<QMessageBox> networkDelete_;
  bool quitting_ = false;
  // Shown and not yet activated since.
  bool bringSheetForward_ = false;
};

}  // namespace larkwell
