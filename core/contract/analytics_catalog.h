#pragma once
// The allow-list of product analytics: every usage event the product's emitters
// ("app" is this system; "mcp", "engine", "website" and "server" are the others)
// may send, which emitters may send each one, and which properties each may
// carry, each with a kind that bounds its value; plus the common properties any
// event may carry. Every event is checked against it before it is queued, so an
// event or property it does not allow is never sent.
//
// The tables are fixed data, built once on first use (concurrent first readers
// wait for the one build) and read without locks afterwards. The value lists hold
// their own copies of strings other vocabularies also use (networks, methods,
// outcomes, feedback kinds): changing one of those does not change the catalogue.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/foundation/json.h"

namespace larkwell {

enum class AnalyticsEvent {
  appInstalled,
  appLaunched,
  onboardingStep,
  accountConnect,
  postDrafted,
  postApproved,
  postRejected,
  postScheduled,
  postPublished,
  researchAction,
  updateEvent,
  feedbackSent,
  integrityFailed,
  mcpToolCalled,
  planCreated,
  reviewRun,
  engineStarted,
  engineOperation,
  ladderTransition,
  pageView,
  ctaClick,
  downloadClick,
  blogRead,
  demoSoundOn,
  promptCopied,
  handoffSent,
  serverFeedbackReceived,
  serverAdapterFeed,
  goRedirect,
  serverDownload,
  serverInstallMatched,
  exception,
};
// The case names in snake case, except "$exception".
LW_ENUM_STRINGS(AnalyticsEvent, "app_installed", "app_launched", "onboarding_step",
                "account_connect", "post_drafted", "post_approved", "post_rejected",
                "post_scheduled", "post_published", "research_action", "update_event",
                "feedback_sent", "integrity_failed", "mcp_tool_called", "plan_created",
                "review_run", "engine_started", "engine_operation", "ladder_transition",
                "page_view", "cta_click", "download_click", "blog_read", "demo_sound_on",
                "prompt_copied", "handoff_sent", "server_feedback_received", "server_adapter_feed",
                "go_redirect", "server_download", "server_install_matched", "$exception");

// The kind of one property's value. Kinds compare by case and payload.
struct AnalyticsPropKind {
  enum class Case { string, number, boolean, oneOf };
  Case kind = Case::boolean;
  // string: at most `max` user-perceived characters, and when a pattern is given
  // the text must match it (every pattern is anchored with "^" and "$").
  int64_t max = 0;
  std::optional<std::string> pattern;
  // oneOf: equal, exactly and with the same letter case, to one of these.
  std::vector<std::string> values;

  static AnalyticsPropKind string(int64_t max, std::optional<std::string> pattern = {}) {
    return {Case::string, max, std::move(pattern), {}};
  }
  static AnalyticsPropKind number() { return {Case::number, 0, {}, {}}; }
  static AnalyticsPropKind boolean() { return {Case::boolean, 0, {}, {}}; }
  static AnalyticsPropKind oneOf(std::vector<std::string> values) {
    return {Case::oneOf, 0, {}, std::move(values)};
  }
  friend bool operator==(const AnalyticsPropKind&, const AnalyticsPropKind&) = default;
};

using AnalyticsProps = std::map<std::string, AnalyticsPropKind>;

// The allow-list entry of one event.
struct AnalyticsEventSpec {
  std::vector<std::string> sources;  // never empty
  AnalyticsProps props;              // besides the common ones
  friend bool operator==(const AnalyticsEventSpec&, const AnalyticsEventSpec&) = default;
};

namespace AnalyticsCatalog {
// The seven properties every event may carry.
const AnalyticsProps& common();
// One entry for every AnalyticsEvent.
const std::map<AnalyticsEvent, AnalyticsEventSpec>& events();
}  // namespace AnalyticsCatalog

// One property value: a text, a number or a flag. Built from literals: a string
// literal gives a text, any integer or floating-point literal a number, true and
// false a flag. Compares by case, then payload.
class AnalyticsValue {
 public:
  AnalyticsValue(const char* text) : value_(std::string(text)) {}
  AnalyticsValue(std::string text) : value_(std::move(text)) {}
  AnalyticsValue(std::string_view text) : value_(std::string(text)) {}
  AnalyticsValue(bool flag) : value_(flag) {}
  AnalyticsValue(double number) : value_(number) {}
  AnalyticsValue(int number) : value_(static_cast<double>(number)) {}
  AnalyticsValue(int64_t number) : value_(static_cast<double>(number)) {}

  const std::string* text() const { return std::get_if<std::string>(&value_); }
  const double* number() const { return std::get_if<double>(&value_); }
  const bool* flag() const { return std::get_if<bool>(&value_); }

  friend bool operator==(const AnalyticsValue&, const AnalyticsValue&) = default;

 private:
  std::variant<std::string, double, bool> value_;
};

namespace AnalyticsValidator {

// Every way the event and its properties break the catalogue, for the sending
// source; empty when the event may be sent. The texts:
//   "event {wire} is not in the catalog" (alone; nothing else is checked)
//   "event {wire} is not allowed from {source}" (first)
//   "property {name} is not allowed on {wire}"
//   "{name} has a value the catalog does not allow" (wrong type, too long,
//       outside its list)
//   "{name} is not an allowed string" (does not match its pattern)
// A property is looked up in the event's own entry first, then among the common
// ones, and yields at most one problem; property problems follow the map's order.
std::vector<std::string> problems(AnalyticsEvent event,
                                  const std::map<std::string, AnalyticsValue>& props,
                                  std::string_view source);

}  // namespace AnalyticsValidator

}  // namespace larkwell
