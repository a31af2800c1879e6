/*
 * Checks image naming, the in-app rule, frames of the running process, the reload of the image
 * list, and the values ErrorMapper makes from C++ exceptions. The naming, in-app and error-code
 * tests run tables of cases. The frame and image-list tests use the real loader, so they depend on
 * how this program is linked and on libanl.so.1 being available.
 */
#include "telemetry/crash_images.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include "core/contract/core_error.h"
#include "telemetry/capture_sources.h"

namespace larkwell::telvar {
namespace {

TEST(CrashImages, ArchitecturesAreNamedByTypeAndLowSubtype) {
  struct Case {
    int64_t type;
    int64_t subtype;
    std::optional<std::string> name;
  };
  // The 0x80000002 row has a bit set in the ignored top byte and must still match subtype 2. Type
  // 18 has no name and must give none.
  const Case cases[] = {
      {7, 3, "x86"},
      {12, 9, "armv7"},
      {0x1000007, 8, "x86_64h"},
      {0x1000007, 3, "x86_64"},
      {0x100000C, 0x80000002, "arm64e"},
      {0x100000C, 0, "arm64"},
      {0x200000C, 1, "arm64_32"},
      {18, 0, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(archName(c.type, c.subtype), c.name) << c.type;
}

TEST(CrashImages, InAppFollowsNamesSystemFoldersAndTheApplicationFolder) {
  struct Case {
    std::optional<std::string> path;
    std::vector<std::string> includes;
    std::string bundle;
    bool inApp;
  };
  // The rows pin the order of the rules. The same /usr/lib file is in-app when listed, but not
  // when only the bundle matches. The last two rows differ in the folder boundary: plugin.so lies
  // inside /opt/app/bin, while /opt/app/binary merely starts with the same letters.
  const Case cases[] = {
      {std::nullopt, {"x"}, "/opt/app", false},
      {"", {""}, "/opt/app", false},
      {"/usr/lib/x86_64-linux-gnu/libLarkwellExtra.so", {"libLarkwellExtra.so"}, "", true},
      {"/usr/lib/x86_64-linux-gnu/libLarkwellExtra.so", {}, "/usr/lib", false},
      {"/opt/app/Frameworks/Kit.framework/Kit", {"Kit"}, "", true},
      {"/System/Library/Frameworks/AppKit.framework/AppKit", {}, "/System", false},
      {"/opt/Xcode.app/Platforms/X.platform/lib.so", {}, "/opt", false},
      {"/opt/app/bin/plugin.so", {}, "", false},
      {"/opt/app/bin/plugin.so", {}, "/opt/app/bin", true},
      {"/opt/app/binary", {}, "/opt/app/bin", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(InApp::check(c.path, c.includes, c.bundle), c.inApp) << c.path.value_or("(none)");
}

// Must not be inlined: the return address has to be the call site in the test body, which lies in
// this program, and not that of the test body's own caller.
__attribute__((noinline)) uint64_t addressInThisProgram() {
  return reinterpret_cast<uint64_t>(__builtin_return_address(0));
}

TEST(CrashImages, FramesOfThisProcessPointIntoItsImages) {
  const uint64_t own = addressInThisProgram();
  const std::string program = std::filesystem::read_symlink("/proc/self/exe").filename();
  // Innermost first: an address in no image, then this program twice.
  const auto result = framesAndImages({8, own, own}, {program});
  ASSERT_EQ(result.frames.size(), 3u);
  // Compares the whole object, so a frame outside the images must have no image_addr or package
  // key.
  EXPECT_EQ(result.frames[2], (Json{{"instruction_addr", "0x8"}, {"in_app", false}}));
  const Json& frame = result.frames[0];
  EXPECT_EQ(frame.at("instruction_addr"), fmt::format("0x{:x}", own));
  EXPECT_EQ(frame.at("in_app"), true);
  EXPECT_EQ(std::filesystem::path(frame.at("package").get<std::string>()).filename(), program);
  // Both frames at the same address share one image entry.
  ASSERT_EQ(result.images.size(), 1u);
  const Json& image = result.images[0];
  EXPECT_EQ(image.at("type"), "elf");
  EXPECT_EQ(image.at("image_addr"), frame.at("image_addr"));
  EXPECT_EQ(image.at("code_file"), frame.at("package"));
#if defined(__x86_64__)
  EXPECT_EQ(image.at("arch"), "x86_64");
#endif
  // The GNU build id, which the linker writes into every image here.
  EXPECT_EQ(image.at("debug_id"), image.at("uuid"));
  // 16 digits are 8 bytes of build id.
  EXPECT_GE(image.at("debug_id").get<std::string>().size(), 16u);

  // Without its name listed, the program is still in-app: it lies in the
  // application's folder.
  EXPECT_EQ(framesAndImages({own}, {}).frames[0].at("in_app"), true);
}

TEST(CrashImages, TheImageListFollowsLoadsAndUnloads) {
  const auto named = [](const std::vector<BinaryImage>& images) {
    return std::any_of(images.begin(), images.end(), [](const BinaryImage& image) {
      return image.path.find("libanl.so") != std::string::npos;
    });
  };
  // The library must not be loaded yet, or the checks below would prove nothing. This call also
  // fills the cache that the next one has to refresh.
  ASSERT_FALSE(named(Images::all()));
  void* library = dlopen("libanl.so.1", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  const auto loaded = Images::all();
  EXPECT_TRUE(named(loaded));
  EXPECT_TRUE(std::is_sorted(loaded.begin(), loaded.end(),
                             [](const auto& a, const auto& b) { return a.addr < b.addr; }));
  // Drops the reference taken by dlopen above; the unload changes the loader's counters, so all()
  // must rebuild again.
  dlclose(library);
  EXPECT_FALSE(named(Images::all()));
}

// throwNested(2) throws "level 2" holding "level 1" holding "level 0", so a call with n makes a
// chain of n + 1 exceptions.
[[noreturn]] void throwNested(int level) {
  if (level == 0) throw std::runtime_error("level 0");
  try {
    throwNested(level - 1);
  } catch (...) {
    // Has to run inside the handler, because throw_with_nested captures the exception being
    // handled at that moment.
    std::throw_with_nested(std::logic_error(fmt::format("level {}", level)));
  }
}

TEST(ErrorMapper, AChainOfSevenGivesFiveValuesDeepestFirst) {
  Json values;
  try {
    throwNested(6);
  } catch (const std::exception& error) {
    values = ErrorMapper::values(error, "generic", true);
  }
  ASSERT_EQ(values.size(), 5u);
  // The chain runs from level 6 down to level 0. The five outermost are kept, so the two deepest,
  // levels 1 and 0, are missing and level 2 comes first.
  EXPECT_EQ(values.front().at("value"), "level 2 (Code: 0)");
  EXPECT_EQ(values.back().at("value"), "level 6 (Code: 0)");
  // throw_with_nested throws a type derived from both logic_error and nested_exception, yet the
  // reported name must be the plain one.
  EXPECT_EQ(values.back().at("type"), "std::logic_error");
  EXPECT_EQ(values.back().at("mechanism"),
            (Json{{"type", "generic"}, {"handled", true}, {"synthetic", false}}));
  // Stops before the last value, which is the outermost error and the only one carrying the
  // caller's mechanism type.
  for (std::size_t i = 0; i + 1 < values.size(); ++i)
    EXPECT_EQ(values[i].at("mechanism").at("type"), "chained");
}

// An empty what() makes the mapper fall back to the type name as the value.
struct SilentError : std::exception {
  const char* what() const noexcept override { return ""; }
};

TEST(ErrorMapper, ValuesCarryTheErrorsCodeAndDomain) {
  struct Case {
    // An exception_ptr lets one table hold unrelated exception types; each is rethrown below to
    // reach the mapper as a std::exception.
    std::exception_ptr error;
    const char* type;
    const char* value;
    const char* module;
  };
  // The rows cover a CoreError with its RPC code, a system_error whose module is its category
  // name, a KitError whose domain serves as both type and module, and an exception with no code,
  // reported as 0.
  const Case cases[] = {
      {std::make_exception_ptr(CoreError(RpcErrorCode::notFound, "Post p-1 was not found.")),
       "larkwell::CoreError", "Post p-1 was not found. (Code: 1002)", "larkwell::CoreError"},
      {std::make_exception_ptr(std::system_error(ENOENT, std::generic_category(), "open")),
       "std::system_error", "open: No such file or directory (Code: 2)", "generic"},
      {std::make_exception_ptr(KitError("Network", 7, "offline")), "Network", "offline (Code: 7)",
       "Network"},
      {std::make_exception_ptr(SilentError()),
       "larkwell::telvar::(anonymous namespace)::SilentError",
       "larkwell::telvar::(anonymous namespace)::SilentError (Code: 0)",
       "larkwell::telvar::(anonymous namespace)::SilentError"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    try {
      std::rethrow_exception(c.error);
    } catch (const std::exception& error) {
      const Json values = ErrorMapper::values(error, "generic", false);
      // None of these exceptions nests another, so one value is expected.
      ASSERT_EQ(values.size(), 1u);
      EXPECT_EQ(values[0].at("type"), c.type);
      EXPECT_EQ(values[0].at("value"), c.value);
      EXPECT_EQ(values[0].at("module"), c.module);
    }
  }
}

}  // namespace
}  // namespace larkwell::telvar
