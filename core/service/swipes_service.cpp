// Research: the swipe file and the outlier score.

#include <cmath>

#include "core/foundation/ids.h"
#include "core/foundation/unicode.h"
#include "core/rules/handles.h"
#include "core/service/research_steps.h"

namespace larkwell {

namespace {

// A post counts towards an account's best recent score when it is no older
// than this.
constexpr std::chrono::days kRecent{30};

}  // namespace

// Says how many times its baseline a post reached, rounded to one decimal: 1234 views against a
// baseline of 500 is 2.468, which is scaled to 24.68, rounded to 25 and returned as 2.5. A count
// of zero still gives a score of 0, which callers must keep apart from no score at all.
std::optional<double> ResearchArea::outlierScore(const PostMetrics& metrics,
                                                 std::optional<double> baseline,
                                                 BaselineMetric metric) {
  // A NaN baseline fails this test too.
  if (!baseline || !(*baseline > 0)) return std::nullopt;
  std::optional<int64_t> count;
  // Likes stand in when views are missing, but not the other way round. With a views baseline of
  // 20, no views and 40 likes the score is 2.0; with a likes baseline and no likes there is no
  // score, even if views are known.
  if (metric == BaselineMetric::likes || !metrics.views)
    count = metrics.likes;
  else
    count = metrics.views;
  if (!count) return std::nullopt;
  // std::round takes halves away from zero.
  const double score = std::round(static_cast<double>(*count) / *baseline * 10) / 10;
  // A vanishing baseline overflows; such a score could not even be stored.
  if (!std::isfinite(score)) return std::nullopt;
  return score;
}

// Narrows in two stages: the query handles network, account and minimum score, then format and tag
// are tested in memory on the rows it returned.
ResearchSwipesListResult CoreService::researchSwipesList(const ResearchSwipesListParams& params) {
  return boundary([&] {
    requireNetworkTaken(params.network);
    std::vector<SwipeItem> swipes = db_.read([&](const ReadTx& tx) {
      // A filter left out stays null, which makes its "? IS NULL" half true and so switches that
      // condition off. Each value is bound twice because the placeholders are positional.
      DbValue network = nullptr;
      DbValue tracked = nullptr;
      DbValue minOutlier = nullptr;
      if (params.network) network = wireString(*params.network);
      if (params.trackedAccountId) tracked = *params.trackedAccountId;
      if (params.minOutlier) minOutlier = *params.minOutlier;
      // A minimum score also drops swipes without a score, since comparing NULL is not true in
      // SQL. Otherwise they come last: "outlierScore IS NULL" is 0 for scored rows and 1 for the
      // rest.
      return Docs::fetchAll<SwipeItem>(
          tx, {.where = "(? IS NULL OR network = ?) AND (? IS NULL OR trackedAccountId = ?) AND "
                        "(? IS NULL OR outlierScore >= ?)",
               .arguments = {network, network, tracked, tracked, minOutlier, minOutlier},
               .orderBy = "outlierScore IS NULL, outlierScore DESC, capturedAt DESC"});
    });
    // Both in-memory filters must run before the limit is applied, or a limit of 10 could return
    // fewer than ten swipes while more matches exist.
    if (params.format)
      std::erase_if(swipes, [&](const SwipeItem& s) { return s.format != *params.format; });
    if (params.tag) {
      const std::string wanted = Unicode::caseFold(*params.tag);
      // One matching tag is enough to keep a swipe, and the whole tag must match apart from case.
      // A swipe without tags is dropped.
      std::erase_if(swipes, [&](const SwipeItem& s) {
        for (const std::string& tag : s.tags)
          if (Unicode::caseFold(tag) == wanted) return false;
        return true;
      });
    }
    // A negative limit keeps nothing, as 0 does.
    if (params.limit)
      swipes.resize(
          std::min(swipes.size(), static_cast<size_t>(std::max<int64_t>(0, *params.limit))));
    return ResearchSwipesListResult{std::move(swipes)};
  });
}

SwipeItem CoreService::researchSwipesGet(const std::string& id) {
  return boundary(
      [&] { return db_.read([&](const ReadTx& tx) { return Docs::require<SwipeItem>(tx, id); }); });
}

// The score is worked out once, from the account's baseline at the moment of saving, and stored
// with the swipe; researchSwipesUpdate leaves it alone.
SwipeItem CoreService::researchSwipesSave(const ResearchSwipesSaveParams& params, Actor actor) {
  return boundary([&] {
    requireNetworkTaken(params.network);
    const std::string handle = Handles::normalize(params.handle);
    if (handle.empty()) throw CoreError(RpcErrorCode::invalidParams, "handle must not be empty.");

    return change([&](WriteTx& tx, AfterCommit& after) {
      const std::string folded = Unicode::caseFold(handle);
      std::optional<TrackedAccount> account;
      // Both handles are case-folded here in code, so every account of the network is fetched and
      // the first match wins. Without a match the swipe is still saved, with neither an account
      // nor a score.
      for (TrackedAccount& candidate : Docs::fetchAll<TrackedAccount>(
               tx, {.where = "network = ?", .arguments = {wireString(params.network)}})) {
        if (Unicode::caseFold(candidate.handle) == folded) {
          account = std::move(candidate);
          break;
        }
      }
      std::optional<double> score;
      if (account) score = outlierScore(params.metrics, account->baseline, account->baselineMetric);

      const Timestamp now = clock_.now();
      SwipeItem swipe;
      swipe.id = Ids::make("swp");
      swipe.network = params.network;
      if (account) swipe.trackedAccountId = account->id;
      swipe.handle = handle;
      swipe.url = params.url;  // as given; whatever opens it accepts only http and https
      swipe.text = params.text;
      swipe.format = params.format;
      swipe.metrics = params.metrics;
      swipe.outlierScore = score;
      swipe.postedAt = params.postedAt;
      swipe.capturedAt = now;
      swipe.tags = params.tags.value_or(std::vector<std::string>{});
      swipe.note = params.note;
      swipe.hookText = params.hookText;
      swipe.savedBy = actor;
      Docs::save(tx, swipe);

      if (account && score) {
        // A post without a date is treated as posted now and so counts as recent. The best score
        // starts from 0 and only a higher one replaces it: with 2.5 on record, another 2.5 writes
        // nothing, and a first score of 0 is not recorded.
        const Timestamp postedAt = params.postedAt.value_or(now);
        if (postedAt > now - kRecent && *score > account->bestOutlier30d.value_or(0)) {
          account->bestOutlier30d = score;
          Docs::save(tx, *account);
        }
      }
      logOperation(tx, actor, "research.swipes.save", "Saved a post by @" + handle);
      after.emit(CoreEventKind::researchChanged, {swipe.id});
      research_.trackResearch(after, "save_swipe", actor);
      return swipe;
    });
  });
}

SwipeItem CoreService::researchSwipesUpdate(const ResearchSwipesUpdateParams& params, Actor actor) {
  return boundary([&] {
    return change([&](WriteTx& tx, AfterCommit& after) {
      SwipeItem swipe = Docs::require<SwipeItem>(tx, params.id);
      // A field left out keeps its stored value, so leaving out the note does not clear it. An
      // empty tag list that is present does clear the tags.
      if (params.tags) swipe.tags = *params.tags;
      if (params.note) swipe.note = params.note;
      if (params.hookText) swipe.hookText = params.hookText;
      research_.saveResearch(tx, swipe, actor, "research.swipes.update",
                             "Updated swipe item " + swipe.id);
      after.emit(CoreEventKind::researchChanged, {swipe.id});
      return swipe;
    });
  });
}

ResearchSwipesRemoveResult CoreService::researchSwipesRemove(
    const ResearchSwipesRemoveParams& params, Actor actor) {
  return boundary([&] {
    research_.removeResearch<SwipeItem>(params.id, "Swipe item", actor, "research.swipes.remove");
    return ResearchSwipesRemoveResult{};
  });
}

}  // namespace larkwell
