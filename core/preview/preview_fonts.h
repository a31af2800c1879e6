#pragma once
// The preview's fonts: Inter for text, Noto Color Emoji behind it, and the
// Material Design Icons font for glyphs. They are embedded in the program byte
// for byte and registered with the process's font database once, so a preview
// draws with the same fonts on every machine.

namespace larkwell::PreviewFonts {

// Registers the embedded fonts on first use (any thread); false when there is
// no QGuiApplication or a font could not be registered, in which case nothing
// can be drawn reliably.
bool ensureLoaded();

// Family names as registered.
inline constexpr const char* kTextFamily = "Inter";
inline constexpr const char* kEmojiFamily = "Noto Color Emoji";
inline constexpr const char* kIconFamily = "Material Design Icons";

}  // namespace larkwell::PreviewFonts
