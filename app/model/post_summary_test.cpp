#include "app/model/post_summary.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>

namespace larkwell {
namespace {

Post postWithText(const std::string& text) {
  Post post;
  post.id = "post_1";
  post.text = text;
  PostTarget x;
  x.accountId = "acc_x";
  x.network = Network::x;
  x.status = TargetStatus::published;
  x.remoteUrl = "https://x.example/1";
  x.remoteId = "1";
  x.usedMethod = ConnectionMethod::officialApi;
  PostTarget threads;
  threads.accountId = "acc_t";
  threads.network = Network::threads;
  threads.status = TargetStatus::queued;
  threads.plannedMethod = ConnectionMethod::webUi;
  post.targets = {x, threads};
  return post;
}

// The summary holds the text byte for byte, whatever it holds, and each
// target's account, network, state, methods and address.
TEST(PostSummary, HoldsTheTextExactlyAndEachTarget) {
  const std::string texts[] = {"", "Launch", std::string(300, 'a'),
                               "  Ünïcode 🚀\n\n<b>\"quoted\"</b>  ",
                               std::string("nul\0inside", 10)};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const PostSummary summary(postWithText(text));
    EXPECT_EQ(summary.text.view(), text);
    EXPECT_EQ(summary.text.size(), text.size());
    EXPECT_EQ(summary.text.empty(), text.empty());
    EXPECT_EQ(summary.text.str(), text);
  }
  const PostSummary summary(postWithText("Launch"));
  ASSERT_EQ(summary.targets.size(), 2u);
  EXPECT_EQ(summary.targets[0].accountId, "acc_x");
  EXPECT_EQ(summary.targets[0].status, TargetStatus::published);
  EXPECT_EQ(*summary.targets[0].remoteUrl, "https://x.example/1");
  EXPECT_TRUE(summary.targets[0].hasRemoteId);
  EXPECT_EQ(summary.targets[0].usedMethod, ConnectionMethod::officialApi);
  EXPECT_EQ(summary.targets[1].network, Network::threads);
  EXPECT_EQ(summary.targets[1].plannedMethod, ConnectionMethod::webUi);
  EXPECT_FALSE(summary.targets[1].hasRemoteId);
}

TEST(PostSummary, IsFromResearchWhenItNamesASwipeAHookOrAnIdea) {
  EXPECT_FALSE(PostSummary(postWithText("a")).fromResearch);
  Post swipe = postWithText("a");
  swipe.sourceSwipeId = "swp_1";
  Post hook = postWithText("a");
  hook.hookId = "hok_1";
  Post idea = postWithText("a");
  idea.ideaId = "ida_1";
  for (const Post& post : {swipe, hook, idea}) EXPECT_TRUE(PostSummary(post).fromResearch);
}

// A copy owns its text and targets: changing it leaves the original as it
// was. A moved-from summary is empty and can be given new values.
TEST(PostSummary, CopiesAreOwnAndMovesLeaveNothingBehind) {
  const PostSummary original(postWithText("Launch day"));
  PostSummary copy = original;
  EXPECT_EQ(copy, original);
  copy.targets[1].status = TargetStatus::failed;
  copy.text = "Changed";
  EXPECT_NE(copy, original);
  EXPECT_EQ(original.text, "Launch day");
  EXPECT_EQ(original.targets[1].status, TargetStatus::queued);

  copy = original;
  EXPECT_EQ(copy, original);
  PostSummary moved = std::move(copy);
  EXPECT_EQ(moved, original);
  EXPECT_TRUE(copy.text.empty());  // NOLINT(bugprone-use-after-move)
  EXPECT_TRUE(copy.targets.empty());
  copy = moved;
  EXPECT_EQ(copy, original);
}

// Items made before one fails to be made are destroyed, and the array's
// allocation goes back (the sanitizers' leak check sees it otherwise).
TEST(SummaryArray, AFailedItemUndoesTheItemsMadeBeforeIt) {
  static int alive = 0;
  struct Counted {
    explicit Counted(int n) : text(std::to_string(n)) {
      if (n == 3) throw std::runtime_error("no third");
      ++alive;
    }
    Counted(const Counted& other) : text(other.text) { ++alive; }
    ~Counted() { --alive; }
    std::string text;
  };
  EXPECT_THROW(SummaryArray<Counted>(5, [](size_t i) { return Counted(static_cast<int>(i)); }),
               std::runtime_error);
  EXPECT_EQ(alive, 0);
  {
    const SummaryArray<Counted> made(3, [](size_t i) { return Counted(static_cast<int>(i)); });
    const SummaryArray<Counted> copy = made;
    EXPECT_EQ(alive, 6);
    EXPECT_EQ(copy.back().text, "2");
  }
  EXPECT_EQ(alive, 0);
}

}  // namespace
}  // namespace larkwell
