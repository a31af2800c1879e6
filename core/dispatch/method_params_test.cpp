// The parameter records that describe the methods to agents are the records the
// bindings decode: a record of the wrong type is named in the binding's refusal
// of parameters that are not an object.

#include <gtest/gtest.h>

#include "core/contract/method_params.h"
#include "core/dispatch/core_dispatcher.h"
#include "core/service/service_test_support.h"

namespace larkwell {
namespace {

struct MethodParamsTest : ::testing::Test, testing::ServiceFixture {};

TEST_F(MethodParamsTest, EachMethodIsDescribedByTheRecordItsBindingDecodes) {
  const CoreDispatcher all(*service, CoreDispatcher::Exposure::all);
  int checked = 0;
  for (const auto& row : kCoreMethods) {
    const auto& codec = methodParamsCodec(row.method);
    ASSERT_EQ(codec.kind, coding::CodecKind::record) << row.wireName;
    // A record without fields takes any value, so only records with fields
    // refuse a list; their binding names the record it expected.
    if (codec.acceptsAnything) continue;
    SCOPED_TRACE(std::string(row.wireName));
    try {
      (void)all.call(row.wireName, "[]");
      ADD_FAILURE() << "a list was taken as parameters";
    } catch (const CoreError& e) {
      EXPECT_EQ(e.code(), RpcErrorCode::invalidParams);
      EXPECT_TRUE(e.message().starts_with("Invalid params for " + std::string(row.wireName) +
                                          ": params should be " + codec.typeName + "."))
          << e.message();
    }
    ++checked;
  }
  EXPECT_GT(checked, 40);
}

}  // namespace
}  // namespace larkwell
