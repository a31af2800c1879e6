// The user's side of feedback: preview of what a report would send, submit,
// dismiss of a waiting report, and the queue counts.

#include <fmt/format.h>

#include "core/service/core_service.h"
#include "core/store/docs.h"
#include "core/store/kv_keys.h"

namespace larkwell {

namespace {}  // namespace

// Reads the list, erases each draft with this id and stores the rest in one write transaction, so
// a draft added meanwhile is not lost. The event follows the transaction, so listeners that read
// the queue again see the new list; it is sent even if no draft matched or the write failed.
void FeedbackArea::removeAwaiting(const std::string& id) {
  try {
    db_.write([&](WriteTx& tx) {
      auto waiting = Docs::getValue<std::vector<FeedbackDraft>>(tx, KvKeys::feedbackAwaiting)
                         .value_or(std::vector<FeedbackDraft>{});
      std::erase_if(waiting, [&](const FeedbackDraft& d) { return d.id == id; });
      Docs::setValue(tx, waiting, KvKeys::feedbackAwaiting);
    });
  } catch (const std::exception&) {
    // Nothing is removed; submit and dismiss go on as if it had been.
  }
  events_.emit(CoreEventKind::feedbackChanged, {id}, clock_.now());
}

FeedbackPreview CoreService::feedbackPreview(const FeedbackPreviewParams& params) {
  return boundary([&] {
    // With false the files are not opened and placeholders stand for their contents, so a preview
    // works even when a file is gone.
    const FeedbackUpload upload = buildUpload(params.draft, false);
    FeedbackPreview preview;
    preview.payloadJson = JSONCoding::dumpPretty(JSONCoding::toJson(upload));
    preview.attachments = params.draft.files;
    // Adds the recorded file sizes to the bytes of the JSON text: files of 100 and 2048 bytes add
    // 2148. The JSON counted here holds the placeholders, not the Base64 text.
    preview.totalBytes = static_cast<int64_t>(preview.payloadJson.size());
    for (const FeedbackFile& f : preview.attachments) preview.totalBytes += f.bytes;
    return preview;
  });
}

FeedbackResult CoreService::feedbackSubmit(const FeedbackSubmitParams& params, Actor actor) {
  const FeedbackDraft& draft = params.draft;
  // Must come before the removal: blank or overlong text throws here, and the draft then keeps
  // waiting.
  requireText(draft.message, "message", FeedbackArea::kFeedbackMessageMax);
  feedback_.removeAwaiting(draft.id);
  // An agent's draft was already logged when sendFeedback made it wait; a second entry would count
  // twice toward the limits.
  if (draft.origin == FeedbackOrigin::user)
    appendLog({clock_.now(), FeedbackOrigin::user, dedupeKey(draft.kind, draft.message)});

  FeedbackResult result;
  try {
    // Reading the attachments can throw, for example when a file was deleted since. The draft has
    // already left the wait list, so the failure is returned as a cancelled result with its
    // reason.
    result = deliver(buildUpload(draft, true), actor);
  } catch (const CoreError& e) {
    result = {FeedbackOutcome::cancelled, std::nullopt, e.message()};
  } catch (const std::exception& e) {
    result = {FeedbackOutcome::cancelled, std::nullopt, e.what()};
  }

  if (const auto analytics = growth_.current().analytics) {
    analytics->capture(AnalyticsEvent::feedbackSent,
                       {{"kind", wireString(draft.kind)},
                        {"origin", draft.origin == FeedbackOrigin::user ? "user" : "agent"},
                        {"outcome", wireString(result.outcome)},
                        {"with_diagnostics", draft.includeDiagnostics},
                        {"with_attachments", !draft.files.empty()}});
  }
  return result;
}

// Leaves the log alone, so the same text still counts as a duplicate afterwards. An unknown id
// gets the same answer.
FeedbackResult CoreService::feedbackDismiss(const FeedbackDismissParams& params) {
  feedback_.removeAwaiting(params.id);
  return {FeedbackOutcome::cancelled, std::nullopt, "Report cancelled."};
}

int64_t FeedbackArea::outboxCount() {
  try {
    return static_cast<int64_t>(db_.read([](const ReadTx& tx) {
                                     return Docs::getValue<std::vector<FeedbackUpload>>(
                                                tx, KvKeys::feedbackOutbox)
                                         .value_or(std::vector<FeedbackUpload>{});
                                   })
                                    .size());
  } catch (const std::exception&) {
    return 0;
  }
}

FeedbackQueueState CoreService::feedbackQueue() {
  FeedbackQueueState state;
  try {
    state.awaitingUser = db_.read([](const ReadTx& tx) {
      return Docs::getValue<std::vector<FeedbackDraft>>(tx, KvKeys::feedbackAwaiting)
          .value_or(std::vector<FeedbackDraft>{});
    });
  } catch (const std::exception&) {
    // An unreadable wait list shows as empty.
  }
  state.queuedOffline = feedback_.outboxCount();
  const std::vector<FeedbackLogEntry> log = feedbackLog();
  const Timestamp hourAgo = clock_.now() - std::chrono::hours(1);
  // Strictly younger than an hour: an entry exactly one hour old is not counted.
  for (const FeedbackLogEntry& e : log)
    if (e.at > hourAgo) ++state.sentLastHour;
  // Takes the length of the log without checking ages here.
  state.sentLastDay = static_cast<int64_t>(log.size());
  return state;
}

}  // namespace larkwell
