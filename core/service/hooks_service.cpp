// Research: hooks, reusable opening lines traced back to the swipes they came from.

#include "core/foundation/ids.h"
#include "core/service/research_steps.h"

namespace larkwell {

namespace {

constexpr size_t kMaxTemplate = 500;

// Each cited swipe must exist (and still decode); the first missing one fails.
void requireSwipes(const ReadTx& tx, const std::vector<std::string>& ids) {
  for (const std::string& id : ids) Docs::require<SwipeItem>(tx, id);
}

}  // namespace

ResearchHooksListResult CoreService::researchHooksList(const ResearchHooksListParams& params) {
  return boundary([&] {
    return db_.read([&](const ReadTx& tx) {
      ResearchHooksListResult result;
      if (params.category) {
        result.items = Docs::fetchAll<Hook>(tx, {.where = "category = ?",
                                                 .arguments = {*params.category},
                                                 .orderBy = "createdAt DESC"});
      } else {
        result.items = Docs::fetchAll<Hook>(tx, {.orderBy = "category, createdAt DESC"});
      }
      return result;
    });
  });
}

Hook CoreService::researchHooksSave(const ResearchHooksSaveParams& params, Actor actor) {
  return boundary([&] {
    requireText(params.templateText, "template", kMaxTemplate);
    // The cited swipes are checked in the transaction that stores the hook, so a
    // swipe removed meanwhile cannot leave the new hook citing nothing.
    return change([&](WriteTx& tx, AfterCommit& after) {
      Hook hook;
      hook.id = Ids::make("hok");
      hook.templateText = params.templateText;
      hook.category = params.category;
      hook.sourceSwipeIds = params.sourceSwipeIds.value_or(std::vector<std::string>{});
      requireSwipes(tx, hook.sourceSwipeIds);
      hook.timesUsed = 0;
      hook.note = params.note;
      hook.createdBy = actor;
      hook.createdAt = clock_.now();
      research_.saveResearch(tx, hook, actor, "research.hooks.save",
                             "Saved hook \"" + hook.templateText + "\"");
      after.emit(CoreEventKind::researchChanged, {hook.id});
      research_.trackResearch(after, "save_hook", actor);
      return hook;
    });
  });
}

Hook CoreService::researchHooksUpdate(const ResearchHooksUpdateParams& params, Actor actor) {
  return boundary([&] {
    // One transaction from read to save keeps a use counted by a post created
    // in between.
    return change([&](WriteTx& tx, AfterCommit& after) {
      Hook hook = Docs::require<Hook>(tx, params.id);
      if (params.templateText)
        hook.templateText = requireText(*params.templateText, "template", kMaxTemplate);
      if (params.category) hook.category = *params.category;
      if (params.note) hook.note = params.note;
      research_.saveResearch(tx, hook, actor, "research.hooks.update", "Updated hook " + hook.id);
      after.emit(CoreEventKind::researchChanged, {hook.id});
      return hook;
    });
  });
}

ResearchHooksRemoveResult CoreService::researchHooksRemove(const ResearchHooksRemoveParams& params,
                                                           Actor actor) {
  return boundary([&] {
    research_.removeResearch<Hook>(params.id, "Hook", actor, "research.hooks.remove");
    return ResearchHooksRemoveResult{};
  });
}

}  // namespace larkwell
