#pragma once
// The screenshot harness of the application's views. A screenshot test shows
// a real window on its own virtual X display (CTest runs the program under
// Xvfb), with the embedded fonts, the Fusion style, a fixed window size, and a
// fixed locale (en_US), time zone (America/New_York) and clock. It writes what
// it saw to screenshots/<name>.png in the build folder and compares it with
// the reference PNG in the area's testdata/screenshots/ within a small
// per-pixel tolerance, so a view that changes by accident fails its test; an
// intended change updates the reference in the same commit, by running the
// test with LW_UPDATE_SCREENSHOTS=1.
//
// A folder's *_screenshot_test.cpp files build its screenshot program (see
// lw_screenshot_program in cmake/LarkwellModule.cmake), whose main() is
// runScreenshotTests.

#include <QImage>
#include <QSize>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/foundation/clock.h"
#include "core/foundation/timestamp.h"

namespace larkwell::testing {

// Prepares the process (display, fonts, style, locale, time zone), creates
// the QApplication and runs the tests.
int runScreenshotTests(int argc, char** argv);

// The fixed clock views read in a screenshot test: Tuesday 3 March 2026,
// 15:05 in New York.
inline constexpr Timestamp kScreenshotNow = Timestamp::fromMillis(1772568300000);
ManualClock& screenshotClock();

// Shows `window` as a top-level window of exactly `size`, waits until it is
// on the screen and painted, and returns the screen's pixels of it. An empty
// image when the window never appeared.
QImage captureWindow(QWidget& window, QSize size);

// How far two screenshots may differ: each channel of a pixel by at most
// `channelTolerance` (anti-aliasing may move by a shade), and no pixel more.
struct ScreenshotTolerance {
  int channelTolerance = 12;
};
::testing::AssertionResult sameImage(const QImage& actual, const QImage& reference,
                                     ScreenshotTolerance tolerance = {});

// Writes `image` to screenshots/<name>.png in the build folder and compares it
// with <referenceDir>/<name>.png; with LW_UPDATE_SCREENSHOTS set, writes the
// reference instead. A mismatch also writes <name>.diff.png beside the
// screenshot, the differing pixels in red.
::testing::AssertionResult matchesReference(const QImage& image, const std::string& name,
                                            const std::filesystem::path& referenceDir);
#ifdef LW_SCREENSHOT_REFERENCE_DIR
// The same against the references of the program's own folder.
inline ::testing::AssertionResult matchesReference(const QImage& image, const std::string& name) {
  return matchesReference(image, name, LW_SCREENSHOT_REFERENCE_DIR);
}
#endif

// Where screenshots are written: screenshots/ in the build folder.
std::filesystem::path screenshotDir();

}  // namespace larkwell::testing
