#pragma once
// A feedback report from the moment it enters the system until the product's
// server answers: the "sendFeedback" parameters, the draft kept for the user's
// review, its files, the upload posted to the server (also the element of the
// offline outbox), the server's answer, and the result every feedback operation
// returns. Parameters and drafts use snake-case keys; files, attachments, uploads
// and results use the field names.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/foundation/json.h"

namespace larkwell {

LW_ENUM(FeedbackKind, bug, idea, question, praise);

// Who wrote a report: the agent when the acting party of the call that created it
// is the agent, the user for every other party.
LW_ENUM(FeedbackOrigin, agent, user);

struct SendFeedbackParams {
  FeedbackKind kind = FeedbackKind::bug;
  std::string message{};
  std::optional<std::string> contactEmail{};
  std::optional<bool> includeDiagnostics{};               // the intake reads absent as true
  std::optional<std::vector<std::string>> attachments{};  // file paths; "~" is the home folder
  std::optional<bool> screenshot{};                       // the intake reads absent as false
  LW_RECORD_KEYS(SendFeedbackParams, LW_KEY(kind, "kind"), LW_KEY(message, "message"),
                 LW_KEY(contactEmail, "contact_email"),
                 LW_KEY(includeDiagnostics, "include_diagnostics"),
                 LW_KEY(attachments, "attachments"), LW_KEY(screenshot, "screenshot"));
  LW_FIELD_NOTES(
      LW_NOTE(kind, "bug, idea, question or praise."),
      LW_NOTE(message, "The feedback in the user's words; not empty."),
      LW_NOTE(contactEmail, "An address at which the user agrees to be answered."),
      LW_NOTE(includeDiagnostics, "Attach diagnostics; true when absent."),
      LW_NOTE(attachments,
              "Paths of files on this computer to attach (a leading \"~\" is the home folder); the "
              "report then waits for the user to press Send in the app."),
      LW_NOTE(
          screenshot,
          "true adds a screenshot; the report then waits for the user to press Send in the app."));
};

// One attached file, described and not read.
struct FeedbackFile {
  std::string name{};                 // the last path component
  std::optional<std::string> path{};  // with "~" expanded; without one it cannot be uploaded
  std::string mime{};                 // "application/octet-stream" when none is known
  int64_t bytes = 0;                  // the size when it was attached
  LW_RECORD(FeedbackFile, name, path, mime, bytes);
};

// One report before upload.
struct FeedbackDraft {
  std::string id{};  // "fbk_" + 20 hex from the intake
  FeedbackKind kind = FeedbackKind::bug;
  FeedbackOrigin origin = FeedbackOrigin::user;
  std::string message{};
  std::optional<std::string> contactEmail{};
  bool includeDiagnostics = false;
  std::vector<FeedbackFile> files{};
  bool wantsScreenshot = false;
  // Set by the application for a report about one post or account; they stay
  // with the draft and are not uploaded.
  std::optional<std::string> relatedPostId{};
  std::optional<std::string> relatedAccountId{};
  Timestamp createdAt{};
  LW_RECORD_KEYS(FeedbackDraft, LW_KEY(id, "id"), LW_KEY(kind, "kind"), LW_KEY(origin, "origin"),
                 LW_KEY(message, "message"), LW_KEY(contactEmail, "contact_email"),
                 LW_KEY(includeDiagnostics, "include_diagnostics"), LW_KEY(files, "files"),
                 LW_KEY(wantsScreenshot, "wants_screenshot"),
                 LW_KEY(relatedPostId, "related_post_id"),
                 LW_KEY(relatedAccountId, "related_account_id"), LW_KEY(createdAt, "created_at"));
};

// One file inside an upload.
struct FeedbackAttachment {
  std::string name{};
  std::string mime{};
  // The whole contents in standard Base64 without line breaks; a placeholder in
  // the upload a preview shows.
  std::string base64{};
  LW_RECORD(FeedbackAttachment, name, mime, base64);
};

// One report as the product's server receives it at "/v1/feedback"; also the
// element of the offline outbox ("feedback.outbox").
struct FeedbackUpload {
  std::string installId{};
  FeedbackKind kind = FeedbackKind::bug;
  FeedbackOrigin origin = FeedbackOrigin::user;
  std::string message{};
  std::optional<std::string> contactEmail{};
  // The redacted diagnostics bundle as JSON text (a string, not a nested object).
  std::optional<std::string> diagnostics{};
  std::optional<std::vector<FeedbackAttachment>> attachments{};  // left out when there are none
  std::string dedupeKey{};
  std::string appVersion{};
  Timestamp createdAt{};  // the draft's creation time
  LW_RECORD(FeedbackUpload, installId, kind, origin, message, contactEmail, diagnostics,
            attachments, dedupeKey, appVersion, createdAt);
};

LW_ENUM(FeedbackUploadOutcome, sent, duplicate, rateLimited);

// The server's answer to one upload.
struct FeedbackUploadResponse {
  FeedbackUploadOutcome outcome = FeedbackUploadOutcome::sent;
  std::optional<std::string> reference{};
  LW_RECORD(FeedbackUploadResponse, outcome, reference);
};

// sent: the server accepted it; duplicate: not sent again (already sent today, or
// the server holds it); queued: waits in the offline outbox; awaiting_user: waits
// for the user's review; cancelled: will not be sent; rate_limited: refused by the
// agent's limits or by the server.
LW_ENUM(FeedbackOutcome, sent, duplicate, queued, awaitingUser, cancelled, rateLimited);

// The result of every feedback operation.
struct FeedbackResult {
  FeedbackOutcome outcome = FeedbackOutcome::sent;
  std::optional<std::string> reference{};  // when the server answered sent or duplicate
  std::string message{};                   // what happened and what comes next
  LW_RECORD(FeedbackResult, outcome, reference, message);
};

}  // namespace larkwell
