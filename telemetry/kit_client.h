#pragma once
// Client: the engine of the telemetry kit. It owns the kit's settings, the
// persisted identity and session record ("state.json"), the disk queue of
// items, the batch sender and the upload state.
//
// Everything runs on the client's own serial queue: every method below and
// every public field is used on that queue only (post() and sync() get there
// from outside). Timers, retries, the online monitor and the sender's answers
// enter through the queue too. Destroying the client joins its queue first, so
// no task runs afterwards; answers that arrive later are dropped.
//
// Items: events, identity changes, groups and errors become one JSON object
// each (base()), pass the consent check and, for errors, the sampling,
// duplicate and rate guards, then beforeSend, into the disk queue. Uploads take
// batches of one kind from the front of the queue (at most `batchLimit` items
// and 4,000,000 bytes, 8,000,000 for replay items), compress them and apply the
// delivery policy's outcome.

#include <cassert>
#include <filesystem>
#include <functional>
#include <future>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "core/foundation/executors.h"
#include "core/foundation/json.h"
#include "core/foundation/timestamp.h"
#include "telemetry/disk_queue.h"
#include "telemetry/telvar_config.h"
#include "telemetry/transport.h"

namespace larkwell::telvar {

// The kit's name and version, sent with every batch as "sdk".
inline constexpr const char* kSdkName = "telvar.linux";
inline constexpr const char* kSdkVersion = "0.1.1";

// Identity, super properties, groups, opt-out and session, saved as
// "state.json". Times are seconds since 1970 on the client's clock.
struct State {
  std::string deviceId;
  std::optional<std::string> distinctId;  // absent: the device id stands in
  bool identified = false;
  std::map<std::string, std::string> superProps;  // key → JSON text of the value
  std::map<std::string, std::string> groups;      // group type → key
  std::optional<bool> optedOut;
  std::optional<std::string> sessionId;
  double sessionStart = 0;
  double sessionLast = 0;
  std::optional<std::string> version;  // of the last launch with lifecycle events on
  std::optional<std::string> build;
  std::optional<std::string> entrySession;
  std::optional<std::map<std::string, std::string>> entryProps;
  std::optional<bool> adServicesDone;

  bool operator==(const State&) const = default;
  Json toJson() const;
  // None when a required key is missing or any key has the wrong type.
  static std::optional<State> fromJson(const Json& json);
};

// Posts onto a serial queue until closed; what arrives afterwards is dropped.
// Threads other than the queue's own (sender, online monitor) reach the client
// through it, so nothing lands on a queue that is going away.
class Mailbox {
 public:
  explicit Mailbox(SerialQueue& queue) : queue_(&queue) {}
  void post(Task task);
  void close();

 private:
  std::mutex mutex_;
  SerialQueue* queue_;
};

class Client {
 public:
  using Completion = std::function<void()>;

  struct Options {
    // The client's clock: item times, sessions, the rate bucket and the
    // upload block. Absent: the system time.
    std::function<Timestamp()> now;
    // Whether the upload path may use the computer's route watcher. Tests that
    // drive reachability by hand set it false.
    bool watchNetwork = true;
    // The byte budgets of one batch, counted before compression; tests
    // shrink them to keep their items small.
    int64_t ordinaryBatchBytes = 4'000'000;
    int64_t replayBatchBytes = 8'000'000;
  };

  // Creates the storage folder (0700), the disk queue in its "queue" folder,
  // loads "state.json" (a fresh identity when it is missing or unreadable),
  // applies the first-run opt-out and saves. Without a sender it makes an
  // HttpSender for config.host and config.key.
  Client(Config config, std::filesystem::path dir, std::shared_ptr<Sender> sender, Json ctx,
         Options options);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Runs `body` on the client's queue later.
  void post(std::function<void(Client&)> body);
  // Runs `body` on the client's queue and waits for its result. Never from the
  // queue itself: that wait would never end.
  template <class F>
  auto sync(F&& body) -> std::invoke_result_t<F&, Client&> {
    assert(!q_.isCurrent() && "a wait for the kit's queue made from the queue itself");
    using Result = std::invoke_result_t<F&, Client&>;
    auto task = std::make_shared<std::packaged_task<Result()>>([&] { return body(*this); });
    auto future = task->get_future();
    q_.post([task] { (*task)(); });
    return future.get();
  }
  bool isCurrent() const { return q_.isCurrent(); }

  // ---- state, identity and sessions
  const Config& config() const { return config_; }
  const std::string& service() const { return service_; }
  const std::filesystem::path& directory() const { return dir_; }
  Timestamp now() const { return now_(); }
  // Stores each value's JSON text as a super property (values that cannot be
  // made JSON are skipped), saves, then releases held launch events.
  void registerProps(const Json& props);
  void unregister(const std::string& key);
  // The super properties as values, plus "$groups" when there are groups.
  Json superProps() const;
  std::string currentDistinctId() const;
  void identify(const std::string& distinctId, const std::optional<Json>& set,
                const std::optional<Json>& setOnce);
  void alias(const std::string& alias);
  void group(const std::string& type, const std::string& key, const std::optional<Json>& props);
  void syncIdentity(const std::string& distinctId, const std::optional<std::string>& deviceId,
                    const std::optional<std::string>& sessionId, bool identified);
  void reset();
  void setOptOut(bool optedOut);
  // The current session, rotated when idle more than 1800 s or older than
  // 86400 s (never, with host-managed identity and a session present).
  std::string touchSession();
  // The session replay records under: the live session as it is (reading it
  // does not count as activity), else touchSession()'s.
  std::string replaySession();
  // Writes "state.json"; a failure is ignored.
  void saveState();

  // ---- items
  Json base(const std::string& type);
  void event(const std::string& name, const Json& props, const std::optional<Json>& set,
             const std::optional<Json>& setOnce);
  void enqueue(Json item, bool skipGuards);
  static std::string errorSignature(const Json& item);
  void decorateError(Json& item,
                     const std::optional<std::map<std::string, std::string>>& extraTags);
  void addBreadcrumb(Json crumb);
  // Publishes the identity snapshot through onSnapshot.
  void snapshot();
  void enqueueCrash(const Json& crash);
  // Queues one replay item (nothing while opted out), through beforeSend, and
  // flushes once flushAt items are queued.
  void enqueueReplay(Json item);

  // ---- uploads
  // Starts the flush timer and, when asked, the online monitor.
  void startTimers(bool reachability);
  // Starts an upload run unless one is running; `completion` runs when the
  // run ends (at once when offline, blocked or empty).
  void flush(Completion completion = {});
  void handle(const HTTPResult& result, const std::vector<std::string>& names,
              const std::map<std::string, int64_t>& dropped);
  void scheduleRetry(double delay);
  void finish();

  // ---- attribution
  bool handleOpenURL(const std::string& url, const std::optional<std::string>& referrer);
  // `token` replays the outcome of the token request: a token (possibly
  // none) or the request's error, thrown.
  void adServicesAttribution(const std::function<std::optional<std::string>()>& token);

  // ---- lifecycle
  void scheduleLaunchEvents(const std::string& version, const std::string& build);
  void appLaunched(const std::string& version, const std::string& build);
  void appBackground();

  // ---- fields the kit's parts use (on the queue only)
  State state;
  std::optional<Json> user;  // set through the facade
  std::map<std::string, std::string> tags;
  Json contexts = Json::object();
  std::vector<Json> breadcrumbs;  // the newest 100, oldest first
  std::function<void()> pendingLaunch;
  std::optional<std::string> lastLink;
  double lastLinkAt = 0;
  std::function<void(const std::string&)> onSnapshot;
  DiskQueue& diskQueue() { return queue_; }
  Reachability* reachability() { return reachability_.get(); }
  bool online() const { return online_; }
  bool sending() const { return sending_; }
  int64_t attempt() const { return attempt_; }
  int64_t batchLimit() const { return batchLimit_; }
  Timestamp blockedUntil() const { return blockedUntil_; }

  static constexpr std::size_t kMaxBreadcrumbs = 100;
  static constexpr std::size_t kSnapshotBreadcrumbs = 30;

 private:
  void debugLog(const std::string& line) const;
  void blockFor(double seconds);
  void armTimer();

  const Config config_;
  const std::string service_;
  const std::filesystem::path dir_;
  const std::function<Timestamp()> now_;
  const bool watchNetwork_;
  const int64_t ordinaryBatchBytes_;
  const int64_t replayBatchBytes_;
  Json ctx_;
  DiskQueue queue_;
  std::filesystem::path statePath_;

  bool online_ = true;
  bool sending_ = false;
  int64_t attempt_ = 0;
  int64_t batchLimit_ = 50;
  Timestamp blockedUntil_{std::numeric_limits<int64_t>::min()};
  std::vector<Completion> waiters_;
  bool retryScheduled_ = false;
  double tokens_ = 50.0;
  std::optional<Timestamp> tokensAt_;
  std::optional<std::string> lastErrorSig_;
  std::mt19937_64 random_{std::random_device{}()};

  // Torn down in reverse: the queue is joined first, then the monitor and the
  // sender, whose later answers the closed mailbox drops.
  std::shared_ptr<Sender> sender_;
  std::unique_ptr<Reachability> reachability_;
  std::shared_ptr<Mailbox> mailbox_;
  SerialQueue q_;
};

}  // namespace larkwell::telvar
