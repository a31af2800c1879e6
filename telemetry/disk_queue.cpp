/*
 * Keeps each queued item as a file and mirrors the folder in memory, so the queue's order and both
 * caps are worked out without listing the folder again. An add writes the file first, then updates
 * the sorted names and replay sizes, then evicts from the front until the cap of that kind holds.
 * Reading goes from the front too, and leaves items in place until they are removed by name. The
 * names, the per-file replay sizes and their byte total must change together, because the count of
 * ordinary items is derived from them. Drop counters are held apart and written through after each
 * change.
 */
#include "telemetry/disk_queue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>

#include "telemetry/kit_utilities.h"

namespace larkwell::telvar {

namespace {

bool endsWith(const std::string& text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

uint64_t nowMillis() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count());
}

// The whole file, or none when it cannot be read; relative to `dirFd` when
// that is open.
std::optional<std::string> readFile(int dirFd, const std::filesystem::path& path) {
  // With an open folder only the last path component is used, so the directory part of `path` is
  // ignored. O_NOFOLLOW makes a symbolic link in that place fail to open, which reads as none.
  const int fd = dirFd >= 0
                     ? ::openat(dirFd, path.filename().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)
                     : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  std::string data;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A signal can interrupt a read before any data arrives; that is no failure, so the same read
    // is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    // At the end of the file n is 0: nothing is appended and the loop ends. A file of exactly
    // 65536 bytes needs that second, empty read.
    data.append(buffer, static_cast<std::size_t>(n));
    // A regular file reads short only at its end, which saves asking again.
    if (static_cast<std::size_t>(n) < sizeof buffer) break;
  }
  ::close(fd);
  return data;
}

}  // namespace

// mkdir makes one level only, so missing parents are created first. The recursion stops at an
// empty parent or at a path that is its own parent, such as the root.
void makePrivateDirectory(const std::filesystem::path& dir) {
  std::error_code error;
  if (!dir.parent_path().empty() && dir.parent_path() != dir &&
      !std::filesystem::exists(dir.parent_path(), error))
    makePrivateDirectory(dir.parent_path());
  // An existing entry is changed only if it is a real directory of the effective user. lstat does
  // not follow links, so a link fails the S_ISDIR test and its target keeps its mode.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno == EEXIST) {
    struct stat info {};
    if (::lstat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
        (info.st_mode & 0777) != 0700)
      ::chmod(dir.c_str(), 0700);
  }
}

DiskQueue::DiskQueue(std::filesystem::path dir, int64_t maxItems, int64_t maxReplayBytes)
    : dir_(std::move(dir)),
      maxItems_(std::max<int64_t>(1, maxItems)),
      maxReplayBytes_(std::max<int64_t>(1, maxReplayBytes)),
      droppedPath_(dir_.parent_path() / "dropped.json") {
  // The folder must exist before it can be opened or listed. If the open fails, items are read and
  // removed by full path instead.
  makePrivateDirectory(dir_);
  dirFd_.reset(::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  reload();
  if (const auto text = readFile(-1, droppedPath_)) {
    // Set even when the text turns out to be unusable, so that the next save with empty counters
    // deletes the file.
    droppedFileMayExist_ = true;
    const Json counts = JSONCoding::tryParse(*text).value_or(Json());
    if (counts.is_object()) {
      std::map<std::string, int64_t> read;
      // The counts are taken all or not at all: {"a":1,"b":1.5} leaves dropped_ empty instead of
      // keeping "a".
      bool whole = true;
      for (const auto& [reason, count] : counts.items()) {
        if (!count.is_number_integer()) {
          whole = false;
          break;
        }
        read[reason] = count.get<int64_t>();
      }
      if (whole) dropped_ = std::move(read);
    }
  }
}

bool DiskQueue::isReplayName(const std::string& name) {
  return endsWith(name, ".r.json");
}

bool DiskQueue::add(const Json& item, bool replay) {
  const auto bytes = compactJson(item);
  if (!bytes || !item.is_object()) {
    countDrop("invalid", 1);
    return false;
  }
  const auto size = static_cast<int64_t>(bytes->size());
  // An item larger than the whole cap could not fit even after evicting every other replay item,
  // so it is refused before anything is written. A size equal to the cap is accepted.
  if (replay && size > maxReplayBytes_) {
    countDrop("replay_too_large", 1);
    return false;
  }
  std::string name;
  // A missing, non-string or empty uuid leads to a generated name, and so does one with a slash or
  // a NUL; the explicit length 2 keeps the NUL in the searched set. A leading dot is refused
  // because reload() passes over such names.
  if (const auto it = item.find("uuid"); it != item.end() && it->is_string())
    name = it->get<std::string>();
  // A name must stay inside the folder and keep its kind.
  if (name.empty() || name.find_first_of(std::string_view("/\0", 2)) != std::string::npos ||
      name.front() == '.')
    name = UUIDv7::make(nowMillis());
  name += replay ? ".r.json" : ".json";
  try {
    // The write comes before any change to the index, so a failure leaves names and sizes as they
    // were.
    atomicWrite(*bytes, dir_ / name);
  } catch (const std::exception&) {
    countDrop("disk", 1);
    return false;
  }
  if (replay) {
    // Storing a name again replaces its file, so only the difference counts: 300 bytes replaced by
    // 120 changes the total by -180.
    const auto previous = replaySizes_.find(name);
    replayBytes_ += size - (previous != replaySizes_.end() ? previous->second : 0);
    replaySizes_[name] = size;
  }
  // Names that rise with time are appended without a search. Any other name goes to its sorted
  // place, and one already present is not entered twice.
  if (names_.empty() || name > names_.back()) {
    names_.push_back(name);
  } else {
    const auto at = std::lower_bound(names_.begin(), names_.end(), name);
    if (at == names_.end() || *at != name) names_.insert(at, name);
  }

  if (replay) {
    // The oldest is the lowest name, not the first one added. remove() gets its own copy of the
    // name, and the search starts afresh each round because the erase invalidates the iterator.
    while (replayBytes_ > maxReplayBytes_) {
      const auto oldest = std::find_if(names_.begin(), names_.end(), isReplayName);
      if (oldest == names_.end()) break;
      remove({*oldest});
      countDrop("replay_queue_full", 1);
    }
  } else {
    // Each replay name has one entry in replaySizes_, so the difference is the number of ordinary
    // items: 5 names with 2 replay sizes give 3.
    while (static_cast<int64_t>(names_.size() - replaySizes_.size()) > maxItems_) {
      const auto oldest = std::find_if_not(names_.begin(), names_.end(), isReplayName);
      if (oldest == names_.end()) break;
      remove({*oldest});
      countDrop("queue_full", 1);
    }
  }
  return true;
}

std::vector<DiskQueue::Entry> DiskQueue::peek(
    int64_t limit, const std::function<bool(const std::string&)>& predicate) {
  std::vector<Entry> batch;
  std::vector<std::string> bad;
  for (const auto& name : names_) {
    // A name the predicate refuses ends the run; it is not skipped. Unreadable files do not count
    // towards the limit.
    if (static_cast<int64_t>(batch.size()) >= limit || !predicate(name)) break;
    const auto text = readFile(dirFd_.get(), dir_ / name);
    Json item = text ? JSONCoding::tryParse(*text).value_or(Json()) : Json();
    if (!item.is_object()) {
      bad.push_back(name);
      continue;
    }
    // A file the queue did not write may wrap the object in white space or a
    // byte-order mark; its text is then written afresh.
    std::string bytes = std::move(*text);
    // Only parsed text can have given an object, so the text is present and not empty here, as
    // front() and back() require.
    if (bytes.front() != '{' || bytes.back() != '}') bytes = compactJson(item).value_or("{}");
    batch.push_back(Entry{name, std::move(item), std::move(bytes)});
  }
  // Removal waits until the loop is over, because remove() erases from the very vector being
  // walked.
  if (!bad.empty()) remove(bad);
  return batch;
}

void DiskQueue::remove(const std::vector<std::string>& names) {
  if (names.empty()) return;
  for (const auto& name : names) {
    if (dirFd_)
      ::unlinkat(dirFd_.get(), name.c_str(), 0);
    else
      ::unlink((dir_ / name).c_str());
    // The size recorded for the name is subtracted, not the file's current one, so the total stays
    // the sum of the entries. The unlink result is not looked at: a name whose file is already
    // gone still leaves the index.
    if (const auto it = replaySizes_.find(name); it != replaySizes_.end()) {
      replayBytes_ -= it->second;
      replaySizes_.erase(it);
    }
  }
  // Sorting a copy allows a binary search for each queued name, and the names that stay keep their
  // order in a single pass.
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  std::erase_if(names_, [&](const std::string& name) {
    return std::binary_search(sorted.begin(), sorted.end(), name);
  });
}

void DiskQueue::countDrop(const std::string& reason, int64_t n) {
  dropped_[reason] += n;
  saveDropped();
}

void DiskQueue::restoreDropped(const std::map<std::string, int64_t>& counts) {
  for (const auto& [reason, n] : counts) dropped_[reason] += n;
  saveDropped();
}

std::map<std::string, int64_t> DiskQueue::takeDropped() {
  // The counters are emptied before the save, which then sees none and deletes the file. From here
  // the caller holds the counts and must hand them to restoreDropped() if they were not delivered.
  auto taken = std::exchange(dropped_, {});
  saveDropped();
  return taken;
}

void DiskQueue::reload() {
  names_.clear();
  replaySizes_.clear();
  replayBytes_ = 0;
  std::error_code error;
  std::filesystem::directory_iterator it(dir_, error);
  // A folder that cannot be listed leaves the queue empty, as the index was cleared above.
  if (error) return;
  for (const auto& entry : it) {
    const std::string name = entry.path().filename().string();
    if (endsWith(name, ".tmp")) {
      std::filesystem::remove(entry.path(), error);
      continue;
    }
    if (endsWith(name, ".json") && name.front() != '.') names_.push_back(name);
  }
  std::sort(names_.begin(), names_.end());
  for (const auto& name : names_) {
    if (!isReplayName(name)) continue;
    struct stat info {};
    // A file whose size cannot be read counts as 0 bytes but still gets its entry, which keeps the
    // count of ordinary items in add() right.
    const int64_t size =
        ::stat((dir_ / name).c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : 0;
    replaySizes_[name] = size;
    replayBytes_ += size;
  }
}

void DiskQueue::saveDropped() {
  if (dropped_.empty()) {
    // Most batches carry no counts: no file to delete, no call to make.
    if (droppedFileMayExist_) ::unlink(droppedPath_.c_str());
    droppedFileMayExist_ = false;
    return;
  }
  // Set before the write is tried, so even after a failed write a later save with no counts still
  // tries to delete the file.
  droppedFileMayExist_ = true;
  Json counts = Json::object();
  for (const auto& [reason, n] : dropped_) counts[reason] = n;
  try {
    atomicWrite(counts.dump(), droppedPath_);
  } catch (const std::exception&) {
    // The counters stay in memory and go with the next batch.
  }
}

}  // namespace larkwell::telvar
