#pragma once
// The "doctor" method's report: an ordered list of health checks, each with a
// verdict, a sentence for the reader and the steps that fix what is wrong, inside
// a report with an overall verdict, a summary and the versions of the system's
// parts. The report and its checks travel with snake-case keys; the versions have
// one-word keys.

#include <optional>
#include <string>
#include <vector>

#include "core/foundation/json.h"

namespace larkwell {

struct DoctorParams {
  LW_EMPTY_RECORD(DoctorParams);
};

LW_ENUM(DoctorCheckStatus, pass, warn, fail, info);

struct DoctorCheck {
  std::string id{};  // "engine", "account:" + an account identifier, …
  std::string title{};
  DoctorCheckStatus status = DoctorCheckStatus::pass;
  std::string detail{};  // what was found, one or two sentences
  // Steps for the agent, in order; a method call is written as the agent tool
  // name followed by its arguments in braces ("update_status {check: true}").
  std::vector<std::string> fix{};
  bool needsUser = false;                 // an agent cannot do the fix alone
  std::optional<std::string> tellUser{};  // to pass on to the person word for word
  LW_RECORD_KEYS(DoctorCheck, LW_KEY(id, "id"), LW_KEY(title, "title"), LW_KEY(status, "status"),
                 LW_KEY(detail, "detail"), LW_KEY(fix, "fix"), LW_KEY(needsUser, "needs_user"),
                 LW_KEY(tellUser, "tell_user"));
};

struct DoctorVersions {
  std::string app{};
  std::optional<std::string> mcp{};  // the agent bridge's; the service leaves it absent
  std::optional<std::string> engine{};
  std::optional<std::string> adapters{};
  std::string os{};  // operatingSystemText()
  LW_RECORD(DoctorVersions, app, mcp, engine, adapters, os);
};

struct DoctorReport {
  Timestamp generatedAt{};
  bool ok = false;  // no check failed; warnings leave it true
  std::string summary{};
  DoctorVersions versions{};
  std::vector<DoctorCheck> checks{};  // in the order they ran
  std::string feedbackHint{};         // how an agent reports a fault
  LW_RECORD_KEYS(DoctorReport, LW_KEY(generatedAt, "generated_at"), LW_KEY(ok, "ok"),
                 LW_KEY(summary, "summary"), LW_KEY(versions, "versions"), LW_KEY(checks, "checks"),
                 LW_KEY(feedbackHint, "feedback_hint"));
};

}  // namespace larkwell
