#pragma once
// The telemetry kit's transport: the sender that posts one compressed batch,
// the delivery policy that turns the server's answer into what the client does
// with the batch, and the online monitor that holds uploads while the computer
// has no route out.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "core/foundation/executors.h"
#include "core/foundation/http_client.h"
#include "core/foundation/timestamp.h"
#include "core/foundation/unique_fd.h"

namespace larkwell::telvar {

// The answer to one upload: no status when no HTTP answer came (connection,
// TLS, time limit, cancellation); the raw "Retry-After" value when there was one.
struct HTTPResult {
  std::optional<int64_t> status;
  std::optional<std::string> retryAfter;
  bool operator==(const HTTPResult&) const = default;
};

// Sends one compressed batch. The completion runs exactly once per call, on a
// thread of the sender's own, never the caller's; a sender destroyed with a
// batch not yet begun drops it uncalled.
class Sender {
 public:
  virtual ~Sender() = default;
  virtual void send(std::string body, std::function<void(HTTPResult)> completion) = 0;
};

// Posts batches to <host>/v1/batch through HttpClient (TLS verified, no
// redirect, no cookie, https only or http on loopback): "Authorization:
// Bearer <key>", "Content-Type: application/json", "Content-Encoding: gzip".
// Idle limit 30 s, request limit 60 s. One request at a time on its own
// thread; destroying the sender cancels a request in flight (its completion
// then reports no status) and joins the thread.
class HttpSender final : public Sender {
 public:
  HttpSender(const std::string& host, std::string key);
  ~HttpSender() override;

  void send(std::string body, std::function<void(HTTPResult)> completion) override;

  // The host address with "v1/batch" appended to its path.
  static std::string endpoint(const std::string& host);
  const std::string& url() const { return url_; }

 private:
  const std::string url_;
  const std::string key_;
  const HttpClient http_;
  std::atomic<bool> cancel_{false};
  SerialQueue worker_;  // last: joined before the rest goes
};

// What the client does with a sent batch.
struct Outcome {
  enum class Kind { drop, retry, pause, delivered, split };
  Kind kind = Kind::delivered;
  std::string reason;  // drop: counted once per item of the batch
  double delay = 0;    // retry and pause: seconds

  static Outcome drop(std::string reason) { return {Kind::drop, std::move(reason), 0}; }
  static Outcome retry(double delay) { return {Kind::retry, "", delay}; }
  static Outcome pause(double delay) { return {Kind::pause, "", delay}; }
  static Outcome delivered() { return {Kind::delivered, "", 0}; }
  static Outcome split() { return {Kind::split, "", 0}; }
  bool operator==(const Outcome&) const = default;
  // "delivered", "drop(rejected)", "retry(1.5)", for log lines.
  std::string describe() const;
};

namespace Policy {
// 2xx delivered; 401/403 pause an hour; 408, 5xx and no answer retry with
// backoff; 413 splits (drops "too_large" at one item); 429 pauses as
// "Retry-After" says; anything else drops "rejected".
Outcome decide(const HTTPResult& result, int64_t items, int64_t attempt, Timestamp now);
// min(2^attempt, 30) seconds (attempt clamped to 0...10) with ±25 % jitter,
// within 0.5...30 s. `draw` is uniform over 0...2^53 inclusive.
double backoff(int64_t attempt);
double backoff(int64_t attempt, uint64_t draw);
// The wait a "Retry-After" value asks for: seconds, or an HTTP date's distance
// from `now`; 60 when absent, blank or unreadable; never below 0.
double retryAfter(const std::optional<std::string>& value, Timestamp now);
}  // namespace Policy

// Follows the computer's network: online while the kernel's routing table
// (netlink) holds a default route. Starts online; each change is handled on
// the client's queue, reached through `post`, and reported through onChange.
// Owns its watcher thread, stopped and joined when destroyed; the owner makes
// sure no task it posted runs after that.
class Reachability {
 public:
  // `watch` false makes no watcher: only pathUpdate changes the state (tests).
  explicit Reachability(std::function<void(Task)> post, bool watch = true);
  ~Reachability();
  Reachability(const Reachability&) = delete;
  Reachability& operator=(const Reachability&) = delete;

  // Read and set on the queue only.
  bool online = true;
  std::function<void(bool)> onChange;

  // A route check's result, handled on the queue: a change of `online` is
  // stored and reported; an unchanged value calls nothing.
  void pathUpdate(bool usable);

 private:
  void watch();

  const std::function<void(Task)> post_;
  UniqueFd wakeRead_;
  UniqueFd wakeWrite_;
  std::thread thread_;
};

// Whether the kernel's main routing table holds a default route (IPv4 or
// IPv6); false when netlink cannot be asked.
bool hasDefaultRoute();

}  // namespace larkwell::telvar
