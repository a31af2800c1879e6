#pragma once
// ServiceArea: the base of every area of the core service (rate, posts,
// accounts and the others, each in its own *_area.h). An area owns its state
// and its helpers; it receives what the service shares (the ServiceShared
// part: store, clock, events, change(), boundary() and the rest) and the
// service itself, through which it reaches the operations of other areas. The
// members below only give the shared parts their usual short names.

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "core/service/service_shared.h"

namespace larkwell {

class CoreService;

class ServiceArea {
 protected:
  ServiceArea(ServiceShared& shared, CoreService& service)
      : shared_(shared),
        service_(service),
        db_(shared.db()),
        paths_(shared.paths()),
        clock_(shared.clock()),
        events_(shared.events()),
        options_(shared.options()) {}
  ~ServiceArea() = default;
  ServiceArea(const ServiceArea&) = delete;
  ServiceArea& operator=(const ServiceArea&) = delete;

  std::shared_ptr<EngineControlling> engine() const { return shared_.engine(); }
  std::shared_ptr<SecretStore> secrets() const { return shared_.secrets(); }
  std::shared_ptr<EngineControlling> runningEngine() const { return shared_.runningEngine(); }

  template <class... F>
  auto change(F&&... body) {
    return shared_.change(std::forward<F>(body)...);
  }
  template <class F>
  static auto boundary(F&& body) -> decltype(body()) {
    return ServiceShared::boundary(std::forward<F>(body));
  }
  static std::string requireText(const std::string& text, std::string_view field, size_t max) {
    return ServiceShared::requireText(text, field, max);
  }
  static std::string redacted(std::string_view text) { return ServiceShared::redacted(text); }
  void requireNetworkTaken(std::optional<Network> network) const {
    shared_.requireNetworkTaken(network);
  }

  Operation makeOperation(Actor actor, std::string action, std::string detail,
                          OperationSubject subject = {}) const {
    return shared_.makeOperation(actor, std::move(action), std::move(detail), std::move(subject));
  }
  Operation logOperation(WriteTx& tx, Actor actor, std::string action, std::string detail,
                         OperationSubject subject = {}) const {
    return shared_.logOperation(tx, actor, std::move(action), std::move(detail),
                                std::move(subject));
  }
  void logQuietly(Actor actor, std::string action, std::string detail,
                  OperationSubject subject) noexcept {
    shared_.logQuietly(actor, std::move(action), std::move(detail), std::move(subject));
  }
  void runInBackground(std::function<void()> task) { shared_.runInBackground(std::move(task)); }
  bool stopping() const { return shared_.stopping(); }

  ServiceShared& shared_;
  CoreService& service_;
  AppDatabase& db_;
  const AppPaths& paths_;
  const AppClock& clock_;
  EventHub& events_;
  const ServiceShared::Options& options_;
};

}  // namespace larkwell
