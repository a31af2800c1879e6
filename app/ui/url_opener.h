#pragma once
// UrlOpener: the one way the application opens an address. Addresses come
// from networks, agents and research records, and the desktop's default
// handler would start whatever a `file:`, `smb:` or custom-scheme address
// names; so only web addresses open: http or https with a host. The one other
// address is the product's support mail address (the Help menu's mail link).
// A refused address opens nothing, and the menu item or link that would have
// offered it is left out.

#include <QAction>
#include <QMenu>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace larkwell {

class UrlOpener {
 public:
  // Starts the desktop's handler for an address the opener allowed; true when
  // it was started.
  using Launcher = std::function<bool(const QUrl&)>;

  // Opens through the desktop's default handler.
  UrlOpener();
  explicit UrlOpener(Launcher launcher, QString supportMail = supportMailAddress());

  // The build's support mail address, and the "mailto:" address of it.
  static QString supportMailAddress();
  static QString supportMailLink();

  // The address as it would be opened, or none when it is refused.
  std::optional<QUrl> openable(const QString& address) const;
  bool canOpen(const QString& address) const { return openable(address).has_value(); }
  // Opens the address; false, with nothing started, when it is refused or the
  // handler could not be started.
  bool open(const QString& address) const;
  // Adds a menu item titled `title` (plain text) that opens the address, and
  // returns it; adds nothing and returns null when the address is refused.
  QAction* addOpenAction(QMenu& menu, const QString& title, const QString& address) const;

 private:
  Launcher launcher_;
  QString supportMail_;
};

}  // namespace larkwell
