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

// The negated test also catches NaN, which has no defined result in the integer cast below. A wait
// of 0.25 gives 250 ms, a negative one 0, and 200,000 seconds is cut to 86,400,000 ms.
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
  // A one-shot task that arms its successor after its own flush, so ticks cannot pile up.
  q_.postAfter(interval, [this] {
    flush();
    armTimer();
  });
}

// Starts at most one upload and parks the completion in waiters_. finish() runs it when the queue
// is empty, the client is offline or blocked, or an upload ends in a retry or pause, so a
// completion does not prove delivery.
void Client::flush(Completion completion) {
  if (completion) waiters_.push_back(std::move(completion));
  for (;;) {
    // When the running upload ends, handle() calls flush() or finish(), so a completion parked
    // here still gets its turn.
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

    // Sizes and the envelope come from the files' bytes, which are the
    // items' compact JSON as the queue wrote them.
    const int64_t budget = replay ? replayBatchBytes_ : ordinaryBatchBytes_;
    int64_t total = 0;
    std::size_t taken = 0;
    for (const auto& entry : batch) {
      const auto size = static_cast<int64_t>(entry.text.size());
      // The first item passes whatever its size; otherwise one larger than the budget would hold
      // up the queue for good. With a budget of 4,000, items of 3,100 bytes go one at a time.
      if (taken > 0 && total + size > budget) break;
      total += size;
      ++taken;
    }
    batch.resize(taken);

    // The counters leave the queue with this envelope. Each way out except a delivery must put
    // them back, or the counts are lost.
    auto dropped = queue_.takeDropped();
    std::vector<std::string> names;
    names.reserve(batch.size());
    std::string envelope = "{";
    if (!dropped.empty()) envelope += "\"dropped\":" + Json(dropped).dump() + ",";
    envelope.reserve(envelope.size() + static_cast<std::size_t>(total) + batch.size() + 128);
    envelope += "\"items\":[";
    for (auto& entry : batch) {
      if (!names.empty()) envelope += ',';
      names.push_back(entry.name);
      envelope += entry.text;
    }
    envelope += "],\"sdk\":" + Json{{"name", kSdkName}, {"version", kSdkVersion}}.dump() +
                ",\"sent_at\":" + Json(Time::format(now_())).dump() + ",\"v\":1}";
    auto body = Gzip::compress(envelope);
    if (!body) {
      // The same bytes would fail again on the next pass, so the batch is given up and counted,
      // and the loop moves on.
      queue_.restoreDropped(dropped);
      queue_.remove(names);
      queue_.countDrop("invalid", static_cast<int64_t>(names.size()));
      continue;
    }

    // Set before sending, so that a flush() made before handle() runs returns at once. The batch's
    // files stay queued until the outcome is known.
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
  // Cleared first, because the flush() calls below would otherwise return without sending.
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
      // A batch of 100 leads to a limit of 50, and one of 3 to 1. The floor keeps a batch of 1
      // from giving a limit of 0. No outcome here raises the limit again.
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
      // Raised after Policy::decide(), which therefore saw the number of failures before this one.
      ++attempt_;
      blockFor(outcome.delay);
      scheduleRetry(outcome.delay);
      finish();
      return;
    case Outcome::Kind::pause:
      queue_.restoreDropped(dropped);
      // These two statuses cost the batch; a pause for another reason leaves it queued to be sent
      // later.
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
  blockedUntil_ = now_() + millisFor(seconds);
}

void Client::scheduleRetry(double delay) {
  if (retryScheduled_) return;
  retryScheduled_ = true;
  // The extra 50 ms puts the retry just past blockedUntil_; a flush() that came early would find
  // the block still standing and end.
  q_.postAfter(millisFor(delay) + std::chrono::milliseconds(50), [this] {
    retryScheduled_ = false;
    flush();
  });
}

void Client::finish() {
  // The list is emptied before the completions run, so one that calls flush() with a new
  // completion does not grow the vector being walked.
  auto waiting = std::exchange(waiters_, {});
  for (auto& completion : waiting) completion();
}

}  // namespace larkwell::telvar
