#pragma once
// The schedule's texts and choices, free of any display: the bulk bar, the
// empty state of each filter and the prompt for an agent, the items of a
// post actions menu, a chip's look and accessible label, and the rows of the
// post list with their sort keys.

#include <QCollator>
#include <QColor>
#include <QPalette>
#include <QString>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/model/post_list.h"
#include "app/ui/presentation.h"
#include "core/contract/account.h"
#include "core/contract/post.h"
#include "core/contract/post_messages.h"

namespace larkwell {

// ---- Bulk bar ----

struct BulkBarState {
  bool shown = false;  // two or more selected
  QString count;       // "3 selected"
  // The selected drafts and posts needing approval, in list order.
  std::vector<std::string> actionable;
  QString rejectTitle;   // "Reject 1"
  QString approveTitle;  // "Approve 1"
  bool actionsEnabled = false;
};
BulkBarState bulkBar(const PostRefs& selected);

// ---- Empty states ----

struct ScheduleEmptyText {
  enum class Action { newPost, copyPrompt, showAll };
  QString title;
  const char* glyph = nullptr;
  QString message;
  QString button;
  Action action = Action::newPost;
};
ScheduleEmptyText scheduleEmptyText(PostFilter filter);

// What "Copy a Prompt for Your Agent" puts on the clipboard, and its toast.
inline const QString kAgentPrompt = QStringLiteral(
    "Use Larkwell: read my product context, then draft 3 posts for this week for my connected "
    "accounts and propose times. I will approve them in the app.");
inline const QString kPromptCopied = QStringLiteral("Prompt copied. Paste it into your agent.");

// ---- Post actions menu ----

struct PostMenuItem {
  enum class Kind {
    approve,
    reject,
    divider,
    edit,
    retry,
    openOnNetwork,
    deleteFromNetwork,
    copyText,
    deletePosts
  };
  Kind kind = Kind::divider;
  QString text;
  const char* glyph = nullptr;
  bool destructive = false;
  // The posts the item acts on; for Open on Network, `address` is the page.
  std::vector<std::string> ids;
  QString address;
};
using PostLookupFn = std::function<std::optional<PostSummary>(const std::string&)>;
// The ids a chip's context menu acts on: the whole selection when it holds
// the chip's post, else the post alone.
std::vector<std::string> contextMenuIds(const std::set<std::string>& selected,
                                        const std::string& postId);
// The items that fit the posts' states, in menu order. "Open on Network"
// needs the first published target's address to be a web address (http or
// https with a host): anything else the desktop would hand to some program.
std::vector<PostMenuItem> postActionsMenu(const std::vector<std::string>& ids,
                                          const PostLookupFn& lookup);
// Whether a network's post address may be offered for opening.
bool isWebAddress(const QString& address);

// ---- Post chip ----

// A chip's colours and marks for a post status.
struct ChipLook {
  PostStatus status = PostStatus::draft;

  static ChipLook of(PostStatus status) { return ChipLook{status}; }
  QColor timeColor(const QPalette& palette) const;
  QColor accent(const QPalette& palette) const;
  // The background tint; transparent for a draft.
  QColor fill(bool dark, const QPalette& palette) const;
  bool hasBar() const;
  // The status glyph, or null.
  const char* glyph() const;
  // The status word (the glyph's tooltip, the label's start).
  QString word() const;
};

// The distinct networks of the post's targets, by wire name.
std::vector<Network> chipNetworks(const PostSummary& post);
// "Scheduled, 9:00 AM, X and Threads: Launch day"; "no time" without one.
QString chipAccessibleLabel(const PostSummary& post);
// The post text, and for a post that can move the drag hint after a blank line.
QString chipToolTipText(const PostSummary& post);

// ---- Post list ----

enum class PostColumn { content, network, account, time, status, method };

// A row of the post list: the post and the sort keys of its columns. Its id is
// the post's own. The list's table holds less (PostTableModel): the model's
// post and the labels it shares, with the text's keys made only for a sort.
struct PostRow {
  PostSummary post;
  QString text;
  QString networks;  // "X, X, Threads"
  QString account;   // "@maker, @studio"
  Timestamp time;    // the most distant future without a time
  int statusOrder = 0;
  QString method;  // "Official API, Web UI"
  bool operator==(const PostRow&) const = default;
};
PostRow postRow(const PostSummary& post, const std::vector<Account>& accounts);
// PostRow's sort keys of the Time and Status columns: a post without a time
// after every post with one, and the statuses in their declared order.
Timestamp listTime(const PostSummary& post);
int statusOrder(const PostSummary& post);
// A row's three labels (PostRow's networks, account and method), which most
// rows of a library repeat.
struct PostRowLabels {
  QString networks;
  QString account;
  QString method;
  bool operator==(const PostRowLabels&) const = default;
};
PostRowLabels postRowLabels(const PostSummary& post, const std::vector<Account>& accounts);
// Compares two texts of the list as its sort does: the locale's collation.
int compareListText(const QString& a, const QString& b);
// The collator whose order compareListText gives (the default locale's):
// for a sort that compares the same texts many times, made once.
QCollator listTextCollator();
// Whether `a` sorts before `b` by the column's key, ascending.
bool rowLess(const PostRow& a, const PostRow& b, PostColumn key);
// The distinct networks of the targets in target order (the list's marks).
std::vector<Network> rowNetworks(const PostSummary& post);

}  // namespace larkwell
