#include "core/updates/api_server_client.h"

#include <gtest/gtest.h>

#include "tools/product-server-standin/product_server_standin.h"

namespace larkwell {
namespace {

using testing::ProductServerStandin;

// Fields other than status and body keep their defaults; the hang-up case sets its own field on a
// Reply instead.
ProductServerStandin::Reply reply(int status, std::string body) {
  ProductServerStandin::Reply r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

// The values are fixed because the body test compares the whole encoded text with them.
AdapterFeedRequest feedRequest() {
  return AdapterFeedRequest{"ins_0123456789abcdef01234567", "1.4.0", "built-in"};
}

// The ApiServerError a request raised; fails the test when it raised none.
template <class F>
std::optional<ApiServerError> serverError(F&& f) {
  // Only ApiServerError is caught. A DecodeError or any other exception passes through to the
  // calling test, so it cannot be mistaken for a server failure.
  try {
    f();
  } catch (const ApiServerError& e) {
    return e;
  }
  // An empty result reports nothing by itself; the caller's ASSERT_TRUE or comparison turns it
  // into a failure.
  return std::nullopt;
}

TEST(ApiServerClient, EveryOutcomeMapsToItsFailureAndText) {
  ProductServerStandin server;
  ApiServerClient client(server.baseUrl());
  struct Row {
    int status;
    std::string body;
    ApiServerError expected;
    std::string description;
  };
  const std::string offline = "Larkwell could not reach its server. Check the connection.";
  // A wait is taken only from a whole number in a JSON object: 120 gives 120 s, while an empty
  // body, plain text, 12.5, the string "30" and an array fall back to 60 s. Likewise a message
  // counts only as a string in an object; otherwise the text is built from the status, as in "The
  // server answered 502." A 302 is reported as a rejection too.
  const std::vector<Row> rows = {
      {429, R"({"retryAfterSeconds":120})", ApiServerError::rateLimited(120),
       "Too many requests. Try again in 120 s."},
      {429, "", ApiServerError::rateLimited(60), "Too many requests. Try again in 60 s."},
      {429, "slow down", ApiServerError::rateLimited(60), "Too many requests. Try again in 60 s."},
      {429, R"({"retryAfterSeconds":12.5})", ApiServerError::rateLimited(60),
       "Too many requests. Try again in 60 s."},
      {429, R"({"retryAfterSeconds":"30"})", ApiServerError::rateLimited(60),
       "Too many requests. Try again in 60 s."},
      {429, R"([{"retryAfterSeconds":30}])", ApiServerError::rateLimited(60),
       "Too many requests. Try again in 60 s."},
      {500, R"({"message":"The feed is being rebuilt."})",
       ApiServerError::rejected(500, "The feed is being rebuilt."), "The feed is being rebuilt."},
      {500, "", ApiServerError::rejected(500, "The server answered 500."),
       "The server answered 500."},
      {502, "<html><body>Bad Gateway</body></html>",
       ApiServerError::rejected(502, "The server answered 502."), "The server answered 502."},
      {400, R"({"message":"appVersion is missing."})",
       ApiServerError::rejected(400, "appVersion is missing."), "appVersion is missing."},
      {404, R"(["message"])", ApiServerError::rejected(404, "The server answered 404."),
       "The server answered 404."},
      {404, R"({"message":404})", ApiServerError::rejected(404, "The server answered 404."),
       "The server answered 404."},
      {302, "", ApiServerError::rejected(302, "The server answered 302."),
       "The server answered 302."},
  };
  for (const auto& row : rows) {
    server.script("/v1/adapters/feed", {reply(row.status, row.body)});
    const auto error = serverError([&] { client.adapterFeed(feedRequest()); });
    // ASSERT rather than EXPECT, since the next lines dereference the optional. The status and
    // body are printed because the rows share these source lines.
    ASSERT_TRUE(error) << row.status << " " << row.body;
    EXPECT_EQ(*error, row.expected) << row.status << " " << row.body;
    EXPECT_EQ(error->errorDescription(), row.description);
    // STREQ compares the characters; comparing what() with c_str() directly would compare two
    // pointers.
    EXPECT_STREQ(error->what(), row.description.c_str());
  }

  ProductServerStandin::Reply hangUp;
  hangUp.hangUp = true;
  server.script("/v1/adapters/feed", {hangUp});
  // An empty optional never equals an error, so this also fails when the request raises nothing.
  EXPECT_EQ(serverError([&] { client.adapterFeed(feedRequest()); }), ApiServerError::offline());

  // Here no connection can be made at all, while above the server took the request and hung up;
  // both must read as offline.
  ApiServerClient refused("http://127.0.0.1:" + std::to_string(ProductServerStandin::closedPort()));
  const auto error = serverError([&] { refused.adapterFeed(feedRequest()); });
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, ApiServerError::offline());
  EXPECT_EQ(error->errorDescription(), offline);

  // Plain http to another computer is refused before anything is sent.
  ApiServerClient plain("http://feed.larkwell.app");
  EXPECT_EQ(serverError([&] { plain.adapterFeed(feedRequest()); }), ApiServerError::offline());
}

TEST(ApiServerClient, ASuccessIsDecodedAndAnUndecodableSuccessIsTheDecodersError) {
  ProductServerStandin server;
  ApiServerClient client(server.baseUrl());
  // Three requests use up these replies in order: a full answer, a success without a body and a
  // success with an unknown outcome.
  server.script(
      "/v1/adapters/feed",
      {reply(200,
             R"({"outcome":"ok","latest":{"version":"2026.12.1","minAppVersion":"1.0",)"
             R"("bundleUrl":"https://cdn.example/b.js","manifestUrl":"https://cdn.example/m.json",)"
             R"("signatureUrl":"https://cdn.example/m.sig","sha256":"ab",)"
             R"("publishedAt":"2026-12-01T10:00:00.000Z"}})"),
       reply(204, ""), reply(200, R"({"outcome":"maybe"})")});
  const auto response = client.adapterFeed(feedRequest());
  ASSERT_TRUE(response.latest);
  EXPECT_EQ(response.latest->version, "2026.12.1");
  // The comparison is between parsed times, not between texts.
  EXPECT_EQ(response.latest->publishedAt, *parseTimestamp("2026-12-01T10:00:00.000Z"));
  // 204 is a success status, so its empty body goes to the decoder, which rejects it; no
  // ApiServerError is raised.
  EXPECT_THROW(client.adapterFeed(feedRequest()), DecodeError);
  EXPECT_THROW(client.adapterFeed(feedRequest()), DecodeError);
}

TEST(ApiServerClient, PostsTheEncodedBodyWithOneHeaderUnderTheBasePath) {
  ProductServerStandin server;
  // The trailing slash is deliberate: "/api/" joined with "/v1/adapters/feed" must not produce a
  // double slash.
  ApiServerClient client(server.baseUrl() + "/api/");
  (void)serverError([&] { client.adapterFeed(feedRequest()); });
  const auto received = server.received();
  // Exactly one request must have arrived, and the index below relies on that.
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].method, "POST");
  EXPECT_EQ(received[0].path, "/api/v1/adapters/feed");
  // This is a text comparison, so key order and spacing count: the keys come out alphabetically,
  // not in the order feedRequest() fills the fields.
  EXPECT_EQ(
      received[0].body,
      R"({"adaptersVersion":"built-in","appVersion":"1.4.0","deviceId":"ins_0123456789abcdef01234567"})");
  // Works on a copy without the two headers that depend on the connection and the body length.
  // What remains must be exactly the content type, so any added header fails the test.
  auto headers = received[0].headers;
  headers.erase("host");
  headers.erase("content-length");
  EXPECT_EQ(headers, (std::map<std::string, std::string>{{"content-type", "application/json"}}));

  // The base gives the same kind of join with or without its trailing slash.
  EXPECT_EQ(ApiServerClient::address("https://api.larkwell.app", "/v1/feedback"),
            "https://api.larkwell.app/v1/feedback");
  EXPECT_EQ(ApiServerClient::address("https://api.larkwell.app/base/", "/v1/feedback"),
            "https://api.larkwell.app/base/v1/feedback");
}

// The outcome table relies on this equality: were the payload ignored, a wrong wait or message
// would pass there. Status, message and wait are therefore varied one at a time.
TEST(ApiServerError, EqualOnlyWithTheSameCaseAndPayload) {
  EXPECT_EQ(ApiServerError::rejected(500, "Down."), ApiServerError::rejected(500, "Down."));
  EXPECT_NE(ApiServerError::rejected(500, "Down."), ApiServerError::rejected(502, "Down."));
  EXPECT_NE(ApiServerError::rejected(500, "Down."), ApiServerError::rejected(500, "Gone."));
  EXPECT_NE(ApiServerError::rateLimited(60), ApiServerError::rateLimited(61));
  EXPECT_NE(ApiServerError::rateLimited(60), ApiServerError::offline());
  EXPECT_EQ(ApiServerError::offline(), ApiServerError::offline());
}

TEST(ApiServerClient, UploadsFeedbackToItsPath) {
  ProductServerStandin server;
  ApiServerClient client(server.baseUrl());
  // A duplicate is an ordinary success with a reference, so it arrives as a response and not as an
  // exception.
  server.script("/v1/feedback", {reply(200, R"({"outcome":"duplicate","reference":"fb_1"})")});
  FeedbackUpload upload;
  upload.installId = "install_1";
  upload.message = "The calendar skips a day.";
  const auto response = client.feedback(upload);
  EXPECT_EQ(response.outcome, FeedbackUploadOutcome::duplicate);
  EXPECT_EQ(response.reference, "fb_1");
}

}  // namespace
}  // namespace larkwell
