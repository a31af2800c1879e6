/*
 * Exercises CoreService through the shared fixture, which supplies the database, clock, event hub,
 * fake engine and recorders. The central contract is that work queued on AfterCommit during
 * change() takes effect once the transaction has committed, and is dropped with it when the body
 * throws. Other tests cover the static guards (text limits, user-only decisions, error
 * conversion), what attach() replaces, and which engine events touch the rate blocks. The
 * background test destroys the service itself, so it depends on the destructor stopping and
 * joining its tasks.
 */
#include "core/service/core_service.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/foundation/keyring_secret_store.h"
#include "core/service/service_test_support.h"

namespace larkwell {
namespace {

using namespace std::chrono_literals;

struct CoreServiceTest : ::testing::Test, testing::ServiceFixture {};

TEST(CoreServiceText, RequireTextChecksTrimmedEmptinessAndUntrimmedLength) {
  // Three emoji joined by two zero-width joiners: five code points and 18 UTF-8 bytes, yet it has
  // to count as 1. Two of them fit a limit of 2 even though they take 36 bytes.
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";  // one character
  struct Row {
    std::string text;
    size_t max;
    std::optional<std::string> refusal;
  };
  const std::vector<Row> rows = {
      {" \n\t ", 10, "text must not be empty."},
      {"", 10, "text must not be empty."},
      {"abcde", 5, std::nullopt},
      {"abcdef", 5, "text is longer than 5 characters."},
      {" abc ", 5, std::nullopt},
      {"  abc ", 5, "text is longer than 5 characters."},  // spaces count
      {family + family, 2, std::nullopt},
      {family + family + "x", 2, "text is longer than 2 characters."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    // Refusals are caught by hand because EXPECT_THROW alone would not show the code, the message
    // or the missing hint.
    if (row.refusal) {
      try {
        CoreService::requireText(row.text, "text", row.max);
        ADD_FAILURE() << "accepted";
      } catch (const CoreError& e) {
        EXPECT_EQ(e.code(), RpcErrorCode::invalidParams);
        EXPECT_EQ(e.message(), *row.refusal);
        EXPECT_FALSE(e.specificHint());
        EXPECT_FALSE(e.rateCheck());
      }
    } else {
      // Accepted text comes back untrimmed: " abc " is returned with both spaces, which is why
      // they count towards the limit of 5.
      EXPECT_EQ(CoreService::requireText(row.text, "text", row.max), row.text);
    }
  }
}

TEST_F(CoreServiceTest, ChangeAnnouncesOnlyAfterItsCommit) {
  const Account account = addAccount(Network::x, "maker");
  bool sawCommitted = false;
  const std::string id = account.id;
  auto sub = hub.subscribe([&](const CoreEvent&) {
    // A listener that reads finds the change already stored.
    sawCommitted = db.read([&](const ReadTx& tx) {
                       return Docs::fetch<Account>(tx, id);
                     })->displayName == "Renamed";
  });
  // Moves the clock away from the time the account was added, so a stale timestamp would fail the
  // comparisons with clock.now() below.
  clock.advance(5s);
  const Operation op = service->change([&](WriteTx& tx, AfterCommit& after) {
    Account a = *Docs::fetch<Account>(tx, id);
    a.displayName = "Renamed";
    Docs::save(tx, a);
    after.emit(CoreEventKind::accountsChanged, {id});
    after.emit(CoreEventKind::postsChanged, {"p"});
    after.capture(AnalyticsEvent::postDrafted, {{"actor", std::string("user")}, {"targets", 1.0}});
    after.kickScheduler();
    return service->logOperation(tx, Actor::user, "accounts.update", "Renamed", {.accountId = id});
  });
  // The hub belongs to the fixture and outlives this body, while the listener holds references to
  // locals, so it has to go before they do.
  hub.unsubscribe(sub);
  EXPECT_TRUE(sawCommitted);
  // Comparing the whole list checks the order of the emits as well as the absence of extra events.
  EXPECT_EQ(recorder.kinds(), (std::vector<CoreEventKind>{CoreEventKind::accountsChanged,
                                                          CoreEventKind::postsChanged}));
  EXPECT_EQ(recorder.events()[0].at, clock.now());
  EXPECT_EQ(recorder.events()[0].ids, std::vector<std::string>{id});
  // Fatal on purpose: with an empty list the [0] on the next line would read out of bounds.
  ASSERT_EQ(analytics->captured().size(), 1u);
  EXPECT_EQ(analytics->captured()[0].event, "post_drafted");
  EXPECT_EQ(kicks.load(), 1);

  // rfind from position 0 can match only at the start, so a result of 0 means the id begins with
  // "op_". The 23 characters are that prefix plus 20 more.
  EXPECT_EQ(op.id.rfind("op_", 0), 0u);
  EXPECT_EQ(op.id.size(), 23u);
  EXPECT_EQ(op.at, clock.now());
  EXPECT_EQ(op.accountId, id);
  EXPECT_FALSE(op.postId);
  EXPECT_EQ(operations(), std::vector<Operation>{op});
}

TEST_F(CoreServiceTest, ARolledBackChangeStoresAndAnnouncesNothing) {
  const Account account = addAccount(Network::x, "maker");
  // The throw comes last, after a log entry, an event and a kick have been requested, so each of
  // them must be undone or dropped.
  EXPECT_THROW(service->change([&](WriteTx& tx, AfterCommit& after) {
    service->logOperation(tx, Actor::user, "x.y", "d");
    after.emit(CoreEventKind::postsChanged, {"p"});
    after.kickScheduler();
    throw CoreError(RpcErrorCode::invalidState, "no");
  }),
               CoreError);
  EXPECT_TRUE(operations().empty());
  EXPECT_TRUE(recorder.events().empty());
  EXPECT_EQ(kicks.load(), 0);
}

TEST_F(CoreServiceTest, AChangeWithoutKickOrSenderStillSucceeds) {
  CoreService bare(db, paths, clock, hub, {"1", false}, secrets);
  bare.change([&](WriteTx&, AfterCommit& after) {
    after.kickScheduler();
    after.capture(AnalyticsEvent::postApproved, {{"count", 1.0}});
  });
  // The counter belongs to the fixture's own service, so a kick on the bare one must not reach it.
  EXPECT_EQ(kicks.load(), 0);
}

TEST_F(CoreServiceTest, AttachKeepsOnlyTheLastEngineAndDefaultsToTheKeyring) {
  auto second = std::make_shared<testing::FakeEngine>();
  service->attach(std::shared_ptr<EngineControlling>(second));
  EXPECT_EQ(service->engine().get(), second.get());
  // One remaining reference is the fixture's own pointer, so the service no longer shares
  // ownership of the replaced engine.
  EXPECT_EQ(engine.use_count(), 1);  // the first one was released

  // Leaves out the secret store argument to get the default one.
  CoreService fresh(db, paths, clock, hub, {"1", false});
  EXPECT_EQ(fresh.secrets()->kind(), "keyring");
  EXPECT_EQ(dynamic_cast<KeyringSecretStore*>(fresh.secrets().get())->service(),
            "app.larkwell.developer-apps");
  EXPECT_FALSE(fresh.engine());
}

TEST(CoreServiceDecision, OnlyTheUserMayApproveOrReject) {
  EXPECT_NO_THROW(CoreService::requireUserDecision(Actor::user));
  for (Actor actor : {Actor::agent, Actor::scheduler, Actor::engine, Actor::system}) {
    try {
      CoreService::requireUserDecision(actor);
      ADD_FAILURE() << wireString(actor);
    } catch (const CoreError& e) {
      EXPECT_EQ(e.code(), RpcErrorCode::forbidden);
      EXPECT_EQ(e.message(), "Only the user can approve or reject a post.");
    }
  }
}

TEST(CoreServiceBoundary, ForeignFailuresBecomeInternalErrors) {
  try {
    // The lambda only throws, so its return type is spelled out to make this a call that yields a
    // value.
    CoreService::boundary([]() -> int { throw std::runtime_error("disk I/O error"); });
    ADD_FAILURE();
  } catch (const CoreError& e) {
    EXPECT_EQ(e.code(), RpcErrorCode::internalError);
    EXPECT_EQ(e.message(), "disk I/O error");
  }
  EXPECT_THROW(CoreService::boundary([]() -> int { throw CoreError::notFound("Post", "p"); }),
               CoreError);
}

TEST_F(CoreServiceTest, BackgroundWorkEndsWithTheService) {
  std::atomic<int> ran{0};
  std::atomic<bool> release{false};
  std::atomic<bool> sawStop{false};
  // The task uses this raw pointer because service itself is being reset while the task still
  // runs. The object stays valid for it as long as the destructor joins first.
  CoreService* s = service.get();
  service->runInBackground([&, s] {
    ++ran;
    while (!release.load() && !s->stopping()) std::this_thread::yield();
    sawStop = s->stopping();
  });
  service->runInBackground([&] { ++ran; });
  // Nothing sets release, so the first task cannot finish yet and a 20 ms wait has to time out
  // with false.
  EXPECT_FALSE(service->waitForBackgroundWork(std::chrono::milliseconds(20)));
  while (ran.load() == 0) std::this_thread::yield();
  service.reset();  // tells the running task to stop and joins it
  EXPECT_TRUE(sawStop.load());
  // Whatever had not started never runs after the service is gone.
  const int after = ran.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(ran.load(), after);
}

TEST_F(CoreServiceTest, RecordedEngineEventsOnlyTakeRateSignals) {
  EngineEvent log;
  log.kind = EngineEventKind::log;
  // The same signal is sent twice and only the kind changes in between, so the kind alone must
  // decide whether a block is stored.
  log.rateBlock = RateBlockSignal{RateSignalScope::network, "x", clock.now() + 1min, "r"};
  service->recordEngineEvent(log);
  EXPECT_FALSE(kv<StoredBlocks>("rate.blocks"));
  log.kind = EngineEventKind::rateSignal;
  service->recordEngineEvent(log);
  EXPECT_TRUE(kv<StoredBlocks>("rate.blocks"));
}

}  // namespace
}  // namespace larkwell
