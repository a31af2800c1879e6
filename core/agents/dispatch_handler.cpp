#include "core/agents/dispatch_handler.h"

#include <utility>

namespace larkwell {

void DispatchRequestHandler::handle(AgentRequest request, Reply reply) {
  const std::string method = request.method;
  pool_.runOrPost(method, [this, request = std::move(request), reply = std::move(reply)] {
    RequestOutcome outcome =
        captureOutcome([&] { return dispatcher_.call(request.method, request.params); });
    if (auto* result = std::get_if<std::string>(&outcome)) {
      outcome = EncodedResult{std::move(*result)};
    }
    reply(std::move(outcome));
  });
}

}  // namespace larkwell
