#pragma once
// The feedback area of the service: reports checked and built, delivered to
// the product server or kept in the offline outbox, the sent log that limits
// and deduplicates them, and the drafts that wait for the user's review.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/service/service_area.h"
#include "core/service/service_contract.h"

namespace larkwell {

// One entry of the sent log ("feedback.log").
struct FeedbackLogEntry {
  Timestamp at;
  FeedbackOrigin origin = FeedbackOrigin::user;
  std::string dedupeKey;
  LW_RECORD(FeedbackLogEntry, at, origin, dedupeKey);
};

class FeedbackArea final : public ServiceArea {
 public:
  FeedbackArea(ServiceShared& shared, CoreService& service);
  ~FeedbackArea();

  static constexpr int64_t kFeedbackPerHour = 10;
  static constexpr int64_t kFeedbackPerDay = 15;
  static constexpr size_t kFeedbackMessageMax = 5000;
  static constexpr int64_t kFeedbackFileMaxBytes = 10 * 1024 * 1024;
  // The 32 hex digits that identify a report for duplicate detection: the same
  // for messages that differ only in letter case or white space.
  static std::string dedupeKey(FeedbackKind kind, std::string_view message);
  // Describes one file to attach without reading it; invalidParams when it is
  // missing, not a regular file or larger than 10 MB.
  FeedbackFile feedbackFile(const std::string& path);
  // The upload of a draft; with `includeBytes` false each file is a
  // placeholder and no file is opened.
  FeedbackUpload buildUpload(const FeedbackDraft& draft, bool includeBytes);
  static constexpr size_t kFeedbackOutboxMax = 50;
  // Posts one upload to the product server; a failure other than a rate limit
  // keeps it in the offline outbox. Never fails.
  FeedbackResult deliver(const FeedbackUpload& upload, Actor actor);
  // Adds an upload to the offline outbox (the newest 50 are kept).
  void enqueue(const FeedbackUpload& upload);
  // Sends the offline outbox again, oldest first; uploads added meanwhile are
  // kept. Never fails.
  void flushFeedbackOutbox();
  // Captures "feedback_sent" for a finished "sendFeedback"; returns the result.
  FeedbackResult record(const FeedbackResult& result, const SendFeedbackParams& params,
                        FeedbackOrigin origin);
  // Appends to the sent log and drops entries older than 24 hours.
  void appendLog(const FeedbackLogEntry& entry);
  // The sent log in stored order; empty when it cannot be read.
  std::vector<FeedbackLogEntry> feedbackLog();

  // ---- Used by the service's own operations only ----

  // The number of uploads in the offline outbox; 0 when unreadable.
  int64_t outboxCount();
  // Takes every draft with the identifier off the wait list and announces it;
  // never fails.
  void removeAwaiting(const std::string& id);
  // A stored list read for a change; a value that no longer decodes is set
  // aside under another key and the list starts empty.
  template <class T>
  std::vector<T> readStoredList(WriteTx& tx, std::string_view key);
};

}  // namespace larkwell
