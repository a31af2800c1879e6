#pragma once
// The one conversion of a system call's errno into an exception: a
// std::system_error in the generic category whose text is "<what>: <strerror>".
// Callers that must report a fixed text of their own catch it and read code().

#include <cerrno>
#include <string_view>

namespace larkwell {

// Throws std::system_error for the error number `error`.
[[noreturn]] void throwErrno(int error, std::string_view what);

// Throws std::system_error for the current errno.
[[noreturn]] inline void throwLastErrno(std::string_view what) {
  throwErrno(errno, what);
}

}  // namespace larkwell
