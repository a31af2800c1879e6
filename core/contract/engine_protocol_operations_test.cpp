/*
 * Pins the JSON of the engine's publish, delete, read, session and post-check messages, where a
 * changed key or a wrongly omitted value would break the conversation. Requests are mostly built
 * as records and compared with exact text, while results start as text, as they would arrive from
 * the engine, and are decoded. Many cases turn on the difference between a value that is absent,
 * one that is empty and one that is false. The account, caps and credentials samples at the top
 * are shared, so editing one means editing the JSON expected for it as well.
 */
#include <gtest/gtest.h>

#include "core/contract/contract_test_support.h"
#include "core/contract/engine_protocol_publish.h"
#include "core/contract/engine_protocol_session.h"

namespace larkwell {
namespace {

using namespace testing;

// Must agree with kAccountJson, which is spliced into the expected texts below. The same holds for
// kCaps and kCapsJson.
const AccountRef kAccount{"acc_1", Network::instagram, "maker"};
// Three different numbers, so that two swapped members would show in the JSON: 10 posts per day,
// 30 reads per hour, 60 seconds between writes.
const RateCaps kCaps{10, 30, 60};
constexpr const char* kAccountJson =
    R"({"accountId":"acc_1","handle":"maker","network":"instagram"})";
constexpr const char* kCapsJson =
    R"({"minSecondsBetweenWrites":60,"postsPerDay":10,"readsPerHour":30})";

// Credentials with several optional parts left empty. When encoded, the absent ones vanish, but
// the empty scope list inside the tokens stays as "scopes":[]; the full publish test checks the
// exact text.
ApiCredentials credentials() {
  ApiCredentials c;
  c.app = ApiApp{ApiNetwork::instagram,
                 ApiAuthKind::facebookLogin,
                 "app",
                 std::nullopt,
                 "https://localhost:53682/oauth/instagram/callback",
                 std::nullopt};
  c.tokens = ApiTokens{"t", std::nullopt, std::nullopt, {}, std::nullopt};
  c.userId = "u1";
  c.targetId = "ig1";
  c.targetToken = "pt";
  return c;
}

// ---- Publish ----

TEST(EnginePublish, MinimalRequestHasOnlyTheRequiredKeys) {
  EnginePublishParams p;
  p.operationId = "opr_0123456789abcdef0123";
  p.account = kAccount;
  p.text = "Launch day";
  p.mode = PublishMode::now;
  p.rateCaps = kCaps;
  const auto json = JSONCoding::toJson(p);
  // Collects the key names alone first, so that an optional field that starts to leak into the
  // request shows up by name. "media" is expected although the test never sets it, because an
  // empty list is still sent.
  std::vector<std::string> keys;
  for (const auto& [k, v] : json.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"account", "media", "mode", "operationId", "rateCaps",
                                            "text"}));
  EXPECT_EQ(enc(p), std::string(R"({"account":)") + kAccountJson +
                        R"(,"media":[],"mode":"now","operationId":"opr_0123456789abcdef0123",)"
                        R"("rateCaps":)" +
                        kCapsJson + R"(,"text":"Launch day"})");
}

TEST(EnginePublish, FullRequestThroughTheDeveloperApp) {
  EnginePublishParams p;
  p.operationId = "opr_0123456789abcdef0123";
  p.account = kAccount;
  p.text = "Launch day";
  p.media = {MediaInput{"/data/media/a.jpg", MediaInputKind::image, std::nullopt},
             MediaInput{"/data/media/b.mp4", MediaInputKind::video, std::nullopt}};
  // Keys are camel case but enumeration values are snake case, so this must leave as
  // "native_schedule" under the key "mode", just as officialApi becomes "official_api".
  p.mode = PublishMode::nativeSchedule;
  p.scheduledAt = at("2026-11-24T09:30:00.000Z");
  p.rateCaps = kCaps;
  p.allowedMethods = std::vector{ConnectionMethod::officialApi};
  p.recentWrites = std::vector{at("2026-11-24T08:00:00.000Z")};
  p.apiCredentials = credentials();
  p.mediaHost = MediaHost{"https://api.example/v1/media/relay", "dev-1"};
  p.comments = std::vector<std::string>{"First comment"};
  // The optional has to be given a value before a member can be set through the arrow on the next
  // line. Only the title is set, so the encoded options hold that one key.
  p.options = TargetOptions{};
  p.options->title = "Title";
  p.cover = MediaInput{"/data/media/c.jpg", MediaInputKind::image, std::nullopt};
  const auto json = JSONCoding::toJson(p);
  EXPECT_EQ(JSONCoding::dump(json["allowedMethods"]), R"(["official_api"])");
  EXPECT_EQ(json["mode"], "native_schedule");
  EXPECT_EQ(json["scheduledAt"], "2026-11-24T09:30:00.000Z");
  EXPECT_EQ(JSONCoding::dump(json["media"]), R"([{"kind":"image","path":"/data/media/a.jpg"},)"
                                             R"({"kind":"video","path":"/data/media/b.mp4"}])");
  EXPECT_EQ(JSONCoding::dump(json["mediaHost"]),
            R"({"deviceId":"dev-1","endpoint":"https://api.example/v1/media/relay"})");
  EXPECT_EQ(JSONCoding::dump(json["apiCredentials"]),
            R"({"app":{"auth":"facebook_login","clientId":"app","network":"instagram",)"
            R"("redirectUri":"https://localhost:53682/oauth/instagram/callback"},)"
            R"("targetId":"ig1","targetToken":"pt","tokens":{"accessToken":"t","scopes":[]},)"
            R"("userId":"u1"})");
  EXPECT_EQ(JSONCoding::dump(json["options"]), R"({"title":"Title"})");
  // Optional fields that were not set must leave no key, not even a null.
  EXPECT_FALSE(json.contains("checkpointKey"));
  EXPECT_FALSE(json.contains("maxUnknownWriteRetries"));
  // Fourteen is the number of fields assigned above, from operationId to cover. A new field that
  // is always encoded would raise the count and fail here.
  EXPECT_EQ(json.size(), 14u);
  expectRoundTrip(p);

  // An empty list is not the same as an absent one: it must still be sent as [].
  p.recentWrites = std::vector<Timestamp>{};
  EXPECT_EQ(JSONCoding::dump(JSONCoding::toJson(p)["recentWrites"]), "[]");
  std::vector<std::string> kinds;
  for (auto k : allCases<MediaInputKind>()) kinds.push_back(wireString(k));
  EXPECT_EQ(kinds, (std::vector<std::string>{"image", "video"}));
  EXPECT_FALSE(enumFromWire<MediaInputKind>("gif"));
}

TEST(EnginePublish, EncodedRequestFitsOnOneLine) {
  // Engine messages travel one per line, so no encoded message may hold a line
  // feed, whatever its texts hold.
  EnginePublishParams p;
  p.operationId = "opr_1";
  p.account = kAccount;
  // Holds a bare line feed, a carriage return with a line feed, and a Unicode line separator. The
  // encoder has to escape the line feeds, and decoding must give back the same text.
  p.text = "First line\nsecond line\r\n\u2028third";
  p.comments = std::vector<std::string>{"a\nb"};
  p.rateCaps = kCaps;
  const auto line = enc(p);
  EXPECT_EQ(line.find('\n'), std::string::npos) << line;
  EXPECT_EQ(JSONCoding::decode<EnginePublishParams>(line), p);
}

TEST(EngineOperationResultCoding, MinimalAndFull) {
  // Holds just the required keys. Encoding it again must give those four and no others, which
  // shows that fields missing from the input stay absent.
  const auto minimal = JSONCoding::decode<EngineOperationResult>(
      R"({"operationId":"opr_1","outcome":"ok","attempts":[],"message":"Published"})");
  EXPECT_EQ(enc(minimal), R"({"attempts":[],"message":"Published","operationId":"opr_1",)"
                          R"("outcome":"ok"})");

  // Written in the encoder's own form, with sorted keys and times in milliseconds, so the decoded
  // result can be encoded again and compared character for character.
  const std::string full =
      R"({"attempts":[{"at":"2026-11-24T09:30:00.000Z","message":"layout changed","method":)"
      R"("in_page","outcome":"shape"},{"at":"2026-11-24T09:30:05.000Z","message":"ok",)"
      R"("method":"web_ui","outcome":"ok"}],"message":"Published, comment failed","method":)"
      R"("web_ui","operationId":"opr_1","outcome":"published_with_warning","rateEvents":)"
      R"([{"at":"2026-11-24T09:30:05.000Z","kind":"write"}],"refreshedTokens":{"accessToken":)"
      R"("n","scopes":[]},"remoteId":"99","remoteUrl":"https://instagram.com/p/99",)"
      R"("retryAfterSeconds":120,"verifiedByRead":true,"warning":"First comment failed"})";
  const auto result = JSONCoding::decode<EngineOperationResult>(full);
  EXPECT_EQ(result.outcome, OutcomeClass::publishedWithWarning);
  // An assertion rather than an expectation: it ends the test before attempts[0] is read from a
  // list of the wrong size.
  ASSERT_EQ(result.attempts.size(), 2u);
  EXPECT_EQ(result.attempts[0].outcome, OutcomeClass::shape);
  EXPECT_EQ(enc(result), full);

  // Changes one field of a copy to show that equality takes the warning into account.
  auto other = result;
  other.warning = "Thumbnail failed";
  EXPECT_NE(other, result);
}

TEST(EngineOperationResultCoding, UnknownValuesFailWithTheCodersError) {
  // One faulty reply and the error it must raise. The path names the exact place, with list
  // positions in brackets: a bad outcome in the first attempt gives "attempts.[0].outcome".
  struct Case {
    const char* name;
    const char* json;
    DecodeErrorKind kind;
    const char* path;
  };
  // Values must match exactly: "Ok" fails because of its capital, and "api" fails because the
  // method's name is "official_api". Missing keys, unknown values and wrong types each have their
  // own error kind.
  const Case cases[] = {
      {"unknown outcome", R"({"operationId":"o","outcome":"exploded","attempts":[],"message":"m"})",
       DecodeErrorKind::dataCorrupted, "outcome"},
      {"unknown method",
       R"({"operationId":"o","outcome":"ok","method":"api","attempts":[],)"
       R"("message":"m"})",
       DecodeErrorKind::dataCorrupted, "method"},
      {"unknown attempt outcome",
       R"({"operationId":"o","outcome":"ok","attempts":[{"method":"web_ui","outcome":"Ok",)"
       R"("message":"m","at":"2026-11-24T09:30:00Z"}],"message":"m"})",
       DecodeErrorKind::dataCorrupted, "attempts.[0].outcome"},
      {"unknown rate event kind",
       R"({"operationId":"o","outcome":"ok","attempts":[],"message":"m",)"
       R"("rateEvents":[{"kind":"delete","at":"2026-11-24T09:30:00Z"}]})",
       DecodeErrorKind::dataCorrupted, "rateEvents.[0].kind"},
      {"missing attempts", R"({"operationId":"o","outcome":"ok","message":"m"})",
       DecodeErrorKind::keyNotFound, "attempts"},
      {"missing message", R"({"operationId":"o","outcome":"ok","attempts":[]})",
       DecodeErrorKind::keyNotFound, "message"},
      {"wrong type",
       R"({"operationId":"o","outcome":"ok","attempts":[],"message":"m",)"
       R"("retryAfterSeconds":"soon"})",
       DecodeErrorKind::typeMismatch, "retryAfterSeconds"},
  };
  for (const auto& c : cases) {
    // Catches the error by hand to look at its kind and path. The checks inside do not stop the
    // loop, so one run reports every failing case by name.
    try {
      JSONCoding::decode<EngineOperationResult>(c.json);
      ADD_FAILURE() << c.name;
    } catch (const DecodeError& e) {
      EXPECT_EQ(e.kind(), c.kind) << c.name;
      EXPECT_EQ(codingPathText(e.path()), c.path) << c.name;
    }
  }
}

// ---- Session, delete, reads, post check ----

TEST(EngineSession, AccountParams) {
  EXPECT_EQ(enc(EngineAccountParams{kAccount, std::nullopt}),
            std::string(R"({"account":)") + kAccountJson + "}");
  expectRoundTrip(EngineAccountParams{kAccount, "https://instagram.com"});
  EXPECT_THROW(JSONCoding::decode<EngineAccountParams>(R"({"url":"u"})"), DecodeError);
}

TEST(EngineSession, DeleteParamsNeverCarryScheduledFalse) {
  EngineDeleteParams p;
  p.operationId = "opr_2";
  p.account = kAccount;
  p.remoteId = "99";
  p.rateCaps = kCaps;
  p.recentWrites = std::vector<Timestamp>{};
  // An explicit false must leave no "scheduled" key, whereas the empty recentWrites above is still
  // sent as [].
  p.scheduled = false;
  EXPECT_EQ(enc(p), std::string(R"({"account":)") + kAccountJson +
                        R"(,"operationId":"opr_2","rateCaps":)" + kCapsJson +
                        R"(,"recentWrites":[],"remoteId":"99"})");

  // With the flag on, the key appears as true and survives a round trip.
  p.scheduled = true;
  p.remoteUrl = "https://instagram.com/p/99";
  p.apiCredentials = credentials();
  const auto json = JSONCoding::toJson(p);
  EXPECT_EQ(json["scheduled"], true);
  EXPECT_EQ(json["remoteUrl"], "https://instagram.com/p/99");
  EXPECT_TRUE(json.contains("apiCredentials"));
  expectRoundTrip(p);

  EXPECT_THROW(
      JSONCoding::decode<EngineDeleteParams>(std::string(R"({"operationId":"o","account":)") +
                                             kAccountJson + R"(,"rateCaps":)" + kCapsJson + "}"),
      DecodeError);  // no remoteId
}

TEST(EngineSession, ReadRequestsSendEmptyRecentReads) {
  // The empty list is passed on purpose, so that "recentReads":[] is sent; the absent credentials
  // at the end leave no key.
  const EngineReadLatestParams latest{"opr_3",     kAccount, 10, kCaps, std::vector<Timestamp>{},
                                      std::nullopt};
  EXPECT_EQ(enc(latest), std::string(R"({"account":)") + kAccountJson +
                             R"(,"limit":10,"operationId":"opr_3","rateCaps":)" + kCapsJson +
                             R"(,"recentReads":[]})");
  expectRoundTrip(EngineReadLatestParams{
      "opr_3", kAccount, 3, kCaps, std::vector{at("2026-11-24T09:00:00.000Z")}, credentials()});

  const EngineReadAccountParams account{"opr_4", kAccount, "rival",
                                        20,      kCaps,    std::vector<Timestamp>{}};
  EXPECT_EQ(enc(account), std::string(R"({"account":)") + kAccountJson +
                              R"(,"limit":20,"operationId":"opr_4","rateCaps":)" + kCapsJson +
                              R"(,"recentReads":[],"targetHandle":"rival"})");
  EXPECT_THROW(JSONCoding::decode<EngineReadAccountParams>(
                   std::string(R"({"operationId":"o","account":)") + kAccountJson +
                   R"(,"limit":1,"rateCaps":)" + kCapsJson + "}"),
               DecodeError);  // no targetHandle
}

TEST(EngineSession, ReadResults) {
  // The operation result sits under its own "result" key beside the posts, and this text is reused
  // for several replies. Both keys are required: dropping either one makes the decoding fail.
  constexpr const char* kResult =
      R"({"operationId":"opr_3","outcome":"ok","attempts":[],"message":"Read"})";
  const auto latest = JSONCoding::decode<EngineReadLatestResult>(
      std::string(R"({"result":)") + kResult + R"(,"posts":[{"remoteId":"1","text":"a"}]})");
  ASSERT_EQ(latest.posts.size(), 1u);
  EXPECT_THROW(
      JSONCoding::decode<EngineReadLatestResult>(std::string(R"({"result":)") + kResult + "}"),
      DecodeError);
  EXPECT_THROW(JSONCoding::decode<EngineReadLatestResult>(R"({"posts":[]})"), DecodeError);

  // A missing profile is a valid answer. It decodes as absent, and encoding the result again must
  // not add the key.
  const auto noProfile = JSONCoding::decode<EngineReadAccountResult>(std::string(R"({"result":)") +
                                                                     kResult + R"(,"posts":[]})");
  EXPECT_FALSE(noProfile.profile);
  EXPECT_EQ(enc(noProfile), R"({"posts":[],"result":{"attempts":[],"message":"Read",)"
                            R"("operationId":"opr_3","outcome":"ok"}})");
  const auto withProfile = JSONCoding::decode<EngineReadAccountResult>(
      std::string(R"({"result":)") + kResult +
      R"(,"profile":{"handle":"rival","followers":1200},"posts":[]})");
  EXPECT_EQ(withProfile.profile->followers, 1200);
  // A bad value deep inside the nested result rejects the whole reply: "unknown" is not an outcome
  // the decoder accepts.
  EXPECT_THROW(JSONCoding::decode<EngineReadAccountResult>(
                   R"({"result":{"operationId":"o","outcome":"unknown","attempts":[],)"
                   R"("message":"m"},"posts":[]})"),
               DecodeError);
}

TEST(EngineSession, PostCheckParams) {
  EnginePostCheckParams p;
  p.network = Network::x;
  p.text = "Hello";
  // No comments in means no "comments" key out; with one reply the key appears as ["reply"].
  p.comments = EnginePostCheckParams::withComments({});
  EXPECT_EQ(enc(p), R"({"media":[],"network":"x","text":"Hello"})");

  p.comments = EnginePostCheckParams::withComments({"reply"});
  // Here false is a real value and must be sent, unlike the delete request's "scheduled" flag.
  p.viaDeveloperApp = false;
  p.media = {FitSourceInput{FitSourceKind::image, 1080, 1350, std::nullopt}};
  // Options that are present but have nothing set encode as {}, which differs from leaving the key
  // out.
  p.options = TargetOptions{};
  const auto json = JSONCoding::toJson(p);
  EXPECT_EQ(json["viaDeveloperApp"], false);
  EXPECT_EQ(JSONCoding::dump(json["comments"]), R"(["reply"])");
  EXPECT_EQ(JSONCoding::dump(json["media"]), R"([{"height":1350,"kind":"image","width":1080}])");
  EXPECT_EQ(JSONCoding::dump(json["options"]), "{}");
  expectRoundTrip(p);
  // An empty media list is accepted, but a missing one is not.
  EXPECT_THROW(JSONCoding::decode<EnginePostCheckParams>(R"({"network":"x","text":"t"})"),
               DecodeError);
}

}  // namespace
}  // namespace larkwell
