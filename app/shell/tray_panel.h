#pragma once
// The tray's panel: a glance at what needs the user without the main window
// (the engine's state, the posts waiting for approval or failed, the accounts
// that need the user, the next four scheduled posts) and three ways in: open
// the main window, send feedback, write a new post. Each row leads into the
// main window with a sidebar item chosen. It keeps no state and follows the
// model while it is open.

#include <QFrame>
#include <QSystemTrayIcon>

#include <memory>

#include "app/shell/shell_context.h"

class QMenu;
class QVBoxLayout;

namespace larkwell {

class TrayPanel final : public QFrame {
  Q_OBJECT
 public:
  explicit TrayPanel(ShellContext& context, QWidget* parent = nullptr);

  // Rebuilds the content from the model and the clock.
  void refresh();
  // Shows the panel beside `anchor` (the tray icon's place), inside its screen.
  void popUp(const QRect& anchor);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // Opens the main window on `item` (none keeps the selection) in front.
  void open(std::optional<SidebarItem> item);

  ShellContext& context_;
  QVBoxLayout* column_;
  QWidget* content_ = nullptr;
};

// The tray icon: the brand mark, named by TrayRows::label; a click opens the
// panel, and its menu opens the main window or quits.
class TrayIcon final : public QObject {
  Q_OBJECT
 public:
  explicit TrayIcon(ShellContext& context, QObject* parent = nullptr);
  ~TrayIcon() override;

  QSystemTrayIcon& icon() { return icon_; }
  TrayPanel& panel() { return *panel_; }
  void refresh();

 private:
  ShellContext& context_;
  QSystemTrayIcon icon_;
  std::unique_ptr<QMenu> menu_;
  std::unique_ptr<TrayPanel> panel_;
};

}  // namespace larkwell
