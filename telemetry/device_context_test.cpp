/*
 * Checks the context readings, first by passing made-up text, maps and files to the parsing
 * functions, then by collecting the real context of the test process. The real values differ
 * between machines, so that part mostly checks types and agreement between functions.
 */
#include "telemetry/device_context.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/foundation/foundation_test_support.h"

namespace larkwell::telvar {
namespace {

TEST(DeviceContext, TheKernelVersionHasThreeNumbers) {
  EXPECT_EQ(Context::kernelVersion("6.1.0-18-amd64"), "6.1.0");
  EXPECT_EQ(Context::kernelVersion("5.15"), "5.15.0");
  // A fourth number is dropped, and an empty release still yields three zeros.
  EXPECT_EQ(Context::kernelVersion("6.8.12.3"), "6.8.12");
  EXPECT_EQ(Context::kernelVersion(""), "0.0.0");
}

TEST(DeviceContext, LocaleTracerAndDmiReadings) {
  EXPECT_EQ(Context::localeIdentifier({{"LANG", "de_DE.UTF-8"}}), "de_DE");
  // LC_ALL wins over LANG, and the "@" suffix is cut just like an encoding.
  EXPECT_EQ(Context::localeIdentifier({{"LC_ALL", "fr_FR@euro"}, {"LANG", "de_DE"}}), "fr_FR");
  EXPECT_EQ(Context::localeIdentifier({{"LANG", "C.UTF-8"}}), "en_US_POSIX");
  EXPECT_EQ(Context::localeIdentifier({}), "en_US_POSIX");

  EXPECT_TRUE(Context::tracedIn("Name:\tx\nTracerPid:\t4242\n"));
  EXPECT_FALSE(Context::tracedIn("Name:\tx\nTracerPid:\t0\n"));
  EXPECT_FALSE(Context::tracedIn(""));

  larkwell::testing::TempDir dir;
  // Covers both trimming and stopping at the first line break.
  std::ofstream(dir / "product_name") << "  ThinkPad X1  \nsecond line\n";
  EXPECT_EQ(Context::readFirstLine(dir / "product_name"), "ThinkPad X1");
  EXPECT_EQ(Context::readFirstLine(dir / "missing"), "");
}

TEST(DeviceContext, TheContextMapHasEveryKeyWithItsType) {
  const Json ctx = Context::collect();
  EXPECT_EQ(ctx.at("os").at("name"), "Linux");
  EXPECT_EQ(ctx.at("app").at("id"), Context::applicationId());
  EXPECT_FALSE(Context::applicationId().empty());
  // The hardware texts may be empty, for instance in a virtual machine, but must still be strings.
  for (const char* key : {"model", "manufacturer", "arch"})
    EXPECT_TRUE(ctx.at("device").at(key).is_string()) << key;
  EXPECT_EQ(ctx.at("device").at("simulator"), false);
  EXPECT_TRUE(ctx.at("locale").is_string());
  EXPECT_TRUE(ctx.at("timezone").is_string());
  EXPECT_EQ(Context::defaultRelease(),
            Context::applicationId() + "@" + Context::version() + "+" + Context::build());
}

}  // namespace
}  // namespace larkwell::telvar
