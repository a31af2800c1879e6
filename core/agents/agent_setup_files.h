#pragma once
// File operations for editing other programs' settings files. Those files can
// hold the agents' credentials, so nothing here widens their permissions or
// writes through a link placed where a new file is created:
//
// - A new file (temporary file or backup) is created with O_EXCL and O_NOFOLLOW,
//   mode 0600, and only then given its final mode.
// - A replaced file is written to a temporary file beside it that carries the
//   original's mode and owner (0600 when there was no original), synced, and
//   renamed over the target; a half-written file is never visible.
// - Reading never blocks on a FIFO or device: only regular files are read.
//
// Failures are std::filesystem::filesystem_error naming the path and the cause.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace larkwell::AgentSetupFiles {

// True when the bytes are well-formed UTF-8.
bool isValidUtf8(std::string_view bytes);

// The file's text when it is a regular file (links followed) that can be read
// and holds valid UTF-8; none otherwise (missing, no permission, not a regular
// file, not UTF-8).
std::optional<std::string> readUtf8Text(const std::filesystem::path& path);

// Copies the regular file `from` to the new file `to` with the source's
// permission bits. Fails when `to` already exists (whatever it is, a link
// included) or `from` is not a regular file; a partly written `to` is removed.
void copyFileKeepingMode(const std::filesystem::path& from, const std::filesystem::path& to);

// Replaces the file at `target` with `bytes` atomically. The new file gets the
// permission bits and owner of the file at `target` (an owner change the system
// refuses is left out), or 0600 when there is none. A link at `target` is
// replaced by the file, never written through. The folder must exist.
void replaceAtomically(const std::filesystem::path& target, std::string_view bytes);

}  // namespace larkwell::AgentSetupFiles
