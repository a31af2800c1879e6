/*
 * Holds the fixed allow-list of analytics events and checks an event against it. buildEvents
 * assembles the per-event table, which is kept, like the common properties, in a static built on
 * first use. problems finds the event's entry, compares the source, then resolves each property to
 * a kind and passes it to check. For text with a pattern, check asks matchesPattern, which looks
 * it up among the patterns compiledPatterns gathered from both tables. A new pattern therefore
 * needs no registration beyond its place in a table.
 */
#include "core/contract/analytics_catalog.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

#include "core/foundation/no_destructor.h"
#include "core/foundation/unicode.h"

namespace larkwell {
namespace {

using Kind = AnalyticsPropKind;
using Values = std::vector<std::string>;

// The first character must be a lower-case letter or a digit; "_", "." and "-" may follow.
// "v1.2-beta" matches, "-beta" and "Beta" do not, and an empty text fails because one character is
// required.
constexpr const char* kSlug = "^[a-z0-9][a-z0-9_.-]*$";
constexpr const char* kIdentifier = "^[A-Za-z0-9_-]+$";
// Admits no digits: "web_ui" matches, "step_2" does not.
constexpr const char* kSnake = "^[a-z_]+$";
constexpr const char* kVersion = "^[0-9A-Za-z.+-]+$";
// The prefix is literal and at least one character must follow: "LW-7F" matches, "lw-7F" and a
// bare "LW-" do not.
constexpr const char* kReference = "^LW-[0-9A-Z_-]+$";

// The campaign properties that the web site's events carry after their own.
AnalyticsProps withCampaign(AnalyticsProps props) {
  // insert leaves a name that is already present untouched, so an event's own kind would win over
  // a campaign kind of the same name. Properties without a pattern here, such as landing_path, are
  // bounded by length alone.
  props.insert({
      {"utm_source", Kind::string(80, kSlug)},
      {"utm_medium", Kind::string(80, kSlug)},
      {"utm_campaign", Kind::string(80, kSlug)},
      {"utm_content", Kind::string(80, kSlug)},
      {"referrer_host", Kind::string(120)},
      {"landing_path", Kind::string(120)},
      {"first_touch_channel", Kind::string(40, kSlug)},
      {"last_touch_channel", Kind::string(40, kSlug)},
      {"click_id", Kind::string(64, kIdentifier)},
  });
  return props;
}

// Builds the whole event table by value; events() calls it once and keeps the result. A property
// name has no meaning across events: "method" is one of kMethods on accountConnect but a free slug
// of up to 40 characters on promptCopied, so a change to one row leaves the others as they were.
std::map<AnalyticsEvent, AnalyticsEventSpec> buildEvents() {
  // The named lists below are shared between rows. Adding a network here admits it at once for
  // account, scheduling, publishing, engine operation and ladder events.
  const Values kNetworks = {"x",       "instagram", "threads", "tiktok",  "facebook",
                            "youtube", "bluesky",   "nostr",   "discord", "devto"};
  const Values kMethods = {"in_page", "web_ui", "official_api"};
  const Values kOutcomes = {"ok",
                            "shape",
                            "rate",
                            "suspicion",
                            "auth",
                            "unknown_write",
                            "not_implemented",
                            "account_blocked",
                            "published_with_warning"};
  const Values kOperations = {"session_check", "read_latest",     "read_account",
                              "publish",       "native_schedule", "delete"};
  const Values kClients = {"claude_code", "claude_desktop", "codex", "cursor", "other"};
  const Values kAttributions = {"exact", "estimate", "none"};
  const Values kFeedbackKinds = {"bug", "idea", "question", "praise"};
  const Values kFeedbackOrigins = {"agent", "user"};
  const Values kActors = {"user", "agent"};
  using E = AnalyticsEvent;
  const Values app = {"app"};
  const Values mcp = {"mcp"};
  const Values engine = {"engine"};
  const Values website = {"website"};
  const Values server = {"server"};
  // A row reads: event, then its allowed sources, then its own properties. An empty property list,
  // as on appLaunched, still lets the common properties through. Each event may appear only once,
  // because the map keeps a single entry per key.
  return {
      {E::appInstalled,
       {app,
        {{"attribution", Kind::oneOf(kAttributions)}, {"source_label", Kind::string(40, kSlug)}}}},
      {E::appLaunched, {app, {}}},
      {E::onboardingStep,
       {app,
        {{"step", Kind::oneOf({"welcome", "heard_from", "add_account", "sign_in", "agent_setup",
                               "first_draft"})},
         {"action", Kind::oneOf({"shown", "completed", "skipped"})}}}},
      {E::accountConnect,
       {app,
        {{"network", Kind::oneOf(kNetworks)},
         {"method", Kind::oneOf(kMethods)},
         {"stage", Kind::oneOf({"started", "succeeded", "failed"})},
         {"outcome", Kind::oneOf(kOutcomes)},
         {"reason", Kind::oneOf({"window_failed", "engine_unavailable", "not_signed_in",
                                 "needs_you", "not_authorized", "authorize_failed", "error"})}}}},
      {E::postDrafted, {app, {{"actor", Kind::oneOf(kActors)}, {"targets", Kind::number()}}}},
      {E::postApproved, {app, {{"count", Kind::number()}}}},
      {E::postRejected, {app, {{"count", Kind::number()}}}},
      {E::postScheduled,
       {app, {{"network", Kind::oneOf(kNetworks)}, {"mode", Kind::oneOf({"app_held", "native"})}}}},
      {E::postPublished,
       {app,
        {{"network", Kind::oneOf(kNetworks)},
         {"method", Kind::oneOf(kMethods)},
         {"outcome", Kind::oneOf(kOutcomes)}}}},
      {E::researchAction,
       {app,
        {{"action", Kind::oneOf({"track_account", "save_swipe", "create_brief", "save_hook",
                                 "propose_idea", "accept_idea", "dismiss_idea"})},
         {"actor", Kind::oneOf(kActors)}}}},
      {E::updateEvent,
       {{"app", "engine"},
        {{"component", Kind::oneOf({"app", "adapters"})},
         {"kind",
          Kind::oneOf({"check", "available", "downloaded", "installed", "failed", "blocked"})}}}},
      {E::feedbackSent,
       {app,
        {{"kind", Kind::oneOf(kFeedbackKinds)},
         {"origin", Kind::oneOf(kFeedbackOrigins)},
         {"outcome", Kind::oneOf({"sent", "duplicate", "queued", "awaiting_user", "cancelled",
                                  "rate_limited"})},
         {"with_diagnostics", Kind::boolean()},
         {"with_attachments", Kind::boolean()}}}},
      // Sent when the socket server refuses a peer; without this entry the check
      // would drop it.
      {E::integrityFailed, {app, {{"check", Kind::oneOf({"peer"})}}}},
      {E::mcpToolCalled,
       {mcp,
        {{"tool", Kind::string(64, kSnake)},
         {"outcome", Kind::string(40, kSnake)},
         {"duration_ms", Kind::number()},
         {"client", Kind::oneOf(kClients)}}}},
      {E::planCreated,
       {mcp,
        {{"weeks", Kind::number()},
         {"items", Kind::number()},
         {"linked_items", Kind::number()},
         {"networks", Kind::number()},
         {"client", Kind::oneOf(kClients)}}}},
      {E::reviewRun,
       {mcp,
        {{"days", Kind::number()},
         {"posted", Kind::number()},
         {"measured", Kind::number()},
         {"actions", Kind::number()},
         {"measure", Kind::boolean()},
         {"client", Kind::oneOf(kClients)}}}},
      {E::engineStarted,
       {engine,
        {{"adapters_version", Kind::string(40)},
         {"adapters_source", Kind::oneOf({"builtin", "bundle"})},
         {"browser_family",
          Kind::oneOf({"chrome", "brave", "edge", "arc", "chromium", "custom", "none"})}}}},
      {E::engineOperation,
       {engine,
        {{"network", Kind::oneOf(kNetworks)},
         {"method", Kind::oneOf(kMethods)},
         {"operation", Kind::oneOf(kOperations)},
         {"outcome", Kind::oneOf(kOutcomes)},
         {"error_code", Kind::string(40, kSlug)},
         {"adapters_version", Kind::string(40)},
         {"duration_ms", Kind::number()}}}},
      {E::ladderTransition,
       {engine,
        {{"network", Kind::oneOf(kNetworks)},
         {"operation", Kind::oneOf(kOperations)},
         {"from_method", Kind::oneOf(kMethods)},
         {"to_method", Kind::oneOf(kMethods)},
         {"outcome", Kind::oneOf(kOutcomes)}}}},
      {E::pageView, {website, withCampaign({{"path", Kind::string(120)}})}},
      {E::ctaClick,
       {website, withCampaign({{"cta", Kind::string(40, kSlug)}, {"path", Kind::string(120)}})}},
      {E::downloadClick, {website, withCampaign({{"path", Kind::string(120)}})}},
      {E::blogRead,
       {website, withCampaign({{"path", Kind::string(120)},
                               {"seconds", Kind::number()},
                               {"scroll_pct", Kind::number()}})}},
      {E::demoSoundOn, {website, withCampaign({{"path", Kind::string(120)}})}},
      {E::promptCopied,
       {website, withCampaign({{"method", Kind::string(40, kSlug)}, {"path", Kind::string(120)}})}},
      {E::handoffSent,
       {website, withCampaign({{"placement", Kind::string(40, kSlug)},
                               {"method", Kind::oneOf({"share", "copy", "show"})},
                               {"outcome", Kind::oneOf({"shared", "copied", "cancelled", "shown"})},
                               {"path", Kind::string(120)}})}},
      {E::serverFeedbackReceived,
       {server,
        {{"kind", Kind::oneOf(kFeedbackKinds)},
         {"origin", Kind::oneOf(kFeedbackOrigins)},
         {"appVersion", Kind::string(32, kVersion)},
         {"reference", Kind::string(32, kReference)}}}},
      {E::serverAdapterFeed, {server, {{"outcome", Kind::oneOf({"ok"})}}}},
      {E::goRedirect,
       {website, {{"channel", Kind::string(40, kSlug)}, {"known", Kind::boolean()}}}},
      {E::serverDownload,
       {server, {{"has_click_id", Kind::boolean()}, {"channel", Kind::string(40, kSlug)}}}},
      {E::serverInstallMatched,
       {server,
        {{"attribution", Kind::oneOf(kAttributions)}, {"channel", Kind::string(40, kSlug)}}}},
      {E::exception,
       {{"app", "mcp", "engine", "website", "server"},
        {{"exception_type", Kind::string(80)},
         {"exception_message", Kind::string(500)},
         {"exception_stack", Kind::string(4000)},
         {"handled", Kind::boolean()}}}},
  };
}

// Every pattern of the catalogue, compiled once. ICU patterns are immutable and
// may make matchers on any thread.
const std::map<std::string, std::unique_ptr<icu::RegexPattern>>& compiledPatterns() {
  using Patterns = std::map<std::string, std::unique_ptr<icu::RegexPattern>>;
  // Building this calls common() and events(), which build their own statics first. Neither of
  // them may come to depend on the compiled patterns, or the initialization would re-enter itself.
  static const NoDestructor<Patterns> patterns([] {
    Patterns out;
    const auto add = [&](const AnalyticsProps& props) {
      for (const auto& [name, kind] : props) {
        // The pattern text is the key, so the many properties that use kSlug share one compiled
        // pattern.
        if (!kind.pattern || out.count(*kind.pattern)) continue;
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError;
        std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
            icu::UnicodeString::fromUTF8(*kind.pattern), 0, parseError, status));
        // A pattern that does not compile is left out of the map. matchesPattern then finds
        // nothing and returns false, so every text for that property is refused rather than let
        // through unchecked.
        if (U_SUCCESS(status)) out.emplace(*kind.pattern, std::move(compiled));
      }
    };
    add(AnalyticsCatalog::common());
    for (const auto& [event, entry] : AnalyticsCatalog::events()) add(entry.props);
    return out;
  }());
  return *patterns;
}

// The text contains a match of the pattern that runs to its end. The catalogue's
// patterns are anchored, and ICU's "$" also matches before a final line break;
// requiring the match to reach the end keeps "abc\n" from passing as a slug.
bool matchesPattern(const std::string& pattern, const std::string& text) {
  const auto& patterns = compiledPatterns();
  const auto it = patterns.find(pattern);
  if (it == patterns.end()) return false;
  // The matcher refers to this string instead of copying it, so the string must outlive the
  // matcher; declaring it first ensures that, since locals are destroyed in reverse order.
  const icu::UnicodeString input = icu::UnicodeString::fromUTF8(text);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(it->second->matcher(input, status));
  // Checked before the matcher is used, because a failed creation may leave no matcher to call.
  if (U_FAILURE(status)) return false;
  while (matcher->find(status) && U_SUCCESS(status)) {
    // Both numbers count UTF-16 units. For "abc\n" the slug match ends at 3 while the length is 4,
    // so it is not accepted; the next find has no match and the loop ends.
    if (matcher->end(status) == input.length()) return true;
  }
  return false;
}

// Two kinds of refusal are kept apart because problems words them differently.
enum class Verdict { ok, notAllowed, patternMismatch };

// Judges one value by its kind alone, without knowing the event or property name. The value's type
// must fit exactly: the text "5" is refused for a number kind, and the number 1 for a boolean
// kind.
Verdict check(const AnalyticsPropKind& kind, const AnalyticsValue& value) {
  switch (kind.kind) {
    case AnalyticsPropKind::Case::string: {
      const auto* text = value.text();
      // The limit is inclusive and counts user-perceived characters, not bytes. A negative max is
      // raised to 0 first, since casting it to size_t would turn it into a huge limit.
      if (!text ||
          Unicode::graphemeCount(*text) > static_cast<size_t>(std::max<int64_t>(kind.max, 0)))
        return Verdict::notAllowed;
      // Length comes first, so the pattern runs only on text within the limit. With kSlug and a
      // max of 80, 81 letters "a" give notAllowed, while "A" gives patternMismatch. Without a
      // pattern, an empty text passes.
      if (kind.pattern && !matchesPattern(*kind.pattern, *text)) return Verdict::patternMismatch;
      return Verdict::ok;
    }
    case AnalyticsPropKind::Case::oneOf: {
      const auto* text = value.text();
      if (!text) return Verdict::notAllowed;
      for (const auto& allowed : kind.values)
        if (*text == allowed) return Verdict::ok;
      return Verdict::notAllowed;
    }
    case AnalyticsPropKind::Case::number:
      // Tests the pointer, not the number behind it, so a value of 0 is accepted.
      return value.number() ? Verdict::ok : Verdict::notAllowed;
    case AnalyticsPropKind::Case::boolean:
      // Again a pointer test: a flag of false is an allowed value.
      return value.flag() ? Verdict::ok : Verdict::notAllowed;
  }
  // Reached only if kind holds none of the listed cases; such a value is refused.
  return Verdict::notAllowed;
}

}  // namespace

namespace AnalyticsCatalog {

const AnalyticsProps& common() {
  // A name added here becomes allowed on every event, whichever source sends it.
  static const NoDestructor<AnalyticsProps> table(AnalyticsProps{
      {"source", Kind::oneOf({"app", "mcp", "engine", "website", "server"})},
      {"app_version", Kind::string(40)},
      {"environment", Kind::oneOf({"production"})},
      {"os", Kind::string(40)},
      {"arch", Kind::oneOf({"arm64", "x86_64", "x64", "unknown"})},
      {"is_internal", Kind::boolean()},
      {"$session_id", Kind::string(64, kIdentifier)},
  });
  return *table;
}

const std::map<AnalyticsEvent, AnalyticsEventSpec>& events() {
  // Callers get a reference to this one table, which is never destroyed, so it stays valid for the
  // rest of the process.
  static const NoDestructor<std::map<AnalyticsEvent, AnalyticsEventSpec>> table(buildEvents());
  return *table;
}

}  // namespace AnalyticsCatalog

namespace AnalyticsValidator {

// Collects findings instead of stopping at the first. For appLaunched from "mcp" with a property
// "foo", the result is "event app_launched is not allowed from mcp", then "property foo is not
// allowed on app_launched".
std::vector<std::string> problems(AnalyticsEvent event,
                                  const std::map<std::string, AnalyticsValue>& props,
                                  std::string_view source) {
  const std::string& wire = wireString(event);
  const auto& events = AnalyticsCatalog::events();
  const auto entry = events.find(event);
  // Without an entry there are no sources or properties to compare with, so this is the one early
  // return.
  if (entry == events.end()) return {"event " + wire + " is not in the catalog"};
  const auto& eventSpec = entry->second;

  std::vector<std::string> out;
  bool sourceAllowed = false;
  // The comparison is exact, including letter case. It uses the source argument; a property named
  // "source" is checked below like any other common property.
  for (const auto& s : eventSpec.sources) sourceAllowed = sourceAllowed || s == source;
  if (!sourceAllowed)
    out.push_back("event " + wire + " is not allowed from " + std::string(source));

  const auto& common = AnalyticsCatalog::common();
  for (const auto& [name, value] : props) {
    // Stays null when neither table knows the name. The event's own kind takes precedence over a
    // common one, though no name in the present tables occurs in both.
    const AnalyticsPropKind* kind = nullptr;
    if (const auto own = eventSpec.props.find(name); own != eventSpec.props.end())
      kind = &own->second;
    else if (const auto shared = common.find(name); shared != common.end())
      kind = &shared->second;
    if (!kind) {
      out.push_back("property " + name + " is not allowed on " + wire);
      continue;
    }
    // The texts below carry the property's name but not its value, so a refused value does not
    // spread through the returned problems.
    switch (check(*kind, value)) {
      case Verdict::ok:
        break;
      case Verdict::notAllowed:
        out.push_back(name + " has a value the catalog does not allow");
        break;
      case Verdict::patternMismatch:
        out.push_back(name + " is not an allowed string");
        break;
    }
  }
  return out;
}

}  // namespace AnalyticsValidator

}  // namespace larkwell
