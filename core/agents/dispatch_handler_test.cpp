/*
 * Sends requests through DispatchRequestHandler to a real service and checks both the replies and
 * the service's record of agent calls. The handler answers through a callback that may run on a
 * pool thread, so a promise carries each outcome back to the test.
 */
#include "core/agents/dispatch_handler.h"

#include <gtest/gtest.h>

#include <future>

#include "core/service/service_test_support.h"

namespace larkwell {
namespace {

struct DispatchHandlerTest : ::testing::Test, testing::ServiceFixture {
  // Built after the ServiceFixture base and destroyed before it, so the service outlives the
  // handler's pool.
  DispatchRequestHandler handler{CoreDispatcher(*service, CoreDispatcher::Exposure::agent)};

  RequestOutcome answer(std::string method, std::optional<std::string> params) {
    std::promise<RequestOutcome> outcome;
    handler.handle(AgentRequest{std::move(method), std::move(params), "test"},
                   [&](RequestOutcome o) { outcome.set_value(std::move(o)); });
    auto future = outcome.get_future();
    // A timeout is only recorded as a failure; get() below still waits for the reply.
    EXPECT_EQ(future.wait_for(testing::kPatience), std::future_status::ready);
    return future.get();
  }
};

TEST_F(DispatchHandlerTest, EachRequestIsOneAgentCallOfTheDispatcher) {
  const RequestOutcome status = answer("system.status", std::nullopt);
  ASSERT_TRUE(std::holds_alternative<std::string>(status));
  EXPECT_EQ(std::get<std::string>(status), JSONCoding::encode(service->systemStatus()));

  // Refused under agent exposure as an unknown method, whatever its params hold.
  const RequestOutcome closed = answer("posts.create", R"({"text":"Hi","targets":[]})");
  ASSERT_TRUE(std::holds_alternative<CoreError>(closed));
  EXPECT_EQ(std::get<CoreError>(closed).message(), "Unknown method posts.create.");

  const auto calls = service->agentCalls().calls();
  // The refused call is recorded too.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].outcome, "ok");
  EXPECT_EQ(calls[1].outcome, "methodNotFound");
}

}  // namespace
}  // namespace larkwell
