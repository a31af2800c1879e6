/*
 * Holds the composer's logic as free functions over a ComposerState, with the current time and the
 * core service passed in. A state starts in initialState, is filled once by load, and is then
 * changed by the date, rate and save functions; the others derive button states, TikTok gates and
 * request parameters from it. The schedule switch, the chosen date, its bound and a typed refusal
 * work together, and save checks them before it calls the service. A rate verdict and the user's
 * consent to its risk are also kept side by side, since a changed verdict withdraws the consent.
 */
#include "app/composer/composer_state.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

#include "core/contract/core_error.h"
#include "core/contract/vocabulary.h"
#include "core/foundation/unicode.h"
#include "core/rules/tiktok_post_rules.h"
#include "core/service/core_service.h"

namespace larkwell::Composer {

using namespace std::chrono_literals;

namespace {

// Up, never down: a default rounded down could fall before the moment it was
// made for, and "a minute ahead" could shrink to nothing.
Timestamp upToWholeMinute(Timestamp t) {
  constexpr int64_t minute = 60'000;
  // The remainder is brought into 0 to 59,999 even for times before 1970, where % gives a negative
  // result. So 61,000 ms has a rest of 1,000 and goes up to 120,000, while -1 has a rest of 59,999
  // and goes up to 0.
  const int64_t rest = ((t.ms % minute) + minute) % minute;
  return rest == 0 ? t : Timestamp::fromMillis(t.ms - rest + minute);
}

Timestamp downToWholeMinute(Timestamp t) {
  constexpr int64_t minute = 60'000;
  // The same non-negative remainder makes this a true floor: 119,999 ms becomes 60,000, and -1
  // becomes -60,000 rather than 0.
  return Timestamp::fromMillis(t.ms - ((t.ms % minute) + minute) % minute);
}

// A refusal of a field begins with the field's name ("text is longer than
// …"): shown as a sentence of its own, it begins with a capital.
std::string asSentence(std::string message) {
  // Tests the ASCII range by hand, so a message that starts with a digit, a capital or a
  // multi-byte character passes through unchanged.
  if (!message.empty() && message[0] >= 'a' && message[0] <= 'z')
    message[0] = char(message[0] - 'a' + 'A');
  return message;
}

}  // namespace

ComposerState initialState(ComposerRequest request, Timestamp now) {
  ComposerState state;
  state.request = std::move(request);
  // An hour ahead, on a whole minute: opened at 10:20:30, the date is 11:21:00. It is a default
  // that counts once scheduleLater is set.
  state.date = upToWholeMinute(now + 1h);
  return state;
}

void load(ComposerState& state, const std::vector<Account>& accounts, Timestamp now) {
  // Runs once per state. A second call returns here, so what the user has typed since is not
  // overwritten by the request.
  if (state.loaded) return;
  state.loaded = true;
  const ComposerRequest& request = state.request;
  state.text = request.text;
  state.accountIds = request.accountIds;

  if (const auto& post = request.editing) {
    state.mediaIds = post->mediaIds;
    for (const PostTarget& target : post->targets) {
      const std::string& id = target.accountId;
      if (target.textOverride) state.overrides[id] = *target.textOverride;
      if (target.comments) state.comments[id] = *target.comments;
      if (target.options) state.options[id] = *target.options;
      if (target.network != Network::tiktok) continue;
      TikTokSheet& sheet = state.tiktok[id];
      // An agent's proposal: the user chooses the audience and interactions
      // again, with the agent's audience as the suggestion.
      if (post->status == PostStatus::needsApproval) {
        // The review works on the target's stored options and replaces the plain copy made a few
        // lines up. When it yields no options that copy has to be erased, or the agent's choices
        // would stand as if the user had made them.
        const auto review = TikTokPostRules::forReview(target.options);
        if (review.options) {
          state.options[id] = *review.options;
        } else {
          state.options.erase(id);
        }
        if (review.suggested) sheet.suggested = review.suggested;
      }
      // Read from the target's own options, not the reviewed ones. Both flags are optional, and ==
      // true treats an unset flag like false.
      sheet.disclose = target.options && (target.options->promotesOwnBrand == true ||
                                          target.options->paidPartnership == true);
    }
  }

  if (request.scheduledAt) {
    // A time already past, or less than a minute ahead, opens a minute ahead.
    // The request's own time is kept to the millisecond: saving an edit
    // without touching it must not move it.
    state.scheduleLater = true;
    // With now at 10:00:30, a request for 10:01:00 is 30 seconds ahead, so the date becomes
    // 10:01:30 rounded up, 10:02:00. A request for 10:01:30 or later is taken as it is.
    state.date =
        *request.scheduledAt >= now + 60s ? *request.scheduledAt : upToWholeMinute(now + 60s);
  }
  // A sole account is selected in advance; with two or more the choice is left to the user.
  if (state.accountIds.empty() && accounts.size() == 1) state.accountIds = {accounts.front().id};
  state.textFocused = true;
}

// The result follows the order of accounts, not that of the selected ids, and a selected id with
// no matching account is left out.
std::vector<Account> selectedAccounts(const ComposerState& state,
                                      const std::vector<Account>& accounts) {
  std::vector<Account> out;
  for (const Account& account : accounts)
    if (state.accountIds.contains(account.id)) out.push_back(account);
  return out;
}

// Builds what the core is sent for each selected account. An absent field means nothing special
// for that account, so empty values are turned into absent ones here; a text override is passed on
// even when it is empty.
std::vector<TargetInput> targetInputs(const ComposerState& state,
                                      const std::vector<Account>& accounts) {
  std::vector<TargetInput> out;
  out.reserve(state.accountIds.size());
  for (const Account& account : accounts) {
    if (!state.accountIds.contains(account.id)) continue;
    TargetInput input;
    input.accountId = account.id;
    if (auto it = state.overrides.find(account.id); it != state.overrides.end())
      input.textOverride = it->second;
    // Blank comments are dropped and the rest keep their order: "", "hi" is sent as just "hi". If
    // nothing remains, the field stays unset instead of becoming an empty list.
    if (auto it = state.comments.find(account.id); it != state.comments.end()) {
      std::vector<std::string> kept;
      for (const std::string& comment : it->second)
        if (!Unicode::isBlank(comment)) kept.push_back(comment);
      if (!kept.empty()) input.comments = std::move(kept);
    }
    // Options equal to a default-constructed TargetOptions say nothing and are not sent.
    if (auto it = state.options.find(account.id);
        it != state.options.end() && !(it->second == TargetOptions{}))
      input.options = it->second;
    out.push_back(std::move(input));
  }
  return out;
}

TargetPlan planFor(const Account& account, const std::vector<AdapterInfo>& adapters) {
  return Planner::plan(account.network, adapters, account.api && account.api->enabled);
}

// A plan already in world.plans wins; an account not listed there is planned afresh from the
// adapters.
TargetPlan planFor(const Account& account, const ComposerWorld& world) {
  if (world.plans) {
    if (const auto it = world.plans->find(account.id); it != world.plans->end()) return it->second;
  }
  return planFor(account, world.adapters);
}

// Media alone does not make a post savable: non-blank text and at least one account are both
// required.
bool canSave(const ComposerState& state) {
  return !Unicode::isBlank(state.text) && !state.accountIds.empty();
}

// True when no account is selected, so it is not enough by itself; footerButtons combines it with
// canSave.
bool canPublishAll(const ComposerState& state, const ComposerWorld& world) {
  for (const Account& account : world.accounts)
    if (state.accountIds.contains(account.id) && !planFor(account, world).canPublish) return false;
  return true;
}

// With scheduleLater off, an edited post can still hold a future time of its own, and that one
// counts. A stored time equal to now is no longer ahead and gives nothing.
std::optional<Timestamp> goesOutAt(const ComposerState& state, Timestamp now) {
  if (state.scheduleLater) return state.date;
  const auto& editing = state.request.editing;
  if (editing && editing->scheduledAt && *editing->scheduledAt > now) return editing->scheduledAt;
  return std::nullopt;
}

std::string primaryTitle(const ComposerState& state, Timestamp now) {
  const auto& editing = state.request.editing;
  // Checked before the time, so a proposal keeps this title whether or not it is scheduled.
  if (editing && editing->status == PostStatus::needsApproval) return "Save & Approve";
  if (goesOutAt(state, now)) return "Schedule";
  return "Publish Now";
}

FooterButtons footerButtons(const ComposerState& state, const ComposerWorld& world,
                            const std::vector<std::string>& blockers,
                            const std::vector<Account>& missing) {
  return footerButtons(state, world.now, canPublishAll(state, world), blockers, missing);
}

// The blockers, missing audiences and unpublishable accounts hold back the primary button alone;
// Save needs just a savable state and no save under way. Where the primary button is hidden, its
// title and help stay at their defaults.
FooterButtons footerButtons(const ComposerState& state, Timestamp now, bool publishable,
                            const std::vector<std::string>& blockers,
                            const std::vector<Account>& missing) {
  FooterButtons buttons;
  const auto& editing = state.request.editing;
  const bool savable = canSave(state);
  buttons.progress = state.saving;
  buttons.saveTitle = editing ? "Save" : "Save Draft";
  buttons.saveEnabled = savable && !state.saving;
  buttons.primaryShown = !editing || editing->status == PostStatus::draft ||
                         editing->status == PostStatus::needsApproval ||
                         editing->status == PostStatus::rejected;
  if (!buttons.primaryShown) return buttons;
  buttons.primaryTitle = primaryTitle(state, now);
  buttons.primaryEnabled =
      savable && !state.saving && publishable && missing.empty() && blockers.empty();
  // One reason is shown at a time, in this order: the first blocker, then missing audiences, then
  // accounts that cannot publish. The button can also be off with no help text, as when the text
  // is blank.
  if (!blockers.empty()) {
    buttons.primaryHelp = blockers.front();
  } else if (!missing.empty()) {
    std::string handles;
    // The first handle gets "@" and later ones ", @", so handles a and b read "@a, @b".
    for (const Account& account : missing)
      handles += (handles.empty() ? "@" : ", @") + account.handle;
    buttons.primaryHelp = "Choose who can see the post on TikTok (" + handles + ").";
  } else if (!publishable) {
    buttons.primaryHelp = std::string(kComingSoonHelp);
  }
  return buttons;
}

// ---- TikTok gates ----

namespace {

const TargetOptions* optionsOf(const ComposerState& state, const std::string& id) {
  const auto it = state.options.find(id);
  return it == state.options.end() ? nullptr : &it->second;
}

std::optional<TargetOptions> maybeOptions(const ComposerState& state, const std::string& id) {
  const TargetOptions* options = optionsOf(state, id);
  return options ? std::optional<TargetOptions>(*options) : std::nullopt;
}

// Draft mode stands for delivery to the inbox; missingAudience and tiktokConsent both leave such
// targets out. Null options count as not going there.
bool toInbox(const TargetOptions* options) {
  return options && options->postMode == PostMode::draft;
}

// The post's media as the library knows them, in the post's order.
std::vector<const MediaItem*> selectedMedia(const ComposerState& state,
                                            const std::vector<MediaItem>& media) {
  std::vector<const MediaItem*> out;
  for (const std::string& id : state.mediaIds) {
    // An id the library does not hold is skipped, so the result can be shorter than
    // state.mediaIds.
    const auto it = std::find_if(media.begin(), media.end(),
                                 [&](const MediaItem& item) { return item.id == id; });
    if (it != media.end()) out.push_back(&*it);
  }
  return out;
}

}  // namespace

// Selected TikTok accounts with their API enabled; tiktokBlockers and tiktokConsent look at no
// others.
std::set<std::string> tiktokSheets(const ComposerState& state, const ComposerWorld& world) {
  std::set<std::string> out;
  for (const Account& account : world.accounts)
    if (state.accountIds.contains(account.id) && account.network == Network::tiktok &&
        account.api && account.api->enabled)
      out.insert(account.id);
  return out;
}

std::vector<std::string> tiktokBlockers(const ComposerState& state, const ComposerWorld& world) {
  const auto sheets = tiktokSheets(state, world);
  if (sheets.empty()) return {};
  const auto media = selectedMedia(state, world.media);
  // all_of is true for an empty list, so without the first test a post with no media would count
  // as a photo post.
  const bool photo =
      !media.empty() && std::all_of(media.begin(), media.end(), [](const MediaItem* item) {
        return item->kind == MediaKind::image;
      });
  std::optional<double> videoSeconds;
  for (const MediaItem* item : media) {
    if (item->kind != MediaKind::video) continue;
    // The first video decides, even if its duration is unknown; later ones are not consulted.
    videoSeconds = item->durationSeconds;
    break;
  }
  std::vector<std::string> out;
  for (const Account& account : world.accounts) {
    if (!state.accountIds.contains(account.id) || !sheets.contains(account.id)) continue;
    const auto it = state.tiktok.find(account.id);
    // An account without an entry is judged with a default sheet rather than skipped, so its
    // blockers are still reported.
    const TikTokSheet sheet = it == state.tiktok.end() ? TikTokSheet{} : it->second;
    for (std::string& message :
         TikTokPostRules::blockers(account.handle, maybeOptions(state, account.id), sheet.info,
                                   sheet.loading, sheet.error, sheet.disclose, photo, videoSeconds))
      out.push_back(std::move(message));
  }
  return out;
}

// Goes by network alone, without the API condition of tiktokSheets: a selected TikTok account
// needs an audience here even when its API is off, unless its post goes to the inbox.
std::vector<Account> missingAudience(const ComposerState& state, const ComposerWorld& world) {
  std::vector<Account> out;
  for (const Account& account : world.accounts) {
    if (!state.accountIds.contains(account.id) || account.network != Network::tiktok) continue;
    const TargetOptions* options = optionsOf(state, account.id);
    if ((!options || !options->audience) && !toInbox(options)) out.push_back(account);
  }
  return out;
}

// One text covers all the sheets, so a single paid partnership among them is enough to get the
// branded wording. With no sheets, or all of them going to the inbox, there is nothing to consent
// to.
std::optional<std::string> tiktokConsent(const ComposerState& state, const ComposerWorld& world) {
  bool any = false;
  bool branded = false;
  for (const std::string& id : tiktokSheets(state, world)) {
    const TargetOptions* options = optionsOf(state, id);
    if (toInbox(options)) continue;
    any = true;
    branded = branded || (options && options->paidPartnership == true);
  }
  if (!any) return std::nullopt;
  TargetOptions sample;
  if (branded) sample.paidPartnership = true;
  return TikTokPostRules::consent(sample);
}

// ---- Live rate check ----

std::string rateInputsKey(const ComposerState& state) {
  // Two states with the same key ask the same rate question. Accounts a with two comments and b
  // with none, media m1 and m2 and no later time give "a:2,b:0|m1,m2|0.0". Comments enter by
  // number, so rewording one leaves the key as it was.
  std::string key;
  for (const std::string& id : state.accountIds) {  // a std::set: ascending
    const auto it = state.comments.find(id);
    if (!key.empty()) key += ',';
    key += id;
    key += ':';
    key += std::to_string(it == state.comments.end() ? 0 : it->second.size());
  }
  key += '|';
  for (size_t i = 0; i < state.mediaIds.size(); ++i) {
    if (i > 0) key += ',';
    key += state.mediaIds[i];
  }
  key += '|';
  // The shortest text that reads back to the same seconds, with a fraction.
  const double seconds = state.scheduleLater ? state.date.secondsSince1970() : 0.0;
  char buffer[64];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
  std::string number(buffer, end.ptr);
  // A whole number of seconds comes out of to_chars without a point, so 0 becomes "0.0".
  if (number.find('.') == std::string::npos) number += ".0";
  return key + number;
}

PostsCheckLimitsParams rateCheckParams(const ComposerState& state,
                                       const std::vector<Account>& accounts) {
  PostsCheckLimitsParams params;
  // Names the post being edited, so the core can tell that the check is about an existing post.
  if (state.request.editing) params.postId = state.request.editing->id;
  params.targets = targetInputs(state, accounts);
  params.mediaIds = state.mediaIds;
  params.scheduledAt = publishingTime(state);
  return params;
}

void refreshRateCheck(ComposerState& state, const std::vector<Account>& accounts,
                      const LimitsCheck& check) {
  // Without a checker or an account there is no question to ask, so the old verdict goes too. The
  // consent flag is not touched on this path.
  if (!check || state.accountIds.empty()) {
    state.rateCheck.reset();
    return;
  }
  std::optional<PostRateCheck> fresh;
  try {
    fresh = check(rateCheckParams(state, accounts));
  } catch (const std::exception&) {
    // A preflight that cannot answer (an unknown medium, a post gone) shows
    // no notice; the earlier verdict is not kept.
  }
  auto level = [](const std::optional<PostRateCheck>& c) {
    return c ? std::optional<RateCheckLevel>(c->level) : std::nullopt;
  };
  auto suggested = [](const std::optional<PostRateCheck>& c) {
    return c ? c->suggestedTime : std::nullopt;
  };
  // Consent belongs to the verdict it was given for: a new level or suggested time withdraws it,
  // while a reworded message does not. A failed check after a verdict also counts as a change. The
  // comparison must come before the assignment below, which overwrites the old verdict.
  if (level(fresh) != level(state.rateCheck) || suggested(fresh) != suggested(state.rateCheck))
    state.allowRateRisk = false;
  state.rateCheck = std::move(fresh);
}

bool showsRateNotice(const ComposerState& state) {
  if (!state.rateCheck || state.rateCheck->level == RateCheckLevel::ok) return false;
  // Consent hides a blocked verdict only; a warning that is merely close to the limit stays
  // visible.
  return !(state.rateCheck->level == RateCheckLevel::blocked && state.allowRateRisk);
}

// The bound and the refusal belong to the date being replaced. Left in place, either could make
// save turn down the suggested time.
void moveTo(ComposerState& state, Timestamp suggested) {
  state.scheduleLater = true;
  state.date = suggested;
  state.dateBound.reset();
  state.dateRefusal.reset();
  state.error.reset();
}

void postAnyway(ComposerState& state) {
  state.allowRateRisk = true;
  state.error.reset();
}

// ---- Publishing time ----

bool showsPastTimeMessage(const ComposerState& state) {
  return state.error == kPastTimeMessage;
}

// The bound is stored with the date it applies to, and later checks use that bound, not the clock.
// Seconds are cut off: 10:05:40 becomes 10:05:00, which a bound of 10:05:00 still accepts because
// the test is a strict less-than.
void chooseDate(ComposerState& state, Timestamp date, Timestamp bound) {
  state.date = downToWholeMinute(date);
  state.dateBound = bound;
  // Clears the past-time message alone, so an error from a failed save survives a change of date.
  if (!dateBeforeBound(state) && showsPastTimeMessage(state)) state.error.reset();
}

// Takes the current refusal of a typed date, or nothing if the date is fine. Returns true when
// there is a refusal or an earlier one was lifted, and false when there was none before or now.
bool judgeTypedDate(ComposerState& state, std::optional<std::string> refusal) {
  if (refusal) {
    // Copied first, because the next line moves the refusal away.
    state.error = refusal;
    state.dateRefusal = std::move(refusal);
    return true;
  }
  if (!state.dateRefusal) return false;
  // The error is cleared only if it still shows this refusal, and the comparison has to happen
  // before dateRefusal is reset.
  if (state.error == state.dateRefusal) state.error.reset();
  state.dateRefusal.reset();
  return true;
}

// The refusal stays stored while scheduleLater is off and counts again once it is switched back
// on.
bool dateRefused(const ComposerState& state) {
  return state.scheduleLater && state.dateRefusal.has_value();
}

void setScheduleLater(ComposerState& state, bool later) {
  state.scheduleLater = later;
  if (!later && showsPastTimeMessage(state)) state.error.reset();
}

// Without a bound the answer is false. load and initialState set none, so a date the user has not
// chosen is not judged here.
bool dateBeforeBound(const ComposerState& state) {
  return state.scheduleLater && state.dateBound && state.date < *state.dateBound;
}

bool refuseDateBeforeBound(ComposerState& state) {
  if (!dateBeforeBound(state)) return false;
  state.error = std::string(kPastTimeMessage);
  return true;
}

// ---- Saving ----

std::optional<Timestamp> publishingTime(const ComposerState& state) {
  return state.scheduleLater ? std::optional<Timestamp>(state.date) : std::nullopt;
}

namespace {

// The core is sent true or nothing, never false.
std::optional<bool> riskFlag(const ComposerState& state) {
  return state.allowRateRisk ? std::optional<bool>(true) : std::nullopt;
}

}  // namespace

PostsCreateParams createParams(const ComposerState& state, const std::vector<Account>& accounts) {
  PostsCreateParams params;
  params.text = state.text;
  params.targets = targetInputs(state, accounts);
  params.mediaIds = state.mediaIds;
  params.scheduledAt = publishingTime(state);
  params.sourceSwipeId = state.request.sourceSwipeId;
  params.hookId = state.request.hookId;
  params.ideaId = state.request.ideaId;
  params.allowRateRisk = riskFlag(state);
  return params;
}

// Carries the revision the edit is based on, and no publishing time: a changed time goes
// separately through rescheduleParams.
PostsEditParams editParams(const ComposerState& state, const Post& editing,
                           const std::vector<Account>& accounts) {
  PostsEditParams params;
  params.postId = editing.id;
  params.revision = editing.revision;
  params.text = state.text;
  params.targets = targetInputs(state, accounts);
  params.mediaIds = state.mediaIds;
  params.allowRateRisk = riskFlag(state);
  return params;
}

std::optional<PostsRescheduleParams> rescheduleParams(const ComposerState& state,
                                                      const Post& editing,
                                                      const std::string& postId) {
  const auto time = publishingTime(state);
  // Nothing to send when the time is unchanged or when scheduleLater is off; in the second case
  // the post keeps the time it has, which is why goesOutAt looks at it.
  if (!time || editing.scheduledAt == time) return std::nullopt;
  PostsRescheduleParams params;
  params.postId = postId;
  params.at = *time;
  params.allowRateRisk = riskFlag(state);
  return params;
}

// Returns the stored post's id, or nothing with the reason left in state.error or state.rateCheck.
// The date checks run before saving is set, so their early returns leave the buttons usable. After
// a success saving stays true, and footerButtons keeps the buttons off while it is.
std::optional<std::string> save(ComposerState& state, const std::vector<Account>& accounts,
                                CoreService& service) {
  state.error.reset();
  // A typed day that does not exist is no time to save it at, nor is the
  // last real time typed before it.
  if (dateRefused(state)) {
    state.error = state.dateRefusal;
    return std::nullopt;
  }
  if (refuseDateBeforeBound(state)) return std::nullopt;
  state.saving = true;
  try {
    if (!state.request.editing)
      return service.postsCreate(createParams(state, accounts), Actor::user).id;
    const Post& editing = *state.request.editing;
    const Post edited = service.postsEdit(editParams(state, editing, accounts), Actor::user);
    // From here on the composer edits the stored post: a refused move leaves
    // it at its new revision, which the next save must name.
    state.request.editing = edited;
    // An edit is up to two calls, text first and time second. If the second throws, the text is
    // already stored though the function returns nothing.
    if (const auto move = rescheduleParams(state, edited, edited.id)) {
      state.request.editing = service.postsReschedule(*move, Actor::user);
    }
    return edited.id;
  } catch (const CoreError& e) {
    state.saving = false;
    // A rate cap goes to the notice instead of the error line. The flag must be cleared, since
    // showsRateNotice hides a blocked verdict while consent is set.
    if (e.code() == RpcErrorCode::rateCapped && e.rateCheck()) {
      state.rateCheck = *e.rateCheck();
      state.allowRateRisk = false;
    } else {
      state.error = asSentence(e.message());
      // Invalid parameters can have other causes, so the note is added only if the text really
      // exceeds the limit, counted in graphemes rather than bytes.
      if (e.code() == RpcErrorCode::invalidParams &&
          Unicode::graphemeCount(state.text) > kPostTextLimit)
        *state.error += " " + std::string(kPostTextLimitNote);
    }
  } catch (const std::exception& e) {
    state.saving = false;
    state.error = e.what();
  }
  return std::nullopt;
}

ToastText approvalToast(const ApprovalsApproveResult& result, std::optional<Timestamp> goesOutAt,
                        bool tiktokConsent) {
  // Counts targets, not posts: one post held on two accounts gives "2 accounts need a fix first",
  // and a single one "1 account needs". Held targets take precedence over the other messages.
  size_t held = 0;
  for (const Post& post : result.items)
    for (const PostTarget& target : post.targets)
      if (target.status == TargetStatus::needsYou) ++held;
  if (held > 0)
    return {fmt::format("{} account{} a fix first; the others go out", held,
                        held == 1 ? " needs" : "s need"),
            true};
  // Here goesOutAt is the parameter, which hides the function of that name; a time that is set
  // means the post waits.
  if (goesOutAt) return {"Scheduled", false};
  std::string message = "Publishing now.";
  if (tiktokConsent) message += " " + std::string(TikTokPostRules::processingNote);
  return {message, false};
}

ToastText approvalFailedToast(const std::string& message) {
  return {"Saved as a draft. " + message, true};
}

}  // namespace larkwell::Composer
