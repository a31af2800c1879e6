#include "core/analytics/analytics_client.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>
#include <utility>

#include "core/agents/agent_setup.h"
#include "core/analytics/analytics_gate.h"
#include "core/foundation/app_paths.h"
#include "core/foundation/redactor.h"
#include "core/foundation/timestamp.h"
#include "core/foundation/unicode.h"

namespace larkwell {
namespace {

// A flush starts at once when this many events are queued.
constexpr std::size_t kImmediateFlushCount = 20;
// The catalogue's limits of "$exception", with room for the redactor's ellipsis.
constexpr std::size_t kTypeNameMax = 80;
constexpr std::size_t kMessageMax = 499;
constexpr std::size_t kStackMax = 3990;

Json valueJson(const AnalyticsValue& value) {
  if (const auto* text = value.text()) return *text;
  // Whole numbers without a fraction, as everywhere in the system's JSON.
  if (const auto* number = value.number()) return JSONCoding::toJson(*number);
  return *value.flag();
}

// The class name of the error's dynamic type without its namespaces
// ("larkwell::CoreError" gives "CoreError"); qualifiers inside template
// arguments stay.
std::string typeName(const std::exception& error) {
  const char* mangled = typeid(error).name();
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  const std::string name = status == 0 && demangled ? demangled.get() : mangled;
  std::size_t start = 0;
  int depth = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '<') ++depth;
    if (name[i] == '>') --depth;
    if (depth == 0 && name.compare(i, 2, "::") == 0) start = ++i + 1;
  }
  return name.substr(start);
}

}  // namespace

Json AnalyticsWireEvent::toJson() const {
  Json props = Json::object();
  for (const auto& [name, value] : properties) props[name] = valueJson(value);
  return Json{{"event", event},
              {"distinct_id", distinctId},
              {"timestamp", timestamp},
              {"properties", std::move(props)}};
}

AnalyticsClient::AnalyticsClient(AnalyticsConfig config, std::chrono::milliseconds flushDelay,
                                 Transport transport, std::shared_ptr<AnalyticsSink> sink,
                                 Executor& tasks, const AppClock& clock, Options options)
    : config_(std::move(config)),
      flushScheduled_(false),
      transport_(std::move(transport)),
      sink_(transport_ ? nullptr
            : sink     ? std::move(sink)
                       : std::make_shared<DiscardingAnalyticsSink>()),
      flushDelay_(flushDelay),
      tasks_(tasks),
      clock_(clock),
      home_(options.home ? std::move(options.home)
                         : AgentSetup::homeFolder(AppPaths::processEnvironment()).string()),
      onDropped_(std::move(options.onDropped)) {
  if (sink_) {
    const auto current = config_.current();
    sink_->apply(current, AnalyticsGate::decide(current).enabled);
  }
}

AnalyticsClient::~AnalyticsClient() {
  std::unique_lock lock(tasksMutex_);
  closing_ = true;
  tasksChanged_.notify_all();
  tasksChanged_.wait(lock, [&] { return tasksInFlight_ == 0; });
}

bool AnalyticsClient::isEnabled() const {
  return AnalyticsGate::decide(config_.current()).enabled;
}

std::string AnalyticsClient::reason() const {
  return AnalyticsGate::decide(config_.current()).reason;
}

AnalyticsConfig AnalyticsClient::config() const {
  return config_.current();
}

void AnalyticsClient::update(const std::function<void(AnalyticsConfig&)>& mutate) {
  config_.withLock([&](AnalyticsConfig& config) { mutate(config); });
  const auto decision = AnalyticsGate::decide(config_.current());
  if (!decision.enabled) {
    // Events accepted while analytics was allowed never leave once it is not.
    const auto discarded = queue_.withLock([](auto& queue) { return std::exchange(queue, {}); });
    for (const auto& e : discarded) dropped(e.event, {decision.reason});
  }
  if (sink_) {
    const auto current = config_.current();
    sink_->apply(current, AnalyticsGate::decide(current).enabled);
  }
}

void AnalyticsClient::capture(AnalyticsEvent event, std::map<std::string, AnalyticsValue> props) {
  const auto config = config_.current();
  const std::string& wire = wireString(event);
  // The client speaks for this program alone, and only production ever passes
  // the gate, whatever the caller says.
  props.insert_or_assign("source", "app");
  props.insert_or_assign("environment", "production");
  props.insert_or_assign("app_version", config.appVersion);
  props.insert_or_assign("os", config.os);
  props.insert_or_assign("arch", config.arch);

  if (auto problems = AnalyticsValidator::problems(event, props, "app"); !problems.empty()) {
    dropped(wire, problems);
    return;
  }
  if (const auto decision = AnalyticsGate::decide(config); !decision.enabled) {
    dropped(wire, {decision.reason});
    return;
  }

  WireEvent queued{wire, config.installId.value_or(""), formatTimestamp(clock_.now()),
                   std::move(props)};
  const std::size_t before = queue_.withLock([&](auto& queue) {
    queue.push_back(std::move(queued));
    return queue.size() - 1;
  });

  if (before + 1 >= kImmediateFlushCount || event == AnalyticsEvent::exception) {
    startTask([this] { flush(); });
    return;
  }
  const bool alreadyScheduled =
      flushScheduled_.withLock([](bool& s) { return std::exchange(s, true); });
  if (alreadyScheduled) return;
  const auto deadline = clock_.deadlineAfter(flushDelay_);
  startTask([this, deadline] {
    {
      std::unique_lock lock(tasksMutex_);
      // Cut short only when the client closes; it flushes all the same.
      waitUntil(clock_, tasksChanged_, lock, deadline, [&] { return closing_; });
    }
    flushScheduled_.withLock([](bool& s) { s = false; });
    flush();
  });
}

void AnalyticsClient::captureError(const std::exception& error, bool handled) {
  std::optional<std::string> diagnostics;
  if (const auto* diagnosable = dynamic_cast<const DiagnosableError*>(&error))
    diagnostics = diagnosable->diagnostics();
  captureError(typeName(error), error.what(), diagnostics, handled);
}

void AnalyticsClient::captureError(std::string_view typeName, std::string_view description,
                                   const std::optional<std::string>& diagnostics, bool handled) {
  std::map<std::string, AnalyticsValue> props{
      {"exception_type", Unicode::graphemePrefix(typeName, kTypeNameMax)},
      {"exception_message", Redactor::redact(description, home_, kMessageMax)},
      {"handled", handled},
  };
  if (diagnostics && !diagnostics->empty())
    props.emplace("exception_stack", Redactor::redact(*diagnostics, home_, kStackMax));
  capture(AnalyticsEvent::exception, std::move(props));
}

void AnalyticsClient::flush() {
  auto batch = queue_.withLock([](auto& queue) { return std::exchange(queue, {}); });
  const auto config = config_.current();
  if (batch.empty()) return;
  if (const auto decision = AnalyticsGate::decide(config); !decision.enabled) {
    for (const auto& e : batch) dropped(e.event, {decision.reason});
    return;
  }
  // A target cannot report failure to the client, and a throwing one must not
  // take the flush task (or the caller) down with it: the batch is then lost,
  // as it would be with any delivery that failed.
  try {
    if (transport_)
      transport_(batch);
    else if (sink_)
      sink_->send(batch);
  } catch (...) {
  }
}

void AnalyticsClient::startTask(Task task) {
  {
    std::lock_guard lock(tasksMutex_);
    ++tasksInFlight_;
  }
  // The guard counts the task out when its closure goes, whether it ran or the
  // executor dropped it unrun, so the destructor never waits for a lost task.
  // The count drops under the lock: the destructor cannot pass its wait (and
  // free the condition variable) before notify_all has returned.
  auto done = std::shared_ptr<void>(nullptr, [this](void*) {
    std::lock_guard lock(tasksMutex_);
    --tasksInFlight_;
    tasksChanged_.notify_all();
  });
  tasks_.post([task = std::move(task), done = std::move(done)] { task(); });
}

void AnalyticsClient::dropped(const std::string& event,
                              const std::vector<std::string>& reasons) const {
  if (onDropped_) onDropped_(event, reasons);
}

}  // namespace larkwell
