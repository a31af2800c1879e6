/*
 * Makes a test process draw the same pixels from run to run, then captures windows and compares
 * them with stored pictures. runScreenshotTests fixes the environment, locale, time zone, style
 * and font before any test builds a widget. A test then passes a window to captureWindow and the
 * image to matchesReference, which saves it, loads the reference and leaves the verdict to
 * sameImage. On a mismatch between images of one size, a marked picture is saved as well.
 */
#include "app/ui/screenshot_test_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QWindow>

#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "core/foundation/system_time_zone.h"
#include "core/preview/preview_fonts.h"

// Qt's platform plugin for X talks to the session bus through libdbus, which
// keeps one allocation for the life of the process; the leak checker is told
// to ignore it.
extern "C" const char* __lsan_default_suppressions() {
  // LeakSanitizer finds this hook by its unmangled name, hence extern "C" outside the namespace.
  // The pattern matches leaks whose stack passes through that library.
  return "leak:libdbus-1.so\n";
}

namespace larkwell::testing {

namespace {
constexpr const char* kLocale = "en_US";
constexpr const char* kTimeZone = "America/New_York";
}  // namespace

// The order matters: Qt reads its platform and scaling variables while QApplication is being
// constructed, so they are set before it, whereas fonts, style and palette need the application to
// exist.
int runScreenshotTests(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests (CTest's discovery) needs no display.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  // Without a display the xcb plugin would abort the process inside QApplication; this ends it
  // with a readable message and a failing exit code.
  if (std::getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr,
                 "Screenshot tests need an X display; CTest runs them under Xvfb "
                 "(cmake/xvfb-test).\n");
    return 1;
  }
  // A real window system (Xvfb's), at one device pixel per point and 96 dpi
  // whatever the machine says.
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  // The last argument, 1, replaces a value already in the environment, so a developer's own
  // scaling settings have no effect.
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  setenv("QT_SCALE_FACTOR", "1", 1);
  setenv("QT_FONT_DPI", "96", 1);
  // A desktop's platform theme could bring its own fonts and colours into the pictures.
  unsetenv("QT_QPA_PLATFORMTHEME");
  setenv("TZ", kTimeZone, 1);
  // Makes the C library take up the new TZ before the local zone is asked for below.
  tzset();
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale::setDefault(icu::Locale(kLocale), status);
  // ICU keeps a default zone of its own. adoptDefault takes ownership of the pointer, which is why
  // it is released here.
  icu::TimeZone::adoptDefault(SystemTimeZone::local().release());
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

  QApplication app(argc, argv);
  if (!PreviewFonts::ensureLoaded()) {
    std::fprintf(stderr, "The embedded fonts could not be registered.\n");
    return 1;
  }
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  // Taken from the style just set, so the colours are Fusion's and not the desktop's; the two
  // calls cannot change places.
  QApplication::setPalette(QApplication::style()->standardPalette());
  QFont font(QString::fromLatin1(PreviewFonts::kTextFamily));
  font.setPointSizeF(10);
  font.setHintingPreference(QFont::PreferNoHinting);
  QApplication::setFont(font);
  return RUN_ALL_TESTS();
}

// One clock for the whole process, made on first use. A test that changes its time changes it for
// the tests that follow.
ManualClock& screenshotClock() {
  static ManualClock clock(kScreenshotNow);
  return clock;
}

QImage captureWindow(QWidget& window, QSize size) {
  window.setFixedSize(size);
  window.move(0, 0);
  window.show();
  // Waits up to 20 seconds; on failure the empty image becomes a "no screenshot" failure in
  // matchesReference.
  if (!QTest::qWaitForWindowExposed(&window, 20000)) return {};
  // Text that wraps takes its height over several layout passes, each moving
  // what follows it; on a busy machine they may not all have run yet. Run
  // events until no visible widget has moved for a few rounds.
  const auto geometry = [&window] {
    QList<QRect> out;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
      if (widget->isVisible()) out.push_back(widget->geometry());
    }
    return out;
  };
  QList<QRect> last = geometry();
  // Ends after three rounds in a row without movement, or after 200 rounds, about two seconds of
  // waiting at the least. A single moved widget puts the count back to 0. If the limit is reached,
  // the capture goes ahead with the layout as it stands.
  for (int round = 0, still = 0; round < 200 && still < 3; ++round) {
    QCoreApplication::processEvents();
    QTest::qWait(10);
    QList<QRect> now = geometry();
    still = now == last ? still + 1 : 0;
    last = std::move(now);
  }
  // Lay out and paint now, then let the window system take the frame.
  window.repaint();
  QCoreApplication::processEvents();
  QScreen* screen = window.windowHandle() ? window.windowHandle()->screen() : nullptr;
  if (screen == nullptr) return {};
  // Reads the pixels from the screen instead of rendering the widget again, so the image holds
  // what the window system shows. RGB32 drops any alpha.
  return screen->grabWindow(window.winId(), 0, 0, size.width(), size.height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

::testing::AssertionResult sameImage(const QImage& actual, const QImage& reference,
                                     ScreenshotTolerance tolerance) {
  if (actual.size() != reference.size()) {
    return ::testing::AssertionFailure()
           << "size " << actual.width() << "x" << actual.height() << " against "
           << reference.width() << "x" << reference.height();
  }
  // Both sides take the same 32-bit format, which lets the scan lines below be read as QRgb
  // whatever format the PNG was loaded in.
  const QImage a = actual.convertToFormat(QImage::Format_RGB32);
  const QImage b = reference.convertToFormat(QImage::Format_RGB32);
  int64_t differing = 0;
  QPoint first(-1, -1);
  for (int y = 0; y < a.height(); ++y) {
    const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      // The largest difference of the three channels counts, not their sum. With a tolerance of
      // 12, (200, 200, 200) against (212, 200, 190) gives 12 and passes; a red of 213 gives 13 and
      // fails.
      const int d =
          std::max({std::abs(qRed(ra[x]) - qRed(rb[x])), std::abs(qGreen(ra[x]) - qGreen(rb[x])),
                    std::abs(qBlue(ra[x]) - qBlue(rb[x]))});
      if (d > tolerance.channelTolerance) {
        if (differing++ == 0) first = QPoint(x, y);
      }
    }
  }
  if (differing > 0) {
    return ::testing::AssertionFailure() << differing << " pixels differ, the first at ("
                                         << first.x() << ", " << first.y() << ")";
  }
  return ::testing::AssertionSuccess();
}

// Falls back to the working directory when LW_BUILD_DIR is not set.
std::filesystem::path screenshotDir() {
  const char* build = std::getenv("LW_BUILD_DIR");
  return (build ? std::filesystem::path(build) : std::filesystem::current_path()) / "screenshots";
}

namespace {
QImage differences(const QImage& actual, const QImage& reference, int tolerance) {
  QImage out = actual.convertToFormat(QImage::Format_RGB32);
  const QImage b = reference.convertToFormat(QImage::Format_RGB32);
  {
    // The screenshot faded, with the differing pixels in red.
    QPainter painter(&out);
    // White at 190 of 255 leaves about a quarter of the original contrast. The painter's scope
    // closes before setPixel changes the same image.
    painter.fillRect(out.rect(), QColor(255, 255, 255, 190));
  }
  const QImage a = actual.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < out.height(); ++y) {
    for (int x = 0; x < out.width(); ++x) {
      const QRgb pa = a.pixel(x, y), pb = b.pixel(x, y);
      // The same measure as in sameImage, so the red pixels are the ones counted there.
      const int d = std::max({std::abs(qRed(pa) - qRed(pb)), std::abs(qGreen(pa) - qGreen(pb)),
                              std::abs(qBlue(pa) - qBlue(pb))});
      if (d > tolerance) out.setPixel(x, y, qRgb(230, 0, 0));
    }
  }
  return out;
}
}  // namespace

::testing::AssertionResult matchesReference(const QImage& image, const std::string& name,
                                            const std::filesystem::path& referenceDir) {
  if (image.isNull()) return ::testing::AssertionFailure() << "no screenshot of " << name;
  const auto dir = screenshotDir();
  std::filesystem::create_directories(dir);
  const auto shot = dir / (name + ".png");
  // Saved before the reference is looked for, so there is a picture to look at even when the
  // reference is missing.
  if (!image.save(QString::fromStdString(shot.string()))) {
    return ::testing::AssertionFailure() << "cannot write " << shot;
  }
  const auto referencePath = referenceDir / (name + ".png");
  // The presence of the variable decides, not its value: LW_UPDATE_SCREENSHOTS=0 also rewrites the
  // references.
  if (std::getenv("LW_UPDATE_SCREENSHOTS") != nullptr) {
    std::filesystem::create_directories(referenceDir);
    if (!image.save(QString::fromStdString(referencePath.string()))) {
      return ::testing::AssertionFailure() << "cannot write " << referencePath;
    }
    return ::testing::AssertionSuccess();
  }
  const QImage reference(QString::fromStdString(referencePath.string()));
  if (reference.isNull()) {
    return ::testing::AssertionFailure()
           << referencePath << " is missing; run with LW_UPDATE_SCREENSHOTS=1 to make it";
  }
  const ScreenshotTolerance tolerance;
  auto result = sameImage(image, reference, tolerance);
  if (!result) {
    const auto diff = dir / (name + ".diff.png");
    // differences reads both images at the same coordinates, so it needs equal sizes.
    if (image.size() == reference.size()) {
      differences(image, reference, tolerance.channelTolerance)
          .save(QString::fromStdString(diff.string()));
    }
    result << "; see " << shot << " and " << diff;
  }
  return result;
}

}  // namespace larkwell::testing
