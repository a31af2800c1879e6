/*
 * Checks the inspector's text and layout rules, which turn plain post, target, account and
 * rate-check values into lines, titles and control lists, so no widget is built here. Inputs come
 * from postTarget and postWith and are then altered field by field, which leaves each case showing
 * what matters to it. The larger tests run a table of named cases through one loop, followed by
 * single checks that change one input at a time. Wording is mostly compared whole, so a changed
 * text in the rules has to be changed here too.
 */
#include "app/inspector/inspector_rules.h"

#include <gtest/gtest.h>

#include "app/ui/format.h"
#include "app/ui/ui_test_support.h"
#include "core/contract/contract_test_support.h"

namespace larkwell {
namespace {

using testing::postTarget;
using testing::postWith;
using Kind = TargetRowLine::Kind;

// Tuesday 3 March 2026, 15:05 in New York.
constexpr Timestamp kAt = Timestamp::fromMillis(1772568300000);

// googletest builds a new fixture object for each test, so the locale and time zone are set before
// the body runs and last until it ends. Expected texts such as "63,206" and "3:05 PM" depend on
// them; without the pin they would follow the machine's settings.
class InspectorRules : public ::testing::Test {
  testing::ScopedFormatLocale locale_{"en_US", "America/New_York"};
};

// Fields other than these two keep their defaults. The handle goes in without its sign: "maker"
// here is expected back as "@maker", so the rules add it.
Account accountWith(std::string id, std::string handle) {
  Account a;
  a.id = std::move(id);
  a.handle = std::move(handle);
  return a;
}

// Returns a copy of the first line of that kind, or nullopt if there is none. The empty result is
// what lets a test state that a line must be absent, with EXPECT_FALSE on the optional itself.
std::optional<TargetRowLine> line(const std::vector<TargetRowLine>& lines, Kind kind) {
  for (const auto& l : lines)
    if (l.kind == kind) return l;
  return std::nullopt;
}

// Mode and audience together pick the TikTok wording: draft mode speaks of the inbox, publish mode
// of a direct post, and a friends audience adds that there is no public link.
TargetOptions tiktokOptions(PostMode mode, std::optional<TikTokAudience> audience) {
  TargetOptions o;
  o.postMode = mode;
  o.audience = audience;
  return o;
}

// One target per situation, each checked for its state, colour role, method and explanation. Some
// targets serve two rows, once with a time and once without, to show that the time alone changes
// the explanation.
TEST_F(InspectorRules, TargetRowStateMethodAndRoute) {
  // Status published with draft mode: the state has to read "In your TikTok inbox" and not
  // "Published", because the user still has to finish the post in the app.
  auto inbox = postTarget("t", Network::tiktok, TargetStatus::published);
  inbox.usedMethod = ConnectionMethod::officialApi;
  inbox.options = tiktokOptions(PostMode::draft, std::nullopt);
  // Has a planned method but no used one, as publishing is still under way; the method line then
  // falls back to the plan.
  auto directPublishing = postTarget("t", Network::tiktok, TargetStatus::publishing);
  directPublishing.plannedMethod = ConnectionMethod::officialApi;
  directPublishing.options = tiktokOptions(PostMode::publish, TikTokAudience::everyone);
  // A copy, so it keeps the planned official API. Its options are replaced whole, which changes
  // the audience from everyone to friends.
  auto directFriends = directPublishing;
  directFriends.status = TargetStatus::published;
  directFriends.options = tiktokOptions(PostMode::publish, TikTokAudience::friends);
  // Neither a planned nor a used method is set, and that is what the rules show as "Coming soon".
  auto comingSoon = postTarget("t", Network::bluesky, TargetStatus::queued);
  auto failedWithoutMethod = postTarget("t", Network::x, TargetStatus::failed);
  auto native = postTarget("t", Network::x, TargetStatus::scheduledNative);
  // The web UI as method does not decide who keeps the schedule: this target and `held` below
  // share it, yet one is explained by the network's scheduler and the other by this computer.
  native.plannedMethod = ConnectionMethod::webUi;
  native.scheduleMode = ScheduleMode::native;
  auto held = postTarget("t", Network::x, TargetStatus::queued);
  held.plannedMethod = ConnectionMethod::webUi;
  // Planned web UI, used official API: the row must name the method that was really used.
  auto usedOverPlanned = held;
  usedOverPlanned.usedMethod = ConnectionMethod::officialApi;
  usedOverPlanned.status = TargetStatus::rateLimited;

  const struct {
    const char* name;
    PostTarget target;
    // Whether the post gets a scheduled time. The same `held` target reads "Published by this
    // computer at the time" with one and "Published right after approval" without.
    bool timed;
    const char* state;
    TextRole stateRole;
    const char* method;
    const char* explanation;
  } cases[] = {
      {"inbox upload", inbox, true, "In your TikTok inbox", TextRole::published, "Official API",
       "Open the TikTok app, Inbox, to finish and post it; nothing is public until you do"},
      {"direct post publishing", directPublishing, true, "Publishing", TextRole::secondary,
       "Official API",
       "TikTok may take a few minutes to process the post before it shows on the profile."},
      {"direct post published for friends", directFriends, true, "Published", TextRole::published,
       "Official API",
       "Posted for friends only, visible on your TikTok profile; TikTok gives no public link for "
       "it."},
      {"coming soon", comingSoon, true, "Queued", TextRole::secondary, "Coming soon",
       "Publishing to Bluesky arrives in an update; it waits until then"},
      // Failed, it waits for nothing.
      {"coming soon, failed", failedWithoutMethod, true, "Failed", TextRole::failed, "Coming soon",
       "Publishing to X arrives in an update"},
      {"native with a time", native, true, "In network scheduler", TextRole::published, "Web UI",
       "Goes into the network's own scheduler; your computer can sleep"},
      {"native without a time", native, false, "In network scheduler", TextRole::published,
       "Web UI", "Published right after approval"},
      {"app-held with a time", held, true, "Queued", TextRole::secondary, "Web UI",
       "Published by this computer at the time"},
      {"app-held without a time", held, false, "Queued", TextRole::secondary, "Web UI",
       "Published right after approval"},
      {"used method over planned", usedOverPlanned, true, "Waiting (rate limit)",
       TextRole::approval, "Official API", "Published by this computer at the time"},
  };
  for (const auto& c : cases) {
    // Names the row in a failure message; otherwise a failed check would give just the shared line
    // in the loop.
    SCOPED_TRACE(c.name);
    // The post is built around the same target that is passed on its own, so both arguments
    // describe one situation.
    auto post = postWith("p", {c.target});
    if (c.timed) post.scheduledAt = kAt;
    const auto lines = TargetRowLines(c.target, accountWith("acc_t", "maker"), post);
    EXPECT_EQ(line(lines, Kind::account)->text, QStringLiteral("@maker"));
    EXPECT_EQ(line(lines, Kind::state)->text, QString::fromUtf8(c.state));
    // The role is checked apart from the text because the two can differ in meaning: "Queued" is
    // secondary, while "Waiting (rate limit)" takes the approval role.
    EXPECT_EQ(line(lines, Kind::state)->role, c.stateRole);
    EXPECT_EQ(line(lines, Kind::method)->text, QString::fromUtf8(c.method));
    EXPECT_EQ(line(lines, Kind::explanation)->text, QString::fromUtf8(c.explanation));
  }
}

// Covers the lines that appear on some targets and not on others. Account and post are passed as
// nullopt here, so what shows up comes from the target alone.
TEST_F(InspectorRules, TargetRowNotesErrorsReportAndClosingLine) {
  auto failed = postTarget("t", Network::x, TargetStatus::failed);
  failed.lastError = OutcomeError{OutcomeClass::auth, "401 from the API", std::nullopt, kAt};
  // Two changes, to show that they are joined with "; " after one "Media fitted:" prefix.
  failed.mediaChanges = std::vector<std::string>{"cropped to 4:5", "scaled down"};
  failed.remoteUrl = "https://x.com/maker/status/1";
  const auto failedLines = TargetRowLines(failed, std::nullopt, std::nullopt);
  // With no account to take a handle from, the account line stays and says so instead of being
  // left out.
  EXPECT_EQ(line(failedLines, Kind::account)->text, QStringLiteral("Removed account"));
  // Without a method the error reads as a browser-session account's.
  EXPECT_EQ(line(failedLines, Kind::errorTitle)->text,
            QStringLiteral("The session expired. Sign in again from Settings > Accounts."));
  EXPECT_EQ(line(failedLines, Kind::errorTitle)->role, TextRole::failed);
  EXPECT_EQ(line(failedLines, Kind::errorMessage)->text, QStringLiteral("401 from the API"));
  EXPECT_EQ(line(failedLines, Kind::mediaNote)->text,
            QStringLiteral("Media fitted: cropped to 4:5; scaled down"));
  EXPECT_TRUE(line(failedLines, Kind::report));
  EXPECT_EQ(line(failedLines, Kind::link)->url,
            QUrl(QStringLiteral("https://x.com/maker/status/1")));

  auto limited = postTarget("t", Network::x, TargetStatus::rateLimited);
  // Unlike the error above, this one names its method, so the rate limit is one met through the
  // official API.
  limited.lastError = OutcomeError{OutcomeClass::rate, "429", ConnectionMethod::officialApi, kAt};
  limited.holdDetail = "not shown outside needs-you and waiting-online";
  limited.remoteUrl = "file:///etc/passwd";
  const auto limitedLines = TargetRowLines(limited, std::nullopt, std::nullopt);
  // A rate-limited target is waiting, so its error title takes the approval role, where the failed
  // target's took the failed role. For the same reason it offers no report, while failed and
  // needs-you targets do.
  EXPECT_EQ(line(limitedLines, Kind::errorTitle)->role, TextRole::approval);
  EXPECT_FALSE(line(limitedLines, Kind::report));
  EXPECT_FALSE(line(limitedLines, Kind::holdNote));
  // Only web addresses become links.
  EXPECT_FALSE(line(limitedLines, Kind::link));

  auto needsYou = postTarget("t", Network::x, TargetStatus::needsYou);
  needsYou.holdDetail = "Reconnect the account";
  // A list that is present but empty must count as no changes; otherwise the row would show "Media
  // fitted:" with nothing after it.
  needsYou.mediaChanges = std::vector<std::string>{};
  const auto needsLines = TargetRowLines(needsYou, std::nullopt, std::nullopt);
  // The std::string makes this a comparison of characters, not of the addresses of two literals.
  EXPECT_EQ(line(needsLines, Kind::holdNote)->glyph, std::string("exclamationmark.triangle.fill"));
  EXPECT_EQ(line(needsLines, Kind::holdNote)->role, TextRole::approval);
  EXPECT_FALSE(line(needsLines, Kind::mediaNote));
  EXPECT_TRUE(line(needsLines, Kind::report));

  auto removed = postTarget("t", Network::x, TargetStatus::removed);
  removed.remoteUrl = "https://x.com/maker/status/1";
  // The removed status alone is not enough for a deletion line: it needs the time of removal,
  // which is set next.
  EXPECT_FALSE(line(TargetRowLines(removed, std::nullopt, std::nullopt), Kind::deletion));
  removed.removedAt = kAt;
  const auto removedLines = TargetRowLines(removed, std::nullopt, std::nullopt);
  // The first 16 characters are "Deleted from X " and the M of March. The rest is a formatted
  // date, so the test looks for the year in it and leaves the exact date format open.
  EXPECT_EQ(line(removedLines, Kind::deletion)->text.left(16), QStringLiteral("Deleted from X M"));
  EXPECT_TRUE(line(removedLines, Kind::deletion)->text.contains(QStringLiteral("2026")));
  // The remote address is still set, but a removed post gets no link to a page that is gone.
  EXPECT_FALSE(line(removedLines, Kind::link));
}

// Three header rules in turn: who made the post, when it goes out with the keep-awake hint that
// belongs to it, and whether it came from research.
TEST_F(InspectorRules, BylineTimeLineAndKeepAwake) {
  // The byline has two parts. An agent gives "Proposed by your agent" and the other four actors
  // "Written by you"; then draft and needs-approval each add a sentence. The full stop comes with
  // that second sentence, so "Written by you" stands without one when the post is scheduled or
  // published.
  const struct {
    Actor by;
    PostStatus status;
    const char* byline;
  } bylines[] = {
      {Actor::agent, PostStatus::draft,
       "Proposed by your agent. A draft: approve it to schedule it."},
      {Actor::agent, PostStatus::needsApproval,
       "Proposed by your agent. Nothing goes out until you approve it."},
      {Actor::agent, PostStatus::failed, "Proposed by your agent"},
      {Actor::user, PostStatus::scheduled, "Written by you"},
      {Actor::scheduler, PostStatus::draft, "Written by you. A draft: approve it to schedule it."},
      {Actor::engine, PostStatus::needsApproval,
       "Written by you. Nothing goes out until you approve it."},
      {Actor::system, PostStatus::published, "Written by you"},
  };
  for (const auto& c : bylines) {
    auto post = postWith("p", {});
    post.createdBy = c.by;
    post.status = c.status;
    EXPECT_EQ(PostHeader::byline(post), QString::fromUtf8(c.byline));
  }

  auto target = postTarget("t", Network::x, TargetStatus::queued);
  target.plannedMethod = ConnectionMethod::webUi;
  auto post = postWith("p", {target});
  // No time is set, and the time line goes by that and not by the status, so it still reads
  // "Publishes right after approval".
  post.status = PostStatus::published;
  EXPECT_EQ(PostHeader::timeLine(post), QStringLiteral("Publishes right after approval"));
  EXPECT_FALSE(PostHeader::showsKeepAwake(post));
  // From here one input changes at a time. The status alone does not bring up the keep-awake hint;
  // status and time together do, for this queued web UI target that the computer itself has to
  // send.
  post.status = PostStatus::scheduled;
  EXPECT_FALSE(PostHeader::showsKeepAwake(post));  // no time
  post.scheduledAt = kAt;
  EXPECT_TRUE(PostHeader::showsKeepAwake(post));
  // ICU puts a narrow no-break space before the day period.
  EXPECT_EQ(PostHeader::timeLine(post).replace(QChar(0x202F), QLatin1Char(' ')),
            QStringLiteral("Tuesday, March 3 at 3:05 PM"));

  // The idea id is the single thing that changes between these two checks, so it alone marks a
  // post as coming from research.
  EXPECT_FALSE(PostHeader::fromResearch(post));
  post.ideaId = "ida_1";
  EXPECT_TRUE(PostHeader::fromResearch(post));
}

// Checks which controls the action bar shows, which entries its menu holds and whether a rate
// notice appears, all from the post's status, its targets and the rate check.
TEST_F(InspectorRules, ActionBarByStatus) {
  using C = ActionBar::Control;
  using M = ActionBar::MoreItem;
  // Remote ids matter here: cancelling in a scheduler and deleting from a network are expected for
  // targets that carry one. `publishedNoId` is the counterpart without it, and on its own it gives
  // an empty menu.
  auto native = postTarget("n", Network::x, TargetStatus::scheduledNative);
  native.remoteId = "r1";
  auto published = postTarget("p", Network::x, TargetStatus::published);
  published.remoteId = "r2";
  auto publishedNoId = postTarget("q", Network::x, TargetStatus::published);
  PostRateCheck warn;
  warn.level = RateCheckLevel::warn;
  // Left at its default level, which must not raise a notice.
  PostRateCheck ok;

  const struct {
    const char* name;
    PostStatus status;
    std::vector<PostTarget> targets;
    // A warning is not enough for a notice. The draft row shows one, but the natively scheduled
    // row passes the same warning and expects none, as its approval is already behind it.
    std::optional<PostRateCheck> check;
    bool notice;
    // Vectors compare element by element, so the order of controls is part of the check and not
    // just their presence.
    std::vector<C> controls;
    // Menu entries are worked out apart from the controls: the draft and needs-approval rows list
    // deletePost although C::more is not among their controls.
    std::vector<M> more;
  } cases[] = {
      {"draft, check warns",
       PostStatus::draft,
       {},
       warn,
       true,
       {C::reject, C::edit, C::space, C::approve},
       {M::deletePost}},
      {"needs approval, check ok",
       PostStatus::needsApproval,
       {},
       ok,
       false,
       {C::reject, C::edit, C::space, C::approve},
       {M::deletePost}},
      {"scheduled natively",
       PostStatus::scheduled,
       {native},
       warn,
       false,
       {C::edit, C::space, C::more},
       {M::cancelInScheduler, M::deletePost}},
      {"published without remote ids",
       PostStatus::published,
       {publishedNoId},
       std::nullopt,
       false,
       {C::space},
       {}},
      {"published with one remote id",
       PostStatus::published,
       {published, publishedNoId},
       std::nullopt,
       false,
       {C::space, C::more},
       {M::deleteFromNetwork}},
      {"publishing", PostStatus::publishing, {}, std::nullopt, false, {C::space}, {}},
      {"failed",
       PostStatus::failed,
       {},
       std::nullopt,
       false,
       {C::retry, C::edit, C::space, C::more},
       {M::deletePost}},
      {"rejected",
       PostStatus::rejected,
       {},
       std::nullopt,
       false,
       {C::edit, C::space, C::more},
       {M::deletePost}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto post = postWith("p", c.targets);
    post.status = c.status;
    const auto look = ActionBar::look(post, c.check);
    EXPECT_EQ(look.rateNotice, c.notice);
    EXPECT_EQ(look.controls, c.controls);
    EXPECT_EQ(look.more, c.more);
  }

  // Without a time, approving publishes at once, so the button says so. Once a time is set,
  // approving just lets the schedule run and the title shortens to "Approve".
  auto post = postWith("p", {});
  EXPECT_EQ(ActionBar::look(post, std::nullopt).approveTitle, QStringLiteral("Approve & Publish"));
  post.scheduledAt = kAt;
  EXPECT_EQ(ActionBar::look(post, std::nullopt).approveTitle, QStringLiteral("Approve"));
}

// The texts shown before a natively scheduled post is cancelled, first with one target and then
// with two that differ in network, route and account.
TEST_F(InspectorRules, ConfirmationTexts) {
  // Knows a single account. A target with any other account id gets nullopt, which the second half
  // uses to stand for a removed account.
  auto lookup = [](const std::string& id) -> std::optional<Account> {
    if (id == "acc_n") return accountWith(id, "maker");
    return std::nullopt;
  };
  auto native = postTarget("n", Network::x, TargetStatus::scheduledNative);
  native.remoteId = "r1";
  // The used method chooses the route named in the message: web UI gives "your signed-in browser
  // session", official API "your developer app".
  native.usedMethod = ConnectionMethod::webUi;
  auto post = postWith("p", {native});
  post.status = PostStatus::scheduled;
  EXPECT_EQ(NativeCancel::title(post), QStringLiteral("Cancel this post in X's scheduler?"));
  EXPECT_EQ(NativeCancel::message(post, lookup),
            QStringLiteral("It is removed from the schedule of @maker through your signed-in "
                           "browser session. Nothing was published; the post stays here as a "
                           "draft."));

  // A second native target on Threads through the developer app, its account gone.
  auto threads = postTarget("gone", Network::threads, TargetStatus::scheduledNative);
  threads.remoteId = "r3";
  threads.usedMethod = ConnectionMethod::officialApi;
  // Threads is added after X, yet the title expects "Threads and X" and the message names the
  // developer app before the browser session. Neither list follows the order of the targets. With
  // no account found, the message falls back to the network's name.
  post.targets.push_back(threads);
  EXPECT_EQ(NativeCancel::title(post),
            QStringLiteral("Cancel this post in Threads and X's scheduler?"));
  EXPECT_EQ(NativeCancel::message(post, lookup),
            QStringLiteral("It is removed from the schedule of @maker and Threads through your "
                           "developer app or your signed-in browser session. Nothing was "
                           "published; the post stays here as a draft."));
}

// The cases derive from one blocked check by copying it and changing a field or two, so each
// expected look can be traced to that difference.
TEST_F(InspectorRules, RateNoticeLines) {
  PostRateCheck blocked;
  blocked.level = RateCheckLevel::blocked;
  blocked.message = "X allows 2 posts a day on this account.";
  blocked.suggestedTime = kAt;
  PostRateCheck warn = blocked;
  warn.level = RateCheckLevel::warn;
  PostRateCheck warnNoTime = warn;
  warnNoTime.suggestedTime.reset();
  // An empty message and a missing one are kept apart: this one is expected back as an empty
  // string, while the reset message of `blockedNoTime` is expected as nullopt.
  warnNoTime.message = "";
  PostRateCheck blockedNoTime = blocked;
  blockedNoTime.suggestedTime.reset();
  blockedNoTime.message.reset();

  const QString move = QStringLiteral("Move to ") + Format::dayTime(kAt);
  // The expected title is built with the same formatter the rules are compared against, so this
  // pins its result to a literal first. The prefix stops after 3:05, ahead of the special space
  // before the day period.
  ASSERT_TRUE(move.startsWith(QStringLiteral("Move to Tue, Mar 3, 3:05")));
  const struct {
    const char* name;
    PostRateCheck check;
    // Says whether the caller can offer a move. With a suggested time it gives the move button;
    // without one the row stays but holds no move title.
    bool hasMove;
    // True in all five rows, yet the button is expected just for the blocked ones. A mere warning
    // does not stop the post, so there is nothing to override.
    bool hasAnyway;
    // Filled by position: blocked, title, glyph, message, row, move title, anyway title. A new
    // field in the middle of the struct would shift these values.
    RateNoticeLook look;
  } cases[] = {
      {"blocked with both",
       blocked,
       true,
       true,
       {true, QStringLiteral("May hit a limit (estimate)"), "hourglass.badge.exclamationmark",
        QStringLiteral("X allows 2 posts a day on this account."), true, move,
        QStringLiteral("Post Anyway")}},
      {"warn with both",
       warn,
       true,
       true,
       {false, QStringLiteral("Close to a limit (estimate)"), "gauge.with.dots.needle.67percent",
        QStringLiteral("X allows 2 posts a day on this account."), true, move, std::nullopt}},
      {"warn, no time, a move action: an empty row",
       warnNoTime,
       true,
       true,
       {false, QStringLiteral("Close to a limit (estimate)"), "gauge.with.dots.needle.67percent",
        QString(), true, std::nullopt, std::nullopt}},
      {"warn, no move action: no row",
       warn,
       false,
       true,
       {false, QStringLiteral("Close to a limit (estimate)"), "gauge.with.dots.needle.67percent",
        QStringLiteral("X allows 2 posts a day on this account."), false, std::nullopt,
        std::nullopt}},
      {"blocked, no time: anyway alone",
       blockedNoTime,
       true,
       true,
       {true, QStringLiteral("May hit a limit (estimate)"), "hourglass.badge.exclamationmark",
        std::nullopt, true, std::nullopt, QStringLiteral("Post Anyway")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The move title is passed without a trailing space; the rules add the space and the suggested
    // time.
    const auto look = RateNoticeText::look(c.check, QStringLiteral("Move to"),
                                           QStringLiteral("Post Anyway"), c.hasMove, c.hasAnyway);
    EXPECT_EQ(look.blocked, c.look.blocked);
    EXPECT_EQ(look.title, c.look.title);
    // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
    EXPECT_STREQ(look.glyph, c.look.glyph);
    EXPECT_EQ(look.message, c.look.message);
    EXPECT_EQ(look.row, c.look.row);
    EXPECT_EQ(look.moveTitle, c.look.moveTitle);
    EXPECT_EQ(look.anywayTitle, c.look.anywayTitle);
  }
}

// Covers the preview card: the character figure, the notes below the preview, the filter for
// comments and the value that tells whether two previews have the same source.
TEST_F(InspectorRules, PreviewFigureNotesAndSources) {
  const struct {
    int64_t count;
    int64_t limit;
    const char* text;
    bool over;
    // The spoken name keeps plain digits and both numbers, while the visible text groups the limit
    // and shortens an excess: 281 of 280 shows as "1 over". Exactly 280 of 280 is still within the
    // limit.
    const char* name;
  } figures[] = {
      {1234, 63206, "1234/63,206", false, "1234 of 63206 characters"},
      {280, 280, "280/280", false, "280 of 280 characters"},
      {281, 280, "1 over", true, "281 of 280 characters"},
  };
  for (const auto& f : figures) {
    TargetCheck check;
    check.count = f.count;
    check.limit = f.limit;
    const auto figure = PreviewCardText::figure(check);
    EXPECT_EQ(figure.text, QString::fromUtf8(f.text));
    EXPECT_EQ(figure.over, f.over);
    EXPECT_EQ(figure.accessibleName, QString::fromUtf8(f.name));
  }

  PublishPreview preview;
  // Two problems, the second with a hint. Together with the one fit change below they make the
  // three notes expected first.
  preview.check.problems = {{"media", "Too many pictures", std::nullopt},
                            {"text", "Too long", std::string("Shorten it")}};
  preview.check.captionShown = false;
  preview.check.fit.changes = {"cropped to 9:16"};
  preview.liveUrl = "javascript:alert(1)";
  auto notes = PreviewCardText::notes(preview);
  ASSERT_EQ(notes.size(), 3u);  // no caption note for an empty text, no link
  EXPECT_EQ(notes[0].hint, std::nullopt);
  EXPECT_EQ(notes[1].hint, QStringLiteral("Shorten it"));
  // The stored change starts in lower case and is capitalised when it stands as a note of its own.
  EXPECT_EQ(notes[2].text, QStringLiteral("Cropped to 9:16"));
  // A text and a web address add two notes: two problems, then the missing caption, the fit change
  // and the link make five. That puts the caption note at index 2 and the link at index 4.
  preview.text = "Hello";
  preview.liveUrl = "https://www.instagram.com/p/1";
  notes = PreviewCardText::notes(preview);
  ASSERT_EQ(notes.size(), 5u);
  EXPECT_EQ(notes[2].kind, PreviewCardText::Note::Kind::noCaption);
  EXPECT_EQ(notes[4].url, QUrl(QStringLiteral("https://www.instagram.com/p/1")));

  // Empty entries and those made of spaces and tabs drop out, but a line break counts as content,
  // so "\n" stays.
  EXPECT_EQ(PreviewCardText::nonBlankComments({"", " \t ", "words", "\n"}),
            (std::vector<std::string>{"words", "\n"}));

  // Any change of the post or the target makes another source.
  const auto target = postTarget("t", Network::instagram);
  const auto post = postWith("p", {target});
  // Sources compare by value: a second one built from the same post and target must be equal, or
  // an unchanged preview would look new.
  const auto source = PreviewSource::saved(post, target);
  EXPECT_EQ(source, PreviewSource::saved(post, target));
  EXPECT_EQ(source.network(), Network::instagram);
  auto revised = post;
  revised.revision = 2;
  EXPECT_NE(source, PreviewSource::saved(revised, target));
  auto moved = target;
  moved.status = TargetStatus::queued;
  EXPECT_NE(source, PreviewSource::saved(post, moved));
  // A draft made from an account and text is a different source from a saved post.
  EXPECT_NE(source, PreviewSource::draft({accountWith("acc_t", "maker"), "Hello", {}, {}, {}}));
}

}  // namespace
}  // namespace larkwell
