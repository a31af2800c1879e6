#pragma once
// The drawing parts that every network's frame is assembled from, so that all
// networks share one look for the same thing: the palette with a per-network
// accent, the letter avatar, media tiles, grids, carousels with page dots, the
// link card, the poll, action rows and the safe-zone guides of full-screen
// frames. Each part is a function from plain values to a layout node.

#include <QColor>
#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/contract/checks.h"
#include "core/contract/enums.h"
#include "core/contract/target_options.h"
#include "core/preview/layout.h"
#include "core/preview/preview_model.h"

namespace larkwell {

// Every colour of a frame, from the colour scheme alone.
struct PreviewPalette {
  bool dark = false;

  QColor background() const;
  QColor text() const;
  QColor secondaryText() const;
  QColor border() const;
  QColor divider() const;
  QColor placeholderFill() const;
  QColor accent(Network network) const;
};

// UTF-8 to Qt text.
inline QString qs(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The avatar's colour: hue from PreviewText::avatarHue, saturation 0.45,
// brightness 0.78.
QColor avatarColor(std::string_view name);

// The name's first user-perceived character, upper-cased.
QString avatarLetter(std::string_view name);

// The two colours (start, end) of the placeholder gradient of tile `index`; the
// pairs repeat every four tiles.
std::pair<QColor, QColor> placeholderColors(int index);

// The tile's accessibility label: its alt text, else "Video" or "Image".
std::string mediaTileLabel(const PreviewMedia* media);

// The page dots' accessibility label: "Item 2 of 5".
std::string dotsLabel(int current, int count);

namespace PreviewParts {

layout::NodePtr avatar(std::string_view name, double size, std::optional<QColor> ring);

layout::NodePtr mediaTile(const PreviewMedia* media, int index, bool fill, bool showVideoBadge);

layout::NodePtr mediaGrid(const std::vector<PreviewMedia>& media, double minAspect,
                          double maxAspect, double corner, QColor border);

layout::NodePtr dots(int count, int current, QColor active, QColor inactive);

// One page of a carousel at `aspect`: the first item when static or with fewer
// than two items, else the item at page `current` (the live preview pages by
// changing `current` and painting again).
layout::NodePtr carousel(const std::vector<PreviewMedia>& media, double aspect, bool isStatic,
                         int current, bool fill);

layout::NodePtr linkCard(std::string_view link, const PreviewPalette& palette);

layout::NodePtr poll(const Poll& poll, const PreviewPalette& palette, QColor accent);

layout::NodePtr actions(const std::vector<const char*>& symbols, QColor color, const char* trailing,
                        double spacing, double size);

// The dashed guides of a safe zone over `content`; `content` unchanged when the
// zone is absent or `show` is false.
layout::NodePtr safeZoneGuides(layout::NodePtr content, const std::optional<SafeZone>& zone,
                               bool show);

}  // namespace PreviewParts

}  // namespace larkwell
