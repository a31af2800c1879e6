/*
 * Runs feedback delivery, the offline outbox and the sent log against a fake product server, then
 * checks the results, the stored lists, the events and the analytics. A test queues the fake's
 * answers before it calls the service, and each upload sent uses up the next answer, so their
 * order must match the order of sending. Uploads are told apart by their message alone. Damaged
 * stored values are planted as raw bytes, because the typed helper can only write lists that
 * decode.
 */
#include <gtest/gtest.h>

#include "core/service/service_test_support.h"
#include "core/service/system_test_support.h"
#include "core/store/kv_keys.h"

namespace larkwell {
namespace {

using namespace std::chrono_literals;

using Entry = FeedbackLogEntry;
using testing::FakeApiServer;

// The delivery code keeps its own copies of these texts in an unnamed namespace, so a change of
// wording there has to be repeated here.
constexpr std::string_view kOffline =
    "The computer is offline; the report is sent automatically later.";
constexpr std::string_view kSlowDown = "The server asked to slow down. Try again later.";

struct FeedbackDeliveryTest : ::testing::Test, testing::ServiceFixture {
  // The fake is declared further down, but its member initializer runs before this body, so the
  // service receives a real object.
  FeedbackDeliveryTest() { service->setProductServer(server); }
  static FeedbackUpload upload(std::string message) {
    FeedbackUpload u;
    u.message = std::move(message);
    return u;
  }
  // Reads the stored list itself and not the service's view of it; a missing value counts as an
  // empty outbox.
  std::vector<std::string> outbox() {
    std::vector<std::string> out;
    for (const auto& u : kv<std::vector<FeedbackUpload>>(KvKeys::feedbackOutbox)
                             .value_or(std::vector<FeedbackUpload>{}))
      out.push_back(u.message);
    return out;
  }
  std::shared_ptr<FakeApiServer> server = std::make_shared<FakeApiServer>();
};

TEST_F(FeedbackDeliveryTest, EachServerOutcome) {
  struct Case {
    std::string name;
    FakeApiServer::Answer answer;
    FeedbackOutcome outcome;
    std::optional<std::string> reference;
    std::string message;
    bool queued;
    // The detail of the expected audit record, or none. Only an upload that the server answered is
    // audited, even when the answer was a refusal.
    std::optional<std::string> audit;
  };
  // The two rate limits give the same result and queue nothing, but the 429 arrives as an error
  // and so leaves no audit record. The 500 and the undecodable body are queued with the offline
  // text, because deliver handles them like a lost connection.
  const std::vector<Case> cases = {
      {"sent", FakeApiServer::answers(FeedbackUploadOutcome::sent, "R-7"), FeedbackOutcome::sent,
       "R-7", "Sent to the Larkwell team. Reference R-7.", false, "Report sent"},
      {"sent without reference", FakeApiServer::answers(FeedbackUploadOutcome::sent),
       FeedbackOutcome::sent, std::nullopt, "Sent to the Larkwell team. Reference .", false,
       "Report sent"},
      {"duplicate", FakeApiServer::answers(FeedbackUploadOutcome::duplicate, "R-8"),
       FeedbackOutcome::duplicate, "R-8", "The team already has this report.", false,
       "Report duplicate"},
      {"answered rate limited", FakeApiServer::answers(FeedbackUploadOutcome::rateLimited),
       FeedbackOutcome::rateLimited, std::nullopt, std::string(kSlowDown), false,
       "Report rate_limited"},
      {"429", FakeApiServer::fails(ApiServerError::rateLimited(30)), FeedbackOutcome::rateLimited,
       std::nullopt, std::string(kSlowDown), false, std::nullopt},
      {"500", FakeApiServer::fails(ApiServerError::rejected(500, "boom")), FeedbackOutcome::queued,
       std::nullopt, std::string(kOffline), true, std::nullopt},
      {"offline", FakeApiServer::fails(ApiServerError::offline()), FeedbackOutcome::queued,
       std::nullopt, std::string(kOffline), true, std::nullopt},
      {"undecodable body", FakeApiServer::undecodable(), FeedbackOutcome::queued, std::nullopt,
       std::string(kOffline), true, std::nullopt},
  };
  for (const Case& c : cases) {
    // The outbox is emptied for each case, while audit records pile up over the loop and are
    // therefore compared by their growth.
    setKvBytes("[]", KvKeys::feedbackOutbox);
    const size_t auditsBefore = operations("feedback.send").size();
    server->queue(c.answer);
    const FeedbackResult r = service->deliver(upload(c.name), Actor::agent);
    EXPECT_EQ(r.outcome, c.outcome) << c.name;
    EXPECT_EQ(r.reference, c.reference) << c.name;
    EXPECT_EQ(r.message, c.message) << c.name;
    EXPECT_EQ(outbox(), c.queued ? std::vector<std::string>{c.name} : std::vector<std::string>{})
        << c.name;
    const auto audits = operations("feedback.send");
    EXPECT_EQ(audits.size(), auditsBefore + (c.audit ? 1 : 0)) << c.name;
    // Without the size check, a missing record would make back() read the previous case's record,
    // or an empty list.
    if (c.audit && audits.size() > auditsBefore) {
      EXPECT_EQ(audits.back().detail, *c.audit) << c.name;
      EXPECT_EQ(audits.back().actor, Actor::agent) << c.name;
    }
  }
}

TEST_F(FeedbackDeliveryTest, WithoutServerTheReportIsSavedAndFlushWaits) {
  service->setProductServer(nullptr);
  const FeedbackResult r = service->deliver(upload("kept"), Actor::user);
  EXPECT_EQ(r.outcome, FeedbackOutcome::queued);
  EXPECT_EQ(r.message, "Saved; it is sent when the app can reach its server.");
  EXPECT_EQ(recorder.kinds(), std::vector<CoreEventKind>{CoreEventKind::feedbackChanged});
  // With no server the flush returns before it reads the outbox, so the upload stays and the event
  // count below remains at one.
  service->flushFeedbackOutbox();
  EXPECT_EQ(outbox(), std::vector<std::string>{"kept"});
  EXPECT_EQ(recorder.events().size(), 1u);
}

TEST_F(FeedbackDeliveryTest, OutboxKeepsTheNewestFifty) {
  std::vector<FeedbackUpload> full;
  for (int i = 0; i < 50; ++i) full.push_back(upload("u" + std::to_string(i)));
  setKv(full, KvKeys::feedbackOutbox);
  // The list grows to 51, and everything before the last 50 is erased, which is just "u0".
  service->enqueue(upload("new"));
  const auto messages = outbox();
  ASSERT_EQ(messages.size(), 50u);
  EXPECT_EQ(messages.front(), "u1");
  EXPECT_EQ(messages.back(), "new");
}

TEST_F(FeedbackDeliveryTest, FlushKeepsOnlyOfflineUploadsAndWhatArrivedMeanwhile) {
  setKv(std::vector<FeedbackUpload>{upload("a"), upload("b"), upload("c")}, KvKeys::feedbackOutbox);
  // Runs inside the flush's first send, after the flush has copied a, b and c from the store. The
  // nested enqueue can write because no store transaction is open while uploads are sent.
  server->queue([&](const FeedbackUpload&) {
    // A report that fails to go out while the flush waits on the server.
    service->enqueue(upload("during"));
    return FeedbackUploadResponse{FeedbackUploadOutcome::sent, std::nullopt};
  });
  // Goes to b, and the next answer to c. Only an offline failure keeps an upload, so a and c count
  // as settled.
  server->queue(FakeApiServer::fails(ApiServerError::offline()));
  server->queue(FakeApiServer::fails(ApiServerError::rateLimited(60)));
  recorder.clear();
  service->flushFeedbackOutbox();
  // The flush removes a and c from the list as it now stands, [a, b, c, during], and does not
  // write back its earlier copy, which would lose "during".
  EXPECT_EQ(outbox(), (std::vector<std::string>{"b", "during"}));
  EXPECT_EQ(recorder.events().size(), 2u);  // the enqueue's and the flush's
  // Audit records are written by deliver; the flush sends without it.
  EXPECT_TRUE(operations("feedback.send").empty());

  // A rejected report is dropped at the next flush.
  setKv(std::vector<FeedbackUpload>{upload("rejected")}, KvKeys::feedbackOutbox);
  // The same 500 that makes deliver queue a report settles it here, because the flush keeps only
  // what failed offline.
  server->queue(FakeApiServer::fails(ApiServerError::rejected(500, "boom")));
  service->flushFeedbackOutbox();
  EXPECT_TRUE(outbox().empty());
}

TEST_F(FeedbackDeliveryTest, SentLogDropsEntriesADayOldAtAppend) {
  // The cutoff is strict: an entry exactly 24 hours old goes, and one a second younger stays.
  setKv(std::vector<Entry>{{clock.now() - 24h, FeedbackOrigin::agent, "old"},
                           {clock.now() - (24h - 1s), FeedbackOrigin::user, "kept"}},
        KvKeys::feedbackLog);
  service->appendLog({clock.now(), FeedbackOrigin::agent, "new"});
  const auto log = service->feedbackLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].dedupeKey, "kept");
  EXPECT_EQ(log[1].dedupeKey, "new");
}

TEST_F(FeedbackDeliveryTest, UndecodableStoredListsAreSetAsideAndReplaced) {
  // Two kinds of damage: valid JSON holding a time that does not parse, and text that is not JSON
  // at all.
  setKvBytes(R"([{"at":"yesterday"}])", KvKeys::feedbackLog);
  setKvBytes("{broken", KvKeys::feedbackOutbox);
  // Reading only reports an empty log. The damaged value stays in place until the append below
  // moves it aside.
  EXPECT_TRUE(service->feedbackLog().empty());
  service->appendLog({clock.now(), FeedbackOrigin::user, "first"});
  EXPECT_EQ(service->feedbackLog().size(), 1u);
  server->queue(FakeApiServer::fails(ApiServerError::offline()));
  EXPECT_EQ(service->deliver(upload("queued"), Actor::user).outcome, FeedbackOutcome::queued);
  EXPECT_EQ(outbox(), std::vector<std::string>{"queued"});

  const auto aside = db.read([](const ReadTx& tx) {
    auto stmt = tx.statement("SELECT key, value FROM kv WHERE key LIKE 'feedback.%.unreadable.%'");
    // Keys are cut to 13 characters to drop the changing time stamp: the log's key becomes
    // "feedback.log." and the outbox's "feedback.outb".
    std::map<std::string, std::string> out;
    while (stmt->step())
      out[std::string(stmt->columnBytes(0)).substr(0, 13)] = stmt->columnBytes(1);
    return out;
  });
  EXPECT_EQ(aside, (std::map<std::string, std::string>{{"feedback.log.", R"([{"at":"yesterday"}])"},
                                                       {"feedback.outb", "{broken"}}));
}

TEST_F(FeedbackDeliveryTest, RecordReportsTheRequestAndReturnsTheResult) {
  const FeedbackResult result{FeedbackOutcome::queued, std::nullopt, "later"};
  SendFeedbackParams p;
  p.kind = FeedbackKind::question;
  p.message = "why";
  EXPECT_EQ(service->record(result, p, FeedbackOrigin::user), result);
  ASSERT_EQ(analytics->captured().size(), 1u);
  // The request left diagnostics unset, which counts as true, while unset attachments and
  // screenshot count as false.
  EXPECT_EQ(analytics->captured()[0].properties,
            (AnalyticsProperties{{"kind", "question"},
                                 {"origin", "user"},
                                 {"outcome", "queued"},
                                 {"with_diagnostics", true},
                                 {"with_attachments", false}}));
  // With an empty analytics pointer the capture is skipped, and the result must still come back
  // unchanged.
  service->attach(std::shared_ptr<AnalyticsSending>());
  EXPECT_EQ(service->record(result, p, FeedbackOrigin::agent), result);
}

}  // namespace
}  // namespace larkwell
