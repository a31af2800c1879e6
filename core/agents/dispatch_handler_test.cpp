#include "core/agents/dispatch_handler.h"

#include <gtest/gtest.h>

#include <future>

#include "core/service/service_test_support.h"

namespace larkwell {
namespace {

struct DispatchHandlerTest : ::testing::Test, testing::ServiceFixture {
  DispatchRequestHandler handler{CoreDispatcher(*service, CoreDispatcher::Exposure::agent)};

  RequestOutcome answer(std::string method, std::optional<std::string> params) {
    std::promise<RequestOutcome> outcome;
    handler.handle(AgentRequest{std::move(method), std::move(params), "test"},
                   [&](RequestOutcome o) { outcome.set_value(std::move(o)); });
    auto future = outcome.get_future();
    EXPECT_EQ(future.wait_for(testing::kPatience), std::future_status::ready);
    return future.get();
  }
};

TEST_F(DispatchHandlerTest, EachRequestIsOneAgentCallOfTheDispatcher) {
  const RequestOutcome status = answer("system.status", std::nullopt);
  ASSERT_TRUE(std::holds_alternative<EncodedResult>(status));
  EXPECT_EQ(std::get<EncodedResult>(status).json, JSONCoding::encode(service->systemStatus()));

  const RequestOutcome closed = answer("posts.create", R"({"text":"Hi","targets":[]})");
  ASSERT_TRUE(std::holds_alternative<CoreError>(closed));
  EXPECT_EQ(std::get<CoreError>(closed).message(), "Unknown method posts.create.");

  const auto calls = service->agentCalls().calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].outcome, "ok");
  EXPECT_EQ(calls[1].outcome, "methodNotFound");
}

// The reply around the coder's text is the reply that reads the result again
// and writes it in the socket's form.
TEST_F(DispatchHandlerTest, AnEncodedResultNeedsNoSecondPass) {
  const Account account = addAccount(Network::x, "maker/one");
  const std::string draft =
      R"({"text":"See https://larkwell.app/a \u00e9\u0001","targets":[{"accountId":")" +
      account.id + R"("}]})";
  for (const auto& [method, params] : std::vector<std::pair<std::string, std::string>>{
           {"system.status", "{}"}, {"drafts.create", draft}, {"posts.list", "{}"}}) {
    SCOPED_TRACE(method);
    const RequestOutcome outcome = answer(method, params);
    ASSERT_TRUE(std::holds_alternative<EncodedResult>(outcome));
    const std::string& json = std::get<EncodedResult>(outcome).json;
    for (const Json& id : {Json(1), Json("a/b"), Json(nullptr)}) {
      EXPECT_EQ(AgentLines::outcome(id, outcome), AgentLines::success(id, json));
    }
  }
}

}  // namespace
}  // namespace larkwell
