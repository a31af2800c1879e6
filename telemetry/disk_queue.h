#pragma once
// DiskQueue: the telemetry kit's durable outbox. Every item waiting for upload
// is one JSON file in the queue folder, named after its "uuid" (".json", or
// ".r.json" for a replay item), so names sort in creation order and items
// survive restarts and crashes. Beside the folder, "dropped.json" keeps the
// per-reason counts of items lost before delivery; the client sends them with
// the next batch and gives them back when that batch fails.
//
// Caps: at most `maxItems` ordinary items and `maxReplayBytes` bytes of replay
// items, the oldest of the same kind evicted first. The folder is listed only
// at construction; afterwards the names and replay sizes live in memory.
//
// Not thread-safe: the kit client calls it from its serial queue only. No
// operation throws; a failed write is counted "disk", an item that cannot be
// encoded "invalid", and files that cannot be read back are deleted uncounted.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/foundation/json.h"
#include "core/foundation/unique_fd.h"

namespace larkwell::telvar {

class DiskQueue {
 public:
  struct Entry {
    std::string name;
    Json item;
    std::string text;  // the item's JSON text, as the file holds it
  };

  // Creates the folder owner-only (and its parents), lists it (deleting
  // leftover ".tmp" files) and reads "dropped.json" from its parent folder.
  // Caps below 1 count as 1.
  DiskQueue(std::filesystem::path dir, int64_t maxItems, int64_t maxReplayBytes);

  // Stores one item; false when it was dropped (and counted).
  bool add(const Json& item, bool replay);
  // The run of consecutive names from the oldest for which `predicate` holds,
  // at most `limit` readable items, without removing them. Files that cannot be
  // read or are not JSON objects are deleted along the way and not counted.
  std::vector<Entry> peek(int64_t limit, const std::function<bool(const std::string&)>& predicate);
  void remove(const std::vector<std::string>& names);

  void countDrop(const std::string& reason, int64_t n);
  void restoreDropped(const std::map<std::string, int64_t>& counts);
  // The counters, which are left empty (and "dropped.json" deleted).
  std::map<std::string, int64_t> takeDropped();
  // Rebuilds the names and replay sizes from the folder.
  void reload();

  static bool isReplayName(const std::string& name);

  const std::filesystem::path& dir() const { return dir_; }
  // Every queued item, both kinds, oldest first.
  const std::vector<std::string>& names() const { return names_; }
  const std::map<std::string, int64_t>& dropped() const { return dropped_; }
  int64_t replayBytes() const { return replayBytes_; }

 private:
  void saveDropped();

  std::filesystem::path dir_;
  // The folder, held open: item files are read and removed relative to it.
  UniqueFd dirFd_;
  int64_t maxItems_;
  int64_t maxReplayBytes_;
  std::vector<std::string> names_;
  std::map<std::string, int64_t> dropped_;
  int64_t replayBytes_ = 0;
  std::map<std::string, int64_t> replaySizes_;
  std::filesystem::path droppedPath_;
  bool droppedFileMayExist_ = false;
};

// Creates `dir` and any missing parents with mode 0700 and tightens `dir`
// itself to 0700; errors are ignored (the writes that follow fail and count).
void makePrivateDirectory(const std::filesystem::path& dir);

}  // namespace larkwell::telvar
