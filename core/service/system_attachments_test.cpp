/*
 * Checks when the service names a media host and which address it gives. The fixture builds bare
 * accounts that differ only in network, and the single test registers the product server anew
 * between steps, so each expectation depends on the setProductServer call before it.
 */
#include <gtest/gtest.h>

#include "core/service/service_test_support.h"
#include "core/service/system_test_support.h"

namespace larkwell {
namespace {

struct MediaHostTest : ::testing::Test, testing::ServiceFixture {
  Account account(Network network) {
    Account a;
    a.id = "acc_1";
    a.network = network;
    return a;
  }
};

TEST_F(MediaHostTest, OnlyInstagramAndThreadsThroughTheHttpClient) {
  const auto server = std::make_shared<testing::FakeApiServer>();
  service->setDeviceId("ins_device");
  service->setProductServer(server);  // no base address: a test double
  EXPECT_FALSE(service->mediaHost(account(Network::instagram)));

  struct Case {
    std::string base;
    std::string endpoint;
  };
  // A trailing slash on the base must not double up, and a path already in the base must survive
  // in front of the relay path.
  for (const Case& c : {Case{"https://api.example", "https://api.example/v1/media/relay"},
                        Case{"https://api.example/", "https://api.example/v1/media/relay"},
                        Case{"https://api.example/lw", "https://api.example/lw/v1/media/relay"}}) {
    service->setProductServer(server, c.base);
    for (Network n : {Network::instagram, Network::threads}) {
      const auto host = service->mediaHost(account(n));
      ASSERT_TRUE(host) << c.base;
      EXPECT_EQ(host->endpoint, c.endpoint);
      EXPECT_EQ(host->deviceId, "ins_device");
    }
    for (Network n : {Network::x, Network::tiktok, Network::facebook, Network::bluesky})
      EXPECT_FALSE(service->mediaHost(account(n))) << wireString(n);
  }
  // A base address alone is not enough without a server.
  service->setProductServer(nullptr, "https://api.example");
  EXPECT_FALSE(service->mediaHost(account(Network::threads)));
}

}  // namespace
}  // namespace larkwell
