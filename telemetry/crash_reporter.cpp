/*
 * Reads, trims and empties a folder of crash reports, with a reporter in front that remembers
 * which folder is in use. A report's file name is its only index: identifierOf turns a name into a
 * number, and reportPath turns the number back into a path. Installing records the folder under
 * the mutex, prepares and trims it, and only then hands it to CrashHandler. Draining copies that
 * folder and works through a fresh CrashStore, so the store itself holds nothing but a path.
 */
#include "telemetry/crash_reporter.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "telemetry/crash_mapping.h"
#include "telemetry/kit_internal.h"
#include "telemetry/kit_utilities.h"

namespace larkwell::telvar {

namespace {

// The number must fill the whole stem: "30.json" gives 30, while ".json", "30x.json", "-1.json"
// and a number too large for 64 bits give none.
std::optional<uint64_t> identifierOf(const std::string& name) {
  if (!internal::endsWith(name, ".json") || name.size() == 5) return std::nullopt;
  const std::string_view digits(name.data(), name.size() - 5);
  uint64_t id = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return id;
}

std::filesystem::path reportPath(const std::filesystem::path& dir, uint64_t id) {
  return dir / (std::to_string(id) + ".json");
}

}  // namespace

std::vector<uint64_t> CrashStore::identifiers() const {
  std::vector<uint64_t> ids;
  std::error_code error;
  // A folder that cannot be opened sets the error and yields no entries, so the result is empty
  // instead of an exception.
  for (std::filesystem::directory_iterator it(dir_, error), end; !error && it != end;
       it.increment(error))
    if (const auto id = identifierOf(it->path().filename().string())) ids.push_back(*id);
  // Directory order is unspecified, and both trim and drain rely on oldest first. Sorting numbers
  // puts 4 before 30, which sorting names would not.
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::optional<Json> CrashStore::report(uint64_t id) const {
  std::ifstream in(reportPath(dir_, id), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return JSONCoding::tryParse(text.str());
}

void CrashStore::remove(uint64_t id) const {
  std::error_code ignored;
  std::filesystem::remove(reportPath(dir_, id), ignored);
}

void CrashStore::trim(std::size_t keep) const {
  std::error_code error;
  for (std::filesystem::directory_iterator it(dir_, error), end; !error && it != end;
       it.increment(error)) {
    // The handler's temporary names; a crash while writing leaves one behind.
    if (it->path().filename().string().rfind(".partial-", 0) == 0) {
      std::error_code ignored;
      std::filesystem::remove(it->path(), ignored);
    }
  }
  const auto ids = identifiers();
  // Adding to i avoids subtracting unsigned sizes. With 7 reports and keep 5, indexes 0 and 1 go;
  // with 3 reports nothing does.
  for (std::size_t i = 0; i + keep < ids.size(); ++i) remove(ids[i]);
}

std::vector<Json> CrashStore::drain(const std::optional<std::filesystem::path>& dumpDir) const {
  std::vector<Json> reports;
  for (const uint64_t id : identifiers()) {
    auto value = report(id);
    // Deleted before anything else, so a report is delivered at most once.
    remove(id);
    if (!value || !value->is_object()) continue;
    if (dumpDir) {
      // Only the dump uses the converted copy; the caller receives the value as it was parsed.
      if (const auto safe = jsonSafe(*value); safe && safe->is_object()) {
        if (const auto text = compactJson(*safe)) {
          try {
            atomicWrite(*text, *dumpDir / ("report-" + std::to_string(id) + ".json"));
          } catch (const std::system_error&) {
          }
        }
      }
    }
    reports.push_back(std::move(*value));
  }
  return reports;
}

CrashReporter::CrashReporter() {
  CrashHandler::prepareThread();
}

unsigned CrashReporter::monitorMask(bool debuggerAttached) {
  return debuggerAttached ? 0xCEu : 0xCFu;
}

bool CrashReporter::install(const std::filesystem::path& dir, const std::string& snapshot,
                            bool debuggerAttached, bool) {
  {
    // Reports of earlier runs are drained even when the handler fails.
    std::lock_guard guard(mutex_);
    dir_ = dir;
  }
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) return false;
  // An existing folder keeps its old mode through create_directories, so the mode is set
  // explicitly each time.
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace, error);
  if (error) return false;
  // Trimming comes before the handler is installed, because it deletes the temporary names that
  // the handler writes under.
  CrashStore(dir).trim(CrashStore::kMaxReports);
  return CrashHandler::install(dir, snapshot, monitorMask(debuggerAttached));
}

void CrashReporter::setSnapshot(const std::string& snapshot) {
  CrashHandler::setSnapshot(snapshot);
}

std::vector<Json> CrashReporter::drain() {
  std::optional<std::filesystem::path> dir;
  {
    // The lock covers only the copy of the path, so file work never holds up another thread
    // calling install.
    std::lock_guard guard(mutex_);
    dir = dir_;
  }
  if (!dir) return {};
  std::optional<std::filesystem::path> dump;
  if (const char* folder = std::getenv("TELVAR_DUMP_REPORTS"); folder && *folder)
    dump = std::filesystem::path(folder);
  return CrashStore(*dir).drain(dump);
}

Json CrashReporter::item(const Json& report, const std::vector<std::string>& includes) {
  return CrashMapping::item(report, includes);
}

}  // namespace larkwell::telvar
