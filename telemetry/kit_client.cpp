/*
 * Holds the client's persisted record and the calls that change it: loading and checking it,
 * identity and group changes, and the rotation of sessions. An identity change follows one path:
 * update the state in memory, save it, publish a snapshot where the identity moved, then build an
 * item and enqueue it. Super properties are kept as JSON text and turned back into values when
 * read. These methods share the state without a lock and so must run on the client's serial queue;
 * other threads get there through post() or the mailbox.
 */
#include "telemetry/kit_client.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "telemetry/kit_internal.h"
#include "telemetry/kit_utilities.h"

namespace larkwell::telvar {

using internal::millisOf;
using internal::secondsOf;
using internal::systemMillis;

namespace {

// Reads an optional key: absent or null gives true and leaves `out` empty; a
// value of another type gives false.
template <class T, class Check>
bool optionalKey(const Json& json, const char* key, std::optional<T>& out, Check check) {
  const auto it = json.find(key);
  if (it == json.end() || it->is_null()) return true;
  if (!check(*it)) return false;
  out = it->get<T>();
  return true;
}

// Entries are copied as they are checked, so a false result can leave `out` partly filled; the
// callers discard it then.
bool stringMap(const Json& json, std::map<std::string, std::string>& out) {
  if (!json.is_object()) return false;
  for (const auto& [key, value] : json.items()) {
    if (!value.is_string()) return false;
    out[key] = value.get<std::string>();
  }
  return true;
}

// An empty file gives an empty string, not none: inserting nothing sets the fail bit on `text`,
// while only the input stream is checked.
std::optional<std::string> readWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

}  // namespace

// ---- State

Json State::toJson() const {
  Json json{{"deviceId", deviceId}, {"identified", identified},     {"superProps", superProps},
            {"groups", groups},     {"sessionStart", sessionStart}, {"sessionLast", sessionLast}};
  // Optional fields are written only when set, so an absent one is still absent after fromJson().
  // This keeps "never chosen" apart from false for optedOut.
  if (distinctId) json["distinctId"] = *distinctId;
  if (optedOut) json["optedOut"] = *optedOut;
  if (sessionId) json["sessionId"] = *sessionId;
  if (version) json["version"] = *version;
  if (build) json["build"] = *build;
  if (entrySession) json["entrySession"] = *entrySession;
  if (entryProps) json["entryProps"] = *entryProps;
  if (adServicesDone) json["adServicesDone"] = *adServicesDone;
  return json;
}

std::optional<State> State::fromJson(const Json& json) {
  if (!json.is_object()) return std::nullopt;
  State s;
  const auto isString = [](const Json& v) { return v.is_string(); };
  const auto isBool = [](const Json& v) { return v.is_boolean(); };
  // The pointer refers into `json` itself and is null for a missing key, so it must be tested
  // before use.
  const auto required = [&](const char* key) -> const Json* {
    const auto it = json.find(key);
    return it == json.end() ? nullptr : &*it;
  };
  const Json* deviceId = required("deviceId");
  const Json* identified = required("identified");
  const Json* superProps = required("superProps");
  const Json* groups = required("groups");
  const Json* sessionStart = required("sessionStart");
  const Json* sessionLast = required("sessionLast");
  // The order matters: each pointer is tested before it is followed, and the maps are filled into
  // `s` during the check. is_number() also accepts whole numbers, so a time without a fraction
  // loads.
  if (!deviceId || !deviceId->is_string() || !identified || !identified->is_boolean() ||
      !superProps || !stringMap(*superProps, s.superProps) || !groups ||
      !stringMap(*groups, s.groups) || !sessionStart || !sessionStart->is_number() ||
      !sessionLast || !sessionLast->is_number())
    return std::nullopt;
  s.deviceId = deviceId->get<std::string>();
  s.identified = identified->get<bool>();
  s.sessionStart = sessionStart->get<double>();
  s.sessionLast = sessionLast->get<double>();
  if (!optionalKey(json, "distinctId", s.distinctId, isString) ||
      !optionalKey(json, "optedOut", s.optedOut, isBool) ||
      !optionalKey(json, "sessionId", s.sessionId, isString) ||
      !optionalKey(json, "version", s.version, isString) ||
      !optionalKey(json, "build", s.build, isString) ||
      !optionalKey(json, "entrySession", s.entrySession, isString) ||
      !optionalKey(json, "adServicesDone", s.adServicesDone, isBool))
    return std::nullopt;
  // Null counts as absent here too, but one value that is not a string rejects the whole record.
  if (const auto it = json.find("entryProps"); it != json.end() && !it->is_null()) {
    std::map<std::string, std::string> props;
    if (!stringMap(*it, props)) return std::nullopt;
    s.entryProps = std::move(props);
  }
  return s;
}

// ---- Mailbox

void Mailbox::post(Task task) {
  // The lock is held while posting, so close() waits for a post under way, and once it returns no
  // caller can reach the queue through this mailbox.
  std::lock_guard lock(mutex_);
  if (queue_) queue_->post(std::move(task));
}

void Mailbox::close() {
  std::lock_guard lock(mutex_);
  queue_ = nullptr;
}

// ---- construction

Client::Client(Config config, std::filesystem::path dir, std::shared_ptr<Sender> sender, Json ctx,
               Options options)
    : config_(std::move(config)),
      service_(Service::resolve(config_.service)),
      dir_(std::move(dir)),
      now_(options.now ? std::move(options.now)
                       : [] { return Timestamp::fromSystem(std::chrono::system_clock::now()); }),
      watchNetwork_(options.watchNetwork),
      ordinaryBatchBytes_(options.ordinaryBatchBytes),
      replayBatchBytes_(options.replayBatchBytes),
      ctx_(std::move(ctx)),
      queue_((makePrivateDirectory(dir_), dir_ / "queue"), config_.maxQueue,
             config_.replay.maxQueueBytes),
      statePath_(dir_ / "state.json"),
      batchLimit_(std::clamp<int64_t>(config_.maxBatch, 1, 100)),
      sender_(sender ? std::move(sender) : std::make_shared<HttpSender>(config_.host, config_.key)),
      mailbox_(std::make_shared<Mailbox>(q_)) {
  // A fresh device id is set first and stays only if no usable record is found; a loaded record
  // replaces the whole state, this id included.
  state.deviceId = UUIDv7::make(systemMillis());
  if (const auto text = readWhole(statePath_)) {
    if (auto loaded = State::fromJson(JSONCoding::tryParse(*text).value_or(Json())))
      state = std::move(*loaded);
  }
  // The configured value applies only while no choice is stored: a saved false wins over optOut =
  // true. The save below then makes the first-run value lasting.
  if (!state.optedOut) state.optedOut = config_.optOut;
  saveState();
  if (config_.superProperties.is_object() && !config_.superProperties.empty())
    registerProps(config_.superProperties);
}

// q_ is declared last and so is destroyed first. Other threads may still share the mailbox at that
// point, which is why it is closed before any member goes.
Client::~Client() {
  // The queue goes first (the members below it are destroyed in reverse), so
  // the monitor and the sender outlive every task that could use them.
  mailbox_->close();
}

void Client::post(std::function<void(Client&)> body) {
  q_.post([this, body = std::move(body)] { body(*this); });
}

void Client::debugLog(const std::string& line) const {
  if (config_.debug) std::fprintf(stderr, "[telvar] %s\n", line.c_str());
}

void Client::saveState() {
  const auto text = compactJson(state.toJson());
  // If the state cannot be encoded, the file from the last good save is left as it is.
  if (!text) return;
  try {
    atomicWrite(*text, statePath_);
  } catch (const std::exception&) {
    // The client keeps working from memory; the next save tries again.
  }
}

// ---- identity

std::string Client::currentDistinctId() const {
  return state.distinctId.value_or(state.deviceId);
}

void Client::registerProps(const Json& props) {
  if (props.is_object()) {
    for (const auto& [key, value] : props.items()) {
      const auto safe = jsonSafe(value);
      if (!safe) continue;
      if (auto text = compactJson(*safe)) state.superProps[key] = std::move(*text);
    }
  }
  saveState();
  // The callback is taken out of the field before it runs, so it runs once even if it registers
  // properties itself. This step is reached even when `props` is not an object.
  if (pendingLaunch) std::exchange(pendingLaunch, nullptr)();
}

void Client::unregister(const std::string& key) {
  state.superProps.erase(key);
  saveState();
}

Json Client::superProps() const {
  Json props = Json::object();
  for (const auto& [key, text] : state.superProps) {
    // Stored text that does not parse is left out and the other properties are still returned.
    if (auto value = JSONCoding::tryParse(text)) props[key] = std::move(*value);
  }
  // Assigned last, so the groups replace a super property that is itself called "$groups".
  if (!state.groups.empty()) props["$groups"] = state.groups;
  return props;
}

void Client::identify(const std::string& distinctId, const std::optional<Json>& set,
                      const std::optional<Json>& setOnce) {
  if (distinctId.empty()) return;
  // Must be read before the state changes, as it becomes "$anon_distinct_id".
  const std::string previous = currentDistinctId();
  // With device id "d1" and no distinct id, identify("u7") sends an identify item naming "d1" as
  // the previous id. A second identify("u7") sends a "$set" event if it carries properties and
  // nothing otherwise.
  if (distinctId != previous) {
    state.distinctId = distinctId;
    state.identified = true;
    saveState();
    snapshot();
    Json item = base("identify");
    item["props"]["$anon_distinct_id"] = previous;
    if (set) item["$set"] = *set;
    if (setOnce) item["$set_once"] = *setOnce;
    enqueue(std::move(item), false);
  } else if (set || setOnce) {
    Json item = base("event");
    item["name"] = "$set";
    if (set) item["$set"] = *set;
    if (setOnce) item["$set_once"] = *setOnce;
    enqueue(std::move(item), false);
  }
}

void Client::alias(const std::string& alias) {
  Json item = base("alias");
  // Replaces the props made by base() as a whole. The alias is only reported; the client's own
  // identity does not change.
  item["props"] = Json{{"alias", alias}, {"distinct_id", currentDistinctId()}};
  enqueue(std::move(item), false);
}

void Client::group(const std::string& type, const std::string& key,
                   const std::optional<Json>& props) {
  // Stored before the item is built, so superProps() already includes this group by then. A second
  // key for the same type replaces the first.
  state.groups[type] = key;
  saveState();
  Json item = base("group");
  item["group"] = Json{{"type", type}, {"key", key}};
  if (props) item["group"]["$set"] = *props;
  enqueue(std::move(item), false);
}

void Client::syncIdentity(const std::string& distinctId, const std::optional<std::string>& deviceId,
                          const std::optional<std::string>& sessionId, bool identified) {
  const double t = secondsOf(now_());
  state.distinctId = distinctId;
  state.identified = identified;
  if (deviceId && !deviceId->empty()) state.deviceId = *deviceId;
  // Only a different session id restarts the session's age; repeating the current one keeps
  // sessionStart. An absent or empty id leaves the session alone.
  if (sessionId && !sessionId->empty() && state.sessionId != sessionId) {
    state.sessionId = *sessionId;
    state.sessionStart = t;
  }
  state.sessionLast = t;
  saveState();
  snapshot();
}

void Client::reset() {
  // Only the distinct id is renewed. The device id, the opt-out choice and the recorded version
  // and build stay.
  state.distinctId = UUIDv7::make(systemMillis());
  state.identified = false;
  state.superProps.clear();
  state.groups.clear();
  // Must be cleared before touchSession() below: with host-managed identity that method keeps any
  // session that is present, and would go on with the old one.
  state.sessionId.reset();
  state.entrySession.reset();
  state.entryProps.reset();
  user.reset();
  saveState();
  touchSession();
  snapshot();
}

void Client::setOptOut(bool optedOut) {
  state.optedOut = optedOut;
  saveState();
}

std::string Client::replaySession() {
  if (state.sessionId) {
    const int64_t t = now_().ms;
    // Idle time is ignored with host-managed identity, but age is not. A host-managed session
    // 90000 s old therefore falls through to touchSession(), which returns the same id and marks
    // it as active.
    const bool idle = !config_.hostManagedIdentity && t - millisOf(state.sessionLast) > 1800 * 1000;
    if (!idle && t - millisOf(state.sessionStart) <= 86400 * 1000) return *state.sessionId;
  }
  return touchSession();
}

std::string Client::touchSession() {
  const Timestamp t = now_();
  if (config_.hostManagedIdentity && state.sessionId) {
    state.sessionLast = secondsOf(t);
    return *state.sessionId;
  }
  constexpr int64_t kIdleMillis = 1800 * 1000;
  constexpr int64_t kLongestMillis = 86400 * 1000;
  // Both limits are exclusive: 1,800,000 ms of idleness keeps the session and 1,800,001 ms starts
  // a new one. The missing id is tested first, so the times do not matter without a session.
  if (!state.sessionId || t.ms - millisOf(state.sessionLast) > kIdleMillis ||
      t.ms - millisOf(state.sessionStart) > kLongestMillis) {
    state.sessionId = UUIDv7::make(systemMillis());
    state.sessionStart = secondsOf(t);
    state.sessionLast = secondsOf(t);
    // Saved before the snapshot goes out, so the new session is on disk, if the write succeeds,
    // when onSnapshot receives it.
    saveState();
    snapshot();
  } else {
    // Changed in memory only, which spares a disk write for each activity; the time reaches the
    // file with the next save.
    state.sessionLast = secondsOf(t);
  }
  return *state.sessionId;
}

}  // namespace larkwell::telvar
