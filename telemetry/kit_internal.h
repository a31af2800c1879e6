#pragma once
// Helpers the kit's source files share (one definition for the unity batches).

#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/foundation/timestamp.h"

namespace larkwell::telvar::internal {

// User-space addresses of a Linux process fit in 48 bits; frames of this
// process and of reports written on Linux keep that many.
inline constexpr uint64_t kProcessAddressMask = 0xFFFFFFFFFFFFull;

inline bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

inline uint64_t systemMillis() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count());
}

inline double secondsOf(Timestamp t) {
  return static_cast<double>(t.ms) / 1000.0;
}

// A stored time in seconds back to whole milliseconds, so that interval tests
// compare exact integers (1800 s against 1800.001 s).
inline int64_t millisOf(double seconds) {
  if (!std::isfinite(seconds)) return 0;
  return static_cast<int64_t>(std::llround(seconds * 1000.0));
}

}  // namespace larkwell::telvar::internal
