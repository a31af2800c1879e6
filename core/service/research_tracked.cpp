// Research: the analytics of research actions and the tracked accounts.

#include <fmt/format.h>

#include "core/foundation/ids.h"
#include "core/foundation/unicode.h"
#include "core/rules/handles.h"
#include "core/rules/network_catalog.h"
#include "core/service/research_steps.h"

namespace larkwell {

// Lists, adds, edits and removes tracked accounts, and reports research actions to analytics.
// Listing only reads, while the three changes each run inside change(), which hands them a write
// transaction and an AfterCommit. Within it the record is saved or removed, its audit record is
// written to the same transaction, and a researchChanged event with the account's id is emitted.
// Adding an account also captures an analytics event.
ResearchArea::ResearchArea(ServiceShared& shared, CoreService& service)
    : ServiceArea(shared, service) {}

ResearchArea::~ResearchArea() = default;

// Other actors return early, so only actions by a user or an agent are counted.
void ResearchArea::trackResearch(AfterCommit& after, std::string_view action, Actor actor) {
  if (actor != Actor::user && actor != Actor::agent) return;
  after.capture(AnalyticsEvent::researchAction,
                {{"action", std::string(action)}, {"actor", wireString(actor)}});
}

ResearchAccountsListResult CoreService::researchAccountsList(
    const ResearchAccountsListParams& params) {
  return boundary([&] {
    requireNetworkTaken(params.network);
    return db_.read([&](const ReadTx& tx) {
      ResearchAccountsListResult result;
      if (params.network) {
        result.items =
            Docs::fetchAll<TrackedAccount>(tx, {.where = "network = ?",
                                                .arguments = {wireString(*params.network)},
                                                .orderBy = "createdAt"});
      } else {
        // Sorting by network first keeps each network's accounts together, oldest first within it.
        result.items = Docs::fetchAll<TrackedAccount>(tx, {.orderBy = "network, createdAt"});
      }
      return result;
    });
  });
}

TrackedAccount CoreService::researchAccountsTrack(const ResearchAccountsTrackParams& params,
                                                  Actor actor) {
  return boundary([&] {
    requireNetworkTaken(params.network);
    const std::string handle = Handles::normalize(params.handle);
    // Tested after normalizing, so input that normalizes to nothing is refused too.
    if (handle.empty()) throw CoreError(RpcErrorCode::invalidParams, "handle must not be empty.");
    // Stored as given: the views that open an address accept only http and
    // https, so nothing here has to.
    std::optional<std::string> url = params.url;
    // A given url wins. Otherwise a handle containing "://" is kept whole as the address, and a
    // plain one gets a profile address built from its normalized form.
    if (!url) {
      if (params.handle.find("://") != std::string::npos)
        url = params.handle;
      else
        url = Handles::profileURL(params.network, handle);
    }

    return change([&](WriteTx& tx, AfterCommit& after) {
      // The query narrows by network only, so the handles are compared here, case-folded: "Ana"
      // conflicts with a tracked "ana" on the same network, but not on another. The stored handle
      // keeps its unfolded form.
      const std::string folded = Unicode::caseFold(handle);
      const auto tracked = Docs::fetchAll<TrackedAccount>(
          tx, {.where = "network = ?", .arguments = {wireString(params.network)}});
      for (const TrackedAccount& other : tracked) {
        if (Unicode::caseFold(other.handle) == folded)
          throw CoreError(RpcErrorCode::conflict,
                          fmt::format("@{} is already tracked on {}.", handle,
                                      NetworkCatalog::displayName(params.network)));
      }

      TrackedAccount account;
      account.id = Ids::make("trk");
      account.network = params.network;
      account.handle = handle;
      account.url = url;
      account.role = params.role;
      account.followers = params.followers;
      account.postsPerWeek = params.postsPerWeek;
      account.baseline = params.baseline;
      // Follows from the network, not from the caller, and updates leave it alone.
      account.baselineMetric = NetworkCatalog::baselineMetric(params.network);
      account.note = params.note;
      account.addedBy = actor;
      account.createdAt = clock_.now();
      research_.saveResearch(tx, account, actor, "research.accounts.track", "Tracking @" + handle);
      after.emit(CoreEventKind::researchChanged, {account.id});
      research_.trackResearch(after, "track_account", actor);
      return account;
    });
  });
}

// Network, handle and url cannot be changed here, so the duplicate check made when tracking need
// not be repeated.
TrackedAccount CoreService::researchAccountsUpdate(const ResearchAccountsUpdateParams& params,
                                                   Actor actor) {
  return boundary([&] {
    return change([&](WriteTx& tx, AfterCommit& after) {
      TrackedAccount account = Docs::require<TrackedAccount>(tx, params.id);
      // An absent field keeps its stored value: sending only followers leaves the note as it was.
      // Leaving a field out therefore never clears it.
      if (params.role) account.role = *params.role;
      if (params.followers) account.followers = params.followers;
      if (params.postsPerWeek) account.postsPerWeek = params.postsPerWeek;
      if (params.baseline) account.baseline = params.baseline;
      if (params.bestOutlier30d) account.bestOutlier30d = params.bestOutlier30d;
      if (params.note) account.note = params.note;
      if (params.lastCheckedAt) account.lastCheckedAt = params.lastCheckedAt;
      research_.saveResearch(tx, account, actor, "research.accounts.update",
                             "Updated @" + account.handle);
      after.emit(CoreEventKind::researchChanged, {account.id});
      return account;
    });
  });
}

ResearchAccountsUntrackResult CoreService::researchAccountsUntrack(
    const ResearchAccountsUntrackParams& params, Actor actor) {
  return boundary([&] {
    // Not wrapped in change(), because removeResearch opens its own. An unknown id throws not
    // found before anything is logged or emitted. The kind is used as written in that error and
    // lowercased in the audit detail, as in "Removed tracked account" followed by the id.
    research_.removeResearch<TrackedAccount>(params.id, "Tracked account", actor,
                                             "research.accounts.untrack");
    return ResearchAccountsUntrackResult{};
  });
}

}  // namespace larkwell
