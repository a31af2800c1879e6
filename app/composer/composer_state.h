#pragma once
// The composer's state and everything derived from it, without a display:
// the state as a plain struct, its filling from the request, the targets
// sent to the core, the button row, the live rate check's key and verdict,
// the TikTok gates the publish button waits for, and the save itself (create
// or edit, then move the time). The window (composer_view.h) holds one state,
// evaluates derive() after every change and shows the result.
//
// Everything here runs on the main thread; the core calls it makes are the
// synchronous ones (postsCheckLimits, postsCreate, postsEdit,
// postsReschedule). The approval that may follow a save runs on the model.

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/model/model_types.h"
#include "core/contract/account.h"
#include "core/contract/approval_messages.h"
#include "core/contract/engine_protocol_developer_app.h"
#include "core/contract/media.h"
#include "core/contract/network_adapter.h"
#include "core/contract/post.h"
#include "core/contract/post_messages.h"
#include "core/contract/rate.h"
#include "core/contract/target_options.h"
#include "core/foundation/timestamp.h"
#include "core/rules/planner.h"

namespace larkwell {

class CoreService;

// One TikTok account's review of the post: TikTok's creator information once
// read, whether it is being read or could not be, the user's disclosure of
// commercial content, and the audience an agent suggested.
struct TikTokSheet {
  std::optional<EngineApiCreatorInfoResult> info;
  bool loading = false;
  std::optional<std::string> error;
  bool disclose = false;
  std::optional<TikTokAudience> suggested;
  bool operator==(const TikTokSheet&) const = default;
};

// What the composer holds for its lifetime. The maps are keyed by account
// identifier; their entries stay when an account is deselected, and readers
// look up only the selected accounts.
struct ComposerState {
  ComposerRequest request;
  std::string text;
  std::set<std::string> accountIds;
  std::map<std::string, std::string> overrides;
  std::map<std::string, std::vector<std::string>> comments;
  std::map<std::string, TargetOptions> options;
  std::vector<std::string> mediaIds;
  // False: the post goes out when approved. True: at `date`, which keeps its
  // value while this is false, so switching back shows the same time.
  bool scheduleLater = false;
  Timestamp date;
  // The "When" row's lower bound at the moment the user last typed or picked
  // `date`; none while `date` is the composer's own (its default, the
  // request's time, "Move to"). Only a time chosen before its bound is
  // refused: any other saves even once it has passed, so a long edit of a
  // post that opened a minute ahead can still be saved.
  std::optional<Timestamp> dateBound;
  // The words refusing the text typed as the time (a day its month does not
  // have) when the typing last ended on it; `date` is then the last real time
  // typed, which is not saved.
  std::optional<std::string> dateRefusal;
  bool saving = false;
  std::optional<std::string> error;
  // The refusal of the last import that refused a file, while it is the
  // error shown: a later import that takes every file clears it.
  std::optional<std::string> importRefusal;
  bool showLibrary = false;
  bool importing = false;
  std::optional<PostRateCheck> rateCheck;
  bool allowRateRisk = false;
  bool textFocused = false;
  bool showConsequence = false;
  std::map<std::string, TikTokSheet> tiktok;
  // load() has run. A window shown again (after a minimise) must not fill the
  // state again: that would drop the typed text and the choice of accounts.
  bool loaded = false;
};

// What the composer reads besides its own state: the model's accounts and
// media, the engine's adapters (empty without a runtime) and the moment of the
// evaluation. It refers to the lists; they must outlive it.
struct ComposerWorld {
  const std::vector<Account>& accounts;
  const std::vector<AdapterInfo>& adapters;
  const std::vector<MediaItem>& media;
  Timestamp now;
  // The accounts' plans under these adapters, by account identifier, when the
  // caller keeps them between evaluations; an account missing here is planned
  // afresh.
  const std::map<std::string, TargetPlan>* plans = nullptr;
};

// The button row at the bottom of the footer.
struct FooterButtons {
  bool progress = false;  // the small progress indicator, while saving
  std::string saveTitle;  // "Save Draft" for a new post, "Save" for an edit
  bool saveEnabled = false;
  bool primaryShown = false;
  std::string primaryTitle;
  bool primaryEnabled = false;
  std::string primaryHelp;
  bool operator==(const FooterButtons&) const = default;
};

namespace Composer {

inline constexpr std::string_view kNewTitle = "New Post";
inline constexpr std::string_view kEditTitle = "Edit Post";
inline constexpr std::string_view kPlaceholder = "What do you want to say?";
inline constexpr std::string_view kComingSoonHelp =
    "Publishing to one of these networks is coming soon. Save it as a draft for now.";
inline constexpr std::string_view kMoveVerb = "Move to";
inline constexpr std::string_view kAnywayTitle = "Post Anyway";
// How long the live rate check waits after the last change of its inputs.
inline constexpr std::chrono::milliseconds kRateDebounce{400};

// The state a request opens with, before load(): nothing selected, no text,
// the time one hour after `now`, up to the next whole minute (the picker shows
// minutes, and the time saved is the one shown).
ComposerState initialState(ComposerRequest request, Timestamp now);

// Fills the state from the request: text, accounts, an edited post's media
// and per-account text, comments and options (an agent's TikTok proposal
// prepared for review), the request's time (at least one minute ahead: a time
// sooner becomes one minute after `now`, up to the next whole minute), the one
// account when the model has exactly one. Runs once; a later call does
// nothing.
void load(ComposerState& state, const std::vector<Account>& accounts, Timestamp now);

// ---- Saving ----

// The most characters (user-perceived) the core takes for a post's text,
// whichever networks it goes to; the budgets show each network's own limit.
inline constexpr std::size_t kPostTextLimit = 5000;
// Said after the core's refusal of a text over that limit, which names the
// limit but not what it is the limit of.
inline constexpr std::string_view kPostTextLimitNote =
    "A post holds at most 5000 characters, whichever networks it goes to.";

// ---- Publishing time ----

inline constexpr std::string_view kPastTimeMessage =
    "The time to publish has passed. Choose a later time, or \"When approved\".";

// The user typed or picked `date` in the picker while its lower bound was
// `bound`. The time keeps its minute (the picker shows no seconds). A time at
// or after the bound takes back the past-time message.
void chooseDate(ComposerState& state, Timestamp date, Timestamp bound);
// "When approved" or "Later"; "When approved" takes back the past-time message.
void setScheduleLater(ComposerState& state, bool later);
// "Later" is on with a time the user chose before the bound it was chosen under.
bool dateBeforeBound(const ComposerState& state);
// Puts the past-time message on the error line when dateBeforeBound(); says
// whether it did.
bool refuseDateBeforeBound(ComposerState& state);
// The time is refused: the past-time message is on the error line.
bool showsPastTimeMessage(const ComposerState& state);
// The typing of the time ended: on a text that names no time (`refusal`, put
// on the error line) or on one that does (a refusal shown goes). Says whether
// the state changed.
bool judgeTypedDate(ComposerState& state, std::optional<std::string> refusal);
// "Later" is on with a typed text that names no time.
bool dateRefused(const ComposerState& state);

// The accounts of the model whose identifiers are selected, in the model's
// order; selected identifiers of accounts the model no longer lists are left
// out.
std::vector<Account> selectedAccounts(const ComposerState& state,
                                      const std::vector<Account>& accounts);

// One target a selected account, with its text override, its non-blank
// comments and its options (none when every option is absent).
std::vector<TargetInput> targetInputs(const ComposerState& state,
                                      const std::vector<Account>& accounts);

// The account's publishing plan under the engine's adapters.
TargetPlan planFor(const Account& account, const std::vector<AdapterInfo>& adapters);
// The same, from the world's kept plans where it has them.
TargetPlan planFor(const Account& account, const ComposerWorld& world);

// Some text besides white space, and some account.
bool canSave(const ComposerState& state);
// Every selected account's plan can publish (true for none selected).
bool canPublishAll(const ComposerState& state, const ComposerWorld& world);

// When the post will go out if saved now: the chosen time while "Later" is
// on; otherwise an edited post's stored time while it is still ahead, since
// saving never clears a stored time; otherwise none (on approval).
std::optional<Timestamp> goesOutAt(const ComposerState& state, Timestamp now);

// "Save & Approve" for an agent's proposal, "Schedule" for a post that will
// wait for its time, else "Publish Now".
std::string primaryTitle(const ComposerState& state, Timestamp now);

// The button row; `blockers` and `missingAudience` are the TikTok gates.
FooterButtons footerButtons(const ComposerState& state, const ComposerWorld& world,
                            const std::vector<std::string>& blockers,
                            const std::vector<Account>& missingAudience);
// The same with canPublishAll already known.
FooterButtons footerButtons(const ComposerState& state, Timestamp now, bool publishable,
                            const std::vector<std::string>& blockers,
                            const std::vector<Account>& missingAudience);

// ---- TikTok gates ----

// Selected TikTok accounts that post through their enabled developer app.
std::set<std::string> tiktokSheets(const ComposerState& state, const ComposerWorld& world);
// What keeps a direct TikTok post from going out, account by account.
std::vector<std::string> tiktokBlockers(const ComposerState& state, const ComposerWorld& world);
// Selected TikTok accounts (any route) without an audience, unless sent to the inbox.
std::vector<Account> missingAudience(const ComposerState& state, const ComposerWorld& world);
// The consent sentence of the TikTok accounts that post directly; none without one.
std::optional<std::string> tiktokConsent(const ComposerState& state, const ComposerWorld& world);

// ---- Live rate check ----

// The identity of the rate check's inputs: accounts with their comment
// counts, media in order, and the chosen time (0.0 when none), such as
// "a:0,b:2|m1,m2|0.0". The text, the overrides and the options are not part
// of it, so typing never starts a check.
std::string rateInputsKey(const ComposerState& state);

// The preflight's call; absent when the model has no runtime.
using LimitsCheck = std::function<PostRateCheck(const PostsCheckLimitsParams&)>;
// The parameters the preflight is asked with.
PostsCheckLimitsParams rateCheckParams(const ComposerState& state,
                                       const std::vector<Account>& accounts);
// Asks the preflight again and keeps its verdict (none when it throws). A
// verdict whose level or suggested time differs from the one held withdraws
// "Post Anyway". Without a runtime or an account the verdict is none and the
// choice stays.
void refreshRateCheck(ComposerState& state, const std::vector<Account>& accounts,
                      const LimitsCheck& check);
// The editor shows the verdict unless it is fine, or blocked with "Post
// Anyway" chosen.
bool showsRateNotice(const ComposerState& state);
// The notice's buttons.
void moveTo(ComposerState& state, Timestamp suggested);
void postAnyway(ComposerState& state);

// ---- Saving ----

// The time sent with a save: `date` while "Later" is on, else none.
std::optional<Timestamp> publishingTime(const ComposerState& state);
PostsCreateParams createParams(const ComposerState& state, const std::vector<Account>& accounts);
PostsEditParams editParams(const ComposerState& state, const Post& editing,
                           const std::vector<Account>& accounts);
// A move of the edited post, only when "Later" names a time other than its own.
std::optional<PostsRescheduleParams> rescheduleParams(const ComposerState& state,
                                                      const Post& editing,
                                                      const std::string& postId);

// Creates the post, or edits it and moves its time, as the user. Returns the
// saved post's identifier; on a refusal returns none and leaves the state
// idle with either the rate verdict (a rate refusal that carries one: "Post
// Anyway" is withdrawn, no error line) or the error line. A time the user
// chose before the picker's bound saves nothing and says so; any other time
// is sent as it is, passed or not. An edit whose move was refused stays
// stored, and the state goes on from the stored post (its new revision and
// time), so the next save can move it again.
std::optional<std::string> save(ComposerState& state, const std::vector<Account>& accounts,
                                CoreService& service);

// A toast's words.
struct ToastText {
  std::string message;
  bool isError = false;
  bool operator==(const ToastText&) const = default;
};
inline constexpr std::string_view kSavedToast = "Saved";
// After an approval: held targets counted ("1 account needs a fix first; the
// others go out"), else "Publishing now." (with TikTok's processing note when
// a consent applies) or "Scheduled".
ToastText approvalToast(const ApprovalsApproveResult& result, std::optional<Timestamp> goesOutAt,
                        bool tiktokConsent);
// After a refused approval: the post stays as saved.
ToastText approvalFailedToast(const std::string& message);

}  // namespace Composer
}  // namespace larkwell
