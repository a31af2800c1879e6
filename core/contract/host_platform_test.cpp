/*
 * Compares the labels built from sample os-release texts with exact strings. The running
 * computer's own label differs by machine, so only its bounds are checked.
 */
#include "core/contract/host_platform.h"

#include <gtest/gtest.h>

#include "core/foundation/unicode.h"

namespace larkwell {
namespace {

TEST(HostPlatform, OperatingSystemText) {
  struct Case {
    const char* name;
    const char* osRelease;
    const char* expected;
  };
  // In the last row the name has 41 characters, 43 with " 1" added; the cut to 40 drops the
  // version and the final "e".
  const Case cases[] = {
      {"debian",
       "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n"
       "VERSION_ID=\"12\"\nID=debian\n",
       "Debian GNU/Linux 12"},
      {"unquoted values", "NAME=Fedora\nVERSION_ID=40\n", "Fedora 40"},
      {"single quotes", "NAME='Ubuntu'\nVERSION_ID='24.04'\n", "Ubuntu 24.04"},
      {"escaped quote", "NAME=\"My \\\"Linux\\\"\"\n", "My \"Linux\""},
      {"rolling release without a version", "NAME=\"Arch Linux\"\nBUILD_ID=rolling\n",
       "Arch Linux"},
      {"name missing", "ID=alpine\nVERSION_ID=3.20.1\n", "alpine 3.20.1"},
      {"nothing usable", "# comment only\nNAME=\"\"\n", "Linux"},
      {"empty", "", "Linux"},
      {"cut to forty", "NAME=\"An Extraordinarily Long Distribution Name\"\nVERSION_ID=1\n",
       "An Extraordinarily Long Distribution Nam"},
  };
  // The case name is printed on failure, since all rows share this one line.
  for (const auto& c : cases) EXPECT_EQ(operatingSystemText(c.osRelease), c.expected) << c.name;
}

TEST(HostPlatform, RunningSystem) {
  const auto text = currentOperatingSystemText();
  EXPECT_FALSE(text.empty());
  // Counted in user-perceived characters, as the cut is; the byte length may be larger.
  EXPECT_LE(Unicode::graphemeCount(text), kOperatingSystemTextMax);
  EXPECT_TRUE(machineArch() == "x86_64" || machineArch() == "arm64" || machineArch() == "unknown");
}

}  // namespace
}  // namespace larkwell
