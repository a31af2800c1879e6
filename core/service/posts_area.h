#pragma once
// The posts area of the service: the targets and media every post change
// checks, the creation and the shared edit of a post, and the approvals that
// hold or queue its targets.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/service/post_list_index.h"
#include "core/service/service_area.h"
#include "core/service/service_contract.h"

namespace larkwell {

// What both creations store, once text and target count are checked.
struct NewPost {
  std::string text;
  std::vector<TargetInput> targets;
  std::vector<std::string> mediaIds;
  std::optional<Timestamp> scheduledAt;
  std::optional<std::string> sourceSwipeId;
  std::optional<std::string> hookId;
  std::optional<std::string> ideaId;
  std::optional<std::string> note;
  bool shiftIfLimited = false;
  bool allowRateRisk = false;
};

// A read of posts for a copy of the whole list kept current: the posts and
// the change number of the posts table the read saw (see
// ReadTx::tableVersion), which tells a later read what changed since. A read
// of every post made in several transactions gives the number from before
// its first: a post changed meanwhile may already show the change, which a
// read of the changes since then gives again.
struct PostsRead {
  uint64_t version = 0;
  // Each post in an allocation of its own, which a holder of the list keeps
  // as it is.
  std::vector<std::unique_ptr<ListedPost>> posts;
  // Ids asked for that no post has any more.
  std::vector<std::string> removed;
};

// What a reader of the whole list keeps of a post, with the post's place in
// the list's order.
struct KeptPost {
  PostListKey key;
  virtual ~KeptPost() = default;
  virtual std::string_view postId() const = 0;
};

// Makes what the reader keeps of a post just decoded, on the thread that
// decoded it, in no particular order; may be called from several threads at
// once.
using PostKeeper = std::function<std::unique_ptr<KeptPost>(Post&& post, const PostListKey& key)>;

// A whole read as its reader keeps it; see PostsRead.
struct KeptPostsRead {
  uint64_t version = 0;
  std::vector<std::unique_ptr<KeptPost>> posts;
};

// The change an edit applies to the post, inside the edit's transaction.
using PostChange = std::function<void(Post&, WriteTx&)>;

class PostsArea final : public ServiceArea {
 public:
  PostsArea(ServiceShared& shared, CoreService& service);
  ~PostsArea();

  // One PostTarget per input, in order, with its planned route; refuses a repeated
  // account, an unknown account or cover, and more than 25 non-blank comments.
  std::vector<PostTarget> buildTargets(const ReadTx& tx, const std::vector<TargetInput>& inputs);
  // Refuses more than 10 identifiers and any identifier without a media item.
  void validateMedia(const ReadTx& tx, const std::vector<std::string>& ids);
  Post createPost(NewPost request, Actor actor);
  // The shared edit, in one write transaction: the revision check (skipped
  // without a revision), the state checks, `apply`, the rate preflight, the new
  // revision, and the approvals settled by who edits. An agent's edit turns the
  // post back into a proposal; the user's keeps it where it is, returns a
  // rejected post to draft and requeues a scheduled or failed one, except the
  // targets whose last write is unconfirmed, which wait for the user's retry.
  Post editPost(const std::string& postId, std::optional<int64_t> revision, Actor actor,
                std::string_view action, bool shiftIfLimited, bool allowRateRisk,
                const PostChange& apply);

  // Approving and rejecting are the user's alone; any other actor is refused
  // (forbidden), as a defence behind the dispatcher's own gate.
  static void requireUserDecision(Actor actor);
  // The engine's check of every target of the posts, one after the other, as
  // the problems that would hold them; empty when the engine is not running.
  // Never fails: whatever cannot be checked is not held.
  HeldTargets approvalProblems(const std::vector<std::string>& postIds);
  // approvalProblems, then approvalsApprove with what it found.
  ApprovalsApproveResult approvalsApproveChecked(const ApprovalsApproveParams& params, Actor actor);
  //
  // Reads that no wire method offers, for the application in the same process.

  // Every post, in the order of "posts.list" (timed posts first, earliest
  // first, then the untimed, most recently changed first) and without its
  // limit: the application mirrors the whole library, and a cut would drop the
  // latest posts, those of today and ahead, from every view and count.
  std::vector<Post> postsListAll();
  // Every post with its key, in the order of postsListAll. A large library is
  // read a block of rows per transaction, so the store serves others between
  // them (see PostsRead on the change number).
  PostsRead postsListAllWithRows();
  // The same read, keeping of each post what `keep` makes of it as soon as it
  // is decoded: a reader that keeps less than the whole post never holds
  // every post whole at once. The first such read then has the rate history
  // read in the background, so that the first check after a start finds it
  // kept without delaying the library's showing.
  // That first read also hands the due-post cache and the rate history what
  // they keep of each post (see DuePostsCache::seed, RateHistoryCache::seed).
  KeptPostsRead postsListAllKept(const PostKeeper& keep);
  // At the core's start, in every host: has the rate history read in the
  // background, unless a whole read of the posts is already under way to
  // feed it (postsListAllKept), so that no write pays for that read.
  void seedCachesAtStart();
  // For benchmarks: false makes every reader read the posts for itself, as
  // before the first whole read fed the caches. Process-wide.
  static void TEST_shareLaunchRead(bool shared);
  // For tests: true makes every thread a whole read would start fail to
  // start, as when the system has none to give. Process-wide.
  static void TEST_failThreadStarts(bool fail);
  // The posts named, with their keys (any order), and those of them gone.
  PostsRead postsWithRows(const std::vector<std::string>& ids);
  // The posts saved or removed since the posts table had the change number
  // `version`, and those named in `ids`, as postsWithRows gives them; none
  // when the store cannot tell what changed since (the caller reads every
  // post again).
  std::optional<PostsRead> postsChangedSince(uint64_t version, const std::vector<std::string>& ids);

  // The order of "posts.list", kept as keys between lists.
  PostListIndex& listIndex() { return *listIndex_; }

 private:
  std::unique_ptr<PostListIndex> listIndex_;
  std::atomic<bool> rateHistoryRequested_{false};
  std::atomic<bool> launchReadClaimed_{false};
};

}  // namespace larkwell
