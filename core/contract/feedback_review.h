#pragma once
// The user's review of feedback reports: "feedback.preview" shows what one report
// would send, "feedback.submit" sends it, "feedback.dismiss" drops a waiting one,
// and "feedback.queue" counts what waits, sits in the outbox or went out lately.
// Every field is required and always written.

#include <cstdint>
#include <string>
#include <vector>

#include "core/contract/feedback.h"
#include "core/foundation/json.h"

namespace larkwell {

struct FeedbackPreviewParams {
  FeedbackDraft draft{};
  LW_RECORD(FeedbackPreviewParams, draft);
};

// The draft need not be one that waits for review.
struct FeedbackSubmitParams {
  FeedbackDraft draft{};
  LW_RECORD(FeedbackSubmitParams, draft);
};

struct FeedbackDismissParams {
  std::string id{};
  LW_RECORD(FeedbackDismissParams, id);
};

struct FeedbackQueueParams {
  LW_EMPTY_RECORD(FeedbackQueueParams);
};

struct FeedbackPreview {
  // The upload as indented JSON with sorted keys, file contents replaced by
  // placeholders.
  std::string payloadJson{};
  std::vector<FeedbackFile> attachments{};  // the draft's files, as it lists them
  int64_t totalBytes = 0;                   // UTF-8 bytes of payloadJson plus the file sizes
  LW_RECORD_KEYS(FeedbackPreview, LW_KEY(payloadJson, "payload_json"),
                 LW_KEY(attachments, "attachments"), LW_KEY(totalBytes, "total_bytes"));
};

struct FeedbackQueueState {
  std::vector<FeedbackDraft> awaitingUser{};  // oldest first
  int64_t queuedOffline = 0;
  int64_t sentLastHour = 0;
  int64_t sentLastDay = 0;
  LW_RECORD_KEYS(FeedbackQueueState, LW_KEY(awaitingUser, "awaiting_user"),
                 LW_KEY(queuedOffline, "queued_offline"), LW_KEY(sentLastHour, "sent_last_hour"),
                 LW_KEY(sentLastDay, "sent_last_day"));
};

}  // namespace larkwell
