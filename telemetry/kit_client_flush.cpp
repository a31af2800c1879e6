// The client's uploads: the flush timer, the online monitor, batch choice,
// the envelope, and what each delivery outcome does to the queue.

#include <fmt/format.h>

#include "telemetry/kit_client.h"
#include "telemetry/kit_internal.h"
#include "telemetry/kit_utilities.h"

namespace larkwell::telvar {

namespace {

// A server may ask for any wait; one run of the program holds uploads for at
// most a day, and the time arithmetic stays in range.
constexpr double kLongestBlock = 86400;

std::chrono::milliseconds millisFor(double seconds) {
  if (!(seconds > 0)) return std::chrono::milliseconds(0);
  return std::chrono::milliseconds(static_cast<int64_t>(std::min(seconds, kLongestBlock) * 1000.0));
}

}  // namespace

void Client::startTimers(bool reachability) {
  armTimer();
  if (reachability) {
    reachability_ = std::make_unique<Reachability>(
        [mailbox = mailbox_](Task task) { mailbox->post(std::move(task)); }, watchNetwork_);
    reachability_->onChange = [this](bool usable) {
      online_ = usable;
      if (usable) flush();
    };
  }
}

void Client::armTimer() {
  // A tenth of a second at least, so a zero setting cannot spin the queue.
  const auto interval = std::max(millisFor(config_.flushInterval), std::chrono::milliseconds(100));
  q_.postAfter(interval, [this] {
    flush();
    armTimer();
  });
}

void Client::flush(Completion completion) {
  if (completion) waiters_.push_back(std::move(completion));
  for (;;) {
    if (sending_) return;
    if (!online_ || now_() < blockedUntil_ || queue_.names().empty()) {
      finish();
      return;
    }
    const bool replay = DiskQueue::isReplayName(queue_.names().front());
    auto batch = queue_.peek(batchLimit_, [replay](const std::string& name) {
      return DiskQueue::isReplayName(name) == replay;
    });
    if (batch.empty()) continue;  // every file read was bad and is gone; look again

    const int64_t budget = replay ? kReplayBatchBytes : kOrdinaryBatchBytes;
    int64_t total = 0;
    std::size_t taken = 0;
    for (const auto& entry : batch) {
      const auto text = compactJson(entry.item);
      const int64_t size = text ? static_cast<int64_t>(text->size()) : 0;
      if (taken > 0 && total + size > budget) break;
      total += size;
      ++taken;
    }
    batch.resize(taken);

    auto dropped = queue_.takeDropped();
    std::vector<std::string> names;
    names.reserve(batch.size());
    Json items = Json::array();
    for (auto& entry : batch) {
      names.push_back(entry.name);
      items.push_back(std::move(entry.item));
    }
    Json envelope{{"v", 1},
                  {"sdk", {{"name", kSdkName}, {"version", kSdkVersion}}},
                  {"sent_at", Time::format(now_())},
                  {"items", std::move(items)}};
    if (!dropped.empty()) envelope["dropped"] = dropped;
    std::optional<std::string> body;
    if (const auto text = compactJson(envelope)) body = Gzip::compress(*text);
    if (!body) {
      queue_.restoreDropped(dropped);
      queue_.remove(names);
      queue_.countDrop("invalid", static_cast<int64_t>(names.size()));
      continue;
    }

    sending_ = true;
    sender_->send(std::move(*body), [this, mailbox = mailbox_, names = std::move(names),
                                     dropped = std::move(dropped)](HTTPResult result) {
      mailbox->post(
          [this, result = std::move(result), names, dropped] { handle(result, names, dropped); });
    });
    return;
  }
}

void Client::handle(const HTTPResult& result, const std::vector<std::string>& names,
                    const std::map<std::string, int64_t>& dropped) {
  sending_ = false;
  const auto n = static_cast<int64_t>(names.size());
  const Outcome outcome = Policy::decide(result, n, attempt_, now_());
  debugLog(fmt::format("batch of {}: status {} -> {}", n,
                       result.status ? std::to_string(*result.status) : "network error",
                       outcome.describe()));
  switch (outcome.kind) {
    case Outcome::Kind::delivered:
      queue_.remove(names);
      attempt_ = 0;
      flush();
      return;
    case Outcome::Kind::split:
      queue_.restoreDropped(dropped);
      batchLimit_ = n < 3 ? 1 : n / 2;
      flush();
      return;
    case Outcome::Kind::drop:
      queue_.restoreDropped(dropped);
      queue_.remove(names);
      queue_.countDrop(outcome.reason, n);
      flush();
      return;
    case Outcome::Kind::retry:
      queue_.restoreDropped(dropped);
      ++attempt_;
      blockFor(outcome.delay);
      scheduleRetry(outcome.delay);
      finish();
      return;
    case Outcome::Kind::pause:
      queue_.restoreDropped(dropped);
      if (result.status == 401 || result.status == 403) {
        queue_.remove(names);
        queue_.countDrop("unauthorized", n);
      }
      blockFor(outcome.delay);
      scheduleRetry(outcome.delay);
      finish();
      return;
  }
}

void Client::blockFor(double seconds) {
  blockedUntil_ = now_().plusMillis(millisFor(seconds).count());
}

void Client::scheduleRetry(double delay) {
  if (retryScheduled_) return;
  retryScheduled_ = true;
  q_.postAfter(millisFor(delay) + std::chrono::milliseconds(50), [this] {
    retryScheduled_ = false;
    flush();
  });
}

void Client::finish() {
  auto waiting = std::exchange(waiters_, {});
  for (auto& completion : waiting) completion();
}

}  // namespace larkwell::telvar
