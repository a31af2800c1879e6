/*
 * Exercises the discovery file on a real file system: records are written into a temporary folder,
 * then the resulting bytes, modes and leftover names are inspected. The cases run from a first
 * write and a replacement, through a link or an old file waiting at the temporary name, to a
 * folder that refuses new files. The small helpers prepare and examine files directly, without
 * going through CoreAPIInfo.
 */
#include "core/foundation/discovery_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "core/foundation/foundation_test_support.h"

namespace larkwell {
namespace {

using testing::TempDir;

// Writes a file in `dir` with the mode.
std::filesystem::path writeFile(const TempDir& dir, const std::string& name,
                                const std::string& text, std::filesystem::perms mode) {
  const auto p = dir / name;
  // The unnamed stream is destroyed at the end of this statement, so the text is flushed and the
  // file closed before its mode changes.
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
  std::filesystem::permissions(p, mode);
  return p;
}

std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

mode_t modeOf(const std::filesystem::path& p) {
  // lstat reports on a link itself, so a link left at the path does not pass for its target.
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(DiscoveryFile, WritesOneOwnerOnlyLineWithSortedKeys) {
  TempDir home;
  const auto file = home / "core-api.json";
  CoreAPIInfo{"/home/u/.local/share/larkwell/lw.sock", "ab12", 4242, "1.2.3"}.write(file);
  EXPECT_EQ(
      readFile(file),
      R"({"appVersion":"1.2.3","pid":4242,"socketPath":"/home/u/.local/share/larkwell/lw.sock","token":"ab12"})");
  EXPECT_EQ(modeOf(file), 0600u);

  CoreAPIInfo{"/s", "cd34", 7, "2.0"}.write(file);
  EXPECT_EQ(JSONCoding::decode<CoreAPIInfo>(readFile(file)), (CoreAPIInfo{"/s", "cd34", 7, "2.0"}));
  EXPECT_FALSE(std::filesystem::exists(home / ".core-api.json.tmp"));
  EXPECT_EQ(modeOf(file), 0600u);
}

TEST(DiscoveryFile, NeverWritesThroughWhatSitsAtTheTemporaryName) {
  TempDir home;
  const auto file = home / "core-api.json";
  const auto victim = writeFile(home, "victim.txt", "keep me", std::filesystem::perms(0644));
  std::filesystem::create_symlink(victim, home / ".core-api.json.tmp");
  CoreAPIInfo{"/s", "secret", 1, "1"}.write(file);
  EXPECT_EQ(readFile(victim), "keep me");
  // Had the link been followed, fchmod would have turned this 0644 into 0600.
  EXPECT_EQ(modeOf(victim), 0644u);
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file)));
  EXPECT_EQ(modeOf(file), 0600u);

  // A leftover regular file, readable by others, is replaced too.
  writeFile(home, ".core-api.json.tmp", "old", std::filesystem::perms(0644));
  CoreAPIInfo{"/s", "secret2", 1, "1"}.write(file);
  EXPECT_NE(readFile(file).find("secret2"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(home / ".core-api.json.tmp"));
}

TEST(DiscoveryFile, UnwritableFolderFailsAndRemoveIgnoresAbsence) {
  // Root bypasses the permission bits, so mode 0500 would not make the write fail.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
  TempDir home;
  const auto folder = home / "ro";
  std::filesystem::create_directories(folder);
  std::filesystem::permissions(folder, std::filesystem::perms(0500));
  EXPECT_THROW(CoreAPIInfo({"/s", "t", 1, "1"}).write(folder / "core-api.json"), std::system_error);
  std::filesystem::permissions(folder, std::filesystem::perms(0700));

  const auto file = home / "core-api.json";
  CoreAPIInfo{"/s", "t", 1, "1"}.write(file);
  CoreAPIInfo::remove(file);
  EXPECT_FALSE(std::filesystem::exists(file));
  // The second call finds no file and must return without throwing.
  CoreAPIInfo::remove(file);
}

}  // namespace
}  // namespace larkwell
