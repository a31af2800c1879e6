/*
 * Runs DiskQueue against temporary folders and compares its in-memory view with what is on disk:
 * item files, "dropped.json" and permission bits. Items come from one builder whose padding sets
 * their size to the byte, which lets the replay cap be tested at its exact edge. Tests of
 * persistence close one queue and open another on the same folder, since the folder is listed at
 * construction and not watched afterwards.
 */
#include "telemetry/disk_queue.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/foundation/foundation_test_support.h"
#include "telemetry/telemetry_test_support.h"

namespace larkwell::telvar {
namespace {

using larkwell::testing::queueFiles;
using larkwell::testing::TempDir;

// Each unit of padding adds one 'x', so it makes the compact text exactly one byte longer.
Json item(const std::string& uuid, std::size_t padding = 0) {
  return Json{{"uuid", uuid}, {"type", "event"}, {"pad", std::string(padding, 'x')}};
}

// The compact size of item(uuid, padding).
int64_t sizeOf(const std::string& uuid, std::size_t padding) {
  return static_cast<int64_t>(item(uuid, padding).dump().size());
}

void writeFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path) << text;
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool always(const std::string&) {
  return true;
}

TEST(DiskQueue, AnItemBecomesOneFileNamedAfterItsUuid) {
  TempDir dir;
  DiskQueue queue(dir / "queue", 10, 1000);
  EXPECT_TRUE(queue.add(item("0001"), false));
  EXPECT_EQ(queue.names(), std::vector<std::string>{"0001.json"});
  EXPECT_EQ(queueFiles(dir / "queue"), std::vector<std::string>{"0001.json"});
  EXPECT_FALSE(std::filesystem::exists(dir / "dropped.json"));
  EXPECT_EQ(Json::parse(readFile(dir / "queue" / "0001.json")), item("0001"));
  // The same uuid again replaces the file without a second entry.
  EXPECT_TRUE(queue.add(item("0001", 3), false));
  EXPECT_EQ(queue.names(), std::vector<std::string>{"0001.json"});
  EXPECT_EQ(Json::parse(readFile(dir / "queue" / "0001.json")), item("0001", 3));
  // A uuid that would name a file elsewhere is not used as a name.
  EXPECT_TRUE(queue.add(item("../escape"), false));
  // The slash makes add() generate a name, so the item is still stored, inside the folder, as the
  // second entry.
  EXPECT_FALSE(std::filesystem::exists(dir / "escape.json"));
  EXPECT_EQ(queue.names().size(), 2u);
}

TEST(DiskQueue, TheItemCapEvictsTheOldestOrdinaryItemAndCountsIt) {
  TempDir dir;
  DiskQueue queue(dir / "queue", 2, 1000);
  // Added out of order on purpose: the third add makes 3 items against a cap of 2, and "0001" goes
  // because its name is lowest, although "0003" was stored first.
  queue.add(item("0003"), false);
  queue.add(item("0001"), false);
  queue.add(item("0002"), false);
  EXPECT_EQ(queue.names(), (std::vector<std::string>{"0002.json", "0003.json"}));
  EXPECT_EQ(queueFiles(dir / "queue"), queue.names());
  EXPECT_EQ(Json::parse(readFile(dir / "dropped.json")), (Json{{"queue_full", 1}}));

  // A cap of 0 behaves as 1.
  TempDir other;
  DiskQueue one(other / "queue", 0, 0);
  one.add(item("0001"), false);
  one.add(item("0002"), false);
  EXPECT_EQ(one.names(), std::vector<std::string>{"0002.json"});
}

TEST(DiskQueue, ReplayBytesAreCappedApartFromOrdinaryItems) {
  TempDir dir;
  // The uuids used below have the same length, so only the padding makes sizes differ: 101 is one
  // byte over this cap and 100 meets it.
  const int64_t cap = sizeOf("r1", 100);
  DiskQueue queue(dir / "queue", 10, cap);
  EXPECT_FALSE(queue.add(item("r0", 101), true));  // one byte too large
  EXPECT_EQ(queue.dropped(), (std::map<std::string, int64_t>{{"replay_too_large", 1}}));
  EXPECT_TRUE(queue.add(item("r1", 100), true));  // exactly the cap
  EXPECT_TRUE(queue.add(item("o1"), false));
  // r1 fills the cap and r2 is 90 bytes shorter, so together they exceed it; evicting r1 leaves
  // cap - 90. The ordinary "o1" has the lower name but is passed over.
  EXPECT_TRUE(queue.add(item("r2", 10), true));  // pushes the first replay item out
  EXPECT_EQ(queue.names(), (std::vector<std::string>{"o1.json", "r2.r.json"}));
  EXPECT_EQ(queue.replayBytes(), sizeOf("r2", 10));
  EXPECT_EQ(queue.dropped().at("replay_queue_full"), 1);
}

TEST(DiskQueue, PeekTakesTheRunOfOneKindAndDeletesUnreadableFilesUncounted) {
  TempDir dir;
  {
    DiskQueue queue(dir / "queue", 10, 100000);
    queue.add(item("0001"), true);
    queue.add(item("0002"), false);
  }
  // Written after the first queue is gone, so only the listing done by the next constructor can
  // find these files.
  writeFile(dir / "queue" / "0000.json", "[1,2]");
  writeFile(dir / "queue" / "0003.json", "garbage");
  writeFile(dir / "queue" / "0002.5.json", " {\"k\": 1}\n");
  writeFile(dir / "queue" / ".0004.json", "{}");
  writeFile(dir / "queue" / ".0005.json.ABC.tmp", "{}");

  DiskQueue queue(dir / "queue", 10, 100000);
  // '5' sorts before 'j', which puts "0002.5.json" ahead of "0002.json". The hidden ".0004.json"
  // is not listed.
  EXPECT_EQ(queue.names(), (std::vector<std::string>{"0000.json", "0001.r.json", "0002.5.json",
                                                     "0002.json", "0003.json"}));
  EXPECT_FALSE(std::filesystem::exists(dir / "queue" / ".0005.json.ABC.tmp"));

  // The oldest readable item is a replay item: an ordinary batch is empty.
  const auto ordinary = [](const std::string& name) { return !DiskQueue::isReplayName(name); };
  // "0000.json" passes the predicate and is found to be an array; then "0001.r.json" ends the run.
  // "0003.json" is not reached, so its garbage is still listed below.
  EXPECT_TRUE(queue.peek(10, ordinary).empty());
  // The array at the front was deleted on the way, uncounted.
  EXPECT_EQ(queue.names(),
            (std::vector<std::string>{"0001.r.json", "0002.5.json", "0002.json", "0003.json"}));
  EXPECT_TRUE(queue.dropped().empty());

  queue.remove({"0001.r.json"});
  // With the replay item gone this run reaches the end, and "0003.json" is deleted on the way.
  const auto batch = queue.peek(10, always);
  ASSERT_EQ(batch.size(), 2u);
  EXPECT_EQ(batch[0].name, "0002.5.json");
  // A file written elsewhere gets the compact text the upload splices in.
  EXPECT_EQ(batch[0].text, "{\"k\":1}");
  EXPECT_EQ(batch[1].name, "0002.json");
  EXPECT_EQ(batch[1].text, readFile(dir / "queue" / "0002.json"));
  EXPECT_EQ(queue.names(), (std::vector<std::string>{"0002.5.json", "0002.json"}));
  EXPECT_EQ(queue.replayBytes(), 0);
}

TEST(DiskQueue, DropCountersPersistOnlyWhileAnyIsHeld) {
  TempDir dir;
  {
    DiskQueue queue(dir / "queue", 10, 10);
    // restoreDropped() adds to what is held and does not replace it: 1 + 2 gives the 3 found in
    // the file.
    queue.countDrop("rejected", 1);
    queue.restoreDropped({{"rejected", 2}});
    EXPECT_EQ(Json::parse(readFile(dir / "dropped.json")), (Json{{"rejected", 3}}));
  }
  DiskQueue reopened(dir / "queue", 10, 10);
  EXPECT_EQ(reopened.takeDropped(), (std::map<std::string, int64_t>{{"rejected", 3}}));
  EXPECT_FALSE(std::filesystem::exists(dir / "dropped.json"));

  // A count that is a string, a fractional count, an array and cut-off JSON: each must leave the
  // counters empty without making the constructor fail.
  for (const char* bad : {R"({"rejected":"2"})", R"({"a":1.5})", "[1]", "{"}) {
    writeFile(dir / "dropped.json", bad);
    EXPECT_TRUE(DiskQueue(dir / "queue", 10, 10).dropped().empty()) << bad;
  }
}

TEST(DiskQueue, TheFolderIsOwnerOnlyAndEveryFileItWritesToo) {
  TempDir dir;
  std::filesystem::create_directory(dir / "queue");
  // Opens the folder to everyone first, so the check below proves that the constructor tightens an
  // existing folder and does not merely create new ones with the right mode.
  std::filesystem::permissions(dir / "queue", std::filesystem::perms::all);
  DiskQueue queue(dir / "queue", 10, 10);
  queue.add(item("0001"), false);
  queue.countDrop("disk", 1);
  EXPECT_EQ(larkwell::testing::permissions(dir / "queue"), 0700u);
  EXPECT_EQ(larkwell::testing::permissions(dir / "queue" / "0001.json"), 0600u);
  EXPECT_EQ(larkwell::testing::permissions(dir / "dropped.json"), 0600u);
}

}  // namespace
}  // namespace larkwell::telvar
