#pragma once
// The discovery file "core-api.json" in the data folder: where the agent bridge,
// started by an agent rather than by the application, learns the socket's path
// and the token its greeting must carry. It holds the install token, so it is
// owner-only from its first byte and only ever replaced whole.

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/foundation/json.h"

namespace larkwell {

struct CoreAPIInfo {
  std::string socketPath{};  // absolute path of the socket file
  std::string token{};       // the install token of the greeting
  int32_t pid = 0;           // the process that serves the socket
  std::string appVersion{};
  LW_RECORD(CoreAPIInfo, socketPath, token, pid, appVersion);

  // Writes the record to `path` as one line of compact JSON with sorted keys and
  // no line feed. A sibling ".<name>.tmp" left by an earlier attempt is removed,
  // the temporary file is created afresh (never through a link) with mode 0600,
  // written, synced and renamed over `path`. Throws std::system_error (or
  // EncodeError); a failure may leave the temporary file, never a partial `path`.
  void write(const std::filesystem::path& path) const;

  // Removes the file at `path`; a file already gone, or any other failure, is ignored.
  static void remove(const std::filesystem::path& path);
};

}  // namespace larkwell
