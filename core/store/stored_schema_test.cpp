#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/store/app_database.h"
#include "core/store/docs.h"
#include "core/store/stored_accounts.h"
#include "core/store/stored_posts.h"
#include "core/store/stored_research.h"

namespace larkwell {
namespace {

// The columns of a table in the schema a fresh store creates.
std::set<std::string> schemaColumns(AppDatabase& db, std::string_view table) {
  return db.read([&](const ReadTx& tx) {
    std::set<std::string> names;
    auto stmt = tx.statement("SELECT name FROM pragma_table_info(?)");
    stmt->bindText(1, table);
    while (stmt->step()) names.insert(stmt->columnText(0));
    return names;
  });
}

// The table of every stored record exists, and its columns are exactly id, json
// and the record's index columns: a column the record does not fill, or one it
// fills that the schema lacks, fails here rather than at the first save.
template <class... T>
void expectStoredRecordsMatchSchema() {
  AppDatabase db;
  std::set<std::string_view> tables;
  (
      [&] {
        const std::string_view table = StoredRecord<T>::table;
        SCOPED_TRACE(std::string(table));
        EXPECT_TRUE(tables.insert(table).second) << "two records share the table";
        std::set<std::string> expected{"id", "json"};
        for (const auto name : indexColumnNames<T>()) expected.insert(std::string(name));
        EXPECT_EQ(schemaColumns(db, table), expected);
      }(),
      ...);
}

TEST(StoredSchema, EveryStoredRecordMatchesItsTable) {
  expectStoredRecordsMatchSchema<Account, Post, Approval, Operation, MediaItem, TrackedAccount,
                                 SwipeItem, Hook, Brief, Idea, larkwell::Run>();
}

}  // namespace
}  // namespace larkwell
