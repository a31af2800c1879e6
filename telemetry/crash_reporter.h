#pragma once
// The kit's crash reporter: a handler of fatal signals and uncaught C++
// exceptions that writes one JSON report per crash into a folder of its own,
// and the store that later runs drain those reports from.
//
// The handler runs inside the dying process, so it neither allocates nor locks:
// what it needs is rendered at installation (system, executable, report
// identifier) or handed over ahead of time (the identity snapshot, swapped
// between two buffers). At a crash it writes the error, the crashed thread's
// frames, the thread list and the images those frames lie in, renames the file
// into place and re-raises the signal with its default action, so the process
// still ends the way it would have.
//
// Reports hold identifiers and breadcrumbs: the folder is owner-only (0700)
// and every report is created exclusively, owner-only (0600).

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/foundation/json.h"
#include "telemetry/capture_sources.h"

namespace larkwell::telvar {

// The reports of one folder, each "<identifier>.json": the identifier is the
// crash time in microseconds, so identifier order is crash order.
class CrashStore {
 public:
  static constexpr std::size_t kMaxReports = 5;

  explicit CrashStore(std::filesystem::path dir) : dir_(std::move(dir)) {}
  const std::filesystem::path& directory() const { return dir_; }

  // The stored identifiers, oldest first; none when the folder is unreadable.
  std::vector<uint64_t> identifiers() const;
  // The report's JSON; none when it is missing or not JSON.
  std::optional<Json> report(uint64_t id) const;
  void remove(uint64_t id) const;
  // Keeps the newest `keep` reports and deletes the older ones, along with
  // reports a crash left half written.
  void trim(std::size_t keep) const;
  // Every stored report that is a JSON object, oldest first; each is deleted
  // before it is returned, and one that cannot be read is deleted and
  // skipped. With `dumpDir`, each is also written there as
  // "report-<identifier>.json" (owner-only, replacing a file of that name);
  // a dump that fails changes nothing else.
  std::vector<Json> drain(const std::optional<std::filesystem::path>& dumpDir) const;

 private:
  std::filesystem::path dir_;
};

class CrashReporter final : public CrashReporting {
 public:
  // Gives the constructing thread (the application's main thread) an
  // alternate signal stack, so that a stack overflow there is reported too.
  CrashReporter();

  // The monitors: signals (0x2), C++ exceptions (0x4), system information
  // (0x40), lifecycle (0x80) and, without a debugger, the platform's
  // exception ports (0x1, none on Linux).
  static unsigned monitorMask(bool debuggerAttached);

  // Creates `dir` (0700) as the report store, keeps its newest 5 reports and
  // installs the handler for this process, once. `hangs` asks for hang
  // reports, which this reporter does not make.
  bool install(const std::filesystem::path& dir, const std::string& snapshot, bool debuggerAttached,
               bool hangs) override;
  void setSnapshot(const std::string& snapshot) override;
  // The store's reports (CrashStore::drain), also written to the folder that
  // TELVAR_DUMP_REPORTS names when it is set. Empty before install.
  std::vector<Json> drain() override;
  Json item(const Json& report, const std::vector<std::string>& includes) override;

 private:
  std::mutex mutex_;
  std::optional<std::filesystem::path> dir_;
};

namespace CrashHandler {
// Renders the static parts of every report and installs the signal handlers
// (monitor 0x2) and the terminate handler (0x4) for the process, writing
// reports into `dir`. Later calls change nothing and return the first call's
// result.
bool install(const std::filesystem::path& dir, const std::string& snapshot, unsigned monitors);
// The snapshot text that reports written from now on carry.
void setSnapshot(const std::string& snapshot);
// An alternate signal stack for the calling thread, unless it has one.
void prepareThread();
}  // namespace CrashHandler

}  // namespace larkwell::telvar
