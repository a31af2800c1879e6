/*
 * Reduces a list of read posts to two figures, a median engagement value and a weekly posting
 * rate. Both filter the posts through counts first and return nothing when too little remains.
 */
#include "core/contract/account_remote.h"

#include <algorithm>
#include <cmath>

namespace larkwell::RemoteReads {

bool counts(const RemotePost& post) {
  return !post.pinned.value_or(false) && !post.repost.value_or(false);
}

std::optional<double> baseline(const std::vector<RemotePost>& posts, bool viewsMetric) {
  std::vector<double> values;
  for (const auto& post : posts) {
    if (!counts(post) || !post.metrics) continue;
    if (viewsMetric && post.metrics->views) {
      values.push_back(static_cast<double>(*post.metrics->views));
    } else if (post.metrics->likes) {
      // Also reached in views mode when a post has no views, so one median can mix views with
      // likes.
      values.push_back(static_cast<double>(*post.metrics->likes));
    }
  }
  if (values.empty()) return std::nullopt;
  std::sort(values.begin(), values.end());
  const size_t mid = values.size() / 2;
  // An even, non-empty list has at least two values, so mid - 1 is a valid index.
  const double median =
      values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
  if (!(median > 0)) return std::nullopt;
  return median;
}

std::optional<double> postsPerWeek(const std::vector<RemotePost>& posts) {
  std::vector<int64_t> times;
  for (const auto& post : posts) {
    if (counts(post) && post.postedAt) times.push_back(post.postedAt->ms);
  }
  if (times.size() < 2) return std::nullopt;
  const auto [first, last] = std::minmax_element(times.begin(), times.end());
  const double days = static_cast<double>(*last - *first) / 86'400'000.0;
  // Three posts are two gaps: over 9 days, 2 / 9 * 7 = 1.56, returned as 1.6. The floor of one day
  // also avoids dividing by zero when the times are equal.
  const double rate = static_cast<double>(times.size() - 1) / std::max(1.0, days) * 7.0;
  return std::round(rate * 10.0) / 10.0;
}

}  // namespace larkwell::RemoteReads
