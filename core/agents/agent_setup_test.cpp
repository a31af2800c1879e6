/*
 * Drives AgentSetup through its whole cycle on a temporary home: a settings file is laid out,
 * plan() works out the new text, apply() writes it and returns the backups, and the files are read
 * back. Planning must leave the disk alone, so the tests compare the settings before and after
 * each step. Some plans are built by hand to reach states that are awkward to get from plan(). The
 * time is passed in as a constant, which makes the backup names predictable.
 */
#include <gtest/gtest.h>

#include "core/agents/agent_setup.h"
#include "core/agents/agent_setup_test_support.h"

namespace larkwell {
namespace {

namespace fs = std::filesystem;
using testing::kBridgePath;
using testing::makeSetup;
using testing::TempHome;

// Backup names carry whole seconds: 1765000000123 ms divided by 1000 gives the 1765000000 of
// kStamp, and the 123 ms are dropped.
const Timestamp kNow = Timestamp::fromMillis(1765000000123);
constexpr const char* kStamp = "1765000000";

// The exact block expected at the end of a Codex file, without the blank line that separates it
// from earlier text.
const std::string kCodexTable =
    "[mcp_servers.larkwell]\ncommand = \"/opt/larkwell/bin/larkwell-mcp\"\nargs = []\n";

// TempHome::write takes paths below the home, while configFile gives a full one. Asking the setup
// for the location keeps these tests free of a second list of paths.
fs::path relativeConfig(const TempHome& home, AgentKind kind) {
  return fs::relative(makeSetup(home).configFile(kind), home.path());
}

// Each case goes through plan, apply, status and a second plan, so a text that is written but not
// recognised afterwards fails here too.
TEST(AgentSetupPlan, PlanAndApplyPerAgent) {
  // Selects the expected summary and whether `before` is none. It follows the readable text, not
  // the file's existence: a file that is not UTF-8 is expected as `create`.
  enum class Expect { create, add };
  struct Case {
    const char* name;
    AgentKind kind;
    std::optional<std::string> existing;
    // Used only when `existing` has a value; the cases without a file put 0 here.
    unsigned existingMode;
    std::string after;
    Expect summary;
  };
  // JSON settings come back with sorted keys and two-space indentation, and members other than the
  // Larkwell entry survive. A blank file counts as an empty object, and an `mcpServers` of 3 gives
  // way to an object. Codex text is kept and the table follows after one blank line: "o3" without
  // a line feed gets two, with one it gets one more, with two it gets none, and an empty file gets
  // no blank line at all.
  const std::vector<Case> cases = {
      {"Claude Code, new file", AgentKind::claudeCode, std::nullopt, 0, R"({
  "mcpServers": {
    "larkwell": {
      "args": [],
      "command": "/opt/larkwell/bin/larkwell-mcp",
      "type": "stdio"
    }
  }
}
)",
       Expect::create},
      {"Cursor, other server and members kept", AgentKind::cursor,
       R"({"theme":"dark","mcpServers":{"other":{"command":"/bin/other","env":{"A":"1"}}}})", 0640,
       R"({
  "mcpServers": {
    "larkwell": {
      "args": [],
      "command": "/opt/larkwell/bin/larkwell-mcp"
    },
    "other": {
      "command": "/bin/other",
      "env": {
        "A": "1"
      }
    }
  },
  "theme": "dark"
}
)",
       Expect::add},
      {"Claude Desktop, new file", AgentKind::claudeDesktop, std::nullopt, 0, R"({
  "mcpServers": {
    "larkwell": {
      "args": [],
      "command": "/opt/larkwell/bin/larkwell-mcp"
    }
  }
}
)",
       Expect::create},
      {"Claude Desktop, earlier entry replaced whole, other server kept", AgentKind::claudeDesktop,
       R"({"mcpServers":{"larkwell":{"command":"/old","args":["x"],"env":{}},"b":{"command":"/b"}}})",
       0600, R"({
  "mcpServers": {
    "b": {
      "command": "/b"
    },
    "larkwell": {
      "args": [],
      "command": "/opt/larkwell/bin/larkwell-mcp"
    }
  }
}
)",
       Expect::add},
      {"Cursor, new file", AgentKind::cursor, std::nullopt, 0, R"({
  "mcpServers": {
    "larkwell": {
      "args": [],
      "command": "/opt/larkwell/bin/larkwell-mcp"
    }
  }
}
)",
       Expect::create},
      {"Claude Code, servers not an object", AgentKind::claudeCode,
       "{\"mcpServers\": 3, \"numStartups\": 12}\n", 0644, R"({
  "mcpServers": {
    "larkwell": {
      "args": [],
      "command": "/opt/larkwell/bin/larkwell-mcp",
      "type": "stdio"
    }
  },
  "numStartups": 12
}
)",
       Expect::add},
      {"Claude Desktop, blank file", AgentKind::claudeDesktop, " \n\t\n", 0600, R"({
  "mcpServers": {
    "larkwell": {
      "args": [],
      "command": "/opt/larkwell/bin/larkwell-mcp"
    }
  }
}
)",
       Expect::add},
      {"Claude Code, not UTF-8 reads as no text", AgentKind::claudeCode, "{\"a\":\"\xff\"}", 0600,
       R"({
  "mcpServers": {
    "larkwell": {
      "args": [],
      "command": "/opt/larkwell/bin/larkwell-mcp",
      "type": "stdio"
    }
  }
}
)",
       Expect::create},
      {"Codex, new file", AgentKind::codex, std::nullopt, 0, kCodexTable, Expect::create},
      {"Codex, empty file", AgentKind::codex, "", 0600, kCodexTable, Expect::add},
      {"Codex, no final line feed", AgentKind::codex, "model = \"o3\"", 0644,
       "model = \"o3\"\n\n" + kCodexTable, Expect::add},
      {"Codex, one final line feed", AgentKind::codex, "model = \"o3\"\n", 0640,
       "model = \"o3\"\n\n" + kCodexTable, Expect::add},
      {"Codex, blank line at the end", AgentKind::codex, "model = \"o3\"\n\n", 0600,
       "model = \"o3\"\n\n" + kCodexTable, Expect::add},
      {"Codex, other server kept", AgentKind::codex, "[mcp_servers.other]\ncommand = \"o\"\n", 0600,
       "[mcp_servers.other]\ncommand = \"o\"\n\n" + kCodexTable, Expect::add},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempHome home;
    const auto setup = makeSetup(home);
    const auto path = setup.configFile(c.kind);
    if (c.existing)
      home.write(relativeConfig(home, c.kind), *c.existing, fs::perms(c.existingMode));

    const auto plan = setup.plan(c.kind, true);
    EXPECT_EQ(plan.agent, c.kind);
    EXPECT_TRUE(plan.skillCopies.empty()) << "no shipped skills";
    // ASSERT rather than EXPECT, since the next line indexes the vector.
    ASSERT_EQ(plan.changes.size(), 1u);
    const auto& change = plan.changes[0];
    EXPECT_EQ(change.path, path);
    EXPECT_EQ(change.id(), path.string());
    EXPECT_EQ(change.after, c.after);
    if (c.summary == Expect::create) {
      EXPECT_EQ(change.before, std::nullopt);
      EXPECT_EQ(change.summary, "Create " + path.string() + " with the Larkwell server");
    } else {
      EXPECT_EQ(change.before, c.existing);
      EXPECT_EQ(change.summary,
                "Add the Larkwell server to " + path.string() + " (a backup is kept next to it)");
    }
    // A single bullet without a line feed, as there is one change and no skill folder.
    EXPECT_EQ(plan.summary(), "• " + change.summary);
    // TempHome::read gives an empty string for a missing file, so the same comparison also shows
    // that planning created nothing.
    EXPECT_EQ(TempHome::read(path), c.existing.value_or("")) << "planning writes nothing";

    const auto backups = setup.apply(plan, kNow);
    EXPECT_EQ(TempHome::read(path), c.after);
    // The backup depends on a file being on disk, not on `change.before`. The file that is not
    // UTF-8 has no `before` text, yet its bytes must still be kept in a backup.
    if (c.existing) {
      const fs::path backup = path.string() + ".larkwell-backup-" + kStamp;
      EXPECT_EQ(backups, std::vector<fs::path>{backup});
      EXPECT_EQ(TempHome::read(backup), *c.existing);
      EXPECT_EQ(TempHome::modeOf(backup), c.existingMode);
      // The settings file and its backup both keep the earlier mode; a settings file that was not
      // there before gets 0600.
      EXPECT_EQ(TempHome::modeOf(path), c.existingMode);
    } else {
      EXPECT_TRUE(backups.empty());
      EXPECT_EQ(TempHome::modeOf(path), 0600u);
    }

    EXPECT_TRUE(setup.status(c.kind).mcpConfigured);
    // The plan is empty because the written entry is recognised, so running the setup twice makes
    // no second change and no further backup.
    EXPECT_TRUE(setup.plan(c.kind, false).changes.empty()) << "planning again changes nothing";
  }
}

TEST(AgentSetupPlan, ConfiguredCodexServerIsNeverAppendedAgain) {
  // The server's name in several TOML forms: a table header, a header in a comment, an inline
  // table, a dotted key, and dotted keys below the parent table. Each one stops the append, the
  // commented header included. For the live entries, a second table of the same name would make
  // the file invalid TOML.
  const std::vector<std::string> texts = {
      "[mcp_servers.larkwell]\ncommand = \"/somewhere/else\"\n",
      "# [mcp_servers.larkwell]\n",
      "[mcp_servers]\nlarkwell = { command = \"/somewhere/else\" }\n",
      "mcp_servers.larkwell.command = \"/somewhere/else\"\n",
      "[mcp_servers]\nlarkwell.command = \"/somewhere/else\"\nlarkwell.args = []",
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    TempHome home;
    home.write(relativeConfig(home, AgentKind::codex), text);
    const auto plan = makeSetup(home).plan(AgentKind::codex, false);
    // The command differs from kBridgePath in these entries and is still left as it is, so an
    // empty plan does not mean that the entry points to this bridge.
    EXPECT_TRUE(plan.changes.empty());
    EXPECT_EQ(plan.summary(), "");
    EXPECT_TRUE(makeSetup(home).apply(plan, kNow).empty());
    EXPECT_EQ(TempHome::read(home / relativeConfig(home, AgentKind::codex)), text);
  }
}

TEST(AgentSetupPlan, SettingsThatAreNotAJsonObjectAreRefused) {
  struct Case {
    AgentKind kind;
    const char* text;
  };
  // Two texts are valid JSON but not an object, one breaks off in the middle, and one has a
  // comment, which JSON does not allow.
  const std::vector<Case> cases = {
      {AgentKind::claudeDesktop, "[]"},
      {AgentKind::claudeDesktop, "{\"mcpServers\": {"},
      {AgentKind::claudeCode, "\"text\""},
      {AgentKind::cursor, "// comment\n{}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TempHome home;
    const auto path = home.write(relativeConfig(home, c.kind), c.text);
    try {
      (void)makeSetup(home).plan(c.kind, true);
      // Reached only when plan() returns; without it a missing exception would pass unnoticed.
      ADD_FAILURE() << "planned";
    } catch (const AgentSetupError& e) {
      EXPECT_EQ(e.kind(), AgentSetupError::Kind::unreadableConfig);
      EXPECT_EQ(e.path(), path);
      EXPECT_EQ(std::string(e.what()),
                path.string() + " is not valid JSON. Fix it or add the server by hand.");
    }
    // The refused file must stay byte for byte as the user left it.
    EXPECT_EQ(TempHome::read(path), c.text);
  }
}

TEST(AgentSetupPlan, MisplacedApplicationIsRefusedBeforeAnythingElse) {
  TempHome home;
  // This file would raise unreadableConfig if it were read, so getting appNotInstalled shows that
  // the location is checked first.
  home.write(".claude.json", "not json");
  const auto problem = AgentSetup::locationProblem("/run/media/Larkwell", true);
  // Built directly because makeSetup passes no location problem.
  const AgentSetup setup(home.path(), kBridgePath, std::nullopt, {}, {}, problem);
  try {
    (void)setup.plan(AgentKind::claudeCode, true);
    ADD_FAILURE() << "planned";
  } catch (const AgentSetupError& e) {
    EXPECT_EQ(e.kind(), AgentSetupError::Kind::appNotInstalled);
    EXPECT_EQ(std::string(e.what()), *problem);
  }
}

TEST(AgentSetupPlan, SkillsArePlannedAndCopiedAfresh) {
  TempHome home;
  home.write("app-skills/writing/SKILL.md", "# writing\n");
  home.write("app-skills/writing/examples/one.md", "one\n");
  // Written last but expected first in the plan: the destinations come sorted by name, not in
  // order of creation.
  home.write("app-skills/drafts/SKILL.md", "# drafts\n");
  const auto setup = makeSetup(home, home / "app-skills");

  const auto plan = setup.plan(AgentKind::claudeCode, true);
  EXPECT_EQ(plan.skillCopies, (std::vector<fs::path>{home / ".claude/skills/drafts",
                                                     home / ".claude/skills/writing"}));
  EXPECT_EQ(plan.summary(), "• Create " + (home / ".claude.json").string() +
                                " with the Larkwell server\n• Install 2 skill folder(s) into " +
                                (home / ".claude/skills").string());
  // The second argument of plan() asks for the skills; with false none are planned, though the
  // source folder has two.
  EXPECT_TRUE(setup.plan(AgentKind::claudeCode, false).skillCopies.empty());
  // This agent gets no skill copies even when they are asked for.
  EXPECT_TRUE(setup.plan(AgentKind::claudeDesktop, true).skillCopies.empty());
  // The destination depends on the agent: `.agents/skills` here, `.claude/skills` above.
  EXPECT_EQ(setup.plan(AgentKind::cursor, true).skillCopies.front(),
            home / ".agents/skills/drafts");

  // Placed in the destination after planning and absent from the source. Merging the folders would
  // leave it there; the copy has to replace the whole skill folder.
  home.write(".claude/skills/writing/stale.md", "old\n");
  setup.apply(plan, kNow);
  EXPECT_EQ(TempHome::read(home / ".claude/skills/writing/examples/one.md"), "one\n");
  EXPECT_FALSE(fs::exists(home / ".claude/skills/writing/stale.md"));
  EXPECT_TRUE(setup.status(AgentKind::claudeCode).skillsInstalled);

  // Already installed skills are planned and copied again.
  const auto again = setup.plan(AgentKind::claudeCode, true);
  // The settings already hold the server, so the summary starts with the skill line and has no
  // empty line before it.
  EXPECT_TRUE(again.changes.empty());
  EXPECT_EQ(again.summary(),
            "• Install 2 skill folder(s) into " + (home / ".claude/skills").string());
  // apply() returns settings backups only, so copying skills alone yields an empty list.
  EXPECT_TRUE(setup.apply(again, kNow).empty());

  // Without a skills source the copies are skipped.
  AgentInstallPlan copies{AgentKind::codex, {}, {home / ".agents/skills/drafts"}};
  EXPECT_TRUE(makeSetup(home).apply(copies, kNow).empty());
  // Not even the parent folder is created for copies that are skipped.
  EXPECT_FALSE(fs::exists(home / ".agents/skills"));
}

TEST(AgentSetupApply, BackupPlaceIsTakenOverWithoutFollowingALink) {
  TempHome home;
  const auto settings = home.write(".cursor/mcp.json", "{}", fs::perms(0640));
  const auto victim = home.write("victim.txt", "keep me\n");
  const fs::path backup = settings.string() + ".larkwell-backup-" + kStamp;
  // The link sits exactly where the backup belongs. Writing through it would replace the victim's
  // text with the settings.
  fs::create_symlink(victim, backup);

  const auto setup = makeSetup(home);
  EXPECT_EQ(setup.apply(setup.plan(AgentKind::cursor, false), kNow), std::vector<fs::path>{backup});
  EXPECT_EQ(TempHome::read(victim), "keep me\n");
  // symlink_status does not follow links, so this fails if the link is still there.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(backup)));
  EXPECT_EQ(TempHome::read(backup), "{}");
  EXPECT_EQ(TempHome::modeOf(backup), 0640u);

  // A second apply in the same second replaces that backup.
  home.write(".cursor/mcp.json", "{\"b\":1}", fs::perms(0600));
  // The same kNow gives the same stamp and so the same backup name; the copy of "{}" from the
  // first apply is lost.
  setup.apply(setup.plan(AgentKind::cursor, false), kNow);
  EXPECT_EQ(TempHome::read(backup), "{\"b\":1}");
  // The mode follows the settings file as it was just before this apply, not the 0640 of the
  // earlier backup.
  EXPECT_EQ(TempHome::modeOf(backup), 0600u);
}

TEST(AgentSetupApply, FailureIsThrownAndNothingIsWritten) {
  TempHome home;
  const auto setup = makeSetup(home);
  // Built by hand, so that apply() meets a path that changed into a folder after the plan was
  // made.
  const AgentInstallPlan plan{
      AgentKind::cursor,
      {AgentFileChange{home / ".cursor/mcp.json", std::nullopt, "{}\n", "Create"}},
      {}};
  // The settings path is a folder: it cannot be copied to a backup.
  home.mkdir(".cursor/mcp.json");
  EXPECT_THROW(setup.apply(plan, kNow), fs::filesystem_error);
  // The backup comes before the write, so its failure leaves the folder in place.
  EXPECT_TRUE(fs::is_directory(home / ".cursor/mcp.json"));
  EXPECT_FALSE(fs::exists(home / (".cursor/mcp.json.larkwell-backup-" + std::string(kStamp))));

  // Its folder cannot be created.
  TempHome other;
  // With a regular file named `.cursor`, the parent folder of mcp.json cannot be made, and the
  // error must reach the caller.
  other.write(".cursor", "a file where the folder belongs");
  EXPECT_THROW(
      makeSetup(other).apply(AgentInstallPlan{AgentKind::cursor,
                                              {AgentFileChange{other / ".cursor/mcp.json",
                                                               std::nullopt, "{}\n", "Create"}},
                                              {}},
                             kNow),
      fs::filesystem_error);
}

}  // namespace
}  // namespace larkwell
