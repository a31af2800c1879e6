#pragma once
// The socket's request handler: every authenticated request becomes one call of
// the dispatcher, and its result (the shared coder's text) or error becomes the
// reply. A call that waits runs on the dispatch pool's waiting lane; a quick
// call runs on the connection's reader thread while the quick lane has room,
// otherwise on that lane (DispatchPool::runOrPost), so an idle system answers
// without a hop between threads and a busy one keeps its calls in order.

#include "core/agents/agent_session.h"
#include "core/dispatch/core_dispatcher.h"
#include "core/dispatch/dispatch_pool.h"

namespace larkwell {

class DispatchRequestHandler final : public RequestHandler {
 public:
  explicit DispatchRequestHandler(CoreDispatcher dispatcher, DispatchPool::Limits limits = {})
      : dispatcher_(dispatcher), pool_(limits) {}

  void handle(AgentRequest request, Reply reply) override;

  const CoreDispatcher& dispatcher() const { return dispatcher_; }
  // Threads the handler's pool runs now.
  size_t threadCount() const { return pool_.quickThreadCount() + pool_.waitingThreadCount(); }

 private:
  const CoreDispatcher dispatcher_;
  // Last, so that it stops and joins its calls before anything they use goes.
  DispatchPool pool_;
};

}  // namespace larkwell
