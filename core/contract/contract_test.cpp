/*
 * Checks the shared parts of the contract: the error texts of parameter decoding, CoreError and
 * its codes, core events with their hub, and the wire strings of common enumerations. The decoding
 * tests pass small sample records through decodeParams, so the texts they pin do not depend on the
 * fields of the real parameter records. The other tests use the real types directly.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/contract/contract_test_support.h"
#include "core/contract/core_error.h"
#include "core/contract/enums.h"
#include "core/contract/events.h"
#include "core/contract/params.h"

namespace larkwell {
namespace {

using namespace testing;

// Stand-ins for the protocol's records, apart from the real ones of the same names.
namespace sample {

struct TargetRef {
  std::string accountId;
  std::optional<Network> network;
  LW_RECORD(TargetRef, accountId, network);
};

// Error texts name the record without its namespace: a list in its place gives "params should be
// AccountsGetParams".
struct AccountsGetParams {
  std::string accountId;
  LW_RECORD(AccountsGetParams, accountId);
};

// Both fields are optional, so {} decodes. The list of nested records serves to produce paths with
// positions, such as "targets.[1].accountId".
struct PostsListParams {
  std::optional<Timestamp> from;
  std::optional<std::vector<TargetRef>> targets;
  LW_RECORD(PostsListParams, from, targets);
};

struct DraftsListParams {
  LW_EMPTY_RECORD(DraftsListParams);
};

}  // namespace sample

// plainFailure also checks that the code is invalidParams and that the error has no hint of its
// own and no rate check. If the bytes decode, it records a failure and returns an empty text.
TEST(DecodeParams, ErrorTexts) {
  EXPECT_EQ(plainFailure<sample::AccountsGetParams>("{}", "accounts.get"),
            "Invalid params for accounts.get: missing field accountId");
  // A null is reported apart from a missing key, and the message names the expected type.
  EXPECT_EQ(plainFailure<sample::AccountsGetParams>(R"({"accountId":null})", "accounts.get"),
            "Invalid params for accounts.get: accountId must not be null (expected String)");
  EXPECT_EQ(plainFailure<sample::AccountsGetParams>(R"({"accountId":12})", "accounts.get"),
            "Invalid params for accounts.get: accountId should be String. Expected to decode "
            "String but found a number instead.");
  EXPECT_EQ(plainFailure<sample::AccountsGetParams>("[]", "accounts.get"),
            "Invalid params for accounts.get: params should be AccountsGetParams. Expected to "
            "decode AccountsGetParams but found an array instead.");
  // The first target is complete and the second is {}, so the path counts from 0 and names
  // position 1.
  EXPECT_EQ(
      plainFailure<sample::PostsListParams>(R"({"targets":[{"accountId":"a"},{}]})", "posts.list"),
      "Invalid params for posts.list: missing field targets.[1].accountId");
  // The accountId is valid, so the error comes from the network alone: its string is matched by
  // case, and the message repeats the refused value.
  EXPECT_EQ(plainFailure<sample::PostsListParams>(
                R"({"targets":[{"accountId":"a","network":"X"}]})", "posts.list"),
            "Invalid params for posts.list: targets.[0].network: Cannot initialize Network from "
            "invalid String value X");
  EXPECT_EQ(plainFailure<sample::PostsListParams>(R"({"from":"yesterday"})", "posts.list"),
            "Invalid params for posts.list: from: Expected an ISO 8601 UTC timestamp like "
            "2026-11-24T09:30:00Z, got yesterday");
  // Broken JSON fails before any field is reached. With no field to name, the message says
  // "params", as it does for the list above.
  EXPECT_EQ(plainFailure<sample::DraftsListParams>("not json", "drafts.list"),
            "Invalid params for drafts.list: params: The given data was not valid JSON.");
}

TEST(DecodeParams, EmptyObjectFitsAllOptionalAndFieldlessRecords) {
  EXPECT_NO_THROW(decodeParams<sample::PostsListParams>("{}", "posts.list"));
  // Any valid JSON fits a record without fields, including the "[]" that AccountsGetParams
  // refuses. Text that is not JSON still fails, as the test above shows.
  for (const char* text : {"{}", "[]", "null", R"({"x":1})"})
    EXPECT_NO_THROW(decodeParams<sample::DraftsListParams>(text, "drafts.list")) << text;
}

TEST(CoreError, HintsAndEquality) {
  const CoreError missing = CoreError::notFound("Post", "post_1");
  EXPECT_EQ(missing.code(), RpcErrorCode::notFound);
  EXPECT_EQ(rpcErrorCodeValue(missing.code()), 1002);
  EXPECT_EQ(missing.message(), "Post post_1 was not found.");
  // notFound sets no hint of its own, so hint() falls back to the general one for the code.
  EXPECT_EQ(missing.hint(), CoreError::hintFor(RpcErrorCode::notFound));
  EXPECT_STREQ(missing.what(), "Post post_1 was not found.");

  // A hint that is given counts even when empty: hint() returns it and does not fall back to the
  // general one.
  EXPECT_EQ(CoreError(RpcErrorCode::conflict, "m", std::string()).hint(), std::string());
  // These five codes have no general hint, so an error with one of them has a hint only if its
  // creator passes one.
  for (auto code :
       {RpcErrorCode::parseError, RpcErrorCode::invalidRequest, RpcErrorCode::methodNotFound,
        RpcErrorCode::invalidParams, RpcErrorCode::internalError})
    EXPECT_FALSE(CoreError::hintFor(code).has_value());
  EXPECT_EQ(*CoreError::hintFor(RpcErrorCode::peerRejected),
            "This program is not a correctly signed part of Larkwell. Ask the user to reinstall "
            "the app from larkwell.app.");

  // Both errors share code, message and hint, so the rate check alone makes them differ. The last
  // line builds an equal error anew, which shows that checks are compared by value.
  PostRateCheck check;
  check.level = RateCheckLevel::blocked;
  const CoreError a(RpcErrorCode::rateCapped, "Blocked.", std::nullopt, check);
  const CoreError b(RpcErrorCode::rateCapped, "Blocked.", std::nullopt, PostRateCheck{});
  EXPECT_NE(a, b);
  EXPECT_EQ(a, CoreError(RpcErrorCode::rateCapped, "Blocked.", std::nullopt, check));
}

TEST(RpcErrorCode, Vocabulary) {
  // The count and the last entry are fixed here, so adding a code means updating this test.
  EXPECT_EQ(allRpcErrorCodes().size(), 14u);
  EXPECT_EQ(allRpcErrorCodes().back(), RpcErrorCode::peerRejected);
  EXPECT_EQ(rpcErrorCodeFromInt(-32601), RpcErrorCode::methodNotFound);
  // Unknown numbers give none rather than a fallback code; 1000 is unknown although 1002 is
  // notFound.
  EXPECT_FALSE(rpcErrorCodeFromInt(0).has_value());
  EXPECT_FALSE(rpcErrorCodeFromInt(1000).has_value());
  EXPECT_EQ(rpcErrorCodeName(RpcErrorCode::invalidState), "invalidState");
}

TEST(CoreEvent, WireForm) {
  // An event without ids still writes "ids":[], and Timestamp{0} is the Unix epoch, written with
  // three decimals.
  const CoreEvent e{CoreEventKind::postsChanged, {}, Timestamp{0}};
  EXPECT_EQ(JSONCoding::encode(e),
            R"({"at":"1970-01-01T00:00:00.000Z","ids":[],"kind":"posts.changed"})");
  EXPECT_EQ(JSONCoding::decode<CoreEvent>(
                R"({"kind":"updates.changed","ids":["a"],"at":"2026-11-24T09:30:00Z"})")
                .kind,
            CoreEventKind::updatesChanged);
  // Doubled braces are literal braces to fmt, and only the single pair takes the kind. The rest of
  // the text is valid, so the letter case or the underscore in the kind must cause the error.
  for (const char* kind : {"Posts.changed", "posts_changed", "posts.Changed"})
    EXPECT_THROW(JSONCoding::decode<CoreEvent>(
                     fmt::format(R"({{"kind":"{}","ids":[],"at":"2026-11-24T09:30:00Z"}})", kind)),
                 DecodeError)
        << kind;
}

TEST(EventHub, EmitCarriesKindIdsAndTime) {
  EventHub hub;
  // The stream and the recorder are both attached before the emit. Each must receive the event, so
  // one listener does not take it from the other.
  auto stream = hub.stream();
  CoreEventRecorder recorder(hub);
  hub.emit(CoreEventKind::accountsChanged, {"acc_1"}, Timestamp{5});
  const CoreEvent expected{CoreEventKind::accountsChanged, {"acc_1"}, Timestamp{5}};
  EXPECT_EQ(stream->next(), expected);
  EXPECT_EQ(recorder.events(), std::vector<CoreEvent>{expected});
}

TEST(SharedEnums, WireStrings) {
  // A capital inside the enumerator becomes an underscore and a small letter; "devto" has none and
  // stays as it is.
  EXPECT_EQ(wireString(PublishMode::nativeSchedule), "native_schedule");
  EXPECT_EQ(wireString(Network::devto), "devto");
  // Adding a network changes the count, and adding it after `fixture` also breaks the next line.
  EXPECT_EQ(allCases<Network>().size(), 11u);
  EXPECT_EQ(allCases<Network>().back(), Network::fixture);
  EXPECT_EQ(wireString(Actor::scheduler), "scheduler");
  EXPECT_EQ(allCases<PostType>(), (std::vector<PostType>{PostType::post, PostType::reel,
                                                         PostType::story, PostType::article}));
}

}  // namespace
}  // namespace larkwell
