/*
 * Tests what the user can do with a draft: preview it, submit it or dismiss it, and read the queue
 * counts. Drafts are built in memory and, where a test needs one waiting, written straight to the
 * key-value store, so sendFeedback plays no part and leaves no log entries or events behind.
 * Results are then checked in the wait list, the log, the recorded events and the uploads received
 * by the fake server.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/service/service_test_support.h"
#include "core/service/system_test_support.h"
#include "core/store/kv_keys.h"

namespace larkwell {
namespace {

using namespace std::chrono_literals;

namespace fs = std::filesystem;
using Entry = FeedbackLogEntry;
using testing::FakeApiServer;

struct FeedbackReviewTest : ::testing::Test, testing::ServiceFixture {
  FeedbackReviewTest() { service->setProductServer(server); }
  // Only builds the draft; it is not waiting until wait() stores it. The id is new on each call,
  // and the slash in the message lets the preview test check how JSON text is escaped.
  FeedbackDraft draft(FeedbackOrigin origin = FeedbackOrigin::user) {
    FeedbackDraft d;
    d.id = Ids::make("fbk");
    d.kind = FeedbackKind::bug;
    d.origin = origin;
    d.message = "Path a/b breaks";
    d.createdAt = clock.now();
    return d;
  }
  // Appends without checking for the id, so one draft can be stored twice.
  void wait(const FeedbackDraft& d) {
    auto list = kv<std::vector<FeedbackDraft>>(KvKeys::feedbackAwaiting)
                    .value_or(std::vector<FeedbackDraft>{});
    list.push_back(d);
    setKv(list, KvKeys::feedbackAwaiting);
  }
  std::shared_ptr<FakeApiServer> server = std::make_shared<FakeApiServer>();
};

TEST_F(FeedbackReviewTest, PreviewWithoutFilesOrDiagnostics) {
  const FeedbackPreview p = service->feedbackPreview({draft()});
  EXPECT_TRUE(p.attachments.empty());
  EXPECT_EQ(p.totalBytes, static_cast<int64_t>(p.payloadJson.size()));
  // Absent optional values are left out of the JSON altogether, not written as null.
  EXPECT_EQ(p.payloadJson.find("\"attachments\""), std::string::npos);
  EXPECT_EQ(p.payloadJson.find("\"diagnostics\""), std::string::npos);
  // The slash stays as it is, not escaped as "\/", so the user reads the message as typed.
  EXPECT_NE(p.payloadJson.find("a/b"), std::string::npos);
  EXPECT_NE(p.payloadJson.find('\n'), std::string::npos);
  // These two comparisons check that keys appear in alphabetical order.
  EXPECT_LT(p.payloadJson.find("\"appVersion\""), p.payloadJson.find("\"createdAt\""));
  EXPECT_LT(p.payloadJson.find("\"installId\""), p.payloadJson.find("\"message\""));
  EXPECT_TRUE(server->received().empty());
}

TEST_F(FeedbackReviewTest, PreviewShowsPlaceholdersWithoutOpeningFiles) {
  FeedbackDraft d = draft();
  // One path does not exist and the other file has no path at all, so the preview can only succeed
  // by using the recorded names and sizes.
  d.files = {{"a.log", "/nowhere/a.log", "text/plain", 100},
             {"b.png", std::nullopt, "image/png", 2048}};
  const FeedbackPreview p = service->feedbackPreview({d});
  const auto upload = JSONCoding::decode<FeedbackUpload>(p.payloadJson);
  ASSERT_TRUE(upload.attachments);
  EXPECT_EQ(upload.attachments->at(0).base64, "<100 bytes of a.log>");
  EXPECT_EQ(upload.attachments->at(1).base64, "<2048 bytes of b.png>");
  EXPECT_EQ(p.attachments, d.files);
  EXPECT_EQ(p.totalBytes, static_cast<int64_t>(p.payloadJson.size()) + 2148);
}

TEST_F(FeedbackReviewTest, BlankSubmitIsRefusedAndTheDraftKeepsWaiting) {
  FeedbackDraft d = draft(FeedbackOrigin::agent);
  d.message = "   ";
  wait(d);
  // The text check throws before the draft is removed, hence the draft still waiting and the
  // absence of events below.
  EXPECT_THROW(service->feedbackSubmit({d}, Actor::user), CoreError);
  EXPECT_EQ(service->feedbackQueue().awaitingUser.size(), 1u);
  EXPECT_TRUE(recorder.events().empty());
}

TEST_F(FeedbackReviewTest, SubmitOfAUserDraftLogsItAndDelivers) {
  const FeedbackDraft d = draft();
  server->queue(FakeApiServer::answers(FeedbackUploadOutcome::sent, "R-2"));
  const FeedbackResult r = service->feedbackSubmit({d}, Actor::user);
  EXPECT_EQ(r.outcome, FeedbackOutcome::sent);
  EXPECT_EQ(r.reference, "R-2");
  ASSERT_FALSE(recorder.events().empty());
  // The first event comes from the removal, which announces the id although this draft was never
  // on the wait list.
  EXPECT_EQ(recorder.events()[0].ids, std::vector<std::string>{d.id});
  const auto log = service->feedbackLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].origin, FeedbackOrigin::user);
  EXPECT_EQ(log[0].dedupeKey, CoreService::dedupeKey(d.kind, d.message));
}

TEST_F(FeedbackReviewTest, SubmitOfAWaitingAgentDraftAddsNoLogEntry) {
  const FeedbackDraft d = draft(FeedbackOrigin::agent);
  wait(d);
  service->feedbackSubmit({d}, Actor::user);
  EXPECT_TRUE(service->feedbackQueue().awaitingUser.empty());
  // wait() wrote no log entry, so an empty log proves that submit added none for an agent's draft.
  EXPECT_TRUE(service->feedbackLog().empty());
  EXPECT_EQ(server->received().size(), 1u);
}

TEST_F(FeedbackReviewTest, SubmitWithAFileGoneIsCancelled) {
  const fs::path path = dir.path() / "gone.txt";
  // The temporary stream closes at the end of this statement, so all five bytes are on disk before
  // feedbackFile reads the size.
  std::ofstream(path) << "bytes";
  FeedbackDraft d = draft();
  d.files = {service->feedbackFile(path.string())};
  wait(d);
  fs::remove(path);
  // The preview still works after the file is deleted, as it shows the size recorded in the draft.
  // Submit needs the contents and fails.
  EXPECT_NE(service->feedbackPreview({d}).payloadJson.find("<5 bytes of gone.txt>"),
            std::string::npos);
  const FeedbackResult r = service->feedbackSubmit({d}, Actor::user);
  EXPECT_EQ(r.outcome, FeedbackOutcome::cancelled);
  EXPECT_EQ(r.message, "gone.txt can no longer be read.");
  // The draft is gone from the list even though nothing was delivered, since removal comes before
  // the upload is built.
  EXPECT_TRUE(service->feedbackQueue().awaitingUser.empty());
  EXPECT_TRUE(server->received().empty());
  // A cancelled submit is captured too, with its outcome.
  ASSERT_EQ(analytics->captured().size(), 1u);
  EXPECT_EQ(analytics->captured()[0].properties.at("outcome"), AnalyticsValue("cancelled"));
  EXPECT_EQ(analytics->captured()[0].properties.at("with_attachments"), AnalyticsValue(true));
}

TEST_F(FeedbackReviewTest, SubmitReadsTheFileBytes) {
  const fs::path path = dir.path() / "note.txt";
  std::ofstream(path) << "hello";
  FeedbackDraft d = draft();
  d.files = {service->feedbackFile(path.string())};
  service->feedbackSubmit({d}, Actor::user);
  ASSERT_EQ(server->received().size(), 1u);
  // The Base64 form of the five bytes "hello", so the upload carries the real contents and not the
  // placeholder of the preview.
  EXPECT_EQ(server->received()[0].attachments->at(0).base64, "aGVsbG8=");
}

TEST_F(FeedbackReviewTest, DismissRemovesEveryCopyAndAlwaysAnnounces) {
  const FeedbackDraft d = draft(FeedbackOrigin::agent);
  const FeedbackDraft other = draft(FeedbackOrigin::agent);
  wait(d);
  wait(other);
  // The same draft is stored a second time, on the other side of the one that must survive, so
  // removing only the first match would fail.
  wait(d);
  const FeedbackResult r = service->feedbackDismiss({d.id});
  EXPECT_EQ(r, (FeedbackResult{FeedbackOutcome::cancelled, std::nullopt, "Report cancelled."}));
  EXPECT_EQ(service->feedbackQueue().awaitingUser, std::vector<FeedbackDraft>{other});
  // An unknown id is no error: the answer is the same, the event is still sent and the list stays
  // as it was.
  EXPECT_EQ(service->feedbackDismiss({"fbk_unknown"}).message, "Report cancelled.");
  EXPECT_EQ(recorder.events().back().ids, std::vector<std::string>{"fbk_unknown"});
  EXPECT_EQ(service->feedbackQueue().awaitingUser, std::vector<FeedbackDraft>{other});
}

TEST_F(FeedbackReviewTest, QueueCountsTheHourStrictlyAndTheDayWhole) {
  // The first entry is 59 minutes 59 seconds old and counts for the hour; the second is exactly an
  // hour old and counts only for the day.
  setKv(std::vector<Entry>{{clock.now() - (1h - 1s), FeedbackOrigin::user, "a"},
                           {clock.now() - 1h, FeedbackOrigin::agent, "b"}},
        KvKeys::feedbackLog);
  setKv(std::vector<FeedbackUpload>(2), KvKeys::feedbackOutbox);
  FeedbackQueueState q = service->feedbackQueue();
  EXPECT_EQ(q.sentLastHour, 1);
  EXPECT_EQ(q.sentLastDay, 2);
  EXPECT_EQ(q.queuedOffline, 2);

  // Replaces the log with one entry 30 hours old. It still counts for the day, because that figure
  // is the length of the log.
  setKv(std::vector<Entry>{{clock.now() - 30h, FeedbackOrigin::user, "c"}}, KvKeys::feedbackLog);
  // A wait list that cannot be decoded shows as empty, and the log counts are still filled in.
  setKvBytes("garbage", KvKeys::feedbackAwaiting);
  q = service->feedbackQueue();
  EXPECT_EQ(q.sentLastHour, 0);
  EXPECT_EQ(q.sentLastDay, 1);
  EXPECT_TRUE(q.awaitingUser.empty());
}

}  // namespace
}  // namespace larkwell
