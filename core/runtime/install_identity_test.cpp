/*
 * Checks that an install identifier is made once for a database and read back unchanged, and that
 * a caller still gets one when the entry cannot be read or saved. The tests compare what installId
 * returns with what the store then holds, which tells a saved identifier from an unsaved one.
 */
#include "core/runtime/install_identity.h"
#include "core/foundation/foundation_test_support.h"

#include <filesystem>
#include <future>
#include <regex>

#include <gtest/gtest.h>

#include "core/foundation/ids.h"
#include "core/store/docs.h"
#include "core/store/kv_keys.h"

namespace larkwell {
namespace {

namespace fs = std::filesystem;
using InstallIdentity::installId;

std::optional<std::string> stored(AppDatabase& db) {
  return db.read(
      [](const ReadTx& tx) { return Docs::getValue<std::string>(tx, KvKeys::installId); });
}

TEST(InstallIdentity, ANewDatabaseGetsOneIdentifierThatSurvivesARestart) {
  testing::TempDir folder;
  const fs::path file = folder.path() / "store.sqlite";
  std::string first;
  {
    AppDatabase db(file);
    first = installId(db);
    EXPECT_TRUE(std::regex_match(first, std::regex("ins_[0-9a-f]{24}"))) << first;
    EXPECT_EQ(installId(db), first);
    EXPECT_EQ(stored(db), first);
  }
  {
    AppDatabase reopened(file);
    EXPECT_EQ(installId(reopened), first);
  }

  // Deleting the database makes the next read create a new identifier.
  fs::remove_all(folder.path());
  // The whole folder went, along with anything kept beside the database file, so it must exist
  // again before a store can be opened in it.
  fs::create_directories(folder.path());
  AppDatabase fresh(file);
  EXPECT_NE(installId(fresh), first);
}

TEST(InstallIdentity, AStoredIdentifierIsReturnedWhateverItsForm) {
  AppDatabase db;
  db.write([](WriteTx& tx) { Docs::setValue(tx, std::string("legacy-id"), KvKeys::installId); });
  EXPECT_EQ(installId(db), "legacy-id");
}

TEST(InstallIdentity, ConcurrentFirstReadsAgreeOnOneStoredValue) {
  // Only the first call on a database can race, so each round starts with a new one.
  for (int round = 0; round < 20; ++round) {
    AppDatabase db;
    auto a = std::async(std::launch::async, [&] { return installId(db); });
    auto b = std::async(std::launch::async, [&] { return installId(db); });
    const std::string first = a.get();
    EXPECT_EQ(b.get(), first);
    EXPECT_EQ(stored(db), first);
  }
}

TEST(InstallIdentity, ADatabaseThatCannotBeWrittenGivesANewUnsavedIdentifierEachTime) {
  AppDatabase db;
  // The trigger refuses inserts but leaves reads working, so installId finds no entry and fails
  // only when it tries to store its candidate.
  db.write([](WriteTx& tx) {
    tx.execScript(
        "CREATE TRIGGER refuse_writes BEFORE INSERT ON kv BEGIN SELECT RAISE(ABORT, 'refused'); "
        "END;");
  });
  const std::string first = installId(db);
  const std::string second = installId(db);
  EXPECT_TRUE(std::regex_match(first, std::regex("ins_[0-9a-f]{24}"))) << first;
  EXPECT_NE(first, second);
  EXPECT_FALSE(stored(db));
}

TEST(InstallIdentity, AnEntryThatDoesNotDecodeIsNeverReplacedButNotReturnedEither) {
  AppDatabase db;
  // A number where text is expected: both reads in installId fail, the second before the candidate
  // is stored, so the entry keeps its bytes.
  db.write([](WriteTx& tx) { Docs::setValue(tx, int64_t{42}, KvKeys::installId); });
  const std::string first = installId(db);
  EXPECT_NE(first, installId(db));
  const auto raw =
      db.read([](const ReadTx& tx) { return Docs::getValueBytes(tx, KvKeys::installId); });
  EXPECT_EQ(raw, "42");
}

}  // namespace
}  // namespace larkwell
