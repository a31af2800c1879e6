/*
 * Pins the JSON form of the network, capability and adapter records, and the rules by which
 * MethodStates and Adapters turn those records into answers. The coding tests compare exact text
 * and then decode it back, so a renamed key or wire string fails here. The MethodStates tests feed
 * capabilities in and check the note, the availability and the order of the states that come out.
 * The Adapters tests look up an adapter by network and compare the answers given with its API
 * facts against the fallbacks used when the facts pointer is null.
 */
#include <gtest/gtest.h>

#include "core/contract/contract_test_support.h"
#include "core/contract/network.h"
#include "core/contract/network_adapter.h"

namespace larkwell {
namespace {

using namespace testing;

// The vectors are compared element by element, so order counts as much as content. The two lists
// do not share an order: ApiNetwork has facebook before tiktok, PublicNetwork has tiktok before
// facebook. Inserting or moving a case in either enumeration changes what allCases returns and
// fails here.
TEST(Networks, CaseListsKeepDeclarationOrder) {
  std::vector<std::string> api;
  for (auto n : allCases<ApiNetwork>()) api.push_back(wireString(n));
  EXPECT_EQ(api, (std::vector<std::string>{"x", "instagram", "threads", "facebook", "tiktok",
                                           "youtube", "bluesky", "nostr", "discord", "devto"}));
  std::vector<std::string> pub;
  for (auto n : allCases<PublicNetwork>()) pub.push_back(wireString(n));
  EXPECT_EQ(pub, (std::vector<std::string>{"x", "instagram", "threads", "tiktok", "facebook",
                                           "fixture"}));
  std::vector<std::string> ops;
  for (auto o : allCases<AdapterOperation>()) ops.push_back(wireString(o));
  EXPECT_EQ(ops, (std::vector<std::string>{"session_check", "read_latest", "read_account",
                                           "publish", "native_schedule", "delete"}));
  // Wire strings are snake_case while the C++ cases are camelCase, so inPage is written as
  // "in_page".
  EXPECT_EQ(wireString(ConnectionMethod::inPage), "in_page");
  EXPECT_EQ(wireString(ConnectionMethod::webUi), "web_ui");
  EXPECT_EQ(wireString(ConnectionMethod::officialApi), "official_api");
}

// Decoding takes exactly the wire strings of the enumeration asked for and throws on others, even
// when a sibling enumeration knows the word. So "youtube" is an ApiNetwork but no PublicNetwork,
// and "fixture" is a PublicNetwork but no ApiNetwork.
TEST(Networks, WireStringsDecodeOnlyWhereTheCaseExists) {
  EXPECT_EQ(JSONCoding::decode<Network>(R"("devto")"), Network::devto);
  EXPECT_THROW(JSONCoding::decode<Network>(R"("dev.to")"), DecodeError);
  EXPECT_EQ(JSONCoding::decode<PublicNetwork>(R"("fixture")"), PublicNetwork::fixture);
  EXPECT_THROW(JSONCoding::decode<PublicNetwork>(R"("youtube")"), DecodeError);
  EXPECT_THROW(JSONCoding::decode<ApiNetwork>(R"("fixture")"), DecodeError);
  EXPECT_THROW(JSONCoding::decode<AdapterOperation>(R"("schedule")"), DecodeError);
  // The C++ spelling is refused; the accepted wire string is "official_api".
  EXPECT_THROW(JSONCoding::decode<ConnectionMethod>(R"("officialApi")"), DecodeError);

  // Walks every Network through both narrower enumerations and back. Where a counterpart exists,
  // mapping it back must give the network started from, which catches a pair of cases crossed in
  // either direction. A Network added without an ApiNetwork counterpart fails the first check
  // unless it is fixture.
  for (auto n : allCases<Network>()) {
    const auto api = apiNetworkFor(n);
    EXPECT_EQ(api.has_value(), n != Network::fixture) << wireString(n);
    if (api) {
      EXPECT_EQ(networkFor(*api), n);
    }
    const auto pub = publicNetworkFor(n);
    if (pub) {
      EXPECT_EQ(networkFor(*pub), n);
    }
  }
  EXPECT_FALSE(publicNetworkFor(Network::youtube));
  EXPECT_EQ(apiNetworkFor(Network::facebook), ApiNetwork::facebook);
}

// An empty list is still a value here: implemented is written as [] and must be sent as [].
// Leaving the key out throws instead of being read as an empty list.
TEST(MethodCapabilityCoding, AllFourKeysAreRequired) {
  const MethodCapability cap{ConnectionMethod::webUi,
                             Stability::experimental,
                             {AdapterOperation::publish, AdapterOperation::delete_},
                             {}};
  // Keys come out in alphabetical order, not in the order of the members, while the entries of
  // operations keep the order they were given. The case delete_ carries an underscore because
  // delete is a C++ keyword; its wire string is plain "delete".
  EXPECT_EQ(enc(cap), R"({"implemented":[],"method":"web_ui","operations":["publish","delete"],)"
                      R"("stability":"experimental"})");
  EXPECT_EQ(JSONCoding::decode<MethodCapability>(enc(cap)), cap);
  EXPECT_THROW(JSONCoding::decode<MethodCapability>(
                   R"({"method":"web_ui","operations":[],"stability":"stable"})"),
               DecodeError);
}

// Unlike in MethodCapability, implemented is optional here. A missing key stays absent and does
// not become an empty list, so encoding the decoded state again leaves out both implemented and
// note.
TEST(MethodStateCoding, ImplementedAndNoteMayBeMissing) {
  const auto s = JSONCoding::decode<MethodState>(
      R"({"method":"in_page","stability":"stable","available":true,"operations":["publish"]})");
  EXPECT_FALSE(s.implemented);
  EXPECT_FALSE(s.note);
  EXPECT_EQ(enc(s), R"({"available":true,"method":"in_page","operations":["publish"],)"
                    R"("stability":"stable"})");
}

// One row of the table below: the input to stateFor and the note expected from it. An empty note
// means that the state must carry none; name only labels a failed check.
struct NoteCase {
  const char* name;
  Network network;
  ConnectionMethod method;
  std::vector<AdapterOperation> implemented;
  std::optional<std::string> note;
};

// The rows fix which rule wins. An empty implemented list gives "Coming soon" whatever the method.
// Otherwise officialApi gives the developer app text, or the TikTok text on tiktok, even when only
// sign-in works. Only then does a browser method count: sessionCheck alone gives the sign-in text,
// while readLatest alone, or sessionCheck with publish, gives no note. For example, facebook with
// officialApi and {sessionCheck} gets the developer app text, not the sign-in one.
TEST(MethodStates, NotesFollowTheirPrecedence) {
  using Op = AdapterOperation;
  const std::string dev = "Your own developer app (Settings > Accounts > Developer app)";
  const std::string tiktok = "TikTok's API (Settings > Accounts > TikTok connection)";
  const std::string signIn = "Sign-in only for now; posting through the website comes in an update";
  const std::vector<NoteCase> cases = {
      {"nothing implemented, official api",
       Network::x,
       ConnectionMethod::officialApi,
       {},
       "Coming soon"},
      {"nothing implemented, browser", Network::x, ConnectionMethod::webUi, {}, "Coming soon"},
      {"official api on x", Network::x, ConnectionMethod::officialApi, {Op::publish}, dev},
      {"official api on tiktok",
       Network::tiktok,
       ConnectionMethod::officialApi,
       {Op::publish},
       tiktok},
      {"official api sign-in only",
       Network::facebook,
       ConnectionMethod::officialApi,
       {Op::sessionCheck},
       dev},
      {"browser sign-in only",
       Network::threads,
       ConnectionMethod::webUi,
       {Op::sessionCheck},
       signIn},
      {"browser read only",
       Network::threads,
       ConnectionMethod::inPage,
       {Op::readLatest},
       std::nullopt},
      {"browser sign-in and publish",
       Network::x,
       ConnectionMethod::webUi,
       {Op::sessionCheck, Op::publish},
       std::nullopt},
  };
  for (const auto& c : cases) {
    // The operations are the same three in each row and differ from implemented. That shows
    // availability comes from implemented: the first two rows list three operations but implement
    // none, and must be unavailable.
    const MethodCapability cap{c.method,
                               Stability::experimental,
                               {Op::sessionCheck, Op::readLatest, Op::publish},
                               c.implemented};
    const auto state = MethodStates::stateFor(c.network, cap);
    EXPECT_EQ(state.note, c.note) << c.name;
    EXPECT_EQ(state.available, !c.implemented.empty()) << c.name;
    // The state's implemented is optional, and an empty optional never equals a vector. For the
    // rows with an empty list the state must therefore hold an empty list, not leave the field
    // absent.
    EXPECT_EQ(state.implemented, c.implemented) << c.name;
    EXPECT_EQ(state.operations, cap.operations) << c.name;
  }
}

// The result runs parallel to the input: the state at index i belongs to the capability at index
// i, and no capabilities give no states. The two entries differ only in method, so a swapped order
// would show.
TEST(MethodStates, OneStatePerCapabilityInOrder) {
  const std::vector<MethodCapability> caps = {
      {ConnectionMethod::inPage,
       Stability::stable,
       {AdapterOperation::publish},
       {AdapterOperation::publish}},
      {ConnectionMethod::webUi,
       Stability::stable,
       {AdapterOperation::publish},
       {AdapterOperation::publish}},
  };
  const auto states = MethodStates::statesFor(Network::fixture, caps);
  // ASSERT rather than EXPECT, because indexing a shorter vector below would be undefined
  // behaviour.
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states[0].method, ConnectionMethod::inPage);
  EXPECT_EQ(states[1].method, ConnectionMethod::webUi);
  EXPECT_TRUE(states[1].available);
  EXPECT_FALSE(states[1].note);
  EXPECT_TRUE(MethodStates::statesFor(Network::x, {}).empty());
}

// An adapter without API facts has no api key at all in its JSON, neither null nor an empty
// object. The full record then fills in each optional part once.
TEST(AdapterInfoCoding, MinimalAndFull) {
  const auto minimal = JSONCoding::decode<AdapterInfo>(
      R"({"network":"x","stability":"experimental","signInUrl":"https://x.com/login",)"
      R"("capabilities":[]})");
  EXPECT_FALSE(minimal.api);
  EXPECT_EQ(enc(minimal), R"({"capabilities":[],"network":"x","signInUrl":"https://x.com/login",)"
                          R"("stability":"experimental"})");

  // Starts as a copy of the minimal record, so the stability and the sign-in address carry over.
  // That is why the expected JSON shows X's sign-in address on an instagram adapter.
  AdapterInfo full = minimal;
  full.network = Network::instagram;
  full.capabilities = {{ConnectionMethod::officialApi,
                        Stability::experimental,
                        {AdapterOperation::publish},
                        {AdapterOperation::publish}}};
  // Filled by position: scopes, loopbackRedirect, secretRequired, oauth1, facebookLoginScopes,
  // keyLogin, price. The first two flags are neighbours of the same type, so swapping them would
  // still compile; giving them different values makes the JSON comparison catch it. The false
  // oauth1 and the empty facebookLoginScopes must both be written out, because a present value is
  // not the same as an absent one.
  full.api = AdapterApiInfo{{"a", "b"},
                            false,
                            true,
                            false,
                            std::vector<std::string>{},
                            AdapterKeyLogin{ApiAuthKind::apiKey, "Key id", "Key"},
                            AdapterApiPrice{0.015, 0.2, "pricing page", "2026-10-01"}};
  const std::string json = enc(full);
  EXPECT_EQ(json,
            R"({"api":{"facebookLoginScopes":[],"keyLogin":{"auth":"api_key","idLabel":"Key id",)"
            R"("secretLabel":"Key"},"loopbackRedirect":false,"oauth1":false,"price":{"checkedOn":)"
            R"("2026-10-01","source":"pricing page","usdPerPost":0.015,"usdPerPostWithLink":0.2},)"
            R"("scopes":["a","b"],"secretRequired":true},"capabilities":[{"implemented":)"
            R"(["publish"],"method":"official_api","operations":["publish"],"stability":)"
            R"("experimental"}],"network":"instagram","signInUrl":"https://x.com/login",)"
            R"("stability":"experimental"})");
  EXPECT_EQ(JSONCoding::decode<AdapterInfo>(json), full);
}

// A fault at any depth shown here makes the decoding of the whole adapter throw; a bad capability
// is not skipped and a bad price is not dropped. An optional part is optional only as a whole:
// once api or price is present, its own required keys must be there too.
TEST(AdapterInfoCoding, MalformedAdapterFailsAsAWhole) {
  const char* cases[] = {
      // missing signInUrl
      R"({"network":"x","stability":"stable","capabilities":[]})",
      // unknown operation inside a capability
      R"({"network":"x","stability":"stable","signInUrl":"","capabilities":[{"method":"web_ui",)"
      R"("stability":"stable","operations":["post"],"implemented":[]}]})",
      // unknown stability
      R"({"network":"x","stability":"beta","signInUrl":"","capabilities":[]})",
      // api without secretRequired
      R"({"network":"x","stability":"stable","signInUrl":"","capabilities":[],)"
      R"("api":{"scopes":[],"loopbackRedirect":true}})",
      // price without checkedOn
      R"({"network":"x","stability":"stable","signInUrl":"","capabilities":[],)"
      R"("api":{"scopes":[],"loopbackRedirect":true,"secretRequired":false,)"
      R"("price":{"usdPerPost":1,"usdPerPostWithLink":2,"source":"s"}}})",
  };
  for (const char* c : cases) EXPECT_THROW(JSONCoding::decode<AdapterInfo>(c), DecodeError) << c;
}

// With the list {c, a, b}, the search for x passes over c, which is threads, and stops at a, so b
// is never returned. A network that is not listed, or an empty list, gives a null pointer, which
// callers must check before reading through it.
TEST(Adapters, FirstAdapterOfANetworkWins) {
  AdapterInfo a{Network::x, Stability::stable, "first", {}, std::nullopt};
  AdapterInfo b{Network::x, Stability::experimental, "second", {}, std::nullopt};
  AdapterInfo c{Network::threads, Stability::experimental, "third", {}, std::nullopt};
  const std::vector<AdapterInfo> list = {c, a, b};
  ASSERT_NE(Adapters::find(list, Network::x), nullptr);
  EXPECT_EQ(Adapters::find(list, Network::x)->signInUrl, "first");
  EXPECT_EQ(Adapters::find(list, Network::tiktok), nullptr);
  EXPECT_EQ(Adapters::find({}, Network::x), nullptr);
}

TEST(Adapters, DeveloperAppFactsAndTheirFallbacks) {
  // Both flags are false and every optional part is absent. The checks below pass either this
  // record or a null pointer to tell facts from fallbacks.
  AdapterApiInfo api{{"tweet.write"}, false,        false,       std::nullopt,
                     std::nullopt,    std::nullopt, std::nullopt};
  // Without facts only X is loopback and needs no secret.
  EXPECT_TRUE(Adapters::loopbackRedirect(nullptr, Network::x));
  EXPECT_FALSE(Adapters::loopbackRedirect(nullptr, Network::threads));
  // Facts win over the fallback: the same network gives true with a null pointer and false with
  // this record.
  EXPECT_FALSE(Adapters::loopbackRedirect(&api, Network::x));
  EXPECT_FALSE(Adapters::secretRequired(nullptr, Network::x, std::nullopt, false));
  EXPECT_TRUE(Adapters::secretRequired(nullptr, Network::tiktok, std::nullopt, false));
  EXPECT_FALSE(Adapters::secretRequired(&api, Network::tiktok, std::nullopt, false));
  // OAuth 1 needs a secret even though the record says false and the network is x. The fourth
  // argument outranks that: with true, the next check gives false although both tiktok's fallback
  // and oauth1 alone would ask for a secret.
  EXPECT_TRUE(Adapters::secretRequired(&api, Network::x, ApiAuthKind::oauth1, false));
  EXPECT_FALSE(Adapters::secretRequired(nullptr, Network::tiktok, ApiAuthKind::oauth1, true));

  // oauth1 absent and false behave the same; empty Facebook Login scopes still allow it.
  for (auto kind : allCases<ApiAuthKind>()) {
    EXPECT_EQ(Adapters::allowsAuth(nullptr, kind), kind == ApiAuthKind::oauth2);
    EXPECT_EQ(Adapters::allowsAuth(&api, kind), kind == ApiAuthKind::oauth2);
  }
  // From here on the record is changed step by step, so the checks below depend on the order of
  // these assignments.
  api.oauth1 = false;
  EXPECT_FALSE(Adapters::allowsAuth(&api, ApiAuthKind::oauth1));
  api.oauth1 = true;
  // It is the presence of the list that allows Facebook Login, not its content.
  api.facebookLoginScopes = std::vector<std::string>{};
  EXPECT_TRUE(Adapters::allowsAuth(&api, ApiAuthKind::oauth1));
  EXPECT_TRUE(Adapters::allowsAuth(&api, ApiAuthKind::facebookLogin));
  EXPECT_FALSE(Adapters::allowsAuth(&api, ApiAuthKind::appPassword));
  EXPECT_FALSE(Adapters::allowsAuth(&api, ApiAuthKind::apiKey));

  // The scopes depend on the kind of sign-in. Without a kind the record's general scopes are
  // returned; for facebookLogin the answer is its own list, emptied above, and "tweet.write" does
  // not leak into it. A null record gives no scopes.
  EXPECT_TRUE(Adapters::requiredScopes(nullptr, std::nullopt).empty());
  EXPECT_EQ(Adapters::requiredScopes(&api, std::nullopt), std::vector<std::string>{"tweet.write"});
  EXPECT_TRUE(Adapters::requiredScopes(&api, ApiAuthKind::facebookLogin).empty());
}

// The plain price has three decimals and the price with a link has two, so 0.015 keeps its last
// digit and 0.2 becomes 0.20. Zero is printed as an amount like any other.
TEST(Adapters, PriceText) {
  EXPECT_EQ(Adapters::priceText(0.015, 0.2), "$0.015 a post, $0.20 with a link");
  EXPECT_EQ(Adapters::priceText(0, 0), "$0.000 a post, $0.00 with a link");
}

}  // namespace
}  // namespace larkwell
