#pragma once
// Fakes for the system side of the service tests: a scriptable product server,
// app updater and adapter updater. Free of GoogleTest.

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/contract/api_server.h"
#include "core/contract/updaters.h"
#include "core/foundation/json.h"
#include "core/foundation/locked.h"

namespace larkwell::testing {

// A product server whose feedback answers a test queues one by one; with none
// queued it answers "sent" without a reference. The adapter feed answers while
// `reachable` holds and fails offline otherwise.
class FakeApiServer final : public ApiServer {
 public:
  using Answer = std::function<FeedbackUploadResponse(const FeedbackUpload&)>;

  static Answer answers(FeedbackUploadOutcome outcome,
                        std::optional<std::string> reference = std::nullopt) {
    return [=](const FeedbackUpload&) { return FeedbackUploadResponse{outcome, reference}; };
  }
  static Answer fails(ApiServerError error) {
    return [=](const FeedbackUpload&) -> FeedbackUploadResponse { throw error; };
  }
  // A 2xx answer whose body is not a response.
  static Answer undecodable() {
    return [](const FeedbackUpload&) -> FeedbackUploadResponse {
      throw DecodeError(DecodeErrorKind::dataCorrupted, {}, {},
                        "The given data was not valid JSON.");
    };
  }

  void queue(Answer answer) {
    answers_.withLock([&](auto& q) { q.push_back(std::move(answer)); });
  }
  std::vector<FeedbackUpload> received() const { return received_.current(); }
  int feedCalls() const { return feedCalls_.current(); }

  Locked<bool> reachable{true};

  FeedbackUploadResponse feedback(const FeedbackUpload& upload) override {
    received_.withLock([&](auto& v) { v.push_back(upload); });
    Answer next = answers_.withLock([](auto& q) -> Answer {
      if (q.empty()) return {};
      Answer a = std::move(q.front());
      q.pop_front();
      return a;
    });
    if (!next) return FeedbackUploadResponse{FeedbackUploadOutcome::sent, std::nullopt};
    return next(upload);
  }
  AdapterFeedResponse adapterFeed(const AdapterFeedRequest&) override {
    feedCalls_.withLock([](int& n) { ++n; });
    if (!reachable.current()) throw ApiServerError::offline();
    return {};
  }

 private:
  Locked<std::deque<Answer>> answers_;
  Locked<std::vector<FeedbackUpload>> received_;
  Locked<int> feedCalls_{0};
};

// An updater whose status a test sets; calls are logged in order, and install
// answers "<component> installed.".
template <class Interface>
class FakeUpdaterBase : public Interface {
 public:
  Locked<UpdateComponentStatus> statusValue;
  Locked<std::optional<Timestamp>> lastChecked;
  // Shared so that two updaters can log into one list and show their order.
  std::shared_ptr<Locked<std::vector<std::string>>> calls =
      std::make_shared<Locked<std::vector<std::string>>>();

  UpdateComponentStatus status() const override { return statusValue.current(); }
  void check() override { log("check"); }
  std::string install() override {
    log("install");
    return wireString(statusValue.current().component) + " installed.";
  }
  std::optional<Timestamp> lastCheckedAt() const override { return lastChecked.current(); }

 protected:
  void log(const std::string& what) {
    const std::string entry = wireString(statusValue.current().component) + "." + what;
    calls->withLock([&](auto& v) { v.push_back(entry); });
  }
};

class FakeAppUpdater final : public FakeUpdaterBase<AppUpdating> {
 public:
  FakeAppUpdater() {
    statusValue.withLock([](UpdateComponentStatus& s) {
      s.component = UpdateComponent::app;
      s.current = "1.0.0";
    });
  }
  Locked<bool> automatic{true};
  bool automaticChecks() const override { return automatic.current(); }
  void setAutomaticChecks(bool on) override {
    log(on ? "automatic.on" : "automatic.off");
    automatic.withLock([&](bool& a) { a = on; });
  }
};

class FakeAdapterUpdater final : public FakeUpdaterBase<AdapterUpdating> {
 public:
  FakeAdapterUpdater() {
    statusValue.withLock([](UpdateComponentStatus& s) {
      s.component = UpdateComponent::adapters;
      s.current = "2.0.0";
    });
  }
};

}  // namespace larkwell::testing
