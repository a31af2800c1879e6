/*
 * Pins the JSON-RPC envelope from both sides: exact texts for what the writers produce, and
 * hand-written messages for what the readers report. The two halves are checked against literals
 * and not against each other, so a mistake shared by writer and reader would still show. Tables
 * hold the cases. The last test builds texts around the depth limit and runs both parsing entry
 * points on the same input.
 */
#include "core/foundation/jsonrpc.h"

#include "core/foundation/foundation_test_support.h"

#include <gtest/gtest.h>

namespace larkwell {
namespace {

TEST(JsonRpcWrite, EveryMessageIsCompactWithSortedKeys) {
  const JsonRpc::WriteStyle socket{.escapeSlashes = true};
  struct Row {
    std::string got;
    std::string want;
  };
  // An empty params text drops the "params" key, while "{}" keeps it. Sorted order also holds
  // inside the error object, where "data" falls between "code" and "message".
  const std::vector<Row> rows = {
      {JsonRpc::request(Json(7), "engine.ping", "{}"),
       R"({"id":7,"jsonrpc":"2.0","method":"engine.ping","params":{}})"},
      {JsonRpc::request(Json("a/b"), "m", ""), R"({"id":"a/b","jsonrpc":"2.0","method":"m"})"},
      {JsonRpc::notification("event", R"({"ids":["x"]})"),
       R"({"jsonrpc":"2.0","method":"event","params":{"ids":["x"]}})"},
      {JsonRpc::success(Json(nullptr), R"({"url":"https://a.example/p"})", socket),
       R"({"id":null,"jsonrpc":"2.0","result":{"url":"https:\/\/a.example\/p"}})"},
      {JsonRpc::success(Json(3), R"("a/b")"), R"({"id":3,"jsonrpc":"2.0","result":"a/b"})"},
      {JsonRpc::success(Json("/i/"), R"(["/","//",""])", socket),
       R"({"id":"\/i\/","jsonrpc":"2.0","result":["\/","\/\/",""]})"},
      {JsonRpc::failure(Json(nullptr), {-32700, "Invalid JSON.", std::nullopt}, socket),
       R"({"error":{"code":-32700,"message":"Invalid JSON."},"id":null,"jsonrpc":"2.0"})"},
      {JsonRpc::failure(Json::array({1}), {1001, "No \"token\"/x", Json{{"hint", "Restart."}}},
                        socket),
       R"({"error":{"code":1001,"data":{"hint":"Restart."},"message":"No \"token\"\/x"},)"
       R"("id":[1],"jsonrpc":"2.0"})"},
  };
  for (const auto& row : rows) {
    // The exact comparison is what pins key order and slash spelling: "\/" and "/" parse to the
    // same string, so the parsed comparison below cannot tell them apart.
    EXPECT_EQ(row.got, row.want);
    // Whatever the style, the text is one JSON object equal to a plain dump.
    EXPECT_EQ(JSONCoding::dump(Json::parse(row.got)), JSONCoding::dump(Json::parse(row.want)));
  }
}

TEST(JsonRpcRead, MembersAreReadAsTheyAre) {
  EXPECT_FALSE(JsonRpc::Received::parse("not json"));
  EXPECT_FALSE(JsonRpc::Received::parse("[1,2]"));
  EXPECT_FALSE(JsonRpc::Received::parse("7"));

  // A null id still counts as present, but null params read as absent.
  const auto request =
      JsonRpc::Received::parse(R"({"jsonrpc":"2.0","id":null,"method":"m","params":null})");
  ASSERT_TRUE(request);
  EXPECT_TRUE(request->isVersion2());
  EXPECT_TRUE(request->hasId());
  EXPECT_TRUE(request->id().is_null());
  EXPECT_FALSE(request->integerId());
  ASSERT_TRUE(request->method());
  EXPECT_EQ(*request->method(), "m");
  EXPECT_EQ(request->params(), nullptr);

  // A wrong version and a numeric method do not stop parsing; each reader just reports that its
  // member does not fit.
  const auto notification = JsonRpc::Received::parse(R"({"jsonrpc":"2.1","method":5})");
  ASSERT_TRUE(notification);
  EXPECT_FALSE(notification->isVersion2());
  EXPECT_FALSE(notification->hasId());
  EXPECT_EQ(notification->method(), nullptr);

  struct IdRow {
    const char* text;
    std::optional<int64_t> id;
  };
  // 12.0 has no fraction and reads as 12; 12.5 has one, 1e300 does not fit 64 bits, and the string
  // "12" is not converted.
  for (const auto& row :
       {IdRow{R"({"id":12})", 12}, IdRow{R"({"id":12.0})", 12}, IdRow{R"({"id":12.5})", {}},
        IdRow{R"({"id":1e300})", {}}, IdRow{R"({"id":"12"})", {}}}) {
    EXPECT_EQ(JsonRpc::Received::parse(row.text)->integerId(), row.id) << row.text;
  }

  struct ErrorRow {
    const char* text;
    bool isError;
    std::optional<int64_t> code;
    std::optional<std::string> message;
  };
  // An error code is read more loosely than an id: 7.9 becomes 7. A member of the wrong type is
  // dropped alone, so that row keeps its code and loses its message.
  for (const auto& row : {
           ErrorRow{R"({"id":1,"error":{}})", true, {}, {}},
           ErrorRow{R"({"id":1,"error":{"code":7,"message":"no"}})", true, 7, "no"},
           ErrorRow{R"({"id":1,"error":{"code":7.9,"message":3}})", true, 7, {}},
           ErrorRow{R"({"id":1,"error":{"code":1e300}})", true, {}, {}},
           ErrorRow{R"({"id":1,"error":"text","result":2})", false, {}, {}},
       }) {
    const auto error = JsonRpc::Received::parse(row.text)->error();
    ASSERT_EQ(error.has_value(), row.isError) << row.text;
    if (!error) continue;
    EXPECT_EQ(error->code, row.code) << row.text;
    EXPECT_EQ(error->message, row.message) << row.text;
  }
  const auto reply = JsonRpc::Received::parse(R"({"id":1,"result":null})");
  ASSERT_NE(reply->result(), nullptr);
  EXPECT_TRUE(reply->result()->is_null());
}

// A message nested too deep is refused by parse; parseLeavingOutDeepMembers
// keeps what it can answer by and names the members it left out.
TEST(JsonRpcRead, MembersNestedTooDeepAreLeftOutAndNamed) {
  using testing::nestedJson;
  using testing::Nesting;
  const std::string deep = nestedJson(Nesting::mixed, 100000);
  // One level less than the limit, because the object wrapped around it adds the last one. That
  // message must still be read whole.
  const std::string limit = nestedJson(Nesting::mixed, JSONCoding::kMaxDepth - 1);
  struct Row {
    std::string text;
    std::optional<std::vector<std::string>> deepMembers;  // none: nothing read
  };
  // The escaped key must be named in decoded form, and the brackets inside the string "]}" must
  // not be taken for closers. The last row cuts one character from the deep value, so the text is
  // malformed and nothing is read.
  const std::vector<Row> rows = {
      {R"({"id":7,"method":"m","params":)" + deep + "}", std::vector<std::string>{"params"}},
      {R"({"id":)" + deep + R"(,"method":"m","params":)" + deep + "}",
       std::vector<std::string>{"id", "params"}},
      {R"({ "id" : 7 , "par\u0061ms" : )" + deep + R"( , "x" : "]}" })",
       std::vector<std::string>{"params"}},
      {R"({"id":7,"params":)" + limit + "}", std::vector<std::string>{}},
      {deep, std::nullopt},
      {"[" + limit + "]", std::nullopt},
      {R"({"id":7,"params":)" + deep.substr(0, deep.size() - 1) + "}", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text.substr(0, 40));
    const auto read = JsonRpc::Received::parseLeavingOutDeepMembers(row.text);
    ASSERT_EQ(read.has_value(), row.deepMembers.has_value());
    // Plain parse accepts just the rows from which nothing had to be left out.
    const bool shallow = row.deepMembers && row.deepMembers->empty();
    EXPECT_EQ(JsonRpc::Received::parse(row.text).has_value(), shallow);
    if (!read) continue;
    EXPECT_EQ(read->deepMembers(), *row.deepMembers);
    for (const auto& member : *row.deepMembers) EXPECT_FALSE(read->object().contains(member));
    // Names come in text order and "id" opens each of these messages, so a first name other than
    // "id" means the id survived.
    if (!read->deepMembers().empty() && read->deepMembers()[0] != "id") {
      EXPECT_EQ(read->integerId(), 7);
    }
  }
}

}  // namespace
}  // namespace larkwell
