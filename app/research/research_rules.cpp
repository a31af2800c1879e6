#include "app/research/research_rules.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>
#include <QUrl>

#include <unicode/locid.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>
#include <set>

#include "app/ui/format.h"
#include "core/foundation/counted.h"
#include "core/foundation/ids.h"
#include "core/foundation/unicode.h"

namespace larkwell {

namespace {

QString fromStd(const std::string& text) {
  return QString::fromStdString(text);
}

constexpr int64_t kWeekSeconds = 7 * 86400;

}  // namespace

// Opening a collator costs more than sorting a few thousand numbers, so each
// thread keeps one until the locale changes.
const QCollator& peopleCollator() {
  thread_local std::string name;
  thread_local std::optional<QCollator> collator;
  const std::string current = icu::Locale::getDefault().getName();
  if (!collator || name != current) {
    QLocale locale(QString::fromStdString(current));
    if (locale.language() == QLocale::C) locale = QLocale(QLocale::English, QLocale::UnitedStates);
    collator.emplace(locale);
    collator->setCaseSensitivity(Qt::CaseInsensitive);
    collator->setNumericMode(true);
    name = current;
  }
  return *collator;
}

namespace {

// The stable order of `rows` under the comparators, as positions: each
// row's keys are computed once (numbers, or collation keys for the text
// columns `isText` names). The sort moves small entries that carry the
// first numeric key beside the position, so most comparisons read no
// other memory; the key tables are only consulted on ties or text.
template <class Row, class Sort, class NumberOf, class TextOf>
std::vector<size_t> sortedIndex(const std::vector<const Row*>& rows, const std::vector<Sort>& order,
                                NumberOf numberOf, TextOf textOf,
                                bool (*isText)(decltype(Sort{}.column))) {
  std::vector<size_t> index(rows.size());
  std::iota(index.begin(), index.end(), size_t{0});
  if (order.empty() || rows.size() < 2) return index;
  std::vector<std::vector<double>> numbers(order.size());
  std::vector<std::vector<QCollatorSortKey>> texts(order.size());
  for (size_t c = 0; c < order.size(); ++c) {
    if (isText(order[c].column)) {
      const QCollator& collator = peopleCollator();
      texts[c].reserve(rows.size());
      for (const Row* row : rows)
        texts[c].push_back(collator.sortKey(textOf(*row, order[c].column)));
    } else {
      numbers[c].reserve(rows.size());
      for (const Row* row : rows) numbers[c].push_back(numberOf(*row, order[c].column));
    }
  }
  const bool firstIsNumber = texts[0].empty();
  const bool firstAscending = order[0].ascending;
  // Compares from column `from` on.
  const auto compareFrom = [&](size_t from, size_t a, size_t b) {
    for (size_t c = from; c < order.size(); ++c) {
      int cmp = 0;
      if (!texts[c].empty()) {
        cmp = texts[c][a].compare(texts[c][b]);
      } else if (numbers[c][a] != numbers[c][b]) {
        cmp = numbers[c][a] < numbers[c][b] ? -1 : 1;
      }
      if (cmp != 0) return order[c].ascending ? cmp < 0 : cmp > 0;
    }
    return false;
  };
  struct Entry {
    double first;
    size_t position;
  };
  std::vector<Entry> entries(rows.size());
  for (size_t i = 0; i < rows.size(); ++i)
    entries[i] = Entry{firstIsNumber ? numbers[0][i] : 0.0, i};
  if (firstIsNumber) {
    std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
      if (a.first != b.first) {
        const int cmp = a.first < b.first ? -1 : 1;
        return firstAscending ? cmp < 0 : cmp > 0;
      }
      return compareFrom(1, a.position, b.position);
    });
  } else {
    std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
      return compareFrom(0, a.position, b.position);
    });
  }
  for (size_t i = 0; i < entries.size(); ++i) index[i] = entries[i].position;
  return index;
}

// Sorts `rows` in place by the comparators, stably, moving each row once.
template <class Row, class Sort, class NumberOf, class TextOf>
void sortRows(std::vector<Row>& rows, const std::vector<Sort>& order, NumberOf numberOf,
              TextOf textOf, bool (*isText)(decltype(Sort{}.column))) {
  std::vector<const Row*> pointers;
  pointers.reserve(rows.size());
  for (const Row& row : rows) pointers.push_back(&row);
  const std::vector<size_t> index = sortedIndex(pointers, order, numberOf, textOf, isText);
  std::vector<Row> sorted;
  sorted.reserve(rows.size());
  for (size_t i : index) sorted.push_back(std::move(rows[i]));
  rows = std::move(sorted);
}

std::set<std::string> accountsOn(Network network, const std::vector<Account>& accounts) {
  std::set<std::string> ids;
  for (const Account& account : accounts)
    if (account.network == network) ids.insert(account.id);
  return ids;
}

}  // namespace

// ---- Prompts ----

namespace ResearchPrompts {

const QString researchNiche = QStringLiteral(
    "Use Larkwell to research my niche. Read the larkwell-research-your-niche skill first. Ask "
    "me for my product URL and who it is for, propose 5-10 accounts per network for me to "
    "approve, track the ones I approve, save their outlier posts to the swipe file, extract "
    "hooks, and write a brief with 5 post ideas. Log your progress as a research run so I can "
    "follow it in the app.");
const QString plan = QStringLiteral(
    "Use Larkwell to do my marketing. Read the larkwell-marketing-from-zero skill first. Fill in "
    "my marketing profile with me (context_get, then context_update), research what works for "
    "accounts like mine, save a 2-4 week plan with plan_save, and draft the first week for me to "
    "approve.");
const QString nextWeek = QStringLiteral(
    "In Larkwell, run review_weekly, tell me what worked last week with its sources, then draft "
    "the plan items due in the next 7 days (drafts_create, then plan_update_item with each draft "
    "id). I approve the drafts in Schedule.");
const QString ideas = QStringLiteral(
    "In Larkwell, propose 5 post ideas for my next week from my swipe file and hooks "
    "(research.ideas.propose), each with the network, format and the saved posts it builds on.");

const QString copiedToast = QStringLiteral("Prompt copied. Paste it into your agent.");
const QString copiedNextWeekToast = QStringLiteral(
    "Prompt copied. Your agent drafts the next items; you approve them in Schedule.");
const QString copiedHookToast =
    QStringLiteral("Prompt copied. Paste it into your agent; ideas land in Ideas.");

QString hookVariants(const Hook& hook) {
  return QStringLiteral("In Larkwell, write 5 post ideas that use the hook \"") +
         fromStd(hook.templateText) + QStringLiteral("\" (hook id ") + fromStd(hook.id) +
         QStringLiteral(", category ") + fromStd(hook.category) +
         QStringLiteral(
             "). Fill the placeholders with my product context from context.get, keep my brand "
             "voice, and save each one with research.ideas.propose (hookId ") +
         fromStd(hook.id) + QStringLiteral("). Do not create drafts.");
}

}  // namespace ResearchPrompts

QString capitalised(std::string_view wire) {
  QString text = QString::fromUtf8(wire.data(), qsizetype(wire.size()));
  if (!text.isEmpty()) text[0] = text[0].toUpper();
  return text;
}

QString formatLabel(PostFormat format) {
  return capitalised(wireString(format));
}

// ---- Workspace ----

bool isEmptyResearch(const std::vector<Brief>& briefs, const std::vector<SwipeItem>& swipes,
                     const std::vector<TrackedAccount>& tracked, const std::vector<Run>& runs) {
  return briefs.empty() && swipes.empty() && tracked.empty() && runs.empty();
}

bool firstRunReplaces(ResearchSection section) {
  return section == ResearchSection::briefs || section == ResearchSection::swipes ||
         section == ResearchSection::accounts;
}

QString areaTitle(ResearchSection section) {
  switch (section) {
    case ResearchSection::plan:
      return QStringLiteral("Plan");
    case ResearchSection::briefs:
      return QStringLiteral("Briefs");
    case ResearchSection::swipes:
      return QStringLiteral("Swipe File");
    case ResearchSection::accounts:
      return QStringLiteral("Accounts");
    case ResearchSection::hooks:
      return QStringLiteral("Hooks");
    case ResearchSection::ideas:
      return QStringLiteral("Ideas");
  }
  return {};
}

// ---- Plan ----

std::vector<PlanWeek> planWeeks(const MarketingPlan& plan) {
  std::vector<PlanWeek> weeks;
  for (const PlanItem& item : plan.items) {
    const double seconds = double((item.date - plan.startsOn).count()) / 1000.0;
    const auto key = std::max<int64_t>(0, int64_t(std::trunc(seconds / double(kWeekSeconds))));
    auto week = std::find_if(weeks.begin(), weeks.end(),
                             [key](const PlanWeek& w) { return w.index == key; });
    if (week == weeks.end()) {
      PlanWeek fresh;
      fresh.index = key;
      fresh.title =
          QStringLiteral("Week %1 \u00b7 from %2")
              .arg(key + 1)
              .arg(Format::short_(plan.startsOn + std::chrono::seconds(key * kWeekSeconds)));
      weeks.push_back(std::move(fresh));
      week = weeks.end() - 1;
    }
    week->items.push_back(item);
  }
  std::stable_sort(weeks.begin(), weeks.end(),
                   [](const PlanWeek& a, const PlanWeek& b) { return a.index < b.index; });
  return weeks;
}

QString planProgress(const MarketingPlan& plan) {
  const auto count = [&](PlanItemStatus status) {
    return std::count_if(plan.items.begin(), plan.items.end(),
                         [status](const PlanItem& item) { return item.status == status; });
  };
  return QStringLiteral("%1 ideas \u00b7 %2 drafted \u00b7 %3 published")
      .arg(qsizetype(plan.items.size()))
      .arg(count(PlanItemStatus::drafted))
      .arg(count(PlanItemStatus::done));
}

QString planDateRange(const MarketingPlan& plan) {
  const Timestamp end = plan.startsOn + std::chrono::seconds(plan.weeks * kWeekSeconds);
  return Format::short_(plan.startsOn) + QStringLiteral(" \u2013 ") + Format::short_(end);
}

QString cadenceText(double postsPerWeek) {
  // A weekly cadence stays far below the thousands the compact form shortens.
  return Format::compact(postsPerWeek) + QStringLiteral("/week");
}

QString themesLine(const MarketingPlan& plan) {
  if (plan.themes.empty()) return {};
  QStringList themes;
  for (const std::string& theme : plan.themes) themes << fromStd(theme);
  return QStringLiteral("Themes: ") + themes.join(QStringLiteral(" \u00b7 "));
}

QString planStatusWord(PlanItemStatus status) {
  switch (status) {
    case PlanItemStatus::planned:
      return QStringLiteral("Idea");
    case PlanItemStatus::drafted:
      return QStringLiteral("Drafted");
    case PlanItemStatus::done:
      return QStringLiteral("Published");
    case PlanItemStatus::skipped:
      return QStringLiteral("Skipped");
  }
  return {};
}

bool planItemFromResearch(const PlanItem& item) {
  return item.hookId || item.sourceSwipeId || item.ideaId;
}

PlanItemStatus restoredStatus(const PlanItem& item) {
  return item.draftPostId ? PlanItemStatus::drafted : PlanItemStatus::planned;
}

// ---- Briefs ----

QString briefCountsLine(const Brief& brief, const std::vector<Idea>& ideas) {
  std::set<std::string> cited;
  for (const Finding& finding : brief.findings)
    cited.insert(finding.evidenceSwipeIds.begin(), finding.evidenceSwipeIds.end());
  const auto linked = std::count_if(ideas.begin(), ideas.end(), [&](const Idea& idea) {
    return idea.briefId && *idea.briefId == brief.id;
  });
  return QStringLiteral("%1 posts \u00b7 %2 findings \u00b7 %3 ideas \u00b7 %4")
      .arg(qsizetype(cited.size()))
      .arg(qsizetype(brief.findings.size()))
      .arg(linked)
      .arg(Format::short_(brief.createdAt));
}

const Brief* shownBrief(const std::vector<Brief>& briefs,
                        const std::optional<std::string>& selected) {
  if (briefs.empty()) return nullptr;
  if (selected) {
    for (const Brief& brief : briefs)
      if (brief.id == *selected) return &brief;
  }
  return &briefs.front();
}

std::vector<Idea> briefIdeas(const Brief& brief, const std::vector<Idea>& ideas) {
  std::vector<Idea> out;
  for (const Idea& idea : ideas)
    if (idea.briefId && *idea.briefId == brief.id) out.push_back(idea);
  return out;
}

// ---- Hooks ----

std::vector<HookGroup> hookGroups(const std::vector<Hook>& hooks) {
  std::vector<HookGroup> groups;
  for (const Hook& hook : hooks) {
    auto group = std::find_if(groups.begin(), groups.end(),
                              [&](const HookGroup& g) { return g.category == hook.category; });
    if (group == groups.end()) {
      groups.push_back(HookGroup{hook.category, {}});
      group = groups.end() - 1;
    }
    group->hooks.push_back(hook);
  }
  // UTF-8 bytes compare in code-point order.
  std::vector<std::pair<std::string, HookGroup>> keyed;
  keyed.reserve(groups.size());
  for (HookGroup& group : groups)
    keyed.emplace_back(Unicode::nfc(group.category), std::move(group));
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  groups.clear();
  for (auto& [key, group] : keyed) groups.push_back(std::move(group));
  return groups;
}

std::optional<double> medianOutlier(const Hook& hook, const SwipeLookup& swipe) {
  std::vector<double> scores;
  for (const std::string& id : hook.sourceSwipeIds) {
    const auto found = swipe(id);
    if (found && found->outlierScore) scores.push_back(*found->outlierScore);
  }
  if (scores.empty()) return std::nullopt;
  std::sort(scores.begin(), scores.end());
  return scores[scores.size() / 2];
}

QString sourcePostsText(size_t count) {
  return QStringLiteral("%1 source post%2")
      .arg(qsizetype(count))
      .arg(count == 1 ? QString() : QStringLiteral("s"));
}

QString timesUsedText(int64_t times) {
  return QStringLiteral("used %1\u00d7").arg(times);
}

// ---- Swipe file ----

bool SwipeFilter::isFiltered() const {
  return network || format || minOutlier > 0 || tag;
}

bool SwipeFilter::passes(const SwipeItem& swipe) const {
  if (network && *network != swipe.network) return false;
  if (format && *format != swipe.format) return false;
  if (minOutlier != 0 && swipe.outlierScore.value_or(0) < minOutlier) return false;
  if (tag && std::find(swipe.tags.begin(), swipe.tags.end(), *tag) == swipe.tags.end())
    return false;
  return true;
}

const std::vector<OutlierChoice>& outlierChoices() {
  static const std::vector<OutlierChoice> choices = {
      {QStringLiteral("Any score"), 0},
      {QStringLiteral("2\u00d7 or more"), 2},
      {QStringLiteral("5\u00d7 or more"), 5},
      {QStringLiteral("10\u00d7 or more"), 10},
  };
  return choices;
}

std::vector<SwipeItem> filteredSwipes(const std::vector<SwipeItem>& swipes,
                                      const SwipeFilter& filter) {
  std::vector<SwipeItem> out;
  for (const SwipeItem& swipe : swipes)
    if (filter.passes(swipe)) out.push_back(swipe);
  return out;
}

std::vector<std::string> allTags(const std::vector<SwipeItem>& swipes) {
  std::set<std::string> tags;
  for (const SwipeItem& swipe : swipes) tags.insert(swipe.tags.begin(), swipe.tags.end());
  return {tags.begin(), tags.end()};
}

QString savedPostsText(size_t count) {
  return QString::fromStdString(counted(int64_t(count), "saved post"));
}

double sortOutlier(const SwipeItem& swipe) {
  return swipe.outlierScore.value_or(-1);
}
int64_t sortViews(const SwipeItem& swipe) {
  return swipe.metrics.views.value_or(-1);
}
int64_t sortLikes(const SwipeItem& swipe) {
  return swipe.metrics.likes.value_or(-1);
}
Timestamp sortDate(const SwipeItem& swipe) {
  return swipe.postedAt.value_or(swipe.capturedAt);
}

namespace {

bool swipeTextColumn(SwipeColumn column) {
  return column == SwipeColumn::post || column == SwipeColumn::account ||
         column == SwipeColumn::format;
}

double swipeNumber(const SwipeItem& swipe, SwipeColumn column) {
  switch (column) {
    case SwipeColumn::outlier:
      return sortOutlier(swipe);
    case SwipeColumn::views:
      return double(sortViews(swipe));
    case SwipeColumn::likes:
      return double(sortLikes(swipe));
    case SwipeColumn::posted:
      return double(sortDate(swipe).ms);
    default:
      return 0;
  }
}

QString swipeText(const SwipeItem& swipe, SwipeColumn column) {
  switch (column) {
    case SwipeColumn::post:
      return fromStd(swipe.text);
    case SwipeColumn::account:
      return fromStd(swipe.handle);
    case SwipeColumn::format:
      return fromStd(std::string(wireString(swipe.format)));
    default:
      return {};
  }
}

bool trackedTextColumn(TrackedColumn column) {
  return column == TrackedColumn::account || column == TrackedColumn::role;
}

double trackedNumber(const TrackedAccount& account, TrackedColumn column) {
  switch (column) {
    case TrackedColumn::followers:
      return account.followers ? double(*account.followers) : -1;
    case TrackedColumn::postsPerWeek:
      return account.postsPerWeek.value_or(-1);
    case TrackedColumn::usual:
      return account.baseline.value_or(-1);
    case TrackedColumn::best:
      return account.bestOutlier30d.value_or(-1);
    case TrackedColumn::checked:
      // The distant past for an account never read.
      return account.lastCheckedAt ? double(account.lastCheckedAt->ms) : -1e300;
    default:
      return 0;
  }
}

QString trackedText(const TrackedAccount& account, TrackedColumn column) {
  return column == TrackedColumn::account ? fromStd(account.handle)
                                          : fromStd(std::string(wireString(account.role)));
}

}  // namespace

void sortSwipes(std::vector<SwipeItem>& swipes, const std::vector<SwipeSort>& order) {
  sortRows(swipes, order, swipeNumber, swipeText, &swipeTextColumn);
}

std::vector<SwipeItem> filteredSorted(const std::vector<SwipeItem>& swipes,
                                      const SwipeFilter& filter,
                                      const std::vector<SwipeSort>& order) {
  // Positions are filtered and sorted; each passing swipe is copied once.
  std::vector<const SwipeItem*> passing;
  for (const SwipeItem& swipe : swipes)
    if (filter.passes(swipe)) passing.push_back(&swipe);
  const std::vector<size_t> index =
      sortedIndex(passing, order, swipeNumber, swipeText, &swipeTextColumn);
  std::vector<SwipeItem> out;
  out.reserve(passing.size());
  for (size_t i : index) out.push_back(*passing[i]);
  return out;
}

ComposerRequest swipeDraftRequest(const SwipeItem& swipe, const std::vector<Account>& accounts) {
  ComposerRequest request;
  request.id = Ids::uuid();
  request.text = swipe.hookText.value_or("");
  request.accountIds = accountsOn(swipe.network, accounts);
  request.sourceSwipeId = swipe.id;
  return request;
}

bool isWebAddress(const std::optional<std::string>& url) {
  if (!url) return false;
  const QUrl parsed(fromStd(*url), QUrl::StrictMode);
  const QString scheme = parsed.scheme().toLower();
  return parsed.isValid() &&
         (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
         !parsed.host().isEmpty();
}

// ---- Swipe inspector ----

bool swipeEditsDirty(const SwipeItem& swipe, const std::string& hookText, const std::string& note) {
  return hookText != swipe.hookText.value_or("") || note != swipe.note.value_or("");
}

std::string hookToSave(const SwipeItem& swipe, const std::string& hookText) {
  if (!hookText.empty()) return hookText;
  return swipe.hookText.value_or("");
}

bool canSaveHook(const SwipeItem& swipe, const std::string& hookText) {
  // A stored hook text, even an empty one, is what counts.
  return swipe.hookText ? !swipe.hookText->empty() : !hookText.empty();
}

QString savedByText(Actor actor) {
  return QStringLiteral("Saved by ") +
         (actor == Actor::agent ? QStringLiteral("your agent") : QStringLiteral("you")) +
         QStringLiteral(". Text copied from a social network is kept as a snapshot.");
}

// ---- Tracked accounts ----

void sortTracked(std::vector<TrackedAccount>& accounts, const std::vector<TrackedSort>& order) {
  sortRows(accounts, order, trackedNumber, trackedText, &trackedTextColumn);
}

QString usualText(const TrackedAccount& account) {
  if (!account.baseline) return QStringLiteral("\u2013");
  return Format::compact(*account.baseline) + (account.baselineMetric == BaselineMetric::likes
                                                   ? QStringLiteral(" likes")
                                                   : QStringLiteral(" views"));
}

Network guessNetwork(const QString& input, Network current) {
  const QString text = input.toLower();
  struct Domain {
    const char* text;
    Network network;
  };
  static const Domain domains[] = {
      {"x.com", Network::x},
      {"twitter.com", Network::x},
      {"instagram.com", Network::instagram},
      {"threads.", Network::threads},
      {"tiktok.com", Network::tiktok},
      {"facebook.com", Network::facebook},
  };
  for (const Domain& domain : domains)
    if (text.contains(QLatin1String(domain.text))) return domain.network;
  return current;
}

bool canTrack(const QString& input) {
  for (QChar c : input)
    if (c != QLatin1Char(' ') && c != QLatin1Char('\t')) return true;
  return false;
}

// ---- Ideas ----

const std::vector<IdeaStatus>& ideaStatusOrder() {
  static const std::vector<IdeaStatus> order = {IdeaStatus::proposed, IdeaStatus::accepted,
                                                IdeaStatus::drafted, IdeaStatus::dismissed};
  return order;
}

QString ideaStatusLabel(IdeaStatus status) {
  return capitalised(wireString(status));
}

std::vector<Idea> ideasWithStatus(const std::vector<Idea>& ideas, IdeaStatus status) {
  std::vector<Idea> out;
  for (const Idea& idea : ideas)
    if (idea.status == status) out.push_back(idea);
  return out;
}

TriageOutcome triage(const QString& key, const std::vector<Idea>& items,
                     const std::optional<std::string>& selected) {
  TriageOutcome out;
  std::optional<size_t> index;
  if (selected) {
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].id == *selected) {
        index = i;
        break;
      }
    }
  }
  const auto idAt = [&](int64_t position) -> std::optional<std::string> {
    if (position < 0 || position >= int64_t(items.size())) return std::nullopt;
    return items[size_t(position)].id;
  };
  const int64_t last = int64_t(items.size()) - 1;
  if (key == QLatin1String("j")) {
    out.handled = true;
    out.selection = idAt(index ? std::min<int64_t>(int64_t(*index) + 1, last) : 0);
    return out;
  }
  if (key == QLatin1String("k")) {
    out.handled = true;
    out.selection = idAt(index ? std::max<int64_t>(int64_t(*index) - 1, 0) : 0);
    return out;
  }
  if ((key == QLatin1String("a") || key == QLatin1String("d")) && index) {
    const Idea& idea = items[*index];
    const bool accept = key == QLatin1String("a");
    out.handled = true;
    if (*index + 1 < items.size()) {
      out.selection = items[*index + 1].id;
    } else if (*index >= 1) {
      out.selection = items[*index - 1].id;
    }
    ResearchIdeasSetStatusParams change;
    change.id = idea.id;
    change.status = accept ? IdeaStatus::accepted : IdeaStatus::dismissed;
    out.change = change;
    if (accept) out.openDraft = idea;
    return out;
  }
  return out;
}

ComposerRequest ideaDraftRequest(const Idea& idea, const std::vector<Account>& accounts) {
  ComposerRequest request;
  request.id = Ids::uuid();
  request.text = idea.draftText ? *idea.draftText : idea.angle;
  request.accountIds = accountsOn(idea.network, accounts);
  if (!idea.sourceSwipeIds.empty()) request.sourceSwipeId = idea.sourceSwipeIds.front();
  request.hookId = idea.hookId;
  request.ideaId = idea.id;
  return request;
}

}  // namespace larkwell
