#include "core/agents/dispatch_handler.h"

#include <thread>
#include <utility>

#include "core/foundation/heap_trim.h"

namespace larkwell {

void DispatchRequestHandler::handle(AgentRequest request, Reply reply) {
  const std::string method = request.method;
  const auto asker = std::this_thread::get_id();
  pool_.runOrPost(
      method, [this, asker, request = std::move(request), reply = std::move(reply)]() mutable {
        const size_t requestBytes =
            request.method.size() + (request.params ? request.params->size() : 0);
        size_t resultBytes = 0;
        {
          // The call's request and result are gone before the heap is trimmed.
          const AgentRequest call = std::exchange(request, {});
          RequestOutcome outcome =
              captureOutcome([&] { return dispatcher_.call(call.method, call.params); });
          if (auto* result = std::get_if<std::string>(&outcome)) {
            resultBytes = result->size();
            outcome = EncodedResult{std::move(*result)};
          }
          reply(std::move(outcome));
        }
        // After a large call the pages it held go back. A large request that ran
        // on the asking thread (the connection's reader) is left to that thread,
        // which still holds the request's line.
        if (resultBytes >= HeapTrim::kLargeBuffer ||
            (requestBytes >= HeapTrim::kLargeBuffer && std::this_thread::get_id() != asker))
          HeapTrim::releaseFreePages();
      });
}

}  // namespace larkwell
