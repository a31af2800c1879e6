#pragma once
// The socket's request handler: every authenticated request becomes one call of
// the dispatcher, run on the dispatch pool's lane for its method, and its
// result or error becomes the reply. The connection's reader thread only hands
// the request over.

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

 private:
  const CoreDispatcher dispatcher_;
  // Last, so that it stops and joins its calls before anything they use goes.
  DispatchPool pool_;
};

}  // namespace larkwell
