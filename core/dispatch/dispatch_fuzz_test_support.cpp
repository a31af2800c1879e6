/*
 * Turns bytes into one request, sends it through a real dispatcher and judges the answer against
 * its own lookup of the method. Requests share a lazily built service, so state left by one input
 * is there for the next.
 */
#include "core/dispatch/dispatch_fuzz_test_support.h"

#include <fmt/format.h>

#include "core/contract/api_methods.h"
#include "core/dispatch/core_dispatcher.h"
#include "core/service/service_test_support.h"

namespace larkwell::testing {
namespace {

// Seeding runs in the constructor body, after the base has built the service and the dispatchers
// are bound to it.
struct FuzzService : ServiceFixture {
  FuzzService() {
    const Account account = addAccount(Network::x, "maker");
    DraftsCreateParams proposal;
    proposal.text = "Proposed";
    TargetInput target;
    target.accountId = account.id;
    proposal.targets = {target};
    service->draftsCreate(proposal, Actor::agent);
  }
  CoreDispatcher agent{*service, CoreDispatcher::Exposure::agent};
  CoreDispatcher user{*service, CoreDispatcher::Exposure::all};
};

FuzzService& fuzzService() {
  // Built on the first non-empty input and reused, which spares each input the cost of a new
  // store.
  static FuzzService env;
  return env;
}

}  // namespace

std::string dispatchFuzzRequest(bool user, std::string_view method,
                                std::optional<std::string_view> params) {
  // A user's request without parameters starts with 1 | 2 = 3, an agent's with parameters with 0.
  std::string input(1, static_cast<char>((user ? 1 : 0) | (params ? 0 : 2)));
  input += method;
  input += '\n';
  if (params) input += *params;
  return input;
}

std::optional<std::string> dispatchFuzzInput(const uint8_t* data, size_t size) {
  if (size == 0) return std::nullopt;
  const bool user = data[0] & 1;
  const bool noParams = data[0] & 2;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t split = rest.find('\n');
  const std::string_view method = rest.substr(0, split);
  // Without a line feed there are no parameters, whatever bit 1 says.
  const std::optional<std::string_view> params = noParams || split == std::string_view::npos
                                                     ? std::nullopt
                                                     : std::optional(rest.substr(split + 1));

  FuzzService& env = fuzzService();
  const std::optional<CoreMethodName> name = coreMethodFromWire(method);
  const bool reachable = name && (user || isAgentExposed(*name));
  try {
    const std::string result = (user ? env.user : env.agent).call(method, params);
    if (!reachable) return fmt::format("{} was served", method);
    // Parsed only to prove it is JSON; a failure lands in the DecodeError handler below.
    JSONCoding::parse(result);
  } catch (const CoreError& e) {
    const bool unknown = e.code() == RpcErrorCode::methodNotFound &&
                         e.message() == fmt::format("Unknown method {}.", method);
    // The two must differ: equal means an open method was called unknown, or an unreachable one
    // got another error.
    if (reachable == unknown) return fmt::format("{} answered {}", method, e.message());
  } catch (const DecodeError& e) {
    return fmt::format("{} gave a result that is not JSON: {}", method, e.what());
  } catch (const std::exception& e) {
    return fmt::format("{} failed outside CoreError: {}", method, e.what());
  }
  // Checked after refusals too, since agents' refused calls are logged as well.
  if (env.service->agentCalls().calls().size() > AgentCallLog::kCapacity)
    return "the agent-call log outgrew its capacity";
  return std::nullopt;
}

}  // namespace larkwell::testing
