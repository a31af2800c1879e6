// The client's items: the common part of every item, events, the admission
// guards, error decoration, breadcrumbs, the identity snapshot and crash items.

#include "telemetry/kit_client.h"
#include "telemetry/kit_internal.h"
#include "telemetry/kit_utilities.h"

namespace larkwell::telvar {

namespace {

// Gives strings without their quotes, null as an empty text and other values as JSON, so 5 becomes
// "5". A value that cannot be written as JSON also gives an empty text.
std::string plainText(const Json& value) {
  if (value.is_null()) return "";
  if (value.is_string()) return value.get<std::string>();
  return compactJson(value).value_or("");
}

// Applies `over` onto `onto`, key by key, when both are objects.
void mergeObject(Json& onto, const Json& over) {
  if (!over.is_object()) return;
  if (!onto.is_object()) onto = Json::object();
  // The merge is one level deep: a nested object in `over` replaces the one under the same key
  // instead of being combined with it.
  for (const auto& [key, value] : over.items()) onto[key] = value;
}

}  // namespace

// Building an item counts as session activity, because touchSession() may refresh or replace the
// session. Callers overwrite or extend these fields afterwards.
Json Client::base(const std::string& type) {
  Json item = Json::object();
  item["type"] = type;
  // The id takes the system's time while ts follows now_(), so a substituted clock moves ts but
  // not the id.
  item["uuid"] = UUIDv7::make(internal::systemMillis());
  item["ts"] = Time::format(now_());
  item["distinct_id"] = currentDistinctId();
  item["device_id"] = state.deviceId;
  item["session_id"] = touchSession();
  item["environment"] = config_.environment;
  item["ctx"] = ctx_;
  item["props"] = superProps();
  item["service"] = service_;
  if (config_.release) item["release"] = *config_.release;
  return item;
}

// Replay items skip sampling, the duplicate check and the rate limit. Opting out discards them
// uncounted, and errorsIgnoreConsent makes no difference here.
void Client::enqueueReplay(Json item) {
  if (state.optedOut.value_or(false)) return;
  if (config_.beforeSend) {
    auto changed = config_.beforeSend(std::move(item));
    if (!changed) {
      queue_.countDrop("before_send", 1);
      return;
    }
    item = std::move(*changed);
  }
  if (!queue_.add(item, true)) return;
  if (static_cast<int64_t>(queue_.names().size()) >= config_.flushAt) flush();
}

void Client::event(const std::string& name, const Json& props, const std::optional<Json>& set,
                   const std::optional<Json>& setOnce) {
  Json item = base("event");
  item["name"] = name;
  Json merged = std::move(item["props"]);
  // Entry properties apply only while the session they were recorded for is still current. They
  // fill gaps in the super properties and never replace one.
  if (state.entrySession && state.entryProps && item["session_id"] == *state.entrySession) {
    for (const auto& [key, value] : *state.entryProps)
      if (!merged.contains(key)) merged[key] = value;
  }
  // The caller's properties go over both earlier layers. The profile flag is written after them,
  // so a caller cannot turn it back on when the configuration forbids profiles.
  mergeObject(merged, props);
  if (config_.personProfiles == PersonProfiles::never ||
      (config_.personProfiles == PersonProfiles::identifiedOnly && !state.identified))
    merged["$process_person_profile"] = false;
  item["props"] = std::move(merged);
  if (set) item["$set"] = *set;
  if (setOnce) item["$set_once"] = *setOnce;
  enqueue(std::move(item), false);
}

// Runs consent, then the error guards, then beforeSend, then the queue. Refusal by consent is
// silent; a refusal by a guard or the hook is counted under its reason.
void Client::enqueue(Json item, bool skipGuards) {
  // Decided before beforeSend runs, so the immediate flush at the end holds even if the hook
  // changes the item's type.
  const bool isError = item.is_object() && item.value("type", Json()) == "error";
  if (state.optedOut.value_or(false) && !(isError && config_.errorsIgnoreConsent)) return;
  if (isError && !skipGuards) {
    if (config_.sampleRate < 1) {
      const double draw = std::uniform_real_distribution<double>(0.0, 1.0)(random_);
      // The draw lies in [0, 1), so a rate of 0 drops every guarded error, while a rate of 1 never
      // gets here.
      if (!(draw < config_.sampleRate)) {
        queue_.countDrop("sampled", 1);
        return;
      }
    }
    std::string signature = errorSignature(item);
    // Only the previous signature is remembered: of a, a, b, a just the second is dropped. It is
    // stored before the rate limit, so a repeat of a rate-limited error counts as "dedupe".
    if (signature == lastErrorSig_) {
      queue_.countDrop("dedupe", 1);
      return;
    }
    lastErrorSig_ = std::move(signature);
    // A bucket of 50 tokens refilled at one per second of the client's clock.
    const Timestamp t = now_();
    // The first error has no earlier time and adds nothing, and a clock that went backwards counts
    // as no time passed. Fractions add up: after half a second the bucket gains half a token,
    // which alone does not admit an error.
    const double elapsed =
        tokensAt_ ? std::max(0.0, static_cast<double>(t.ms - tokensAt_->ms) / 1000.0) : 0.0;
    tokens_ = std::min(50.0, tokens_ + elapsed);
    tokensAt_ = t;
    if (tokens_ < 1) {
      queue_.countDrop("rate_limited", 1);
      return;
    }
    tokens_ -= 1;
  }
  if (config_.beforeSend) {
    auto changed = config_.beforeSend(std::move(item));
    if (!changed) {
      queue_.countDrop("before_send", 1);
      return;
    }
    item = std::move(*changed);
  }
  if (!queue_.add(item, false)) return;
  // Errors are sent without waiting for the queue to reach flushAt.
  if (isError || static_cast<int64_t>(queue_.names().size()) >= config_.flushAt) flush();
}

// Joins the last exception's type and value, the address of its last frame and the log message.
// Missing or wrongly typed parts stay empty, so an error with only the message "a" gives "|||a".
std::string Client::errorSignature(const Json& item) {
  Json value = Json::object();
  if (const auto exception = item.find("exception");
      exception != item.end() && exception->is_object()) {
    // The emptiness test must come before back(), which is undefined on an empty array.
    if (const auto values = exception->find("values"); values != exception->end() &&
                                                       values->is_array() && !values->empty() &&
                                                       values->back().is_object())
      value = values->back();
  }
  std::string address;
  if (const auto trace = value.find("stacktrace"); trace != value.end() && trace->is_object()) {
    if (const auto frames = trace->find("frames"); frames != trace->end() && frames->is_array() &&
                                                   !frames->empty() && frames->back().is_object()) {
      const auto addr = frames->back().find("instruction_addr");
      if (addr != frames->back().end() && addr->is_string()) address = addr->get<std::string>();
    }
  }
  std::string message;
  if (const auto entry = item.find("logentry"); entry != item.end() && entry->is_object()) {
    const auto text = entry->find("message");
    if (text != entry->end() && text->is_string()) message = text->get<std::string>();
  }
  return plainText(value.value("type", Json())) + "|" + plainText(value.value("value", Json())) +
         "|" + address + "|" + message;
}

void Client::decorateError(Json& item,
                           const std::optional<std::map<std::string, std::string>>& extraTags) {
  // Later layers win: the client's tags, then extraTags, then the item's own string tags.
  Json merged = Json::object();
  for (const auto& [key, value] : tags) merged[key] = value;
  if (extraTags)
    for (const auto& [key, value] : *extraTags) merged[key] = value;
  if (const auto own = item.find("tags"); own != item.end() && own->is_object())
    for (const auto& [key, value] : own->items())
      if (value.is_string()) merged[key] = value;
  if (!merged.empty()) item["tags"] = std::move(merged);

  // A user set on the client replaces the one in the item. Without one, an identified client
  // supplies its id, and an anonymous client leaves the item as it is.
  if (user)
    item["user"] = *user;
  else if (state.identified)
    item["user"] = Json{{"id", currentDistinctId()}};

  if (!item.contains("breadcrumbs") && !breadcrumbs.empty()) item["breadcrumbs"] = breadcrumbs;

  // Same layering as the tags: ctx_ first, then the client's contexts, then the item's own.
  Json allContexts = ctx_.is_object() ? ctx_ : Json::object();
  mergeObject(allContexts, contexts);
  if (const auto own = item.find("contexts"); own != item.end()) mergeObject(allContexts, *own);
  item["contexts"] = std::move(allContexts);
}

void Client::addBreadcrumb(Json crumb) {
  if (!crumb.is_object()) return;
  // An upload that left a breadcrumb would fill the list with the client's own traffic. The
  // rfind() from position 0 is a prefix test against the configured host.
  if (crumb.value("category", Json()) == "http") {
    const auto data = crumb.find("data");
    if (data != crumb.end() && data->is_object()) {
      const auto url = data->find("url");
      if (url != data->end() && url->is_string() &&
          url->get<std::string>().rfind(config_.host, 0) == 0)
        return;
    }
  }
  if (!crumb.contains("ts")) crumb["ts"] = Time::format(now_());
  // Makes room before the append: with a limit of 100, a full list loses one and ends at 100
  // again, and a list of 105 would lose six.
  if (breadcrumbs.size() >= kMaxBreadcrumbs)
    breadcrumbs.erase(breadcrumbs.begin(),
                      breadcrumbs.begin() +
                          static_cast<std::ptrdiff_t>(breadcrumbs.size() - kMaxBreadcrumbs + 1));
  breadcrumbs.push_back(std::move(crumb));
  snapshot();
}

// Hands the current identity to onSnapshot as text, under the keys that enqueueCrash() copies back
// from a crash's snapshot. Without a listener nothing is built.
void Client::snapshot() {
  if (!onSnapshot) return;
  Json shot{{"distinct_id", currentDistinctId()},
            {"device_id", state.deviceId},
            {"session_id", state.sessionId.value_or("")},
            {"tags", tags},
            {"contexts", contexts}};
  // With 100 breadcrumbs and a limit of 30 the copy starts at index 70; a shorter list is copied
  // whole.
  const std::size_t first =
      breadcrumbs.size() > kSnapshotBreadcrumbs ? breadcrumbs.size() - kSnapshotBreadcrumbs : 0;
  shot["breadcrumbs"] = Json(std::vector<Json>(
      breadcrumbs.begin() + static_cast<std::ptrdiff_t>(first), breadcrumbs.end()));
  if (user)
    shot["user"] = *user;
  else if (state.identified)
    shot["user"] = Json{{"id", currentDistinctId()}};
  if (config_.release) shot["release"] = *config_.release;
  if (const auto text = compactJson(shot)) onSnapshot(*text);
}

// Starts from the present identity, lays the crash's fields over it, and then the snapshot's, so
// that the report names who was using the program at the crash and not who is now.
void Client::enqueueCrash(const Json& crash) {
  Json item = base("error");
  if (crash.is_object())
    for (const auto& [key, value] : crash.items())
      if (key != "snapshot") item[key] = value;
  Json crashTags = crash.is_object() ? crash.value("tags", Json()) : Json();
  const Json shot = crash.is_object() ? crash.value("snapshot", Json()) : Json();
  if (shot.is_object()) {
    for (const char* key :
         {"distinct_id", "device_id", "session_id", "release", "user", "breadcrumbs"}) {
      const auto it = shot.find(key);
      // An empty text, such as the session_id of a snapshot taken without a session, does not
      // replace the value already in the item.
      if (it == shot.end() || (it->is_string() && it->get_ref<const std::string&>().empty()))
        continue;
      item[key] = *it;
    }
    // The crash's own tags go over the snapshot's where both have a key.
    Json merged = shot.value("tags", Json::object());
    mergeObject(merged, crashTags);
    item["tags"] = std::move(merged);
  }
  Json allContexts = ctx_.is_object() ? ctx_ : Json::object();
  if (crash.is_object()) mergeObject(allContexts, crash.value("contexts", Json()));
  item["contexts"] = std::move(allContexts);
  if (const auto it = item.find("tags"); it != item.end() && (!it->is_object() || it->empty()))
    item.erase(it);
  // Skips sampling, the duplicate check and the rate limit, none of which may cost a crash report.
  // Consent and beforeSend still apply.
  enqueue(std::move(item), true);
}

}  // namespace larkwell::telvar
