/*
 * Turns posts, rate checks and previews into plain values: texts, lists of controls and notes that
 * widgets can draw as they are. Nothing here changes a post, and the only state kept between calls
 * is the number formatter in groupedInteger. The action bar and the cancel confirmation both rest
 * on nativeTargets, so the menu item and the dialog speak of the same targets. Values that are
 * absent or cannot be formatted give an empty text, plain digits or no line instead of an error.
 */
#include "app/inspector/inspector_rules.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "app/shell/network_delete.h"
#include "app/ui/format.h"
#include "app/ui/presentation.h"
#include "core/foundation/calendar.h"
#include "core/foundation/system_time_zone.h"

namespace larkwell {

namespace {

// Both libraries store UTF-16, so the buffer is copied without conversion. The length is passed
// because ICU's buffer need not end in a null.
QString fromIcu(const icu::UnicodeString& s) {
  return QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length());
}

// Formatted afresh each time, so a change of the locale or zone shows at once.
QString formatWith(std::unique_ptr<icu::DateFormat> format, Timestamp t) {
  if (!format) return {};
  // adoptTimeZone() takes ownership of the zone, hence release(); keeping the smart pointer as
  // well would free it twice.
  format->adoptTimeZone(SystemTimeZone::local().release());
  icu::UnicodeString out;
  format->format(static_cast<UDate>(t.ms), out);
  return fromIcu(out);
}

// The skeleton names the wanted fields and the generator puts them in the locale's order. The "j"
// stands for the hour in the locale's preferred 12 or 24 hour cycle; it is valid only in a
// skeleton, so the string cannot be given to SimpleDateFormat directly. An ICU failure at any step
// gives an empty string.
QString fullDayTime(Timestamp t) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale(userDateLocale().c_str());
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(locale, status));
  if (U_FAILURE(status)) return {};
  const icu::UnicodeString pattern = generator->getBestPattern(u"EEEEMMMMdjmm", status);
  if (U_FAILURE(status)) return {};
  auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
  if (U_FAILURE(status)) return {};
  return formatWith(std::move(format), t);
}

QString groupedInteger(int64_t value) {
  // Building a formatter costs far more than formatting with one: each thread
  // keeps one, made again when the default locale changes.
  thread_local std::string locale;
  thread_local std::optional<icu::number::LocalizedNumberFormatter> formatter;
  const icu::Locale& current = icu::Locale::getDefault();
  // Compares names, not addresses: getDefault() returns a reference, and the cached formatter has
  // to be judged against the locale it was built for.
  if (!formatter || locale != current.getName()) {
    locale = current.getName();
    formatter = icu::number::NumberFormatter::withLocale(current);
  }
  UErrorCode status = U_ZERO_ERROR;
  const auto formatted = formatter->formatInt(value, status);
  // A number must still appear when ICU fails, so it falls back to digits without grouping: 63206
  // instead of "63,206".
  if (U_FAILURE(status)) return QString::number(value);
  const icu::UnicodeString text = formatted.toString(status);
  if (U_FAILURE(status)) return QString::number(value);
  return fromIcu(text);
}

}  // namespace

std::optional<QUrl> webAddress(const std::optional<std::string>& address) {
  if (!address || address->empty()) return std::nullopt;
  const QUrl url(QString::fromStdString(*address), QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
  const QString scheme = url.scheme().toLower();
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return std::nullopt;
  return url;
}

// ---- Header, sections and history ----

namespace PostHeader {

QString timeLine(const Post& post) {
  if (!post.scheduledAt) return QStringLiteral("Publishes right after approval");
  return fullDayTime(*post.scheduledAt);
}

QString byline(const Post& post) {
  // Only Actor::agent gets the agent's wording; any other creator reads as the user. The additions
  // below begin with their own full stop, so the first part carries none.
  QString out = post.createdBy == Actor::agent ? QStringLiteral("Proposed by your agent")
                                               : QStringLiteral("Written by you");
  if (post.status == PostStatus::draft) {
    out += QStringLiteral(". A draft: approve it to schedule it.");
  } else if (post.status == PostStatus::needsApproval) {
    out += QStringLiteral(". Nothing goes out until you approve it.");
  }
  return out;
}

bool fromResearch(const Post& post) {
  return post.sourceSwipeId || post.hookId || post.ideaId;
}

bool showsKeepAwake(const Post& post) {
  // These are the statuses in which the planned time still lies ahead of the post. Without a
  // scheduled time there is no moment to stay awake for, so the answer is false whatever
  // needsMacAwake() says.
  const bool waiting = post.status == PostStatus::draft ||
                       post.status == PostStatus::needsApproval ||
                       post.status == PostStatus::scheduled;
  return waiting && post.scheduledAt && needsMacAwake(post);
}

QString previewsTitle(const Post& post) {
  return post.status == PostStatus::published ? QStringLiteral("As published")
                                              : QStringLiteral("How it will look");
}

// These are the same two statuses in which ActionBar::look can set rateNotice. Change both
// together, or a check is asked for and not shown, or the reverse.
bool checksRate(PostStatus status) {
  return status == PostStatus::draft || status == PostStatus::needsApproval;
}

}  // namespace PostHeader

namespace PostHistory {

QString actorWord(Actor actor) {
  switch (actor) {
    case Actor::user:
      return QStringLiteral("You");
    case Actor::agent:
      return QStringLiteral("Agent");
    case Actor::scheduler:
      return QStringLiteral("Scheduler");
    case Actor::engine:
      return QStringLiteral("Engine");
    case Actor::system:
      return QStringLiteral("System");
  }
  // The switch has no default, so a compiler can warn when a new actor lacks a word. This line
  // covers values outside the enum.
  return {};
}

// Takes entries from the front without sorting, so they are the newest only if the caller passes
// them newest first. Of 50 entries 12 are returned, of 5 all 5.
std::vector<Operation> shown(const std::vector<Operation>& activity) {
  const auto n = std::min(activity.size(), kShown);
  return {activity.begin(), activity.begin() + static_cast<std::ptrdiff_t>(n)};
}

}  // namespace PostHistory

// ---- Action bar ----

namespace ActionBar {

std::vector<PostTarget> nativeTargets(const Post& post) {
  std::vector<PostTarget> out;
  for (const auto& target : post.targets) {
    // Both conditions count: a target with the native status but no remote id is left out, and if
    // no target remains the menu offers no cancel item.
    if (target.status == TargetStatus::scheduledNative && target.remoteId) out.push_back(target);
  }
  return out;
}

Look look(const Post& post, const std::optional<PostRateCheck>& rateCheck) {
  using C = Control;
  Look out;
  // Without a scheduled time the post goes out right after approval, so the button says that it
  // publishes.
  out.approveTitle =
      post.scheduledAt ? QStringLiteral("Approve") : QStringLiteral("Approve & Publish");
  const bool editable = isEditable(post);
  if (!nativeTargets(post).empty()) out.more.push_back(MoreItem::cancelInScheduler);
  if (!NetworkDelete::published(post).empty()) out.more.push_back(MoreItem::deleteFromNetwork);
  if (editable) out.more.push_back(MoreItem::deletePost);
  // The menu is filled before the controls because publishing and published posts get the More
  // button only when it has something to show.
  const bool more = !out.more.empty();

  switch (post.status) {
    case PostStatus::draft:
    case PostStatus::needsApproval:
      // Stays false until a check has arrived. After that, any level other than ok shows the
      // notice, not just a blocked one.
      out.rateNotice = rateCheck && rateCheck->level != RateCheckLevel::ok;
      out.controls = {C::reject, C::edit, C::space, C::approve};
      break;
    case PostStatus::scheduled:
    case PostStatus::rejected:
      out.controls = {C::edit, C::space, C::more};
      break;
    case PostStatus::publishing:
    case PostStatus::published:
      out.controls = {C::space};
      if (more) out.controls.push_back(C::more);
      break;
    case PostStatus::failed:
      out.controls = {C::retry, C::edit, C::space, C::more};
      break;
  }
  return out;
}

QString title(MoreItem item) {
  switch (item) {
    case MoreItem::cancelInScheduler:
      return QStringLiteral("Cancel in Scheduler…");
    case MoreItem::deleteFromNetwork:
      return QStringLiteral("Delete from Network…");
    case MoreItem::deletePost:
      return QStringLiteral("Delete");
  }
  return {};
}

const char* glyph(MoreItem item) {
  return item == MoreItem::cancelInScheduler ? "calendar.badge.minus" : "trash";
}

}  // namespace ActionBar

namespace NativeCancel {

// Meant for a post that has native targets, the condition under which look() offers the cancel
// item; with none there is no network to name.
QString title(const Post& post) {
  return QStringLiteral("Cancel this post in ") +
         NetworkDelete::names(ActionBar::nativeTargets(post)) + QStringLiteral("'s scheduler?");
}

QString message(const Post& post, const AccountLookup& account) {
  // One list serves both the handles and the route, so the sentence cannot name accounts from one
  // set and a route from another.
  const auto targets = ActionBar::nativeTargets(post);
  return QStringLiteral("It is removed from the schedule of ") +
         NetworkDelete::handles(targets, account) + QLatin1Char(' ') +
         NetworkDelete::route(targets) +
         QStringLiteral(". Nothing was published; the post stays here as a draft.");
}

}  // namespace NativeCancel

// ---- Rate notice ----

namespace RateNoticeText {

RateNoticeLook look(const PostRateCheck& check, const QString& moveVerb, const QString& anywayTitle,
                    bool hasMove, bool hasAnyway) {
  RateNoticeLook out;
  // Any level other than blocked, ok included, gets the "close to a limit" wording, so callers
  // decide beforehand whether to show a notice.
  out.blocked = check.level == RateCheckLevel::blocked;
  out.title = out.blocked ? QStringLiteral("May hit a limit (estimate)")
                          : QStringLiteral("Close to a limit (estimate)");
  out.glyph = out.blocked ? "hourglass.badge.exclamationmark" : "gauge.with.dots.needle.67percent";
  if (check.message) out.message = QString::fromStdString(*check.message);
  // The row depends on whether a move is offered, not on whether a time was suggested. With
  // hasMove set, no suggestedTime and a level short of blocked, row is true while both titles stay
  // unset. When blocked with only hasAnyway, the row holds just the second button.
  out.row = hasMove || (out.blocked && hasAnyway);
  if (hasMove && check.suggestedTime) {
    out.moveTitle = moveVerb + QLatin1Char(' ') + Format::dayTime(*check.suggestedTime);
  }
  if (out.blocked && hasAnyway) out.anywayTitle = anywayTitle;
  return out;
}

}  // namespace RateNoticeText

// ---- Preview card ----

Network PreviewSource::network() const {
  if (const auto* saved = std::get_if<Saved>(&value)) return saved->target.network;
  // The variant has two alternatives, so once Saved is ruled out this is the draft. A third
  // alternative would make std::get throw here.
  return std::get<Draft>(value).account.network;
}

namespace PreviewCardText {

Figure figure(const TargetCheck& check) {
  Figure out;
  // Reaching the limit is not over it. With a limit of 280, a count of 280 gives "280/280" and 281
  // gives "1 over".
  out.over = check.limit < check.count;
  out.text = out.over
                 ? QString::number(check.count - check.limit) + QStringLiteral(" over")
                 : QString::number(check.count) + QLatin1Char('/') + groupedInteger(check.limit);
  // Uses plain digits for both numbers, whereas the visible text groups the limit by locale.
  out.accessibleName = QString::number(check.count) + QStringLiteral(" of ") +
                       QString::number(check.limit) + QStringLiteral(" characters");
  return out;
}

std::vector<Note> notes(const PublishPreview& preview) {
  std::vector<Note> out;
  for (const auto& problem : preview.check.problems) {
    Note note{Note::Kind::problem, QString::fromStdString(problem.message), std::nullopt, {}};
    if (problem.hint) note.hint = QString::fromStdString(*problem.hint);
    out.push_back(std::move(note));
  }
  // With no text there is no caption to lose, so the note appears only when something the user
  // wrote will be left out.
  if (!preview.check.captionShown && !preview.text.empty()) {
    out.push_back({Note::Kind::noCaption, kNoCaption, std::nullopt, {}});
  }
  for (const auto& change : preview.check.fit.changes) {
    QString text = QString::fromStdString(change);
    // Raises only the first character and leaves the rest as written, so "cropped to fit X"
    // becomes "Cropped to fit X".
    if (!text.isEmpty()) text = text.left(1).toUpper() + text.mid(1);
    out.push_back({Note::Kind::fitChange, text, std::nullopt, {}});
  }
  // An address that webAddress() refuses gives no note at all, so a live link note always carries
  // a URL that can be opened.
  if (const auto url = webAddress(preview.liveUrl)) {
    out.push_back({Note::Kind::liveLink, kLiveLink, std::nullopt, url});
  }
  return out;
}

std::vector<std::string> nonBlankComments(const std::vector<std::string>& comments) {
  std::vector<std::string> out;
  for (const auto& comment : comments) {
    // Only spaces and tabs count as blank, so a comment holding just a newline is kept. Kept
    // comments are copied whole: "  hi " stays "  hi ".
    if (comment.find_first_not_of(" \t") != std::string::npos) out.push_back(comment);
  }
  return out;
}

}  // namespace PreviewCardText

}  // namespace larkwell
