/*
 * Fills a workspace with example data: recipe tables hold the fixed content, build turns them into
 * linked records in memory, and seed saves the result and announces it. Recipes point at one
 * another by position, so the order of entries in a table is part of its meaning. Ids are drawn
 * anew on each run, and dates are counted back or forward from a single reading of the clock, so
 * the data looks recent whenever it is loaded. All records go in through one write transaction,
 * and events follow only after it.
 */
#include "core/runtime/demo_seed.h"

#include <algorithm>
#include <array>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/contract/audit.h"
#include "core/contract/brand_context.h"
#include "core/contract/research.h"
#include "core/foundation/ids.h"
#include "core/foundation/no_destructor.h"
#include "core/rules/planner.h"
#include "core/store/docs.h"
#include "core/store/kv_keys.h"
#include "core/store/stored_accounts.h"
#include "core/store/stored_posts.h"
#include "core/store/stored_research.h"

namespace larkwell::DemoSeed {
namespace {

// ---- Recipes ----

struct AccountRecipe {
  Network network;
  RateCaps caps;
};

// One per offered network, in the order they are saved.
const std::array<AccountRecipe, 5> kAccounts = {{
    {Network::x, {10, 60, 300}},
    {Network::instagram, {5, 40, 600}},
    {Network::threads, {10, 40, 300}},
    {Network::facebook, {5, 30, 600}},
    {Network::tiktok, {4, 30, 900}},
}};

// The baseline is counted in the unit that metric names, and the outlier score of each swipe from
// this account is worked out against it. bestOutlier30d is written by hand and not computed from
// the swipes: for the first entry, 50100 views over a baseline of 4200 gives about 11.9. Changing
// a baseline or a view count therefore leaves it stale until it is edited too.
struct TrackedRecipe {
  Network network;
  const char* handle;
  TrackedAccountRole role;
  int64_t followers;
  double postsPerWeek;
  double baseline;
  BaselineMetric metric;
  double bestOutlier30d;
};

// Swipe recipes refer to these entries by position, so a new account belongs at the end. Each
// network used here also needs a fitting branch in profileUrl.
const std::array<TrackedRecipe, 5> kTracked = {{
    {Network::x, "shipdaily_demo", TrackedAccountRole::competitor, 18400, 9.0, 4200.0,
     BaselineMetric::views, 11.9},
    {Network::x, "solo_builder_demo", TrackedAccountRole::inspiration, 52100, 14.0, 12800.0,
     BaselineMetric::views, 6.3},
    {Network::threads, "bootstrapped.demo", TrackedAccountRole::inspiration, 9800, 6.0, 210.0,
     BaselineMetric::likes, 8.4},
    {Network::instagram, "launchnotes_demo", TrackedAccountRole::competitor, 31000, 4.0, 9500.0,
     BaselineMetric::likes, 3.1},
    {Network::x, "larkwell", TrackedAccountRole::own, 1240, 5.0, 900.0, BaselineMetric::views, 4.0},
}};

// The numbers are a snapshot that build copies into the metrics. Views are left out for the swipes
// of the Threads account, whose baseline is measured in likes.
struct SwipeRecipe {
  size_t from;  // index into kTracked
  const char* text;
  PostFormat format;
  std::optional<int64_t> views;
  int64_t likes;
  int64_t replies;
  int64_t days;
  std::vector<std::string> tags;
  std::optional<std::string> hook;
};

// The list is built on the first call, and later calls return the same one. Positions serve as
// keys for the hooks, the ideas, the findings of the brief and some post texts, so inserting an
// entry in the middle would silently shift what all of those point to.
const std::vector<SwipeRecipe>& swipeRecipes() {
  static const NoDestructor<std::vector<SwipeRecipe>> recipes(std::vector<SwipeRecipe>{
      {0,
       "I posted 41 times last month. 17 got zero replies. Here is the one line that fixed it:",
       PostFormat::thread,
       50100,
       1920,
       211,
       3,
       {"launch", "story"},
       "I [did X] [N] times. [M] [went wrong]. Here is the one [thing] that fixed it:"},
      {1,
       "Nobody tells you the hardest part of building alone is not the code. It's telling people "
       "the product exists.",
       PostFormat::text,
       80700,
       3400,
       380,
       6,
       {"contrarian"},
       "Nobody tells you the hardest part of [role] is not [obvious]. It's [real pain]."},
      {2,
       "my first launch got 3 upvotes. thread on everything I changed before the second one",
       PostFormat::thread,
       std::nullopt,
       1770,
       340,
       4,
       {"story", "launch"},
       "my client [did outrageous thing]. thread on what I said back"},
      {0,
       "Your changelog is a marketing channel. 3 changes to ours that doubled signups:",
       PostFormat::image,
       21300,
       640,
       37,
       10,
       {"list", "changelog"},
       "Your [thing] is a [unexpected frame]. [N] changes that [result]:"},
      {1,
       "Things I stopped doing in year 3 of building in public (that I wish I stopped in year 1)",
       PostFormat::thread,
       40200,
       1510,
       120,
       12,
       {"list"},
       "Things I stopped doing in [time] (that I wish I stopped in [earlier time])"},
      {3,
       "The 10-second demo that sells the whole app. One take, no voice-over.",
       PostFormat::video,
       29600,
       2100,
       88,
       8,
       {"tutorial", "demo"},
       "The [short duration] [artifact] that [result]"},
      {2,
       "Unpopular opinion: a waitlist is a launch you postponed.",
       PostFormat::text,
       std::nullopt,
       980,
       156,
       2,
       {"contrarian"},
       "Unpopular opinion: [norm] is [reframe]."},
      {1,
       "I raised our price by 40% and lost one customer. Here is the email I sent the others.",
       PostFormat::text,
       61000,
       2250,
       301,
       15,
       {"story", "pricing"},
       "I [bold move] and lost [small cost]. Here is the [artifact] I sent [others]."},
      {3,
       "5 landing page pitfalls that cost us signups. Swipe through before you ship yours.",
       PostFormat::carousel,
       12400,
       700,
       21,
       19,
       {"list"},
       std::nullopt},
      {0,
       "Quick poll: do you post every day?",
       PostFormat::text,
       3100,
       45,
       60,
       1,
       {"engagement"},
       std::nullopt},
      {4,
       "We shipped previews for every network. It took 3 weeks and one very long argument about "
       "line breaks.",
       PostFormat::text,
       3600,
       140,
       18,
       5,
       {"build in public"},
       "We shipped [feature]. It took [time] and one very long argument about [detail]."},
      {2,
       "A thank-you note to our first customer, who paid before there was much to pay for.",
       PostFormat::image,
       std::nullopt,
       420,
       33,
       7,
       {"gratitude"},
       std::nullopt},
  });
  return *recipes;
}

// The swipe index is used twice: for the hook template in the recipe list and for the id of the
// built swipe. That works because build creates the swipes in recipe order.
struct HookRecipe {
  size_t swipe;  // index into swipeRecipes()
  const char* category;
  int64_t timesUsed;
  std::optional<std::string> note;
  Actor by;
  int64_t daysAgo;
};

// The first entry has a second role: every post marked fromResearch is linked to it. The swipes
// chosen here all carry a hook text, which becomes the template.
const std::array<HookRecipe, 4> kHooks = {{
    {0, "Story", 2, "Works best with a real number.", Actor::agent, 2},
    {1, "Contrarian", 1, std::nullopt, Actor::agent, 2},
    {6, "Contrarian", 0, std::nullopt, Actor::agent, 1},
    {4, "List", 0, std::nullopt, Actor::user, 1},
}};

// The hook index counts within kHooks, not within the swipes. The second idea, for example, names
// hook 2, which was taken from swipe 6, and that is also the idea's source.
struct IdeaRecipe {
  Network network;
  std::optional<size_t> hook;  // index into kHooks
  const char* angle;
  PostFormat format;
  std::optional<size_t> draftFrom;  // the swipe whose text is the draft
  size_t source;                    // index into swipeRecipes()
  IdeaStatus status;
};

// A plain 0 in an optional column is a present value, meaning the first entry. Only nullopt means
// that the idea has no hook or no draft.
const std::array<IdeaRecipe, 5> kIdeas = {{
    {Network::x, 0, "The 17 silent posts story, told with the line we now use", PostFormat::thread,
     0, 0, IdeaStatus::proposed},
    {Network::threads, 2, "Waitlists as postponed launches, from a founder's view",
     PostFormat::text, 6, 6, IdeaStatus::proposed},
    {Network::x, 3, "Things I stopped doing after my second launch", PostFormat::thread,
     std::nullopt, 4, IdeaStatus::proposed},
    {Network::instagram, std::nullopt, "10-second reel: the whole app in one take",
     PostFormat::video, std::nullopt, 5, IdeaStatus::accepted},
    {Network::x, std::nullopt, "Poll: do you post every day?", PostFormat::text, std::nullopt, 9,
     IdeaStatus::dismissed},
}};

// The day is an offset from today and may be negative; hour and minute are local time. The target
// status is given to every target of the post, so one recipe cannot mix outcomes between its
// accounts.
struct PostRecipe {
  std::string text;
  std::vector<Network> accounts;
  int64_t day;
  int hour;
  int minute;
  PostStatus status;
  Actor by;
  TargetStatus target;
  bool fromResearch;
};

// Returned by value because some texts are put together at run time, from the product address and
// from swipe texts; build calls it once. Each network named here must have an entry in kAccounts,
// or build throws.
std::vector<PostRecipe> postRecipes() {
  const auto& swipes = swipeRecipes();
  const std::string launch = fmt::format(
      "Larkwell is live. Your coding agent researches and drafts the posts, you approve each one, "
      "and it goes out on X, Threads and Facebook from your own accounts. {}",
      kProductUrl);
  using N = Network;
  using P = PostStatus;
  using T = TargetStatus;
  // Status and day have to agree, since nothing checks them: published and failed posts lie on
  // negative days, while scheduled ones and those waiting for approval lie on positive days.
  return {
      {swipes[10].text,
       {N::x, N::threads},
       -12,
       9,
       30,
       P::published,
       Actor::user,
       T::published,
       false},
      {"Your agent writes the post. You approve it. That is the whole workflow.",
       {N::x},
       -10,
       14,
       0,
       P::published,
       Actor::agent,
       T::published,
       true},
      {"Our changelog is our best marketing channel: one short note every Friday on what changed "
       "and why.",
       {N::instagram},
       -8,
       18,
       0,
       P::published,
       Actor::agent,
       T::published,
       true},
      {"What did you do the week after your launch? Asking for the week after ours.",
       {N::threads},
       -6,
       11,
       15,
       P::published,
       Actor::user,
       T::published,
       false},
      {"Friday changelog: the calendar remembers your view, and failed posts tell you why.",
       {N::x},
       -4,
       16,
       30,
       P::failed,
       Actor::user,
       T::needsYou,
       false},
      {"A thank-you note to our first customer: you trusted a tool with three features and a typo "
       "on its landing page.",
       {N::facebook},
       -2,
       10,
       0,
       P::published,
       Actor::agent,
       T::published,
       true},
      {"The cheapest feature we ever built: post previews. Also the most loved.",
       {N::x},
       -1,
       13,
       0,
       P::failed,
       Actor::agent,
       T::failed,
       false},
      {launch,
       {N::x, N::threads, N::facebook},
       1,
       9,
       0,
       P::needsApproval,
       Actor::agent,
       T::pending,
       true},
      {swipes[6].text, {N::threads}, 1, 17, 30, P::needsApproval, Actor::agent, T::pending, true},
      {"Three numbers every founder should know by heart: churn, payback period and runway.",
       {N::x, N::threads},
       2,
       12,
       0,
       P::needsApproval,
       Actor::agent,
       T::pending,
       false},
      {"Behind the scenes: every post passes our rule checks before it goes out. Here is what "
       "they catch.",
       {N::facebook},
       3,
       10,
       30,
       P::needsApproval,
       Actor::agent,
       T::pending,
       false},
      {"New: posts now go out in your audience's time zone.",
       {N::x},
       2,
       15,
       0,
       P::scheduled,
       Actor::user,
       T::queued,
       false},
      {"The 10-second demo that sells the whole app.",
       {N::facebook},
       4,
       18,
       0,
       P::scheduled,
       Actor::agent,
       T::scheduledNative,
       true},
      {"Things I stopped doing after my second launch.",
       {N::x},
       6,
       9,
       45,
       P::scheduled,
       Actor::agent,
       T::queued,
       true},
      {"Weekly reminder: shipping day is posting day. Tell people what you shipped.",
       {N::threads, N::x},
       8,
       8,
       30,
       P::scheduled,
       Actor::user,
       T::queued,
       false},
      {"Draft: our pricing, explained in one post.",
       {N::x},
       9,
       12,
       0,
       P::draft,
       Actor::user,
       T::pending,
       false},
      {"Draft: how one customer plans a month of posts in an afternoon (waiting for their okay "
       "to share).",
       {N::instagram},
       11,
       18,
       0,
       P::draft,
       Actor::user,
       T::pending,
       false},
      {"Larkwell turns one month old. Here is everything that went wrong.",
       {N::x, N::threads},
       13,
       10,
       0,
       P::scheduled,
       Actor::user,
       T::queued,
       false},
      {"How to ask for a review without sounding needy.",
       {N::threads},
       15,
       19,
       0,
       P::draft,
       Actor::agent,
       T::pending,
       true},
      {"Rejected idea: meme about launches that 'circle back'.",
       {N::x},
       0,
       20,
       0,
       P::rejected,
       Actor::agent,
       T::pending,
       false},
  };
}

// The profile address of a handle on its network.
std::string profileUrl(Network network, const std::string& handle) {
  // Handles are stored without an @ sign, so the Threads branch adds it. The default branch gives
  // an X address; among the tracked accounts only those on X reach it, and one on a further
  // network needs its own case first.
  switch (network) {
    case Network::threads:
      return "https://www.threads.net/@" + handle;
    case Network::instagram:
      return "https://www.instagram.com/" + handle + "/";
    default:
      return "https://x.com/" + handle;
  }
}

// The local time of a post recipe: today's start plus the day offset, at the
// recipe's hour and minute. A step the calendar cannot take keeps the value
// before it.
Timestamp publishingTime(const CalendarContext& calendar, Timestamp now, const PostRecipe& r) {
  // The time of day is set last, on the day already shifted, so that it is read against that day's
  // own calendar. If now is 15:00 on the 20th, a recipe with day -12 at 9:30 goes from midnight on
  // the 20th to the 8th, and then to 9:30 on the 8th.
  Timestamp day = calendar.startOfDay(now).value_or(now);
  day = calendar.adding(day, CalendarContext::Unit::day, r.day).value_or(day);
  return calendar.settingTime(day, r.hour, r.minute).value_or(day);
}

// ---- The workspace ----

struct Workspace {
  // Everything to be saved, complete and linked by id before the database is written.
  BrandContext context;
  std::vector<Account> accounts;
  std::vector<TrackedAccount> tracked;
  std::vector<SwipeItem> swipes;
  std::vector<Hook> hooks;
  Run run;
  Brief brief;
  std::vector<Idea> ideas;
  std::vector<Post> posts;
  // Kept in the order of their posts, because seed walks both lists side by side and does not look
  // up an approval by its post id.
  std::vector<Approval> approvals;  // one per post that needs approval
  Operation audit;
};

// The sections run in order of dependency: swipes need the tracked accounts' ids and baselines,
// hooks need swipes, the brief needs the run and swipes, ideas need the brief, hooks and swipes,
// and posts need accounts, hooks and swipes. Nothing here touches the database, so an exception
// leaves it unchanged.
Workspace build(Timestamp now, const CalendarContext& calendar,
                const std::vector<AdapterInfo>& adapters) {
  Workspace w;

  w.context.productName = "Larkwell";
  w.context.productUrl = std::string(kProductUrl);
  w.context.audience = "Founders who build on their own and would rather build than post.";
  w.context.brandVoice = "Plain, warm, a little dry. Short sentences. No hype words.";
  w.context.postingRules = {"Never post about competitors by name", "One link per post at most",
                            "No posts between 11 pm and 7 am"};
  w.context.updatedAt = now;

  for (const AccountRecipe& r : kAccounts) {
    Account a;
    a.id = Ids::make("acc");
    a.network = r.network;
    a.handle = "larkwell";
    a.displayName = "@larkwell";
    a.status = AccountStatus::connected;
    a.networkStability = Stability::experimental;
    a.methods = Planner::methodStates(r.network, adapters);
    a.rateCaps = r.caps;
    // Twenty days back lies before the earliest post recipe, which is twelve days back.
    a.createdAt = now - std::chrono::days(20);
    a.lastCheckedAt = now - std::chrono::hours(1);
    w.accounts.push_back(std::move(a));
  }
  // Returns a reference into the workspace's account list, which stays valid because no account is
  // added after the loop above.
  const auto accountOn = [&](Network network) -> const Account& {
    for (const Account& a : w.accounts)
      if (a.network == network) return a;
    // Reached when a post recipe names a network that kAccounts lacks. As build runs before the
    // write, nothing has been saved at that point.
    throw std::logic_error("The demo has no account on that network.");
  };

  for (const TrackedRecipe& r : kTracked) {
    TrackedAccount t;
    t.id = Ids::make("trk");
    t.network = r.network;
    t.handle = r.handle;
    t.url = profileUrl(r.network, r.handle);
    t.role = r.role;
    t.followers = r.followers;
    t.postsPerWeek = r.postsPerWeek;
    t.baseline = r.baseline;
    t.baselineMetric = r.metric;
    t.bestOutlier30d = r.bestOutlier30d;
    t.addedBy = Actor::agent;
    t.createdAt = now - std::chrono::days(9);
    t.lastCheckedAt = now - std::chrono::hours(5);
    w.tracked.push_back(std::move(t));
  }

  for (const SwipeRecipe& r : swipeRecipes()) {
    // The index is not range-checked. It matches because the tracked accounts were added in the
    // order of kTracked.
    const TrackedAccount& from = w.tracked[r.from];
    SwipeItem s;
    s.id = Ids::make("swp");
    s.network = from.network;
    s.trackedAccountId = from.id;
    s.handle = from.handle;
    s.url = from.url;
    s.text = r.text;
    s.format = r.format;
    s.metrics.views = r.views;
    s.metrics.likes = r.likes;
    s.metrics.replies = r.replies;
    // Reposts have no column of their own and are derived from likes by whole-number division:
    // 1920 likes give 213, and 45 give 5.
    s.metrics.reposts = r.likes / 9;
    // Has to come after the metrics are filled in, since the score is computed from them and the
    // baseline of the account.
    s.outlierScore = CoreService::outlierScore(s.metrics, from.baseline, from.baselineMetric);
    s.postedAt = now - std::chrono::days(r.days);
    // Captured a day after posting, but never in the future: a post from 3 days ago was captured 2
    // days ago, one from yesterday is captured now, and a recipe with 0 days would otherwise land
    // on tomorrow.
    s.capturedAt = now - std::chrono::days(std::max<int64_t>(r.days - 1, 0));
    s.tags = r.tags;
    s.hookText = r.hook;
    s.savedBy = Actor::agent;
    w.swipes.push_back(std::move(s));
  }

  for (const HookRecipe& r : kHooks) {
    Hook h;
    h.id = Ids::make("hok");
    // A swipe without a hook text would give an empty template instead of an error.
    h.templateText = swipeRecipes()[r.swipe].hook.value_or("");
    h.category = r.category;
    h.sourceSwipeIds = {w.swipes[r.swipe].id};
    h.timesUsed = r.timesUsed;
    h.note = r.note;
    h.createdBy = r.by;
    h.createdAt = now - std::chrono::days(r.daysAgo);
    w.hooks.push_back(std::move(h));
  }

  const std::string goal = "Find what works this month for the accounts of founders like me.";
  w.run.id = Ids::make("run");
  w.run.goal = goal;
  w.run.status = RunStatus::finished;
  // The counts are plain text. The 12, 4 and 5 match the sizes of the swipe, hook and idea tables,
  // so a recipe added or removed there means editing this sentence.
  w.run.summary = "Checked 120 posts, saved 12, found 4 hooks, proposed 5 ideas.";
  // 21600 seconds is six hours and 21000 is five hours and fifty minutes, so the run took ten
  // minutes. The first and last steps below repeat these two times and must move with them. The
  // brief, dated five hours back, then follows the end of the run.
  w.run.startedAt = now - std::chrono::seconds(21'600);
  w.run.finishedAt = now - std::chrono::seconds(21'000);
  w.run.steps = {
      {now - std::chrono::seconds(21'600), "Started: " + goal, std::nullopt, std::nullopt},
      {now - std::chrono::seconds(21'480), "Reading @shipdaily_demo", 20, 20},
      {now - std::chrono::seconds(21'300), "Reading @solo_builder_demo", 20, 20},
      {now - std::chrono::seconds(21'180), "Reading @bootstrapped.demo", 20, 20},
      {now - std::chrono::seconds(21'000), "Finished", std::nullopt, std::nullopt},
  };

  // Turns positions in the swipe table into the ids made in this run, keeping the order given. It
  // can be used only once the swipes are built.
  const auto swipeIds = [&](std::initializer_list<size_t> indices) {
    std::vector<std::string> ids;
    for (size_t i : indices) ids.push_back(w.swipes[i].id);
    return ids;
  };
  w.brief.id = Ids::make("brf");
  w.brief.title = "What works for solo founders this month";
  w.brief.question = "Which post formats and hooks get outsized reach for accounts like ours?";
  w.brief.summary =
      "Personal stories with a specific number beat advice lists by about 3×. Contrarian "
      "one-liners travel on X and Threads but rarely convert. Launch stories are the strongest "
      "theme.";
  w.brief.funnel = BriefFunnel{120, 14, 4, 5};
  w.brief.findings = {
      {Ids::make("fnd"),
       "Stories with a concrete number in the first line reached 8-12× the account's usual views.",
       FindingKind::fromData, swipeIds({0, 2, 7})},
      {Ids::make("fnd"),
       "Contrarian one-liners get replies, not clicks: high reply counts, few reposts.",
       FindingKind::fromData, swipeIds({1, 6})},
      {Ids::make("fnd"),
       "Your audience probably responds to the build story more than to features. Lead with the "
       "awkward moment, mention the product last.",
       FindingKind::interpretation, swipeIds({2, 10})},
  };
  w.brief.runId = w.run.id;
  w.brief.read = false;
  w.brief.createdBy = Actor::agent;
  w.brief.createdAt = w.brief.updatedAt = now - std::chrono::hours(5);

  for (const IdeaRecipe& r : kIdeas) {
    Idea idea;
    idea.id = Ids::make("ida");
    idea.briefId = w.brief.id;
    idea.network = r.network;
    // Left unset when the recipe has no hook; otherwise the position is exchanged for the id made
    // above.
    if (r.hook) idea.hookId = w.hooks[*r.hook].id;
    idea.angle = r.angle;
    idea.format = r.format;
    if (r.draftFrom) idea.draftText = w.swipes[*r.draftFrom].text;
    idea.sourceSwipeIds = {w.swipes[r.source].id};
    idea.status = r.status;
    idea.createdBy = Actor::agent;
    idea.createdAt = now - std::chrono::hours(5);
    w.ideas.push_back(std::move(idea));
  }

  // Each run draws the source swipes of the research posts afresh.
  std::mt19937 random{std::random_device{}()};
  // Both bounds are inclusive, hence the minus one: twelve swipes give 0 to 11. The list must not
  // be empty, because the unsigned subtraction would wrap round to a huge upper bound.
  std::uniform_int_distribution<size_t> anySwipe(0, w.swipes.size() - 1);
  for (const PostRecipe& r : postRecipes()) {
    // One value serves as the scheduled time, the publishing time and the time of an error, so the
    // three agree within a post.
    const Timestamp at = publishingTime(calendar, now, r);
    Post p;
    p.id = Ids::make("post");
    p.text = r.text;
    p.status = r.status;
    p.createdBy = r.by;
    p.scheduledAt = at;
    // The approval made further down names revision 1 too, and the two have to stay equal for the
    // request to refer to the post as saved.
    p.revision = 1;
    p.createdAt = now - std::chrono::days(3);
    p.updatedAt = now - std::chrono::hours(1);
    // Only states that come after an approval get an approval time. Drafts, rejected posts and
    // those still waiting leave it unset.
    if (r.status == PostStatus::scheduled || r.status == PostStatus::published ||
        r.status == PostStatus::failed)
      p.approvedAt = now - std::chrono::days(1);
    // The hook is fixed while the source swipe is random, so the link to a swipe can differ from
    // run to run and need not fit the text.
    if (r.fromResearch) {
      p.hookId = w.hooks[0].id;
      p.sourceSwipeId = w.swipes[anySwipe(random)].id;
    }
    for (Network network : r.accounts) {
      const Account& account = accountOn(network);
      // Mode and method come from the planner, based on the network and the adapters at hand; the
      // recipe supplies only the status.
      const TargetPlan plan = Planner::plan(network, adapters, false);
      PostTarget t;
      t.id = Ids::make("tgt");
      t.accountId = account.id;
      t.network = network;
      t.status = r.target;
      t.scheduleMode = plan.scheduleMode;
      t.plannedMethod = plan.method;
      // Fills in the traces that the status implies. Pending, queued and natively scheduled
      // targets have no attempt behind them yet, so they fall through to the default and keep
      // their initial values.
      switch (r.target) {
        case TargetStatus::published:
          t.usedMethod = ConnectionMethod::webUi;
          t.attempts = 1;
          t.publishedAt = at;
          // A made-up id: the publishing time in whole seconds. Targets of the same post share
          // that time and so get the same id, as the X and Threads targets of the first recipe do.
          t.remoteId = std::to_string(at.ms / 1000);
          break;
        case TargetStatus::needsYou:
          t.attempts = 1;
          t.lastError = OutcomeError{OutcomeClass::auth, "The session expired. Sign in again.",
                                     ConnectionMethod::webUi, at};
          break;
        case TargetStatus::failed:
          // Two attempts, to fit the message that both methods failed; the error itself records
          // just one method.
          t.attempts = 2;
          t.lastError =
              OutcomeError{OutcomeClass::shape,
                           "The composer changed on the network's side; both methods failed.",
                           ConnectionMethod::webUi, at};
          break;
        default:
          break;
      }
      p.targets.push_back(std::move(t));
    }
    // Has to run before the post is moved into the list below, because it reads the post's id.
    if (r.status == PostStatus::needsApproval) {
      Approval a;
      a.id = Ids::make("apr");
      a.postId = p.id;
      a.postRevision = 1;
      a.requestedBy = Actor::agent;
      a.requestedAt = now - std::chrono::hours(1);
      a.decision = ApprovalDecision::pending;
      w.approvals.push_back(std::move(a));
    }
    w.posts.push_back(std::move(p));
  }

  w.audit.id = Ids::make("op");
  w.audit.at = now;
  w.audit.actor = Actor::system;
  w.audit.action = "demo.seed";
  w.audit.detail = "Loaded demo data";
  return w;
}

// Both counts are taken in the same read, so they describe one state of the database. Only posts
// and accounts matter: a workspace that holds nothing but research or a brand context still counts
// as empty.
bool isEmpty(AppDatabase& db) {
  return db.read(
      [](const ReadTx& tx) { return Docs::count<Post>(tx) == 0 && Docs::count<Account>(tx) == 0; });
}

}  // namespace

// For callers with no calendar of their own; the other overload lets them choose the calendar that
// post times are laid out in.
bool seed(CoreService& into, bool force) {
  return seed(into, force, *CalendarContext::current());
}

// Returns false, with nothing written and no event sent, when the workspace has posts or accounts
// and force is not set. With force, the example records are saved under new ids beside what is
// there, while the brand context goes under its one fixed key.
bool seed(CoreService& into, bool force, const CalendarContext& calendar) {
  AppDatabase& db = into.db();
  if (!force && !isEmpty(db)) return false;

  const Timestamp now = into.clock().now();
  const std::shared_ptr<EngineControlling> engine = into.engine();
  // A service may have no engine. The adapter list is then empty, and the planner works from that.
  const std::vector<AdapterInfo> adapters =
      engine ? engine->adapters() : std::vector<AdapterInfo>{};
  const Workspace w = build(now, calendar, adapters);

  // The workspace is finished by now, so the transaction does nothing but save. Keeping all saves
  // in one transaction means that no reader finds, say, an idea whose brief is not there yet.
  db.write([&](WriteTx& tx) {
    Docs::setValue(tx, w.context, KvKeys::context);
    for (const Account& a : w.accounts) Docs::save(tx, a);
    for (const TrackedAccount& t : w.tracked) Docs::save(tx, t);
    for (const SwipeItem& s : w.swipes) Docs::save(tx, s);
    for (const Hook& h : w.hooks) Docs::save(tx, h);
    Docs::save(tx, w.run);
    Docs::save(tx, w.brief);
    for (const Idea& i : w.ideas) Docs::save(tx, i);
    // Moves forward only at posts that need approval, which is the condition build used to create
    // the approvals. The first seven posts take none, the eighth takes the first, and the eleventh
    // takes the fourth and last. If the two conditions ever differed, approvals would be skipped
    // or the iterator would run past the end.
    auto approval = w.approvals.begin();
    for (const Post& p : w.posts) {
      Docs::save(tx, p);
      if (p.status == PostStatus::needsApproval) Docs::save(tx, *approval++);
    }
    Docs::save(tx, w.audit);
  });

  // Sent after the write, so that a listener that reads on hearing an event finds the new data; if
  // the write throws, none are sent. They all carry the same time as the records.
  for (const CoreEventKind kind :
       {CoreEventKind::postsChanged, CoreEventKind::accountsChanged, CoreEventKind::researchChanged,
        CoreEventKind::approvalsChanged, CoreEventKind::runsProgress})
    into.events().emit(kind, {}, now);
  return true;
}

}  // namespace larkwell::DemoSeed
