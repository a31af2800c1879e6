#pragma once
// The record of one call an agent made through the core interface, and the
// in-memory log of the newest ones that the diagnostics bundle reports.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/foundation/json.h"
#include "core/foundation/locked.h"

namespace larkwell {

struct DiagnosticCall {
  std::string tool{};     // the method name with "." replaced by "_"
  std::string outcome{};  // "ok", or the failed call's error code name ("notFound")
  Timestamp at{};         // when the call was recorded
  std::optional<int64_t> durationMs{};
  std::optional<int64_t> errorCode{};  // the error code's integer; absent for a success
  LW_RECORD_KEYS(DiagnosticCall, LW_KEY(tool, "tool"), LW_KEY(outcome, "outcome"), LW_KEY(at, "at"),
                 LW_KEY(durationMs, "duration_ms"), LW_KEY(errorCode, "error_code"));
};

// The newest agent calls, oldest first, in memory only. Any thread may record
// and read; each append-and-trim is one critical section, so the log never holds
// more than kCapacity entries and lists calls in the order they took the lock.
class AgentCallLog {
 public:
  static constexpr std::size_t kCapacity = 50;
  // A method text that is none of the interface's names is cut to this many
  // user-perceived characters plus "…": an agent controls that text, and the log
  // must stay small however long it is.
  static constexpr std::size_t kMaxUnknownMethodLength = 100;

  // Records one call. `method` is the method text as the caller sent it; any text
  // is accepted, nothing is checked, nothing fails.
  void record(std::string_view method, std::string outcome, int64_t durationMs,
              std::optional<int64_t> errorCode, Timestamp at);

  // A copy of the log, oldest first.
  std::vector<DiagnosticCall> calls() const;

  // The copy for a report that leaves the computer: tool names of calls to
  // unknown methods are scrubbed by the redactor with the user's home folder;
  // the interface's own tool names are kept as they are.
  std::vector<DiagnosticCall> callsForDiagnostics(const std::optional<std::string>& home) const;

  // The tool name recorded for a method text.
  static std::string toolName(std::string_view method);

 private:
  Locked<std::deque<DiagnosticCall>> calls_;
};

}  // namespace larkwell
