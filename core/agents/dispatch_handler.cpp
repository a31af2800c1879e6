#include "core/agents/dispatch_handler.h"

#include <utility>

namespace larkwell {

void DispatchRequestHandler::handle(AgentRequest request, Reply reply) {
  const std::string method = request.method;
  pool_.post(method, [this, request = std::move(request), reply = std::move(reply)] {
    reply(captureOutcome([&] { return dispatcher_.call(request.method, request.params); }));
  });
}

}  // namespace larkwell
