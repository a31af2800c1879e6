// The kit against the stand-in server on loopback, through the analytics sink
// and the real HTTP sender.

#include <gtest/gtest.h>

#include <fstream>
#include <future>

#include "core/analytics/analytics_test_support.h"
#include "core/foundation/foundation_test_support.h"
#include "telemetry/telemetry_test_support.h"
#include "telemetry/telvar_sink.h"
#include "tools/product-server-standin/product_server_standin.h"

namespace larkwell::telvar {
namespace {

using larkwell::testing::kInstallId;
using larkwell::testing::kPatience;
using larkwell::testing::ProductServerStandin;

ProductServerStandin::Reply answer(int status) {
  ProductServerStandin::Reply reply;
  reply.status = status;
  return reply;
}

// Closes the connection in place of an answer, so the client sees a transport failure and no
// status.
ProductServerStandin::Reply hangUp() {
  ProductServerStandin::Reply reply;
  reply.hangUp = true;
  return reply;
}

AnalyticsWireEvent event(const std::string& name) {
  return AnalyticsWireEvent{name, kInstallId, "", {{"source", "app"}}};
}

// Two of these with the same message are identical errors to the kit, which is how a test provokes
// a duplicate.
AnalyticsWireEvent failure(const std::string& message) {
  return AnalyticsWireEvent{
      "$exception", kInstallId, "", {{"exception_message", message}, {"handled", true}}};
}

// A kit of its own (no network watch) behind a sink, sending to `host`.
struct Uploads {
  // Builds a separate kit instead of the shared one, so no state passes between tests. Applying
  // the configuration is what starts the kit, provided the host is acceptable; isStarted() tells
  // which case occurred.
  explicit Uploads(const std::string& host) {
    Telvar::Options options;
    options.client.watchNetwork = false;
    kit = std::make_unique<Telvar>(options);
    sink = std::make_unique<TelvarSink>(dir / "telvar", *kit);
    AnalyticsConfig config = larkwell::testing::allowedAnalytics();
    config.host = host;
    sink->apply(config, true);
  }
  std::filesystem::path storage() const { return dir / "telvar"; }
  std::vector<std::string> queued() const {
    return larkwell::testing::queueFiles(storage() / "queue");
  }
  // Gives a null value when the file does not exist, which the tests read as nothing having been
  // dropped.
  Json droppedFile() const {
    std::ifstream in(storage() / "dropped.json");
    return in ? Json::parse(in) : Json();
  }

  // The sink is handed a reference to the kit, so the kit is declared before it and destroyed
  // after it. The folder goes last.
  larkwell::testing::TempDir dir;
  std::unique_ptr<Telvar> kit;
  std::unique_ptr<TelvarSink> sink;
};

// Every folder the kit made is owner-only and every file it wrote too.
void expectPrivate(const std::filesystem::path& storage) {
  // The recursive walk below yields only what is inside the folder, so the folder itself needs its
  // own check.
  EXPECT_EQ(larkwell::testing::permissions(storage), 0700u);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(storage))
    EXPECT_EQ(larkwell::testing::permissions(entry.path()), entry.is_directory() ? 0700u : 0600u)
        << entry.path();
}

TEST(TelemetryUploads, ABatchIsOneGzipPostWithTheKeyAndItsDropCounts) {
  ProductServerStandin server;
  server.script("/v1/batch", {answer(200)});
  Uploads up(server.baseUrl());
  // The second, identical error is a duplicate; its count goes with the next batch.
  up.sink->send({failure("disk full"), failure("disk full"), event("post_created")});

  // Read without waiting, here and in the tests below: they count on send() returning after the
  // upload attempt has ended.
  const auto received = server.received();
  // Three events make two requests: the first error travels alone, its duplicate is dropped, and
  // the ordinary event follows in a second batch.
  ASSERT_EQ(received.size(), 2u);
  for (const auto& request : received) {
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/v1/batch");
    auto headers = request.headers;
    // Host and length differ between runs and bodies, so they are checked for presence and taken
    // out of the copy. What is left must match exactly, so an additional header fails the test.
    EXPECT_EQ(headers.erase("host"), 1u);
    EXPECT_EQ(headers.erase("content-length"), 1u);
    EXPECT_EQ(headers, (std::map<std::string, std::string>{{"authorization", "Bearer phc_key"},
                                                           {"content-type", "application/json"},
                                                           {"content-encoding", "gzip"}}));
  }
  const auto first = Json::parse(larkwell::testing::gunzip(received[0].body));
  EXPECT_EQ(first.at("sdk"), (Json{{"name", "telvar.linux"}, {"version", "0.1.1"}}));
  EXPECT_EQ(first.at("items").size(), 1u);
  EXPECT_FALSE(first.contains("dropped"));
  const auto second = Json::parse(larkwell::testing::gunzip(received[1].body));
  EXPECT_EQ(second.at("items")[0].at("name"), "post_created");
  EXPECT_EQ(second.at("dropped"), (Json{{"dedupe", 1}}));
  EXPECT_TRUE(up.queued().empty());
  expectPrivate(up.storage());
}

TEST(TelemetryUploads, AnUnauthorizedAnswerRemovesTheBatchAndCountsIt) {
  ProductServerStandin server;
  server.script("/v1/batch", {answer(401)});
  Uploads up(server.baseUrl());
  up.sink->send({event("a"), event("b")});
  EXPECT_EQ(server.received().size(), 1u);
  EXPECT_TRUE(up.queued().empty());
  // Both items of the refused batch are counted, not the batch as one, hence 2.
  EXPECT_EQ(up.droppedFile(), (Json{{"unauthorized", 2}}));
  // Uploads pause: the next batch waits on disk.
  up.sink->send({event("c")});
  // The count is still the one from the first batch, so the third event caused no request.
  EXPECT_EQ(server.received().size(), 1u);
  EXPECT_EQ(up.queued().size(), 1u);
  expectPrivate(up.storage());
}

TEST(TelemetryUploads, ServerAndTransportFailuresResendTheSameBatch) {
  ProductServerStandin server;
  // One reply for each attempt: a server error, a dropped connection, then success.
  server.script("/v1/batch", {answer(503), hangUp(), answer(200)});
  Uploads up(server.baseUrl());
  up.sink->send({event("a"), event("b")});
  // The first attempt has failed by now and both item files are still there; the first retry is
  // about a second away.
  EXPECT_EQ(up.queued().size(), 2u);

  // The retries come after their back-off, about one and two seconds.
  ASSERT_TRUE(server.waitForRequests(3, kPatience));
  std::promise<void> done;
  // The server having received the third request does not mean the client has handled its answer.
  // The flush completion marks the point after which the queue folder can be checked.
  up.kit->flush([&] { done.set_value(); });
  ASSERT_EQ(done.get_future().wait_for(kPatience), std::future_status::ready);
  const auto received = server.received();
  const auto items = [&](std::size_t i) {
    return Json::parse(larkwell::testing::gunzip(received[i].body)).at("items");
  };
  // Only the items are compared, since the promise tested is that the same events are sent again
  // in the same order, not that the whole body is equal.
  EXPECT_EQ(items(1), items(0));
  EXPECT_EQ(items(2), items(0));
  EXPECT_TRUE(up.queued().empty());
  // Failed attempts that keep the batch must not be counted as drops.
  EXPECT_TRUE(up.droppedFile().is_null());
}

TEST(TelemetryUploads, ARefusedConnectionKeepsTheBatchForALaterTry) {
  // Nothing listens on this port, so the connection is refused and no server is needed.
  Uploads up("http://127.0.0.1:" + std::to_string(ProductServerStandin::closedPort()));
  // Plain HTTP is accepted for the loopback address. Without this check, a kit that never started
  // would be hard to tell from one that failed to connect.
  ASSERT_TRUE(up.kit->isStarted());
  up.sink->send({event("a")});
  EXPECT_EQ(up.queued().size(), 1u);
  EXPECT_TRUE(up.droppedFile().is_null());
}

TEST(TelemetryUploads, AnalyticsReachTheServerThroughTheSinkOnceAllowed) {
  ProductServerStandin server;
  server.script("/v1/batch", {answer(200)});
  larkwell::testing::TempDir dir;
  Telvar::Options options;
  options.client.watchNetwork = false;
  Telvar kit(options);
  auto sink = std::make_shared<TelvarSink>(dir / "telvar", kit);
  WorkerPool tasks;
  SystemClock clock;
  AnalyticsConfig config = larkwell::testing::allowedAnalytics();
  config.host = server.baseUrl();
  // Starts opted out, so that the later change of this one setting is what starts the kit.
  config.optOut = true;
  // Declared after the sink, the worker pool and the clock it is given, and therefore destroyed
  // before them.
  AnalyticsClient analytics(config, std::chrono::hours(1), {}, sink, tasks, clock);
  EXPECT_FALSE(kit.isStarted());

  // The changed configuration reaches the sink during this call, as the kit is checked for being
  // started directly afterwards.
  analytics.update([](AnalyticsConfig& c) { c.optOut = false; });
  ASSERT_TRUE(kit.isStarted());
  analytics.capture(AnalyticsEvent::appLaunched, {});
  analytics.flush();
  const auto received = server.received();
  ASSERT_EQ(received.size(), 1u);
  const auto item = Json::parse(larkwell::testing::gunzip(received[0].body)).at("items").at(0);
  EXPECT_EQ(item.at("name"), "app_launched");
  EXPECT_EQ(item.at("distinct_id"), kInstallId);
  EXPECT_EQ(item.at("props").at("source"), "app");
}

TEST(TelemetryUploads, APlainHttpHostElsewhereNeverStartsTheKit) {
  Uploads up("http://telemetry.example");
  EXPECT_FALSE(up.kit->isStarted());
  // Sending through a sink whose kit did not start must leave no trace: not even the storage
  // folder is created.
  up.sink->send({event("a")});
  EXPECT_FALSE(std::filesystem::exists(up.storage()));
}

}  // namespace
}  // namespace larkwell::telvar
