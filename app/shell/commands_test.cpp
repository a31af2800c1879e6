/*
 * Checks the command table and the pure functions built on it, without opening a window. Expected
 * shortcuts and names are written out as literals, so a change to the table has to be repeated
 * here on purpose. The post menu is driven by a table of inputs that sets the selected ids and the
 * selected posts separately, which lets a case make them disagree.
 */
#include "app/shell/commands.h"

#include <gtest/gtest.h>

#include <set>

#include "app/ui/ui_test_support.h"
#include "core/contract/contract_test_support.h"

namespace larkwell {
namespace {

using testing::postWith;

// Only the id and the status matter to these tests; the status is set last so that it replaces
// whatever postWith chose.
Post postIn(std::string id, PostStatus status) {
  auto post = postWith(std::move(id), {});
  post.status = status;
  return post;
}

// The literal cases are a sample: Week, Day, Getting Started, Help and Email the Team are not
// among them. The uniqueness loop at the end does cover the whole table.
TEST(Commands, ShortcutsAndObjectNamesAreTheTypedForms) {
  const struct {
    Commands::Id id;
    const char* objectName;
    const char* keys;
  } cases[] = {
      {Commands::Id::quit, "action.quit", "Ctrl+Q"},
      {Commands::Id::newPost, "action.newPost", "Ctrl+N"},
      {Commands::Id::month, "action.month", "Ctrl+1"},
      {Commands::Id::list, "action.list", "Ctrl+4"},
      {Commands::Id::inspector, "action.inspector", "Ctrl+Alt+I"},
      {Commands::Id::settings, "action.settings", "Ctrl+,"},
      {Commands::Id::today, "action.today", "Ctrl+T"},
      {Commands::Id::previous, "action.previous", "Ctrl+["},
      {Commands::Id::next, "action.next", "Ctrl+]"},
      {Commands::Id::needsApproval, "action.needsApproval", "Ctrl+Shift+A"},
      {Commands::Id::research, "action.research", "Ctrl+Shift+R"},
      {Commands::Id::approve, "action.approve", "Ctrl+Return"},
      {Commands::Id::reject, "action.reject", "Ctrl+Shift+Backspace"},
      {Commands::Id::edit, "action.edit", "Ctrl+E"},
      {Commands::Id::deletePost, "action.delete", "Ctrl+Backspace"},
      {Commands::Id::sendFeedback, "action.sendFeedback", ""},
  };
  for (const auto& c : cases) {
    // A missing table row would not show up as a failed expectation, since info() dereferences its
    // search result unchecked.
    const auto& command = Commands::info(c.id);
    // STREQ compares the characters; comparing the two const char* values directly would compare
    // addresses.
    EXPECT_STREQ(command.objectName, c.objectName);
    // The empty literal for Send Feedback matches because an empty key sequence turns into an
    // empty string.
    EXPECT_EQ(command.shortcut.toString(QKeySequence::PortableText), QString::fromLatin1(c.keys))
        << c.objectName;
  }
  // No two commands share a shortcut or an object name.
  std::set<QString> keys;
  std::set<std::string> names;
  for (const auto& command : Commands::all()) {
    // insert() reports false in `second` when the value is already there, so a duplicate fails at
    // its second appearance.
    EXPECT_TRUE(names.insert(command.objectName).second) << command.objectName;
    // Several commands have no shortcut, and their empty strings would otherwise count as
    // duplicates of each other.
    if (!command.shortcut.isEmpty()) {
      EXPECT_TRUE(keys.insert(command.shortcut.toString()).second);
    }
  }
}

TEST(Commands, HelpTextsQuoteTheShortcut) {
  EXPECT_EQ(Commands::helpText(QStringLiteral("Approve"), Commands::Id::approve),
            QStringLiteral("Approve (Ctrl+Return)"));
  EXPECT_EQ(Commands::helpText(QStringLiteral("Previous"), Commands::Id::previous),
            QStringLiteral("Previous (Ctrl+[)"));
  // Without a shortcut the text comes back unchanged, with no empty brackets.
  EXPECT_EQ(Commands::helpText(QStringLiteral("Send Feedback"), Commands::Id::sendFeedback),
            QStringLiteral("Send Feedback"));
}

// Each case fixes the number of targets, both titles and the enabled flags for one combination of
// composer, ids and posts.
TEST(Commands, PostMenuFollowsTheSelectionAndTheComposer) {
  const auto draft = postIn("p1", PostStatus::draft);
  const auto second = postIn("p2", PostStatus::needsApproval);
  const auto third = postIn("p3", PostStatus::scheduled);
  const auto published = postIn("p4", PostStatus::published);
  const auto publishing = postIn("p5", PostStatus::publishing);

  // There is no field for Reject's enabled flag: approveEnabled is the expected value for both
  // items.
  struct Expect {
    size_t targets;
    const char* approve;
    const char* reject;
    bool approveEnabled, editEnabled, deleteEnabled;
  };
  // In the "composer open" case p1 is selected but targets stays empty, so the titles lose their
  // count and Approve, Reject and Delete go off. Edit stays on because it looks only at the one
  // selected draft. In "a draft and a publishing post" both ids count, giving "Approve 2 Posts",
  // while p5 alone turns Delete off.
  const struct {
    const char* name;
    Commands::PostMenuInput input;
    Expect expect;
  } cases[] = {
      {"nothing selected", {false, {}, {}}, {0, "Approve", "Reject", false, false, false}},
      {"one draft", {false, {"p1"}, {draft}}, {1, "Approve", "Reject", true, true, true}},
      {"three selected",
       {false, {"p1", "p2", "p3"}, {draft, second, third}},
       {3, "Approve 3 Posts", "Reject 3 Posts", true, false, true}},
      {"composer open", {true, {"p1"}, {draft}}, {0, "Approve", "Reject", false, true, false}},
      {"one published", {false, {"p4"}, {published}}, {1, "Approve", "Reject", true, false, false}},
      {"a draft and a publishing post",
       {false, {"p1", "p5"}, {draft, publishing}},
       {2, "Approve 2 Posts", "Reject 2 Posts", true, false, false}},
      // An id whose post is gone still counts as a target; Edit needs a post.
      {"a stale id", {false, {"gone"}, {}}, {1, "Approve", "Reject", true, false, true}},
  };
  for (const auto& c : cases) {
    // Adds the case name to any failure below, as all cases share the same expectation lines.
    SCOPED_TRACE(c.name);
    const auto menu = Commands::postMenu(c.input);
    EXPECT_EQ(menu.targets.size(), c.expect.targets);
    EXPECT_EQ(menu.approveTitle, QString::fromUtf8(c.expect.approve));
    EXPECT_EQ(menu.rejectTitle, QString::fromUtf8(c.expect.reject));
    EXPECT_EQ(menu.approveEnabled, c.expect.approveEnabled);
    // Reject is held to Approve's expected value, so a rule that enabled only one of them would
    // fail here.
    EXPECT_EQ(menu.rejectEnabled, c.expect.approveEnabled);
    EXPECT_EQ(menu.editEnabled, c.expect.editEnabled);
    EXPECT_EQ(menu.deleteEnabled, c.expect.deleteEnabled);
  }
}

// Pins the direction of the flag: true means the inspector is showing now, so the item offers to
// hide it.
TEST(Commands, InspectorItemNamesWhatItDoes) {
  EXPECT_EQ(Commands::inspectorTitle(true), QStringLiteral("Hide Inspector"));
  EXPECT_EQ(Commands::inspectorTitle(false), QStringLiteral("Show Inspector"));
}

}  // namespace
}  // namespace larkwell
