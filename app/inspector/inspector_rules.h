#pragma once
// What the post inspector says and offers, worked out without a display: the
// header's time line and byline, the lines of a target row, the action bar by
// post status with its menu and confirmation texts, the rate notice's lines,
// and the preview card's source, figure and notes. The widgets draw these;
// the tests read them as tables.
//
// Times and numbers are written in the user's current locale and time zone
// (ICU's defaults, read at the moment of use).

#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/model/model_types.h"
#include "app/ui/presentation.h"
#include "core/contract/account.h"
#include "core/contract/audit.h"
#include "core/contract/checks.h"
#include "core/contract/post.h"
#include "core/contract/rate.h"
#include "core/preview/preview_model.h"

namespace larkwell {

// The colour a line of text takes: one of the three text styles (primary,
// secondary and tertiary are DS::Text's levels) or a status colour.
enum class TextRole { primary, secondary, tertiary, approval, failed, published };

// An http or https address with a host, or none: the only addresses the
// inspector offers to open.
std::optional<QUrl> webAddress(const std::optional<std::string>& address);

// ---- Header, sections and history ----

namespace PostHeader {

// The scheduled time with the full weekday and month ("Tuesday, March 3,
// 3:05 PM"), or "Publishes right after approval" without one.
QString timeLine(const Post& post);
// "Written by you" or "Proposed by your agent", then what a draft or a post
// awaiting approval still needs.
QString byline(const Post& post);
// Whether the post came from research (a swipe, a hook or an idea).
bool fromResearch(const Post& post);
// Whether to warn that this computer must be awake at the post's time.
bool showsKeepAwake(const Post& post);
inline const QString kKeepAwake =
    QStringLiteral("Keep this computer awake then: the app publishes it.");
// "As published" for a published post, else "How it will look".
QString previewsTitle(const Post& post);
// Whether the rate check is asked for (and shown) at this status.
bool checksRate(PostStatus status);

}  // namespace PostHeader

namespace PostHistory {

// The entries the history shows: the 12 newest.
inline constexpr size_t kShown = 12;
inline constexpr int64_t kLoaded = 50;
// "You", "Agent", "Scheduler", "Engine", "System".
QString actorWord(Actor actor);
std::vector<Operation> shown(const std::vector<Operation>& activity);

}  // namespace PostHistory

// ---- Target row ----

struct TargetRowLine {
  enum class Kind {
    account,       // "@handle" or "Removed account"
    state,         // the state text
    method,        // "In-page", "Web UI", "Official API" or "Coming soon"
    explanation,   // the route's explanation
    errorTitle,    // the outcome's explanation
    errorMessage,  // the error as stored
    holdNote,      // why the target waits for the user
    mediaNote,     // "Media fitted: …"
    warningNote,   // the target's warning
    report,        // "Report This…"
    deletion,      // "Deleted from X …"
    link,          // "Open published post"
  };
  Kind kind = Kind::account;
  QString text;
  TextRole role = TextRole::secondary;
  const char* glyph = nullptr;
  std::optional<QUrl> url;
  bool operator==(const TargetRowLine&) const = default;
};

// Every line of a target's row, top to bottom.
std::vector<TargetRowLine> TargetRowLines(const PostTarget& target,
                                          const std::optional<Account>& account,
                                          const std::optional<Post>& post);

// ---- Action bar ----

namespace ActionBar {

enum class Control { reject, edit, space, approve, retry, more };

enum class MoreItem { cancelInScheduler, deleteFromNetwork, deletePost };

struct Look {
  bool rateNotice = false;
  std::vector<Control> controls;
  QString approveTitle;
  std::vector<MoreItem> more;
  bool operator==(const Look&) const = default;
};

Look look(const Post& post, const std::optional<PostRateCheck>& rateCheck);

QString title(MoreItem item);
const char* glyph(MoreItem item);

inline const QString kMenuTitle = QStringLiteral("More");
inline const QString kMenuHelp = QStringLiteral("More actions");
inline const QString kApproveHelp = QStringLiteral("Approve (Ctrl+Return)");
inline const QString kMoveVerb = QStringLiteral("Approve for");
inline const QString kAnywayTitle = QStringLiteral("Approve Anyway");

// Targets held in their network's own scheduler with a network id, in order.
std::vector<PostTarget> nativeTargets(const Post& post);

}  // namespace ActionBar

// The confirmation that cancels a post in its networks' schedulers.
namespace NativeCancel {

using AccountLookup = std::function<std::optional<Account>(const std::string& accountId)>;

inline const QString kActionTitle = QStringLiteral("Cancel Scheduled Post");
// "Cancel this post in X's scheduler?"
QString title(const Post& post);
// "It is removed from the schedule of @a through …. Nothing was published; …"
QString message(const Post& post, const AccountLookup& account);

}  // namespace NativeCancel

// ---- Rate notice ----

struct RateNoticeLook {
  bool blocked = false;
  QString title;
  const char* glyph = nullptr;
  std::optional<QString> message;
  // The button row is shown (it may be empty).
  bool row = false;
  std::optional<QString> moveTitle;
  std::optional<QString> anywayTitle;
  bool operator==(const RateNoticeLook&) const = default;
};

namespace RateNoticeText {
inline const QString kAnywayHelp =
    QStringLiteral("Keep this time. The post may wait or fail when the limit is reached.");
RateNoticeLook look(const PostRateCheck& check, const QString& moveVerb, const QString& anywayTitle,
                    bool hasMove, bool hasAnyway);
}  // namespace RateNoticeText

// ---- Preview card ----

// What a preview card shows: a composer draft for one account, or one saved
// target of a stored post. Any change of any field makes another source.
struct PreviewSource {
  struct Draft {
    Account account;
    std::string text;
    std::vector<std::string> comments;
    std::optional<TargetOptions> options;
    std::vector<std::string> mediaIds;
    bool operator==(const Draft&) const = default;
  };
  struct Saved {
    Post post;
    PostTarget target;
    bool operator==(const Saved&) const = default;
  };
  std::variant<Draft, Saved> value;

  static PreviewSource draft(Draft d) { return {std::move(d)}; }
  static PreviewSource saved(Post post, PostTarget target) {
    return {Saved{std::move(post), std::move(target)}};
  }
  Network network() const;
  bool operator==(const PreviewSource&) const = default;
};

namespace PreviewCardText {

// The figure of the header: "1234/63,206", or "1 over" past the limit.
struct Figure {
  QString text;
  bool over = false;
  QString accessibleName;  // "1234 of 63206 characters"
  bool operator==(const Figure&) const = default;
};
Figure figure(const TargetCheck& check);

inline const QString kLocalCheckHelp =
    QStringLiteral("Laid out by the app; the network's rules are checked when the engine runs.");
inline const QString kNoCaption =
    QStringLiteral("Stories show no caption: the text is not published.");
inline const QString kLiveLink = QStringLiteral("Open the live post");

struct Note {
  enum class Kind { problem, noCaption, fitChange, liveLink };
  Kind kind = Kind::problem;
  QString text;
  std::optional<QString> hint;
  std::optional<QUrl> url;
  bool operator==(const Note&) const = default;
};
// The lines under the frame, in order.
std::vector<Note> notes(const PublishPreview& preview);

// The draft's comments that have more than spaces and tabs, untrimmed.
std::vector<std::string> nonBlankComments(const std::vector<std::string>& comments);

}  // namespace PreviewCardText

}  // namespace larkwell
