/*
 * Drives the analytics client with a hand-moved clock and a worker pool, and checks what reaches
 * the target and what the drop log hears. The transport and the recording sink write into the same
 * Deliveries, so a batch count covers either route. After a direct flush() a test can read the
 * batches straight away; a test that relies on a flush task must first wait for it or destroy the
 * client. The clock stands still unless advanced, so a scheduled flush can't slip in between two
 * steps.
 */
#include "core/analytics/analytics_client.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "core/analytics/analytics_test_support.h"
#include "core/foundation/unicode.h"

namespace larkwell {
namespace {

using testing::allowedAnalytics;
using testing::kInstallId;

using Props = std::map<std::string, AnalyticsValue>;
using Batch = std::vector<AnalyticsWireEvent>;
using namespace std::chrono_literals;

// 2026-11-24T09:30:00.000Z
constexpr Timestamp kStart = Timestamp::fromMillis(1'795'512'600'000);

// Batches handed to a transport or a sink, with a wait for the ones a flush
// task delivers.
class Deliveries {
 public:
  // Runs on the test's thread for a direct flush() and on a pool thread for a flush task, hence
  // the lock. An empty batch would be recorded too, so an empty list later proves the target got
  // no call at all.
  void add(const Batch& batch) {
    std::lock_guard lock(mutex_);
    batches_.push_back(batch);
    changed_.notify_all();
  }
  // Waits in real time, not on the manual clock, and gives up with false after 20 seconds. The
  // predicate is checked before sleeping, so a batch that arrived earlier counts.
  bool waitFor(size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 20s, [&] { return batches_.size() >= count; });
  }
  std::vector<Batch> batches() {
    std::lock_guard lock(mutex_);
    return batches_;
  }
  AnalyticsClient::Transport transport() {
    return [this](const Batch& batch) { add(batch); };
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Batch> batches_;
};

class RecordingSink final : public AnalyticsSink {
 public:
  explicit RecordingSink(Deliveries& deliveries) : deliveries_(deliveries) {}
  void apply(const AnalyticsConfig& config, bool enabled) override {
    applied_.withLock([&](auto& v) { v.emplace_back(config, enabled); });
  }
  void send(const Batch& events) override { deliveries_.add(events); }
  std::vector<std::pair<AnalyticsConfig, bool>> applied() const { return applied_.current(); }

 private:
  Deliveries& deliveries_;
  Locked<std::vector<std::pair<AnalyticsConfig, bool>>> applied_;
};

struct Drop {
  std::string event;
  std::vector<std::string> reasons;
  bool operator==(const Drop&) const = default;
  friend void PrintTo(const Drop& d, std::ostream* os) {
    *os << d.event << ": " << ::testing::PrintToString(d.reasons);
  }
};

// The manual clock's monotonic reading moves only when a test advances it, so
// a delayed flush runs only when a test lets the delay pass (or the client
// closes).
class AnalyticsClientTest : public ::testing::Test {
 protected:
  // The sink is passed in both cases; with an empty transport function the client falls back to
  // it. The 5 s delay is the amount by which the tests advance the clock.
  std::unique_ptr<AnalyticsClient> make(AnalyticsConfig config, bool withTransport = true) {
    AnalyticsClient::Options options;
    options.home = "/home/tester";
    options.onDropped = [this](const std::string& event, const std::vector<std::string>& r) {
      drops.withLock([&](auto& v) { v.push_back({event, r}); });
    };
    return std::make_unique<AnalyticsClient>(std::move(config), 5s,
                                             withTransport ? deliveries.transport() : nullptr, sink,
                                             pool, clock, options);
  }

  // Members are destroyed in reverse order, so the sink is declared after the Deliveries it refers
  // to. Clients live in the test bodies and are gone before these members, as the pool and the
  // clock require.
  ManualClock clock{kStart};
  WorkerPool pool;
  Deliveries deliveries;
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>(deliveries);
  Locked<std::vector<Drop>> drops;
};

TEST_F(AnalyticsClientTest, SendsAValidEventWithTheStandardProperties) {
  auto client = make(allowedAnalytics());
  // The caller's "source" and "os" collide with standard properties: the client's own values,
  // "app" and the configured system text, must win.
  client->capture(AnalyticsEvent::postDrafted,
                  {{"actor", "agent"}, {"targets", 2}, {"source", "mcp"}, {"os", "spoofed"}});
  client->flush();

  const auto batches = deliveries.batches();
  ASSERT_EQ(batches.size(), 1u);
  ASSERT_EQ(batches[0].size(), 1u);
  const auto& sent = batches[0][0];
  EXPECT_EQ(sent, (AnalyticsWireEvent{"post_drafted", kInstallId, "2026-11-24T09:30:00.000Z",
                                      Props{{"actor", "agent"},
                                            {"targets", 2},
                                            {"source", "app"},
                                            {"environment", "production"},
                                            {"app_version", "1.2.3"},
                                            {"os", "Debian GNU/Linux 12"},
                                            {"arch", "x86_64"}}}));
  EXPECT_EQ(JSONCoding::dump(sent.toJson()),
            R"({"distinct_id":"ins_0123456789abcdef01234567","event":"post_drafted",)"
            R"("properties":{"actor":"agent","app_version":"1.2.3","arch":"x86_64",)"
            R"("environment":"production","os":"Debian GNU/Linux 12","source":"app",)"
            R"("targets":2},"timestamp":"2026-11-24T09:30:00.000Z"})");
  EXPECT_TRUE(drops.current().empty());
}

TEST_F(AnalyticsClientTest, DropsEventsTheCatalogueRefusesWithTheirReasons) {
  struct Row {
    AnalyticsEvent event;
    Props props;
    std::vector<std::string> reasons;
  };
  // Types are matched strictly: the text "3" is no number, true is no count and 1 is no flag. The
  // last row breaks two rules and expects both reasons, the event's before the property's.
  const std::vector<Row> rows = {
      {AnalyticsEvent::postDrafted,
       {{"colour", "red"}},
       {"property colour is not allowed on post_drafted"}},
      {AnalyticsEvent::postDrafted,
       {{"targets", "3"}},
       {"targets has a value the catalog does not allow"}},
      {AnalyticsEvent::postApproved,
       {{"count", true}},
       {"count has a value the catalog does not allow"}},
      {AnalyticsEvent::feedbackSent,
       {{"with_diagnostics", 1}},
       {"with_diagnostics has a value the catalog does not allow"}},
      {AnalyticsEvent::postDrafted,
       {{"actor", "Agent"}},
       {"actor has a value the catalog does not allow"}},
      {AnalyticsEvent::appInstalled,
       {{"source_label", "Not A Slug"}},
       {"source_label is not an allowed string"}},
      {AnalyticsEvent::mcpToolCalled,
       {{"flavour", 1}},
       {"event mcp_tool_called is not allowed from app",
        "property flavour is not allowed on mcp_tool_called"}},
  };
  auto client = make(allowedAnalytics());
  std::vector<Drop> expected;
  for (const auto& row : rows) {
    client->capture(row.event, row.props);
    expected.push_back({wireString(row.event), row.reasons});
  }
  client->flush();
  EXPECT_EQ(drops.current(), expected);
  EXPECT_TRUE(deliveries.batches().empty());
}

// The standard properties are checked too: a version text longer than the
// catalogue allows stops every event.
TEST_F(AnalyticsClientTest, StandardPropertiesAreValidated) {
  auto config = allowedAnalytics();
  config.appVersion = std::string(41, '1');
  auto client = make(config);
  client->capture(AnalyticsEvent::appLaunched, {});
  client->flush();
  EXPECT_EQ(drops.current(),
            (std::vector<Drop>{
                {"app_launched", {"app_version has a value the catalog does not allow"}}}));
  EXPECT_TRUE(deliveries.batches().empty());
}

TEST_F(AnalyticsClientTest, SendsNothingWithoutAProjectKey) {
  auto config = allowedAnalytics();
  config.key.reset();
  {
    // The inner block destroys the client, which waits for its flush tasks, so a batch sent late
    // would already be in the list when it is checked.
    auto client = make(config, /*withTransport=*/false);
    EXPECT_FALSE(client->isEnabled());
    EXPECT_EQ(client->reason(), "no project key configured");
    client->capture(AnalyticsEvent::appLaunched, {});
    client->captureError(std::runtime_error("boom"), true);
    client->flush();
  }
  const std::vector<std::string> reason = {"no project key configured"};
  EXPECT_EQ(drops.current(), (std::vector<Drop>{{"app_launched", reason}, {"$exception", reason}}));
  EXPECT_TRUE(deliveries.batches().empty());
  // The sink heard the verdict once, at construction.
  const auto applied = sink->applied();
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_EQ(applied[0], std::make_pair(config, false));
}

TEST_F(AnalyticsClientTest, TwentiethQueuedEventFlushesAtOnce) {
  auto client = make(allowedAnalytics());
  // Counts 0 to 19 are queued. The first schedules a delayed flush that stays asleep, and the
  // twentieth starts one at once, so the batch arrives without the clock moving.
  for (int i = 0; i < 20; ++i) client->capture(AnalyticsEvent::postApproved, {{"count", i}});
  ASSERT_TRUE(deliveries.waitFor(1));
  client.reset();  // the pending delayed flush finds nothing left
  const auto batches = deliveries.batches();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0].size(), 20u);
  EXPECT_EQ(batches[0][19].properties.at("count"), AnalyticsValue(19));
}

TEST_F(AnalyticsClientTest, TenQuickCapturesShareOneDelayedFlush) {
  auto client = make(allowedAnalytics());
  for (int i = 0; i < 10; ++i) client->capture(AnalyticsEvent::postApproved, {{"count", i}});
  clock.advance(5s);
  ASSERT_TRUE(deliveries.waitFor(1));
  EXPECT_EQ(deliveries.batches()[0].size(), 10u);

  // Once that flush has begun, the next capture schedules a new one.
  client->capture(AnalyticsEvent::appLaunched, {});
  clock.advance(5s);
  ASSERT_TRUE(deliveries.waitFor(2));
  EXPECT_EQ(deliveries.batches()[1].size(), 1u);
}

TEST_F(AnalyticsClientTest, ClosingCutsTheDelayShortAndFlushes) {
  {
    auto client = make(allowedAnalytics());
    client->capture(AnalyticsEvent::appLaunched, {});
  }
  // No wait is needed: the destructor returns only after its flush task is done. The clock never
  // moved, so closing is what let the event out.
  ASSERT_EQ(deliveries.batches().size(), 1u);
}

TEST_F(AnalyticsClientTest, OptingOutEmptiesTheQueueAndTellsTheSink) {
  auto client = make(allowedAnalytics(), /*withTransport=*/false);
  client->capture(AnalyticsEvent::appLaunched, {});
  client->capture(AnalyticsEvent::postApproved, {{"count", 1}});
  // The two queued events are dropped here and logged in queue order; the capture that follows is
  // refused by itself, which gives three drops in all.
  client->update([](AnalyticsConfig& c) { c.optOut = true; });
  client->capture(AnalyticsEvent::appLaunched, {});
  client->flush();
  EXPECT_TRUE(deliveries.batches().empty());
  const std::vector<std::string> reason = {"the user opted out"};
  EXPECT_EQ(drops.current(),
            (std::vector<Drop>{
                {"app_launched", reason}, {"post_approved", reason}, {"app_launched", reason}}));

  client->update([](AnalyticsConfig& c) { c.optOut = false; });
  client->capture(AnalyticsEvent::appLaunched, {});
  client->flush();
  ASSERT_EQ(deliveries.batches().size(), 1u);

  std::vector<bool> verdicts;
  for (const auto& [config, enabled] : sink->applied()) verdicts.push_back(enabled);
  // One verdict comes from construction and one from each update; captures and flushes add none.
  EXPECT_EQ(verdicts, (std::vector<bool>{true, false, true}));
  // The settings are edited in place, so the install identifier survives opting out and back in.
  EXPECT_TRUE(sink->applied().back().first.installId.has_value());
}

TEST_F(AnalyticsClientTest, AClientWithATransportHasNoSink) {
  auto client = make(allowedAnalytics(), /*withTransport=*/true);
  // The gate's answer stays yes, but a client with a sink would still pass it on, so the empty
  // list below shows that the sink is out of use.
  client->update([](AnalyticsConfig& c) { c.internalInstall = false; });
  client->capture(AnalyticsEvent::appLaunched, {});
  client->flush();
  EXPECT_TRUE(sink->applied().empty());
  EXPECT_EQ(deliveries.batches().size(), 1u);
}

TEST_F(AnalyticsClientTest, AThrowingTransportLosesOnlyItsBatch) {
  // A plain int is enough: the clock stands still, so until the client closes the transport runs
  // only inside the flush() calls on this thread. The closing flush finds an empty queue.
  int calls = 0;
  AnalyticsClient client(
      allowedAnalytics(), 5s,
      [&](const Batch& batch) {
        if (++calls == 1) throw std::runtime_error("offline");
        deliveries.add(batch);
      },
      nullptr, pool, clock);
  client.capture(AnalyticsEvent::appLaunched, {});
  client.flush();
  client.capture(AnalyticsEvent::postApproved, {{"count", 2}});
  client.flush();
  const auto batches = deliveries.batches();
  ASSERT_EQ(batches.size(), 1u);
  // A batch put back in the queue after the failure would make app_launched the first event here.
  EXPECT_EQ(batches[0][0].event, "post_approved");
}

namespace reports {
struct DiskFull : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// The error is passed on as std::exception, a base separate from DiagnosableError, so the client
// has to find the diagnostics through the object's dynamic type.
struct EngineCrash : std::runtime_error, DiagnosableError {
  EngineCrash(std::string what, std::optional<std::string> diagnostics)
      : std::runtime_error(std::move(what)), diagnostics_(std::move(diagnostics)) {}
  std::optional<std::string> diagnostics() const override { return diagnostics_; }
  std::optional<std::string> diagnostics_;
};
}  // namespace reports

// The text repeated until it has `length` characters.
std::string repeated(const std::string& text, size_t length) {
  // `text` must not be empty, or the loop never ends. The last copy is cut to fit: 13 characters
  // and a length of 2000 take 154 copies, 2002 characters, of which two are cut off. Lengths are
  // in bytes, so this suits ASCII text.
  std::string out;
  while (out.size() < length) out += text;
  out.resize(length);
  return out;
}

// Captures one error and returns the "$exception" event it sent at once.
AnalyticsWireEvent reported(AnalyticsClient& client, Deliveries& deliveries,
                            const std::exception& error, bool handled) {
  // captureError may return before its flush task has delivered, so the helper waits for one batch
  // more than were there before. The checks are EXPECT_ because ASSERT_ can't be used in a
  // function that returns a value.
  const auto before = deliveries.batches().size();
  client.captureError(error, handled);
  EXPECT_TRUE(deliveries.waitFor(before + 1));
  const auto batches = deliveries.batches();
  EXPECT_EQ(batches.back().size(), 1u);
  return batches.back().at(0);
}

TEST_F(AnalyticsClientTest, ErrorsBecomeRedactedExceptionEvents) {
  auto client = make(allowedAnalytics());

  auto sent = reported(*client, deliveries,
                       reports::DiskFull("cannot write /home/tester/notes/draft.txt"), false);
  EXPECT_EQ(sent.event, "$exception");
  EXPECT_EQ(sent.properties.at("exception_type"), AnalyticsValue("DiskFull"));
  EXPECT_EQ(sent.properties.at("handled"), AnalyticsValue(false));
  EXPECT_EQ(sent.properties.count("exception_stack"), 0u);
  EXPECT_EQ(sent.properties.at("exception_message").text()->find("/home/tester"),
            std::string::npos);

  // A long message is cut to the catalogue's 500 characters, ellipsis included.
  sent = reported(*client, deliveries, std::runtime_error(repeated("disk is full ", 2000)), true);
  const std::string message = *sent.properties.at("exception_message").text();
  // Counted as a reader sees characters: the ellipsis takes one place of the 500 but three bytes
  // in UTF-8, so size() would give another number.
  EXPECT_EQ(Unicode::graphemeCount(message), 500u);
  EXPECT_TRUE(message.ends_with("…"));
  EXPECT_EQ(sent.properties.at("exception_type"), AnalyticsValue("runtime_error"));

  sent = reported(
      *client, deliveries,
      reports::EngineCrash("The engine exited unexpectedly.",
                           "exit: status 1\nstderr (end):\n" + repeated("line of output\n", 5000)),
      true);
  // The exit lines and 5000 characters of output exceed the limit of 3991; the cut takes the end,
  // so the exit status at the front stays.
  const std::string stack = *sent.properties.at("exception_stack").text();
  EXPECT_TRUE(stack.starts_with("exit: status 1"));
  EXPECT_EQ(Unicode::graphemeCount(stack), 3991u);
  EXPECT_EQ(sent.properties.at("exception_type"), AnalyticsValue("EngineCrash"));

  // Diagnostics that are present but empty count as none.
  sent = reported(*client, deliveries, reports::EngineCrash("quiet", std::string()), true);
  EXPECT_EQ(sent.properties.count("exception_stack"), 0u);
  EXPECT_TRUE(drops.current().empty());
}

TEST_F(AnalyticsClientTest, ErrorValuesThatAreNotExceptions) {
  auto client = make(allowedAnalytics());
  client->captureError("UnexpectedExit", "The engine exited unexpectedly (signal 9 SIGKILL).",
                       "exit: signal 9 (SIGKILL)", true);
  ASSERT_TRUE(deliveries.waitFor(1));
  // Copied, not bound to a reference: batches() returns a temporary, and a reference to an element
  // inside it would dangle after this line.
  const auto sent = deliveries.batches()[0][0];
  EXPECT_EQ(sent.properties.at("exception_type"), AnalyticsValue("UnexpectedExit"));
  EXPECT_EQ(sent.properties.at("exception_stack"), AnalyticsValue("exit: signal 9 (SIGKILL)"));
  EXPECT_EQ(sent.properties.at("handled"), AnalyticsValue(true));
}

}  // namespace
}  // namespace larkwell
