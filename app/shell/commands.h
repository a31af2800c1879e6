#pragma once
// The application's menu commands: each item's text, shortcut and object
// name in one table, the help text that quotes a shortcut, and the rules that
// title and enable the items acting on the selected posts. Display-free: the
// main window builds its menus from these.

#include <QKeySequence>
#include <QString>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/model/post_list.h"
#include "core/contract/post.h"

namespace larkwell::Commands {

enum class Id {
  quit,
  newPost,
  month,
  week,
  day,
  list,
  inspector,
  settings,
  gettingStarted,
  sendFeedback,
  help,
  emailTeam,
  today,
  previous,
  next,
  needsApproval,
  research,
  approve,
  reject,
  edit,
  deletePost,
};

struct CommandInfo {
  Id id;
  const char* objectName;  // "action.approve"
  QString text;            // the item's fixed text (some items retitle themselves)
  QKeySequence shortcut;   // empty: none
};

// Every command, in the order of the table above.
const std::vector<CommandInfo>& all();
const CommandInfo& info(Id id);

// "Approve (Ctrl+Return)": a help text naming the command's shortcut as typed
// on this system; the text alone when the command has none.
QString helpText(const QString& text, Id id);

// What the post items act on and how they read.
struct PostMenuInput {
  bool composerOpen = false;
  std::set<std::string> selectedIds;
  // The selected posts, in list order (ids without a post are left out).
  PostRefs selectedPosts;
};

struct PostMenu {
  // The ids Approve, Reject and Delete act on: none while a post is being
  // composed, else the selection.
  std::vector<std::string> targets;
  QString approveTitle;
  QString rejectTitle;
  bool approveEnabled = false;
  bool rejectEnabled = false;
  bool editEnabled = false;
  bool deleteEnabled = false;
};

PostMenu postMenu(const PostMenuInput& input);

// "Hide Inspector" while it is shown, else "Show Inspector".
QString inspectorTitle(bool shown);

}  // namespace larkwell::Commands
