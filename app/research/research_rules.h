#pragma once
// What the research views say and decide, free of any display: the prompts
// handed to the user's agent, the workspace's first-run rule, the plan's
// weeks and progress, the briefs' counts line, the hooks' groups and medians,
// the swipe file's filters, tags and table order, the tracked accounts' table
// order and network guess, the ideas' keyboard triage, and the composer
// requests built from a swipe or an idea. Pure functions over the records.

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/model/model_types.h"
#include "core/contract/account.h"
#include "core/contract/plan.h"
#include "core/contract/research.h"

QT_BEGIN_NAMESPACE
class QCollator;
QT_END_NAMESPACE

namespace larkwell {

// The copy-to-agent prompts and the toasts that follow a copy.
namespace ResearchPrompts {
extern const QString researchNiche;
extern const QString plan;
extern const QString nextWeek;
extern const QString ideas;
// Five post ideas built on the hook, saved as proposed ideas.
QString hookVariants(const Hook& hook);

extern const QString copiedToast;          // the research, plan and ideas prompts
extern const QString copiedNextWeekToast;  // the plan's next week
extern const QString copiedHookToast;      // a hook's variants
}  // namespace ResearchPrompts

// The capitalised wire name of a format: "Text", "Thread", "Image"...
QString formatLabel(PostFormat format);
// The capitalised wire name of any enumeration value ("Competitor").
QString capitalised(std::string_view wire);

// ---- Workspace ----

// True while there are no briefs, swipes, tracked accounts and runs: then the
// briefs, swipe file and accounts sections show the first-run card.
bool isEmptyResearch(const std::vector<Brief>& briefs, const std::vector<SwipeItem>& swipes,
                     const std::vector<TrackedAccount>& tracked, const std::vector<Run>& runs);
// Whether the section gives way to the first-run card while research is empty.
bool firstRunReplaces(ResearchSection section);
QString areaTitle(ResearchSection section);

// ---- Plan ----

struct PlanWeek {
  int64_t index = 0;
  QString title;
  std::vector<PlanItem> items;
};

// The items grouped by whole weeks since the start (earlier items in the
// first), weeks in ascending order, items in stored order; empty weeks left out.
std::vector<PlanWeek> planWeeks(const MarketingPlan& plan);
// "5 ideas · 2 drafted · 1 published".
QString planProgress(const MarketingPlan& plan);
// "Mar 3 – Mar 31": the start and the start plus the planned weeks.
QString planDateRange(const MarketingPlan& plan);
// "3/week", "2.5/week".
QString cadenceText(double postsPerWeek);
// "Themes: a · b", empty without themes.
QString themesLine(const MarketingPlan& plan);
// The word and whether it is drawn in the secondary colour.
QString planStatusWord(PlanItemStatus status);
bool planItemFromResearch(const PlanItem& item);
// The status "Restore" gives a skipped item.
PlanItemStatus restoredStatus(const PlanItem& item);

// ---- Briefs ----

// "3 posts · 2 findings · 1 ideas · Mar 3": distinct cited swipes, findings,
// the brief's ideas, the creation day.
QString briefCountsLine(const Brief& brief, const std::vector<Idea>& ideas);
// The brief the detail shows: the selected one while it is listed, else the newest.
const Brief* shownBrief(const std::vector<Brief>& briefs,
                        const std::optional<std::string>& selected);
// The ideas linked to the brief, in the model's order.
std::vector<Idea> briefIdeas(const Brief& brief, const std::vector<Idea>& ideas);

// ---- Hooks ----

struct HookGroup {
  std::string category;
  std::vector<Hook> hooks;
};
// Hooks by exact category, categories in code-point order after canonical
// normalisation, hooks in the given order within a group.
std::vector<HookGroup> hookGroups(const std::vector<Hook>& hooks);
using SwipeLookup = std::function<std::optional<SwipeItem>(const std::string& id)>;
// The upper median of the scores of the hook's sources that exist and are
// scored; none without any.
std::optional<double> medianOutlier(const Hook& hook, const SwipeLookup& swipe);
// "1 source post", "2 source posts".
QString sourcePostsText(size_t count);
// "used 3×".
QString timesUsedText(int64_t times);

// ---- Swipe file ----

struct SwipeFilter {
  std::optional<Network> network;
  std::optional<PostFormat> format;
  double minOutlier = 0;
  std::optional<std::string> tag;

  bool isFiltered() const;
  bool passes(const SwipeItem& swipe) const;
  bool operator==(const SwipeFilter&) const = default;
};
// The outlier filter's choices: "Any score" (0), "2× or more"...
struct OutlierChoice {
  QString label;
  double minimum = 0;
};
const std::vector<OutlierChoice>& outlierChoices();

std::vector<SwipeItem> filteredSwipes(const std::vector<SwipeItem>& swipes,
                                      const SwipeFilter& filter);
// Every distinct tag of the swipes, in code-point order.
std::vector<std::string> allTags(const std::vector<SwipeItem>& swipes);
// "12 saved posts".
QString savedPostsText(size_t count);

// The swipe table's columns, each with its sort key.
enum class SwipeColumn { post, account, outlier, views, likes, format, posted };
struct SwipeSort {
  SwipeColumn column = SwipeColumn::outlier;
  bool ascending = false;
  bool operator==(const SwipeSort&) const = default;
};
double sortOutlier(const SwipeItem& swipe);
int64_t sortViews(const SwipeItem& swipe);
int64_t sortLikes(const SwipeItem& swipe);
Timestamp sortDate(const SwipeItem& swipe);
// The locale's order for people the tables' text columns sort by: case
// ignored, digits by value. The locale is the one every format uses (ICU's
// default); Qt's "C" collation would compare bytes, so a C locale sorts as
// English does. One per thread, reopened when the locale changes.
const QCollator& peopleCollator();
// Sorts stably by the comparators in turn; text keys in peopleCollator()'s
// order.
void sortSwipes(std::vector<SwipeItem>& swipes, const std::vector<SwipeSort>& order);
// The swipes that pass the filter, in the comparators' order (the table's rows).
std::vector<SwipeItem> filteredSorted(const std::vector<SwipeItem>& swipes,
                                      const SwipeFilter& filter,
                                      const std::vector<SwipeSort>& order);
// The order after a click on a column header: the column first, reversed
// when it already was first.
template <class Sort>
std::vector<Sort> clickedOrder(std::vector<Sort> order, decltype(Sort{}.column) column) {
  for (size_t i = 0; i < order.size(); ++i) {
    if (order[i].column != column) continue;
    if (i == 0) {
      order[0].ascending = !order[0].ascending;
      return order;
    }
    Sort moved = order[i];
    order.erase(order.begin() + std::ptrdiff_t(i));
    order.insert(order.begin(), moved);
    return order;
  }
  order.insert(order.begin(), Sort{column, true});
  return order;
}

// A new post from the swipe: its stored hook text, the accounts on its
// network, the swipe as its source.
ComposerRequest swipeDraftRequest(const SwipeItem& swipe, const std::vector<Account>& accounts);
// Whether an address may be offered to open: http or https with a host.
bool isWebAddress(const std::optional<std::string>& url);

// ---- Swipe inspector ----

// Whether the edits differ from the stored values (absent counts as empty).
bool swipeEditsDirty(const SwipeItem& swipe, const std::string& hookText, const std::string& note);
// The template "Save Hook" saves: the edited text, else the stored one.
std::string hookToSave(const SwipeItem& swipe, const std::string& hookText);
bool canSaveHook(const SwipeItem& swipe, const std::string& hookText);
// "Saved by your agent. Text copied…" / "Saved by you. …".
QString savedByText(Actor actor);

// ---- Tracked accounts ----

enum class TrackedColumn { account, role, followers, postsPerWeek, usual, best, checked };
struct TrackedSort {
  TrackedColumn column = TrackedColumn::account;
  bool ascending = true;
  bool operator==(const TrackedSort&) const = default;
};
void sortTracked(std::vector<TrackedAccount>& accounts, const std::vector<TrackedSort>& order);
// "1.2K views", or "–" without a baseline.
QString usualText(const TrackedAccount& account);
// The network an address names; the current choice when it names none.
Network guessNetwork(const QString& input, Network current);
// "Track" is offered once the input has more than spaces and tabs.
bool canTrack(const QString& input);

// ---- Ideas ----

// The status filter's segments, in their order.
const std::vector<IdeaStatus>& ideaStatusOrder();
QString ideaStatusLabel(IdeaStatus status);
std::vector<Idea> ideasWithStatus(const std::vector<Idea>& ideas, IdeaStatus status);

// What a triage key asks for.
struct TriageOutcome {
  bool handled = false;
  std::optional<std::string> selection;  // the new selection (when handled)
  // A status change to send, and the idea to open as a draft ("a").
  std::optional<ResearchIdeasSetStatusParams> change;
  std::optional<Idea> openDraft;
};
// The keys "j", "k", "a" and "d", exactly; anything else is not handled.
TriageOutcome triage(const QString& key, const std::vector<Idea>& items,
                     const std::optional<std::string>& selected);
ComposerRequest ideaDraftRequest(const Idea& idea, const std::vector<Account>& accounts);

}  // namespace larkwell
