/*
 * Checks the link functions against literal inputs and results, then drives a real Client through
 * LinkKit to see which events a link or an install token leaves behind. LinkKit supplies a
 * temporary folder, a clock the test moves by hand and a recording sender. Calls reach the client
 * through sync(), and the results are read back from its disk queue. State carries over within one
 * LinkKit, so the order of calls in a test matters, and a case that needs a fresh start makes its
 * own.
 */
#include "telemetry/attribution.h"

#include <gtest/gtest.h>

#include "core/foundation/foundation_test_support.h"
#include "telemetry/kit_client.h"
#include "telemetry/telemetry_test_support.h"

namespace larkwell::telvar {
namespace {

using Props = std::map<std::string, std::string>;

TEST(Attribution, ScrubbingReplacesOnlySensitiveValues) {
  struct Case {
    const char* url;
    const char* scrubbed;
  };
  // "%24token" decodes to "$token", and keys starting with "$" are left alone; "monkey" shows that
  // ending in "key" is not enough. The double "&" and the valueless "flag" must survive unchanged.
  // In the "#" cases a parameter after the fragment mark stays as it is, unless a "?" follows that
  // mark and starts the query there.
  const Case cases[] = {
      {"app://open?password=x&utm_source=ad", "app://open?password=%5BFiltered%5D&utm_source=ad"},
      {"https://a.b/?accessToken=1&X-Api-Key=2&api_key=3",
       "https://a.b/?accessToken=%5BFiltered%5D&X-Api-Key=%5BFiltered%5D&api_key=%5BFiltered%5D"},
      {"https://a.b/?session_id=1&%24token=2&$token=3&monkey=4&utm_term=5",
       "https://a.b/?session_id=1&%24token=2&$token=3&monkey=4&utm_term=5"},
      {"https://a.b/?a=1&&b=2", "https://a.b/?a=1&&b=2"},
      {"https://a.b/?token=1#token=2", "https://a.b/?token=%5BFiltered%5D#token=2"},
      {"https://a.b/#frag?secret=1", "https://a.b/#frag?secret=%5BFiltered%5D"},
      {"https://a.b/?my%2Dsecret=1&flag", "https://a.b/?my%2Dsecret=%5BFiltered%5D&flag"},
      {"https://a.b/path", "https://a.b/path"},
  };
  // The link is printed on failure, since the cases share this line.
  for (const auto& c : cases) EXPECT_EQ(Attribution::scrubUrl(c.url), c.scrubbed) << c.url;
}

TEST(Attribution, QueriesAndLinksAreRead) {
  // "a" keeps its first value, "=3" is dropped for its empty key, and "b" without "=" gets an
  // empty value. The parentheses around Props keep the macro from splitting its argument at the
  // commas inside the braces.
  EXPECT_EQ(Attribution::parseQuery("?a=1&a=2&=3&b"), (Props{{"a", "1"}, {"b", ""}}));
  EXPECT_EQ(Attribution::parseQuery("a=1&&b=2"), (Props{{"a", "1"}, {"b", "2"}}));
  // "%21" is "!", while "%zz" is no valid escape and leaves its value as written.
  EXPECT_EQ(Attribution::parseQuery("q=hello+world%21&bad=%zz"),
            (Props{{"q", "hello world!"}, {"bad", "%zz"}}));
  EXPECT_TRUE(Attribution::parseQuery(std::nullopt).empty());

  // The user information goes and the port stays; the path ends before the "?".
  const auto both = Attribution::hostPath("https://user:pw@Example.com:8443/a/b?x#y");
  EXPECT_EQ(both.host, "Example.com:8443");
  EXPECT_EQ(both.path, "/a/b");
  // Without "://" neither part is read, although the text has a scheme.
  const auto none = Attribution::hostPath("mailto:someone");
  EXPECT_EQ(none.host, std::nullopt);
  EXPECT_EQ(none.path, std::nullopt);
  EXPECT_EQ(Attribution::campaign("app://x?utm_source=ad&utm_medium=&other=1"),
            (Props{{"utm_source", "ad"}}));
}

TEST(Attribution, EntryAndInitialPropertiesTreatAMissingReferrerDifferently) {
  EXPECT_EQ(Attribution::sessionEntryProps("app://open/p?utm_source=ad", std::nullopt),
            (Props{{"$session_entry_url", "app://open/p?utm_source=ad"},
                   {"$session_entry_referrer", "$direct"},
                   {"$session_entry_referring_domain", "$direct"},
                   {"$session_entry_host", "open"},
                   {"$session_entry_pathname", "/p"},
                   {"$session_entry_utm_source", "ad"}}));
  // An empty referrer counts as missing, so its keys are absent. The link has no path, so there is
  // no pathname key either.
  EXPECT_EQ(Attribution::initialProps("app://open", ""),
            (Props{{"$initial_current_url", "app://open"}, {"$initial_host", "open"}}));
  EXPECT_EQ(Attribution::initialProps("app://open", "https://ref.example/x"),
            (Props{{"$initial_current_url", "app://open"},
                   {"$initial_host", "open"},
                   {"$initial_referrer", "https://ref.example/x"},
                   {"$initial_referring_domain", "ref.example"}}));
}

struct LinkKit {
  // The client is created in the body, when the folder and clock it is given already exist.
  LinkKit() {
    client = larkwell::testing::makeClient(dir.path(), larkwell::testing::testConfig(), clock,
                                           std::make_shared<larkwell::testing::RecordingSender>());
  }
  // The lambda captures the arguments by reference, which holds because sync() hands back its
  // result before open() returns.
  bool open(const std::string& url, std::optional<std::string> referrer = std::nullopt) {
    return client->sync([&](Client& c) { return c.handleOpenURL(url, referrer); });
  }
  std::vector<Json> events() {
    return client->sync([](Client& c) {
      std::vector<Json> items;
      // The filter accepts everything, and 1000 is far above the few events a test here creates.
      for (auto& e : c.diskQueue().peek(1000, [](const std::string&) { return true; }))
        items.push_back(std::move(e.item));
      return items;
    });
  }
  // The order matters: members are destroyed in reverse, so the client goes before the clock and
  // the folder it was made with.
  larkwell::testing::TempDir dir;
  larkwell::testing::KitClock clock;
  std::unique_ptr<Client> client;
};

TEST(Attribution, AnOpenedLinkIsOneEventAndTheFirstOfASessionItsEntry) {
  LinkKit kit;
  EXPECT_FALSE(kit.open(" \t "));
  EXPECT_TRUE(kit.open("app://open/a?utm_source=ad&token=s"));
  EXPECT_FALSE(kit.open("app://open/a?utm_source=ad&token=s"));  // the same link within 2 s
  // Exactly 2 s is already outside the repeat period, since the client compares with "less than
  // 2". With 1999 ms the next open would be dropped.
  kit.clock.advanceMillis(2000);
  EXPECT_TRUE(kit.open("app://open/a?utm_source=ad&token=s"));
  // A different link needs no waiting time.
  EXPECT_TRUE(kit.open("app://open/b", "https://ref.example/page"));

  const auto events = kit.events();
  // Of five opens, the blank one and the quick repeat leave no event, so three remain. ASSERT
  // stops the test before the indexes below could go out of range.
  ASSERT_EQ(events.size(), 3u);
  const auto& first = events[0];
  EXPECT_EQ(first.at("name"), "Deep Link Opened");
  EXPECT_EQ(first.at("props").at("url"), "app://open/a?utm_source=ad&token=%5BFiltered%5D");
  EXPECT_EQ(first.at("props").at("$referrer"), "$direct");
  EXPECT_EQ(first.at("props").at("$referring_domain"), "$direct");
  EXPECT_EQ(first.at("props").at("utm_source"), "ad");
  // The same missing referrer is "$direct" among the event's properties but absent here.
  EXPECT_FALSE(first.at("$set_once").contains("$initial_referrer"));
  // Every event of the session carries the first link's entry properties.
  const auto& last = events[2];
  // This event was caused by "/b", yet its session entry still names "/a", the first link. The
  // referring domain and the initial path below come from its own link.
  EXPECT_EQ(last.at("props").at("$session_entry_pathname"), "/a");
  EXPECT_EQ(last.at("props").at("$referring_domain"), "ref.example");
  EXPECT_EQ(last.at("$set_once").at("$initial_pathname"), "/b");

  kit.client->sync([](Client& c) { c.setOptOut(true); });
  // A new link, so the refusal comes from the opt-out and not from the repeat rule.
  EXPECT_FALSE(kit.open("app://open/c"));
}

TEST(Attribution, TheInstallTokenStepEndsForGoodOnlyWhenFinal) {
  LinkKit kit;
  // Returns whether the step counts as finished after the call, read in the same sync() as the
  // call itself.
  const auto run = [&](std::function<std::optional<std::string>()> token) {
    return kit.client->sync([&](Client& c) {
      c.adServicesAttribution(token);
      return c.state.adServicesDone.value_or(false);
    });
  };
  // An ordinary error is not final, so the flag stays unset and the next line can run the step
  // again on the same kit. The return type is spelled out because a lambda that only throws would
  // be deduced as void.
  EXPECT_FALSE(run([]() -> std::optional<std::string> { throw std::runtime_error("offline"); }));
  // The unsupported code is final: the flag is set although no token was obtained.
  EXPECT_TRUE(run([] { return Attribution::systemAdServicesToken(); }));
  EXPECT_TRUE(kit.events().empty());

  // A new kit, because the first one is finished and would ignore another token.
  LinkKit empty;
  EXPECT_TRUE(empty.client->sync([](Client& c) {
    c.adServicesAttribution([] { return std::optional<std::string>(""); });
    return c.state.adServicesDone.value_or(false);
  }));
  EXPECT_TRUE(empty.events().empty());

  LinkKit token;
  token.client->sync([](Client& c) {
    c.adServicesAttribution([] { return std::optional<std::string>("tok"); });
    // The flag set by the first call stops this one before it asks for a token, so "again" is
    // never read.
    c.adServicesAttribution([] { return std::optional<std::string>("again"); });
  });
  const auto events = token.events();
  // One event for two calls, and it carries the first token.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].at("props").at("$adservices_token"), "tok");
}

}  // namespace
}  // namespace larkwell::telvar
