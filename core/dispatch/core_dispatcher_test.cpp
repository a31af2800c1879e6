/*
 * Drives CoreDispatcher against a real service on temporary storage and checks what a caller gets
 * back and what the agent-call log keeps. Most tests send JSON text through an agent dispatcher,
 * catch the CoreError with refusal() and compare its code, message and hints with exact
 * expectations. The log and the list of recorded operations are the second witness: they show
 * whether a refused call got as far as the service. Timing is tested apart from the shared
 * fixture, with a clock that moves at each reading.
 */
#include "core/dispatch/core_dispatcher.h"
#include "core/contract/contract_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/contract/rate.h"
#include "core/foundation/unicode.h"
#include "core/media/media_test_support.h"
#include "core/service/core_service.h"
#include "core/service/service_test_support.h"

namespace larkwell {
namespace {

using namespace std::chrono_literals;

using Exposure = CoreDispatcher::Exposure;

using testing::refusal;

// Both dispatchers share one service, so a call through either would show in the same log. The
// fixture is a base class and is therefore built before these members, which dereference its
// service when they are initialized.
struct DispatcherTest : ::testing::Test, testing::ServiceFixture {
  CoreDispatcher agent{*service, Exposure::agent};
  CoreDispatcher all{*service, Exposure::all};

  std::vector<DiagnosticCall> calls() const { return service->agentCalls().calls(); }
};

// Hints and the rate check must be empty as well as the text being right: an extra detail on a
// closed method would tell it apart from a name that does not exist.
void expectUnknown(const CoreError& e, std::string_view method) {
  EXPECT_EQ(e.code(), RpcErrorCode::methodNotFound);
  EXPECT_EQ(e.message(), "Unknown method " + std::string(method) + ".");
  EXPECT_EQ(e.specificHint(), std::nullopt);
  EXPECT_EQ(e.hint(), std::nullopt);
  EXPECT_EQ(e.rateCheck(), nullptr);
}

TEST_F(DispatcherTest, AClosedMethodAnswersAnAgentAsANameThatDoesNotExist) {
  // The second row pairs a closed method with text that is not JSON: decoding before the exposure
  // check would give invalidParams instead. The capital letter and the trailing space show that
  // names are matched exactly, without folding or trimming.
  const std::vector<std::pair<std::string, std::optional<std::string>>> requests = {
      {"posts.create", R"({"text":"Hi","targets":[]})"},
      {"posts.create", "not json"},
      {"preferences.get", std::nullopt},
      {"no.such.method", "{}"},
      {"Posts.create", "{}"},
      {"system.status ", "{}"},
      {"", std::nullopt},
  };
  for (const auto& [method, params] : requests) {
    SCOPED_TRACE(method);
    // The init-captures give the lambda ordinary references, because before C++20 a lambda may not
    // capture structured bindings.
    expectUnknown(refusal([&, &method = method, &params = params] { agent.call(method, params); }),
                  method);
  }
  const auto log = calls();
  ASSERT_EQ(log.size(), requests.size());
  for (size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(log[i].tool, AgentCallLog::toolName(requests[i].first));
    EXPECT_EQ(log[i].outcome, "methodNotFound");
    EXPECT_EQ(log[i].errorCode, -32601);
    // Holds only while the fixture's monotonic reading does not move by a whole millisecond within
    // a call.
    EXPECT_EQ(log[i].durationMs, 0);
  }
  // No refused request reached an operation that records who acted, not even the one with
  // well-formed parameters.
  EXPECT_TRUE(operations().empty());
}

// Uses posts.create, which the previous test shows closed to agents, so success here depends on
// the exposure alone.
TEST_F(DispatcherTest, TheUserReachesEveryMethodAndNothingIsRecorded) {
  const Account acc = addAccount(Network::x, "maker");
  const std::string post =
      all.call("posts.create", R"({"text":"Hello","targets":[{"accountId":")" + acc.id + R"("}]})");
  const Post created = JSONCoding::decode<Post>(post);
  EXPECT_EQ(created.status, PostStatus::draft);
  // The actor comes from the dispatcher's exposure; nothing in the JSON names it.
  EXPECT_EQ(operations().back().actor, Actor::user);
  EXPECT_TRUE(calls().empty());
  // Exposure::all opens every real method but does not soften the lookup: an unknown name is still
  // refused, and that refusal is not logged either.
  expectUnknown(refusal([&] { all.call("no.such.method", std::nullopt); }), "no.such.method");
  EXPECT_TRUE(calls().empty());
}

TEST_F(DispatcherTest, AnAgentsCallIsRecordedWithItsOutcome) {
  // Three outcomes in call order: a success, a well-formed request for a post that does not exist,
  // and a request without its required postId. The log is read oldest first, so the indexes below
  // follow this order.
  agent.call("system.status", std::nullopt);
  refusal([&] { agent.call("posts.get", R"({"postId":"post-x"})"); });
  refusal([&] { agent.call("posts.get", "{}"); });
  const auto log = calls();
  ASSERT_EQ(log.size(), 3u);
  // The log stores the tool form of the name, with the dot turned into an underscore.
  EXPECT_EQ(log[0].tool, "system_status");
  EXPECT_EQ(log[0].outcome, "ok");
  // Success has no error code at all, rather than a zero.
  EXPECT_EQ(log[0].errorCode, std::nullopt);
  EXPECT_EQ(log[0].durationMs, 0);
  EXPECT_EQ(log[0].at, clock.now());
  EXPECT_EQ(log[1].outcome, "notFound");
  EXPECT_EQ(log[1].errorCode, 1002);
  EXPECT_EQ(log[2].outcome, "invalidParams");
  EXPECT_EQ(log[2].errorCode, -32602);
}

TEST_F(DispatcherTest, AnOperationsErrorPassesWithItsRateCheck) {
  // Facebook has no built-in quotas, so the cap alone refuses the eleventh post.
  const Account acc = addAccount(Network::facebook, "maker", [](Account& a) {
    a.rateCaps = RateCaps{10, 100, 0};
  });
  // Ten writes, ten minutes apart, run from 120 to 30 minutes before the clock's now (i = 0 gives
  // -120, i = 9 gives -30). None lies in the future, and the next post is the eleventh.
  std::vector<RateEvent> writes;
  for (int i = 0; i < 10; ++i)
    writes.push_back({RateEventKind::write, clock.now() + (-2h + i * 10min)});
  service->recordRateEvents(acc.id, writes);
  const std::string params = R"({"text":"Again","targets":[{"accountId":")" + acc.id + R"("}]})";
  // The same JSON goes straight to the service as the same actor. Its refusal is the reference for
  // the dispatched call, so the test needs no copy of the rate-cap wording.
  const CoreError direct = refusal(
      [&] { service->draftsCreate(JSONCoding::decode<DraftsCreateParams>(params), Actor::agent); });
  ASSERT_EQ(direct.code(), RpcErrorCode::rateCapped);
  const CoreError through = refusal([&] { agent.call("drafts.create", params); });
  EXPECT_EQ(through.code(), RpcErrorCode::rateCapped);
  EXPECT_EQ(through.message(), direct.message());
  EXPECT_EQ(through.hint(), direct.hint());
  ASSERT_NE(through.rateCheck(), nullptr);
  // The same verdict; only the new target's identifier differs.
  PostRateCheck verdict = *through.rateCheck();
  ASSERT_EQ(verdict.items.size(), 1u);
  // Only the size of the dispatched verdict was asserted; at() turns an empty reference list into
  // an exception instead of an invalid read.
  verdict.items[0].targetId = direct.rateCheck()->items.at(0).targetId;
  EXPECT_EQ(verdict, *direct.rateCheck());
  EXPECT_EQ(calls().back().outcome, "rateCapped");
}

// A clock whose monotonic reading moves by `step` at every read.
class SteppingClock final : public AppClock {
 public:
  // A negative step is allowed and makes the reading run backwards.
  explicit SteppingClock(std::chrono::nanoseconds step) : step_(step) {}
  Timestamp now() const override { return testing::kFixtureStart; }
  MonotonicTime monotonic() const override {
    // The n-th reading, counted from zero, is one hour plus n steps, so two successive readings
    // differ by exactly one step. The hour keeps readings positive when the step is negative.
    return MonotonicTime(std::chrono::hours(1)) + step_ * reads_++;
  }

 private:
  std::chrono::nanoseconds step_;
  // Mutable because monotonic() is const; atomic so that reads from several threads each take
  // their own count.
  mutable std::atomic<int> reads_{0};
};

TEST(DispatcherTiming, DurationsAreWholeMillisecondsTruncatedAndNeverNegative) {
  // 1,999,600 ns is 1.9996 ms: truncation gives 1 where rounding would give 2. A step of -5 ms
  // gives a negative difference, which is raised to 0.
  for (const auto& [step, expected] : std::vector<std::pair<std::chrono::nanoseconds, int64_t>>{
           {std::chrono::nanoseconds(1'999'600), 1},
           {std::chrono::milliseconds(7), 7},
           {std::chrono::milliseconds(-5), 0},
       }) {
    // Locals are destroyed in reverse order, so the dispatcher goes before the service, the
    // service before the clock, hub and database it refers to, and the directory last.
    testing::TempDir dir;
    AppDatabase db(dir / "store.sqlite");
    EventHub hub;
    SteppingClock clock(step);
    CoreService service(db, AppPaths(dir.path()), clock, hub, CoreService::Options{"0", true},
                        std::make_shared<MemorySecretStore>());
    CoreDispatcher agent(service, Exposure::agent);
    // A refused name is logged with its duration like any other CoreError and runs no operation.
    // The expected values need exactly two clock readings, the dispatcher's start and end; a
    // reading in between would add another step.
    refusal([&] { agent.call("no.such.method", std::nullopt); });
    ASSERT_EQ(service.agentCalls().calls().size(), 1u);
    EXPECT_EQ(service.agentCalls().calls()[0].durationMs, expected);
  }
}

// ---- Parameter decoding through the dispatcher ----

struct DecodingCase {
  // Compared with the whole message, so a change of wording in the decoder shows up here.
  const char* method;
  // None means the request carried no parameters, which differs from an empty string: the first is
  // read as "{}", the second is not valid JSON.
  std::optional<std::string> params;
  const char* message;
};

TEST_F(DispatcherTest, ParametersThatDoNotFitAreRefusedWithTheirExactTexts) {
  // The rows cover missing fields, wrong types, nulls, unknown enum words, bad timestamps, numbers
  // that do not fit and broken JSON. Paths join keys with dots and put zero-based indexes in
  // brackets: in targets [{"accountId":"a"},{}] the second element lacks its field, hence
  // targets.[1].accountId. An explicit null has its own wording, distinct from a missing field.
  // The first two rows must read alike, since absent parameters become "{}". The system.status
  // rows show that even a method without fields needs valid JSON.
  const std::vector<DecodingCase> cases = {
      {"accounts.get", "{}", "Invalid params for accounts.get: missing field accountId"},
      {"accounts.get", std::nullopt, "Invalid params for accounts.get: missing field accountId"},
      {"accounts.get", R"({"accountId":5})",
       "Invalid params for accounts.get: accountId should be String. Expected to decode String "
       "but found a number instead."},
      {"accounts.get", R"({"accountId":null})",
       "Invalid params for accounts.get: accountId must not be null (expected String)"},
      {"accounts.get", "[]",
       "Invalid params for accounts.get: params should be AccountsGetParams. Expected to decode "
       "AccountsGetParams but found an array instead."},
      {"accounts.get", "{\"accountId\":",
       "Invalid params for accounts.get: params: The given data "
       "was not valid JSON."},
      {"drafts.create", R"({"text":"Hi","targets":[{"accountId":"a"},{}]})",
       "Invalid params for drafts.create: missing field targets.[1].accountId"},
      {"drafts.create", R"({"text":"Hi","targets":[{"accountId":"a","comments":[1]}]})",
       "Invalid params for drafts.create: targets.[0].comments.[0] should be String. Expected to "
       "decode String but found a number instead."},
      {"posts.list", R"({"from":"yesterday"})",
       "Invalid params for posts.list: from: Expected an ISO 8601 UTC timestamp like "
       "2026-11-24T09:30:00Z, got yesterday"},
      {"posts.list", R"({"filter":"soon"})",
       "Invalid params for posts.list: filter: Cannot initialize PostFilter from invalid String "
       "value soon"},
      {"posts.list", R"({"limit":"ten"})",
       "Invalid params for posts.list: limit should be Int. Expected to decode Int but found a "
       "string instead."},
      {"drafts.create", R"({"text":"Hi","targets":[null]})",
       "Invalid params for drafts.create: targets.[0] must not be null (expected TargetInput)"},
      {"drafts.create", R"({"text":"Hi","targets":[{"accountId":null}]})",
       "Invalid params for drafts.create: targets.[0].accountId must not be null (expected "
       "String)"},
      {"research.briefs.create", R"({"title":"t","question":"q","summary":"s","funnel":[]})",
       "Invalid params for research.briefs.create: funnel should be BriefFunnel. Expected to "
       "decode BriefFunnel but found an array instead."},
      {"sendFeedback", R"({"kind":"bug","message":"m","include_diagnostics":"yes"})",
       "Invalid params for sendFeedback: include_diagnostics should be Bool. Expected to decode "
       "Bool but found a string instead."},
      {"posts.list", R"({"limit":1.5})",
       "Invalid params for posts.list: limit: Parsed JSON number <1.5> does not fit in Int."},
      {"research.swipes.list", R"({"network":"myspace"})",
       "Invalid params for research.swipes.list: network: Cannot initialize Network from invalid "
       "String value myspace"},
      {"research.briefs.addFinding",
       R"({"briefId":"b","finding":{"text":"t","kind":"guess","evidenceSwipeIds":[]}})",
       "Invalid params for research.briefs.addFinding: finding.kind: Cannot initialize "
       "FindingKind from invalid String value guess"},
      {"plan.updateItem", R"({"itemId":"i","date":"2026-13-01T00:00:00Z"})",
       "Invalid params for plan.updateItem: date: Expected an ISO 8601 UTC timestamp like "
       "2026-11-24T09:30:00Z, got 2026-13-01T00:00:00Z"},
      {"plan.updateItem", R"({"itemId":"i","date":5})",
       "Invalid params for plan.updateItem: date should be Date. Expected to decode Date but "
       "found a number instead."},
      {"system.status", "{",
       "Invalid params for system.status: params: The given data was not "
       "valid JSON."},
      {"system.status", "",
       "Invalid params for system.status: params: The given data was not "
       "valid JSON."},
      {"drafts.list", "\xff",
       "Invalid params for drafts.list: params: The given data was not "
       "valid JSON."},
  };
  for (const auto& c : cases) {
    // The placeholder keeps absent parameters apart from an empty string in a failure's trace.
    SCOPED_TRACE(std::string(c.method) + " " + c.params.value_or("(none)"));
    const CoreError e = refusal([&] { agent.call(c.method, c.params); });
    EXPECT_EQ(e.code(), RpcErrorCode::invalidParams);
    EXPECT_EQ(e.message(), c.message);
    EXPECT_EQ(e.specificHint(), std::nullopt);
    EXPECT_EQ(e.rateCheck(), nullptr);
  }
  // Decoding ends before the service operation is called, so a refusal must leave no operation
  // behind, including for drafts.create.
  EXPECT_TRUE(operations().empty());
}

// An error quotes at most a few hundred characters of a value it was given,
// and a path up to the system's path limit, cut with "…"; ids and paths of
// ordinary length read exactly as given.
TEST_F(DispatcherTest, ErrorsQuoteClippedValuesAndOrdinaryOnesWhole) {
  const std::string ellipsis = "\u2026";
  // Ten mebibytes here and one in the path and the word below, far beyond either limit, so an
  // unclipped value would be obvious.
  const std::string hugeId = std::string(10 << 20, 'x');
  const std::string hugePath = "/tmp/" + std::string(1 << 20, 'd') + ".png";
  const std::string hugeWord = std::string(1 << 20, 'w');
  // 211 characters including a space: long, yet short enough to be quoted whole.
  const std::string path = "/tmp/lw-missing/launch day/" + std::string(180, 'p') + ".png";
  struct Case {
    std::string method;
    std::string params;
    std::string message;
  };
  // Dumps the value as a JSON string, with its quotes and any escaping, so it can be spliced into
  // the parameter text.
  const auto text = [](const std::string& value) { return JSONCoding::dump(Json(value)); };
  // Identifiers and method names keep 300 characters before the ellipsis. In the media row "/tmp/"
  // takes 5 bytes and the d's kPathBytes - 6, so kPathBytes - 1 bytes of path remain. For a
  // decoding error the limit covers the whole detail, not just the value: the words before the
  // value take 55 of the 300 characters, which leaves 245 w's.
  const std::vector<Case> cases = {
      {"posts.get", R"({"postId":"post_01HZX4J9Q3"})", "Post post_01HZX4J9Q3 was not found."},
      {"posts.get", "{\"postId\":" + text(hugeId) + "}",
       "Post " + std::string(300, 'x') + ellipsis + " was not found."},
      {"drafts.get", "{\"postId\":" + text(hugeId) + "}",
       "Post " + std::string(300, 'x') + ellipsis + " was not found."},
      {"accounts.get", "{\"accountId\":" + text(hugeId) + "}",
       "Account " + std::string(300, 'x') + ellipsis + " was not found."},
      {"research.swipes.get", "{\"id\":" + text(hugeId) + "}",
       "Swipe item " + std::string(300, 'x') + ellipsis + " was not found."},
      {"media.import", "{\"path\":" + text(path) + "}", "No file at " + path + "."},
      {"media.import", "{\"path\":" + text(hugePath) + "}",
       "No file at /tmp/" + std::string(Unicode::kPathBytes - 6, 'd') + ellipsis + "."},
      {hugeId, "{}", "Unknown method " + std::string(300, 'x') + ellipsis + "."},
      {"posts.list", "{\"filter\":" + text(hugeWord) + "}",
       "Invalid params for posts.list: filter: " +
           ("Cannot initialize PostFilter from invalid String value " + hugeWord).substr(0, 300) +
           ellipsis},
      {"posts.list", "{\"filter\":" + text("someday") + "}",
       "Invalid params for posts.list: filter: Cannot initialize PostFilter from invalid String "
       "value someday"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method.substr(0, 40) + " " + c.params.substr(0, 60));
    const CoreError e = refusal([&] { agent.call(c.method, c.params); });
    // The 100 bytes above the path limit leave room for the surrounding sentence and the ellipsis,
    // which takes three bytes in UTF-8.
    EXPECT_LT(e.message().size(), Unicode::kPathBytes + 100);
    // Comparing inside EXPECT_TRUE keeps a failure short: EXPECT_EQ would print both strings,
    // which could be megabytes if clipping broke.
    EXPECT_TRUE(e.message() == c.message) << e.message().substr(0, 400);
  }
  // Thrown without the dispatcher, to show that CoreError itself bounds its message even when the
  // code that threw it clipped nothing. "Stopped: " uses 9 of the allowed characters, hence the
  // subtraction.
  const CoreError e = refusal([&] {
    throw CoreError(RpcErrorCode::invalidState, "Stopped: " + std::string(1 << 20, 's'));
  });
  EXPECT_EQ(e.message(),
            "Stopped: " + std::string(CoreError::kMaxMessageCharacters - 9, 's') + ellipsis)
      << "any message is bounded";
}

// An agent whose write meets a full disk gets the internal error's code with
// the person's sentence and a hint of its own, not SQLite's text; nothing is
// written. SQLite's page limit stands in for the full disk.
TEST_F(DispatcherTest, AStorageFailureReachesAnAgentAsASentenceWithAHint) {
  // The account has to be stored before the limit is set, while the database can still grow.
  const Account acc = addAccount(Network::x, "maker");
  // SQLite does not lower the limit below the file's current size, so asking for 1 page freezes
  // the database at the size it has now.
  db.write([](WriteTx& tx) { tx.execute("PRAGMA max_page_count = 1"); });
  // The note is far larger than a small store's spare room, so saving the draft must ask for new
  // pages and fail.
  const std::string text(200000, 'a');
  const CoreError e = refusal([&] {
    agent.call("drafts.create", R"({"text":"Launch","targets":[{"accountId":")" + acc.id +
                                    R"("}],"note":")" + text + R"("})");
  });
  EXPECT_EQ(e.code(), RpcErrorCode::internalError);
  EXPECT_EQ(rpcErrorCodeValue(e.code()), -32603);
  // The message names the data folder for the person; the hint below addresses the agent and
  // leaves the path out.
  EXPECT_EQ(e.message(), "The disk that holds the data folder " + dir.path().string() +
                             " is full, so nothing was saved. Free some space on that disk, "
                             "then try again.");
  EXPECT_EQ(e.hint(),
            "The disk that holds the user's Larkwell data is full, so nothing was saved. Ask the "
            "user to free some space on it, then try again.");
  // A draft is several pieces of data; the failed write must not leave a post behind without the
  // rest.
  EXPECT_TRUE(service->postsListAll().empty());
}

TEST_F(DispatcherTest, ARecordWithoutFieldsTakesAnyJsonAndIgnoresIt) {
  // The call without parameters sets the answer that the odd shapes below must reproduce.
  const std::string expected = agent.call("system.status", std::nullopt);
  // Arrays, numbers and null pass here, while accounts.get refuses "[]": the shape matters only to
  // a record that has fields to read. The text must still parse as JSON.
  for (const char* params :
       {"{}", R"({"unknown":[1,2]})", "[1,2]", "7", "\"text\"", "null", "true", " {} "}) {
    SCOPED_TRACE(params);
    EXPECT_EQ(agent.call("system.status", std::string(params)), expected);
    EXPECT_NO_THROW(agent.call("drafts.list", std::string(params)));
  }
}

TEST_F(DispatcherTest, AnAgentsImportOfAFileThatIsNotTheMediaItsNameSaysIsRefused) {
  const auto sources = dir.path() / "sources";
  std::filesystem::create_directories(sources);
  // The temporary stream closes at the end of its statement, so the bytes are on file before the
  // path is returned and imported.
  const auto text = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(sources / name, std::ios::binary) << bytes;
    return sources / name;
  };
  std::string noise(2048, '\0');
  // A fixed formula makes the same noise on every run. The product is shifted and cut to its low
  // byte: i = 1 gives 40503 >> 7 = 316, stored as 60; i = 2 gives 632, stored as 120.
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = char((i * 40503u) >> 7);
  const auto clip = sources / "clip.mp4";
  ASSERT_TRUE(testing::writeClip(clip));

  struct Row {
    std::filesystem::path file;
    std::optional<std::string> refusal;  // absent: imported
  };
  // Each media kind is tried with a genuine file, a few bytes of plain text and 2048 bytes of
  // noise. The noun in a refusal follows the extension, so noise named .webm is refused as a
  // video.
  const std::vector<Row> rows = {
      {testing::writePhoto(sources / "photo.png"), std::nullopt},
      {clip, std::nullopt},
      {text("fake.png", "hello"), "an image"},
      {text("garbage.jpg", noise), "an image"},
      {text("fake.mp4", "hello"), "a video"},
      {text("garbage.webm", noise), "a video"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file.filename().string());
    // Built through Json rather than by joining strings, so characters in the path are escaped.
    const std::string params = JSONCoding::dump(Json{{"path", row.file.string()}});
    if (!row.refusal) {
      const auto item = JSONCoding::decode<MediaItem>(agent.call("media.import", params));
      EXPECT_EQ(item.filename, row.file.filename().string());
      continue;
    }
    const CoreError e = refusal([&] { agent.call("media.import", params); });
    EXPECT_EQ(e.code(), RpcErrorCode::invalidParams);
    EXPECT_EQ(e.message(),
              "The file " + row.file.string() + " cannot be read as " + *row.refusal + ".");
    // Only the presence of a hint is required; its wording is left free.
    EXPECT_TRUE(e.specificHint());
    EXPECT_EQ(calls().back().outcome, "invalidParams");
  }
  // Two items for six imports: the four refused files left no entry in the library.
  const auto listed = JSONCoding::decode<MediaListResult>(agent.call("media.list", "{}"));
  ASSERT_EQ(listed.items.size(), 2u);
  // Lets work started by the imports finish, within a bounded wait, before the fixture and its
  // directory are torn down.
  EXPECT_TRUE(service->waitForBackgroundWork(testing::kPatience));
}

}  // namespace
}  // namespace larkwell
