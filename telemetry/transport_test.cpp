/*
 * Checks the delivery policy as a function of status, batch size, attempt and clock, the address
 * an upload goes to, and the reporting of route changes. The policy cases are tables read against
 * one fixed time, so no case waits or sends anything. The reachability cases use a real
 * SerialQueue: work is posted to it, and a promise kept by the last task tells the test thread
 * that what came before has run.
 */
#include "telemetry/transport.h"

#include <gtest/gtest.h>

#include <future>

#include "core/foundation/foundation_test_support.h"
#include "telemetry/kit_client.h"

namespace larkwell::telvar {
namespace {

const Timestamp kNow = Timestamp::fromMillis(784111777000);  // Sun, 06 Nov 1994 08:49:37 GMT

HTTPResult status(int64_t code, std::optional<std::string> retryAfter = std::nullopt) {
  return HTTPResult{code, std::move(retryAfter)};
}

TEST(DeliveryPolicy, EachStatusHasItsOutcome) {
  struct Case {
    HTTPResult result;
    int64_t items;
    Outcome outcome;
  };
  // 199 and 300 stand just outside the delivered range. A 413 drops at 0 items as at 1, since
  // neither can be halved; 2 is the smallest batch that splits.
  const Case cases[] = {
      {status(200), 5, Outcome::delivered()},       {status(204), 5, Outcome::delivered()},
      {status(299), 5, Outcome::delivered()},       {status(199), 5, Outcome::drop("rejected")},
      {status(300), 5, Outcome::drop("rejected")},  {status(400), 5, Outcome::drop("rejected")},
      {status(402), 5, Outcome::drop("rejected")},  {status(404), 5, Outcome::drop("rejected")},
      {status(401), 5, Outcome::pause(3600)},       {status(403), 5, Outcome::pause(3600)},
      {status(413), 0, Outcome::drop("too_large")}, {status(413), 1, Outcome::drop("too_large")},
      {status(413), 2, Outcome::split()},           {status(429, "120"), 5, Outcome::pause(120)},
      {status(429), 5, Outcome::pause(60)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Policy::decide(c.result, c.items, 0, kNow), c.outcome)
        << c.result.status.value_or(-1) << " with " << c.items;

  // The delay is random, so only its bounds are checked: attempt 0 waits 2^0 = 1 s, give or take
  // 25 %. 600 shows that the retried statuses do not end at 599.
  for (const auto& retried : {status(408), status(500), status(503), status(600), HTTPResult{}}) {
    const auto outcome = Policy::decide(retried, 5, 0, kNow);
    EXPECT_EQ(outcome.kind, Outcome::Kind::retry) << retried.status.value_or(-1);
    EXPECT_GE(outcome.delay, 0.75);
    EXPECT_LE(outcome.delay, 1.25);
  }
}

TEST(DeliveryPolicy, BackoffGrowsWithTheAttemptWithinItsJitter) {
  constexpr uint64_t kTop = uint64_t{1} << 53;
  struct Case {
    int64_t attempt;
    double low, high;
  };
  // Low and high are the two ends of the draw. Attempt 3 waits 8 s, so 6 to 10. Attempt 5 would
  // wait 32 s, is capped to 30, and jitter gives 22.5 to 37.5, whose upper end is cut to 30 again.
  // -3 counts as 0.
  const Case cases[] = {{-3, 0.75, 1.25}, {0, 0.75, 1.25}, {1, 1.5, 2.5}, {2, 3, 5},
                        {3, 6, 10},       {4, 12, 20},     {5, 22.5, 30}, {50, 22.5, 30}};
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(Policy::backoff(c.attempt, 0), c.low) << c.attempt;
    EXPECT_DOUBLE_EQ(Policy::backoff(c.attempt, kTop), c.high) << c.attempt;
    const double drawn = Policy::backoff(c.attempt);
    EXPECT_GE(drawn, c.low);
    EXPECT_LE(drawn, c.high);
  }
  // A draw in the middle adds no jitter, leaving 2^1 = 2 s.
  EXPECT_DOUBLE_EQ(Policy::backoff(1, kTop / 2), 2.0);
}

TEST(DeliveryPolicy, RetryAfterReadsSecondsAndHttpDates) {
  struct Case {
    std::optional<std::string> value;
    double seconds;
  };
  // The readable dates lie 30 s after and before kNow; a past one means no wait. The last row's
  // older date form is not read, so it falls back to 60.
  const Case cases[] = {
      {std::nullopt, 60},
      {"", 60},
      {" \t ", 60},
      {"120", 120},
      {" 7.5\t", 7.5},
      {"-5", 0},
      {"soon", 60},
      {"Sun, 06 Nov 1994 08:50:07 GMT", 30},
      {"Sun, 06 Nov 1994 08:49:07 GMT", 0},
      {"Sunday, 06-Nov-94 08:50:07 GMT", 60},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(Policy::retryAfter(c.value, kNow), c.seconds) << c.value.value_or("(none)");
}

TEST(HttpSender, TheEndpointIsTheHostWithTheBatchPath) {
  EXPECT_EQ(HttpSender::endpoint("https://t.example"), "https://t.example/v1/batch");
  EXPECT_EQ(HttpSender::endpoint("https://t.example/"), "https://t.example/v1/batch");
  EXPECT_EQ(HttpSender::endpoint("https://t.example/ingest"), "https://t.example/ingest/v1/batch");
  // The path grows in front of the query, and its closing slash is not doubled.
  EXPECT_EQ(HttpSender::endpoint("http://127.0.0.1:8080/a/?x=1"),
            "http://127.0.0.1:8080/a/v1/batch?x=1");
}

TEST(Reachability, OnlyAChangeOfThePathIsReported) {
  SerialQueue queue;
  std::promise<std::vector<bool>> seen;
  std::vector<bool> reports;
  {
    Reachability reachability([&](Task task) { queue.post(std::move(task)); }, false);
    // Set through the queue because onChange belongs to it; being posted first, it is in place
    // before the updates are handled.
    queue.post([&] { reachability.onChange = [&](bool online) { reports.push_back(online); }; });
    reachability.pathUpdate(true);   // unchanged: starts online
    reachability.pathUpdate(false);  // the first unusable path
    reachability.pathUpdate(false);
    reachability.pathUpdate(true);
    // The copy is made on the queue, behind the four updates, so the test thread does not read the
    // vector while it may still grow.
    queue.post([&] { seen.set_value(reports); });
    auto future = seen.get_future();
    ASSERT_EQ(future.wait_for(larkwell::testing::kPatience), std::future_status::ready);
    EXPECT_EQ(future.get(), (std::vector<bool>{false, true}));
  }
}

TEST(Reachability, TheRouteWatcherStartsAndStops) {
  // Whatever this computer's routes are, the watcher asks netlink and is
  // joined; what it posts after the mailbox closes is dropped.
  SerialQueue queue;
  auto mailbox = std::make_shared<Mailbox>(queue);
  Reachability reachability([mailbox](Task task) { mailbox->post(std::move(task)); });
  (void)hasDefaultRoute();
  mailbox->close();
  std::promise<void> drained;
  // Posted to the queue itself, as the closed mailbox would drop it.
  queue.post([&] { drained.set_value(); });
  EXPECT_EQ(drained.get_future().wait_for(larkwell::testing::kPatience), std::future_status::ready);
}

}  // namespace
}  // namespace larkwell::telvar
