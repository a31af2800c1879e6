/*
 * Turns a target, with its account and post where they exist, into the ordered list of lines a row
 * shows, without touching any widget. TargetRowLines first adds account, state, method and
 * explanation, which are present for every target, and then the lines that depend on an error, a
 * hold, media changes, a warning or the status. The helpers above it choose the state's color
 * role, the route sentence and the deletion time. The order of the calls to `add` is the order on
 * screen, and TargetRow relies on the first four being there.
 */
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <memory>

#include "app/inspector/inspector_rules.h"
#include "core/foundation/calendar.h"
#include "core/foundation/system_time_zone.h"
#include "core/rules/ladder_policy.h"
#include "core/rules/network_catalog.h"
#include "core/rules/tiktok_post_rules.h"

namespace larkwell {

namespace {

using Kind = TargetRowLine::Kind;

QString qs(const std::string& s) {
  return QString::fromStdString(s);
}

TextRole stateRole(TargetStatus status) {
  switch (status) {
    case TargetStatus::scheduledNative:
    case TargetStatus::published:
      return TextRole::published;
    case TargetStatus::rateLimited:
      return TextRole::approval;
    case TargetStatus::needsYou:
    case TargetStatus::failed:
      return TextRole::failed;
    // Statuses not named here, a newly added one included, take the neutral role.
    default:
      return TextRole::secondary;
  }
}

QString routeExplanation(const PostTarget& target, const std::optional<Post>& post) {
  // The order of these tests matters, since the first match wins: the inbox sentence comes before
  // whatever the status or schedule would say, and the two direct TikTok notes come before the
  // general route.
  if (LadderPolicy::sentToInbox(target)) {
    return QStringLiteral(
        "Open the TikTok app, Inbox, to finish and post it; nothing is public until you do");
  }
  const bool direct = LadderPolicy::tiktokDirect(target);
  if (direct && target.status == TargetStatus::published) {
    return qs(TikTokPostRules::publishedNote(target.options));
  }
  if (direct && target.status == TargetStatus::publishing) {
    return qs(std::string(TikTokPostRules::processingNote));
  }
  // No method was used and none is planned, so there is no route to describe. A failed target
  // reads "Publishing to … arrives in an update"; one still waiting also gets "; it waits until
  // then".
  if (!target.usedMethod && !target.plannedMethod) {
    const QString arrives = QStringLiteral("Publishing to ") +
                            qs(NetworkCatalog::displayName(target.network)) +
                            QStringLiteral(" arrives in an update");
    // A target that failed (or is over) no longer waits for anything.
    const bool over = target.status == TargetStatus::failed ||
                      target.status == TargetStatus::published ||
                      target.status == TargetStatus::removed;
    return over ? arrives : arrives + QStringLiteral("; it waits until then");
  }
  // From here on a method is known, and only the schedule decides. A missing post is treated like
  // one without a time.
  if (!post || !post->scheduledAt) return QStringLiteral("Published right after approval");
  if (target.scheduleMode == ScheduleMode::native) {
    return QStringLiteral("Goes into the network's own scheduler; your computer can sleep");
  }
  return QStringLiteral("Published by this computer at the time");
}

// The abbreviated date and the short time ("Mar 3, 2026, 3:05 PM").
QString removedTime(Timestamp t) {
  std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(
      icu::DateFormat::kMedium, icu::DateFormat::kShort, icu::Locale(userDateLocale().c_str())));
  if (!format) return {};
  // adoptTimeZone takes ownership of the zone, hence the release(); without it the zone would be
  // freed twice.
  format->adoptTimeZone(SystemTimeZone::local().release());
  icu::UnicodeString out;
  format->format(static_cast<UDate>(t.ms), out);
  // ICU and Qt both hold UTF-16, and length() counts code units, so the buffer can be read as
  // QChar. QString copies it before `out` goes away.
  return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

}  // namespace

std::vector<TargetRowLine> TargetRowLines(const PostTarget& target,
                                          const std::optional<Account>& account,
                                          const std::optional<Post>& post) {
  std::vector<TargetRowLine> lines;
  auto add = [&lines](Kind kind, QString text, TextRole role, const char* glyph = nullptr) {
    lines.push_back({kind, std::move(text), role, glyph, std::nullopt});
  };

  add(Kind::account,
      account ? QStringLiteral("@") + qs(account->handle) : QStringLiteral("Removed account"),
      TextRole::primary);
  // Only the text changes for a post sent to the TikTok inbox; the color role still follows the
  // status.
  add(Kind::state,
      LadderPolicy::sentToInbox(target) ? QStringLiteral("In your TikTok inbox")
                                        : qs(LadderPolicy::label(target.status)),
      stateRole(target.status));

  // The method that was really used wins over the planned one.
  const auto method = target.usedMethod ? target.usedMethod : target.plannedMethod;
  add(Kind::method,
      method ? qs(NetworkCatalog::methodLabel(*method)) : QStringLiteral("Coming soon"),
      TextRole::secondary);
  add(Kind::explanation, routeExplanation(target, post), TextRole::secondary);

  if (const auto& error = target.lastError) {
    // Hitting a rate limit gets the approval color, every other outcome the failure color.
    const TextRole role =
        error->outcome == OutcomeClass::rate ? TextRole::approval : TextRole::failed;
    add(Kind::errorTitle,
        qs(StopWording::explanation(error->outcome,
                                    error->method == ConnectionMethod::officialApi)),
        role);
    add(Kind::errorMessage, qs(error->message), TextRole::secondary);
  }
  // The detail shows only while the target needs the user; one left over from an earlier hold
  // stays hidden after the status changes.
  if (target.status == TargetStatus::needsYou && target.holdDetail) {
    add(Kind::holdNote, qs(*target.holdDetail), TextRole::approval,
        "exclamationmark.triangle.fill");
  }
  if (target.mediaChanges && !target.mediaChanges->empty()) {
    QString text = QStringLiteral("Media fitted: ");
    // The separator goes before each item but the first: changes "a" and "b" give "Media fitted:
    // a; b".
    for (size_t i = 0; i < target.mediaChanges->size(); ++i) {
      if (i) text += QStringLiteral("; ");
      text += qs((*target.mediaChanges)[i]);
    }
    add(Kind::mediaNote, text, TextRole::secondary, "crop");
  }
  if (target.warning) {
    add(Kind::warningNote, qs(*target.warning), TextRole::approval, "exclamationmark.bubble");
  }
  if (target.status == TargetStatus::needsYou || target.status == TargetStatus::failed) {
    add(Kind::report, QStringLiteral("Report This…"), TextRole::primary);
  }
  // A removed target never gets a link, even if its remote address is still stored, and it gets a
  // deletion line only when the time is known.
  if (target.status == TargetStatus::removed) {
    if (target.removedAt) {
      add(Kind::deletion,
          QStringLiteral("Deleted from ") + qs(NetworkCatalog::displayName(target.network)) +
              QLatin1Char(' ') + removedTime(*target.removedAt),
          TextRole::secondary);
    }
  } else if (const auto url = webAddress(target.remoteUrl)) {
    add(Kind::link, QStringLiteral("Open published post"), TextRole::primary);
    // `add` leaves the url empty, so it is set on the line just added; nothing may be added in
    // between.
    lines.back().url = url;
  }
  return lines;
}

}  // namespace larkwell
