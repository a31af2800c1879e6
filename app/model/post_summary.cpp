#include "app/model/post_summary.h"

#include <mutex>
#include <unordered_set>

#include "core/foundation/no_destructor.h"

namespace larkwell {

namespace {

// The texts held once: a node set, so an address stays put as it grows.
struct InternedPool {
  std::mutex mutex;
  std::unordered_set<std::string> texts;
};

InternedPool& pool() {
  // Never destroyed: it lives as long as the texts it hands out.
  static NoDestructor<InternedPool> held;
  return *held;
}

const std::string* intern(std::string_view text) {
  InternedPool& p = pool();
  std::lock_guard lock(p.mutex);
  return &*p.texts.emplace(text).first;
}

}  // namespace

InternedText::InternedText() : text_(intern({})) {}

InternedText::InternedText(std::string_view text) : text_(intern(text)) {}

TargetSummary::TargetSummary(const PostTarget& target)
    : accountId(target.accountId),
      remoteUrl(target.remoteUrl),
      network(target.network),
      status(target.status),
      scheduleMode(target.scheduleMode),
      plannedMethod(target.plannedMethod),
      usedMethod(target.usedMethod),
      hasRemoteId(target.remoteId.has_value()) {}

PostSummary::PostSummary(const Post& post)
    : id(post.id),
      text(post.text),
      scheduledAt(post.scheduledAt),
      targets(post.targets.size(), [&](size_t i) { return TargetSummary(post.targets[i]); }),
      status(post.status),
      createdBy(post.createdBy),
      fromResearch(post.sourceSwipeId || post.hookId || post.ideaId) {}

}  // namespace larkwell
