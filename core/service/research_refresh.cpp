// Refreshing a tracked account: its latest posts are read through one of the
// user's signed-in browser accounts on the same network, its baseline, posting
// rate and follower count follow from what was read, and its best new outliers
// are saved to the swipe file.

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "core/rules/network_catalog.h"
#include "core/service/research_steps.h"

namespace larkwell {

// The work is done in stages: the slow engine read happens outside the write transaction, then the
// account's figures are saved, then the chosen posts become swipes one by one. Scores use the
// baseline just computed, not the one stored before.
ResearchAccountsRefreshResult CoreService::researchAccountsRefresh(
    const ResearchAccountsRefreshParams& params, Actor actor) {
  return boundary([&] {
    auto fetchTracked = [&] {
      return db_.read(
          [&](const ReadTx& tx) { return Docs::require<TrackedAccount>(tx, params.id); });
    };
    const TrackedAccount tracked = fetchTracked();

    std::optional<Account> reader;
    for (const Account& account : accountsList().items) {
      // The first match in list order is used. An account with its API enabled is passed over,
      // because the read needs a signed-in browser session.
      if (account.network == tracked.network && account.status == AccountStatus::connected &&
          !(account.api && account.api->enabled)) {
        reader = account;
        break;
      }
    }
    if (!reader) {
      throw CoreError(RpcErrorCode::invalidState,
                      fmt::format("Connect an account on {} first: research reads go through its "
                                  "signed-in session.",
                                  NetworkCatalog::displayName(tracked.network)));
    }

    const EngineReadAccountResult read = readThroughAccount(
        *reader, tracked.handle, params.limit.value_or(20), actor, "research.accounts.refresh");
    const std::vector<RemotePost>& posts = read.posts;

    const std::optional<double> newBaseline = baseline(posts, tracked.baselineMetric);
    const std::optional<double> rate = postsPerWeek(posts);
    std::optional<int64_t> followers;
    // Stays empty when the profile is missing or has no follower count, and the stored count is
    // then kept.
    if (read.profile) followers = read.profile->followers;
    const std::string detail =
        fmt::format("Refreshed @{}: {} posts, baseline {}", tracked.handle, posts.size(),
                    newBaseline ? fmt::format("{}", static_cast<int64_t>(*newBaseline)) : "none");

    // The figures go onto the account as stored now, so a note or role edited
    // while the engine read stays.
    change([&](WriteTx& tx, AfterCommit& after) {
      TrackedAccount account = Docs::require<TrackedAccount>(tx, params.id);
      // The baseline is replaced even by none, so an old figure does not outlive a read that gives
      // no baseline. The posting rate and follower count keep their old value when the read gave
      // none.
      account.baseline = newBaseline;
      if (rate) account.postsPerWeek = rate;
      if (followers) account.followers = followers;
      account.lastCheckedAt = clock_.now();
      research_.saveResearch(tx, account, actor, "research.accounts.refresh", detail);
      after.emit(CoreEventKind::researchChanged, {account.id});
    });

    std::vector<ResearchPost> scored;
    scored.reserve(posts.size());
    for (const RemotePost& post : posts) {
      ResearchPost item{post};
      // Posts that fail this test stay in the result without a score, which also keeps them from
      // being saved below.
      if (RemoteReads::counts(post) && post.metrics) {
        item.outlierScore = outlierScore(*post.metrics, newBaseline, tracked.baselineMetric);
      }
      scored.push_back(std::move(item));
    }

    // Posts already saved for this account are recognised by url alone, so a post without one is
    // not held back by an earlier save.
    std::set<std::string> savedUrls;
    ResearchSwipesListParams listed;
    listed.network = tracked.network;
    listed.trackedAccountId = tracked.id;
    for (const SwipeItem& swipe : researchSwipesList(listed).items) {
      if (swipe.url) savedUrls.insert(*swipe.url);
    }

    const double minOutlier = params.minOutlier.value_or(1.5);
    // Positions are sorted instead of the posts, so the result keeps the order in which the posts
    // were read.
    std::vector<size_t> candidates;
    for (size_t i = 0; i < scored.size(); ++i) {
      const ResearchPost& item = scored[i];
      // The limit is inclusive: with the default of 1.5 a score of 1.5 qualifies and 1.4 does not.
      if (!item.outlierScore || *item.outlierScore < minOutlier) continue;
      if (item.post.url && savedUrls.contains(*item.post.url)) continue;
      candidates.push_back(i);
    }
    std::ranges::stable_sort(candidates, [&](size_t a, size_t b) {
      return *scored[a].outlierScore > *scored[b].outlierScore;
    });
    // A negative count saves nothing, like 0.
    const auto keep = static_cast<size_t>(std::max<int64_t>(0, params.saveTop.value_or(3)));
    // Without this guard resize would lengthen a short list with zeros, and the first post would
    // be saved though it may not qualify. Five candidates and the default of 3 leave the three
    // best; a saveTop of -2 leaves none.
    if (candidates.size() > keep) candidates.resize(keep);

    std::vector<SwipeItem> saved;
    for (const size_t index : candidates) {
      const RemotePost& post = scored[index].post;
      ResearchSwipesSaveParams swipe;
      swipe.network = tracked.network;
      swipe.handle = tracked.handle;
      swipe.url = post.url;
      swipe.text = post.text;
      swipe.format = post.format.value_or(PostFormat::text);
      // A candidate has a score and therefore metrics, so the fallback is not reached here.
      swipe.metrics = post.metrics.value_or(PostMetrics{});
      swipe.postedAt = post.postedAt;
      swipe.tags = std::vector<std::string>{"outlier"};
      // The service's ordinary save is used, so each swipe gets its own audit record and event.
      SwipeItem item = researchSwipesSave(swipe, actor);
      // Every post read with this remote id points at the swipe saved from it.
      for (ResearchPost& each : scored) {
        if (each.post.remoteId == post.remoteId) each.savedSwipeId = item.id;
      }
      saved.push_back(std::move(item));
    }

    ResearchAccountsRefreshResult result;
    // Read again because saving a swipe can raise the account's best recent outlier, which the
    // copy from the start would not show.
    result.account = fetchTracked();
    result.postsRead = static_cast<int64_t>(posts.size());
    result.posts = std::move(scored);
    result.saved = std::move(saved);
    return result;
  });
}

}  // namespace larkwell
