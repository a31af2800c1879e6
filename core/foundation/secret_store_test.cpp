/*
 * Checks the in-memory store through its public calls, then the message that a store failure
 * carries. Each store test fills its own MemorySecretStore, so no key passes from one test to the
 * next. The failure test builds the exception directly from a table of rows.
 */
#include "core/foundation/secret_store.h"

#include <algorithm>
#include <future>

#include <gtest/gtest.h>

namespace larkwell {
namespace {

TEST(MemorySecretStore, SetGetReplaceRemove) {
  MemorySecretStore store;
  EXPECT_EQ(store.kind(), "memory");
  EXPECT_EQ(store.get("acct_1.tokens"), std::nullopt);
  EXPECT_NO_THROW(store.remove("never-set"));

  store.set("acct_1.tokens", "first");
  EXPECT_EQ(store.get("acct_1.tokens"), "first");
  store.set("acct_1.tokens", "second");
  EXPECT_EQ(store.get("acct_1.tokens"), "second");

  // Values are bytes: NUL, invalid UTF-8 and empty values keep their exact form.
  const std::string binary("a\0\xff\x01", 4);
  // The explicit length of 4 keeps the bytes after the NUL; from the literal alone the string
  // would be just "a".
  store.set("bin", binary);
  EXPECT_EQ(store.get("bin"), binary);
  store.set("empty", "");
  EXPECT_EQ(store.get("empty"), "");

  store.remove("acct_1.tokens");
  EXPECT_EQ(store.get("acct_1.tokens"), std::nullopt);
}

TEST(MemorySecretStore, KeysAfterRemovingOneOfTwo) {
  MemorySecretStore store;
  store.set("acct_1.client-secret", "s");
  store.set("acct_1.tokens", "t");
  store.remove("acct_1.client-secret");
  // The order of keys() is undefined, so one key is left and a plain vector comparison holds.
  EXPECT_EQ(store.keys(), std::vector<std::string>{"acct_1.tokens"});
}

TEST(MemorySecretStore, ConcurrentWritersEachKeepTheirKeys) {
  MemorySecretStore store;
  std::vector<std::future<void>> writers;
  for (int w = 0; w < 8; ++w) {
    writers.push_back(std::async(std::launch::async, [&store, w] {
      for (int i = 0; i < 200; ++i) {
        // Ten keys per writer, each written 20 times: w3.9 takes 9, 19 and so on up to 199, and 8
        // writers leave 80 keys.
        const std::string key = "w" + std::to_string(w) + "." + std::to_string(i % 10);
        store.set(key, std::to_string(i));
        EXPECT_TRUE(store.get(key).has_value());
      }
    }));
  }
  for (auto& writer : writers) writer.get();
  EXPECT_EQ(store.keys().size(), 80u);
  EXPECT_EQ(store.get("w3.9"), "199");
}

TEST(SecretStoreError, Description) {
  struct Row {
    int32_t status;
    std::optional<std::string> platform;
    std::string expected;
  };
  // An empty text gives the status number just as an absent one does.
  const Row rows[] = {
      {-25300, std::nullopt, "The keyring refused: status -25300."},
      {7, std::string(), "The keyring refused: status 7."},
      {2, std::string("the keyring is locked"), "The keyring refused: the keyring is locked."},
      {3, std::string("No such object."), "The keyring refused: No such object."},
  };
  for (const Row& row : rows) {
    SecretStoreError error(row.status, row.platform);
    EXPECT_EQ(std::string(error.what()), row.expected);
    EXPECT_EQ(error.status(), row.status);
  }
}

}  // namespace
}  // namespace larkwell
