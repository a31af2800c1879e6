#pragma once
// The in-process hub that fans events out to listeners. emit copies the listener
// table under the lock and calls every listener on the emitting thread, outside
// the lock, so a listener may subscribe, unsubscribe or emit without deadlock.
// A stream buffers every event it receives until read; an open stream does not
// keep the hub alive, and closing or destroying it removes its listener.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/foundation/ids.h"
#include "core/foundation/locked.h"

namespace larkwell {

template <class Event>
class EventStream;

template <class Event>
class BasicEventHub {
 public:
  using Listener = std::function<void(const Event&)>;

  BasicEventHub() : table_(std::make_shared<Table>()) {}
  BasicEventHub(const BasicEventHub&) = delete;
  BasicEventHub& operator=(const BasicEventHub&) = delete;

  // Adds the listener under a new random identifier and returns it.
  std::string subscribe(Listener listener) {
    std::string id = Ids::uuid();
    table_->listeners.withLock([&](auto& map) { map.emplace(id, std::move(listener)); });
    return id;
  }

  // Removes the listener; an unknown identifier is ignored.
  void unsubscribe(const std::string& id) {
    table_->listeners.withLock([&](auto& map) { map.erase(id); });
  }

  // Delivers the event to every listener registered now, on this thread.
  void emitEvent(const Event& event) const {
    const auto copy = table_->listeners.current();
    for (const auto& [id, listener] : copy) listener(event);
  }

  // A stream of every event emitted from now on.
  std::unique_ptr<EventStream<Event>> stream() {
    auto buffer = std::make_shared<typename EventStream<Event>::Buffer>();
    std::weak_ptr<typename EventStream<Event>::Buffer> weakBuffer = buffer;
    std::string id = subscribe([weakBuffer](const Event& e) {
      if (auto b = weakBuffer.lock()) b->push(e);
    });
    return std::unique_ptr<EventStream<Event>>(
        new EventStream<Event>(std::weak_ptr<Table>(table_), std::move(id), std::move(buffer)));
  }

  size_t listenerCount() const {
    return table_->listeners.withLock([](const auto& map) { return map.size(); });
  }

 private:
  friend class EventStream<Event>;
  struct Table {
    Locked<std::map<std::string, Listener>> listeners;
  };
  std::shared_ptr<Table> table_;
};

// The consumer side of BasicEventHub::stream(). One reader at a time.
template <class Event>
class EventStream {
 public:
  ~EventStream() { close(); }
  EventStream(const EventStream&) = delete;
  EventStream& operator=(const EventStream&) = delete;

  // Waits for the next event; none once the stream is closed.
  std::optional<Event> next() { return buffer_->pop(std::nullopt); }
  // Waits at most `timeout`; none on timeout or once closed.
  std::optional<Event> next(std::chrono::milliseconds timeout) {
    return buffer_->pop(std::chrono::steady_clock::now() + timeout);
  }

  // Ends the stream: removes its listener and wakes a waiting reader.
  void close() {
    if (auto table = table_.lock()) {
      table->listeners.withLock([&](auto& map) { map.erase(id_); });
    }
    table_.reset();
    buffer_->close();
  }

 private:
  friend class BasicEventHub<Event>;
  struct Buffer {
    void push(const Event& e) {
      {
        std::lock_guard g(mutex);
        if (closed) return;
        events.push_back(e);
      }
      cv.notify_one();
    }
    void close() {
      {
        std::lock_guard g(mutex);
        closed = true;
      }
      cv.notify_all();
    }
    std::optional<Event> pop(std::optional<std::chrono::steady_clock::time_point> deadline) {
      std::unique_lock lock(mutex);
      auto ready = [&] { return closed || !events.empty(); };
      if (deadline) {
        if (!cv.wait_until(lock, *deadline, ready)) return std::nullopt;
      } else {
        cv.wait(lock, ready);
      }
      if (events.empty()) return std::nullopt;
      Event e = std::move(events.front());
      events.pop_front();
      return e;
    }
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<Event> events;
    bool closed = false;
  };

  EventStream(std::weak_ptr<typename BasicEventHub<Event>::Table> table, std::string id,
              std::shared_ptr<Buffer> buffer)
      : table_(std::move(table)), id_(std::move(id)), buffer_(std::move(buffer)) {}

  std::weak_ptr<typename BasicEventHub<Event>::Table> table_;
  std::string id_;
  std::shared_ptr<Buffer> buffer_;
};

}  // namespace larkwell
