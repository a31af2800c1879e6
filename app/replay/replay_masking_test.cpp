/*
 * Checks which rectangles ReplayMasking::rects reports, in the window's coordinates, for widgets
 * placed by hand. Each test fills a Tree, sets marks or text on its widgets, shows the window and
 * compares the result with literal rectangles. The expected lists follow the order in which the
 * widgets were added, so moving an add call also means reordering the expected values.
 */
#include "app/replay/replay_masking.h"

#include <QAccessible>
#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTextEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include "telemetry/capture_sources.h"

namespace larkwell {
namespace {

// A shown window of 400 × 300 whose widgets are placed by hand.
struct Tree {
  Tree() {
    root.resize(400, 300);
    root.setWindowTitle(QStringLiteral("Replay masking"));
  }
  // The Qt parent owns the widget, so the returned pointer stays valid until the tree or that
  // parent is destroyed. The geometry is relative to the parent, not to the window.
  template <class W>
  W* add(QRect geometry, QWidget* parent = nullptr) {
    auto* w = new W(parent ? parent : &root);
    w->setGeometry(geometry);
    return w;
  }
  // Showing the root also shows the children added before it, so every widget must be in place
  // before this call.
  std::vector<QRectF> rects(const telvar::ReplayConfig& config) {
    root.show();
    return ReplayMasking::rects(root, config);
  }
  QWidget root;
};

// Only the two broad settings are set here; the rest of the config keeps its defaults.
telvar::ReplayConfig broad(bool text, bool images) {
  telvar::ReplayConfig config;
  config.maskAllTextInputs = text;
  config.maskAllImages = images;
  return config;
}

QLineEdit* password(Tree& tree, QRect geometry, QWidget* parent = nullptr) {
  auto* field = tree.add<QLineEdit>(geometry, parent);
  field->setEchoMode(QLineEdit::Password);
  return field;
}

// The container sits at (10, 10), so each expected rectangle is the field's own position plus 10
// on both axes: (5, 40) becomes (15, 50). Both settings must give the same list, since neither the
// exemption nor a switched-off setting may uncover a credential.
TEST(ReplayMasking, CredentialFieldsAreCoveredInEverySettingAndEveryContainer) {
  for (const auto& config : {broad(false, false), broad(true, true)}) {
    Tree tree;
    auto* exempt = tree.add<QWidget>(QRect(10, 10, 300, 200));
    telvarReplayUnmask(*exempt);
    password(tree, QRect(5, 5, 100, 20), exempt);
    auto* noEcho = tree.add<QLineEdit>(QRect(5, 40, 100, 20), exempt);
    noEcho->setEchoMode(QLineEdit::NoEcho);
    // A plain widget with the hidden-text hint counts as a credential field: the hint alone
    // decides, without a line edit.
    auto* hinted = tree.add<QWidget>(QRect(5, 70, 100, 20), exempt);
    hinted->setInputMethodHints(Qt::ImhHiddenText);
    // An ordinary field inside the exempt container stays visible even when
    // every text input is to be covered.
    tree.add<QLineEdit>(QRect(5, 100, 100, 20), exempt)->setText(QStringLiteral("handle"));
    EXPECT_EQ(tree.rects(config),
              (std::vector<QRectF>{QRectF(15, 15, 100, 20), QRectF(15, 50, 100, 20),
                                   QRectF(15, 80, 100, 20)}))
        << config.maskAllTextInputs;
  }
}

// Both broad settings are off, so only the marks can produce a rectangle here.
TEST(ReplayMasking, MarkedWidgetsAreCoveredWholeAndTheMaskMarkWins) {
  Tree tree;
  auto* both = tree.add<QWidget>(QRect(0, 0, 120, 60));
  telvarReplayMask(*both);
  // The exemption is set after the mask and still loses, so the result doesn't depend on the last
  // call made.
  telvarReplayUnmask(*both);
  auto* cleared = tree.add<QLabel>(QRect(0, 100, 120, 20));
  telvarReplayMask(*cleared, true);
  // Passing false takes the mark back, which is why the label at y = 100 is missing from the
  // expected list.
  telvarReplayMask(*cleared, false);
  auto* sensitive = tree.add<QLabel>(QRect(0, 150, 120, 20));
  telvar::replaySensitive(*sensitive);
  // A child reaching past its marked parent is clipped to it, as Qt paints it.
  tree.add<QLabel>(QRect(100, 40, 80, 80), both)->setText(QStringLiteral("inside"));
  EXPECT_EQ(tree.rects(broad(false, false)),
            (std::vector<QRectF>{QRectF(0, 0, 120, 60), QRectF(0, 150, 120, 20)}));
}

// The three containers hold the same password field, which would be covered in any setting. At
// opacity 0.01 the subtree is skipped and at 0.02 it is still covered, so the limit lies between
// these two values.
TEST(ReplayMasking, HiddenAndFadedSubtreesAreSkipped) {
  Tree tree;
  auto* hidden = tree.add<QWidget>(QRect(0, 0, 100, 100));
  password(tree, QRect(0, 0, 50, 20), hidden);
  auto* faded = tree.add<QWidget>(QRect(100, 0, 100, 100));
  password(tree, QRect(0, 0, 50, 20), faded);
  auto* fade = new QGraphicsOpacityEffect(faded);
  fade->setOpacity(0.01);
  faded->setGraphicsEffect(fade);
  auto* dim = tree.add<QWidget>(QRect(200, 0, 100, 100));
  password(tree, QRect(0, 0, 50, 20), dim);
  auto* dimming = new QGraphicsOpacityEffect(dim);
  dimming->setOpacity(0.02);
  dim->setGraphicsEffect(dimming);
  tree.root.show();
  // A child hidden explicitly stays hidden when its parent is shown, so the show() inside rects()
  // doesn't bring it back.
  hidden->hide();
  EXPECT_EQ(tree.rects(broad(true, true)), (std::vector<QRectF>{QRectF(200, 0, 50, 20)}));
}

// The field spans 20 to 120 across and 20 to 40 down. A marker spanning 21 to 119 and 21 to 39
// still exempts it, so the containment test tolerates one point on each side, while a marker
// ending at 70 leaves the field covered.
TEST(ReplayMasking, AMarkerExemptsOnlyWhatLiesWhollyInItsArea) {
  struct Case {
    const char* what;
    QRect marker;
    bool covered;
  };
  const Case cases[] = {
      {"over the field", QRect(20, 20, 100, 20), false},
      {"one point short on each side", QRect(21, 21, 98, 18), false},
      {"over half of it", QRect(20, 20, 50, 20), true},
  };
  for (const auto& c : cases) {
    Tree tree;
    tree.add<QLineEdit>(QRect(20, 20, 100, 20))->setText(QStringLiteral("secret plan"));
    // The marker is a sibling of the field, not its parent: the exemption works by area and not by
    // ancestry.
    auto* marker = tree.add<TelvarReplayMarker>(c.marker);
    telvarReplayUnmask(*marker);
    const auto rects = tree.rects(broad(true, false));
    EXPECT_EQ(rects.size(), c.covered ? 1u : 0u) << c.what;
  }
}

TEST(ReplayMasking, TheBroadSettingsCoverLabelsInputsEditorsAndOurPaintedWidgets) {
  Tree tree;
  tree.add<QLabel>(QRect(0, 0, 100, 20))->setText(QStringLiteral("Launch day"));
  tree.add<QLabel>(QRect(0, 30, 100, 20));     // empty: nothing to hide
  tree.add<QLineEdit>(QRect(0, 60, 100, 20));  // empty, but the user types here
  tree.add<QTextEdit>(QRect(0, 90, 100, 50));
  auto* chip = tree.add<QWidget>(QRect(200, 0, 100, 20));
  // The flags say that the widget paints text, then that it paints images. The chip must turn up
  // under the text setting only and the thumb under the image setting only.
  telvar::replayDraws(*chip, true, false);
  auto* thumb = tree.add<QWidget>(QRect(200, 30, 60, 60));
  telvar::replayDraws(*thumb, false, true);
  QPixmap pixels(10, 10);
  pixels.fill(Qt::red);
  // A label holding a pixmap falls under the image setting, although labels with text fall under
  // the other one.
  tree.add<QLabel>(QRect(200, 100, 10, 10))->setPixmap(pixels);
  tree.root.show();

  const std::vector<QRectF> text{QRectF(0, 0, 100, 20), QRectF(0, 60, 100, 20),
                                 QRectF(0, 90, 100, 50), QRectF(200, 0, 100, 20)};
  const std::vector<QRectF> images{QRectF(200, 30, 60, 60), QRectF(200, 100, 10, 10)};
  struct Case {
    bool text, images;
    std::vector<QRectF> covered;
  };
  // With both settings on, the text rectangles come first only because those widgets were added
  // first.
  const Case cases[] = {
      {false, false, {}},
      {true, false, text},
      {false, true, images},
      {true, true, {text[0], text[1], text[2], text[3], images[0], images[1]}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReplayMasking::rects(tree.root, broad(c.text, c.images)), c.covered)
        << c.text << c.images;
}

// The widgets here show text without being labels or inputs, so the image setting alone must leave
// them all uncovered.
TEST(ReplayMasking, TheTextSettingCoversButtonTitlesTabsAndGroupTitles) {
  Tree tree;
  tree.add<QPushButton>(QRect(0, 0, 100, 20))->setText(QStringLiteral("@maker"));
  tree.add<QToolButton>(QRect(0, 30, 20, 20));  // an icon only: no text to hide
  tree.add<QCheckBox>(QRect(0, 60, 100, 20))->setText(QStringLiteral("Customize for X"));
  // The bar is reported as one rectangle of its full 200 × 30, not tab by tab.
  auto* tabs = tree.add<QTabBar>(QRect(0, 90, 200, 30));
  tabs->addTab(QStringLiteral("Accounts"));
  auto* group = tree.add<QGroupBox>(QRect(200, 0, 180, 120));
  group->setTitle(QStringLiteral("R&&D app"));
  tree.root.show();

  EXPECT_EQ(ReplayMasking::rects(tree.root, broad(false, true)), std::vector<QRectF>{});
  const auto rects = ReplayMasking::rects(tree.root, broad(true, false));
  // Stops the test on a wrong count, since the lines below index up to rects[3].
  ASSERT_EQ(rects.size(), 4u);
  EXPECT_EQ(rects[0], QRectF(0, 0, 100, 20));
  EXPECT_EQ(rects[1], QRectF(0, 60, 100, 20));
  EXPECT_EQ(rects[2], QRectF(0, 90, 200, 30));
  // Only the group box's title: what it holds is judged on its own.
  EXPECT_TRUE(QRectF(200, 0, 180, 120).contains(rects[3]));
  // The title's exact rectangle depends on style and font, so it is only bounded: inside the box,
  // less than half of its 120 points high, and wide enough to hold some text.
  EXPECT_LT(rects[3].height(), 60);
  EXPECT_GT(rects[3].width(), 20);
}

// The marker is a child lying over the whole field, so it must follow each resize and still let
// clicks through to the field.
TEST(ReplayMasking, TheMarkerTakesNoClicksAndStaysOutOfTheAccessibilityTree) {
  Tree tree;
  auto* field = tree.add<QLineEdit>(QRect(0, 0, 100, 20));
  auto* marker = new TelvarReplayMarker(field);
  marker->followParent();
  tree.root.show();
  EXPECT_EQ(marker->geometry(), field->rect());
  field->resize(150, 30);
  EXPECT_EQ(marker->geometry(), QRect(0, 0, 150, 30));
  // childAt returns the deepest child that accepts the mouse, so the answer would be the marker if
  // it took clicks.
  EXPECT_EQ(tree.root.childAt(10, 10), field);
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(marker);
  ASSERT_NE(accessible, nullptr);
  // The marker still has an accessibility interface; it is the invisible state that keeps
  // assistive tools from presenting it.
  EXPECT_TRUE(accessible->state().invisible);
}

}  // namespace
}  // namespace larkwell
