#pragma once
// PostSummary: what the windows show of a post in their lists, calendars,
// menus and counts, and what the model holds of every post in the library.
// Its fields keep the names and meanings of Post's; a target keeps only its
// account, network, state, methods and published address. The whole post
// (texts per network, options, errors, metrics) is read from the store when
// a post is opened, so a library of 100,000 posts costs a few hundred bytes a
// post rather than a kilobyte and more.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/contract/post.h"
#include "core/foundation/boxed.h"
#include "core/foundation/timestamp.h"

namespace larkwell {

// A text held once for the whole process, compared by its address: the
// account ids of the targets, which a library repeats on every post. Texts
// stay for the life of the process (a library names a few accounts).
class InternedText {
 public:
  InternedText();
  explicit InternedText(std::string_view text);

  const std::string& str() const { return *text_; }
  operator const std::string&() const { return *text_; }  // NOLINT(google-explicit-constructor)
  bool empty() const { return text_->empty(); }

  friend bool operator==(const InternedText& a, const InternedText& b) {
    return a.text_ == b.text_;
  }
  friend bool operator==(const InternedText& a, std::string_view b) { return *a.text_ == b; }
  friend bool operator==(const InternedText& a, const std::string& b) { return *a.text_ == b; }

 private:
  const std::string* text_;
};

struct TargetSummary {
  InternedText accountId;
  // The published post's address, when the network gave one.
  Boxed<std::string> remoteUrl;
  Network network = Network::x;
  TargetStatus status = TargetStatus::pending;
  ScheduleMode scheduleMode = ScheduleMode::appHeld;
  std::optional<ConnectionMethod> plannedMethod;
  std::optional<ConnectionMethod> usedMethod;
  // Whether the network gave the published post an id (it can be deleted there).
  bool hasRemoteId = false;

  TargetSummary() = default;
  explicit TargetSummary(const PostTarget& target);
  bool operator==(const TargetSummary&) const = default;
};

struct PostSummary {
  std::string id;
  std::string text;
  std::optional<Timestamp> scheduledAt;
  std::vector<TargetSummary> targets;
  Boxed<std::string> sourceSwipeId;
  Boxed<std::string> hookId;
  Boxed<std::string> ideaId;
  PostStatus status = PostStatus::draft;
  Actor createdBy = Actor::user;

  PostSummary() = default;
  // Every view that shows a summary shows a whole post alike.
  PostSummary(const Post& post);  // NOLINT(google-explicit-constructor)
  bool operator==(const PostSummary&) const = default;
};

}  // namespace larkwell
