#include "core/preview/preview_fonts.h"

#include <QByteArray>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QStringList>

#include <mutex>

#include "core/preview/layout.h"

// The font files, embedded byte for byte by the assembler; each one's bytes lie
// between `name` and `name_end`. The build names the folder of the copies.
#define LW_EMBED_FONT(name, file)                                \
  __asm__(".pushsection .rodata." #name                          \
          ",\"a\",@progbits\n"                                   \
          ".balign 16\n"                                         \
          ".hidden " #name "\n.hidden " #name "_end\n" #name     \
          ":\n"                                                  \
          ".incbin \"" LW_PREVIEW_FONT_DIR "/" file "\"\n" #name \
          "_end:\n"                                              \
          ".popsection\n");                                      \
  extern "C" const char name[];                                  \
  extern "C" const char name##_end[]

LW_EMBED_FONT(lw_font_inter_regular, "Inter-Regular.otf");
LW_EMBED_FONT(lw_font_inter_semibold, "Inter-SemiBold.otf");
LW_EMBED_FONT(lw_font_inter_bold, "Inter-Bold.otf");
LW_EMBED_FONT(lw_font_noto_color_emoji, "NotoColorEmoji.ttf");
LW_EMBED_FONT(lw_font_material_icons, "materialdesignicons-webfont.ttf");

namespace larkwell {

namespace PreviewFonts {

bool ensureLoaded() {
  static std::once_flag once;
  static bool loaded = false;
  if (QGuiApplication::instance() == nullptr) return false;
  std::call_once(once, [] {
    struct Embedded {
      const char* begin;
      const char* end;
    };
    const Embedded fonts[] = {{lw_font_inter_regular, lw_font_inter_regular_end},
                              {lw_font_inter_semibold, lw_font_inter_semibold_end},
                              {lw_font_inter_bold, lw_font_inter_bold_end},
                              {lw_font_noto_color_emoji, lw_font_noto_color_emoji_end},
                              {lw_font_material_icons, lw_font_material_icons_end}};
    bool ok = true;
    for (const auto& font : fonts) {
      // The bytes stay where they are: the program holds them for its lifetime.
      const auto data =
          QByteArray::fromRawData(font.begin, static_cast<qsizetype>(font.end - font.begin));
      if (data.isEmpty() || QFontDatabase::addApplicationFontFromData(data) < 0) ok = false;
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
