/*
 * Holds the decisions and display texts behind a feedback form as free functions that keep no form
 * state of their own; callers pass in the draft, file list or queue and act on the result. A
 * picked file's path can go through fileSize and mimeType, whose results attach takes when it adds
 * the entry to the caller's list. folderShown, sizeText and payloadShown then turn stored values
 * into text for display.
 */
#include "app/feedback/feedback_rules.h"

#include <QLocale>
#include <QMimeDatabase>

#include <algorithm>
#include <system_error>

#include "core/foundation/ids.h"
#include "core/foundation/json.h"

namespace larkwell::FeedbackRules {

namespace fs = std::filesystem;

FeedbackDraft freshDraft(Timestamp now) {
  FeedbackDraft draft;
  draft.id = Ids::make("fbk");
  draft.kind = FeedbackKind::bug;
  draft.origin = FeedbackOrigin::user;
  draft.includeDiagnostics = true;
  draft.createdAt = now;
  return draft;
}

QString kindLabel(FeedbackKind kind) {
  switch (kind) {
    case FeedbackKind::bug:
      return QStringLiteral("Bug");
    case FeedbackKind::idea:
      return QStringLiteral("Idea");
    case FeedbackKind::question:
      return QStringLiteral("Question");
    case FeedbackKind::praise:
      return QStringLiteral("Praise");
  }
  // Reached only by a value outside the enumerators; with no default case, compilers can warn when
  // a new kind lacks a label.
  return {};
}

QString filesFooter(bool wantsScreenshot) {
  if (wantsScreenshot) {
    return QStringLiteral(
        "Your agent asked for a screenshot: press Print Screen, then drop the file here.");
  }
  return QStringLiteral(
      "Diagnostics hold versions, states and error codes. Never post text, handles, cookies, "
      "tokens or your files' locations.");
}

bool canSend(const std::string& message, bool sending) {
  if (sending) return false;
  // Trimming makes a message of only spaces or line breaks count as empty.
  return !QString::fromStdString(message).trimmed().isEmpty();
}

bool resetsForm(FeedbackOutcome outcome) {
  return outcome == FeedbackOutcome::sent || outcome == FeedbackOutcome::duplicate ||
         outcome == FeedbackOutcome::queued;
}

// An explicit request wins even over text already typed. Waiting queue items are offered only
// while the message is empty; here a single space counts as text, unlike in canSend.
Take take(const std::optional<FeedbackDraft>& request, const FeedbackQueueState& queue,
          const FeedbackDraft& current) {
  if (request) return Take::request;
  if (!queue.awaitingUser.empty() && current.message.empty()) return Take::waiting;
  return Take::none;
}

std::optional<int64_t> fileSize(const fs::path& path) {
  std::error_code ec;
  // file_size reads the size only of a regular file (links followed) and
  // never opens it, so a FIFO or device cannot block here.
  const uintmax_t size = fs::file_size(path, ec);
  // The error_code overload reports failure without throwing, so a missing path gives nullopt.
  if (ec) return std::nullopt;
  return static_cast<int64_t>(size);
}

std::string mimeType(const std::string& fileName) {
  static const QMimeDatabase database;
  // MatchExtension judges by the name alone, so the file's content is never read.
  const QMimeType type =
      database.mimeTypeForFile(QString::fromStdString(fileName), QMimeDatabase::MatchExtension);
  if (!type.isValid() || type.isDefault()) return "application/octet-stream";
  return type.name().toStdString();
}

std::optional<QString> attach(std::vector<FeedbackFile>& files, const fs::path& path,
                              std::optional<int64_t> size, const std::string& mime) {
  const std::string name = path.filename().string();
  // This check comes before the removal, so a refused file leaves an earlier attachment of the
  // same name in place. An unknown size skips the check and is stored as 0.
  if (size && *size > kMaxFileBytes)
    return QString::fromStdString(name) + QStringLiteral(" is larger than 10 MB.");
  // Names stay unique in the list: a second "log.txt", even from another folder, replaces the
  // first and moves to the end.
  remove(files, name);
  FeedbackFile file;
  file.name = name;
  file.path = path.string();
  file.mime = mime;
  file.bytes = size.value_or(0);
  files.push_back(std::move(file));
  return std::nullopt;
}

void remove(std::vector<FeedbackFile>& files, const std::string& name) {
  std::erase_if(files, [&](const FeedbackFile& f) { return f.name == name; });
}

QString folderShown(const FeedbackFile& file, const std::optional<fs::path>& home) {
  if (!file.path) return {};
  const fs::path folder = fs::path(*file.path).parent_path();
  if (home && !home->empty()) {
    // Comparing whole path components avoids false prefix matches: with home /home/a, folder
    // /home/ab gives "../ab" and is shown in full, while /home/a/docs becomes "~/docs". The
    // comparison is purely lexical, so links are not resolved.
    const fs::path relative = folder.lexically_relative(*home);
    if (!relative.empty() && *relative.begin() != "..") {
      if (relative == ".") return QStringLiteral("~");
      return QStringLiteral("~/") + QString::fromStdString(relative.string());
    }
  }
  return QString::fromStdString(folder.string());
}

QString sizeText(int64_t bytes) {
  // SI units step by 1000, so 1500000 bytes reads as 1.5 MB, with the decimal sign of the default
  // locale.
  return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

QString payloadShown(const std::string& payloadJson) {
  try {
    Json payload = JSONCoding::parse(payloadJson);
    if (payload.is_object()) {
      // Diagnostics arrive as JSON encoded inside a string; parsing it in place lets the pretty
      // print show nested fields instead of escaped quotes. If either parse throws, the untouched
      // input is returned.
      const auto diagnostics = payload.find("diagnostics");
      if (diagnostics != payload.end() && diagnostics->is_string()) {
        *diagnostics = JSONCoding::parse(diagnostics->get<std::string>());
        return QString::fromStdString(JSONCoding::dumpPretty(payload));
      }
    }
  } catch (const std::exception&) {
    // Shown as the service wrote it.
  }
  return QString::fromStdString(payloadJson);
}

}  // namespace larkwell::FeedbackRules
