// The intake of feedback reports ("sendFeedback") and the pieces the other
// feedback operations share: the duplicate key, the description of an attached
// file and the building of an upload from a draft.

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <stdexcept>

#include <fmt/format.h>

#include "core/foundation/ids.h"
#include "core/foundation/unicode.h"
#include "core/foundation/unique_fd.h"
#include "core/service/core_service.h"
#include "core/store/docs.h"
#include "core/store/kv_keys.h"

namespace larkwell {

FeedbackArea::FeedbackArea(ServiceShared& shared, CoreService& service)
    : ServiceArea(shared, service) {}

FeedbackArea::~FeedbackArea() = default;

namespace fs = std::filesystem;

namespace {

// Sent as the install identifier when the settings hold none.
constexpr std::string_view kUnknownInstall = "unknown_install";
constexpr std::string_view kDefaultMime = "application/octet-stream";

// The MIME types of the files people attach to reports, by lower-case extension.
constexpr std::pair<std::string_view, std::string_view> kMimeTypes[] = {
    {"avi", "video/x-msvideo"},   {"bmp", "image/bmp"},         {"csv", "text/csv"},
    {"gif", "image/gif"},         {"gz", "application/gzip"},   {"heic", "image/heic"},
    {"htm", "text/html"},         {"html", "text/html"},        {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"},        {"json", "application/json"}, {"log", "text/plain"},
    {"m4v", "video/x-m4v"},       {"md", "text/markdown"},      {"mkv", "video/x-matroska"},
    {"mov", "video/quicktime"},   {"mp3", "audio/mpeg"},        {"mp4", "video/mp4"},
    {"pdf", "application/pdf"},   {"png", "image/png"},         {"svg", "image/svg+xml"},
    {"tar", "application/x-tar"}, {"tif", "image/tiff"},        {"tiff", "image/tiff"},
    {"txt", "text/plain"},        {"wav", "audio/wav"},         {"webm", "video/webm"},
    {"webp", "image/webp"},       {"xml", "application/xml"},   {"yaml", "application/yaml"},
    {"yml", "application/yaml"},  {"zip", "application/zip"},
};

// Judges by the last extension only, never by the contents: "notes.TXT" gives text/plain, and
// "a.tar.gz" is looked up as "gz".
std::string mimeType(const fs::path& path) {
  std::string ext = path.extension().string();
  // The extension includes its dot, so fewer than two characters means there is none, or only a
  // dot.
  if (ext.size() < 2) return std::string(kDefaultMime);
  ext.erase(0, 1);
  // The parameter is unsigned because tolower is undefined for negative values, which bytes of a
  // non-ASCII name could otherwise be.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [known, mime] : kMimeTypes)
    if (known == ext) return std::string(mime);
  return std::string(kDefaultMime);
}

// The text split at every run of white space, the pieces joined with one space.
std::string collapseWhiteSpace(std::string_view text) {
  std::string out;
  // A space is only noted here and written once more text follows. Thus "  a \n b " becomes "a b",
  // with nothing at either end.
  bool pendingSpace = false;
  size_t i = 0;
  while (i < text.size()) {
    // A white-space character is one to three bytes long in UTF-8.
    size_t blank = 0;
    // Tries one, two and three bytes from this position and takes the first length that is a
    // blank; the bound keeps the slice inside the text.
    for (size_t len = 1; len <= 3 && i + len <= text.size(); ++len) {
      if (Unicode::isBlank(text.substr(i, len))) {
        blank = len;
        break;
      }
    }
    if (blank > 0) {
      // Stays false while nothing has been written, which drops leading white space.
      pendingSpace = !out.empty();
      i += blank;
      continue;
    }
    if (pendingSpace) out += ' ';
    pendingSpace = false;
    out += text[i];
    ++i;
  }
  return out;
}

std::string sha256Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 is not available.");
  std::string hex;
  // Two digits for each byte, zero included, so 10 becomes "0a" and the result has 64 digits for
  // the 32-byte digest.
  for (unsigned int i = 0; i < length; ++i) hex += fmt::format("{:02x}", digest[i]);
  return hex;
}

// The whole contents of a regular file (links resolved) of at most `limit`
// bytes; none when it cannot be opened, is not a regular file, is larger, or
// a read fails.
std::optional<std::string> readRegularFile(const std::string& path, int64_t limit, bool& tooLarge) {
  // Tells the two kinds of empty result apart: true only when the size was the reason.
  tooLarge = false;
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a named pipe, O_NOCTTY
  // keeps a terminal from becoming the controlling one, and O_CLOEXEC keeps the descriptor out of
  // programs started later.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) return std::nullopt;
  struct stat st {};
  // Asks the open descriptor and not the path, so the file checked is the file read, even if the
  // path is replaced in between.
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  if (st.st_size > limit) {
    tooLarge = true;
    return std::nullopt;
  }
  std::string bytes;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      // A signal interrupted the read before any data came; it is tried again and not taken as a
      // failure.
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
    // A file that grows while it is read is held to the same limit.
    if (static_cast<int64_t>(bytes.size()) > limit) {
      tooLarge = true;
      return std::nullopt;
    }
  }
  return bytes;
}

}  // namespace

std::string FeedbackArea::dedupeKey(FeedbackKind kind, std::string_view message) {
  // The kind is part of the hashed text, so equal messages of different kinds get different keys.
  // A question "Why  NOT" is hashed as "question:why not".
  const std::string text = wireString(kind) + ":" + collapseWhiteSpace(Unicode::caseFold(message));
  return sha256Hex(text).substr(0, 32);
}

FeedbackFile FeedbackArea::feedbackFile(const std::string& path) {
  std::string expanded = path;
  if (expanded.starts_with("~")) {
    // With the home folder "/home/u", "~/a.png" becomes "/home/u/a.png"; when no home folder is
    // known the path stays as given.
    if (const auto home = shared_.homeFolder()) expanded = *home + expanded.substr(1);
  }
  const fs::path file(expanded);
  const std::string name = file.filename().string();
  std::error_code ec;
  // status() follows links, so a link counts as what it points at.
  const fs::file_status st = fs::status(file, ec);
  // The size is asked for only after status() succeeded, because a second call with the same error
  // code could overwrite the first error.
  const uintmax_t size = ec ? 0 : fs::file_size(file, ec);
  if (ec || !fs::is_regular_file(st))
    throw CoreError(RpcErrorCode::invalidParams,
                    fmt::format("Attachment not found or not a file: {}.", Unicode::clip(name)));
  // Exactly 10 MB, 10485760 bytes, still passes, the same boundary that readRegularFile applies.
  if (size > static_cast<uintmax_t>(FeedbackArea::kFeedbackFileMaxBytes))
    throw CoreError(RpcErrorCode::invalidParams,
                    fmt::format("{} is larger than 10 MB.", Unicode::clip(name)));
  FeedbackFile out;
  out.name = name;
  out.path = file.string();
  out.mime = mimeType(file);
  out.bytes = static_cast<int64_t>(size);
  return out;
}

// Files are read now and not when the draft was made, so a file that has since vanished or grown
// too large throws invalidParams and no upload is returned.
FeedbackUpload FeedbackArea::buildUpload(const FeedbackDraft& draft, bool includeBytes) {
  FeedbackUpload upload;
  if (draft.includeDiagnostics)
    upload.diagnostics = Unicode::repair(JSONCoding::encode(service_.diagnosticsBuild()));
  // Without files the attachments field stays unset and does not become an empty list.
  if (!draft.files.empty()) {
    std::vector<FeedbackAttachment> attachments;
    for (const FeedbackFile& f : draft.files) {
      FeedbackAttachment a;
      a.name = f.name;
      a.mime = f.mime;
      if (!includeBytes) {
        // A 12-byte "a.log" gives "<12 bytes of a.log>", using the size noted when the file was
        // described.
        a.base64 = fmt::format("<{} bytes of {}>", f.bytes, f.name);
      } else {
        bool tooLarge = false;
        const auto bytes =
            f.path ? readRegularFile(*f.path, FeedbackArea::kFeedbackFileMaxBytes, tooLarge)
                   : std::nullopt;
        // Must come before the test for missing bytes: a file that is too large also returns none
        // and would be reported as unreadable.
        if (tooLarge)
          throw CoreError(RpcErrorCode::invalidParams,
                          fmt::format("{} is larger than 10 MB.", f.name));
        if (!bytes)
          throw CoreError(RpcErrorCode::invalidParams,
                          fmt::format("{} can no longer be read.", f.name));
        a.base64 = base64Encode(*bytes);
      }
      attachments.push_back(std::move(a));
    }
    upload.attachments = std::move(attachments);
  }
  upload.installId = shared_.settings().installId.value_or(std::string(kUnknownInstall));
  upload.kind = draft.kind;
  upload.origin = draft.origin;
  upload.message = draft.message;
  upload.contactEmail = draft.contactEmail;
  // Computed from the same kind and message as the key in the sent log, so both name the report
  // alike.
  upload.dedupeKey = dedupeKey(draft.kind, draft.message);
  upload.appVersion = options_.appVersion;
  upload.createdAt = draft.createdAt;
  return upload;
}

// Checks run from the text through duplicates and agent limits to the files; then the report is
// logged and either waits for the user or is delivered. A bad text or attachment throws, while the
// other refusals return a result through record, so analytics sees them.
FeedbackResult CoreService::sendFeedback(const SendFeedbackParams& params, Actor actor) {
  requireText(params.message, "message", FeedbackArea::kFeedbackMessageMax);
  // Every actor other than the agent counts as the user, and the hourly and daily limits below do
  // not apply to it.
  const FeedbackOrigin origin =
      actor == Actor::agent ? FeedbackOrigin::agent : FeedbackOrigin::user;
  const std::string key = dedupeKey(params.kind, params.message);
  const Timestamp now = clock_.now();

  const std::vector<FeedbackLogEntry> log = feedbackLog();
  // Looks at entries of both origins, so an agent is also told "duplicate" for a report the user
  // sent. It comes before the limits, so a repeat gets this answer even when the agent has used up
  // its quota.
  if (std::any_of(log.begin(), log.end(), [&](const auto& e) { return e.dedupeKey == key; }))
    return record(
        {FeedbackOutcome::duplicate, std::nullopt, "The same report was already sent today."},
        params, origin);

  if (origin == FeedbackOrigin::agent) {
    // Only the last 24 hours count for the day: the log is pruned only when an
    // entry is appended, and older entries must not lock an agent out for good.
    const Timestamp hourAgo = now - std::chrono::hours(1);
    const Timestamp dayAgo = now - std::chrono::hours(24);
    int64_t hour = 0;
    int64_t day = 0;
    for (const auto& e : log) {
      // The user's own reports do not use up the agent's quota.
      if (e.origin != FeedbackOrigin::agent) continue;
      if (e.at > hourAgo) ++hour;
      if (e.at > dayAgo) ++day;
    }
    // The current report is not in the log yet, so ten pass within an hour and the eleventh is
    // refused. Four in the last hour are refused too if the day already holds 15.
    if (hour >= FeedbackArea::kFeedbackPerHour || day >= FeedbackArea::kFeedbackPerDay)
      return record({FeedbackOutcome::rateLimited, std::nullopt,
                     fmt::format("{} automatic reports an hour and {} a day were already sent. "
                                 "Mention the issue to the user instead.",
                                 FeedbackArea::kFeedbackPerHour, FeedbackArea::kFeedbackPerDay)},
                    params, origin);
  }

  // Done before the log entry is written: a wrong path throws here, and the corrected report is
  // not then taken for a duplicate.
  std::vector<FeedbackFile> files;
  for (const std::string& path : params.attachments.value_or(std::vector<std::string>{}))
    files.push_back(feedbackFile(path));

  FeedbackDraft draft;
  draft.id = Ids::make("fbk");
  draft.kind = params.kind;
  draft.origin = origin;
  draft.message = params.message;
  draft.contactEmail = params.contactEmail;
  draft.includeDiagnostics = params.includeDiagnostics.value_or(true);
  draft.files = std::move(files);
  draft.wantsScreenshot = params.screenshot.value_or(false);
  draft.createdAt = now;

  // Written before the outcome is known, so a report still waiting for the user already counts for
  // duplicates and limits.
  appendLog({now, origin, key});

  const bool askFirst = preferencesGet().askBeforeFeedback;
  // Any one of the three is enough. Files and screenshots wait even when the user has turned the
  // review preference off.
  if (askFirst || !draft.files.empty() || draft.wantsScreenshot) {
    boundary([&] {
      // The draft and its audit record share one transaction, so neither is stored without the
      // other.
      change([&](WriteTx& tx, AfterCommit& after) {
        auto waiting = Docs::getValue<std::vector<FeedbackDraft>>(tx, KvKeys::feedbackAwaiting)
                           .value_or(std::vector<FeedbackDraft>{});
        waiting.push_back(draft);
        Docs::setValue(tx, waiting, KvKeys::feedbackAwaiting);
        logOperation(tx, actor, "feedback.awaiting",
                     fmt::format("A {} report waits for your Send", wireString(draft.kind)));
        after.emit(CoreEventKind::feedbackChanged, {draft.id});
      });
    });
    // Called after the draft is stored, so a handler that reads the wait list can find it; with no
    // handler set the draft simply waits there.
    if (auto request = growth_.current().onFeedbackWindowRequest) request(draft);
    // When both reasons apply, the preference is the one named.
    const std::string why =
        askFirst ? "The user asked to review reports first."
                 : "Files and screenshots are sent only after the user presses Send.";
    return record({FeedbackOutcome::awaitingUser, std::nullopt,
                   why + " It waits in the app's Send Feedback window."},
                  params, origin);
  }

  FeedbackUpload upload;
  try {
    // Drafts with files have already returned above, so this upload has no attachments; what
    // remains to be built is mainly the diagnostics.
    upload = buildUpload(draft, true);
  } catch (const CoreError& e) {
    // A failed build becomes a cancelled result carrying the error's text, so the caller gets an
    // answer and analytics records it.
    return record({FeedbackOutcome::cancelled, std::nullopt, e.message()}, params, origin);
  } catch (const std::exception& e) {
    return record({FeedbackOutcome::cancelled, std::nullopt, e.what()}, params, origin);
  }
  return record(deliver(upload, actor), params, origin);
}

}  // namespace larkwell
