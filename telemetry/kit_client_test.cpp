/*
 * Drives the client against a temporary folder, a clock that moves only when a test advances it,
 * and a sender that keeps the envelopes and gives scripted answers. Most tests queue items through
 * a Kit while it is offline, then compare the queue, the drop counters, the state or state.json
 * with exact values. The upload tests script the answers first and go online second, because going
 * online starts a flush by itself. Client state is touched only inside sync(), mostly by way of
 * Kit::on().
 */
#include "telemetry/kit_client.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/foundation/foundation_test_support.h"
#include "telemetry/kit_utilities.h"
#include "telemetry/telemetry_test_support.h"

namespace larkwell::telvar {
namespace {

using larkwell::testing::flushAndWait;
using larkwell::testing::KitClock;
using larkwell::testing::RecordingSender;
using larkwell::testing::TempDir;
using larkwell::testing::testConfig;

// A client on a temporary folder with a standing clock and a recording
// sender; offline unless asked, so that queued items and drop counters stay
// where a test can read them.
struct Kit {
  explicit Kit(Config config = testConfig(), bool online = false) {
    sender = std::make_shared<RecordingSender>();
    client = larkwell::testing::makeClient(dir.path(), config, clock, sender);
    // The timers must be started with reachability on, since setOnline() works through the object
    // created there.
    client->sync([](Client& c) { c.startTimers(true); });
    if (!online) setOnline(false);
  }

  // The report reaches the client as a posted task. The empty sync() takes its turn after it, so
  // online_ has its new value when this returns.
  void setOnline(bool online) {
    client->reachability()->pathUpdate(online);
    client->sync([](Client&) {});
  }
  template <class F>
  auto on(F&& body) {
    return client->sync(std::forward<F>(body));
  }
  // Reads the queue without removing anything. The filter accepts every name, so ordinary and
  // replay items come back together, and the limit is far above what the tests queue.
  std::vector<Json> queued() {
    return on([](Client& c) {
      std::vector<Json> items;
      for (auto& entry : c.diskQueue().peek(100000, [](const std::string&) { return true; }))
        items.push_back(std::move(entry.item));
      return items;
    });
  }
  // Looks at the counters where they are; takeDropped() would take them away from the next
  // envelope.
  std::map<std::string, int64_t> dropped() {
    return on([](Client& c) { return c.diskQueue().dropped(); });
  }
  void event(const std::string& name, Json props = Json::object()) {
    on([&](Client& c) { c.event(name, props, std::nullopt, std::nullopt); });
  }
  // Builds an error with nothing but a message, so its signature depends on that message alone. It
  // goes through the guards, unlike a crash.
  void error(const std::string& message) {
    on([&](Client& c) {
      Json item = c.base("error");
      item["logentry"] = Json{{"message", message}};
      c.enqueue(std::move(item), false);
    });
  }

  TempDir dir;
  KitClock clock;
  std::shared_ptr<RecordingSender> sender;
  // Declared last and so destroyed first, while the folder, the clock and the sender still exist.
  std::unique_ptr<Client> client;
};

Config configWith(const std::function<void(Config&)>& change) {
  Config config = testConfig();
  change(config);
  return config;
}

// Must run before a client is made on the folder, since the stored state is picked up at
// construction. The temporary stream closes at the end of the statement, so the text is in the
// file by then.
void writeState(const std::filesystem::path& dir, const Json& state) {
  std::ofstream(dir / "state.json") << state.dump();
}

Json storedState(const std::filesystem::path& dir) {
  std::ifstream in(dir / "state.json");
  return Json::parse(in);
}

// A state the client accepts as it stands. It has no optedOut, which lets a test leave that choice
// open or add it.
const Json kStoredState{{"deviceId", "dev-1"},          {"identified", false},
                        {"superProps", Json::object()}, {"groups", Json::object()},
                        {"sessionStart", 0.0},          {"sessionLast", 0.0}};

// ---- state, identity and sessions

TEST(KitClientState, AStoredStateIsKeptAndABrokenOneReplacedWhole) {
  TempDir dir;
  KitClock clock;
  auto sender = std::make_shared<RecordingSender>();
  writeState(dir.path(), kStoredState);
  {
    // The inner block ends this client before the file is rewritten, so two clients never share
    // the folder.
    auto client = larkwell::testing::makeClient(dir.path(), testConfig(), clock, sender);
    EXPECT_EQ(client->sync([](Client& c) { return c.state.deviceId; }), "dev-1");
  }
  Json broken = kStoredState;
  // One missing key is enough to have the whole state rejected, even though deviceId is still
  // readable in it.
  broken.erase("sessionStart");
  writeState(dir.path(), broken);
  auto client = larkwell::testing::makeClient(dir.path(), testConfig(), clock, sender);
  const auto deviceId = client->sync([](Client& c) { return c.state.deviceId; });
  EXPECT_NE(deviceId, "dev-1");
  // The replacement must be on disk as well as in memory, or the next start would make yet another
  // device id.
  EXPECT_EQ(storedState(dir.path()).at("deviceId"), deviceId);
  // Mode 0600 lets only the file's owner read and write it.
  EXPECT_EQ(larkwell::testing::permissions(dir / "state.json"), 0600u);
}

TEST(KitClientState, AStoredOptOutChoiceOutlivesTheDefault) {
  struct Case {
    std::optional<bool> stored;
    bool configured;
    bool optedOut;
  };
  // Without a stored choice the configured one applies. In the other two rows the stored choice
  // contradicts the configuration and wins.
  const Case cases[] = {{std::nullopt, true, true}, {false, true, false}, {true, false, true}};
  for (const auto& c : cases) {
    TempDir dir;
    KitClock clock;
    Json state = kStoredState;
    if (c.stored) state["optedOut"] = *c.stored;
    writeState(dir.path(), state);
    auto client = larkwell::testing::makeClient(
        dir.path(), configWith([&](Config& k) { k.optOut = c.configured; }), clock,
        std::make_shared<RecordingSender>());
    EXPECT_EQ(client->sync([](Client& k) { return k.state.optedOut; }), c.optedOut);
    // The result is also written back, so in the first row the configured default becomes a stored
    // choice.
    EXPECT_EQ(storedState(dir.path()).at("optedOut"), c.optedOut);
  }
}

TEST(KitClientState, SuperPropertiesKeepTheirJsonTextAndGroupsReachEveryItem) {
  Kit kit;
  kit.on([](Client& c) {
    // NaN has no JSON form, so "bad" is left out while its neighbours are kept.
    c.registerProps(Json{{"plan", "pro"}, {"seats", 5}, {"bad", std::nan("")}});
    c.group("company", "acme", std::nullopt);
  });
  // Each value is stored as its JSON text, which keeps the string "pro" apart from the number 5.
  EXPECT_EQ(storedState(kit.dir.path()).at("superProps"),
            (Json{{"plan", "\"pro\""}, {"seats", "5"}}));
  kit.event("opened");
  const auto items = kit.queued();
  ASSERT_EQ(items.size(), 2u);  // the group item, then the event
  EXPECT_EQ(items[0].at("group"), (Json{{"type", "company"}, {"key", "acme"}}));
  // The stored texts come back as a string and a number, and the group joins them under "$groups".
  EXPECT_EQ(items[1].at("props"),
            (Json{{"plan", "pro"}, {"seats", 5}, {"$groups", {{"company", "acme"}}}}));
}

TEST(KitClientState, IdentifySendsOneIdentityChangeAndThenPersonUpdates) {
  Kit kit;
  const auto device = kit.on([](Client& c) { return c.state.deviceId; });
  // Four calls leave two items: the empty id and the plain repeat send nothing, the first real id
  // sends an identify item, and the repeat with properties becomes a "$set" event.
  kit.on([](Client& c) {
    c.identify("", std::nullopt, std::nullopt);
    c.identify("user-1", std::nullopt, std::nullopt);
    c.identify("user-1", std::nullopt, std::nullopt);
    c.identify("user-1", Json{{"plan", "pro"}}, std::nullopt);
  });
  const auto items = kit.queued();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].at("type"), "identify");
  EXPECT_EQ(items[0].at("distinct_id"), "user-1");
  // Until it is identified, a new client uses its device id as its distinct id, so this links the
  // earlier items to the user.
  EXPECT_EQ(items[0].at("props").at("$anon_distinct_id"), device);
  EXPECT_EQ(items[1].at("name"), "$set");
  EXPECT_EQ(items[1].at("$set"), (Json{{"plan", "pro"}}));
}

TEST(KitClientState, SessionsEndAfter1800IdleSecondsOrADay) {
  struct Case {
    const char* what;
    std::vector<int64_t> stepsMillis;  // between touches after the first
    bool rotated;                      // the last touch started a new session
  };
  // The first two rows stand on either side of the idle limit. In the third no gap reaches 1,800
  // s, so only the day limit can act: 48 steps make 86,352 s, just under a day, and the 49th makes
  // 88,151 s.
  const Case cases[] = {
      {"idle exactly 1800 s", {1'800'000}, false},
      {"idle 1800.001 s", {1'800'001}, true},
      {"busy for more than a day", std::vector<int64_t>(49, 1'799'000), true},
  };
  for (const auto& c : cases) {
    Kit kit;
    auto session = kit.on([](Client& k) { return k.touchSession(); });
    std::string last = session;
    for (const int64_t step : c.stepsMillis) {
      kit.clock.advanceMillis(step);
      // Each touch restarts the idle time, so only the gap since the previous touch counts towards
      // that limit.
      last = kit.on([](Client& k) { return k.touchSession(); });
    }
    EXPECT_EQ(last != session, c.rotated) << c.what;
  }
}

TEST(KitClientState, ResetStartsAnAnonymousIdentityAndHostSessionsNeverExpire) {
  Kit kit;
  kit.on([](Client& c) { c.identify("user-1", std::nullopt, std::nullopt); });
  const auto before = kit.on([](Client& c) { return c.touchSession(); });
  kit.on([](Client& c) { c.reset(); });
  const auto after = kit.on([](Client& c) {
    return std::make_tuple(c.currentDistinctId(), c.state.deviceId, c.state.identified,
                           c.touchSession());
  });
  // A new client's distinct id equals its device id; after a reset the two must differ, so the
  // next user is not joined to the previous one through the device.
  EXPECT_NE(std::get<0>(after), std::get<1>(after));
  EXPECT_NE(std::get<0>(after), "user-1");
  EXPECT_FALSE(std::get<2>(after));
  EXPECT_NE(std::get<3>(after), before);

  Kit host(configWith([](Config& k) { k.hostManagedIdentity = true; }));
  host.on([](Client& c) { c.syncIdentity("ins_1", std::nullopt, "host-session", false); });
  // Three idle days exceed both the idle limit and the day limit, and the session given by the
  // host must still stand.
  host.clock.advanceMillis(3 * 86'400'000);
  EXPECT_EQ(host.on([](Client& c) { return c.touchSession(); }), "host-session");
}

TEST(KitClientState, OptedOutItemsVanishUncountedAndErrorsOnlyWhenConsentIsIgnored) {
  for (const bool ignoreConsent : {false, true}) {
    Kit kit(configWith([&](Config& k) { k.errorsIgnoreConsent = ignoreConsent; }));
    kit.on([](Client& c) { c.setOptOut(true); });
    kit.event("dropped");
    kit.error("failure");
    EXPECT_EQ(kit.queued().size(), ignoreConsent ? 1u : 0u);
    // Consent is checked before any counter is touched, so a refused item leaves no trace in the
    // next envelope either.
    EXPECT_TRUE(kit.dropped().empty());
    // Opting back in must take effect for the very next item.
    kit.on([](Client& c) { c.setOptOut(false); });
    kit.event("kept");
    EXPECT_EQ(kit.queued().back().at("name"), "kept");
  }
}

TEST(KitClientState, ReplayReadsALiveSessionWithoutRefreshingIt) {
  Kit kit;
  // With no session yet, the read has to create one. The two steps that follow add up to 1,800,001
  // ms, one past the idle limit.
  const auto first = kit.on([](Client& c) { return c.replaySession(); });  // starts one
  kit.clock.advanceMillis(1'000'000);
  EXPECT_EQ(kit.on([](Client& c) { return c.replaySession(); }), first);
  // Replay's reads were not activity: 1800.001 s after the start it has expired.
  kit.clock.advanceMillis(800'001);
  const auto second = kit.on([](Client& c) { return c.replaySession(); });
  EXPECT_NE(second, first);
  // The new session is stored in the client's state, so later events share it with the replay.
  EXPECT_EQ(kit.on([](Client& c) { return *c.state.sessionId; }), second);
}

// ---- items and guards

TEST(KitClientItems, EveryItemCarriesTheIdentitySessionAndContext) {
  Kit kit;
  kit.event("opened", Json{{"source", "menu"}});
  const auto item = kit.queued().at(0);
  for (const char* key : {"uuid", "ts", "distinct_id", "device_id", "session_id"})
    EXPECT_TRUE(item.at(key).is_string()) << key;
  EXPECT_EQ(item.at("type"), "event");
  // Exact equality works because the clock stands still between queueing the event and this check.
  EXPECT_EQ(item.at("ts"), Time::format(kit.clock.now()));
  EXPECT_EQ(item.at("environment"), "production");
  EXPECT_EQ(item.at("service"), "macos");
  EXPECT_EQ(item.at("release"), "larkwell-test@1.0");
  EXPECT_EQ(item.at("ctx"), (Json{{"os", {{"name", "Linux"}}}}));
  // With the default configuration and no super properties, nothing is added to what the caller
  // passed.
  EXPECT_EQ(item.at("props"), (Json{{"source", "menu"}}));
}

TEST(KitClientItems, ReplayItemsQueueAsReplayUnlessOptedOutOrRemoved) {
  Kit kit;
  // Made by hand without base(), so the equality check below shows that enqueueReplay() adds no
  // fields of its own.
  const Json item{{"type", "replay"}, {"data", Json::array()}};
  kit.on([&](Client& c) { c.enqueueReplay(item); });
  const auto names = kit.on([](Client& c) { return c.diskQueue().names(); });
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(DiskQueue::isReplayName(names[0]));
  EXPECT_EQ(kit.queued().at(0), item);

  kit.on([](Client& c) { c.setOptOut(true); });
  kit.on([&](Client& c) { c.enqueueReplay(item); });
  // The one item is the earlier one: opting out refuses new replay items and leaves queued ones
  // alone.
  EXPECT_EQ(kit.queued().size(), 1u);
  EXPECT_TRUE(kit.dropped().empty());

  // A hook that returns nothing removes the item, and unlike an opt-out this is counted.
  Kit hooked(configWith([](Config& k) { k.beforeSend = [](Json) { return std::nullopt; }; }));
  hooked.on([&](Client& c) { c.enqueueReplay(item); });
  EXPECT_TRUE(hooked.queued().empty());
  EXPECT_EQ(hooked.dropped(), (std::map<std::string, int64_t>{{"before_send", 1}}));
}

TEST(KitClientItems, ErrorGuardsSampleDedupeAndRateLimit) {
  // At rate 0 no draw can pass, so the result does not depend on chance. The crash gets in because
  // it skips the guards.
  Kit never(configWith([](Config& k) { k.sampleRate = 0; }));
  never.error("a");
  never.on([](Client& c) { c.enqueueCrash(Json{{"level", "fatal"}}); });
  EXPECT_EQ(never.queued().size(), 1u);  // the crash only
  EXPECT_EQ(never.dropped(), (std::map<std::string, int64_t>{{"sampled", 1}}));

  Kit twice;
  // The last "a" is admitted because "b" came between and replaced the remembered signature.
  for (const char* message : {"a", "a", "b", "a"}) twice.error(message);
  EXPECT_EQ(twice.queued().size(), 3u);
  EXPECT_EQ(twice.dropped(), (std::map<std::string, int64_t>{{"dedupe", 1}}));

  Kit burst;
  // Numbered messages keep the duplicate check out of the way. The clock stands still, so nothing
  // refills: 50 tokens admit 50 errors and the other 10 are counted.
  for (int i = 0; i < 60; ++i) burst.error("burst " + std::to_string(i));
  EXPECT_EQ(burst.queued().size(), 50u);
  EXPECT_EQ(burst.dropped(), (std::map<std::string, int64_t>{{"rate_limited", 10}}));
  // Ten seconds bring ten tokens, exactly enough for the ten errors that follow, so the count of
  // refused ones stays at 10.
  burst.clock.advanceMillis(10'000);
  for (int i = 0; i < 10; ++i) burst.error("later " + std::to_string(i));
  EXPECT_EQ(burst.queued().size(), 60u);
  EXPECT_EQ(burst.dropped().at("rate_limited"), 10);
}

TEST(KitClientItems, EventPropertiesAndPersonProfiles) {
  Kit kit(configWith([](Config& k) { k.personProfiles = PersonProfiles::never; }));
  kit.on([](Client& c) {
    // The entry properties need an entrySession equal to the current session, or event() would
    // leave them out.
    c.state.entrySession = c.touchSession();
    c.state.entryProps =
        std::map<std::string, std::string>{{"$session_entry_url", "app://x"}, {"kept", "entry"}};
  });
  // Each key tests one rule: the flag is forced to false over the caller's true, and the caller's
  // "kept" beats the entry's.
  kit.event("opened", Json{{"$process_person_profile", true}, {"kept", "caller"}});
  EXPECT_EQ(kit.queued().at(0).at("props"), (Json{{"$process_person_profile", false},
                                                  {"$session_entry_url", "app://x"},
                                                  {"kept", "caller"}}));

  Kit identifiedOnly(
      configWith([](Config& k) { k.personProfiles = PersonProfiles::identifiedOnly; }));
  identifiedOnly.event("anonymous");
  identifiedOnly.on([](Client& c) { c.identify("user-1", std::nullopt, std::nullopt); });
  identifiedOnly.event("identified");
  const auto items = identifiedOnly.queued();
  // The fallback of true makes the check fail if the flag is missing, not only if it has the wrong
  // value.
  EXPECT_EQ(items.front().at("props").value("$process_person_profile", true), false);
  EXPECT_FALSE(items.back().at("props").contains("$process_person_profile"));
}

TEST(KitClientItems, BreadcrumbsKeepTheNewestHundredAndTheSnapshotThirty) {
  Kit kit;
  std::string snapshot;
  kit.on([&](Client& c) {
    c.onSnapshot = [&](const std::string& text) { snapshot = text; };
    // The 101st breadcrumb pushes out the first, leaving 2 to 101.
    for (int i = 1; i <= 101; ++i) c.addBreadcrumb(Json{{"message", std::to_string(i)}});
    // The kit's own uploads are not worth a breadcrumb.
    c.addBreadcrumb(Json{{"category", "http"}, {"data", {{"url", c.config().host + "/v1/batch"}}}});
  });
  const auto crumbs = kit.on([](Client& c) { return c.breadcrumbs; });
  ASSERT_EQ(crumbs.size(), 100u);
  EXPECT_EQ(crumbs.front().at("message"), "2");
  EXPECT_TRUE(crumbs.front().at("ts").is_string());
  const auto shot = Json::parse(snapshot).at("breadcrumbs");
  ASSERT_EQ(shot.size(), 30u);
  // The newest thirty of 2 to 101 run from 72 to 101. That 101 comes last also shows that the
  // upload's breadcrumb was not recorded.
  EXPECT_EQ(shot.front().at("message"), "72");
  EXPECT_EQ(shot.back().at("message"), "101");
}

TEST(KitClientItems, ErrorsAreDecoratedAndCrashesTakeTheirSnapshotsIdentity) {
  Kit kit(configWith([](Config& k) {
    // Items without a level read as an empty text and pass, so only the crash marked "debug" is
    // removed.
    k.beforeSend = [](Json item) -> std::optional<Json> {
      if (item.value("level", "") == "debug") return std::nullopt;
      return item;
    };
  }));
  kit.on([](Client& c) {
    // Both tags begin with the client's value; "a" is then replaced by the extra tags and "b" by
    // the item's own, so each step of the order shows in the result.
    c.tags = {{"a", "client"}, {"b", "client"}};
    c.contexts = Json{{"screen", {{"name", "calendar"}}}};
    c.addBreadcrumb(Json{{"message", "before"}});
    Json item = c.base("error");
    item["tags"] = Json{{"b", "item"}};
    c.decorateError(item, std::map<std::string, std::string>{{"a", "extra"}});
    c.enqueue(std::move(item), false);
  });
  const auto decorated = kit.queued().at(0);
  EXPECT_EQ(decorated.at("tags"), (Json{{"a", "extra"}, {"b", "item"}}));
  EXPECT_EQ(decorated.at("breadcrumbs").size(), 1u);
  EXPECT_EQ(decorated.at("contexts"),
            (Json{{"os", {{"name", "Linux"}}}, {"screen", {{"name", "calendar"}}}}));
  // The client has no user set and is not identified, so no user may appear.
  EXPECT_FALSE(decorated.contains("user"));

  const auto session = kit.on([](Client& c) { return c.touchSession(); });
  kit.on([](Client& c) {
    // The snapshot gives an identity but an empty session, and its "kind" tag collides with the
    // crash's own.
    c.enqueueCrash(Json{{"level", "fatal"},
                        {"tags", {{"kind", "signal"}}},
                        {"snapshot",
                         {{"distinct_id", "at-crash"},
                          {"session_id", ""},
                          {"tags", {{"kind", "old"}, {"screen", "x"}}}}}});
    // Crashes skip the guards but not beforeSend, so this one is removed and counted.
    c.enqueueCrash(Json{{"level", "debug"}});
  });
  const auto crash = kit.queued().at(1);
  EXPECT_EQ(crash.at("distinct_id"), "at-crash");
  // The empty session in the snapshot is passed over, which leaves the session the client has now.
  EXPECT_EQ(crash.at("session_id"), session);
  EXPECT_EQ(crash.at("tags"), (Json{{"kind", "signal"}, {"screen", "x"}}));
  EXPECT_FALSE(crash.contains("snapshot"));
  EXPECT_EQ(kit.dropped(), (std::map<std::string, int64_t>{{"before_send", 1}}));
}

// ---- uploads

TEST(KitClientFlush, AQueueDrainsInBatchesOfTheLimit) {
  Kit kit(configWith([](Config& k) {
    k.maxBatch = 100;
    k.flushAt = 100000;
  }));
  for (int i = 0; i < 250; ++i) kit.event("e" + std::to_string(i));
  // This starts the first upload on its own. The completion passed in by the next line then waits
  // until the whole queue is drained, as each delivery goes straight on to the next batch.
  kit.setOnline(true);
  ASSERT_TRUE(flushAndWait(*kit.client));
  EXPECT_EQ(kit.sender->batchSizes(), (std::vector<std::size_t>{100, 100, 50}));
  EXPECT_TRUE(kit.queued().empty());
  const auto first = kit.sender->envelopes().at(0);
  EXPECT_EQ(first.at("v"), 1);
  EXPECT_EQ(first.at("sdk"), (Json{{"name", "telvar.linux"}, {"version", "0.1.1"}}));
  // The first event queued is the first one sent.
  EXPECT_EQ(first.at("items").at(0).at("name"), "e0");
}

TEST(KitClientFlush, BatchesHoldOneKindWithinTheirByteBudget) {
  // The budgets scaled down a thousandfold: 4,000 bytes of ordinary items and
  // 8,000 of replay items a batch; each item here is a little over 3,000.
  TempDir dir;
  KitClock clock;
  auto sender = std::make_shared<RecordingSender>();
  Client::Options options;
  options.now = clock.function();
  // No network watcher and no startTimers() here, so no periodic flush can disturb the batches.
  options.watchNetwork = false;
  options.ordinaryBatchBytes = 4000;
  options.replayBatchBytes = 8000;
  Client client(configWith([](Config& k) { k.flushAt = 100000; }), dir.path(), sender,
                Json::object(), options);
  const std::string blob(3000, 'x');
  client.sync([&](Client& c) {
    // Two of these pass 6,000 bytes, over the ordinary budget of 4,000, so each travels alone.
    for (int i = 0; i < 3; ++i) c.event("big", Json{{"blob", blob}}, std::nullopt, std::nullopt);
    for (int i = 0; i < 3; ++i) {
      Json replay = c.base("replay");
      replay["blob"] = blob;
      // Put straight into the queue as replay, past the consent check and the hook. Two fit within
      // 8,000 bytes and a third would pass 9,000, hence batches of 2 and 1.
      c.diskQueue().add(replay, true);
    }
  });
  ASSERT_TRUE(flushAndWait(client));
  const auto envelopes = sender->envelopes();
  // Each pair holds the type of the batch's first item and the number of items.
  std::vector<std::pair<std::string, std::size_t>> batches;
  for (const auto& envelope : envelopes)
    batches.emplace_back(envelope.at("items").at(0).at("type"), envelope.at("items").size());
  EXPECT_EQ(batches, (std::vector<std::pair<std::string, std::size_t>>{
                         {"event", 1}, {"event", 1}, {"event", 1}, {"replay", 2}, {"replay", 1}}));
}

TEST(KitClientFlush, OfflineAFlushEndsAtOnceAndSendsNothing) {
  Kit kit;
  kit.event("waiting");
  // The wait succeeds although nothing was sent, because flush() runs its completions as soon as
  // it finds the client offline.
  ASSERT_TRUE(flushAndWait(*kit.client));
  EXPECT_TRUE(kit.sender->envelopes().empty());
  EXPECT_EQ(kit.queued().size(), 1u);
}

TEST(KitClientFlush, ARetryBlocksUploadsAndSendsTheSameBatchAgainWithItsCounters) {
  Kit kit;
  kit.event("one");
  // A counter set by hand, to follow it through the failed upload and into the second envelope.
  kit.on([](Client& c) { c.diskQueue().countDrop("queue_full", 2); });
  kit.sender->script({HTTPResult{503, std::nullopt}, HTTPResult{200, std::nullopt}});
  kit.setOnline(true);
  ASSERT_TRUE(flushAndWait(*kit.client));
  // The wait ends with the failed attempt and not with a delivery, so just one envelope has been
  // sent.
  ASSERT_EQ(kit.sender->envelopes().size(), 1u);
  EXPECT_EQ(kit.on([](Client& c) { return c.attempt(); }), 1);
  EXPECT_GT(kit.on([](Client& c) { return c.blockedUntil(); }), kit.clock.now());
  // The failed envelope carried the counters away, and the retry outcome has put them back.
  EXPECT_EQ(kit.dropped(), (std::map<std::string, int64_t>{{"queue_full", 2}}));

  // During the block a flush ends at once.
  ASSERT_TRUE(flushAndWait(*kit.client));
  EXPECT_EQ(kit.sender->envelopes().size(), 1u);

  // The step has to outlast the first retry's delay, or the next flush would still be blocked.
  kit.clock.advanceMillis(31'000);
  ASSERT_TRUE(flushAndWait(*kit.client));
  ASSERT_TRUE(kit.sender->waitForBatches(2));
  const auto envelopes = kit.sender->envelopes();
  // A retry leaves the batch in the queue, so the second envelope repeats the same items.
  EXPECT_EQ(envelopes[1].at("items"), envelopes[0].at("items"));
  EXPECT_EQ(envelopes[1].at("dropped"), (Json{{"queue_full", 2}}));
  ASSERT_TRUE(flushAndWait(*kit.client));
  EXPECT_TRUE(kit.queued().empty());
  EXPECT_TRUE(kit.dropped().empty());
  // The delivery sets the count of failures back to zero.
  EXPECT_EQ(kit.on([](Client& c) { return c.attempt(); }), 0);
}

TEST(KitClientFlush, AnUnauthorizedAnswerDropsTheBatchAndPausesForAnHour) {
  Kit kit;
  kit.event("one");
  kit.event("two");
  kit.sender->script({HTTPResult{401, std::nullopt}});
  kit.setOnline(true);
  ASSERT_TRUE(flushAndWait(*kit.client));
  EXPECT_TRUE(kit.queued().empty());
  EXPECT_EQ(kit.dropped(), (std::map<std::string, int64_t>{{"unauthorized", 2}}));
  // The standing clock lets the end of the pause be checked exactly.
  EXPECT_EQ(kit.on([](Client& c) { return c.blockedUntil(); }),
            kit.clock.now() + std::chrono::hours(1));
  // A pause is not a failed attempt, so the retry count does not rise.
  EXPECT_EQ(kit.on([](Client& c) { return c.attempt(); }), 0);
}

TEST(KitClientFlush, TooLargeSplitsUntilOneItemIsDropped) {
  Kit kit(configWith([](Config& k) { k.flushAt = 100000; }));
  kit.event("one");
  kit.event("two");
  // One scripted 413 covers all three uploads, the last answer being repeated. The pair is split,
  // then each item is refused alone and dropped, which gives sizes 2, 1, 1 and a count of 2.
  kit.sender->script({HTTPResult{413, std::nullopt}});
  kit.setOnline(true);
  ASSERT_TRUE(flushAndWait(*kit.client));
  EXPECT_EQ(kit.sender->batchSizes(), (std::vector<std::size_t>{2, 1, 1}));
  // The limit stays at 1 after the split, since dropping an item does not raise it.
  EXPECT_EQ(kit.on([](Client& c) { return c.batchLimit(); }), 1);
  EXPECT_EQ(kit.dropped(), (std::map<std::string, int64_t>{{"too_large", 2}}));

  Kit hundred(configWith([](Config& k) {
    k.maxBatch = 100;
    k.flushAt = 100000;
  }));
  for (int i = 0; i < 100; ++i) hundred.event("e");
  hundred.sender->script({HTTPResult{413, std::nullopt}, HTTPResult{200, std::nullopt}});
  hundred.setOnline(true);
  ASSERT_TRUE(flushAndWait(*hundred.client));
  // The refused 100 halves the limit to 50. The limit holds after the first success, so the rest
  // goes as one more batch of 50.
  EXPECT_EQ(hundred.sender->batchSizes(), (std::vector<std::size_t>{100, 50, 50}));
}

}  // namespace
}  // namespace larkwell::telvar
