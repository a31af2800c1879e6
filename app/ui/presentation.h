#pragma once
// The presentation rules shared by every view: each network's tint, monogram,
// identifier and whether it is offered at all; whether a post may still be
// changed and whether it needs this computer awake to go out; the label of
// each post status. Pure functions and constants, free of any display.

#include <QColor>
#include <QString>

#include <functional>
#include <vector>

#include "app/model/post_summary.h"
#include "core/contract/enums.h"
#include "core/contract/post.h"

namespace larkwell {

// The status colours of the design tokens, by meaning (tokens.h resolves them
// for a palette).
enum class Tone { neutral, approval, scheduled, publishing, published, failed, research };

// An opaque sRGB colour, channels from 0 to 1.
struct Srgb {
  double r = 0;
  double g = 0;
  double b = 0;
  QColor color() const { return QColor::fromRgbF(float(r), float(g), float(b)); }
  bool operator==(const Srgb&) const = default;
};

namespace NetworkStyle {

// The network's colour, the same in both appearances.
Srgb tint(Network network);
// The letters a network mark draws when it has no glyph ("YT").
QString monogram(Network network);
// The network's wire string, which identifies it in lists and pickers.
QString id(Network network);
// The networks the settings, composer, research and onboarding views offer,
// in declaration order: never the test network, never a server-only one.
std::vector<Network> userVisible();
// The same rule over another catalogue's answer to "server only?".
std::vector<Network> userVisible(const std::function<bool(Network)>& isServerOnly);
// Whether a network mark draws the network's own glyph rather than its
// monogram (x, instagram, threads, tiktok, facebook).
bool hasGlyph(Network network);

}  // namespace NetworkStyle

// A held post's text, as shown.
QString textOf(const PostSummary& post);
// False while the post is publishing or published: then it cannot be moved,
// edited or rescheduled.
bool isEditable(const PostSummary& post);
// True when some target is held by the application, has a planned method and
// is neither scheduled on the network nor published: it goes out only if this
// computer is awake and the application running at its time.
bool needsMacAwake(const PostSummary& post);

// How a post status is labelled: its text, colour and glyph name.
struct StatusStyle {
  QString text;
  Tone tone = Tone::neutral;
  const char* glyph = nullptr;
};
StatusStyle statusStyle(PostStatus status);

}  // namespace larkwell
