/*
 * Runs UrlOpener with a launcher that records URLs, so nothing reaches the desktop. The tests
 * cover which addresses open, the form in which they are handed over, and the menu item made for
 * them.
 */
#include "app/ui/url_opener.h"

#include <gtest/gtest.h>

#include <QMenu>

namespace larkwell {
namespace {

// The launcher keeps a pointer to this object, so the Recorder must outlive its opener and stay
// where it is. Returning true stands for a handler that started.
struct Recorder {
  std::vector<QUrl> opened;
  UrlOpener opener() {
    return UrlOpener([this](const QUrl& url) {
      opened.push_back(url);
      return true;
    });
  }
};

TEST(UrlOpener, OpensOnlyWebAddressesWithAHostAndTheSupportMail) {
  struct Row {
    const char* address;
    bool opens;
  };
  const Row rows[] = {
      {"HTTPS://x.io/p", true},
      {"http://example.com", true},
      {"  https://x.io/p?q=1#top  ", true},
      {"file:///etc/passwd", false},
      {"smb://server/share", false},
      {"javascript:alert(1)", false},
      {"http://", false},
      {"https:///path-only", false},
      {"larkwell://open?post=1", false},
      {"ftp://x.io/file", false},
      {"//x.io/p", false},
      {"x.io/p", false},
      {"", false},
      {"mailto:someone@example.com", false},
      {"mailto:support@larkwell.app?cc=someone@example.com", false},
  };
  for (const auto& row : rows) {
    // A fresh recorder for each row keeps the count to that row. One URL after both calls also
    // shows that canOpen launches nothing.
    Recorder recorder;
    const UrlOpener opener = recorder.opener();
    EXPECT_EQ(opener.canOpen(QString::fromUtf8(row.address)), row.opens) << row.address;
    EXPECT_EQ(opener.open(QString::fromUtf8(row.address)), row.opens) << row.address;
    EXPECT_EQ(recorder.opened.size(), row.opens ? 1u : 0u) << row.address;
  }
}

TEST(UrlOpener, HandsTheParsedAddressToTheDesktop) {
  Recorder recorder;
  const UrlOpener opener = recorder.opener();
  ASSERT_TRUE(opener.open(QStringLiteral("HTTPS://x.io/p")));
  ASSERT_TRUE(opener.open(UrlOpener::supportMailLink()));
  ASSERT_EQ(recorder.opened.size(), 2u);
  // QUrl lowercases the scheme while parsing, so "HTTPS" compares equal to "https".
  EXPECT_EQ(recorder.opened[0], QUrl(QStringLiteral("https://x.io/p")));
  EXPECT_EQ(recorder.opened[1].scheme(), QStringLiteral("mailto"));
  EXPECT_EQ(recorder.opened[1].path(), UrlOpener::supportMailAddress());
}

TEST(UrlOpener, MenuItemIsLeftOutForARefusedAddress) {
  Recorder recorder;
  const UrlOpener opener = recorder.opener();
  QMenu menu;
  EXPECT_EQ(opener.addOpenAction(menu, QStringLiteral("Open"), QStringLiteral("file:///x")),
            nullptr);
  EXPECT_TRUE(menu.actions().isEmpty());
  QAction* action =
      opener.addOpenAction(menu, QStringLiteral("Q&A <b>"), QStringLiteral("https://x.io/qa"));
  ASSERT_NE(action, nullptr);
  // A menu reads a single "&" as a shortcut mark, so it is doubled to show as itself; "<b>" stays
  // literal.
  EXPECT_EQ(action->text(), QStringLiteral("Q&&A <b>"));
  // The URL is recorded when the item is triggered, not when it is added.
  action->trigger();
  ASSERT_EQ(recorder.opened.size(), 1u);
  EXPECT_EQ(recorder.opened[0], QUrl(QStringLiteral("https://x.io/qa")));
}

}  // namespace
}  // namespace larkwell
