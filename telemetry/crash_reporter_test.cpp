/*
 * Checks crash reporting from a real crash through to the mapped item, and the report store on its
 * own with handmade files. Since a crash ends its process, runChild starts a separate program,
 * collects what it prints and returns how it ended. The child announces the address of its
 * crashing function, and expectMappedCrash looks for that address among the frames of the drained
 * report. The store tests need no child: they write small files into a temporary folder and
 * compare what remains after draining or trimming.
 */
#include "telemetry/crash_reporter.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>

#include "core/foundation/foundation_test_support.h"
#include "telemetry/crash_mapping.h"
#include "telemetry/telemetry_test_support.h"

extern char** environ;

namespace larkwell::telvar {
namespace {

using larkwell::testing::permissions;

// When the child cannot be started, status stays -1, which matches no signal, so the caller's
// expectations fail as well.
struct ChildRun {
  std::string output;
  bool signaled = false;
  int status = -1;  // the signal or the exit code
};

// Runs lw_crash_child with the sanitizers leaving the fatal signals to the
// program, and waits (generously) for it to end.
ChildRun runChild(const std::filesystem::path& dir, const std::string& mode) {
  std::vector<std::string> environment;
  // An inherited ASAN_OPTIONS is left out, so that the child sees a single entry of that name: the
  // one appended below.
  for (char** entry = environ; *entry; ++entry)
    if (std::string_view(*entry).rfind("ASAN_OPTIONS=", 0) != 0) environment.emplace_back(*entry);
  environment.emplace_back(
      "ASAN_OPTIONS=handle_segv=0:handle_abort=0:handle_sigbus=0:handle_sigill=0:"
      "handle_sigfpe=0:detect_leaks=0");
  // The pointers refer into the strings of environment, so they are taken only once that vector is
  // complete; growing it afterwards could leave them dangling.
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program = LW_CRASH_CHILD;
  std::string folder = dir.string();
  std::string how = mode;
  char* argv[] = {program.data(), folder.data(), how.data(), nullptr};

  int fds[2];
  // Close-on-exec keeps both original pipe ends out of the child. The copy that adddup2 makes on
  // standard output does not carry the flag and survives.
  EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  // The parent's write end is closed right after this. Left open, it would keep the pipe alive and
  // read would never report end of file.
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  ChildRun run;
  if (spawned != 0) {
    ::close(fds[0]);
    ADD_FAILURE() << "could not start " << program;
    return run;
  }
  // One deadline covers the whole run: the time left is worked out anew for each poll, so a child
  // that keeps printing cannot extend it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  char buffer[512];
  for (;;) {
    pollfd ready{fds[0], POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
      ADD_FAILURE() << "the child did not end";
      ::kill(pid, SIGKILL);
      break;
    }
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    // Zero means that the last write end is closed, normally because the child has ended; a read
    // error leaves the loop too.
    if (n <= 0) break;
    run.output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  // The wait also follows the kill above, so the child is reaped on either path, and after a
  // timeout the run normally shows SIGKILL.
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.signaled = WIFSIGNALED(status);
  run.status = run.signaled ? WTERMSIG(status) : WEXITSTATUS(status);
  return run;
}

// The marker is 17 characters long, so parsing starts right after "0x" and stops at the first
// character that is no hex digit. Output without the marker gives 0.
uint64_t announcedFunction(const std::string& output) {
  const auto at = output.find("crash_function=0x");
  if (at == std::string::npos) return 0;
  return std::stoull(output.substr(at + 17), nullptr, 16);
}

// The crashed thread's frame inside the function that crashed (the function
// and the few hundred bytes after its start), or null.
const Json* frameIn(const Json& frames, uint64_t function) {
  // The range is half open: a function at 0x1000 accepts 0x1000 to 0x11ff. The first match wins,
  // and the pointer refers into frames, which must outlive it.
  for (const auto& frame : frames) {
    const uint64_t address =
        std::stoull(frame.at("instruction_addr").get<std::string>(), nullptr, 16);
    if (address >= function && address < function + 512) return &frame;
  }
  return nullptr;
}

// A failed ASSERT_NE returns from this helper only; the calling test goes on with its next check.
void expectMappedCrash(const Json& report, uint64_t function, const std::string& type,
                       const std::string& value, const std::string& mechanism) {
  // Kept in a variable because exception, frames and crashing all refer into it.
  const Json mapped = CrashMapping::item(report, {});
  const Json& exception = mapped.at("exception").at("values").at(0);
  EXPECT_EQ(exception.at("type"), type);
  EXPECT_EQ(exception.at("value"), value);
  EXPECT_EQ(exception.at("mechanism").at("type"), mechanism);

  const Json& frames = exception.at("stacktrace").at("frames");
  const Json* crashing = frameIn(frames, function);
  ASSERT_NE(crashing, nullptr) << frames.dump(1);
  EXPECT_EQ(crashing->at("in_app"), true);
  EXPECT_EQ(crashing->at("package"), LW_CRASH_CHILD);
  // The crashing frame is tied to its image by the load address, and at least one listed image has
  // to match.
  bool listed = false;
  for (const auto& image : mapped.at("debug_meta").at("images"))
    if (image.at("image_addr") == crashing->at("image_addr")) {
      listed = true;
      EXPECT_EQ(image.at("code_file"), LW_CRASH_CHILD);
      EXPECT_EQ(image.at("type"), "elf");
      EXPECT_FALSE(image.value("debug_id", "").empty());
    }
  EXPECT_TRUE(listed);

  // Exactly one thread may be marked as crashed, and the list must also include the thread named
  // lw-worker. Threads without a name count as having an empty one.
  int crashed = 0;
  bool worker = false;
  for (const auto& thread : mapped.at("threads")) {
    crashed += thread.at("crashed").get<bool>() ? 1 : 0;
    worker = worker || thread.value("name", "") == "lw-worker";
  }
  EXPECT_EQ(crashed, 1);
  EXPECT_TRUE(worker);
  EXPECT_EQ(mapped.at("contexts").at("os").at("name"), "Linux");
  EXPECT_EQ(mapped.at("snapshot").at("distinct_id"), "child-user");
  EXPECT_TRUE(mapped.contains("ts"));
  EXPECT_TRUE(mapped.at("tags").contains("crash_report_id"));
}

// The three children share one folder and run one after another, so identifier order is the order
// of the runs. An uncaught exception also ends in SIGABRT; its report differs from the plain abort
// by the mechanism "cpp" and by the exception's own type and message.
TEST(CrashReporter, ReportsOfASignalAnAbortAndAnUncaughtExceptionAreDrainedInOrder) {
  larkwell::testing::TempDir temp;
  const auto dir = temp.path() / "crashes";
  const auto segv = runChild(dir, "segv");
  EXPECT_TRUE(segv.signaled && segv.status == SIGSEGV) << segv.status;
  const auto abort = runChild(dir, "abort");
  EXPECT_TRUE(abort.signaled && abort.status == SIGABRT) << abort.status;
  const auto thrown = runChild(dir, "throw");
  EXPECT_TRUE(thrown.signaled && thrown.status == SIGABRT) << thrown.status;

  EXPECT_EQ(permissions(dir), 0700u);
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    ++files;
    EXPECT_EQ(permissions(entry.path()), 0600u) << entry.path();
  }
  // Three files for three crashes also shows that no temporary file was left behind, since the
  // iteration would count it.
  EXPECT_EQ(files, 3u);

  const CrashStore store(dir);
  // Dumping into a folder that does not exist has to fail without creating it and without losing
  // the returned reports.
  const auto missing = temp.path() / "no such folder";
  const auto reports = store.drain(missing);
  EXPECT_FALSE(std::filesystem::exists(missing));
  ASSERT_EQ(reports.size(), 3u);
  expectMappedCrash(reports[0], announcedFunction(segv.output), "SIGSEGV", "(SIGSEGV) at 0x10",
                    "signal");
  EXPECT_EQ(reports[0].at("crash").at("error").at("signal").at("code_name"), "SEGV_MAPERR");
  expectMappedCrash(reports[1], announcedFunction(abort.output), "SIGABRT", "(SIGABRT)", "signal");
  expectMappedCrash(reports[2], announcedFunction(thrown.output), "std::runtime_error",
                    "the child failed on purpose", "cpp");
  // The first drain deleted the files, so a second one finds nothing.
  EXPECT_TRUE(store.drain(std::nullopt).empty());
}

void putFile(const std::filesystem::path& path, const std::string& text) {
  // The temporary stream is closed at the end of the statement, so the text can be read back from
  // the next line on.
  std::ofstream(path, std::ios::binary) << text;
}

std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Covers the kinds of entry a drain can meet: 4 and 30 are good reports, 5 is not JSON, 6 is JSON
// but not an object, and notes.txt is no report name. The numbers 4 and 30 would swap places if
// names were sorted as text.
TEST(CrashStore, DrainSkipsUnreadableReportsAndDumpsWithoutFollowingLinks) {
  larkwell::testing::TempDir temp;
  const auto dir = temp.path() / "store";
  const auto dump = temp.path() / "dump";
  std::filesystem::create_directories(dir);
  std::filesystem::create_directories(dump);
  putFile(dir / "30.json", R"({"report": {"id": "later"}})");
  putFile(dir / "4.json", R"({"report": {"id": "earlier"}, "note": "caf\u00e9"})");
  putFile(dir / "5.json", "{not json");
  putFile(dir / "6.json", "[1, 2]");
  putFile(dir / "notes.txt", "not a report");
  // A link where a dump goes: replaced, and what it pointed at left alone.
  putFile(temp.path() / "victim", "keep me");
  std::filesystem::create_symlink(temp.path() / "victim", dump / "report-4.json");

  const CrashStore store(dir);
  // Listing looks at names only, so 5 and 6 still appear here although drain will not return them.
  EXPECT_EQ(store.identifiers(), (std::vector<uint64_t>{4, 5, 6, 30}));
  const auto reports = store.drain(dump);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].at("report").at("id"), "earlier");
  EXPECT_EQ(reports[1].at("report").at("id"), "later");
  EXPECT_TRUE(store.identifiers().empty());
  EXPECT_TRUE(std::filesystem::exists(dir / "notes.txt"));

  EXPECT_EQ(fileText(temp.path() / "victim"), "keep me");
  EXPECT_FALSE(std::filesystem::is_symlink(dump / "report-4.json"));
  // Parsed values are compared rather than text, so layout and the way the accented letter is
  // written make no difference.
  EXPECT_EQ(Json::parse(fileText(dump / "report-4.json")), reports[0]);
  EXPECT_EQ(permissions(dump / "report-4.json"), 0600u);
  EXPECT_EQ(Json::parse(fileText(dump / "report-30.json")), reports[1]);
  EXPECT_FALSE(std::filesystem::exists(dump / "report-5.json"));
  EXPECT_FALSE(std::filesystem::exists(dump / "report-6.json"));
}

// With seven reports and a limit of five, 1 and 2 have to go. The partial file is removed whatever
// the limit.
TEST(CrashStore, TrimKeepsTheNewestReportsAndDropsHalfWrittenOnes) {
  larkwell::testing::TempDir temp;
  for (int id = 1; id <= 7; ++id) putFile(temp.path() / (std::to_string(id) + ".json"), "{}");
  putFile(temp.path() / ".partial-123", "{\"report\":");
  const CrashStore store(temp.path());
  store.trim(CrashStore::kMaxReports);
  EXPECT_EQ(store.identifiers(), (std::vector<uint64_t>{3, 4, 5, 6, 7}));
  EXPECT_FALSE(std::filesystem::exists(temp.path() / ".partial-123"));
}

// The two masks differ in bit 0x1 alone.
TEST(CrashReporter, TheMonitorsLeaveThePlatformPortsToADebugger) {
  EXPECT_EQ(CrashReporter::monitorMask(false), 0xCFu);
  EXPECT_EQ(CrashReporter::monitorMask(true), 0xCEu);
}

TEST(CrashReporter, DrainBeforeInstallFindsNoStore) {
  CrashReporter reporter;
  EXPECT_TRUE(reporter.drain().empty());
}

}  // namespace
}  // namespace larkwell::telvar
