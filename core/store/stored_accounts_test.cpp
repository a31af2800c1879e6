/*
 * Checks the index values worked out for an account, and that lists filtered and sorted on those
 * columns return the right records. The first test needs no database; the second saves accounts in
 * one write and reads them back in kAccountsOrder.
 */
#include "core/store/stored_accounts.h"

#include <gtest/gtest.h>

#include "core/store/app_database.h"
#include "core/store/docs.h"

namespace larkwell {
namespace {

Account account(std::string id, Network network, std::string handle, int64_t createdMs) {
  Account a;
  a.id = std::move(id);
  a.network = network;
  // Copied, not moved, because the next line still reads handle.
  a.handle = handle;
  a.displayName = "@" + handle;
  a.rateCaps = RateCaps{10, 30, 60};
  a.createdAt = Timestamp::fromMillis(createdMs);
  return a;
}

TEST(StoredAccounts, IndexColumnsHoldWireValueAndSeconds) {
  const auto a = account("acc_1", Network::devto, "maker", 1'700'000'000'250);
  const auto columns = indexColumns(a);
  ASSERT_EQ(columns.size(), 2u);
  EXPECT_EQ(columns[0].first, "network");
  EXPECT_EQ(std::get<std::string>(columns[0].second), "devto");
  EXPECT_EQ(columns[1].first, "createdAt");
  // Milliseconds become seconds with the fraction kept: 1,700,000,000,250 gives 1,700,000,000.25.
  EXPECT_DOUBLE_EQ(std::get<double>(columns[1].second), 1'700'000'000.25);
}

TEST(StoredAccounts, ListsOrderByNetworkThenOldestFirst) {
  AppDatabase db;
  auto withApi = account("acc_4", Network::instagram, "maker", 3000);
  withApi.api = AccountApi{};
  withApi.api->redirectUri = "https://localhost:53682/oauth/instagram/callback";
  // Within x the later account is saved first, so insertion order would fail: acc_2 (1000) must
  // come before acc_1 (5000).
  const std::vector<Account> accounts = {
      account("acc_1", Network::x, "late", 5000),
      account("acc_2", Network::x, "early", 1000),
      account("acc_3", Network::tiktok, "maker", 9000),
      withApi,
  };
  db.write([&](WriteTx& tx) {
    for (const auto& a : accounts) Docs::save(tx, a);
  });
  const auto listed = db.read(
      [](const ReadTx& tx) { return Docs::fetchAll<Account>(tx, {.orderBy = kAccountsOrder}); });
  std::vector<std::string> ids;
  for (const auto& a : listed) ids.push_back(a.id);
  // "instagram" < "tiktok" < "x" by wire string, not by declaration order.
  EXPECT_EQ(ids, (std::vector<std::string>{"acc_4", "acc_3", "acc_2", "acc_1"}));
  EXPECT_EQ(listed[0], withApi);

  const auto onX = db.read([](const ReadTx& tx) {
    // The filter binds the wire string, since that is what the network column holds.
    return Docs::fetchAll<Account>(
        tx, {.where = "network = ?", .arguments = {"x"}, .orderBy = kAccountsOrder});
  });
  ASSERT_EQ(onX.size(), 2u);
  EXPECT_EQ(onX[0].handle, "early");
}

}  // namespace
}  // namespace larkwell
