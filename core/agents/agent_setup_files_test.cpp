/*
 * Runs the file helpers on real files and checks the bytes, mode and file type left on disk. Each
 * test makes its own TempHome, which is removed when the test ends, so the tests share no files.
 * The umask is the one piece of process-wide state touched, and the test that changes it puts it
 * back.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "core/agents/agent_setup_files.h"
#include "core/agents/agent_setup_test_support.h"

namespace larkwell {
namespace {

namespace fs = std::filesystem;
using testing::TempHome;

TEST(AgentSetupFiles, ReadsOnlyRegularUtf8Files) {
  TempHome home;
  EXPECT_EQ(AgentSetupFiles::readUtf8Text(home.write("a.json", "{\"é\":1}")), "{\"é\":1}");
  // 0xc3 opens a two-byte sequence and needs a byte from 0x80 to 0xbf next; 0x28 is not one.
  EXPECT_EQ(AgentSetupFiles::readUtf8Text(home.write("b.json", "\xc3\x28")), std::nullopt);
  EXPECT_EQ(AgentSetupFiles::readUtf8Text(home / "missing"), std::nullopt);
  home.mkdir("folder");
  EXPECT_EQ(AgentSetupFiles::readUtf8Text(home / "folder"), std::nullopt);
  // Nothing opens this FIFO for writing, so a plain blocking open for reading would hang the test.
  ASSERT_EQ(::mkfifo((home / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(AgentSetupFiles::readUtf8Text(home / "fifo"), std::nullopt) << "never blocks";
  const auto secret = home.write("secret", "x", fs::perms(0));
  // Root reads files whatever their mode, so the check means nothing there.
  if (::geteuid() != 0) {
    EXPECT_EQ(AgentSetupFiles::readUtf8Text(secret), std::nullopt);
  }
}

TEST(AgentSetupFiles, ReplacedFileKeepsItsModeAndANewOneIsOwnerOnly) {
  TempHome home;
  // With a umask of 077, a file wrongly created as 0666 would still show 0600 and pass.
  const mode_t previous = ::umask(0);
  const auto existing = home.write("settings.json", "old", fs::perms(0640));
  AgentSetupFiles::replaceAtomically(existing, "new");
  AgentSetupFiles::replaceAtomically(home / "fresh.json", "fresh");
  ::umask(previous);

  EXPECT_EQ(TempHome::read(existing), "new");
  EXPECT_EQ(TempHome::modeOf(existing), 0640u);
  EXPECT_EQ(TempHome::read(home / "fresh.json"), "fresh");
  EXPECT_EQ(TempHome::modeOf(home / "fresh.json"), 0600u);
  // Only settings.json and fresh.json may remain.
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(home.path())) ++entries;
  EXPECT_EQ(entries, 2u) << "no temporary file is left";
}

TEST(AgentSetupFiles, LinkIsReplacedNotWrittenThrough) {
  TempHome home;
  // 0640 differs from the 0600 of a new file, so the last check shows that the mode came from the
  // linked file.
  const auto target = home.write("dotfiles/mcp.json", "linked", fs::perms(0640));
  fs::create_symlink(target, home / "mcp.json");
  AgentSetupFiles::replaceAtomically(home / "mcp.json", "new");
  EXPECT_EQ(TempHome::read(target), "linked");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(home / "mcp.json")));
  EXPECT_EQ(TempHome::read(home / "mcp.json"), "new");
  EXPECT_EQ(TempHome::modeOf(home / "mcp.json"), 0640u);
}

TEST(AgentSetupFiles, CopyKeepsModeAndNeverOverwrites) {
  TempHome home;
  // An uncommon mode, which neither 0600 nor a usual default of 0644 could match by chance.
  const auto source = home.write("config.toml", "a = 1\n", fs::perms(0604));
  AgentSetupFiles::copyFileKeepingMode(source, home / "copy");
  EXPECT_EQ(TempHome::read(home / "copy"), "a = 1\n");
  EXPECT_EQ(TempHome::modeOf(home / "copy"), 0604u);

  EXPECT_THROW(AgentSetupFiles::copyFileKeepingMode(source, home / "copy"), fs::filesystem_error);
  // The link counts as an existing destination; following it would overwrite the victim.
  const auto victim = home.write("victim", "keep");
  fs::create_symlink(victim, home / "planted");
  EXPECT_THROW(AgentSetupFiles::copyFileKeepingMode(source, home / "planted"),
               fs::filesystem_error);
  EXPECT_EQ(TempHome::read(victim), "keep");
  EXPECT_THROW(AgentSetupFiles::copyFileKeepingMode(home / "missing", home / "other"),
               fs::filesystem_error);
  EXPECT_FALSE(fs::exists(home / "other"));
}

}  // namespace
}  // namespace larkwell
