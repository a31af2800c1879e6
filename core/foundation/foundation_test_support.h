#pragma once
// Fixtures every module's tests share: a temporary folder, a recorder of the
// events a hub emits, and a timestamp builder. Test helpers live in files named
// *_test_support.h / *_test_support.cpp, in namespace larkwell::testing, and
// build the target lw_<module>_test_support, which only tests and benchmarks
// link. (Inside namespace larkwell, GoogleTest's own namespace is ::testing.)

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/foundation/event_hub.h"
#include "core/foundation/timestamp.h"

namespace larkwell::testing {

// How long a test waits for something that should happen at once; generous,
// since no test asserts a time.
inline constexpr auto kPatience = std::chrono::seconds(20);

// A new, owner-only folder under the system's temporary folder, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  // The same under another parent folder.
  explicit TempDir(const std::filesystem::path& parent);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // A path inside the folder.
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// A small tmpfs of its own (1 MiB) mounted at `at` when this process may mount
// one; unmounted when the object goes. A full disk for tests that need one.
class SmallDisk {
 public:
  explicit SmallDisk(const std::filesystem::path& at);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  // Writes zeros into `file` until the disk refuses more.
  static void fill(const std::filesystem::path& file);

 private:
  std::filesystem::path at_;
  bool mounted_ = false;
};

// Records every event a hub emits from its creation on, in order, from any
// thread.
template <class Event>
class EventRecorder {
 public:
  explicit EventRecorder(BasicEventHub<Event>& hub) : hub_(hub) {
    id_ = hub_.subscribe([this](const Event& event) {
      std::lock_guard lock(mutex_);
      events_.push_back(event);
      changed_.notify_all();
    });
  }
  ~EventRecorder() { hub_.unsubscribe(id_); }
  EventRecorder(const EventRecorder&) = delete;
  EventRecorder& operator=(const EventRecorder&) = delete;

  std::vector<Event> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

  // Waits until `pred(events)` holds, at most kPatience; false when it never did.
  template <class Pred>
  bool waitFor(Pred pred) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] { return pred(std::as_const(events_)); });
  }

  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }

 private:
  BasicEventHub<Event>& hub_;
  std::string id_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Event> events_;
};

// The instant a text such as "2026-11-24T09:30:00.000Z" names; the test fails
// loudly (an exception) when the text is no timestamp.
Timestamp at(std::string_view text);

// How nestedJson nests: in arrays, in objects ({"a":…}), or in both by turns
// (an array outermost).
enum class Nesting { arrays, objects, mixed };
// `inner` nested `levels` deep, as JSON text built without a tree, for inputs
// deeper than anything may walk.
std::string nestedJson(Nesting nesting, size_t levels, std::string_view inner = "1");

}  // namespace larkwell::testing
