/*
 * Turns what the user does to posts into a service call and keeps the model's held list in step
 * with it. The usual path marks the ids pending, may change the held summaries at once, hands the
 * service call to runWork, and ends in a completion that shows a toast, clears the marks and
 * reloads. perform and performAsync hold that path for the simple actions, while approve and
 * approveSaved build their own because their completions need the approval's result. The work
 * closures use only the service and values captured for them; the model's own state is touched
 * before runWork or in the completion. The local change is a preview, and the reload that follows,
 * after an error too, replaces it.
 */
#include <fmt/format.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>

#include <algorithm>
#include <memory>

#include "app/model/app_model.h"
#include "core/contract/rate.h"
#include "core/foundation/calendar.h"
#include "core/foundation/system_time_zone.h"
#include "core/foundation/unicode.h"
#include "core/rules/rate_limit_rules.h"

namespace larkwell {

namespace {

// "Approved", or "Approved 3 posts", and the like.
std::string countedText(std::string_view verb, size_t count) {
  return count == 1 ? std::string(verb) : fmt::format("{} {} posts", verb, count);
}

// Weekday, month, day and time as the views write a post's time ("Tue, Nov
// 24, 9:30 AM"), in the locale and zone in force.
std::string dayTimeText(Timestamp t) {
  // ICU calls do nothing once the status holds a failure, so one status is carried through them
  // and each check covers the calls before it. Either failure falls back to the plain format of
  // RateLimitRules.
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale(userDateLocale().c_str());
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(locale, status));
  if (U_FAILURE(status)) return RateLimitRules::formatTime(t);
  // The j in the skeleton stands for the hour cycle the locale prefers, so the same skeleton gives
  // 9:30 AM or 09:30. The generator also puts the fields in the locale's order.
  const icu::UnicodeString pattern = generator->getBestPattern(u"EEEMMMdjmm", status);
  icu::SimpleDateFormat format(pattern, locale, status);
  if (U_FAILURE(status)) return RateLimitRules::formatTime(t);
  // The format takes ownership of the zone and deletes it, hence release() and not get().
  format.adoptTimeZone(SystemTimeZone::local().release());
  icu::UnicodeString text;
  // UDate counts milliseconds since the Unix epoch, as t.ms is used here, so a cast is enough.
  format.format(static_cast<UDate>(t.ms), text);
  std::string out;
  text.toUTF8String(out);
  return out;
}

// The post of a set whose target the rate refusal names first, blocked
// targets before the others; none when it cannot be read.
std::optional<Post> blockingPost(CoreService& service, const std::vector<std::string>& postIds,
                                 const PostRateCheck& check) {
  // Two passes put the blocked items first and keep the check's own order within each group. The
  // pointers lead into check.items, which outlives them.
  std::vector<const PostRateCheckItem*> items;
  for (const auto& item : check.items)
    if (item.check.level == RateCheckLevel::blocked) items.push_back(&item);
  for (const auto& item : check.items)
    if (item.check.level != RateCheckLevel::blocked) items.push_back(&item);
  for (const PostRateCheckItem* item : items) {
    if (!item->targetId) continue;
    for (const std::string& id : postIds) {
      // A post that can't be read is passed over, so one failed read neither hides a match in a
      // later post nor replaces the refusal being explained.
      try {
        const Post post = service.postsGet(PostsGetParams{id});
        for (const PostTarget& target : post.targets)
          if (target.id == *item->targetId) return post;
      } catch (const std::exception&) {
      }
    }
  }
  return std::nullopt;
}

// A set approved as one that a rate refusal stopped: which post stops it (its
// time and first words) and that none of them was approved, then the refusal.
std::string setRefusal(size_t count, const Post& post, const std::string& refusal) {
  // Folds each run of blanks into one space: "  Big\n\n news " becomes "Big news". The space is
  // written only when another character follows, so none is left at either end. Going byte by byte
  // is fine for UTF-8, where these four values never occur inside a longer character.
  std::string words;
  bool space = false;
  for (const char c : post.text) {
    const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    if (blank) {
      space = !words.empty();
      continue;
    }
    if (space) words += ' ';
    space = false;
    words += c;
  }
  // Its first words: cut after a whole word where the text goes on.
  std::string first = Unicode::clip(words, 40);
  // Text that clip returns unchanged gets no ellipsis here. Clipped text loses everything from its
  // last space on, and if it has no space it stays as clip gave it.
  if (const size_t cut = first.rfind(' '); first != words && cut != std::string::npos)
    first = first.substr(0, cut) + "\u2026";
  const std::string which = fmt::format(
      "the post {} \u201c{}\u201d",
      post.scheduledAt ? "at " + dayTimeText(*post.scheduledAt) : "to publish now", first);
  // Has to match the opening of the refusal text letter for letter. When it does, the opening is
  // cut off and said of the whole set instead; any other refusal is quoted in full after the
  // colon.
  constexpr std::string_view kRateRefusal = "This post may hit a rate limit (an estimate). ";
  if (refusal.starts_with(kRateRefusal))
    return fmt::format(
        "None of the {} posts was approved: {} may hit a rate limit (an estimate). {}", count,
        which, refusal.substr(kRateRefusal.size()));
  return fmt::format("None of the {} posts was approved because of {}: {}", count, which, refusal);
}

}  // namespace

// Runs the optimistic change, if there is one, before the work starts, so the views show the
// result without waiting. Without a runtime nothing is marked or shown.
void AppModel::perform(std::vector<std::string> ids, std::optional<std::string> success,
                       LocalChange optimistic, Work work) {
  if (!runtime_) return;
  // The work captures a bare pointer, so the service has to live until the work has run.
  CoreService* const service = runtime_->service().get();
  markPending(ids);
  if (optimistic) optimistic();
  runWork([service, work = std::move(work)] { work(*service); },
          [this, ids, success](std::optional<std::string> error) {
            // Runs on success and on error alike. After an error the reload is what takes back the
            // optimistic change.
            unmarkPending(ids);
            reloadPosts(ids);
            reloadResearch();
            if (error) {
              showToast(*error, true);
            } else if (success) {
              showToast(*success, false);
            }
          });
}

// Differs from perform in taking no optimistic change and in reloading the accounts too, so the
// views keep the old state until the work is done.
void AppModel::performAsync(std::vector<std::string> ids, std::optional<std::string> success,
                            Work work) {
  if (!runtime_) return;
  CoreService* const service = runtime_->service().get();
  markPending(ids);
  runWork([service, work = std::move(work)] { work(*service); },
          [this, ids, success](std::optional<std::string> error) {
            if (error) {
              showToast(*error, true);
            } else if (success) {
              showToast(*success, false);
            }
            unmarkPending(ids);
            reloadAccounts();
            reloadPosts(ids);
            reloadResearch();
          });
}

void AppModel::mutateLocal(const std::vector<std::string>& ids,
                           const std::function<void(PostSummary&)>& change) {
  // In place: a copy of the library for each change would cost its size. The
  // list's order and keys stay as read; the next read puts the post right.
  std::vector<HeldPostChange> changes;
  // The set drops repeated ids, so a post named twice is changed once and announced once.
  for (const std::string& id : std::set<std::string>(ids.begin(), ids.end())) {
    ListedSummary* const found = postById_.find(id);
    if (!found) continue;
    PostSummary& p = found->post;
    // The copy serves three ends: to see whether anything changed, to take the old state out of
    // the tallies, and to tell the old place from the new.
    const PostSummary before = p;
    change(p);
    if (p == before) continue;
    // The old state is counted out and the new one in, so a draft that becomes scheduled leaves
    // the totals balanced without a recount of the list.
    tally(before, -1);
    tally(p, 1);
    // The row keeps its place though its time has changed, so it is noted as out of order. The
    // search keeps a row moved twice from being listed twice.
    if (p.scheduledAt != before.scheduledAt &&
        std::find(displaced_.begin(), displaced_.end(), found) == displaced_.end())
      displaced_.push_back(found);
    changes.push_back(HeldPostChange{id, PostPlace{before.scheduledAt, before.status, found->key},
                                     PostPlace{p.scheduledAt, p.status, found->key}});
  }
  if (changes.empty()) return;
  // Without the store's keys a place in the list is known only by a walk.
  if (postsKeyed_) {
    announcePosts(false, std::move(changes));
  } else {
    announcePosts(true);
  }
}

// Approves the posts that can still be approved, in three stages: choose them, hold back TikTok
// posts that need the sheet, then preview and send the rest as one set. A set of five with one
// TikTok post to look at sends the other four.
void AppModel::approve(const std::vector<std::string>& ids, bool shift, bool allowRisk,
                       std::optional<Timestamp> moveTo) {
  // Ids that aren't held, and posts in any other status such as published, drop out silently. The
  // toasts count what is left, not what was asked for.
  std::vector<std::string> eligible;
  for (const std::string& id : ids) {
    const PostSummary* const p = summary(id);
    if (p && (p->status == PostStatus::draft || p->status == PostStatus::needsApproval ||
              p->status == PostStatus::rejected))
      eligible.push_back(id);
  }

  // A TikTok post that publishes through the developer app needs the user's
  // choices in the post sheet before it may go out.
  std::vector<std::string> review;
  for (const std::string& id : eligible) {
    // Only a post with a TikTok target is read whole for its options.
    const auto& targets = summary(id)->targets;
    if (std::none_of(targets.begin(), targets.end(),
                     [](const TargetSummary& t) { return t.network == Network::tiktok; }))
      continue;
    // If the whole post can't be had, it isn't held back here and goes on with the rest.
    if (const auto whole = post(id); whole && needsTikTokSheet(*whole)) review.push_back(id);
  }
  if (!review.empty()) {
    std::erase_if(eligible, [&](const std::string& id) {
      return std::find(review.begin(), review.end(), id) != review.end();
    });
    // Opens the first of them only, and only when no composer is open, so a post being edited
    // isn't replaced.
    if (!composer_) {
      if (const auto whole = post(review.front()))
        setComposer(ComposerRequest::editingPost(*whole));
    }
    showToast(review.size() == 1
                  ? std::string("Review the TikTok post: choose who can see it, then approve")
                  : fmt::format("{} TikTok posts need your review in the post sheet first",
                                review.size()),
              false);
  }
  // Ends here when each chosen post went to the sheet; the toast above has already told the user.
  if (eligible.empty() || !runtime_) return;

  markPending(eligible);
  // Without moveTo each post keeps its own time and only the status changes.
  mutateLocal(eligible, [moveTo](PostSummary& p) {
    p.status = PostStatus::scheduled;
    if (moveTo) p.scheduledAt = moveTo;
  });
  CoreService* const service = runtime_->service().get();
  // The work and the completion are separate closures, so both results live on the heap and are
  // shared: the work fills them and the completion reads them.
  auto approved = std::make_shared<ApprovalsApproveResult>();
  auto blocker = std::make_shared<std::optional<Post>>();
  runWork(
      [service, eligible, shift, allowRisk, moveTo, approved, blocker] {
        // A refused move throws before anything is approved.
        if (moveTo)
          for (const std::string& id : eligible)
            service->postsReschedule(PostsRescheduleParams{id, *moveTo, std::nullopt, std::nullopt},
                                     Actor::user);
        // The engine's checks name the targets that cannot go out now; those
        // wait for the user and the rest are approved.
        const HeldTargets held = service->approvalProblems(eligible);
        // The flags are set only when asked for and otherwise left as the params type has them.
        ApprovalsApproveParams params;
        params.postIds = eligible;
        if (shift) params.shiftIfLimited = true;
        if (allowRisk) params.allowRateRisk = true;
        try {
          *approved = service->approvalsApprove(params, Actor::user, held);
        } catch (const CoreError& e) {
          // The set is refused whole for one post's targets: find that post.
          if (eligible.size() > 1 && e.code() == RpcErrorCode::rateCapped && e.rateCheck())
            *blocker = blockingPost(*service, eligible, *e.rateCheck());
          // Thrown on so that the completion gets the error text; the blocker is stored by then. A
          // single post needs no blocker, since the refusal can only be about that one.
          throw;
        }
      },
      [this, eligible, approved, blocker](std::optional<std::string> error) {
        // *blocker is the optional and **blocker the post in it. It is empty when the error was of
        // another kind or no post matched.
        if (error && *blocker) {
          showToast(setRefusal(eligible.size(), **blocker, *error), true);
        } else if (error) {
          showToast(*error, true);
        } else {
          // Counts targets, not posts: two posts with one and two such targets give "3 accounts
          // need a fix first", a single target "1 account needs a fix first".
          size_t needFix = 0;
          for (const Post& p : approved->items)
            for (const PostTarget& t : p.targets)
              if (t.status == TargetStatus::needsYou) ++needFix;
          if (needFix > 0) {
            showToast(fmt::format("{} account{} a fix first; the others go out", needFix,
                                  needFix == 1 ? " needs" : "s need"),
                      true);
          } else {
            showToast(countedText("Approved", eligible.size()), false);
          }
        }
        unmarkPending(eligible);
        reloadPosts(eligible);
        reloadResearch();
      });
}

// Narrower than approve: a post already rejected is left out, so it is neither sent nor counted
// again.
void AppModel::reject(const std::vector<std::string>& ids) {
  std::vector<std::string> eligible;
  for (const std::string& id : ids) {
    const PostSummary* const p = summary(id);
    if (p && (p->status == PostStatus::draft || p->status == PostStatus::needsApproval))
      eligible.push_back(id);
  }
  if (eligible.empty()) return;
  perform(
      eligible, countedText("Rejected", eligible.size()),
      [this, eligible] {
        mutateLocal(eligible, [](PostSummary& p) { p.status = PostStatus::rejected; });
      },
      [eligible](CoreService& service) {
        service.approvalsReject(ApprovalsRejectParams{eligible, std::nullopt}, Actor::user);
      });
}

void AppModel::reschedule(const std::string& id, Timestamp to) {
  const PostSummary* const p = summary(id);
  // A post that is going out or has gone out stays where it is.
  if (!p || p->status == PostStatus::publishing || p->status == PostStatus::published) return;
  // Passes no success text, because the post already shows its new time; only a failure brings a
  // toast.
  perform(
      {id}, std::nullopt,
      [this, id, to] { mutateLocal({id}, [to](PostSummary& p) { p.scheduledAt = to; }); },
      [id, to](CoreService& service) {
        service.postsReschedule(PostsRescheduleParams{id, to, std::nullopt, std::nullopt},
                                Actor::user);
      });
}

// With no optimistic change the posts stay listed, marked pending, until the service has answered.
void AppModel::deletePosts(const std::vector<std::string>& ids) {
  perform(ids, countedText("Deleted", ids.size()), {}, [ids](CoreService& service) {
    service.postsDelete(PostsDeleteParams{ids}, Actor::user);
  });
}

void AppModel::retry(const std::string& id) {
  perform({id}, "Retrying", {},
          [id](CoreService& service) { service.postsRetry(PostsRetryParams{id}, Actor::user); });
}

void AppModel::deleteFromNetwork(const std::string& postId) {
  // No target ids: every target that can be deleted is.
  performAsync({postId}, "Deleted from the network", [postId](CoreService& service) {
    service.postsDeleteRemote(PostsDeleteRemoteParams{postId, std::nullopt}, Actor::user);
  });
}

void AppModel::cancelInNetworkScheduler(const std::string& postId,
                                        const std::vector<std::string>& targetIds) {
  // The same service call as deleteFromNetwork, limited to the targets named here.
  performAsync({postId}, "Cancelled in the network's scheduler",
               [postId, targetIds](CoreService& service) {
                 service.postsDeleteRemote(PostsDeleteRemoteParams{postId, targetIds}, Actor::user);
               });
}

void AppModel::refreshTracked(const std::string& trackedAccountId) {
  // The id is a tracked account's, so the pending mark falls on the account and not on a post.
  performAsync({trackedAccountId}, "Account refreshed", [trackedAccountId](CoreService& service) {
    ResearchAccountsRefreshParams params;
    params.id = trackedAccountId;
    service.researchAccountsRefresh(params, Actor::user);
  });
}

// Leaves the telling to the caller: no pending marks, no local change and no toast. Without a
// runtime neither callback is called, so a caller must not count on finished to end a waiting
// state.
void AppModel::approveSaved(const ApprovalsApproveParams& params, ApprovalOutcome outcome,
                            std::function<void()> finished) {
  if (!runtime_) return;
  CoreService* const service = runtime_->service().get();
  auto approved = std::make_shared<ApprovalsApproveResult>();
  runWork(
      [service, params, approved] {
        const HeldTargets held = service->approvalProblems(params.postIds);
        *approved = service->approvalsApprove(params, Actor::user, held);
      },
      [this, ids = params.postIds, approved, outcome = std::move(outcome),
       finished = std::move(finished)](std::optional<std::string> error) {
        // Exactly one of the two pointers is set. Both lead to values held by this completion, so
        // outcome should copy what it wants to keep. finished comes last, after the reloads have
        // been asked for.
        if (outcome) outcome(error ? nullptr : approved.get(), error ? &*error : nullptr);
        reloadPosts(ids);
        reloadResearch();
        if (finished) finished();
      });
}

// One target is enough. A post with one target in draft mode and another that publishes directly
// through an enabled API still needs the sheet.
bool AppModel::needsTikTokSheet(const Post& post) const {
  for (const PostTarget& t : post.targets) {
    if (t.network != Network::tiktok) continue;
    // A post sent to the user's TikTok drafts is reviewed in TikTok itself.
    if (t.options && t.options->postMode == PostMode::draft) continue;
    const auto a = account(t.accountId);
    if (a && a->api && a->api->enabled) return true;
  }
  return false;
}

std::optional<AdapterApiInfo> AppModel::apiInfo(Network network) const {
  // Empty when there is no runtime or no adapter for the network; otherwise the first matching
  // adapter decides.
  if (!runtime_) return std::nullopt;
  for (const AdapterInfo& adapter : runtime_->supervisor()->adapters())
    if (adapter.network == network) return adapter.api;
  return std::nullopt;
}

// delta counts units of the current view and may be negative: -1 in week mode goes back one week.
// Modes other than week and day step by month.
void AppModel::step(int64_t delta) {
  CalendarContext::Unit unit = CalendarContext::Unit::month;
  if (calendarMode_ == CalendarMode::week) unit = CalendarContext::Unit::weekOfYear;
  if (calendarMode_ == CalendarMode::day) unit = CalendarContext::Unit::day;
  // If the calendar can't work out the date, the anchor stays where it is.
  if (const auto moved = setup_.calendar->adding(anchorDate_, unit, delta)) setAnchorDate(*moved);
}

}  // namespace larkwell
