// The longest messages the service composes, from the most targets a post can
// have and the longest handles and engine reasons it quotes, read whole: only
// the values from outside in them are clipped.

#include <gtest/gtest.h>

#include "core/foundation/unicode.h"
#include "core/service/core_service.h"
#include "core/service/service_test_support.h"

namespace larkwell {
namespace {

using namespace std::chrono_literals;

constexpr size_t kTargets = 10;

struct ComposedMessagesTest : ::testing::Test, testing::ServiceFixture {
  ComposedMessagesTest() {
    service->setRateSleeper([](std::chrono::seconds) {});
  }

  // Ten accounts, each with a handle past the quoting bound, whose cap of ten
  // posts a day is used up and whose network paused them.
  std::vector<Account> busyAccounts() {
    std::vector<Account> accounts;
    for (size_t i = 0; i < kTargets; ++i) {
      const std::string handle = std::to_string(i) + std::string(400, 'h');
      Account a = addAccount(Network::facebook, handle, [](Account& a) {
        a.rateCaps = RateCaps{10, 100, 0};
      });
      std::vector<RateEvent> events;
      for (int w = 0; w < 10; ++w)
        events.push_back({RateEventKind::write, clock.now() - 2h + w * 10min});
      service->recordRateEvents(a.id, events);
      service->extendRateBlock(RateLimitScope::account, a.id, clock.now() + 3h,
                               "Paused by the network");
      accounts.push_back(std::move(a));
    }
    return accounts;
  }

  std::string clippedHandle(const Account& a) { return Unicode::clip(a.handle); }
};

TEST_F(ComposedMessagesTest, TheLongestComposedMessagesReadWhole) {
  const std::vector<Account> accounts = busyAccounts();
  const std::string reason = std::string(500, 'r');  // an engine reason past the quoting bound

  struct Row {
    const char* name;
    std::function<CoreError()> fail;
    // The words the message must end with: its last composed sentence.
    std::string ending;
  };
  const auto refusal = [&](Actor actor) {
    return [&, actor]() -> CoreError {
      DraftsCreateParams params;
      params.text = "Launch day";
      for (const Account& a : accounts) {
        TargetInput target;
        target.accountId = a.id;
        params.targets.push_back(std::move(target));
      }
      try {
        service->draftsCreate(params, actor);
      } catch (const CoreError& e) {
        return e;
      }
      ADD_FAILURE() << "not refused";
      return CoreError(RpcErrorCode::internalError, "");
    };
  };
  const std::vector<Row> rows = {
      {"ten-target rate refusal to an agent", refusal(Actor::agent),
       "Pass shiftIfLimited: true to move it there, or pick a later time."},
      {"ten-target rate refusal to the user", refusal(Actor::user),
       "Move the post to that time, or post anyway (it may wait or fail)."},
      {"ten-target delete from the networks",
       [&]() -> CoreError {
         const Post post = addPost(PostStatus::published, accounts, clock.now(),
                                   TargetStatus::published, [](Post& p) {
                                     for (PostTarget& t : p.targets) {
                                       t.remoteId = "remote-" + t.id;
                                       t.usedMethod = ConnectionMethod::inPage;
                                     }
                                   });
         engine->onDeletePost.withLock([&](auto& f) {
           f = [&](const EngineDeleteParams&) {
             EngineOperationResult r;
             r.outcome = OutcomeClass::shape;
             r.method = ConnectionMethod::inPage;
             r.message = reason;
             return r;
           };
         });
         try {
           service->postsDeleteRemote({post.id, std::nullopt}, Actor::user);
         } catch (const CoreError& e) {
           return e;
         }
         ADD_FAILURE() << "no failure";
         return CoreError(RpcErrorCode::internalError, "");
       },
       "@" + clippedHandle(accounts.back()) + ": " + Unicode::clip("Delete failed: " + reason)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const CoreError error = row.fail();
    const std::string& message = error.message();
    // Longer than a bound that once cut them, and whole.
    EXPECT_GT(Unicode::graphemeCount(message), 3000u);
    EXPECT_LT(Unicode::graphemeCount(message), CoreError::kMaxMessageCharacters / 2)
        << "the last guard lies far above";
    ASSERT_GE(message.size(), row.ending.size());
    EXPECT_EQ(message.substr(message.size() - row.ending.size()), row.ending);
    // Every target has its place, under its clipped handle.
    for (const Account& a : accounts)
      EXPECT_NE(message.find("@" + clippedHandle(a)), std::string::npos) << a.handle.substr(0, 3);
    if (const PostRateCheck* check = error.rateCheck()) {
      ASSERT_TRUE(check->message.has_value());
      EXPECT_NE(message.find(*check->message), std::string::npos)
          << "the refusal holds the check's whole text";
      EXPECT_EQ(error.code(), RpcErrorCode::rateCapped);
    } else {
      EXPECT_EQ(error.code(), RpcErrorCode::invalidState);
      EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), kTargets - 1);
    }
  }
}

}  // namespace
}  // namespace larkwell
