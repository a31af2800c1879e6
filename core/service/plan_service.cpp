// The one marketing plan (read, saved whole, changed item by item), and the
// engagement counts of the user's own posts copied from a read of the account.

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "core/foundation/ids.h"
#include "core/foundation/unicode.h"
#include "core/rules/network_catalog.h"
#include "core/service/research_steps.h"
#include "core/store/kv_keys.h"
#include "core/store/stored_posts.h"

namespace larkwell {

// The area holds no state of its own here; it only hands the shared service parts on to
// ServiceArea.
PlanArea::PlanArea(ServiceShared& shared, CoreService& service) : ServiceArea(shared, service) {}

PlanArea::~PlanArea() = default;

namespace {

// Upper limits for a saved plan. The messages about items, themes and cadence spell their numbers
// out as text, so a changed constant needs its message changed as well.
constexpr size_t kMaxPlanTitle = 200;
constexpr size_t kMaxGoal = 500;
constexpr size_t kMaxTheme = 200;
constexpr size_t kMaxIdea = 1000;
constexpr size_t kMaxItems = 120;
constexpr size_t kMaxThemes = 10;
constexpr size_t kMaxCadence = 5;

// "2026-03-02T00:00:00Z": whole seconds, as messages show a plan's start.
std::string wholeSeconds(Timestamp t) {
  const CivilTime c = civilTime(t);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", c.year, c.month, c.day, c.hour,
                     c.minute, c.second);
}

// The sort is stable, so items with equal dates keep the order they came in. Both writers call it
// before storing, which keeps the stored plan in date order.
void sortByDate(std::vector<PlanItem>& items) {
  std::stable_sort(items.begin(), items.end(),
                   [](const PlanItem& a, const PlanItem& b) { return a.date < b.date; });
}

// Marked noreturn, so callers can use it as a guard and carry on below it without a return.
[[noreturn]] void invalid(std::string message) {
  throw CoreError(RpcErrorCode::invalidParams, std::move(message));
}

}  // namespace

// Two separate refusals: requireNetworkTaken goes first and throws its own message, for example
// for the fixture network when it is not allowed; a server-only network such as YouTube then gets
// the message below.
void PlanArea::requirePlanNetwork(Network network) const {
  requireNetworkTaken(network);
  if (NetworkCatalog::isServerOnly(network))
    invalid(
        "This network is not supported. Larkwell supports X, Instagram, Threads, Facebook Pages "
        "and TikTok.");
}

// Works on its own copy of the plan and looks up the post of each open linked item, so "done" is
// worked out anew on each read and follows the post without a write.
MarketingPlan PlanArea::withPostStatus(const ReadTx& tx, MarketingPlan plan) {
  for (PlanItem& item : plan.items) {
    // Done and skipped are final here: a published post does not turn a skipped item into a done
    // one.
    if (!item.draftPostId || item.status == PlanItemStatus::done ||
        item.status == PlanItemStatus::skipped)
      continue;
    // A fetch, not a require: if the post is not found, the item keeps its stored status and the
    // rest of the plan still reads.
    const auto post = Docs::fetch<Post>(tx, *item.draftPostId);
    if (post && post->status == PostStatus::published) item.status = PlanItemStatus::done;
  }
  return plan;
}

PlanGetResult CoreService::planGet() {
  return boundary([&] {
    return db_.read([&](const ReadTx& tx) {
      PlanGetResult result;
      if (auto plan = Docs::getValue<MarketingPlan>(tx, KvKeys::plan))
        result.plan = withPostStatus(tx, std::move(*plan));
      return result;
    });
  });
}

// Replaces the stored plan as a whole. Checks that need only the parameters run before the
// transaction; item checks run inside it because they look up other documents. A throw at either
// point comes before the write.
MarketingPlan CoreService::planSave(const PlanSaveParams& params, Actor actor) {
  return boundary([&] {
    // The results are not used: title and goal are stored as given, and spaces around them count
    // towards the limit.
    requireText(params.title, "title", kMaxPlanTitle);
    requireText(params.goal, "goal", kMaxGoal);
    if (params.weeks < 2 || params.weeks > 4) invalid("weeks must be 2, 3 or 4.");
    if (params.items.empty() || params.items.size() > kMaxItems)
      invalid("A plan has 1 to 120 items.");
    if (params.themes.empty() || params.themes.size() > kMaxThemes)
      invalid("A plan has 1 to 10 themes.");
    if (params.cadence.empty() || params.cadence.size() > kMaxCadence)
      invalid("cadence has 1 to 5 networks.");
    for (const PlanCadence& cadence : params.cadence) requirePlanNetwork(cadence.network);
    // Both ends are inclusive. With a start of 2026-03-02T00:00Z and 2 weeks, dates from
    // 2026-03-01T00:00Z up to 2026-03-16T00:00Z pass.
    const Timestamp earliest = params.startsOn - std::chrono::days(1);
    const Timestamp end = params.startsOn + std::chrono::weeks(params.weeks);

    return change([&](WriteTx& tx, AfterCommit& after) {
      std::vector<PlanItem> items;
      items.reserve(params.items.size());
      for (size_t i = 0; i < params.items.size(); ++i) {
        const PlanItemInput& input = params.items[i];
        requirePlanNetwork(input.network);
        requireText(input.theme, fmt::format("items[{}].theme", i), kMaxTheme);
        requireText(input.idea, fmt::format("items[{}].idea", i), kMaxIdea);
        if (input.date < earliest || input.date > end)
          invalid(fmt::format("items[{}].date is outside the plan ({} + {} weeks).", i,
                              wholeSeconds(params.startsOn), params.weeks));
        // Each reference is optional, but one that is given must exist in the same transaction
        // that stores the plan; otherwise the save ends with notFound.
        if (input.hookId) Docs::require<Hook>(tx, *input.hookId);
        if (input.sourceSwipeId) Docs::require<SwipeItem>(tx, *input.sourceSwipeId);
        if (input.ideaId) Docs::require<Idea>(tx, *input.ideaId);

        // Nothing is carried over from the earlier plan: saving again gives new item ids, and old
        // statuses and draft links are gone.
        PlanItem item;
        item.id = Ids::make("pli");
        item.date = input.date;
        item.network = input.network;
        item.theme = input.theme;
        item.idea = input.idea;
        item.format = input.format;
        item.hookId = input.hookId;
        item.sourceSwipeId = input.sourceSwipeId;
        item.ideaId = input.ideaId;
        item.note = input.note;
        item.status = PlanItemStatus::planned;
        items.push_back(std::move(item));
      }
      // Sorting waits until all items are checked, so the index in an "items[i]" message is the
      // position in the caller's list.
      sortByDate(items);

      MarketingPlan plan;
      plan.id = Ids::make("plan");
      plan.title = params.title;
      plan.goal = params.goal;
      plan.startsOn = params.startsOn;
      plan.weeks = params.weeks;
      plan.themes = params.themes;
      plan.cadence = params.cadence;
      plan.items = std::move(items);
      plan.createdBy = actor;
      plan.createdAt = clock_.now();
      plan.updatedAt = plan.createdAt;
      Docs::setValue(tx, plan, KvKeys::plan);
      logOperation(tx, actor, "plan.save",
                   fmt::format("Saved plan \"{}\": {} weeks, {} ideas", plan.title, plan.weeks,
                               plan.items.size()));
      after.emit(CoreEventKind::researchChanged, {plan.id});
      return plan;
    });
  });
}

// Edits a copy of the stored plan and writes it back whole. A refusal halfway, such as a blank
// idea after a new status, leaves the stored plan untouched. An absent parameter means no change;
// only the note can be cleared.
MarketingPlan CoreService::planUpdateItem(const PlanUpdateItemParams& params, Actor actor) {
  return boundary([&] {
    return change([&](WriteTx& tx, AfterCommit& after) {
      auto stored = Docs::getValue<MarketingPlan>(tx, KvKeys::plan);
      if (!stored) throw CoreError::notFound("Plan", "current");
      MarketingPlan plan = std::move(*stored);
      const auto it = std::find_if(plan.items.begin(), plan.items.end(),
                                   [&](const PlanItem& i) { return i.id == params.itemId; });
      if (it == plan.items.end()) throw CoreError::notFound("Plan item", params.itemId);
      PlanItem& item = *it;

      // Linking a post moves a planned item to drafted, but does not pull a done or skipped item
      // back. A status given in the same call wins.
      if (params.draftPostId) {
        Docs::require<Post>(tx, *params.draftPostId);
        item.draftPostId = params.draftPostId;
        if (!params.status && item.status == PlanItemStatus::planned)
          item.status = PlanItemStatus::drafted;
      }
      if (params.status) item.status = *params.status;
      // A moved item may leave the plan's weeks.
      if (params.date) item.date = *params.date;
      if (params.idea) item.idea = requireText(*params.idea, "idea", kMaxIdea);
      if (params.note) {
        if (Unicode::isBlank(*params.note))
          item.note.reset();
        else
          item.note = params.note;
      }
      // Copied before the sort: sorting moves the elements, so afterwards the item reference may
      // name a different plan item.
      const std::string itemId = item.id;
      const PlanItemStatus status = item.status;
      const std::optional<std::string> draftPostId = item.draftPostId;

      sortByDate(plan.items);
      plan.updatedAt = clock_.now();
      Docs::setValue(tx, plan, KvKeys::plan);
      logOperation(tx, actor, "plan.updateItem",
                   fmt::format("Plan item {}: {}", itemId, wireString(status)),
                   {.postId = draftPostId});
      after.emit(CoreEventKind::researchChanged, {plan.id});
      // Applied after the write, so a status derived from the post reaches the caller but not the
      // store or the log line.
      return withPostStatus(tx, std::move(plan));
    });
  });
}

// Builds a lookup by remote id first. If a remote id appears twice, the later entry wins; posts
// without metrics are left out, so they cannot wipe counts stored earlier.
int64_t PlanArea::recordOwnMetrics(const std::string& accountId,
                                   const std::vector<RemotePost>& posts, Timestamp readAt) {
  std::map<std::string, PostMetrics> read;
  for (const RemotePost& post : posts)
    if (post.metrics) read.insert_or_assign(post.remoteId, *post.metrics);
  // With no counts to copy, no transaction is opened and no event is sent.
  if (read.empty()) return 0;

  return boundary([&] {
    return change([&](WriteTx& tx, AfterCommit& after) {
      int64_t updated = 0;
      std::vector<std::string> changed;
      for (Post& post : Docs::fetchAll<Post>(tx, {.where = "status IN ('published', 'failed')"})) {
        bool touched = false;
        for (PostTarget& target : post.targets) {
          // The remote id alone does not decide: the target must also belong to the account that
          // was read.
          if (target.accountId != accountId || !target.remoteId) continue;
          const auto found = read.find(*target.remoteId);
          if (found == read.end()) continue;
          target.metrics = found->second;
          target.metricsReadAt = readAt;
          // Counts matched targets, not posts, and also those whose numbers stay the same.
          ++updated;
          touched = true;
        }
        // Counts are no edit: updatedAt and the revision stay.
        if (touched) {
          // One save per post, however many of its targets matched.
          Docs::save(tx, post);
          changed.push_back(post.id);
        }
      }
      if (!changed.empty()) after.emit(CoreEventKind::postsChanged, std::move(changed));
      return updated;
    });
  });
}

}  // namespace larkwell
