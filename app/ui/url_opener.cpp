/*
 * Decides whether an address may open and passes it on. Both open and addOpenAction go through
 * openable and give the launcher the parsed URL it returns, not the string they received. The
 * default launcher is the desktop's own.
 */
#include "app/ui/url_opener.h"

#include <QDesktopServices>

#include "app/ui/plain_text.h"

#ifndef LW_SUPPORT_MAIL
#define LW_SUPPORT_MAIL "support@larkwell.app"
#endif

namespace larkwell {

UrlOpener::UrlOpener()
    : UrlOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); }) {}

UrlOpener::UrlOpener(Launcher launcher, QString supportMail)
    : launcher_(std::move(launcher)), supportMail_(std::move(supportMail)) {}

QString UrlOpener::supportMailAddress() {
  return QStringLiteral(LW_SUPPORT_MAIL);
}

QString UrlOpener::supportMailLink() {
  return QStringLiteral("mailto:") + supportMailAddress();
}

std::optional<QUrl> UrlOpener::openable(const QString& address) const {
  // StrictMode refuses malformed input that the default mode would try to repair. An address
  // without a scheme, such as "x.io/p", is relative and refused next.
  const QUrl url(address.trimmed(), QUrl::StrictMode);
  if (!url.isValid() || url.isRelative()) return std::nullopt;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
    if (url.host().isEmpty()) return std::nullopt;
    return url;
  }
  // With a query, a mail link could add recipients or a body.
  if (scheme == QLatin1String("mailto") && !supportMail_.isEmpty() && !url.hasQuery() &&
      !url.hasFragment() && url.path().compare(supportMail_, Qt::CaseInsensitive) == 0) {
    return url;
  }
  return std::nullopt;
}

bool UrlOpener::open(const QString& address) const {
  const auto url = openable(address);
  return url && launcher_ && launcher_(*url);
}

QAction* UrlOpener::addOpenAction(QMenu& menu, const QString& title, const QString& address) const {
  const auto url = openable(address);
  if (!url) return nullptr;
  QAction* action = menu.addAction(PlainText::title(title));
  const Launcher launcher = launcher_;
  // The item holds copies of the launcher and URL, so it works after the opener is gone.
  QObject::connect(action, &QAction::triggered, action, [launcher, url = *url] {
    if (launcher) launcher(url);
  });
  return action;
}

}  // namespace larkwell
