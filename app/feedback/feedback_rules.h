#pragma once
// What the Send Feedback window decides without a display: a fresh draft,
// which request or waiting report the form takes over, the rules for attaching
// files (the size limit, replacing a file of the same name, the MIME type by
// the name's extension, a size that cannot be read), the texts of each row and
// of the footer, and which send outcomes reset the form.

#include <QString>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/contract/feedback.h"
#include "core/contract/feedback_review.h"

namespace larkwell::FeedbackRules {

// The largest file that may be attached; a file of exactly this size is.
inline constexpr int64_t kMaxFileBytes = 10'485'760;

inline const QString kTitle = QStringLiteral("Send Feedback");
inline const QString kSubtitle = QStringLiteral("Goes straight to the people who build Larkwell.");
inline const QString kWaitingCaption = QStringLiteral("From your agent, waiting for your Send");
inline const QString kPlaceholder =
    QStringLiteral("What happened, what you expected, what you did before.");
inline const QString kEmailPrompt = QStringLiteral("Email for a reply (optional)");
inline const QString kReviewSwitch = QStringLiteral("Ask me before my agent sends reports");
inline const QString kPreviewHeader = QStringLiteral("Exactly what is sent");

// A draft with a new "fbk_" identifier, made now: a bug report by the user
// with diagnostics and nothing else.
FeedbackDraft freshDraft(Timestamp now);

QString kindLabel(FeedbackKind kind);
// The diagnostics note, or the screenshot hint when the agent asked for one.
QString filesFooter(bool wantsScreenshot);
// Send needs a message with more than white space and line breaks.
bool canSend(const std::string& message, bool sending);
// Sent, duplicate and queued are done: the form starts afresh.
bool resetsForm(FeedbackOutcome outcome);

// Which draft the form takes when a request may be waiting: a requested
// draft always (replacing what was typed); else the first report waiting for
// the user's Send, but only into an empty message.
enum class Take { none, request, waiting };
Take take(const std::optional<FeedbackDraft>& request, const FeedbackQueueState& queue,
          const FeedbackDraft& current);

// ---- Attaching files ----

// The file's size, without opening it; none when it cannot be read (a
// missing file, or anything that is not a regular file, such as a FIFO).
std::optional<int64_t> fileSize(const std::filesystem::path& path);
// The MIME type the name's extension stands for; "application/octet-stream"
// when it stands for none.
std::string mimeType(const std::string& fileName);
// Attaches the file at `path`, replacing an attached file of the same name,
// with its size or 0 when that is unknown. A file over the limit is not
// attached: the answer is the error to show ("big.mov is larger than 10 MB.").
std::optional<QString> attach(std::vector<FeedbackFile>& files, const std::filesystem::path& path,
                              std::optional<int64_t> size, const std::string& mime);
// Removes every attached file of that name.
void remove(std::vector<FeedbackFile>& files, const std::string& name);
// The folder a file is attached from, with the home folder written "~".
QString folderShown(const FeedbackFile& file, const std::optional<std::filesystem::path>& home);
// A byte count in SI units ("512 bytes", "10.5 MB").
QString sizeText(int64_t bytes);

// The preview's payload as the window shows it. The diagnostics travel as JSON
// text inside the report, which the payload writes as one string with every
// quote escaped; they are shown as the indented document that string holds.
// Everything else, and a payload that does not read as expected, shows as
// it stands.
QString payloadShown(const std::string& payloadJson);

}  // namespace larkwell::FeedbackRules
