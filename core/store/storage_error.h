#pragma once
// The one conversion of storage failures into what a person and an agent read.
//
// The failures a person can mend become a CoreError with code internalError,
// a sentence that names the cause and the next step, and a hint for agents:
// - the disk that holds the data folder is full;
// - the library (store.sqlite), the data folder or a file the program keeps
//   in it cannot be written, naming the one that cannot and, when that is
//   why, the user who owns it;
// - the library is damaged (SQLite's corrupt and not-a-database results).
// SQLite's own text, with its code and statement, goes to the log (standard
// error) instead. Every other failure is a fault of the program and passes on
// unchanged. Nothing here changes what was written: the caller's transaction
// has already been refused whole.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "core/contract/core_error.h"
#include "core/foundation/app_paths.h"
#include "core/store/sqlite.h"

namespace larkwell::StorageErrors {

// The words for a failure of the database in `file` (its folder is the data
// folder), or none when a person cannot mend it.
std::optional<CoreError> fromDatabase(const DatabaseError& error,
                                      const std::filesystem::path& file);

// The words for a failure to make a folder of the data folder `root`
// (AppPaths::prepare), or none when a person cannot mend it.
std::optional<CoreError> fromFolder(const std::filesystem::filesystem_error& error,
                                    const std::filesystem::path& root);

// The words for a system call's failure to make or write `file`, a file or
// folder inside the data folder `root`, or none when a person cannot mend it.
std::optional<CoreError> fromFile(const std::system_error& error, const std::filesystem::path& file,
                                  const std::filesystem::path& root);

// Inside a catch block of a DatabaseError: throws its words when a person can
// mend it (after logging SQLite's text), else rethrows it.
[[noreturn]] void rethrow(const DatabaseError& error, const std::filesystem::path& file);

// Inside a catch block of a system_error from making or writing `file` in the
// data folder `root`: throws its words when a person can mend it, else
// rethrows it.
[[noreturn]] void rethrow(const std::system_error& error, const std::filesystem::path& file,
                          const std::filesystem::path& root);

// A message of these words as it reads when the failure stops Larkwell from
// starting: what could not be done, and to start Larkwell again once it is
// mended, in place of "nothing was saved" and "try again". Any other message
// is returned as it is.
std::string atLaunch(std::string_view message);

// AppPaths::prepare(), with the failures a person can mend in their words.
void prepareDataFolder(const AppPaths& paths);

}  // namespace larkwell::StorageErrors
