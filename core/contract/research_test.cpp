/*
 * Pins the JSON contract of tracked accounts, hooks, briefs, ideas and runs, together with their
 * parameters. For each stored record a minimal value is copied and filled in, and both forms are
 * compared with exact text whose keys are in alphabetical order. Other cases decode damaged input
 * and check the kind of error and the path to the field. The parameter tests show which keys are
 * required, which are ignored, and where absent differs from empty. One test goes through
 * decodeParams to check the message text a caller receives.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/contract/contract_test_support.h"
#include "core/contract/params.h"
#include "core/contract/research_accounts.h"
#include "core/contract/research_briefs.h"
#include "core/contract/research_hooks.h"
#include "core/contract/research_ideas.h"
#include "core/contract/research_runs.h"

namespace larkwell {
namespace {

using namespace testing;

// ---- Tracked accounts ----

TEST(ResearchContractAccounts, TrackedAccountGolden) {
  // The optional fields are left out here, and their keys must then be missing from the text. The
  // time is given without a fraction but written with three digits: 09:30:00Z becomes
  // 09:30:00.000Z.
  TrackedAccount minimal{.id = "trk_0123456789abcdef0123",
                         .network = Network::x,
                         .handle = "maker",
                         .role = TrackedAccountRole::competitor,
                         .baselineMetric = BaselineMetric::views,
                         .addedBy = Actor::agent,
                         .createdAt = at("2026-11-24T09:30:00Z")};

  // Starting from a copy keeps id, handle, addedBy and createdAt the same; the lines below replace
  // or set the other fields.
  TrackedAccount full = minimal;
  full.network = Network::instagram;
  full.url = "https://www.instagram.com/maker/";
  full.role = TrackedAccountRole::own;
  full.followers = 12500;
  full.postsPerWeek = 3.5;
  full.baseline = 1200;
  full.baselineMetric = BaselineMetric::likes;
  full.bestOutlier30d = 4.2;
  full.note = "ships weekly";
  full.lastCheckedAt = at("2026-11-25T10:00:00.250Z");
  expectWireForms(
      minimal,
      R"({"addedBy":"agent","baselineMetric":"views","createdAt":"2026-11-24T09:30:00.000Z",)"
      R"("handle":"maker","id":"trk_0123456789abcdef0123","network":"x","role":"competitor"})",
      full,
      R"({"addedBy":"agent","baseline":1200,"baselineMetric":"likes","bestOutlier30d":4.2,)"
      R"("createdAt":"2026-11-24T09:30:00.000Z","followers":12500,"handle":"maker",)"
      R"("id":"trk_0123456789abcdef0123","lastCheckedAt":"2026-11-25T10:00:00.250Z",)"
      R"("network":"instagram","note":"ships weekly","postsPerWeek":3.5,"role":"own",)"
      R"("url":"https://www.instagram.com/maker/"})");

  auto later = full;
  // One millisecond, .250 against .251, is enough to make two accounts unequal, so times must not
  // be rounded to seconds when compared.
  later.lastCheckedAt = at("2026-11-25T10:00:00.251Z");
  EXPECT_NE(later, full);
}

TEST(ResearchContractAccounts, TrackedAccountDecoding) {
  // Leaves out baselineMetric on purpose: the cases below add a valid one, an invalid one or none,
  // and can then append a further faulty field.
  const std::string base =
      R"("addedBy":"user","createdAt":"2026-11-24T09:30:00Z","handle":"h","id":"trk_1",)"
      R"("network":"x","role":"inspiration")";
  // A null optional reads as absent and is not written back.
  const auto withNullUrl =
      JSONCoding::decode<TrackedAccount>("{" + base + R"(,"baselineMetric":"views","url":null})");
  EXPECT_FALSE(withNullUrl.url.has_value());
  EXPECT_FALSE(JSONCoding::toJson(withNullUrl).contains("url"));

  // The metric has no fallback when decoding, so leaving it out is an error even though the rest
  // of the account is complete.
  expectFailure<TrackedAccount>("{" + base + "}", DecodeErrorKind::keyNotFound, "baselineMetric");
  // "reach" is a string as expected but matches no case, hence dataCorrupted; the wrong JSON type,
  // as in the next case, gives typeMismatch.
  expectFailure<TrackedAccount>("{" + base + R"(,"baselineMetric":"reach"})",
                                DecodeErrorKind::dataCorrupted, "baselineMetric");
  expectFailure<TrackedAccount>("{" + base + R"(,"baselineMetric":"views","followers":"12"})",
                                DecodeErrorKind::typeMismatch, "followers");
  // A fraction in an integer field is refused and not rounded: 1.5 has the right JSON type but
  // cannot be held as a count.
  expectFailure<TrackedAccount>("{" + base + R"(,"baselineMetric":"views","followers":1.5})",
                                DecodeErrorKind::dataCorrupted, "followers");
  // An optional field may be absent or null, but a present value of the wrong type still fails; it
  // is not treated as absent.
  expectFailure<TrackedAccount>("{" + base + R"(,"baselineMetric":"views","note":{}})",
                                DecodeErrorKind::typeMismatch, "note");
  // Enumeration strings are case-sensitive: "user" would decode, "User" does not.
  expectFailure<TrackedAccount>("{" + base + R"(,"baselineMetric":"views","addedBy":"User"})",
                                DecodeErrorKind::dataCorrupted, "addedBy");
}

TEST(ResearchContractAccounts, EnumerationsInDeclarationOrder) {
  // The vectors are compared element by element, so moving a case within its enumeration fails
  // here even if its wire string stays the same.
  EXPECT_EQ(allCases<BaselineMetric>(),
            (std::vector<BaselineMetric>{BaselineMetric::views, BaselineMetric::likes}));
  EXPECT_EQ(
      allCases<TrackedAccountRole>(),
      (std::vector<TrackedAccountRole>{TrackedAccountRole::competitor,
                                       TrackedAccountRole::inspiration, TrackedAccountRole::own}));
  EXPECT_EQ(wireString(TrackedAccountRole::inspiration), "inspiration");
  EXPECT_EQ(enumFromWire<BaselineMetric>("likes"), BaselineMetric::likes);
  // A lookup of an unknown string gives an empty optional; it is the record decoder that turns
  // such a value into an error.
  EXPECT_FALSE(enumFromWire<BaselineMetric>("Likes").has_value());
}

TEST(ResearchContractAccounts, Parameters) {
  // An absent network decodes to an empty optional and not to the first enumeration case, so no
  // filter can be told apart from a chosen one.
  EXPECT_FALSE(JSONCoding::decode<ResearchAccountsListParams>("{}").network.has_value());
  EXPECT_EQ(JSONCoding::decode<ResearchAccountsListParams>(R"({"network":"tiktok"})").network,
            Network::tiktok);

  const auto track = JSONCoding::decode<ResearchAccountsTrackParams>(
      R"({"network":"threads","handle":"@Maker","role":"competitor","baselineMetric":"likes"})");
  // The result equals one built from network, handle and role alone, so the baselineMetric in the
  // input leaves no mark. The handle keeps its "@" and capital letter, which shows that decoding
  // does not normalise it.
  EXPECT_EQ(track, (ResearchAccountsTrackParams{.network = Network::threads,
                                                .handle = "@Maker",
                                                .role = TrackedAccountRole::competitor}));
  // Role has to be stated by the caller; there is no default to fall back on when the key is
  // missing.
  expectFailure<ResearchAccountsTrackParams>(R"({"network":"x","handle":"h"})",
                                             DecodeErrorKind::keyNotFound, "role");
  expectGolden(ResearchAccountsTrackParams{.network = Network::x,
                                           .handle = "h",
                                           .url = "https://x.com/h",
                                           .role = TrackedAccountRole::own,
                                           .followers = 10,
                                           .postsPerWeek = 0.5,
                                           .baseline = 20,
                                           .note = "n"},
               R"({"baseline":20,"followers":10,"handle":"h","network":"x","note":"n",)"
               R"("postsPerWeek":0.5,"role":"own","url":"https://x.com/h"})");

  // An update can set a field but never clear one: null reads as absent.
  const auto update = JSONCoding::decode<ResearchAccountsUpdateParams>(
      R"({"id":"trk_1","note":null,"baseline":null,"role":null,"lastCheckedAt":null})");
  EXPECT_EQ(update, ResearchAccountsUpdateParams{.id = "trk_1"});
  // An empty string counts as a present value: the note is written as "", whereas the null in the
  // case above left no note at all.
  expectGolden(ResearchAccountsUpdateParams{.id = "trk_1",
                                            .role = TrackedAccountRole::inspiration,
                                            .followers = 5,
                                            .postsPerWeek = 1.25,
                                            .baseline = 300,
                                            .bestOutlier30d = 2.5,
                                            .note = "",
                                            .lastCheckedAt = at("2026-01-02T03:04:05.006Z")},
               R"({"baseline":300,"bestOutlier30d":2.5,"followers":5,"id":"trk_1",)"
               R"("lastCheckedAt":"2026-01-02T03:04:05.006Z","note":"","postsPerWeek":1.25,)"
               R"("role":"inspiration"})");

  expectGolden(ResearchAccountsUntrackParams{.id = "trk_1"}, R"({"id":"trk_1"})");
  expectGolden(ResearchAccountsUntrackResult{.ok = true}, R"({"ok":true})");
  // A missing ok is an error and is not read as either true or false.
  expectFailure<ResearchAccountsUntrackResult>("{}", DecodeErrorKind::keyNotFound, "ok");

  expectGolden(ResearchAccountsRefreshParams{.id = "trk_1"}, R"({"id":"trk_1"})");
  // The three options appear only when set; the line above shows that the id alone is a complete
  // request.
  expectGolden(
      ResearchAccountsRefreshParams{.id = "trk_1", .limit = 30, .saveTop = 3, .minOutlier = 2.5},
      R"({"id":"trk_1","limit":30,"minOutlier":2.5,"saveTop":3})");
}

// ---- Hooks ----

TEST(ResearchContractHooks, HookGolden) {
  // The member is templateText because template is a C++ keyword, but the JSON key is template.
  // The category keeps its capital letter and trailing space, so coding neither trims nor lowers
  // it.
  Hook minimal{.id = "hok_1",
               .templateText = "I shipped {thing} in {days} days",
               .category = "Story ",
               .sourceSwipeIds = {},
               .timesUsed = 0,
               .createdBy = Actor::user,
               .createdAt = at("2026-03-01T09:00:00Z")};

  Hook full = minimal;
  // The ids are deliberately out of alphabetical order: the text must list swp_b before swp_a,
  // which fails if the list is sorted on writing.
  full.sourceSwipeIds = {"swp_b", "swp_a"};
  full.timesUsed = 3;
  full.note = "works on X";
  full.createdBy = Actor::agent;
  expectWireForms(
      minimal,
      R"({"category":"Story ","createdAt":"2026-03-01T09:00:00.000Z","createdBy":"user",)"
      R"("id":"hok_1","sourceSwipeIds":[],"template":"I shipped {thing} in {days} days",)"
      R"("timesUsed":0})",
      full,
      R"({"category":"Story ","createdAt":"2026-03-01T09:00:00.000Z","createdBy":"agent",)"
      R"("id":"hok_1","note":"works on X","sourceSwipeIds":["swp_b","swp_a"],)"
      R"("template":"I shipped {thing} in {days} days","timesUsed":3})");

  auto reordered = full;
  // The same two ids in the other order make a different hook, as the comparison covers sequence
  // and not just membership.
  reordered.sourceSwipeIds = {"swp_a", "swp_b"};
  EXPECT_NE(reordered, full);
}

TEST(ResearchContractHooks, Parameters) {
  EXPECT_EQ(JSONCoding::decode<ResearchHooksListParams>("{}"), ResearchHooksListParams{});
  // A null category is the same as a missing one and gives no filter, while a string such as
  // "story" is kept as given.
  EXPECT_EQ(JSONCoding::decode<ResearchHooksListParams>(R"({"category":null})"),
            ResearchHooksListParams{});
  expectGolden(ResearchHooksListParams{.category = "story"}, R"({"category":"story"})");

  expectGolden(ResearchHooksSaveParams{.templateText = "t", .category = "c"},
               R"({"category":"c","template":"t"})");
  // In {{}} the outer braces build the optional and the inner ones an empty list, so
  // sourceSwipeIds is present and written as []. In the case above it is absent and has no key.
  expectGolden(
      ResearchHooksSaveParams{
          .templateText = "t", .category = "c", .sourceSwipeIds = {{}}, .note = "n"},
      R"({"category":"c","note":"n","sourceSwipeIds":[],"template":"t"})");
  // The error path uses the JSON key, template, and not the member name templateText, so it
  // matches what the caller sent.
  expectFailure<ResearchHooksSaveParams>(R"({"category":"c"})", DecodeErrorKind::keyNotFound,
                                         "template");

  // timesUsed is dropped without an error: the result equals an update with only the id, so a
  // caller cannot set the count through this record.
  EXPECT_EQ(JSONCoding::decode<ResearchHooksUpdateParams>(R"({"id":"hok_1","timesUsed":9})"),
            ResearchHooksUpdateParams{.id = "hok_1"});
  expectGolden(
      ResearchHooksUpdateParams{.id = "hok_1", .templateText = "t", .category = "c", .note = "n"},
      R"({"category":"c","id":"hok_1","note":"n","template":"t"})");

  expectGolden(ResearchHooksRemoveParams{.id = "hok_1"}, R"({"id":"hok_1"})");
  expectGolden(ResearchHooksRemoveResult{}, R"({"ok":true})");
  // The default of true helps code that builds the result, as in the line above. Decoding does not
  // use it, so {} fails.
  expectFailure<ResearchHooksRemoveResult>("{}", DecodeErrorKind::keyNotFound, "ok");
}

// ---- Briefs and findings ----

Brief sampleBrief() {
  // Funnel and runId stay absent, which makes this the minimal brief. The golden test fills in a
  // copy of it, and the list result further down wraps it.
  return Brief{.id = "brf_1",
               .title = "What works for indie launches",
               .question = "Which openings get the most replies?",
               .summary = "Numbers beat adjectives.",
               .findings = {},
               .read = false,
               .createdBy = Actor::agent,
               .createdAt = at("2026-04-01T08:00:00Z"),
               .updatedAt = at("2026-04-01T08:00:00Z")};
}

TEST(ResearchContractBriefs, BriefGolden) {
  auto full = sampleBrief();
  full.funnel = BriefFunnel{.postsChecked = 120, .outliers = 9, .hooks = 4, .ideas = 6};
  // One finding has evidence and one has none, so the text shows both a filled list and [] inside
  // nested records. The kinds are written as from_data and interpretation.
  full.findings = {
      Finding{.id = "fnd_1",
              .text = "Posts with a number in line one average 3x replies",
              .kind = FindingKind::fromData,
              .evidenceSwipeIds = {"swp_1", "swp_2"}},
      Finding{.id = "fnd_2",
              .text = "Readers trust specifics",
              .kind = FindingKind::interpretation,
              .evidenceSwipeIds = {}},
  };
  full.runId = "run_1";
  full.read = true;
  // Only updatedAt moves on, with a half-second fraction written as .500Z; createdAt must stay as
  // it was.
  full.updatedAt = at("2026-04-02T08:00:00.500Z");
  expectWireForms(
      sampleBrief(),
      R"({"createdAt":"2026-04-01T08:00:00.000Z","createdBy":"agent","findings":[],)"
      R"("id":"brf_1","question":"Which openings get the most replies?","read":false,)"
      R"("summary":"Numbers beat adjectives.","title":"What works for indie launches",)"
      R"("updatedAt":"2026-04-01T08:00:00.000Z"})",
      full,
      R"({"createdAt":"2026-04-01T08:00:00.000Z","createdBy":"agent","findings":[)"
      R"({"evidenceSwipeIds":["swp_1","swp_2"],"id":"fnd_1","kind":"from_data",)"
      R"("text":"Posts with a number in line one average 3x replies"},)"
      R"({"evidenceSwipeIds":[],"id":"fnd_2","kind":"interpretation",)"
      R"("text":"Readers trust specifics"}],)"
      R"("funnel":{"hooks":4,"ideas":6,"outliers":9,"postsChecked":120},"id":"brf_1",)"
      R"("question":"Which openings get the most replies?","read":true,"runId":"run_1",)"
      R"("summary":"Numbers beat adjectives.","title":"What works for indie launches",)"
      R"("updatedAt":"2026-04-02T08:00:00.500Z"})");

  auto swapped = full;
  // Swapping whole findings changes nothing but their order, and that alone must make the briefs
  // unequal.
  std::swap(swapped.findings[0], swapped.findings[1]);
  EXPECT_NE(swapped, full);
}

TEST(ResearchContractBriefs, RequiredFieldsHoldInsideNestedValues) {
  // Holds the required keys except findings and read, so each case below can leave out exactly one
  // thing and the expected path is unambiguous.
  const std::string rest =
      R"("createdAt":"2026-04-01T08:00:00Z","createdBy":"user","id":"b","question":"q",)"
      R"("summary":"s","title":"t","updatedAt":"2026-04-01T08:00:00Z")";
  expectFailure<Brief>("{" + rest + R"(,"read":false})", DecodeErrorKind::keyNotFound, "findings");
  expectFailure<Brief>("{" + rest + R"(,"findings":[]})", DecodeErrorKind::keyNotFound, "read");
  // The funnel as a whole may be absent, but once present it needs all four counts. Here hooks is
  // missing, and the path names it as funnel.hooks.
  expectFailure<Brief>(
      "{" + rest +
          R"(,"findings":[],"read":false,"funnel":{"postsChecked":1,"outliers":0,"ideas":0}})",
      DecodeErrorKind::keyNotFound, "funnel.hooks");
  // Inside a list the path gives the position in brackets, so the first finding's missing key is
  // reported under findings.[0].
  expectFailure<Brief>(
      "{" + rest + R"(,"read":false,"findings":[{"id":"f","text":"t","kind":"from_data"}]})",
      DecodeErrorKind::keyNotFound, "findings.[0].evidenceSwipeIds");
  // Stated zeros decode to the same value as a default BriefFunnel. That is still different from a
  // brief without a funnel, whose optional is empty.
  const auto zeros =
      JSONCoding::decode<BriefFunnel>(R"({"postsChecked":0,"outliers":0,"hooks":0,"ideas":0})");
  EXPECT_EQ(zeros, BriefFunnel{});

  // Evidence must be given even if there is none: a missing key fails, while [] in the next case
  // is accepted for a from_data finding.
  expectFailure<FindingInput>(R"({"text":"t","kind":"from_data"})", DecodeErrorKind::keyNotFound,
                              "evidenceSwipeIds");
  EXPECT_EQ(
      JSONCoding::decode<FindingInput>(R"({"text":"t","kind":"from_data","evidenceSwipeIds":[]})"),
      (FindingInput{.text = "t", .kind = FindingKind::fromData}));
}

TEST(ResearchContractBriefs, FindingKindReadsOnlyItsWireStrings) {
  EXPECT_EQ(allCases<FindingKind>(),
            (std::vector<FindingKind>{FindingKind::fromData, FindingKind::interpretation}));
  // The wire string differs from the C++ name for this case, so code that writes the name itself
  // would produce text that does not decode.
  EXPECT_EQ(wireString(FindingKind::fromData), "from_data");
  // These cover the C++ name, a wrong capital, an extra letter at the end of either string and a
  // leading space. Matching is exact, with no trimming and no prefix match.
  for (const auto* bad : {"fromData", "From_data", "from_datas", "interpretations", " from_data"}) {
    expectFailure<FindingInput>(
        std::string(R"({"text":"t","evidenceSwipeIds":[],"kind":")") + bad + "\"}",
        DecodeErrorKind::dataCorrupted, "kind");
  }
}

TEST(ResearchContractBriefs, Parameters) {
  // Field-less: any JSON value reads, and it is written as {}.
  for (const auto* any : {"{}", R"({"x":1})", "[]", "null", "3"})
    EXPECT_EQ(JSONCoding::decode<ResearchBriefsListParams>(any), ResearchBriefsListParams{});
  // Writing gives an object whatever was read, so input such as 3 or null does not come back out.
  EXPECT_EQ(JSONCoding::encode(ResearchBriefsListParams{}), "{}");

  // Funnel, runId and findings can be left out when creating a brief, and then have no key in the
  // text.
  expectGolden(ResearchBriefsCreateParams{.title = "t", .question = "q", .summary = "s"},
               R"({"question":"q","summary":"s","title":"t"})");
  // Sets every optional, with four different funnel counts, 1 to 4, so that two counts exchanged
  // in the coding would show up in the text.
  expectGolden(
      ResearchBriefsCreateParams{
          .title = "t",
          .question = "q",
          .summary = "s",
          .funnel = BriefFunnel{.postsChecked = 1, .outliers = 2, .hooks = 3, .ideas = 4},
          .runId = "run_1",
          .findings = {{FindingInput{
              .text = "f", .kind = FindingKind::interpretation, .evidenceSwipeIds = {"swp_1"}}}}},
      R"({"findings":[{"evidenceSwipeIds":["swp_1"],"kind":"interpretation","text":"f"}],)"
      R"("funnel":{"hooks":3,"ideas":4,"outliers":2,"postsChecked":1},"question":"q",)"
      R"("runId":"run_1","summary":"s","title":"t"})");

  // The question key is ignored, so the decoded update asks for no change; title and summary are
  // the fields written in the next case.
  EXPECT_EQ(JSONCoding::decode<ResearchBriefsUpdateParams>(R"({"id":"brf_1","question":"new"})"),
            ResearchBriefsUpdateParams{.id = "brf_1"});
  expectGolden(ResearchBriefsUpdateParams{.id = "brf_1", .title = "t", .summary = "s"},
               R"({"id":"brf_1","summary":"s","title":"t"})");

  // An id without a finding is incomplete: the nested record is required as a whole, and the path
  // names it and not one of its fields.
  expectFailure<ResearchBriefsAddFindingParams>(R"({"briefId":"brf_1"})",
                                                DecodeErrorKind::keyNotFound, "finding");
  expectGolden(
      ResearchBriefsAddFindingParams{
          .briefId = "brf_1",
          .finding = {.text = "f", .kind = FindingKind::fromData, .evidenceSwipeIds = {}}},
      R"({"briefId":"brf_1","finding":{"evidenceSwipeIds":[],"kind":"from_data","text":"f"}})");

  expectGolden(ResearchBriefsGetParams{.id = "brf_1"}, R"({"id":"brf_1"})");
  expectGolden(ResearchBriefsRemoveParams{.id = "brf_1"}, R"({"id":"brf_1"})");
  expectGolden(ResearchBriefsMarkReadParams{.id = "brf_1"}, R"({"id":"brf_1"})");
  expectGolden(ResearchBriefsRemoveResult{}, R"({"ok":true})");
  // The expected text is built by encoding the same brief, so this checks only the items wrapper;
  // the brief's own form is pinned in BriefGolden.
  expectGolden(ResearchBriefsListResult{.items = {sampleBrief()}},
               "{\"items\":[" + JSONCoding::encode(sampleBrief()) + "]}");
}

// The dispatcher's invalid-params text for a nested list element.
TEST(ResearchContractBriefs, InvalidParamsTextNamesTheNestedField) {
  // Returns the text of the CoreError that decoding throws. The error code is checked inside the
  // catch, so each call below also confirms invalidParams.
  const auto message = [](std::string_view bytes) {
    try {
      decodeParams<ResearchBriefsCreateParams>(bytes, "research.briefs.create");
    } catch (const CoreError& e) {
      EXPECT_EQ(e.code(), RpcErrorCode::invalidParams);
      return e.message();
    }
    // Reached only when decoding succeeded. The failure shows the input that was accepted, and the
    // empty string lets the caller's comparison run to its end and fail as well.
    ADD_FAILURE() << "decoded: " << bytes;
    return std::string();
  };
  // The first finding is complete and the second lacks its evidence, so the message must point to
  // index 1; a path that dropped or reset the index would fail.
  EXPECT_EQ(message(R"({"title":"t","question":"q","summary":"s","findings":[)"
                    R"({"text":"a","kind":"from_data","evidenceSwipeIds":[]},)"
                    R"({"text":"b","kind":"interpretation"}]})"),
            "Invalid params for research.briefs.create: missing field "
            "findings.[1].evidenceSwipeIds");
  // The C++ name fromData is sent where from_data is expected. The message gives the path first,
  // then the enumeration and the rejected string.
  EXPECT_EQ(message(R"({"title":"t","question":"q","summary":"s","findings":[)"
                    R"({"text":"a","kind":"fromData","evidenceSwipeIds":[]}]})"),
            "Invalid params for research.briefs.create: findings.[0].kind: Cannot initialize "
            "FindingKind from invalid String value fromData");
  // Null is accepted for an optional field but not as a list element, so the message names the
  // element and the record expected in its place.
  EXPECT_EQ(message(R"({"title":"t","question":"q","summary":"s","findings":[null]})"),
            "Invalid params for research.briefs.create: findings.[0] must not be null "
            "(expected FindingInput)");
  // rfind with position 0 can match only at the start, so a result of 0 means the message begins
  // with this text. What follows the prefix is left unchecked.
  EXPECT_EQ(message(R"({"title":"t","question":"q","summary":"s","funnel":{"postsChecked":1,)"
                    R"("outliers":1,"hooks":"2","ideas":0}})")
                .rfind("Invalid params for research.briefs.create: funnel.hooks should be Int.", 0),
            0u);
}

// ---- Ideas ----

TEST(ResearchContractIdeas, IdeaGolden) {
  // The creation time has milliseconds, and .123 must come through unchanged. The empty
  // sourceSwipeIds is written as [], unlike the absent optionals.
  Idea minimal{.id = "ida_1",
               .network = Network::threads,
               .angle = "Show the before and after",
               .format = PostFormat::carousel,
               .sourceSwipeIds = {},
               .status = IdeaStatus::proposed,
               .createdBy = Actor::agent,
               .createdAt = at("2026-05-01T12:00:00.123Z")};

  Idea full = minimal;
  // The ids, the draft text and the status are the only changes; network, angle, format and both
  // creation fields carry over from the minimal idea.
  full.briefId = "brf_1";
  full.hookId = "hok_1";
  full.draftText = "Day 1 vs day 100";
  full.sourceSwipeIds = {"swp_1"};
  full.status = IdeaStatus::drafted;
  full.draftPostId = "pst_1";
  expectWireForms(minimal,
                  R"({"angle":"Show the before and after","createdAt":"2026-05-01T12:00:00.123Z",)"
                  R"("createdBy":"agent","format":"carousel","id":"ida_1","network":"threads",)"
                  R"("sourceSwipeIds":[],"status":"proposed"})",
                  full,
                  R"({"angle":"Show the before and after","briefId":"brf_1",)"
                  R"("createdAt":"2026-05-01T12:00:00.123Z","createdBy":"agent",)"
                  R"("draftPostId":"pst_1","draftText":"Day 1 vs day 100","format":"carousel",)"
                  R"("hookId":"hok_1","id":"ida_1","network":"threads","sourceSwipeIds":["swp_1"],)"
                  R"("status":"drafted"})");

  // Pins the full set of statuses and their order, so adding, removing or moving a case must be
  // matched here.
  EXPECT_EQ(allCases<IdeaStatus>(),
            (std::vector<IdeaStatus>{IdeaStatus::proposed, IdeaStatus::accepted,
                                     IdeaStatus::dismissed, IdeaStatus::drafted}));
}

TEST(ResearchContractIdeas, Parameters) {
  // A record with fields needs a JSON object. The fault lies in the value as a whole, so the path
  // is empty. ResearchBriefsListParams, which has no fields, accepts the same inputs.
  for (const auto* notObject : {"[]", "3"})
    expectFailure<ResearchIdeasListParams>(notObject, DecodeErrorKind::typeMismatch, "");
  // Keys must match exactly. brief_id and BriefId are both ignored without an error, so a misspelt
  // filter decodes as no filter at all.
  EXPECT_EQ(JSONCoding::decode<ResearchIdeasListParams>(R"({"brief_id":"brf_1","BriefId":"x"})"),
            ResearchIdeasListParams{});
  expectGolden(ResearchIdeasListParams{.status = IdeaStatus::drafted, .briefId = "brf_1"},
               R"({"briefId":"brf_1","status":"drafted"})");

  const std::string propose = R"("network":"x","angle":"a","format":"text")";
  // A missing list stays an empty optional and does not become an empty list; the next case sends
  // [] and gets a present list with no elements.
  EXPECT_FALSE(JSONCoding::decode<ResearchIdeasProposeParams>("{" + propose + "}")
                   .sourceSwipeIds.has_value());
  // The extra status and id keys do not make decoding fail; the check here is only that [] arrives
  // as a present, empty list.
  EXPECT_EQ(JSONCoding::decode<ResearchIdeasProposeParams>(
                "{" + propose + R"(,"sourceSwipeIds":[],"status":"accepted","id":"ida_x"})")
                .sourceSwipeIds,
            std::vector<std::string>{});
  expectGolden(ResearchIdeasProposeParams{.network = Network::tiktok,
                                          .angle = "a",
                                          .format = PostFormat::video,
                                          .briefId = "brf_1",
                                          .hookId = "hok_1",
                                          .draftText = "d",
                                          .sourceSwipeIds = {{"swp_1", "swp_2"}}},
               R"({"angle":"a","briefId":"brf_1","draftText":"d","format":"video",)"
               R"("hookId":"hok_1","network":"tiktok","sourceSwipeIds":["swp_1","swp_2"]})");

  // The id alone is a valid update, with each of the other fields absent.
  EXPECT_EQ(JSONCoding::decode<ResearchIdeasUpdateParams>(R"({"id":"ida_1"})"),
            ResearchIdeasUpdateParams{.id = "ida_1"});
  // Format is optional in an update, yet an unknown value is an error. Reading it as absent would
  // hide the mistake from the caller.
  expectFailure<ResearchIdeasUpdateParams>(R"({"id":"ida_1","format":"reel"})",
                                           DecodeErrorKind::dataCorrupted, "format");
  // The empty draftText is present and so is written as "", which keeps it distinct from an update
  // that does not mention the draft.
  expectGolden(
      ResearchIdeasUpdateParams{
          .id = "ida_1", .angle = "a", .draftText = "", .format = PostFormat::thread},
      R"({"angle":"a","draftText":"","format":"thread","id":"ida_1"})");

  // Unlike the list filter, where status is optional, this request has to name the new status.
  expectFailure<ResearchIdeasSetStatusParams>(R"({"id":"ida_1"})", DecodeErrorKind::keyNotFound,
                                              "status");
  // The wire string is all lower case, so "Accepted" is refused and not matched loosely.
  expectFailure<ResearchIdeasSetStatusParams>(R"({"id":"ida_1","status":"Accepted"})",
                                              DecodeErrorKind::dataCorrupted, "status");
  expectGolden(ResearchIdeasSetStatusParams{.id = "ida_1", .status = IdeaStatus::dismissed},
               R"({"id":"ida_1","status":"dismissed"})");
}

// ---- Runs ----

TEST(ResearchContractRuns, RunGolden) {
  // A TEST body is a member of a class derived from testing::Test, where plain Run would find the
  // member function of that name. The namespace qualifier is needed to reach the record.
  larkwell::Run running{.id = "run_1",
                        .goal = "Find five accounts",
                        .status = RunStatus::running,
                        .steps = {},
                        .startedAt = at("2026-06-01T10:00:00Z")};
  larkwell::Run ended = running;
  ended.status = RunStatus::finished;
  // The four steps cover each combination of the two counts: neither, done only, total only and
  // both. A count that is not set must have no key, even when the other is present.
  ended.steps = {
      RunStep{.at = at("2026-06-01T10:00:00Z"), .message = "Started"},
      RunStep{.at = at("2026-06-01T10:05:00Z"), .message = "Read", .done = 3},
      RunStep{.at = at("2026-06-01T10:06:00Z"), .message = "Of", .total = 5},
      RunStep{.at = at("2026-06-01T10:07:00Z"), .message = "Both", .done = 5, .total = 5}};
  ended.summary = "Saved 4 swipes";
  // Summary and finishedAt have no key while the run is running; setting them here adds both to
  // the text.
  ended.finishedAt = at("2026-06-01T10:08:00Z");
  expectWireForms(
      running,
      R"({"goal":"Find five accounts","id":"run_1","startedAt":"2026-06-01T10:00:00.000Z",)"
      R"("status":"running","steps":[]})",
      ended,
      R"({"finishedAt":"2026-06-01T10:08:00.000Z","goal":"Find five accounts","id":"run_1",)"
      R"("startedAt":"2026-06-01T10:00:00.000Z","status":"finished","steps":[)"
      R"({"at":"2026-06-01T10:00:00.000Z","message":"Started"},)"
      R"({"at":"2026-06-01T10:05:00.000Z","done":3,"message":"Read"},)"
      R"({"at":"2026-06-01T10:06:00.000Z","message":"Of","total":5},)"
      R"({"at":"2026-06-01T10:07:00.000Z","done":5,"message":"Both","total":5}],)"
      R"("summary":"Saved 4 swipes"})");

  auto swapped = ended;
  // The two middle steps keep their own times and counts; only their places in the list change,
  // and that must be enough to make the runs unequal.
  std::swap(swapped.steps[1], swapped.steps[2]);
  EXPECT_NE(swapped, ended);

  expectFailure<RunStep>(R"({"at":"2026-06-01T10:00:00Z","message":"m","done":"3"})",
                         DecodeErrorKind::typeMismatch, "done");
  expectFailure<RunStep>(R"({"at":"2026-06-01T10:00:00Z","message":3})",
                         DecodeErrorKind::typeMismatch, "message");
  // A date without a time of day is a string, so its type is right, but it is not a full timestamp
  // and counts as dataCorrupted.
  expectFailure<RunStep>(R"({"at":"2026-06-01","message":"m"})", DecodeErrorKind::dataCorrupted,
                         "at");
  // The remaining keys are valid, so the capital letter in "Running" is the only possible cause of
  // the error.
  expectFailure<larkwell::Run>(R"({"goal":"g","id":"r","startedAt":"2026-06-01T10:00:00Z",)"
                               R"("status":"Running","steps":[]})",
                               DecodeErrorKind::dataCorrupted, "status");
}

TEST(ResearchContractRuns, Parameters) {
  expectGolden(ResearchRunsStartParams{.goal = "g"}, R"({"goal":"g"})");
  // Both counts are left out here and have no key, so a progress line can be logged without any
  // numbers.
  expectGolden(ResearchRunsLogParams{.id = "run_1", .message = "m"},
               R"({"id":"run_1","message":"m"})");
  expectGolden(ResearchRunsLogParams{.id = "run_1", .message = "m", .done = 1, .total = 2},
               R"({"done":1,"id":"run_1","message":"m","total":2})");

  // An absent status is left out of the text and not written as finished, so the choice of a
  // default stays with the receiver.
  expectGolden(ResearchRunsFinishParams{.id = "run_1", .summary = "s"},
               R"({"id":"run_1","summary":"s"})");
  expectGolden(
      ResearchRunsFinishParams{.id = "run_1", .summary = "s", .status = RunFinishStatus::failed},
      R"({"id":"run_1","status":"failed","summary":"s"})");
  // Both strings are valid for RunStatus but not for RunFinishStatus, so a finish request can
  // neither cancel a run nor put it back to running.
  for (const auto* bad : {"cancelled", "running"})
    expectFailure<ResearchRunsFinishParams>(
        std::string(R"({"id":"run_1","summary":"s","status":")") + bad + "\"}",
        DecodeErrorKind::dataCorrupted, "status");
  // The summary is required when finishing, although it is optional in the stored Run, where a run
  // in progress has none yet.
  expectFailure<ResearchRunsFinishParams>(R"({"id":"run_1"})", DecodeErrorKind::keyNotFound,
                                          "summary");
  // These two lines cover both outcomes. runStatus maps everything except failed to finished, so
  // an outcome added later would become finished unless the function is changed too.
  EXPECT_EQ(runStatus(RunFinishStatus::finished), RunStatus::finished);
  EXPECT_EQ(runStatus(RunFinishStatus::failed), RunStatus::failed);

  EXPECT_EQ(JSONCoding::decode<ResearchRunsListParams>("{}"), ResearchRunsListParams{});
  // Even with its only field optional, this record refuses anything tested here that is not an
  // object; {} in the line above is the way to ask for the defaults.
  for (const auto* notObject : {"[]", "3"})
    expectFailure<ResearchRunsListParams>(notObject, DecodeErrorKind::typeMismatch, "");
  // A number inside a string is not converted, so "5" fails where 5 is accepted.
  expectFailure<ResearchRunsListParams>(R"({"limit":"5"})", DecodeErrorKind::typeMismatch, "limit");
  expectGolden(ResearchRunsListParams{.limit = 5}, R"({"limit":5})");

  // Get and cancel have no meaning without a run to act on, so an empty object is refused in both
  // cases with id as the path.
  expectFailure<ResearchRunsGetParams>("{}", DecodeErrorKind::keyNotFound, "id");
  expectFailure<ResearchRunsCancelParams>("{}", DecodeErrorKind::keyNotFound, "id");
  // With no runs the result still carries items as [], so a reader can loop over it without
  // checking for the key.
  expectGolden(ResearchRunsListResult{}, R"({"items":[]})");
}

}  // namespace
}  // namespace larkwell
