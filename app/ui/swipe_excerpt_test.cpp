#include "app/ui/swipe_excerpt.h"

#include <QCoreApplication>
#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

#include "app/ui/components.h"
#include "app/ui/tokens.h"
#include "app/ui/ui_test_support.h"

namespace larkwell {
namespace {

const QString kEllipsis = QStringLiteral("\u2026");

// Whether `shown` is `text` whole, or a start of it that ends between two
// user-perceived characters followed by "…".
bool cutBetweenCharacters(const QString& text, const QString& shown) {
  if (shown == text) return true;
  if (!shown.endsWith(kEllipsis)) return false;
  const QString kept = shown.chopped(1);
  if (!text.startsWith(kept)) return false;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  finder.setPosition(int(kept.size()));
  return finder.isAtBoundary();
}

SwipeItem swipe(std::string text, std::optional<double> score = 3.4) {
  SwipeItem out;
  out.id = "swp_1";
  out.network = Network::threads;
  out.handle = "maker";
  out.text = std::move(text);
  out.outlierScore = score;
  return out;
}

TEST(FitToLines, KeepsShortTextAndCutsLongTextBetweenCharacters) {
  const QFont font = dsCaption();
  // A family (man, woman, girl joined by zero-width joiners), a flag, and an
  // accented letter written as e and a combining mark: each one character.
  const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
  const QString flag = QStringLiteral("\U0001F1EB\U0001F1F7");
  const QString accented = QStringLiteral("e\u0301");
  struct Case {
    const char* name;
    QString text;
    double width;
    int lines;
  };
  const std::vector<Case> cases = {
      {"short", QStringLiteral("Ship it"), 200, 3},
      {"words", QStringLiteral("word ").repeated(200), 180, 3},
      {"family emoji", family.repeated(300), 150, 3},
      {"flags", flag.repeated(300), 150, 2},
      {"combining marks", accented.repeated(400), 120, 3},
      {"one line", (QStringLiteral("ab") + family).repeated(100), 90, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString shown = fitToLines(c.text, font, c.width, c.lines);
    EXPECT_TRUE(cutBetweenCharacters(c.text, shown)) << shown.toStdString();
    EXPECT_LE(wrappedExtent(shown, font, c.width).lines, c.lines);
    if (c.text.size() > 40) {
      EXPECT_TRUE(shown.endsWith(kEllipsis));
    }
  }
  EXPECT_EQ(fitToLines(QStringLiteral("Ship it"), font, 200, 3), QStringLiteral("Ship it"));
  // Line breaks are kept and count as lines.
  EXPECT_EQ(wrappedExtent(QStringLiteral("a\nb\nc"), font, 200).lines, 3);
  EXPECT_TRUE(fitToLines(QStringLiteral("a\nb\nc\nd"), font, 200, 3).endsWith(kEllipsis));
}

TEST(SwipeExcerpt, ShowsMarkHandleBadgeAndThreeLinesOfText) {
  const std::string text(2000, 'x');
  SwipeExcerpt excerpt(swipe("Launch week " + text));
  excerpt.resize(280, excerpt.heightForWidth(280));
  excerpt.show();
  QCoreApplication::processEvents();
  // Mark, handle and the outlier badge.
  EXPECT_NE(excerpt.findChild<NetworkMark*>(), nullptr);
  const auto* badge = excerpt.findChild<OutlierBadge*>();
  ASSERT_NE(badge, nullptr);
  EXPECT_EQ(badge->score(), 3.4);
  EXPECT_EQ(excerpt.accessibleName(),
            QStringLiteral("@maker, 3.4\u00D7: Launch week ") + QString::fromStdString(text));
  // The text stops at three lines, cut with an ellipsis, whole in its height.
  const QString shown = excerpt.body()->shownText();
  EXPECT_TRUE(shown.endsWith(kEllipsis));
  EXPECT_EQ(wrappedExtent(shown, excerpt.body()->font(), excerpt.body()->width()).lines, 3);
  EXPECT_GE(excerpt.body()->height(), excerpt.body()->heightForWidth(excerpt.body()->width()));

  // No score, no badge; a short text whole.
  SwipeExcerpt plain(swipe("Short", std::nullopt));
  plain.resize(280, plain.heightForWidth(280));
  EXPECT_EQ(plain.findChild<OutlierBadge*>()->sizeHint(), QSize(0, 0));
  EXPECT_EQ(plain.body()->shownText(), QStringLiteral("Short"));
}

TEST(SwipeExcerptButton, ClicksAnywhereOnTheExcerptPressTheButton) {
  SwipeExcerptButton button(swipe("From the swipe file"));
  button.resize(300, button.heightForWidth(300));
  int clicks = 0;
  QObject::connect(&button, &QAbstractButton::clicked, [&clicks] { ++clicks; });
  button.click();
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(button.excerpt()->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_EQ(button.accessibleName(), QStringLiteral("@maker, 3.4\u00D7: From the swipe file"));
}

}  // namespace
}  // namespace larkwell
