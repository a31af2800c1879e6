/*
 * Tests the arithmetic of keptWithin on fixed rectangles, then the functions that move real
 * widgets against whatever primary screen the test machine has. The widget checks therefore
 * compare with the screen's available area and not with fixed coordinates.
 */
#include "app/ui/screen_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include "app/ui/ui_test_support.h"

namespace larkwell {
namespace {

TEST(KeptWithin, MovesAndShrinksIntoTheAvailableArea) {
  // Covers x 0 to 1279 and y 30 to 799. A popup 320 high asked at y 700 would end at 1020, so its
  // top goes up to 800 - 320 = 480.
  const QRect area(0, 30, 1280, 770);  // a panel above
  struct Case {
    const char* name;
    QRect wanted;
    QRect kept;
  };
  const std::vector<Case> cases = {
      {"inside stays", {100, 100, 380, 320}, {100, 100, 380, 320}},
      {"past the bottom goes up", {240, 700, 380, 320}, {240, 480, 380, 320}},
      {"past the right goes left", {1100, 100, 380, 320}, {900, 100, 380, 320}},
      {"above the top goes down", {100, 0, 380, 320}, {100, 30, 380, 320}},
      {"left of the screen goes right", {-50, 100, 380, 320}, {0, 100, 380, 320}},
      {"taller than the area is shrunk", {0, 0, 1280, 820}, {0, 30, 1280, 770}},
      {"touching the corner stays", {900, 480, 380, 320}, {900, 480, 380, 320}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(keptWithin(c.wanted, area), c.kept);
  }
}

TEST(ShowOnScreen, APopupAskedBelowTheScreenLandsOnIt) {
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  const QRect area = screen->availableGeometry();
  QWidget popup(nullptr, Qt::Popup);
  popup.resize(380, 320);
  // At this point 279 pixels of the popup would lie beyond the right edge and 279 below the
  // bottom.
  showOnScreen(&popup, area.bottomRight() - QPoint(100, 40));
  EXPECT_TRUE(area.contains(popup.geometry()))
      << popup.geometry().x() << "," << popup.geometry().y();

  // This window is not shown or placed, so fitOnScreen bounds its size and leaves its position
  // alone; only the size is checked.
  QWidget window;
  window.resize(area.width() + 200, area.height() + 20);
  fitOnScreen(&window);
  EXPECT_LE(window.width(), area.width());
  EXPECT_LE(window.height(), area.height());
}

}  // namespace
}  // namespace larkwell
