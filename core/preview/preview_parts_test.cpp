/*
 * Pins the plain values behind the shared drawing parts: avatar colour and letter, placeholder
 * colours, accessibility labels and palette. Nothing is drawn here, so a failure points at a value
 * and not at layout or painting.
 */
#include "core/preview/preview_parts.h"

#include <gtest/gtest.h>

namespace larkwell {
namespace {

// The hash works on the name's case as given. For "ada" it goes 97, 3107, then 96414 reduced by
// 65536 to 30878, and 30878 modulo 360 is 278. An empty name hashes to 0 and still has a full
// colour.
TEST(PreviewParts, AvatarColourAndLetter) {
  EXPECT_EQ(avatarColor("ada").hsvHue(), 278);
  EXPECT_EQ(avatarColor("Ada").hsvHue(), 126);
  EXPECT_EQ(avatarColor("").hsvHue(), 0);
  EXPECT_NEAR(avatarColor("").hsvSaturationF(), 0.45, 0.01);
  EXPECT_NEAR(avatarColor("").valueF(), 0.78, 0.01);
  EXPECT_EQ(avatarLetter("ada"), QStringLiteral("A"));
  EXPECT_EQ(avatarLetter(""), QString());
  // A whole emoji sequence is one character.
  EXPECT_EQ(avatarLetter("\U0001F44D\U0001F3FD fan"), QString::fromUtf8("\U0001F44D\U0001F3FD"));
  EXPECT_EQ(avatarLetter("e\u0301mile"), QString::fromUtf8("E\u0301"));
}

TEST(PreviewParts, PlaceholderRepeatsEveryFourTiles) {
  EXPECT_EQ(placeholderColors(0), placeholderColors(4));
  EXPECT_NE(placeholderColors(0), placeholderColors(1));
  EXPECT_EQ(placeholderColors(1).first, QColor::fromRgbF(0.78, 0.55, 0.38));
}

// dotsLabel takes a page counted from zero and shows it counted from one.
TEST(PreviewParts, Labels) {
  PreviewMedia video;
  video.kind = MediaKind::video;
  PreviewMedia described;
  described.altText = "A cat";
  EXPECT_EQ(mediaTileLabel(nullptr), "Image");
  EXPECT_EQ(mediaTileLabel(&video), "Video");
  EXPECT_EQ(mediaTileLabel(&described), "A cat");
  EXPECT_EQ(dotsLabel(0, 3), "Item 1 of 3");
  EXPECT_EQ(dotsLabel(1, 5), "Item 2 of 5");
}

TEST(PreviewPalette, SchemeColours) {
  const PreviewPalette light{false};
  const PreviewPalette dark{true};
  EXPECT_EQ(light.background().rgb(), qRgb(255, 255, 255));
  EXPECT_EQ(dark.background().rgb(), qRgb(10, 10, 13));
  EXPECT_EQ(light.accent(Network::x), dark.accent(Network::x));
  EXPECT_EQ(light.accent(Network::tiktok), light.accent(Network::bluesky));
  EXPECT_NE(light.accent(Network::instagram), dark.accent(Network::instagram));
}

}  // namespace
}  // namespace larkwell
