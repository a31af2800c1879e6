/*
 * Turns a ComposerState and the world it is evaluated against into the words the composer shows.
 * Selected accounts are first paired with their plans; that list and the time from goesOutAt then
 * go to the versions of summary and consequence in the unnamed namespace, while the public
 * functions of the same names gather those inputs. derive gathers them once for the whole window,
 * so its parts agree with each other. Nothing is kept between calls.
 */
#include "app/composer/composer_texts.h"

#include <fmt/format.h>
#include <unicode/calendar.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>

#include <memory>

#include <algorithm>
#include <cctype>

#include "app/ui/format.h"
#include "core/foundation/calendar.h"
#include "core/foundation/counted.h"
#include "core/foundation/system_time_zone.h"
#include "core/rules/network_catalog.h"

namespace larkwell::Composer {

namespace {

constexpr std::string_view kDot = " \u00b7 ";

// The separator goes in only once something has been written, so an empty list gives an empty
// string and an empty first piece leaves no leading separator.
std::string joined(const std::vector<std::string>& pieces, std::string_view separator) {
  std::string out;
  for (const std::string& piece : pieces) {
    if (!out.empty()) out += separator;
    out += piece;
  }
  return out;
}

std::optional<std::string> statusWord(AccountStatus status) {
  switch (status) {
    case AccountStatus::notConnected:
      return "Not signed in";
    case AccountStatus::signingIn:
      return "Signing in";
    case AccountStatus::connected:
      return std::nullopt;
    case AccountStatus::needsYou:
      return "Needs you";
    case AccountStatus::checking:
      return "Checking";
  }
  // Reached only by a value outside the enumerators; with no default case, a compiler can warn
  // when a new status lacks a word.
  return std::nullopt;
}

std::string routeWord(ConnectionMethod method) {
  std::string word = NetworkCatalog::methodLabel(method);
  std::transform(word.begin(), word.end(), word.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return word;
}

// "@maker (Threads)".
std::string accountLabel(const Account& account) {
  return fmt::format("@{} ({})", account.handle, NetworkCatalog::displayName(account.network));
}

// The weekday, day and time; with the year where it is not the year of `now`
// in the user's calendar ("Thu, Jan 9, 2020, 2:06 PM").
std::string timeText(Timestamp t, Timestamp now) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale(userDateLocale().c_str());
  // createInstance takes ownership of the released zone. The calendar thus counts years in the
  // user's zone as well as locale: around midnight on New Year's Eve the zone decides the year.
  std::unique_ptr<icu::Calendar> calendar(
      icu::Calendar::createInstance(SystemTimeZone::local().release(), locale, status));
  if (U_FAILURE(status) || !calendar) return Format::dayTime(t).toStdString();
  auto yearOf = [&](Timestamp at) {
    calendar->setTime(UDate(at.ms), status);
    // The era is compared along with the year because some calendars restart their years with each
    // era, as the Japanese one does.
    return std::pair(calendar->get(UCAL_ERA, status), calendar->get(UCAL_YEAR, status));
  };
  const bool sameYear = yearOf(t) == yearOf(now);
  // ICU calls do nothing once status holds a failure, so one check after both years is enough. A
  // failure falls back to the text without a year.
  if (U_FAILURE(status) || sameYear) return Format::dayTime(t).toStdString();
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(locale, status));
  if (U_FAILURE(status)) return Format::dayTime(t).toStdString();
  // The skeleton names the fields wanted and the generator arranges them for the locale; j stands
  // for the locale's own 12- or 24-hour clock.
  const icu::UnicodeString pattern = generator->getBestPattern(u"yEEEMMMdjmm", status);
  icu::SimpleDateFormat format(pattern, locale, status);
  if (U_FAILURE(status)) return Format::dayTime(t).toStdString();
  // Without this the formatter would use ICU's default zone. It takes ownership of the released
  // pointer.
  format.adoptTimeZone(SystemTimeZone::local().release());
  icu::UnicodeString out;
  format.format(UDate(t.ms), out);
  std::string text;
  return out.toUTF8String(text);
}

// What a developer app charges per post on the network, when the engine says.
std::optional<AdapterApiPrice> billingPrice(Network network,
                                            const std::vector<AdapterInfo>& adapters) {
  // The result is empty when the network has no adapter, the adapter no official interface, or
  // that interface no price.
  const AdapterInfo* adapter = Adapters::find(adapters, network);
  if (!adapter || !adapter->api) return std::nullopt;
  return adapter->api->price;
}

// The selected accounts with their plans, worked out once per evaluation.
struct Planned {
  // Points into world.accounts, so a list of these must not outlive the accounts it was made from.
  const Account* account;
  TargetPlan plan;
};

// Follows the order of world.accounts, not of the selected ids. A selected id the world doesn't
// list is dropped, so the counts and sentences cover listed accounts only.
std::vector<Planned> planned(const ComposerState& state, const ComposerWorld& world) {
  std::vector<Planned> out;
  for (const Account& account : world.accounts)
    if (state.accountIds.contains(account.id)) out.push_back({&account, planFor(account, world)});
  return out;
}

bool proposal(const ComposerState& state) {
  return state.request.editing && state.request.editing->status == PostStatus::needsApproval;
}

// canPublish is checked too because a plan that can't publish still carries a schedule mode, which
// may be appHeld.
bool needsAwake(const std::vector<Planned>& accounts) {
  return std::any_of(accounts.begin(), accounts.end(), [](const Planned& p) {
    return p.plan.canPublish && p.plan.scheduleMode == ScheduleMode::appHeld;
  });
}

std::string summary(const ComposerState& state, const ComposerWorld& world,
                    const std::vector<Planned>& accounts, bool awake,
                    std::optional<Timestamp> time) {
  if (accounts.empty()) return std::string(kChooseAccount);
  // Holds a single piece for now, so front() below is the count, and the time joins it with a
  // comma: "2 accounts, goes out ...".
  std::vector<std::string> pieces{counted(int64_t(accounts.size()), "account")};
  // A refused time is no time it goes out at: the footer names none until
  // another is chosen.
  if (showsPastTimeMessage(state) || dateRefused(state)) {
    // Clearing the time also drops the awake piece below, so two publishable, unbilled accounts
    // with a refused time read just "2 accounts".
    time.reset();
  } else {
    pieces.front() += ", " + (time ? "goes out " + timeText(*time, world.now)
                                   : std::string("goes out as soon as you approve"));
  }
  const auto unavailable = std::count_if(accounts.begin(), accounts.end(),
                                         [](const Planned& p) { return !p.plan.canPublish; });
  if (unavailable > 0)
    pieces.push_back(fmt::format("{} not available yet: save a draft", unavailable));
  if (awake && time) pieces.push_back("keep this computer awake then");
  const bool billed = std::any_of(accounts.begin(), accounts.end(), [&](const Planned& p) {
    // The method alone isn't enough: an official route without a known price adds no billing
    // piece.
    return p.plan.method == ConnectionMethod::officialApi &&
           billingPrice(p.account->network, world.adapters);
  });
  if (billed) pieces.push_back("billed by your developer app");
  if (proposal(state)) pieces.push_back("saving approves it");
  return joined(pieces, kDot);
}

std::optional<std::string> consequence(const ComposerState& state, const ComposerWorld& world,
                                       const std::vector<Planned>& accounts,
                                       std::optional<Timestamp> time) {
  if (accounts.empty()) return std::nullopt;
  // A refused time is no time anything happens at: the popover says why, as
  // the field does, rather than what would happen then.
  if (showsPastTimeMessage(state)) return std::string(kPastTimeMessage);
  if (dateRefused(state)) return state.dateRefusal;
  const std::string when = time ? timeText(*time, world.now) : std::string();
  std::vector<std::string> sentences;
  for (const Planned& p : accounts) {
    const Account& account = *p.account;
    const std::string label = accountLabel(account);
    // Past this check the method is known to hold a value, which the dereferences below rely on.
    if (!p.plan.method || !p.plan.canPublish) {
      sentences.push_back(label + ": publishing there is coming soon, so press Save Draft");
      continue;
    }
    const std::string name = NetworkCatalog::displayName(account.network);
    const std::string route = routeWord(*p.plan.method);
    if (*p.plan.method == ConnectionMethod::officialApi) {
      // A billed account gets two entries, this one and the one on timing below. Prices of 0.01
      // and 0.2 read $0.010 and $0.20.
      if (const auto price = billingPrice(account.network, world.adapters)) {
        // fmt writes numbers without the locale: "$0.010", never "$0,010".
        sentences.push_back(fmt::format(
            "{}: {} bills your developer account ${:.3f} for this post (${:.2f} with a link); {} "
            "API posts so far",
            label, name, price->usdPerPost, price->usdPerPostWithLink,
            account.api ? account.api->postsMade : 0));
      }
    }
    // Tested before the schedule mode, so without a time even an account with native scheduling is
    // described as posted right away.
    if (!time) {
      sentences.push_back(label + ": posted right away through the " + route + " method");
    } else if (p.plan.scheduleMode == ScheduleMode::native) {
      sentences.push_back(label + ": handed to " + name + "'s own scheduler now (" + route +
                          "); your computer can sleep at " + when);
    } else {
      sentences.push_back(label + ": this computer posts it at " + when + " (" + route +
                          "), so it must be awake then");
    }
  }
  std::string text =
      std::string(time ? "Schedule" : "Publish Now") + ": " + joined(sentences, "; ") + ".";
  if (proposal(state)) text += " This also approves your agent's proposal.";
  return text;
}

}  // namespace

std::string chipDetail(const Account& account, const TargetPlan& plan) {
  std::vector<std::string> pieces{NetworkCatalog::displayName(account.network)};
  if (auto word = statusWord(account.status)) pieces.push_back(*word);
  // Both are needed: a plan may name a method that can't publish, and the method is dereferenced
  // here.
  if (plan.canPublish && plan.method) {
    pieces.push_back(NetworkCatalog::methodLabel(*plan.method));
    pieces.push_back(plan.scheduleMode == ScheduleMode::native ? "goes into the network's scheduler"
                                                               : "this computer publishes it");
  } else {
    pieces.push_back("publishing here is coming soon");
  }
  return joined(pieces, kDot);
}

std::string chipLabel(const Account& account) {
  return "@" + account.handle + " on " + NetworkCatalog::displayName(account.network);
}

bool needsAwake(const ComposerState& state, const ComposerWorld& world) {
  return needsAwake(planned(state, world));
}

std::string summary(const ComposerState& state, const ComposerWorld& world) {
  const auto accounts = planned(state, world);
  return summary(state, world, accounts, needsAwake(accounts), goesOutAt(state, world.now));
}

std::string consequence(const ComposerState& state, const ComposerWorld& world) {
  return consequence(state, world, planned(state, world), goesOutAt(state, world.now))
      .value_or(std::string());
}

ComposerDerived derive(const ComposerState& state, const ComposerWorld& world) {
  ComposerDerived out;
  const auto& request = state.request;
  out.title = std::string(request.editing ? kEditTitle : kNewTitle);
  out.fromResearch = request.sourceSwipeId || request.hookId || request.ideaId;
  out.placeholder = state.text.empty();
  out.tiktokBlockers = tiktokBlockers(state, world);
  out.missingAudience = missingAudience(state, world);
  out.tiktokConsent = tiktokConsent(state, world);
  // Each selected account is planned once per evaluation.
  const auto accounts = planned(state, world);
  out.anySelected = !accounts.empty();
  // Also true for an empty selection, since all_of over nothing holds; anySelected tells that case
  // apart.
  const bool publishable = std::all_of(accounts.begin(), accounts.end(),
                                       [](const Planned& p) { return p.plan.canPublish; });
  out.buttons =
      footerButtons(state, world.now, publishable, out.tiktokBlockers, out.missingAudience);
  out.rateKey = rateInputsKey(state);
  out.rateNotice = showsRateNotice(state);
  const auto time = goesOutAt(state, world.now);
  out.needsAwake = needsAwake(accounts);
  // needsAwake can be true with no time, as for a post that goes out on approval. The icon also
  // needs a time, and one that hasn't been refused.
  out.awakeIcon =
      out.needsAwake && time.has_value() && !showsPastTimeMessage(state) && !dateRefused(state);
  out.summary = summary(state, world, accounts, out.needsAwake, time);
  return out;
}

}  // namespace larkwell::Composer
