// Getting feedback to the product server: delivery of one upload, the offline
// outbox ("feedback.outbox") and its flush, the sent log ("feedback.log") that
// the intake's duplicate check and limits read, and the analytics event of a
// finished report.

#include <cstdio>

#include <fmt/format.h>

#include "core/service/core_service.h"
#include "core/store/docs.h"
#include "core/store/kv_keys.h"

namespace larkwell {

namespace {

constexpr std::chrono::hours kLogRetention{24};
constexpr std::string_view kNoServer = "Saved; it is sent when the app can reach its server.";
constexpr std::string_view kOffline =
    "The computer is offline; the report is sent automatically later.";
constexpr std::string_view kSlowDown = "The server asked to slow down. Try again later.";

enum class Sending { answered, offline, rateLimited, failed };

struct SendOutcome {
  Sending how = Sending::failed;
  FeedbackUploadResponse response;
};

SendOutcome send(ApiServer& server, const FeedbackUpload& upload) {
  try {
    return {Sending::answered, server.feedback(upload)};
  } catch (const ApiServerError& e) {
    switch (e.kind()) {
      case ApiServerError::Kind::offline:
        return {Sending::offline, {}};
      case ApiServerError::Kind::rateLimited:
        return {Sending::rateLimited, {}};
      case ApiServerError::Kind::rejected:
        return {Sending::failed, {}};
    }
  } catch (const std::exception&) {
    // An answer that does not decode, or any other failure.
  }
  return {Sending::failed, {}};
}

}  // namespace

template <class T>
std::vector<T> FeedbackArea::readStoredList(WriteTx& tx, std::string_view key) {
  try {
    return Docs::getValue<std::vector<T>>(tx, key).value_or(std::vector<T>{});
  } catch (const StoredDecodeError& e) {
    // Set the unreadable value aside for inspection and start afresh, so that
    // later reports are still counted and kept instead of failing silently.
    const std::string aside = fmt::format("{}.unreadable.{}", key, formatTimestamp(clock_.now()));
    if (auto bytes = Docs::getValueBytes(tx, key)) Docs::setValueBytes(tx, *bytes, aside);
    Docs::removeValue(tx, key);
    std::fprintf(stderr, "warning: %s no longer decodes (%s); it was moved to %s\n",
                 std::string(key).c_str(), e.what(), aside.c_str());
    return {};
  }
}

FeedbackResult FeedbackArea::deliver(const FeedbackUpload& upload, Actor actor) {
  const auto server = shared_.settings().server;
  if (!server) {
    enqueue(upload);
    return {FeedbackOutcome::queued, std::nullopt, std::string(kNoServer)};
  }
  const SendOutcome sent = send(*server, upload);
  switch (sent.how) {
    case Sending::answered: {
      const FeedbackUploadResponse& r = sent.response;
      try {
        db_.write([&](WriteTx& tx) {
          logOperation(tx, actor, "feedback.send", "Report " + wireString(r.outcome));
        });
      } catch (const std::exception&) {
        // The report went out; a lost audit record does not change that.
      }
      switch (r.outcome) {
        case FeedbackUploadOutcome::sent:
          return {FeedbackOutcome::sent, r.reference,
                  "Sent to the Larkwell team. Reference " + r.reference.value_or("") + "."};
        case FeedbackUploadOutcome::duplicate:
          return {FeedbackOutcome::duplicate, r.reference, "The team already has this report."};
        case FeedbackUploadOutcome::rateLimited:
          return {FeedbackOutcome::rateLimited, std::nullopt, std::string(kSlowDown)};
      }
      break;
    }
    case Sending::rateLimited:
      return {FeedbackOutcome::rateLimited, std::nullopt, std::string(kSlowDown)};
    case Sending::offline:
    case Sending::failed:
      break;
  }
  enqueue(upload);
  return {FeedbackOutcome::queued, std::nullopt, std::string(kOffline)};
}

void FeedbackArea::enqueue(const FeedbackUpload& upload) {
  try {
    db_.write([&](WriteTx& tx) {
      auto outbox = readStoredList<FeedbackUpload>(tx, KvKeys::feedbackOutbox);
      outbox.push_back(upload);
      if (outbox.size() > FeedbackArea::kFeedbackOutboxMax)
        outbox.erase(outbox.begin(),
                     outbox.end() - static_cast<ptrdiff_t>(FeedbackArea::kFeedbackOutboxMax));
      Docs::setValue(tx, outbox, KvKeys::feedbackOutbox);
    });
  } catch (const std::exception&) {
    // A store failure loses this upload; the caller's answer stays the same.
  }
  events_.emit(CoreEventKind::feedbackChanged, {}, clock_.now());
}

void FeedbackArea::flushFeedbackOutbox() {
  const auto server = shared_.settings().server;
  if (!server) return;
  std::vector<FeedbackUpload> outbox;
  try {
    outbox = db_.read([](const ReadTx& tx) {
      return Docs::getValue<std::vector<FeedbackUpload>>(tx, KvKeys::feedbackOutbox)
          .value_or(std::vector<FeedbackUpload>{});
    });
  } catch (const std::exception&) {
    // An unreadable outbox counts as empty.
  }
  if (outbox.empty()) return;

  // Only what this flush read and settled leaves the outbox; an upload added
  // while it waited on the server stays.
  std::vector<FeedbackUpload> settled;
  for (const FeedbackUpload& upload : outbox) {
    if (send(*server, upload).how != Sending::offline) settled.push_back(upload);
  }
  try {
    db_.write([&](WriteTx& tx) {
      auto current = readStoredList<FeedbackUpload>(tx, KvKeys::feedbackOutbox);
      for (const FeedbackUpload& done : settled) {
        if (const auto it = std::find(current.begin(), current.end(), done); it != current.end())
          current.erase(it);
      }
      Docs::setValue(tx, current, KvKeys::feedbackOutbox);
    });
  } catch (const std::exception&) {
    // The settled uploads are sent again at the next flush.
  }
  events_.emit(CoreEventKind::feedbackChanged, {}, clock_.now());
}

FeedbackResult FeedbackArea::record(const FeedbackResult& result, const SendFeedbackParams& params,
                                    FeedbackOrigin origin) {
  if (const auto analytics = shared_.growth().analytics) {
    const bool withAttachments =
        (params.attachments && !params.attachments->empty()) || params.screenshot.value_or(false);
    analytics->capture(AnalyticsEvent::feedbackSent,
                       {{"kind", wireString(params.kind)},
                        {"origin", origin == FeedbackOrigin::user ? "user" : "agent"},
                        {"outcome", wireString(result.outcome)},
                        {"with_diagnostics", params.includeDiagnostics.value_or(true)},
                        {"with_attachments", withAttachments}});
  }
  return result;
}

void FeedbackArea::appendLog(const FeedbackLogEntry& entry) {
  try {
    db_.write([&](WriteTx& tx) {
      auto log = readStoredList<FeedbackLogEntry>(tx, KvKeys::feedbackLog);
      log.push_back(entry);
      const Timestamp cutoff = clock_.now() - kLogRetention;
      std::erase_if(log, [&](const FeedbackLogEntry& e) { return !(e.at > cutoff); });
      Docs::setValue(tx, log, KvKeys::feedbackLog);
    });
  } catch (const std::exception&) {
    // The report goes on; only its counting is lost.
  }
}

std::vector<FeedbackLogEntry> FeedbackArea::feedbackLog() {
  try {
    return db_.read([](const ReadTx& tx) {
      return Docs::getValue<std::vector<FeedbackLogEntry>>(tx, KvKeys::feedbackLog)
          .value_or(std::vector<FeedbackLogEntry>{});
    });
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace larkwell
