/*
 * Checks what AgentSetup reports about each agent: whether it is detected, whether its settings
 * name the server, whether the shipped skills are installed, and the commands and snippets for
 * setting it up by hand. Where files matter, a test lays them out under a TempHome, points a setup
 * at that folder and compares the answers, so the real home folder plays no part. The larger sets
 * of cases are tables run in a loop, with SCOPED_TRACE naming the failing row. Cases that arrange
 * files get a new home each, because one case's leftover folder could make the next agent look
 * detected.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/agents/agent_setup.h"
#include "core/agents/agent_setup_test_support.h"

namespace larkwell {
namespace {

namespace fs = std::filesystem;
using testing::kBridgePath;
using testing::makeSetup;
using testing::TempHome;

// Creates a skill as the application ships it, not as an agent has it installed. SKILL.md is the
// file bundledSkillNames() looks for, so its text doesn't matter.
void makeSkill(const TempHome& home, const std::string& name) {
  home.write("app-skills/" + name + "/SKILL.md", "# " + name + "\n");
}

TEST(AgentIntegrations, InitialiserAppendsTheHomeFolders) {
  TempHome home;
  const AgentSetup setup(home.path(), kBridgePath, std::nullopt, {"/apps"}, {"/usr/local/bin"},
                         std::nullopt);
  // The caller's folders must stay in front, with the home's own following in this order.
  EXPECT_EQ(setup.applicationsDirs(), (std::vector<fs::path>{"/apps", home / "Applications"}));
  EXPECT_EQ(setup.pathDirs(),
            (std::vector<std::string>{"/usr/local/bin", (home / ".local/bin").string(),
                                      (home / ".claude/local").string()}));
}

TEST(AgentIntegrations, DetectAnswersEveryAgentInOrderWhenNothingIsInstalled) {
  TempHome home;
  const auto found = makeSetup(home).detect();
  // Fatal on a mismatch, because the loop below uses the same index for order. A fifth agent fails
  // here until the list is extended.
  ASSERT_EQ(found.size(), 4u);
  const std::vector<AgentKind> order = {AgentKind::claudeCode, AgentKind::claudeDesktop,
                                        AgentKind::codex, AgentKind::cursor};
  for (size_t i = 0; i < found.size(); ++i)
    EXPECT_EQ(found[i], (AgentIntegration{order[i], false, false, false}));
  // Pins the encoded form as well: the key names, their order and the agent's snake_case name.
  EXPECT_EQ(
      JSONCoding::encode(found[0]),
      R"({"agent":"claude_code","detected":false,"mcpConfigured":false,"skillsInstalled":false})");
}

TEST(AgentIntegrations, DetectionByFolderOrProgram) {
  struct Case {
    const char* name;
    std::function<void(const TempHome&)> arrange;
    AgentKind kind;
    bool detected;
  };
  // The inner lambda captures by copy because it runs later, when the parameters of the outer one
  // no longer exist.
  const auto program = [](const char* relative, fs::perms mode) {
    return [=](const TempHome& h) { h.write(relative, "#!/bin/sh\n", mode); };
  };
  // The negative rows mark the limits of the program search: a file with mode 0644 lacks the
  // execute bit, a folder named claude is not a regular file, and one agent's program says nothing
  // about another's.
  const std::vector<Case> cases = {
      {".claude folder", [](const TempHome& h) { h.mkdir(".claude"); }, AgentKind::claudeCode,
       true},
      {"claude on a search folder", program("bin/claude", fs::perms(0755)), AgentKind::claudeCode,
       true},
      {"claude not executable", program("bin/claude", fs::perms(0644)), AgentKind::claudeCode,
       false},
      {"claude in ~/.local/bin", program(".local/bin/claude", fs::perms(0755)),
       AgentKind::claudeCode, true},
      {"claude in ~/.claude/local", program(".claude/local/claude", fs::perms(0755)),
       AgentKind::claudeCode, true},
      {"claude as a folder", [](const TempHome& h) { h.mkdir("bin/claude"); },
       AgentKind::claudeCode, false},
      {"Claude Desktop's settings folder", [](const TempHome& h) { h.mkdir(".config/Claude"); },
       AgentKind::claudeDesktop, true},
      {"Claude.app in ~/Applications",
       [](const TempHome& h) { h.mkdir("Applications/Claude.app"); }, AgentKind::claudeDesktop,
       true},
      {".codex folder", [](const TempHome& h) { h.mkdir(".codex"); }, AgentKind::codex, true},
      {"codex on a search folder", program("bin/codex", fs::perms(0700)), AgentKind::codex, true},
      {"claude does not detect codex", program("bin/claude", fs::perms(0755)), AgentKind::codex,
       false},
      {".cursor folder", [](const TempHome& h) { h.mkdir(".cursor"); }, AgentKind::cursor, true},
      {"Cursor.app in ~/Applications",
       [](const TempHome& h) { h.mkdir("Applications/Cursor.app"); }, AgentKind::cursor, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempHome home;
    c.arrange(home);
    // The home's bin folder is passed as a search folder, which is how bin/claude is found;
    // .local/bin is searched without being passed, since the constructor adds it.
    const auto setup = makeSetup(home, std::nullopt, {(home / "bin").string()});
    EXPECT_EQ(setup.status(c.kind).detected, c.detected);
  }
}

TEST(AgentIntegrations, ConfiguredWhenTheSettingsNameTheServer) {
  struct Case {
    const char* name;
    AgentKind kind;
    std::optional<std::string> text;
    bool configured;
  };
  // The entry's value is free, so a string or null still counts, while the containers around it
  // must be objects. The "not JSON" row lacks its last brace, and the byte \xff can't occur in
  // UTF-8, so both read as not configured. A Codex header counts even behind a comment sign.
  const std::vector<Case> cases = {
      {"no file", AgentKind::claudeCode, std::nullopt, false},
      {"entry", AgentKind::claudeCode, R"({"mcpServers":{"larkwell":{"command":"x"}}})", true},
      {"entry as a string", AgentKind::claudeDesktop, R"({"mcpServers":{"larkwell":"x"}})", true},
      {"entry as null", AgentKind::cursor, R"({"mcpServers":{"larkwell":null}})", true},
      {"another server only", AgentKind::cursor, R"({"mcpServers":{"other":{}}})", false},
      {"servers not an object", AgentKind::claudeCode, R"({"mcpServers":["larkwell"]})", false},
      {"top level not an object", AgentKind::claudeCode, R"([{"mcpServers":{"larkwell":{}}}])",
       false},
      {"not JSON", AgentKind::claudeDesktop, "{\"mcpServers\": {\"larkwell\": {}", false},
      {"not UTF-8", AgentKind::claudeCode, "{\"mcpServers\":{\"larkwell\":\"\xff\"}}", false},
      {"Codex table", AgentKind::codex, "[mcp_servers.larkwell]\ncommand = \"x\"\n", true},
      {"Codex header in a comment", AgentKind::codex, "# [mcp_servers.larkwell]\n", true},
      {"Codex other server", AgentKind::codex, "[mcp_servers.other]\ncommand = \"x\"\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempHome home;
    // Built before the file is written, which works because status() reads the settings at the
    // time of the call.
    const auto setup = makeSetup(home);
    // TempHome::write is given paths relative to the home, so the absolute settings path is cut
    // back, for example to .claude.json. This way the test follows configFile() and repeats no
    // locations.
    if (c.text) home.write(fs::relative(setup.configFile(c.kind), home.path()), *c.text);
    EXPECT_EQ(setup.status(c.kind).mcpConfigured, c.configured);
  }
}

// Calls the TOML reader directly, without a settings file, so a failure here lies in the reading
// of the text alone.
TEST(AgentIntegrations, CodexServerFoundInEveryTomlForm) {
  struct Case {
    const char* name;
    const char* text;
    bool defined;
  };
  // TOML can define the same server as a table, an inline table or dotted keys, with bare or
  // quoted names, and each form must be found. The false rows hold the name where it defines
  // nothing: as a value, inside a longer key, under another table, or within a string. The
  // multi-line rows need the reader to know where a string or array ends, since a line inside one
  // can look just like a header or key.
  const std::vector<Case> cases = {
      {"table", "[mcp_servers.larkwell]\ncommand = \"x\"\n", true},
      {"table with spaces and quotes", "model = \"o3\"\n[ mcp_servers . \"larkwell\" ]  # ours\n",
       true},
      {"literal-quoted table", "[mcp_servers.'larkwell']\n", true},
      {"table below the server", "[mcp_servers.larkwell.env]\nKEY = \"v\"\n", true},
      {"inline table under [mcp_servers]",
       "[mcp_servers]\nlarkwell = { command = \"x\", args = [] }\n", true},
      {"dotted keys at the top", "mcp_servers.larkwell.command = \"x\"\n", true},
      {"dotted keys under [mcp_servers]", "[mcp_servers]\nlarkwell.command = \"x\"\n", true},
      {"inline servers table", "mcp_servers = { larkwell = { command = \"x\" } }\n", true},
      {"after a multi-line array",
       "args = [\n  \"a\",  # first\n  [\"b\"]\n]\n[mcp_servers]\nlarkwell = {}\n", true},
      {"another server", "[mcp_servers.other]\ncommand = \"larkwell\"\n", false},
      {"a longer name", "[mcp_servers]\nlarkwell_two = {}\nmcp_servers_larkwell = 1\n", false},
      {"server name outside mcp_servers", "[tools]\nlarkwell = {}\n", false},
      {"inside a multi-line string",
       "notes = \"\"\"\n[mcp_servers]\nlarkwell = 1\n\"\"\"\n[mcp_servers.other]\n", false},
      {"inside a literal multi-line string", "notes = '''\nmcp_servers.larkwell.x = 1\n'''\n",
       false},
      {"inside a multi-line array", "args = [\n  \"mcp_servers.larkwell.command = 1\",\n]\n",
       false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AgentSetup::tomlHasServer(c.text), c.defined);
  }
}

TEST(AgentIntegrations, ShippedSkillsAndWhetherTheyAreInstalled) {
  TempHome home;
  makeSkill(home, "writing");
  makeSkill(home, "drafts");
  // A folder without SKILL.md and a loose file must both stay out of the list.
  home.mkdir("app-skills/not-a-skill");
  home.write("app-skills/README.md", "loose file\n");
  const auto setup = makeSetup(home, home / "app-skills");
  // Created as writing, then drafts, so this order shows the names are sorted.
  EXPECT_EQ(setup.bundledSkillNames(), (std::vector<std::string>{"drafts", "writing"}));
  EXPECT_FALSE(setup.status(AgentKind::claudeCode).skillsInstalled);

  home.write(".claude/skills/drafts/SKILL.md", "x");
  EXPECT_FALSE(setup.status(AgentKind::claudeCode).skillsInstalled) << "one of two";
  home.write(".claude/skills/writing/SKILL.md", "x");
  // One folder serves both Codex and Cursor, so these two files complete the skills for both.
  home.write(".agents/skills/drafts/SKILL.md", "x");
  home.write(".agents/skills/writing/SKILL.md", "x");
  // Claude Desktop is the exception because it has no skills folder, and having nowhere to install
  // must not read as installed.
  for (const auto& s : setup.detect())
    EXPECT_EQ(s.skillsInstalled, s.agent != AgentKind::claudeDesktop) << wireString(s.agent);

  // Without a source there are no names to look for, so no agent reports skills as installed
  // although the files written above are still in place. A source folder that doesn't exist gives
  // the same empty list.
  EXPECT_TRUE(makeSetup(home).bundledSkillNames().empty());
  for (const auto& s : makeSetup(home).detect()) EXPECT_FALSE(s.skillsInstalled);
  EXPECT_TRUE(makeSetup(home, home / "missing").bundledSkillNames().empty());
}

TEST(AgentIntegrations, LocationProblems) {
  // The read-only flag is set too, which shows that the temporary-copy message wins when both
  // apply.
  const auto translocated = AgentSetup::locationProblem(
      "/private/var/folders/x/AppTranslocation/ABC/d/Larkwell.app", true);
  ASSERT_TRUE(translocated);
  EXPECT_TRUE(translocated->starts_with("macOS is running Larkwell from a temporary copy"));
  EXPECT_EQ(AgentSetup::locationProblem("/media/larkwell/usr/bin", true),
            "Larkwell is running from its disk image. Quit it, drag it into your Applications "
            "folder, eject the disk image, open it from Applications, then connect your agent.");
  EXPECT_EQ(AgentSetup::locationProblem("/usr/bin", false), std::nullopt);
}

TEST(AgentIntegrations, ReadOnlyVolumeFlag) {
  TempHome home;
  // Needs the temporary folder to be on a file system mounted writable.
  EXPECT_FALSE(AgentSetup::isOnReadOnlyVolume(home.path()));
  EXPECT_FALSE(AgentSetup::isOnReadOnlyVolume(home / "missing")) << "unreadable counts as writable";
}

TEST(AgentIntegrations, CommandsAndSnippets) {
  TempHome home;
  // The path holds a backslash, a space and double quotes, the characters that tell an escaped
  // snippet from a raw one.
  const AgentSetup odd(home.path(), R"(/opt/a\b "c"/larkwell-mcp)", std::nullopt, {}, {},
                       std::nullopt);
  EXPECT_EQ(
      odd.command(AgentKind::claudeCode),
      R"(claude mcp add --scope user --transport stdio larkwell -- "/opt/a\b "c"/larkwell-mcp")");
  EXPECT_EQ(odd.command(AgentKind::codex),
            R"(codex mcp add larkwell -- "/opt/a\b "c"/larkwell-mcp")");
  EXPECT_EQ(odd.command(AgentKind::claudeDesktop), std::nullopt);
  EXPECT_EQ(odd.command(AgentKind::cursor), std::nullopt);
  // Read through the C++ escapes, the snippet holds a\\b \"c\" for the path's a\b "c": each
  // backslash and quote gains one backslash.
  EXPECT_EQ(
      odd.configSnippet(AgentKind::codex),
      "[mcp_servers.larkwell]\ncommand = \"/opt/a\\\\b \\\"c\\\"/larkwell-mcp\"\nargs = []\n");

  const auto setup = makeSetup(home);
  // The text is compared exactly, so the indent of two and the alphabetical keys are part of what
  // is checked. The type line appears for Claude Code and is absent for Cursor below.
  EXPECT_EQ(setup.configSnippet(AgentKind::claudeCode), R"({
  "mcpServers": {
    "larkwell": {
      "args": [],
      "command": "/opt/larkwell/bin/larkwell-mcp",
      "type": "stdio"
    }
  }
})");
  EXPECT_EQ(setup.configSnippet(AgentKind::cursor), R"({
  "mcpServers": {
    "larkwell": {
      "args": [],
      "command": "/opt/larkwell/bin/larkwell-mcp"
    }
  }
})");
  EXPECT_EQ(setup.configSnippet(AgentKind::claudeDesktop), setup.configSnippet(AgentKind::cursor));
}

TEST(AgentIntegrations, ApplicationSetupFindsTheBridgeAndSkillsBesideTheExecutable) {
  TempHome home;
  home.write("prefix/bin/larkwell", "", fs::perms(0755));
  auto setup = AgentSetup::forApplication(home / "prefix/bin/larkwell", home / "user");
  // No larkwell-mcp file was created: the path is worked out from the executable's folder without
  // looking whether the bridge is there.
  EXPECT_EQ(setup.mcpCommand(), (home / "prefix/bin/larkwell-mcp").string());
  EXPECT_EQ(setup.skillsSource(), std::nullopt) << "no resources folder";
  EXPECT_EQ(setup.pathDirs(), (std::vector<std::string>{"/usr/local/bin", "/usr/bin",
                                                        (home / "user/.local/bin").string(),
                                                        (home / "user/.claude/local").string()}));
  EXPECT_EQ(setup.locationProblem(), std::nullopt);
  EXPECT_EQ(setup.configFile(AgentKind::claudeDesktop),
            home / "user/.config/Claude/claude_desktop_config.json");

  // Only the resources folder is made, without skills inside it, and that is enough for the source
  // to be set.
  home.mkdir("prefix/share/larkwell");
  // The source is settled when the setup is made, so a new one is needed to see the folder.
  setup = AgentSetup::forApplication(home / "prefix/bin/larkwell", home / "user");
  EXPECT_EQ(setup.skillsSource(), home / "prefix/share/larkwell/skills");

  EXPECT_EQ(AgentSetup::homeFolder({{"HOME", "/home/someone"}}), fs::path("/home/someone"));
  // An empty HOME falls through to the password database or "/", which depends on the machine, so
  // the test can only ask for a path that isn't empty.
  EXPECT_FALSE(AgentSetup::homeFolder({{"HOME", ""}}).empty());
}

}  // namespace
}  // namespace larkwell
