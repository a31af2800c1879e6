/*
 * Builds the confirmation phrases in two layers: functions over a list of targets choose the
 * words, and the overloads taking a post first pass its targets through the published filter. The
 * title and the action use only the network phrase, while the message joins the account phrase and
 * the route phrase, so all three describe the same subset of targets.
 */
#include "app/shell/network_delete.h"

#include <algorithm>

#include "app/ui/format.h"
#include "core/rules/network_catalog.h"

namespace larkwell::NetworkDelete {

namespace {

QString displayName(Network network) {
  return QString::fromStdString(NetworkCatalog::displayName(network));
}

}  // namespace

std::vector<PostTarget> published(const Post& post) {
  std::vector<PostTarget> out;
  for (const auto& target : post.targets) {
    // Both conditions count: a target marked published but lacking a remote identifier is left
    // out, and so is a failed one that has an identifier.
    if (target.status == TargetStatus::published && target.remoteId) out.push_back(target);
  }
  return out;
}

QString names(const std::vector<PostTarget>& targets) {
  std::vector<QString> out;
  for (const auto& target : targets) out.push_back(displayName(target.network));
  std::sort(out.begin(), out.end());
  // std::unique drops only adjacent repeats, so the sort must come first: X, Instagram, X is
  // sorted to Instagram, X, X and ends as Instagram, X.
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return Format::joined(out);
}

QString handles(const std::vector<PostTarget>& targets, const AccountLookup& account) {
  std::vector<QString> parts;
  for (const auto& target : targets) {
    // Calling an empty std::function throws, so without a lookup each target falls back to its
    // network's name.
    const auto found = account ? account(target.accountId) : std::nullopt;
    parts.push_back(found ? QStringLiteral("@") + QString::fromStdString(found->handle)
                          : displayName(target.network));
  }
  return Format::joined(parts);
}

QString route(const std::vector<PostTarget>& targets) {
  const auto official = std::count_if(targets.begin(), targets.end(), [](const PostTarget& t) {
    return t.usedMethod == ConnectionMethod::officialApi;
  });
  // Tested before the zero case because an empty list satisfies both: 0 official out of 0 targets.
  if (official == static_cast<std::ptrdiff_t>(targets.size())) {
    return QStringLiteral("through your developer app");
  }
  if (official == 0) return QStringLiteral("through your signed-in browser session");
  return QStringLiteral("through your developer app or your signed-in browser session");
}

QString networkNames(const Post& post) {
  return names(published(post));
}

QString handles(const Post& post, const AccountLookup& account) {
  return handles(published(post), account);
}

QString route(const Post& post) {
  return route(published(post));
}

QString title(const std::optional<Post>& post) {
  if (!post) return QStringLiteral("Delete this post?");
  return QStringLiteral("Delete this post from ") + networkNames(*post) + QLatin1Char('?');
}

QString actionTitle(const Post& post) {
  return QStringLiteral("Delete from ") + networkNames(post);
}

QString message(const Post& post, const AccountLookup& account) {
  return QStringLiteral("It is removed from ") + handles(post, account) + QLatin1Char(' ') +
         route(post) + QStringLiteral(". This cannot be undone.");
}

}  // namespace larkwell::NetworkDelete
