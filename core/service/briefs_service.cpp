// Research: briefs, the written result of a piece of research, with findings
// that cite swipes as evidence.

#include "core/foundation/ids.h"
#include "core/service/research_steps.h"

namespace larkwell {

namespace {

constexpr size_t kMaxBriefTitle = 200;
constexpr size_t kMaxFindingText = 1000;
// The numbers 4 and 20 are also written out in the error messages below, so a changed bound needs
// its message changed too.
constexpr size_t kMaxEvidence = 4;
constexpr size_t kMaxFindings = 20;

// The detail text saved with the create, update, add-finding and mark-read actions.
std::string briefDetail(const Brief& brief) {
  return "Brief \"" + brief.title + "\"";
}

}  // namespace

// Checks come first, so a refused input never gets an id. The evidence is looked up in the
// caller's own transaction. An id listed twice stays twice and counts twice towards the bound of
// 4.
Finding ResearchArea::makeFinding(const ReadTx& tx, const FindingInput& input) {
  requireText(input.text, "finding text", kMaxFindingText);
  if (input.evidenceSwipeIds.size() > kMaxEvidence)
    throw CoreError(RpcErrorCode::invalidParams, "A finding cites at most 4 posts.");
  for (const std::string& id : input.evidenceSwipeIds) Docs::require<SwipeItem>(tx, id);
  Finding finding;
  finding.id = Ids::make("fnd");
  finding.text = input.text;
  finding.kind = input.kind;
  finding.evidenceSwipeIds = input.evidenceSwipeIds;
  return finding;
}

// The one path for changing a stored brief: load, apply, stamp, save and announce within a single
// change. If apply throws, the save and the event are not reached, so a change can refuse its
// input from inside apply.
Brief ResearchArea::mutateBrief(const std::string& id, Actor actor, std::string action,
                                const BriefChange& apply) {
  return change([&](WriteTx& tx, AfterCommit& after) {
    Brief brief = Docs::require<Brief>(tx, id);
    apply(brief, tx);
    brief.updatedAt = clock_.now();
    // The detail is built after apply has run, so a renamed brief is recorded under its new title.
    saveResearch(tx, brief, actor, std::move(action), briefDetail(brief));
    after.emit(CoreEventKind::researchChanged, {brief.id});
    return brief;
  });
}

ResearchBriefsListResult CoreService::researchBriefsList() {
  return boundary([&] {
    return db_.read([&](const ReadTx& tx) {
      return ResearchBriefsListResult{Docs::fetchAll<Brief>(tx, {.orderBy = "createdAt DESC"})};
    });
  });
}

Brief CoreService::researchBriefsGet(const std::string& id) {
  return boundary(
      [&] { return db_.read([&](const ReadTx& tx) { return Docs::require<Brief>(tx, id); }); });
}

Brief CoreService::researchBriefsCreate(const ResearchBriefsCreateParams& params, Actor actor) {
  return boundary([&] {
    // Checked before the change starts, so a bad title opens no write transaction.
    requireText(params.title, "title", kMaxBriefTitle);
    return change([&](WriteTx& tx, AfterCommit& after) {
      Brief brief;
      brief.id = Ids::make("brf");
      brief.title = params.title;
      brief.question = params.question;
      brief.summary = params.summary;
      brief.funnel = params.funnel;
      // No bound on the initial findings: the bound applies to added ones.
      if (params.findings)
        for (const FindingInput& input : *params.findings)
          brief.findings.push_back(research_.makeFinding(tx, input));
      brief.runId = params.runId;
      // A brief the user creates counts as read at once; one from another actor starts unread.
      brief.read = actor == Actor::user;
      brief.createdBy = actor;
      brief.createdAt = clock_.now();
      // Copied rather than read from the clock again, so a brief never changed since creation has
      // two equal times.
      brief.updatedAt = brief.createdAt;
      research_.saveResearch(tx, brief, actor, "research.briefs.create", briefDetail(brief));
      after.emit(CoreEventKind::researchChanged, {brief.id});
      research_.trackResearch(after, "create_brief", actor);
      return brief;
    });
  });
}

// A field that is absent keeps its stored value, which means that a funnel can be replaced here
// but not cleared.
Brief CoreService::researchBriefsUpdate(const ResearchBriefsUpdateParams& params, Actor actor) {
  return boundary([&] {
    return research_.mutateBrief(params.id, actor, "research.briefs.update",
                                 [&](Brief& brief, WriteTx&) {
                                   // An update does not hold the title to the creation limits.
                                   if (params.title) brief.title = *params.title;
                                   if (params.summary) brief.summary = *params.summary;
                                   if (params.funnel) brief.funnel = params.funnel;
                                   // An agent's update makes the brief unread again, even when no
                                   // other field is given. A user's update leaves the flag as it
                                   // was.
                                   if (actor == Actor::agent) brief.read = false;
                                 });
  });
}

Brief CoreService::researchBriefsAddFinding(const ResearchBriefsAddFindingParams& params,
                                            Actor actor) {
  return boundary([&] {
    return research_.mutateBrief(
        params.briefId, actor, "research.briefs.addFinding", [&](Brief& brief, WriteTx& tx) {
          // Tested before adding: a brief with 19 findings takes one more, and one with 20 is
          // refused. A brief created with 25 keeps them all but takes no more.
          if (brief.findings.size() >= kMaxFindings)
            throw CoreError(RpcErrorCode::invalidParams, "A brief holds at most 20 findings.");
          // If makeFinding refuses the input, it throws before the push and mutateBrief saves
          // nothing.
          brief.findings.push_back(research_.makeFinding(tx, params.finding));
          if (actor == Actor::agent) brief.read = false;
        });
  });
}

Brief CoreService::researchBriefsMarkRead(const ResearchBriefsMarkReadParams& params, Actor actor) {
  return boundary([&] {
    // Goes through mutateBrief like an edit, so it also moves updatedAt and emits the event, even
    // for a brief that was read already.
    return research_.mutateBrief(params.id, actor, "research.briefs.markRead",
                                 [](Brief& brief, WriteTx&) { brief.read = true; });
  });
}

ResearchBriefsRemoveResult CoreService::researchBriefsRemove(
    const ResearchBriefsRemoveParams& params, Actor actor) {
  return boundary([&] {
    research_.removeResearch<Brief>(params.id, "Brief", actor, "research.briefs.remove");
    return ResearchBriefsRemoveResult{};
  });
}

}  // namespace larkwell
