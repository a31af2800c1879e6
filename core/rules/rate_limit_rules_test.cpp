/*
 * Tests the rate-limit estimator in two ways: with small histories whose counts, times and texts
 * are worked out by hand, and with seeded random histories compared against an independent
 * reference. The hand-worked tests place their loads as offsets from one fixed moment, so a window
 * edge can be hit to the millisecond. The random ones compare whole post verdicts first, then the
 * prepared loads, candidate times and single evaluations, which narrows a difference down to its
 * stage. The last group compares the leaping search with the plain walk over every candidate, and
 * planned lists with the same entries handed over as kept loads. Those tests also count their
 * outcomes, so that histories with nothing to find cannot pass unnoticed.
 */
#include "core/rules/rate_limit_rules.h"

#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "core/foundation/foundation_test_support.h"
#include "core/rules/rate_limit_reference_test_support.h"

namespace larkwell {
namespace {

using namespace std::chrono_literals;

namespace R = RateLimitRules;

using testing::at;

// 2026-03-02 09:00:00 UTC, a Monday.
const Timestamp kNow = Timestamp{1'772'442'000'000};

// Offsets may be negative for the past. Hour, minute and second literals convert to milliseconds
// implicitly and without loss, so a test can place a load exactly on a window edge or one
// millisecond beside it.
Timestamp plus(std::chrono::milliseconds span) {
  return kNow + span;
}

// Bluesky is the default because with no caps, blocks or counters set it yields no lines at all.
// What a test then finds in a result comes from what the test itself added.
R::Input baseInput(Network network = Network::bluesky) {
  R::Input in;
  in.now = kNow;
  in.network = network;
  return in;
}

// Gives the first match in evaluation order, or null; an empty label matches any line of the kind.
// The pointer leads into the vector passed in. When that vector is a temporary, the pointer is
// valid only until the end of the statement, which is why callers copy the line with * or read one
// field at once.
const RateLimitEntry* findLine(const std::vector<RateLimitEntry>& lines, RateLimitKind kind,
                               std::string_view label = {}) {
  for (const auto& l : lines)
    if (l.kind == kind && (label.empty() || l.label == label)) return &l;
  return nullptr;
}

// ---- Records ----

TEST(RateLimitRecords, InputWithOnlyRequiredKeysDecodesAndPreparesEmpty) {
  const auto in = JSONCoding::decode<R::Input>(
      R"({"now":"2026-03-02T09:00:00.000Z","network":"x",)"
      R"("caps":{"postsPerDay":5,"readsPerHour":60,"minSecondsBetweenWrites":0}})");
  EXPECT_EQ(in.now, kNow);
  EXPECT_FALSE(in.at || in.writes || in.planned || in.blocks || in.quotas || in.otherApps);
  const auto p = R::prepare(in);
  EXPECT_TRUE(p.own.empty());
  EXPECT_TRUE(p.app.empty());
  EXPECT_EQ(p.now, static_cast<double>(kNow.ms));
  // Equality tells an absent list from an empty one, so the round trip also proves that encoding
  // does not turn absent parts into empty arrays.
  EXPECT_EQ(JSONCoding::decode<R::Input>(JSONCoding::encode(in)), in);
}

TEST(RateLimitRecords, BlockAndQuotaJsonForms) {
  R::Block b{RateLimitScope::app, "x:abc", at("2026-03-02T10:00:00Z"), "Too many posts"};
  // Keys come out in alphabetical order, not in the order of the fields, and times with three
  // decimals. The expected text is compared character by character, so a change to either shows
  // here.
  EXPECT_EQ(JSONCoding::encode(b),
            R"({"key":"x:abc","reason":"Too many posts","scope":"app","until":)"
            R"("2026-03-02T10:00:00.000Z"})");
  // "user" is no scope, and an unknown enum word has to fail the decoding rather than fall back to
  // the field's default, account.
  EXPECT_THROW(JSONCoding::decode<R::Block>(R"({"key":"k","reason":"r","scope":"user",)"
                                            R"("until":"2026-03-02T10:00:00Z"})"),
               DecodeError);
  // The reason has a default in the struct, yet its key is required in JSON: leaving it out is an
  // error, not an empty text.
  EXPECT_THROW(JSONCoding::decode<R::Block>(R"({"key":"k","scope":"app",)"
                                            R"("until":"2026-03-02T10:00:00Z"})"),
               DecodeError);

  R::Quota q{"x_user_24h", 3, 17, 24, kNow, std::nullopt, std::nullopt};
  // Absent optionals leave no key behind: neither resetAt nor assumed appears. Whole doubles are
  // written without a decimal point.
  EXPECT_EQ(JSONCoding::encode(q),
            R"({"at":"2026-03-02T09:00:00.000Z","limit":17,"name":"x_user_24h","used":3,)"
            R"("windowHours":24})");
  // For an optional field an explicit null reads the same as a missing key. Times are accepted
  // without the fraction that encoding writes.
  const auto back = JSONCoding::decode<R::Quota>(
      R"({"at":"2026-03-02T09:00:00Z","limit":17,"name":"x_user_24h","used":3,)"
      R"("windowHours":24,"resetAt":null,"assumed":true})");
  EXPECT_FALSE(back.resetAt);
  EXPECT_EQ(back.assumed, true);
}

// ---- Loads ----

TEST(RateLimitLoads, PreparePlacesPastPlannedAtNowAndKeepsWritesFirst) {
  auto in = baseInput();
  // Given out of order on purpose, and with one write recorded after now. That one keeps its time
  // of +2h; only planned entries are raised to now.
  in.writes = std::vector<Timestamp>{plus(2h), plus(-1h)};
  in.planned = std::vector<R::Planned>{{plus(-1h), 2}, {plus(1h), std::nullopt}, {plus(2h), 1}};
  in.appWrites = std::vector<Timestamp>{plus(-3h)};
  const auto p = R::prepare(in);
  const double now = static_cast<double>(kNow.ms);
  // The planned post from an hour ago appears at now with its 2 replies. At +2h two entries tie,
  // and the recorded write with 0 replies comes before the planned one with 1. The comparison
  // depends on this order.
  const std::vector<R::Weighted> expected{{now - R::ms(1h), 1, 0},
                                          {now, 1, 2},
                                          {now + R::ms(1h), 1, 0},
                                          {now + R::ms(2h), 1, 0},
                                          {now + R::ms(2h), 1, 1}};
  EXPECT_EQ(p.own, expected);
  ASSERT_EQ(p.app.size(), 1u);
  // Writes of other accounts go into the app list alone; the five entries of the own list above
  // stay untouched by them.
  EXPECT_EQ(p.app[0].t, now - R::ms(3h));
}

TEST(RateLimitLoads, HandMadePreparedValueEvaluatesFromItsLists) {
  auto in = baseInput();
  in.caps.postsPerDay = 2;
  in.caps.minSecondsBetweenWrites = 600;
  in.writes = std::vector<Timestamp>{plus(-1h), plus(-5min)};
  const auto prepared = R::prepare(in);
  // Filled field by field, so its index stays null. Evaluation and candidates must then build
  // their search structures from the lists instead of relying on prepare() having done so.
  R::Prepared byHand;
  byHand.input = in;
  byHand.now = prepared.now;
  byHand.own = prepared.own;
  const double t = prepared.now;
  EXPECT_EQ(R::evaluate(byHand, t), R::evaluate(prepared, t));
  EXPECT_EQ(R::candidates(byHand, t), R::candidates(prepared, t));
  // Lists changed after prepare() are what counts.
  auto changed = prepared;
  // The copy still shares the index built for two writes. Since the list ascends by time, pop_back
  // removes the write from 5 minutes ago, and the shared index no longer fits the list.
  changed.own.pop_back();
  // The write from an hour ago plus this post make 2; a stale index would still give 3. The gap
  // line must go too, because an hour is well beyond the 600 seconds.
  EXPECT_EQ(findLine(R::evaluate(changed, t), RateLimitKind::dailyCap)->used, 2);
  EXPECT_FALSE(findLine(R::evaluate(changed, t), RateLimitKind::minGap));
}

TEST(RateLimitLoads, UnitsByNameAndNetwork) {
  struct Case {
    const char* name;
    Network network;
    double replies;
    double units;
  };
  // Replies count as units when either the quota name or the network belongs to X: x_user_24h on
  // Instagram with 2 replies gives 3, and instagram_posts on X with 3 replies gives 4. Elsewhere a
  // thread is one unit, as with tiktok_posts and its 5 replies, while threads_replies counts the
  // replies without the post.
  const Case cases[] = {
      {"threads_replies", Network::threads, 0, 0}, {"threads_replies", Network::threads, 2, 2},
      {"threads_posts", Network::threads, 3, 1},   {"instagram_posts", Network::x, 3, 4},
      {"x_user_24h", Network::instagram, 2, 3},    {"x_app_24h", Network::x, 0, 1},
      {"tiktok_posts", Network::tiktok, 5, 1},     {"custom", Network::x, 1, 2},
  };
  for (const auto& c : cases)
    EXPECT_EQ(R::units(c.name, c.network, R::Weighted{0, 1, c.replies}), c.units) << c.name;
}

TEST(RateLimitLoads, WindowSumStartIsExclusiveEndInclusive) {
  const std::vector<R::Weighted> load{{100, 1, 2}, {200, 1, 0}, {300, 1, 1}};
  EXPECT_EQ(R::windowSum(load, "x_user_24h", Network::x, 100, 300), 3);  // 200 and 300
  EXPECT_EQ(R::windowSum(load, "x_user_24h", Network::x, 99, 299), 4);   // 100 and 200
  // For this name the posts themselves add nothing: 2 + 0 + 1 replies make 3, although three posts
  // lie in the window.
  EXPECT_EQ(R::windowSum(load, "threads_replies", Network::threads, 0, 300), 3);
  // A window whose end lies before its start is empty and sums to 0; it must not turn into a
  // negative count.
  EXPECT_EQ(R::windowSum(load, "instagram_posts", Network::instagram, 300, 100), 0);
}

TEST(RateLimitLoads, PlannedStatusesAreTheOnesStillToGoOut) {
  // Compared by wire text and in order. Adding or dropping a status changes which targets count as
  // load, so such a change has to be made here as well.
  std::vector<std::string> wires;
  for (auto s : R::plannedStatuses()) wires.push_back(wireString(s));
  EXPECT_EQ(wires,
            (std::vector<std::string>{"queued", "scheduled_native", "publishing", "rate_limited"}));
}

TEST(RateLimitLoads, QuotaLabels) {
  EXPECT_EQ(R::quotaLabel("tiktok_posts"), "TikTok daily post limit per creator (about 15)");
  EXPECT_EQ(R::quotaLabel("meta_account_usage"), "Meta hourly call limit for this account");
  EXPECT_FALSE(R::quotaLabel("linkedin_posts"));

  auto in = baseInput(Network::bluesky);
  // An unknown counter name is still evaluated. The 10 units reported a minute ago plus this post
  // make 11, and since there is no readable label, the raw name stands in for it.
  in.quotas = std::vector<R::Quota>{{"bsky_writes", 10, 20, 24, plus(-1min), {}, {}}};
  const auto lines = R::evaluate(R::prepare(in), static_cast<double>(kNow.ms));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].label, "bsky_writes");
  EXPECT_EQ(lines[0].message, "about 11 of 20 in 24 hours at this time.");
}

// ---- Texts ----

TEST(RateLimitTexts, NumbersAndDates) {
  EXPECT_EQ(R::num(17), "17");
  EXPECT_EQ(R::num(-3), "-3");
  EXPECT_EQ(R::num(0.5), "0.5");
  EXPECT_EQ(R::num(99999.25), "99999.25");
  // From 10^15 on, the plain whole-number form is no longer promised, so only the value read back
  // is checked here and not the text. The largest number below that bound is checked as text
  // further down.
  EXPECT_EQ(std::stod(R::num(1e15)), 1e15);
  // This sum is not the double nearest to 0.3. Text shortened to "0.3" would read back as a
  // different number, so the digits needed for an exact return must be kept.
  EXPECT_EQ(std::stod(R::num(0.1 + 0.2)), 0.1 + 0.2);
  EXPECT_EQ(R::num(999999999999999), "999999999999999");

  EXPECT_EQ(R::formatTime(at("2026-03-05T07:04:59.999Z")), "2026-03-05 07:04 UTC");
  EXPECT_EQ(R::formatTime(at("2024-02-29T23:59:00Z")), "2024-02-29 23:59 UTC");
  // One millisecond before the epoch belongs to the last minute of 1969. Dividing with truncation
  // toward zero would wrongly give 1970-01-01 00:00, so times before the epoch need rounding down.
  EXPECT_EQ(R::formatTime(Timestamp{-1}), "1969-12-31 23:59 UTC");
  // The 750 milliseconds are cut off, not rounded up to the next second.
  EXPECT_EQ(R::isoString(at("2026-12-15T09:30:00.750Z")), "2026-12-15T09:30:00Z");
  // Two media on Instagram cost 7 calls, the same figure that the call budget message for a
  // carousel prints together with its 3 containers.
  EXPECT_EQ(R::callWeight(Network::instagram, 2, false), 7);
  EXPECT_EQ(R::callWeight(Network::threads, 1, true), 10);
  EXPECT_EQ(R::callWeight(Network::facebook, 0, false), 2);
  // Outside the Meta networks the media do not matter: 4 items and a video still weigh 1.
  EXPECT_EQ(R::callWeight(Network::x, 4, true), 1);
}

TEST(RateLimitTexts, RefusalMessages) {
  const auto when = at("2026-12-15T09:30:00Z");
  EXPECT_EQ(R::refusalMessage(std::string("X @a: blocked."), std::nullopt, true),
            "This post may hit a rate limit (an estimate). X @a: blocked. No time in the next 7 "
            "days passes every known limit. Move the post to that time, or post anyway (it may "
            "wait or fail).");
  // An agent is offered shiftIfLimited only when there is a time to shift to. The next case has
  // none and therefore ends with the plain advice to pick a later time.
  EXPECT_EQ(R::refusalMessage(std::nullopt, when, false),
            "This post may hit a rate limit (an estimate). The earliest time that should pass: "
            "2026-12-15 09:30 UTC (2026-12-15T09:30:00Z). Pass shiftIfLimited: true to move it "
            "there, or pick a later time.");
  EXPECT_EQ(R::refusalMessage(std::nullopt, std::nullopt, false),
            "This post may hit a rate limit (an estimate). No time in the next 7 days passes "
            "every known limit. Pick a later time.");
  // White space inside the message collapses too, non-breaking spaces included.
  EXPECT_EQ(R::refusalMessage(std::string("  a \t\n b\xC2\xA0 "), when, true),
            "This post may hit a rate limit (an estimate). a b The earliest time that should "
            "pass: 2026-12-15 09:30 UTC (2026-12-15T09:30:00Z). Move the post to that time, or "
            "post anyway (it may wait or fail).");
}

// ---- Evaluation ----

TEST(RateLimitEvaluate, BlockEndingAtTheTimeIsIgnored) {
  auto in = baseInput();
  // A block holds while its end is later than the checked time. The first ends exactly at now and
  // is already over; the second ends one millisecond later and still blocks.
  in.blocks = std::vector<R::Block>{
      {RateLimitScope::account, "acc", kNow, "Spam filter"},
      {RateLimitScope::network, "bluesky", plus(1ms), "Outage"},
  };
  const auto lines = R::evaluate(R::prepare(in), static_cast<double>(kNow.ms));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, RateCheckLevel::blocked);
  EXPECT_EQ(lines[0].scope, RateLimitScope::network);
  EXPECT_EQ(lines[0].label, "Paused by the network (the whole network)");
  EXPECT_EQ(lines[0].until, plus(1ms));
  // The text shows 09:00, the same minute as the checked time, because formatTime drops seconds
  // and milliseconds. The exact end is kept in the until field.
  EXPECT_EQ(lines[0].message, "Outage: the whole network is paused until 2026-03-02 09:00 UTC.");
  EXPECT_FALSE(R::passes(lines));
}

TEST(RateLimitEvaluate, ZeroCapsGiveNoLines) {
  auto in = baseInput();
  // A write one minute ago would break any real cap or gap. A cap of zero means there is no such
  // rule, so no line may appear, not even one at level ok.
  in.writes = std::vector<Timestamp>{plus(-1min)};
  EXPECT_TRUE(R::evaluate(R::prepare(in), static_cast<double>(kNow.ms)).empty());
  EXPECT_TRUE(R::passes({}));
  EXPECT_EQ(R::worstLevel({}), RateCheckLevel::ok);
}

TEST(RateLimitEvaluate, DailyCapWarnsAtTheCapAndBlocksAboveIt) {
  auto in = baseInput();
  in.caps.postsPerDay = 5;
  // Four writes inside the last 24 hours plus the post being checked make 5 of 5. Reaching the cap
  // warns; only going above it blocks.
  in.writes = std::vector<Timestamp>{plus(-23h), plus(-10h), plus(-5h), plus(-1h)};
  const double t = static_cast<double>(kNow.ms);
  auto line = *findLine(R::evaluate(R::prepare(in), t), RateLimitKind::dailyCap);
  EXPECT_EQ(line.level, RateCheckLevel::warn);
  EXPECT_EQ(line.used, 5);
  EXPECT_EQ(line.limit, 5);
  EXPECT_EQ(line.windowHours, 24);
  EXPECT_EQ(line.label, "Our cap for this account (posts per 24 hours)");
  EXPECT_EQ(line.message, "5 of our cap of 5 posts in 24 hours for this account.");

  in.writes->push_back(plus(-2h));
  line = *findLine(R::evaluate(R::prepare(in), t), RateLimitKind::dailyCap);
  EXPECT_EQ(line.level, RateCheckLevel::blocked);
  EXPECT_EQ(line.used, 6);
  // The line's used field is 6 because it includes this post, while the text speaks of the 5
  // others.
  EXPECT_EQ(line.message,
            "may go over our cap of 5 posts in 24 hours for this account (5 others already fall "
            "in the same 24 hours).");

  // A write exactly 24 hours back has left the window.
  in.writes = std::vector<Timestamp>{plus(-24h), plus(-1h)};
  line = *findLine(R::evaluate(R::prepare(in), t), RateLimitKind::dailyCap);
  // The window excludes its start, so the write at -24h no longer counts: one write plus this post
  // is 2. At 2 of 5 the share is 0.4, below the warning share of 0.8.
  EXPECT_EQ(line.used, 2);
  EXPECT_EQ(line.level, RateCheckLevel::ok);
}

TEST(RateLimitEvaluate, DailyCapCountsLaterPlannedPosts) {
  auto in = baseInput();
  in.caps.postsPerDay = 2;
  // Nothing before t, but two planned posts in the next 23 hours: the window
  // ending at the later one holds three posts.
  in.planned = std::vector<R::Planned>{{plus(20h), {}}, {plus(23h), {}}};
  const auto line =
      *findLine(R::evaluate(R::prepare(in), static_cast<double>(kNow.ms)), RateLimitKind::dailyCap);
  // The window that ends at +23h starts at -1h, so it holds this post and both planned ones: 3
  // against a cap of 2. Looking back from now alone would give 1 and miss that this post makes the
  // later window too full.
  EXPECT_EQ(line.used, 3);
  EXPECT_EQ(line.level, RateCheckLevel::blocked);
  // A post exactly 24 hours after t is in no window that contains t.
  in.planned = std::vector<R::Planned>{{plus(24h), {}}, {plus(24h), {}}};
  EXPECT_EQ(
      findLine(R::evaluate(R::prepare(in), static_cast<double>(kNow.ms)), RateLimitKind::dailyCap)
          ->used,
      1);
}

TEST(RateLimitEvaluate, MinimumGapWarnsButDoesNotPass) {
  auto in = baseInput();
  in.caps.minSecondsBetweenWrites = 300;
  in.writes = std::vector<Timestamp>{plus(-30s)};
  const auto lines = R::evaluate(R::prepare(in), static_cast<double>(kNow.ms));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].kind, RateLimitKind::minGap);
  EXPECT_EQ(lines[0].level, RateCheckLevel::warn);
  EXPECT_FALSE(lines[0].used || lines[0].limit || lines[0].windowHours || lines[0].until);
  EXPECT_EQ(lines[0].message,
            "another post on this account is within 5 minutes, so this one may go out up to 5 "
            "minutes later.");
  // The level is only warn, yet the line set does not pass. Callers that need to know whether a
  // time will do must ask passes() and not compare levels, or they would keep a time that is too
  // close to another post.
  EXPECT_FALSE(R::passes(lines));
  EXPECT_EQ(R::worstLevel(lines), RateCheckLevel::warn);

  // A gap under a minute reads "1 minute"; a post exactly a gap away is not near.
  in.caps.minSecondsBetweenWrites = 20;
  // Neighbours on both sides count. The write exactly 20 seconds earlier is far enough away; the
  // one 19,999 ms later is one millisecond too near and causes the line alone.
  in.writes = std::vector<Timestamp>{plus(-20s), plus(19'999ms)};
  const auto near = R::evaluate(R::prepare(in), static_cast<double>(kNow.ms));
  ASSERT_EQ(near.size(), 1u);
  EXPECT_EQ(near[0].message,
            "another post on this account is within 1 minute, so this one may go out up to 1 "
            "minute later.");
}

TEST(RateLimitEvaluate, XWithoutCountersGetsTwoAssumedTiers) {
  auto in = baseInput(Network::x);
  in.writes = std::vector<Timestamp>(10, plus(-1h));
  auto lines = R::evaluate(R::prepare(in), static_cast<double>(kNow.ms));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].label, "X 24-hour post limit for this account");
  EXPECT_EQ(lines[0].scope, RateLimitScope::account);
  EXPECT_EQ(lines[0].used, 11);
  // 11 of 17 is about 0.65, which lies above warnShareShared (0.6) but below warnShare (0.8). A
  // warning here shows that the lower share applies to an assumed tier.
  EXPECT_EQ(lines[0].level, RateCheckLevel::warn);  // 11/17 > 0.6
  EXPECT_EQ(lines[0].message,
            "about 11 of 17 in 24 hours at this time (assumed lowest tier until the network "
            "reports its counter).");
  EXPECT_EQ(lines[1].label, "X 24-hour post limit for the developer app");
  EXPECT_EQ(lines[1].scope, RateLimitScope::app);

  // Over the assumed limit it still only warns.
  in.replies = 8;
  lines = R::evaluate(R::prepare(in), static_cast<double>(kNow.ms));
  // 10 writes, this post and its 8 replies make 19, above the limit of 17. Since the limit is a
  // guess and not the network's own report, going over it warns and does not block.
  EXPECT_EQ(lines[0].used, 19);
  EXPECT_EQ(lines[0].level, RateCheckLevel::warn);
  // Searching backwards from position 0 can match only at the start of the text, so this tests a
  // prefix. The part after the count is left open.
  EXPECT_EQ(
      lines[0].message.rfind("may go over the X 24-hour post limit for this account: about 19", 0),
      0u);

  // 17 units already counted before now: the assumed tier is plainly too low.
  in.replies.reset();
  in.writes = std::vector<Timestamp>(17, plus(-1h));
  // The 17 writes reach the limit before this post is added. Both lines have to go, because the
  // account's own writes also count toward the tier of its developer app.
  EXPECT_TRUE(R::evaluate(R::prepare(in), static_cast<double>(kNow.ms)).empty());
}

TEST(RateLimitEvaluate, BuiltInInstagramQuotaBlocksAboveItsLimit) {
  auto in = baseInput(Network::instagram);
  // 99 writes plus this post give exactly 100 of 100, which warns. With no reported counter the
  // count rests on the own posts, and the message says so.
  in.writes = std::vector<Timestamp>(99, plus(-1h));
  auto line = *findLine(R::evaluate(R::prepare(in), static_cast<double>(kNow.ms)),
                        RateLimitKind::networkQuota);
  EXPECT_EQ(line.used, 100);
  EXPECT_EQ(line.level, RateCheckLevel::warn);
  EXPECT_EQ(line.message,
            "about 100 of 100 in 24 hours at this time (counted from our own posts).");
  // One more write makes 101. Unlike the assumed X tiers, this built-in limit blocks when it is
  // exceeded.
  in.writes->push_back(plus(-1h));
  line = *findLine(R::evaluate(R::prepare(in), static_cast<double>(kNow.ms)),
                   RateLimitKind::networkQuota);
  EXPECT_EQ(line.level, RateCheckLevel::blocked);
  EXPECT_EQ(line.message,
            "may go over the Instagram publishing limit: about 101 of 100 in 24 hours at this time "
            "(counted from our own posts).");
}

TEST(RateLimitEvaluate, ReportedCounters) {
  const double t = static_cast<double>(kNow.ms);
  auto in = baseInput(Network::threads);
  // Replies counter gives no line for a post without replies.
  in.quotas = std::vector<R::Quota>{{"threads_replies", 900, 1000, 24, plus(-1h), {}, {}}};
  auto lines = R::evaluate(R::prepare(in), t);
  // 900 of 1000 would be enough for a warning, but a post without replies uses nothing of this
  // counter. The posts counter still gets its line from the built-in quotas, although the input
  // reports nothing for it.
  EXPECT_FALSE(findLine(lines, RateLimitKind::networkQuota, "Threads publishing limit (replies)"));
  ASSERT_TRUE(findLine(lines, RateLimitKind::networkQuota, "Threads publishing limit (posts)"));

  // A counter with a reset before t counts only the own posts since the reset.
  in = baseInput(Network::tiktok);
  in.writes = std::vector<Timestamp>{plus(-5h), plus(-3h), plus(-1h)};
  // The reset at -2h lies after the report at -6h and before the checked time, so the reported 14
  // is void. What counts is the write at -1h and this post, 2 in total; the writes at -5h and -3h
  // fell before the reset.
  in.quotas = std::vector<R::Quota>{{"tiktok_posts", 14, 15, 24, plus(-6h), plus(-2h), {}}};
  auto line = *findLine(R::evaluate(R::prepare(in), t), RateLimitKind::networkQuota);
  EXPECT_EQ(line.used, 2);
  EXPECT_EQ(line.message, "about 2 of 15 in 24 hours at this time.");
  // Before that reset, the report plus what was posted since it.
  in.quotas->at(0).resetAt = plus(1h);
  line = *findLine(R::evaluate(R::prepare(in), t), RateLimitKind::networkQuota);
  // The reset is now an hour ahead, so the report still holds: 14 reported, 3 writes after it and
  // this post make 18 of 15.
  EXPECT_EQ(line.used, 18);
  EXPECT_EQ(line.level, RateCheckLevel::blocked);

  // Without a reset, the part of the report still inside the window at t.
  in.quotas->at(0).resetAt.reset();
  in.quotas->at(0).at = plus(-20h);
  in.quotas->at(0).used = 10;
  // The report at -20h covered the 24 hours from -44h on, so it includes the writes at -37h and
  // -30h. The window at now starts at -24h, and both have left it. The write at -1h came after the
  // report and has to be added.
  in.writes = std::vector<Timestamp>{plus(-37h), plus(-30h), plus(-1h)};
  line = *findLine(R::evaluate(R::prepare(in), t), RateLimitKind::networkQuota);
  // 10 minus the 2 posts that left the window, plus the one since the report, plus this one.
  EXPECT_EQ(line.used, 10);

  // An assumed counter supplies limit and window but not its count.
  in.quotas->at(0) = R::Quota{"tiktok_posts", 14, 5, 48, plus(-1h), {}, true};
  line = *findLine(R::evaluate(R::prepare(in), t), RateLimitKind::networkQuota);
  EXPECT_EQ(line.used, 4);
  EXPECT_EQ(line.limit, 5);
  EXPECT_EQ(line.windowHours, 48);
  EXPECT_EQ(line.level, RateCheckLevel::warn);
  EXPECT_EQ(line.message,
            "about 4 of 5 in 48 hours at this time (assumed lowest tier until the network reports "
            "its counter).");
}

TEST(RateLimitEvaluate, MetaCallBudget) {
  const double t = static_cast<double>(kNow.ms);
  auto in = baseInput(Network::instagram);
  // 79.5 percent is shown as 80 and already warns, although it lies just under a share of 0.8.
  // With 65 percent the same post is ok.
  in.quotas = std::vector<R::Quota>{{"meta_app_usage", 79.5, 100, 1, plus(-30min), {}, {}}};
  auto line = *findLine(R::evaluate(R::prepare(in), t), RateLimitKind::appUsage);
  EXPECT_EQ(line.used, 80);
  EXPECT_EQ(line.limit, 100);
  EXPECT_EQ(line.windowHours, 1);
  EXPECT_EQ(line.level, RateCheckLevel::warn);
  EXPECT_EQ(line.scope, RateLimitScope::app);
  EXPECT_EQ(line.message,
            "Meta hourly call limit of the developer app was at 80% at 2026-03-02 08:30 UTC.");

  in.quotas->at(0).used = 65;
  EXPECT_EQ(findLine(R::evaluate(R::prepare(in), t), RateLimitKind::appUsage)->level,
            RateCheckLevel::ok);
  in.mediaCount = 2;
  // The reported 65 percent stays as it is. What raises the level is the load still to come: the
  // calls of this carousel and a post of another account 30 minutes later, within the same hour.
  in.appPlanned = std::vector<R::Planned>{{plus(30min), {}}};
  line = *findLine(R::evaluate(R::prepare(in), t), RateLimitKind::appUsage);
  EXPECT_EQ(line.level, RateCheckLevel::warn);
  EXPECT_EQ(line.message,
            "Meta hourly call limit of the developer app was at 65% at 2026-03-02 08:30 UTC. This "
            "carousel needs about 7 calls (3 containers). 1 other post(s) on this developer app go "
            "out within the same hour.");

  // A report older than its window gives no line; windows under an hour count as one hour.
  in.quotas->at(0).at = plus(-1h);
  // A report exactly one window old counts as expired, in line with the exclusive start of the
  // other windows.
  EXPECT_FALSE(findLine(R::evaluate(R::prepare(in), t), RateLimitKind::appUsage));
  // Taken literally, a window of a quarter hour would have ended long before the report's age of
  // 59 minutes. The line appears because shorter windows are raised to one hour. This budget
  // belongs to the account, so its text leaves out the other account's planned post, which is
  // still in the input.
  in.quotas->at(0) = R::Quota{"meta_account_usage", 90, 100, 0.25, plus(-59min), {}, {}};
  line = *findLine(R::evaluate(R::prepare(in), t), RateLimitKind::appUsage);
  EXPECT_EQ(line.scope, RateLimitScope::account);
  EXPECT_EQ(line.message,
            "Meta hourly call limit for this account was at 90% at 2026-03-02 08:01 UTC. This "
            "carousel needs about 7 calls (3 containers).");
}

// ---- Checks and suggested times ----

TEST(RateLimitCheck, TargetAtPastTimeIsCheckedAtNow) {
  auto in = baseInput();
  // A proposed time in the past is replaced by now, and the result carries the replaced time. A
  // caller that reads check.at therefore gets the time that was checked, not the one it asked for.
  in.at = plus(-1h);
  const auto check = R::checkTarget(in);
  EXPECT_EQ(check.at, kNow);
  EXPECT_EQ(check.checkedAt, kNow);
  EXPECT_EQ(check.level, RateCheckLevel::ok);
  EXPECT_FALSE(check.message || check.suggestedTime || check.otherApps);
}

TEST(RateLimitCheck, CandidatesWithoutLoadAreTheHours) {
  const auto p = R::prepare(baseInput());
  // The odd 123 ms show that the hourly candidates are counted from t and not from full clock
  // hours.
  const double t = static_cast<double>(kNow.ms) + 123;
  const auto c = R::candidates(p, t);
  // t itself plus one candidate per hour for 7 days: 1 + 7 * 24 = 169. The end of the seven days
  // is included.
  ASSERT_EQ(c.size(), 169u);
  EXPECT_EQ(c.front(), t);
  EXPECT_EQ(c[1], t + R::ms(1h));
  EXPECT_EQ(c.back(), t + R::ms(std::chrono::days(7)));
}

TEST(RateLimitCheck, CandidateSources) {
  auto in = baseInput();
  in.blocks = std::vector<R::Block>{{RateLimitScope::account, "a", plus(10min), "Busy"}};
  in.writes = std::vector<Timestamp>{plus(-(23h + 30min))};
  // A counter without reset adds its own window end; one from 8 days ago adds
  // nothing of its own, only its own-load candidates.
  in.quotas = std::vector<R::Quota>{{"q1", 1, 10, 2, plus(-1h), {}, {}},
                                    {"q2", 1, 10, 24, plus(-192h), {}, {}}};
  const double t = static_cast<double>(kNow.ms);
  const auto c = R::candidates(R::prepare(in), t);
  // Exact comparison of doubles is sound here: whole milliseconds of this size are represented
  // exactly, so equal times are equal numbers.
  auto has = [&](std::chrono::milliseconds offset) {
    return std::find(c.begin(), c.end(), t + R::ms(offset)) != c.end();
  };
  EXPECT_TRUE(has(11min));                        // block end + 1 min
  EXPECT_TRUE(has(31min));                        // write leaves 24 h + 1 min
  EXPECT_TRUE(has(1h + 1min));                    // q1 report leaves its window
  EXPECT_FALSE(has(-192h + 24h + 1min));          // q2: out of range
  EXPECT_FALSE(has(-(23h + 30min) + 2h + 1min));  // q1 on the write: past
  EXPECT_TRUE(std::is_sorted(c.begin(), c.end()));
  EXPECT_EQ(std::adjacent_find(c.begin(), c.end()), c.end());
  // The start, the three extra times at +11 min, +31 min and +61 min, and 168 hours. The window of
  // q2 is 24 hours as well, so the write gives the same +31 min for it; a time that comes from two
  // sources must appear once.
  EXPECT_EQ(c.size(), 1u + 3 + 168);
}

TEST(RateLimitCheck, BlockSuggestionIsRaisedToTheWholeMinute) {
  auto in = baseInput();
  in.now = plus(15s);  // 09:00:15
  in.blocks = std::vector<R::Block>{{RateLimitScope::app, "a", plus(10min + 15s), "Busy"}};
  const auto check = R::checkTarget(in);
  EXPECT_EQ(check.level, RateCheckLevel::blocked);
  EXPECT_EQ(check.suggestedTime, plus(12min));  // 09:11:15 raised to 09:12
  EXPECT_EQ(check.message, "Busy: the developer app is paused until 2026-03-02 09:10 UTC.");
}

TEST(RateLimitCheck, MinimumGapSuggestsOneSecondPastTheNeighbour) {
  auto in = baseInput();
  in.caps.minSecondsBetweenWrites = 300;
  in.planned = std::vector<R::Planned>{{plus(2min + 30s), {}}};
  const auto check = R::checkTarget(in);
  EXPECT_EQ(check.level, RateCheckLevel::warn);
  // 09:02:30 + 5 min + 1 s = 09:07:31, raised to 09:08.
  EXPECT_EQ(check.suggestedTime, plus(8min));
  // The neighbour is 2.5 minutes ahead and needs 5 minutes after it, so this post may slip by 7.5
  // minutes, shown as 8. In the earlier test the neighbour lay in the past, and the gap itself was
  // the longest delay.
  EXPECT_EQ(check.message,
            "another post on this account is within 5 minutes, so this one may go out up to 8 "
            "minutes later.");
}

TEST(RateLimitCheck, NoPassingTimeWithinTheWeek) {
  auto in = baseInput();
  // The pause lasts 8 days, one day longer than the search looks ahead, so no candidate can pass.
  // The missing suggestion means "not within a week", not "never".
  in.blocks = std::vector<R::Block>{{RateLimitScope::network, "n", plus(192h), "Down"}};
  const auto check = R::checkTarget(in);
  EXPECT_EQ(check.level, RateCheckLevel::blocked);
  EXPECT_FALSE(check.suggestedTime);
  const auto post = R::checkPost({{"Bluesky @me", in}});
  EXPECT_FALSE(post.suggestedTime);
  EXPECT_EQ(post.message,
            "Bluesky @me: Down: the whole network is paused until 2026-03-10 09:00 UTC.");
}

TEST(RateLimitCheck, OtherAppsWithRoomAreNamed) {
  auto in = baseInput(Network::x);
  // 17 units were reported an hour ago, and this post makes 18 of 17, so the app counter blocks.
  // The account counter stays at 2 of 17, which leaves the developer app as the one obstacle and
  // makes another app worth naming.
  in.quotas = std::vector<R::Quota>{{"x_app_24h", 17, 17, 24, plus(-1h), {}, {}},
                                    {"x_user_24h", 1, 17, 24, plus(-1h), {}, {}}};
  // With 16 reported, this post would bring the app to 17 of 17. That is not over the limit, but
  // it is a warning, and an app that would warn is not offered as having room.
  R::OtherApp full{"X app …111111",
                   {},
                   std::vector<R::Quota>{{"x_app_24h", 16, 17, 24, plus(-1h), {}, {}}},
                   {},
                   {}};
  // Nothing is known about this app, so the assumed tier applies to it: 1 of 17 is far from a
  // warning, and it counts as having room.
  R::OtherApp roomy{"X app …222222", {}, {}, {}, {}};
  // A block on the alternative app rules it out, whatever its counters would say.
  R::OtherApp paused{"X app …333333",
                     std::vector<R::Block>{{RateLimitScope::app, "x:3", plus(1h), "Paused"}},
                     {},
                     {},
                     {}};
  // 2 reported units and this post make 3 of 17, so this one is offered too.
  R::OtherApp quiet{"X app …444444",
                    {},
                    std::vector<R::Quota>{{"x_app_24h", 2, 17, 24, plus(-1h), {}, {}}},
                    {},
                    {}};
  in.otherApps = std::vector<R::OtherApp>{full, roomy, paused, quiet};
  auto check = R::checkTarget(in);
  EXPECT_EQ(check.level, RateCheckLevel::blocked);
  ASSERT_TRUE(check.otherApps);
  // The names keep the order of the input, and the message lists them in the same order.
  EXPECT_EQ(*check.otherApps, (std::vector<std::string>{"X app …222222", "X app …444444"}));
  EXPECT_EQ(check.message,
            "may go over the X 24-hour post limit for the developer app: about 18 of 17 in 24 "
            "hours at this time. Your other developer apps X app …222222, X app …444444 have "
            "room: connect this account there to use it.");

  in.otherApps = std::vector<R::OtherApp>{full, quiet};
  check = R::checkTarget(in);
  EXPECT_EQ(check.message,
            "may go over the X 24-hour post limit for the developer app: about 18 of 17 in 24 "
            "hours at this time. Your other developer app X app …444444 has room: connect this "
            "account there to use it.");

  // Without an app line above ok, other apps are not tried.
  in.quotas->at(0).used = 1;
  check = R::checkTarget(in);
  EXPECT_FALSE(check.otherApps);
  EXPECT_FALSE(check.message);
}

TEST(RateLimitCheck, PostWithOnlyWarningsGetsNoSuggestion) {
  auto in = baseInput();
  in.caps.postsPerDay = 2;
  // One write and this post reach the cap of 2. That warns but still passes, and a time that
  // passes needs no replacement.
  in.writes = std::vector<Timestamp>{plus(-1h)};
  const auto post = R::checkPost({{"Bluesky @a", in}, {"Bluesky @b", baseInput()}});
  EXPECT_EQ(post.level, RateCheckLevel::warn);
  EXPECT_FALSE(post.suggestedTime);
  EXPECT_EQ(post.message, "Bluesky @a: 2 of our cap of 2 posts in 24 hours for this account.");
  ASSERT_EQ(post.checks.size(), 2u);
  // A target without findings keeps its place in the list of checks, so checks and targets can be
  // matched by index. It adds nothing to the merged message.
  EXPECT_TRUE(post.checks[1].limits.empty());
}

TEST(RateLimitCheck, EmptyPostIsOk) {
  const auto post = R::checkPost({});
  EXPECT_EQ(post.level, RateCheckLevel::ok);
  EXPECT_TRUE(post.checks.empty());
  EXPECT_FALSE(post.suggestedTime || post.message);
}

TEST(RateLimitCheck, PostWideSearchMovesToTheLatestSuggestion) {
  // Target A is paused until 09:59 (own suggestion 10:00), target B until
  // 10:59 (suggestion 11:00): both are checked again at 11:00 and pass.
  auto a = baseInput();
  a.blocks = std::vector<R::Block>{{RateLimitScope::account, "a", plus(59min), "Busy"}};
  auto b = baseInput();
  b.blocks = std::vector<R::Block>{{RateLimitScope::account, "b", plus(1h + 59min), "Busy"}};
  auto ra = R::checkTarget(a), rb = R::checkTarget(b);
  EXPECT_EQ(ra.suggestedTime, plus(1h));
  EXPECT_EQ(rb.suggestedTime, plus(2h));
  auto post = R::checkPost({{"A", a}, {"B", b}});
  EXPECT_EQ(post.suggestedTime, plus(2h));

  // A also keeps an hour clear around a post planned at 11:30: 10:00 is still
  // fine for A alone, but at 11:00 it fails with its own suggestion 12:31, and
  // both are checked again there.
  a.caps.minSecondsBetweenWrites = 3600;
  // At 10:00 this post is 90 minutes away and leaves the hour clear; at 11:00 it is only 30
  // minutes away.
  a.planned = std::vector<R::Planned>{{plus(2h + 30min), {}}};
  EXPECT_EQ(R::checkTarget(a).suggestedTime, plus(1h));
  post = R::checkPost({{"A", a}, {"B", b}});
  // 12:30 is exactly one gap after the planned post; one second past it, raised to the whole
  // minute, is 12:31. The pause of B is long over by then, so the second round settles on this
  // time for both.
  EXPECT_EQ(post.suggestedTime, plus(3h + 31min));
  // The checks are those made at the requested time.
  EXPECT_EQ(post.checks[0].at, kNow);
  EXPECT_EQ(post, testing::RateLimitReference::checkPost({{"A", a}, {"B", b}}));
}

// ---- The fast estimator against the step-by-step reference ----

class HistoryGenerator {
 public:
  // One generator serves a whole test, and each draw moves the engine on. Adding, removing or
  // reordering a draw changes all later histories of that seed, and with them the outcome counts
  // that the tests demand.
  explicit HistoryGenerator(uint64_t seed) : rng_(seed) {}

  // Optional parts are left out with some probability, and lists that are present may have zero
  // entries, so both absent and empty lists occur. The two have to behave alike.
  R::Input input(Timestamp now) {
    R::Input in;
    in.now = now;
    static const Network networks[] = {Network::x,      Network::instagram, Network::threads,
                                       Network::tiktok, Network::facebook,  Network::bluesky};
    in.network = networks[pick(6)];
    // Starts two hours before now, so that some requested times lie in the past and have to be
    // raised.
    if (chance(0.7)) in.at = offset(now, -2h, 72h);
    in.caps.postsPerDay = chance(0.25) ? 0 : 1 + pick(12);
    static const int64_t gaps[] = {0, 0, 60, 300, 1800, 3600, 7200, 45};
    in.caps.minSecondsBetweenWrites = gaps[pick(8)];
    if (chance(0.6)) in.replies = pick(4);
    if (chance(0.6)) in.mediaCount = pick(5);
    if (chance(0.5)) in.hasVideo = chance(0.4);
    // Reaches back 36 hours, further than a daily window, so that some writes have already left it
    // and others leave it during the search.
    if (chance(0.9)) in.writes = times(now, pick(30), -36h, 0ms);
    if (chance(0.8)) in.planned = planned(now, pick(14));
    if (chance(0.5)) in.appWrites = times(now, pick(12), -30h, 0ms);
    if (chance(0.5)) in.appPlanned = planned(now, pick(8));
    if (chance(0.5)) in.blocks = blocks(now, pick(3));
    if (chance(0.8)) in.quotas = quotas(now, pick(5));
    if (chance(0.4)) {
      std::vector<R::OtherApp> apps;
      for (int i = 0, n = 1 + pick(3); i < n; ++i) {
        R::OtherApp o;
        o.label = "app " + std::to_string(i);
        if (chance(0.4)) o.blocks = blocks(now, pick(2));
        if (chance(0.6)) o.quotas = quotas(now, pick(3));
        if (chance(0.5)) o.appPlanned = planned(now, pick(6));
        if (chance(0.5)) o.appWrites = times(now, pick(6), -30h, 0ms);
        apps.push_back(std::move(o));
      }
      in.otherApps = std::move(apps);
    }
    return in;
  }

  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
  // Gives 0 to n - 1. n must be at least 1, since the distribution needs an upper bound that is
  // not below its lower one.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

 private:
  // Times land on whole quarter hours half of the time, so that window edges,
  // gaps and candidates often coincide exactly.
  Timestamp offset(Timestamp now, std::chrono::milliseconds lo, std::chrono::milliseconds hi) {
    auto d = std::chrono::milliseconds(
        std::uniform_int_distribution<int64_t>(lo.count(), hi.count())(rng_));
    // Integer division cuts toward zero, so an offset moves toward now: -20 minutes becomes -15.
    // The ranges used here all contain zero, so a rounded offset stays within its range.
    if (chance(0.5)) d = d / 15min * 15min;
    return now + d;
  }
  std::vector<Timestamp> times(Timestamp now, int n, std::chrono::milliseconds lo,
                               std::chrono::milliseconds hi) {
    std::vector<Timestamp> out;
    // About one entry in ten repeats the one before it. Equal times test the order of ties and the
    // counting of duplicates.
    for (int i = 0; i < n; ++i)
      out.push_back(chance(0.1) && !out.empty() ? out.back() : offset(now, lo, hi));
    return out;
  }
  std::vector<R::Planned> planned(Timestamp now, int n) {
    std::vector<R::Planned> out;
    for (int i = 0; i < n; ++i) {
      // Entries from the last two hours have to be raised to now. The far end is 8 days, a day
      // beyond the search, because the daily cap also looks at posts up to 24 hours after a
      // candidate.
      R::Planned p{offset(now, -2h, 192h), std::nullopt};
      if (chance(0.4)) p.replies = pick(4);
      out.push_back(p);
    }
    return out;
  }
  std::vector<R::Block> blocks(Timestamp now, int n) {
    static const RateLimitScope scopes[] = {RateLimitScope::account, RateLimitScope::app,
                                            RateLimitScope::network};
    std::vector<R::Block> out;
    // One block in ten may last up to 9 days instead of one. Some of these outlast the whole
    // search and produce targets without a passing time.
    for (int i = 0; i < n; ++i)
      out.push_back(R::Block{scopes[pick(3)], "k", offset(now, -1h, chance(0.1) ? 216h : 24h),
                             "Reason " + std::to_string(i)});
    return out;
  }
  std::vector<R::Quota> quotas(Timestamp now, int n) {
    static const char* names[] = {"instagram_posts", "threads_posts",      "threads_replies",
                                  "x_user_24h",      "x_app_24h",          "tiktok_posts",
                                  "meta_app_usage",  "meta_account_usage", "custom_writes"};
    // Half an hour lies below the one-hour minimum of the call budgets, and 48 hours goes beyond
    // the daily window.
    static const double windows[] = {24, 24, 1, 2, 0.5, 48};
    std::vector<R::Quota> out;
    for (int i = 0; i < n; ++i) {
      R::Quota q;
      // Names are drawn without regard to the network, and the same name may come twice in one
      // list. The estimator has to treat both the way the reference does.
      q.name = names[pick(9)];
      q.limit = chance(0.05) ? 0 : 1 + pick(25);
      q.used = pick(30) + (chance(0.2) ? 0.5 : 0);
      q.windowHours = windows[pick(6)];
      // Up to 9 days old, so many reports are older than their own window. Resets may fall before
      // or after now, which covers both ways of counting.
      q.at = offset(now, -216h, 0ms);
      if (chance(0.3)) q.resetAt = offset(now, -24h, 48h);
      if (chance(0.2)) q.assumed = chance(0.5);
      out.push_back(std::move(q));
    }
    return out;
  }

  // The standard fixes the numbers of this engine but not how the distributions use them. A seed
  // therefore repeats a run with the same standard library, while another library may produce
  // other histories.
  std::mt19937_64 rng_;
};

TEST(RateLimitReferenceMatch, RandomHistoriesGiveIdenticalVerdicts) {
  HistoryGenerator gen(20260302);
  // Two estimators that found nothing at all would also agree. These counts, checked after the
  // loop, prove that the histories contain suggestions, blocked posts, unsolved cases and usable
  // other apps.
  int suggested = 0, unsolved = 0, postSuggested = 0, withOtherApps = 0, blocked = 0;
  for (int round = 0; round < 400; ++round) {
    // Moves now by whole seconds within the hour, and half of the time by up to 999 ms more, so
    // that the raising of candidates to whole minutes has something to do.
    const int64_t shift = int64_t{gen.pick(3600)} * 1000 + (gen.chance(0.5) ? gen.pick(1000) : 0);
    const Timestamp now = kNow + std::chrono::milliseconds(shift);
    std::vector<R::PostTarget> targets;
    for (int i = 0, n = 1 + gen.pick(3); i < n; ++i)
      targets.push_back({"Target " + std::to_string(i), gen.input(now)});
    // Targets of one post share the requested time.
    for (auto& target : targets) target.input.at = targets[0].input.at;

    const auto fast = R::checkPost(targets);
    const auto slow = testing::RateLimitReference::checkPost(targets);
    ASSERT_EQ(fast, slow) << "round " << round << "\n" << JSONCoding::encode(targets[0].input);

    for (const auto& target : targets) {
      // The whole verdict has been compared already. These steps also compare loads, candidates
      // and lines that the verdict may not show, such as a wrong candidate that was never reached.
      const auto p = R::prepare(target.input);
      const auto refP = testing::RateLimitReference::prepare(target.input);
      ASSERT_EQ(p.own, refP.own);
      ASSERT_EQ(p.app, refP.app);
      const double t = std::max(p.now, target.input.at ? R::ms(*target.input.at) : p.now);
      ASSERT_EQ(R::candidates(p, t), testing::RateLimitReference::candidates(refP, t)) << round;
      for (int k = 0; k < 5; ++k) {
        // Quarter-hour steps up to 47 h 45 min after t. Half of the generated loads lie on quarter
        // hours from now, so when t does too, probes meet window edges exactly.
        const double probe = t + gen.pick(8 * 24) * R::ms(15min);
        ASSERT_EQ(R::evaluate(p, probe), testing::RateLimitReference::evaluate(refP, probe))
            << round;
      }
    }
    for (const auto& c : fast.checks) {
      if (c.suggestedTime) ++suggested;
      if (c.level == RateCheckLevel::blocked) ++blocked;
      // Counts targets that fail at the requested time and get no other time. Minimum-gap warnings
      // are included, since passes() rejects them as well.
      if (!R::passes(c.limits) && !c.suggestedTime) ++unsolved;
      if (c.otherApps) ++withOtherApps;
    }
    if (fast.suggestedTime) ++postSuggested;
  }
  // The histories reach every kind of outcome.
  EXPECT_GT(suggested, 50);
  EXPECT_GT(unsolved, 5);
  EXPECT_GT(postSuggested, 30);
  EXPECT_GT(withOtherApps, 5);
  EXPECT_GT(blocked, 50);
}

// The same random histories with the planned lists handed over as kept loads
// (in time order, read in place) give the reference's verdicts too, including
// recorded writes after now, which a clock set back leaves.
TEST(RateLimitReferenceMatch, KeptLoadsGiveTheVerdictsOfTheirLists) {
  HistoryGenerator gen(20261218);
  int suggested = 0, blocked = 0;
  for (int round = 0; round < 400; ++round) {
    const Timestamp now = kNow + std::chrono::milliseconds(int64_t{gen.pick(3600)} * 1000);
    std::vector<R::PostTarget> lists;
    for (int i = 0, n = 1 + gen.pick(3); i < n; ++i)
      lists.push_back({"Target " + std::to_string(i), gen.input(now)});
    for (auto& target : lists) {
      target.input.at = lists[0].input.at;
      if (gen.chance(0.1) && target.input.writes) target.input.writes->push_back(now + 1h);
    }
    std::vector<R::PostTarget> kept = lists;
    // Moves a planned list out of an input and into a kept load. The entries have to be read
    // before the reset, and the reset is needed because a kept load stands in place of its list,
    // which is then left absent. An absent list gives an empty load here, not a null pointer.
    const auto keep = [](std::optional<std::vector<R::Planned>>& list) {
      std::vector<R::PlannedLoad::Entry> entries;
      if (list)
        for (const R::Planned& p : *list) entries.push_back(R::PlannedLoad::entryOf(p));
      list.reset();
      return std::make_shared<const R::PlannedLoad>(R::PlannedLoad::of(std::move(entries)));
    };
    for (auto& target : kept) {
      target.ownPlanned = keep(target.input.planned);
      target.appPlanned = keep(target.input.appPlanned);
    }
    const auto result = R::checkPost(kept);
    // The reference gets the plain lists, not the kept loads, so an error in building a load
    // cannot appear on both sides and cancel out.
    ASSERT_EQ(result, testing::RateLimitReference::checkPost(lists))
        << "round " << round << "\n"
        << JSONCoding::encode(lists[0].input);
    for (const auto& c : result.checks) {
      if (c.suggestedTime) ++suggested;
      if (c.level == RateCheckLevel::blocked) ++blocked;
    }
  }
  EXPECT_GT(suggested, 50);
  EXPECT_GT(blocked, 50);
}

// The earliest passing time sits exactly where a rule lets go: the search
// must not leap past it.
TEST(RateLimitSearch, LeapsStopWhereARuleLetsGo) {
  struct Case {
    const char* name;
    R::Input input;
    std::optional<Timestamp> expected;
  };
  auto gap = baseInput();
  // From +5 min the hourly candidates begin at +65 min, only 25 minutes before the second post.
  // The end of the first gap gives +60 min and 1 s, raised to +61, which also fails. Only the
  // candidate of the write reaches +60 min, so leaping past it would lose the time.
  gap.at = plus(5min);
  gap.caps.minSecondsBetweenWrites = 1800;
  // Posts 60 minutes apart leave the minute between them free; a write 24 h
  // and 1 min before it makes that minute a candidate.
  gap.planned = std::vector<R::Planned>{{plus(30min), {}}, {plus(90min), {}}};
  gap.writes = std::vector<Timestamp>{plus(-23h - 1min)};
  auto cap = baseInput();
  cap.caps.postsPerDay = 2;
  // With this post the day holds 3 of 2. At +1h the write from -23h is exactly 24 hours old and
  // out of the window, leaving 2 of 2, which passes. Waiting for the extra minute after it leaves
  // would be later than necessary.
  cap.writes = std::vector<Timestamp>{plus(-23h), plus(-22h - 30min)};
  auto quota = baseInput();
  quota.writes = cap.writes;
  // The report is 48 hours old and says nothing about the present window, so the two own writes
  // decide. At +1h one of them has left: 1 + 1 = 2 of 2.
  quota.quotas = std::vector<R::Quota>{{"custom_writes", 0, 2, 24, plus(-48h), {}, {}}};
  auto reset = quota;
  // The 2 reported units hold until the reset, so +1h and +2h still fail with 3 of 2. One minute
  // after the reset at +150 min the count restarts with this post alone.
  reset.quotas = std::vector<R::Quota>{{"custom_writes", 2, 2, 24, plus(-1h), plus(150min), {}}};
  const std::vector<Case> cases{
      {"touching gaps", gap, plus(60min)},
      {"daily cap: the oldest write leaves the 24 hours", cap, plus(1h)},
      {"counter: the oldest write leaves its window", quota, plus(1h)},
      {"reported counter: its reset", reset, plus(151min)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto check = R::checkTarget(c.input);
    // First makes sure that the requested time really fails. A passing time gets no suggestion,
    // and the case would then say nothing about the search.
    EXPECT_TRUE(check.level == RateCheckLevel::blocked || !R::passes(check.limits));
    EXPECT_EQ(check.suggestedTime, c.expected);
    EXPECT_EQ(check, R::checkTarget(c.input, R::Search::everyCandidate));
  }
}

// Busy histories, where the search has to go far: the leaping search finds
// the time the plain walk over every candidate finds, for whole posts, for
// single targets probed at many times and with the planned parts as kept loads.
TEST(RateLimitSearch, LeapingSearchFindsTheTimesOfThePlainWalkOnBusyHistories) {
  struct Shape {
    const char* name;
    int writes;                 // over the last 30 hours
    int planned;                // over the next 8 days (some in the past, raised to now)
    int capLo, capHi;           // posts per day, 0 for none
    std::vector<int64_t> gaps;  // minimum seconds between writes, one picked
    bool quarterHours;          // times on whole quarter hours, so many coincide
    bool heavyQuotas;           // counters near their limits, with replies
  };
  // The numbers are chosen so that the rules hold for long stretches. 350 posts over about 8 days
  // are some 43 a day against caps of 20 to 50, and 450 posts stand about 26 minutes apart, while
  // a gap of 1800 seconds needs a full hour clear. The shapes on quarter hours aim at ties and
  // exact edges instead.
  const std::vector<Shape> shapes{
      {"daily cap under a dense week", 80, 350, 20, 50, {0}, false, false},
      {"minimum gap among dense planned posts",
       10,
       450,
       0,
       0,
       {300, 600, 1000, 1800},
       false,
       false},
      {"minimum gap, posts on quarter hours", 10, 350, 0, 0, {450, 900, 1800}, true, false},
      {"gap and cap together on quarter hours", 40, 300, 15, 40, {600, 1800, 3600}, true, false},
      {"counters with replies near their limits", 60, 250, 0, 0, {0}, false, true},
      {"everything at once", 80, 400, 10, 45, {0, 300, 1800}, true, true},
  };
  HistoryGenerator gen(20261219);
  std::mt19937_64 rng(77);
  // Both bounds are included, so an index drawn with it has to end at size - 1.
  const auto uniform = [&](int64_t lo, int64_t hi) {
    return std::uniform_int_distribution<int64_t>(lo, hi)(rng);
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    int suggestedFar = 0, unsolved = 0, blocked = 0;
    for (int round = 0; round < 16; ++round) {
      // On quarter hours, now falls on a whole minute too, so that rounded
      // candidates meet window edges exactly.
      const Timestamp now =
          kNow + std::chrono::milliseconds(shape.quarterHours ? uniform(0, 59) * 60'000
                                                              : uniform(0, 3'600'000));
      // 900,000 ms are a quarter of an hour. As in the generator, the cut goes toward zero and
      // moves a time closer to now.
      const auto time = [&](int64_t loMs, int64_t hiMs) {
        int64_t d = uniform(loMs, hiMs);
        if (shape.quarterHours) d = d / 900'000 * 900'000;
        return now + std::chrono::milliseconds(d);
      };
      std::vector<R::PostTarget> targets;
      for (int i = 0, n = 1 + gen.pick(2); i < n; ++i) {
        // Blocks, counters, the app's load and the media stay as generated. The time, caps, writes
        // and planned posts are then replaced to fit the shape.
        R::Input in = gen.input(now);
        in.at = time(0, 48 * 3'600'000);
        in.caps.postsPerDay = shape.capHi ? uniform(shape.capLo, shape.capHi) : 0;
        in.caps.minSecondsBetweenWrites = shape.gaps[uniform(0, int64_t(shape.gaps.size()) - 1)];
        std::vector<Timestamp> writes;
        for (int k = 0; k < shape.writes; ++k) writes.push_back(time(-30 * 3'600'000, 0));
        in.writes = std::move(writes);
        std::vector<R::Planned> planned;
        for (int k = 0; k < shape.planned; ++k) {
          R::Planned p{time(-2 * 3'600'000, 192 * 3'600'000), std::nullopt};
          if (shape.heavyQuotas && gen.chance(0.5)) p.replies = gen.pick(3);
          planned.push_back(p);
        }
        in.planned = std::move(planned);
        if (shape.heavyQuotas) {
          // The heavy counters are added to the generated ones, so a name can occur twice with
          // different limits, windows and reset times.
          std::vector<R::Quota> quotas = in.quotas.value_or(std::vector<R::Quota>{});
          for (const char* name : {"threads_posts", "threads_replies", "x_user_24h", "custom"}) {
            R::Quota q;
            q.name = name;
            q.limit = static_cast<double>(uniform(30, 80));
            q.used = static_cast<double>(uniform(0, 30));
            q.windowHours = gen.chance(0.5) ? 24 : 6;
            q.at = now - std::chrono::milliseconds(uniform(0, 40 * 3'600'000));
            if (gen.chance(0.3)) q.resetAt = time(-3'600'000, 30 * 3'600'000);
            quotas.push_back(q);
          }
          in.quotas = std::move(quotas);
        }
        targets.push_back({"Target " + std::to_string(i), std::move(in)});
      }
      // A post goes out at one time, so the time of the first target replaces the others.
      for (auto& target : targets) target.input.at = targets[0].input.at;

      const auto walked = R::checkPost(targets, R::Search::everyCandidate);
      ASSERT_EQ(R::checkPost(targets), walked) << "round " << round << "\n"
                                               << JSONCoding::encode(targets[0].input);
      // The verdicts alone are the same, only without times.
      auto bare = walked;
      bare.suggestedTime.reset();
      for (auto& c : bare.checks) c.suggestedTime.reset();
      ASSERT_EQ(R::checkPost(targets, R::Search::none), bare) << round;

      for (const auto& target : targets) {
        const auto p = R::prepare(target.input);
        for (int k = 0; k < 4; ++k) {
          // Any minute of the coming seven days plus up to 59,999 ms. Most probes therefore lie
          // between whole minutes, and the search has to start correctly from such times too.
          const double probe = p.now + static_cast<double>(uniform(0, 7 * 24 * 60)) * R::ms(1min) +
                               static_cast<double>(uniform(0, 59'999));
          ASSERT_EQ(R::suggestedTime(p, probe),
                    R::suggestedTime(p, probe, R::Search::everyCandidate))
              << "round " << round << " probe " << probe;
        }
      }
      // Planned parts handed over as kept loads, read in place.
      std::vector<R::PostTarget> kept = targets;
      // Only the account's own list becomes a kept load; the app's planned posts stay a list. This
      // covers a target that uses both forms at once. The list can be read without a test because
      // it was set for every target above.
      for (auto& target : kept) {
        std::vector<R::PlannedLoad::Entry> entries;
        for (const R::Planned& p : *target.input.planned)
          entries.push_back(R::PlannedLoad::entryOf(p));
        target.input.planned.reset();
        target.ownPlanned =
            std::make_shared<const R::PlannedLoad>(R::PlannedLoad::of(std::move(entries)));
      }
      ASSERT_EQ(R::checkPost(kept), walked) << round;

      for (const auto& c : walked.checks) {
        if (c.level == RateCheckLevel::blocked) ++blocked;
        // A suggestion more than 6 hours away means that the search had to get past several
        // candidates, which is where leaping could go wrong.
        if (c.suggestedTime && R::ms(*c.suggestedTime) - R::ms(c.at) > R::ms(6h)) ++suggestedFar;
        if (!R::passes(c.limits) && !c.suggestedTime) ++unsolved;
      }
    }
    // Each shape holds posts back, some far, some for the whole week.
    EXPECT_GT(blocked, 5);
    // Far suggestions and unsolved targets are added together because either one proves a long
    // search. A shape may lean to one of them.
    EXPECT_GT(suggestedFar + unsolved, 3);
  }
}

TEST(RateLimitLoads, KeptLoadsChangeInOnePassAndReadBackAsPlannedWrites) {
  using Entry = R::PlannedLoad::Entry;
  const double none = -std::numeric_limits<double>::infinity();
  const auto load = [](std::vector<Entry> entries) { return R::PlannedLoad::of(entries); };
  struct Case {
    const char* name;
    std::vector<Entry> start;
    std::vector<Entry> removed;
    std::vector<Entry> added;
    std::vector<Entry> expected;
  };
  // An entry is removed only if both time and replies match, and only once per request: {2, 1}
  // leaves {2, 0} in place, and removing one {2, 0} keeps its twin.
  const std::vector<Case> cases{
      {"added in order",
       {{1, 0}, {5, 0}},
       {},
       {{3, 2}, {0, 0}, {9, 1}},
       {{0, 0}, {1, 0}, {3, 2}, {5, 0}, {9, 1}}},
      {"one of two equal entries leaves", {{2, 0}, {2, 0}, {4, 1}}, {{2, 0}}, {}, {{2, 0}, {4, 1}}},
      {"a missing entry removes nothing", {{2, 0}}, {{2, 1}, {3, 0}}, {}, {{2, 0}}},
      {"moved: out and in again",
       {{1, 0}, {2, 3}, {8, 0}},
       {{2, 3}},
       {{7, 3}},
       {{1, 0}, {7, 3}, {8, 0}}},
      {"same time, ordered by replies", {{5, 2}}, {}, {{5, 0}, {5, 1}}, {{5, 0}, {5, 1}, {5, 2}}},
      {"untimed first", {{1, 0}}, {}, {{none, 1}}, {{none, 1}, {1, 0}}},
      {"everything leaves", {{1, 0}, {2, 0}}, {{2, 0}, {1, 0}}, {}, {}},
      {"the last entry with replies leaves", {{1, 0}, {2, 3}}, {{2, 3}}, {}, {{1, 0}}},
      {"the first with replies joins late",
       {{1, 0}, {2, 0}},
       {},
       {{9, 4}},
       {{1, 0}, {2, 0}, {9, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const R::PlannedLoad changed = load(c.start).changed(c.removed, c.added);
    // Compares the four arrays and not just the entries. When the last entry with replies leaves,
    // the replies array has to become empty again, just as in a load built from the remaining
    // entries; zeros left behind would make equal loads differ.
    EXPECT_EQ(changed, load(c.expected));
    ASSERT_EQ(changed.size(), c.expected.size());
    for (size_t i = 0; i < changed.size(); ++i) {
      EXPECT_EQ(changed.t[i], c.expected[i].t) << i;
      EXPECT_EQ(changed.repliesAt(i), c.expected[i].replies) << i;
    }
    double replies = 0;
    for (const Entry& e : c.expected) replies += e.replies;
    // The last prefix is the sum of all replies. Reading it requires at least one element even in
    // an empty load, as in the case where everything leaves: the prefix array then still holds its
    // leading 0.
    EXPECT_EQ(changed.replyPrefix.back(), replies);
  }

  const R::PlannedLoad a = load({{1, 0}, {4, 2}});
  const R::PlannedLoad b = load({{none, 0}, {4, 1}, {9, 0}});
  // Both loads have an entry at 4. The one with 1 reply comes first although it belongs to the
  // second load, so the order depends on the entries and not on which load they came from.
  EXPECT_EQ(R::PlannedLoad::merged({&a, &b}), load({{none, 0}, {1, 0}, {4, 1}, {4, 2}, {9, 0}}));

  // Read back for a check at now: earlier and untimed writes are planned now.
  const Timestamp now{1000};
  // Given out of order, with one entry lacking a time. The untimed entry and the one at 10 both
  // read back as 1000, the moment of the check, while 5000 stays. A count of zero replies reads
  // back as absent.
  const R::PlannedLoad mixed = R::PlannedLoad::of(
      {R::PlannedLoad::entryOf(Timestamp{5000}, 2), R::PlannedLoad::entryOf(std::nullopt, {}),
       R::PlannedLoad::entryOf(Timestamp{10}, std::nullopt)});
  EXPECT_EQ(
      mixed.planned(now),
      (std::vector<R::Planned>{{now, std::nullopt}, {now, std::nullopt}, {Timestamp{5000}, 2}}));
}

}  // namespace
}  // namespace larkwell
