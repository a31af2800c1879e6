#pragma once
// Helpers for the tests of the application's views: a pinned locale and time
// zone, a recording clipboard, palettes for both appearances, the gallery of
// the design components, and walks over a built window that find rich-text
// labels and unnamed accessible items.

#include <QImage>
#include <QLocale>
#include <QPalette>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/ui/clipboard.h"
#include "app/ui/tokens.h"
#include "core/foundation/timestamp.h"

namespace larkwell::testing {

// Sets ICU's default locale and time zone (and the process's TZ, which Qt
// reads) for the life of the object, then puts the previous ones back.
class ScopedFormatLocale {
 public:
  ScopedFormatLocale(const char* locale, const char* timeZone);
  ~ScopedFormatLocale();
  ScopedFormatLocale(const ScopedFormatLocale&) = delete;
  ScopedFormatLocale& operator=(const ScopedFormatLocale&) = delete;

 private:
  std::string previousLocale_;
  std::string previousZone_;
  std::optional<std::string> previousTz_;
};

// The process's locale for Qt (what LANG gives it), for the life of the
// object.
class ScopedQtLocale {
 public:
  explicit ScopedQtLocale(const QLocale& locale) { QLocale::setDefault(locale); }
  ~ScopedQtLocale() { QLocale::setDefault(before_); }
  ScopedQtLocale(const ScopedQtLocale&) = delete;
  ScopedQtLocale& operator=(const ScopedQtLocale&) = delete;

 private:
  QLocale before_;
};

// Keeps every text put on it, in order.
class RecordingClipboard final : public Clipboard {
 public:
  void setText(const QString& text) override { texts.push_back(text); }
  std::vector<QString> texts;
};

// Fusion's light palette and a dark one of the same roles.
QPalette lightPalette();
QPalette darkPalette();

// The highest contrast ratio (WCAG) that a pixel of `image` within `area`
// has against `background`: that of a text's ink drawn there, whose strokes
// cover whole pixels somewhere.
double inkContrast(const QImage& image, const QRect& area, const QColor& background);

// The moment the gallery shows: Tuesday 3 March 2026, 15:05 in New York.
inline constexpr Timestamp kGalleryNow = Timestamp::fromMillis(1772568300000);

// Every design component, with the formats, in the light appearance (left)
// and the dark one (right).
std::unique_ptr<QWidget> componentGallery(Timestamp now = kGalleryNow);

// The labels under `root` that would render their text as rich text, except
// those whose text is in `allowed` (fixed texts that are rich on purpose).
QStringList richTextLabels(const QWidget& root, const QStringList& allowed = {});

// The accessible items under `root` (whole tree, as assistive technology sees
// it) that a person can meet but that have no name: each as "role at path".
QStringList unnamedAccessibleItems(QWidget& root);

}  // namespace larkwell::testing

// QStrings in test messages as their text.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}
