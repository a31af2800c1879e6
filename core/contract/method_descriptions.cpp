/*
 * Holds the texts that tell agents what the core methods do, and hands one out by the method's
 * enumerator value. The table has a row for closed methods too, because the lookup uses that value
 * as a position and does not search. Two compile-time checks keep this sound: one ties the rows to
 * the order of the methods, the other ties the presence of a text to the method being open to
 * agents. The table is constant data, so nothing has to be set up before the first lookup.
 */
#include "core/contract/method_descriptions.h"

#include <array>

namespace larkwell {
namespace {

using N = CoreMethodName;

// Both members can be constants, which lets the whole table be built and checked while compiling.
// The array takes its length from the rows listed, so adding a row needs no count to be changed.
struct DescriptionRow {
  // Plays no part in the lookup, which goes by position alone. It is there for the compile-time
  // checks, which compare it with the expected order and with the method's exposure.
  CoreMethodName method;
  // Views a string literal, which lives as long as the program. An empty view, written {}, marks a
  // method closed to agents. Adjacent literals are joined with nothing between them, so a piece
  // that breaks between words must carry the blank itself, as "connected " does before "accounts".
  // Limits quoted in a text, such as 1 to 120 plan items or 20 findings a brief, are plain words
  // here: when such a limit changes, the text has to be changed by hand.
  std::string_view text;
};

// One row a method, in the order of core_methods.def; a method closed to agents
// has no tool and so no text.
constexpr std::array kDescriptionRows = {
    DescriptionRow{N::systemStatus,
                   "Reports Larkwell's setup: app version, browser engine health, connected "
                   "accounts, coding agents, posts waiting for the user's approval and the next "
                   "steps. Call it first to learn what is possible."},
    DescriptionRow{N::contextGet,
                   "Returns the product and brand context (product, audience, goal, voice, "
                   "networks, posting rules) that posts should follow."},
    DescriptionRow{N::contextUpdate,
                   "Changes the product and brand context. Only the keys you send change; an empty "
                   "text or list is a change too."},
    DescriptionRow{N::planGet,
                   "Returns the content plan: its title, goal, weeks, themes, cadence per network "
                   "and planned items."},
    DescriptionRow{N::planSave,
                   "Replaces the whole content plan with the one sent. Times are UTC with \"Z\"; a "
                   "plan runs 2, 3 or 4 weeks with 1 to 120 items."},
    DescriptionRow{N::planUpdateItem,
                   "Changes one item of the content plan; absent fields stay as they are."},
    DescriptionRow{N::activityList,
                   "Lists the activity log, newest first: what the user, agents and the publisher "
                   "did. Give postId to see one post's history."},
    DescriptionRow{N::accountsList,
                   "Lists the user's connected social accounts with their network, handle and "
                   "status. Use their ids as accountId in targets."},
    DescriptionRow{N::accountsGet, "Returns one connected account by its id."},
    DescriptionRow{N::accountsRequestSignIn,
                   "Opens the sign-in window for an account in the Larkwell app; the user signs in "
                   "there. Needs the browser engine running."},
    DescriptionRow{N::accountsLatestPosts,
                   "Reads the latest posts of one of the user's accounts, with their metrics, from "
                   "the network."},
    DescriptionRow{N::accountsAdd, {}},
    DescriptionRow{N::accountsRemove, {}},
    DescriptionRow{N::accountsUpdateRateCaps, {}},
    DescriptionRow{N::accountsCheckSession, {}},
    DescriptionRow{N::accountsResume, {}},
    DescriptionRow{N::accountsApiCheck,
                   "Checks an account's developer app connection (its credentials and quotas). "
                   "live true checks against the network now."},
    DescriptionRow{N::accountsApiConfigure, {}},
    DescriptionRow{N::accountsApiUseLarkwellApp, {}},
    DescriptionRow{N::accountsApiConnect, {}},
    DescriptionRow{N::accountsApiFinish, {}},
    DescriptionRow{N::accountsApiDisconnect, {}},
    DescriptionRow{N::accountsApiAcknowledgePrice, {}},
    DescriptionRow{
        N::mediaList,
        "Lists the media library: imported images and videos with their ids, for mediaIds."},
    DescriptionRow{N::mediaImport,
                   "Imports an image or video file from this computer into the media library and "
                   "returns the media item; use its id in mediaIds."},
    DescriptionRow{
        N::draftsCreate,
        "Proposes a post for 1 to 10 accounts. An agent's draft waits for the user's approval in "
        "the Larkwell app and is never published before; scheduledAt is UTC with \"Z\"."},
    DescriptionRow{
        N::draftsUpdate,
        "Changes a draft or scheduled post, under its current revision (read it again on a "
        "conflict). An agent's change sends the post back to the user for approval."},
    DescriptionRow{N::draftsList,
                   "Lists the drafts and the posts waiting for the user's approval, most recently "
                   "changed first."},
    DescriptionRow{
        N::draftsGet,
        "Reads back one of your drafts or proposals by its id, with its targets, status "
        "and revision (the revision drafts_update needs). Any post is returned, whatever "
        "its status."},
    DescriptionRow{N::scheduleProposeTime,
                   "Proposes a new publishing time for a post (UTC with \"Z\", in the future). The "
                   "post goes back to the user for approval."},
    DescriptionRow{
        N::postsList,
        "Lists posts, filtered by status and a time range (UTC with \"Z\"), at most 500."},
    DescriptionRow{N::postsGet,
                   "Returns one stored post by its id in any status (scheduled, published, failed "
                   "and rejected ones too), with each target's status, published link or last "
                   "error, and metrics."},
    DescriptionRow{N::postsPreview,
                   "Renders how a stored post looks on each of its accounts (PNG images) with the "
                   "network's checks of its text and media."},
    DescriptionRow{N::postsCheckLimits,
                   "Checks a stored or planned post against the accounts' rate limits without "
                   "storing anything. Give postId or targets."},
    DescriptionRow{N::appsList,
                   "Lists the developer apps in use: who uses each, what it posted in the last day "
                   "and plans next, its quotas and rate blocks."},
    DescriptionRow{N::approvalsListPending,
                   "Lists the posts waiting for the user's approval in the Larkwell app."},
    DescriptionRow{N::postsCreate, {}},
    DescriptionRow{N::postsEdit, {}},
    DescriptionRow{N::postsReschedule, {}},
    DescriptionRow{N::postsDelete, {}},
    DescriptionRow{N::postsRetry, {}},
    DescriptionRow{N::postsDeleteRemote, {}},
    DescriptionRow{N::approvalsApprove, {}},
    DescriptionRow{N::approvalsReject, {}},
    DescriptionRow{N::researchAccountsList,
                   "Lists the tracked research accounts (competitors, inspirations and the user's "
                   "own), optionally of one network."},
    DescriptionRow{N::researchAccountsTrack, "Starts tracking a public account for research."},
    DescriptionRow{
        N::researchAccountsUpdate,
        "Changes a tracked account's role, figures or note; absent fields stay as they are."},
    DescriptionRow{N::researchAccountsUntrack, "Stops tracking a research account."},
    DescriptionRow{N::researchAccountsRefresh,
                   "Reads a tracked account's latest posts through a connected account of the same "
                   "network, updates its figures and saves its best outliers as swipes."},
    DescriptionRow{N::researchSwipesList,
                   "Lists the swipe file: saved posts with their metrics and outlier "
                   "scores. Every field filters; absent fields filter nothing."},
    DescriptionRow{N::researchSwipesGet, "Returns one swipe item by its id."},
    DescriptionRow{N::researchSwipesSave,
                   "Saves a post seen on a network to the swipe file; Larkwell scores it against "
                   "the account's baseline."},
    DescriptionRow{
        N::researchSwipesUpdate,
        "Changes a swipe item's tags, note or hook text; the post's own data cannot change."},
    DescriptionRow{N::researchSwipesRemove, "Removes a swipe item."},
    DescriptionRow{N::researchHooksList,
                   "Lists the saved hooks (opening-line templates), optionally of one category."},
    DescriptionRow{N::researchHooksSave,
                   "Saves a hook: an opening-line template with its category."},
    DescriptionRow{N::researchHooksUpdate,
                   "Changes a hook's template, category or note; absent fields stay as they are."},
    DescriptionRow{N::researchHooksRemove, "Removes a hook."},
    DescriptionRow{N::researchBriefsList, "Lists the research briefs."},
    DescriptionRow{N::researchBriefsGet, "Returns one research brief with its findings."},
    DescriptionRow{N::researchBriefsCreate,
                   "Writes a research brief: a question, its answer in summary and findings backed "
                   "by swipes. A brief holds at most 20 findings."},
    DescriptionRow{N::researchBriefsUpdate,
                   "Changes a brief's title, summary or funnel; its question is fixed."},
    DescriptionRow{
        N::researchBriefsAddFinding,
        "Adds one finding to a brief (at most 20 findings a brief, 4 cited swipes a finding)."},
    DescriptionRow{N::researchBriefsRemove, "Removes a research brief."},
    DescriptionRow{N::researchBriefsMarkRead, {}},
    DescriptionRow{N::researchIdeasList, "Lists post ideas, optionally by status or brief."},
    DescriptionRow{N::researchIdeasPropose,
                   "Proposes a post idea for the user; it starts as proposed and the user accepts "
                   "or dismisses it."},
    DescriptionRow{N::researchIdeasUpdate, "Changes an idea's angle, suggested text or format."},
    DescriptionRow{N::researchIdeasSetStatus, {}},
    DescriptionRow{N::researchRunsStart,
                   "Starts a research run so that the user can follow its progress in the app; log "
                   "to it and finish it."},
    DescriptionRow{N::researchRunsLog,
                   "Adds a progress line to a research run, optionally with how much is done."},
    DescriptionRow{N::researchRunsFinish, "Ends a research run with its summary."},
    DescriptionRow{
        N::researchRunsList,
        "Lists research runs, newest first (20 unless limit says otherwise, at most 100)."},
    DescriptionRow{N::researchRunsGet, "Returns one research run with its log."},
    DescriptionRow{N::researchRunsCancel, {}},
    DescriptionRow{N::doctor,
                   "Runs Larkwell's health checks (engine, accounts, versions and more) and "
                   "returns each verdict with the steps that fix what is wrong."},
    DescriptionRow{N::updateStatus,
                   "Reports whether updates of the app and the network adapters are available; can "
                   "check for them or install them."},
    DescriptionRow{N::sendFeedback,
                   "Sends feedback (a bug, an idea, a question or praise) to Larkwell's makers, by "
                   "default with diagnostics. With files or a screenshot, or when the user reviews "
                   "reports first, it waits for the user to press Send in the app."},
    DescriptionRow{N::feedbackPreview, {}},
    DescriptionRow{N::feedbackSubmit, {}},
    DescriptionRow{N::feedbackDismiss, {}},
    DescriptionRow{N::feedbackQueue, {}},
    DescriptionRow{N::diagnosticsBuild, {}},
    DescriptionRow{N::preferencesGet, {}},
    DescriptionRow{N::preferencesUpdate, {}},
};
// The lookup by position depends on this. For example, contextGet is row 1 and contextUpdate row
// 2, counted from 0. Were the two swapped, each method would be given the other's text, and the
// description check below would still pass, because both are open to agents and both have a text.
// Only the order check tells such rows apart.
static_assert(followsCoreMethodOrder(kDescriptionRows));

// Compares each row's text with the exposure of the method it names, and gives up at the first row
// where they disagree. It is constexpr so that the assertion below can run it, which also requires
// isAgentExposed to be usable at compile time.
constexpr bool everyAgentMethodIsDescribed() {
  // Equal answers are the error. Open and empty (true, true) is a tool without a description;
  // closed and not empty (false, false) is a text that belongs to no tool. planGet is open and has
  // a text, so it compares true with false and passes; accountsAdd is closed and has {}, so it
  // compares false with true and passes as well.
  for (const auto& row : kDescriptionRows)
    if (isAgentExposed(row.method) == row.text.empty()) return false;
  // Says only that the rows present are consistent. A table with no rows would get here too, so
  // that a method has a row at all must be ensured by the order check, not by this function.
  return true;
}
// Changing a method's exposure stops the build here until its row follows: a method newly opened
// needs a text in place of its {}, and one newly closed needs its text replaced by {}. The message
// does not name the row, so look first at the method whose exposure was changed.
static_assert(everyAgentMethodIsDescribed(),
              "every method open to agents needs a description, and only those");

}  // namespace

// The view points into constant data, so a caller may keep it without copying and may call this
// from several threads at once. An empty result is a regular answer, not a failure: it means that
// the method is closed to agents.
std::string_view methodDescription(CoreMethodName method) {
  // planGet, for example, is the fourth row, so its value 3 selects the text that starts with
  // "Returns the content plan". The index is not range-checked, so the argument must be one of the
  // declared methods and not a number cast to the type.
  return kDescriptionRows[static_cast<std::size_t>(method)].text;
}

}  // namespace larkwell
