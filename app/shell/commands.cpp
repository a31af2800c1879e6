/*
 * Holds the fixed table of menu commands and works out the state of the items that act on selected
 * posts. The table is built once and shared, and lookups by id and help texts read from it. The
 * post menu is computed afresh from its input on each call, with no state kept between calls, so a
 * caller has to ask again after the selection or the composer changes.
 */
#include "app/shell/commands.h"

#include <algorithm>

#include "app/ui/presentation.h"

namespace larkwell::Commands {

namespace {

// PortableText makes the table's spellings parse the same on every platform, whatever the user's
// language.
QKeySequence keys(const char* portable) {
  return QKeySequence(QString::fromLatin1(portable), QKeySequence::PortableText);
}

// Every Id needs a row here, because info() counts on finding one. An empty key sequence marks a
// command without a shortcut.
std::vector<CommandInfo> table() {
  return {
      {Id::quit, "action.quit", QStringLiteral("Quit Larkwell"), keys("Ctrl+Q")},
      {Id::newPost, "action.newPost", QStringLiteral("New Post"), keys("Ctrl+N")},
      {Id::month, "action.month", QStringLiteral("Month"), keys("Ctrl+1")},
      {Id::week, "action.week", QStringLiteral("Week"), keys("Ctrl+2")},
      {Id::day, "action.day", QStringLiteral("Day"), keys("Ctrl+3")},
      {Id::list, "action.list", QStringLiteral("List"), keys("Ctrl+4")},
      {Id::inspector, "action.inspector", QStringLiteral("Show Inspector"), keys("Ctrl+Alt+I")},
      {Id::settings, "action.settings", QStringLiteral("Settings…"), keys("Ctrl+,")},
      {Id::gettingStarted, "action.gettingStarted", QStringLiteral("Getting Started…"), {}},
      {Id::sendFeedback, "action.sendFeedback", QStringLiteral("Send Feedback…"), {}},
      {Id::help, "action.help", QStringLiteral("Larkwell Help"), {}},
      {Id::emailTeam, "action.emailTeam", QStringLiteral("Email the Team"), {}},
      {Id::today, "action.today", QStringLiteral("Today"), keys("Ctrl+T")},
      {Id::previous, "action.previous", QStringLiteral("Previous"), keys("Ctrl+[")},
      {Id::next, "action.next", QStringLiteral("Next"), keys("Ctrl+]")},
      {Id::needsApproval, "action.needsApproval", QStringLiteral("Needs Approval"),
       keys("Ctrl+Shift+A")},
      {Id::research, "action.research", QStringLiteral("Research"), keys("Ctrl+Shift+R")},
      {Id::approve, "action.approve", QStringLiteral("Approve"), keys("Ctrl+Return")},
      {Id::reject, "action.reject", QStringLiteral("Reject"), keys("Ctrl+Shift+Backspace")},
      {Id::edit, "action.edit", QStringLiteral("Edit…"), keys("Ctrl+E")},
      {Id::deletePost, "action.delete", QStringLiteral("Delete"), keys("Ctrl+Backspace")},
  };
}

// "Approve" for fewer than two posts, else "Approve 3 Posts".
QString counted(const QString& verb, size_t count) {
  if (count < 2) return verb;
  return verb + QLatin1Char(' ') + QString::number(count) + QStringLiteral(" Posts");
}

}  // namespace

// The static is filled on the first call and never changed, so references into it stay valid until
// the program ends.
const std::vector<CommandInfo>& all() {
  static const std::vector<CommandInfo> infos = table();
  return infos;
}

// A linear search whose result is dereferenced unchecked: an Id added to the enum without a table
// row would read past the end.
const CommandInfo& info(Id id) {
  const auto& infos = all();
  return *std::find_if(infos.begin(), infos.end(),
                       [id](const CommandInfo& s) { return s.id == id; });
}

QString helpText(const QString& text, Id id) {
  const auto& shortcut = info(id).shortcut;
  if (shortcut.isEmpty()) return text;
  return text + QStringLiteral(" (") + shortcut.toString(QKeySequence::PortableText) +
         QLatin1Char(')');
}

// Approve, Reject and Delete depend on the selected ids, Edit on the selected posts. The two can
// differ, since an id may have no post.
PostMenu postMenu(const PostMenuInput& input) {
  PostMenu menu;
  // The ids come from a set, so targets are in sorted id order, not list order. With the composer
  // open it stays empty, which switches off Approve, Reject and Delete together.
  if (!input.composerOpen) menu.targets.assign(input.selectedIds.begin(), input.selectedIds.end());
  const bool any = !menu.targets.empty();
  menu.approveTitle = counted(QStringLiteral("Approve"), menu.targets.size());
  menu.rejectTitle = counted(QStringLiteral("Reject"), menu.targets.size());
  menu.approveEnabled = any;
  menu.rejectEnabled = any;
  // The size test comes first, so front() is never called on an empty list. The composer has no
  // say here.
  menu.editEnabled = input.selectedPosts.size() == 1 && isEditable(input.selectedPosts.front());
  // none_of is true for an empty list, so `any` is what keeps Delete off when nothing is targeted.
  // It also means a lone id without a post leaves Delete on.
  menu.deleteEnabled = any && std::none_of(input.selectedPosts.begin(), input.selectedPosts.end(),
                                           [](const PostSummary& post) {
                                             // One such post blocks Delete for the whole
                                             // selection: a draft with a publishing post can be
                                             // approved together but not deleted.
                                             return post.status == PostStatus::publishing ||
                                                    post.status == PostStatus::published;
                                           });
  return menu;
}

// The title names what choosing the item will do, not the current state.
QString inspectorTitle(bool shown) {
  return shown ? QStringLiteral("Hide Inspector") : QStringLiteral("Show Inspector");
}

}  // namespace larkwell::Commands
