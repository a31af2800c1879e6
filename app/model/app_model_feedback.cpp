/*
 * Reads and installs updates through the core service, and turns a post target's or account's
 * state into a bug draft for the feedback window. Both update calls hand the service request to
 * runWork and publish the result in its completion. A problem report goes from reportProblem
 * through problemReportText to requestFeedbackWindow, which can also be called with a ready draft
 * or none.
 */
#include <vector>

#include "app/model/app_model.h"
#include "core/foundation/ids.h"
#include "core/foundation/redactor.h"
#include "core/rules/ladder_policy.h"
#include "core/rules/network_catalog.h"

namespace larkwell {

namespace {

// Limits the error message and the account detail separately, not the report as a whole.
constexpr size_t kReportTextMax = 300;

// Changes only the bytes A to Z, whatever the locale, so the bytes of UTF-8 characters beyond
// ASCII pass through intact.
std::string lowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The views point at string literals, so they stay valid after the call. The empty label is
// reached only by a value outside the listed cases.
std::string_view accountStatusLabel(AccountStatus status) {
  switch (status) {
    case AccountStatus::notConnected:
      return "Not signed in";
    case AccountStatus::signingIn:
      return "Signing in";
    case AccountStatus::connected:
      return "Connected";
    case AccountStatus::needsYou:
      return "Needs you";
    case AccountStatus::checking:
      return "Checking";
  }
  return "";
}

}  // namespace

// Without a runtime it returns at once and done is not called. Otherwise done runs after success
// and failure alike, and a failure leaves the held status unchanged.
void AppModel::refreshUpdates(bool check, std::function<void()> done) {
  if (!runtime_) return;
  CoreService* const service = runtime_->service().get();
  // Shared by both lambdas: the work fills it and the completion reads it after this function has
  // returned.
  auto status = std::make_shared<UpdateStatus>();
  // A check asks the update feeds and the engine: never on the main thread.
  runWork(
      [service, check, status] {
        UpdateStatusParams params;
        params.check = check;
        *status = service->updateStatus(params);
      },
      [this, status, done](std::optional<std::string> error) {
        if (!error) setUpdateStatus(*status);
        if (done) done();
      });
}

void AppModel::installUpdates() {
  if (!runtime_) return;
  CoreService* const service = runtime_->service().get();
  auto status = std::make_shared<UpdateStatus>();
  runWork(
      [service, status] {
        UpdateStatusParams params;
        params.install = true;
        *status = service->updateStatus(params);
      },
      [this, status](std::optional<std::string> error) {
        if (error) return;
        setUpdateStatus(*status);
        // The core's answer, a refusal included, is news rather than an error.
        showToast(status->message, false);
      });
}

void AppModel::requestFeedbackWindow(std::optional<FeedbackDraft> draft) {
  setFeedbackRequest(std::move(draft));
  // Raised after the draft is set, so an observer of the count finds the new request. It changes
  // on every call, even when the same draft, or none, is asked for twice.
  ++feedbackRequestCount_;
  notify(ModelProperty::feedbackRequestCount);
  reloadFeedback();
}

std::string AppModel::problemReportText(const std::optional<PostTarget>& target,
                                        const std::optional<Account>& account,
                                        const std::optional<std::string>& home) {
  std::vector<std::string> lines;
  if (target) {
    lines.push_back(NetworkCatalog::displayName(target->network) + " target " +
                    lowerAscii(LadderPolicy::label(target->status)) + ".");
    if (const auto& error = target->lastError) {
      lines.push_back("Outcome: " + wireString(error->outcome) + " via " +
                      (error->method ? wireString(*error->method) : std::string("no method")) +
                      ".");
      lines.push_back("Message: " + Redactor::redact(error->message, home, kReportTextMax));
    }
  } else if (account) {
    lines.push_back(NetworkCatalog::displayName(account->network) + " account is " +
                    lowerAscii(std::string(accountStatusLabel(account->status))) + ".");
    if (account->statusDetail)
      lines.push_back(Redactor::redact(*account->statusDetail, home, kReportTextMax));
  }
  lines.emplace_back();
  lines.emplace_back("What I expected: ");
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    // Breaks go between lines only, so the text ends right after the prompt, where the person goes
    // on typing.
    if (i > 0) text += '\n';
    text += lines[i];
  }
  return text;
}

void AppModel::reportProblem(const std::optional<Post>& post,
                             const std::optional<PostTarget>& target,
                             const std::optional<Account>& account) {
  FeedbackDraft draft;
  draft.id = Ids::make("fbk");
  draft.kind = FeedbackKind::bug;
  draft.origin = FeedbackOrigin::user;
  draft.message = problemReportText(target, account, agentSetup_->home().string());
  draft.includeDiagnostics = true;
  draft.wantsScreenshot = false;
  if (post) draft.relatedPostId = post->id;
  if (account) draft.relatedAccountId = account->id;
  // Without a runtime the system clock stands in, so a draft can still be dated.
  draft.createdAt = runtime_ ? runtime_->clock().now() : SystemClock().now();
  requestFeedbackWindow(std::move(draft));
}

}  // namespace larkwell
