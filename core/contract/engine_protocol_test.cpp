/*
 * Pins the JSON form of the engine messages by encoding records to exact text, decoding literal
 * text back into fields, and expecting DecodeError for input that must be refused. The cases share
 * no state and can run in any order; the developer-app cases build on one credentials helper. The
 * expected texts list object keys alphabetically at each level and leave absent optionals out, so
 * a literal compared with encoder output has to follow both rules. Enumerations are checked
 * through their wire strings, and the ladder table is checked against a second copy written out by
 * hand.
 */
#include <gtest/gtest.h>

#include "core/contract/contract_test_support.h"
#include "core/contract/engine_protocol.h"
#include "core/contract/engine_protocol_adapters.h"
#include "core/contract/engine_protocol_developer_app.h"
#include "core/contract/engine_protocol_events.h"
#include "core/contract/engine_protocol_health.h"
#include "core/contract/engine_protocol_outcome.h"
#include "core/contract/engine_protocol_startup.h"

namespace larkwell {
namespace {

using namespace testing;

// ---- Vocabulary ----

TEST(EngineMethodNames, ExactWireNamesInDeclarationOrder) {
  // The vector comparison further down checks order as well as spelling, so a method that is
  // added, removed or moved in the enumeration needs the same change at the same position here.
  const std::vector<std::string> expected = {"engine.hello",
                                             "engine.configure",
                                             "engine.ping",
                                             "engine.shutdown",
                                             "session.openSignIn",
                                             "session.check",
                                             "session.closeBrowser",
                                             "op.publish",
                                             "op.readLatest",
                                             "op.readAccount",
                                             "op.delete",
                                             "fixture.configure",
                                             "adapters.install",
                                             "api.authorizeStart",
                                             "api.authorizeFinish",
                                             "api.check",
                                             "api.limits",
                                             "api.creatorInfo",
                                             "post.check"};
  std::vector<std::string> names;
  for (auto m : allCases<EngineMethodName>()) names.push_back(wireString(m));
  EXPECT_EQ(names, expected);
  // The opposite direction: each string must look up to a value that spells itself the same way
  // again. The lookup returns an optional, so it is asserted before it is dereferenced.
  for (const auto& name : expected) {
    const auto m = enumFromWire<EngineMethodName>(name);
    ASSERT_TRUE(m) << name;
    EXPECT_EQ(wireString(*m), name);
  }
  EXPECT_EQ(enumFromWire<EngineMethodName>("session.closeBrowser"),
            EngineMethodName::sessionCloseBrowser);
  // Lookup is exact. A capital first letter, a trailing space, an underscore in place of the dot
  // and a lower-cased "signIn" each give no value instead of a near match.
  for (const char* bad : {"Engine.hello", "engine.hello ", "engine_hello", "engine.event",
                          "session.opensignin", ""}) {
    EXPECT_FALSE(enumFromWire<EngineMethodName>(bad)) << bad;
  }
  // A literal number, so changing the protocol version fails here until this line is changed on
  // purpose.
  EXPECT_EQ(ContractVersion::engineProtocol, 6);
}

// Covers two small shared records with opposite strictness: the empty parameters take whatever
// JSON value arrives, while the ok record insists on its key.
TEST(EngineSharedRecords, EmptyParamsAndOk) {
  EXPECT_EQ(enc(EngineEmptyParams{}), "{}");
  // Decoding the empty record does not look at the value's kind: an object with unrelated keys,
  // null, an array and a bare number are accepted alike.
  for (const char* json : {"{}", R"({"unrelated":1})", "null", "[]", "7"}) {
    EXPECT_NO_THROW(JSONCoding::decode<EngineEmptyParams>(json)) << json;
  }
  // A received false is an ordinary value that must come through as false; only the missing key,
  // tested last, is an error.
  EXPECT_FALSE(JSONCoding::decode<EngineOk>(R"({"ok":false})").ok);
  EXPECT_EQ(enc(EngineOk{true}), R"({"ok":true})");
  EXPECT_THROW(JSONCoding::decode<EngineOk>("{}"), DecodeError);
}

// ---- Outcome classes and the ladder ----

TEST(OutcomeClasses, WireStringsAndLookup) {
  std::vector<std::string> wires;
  for (auto o : allCases<OutcomeClass>()) wires.push_back(wireString(o));
  EXPECT_EQ(wires, (std::vector<std::string>{"ok", "shape", "rate", "suspicion", "auth",
                                             "unknown_write", "not_implemented", "account_blocked",
                                             "published_with_warning"}));
  // "unknownWrite" is the C++ enumerator's name, while the wire string is "unknown_write". Lookup
  // takes only the wire spelling, so the enumerator's own name is refused like any other unknown
  // text.
  for (const char* bad : {"Ok", " ok", "unknownWrite", "UNKNOWN_WRITE", "published"}) {
    EXPECT_FALSE(enumFromWire<OutcomeClass>(bad)) << bad;
  }
  std::vector<std::string> actions;
  for (auto a : allCases<LadderAction>()) actions.push_back(wireString(a));
  EXPECT_EQ(actions,
            (std::vector<std::string>{"done", "next_method", "wait_same_method", "stop_account",
                                      "ask_sign_in", "verify_then_decide"}));
  EXPECT_FALSE(enumFromWire<LadderAction>("Done"));
}

// Checks the whole ladder table row by row. It matters because the action lookup indexes an array
// by the enumerator's numeric value, so reordering the classes without reordering the array would
// quietly pair classes with the wrong steps.
TEST(LadderPolicyTable, EveryOutcomeClassHasItsAction) {
  // Written as wire strings instead of enumerators, which makes it an independent copy of the
  // pairing. Rows must stay in declaration order because the loop also compares positions.
  const std::vector<std::pair<std::string, std::string>> table = {
      {"ok", "done"},
      {"shape", "next_method"},
      {"rate", "wait_same_method"},
      {"suspicion", "stop_account"},
      {"auth", "ask_sign_in"},
      {"unknown_write", "verify_then_decide"},
      {"not_implemented", "next_method"},
      {"account_blocked", "stop_account"},
      {"published_with_warning", "done"},
  };
  const auto cases = allCases<OutcomeClass>();
  // Has to be a fatal assertion: the loop runs to the table's size and indexes the list of cases
  // with the same counter, so a shorter list would be read past its end.
  ASSERT_EQ(cases.size(), table.size());
  for (size_t i = 0; i < table.size(); ++i) {
    const auto outcome = enumFromWire<OutcomeClass>(table[i].first);
    ASSERT_TRUE(outcome) << table[i].first;
    // Ties the row's position to the enumerator. For example, "unknown_write" is row 5, so it must
    // equal case 5, and the action lookup then reads array entry 5, verifyThenDecide.
    EXPECT_EQ(*outcome, cases[i]);
    EXPECT_EQ(wireString(LadderPolicyTable::action(*outcome)), table[i].second) << table[i].first;
  }
  // Evaluated while compiling, so it also requires the lookup to stay usable in constant
  // expressions; a wrong entry for this class breaks the build before a test can run.
  static_assert(LadderPolicyTable::action(OutcomeClass::unknownWrite) ==
                LadderAction::verifyThenDecide);
}

// ---- Start-up ----

TEST(EngineStartup, HelloMessages) {
  EXPECT_EQ(enc(EngineHelloParams{"1.4.0"}), R"({"appVersion":"1.4.0"})");
  // Version 7 differs from the 6 expected above and still decodes: decoding reports the engine's
  // number and does not judge it. An empty browser list is fine as long as the key is there.
  const auto minimal = JSONCoding::decode<EngineHelloResult>(
      R"({"engineVersion":"2.0","protocolVersion":7,"platform":"linux","browsers":[]})");
  EXPECT_EQ(minimal.protocolVersion, 7);
  EXPECT_TRUE(minimal.browsers.empty());

  // Serves as both input and expected output, so its keys are already in the encoder's order. The
  // first browser has no version and the second has one, which shows that absence survives the
  // round trip without turning into null or empty text.
  const std::string full =
      R"({"browsers":[{"family":"chromium","name":"Chromium","path":"/usr/bin/chromium"},)"
      R"({"family":"custom","name":"Mine","path":"/opt/b","version":"120.1"}],)"
      R"("engineVersion":"2.0","platform":"linux","protocolVersion":6})";
  const auto hello = JSONCoding::decode<EngineHelloResult>(full);
  ASSERT_EQ(hello.browsers.size(), 2u);
  EXPECT_FALSE(hello.browsers[0].version);
  EXPECT_EQ(hello.browsers[1].version, "120.1");
  EXPECT_EQ(enc(hello), full);

  // Here "browsers" is missing altogether. A list that is not optional must be sent even when it
  // has nothing in it.
  EXPECT_THROW(JSONCoding::decode<EngineHelloResult>(
                   R"({"engineVersion":"2.0","protocolVersion":6,"platform":"linux"})"),
               DecodeError);
  // The unknown family sits inside one list element, yet the whole message fails; a bad browser is
  // not skipped.
  EXPECT_THROW(JSONCoding::decode<EngineHelloResult>(
                   R"({"engineVersion":"2.0","protocolVersion":6,"platform":"linux",)"
                   R"("browsers":[{"family":"firefox","name":"F","path":"/f"}]})"),
               DecodeError);
}

// Checks which keys appear for which settings. The fixture switch is written only when true,
// whereas telemetry's "enabled" is a plain bool and is written even when false.
TEST(EngineStartup, ConfigureParamsKeyPresence) {
  EngineConfigureParams p;
  p.profilesRoot = "/data/profiles";
  p.adaptersDir = "/data/adapters";
  p.stateDir = "/data/engine";
  p.display = DisplayMode::window;
  p.telemetry = EngineTelemetry{"inst-1", false};
  p.fixture = false;
  // No "fixture" key is expected although the field was assigned false just before, and no
  // "timingScale" because it is still unset.
  EXPECT_EQ(enc(p), R"({"adaptersDir":"/data/adapters","display":"window",)"
                    R"("profilesRoot":"/data/profiles","stateDir":"/data/engine",)"
                    R"("telemetry":{"enabled":false,"installId":"inst-1"}})");

  // The same record with three changes: fixture now appears because it is true, timingScale
  // appears because it has a value, and display changes its text.
  p.fixture = true;
  p.timingScale = 0.5;
  p.display = DisplayMode::headless;
  EXPECT_EQ(enc(p), R"({"adaptersDir":"/data/adapters","display":"headless","fixture":true,)"
                    R"("profilesRoot":"/data/profiles","stateDir":"/data/engine",)"
                    R"("telemetry":{"enabled":false,"installId":"inst-1"},"timingScale":0.5})");
  expectRoundTrip(p);

  // A received false reads as off and is never written back.
  const auto read = JSONCoding::decode<EngineConfigureParams>(
      R"({"profilesRoot":"/p","display":"window","fixture":false})");
  EXPECT_FALSE(read.fixture);
  EXPECT_EQ(enc(read), R"({"display":"window","profilesRoot":"/p"})");

  // The copy already has values for the other fields, so filling these four gives a record with
  // every optional present. The round trip then covers keys that the exact texts above never
  // contain.
  EngineConfigureParams all = p;
  all.adapterPublicKeys = std::vector<std::string>{"k1"};
  all.browserPath = "/b";
  all.operationTimeoutSeconds = 30;
  all.deviceId = "dev";
  expectRoundTrip(all);
  // The display member has a default in C++, but the default does not make the key optional:
  // decoding without it throws instead of falling back to a window.
  EXPECT_THROW(JSONCoding::decode<EngineConfigureParams>(R"({"profilesRoot":"/p"})"), DecodeError);
  EXPECT_THROW(
      JSONCoding::decode<EngineConfigureParams>(R"({"profilesRoot":"/p","display":"visible"})"),
      DecodeError);
}

// The configure answer may lack a browser and a fixture address, but its version, source and
// adapter list are required.
TEST(EngineStartup, ConfigureResult) {
  const auto minimal = JSONCoding::decode<EngineConfigureResult>(
      R"({"adaptersVersion":"2026.11.1","adaptersSource":"builtin","adapters":[]})");
  EXPECT_FALSE(minimal.browser);
  EXPECT_TRUE(minimal.adapters.empty());
  // The empty adapter list is written as [], while the missing browser leaves no key at all.
  EXPECT_EQ(enc(minimal),
            R"({"adapters":[],"adaptersSource":"builtin","adaptersVersion":"2026.11.1"})");

  // The adapter lists "publish" among its operations but not among the implemented ones. The two
  // lists are kept apart, and re-encoding must not merge or complete either of them.
  const std::string full =
      R"({"adapters":[{"capabilities":[{"implemented":["session_check"],"method":"web_ui",)"
      R"("operations":["session_check","publish"],"stability":"experimental"}],)"
      R"("network":"threads","signInUrl":"https://threads.net/login","stability":"experimental"}],)"
      R"("adaptersSource":"bundle","adaptersVersion":"2026.11.2","browser":{"family":"chrome",)"
      R"("name":"Google Chrome","path":"/opt/google/chrome/chrome"},)"
      R"("fixtureBaseUrl":"http://127.0.0.1:9000"})";
  const auto result = JSONCoding::decode<EngineConfigureResult>(full);
  EXPECT_EQ(result.adaptersSource, AdaptersSource::bundle);
  ASSERT_TRUE(result.browser);
  EXPECT_EQ(result.browser->name, "Google Chrome");
  EXPECT_EQ(enc(result), full);

  // In order: an unknown source, no adapter list, no version, and an unknown operation name nested
  // in an adapter's capability. The last shows that an unknown name fails the whole answer however
  // deep it lies.
  for (const char* bad : {
           R"({"adaptersVersion":"v","adaptersSource":"installed","adapters":[]})",
           R"({"adaptersVersion":"v","adaptersSource":"builtin"})",
           R"({"adaptersSource":"builtin","adapters":[]})",
           R"({"adaptersVersion":"v","adaptersSource":"builtin","adapters":[{"network":"x",)"
           R"("stability":"stable","signInUrl":"","capabilities":[{"method":"web_ui",)"
           R"("stability":"stable","operations":[],"implemented":["teleport"]}]}]})",
       }) {
    EXPECT_THROW(JSONCoding::decode<EngineConfigureResult>(bad), DecodeError) << bad;
  }
}

// Both records are flat with no optional fields, so a missing number or an unknown class name is
// enough to refuse them.
TEST(EngineStartup, PingAndFixtureSwitches) {
  const auto ping = JSONCoding::decode<EnginePingResult>(
      R"({"uptimeSeconds":12.5,"activeOperations":1,"openBrowsers":2})");
  EXPECT_EQ(ping.openBrowsers, 2);
  // The member for open browsers starts at 0, but a missing key is still an error and does not
  // read as 0.
  EXPECT_THROW(JSONCoding::decode<EnginePingResult>(R"({"uptimeSeconds":1,"activeOperations":0})"),
               DecodeError);

  // The values are given by position, in the order inPage, webUi, read. The expected text sorts
  // "read" before "webUi", so shape belongs to webUi and rate to read although they look swapped
  // there.
  const FixtureSwitches switches{OutcomeClass::ok, OutcomeClass::shape, OutcomeClass::rate};
  EXPECT_EQ(enc(switches), R"({"inPage":"ok","read":"rate","webUi":"shape"})");
  expectRoundTrip(switches);
  EXPECT_THROW(
      JSONCoding::decode<FixtureSwitches>(R"({"inPage":"ok","read":"rate","webUi":"broken"})"),
      DecodeError);
}

// ---- Health ----

TEST(EngineHealthCoding, MinimalAndFull) {
  // A default record encodes as stopped with zero restarts. These two keys are always present; the
  // other four fields are optional.
  EXPECT_EQ(enc(EngineHealth{}), R"({"restarts":0,"state":"stopped"})");
  const auto minimal = JSONCoding::decode<EngineHealth>(R"({"state":"running","restarts":2})");
  EXPECT_EQ(minimal.state, EngineState::running);
  EXPECT_EQ(minimal.restarts, 2);
  EXPECT_FALSE(minimal.lastError);

  // Filled by position, so a field inserted or moved in the record shifts these values. The two
  // version texts differ, which makes a mix-up between engine and adapters visible in the expected
  // text.
  const EngineHealth full{EngineState::restarting,
                          "2.0",
                          "2026.11.1",
                          "Chromium",
                          3,
                          "Engine stopped answering: timeout"};
  EXPECT_EQ(enc(full), R"({"adaptersVersion":"2026.11.1","browser":"Chromium",)"
                       R"("lastError":"Engine stopped answering: timeout","restarts":3,)"
                       R"("state":"restarting","version":"2.0"})");
  expectRoundTrip(full);
  EXPECT_THROW(JSONCoding::decode<EngineHealth>(R"({"state":"running"})"), DecodeError);
  EXPECT_THROW(JSONCoding::decode<EngineHealth>(R"({"state":"paused","restarts":0})"), DecodeError);
  std::vector<std::string> states;
  for (auto s : allCases<EngineState>()) states.push_back(wireString(s));
  EXPECT_EQ(states,
            (std::vector<std::string>{"stopped", "starting", "running", "restarting", "failed"}));
}

// ---- Events and rate signals ----

TEST(EngineEvents, MinimalAndFull) {
  const auto minimal = JSONCoding::decode<EngineEvent>(
      R"({"kind":"log","at":"2026-11-24T09:30:00.000Z","message":"hello"})");
  EXPECT_EQ(minimal.kind, EngineEventKind::log);
  EXPECT_EQ(enc(minimal), R"({"at":"2026-11-24T09:30:00.000Z","kind":"log","message":"hello"})");

  // Sets a rate block and a quota together so that one text covers the optional parts of an event,
  // including both nested records.
  EngineEvent full;
  full.kind = EngineEventKind::rateSignal;
  full.at = at("2026-11-24T09:30:00.000Z");
  full.operationId = "opr_0123456789abcdef0123";
  full.accountId = "acc_1";
  full.method = ConnectionMethod::officialApi;
  full.outcome = OutcomeClass::rate;
  full.message = "slow down";
  full.rateBlock = RateBlockSignal{RateSignalScope::app, "meta:123", at("2026-11-24T10:30:00.000Z"),
                                   "Too many calls"};
  // The three numbers differ on purpose of the check: 12 must come out as "used", 17 as "limit"
  // and 24 as "windowHours", so fields exchanged in the record's order would show.
  full.quota = RateQuotaSignal{RateQuotaScope::account,
                               "acc_1",
                               "x_user_24h",
                               12,
                               17,
                               24,
                               at("2026-11-24T09:29:00.000Z"),
                               at("2026-11-25T00:00:00.000Z")};
  EXPECT_EQ(enc(full),
            R"({"accountId":"acc_1","at":"2026-11-24T09:30:00.000Z","kind":"rate_signal",)"
            R"("message":"slow down","method":"official_api","operationId":)"
            R"("opr_0123456789abcdef0123","outcome":"rate","quota":{"at":)"
            R"("2026-11-24T09:29:00.000Z","key":"acc_1","limit":17,"name":"x_user_24h",)"
            R"("resetAt":"2026-11-25T00:00:00.000Z","scope":"account","used":12,)"
            R"("windowHours":24},"rateBlock":{"key":"meta:123","reason":"Too many calls",)"
            R"("scope":"app","until":"2026-11-24T10:30:00.000Z"}})");
  expectRoundTrip(full);

  // The rate-signal kind does not guarantee a rate block or a quota, so code that reads such an
  // event has to test each one first. The time also shows that whole seconds without a fraction
  // are accepted.
  const auto signalOnly = JSONCoding::decode<EngineEvent>(
      R"({"kind":"rate_signal","at":"2026-11-24T09:30:00Z","message":""})");
  EXPECT_FALSE(signalOnly.rateBlock);
  EXPECT_FALSE(signalOnly.quota);
}

TEST(EngineEvents, UndecodableNotifications) {
  const char* cases[] = {
      R"({"kind":"log","at":"2026-11-24T09:30:00.000Z"})",                  // no message
      R"({"kind":"crash","at":"2026-11-24T09:30:00.000Z","message":"m"})",  // unknown kind
      R"({"kind":"audit","at":"yesterday","message":"m"})",                 // bad time
      R"({"kind":"audit","at":"2026-11-24T09:30:00.000Z","message":"m","outcome":"fine"})",
      R"({"kind":"rate_signal","at":"2026-11-24T09:30:00.000Z","message":"m",)"
      R"("rateBlock":{"scope":"device","key":"k","until":"2026-11-24T09:30:00.000Z",)"
      R"("reason":"r"}})",
      R"({"kind":"rate_signal","at":"2026-11-24T09:30:00.000Z","message":"m",)"
      R"("quota":{"scope":"network","key":"x","name":"n","used":1,"limit":2,)"
      R"("windowHours":1,"at":"2026-11-24T09:30:00.000Z"}})",
  };
  // The last three texts fail inside optional fields: an unknown outcome, an unknown block scope
  // and an unknown quota scope. Optional means the key may be absent, not that a bad value is
  // dropped and the rest of the event kept.
  for (const char* c : cases) EXPECT_THROW(JSONCoding::decode<EngineEvent>(c), DecodeError) << c;
}

// Signals carry their own scope enumeration, which is converted to the general rate scope; the
// test ties the two together by name.
TEST(EngineEvents, SignalScopesConvertToRateScopes) {
  std::vector<std::string> kinds;
  for (auto k : allCases<EngineEventKind>()) kinds.push_back(wireString(k));
  EXPECT_EQ(kinds, (std::vector<std::string>{"audit", "log", "sign_in_closed", "browser_exited",
                                             "rate_signal"}));
  // Runs over all signal scopes, so a newly added one is checked without editing the test.
  // Comparing wire strings catches a conversion that maps a scope to a differently named one.
  for (auto scope : allCases<RateSignalScope>()) {
    EXPECT_EQ(wireString(rateLimitScope(scope)), wireString(scope));
  }
  EXPECT_EQ(allCases<RateQuotaScope>().size(), 2u);
}

// ---- Adapter feed and installation ----

TEST(AdapterFeed, RequestAndResponses) {
  EXPECT_EQ(enc(AdapterFeedRequest{"dev-1", "1.4.0", std::string(kBuiltInAdaptersVersion)}),
            R"({"adaptersVersion":"built-in","appVersion":"1.4.0","deviceId":"dev-1"})");

  // An answer without an offer is valid and is how the feed says there is nothing newer; callers
  // must check "latest" before using it.
  const auto upToDate = JSONCoding::decode<AdapterFeedResponse>(R"({"outcome":"ok"})");
  EXPECT_FALSE(upToDate.latest);
  EXPECT_EQ(enc(upToDate), R"({"outcome":"ok"})");

  // The checksum is built as 64 repeated characters, the length of a SHA-256 digest in
  // hexadecimal. The pieces around it must still join into text with sorted keys, because it is
  // compared with the encoder's output.
  const std::string full =
      R"({"latest":{"bundleUrl":"https://cdn.example/b.js","manifestUrl":)"
      R"("https://cdn.example/m.json","minAppVersion":"1.2.0","publishedAt":)"
      R"("2026-11-20T08:00:00.000Z","sha256":")" +
      std::string(64, 'a') +
      R"(","signatureUrl":"file:///tmp/m.sig","version":"2026.11.2"},"message":"new",)"
      R"("outcome":"ok"})";
  const auto offered = JSONCoding::decode<AdapterFeedResponse>(full);
  ASSERT_TRUE(offered.latest);
  EXPECT_EQ(offered.latest->version, "2026.11.2");
  EXPECT_EQ(enc(offered), full);

  EXPECT_THROW(JSONCoding::decode<AdapterFeedResponse>(R"({"outcome":"error"})"), DecodeError);
  EXPECT_THROW(JSONCoding::decode<AdapterFeedResponse>(R"({"message":"hi"})"), DecodeError);
  // The offer lacks only "sha256". An incomplete offer fails the entire response and does not
  // decode as one without an offer.
  EXPECT_THROW(JSONCoding::decode<AdapterFeedResponse>(
                   R"({"outcome":"ok","latest":{"version":"v","minAppVersion":"1",)"
                   R"("bundleUrl":"b","manifestUrl":"m","signatureUrl":"s",)"
                   R"("publishedAt":"2026-11-20T08:00:00.000Z"}})"),
               DecodeError);
}

// A refused installation arrives as a normal result with ok false, not as a decoding error. The
// version may be missing, but the message is required in either case, as the last line checks with
// ok true.
TEST(AdapterFeed, InstallMessages) {
  EXPECT_EQ(enc(EngineAdaptersInstallParams{"/data/adapter-download/x"}),
            R"({"sourceDir":"/data/adapter-download/x"})");
  const auto failed =
      JSONCoding::decode<EngineAdaptersInstallResult>(R"({"ok":false,"message":"bad signature"})");
  EXPECT_FALSE(failed.ok);
  EXPECT_FALSE(failed.version);
  const EngineAdaptersInstallResult ok{true, "2026.11.2", "Installed"};
  EXPECT_EQ(enc(ok), R"({"message":"Installed","ok":true,"version":"2026.11.2"})");
  EXPECT_THROW(JSONCoding::decode<EngineAdaptersInstallResult>(R"({"ok":true})"), DecodeError);
}

// ---- Developer-app engine messages ----

ApiCredentials sampleCredentials() {
  // Builds X credentials with a client secret and no broker. The empty optionals leave no keys
  // when encoded, whereas the empty scope list is still written as [].
  ApiCredentials c;
  c.app = ApiApp{
      ApiNetwork::x, std::nullopt, "cid", "secret", "http://127.0.0.1:53682/oauth/x/callback",
      std::nullopt};
  c.tokens = ApiTokens{"at", std::nullopt, std::nullopt, {}, std::nullopt};
  return c;
}

// Follows the sign-in exchange in its order: the start request and its answer, then the finish
// request and its result, linked by the flow identifier.
TEST(EngineDeveloperApp, AuthorizeMessages) {
  EngineApiAuthorizeStartParams start{sampleCredentials().app, std::nullopt};
  EXPECT_EQ(enc(start), R"({"app":{"clientId":"cid","clientSecret":"secret","network":"x",)"
                        R"("redirectUri":"http://127.0.0.1:53682/oauth/x/callback"}})");
  // Turns the same record into the brokered form: a broker address is set and the client secret is
  // reset, so the expected text has the one key and not the other.
  start.app.broker = "https://api.example/v1/tiktok";
  start.app.clientSecret.reset();
  start.app.network = ApiNetwork::tiktok;
  start.scopes = DeveloperApp::brokerScopes();
  // Keys are sorted but list elements are not: "video.upload" stays ahead of "video.publish", as
  // the scope list gives them.
  EXPECT_EQ(enc(start),
            R"({"app":{"broker":"https://api.example/v1/tiktok","clientId":"cid","network":)"
            R"("tiktok","redirectUri":"http://127.0.0.1:53682/oauth/x/callback"},"scopes":)"
            R"(["user.info.basic","video.list","video.upload","video.publish"]})");
  expectRoundTrip(start);

  const auto started = JSONCoding::decode<EngineApiAuthorizeStartResult>(
      R"({"flowId":"f1","authorizeUrl":"https://x.com/i/oauth2","listening":true})");
  EXPECT_TRUE(started.listening);
  EXPECT_THROW(
      JSONCoding::decode<EngineApiAuthorizeStartResult>(R"({"flowId":"f1","authorizeUrl":"u"})"),
      DecodeError);

  EXPECT_EQ(enc(EngineApiAuthorizeFinishParams{"f1", 900, std::nullopt}),
            R"({"flowId":"f1","timeoutSeconds":900})");
  EXPECT_EQ(enc(EngineApiAuthorizeFinishParams{"f1", 60, "https://localhost/cb?code=1"}),
            R"({"flowId":"f1","pastedRedirect":"https://localhost/cb?code=1",)"
            R"("timeoutSeconds":60})");

  // The call's own limit is the flow's timeout plus 60 seconds, so 900 gives 960. One below the
  // largest 64-bit value cannot take another 60 and must stop at the maximum, since signed
  // overflow is undefined behaviour.
  EXPECT_EQ((EngineApiAuthorizeFinishParams{"f1", 900, std::nullopt}).callTimeoutSeconds(), 960);
  EXPECT_EQ(
      (EngineApiAuthorizeFinishParams{"f1", std::numeric_limits<int64_t>::max() - 1, std::nullopt})
          .callTimeoutSeconds(),
      std::numeric_limits<int64_t>::max());

  // An account with several pages comes back with the page list and no chosen target, so
  // "targetId" must be tested before use. The expiry has no milliseconds in the input and still
  // equals the time written with them.
  const auto finished = JSONCoding::decode<EngineApiAuthorizeFinishResult>(
      R"({"tokens":{"accessToken":"a","scopes":[],"expiresAt":"2026-12-01T00:00:00Z"},)"
      R"("identity":{"userId":"u1","handle":"me","accountType":"several_pages",)"
      R"("pages":[{"id":"p1","name":"Page"}]}})");
  EXPECT_EQ(finished.tokens.expiresAt, at("2026-12-01T00:00:00.000Z"));
  ASSERT_TRUE(finished.identity.pages);
  EXPECT_EQ(finished.identity.pages->front().name, "Page");
  EXPECT_FALSE(finished.identity.targetId);
  EXPECT_THROW(JSONCoding::decode<EngineApiAuthorizeFinishResult>(
                   R"({"tokens":{"accessToken":"a","scopes":[]}})"),
               DecodeError);
}

// Three answers in which most fields are optional. Reading must keep "not reported" distinct from
// false or zero.
TEST(EngineDeveloperApp, CheckLimitsAndCreatorInfo) {
  const EngineApiCheckParams params{"acc_1", sampleCredentials()};
  EXPECT_EQ(enc(params),
            R"({"accountId":"acc_1","credentials":{"app":{"clientId":"cid","clientSecret":)"
            R"("secret","network":"x","redirectUri":"http://127.0.0.1:53682/oauth/x/callback"},)"
            R"("tokens":{"accessToken":"at","scopes":[]}}})");
  expectRoundTrip(params);

  // A blocked account is a decoded outcome, not an error, and may come without an identity.
  // Comparing the optional billing flag with true also fails if the flag is missing.
  const auto check = JSONCoding::decode<EngineApiCheckResult>(
      R"({"outcome":"account_blocked","message":"No credits","billing":true})");
  EXPECT_EQ(check.outcome, OutcomeClass::accountBlocked);
  EXPECT_EQ(check.billing, true);
  EXPECT_FALSE(check.identity);
  EXPECT_THROW(JSONCoding::decode<EngineApiCheckResult>(R"({"outcome":"meh","message":"m"})"),
               DecodeError);

  // Only availability is needed; unreported counts stay absent and are not written back as zeros.
  const auto limitsMinimal = JSONCoding::decode<EngineApiLimitsResult>(R"({"available":false})");
  EXPECT_EQ(enc(limitsMinimal), R"({"available":false})");
  const auto limits = JSONCoding::decode<EngineApiLimitsResult>(
      R"({"available":true,"summary":"s","used":3,"limit":250,"windowHours":24,)"
      R"("replyUsed":1,"replyLimit":1000,"refreshedTokens":{"accessToken":"n","scopes":["a"]}})");
  EXPECT_EQ(limits.limit, 250.0);
  EXPECT_EQ(limits.refreshedTokens->scopes, std::vector<std::string>{"a"});
  expectRoundTrip(limits);

  const auto infoMinimal = JSONCoding::decode<EngineApiCreatorInfoResult>(R"({"available":true})");
  EXPECT_FALSE(infoMinimal.canPost);  // nothing reported is not false
  EXPECT_EQ(enc(infoMinimal), R"({"available":true})");
  EngineApiCreatorInfoResult info;
  info.available = true;
  info.nickname = "Nick";
  info.username = "nick";
  info.avatarUrl = "https://p16/avatar.jpg";
  info.privacyLevelOptions =
      std::vector<TikTokAudience>{TikTokAudience::everyone, TikTokAudience::onlyMe};
  // These explicit false values must reach the output as false. Compare the minimal record above,
  // where the same flags were never set and so have no keys.
  info.commentDisabled = false;
  info.duetDisabled = true;
  info.stitchDisabled = false;
  info.maxVideoPostDurationSec = 600;
  info.canPost = false;
  info.reason = "Too many posts today";
  info.directPost = true;
  EXPECT_EQ(enc(info),
            R"({"available":true,"avatarUrl":"https://p16/avatar.jpg","canPost":false,)"
            R"("commentDisabled":false,"directPost":true,"duetDisabled":true,)"
            R"("maxVideoPostDurationSec":600,"nickname":"Nick","privacyLevelOptions":)"
            R"(["everyone","only_me"],"reason":"Too many posts today","stitchDisabled":false,)"
            R"("username":"nick"})");
  expectRoundTrip(info);
  // The audience names are the contract's own, such as "everyone"; "public" is not one of them,
  // and a single unknown entry refuses the whole answer.
  EXPECT_THROW(JSONCoding::decode<EngineApiCreatorInfoResult>(
                   R"({"available":true,"privacyLevelOptions":["public"]})"),
               DecodeError);
}

}  // namespace
}  // namespace larkwell
