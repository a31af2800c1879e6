#include "core/preview/preview_fonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QStringList>

#include <mutex>

#include "core/preview/layout.h"

namespace larkwell {

namespace PreviewFonts {

bool ensureLoaded() {
  static std::once_flag once;
  static bool loaded = false;
  if (QGuiApplication::instance() == nullptr) return false;
  std::call_once(once, [] {
    const char* files[] = {"Inter-Regular.otf", "Inter-SemiBold.otf", "Inter-Bold.otf",
                           "NotoColorEmoji.ttf", "materialdesignicons-webfont.ttf"};
    bool ok = true;
    for (const char* file : files) {
      QFile resource(QStringLiteral(":/larkwell/preview/fonts/") + QString::fromLatin1(file));
      if (!resource.open(QIODevice::ReadOnly) ||
          QFontDatabase::addApplicationFontFromData(resource.readAll()) < 0) {
        ok = false;
      }
    }
    loaded = ok;
  });
  return loaded;
}

}  // namespace PreviewFonts

namespace layout {

// The type scale of a phone screen, since every frame imitates one.
FontSpec FontSpec::of(TextStyle style, QFont::Weight weight) {
  switch (style) {
    case TextStyle::title2:
      return {22, weight};
    case TextStyle::title3:
      return {20, weight};
    case TextStyle::headline:
      return {17, weight == QFont::Normal ? QFont::DemiBold : weight};
    case TextStyle::body:
      return {17, weight};
    case TextStyle::callout:
      return {16, weight};
    case TextStyle::subheadline:
      return {15, weight};
    case TextStyle::footnote:
      return {13, weight};
    case TextStyle::caption:
      return {12, weight};
    case TextStyle::caption2:
      return {11, weight};
  }
  return {17, weight};
}

QFont textFont(const FontSpec& wanted) {
  QFont font;
  font.setFamilies({QString::fromLatin1(PreviewFonts::kTextFamily),
                    QString::fromLatin1(PreviewFonts::kEmojiFamily)});
  font.setPointSizeF(wanted.size);
  font.setWeight(wanted.weight);
  // Unhinted outlines measure the same at every scale, so the layout made in
  // points holds when painted in pixels.
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setStyleStrategy(QFont::PreferAntialias);
  return font;
}

}  // namespace layout

}  // namespace larkwell
