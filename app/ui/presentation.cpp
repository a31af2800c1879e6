/*
 * Turns networks and post states into what the interface shows (colours, short letters, status
 * words and icon names) and answers a few yes-or-no questions about them. The functions keep no
 * state, and most are plain lookups. The enum switches have no default, so a compiler can warn
 * when a new enumerator is not handled; the return after each one covers values outside the enum.
 */
#include "app/ui/presentation.h"

#include "core/foundation/json.h"
#include "core/rules/network_catalog.h"

namespace larkwell {

namespace NetworkStyle {

// Components are fractions from 0 to 1, and a value outside the enum gets mid grey.
Srgb tint(Network network) {
  switch (network) {
    case Network::x:
      return {0.18, 0.20, 0.24};
    case Network::instagram:
      return {0.84, 0.21, 0.47};
    case Network::threads:
      return {0.42, 0.40, 0.47};
    case Network::tiktok:
      return {0.05, 0.62, 0.64};
    case Network::facebook:
      return {0.16, 0.42, 0.86};
    case Network::youtube:
      return {0.80, 0.13, 0.13};
    case Network::bluesky:
      return {0.07, 0.52, 0.95};
    case Network::nostr:
      return {0.55, 0.27, 0.85};
    case Network::discord:
      return {0.35, 0.40, 0.95};
    case Network::devto:
      return {0.10, 0.10, 0.10};
    case Network::fixture:
      return {0.90, 0.52, 0.13};
  }
  return {0.5, 0.5, 0.5};
}

QString monogram(Network network) {
  switch (network) {
    case Network::x:
      return QStringLiteral("X");
    case Network::instagram:
      return QStringLiteral("IG");
    case Network::threads:
      return QStringLiteral("TH");
    case Network::tiktok:
      return QStringLiteral("TT");
    case Network::facebook:
      return QStringLiteral("FB");
    case Network::youtube:
      return QStringLiteral("YT");
    case Network::bluesky:
      return QStringLiteral("BS");
    case Network::nostr:
      return QStringLiteral("NO");
    case Network::discord:
      return QStringLiteral("DC");
    case Network::devto:
      return QStringLiteral("DV");
    case Network::fixture:
      return QStringLiteral("FX");
  }
  return {};
}

QString id(Network network) {
  return QString::fromStdString(wireString(network));
}

std::vector<Network> userVisible() {
  return userVisible(NetworkCatalog::isServerOnly);
}

// Keeps the order of allCases(). The fixture network is dropped before the predicate is asked, so
// no predicate can bring it back. The predicate must hold a callable, as calling an empty
// std::function throws.
std::vector<Network> userVisible(const std::function<bool(Network)>& isServerOnly) {
  std::vector<Network> out;
  for (Network network : allCases<Network>()) {
    if (network == Network::fixture || isServerOnly(network)) continue;
    out.push_back(network);
  }
  return out;
}

// The networks answering true are the ones paintNetworkArt() draws. Change both together, or a
// network would be said to have a glyph while nothing is painted.
bool hasGlyph(Network network) {
  switch (network) {
    case Network::x:
    case Network::instagram:
    case Network::threads:
    case Network::tiktok:
    case Network::facebook:
      return true;
    case Network::youtube:
    case Network::bluesky:
    case Network::nostr:
    case Network::discord:
    case Network::devto:
    case Network::fixture:
      return false;
  }
  return false;
}

}  // namespace NetworkStyle

QString textOf(const PostSummary& post) {
  // Passing the size keeps text after an embedded null character, where a bare pointer would stop.
  return QString::fromUtf8(post.text.data(), static_cast<qsizetype>(post.text.size()));
}

bool isEditable(const PostSummary& post) {
  // Only these two statuses block editing, so failed and rejected posts stay editable.
  return post.status != PostStatus::publishing && post.status != PostStatus::published;
}

bool needsMacAwake(const PostSummary& post) {
  for (const auto& target : post.targets) {
    // One such target is enough: with one target published and another app-held with a planned
    // method and not yet scheduled natively, the answer is true. A post without targets gives
    // false.
    if (target.scheduleMode == ScheduleMode::appHeld && target.plannedMethod.has_value() &&
        target.status != TargetStatus::scheduledNative &&
        target.status != TargetStatus::published) {
      return true;
    }
  }
  return false;
}

StatusStyle statusStyle(PostStatus status) {
  switch (status) {
    case PostStatus::draft:
      return {QStringLiteral("Draft"), Tone::neutral, "doc"};
    case PostStatus::needsApproval:
      return {QStringLiteral("Needs approval"), Tone::approval, "hand.raised"};
    case PostStatus::scheduled:
      return {QStringLiteral("Scheduled"), Tone::scheduled, "clock"};
    case PostStatus::publishing:
      return {QStringLiteral("Publishing"), Tone::publishing, "arrow.up.circle"};
    case PostStatus::published:
      return {QStringLiteral("Published"), Tone::published, "checkmark.circle"};
    case PostStatus::failed:
      return {QStringLiteral("Failed"), Tone::failed, "exclamationmark.triangle"};
    case PostStatus::rejected:
      // Shares the neutral tone with drafts, so only the word and the icon tell the two apart.
      return {QStringLiteral("Rejected"), Tone::neutral, "xmark.circle"};
  }
  return {};
}

}  // namespace larkwell
