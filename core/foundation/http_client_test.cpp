#include "core/foundation/http_client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "core/foundation/unique_fd.h"

#include "tools/product-server-standin/product_server_standin.h"

namespace larkwell {
namespace {

using testing::ProductServerStandin;

// The headers default to none because most scripted replies need only a status and a body.
ProductServerStandin::Reply reply(int status, std::string body,
                                  std::vector<std::pair<std::string, std::string>> headers = {}) {
  ProductServerStandin::Reply r;
  r.status = status;
  r.body = std::move(body);
  r.headers = std::move(headers);
  return r;
}

// Names exactly one header, so a test can expect that header and nothing else beyond what the
// transfer itself must send.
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
    // A failed connection throws the same type, so the message is checked as well as the
    // exception.
    EXPECT_NE(std::string(e.what()).find("refused"), std::string::npos) << e.what();
  }
}

TEST(HttpClientAddresses, ParsesFileAndWebAddresses) {
  const auto file = HttpClient::parseUrl("file:///tmp/a%20b/bundle.js");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->scheme, "file");
  EXPECT_EQ(file->host, "");
  EXPECT_EQ(file->path, "/tmp/a b/bundle.js");
  // The query is not part of the path, and the upper-case letters of the host come back lower
  // case.
  const auto web = HttpClient::parseUrl("https://CDN.example.com/x/y.js?v=1");
  ASSERT_TRUE(web);
  EXPECT_EQ(web->scheme, "https");
  EXPECT_EQ(web->host, "cdn.example.com");
  EXPECT_EQ(web->path, "/x/y.js");
  EXPECT_FALSE(HttpClient::parseUrl("not a url"));
}

TEST(HttpClientTransfer, SendsOnlyTheNamedHeadersAndReturnsEveryStatus) {
  ProductServerStandin server;
  // Three replies on one path are expected in this order, one for each request. The 500 and 404
  // must come back as ordinary responses, not exceptions.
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
  // A copy, so the two headers every such request needs can be erased and the rest compared
  // exactly. An added Accept or Expect header would fail the comparison.
  std::map<std::string, std::string> headers = received[0].headers;
  EXPECT_EQ(headers.erase("host"), 1u);
  EXPECT_EQ(headers.erase("content-length"), 1u);
  EXPECT_EQ(headers, (std::map<std::string, std::string>{{"content-type", "application/json"}}));
}

TEST(HttpClientTransfer, RedirectsAreNotFollowedAndCookiesAreNotKept) {
  ProductServerStandin server;
  // One reply is scripted for two requests, so the test counts on the server repeating it. The
  // second request is the one that could carry the cookie set by the first reply.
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

TEST(HttpClientTransfer, TheReplysHeadersAreReadWithoutLetterCase) {
  ProductServerStandin server;
  // Covers three points of lookup: blanks around a value are trimmed, letter case is ignored, and
  // of two headers with the same name the first wins.
  server.script("/a", {reply(429, "", {{"Retry-After", " 120 "}, {"X-Two", "a"}, {"x-two", "b"}})});
  const auto response = HttpClient().send(post(server.baseUrl() + "/a", "{}"));
  EXPECT_EQ(response.status, 429);
  EXPECT_EQ(response.header("retry-after"), "120");
  EXPECT_EQ(response.header("X-TWO"), "a");
  EXPECT_EQ(response.header("Location"), std::nullopt);
}

TEST(HttpClientTransfer, ACancelledRequestEndsWithoutWaitingForItsLimits) {
  // A server that takes the connection into its backlog and never answers.
  UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  ASSERT_TRUE(listener);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The zeroed address asks for port 0, so the kernel picks a free one; getsockname then writes
  // the chosen port back into the same structure.
  ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
  ASSERT_EQ(::listen(listener.get(), 4), 0);

  // The flag is true before the send starts, and the idle limit is ten minutes, so a prompt end
  // can only come from the flag. The message check tells it from a time limit.
  std::atomic<bool> cancel{true};
  auto request = post("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/a", "{}");
  request.cancel = &cancel;
  try {
    HttpClient(std::chrono::minutes(10)).send(request);
    FAIL() << "the request went through";
  } catch (const HttpError& e) {
    EXPECT_NE(std::string(e.what()).find("was cancelled"), std::string::npos) << e.what();
  }
}

TEST(HttpClientTransfer, NoReplyIsATransferError) {
  HttpClient client;
  const uint16_t closed = ProductServerStandin::closedPort();
  EXPECT_THROW(client.send(post("http://127.0.0.1:" + std::to_string(closed) + "/a", "{}")),
               HttpError);

  ProductServerStandin server;
  // The second failure is a server that takes the request and hangs up in place of a reply, unlike
  // the first, where no connection is made.
  ProductServerStandin::Reply hangUp;
  hangUp.hangUp = true;
  server.script("/a", {hangUp});
  EXPECT_THROW(client.send(post(server.baseUrl() + "/a", "{}")), HttpError);
}

}  // namespace
}  // namespace larkwell
