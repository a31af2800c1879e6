// Research: post ideas, proposed by agents or the user and triaged by the user.

#include <fmt/format.h>

#include "core/foundation/ids.h"
#include "core/service/research_steps.h"

namespace larkwell {

namespace {

// The longest angle accepted. Propose and update pass the same limit to requireText, so an edit
// cannot grow an angle past what a proposal could hold.
constexpr size_t kMaxAngle = 500;

}  // namespace

// Reads every idea newest first, then narrows the list in memory. With both filters given an idea
// must match both, and the erasing keeps the order of the query.
ResearchIdeasListResult CoreService::researchIdeasList(const ResearchIdeasListParams& params) {
  return boundary([&] {
    std::vector<Idea> ideas = db_.read(
        [](const ReadTx& tx) { return Docs::fetchAll<Idea>(tx, {.orderBy = "createdAt DESC"}); });
    if (params.status)
      std::erase_if(ideas, [&](const Idea& idea) { return idea.status != *params.status; });
    // Both sides are optionals here, so an idea without a brief differs from any given identifier
    // and is dropped too.
    if (params.briefId)
      std::erase_if(ideas, [&](const Idea& idea) { return idea.briefId != params.briefId; });
    return ResearchIdeasListResult{std::move(ideas)};
  });
}

Idea CoreService::researchIdeasPropose(const ResearchIdeasProposeParams& params, Actor actor) {
  return boundary([&] {
    // The network and the angle are checked before the transaction opens, so a refusal here writes
    // nothing.
    requireNetworkTaken(params.network);
    requireText(params.angle, "angle", kMaxAngle);
    // The cited records are checked in the transaction that stores the idea.
    return change([&](WriteTx& tx, AfterCommit& after) {
      // An absent brief or hook is skipped: an idea may stand without either.
      if (params.briefId) Docs::require<Brief>(tx, *params.briefId);
      if (params.hookId) Docs::require<Hook>(tx, *params.hookId);
      Idea idea;
      // An absent list becomes an empty one, and the loop below then has nothing to look up.
      idea.sourceSwipeIds = params.sourceSwipeIds.value_or(std::vector<std::string>{});
      for (const std::string& id : idea.sourceSwipeIds) Docs::require<SwipeItem>(tx, id);

      idea.id = Ids::make("ida");
      idea.briefId = params.briefId;
      idea.network = params.network;
      idea.hookId = params.hookId;
      idea.angle = params.angle;
      idea.format = params.format;
      idea.draftText = params.draftText;
      // Every idea starts as proposed, whoever makes it, which leaves it open to edits by agents
      // until its status changes.
      idea.status = IdeaStatus::proposed;
      idea.createdBy = actor;
      idea.createdAt = clock_.now();
      research_.saveResearch(tx, idea, actor, "research.ideas.propose", "Idea: " + idea.angle);
      // Handed to `after` and not sent at once: listeners hear of the idea once it is committed.
      after.emit(CoreEventKind::researchChanged, {idea.id});
      research_.trackResearch(after, "propose_idea", actor);
      return idea;
    });
  });
}

Idea CoreService::researchIdeasUpdate(const ResearchIdeasUpdateParams& params, Actor actor) {
  return boundary([&] {
    // One transaction from read to save keeps a drafted status that a post
    // created from the idea set in between.
    return change([&](WriteTx& tx, AfterCommit& after) {
      Idea idea = Docs::require<Idea>(tx, params.id);
      // The user may edit an idea in any status; any other actor only while it is proposed. An
      // agent editing an accepted idea gets invalidState, and nothing is saved.
      if (idea.status != IdeaStatus::proposed && actor != Actor::user)
        throw CoreError(RpcErrorCode::invalidState,
                        fmt::format("Idea {} is {}; only proposed ideas can be edited.", idea.id,
                                    wireString(idea.status)));
      // Only the fields that are present replace stored ones. An absent field means "leave as it
      // is", so this call cannot clear a draft text back to none.
      if (params.angle) idea.angle = requireText(*params.angle, "angle", kMaxAngle);
      if (params.draftText) idea.draftText = params.draftText;
      if (params.format) idea.format = *params.format;
      research_.saveResearch(tx, idea, actor, "research.ideas.update", "Updated idea " + idea.id);
      after.emit(CoreEventKind::researchChanged, {idea.id});
      return idea;
    });
  });
}

Idea CoreService::researchIdeasSetStatus(const ResearchIdeasSetStatusParams& params, Actor actor) {
  return boundary([&] {
    return change([&](WriteTx& tx, AfterCommit& after) {
      Idea idea = Docs::require<Idea>(tx, params.id);
      // The former status is not looked at, so any status can follow any other, and setting the
      // same one again still saves and announces it.
      idea.status = params.status;
      research_.saveResearch(tx, idea, actor, "research.ideas.setStatus",
                             "Idea " + wireString(idea.status));
      after.emit(CoreEventKind::researchChanged, {idea.id});
      // Tracking covers only the two triage decisions; any other status is saved and announced
      // without it.
      if (idea.status == IdeaStatus::accepted) research_.trackResearch(after, "accept_idea", actor);
      if (idea.status == IdeaStatus::dismissed)
        research_.trackResearch(after, "dismiss_idea", actor);
      return idea;
    });
  });
}

}  // namespace larkwell
