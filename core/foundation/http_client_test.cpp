#include "core/foundation/http_client.h"

#include <gtest/gtest.h>

#include "tools/product-server-standin/product_server_standin.h"

namespace larkwell {
namespace {

using testing::ProductServerStandin;

ProductServerStandin::Reply reply(int status, std::string body,
                                  std::vector<std::pair<std::string, std::string>> headers = {}) {
  ProductServerStandin::Reply r;
  r.status = status;
  r.body = std::move(body);
  r.headers = std::move(headers);
  return r;
}

HttpRequest post(const std::string& url, std::string body) {
  HttpRequest request;
  request.method = "POST";
  request.url = url;
  request.headers = {{"Content-Type", "application/json"}};
  request.body = std::move(body);
  return request;
}

TEST(HttpClientAddresses, HttpsAnywhereAndHttpOnlyOnLoopback) {
  struct Row {
    const char* url;
    bool permitted;
  };
  const Row rows[] = {
      {"https://api.larkwell.app/v1/feedback", true},
      {"HTTPS://api.larkwell.app", true},
      {"http://127.0.0.1:8080/v1", true},
      {"http://127.1.2.3/", true},
      {"http://localhost:9/", true},
      {"http://[::1]:9/", true},
      {"http://api.larkwell.app/v1", false},
      {"http://127.0.0.1.example.com/", false},
      {"http://10.0.0.1/", false},
      {"ftp://127.0.0.1/file", false},
      {"file:///etc/passwd", false},
      {"api.larkwell.app/v1", false},
      {"", false},
  };
  for (const auto& row : rows)
    EXPECT_EQ(HttpClient::isPermittedAddress(row.url), row.permitted) << row.url;
}

TEST(HttpClientAddresses, ARefusedAddressFailsBeforeAnythingIsSent) {
  HttpClient client;
  try {
    client.send(post("http://example.com/v1/feedback", "{}"));
    FAIL() << "the request was sent";
  } catch (const HttpError& e) {
    EXPECT_NE(std::string(e.what()).find("refused"), std::string::npos) << e.what();
  }
}

TEST(HttpClientAddresses, ParsesFileAndWebAddresses) {
  const auto file = HttpClient::parseUrl("file:///tmp/a%20b/bundle.js");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->scheme, "file");
  EXPECT_EQ(file->host, "");
  EXPECT_EQ(file->path, "/tmp/a b/bundle.js");
  const auto web = HttpClient::parseUrl("https://CDN.example.com/x/y.js?v=1");
  ASSERT_TRUE(web);
  EXPECT_EQ(web->scheme, "https");
  EXPECT_EQ(web->host, "cdn.example.com");
  EXPECT_EQ(web->path, "/x/y.js");
  EXPECT_FALSE(HttpClient::parseUrl("not a url"));
}

TEST(HttpClientTransfer, SendsOnlyTheNamedHeadersAndReturnsEveryStatus) {
  ProductServerStandin server;
  server.script("/a", {reply(200, "first"), reply(500, "second"), reply(404, "")});
  HttpClient client;
  // Large enough that libcurl would otherwise ask for "100 Continue".
  const std::string body(3000, 'x');
  std::vector<std::pair<long, std::string>> answers;
  for (int i = 0; i < 3; ++i) {
    const auto response = client.send(post(server.baseUrl() + "/a", body));
    answers.emplace_back(response.status, response.body);
  }
  EXPECT_EQ(answers, (std::vector<std::pair<long, std::string>>{
                         {200, "first"}, {500, "second"}, {404, ""}}));

  const auto received = server.received();
  ASSERT_EQ(received.size(), 3u);
  EXPECT_EQ(received[0].method, "POST");
  EXPECT_EQ(received[0].path, "/a");
  EXPECT_EQ(received[0].body, body);
  std::map<std::string, std::string> headers = received[0].headers;
  EXPECT_EQ(headers.erase("host"), 1u);
  EXPECT_EQ(headers.erase("content-length"), 1u);
  EXPECT_EQ(headers, (std::map<std::string, std::string>{{"content-type", "application/json"}}));
}

TEST(HttpClientTransfer, RedirectsAreNotFollowedAndCookiesAreNotKept) {
  ProductServerStandin server;
  server.script(
      "/moved",
      {reply(302, "", {{"Location", "/elsewhere"}, {"Set-Cookie", "session=abc; Path=/"}})});
  HttpClient client;
  HttpRequest get;
  get.url = server.baseUrl() + "/moved";
  EXPECT_EQ(client.send(get).status, 302);
  EXPECT_EQ(client.send(get).status, 302);

  const auto received = server.received();
  ASSERT_EQ(received.size(), 2u);
  for (const auto& r : received) {
    EXPECT_EQ(r.path, "/moved");
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.headers.count("cookie"), 0u);
  }
}

TEST(HttpClientTransfer, NoReplyIsATransferError) {
  HttpClient client;
  const uint16_t closed = ProductServerStandin::closedPort();
  EXPECT_THROW(client.send(post("http://127.0.0.1:" + std::to_string(closed) + "/a", "{}")),
               HttpError);

  ProductServerStandin server;
  ProductServerStandin::Reply hangUp;
  hangUp.hangUp = true;
  server.script("/a", {hangUp});
  EXPECT_THROW(client.send(post(server.baseUrl() + "/a", "{}")), HttpError);
}

}  // namespace
}  // namespace larkwell
