/*
 * Turns counts, accounts, posts and the engine state into the texts, tones and filters the tray
 * shows. Each function works from its arguments alone and keeps nothing between calls; the current
 * time is passed in too, so nextUp can be run against a fixed moment.
 */
#include "app/shell/tray_rows.h"

#include "core/foundation/json.h"

namespace larkwell::TrayRows {

QString label(int64_t needsApprovalCount) {
  if (needsApprovalCount < 1) return QStringLiteral("Larkwell");
  return QStringLiteral("Larkwell: ") + QString::number(needsApprovalCount) +
         QStringLiteral(" waiting for approval");
}

std::vector<CountRow> countRows(int64_t needsApprovalCount, int64_t failedCount,
                                const std::vector<Account>& accounts) {
  std::vector<CountRow> rows;
  if (needsApprovalCount >= 1) {
    const bool one = needsApprovalCount == 1;
    rows.push_back({QString::number(needsApprovalCount) +
                        (one ? QStringLiteral(" post needs") : QStringLiteral(" posts need")) +
                        QStringLiteral(" your approval"),
                    "hand.raised.fill", Tone::approval, PostFilter::needsApproval});
  }
  if (failedCount >= 1) {
    rows.push_back({QString::number(failedCount) + QStringLiteral(" failed"),
                    "exclamationmark.triangle.fill", Tone::failed, PostFilter::failed});
  }
  // These rows follow the order of accounts and come after the two counts. They take the failed
  // tone and filter even when failedCount is 0.
  for (const auto& account : accounts) {
    if (account.status != AccountStatus::needsYou) continue;
    rows.push_back({QStringLiteral("@") + QString::fromStdString(account.handle) +
                        QStringLiteral(" needs you"),
                    "person.crop.circle.badge.exclamationmark", Tone::failed, PostFilter::failed});
  }
  return rows;
}

std::vector<PostSummary> nextUp(const PostRefs& posts, Timestamp now) {
  std::vector<PostSummary> out;
  for (const auto& post : posts) {
    // Strictly later, so a post due exactly now is left out. Requiring a set time here also makes
    // the dereferences in the sort below valid.
    if (post.status == PostStatus::scheduled && post.scheduledAt && *post.scheduledAt > now) {
      out.push_back(post);
    }
  }
  // Sorting has to come before the cut, which would otherwise keep the first four in list order.
  std::stable_sort(out.begin(), out.end(), [](const PostSummary& a, const PostSummary& b) {
    return *a.scheduledAt < *b.scheduledAt;
  });
  // Without the size check, resize would pad a shorter list with empty posts.
  if (out.size() > kNextUpCount) out.resize(kNextUpCount);
  return out;
}

std::vector<Network> networks(const PostSummary& post) {
  std::vector<Network> all;
  for (const auto& target : post.targets) all.push_back(target.network);
  return uniqued(all);
}

Tone engineTone(EngineState state) {
  return state == EngineState::running ? Tone::published : Tone::approval;
}

QString engineHelp(EngineState state) {
  return QStringLiteral("Browser engine: ") + QString::fromStdString(wireString(state));
}

}  // namespace larkwell::TrayRows
