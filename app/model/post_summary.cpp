#include "app/model/post_summary.h"

#include <array>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <unordered_set>

#include "core/foundation/no_destructor.h"

namespace larkwell {

namespace {

// The texts held once: a node set, so an address stays put as it grows.
struct InternedPool {
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
  };
  std::shared_mutex mutex;
  std::unordered_set<std::string, Hash, std::equal_to<>> texts;
};

InternedPool& pool() {
  // Never destroyed: it lives as long as the texts it hands out.
  static NoDestructor<InternedPool> held;
  return *held;
}

const std::string* intern(std::string_view text) {
  // The few texts this thread asked for last, looked at before the pool:
  // a whole read summarises its posts on several threads at once, and each
  // names the same few accounts on every post.
  constexpr size_t kRecent = 8;
  thread_local std::array<const std::string*, kRecent> recent{};
  thread_local size_t nextRecent = 0;
  for (const std::string* held : recent)
    if (held && *held == text) return held;
  InternedPool& p = pool();
  const std::string* held = nullptr;
  {
    std::shared_lock lock(p.mutex);
    if (const auto at = p.texts.find(text); at != p.texts.end()) held = &*at;
  }
  if (!held) {
    std::lock_guard lock(p.mutex);
    held = &*p.texts.emplace(text).first;
  }
  recent[nextRecent++ % kRecent] = held;
  return held;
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
