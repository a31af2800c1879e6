// A writer killed with SIGKILL in the middle of its work must leave a store that
// opens, passes SQLite's integrity check and holds only whole transactions.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "core/foundation/foundation_test_support.h"
#include "core/store/app_database.h"
#include "core/store/docs.h"
#include "core/store/store_test_support.h"

namespace larkwell {
namespace {

using testing::FakePost;
using testing::FakeStatus;

constexpr int kDocsPerTransaction = 4;

FakePost doc(int64_t round, int64_t tx, int j) {
  FakePost p;
  p.id = "p" + std::to_string(round) + "-" + std::to_string(tx) + "-" + std::to_string(j);
  p.status = FakeStatus::scheduled;
  p.scheduledAt = Timestamp::fromMillis(tx * 1000);
  p.updatedAt = Timestamp::fromMillis(tx);
  // Large enough that one document spans several pages.
  p.text = std::string(3000 + j * 1500, static_cast<char>('a' + (tx % 26)));
  p.tags = {std::to_string(round), std::to_string(tx)};
  return p;
}

// Writes transactions forever, reporting each commit with one byte on `ackFd`.
[[noreturn]] void writeForever(const std::filesystem::path& file, int64_t round, int ackFd) {
  try {
    AppDatabase db(file);
    for (int64_t tx = 0;; ++tx) {
      db.write([&](WriteTx& w) {
        for (int j = 0; j < kDocsPerTransaction; ++j) Docs::save(w, doc(round, tx, j));
        // One row rewritten by every transaction, and one key/value entry.
        auto shared = doc(round, tx, 0);
        shared.id = "shared";
        Docs::save(w, shared);
        Docs::setValue(w, tx, "last_tx");
      });
      const char byte = 1;
      if (::write(ackFd, &byte, 1) != 1) _exit(3);
    }
  } catch (...) {
    _exit(2);
  }
}

TEST(StoreCrash, KilledWriterLeavesOnlyWholeTransactions) {
  const testing::TempDir dir;
  const auto file = dir / "store.sqlite";

  std::map<int64_t, int64_t> acknowledged;  // round -> commits reported
  for (int64_t round = 0; round < 4; ++round) {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      writeForever(file, round, fds[1]);
    }
    close(fds[1]);
    // Let it commit a while, then kill it wherever it is.
    int64_t acks = 0;
    char buf[64];
    while (acks < 40 + round * 15) {
      const ssize_t n = read(fds[0], buf, sizeof buf);
      ASSERT_GT(n, 0) << "the writer stopped on its own";
      acks += n;
    }
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) acks += n;
    close(fds[0]);
    acknowledged[round] = acks;
  }

  AppDatabase db(file);
  db.read([&](const ReadTx& tx) {
    auto check = tx.statement("PRAGMA integrity_check");
    ASSERT_TRUE(check->step());
    EXPECT_EQ(check->columnText(0), "ok");

    // Every row decodes and its index columns match its JSON.
    const auto posts = Docs::fetchAll<FakePost>(tx);
    auto rows = tx.statement("SELECT id, status, scheduledAt, updatedAt FROM posts");
    std::map<std::string, std::tuple<std::string, double, double>> columns;
    while (rows->step())
      columns[rows->columnText(0)] = {rows->columnText(1), rows->columnDouble(2),
                                      rows->columnDouble(3)};
    std::map<std::pair<int64_t, int64_t>, std::set<int>> byTransaction;
    for (const auto& p : posts) {
      EXPECT_EQ(columns[p.id],
                std::make_tuple(std::string("scheduled"), p.scheduledAt->secondsSince1970(),
                                p.updatedAt.secondsSince1970()));
      if (p.id == "shared") continue;
      const int64_t round = std::stoll(p.tags.at(0));
      const int64_t t = std::stoll(p.tags.at(1));
      const int j = static_cast<int>(p.id.back() - '0');
      EXPECT_EQ(p, doc(round, t, j));
      byTransaction[{round, t}].insert(j);
    }
    for (const auto& [key, docs] : byTransaction)
      EXPECT_EQ(docs.size(), static_cast<size_t>(kDocsPerTransaction))
          << "transaction " << key.second << " of round " << key.first << " is half written";
    // Every reported commit survived, in each round, with no gaps.
    for (const auto& [round, acks] : acknowledged) {
      for (int64_t t = 0; t < acks; ++t)
        EXPECT_TRUE(byTransaction.count({round, t})) << "round " << round << " lost " << t;
    }
    // The shared row and the key/value entry come from the same, last transaction.
    const auto shared = Docs::fetch<FakePost>(tx, "shared");
    const auto last = Docs::getValue<int64_t>(tx, "last_tx");
    ASSERT_TRUE(shared && last);
    EXPECT_EQ(shared->tags.at(1), std::to_string(*last));
    EXPECT_TRUE(byTransaction.count({3, *last}));
    EXPECT_FALSE(byTransaction.count({3, *last + 1}));
  });
}

}  // namespace
}  // namespace larkwell
