#pragma once
// PostSummary: what the windows show of a post in their lists, calendars,
// menus and counts, and what the model holds of every post in the library.
// Its fields keep the names and meanings of Post's; a target keeps only its
// account, network, state, methods and published address, and of the swipe,
// hook and idea a post came from only whether there is one. The whole post
// (texts per network, options, errors, metrics) is read from the store when
// a post is opened. The id, the text and the targets lie in one allocation
// each, and those of a whole read in slabs without the allocator's headers
// (SummaryMemory), so a library of 100,000 posts costs some 250 bytes a post
// with their places in the list rather than a kilobyte and more.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/model/summary_memory.h"
#include "core/contract/post.h"
#include "core/foundation/boxed.h"
#include "core/foundation/timestamp.h"

namespace larkwell {

// A text held once for the whole process, compared by its address: the
// account ids of the targets, which a library repeats on every post. Texts
// stay for the life of the process (a library names a few accounts).
class InternedText {
 public:
  InternedText();
  explicit InternedText(std::string_view text);

  const std::string& str() const { return *text_; }
  operator const std::string&() const { return *text_; }  // NOLINT(google-explicit-constructor)
  bool empty() const { return text_->empty(); }

  friend bool operator==(const InternedText& a, const InternedText& b) {
    return a.text_ == b.text_;
  }
  friend bool operator==(const InternedText& a, std::string_view b) { return *a.text_ == b; }
  friend bool operator==(const InternedText& a, const std::string& b) { return *a.text_ == b; }
  friend bool operator==(const InternedText& a, const char* b) { return *a.text_ == b; }

 private:
  const std::string* text_;
};

// A fixed list in one allocation of its own, a pointer wide: the targets and
// the text of each held post, which never change in length once it is read.
template <class T>
class SummaryArray {
 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;

  SummaryArray() = default;
  // `count` items, the i-th made by make(i).
  template <class Make>
  SummaryArray(size_t count, const Make& make) {
    if (count == 0) return;
    allocate(count);
    size_t made = 0;
    try {
      for (; made < count; ++made) new (items_ + made) T(make(made));
    } catch (...) {
      destroy(made);
      throw;
    }
  }
  SummaryArray(const SummaryArray& other)
      : SummaryArray(other.size(), [&](size_t i) -> const T& { return other[i]; }) {}
  SummaryArray(SummaryArray&& other) noexcept : items_(std::exchange(other.items_, nullptr)) {}
  SummaryArray& operator=(const SummaryArray& other) {
    if (this != &other) *this = SummaryArray(other);
    return *this;
  }
  SummaryArray& operator=(SummaryArray&& other) noexcept {
    std::swap(items_, other.items_);
    return *this;
  }
  ~SummaryArray() { destroy(size()); }

  size_t size() const { return items_ == nullptr ? 0 : header()->size & ~kFromSlab; }
  bool empty() const { return items_ == nullptr; }
  T* begin() { return items_; }
  T* end() { return items_ + size(); }
  const T* begin() const { return items_; }
  const T* end() const { return items_ + size(); }
  T& operator[](size_t i) { return items_[i]; }
  const T& operator[](size_t i) const { return items_[i]; }
  const T& front() const { return items_[0]; }
  const T& back() const { return items_[size() - 1]; }

  friend bool operator==(const SummaryArray& a, const SummaryArray& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  // The number of items: four bytes before the characters of a text, which
  // need no more, eight before items of eight.
  using Count = std::conditional_t<(alignof(T) < alignof(size_t)), uint32_t, size_t>;
  struct alignas(T) alignas(Count) Header {
    Count size;  // with kFromSlab when the block lies in a read's slab
  };
  static constexpr Count kFromSlab = Count{1} << (sizeof(Count) * 8 - 1);
  Header* header() const { return reinterpret_cast<Header*>(items_) - 1; }
  void allocate(size_t count) {
    if (count >= kFromSlab) throw std::length_error("A summary's list is too long.");
    const size_t bytes = sizeof(Header) + count * sizeof(T);
    auto* header = static_cast<Header*>(SummaryMemory::allocate(bytes, alignof(Header)));
    if (header) {
      header->size = static_cast<Count>(count) | kFromSlab;
    } else {
      header = static_cast<Header*>(::operator new(bytes, std::align_val_t(alignof(Header))));
      header->size = static_cast<Count>(count);
    }
    items_ = reinterpret_cast<T*>(header + 1);
  }
  // Destroys the first `made` items and gives back the allocation.
  void destroy(size_t made) {
    if (items_ == nullptr) return;
    for (size_t i = made; i > 0; --i) items_[i - 1].~T();
    if (header()->size & kFromSlab)
      SummaryMemory::release(header());
    else
      ::operator delete(header(), std::align_val_t(alignof(Header)));
    items_ = nullptr;
  }

  T* items_ = nullptr;  // after a header with their number; none when empty
};

// A text in one allocation of its own, a pointer wide (std::string is 32
// bytes before its text): the text of each held post.
class SummaryText {
 public:
  SummaryText() = default;
  SummaryText(std::string_view text)  // NOLINT(google-explicit-constructor)
      : chars_(text.size(), [text](size_t i) { return text[i]; }) {}
  SummaryText(const std::string& text) : SummaryText(std::string_view(text)) {}  // NOLINT
  SummaryText(const char* text) : SummaryText(std::string_view(text)) {}         // NOLINT

  size_t size() const { return chars_.size(); }
  bool empty() const { return chars_.empty(); }
  const char* data() const { return chars_.empty() ? "" : chars_.begin(); }
  std::string_view view() const { return {data(), size()}; }
  operator std::string_view() const { return view(); }  // NOLINT(google-explicit-constructor)
  std::string str() const { return std::string(view()); }

  friend bool operator==(const SummaryText& a, const SummaryText& b) {
    return a.view() == b.view();
  }
  friend bool operator==(const SummaryText& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const SummaryText& a, const std::string& b) { return a.view() == b; }
  friend bool operator==(const SummaryText& a, const char* b) { return a.view() == b; }

 private:
  SummaryArray<char> chars_;
};

// A post's id in one allocation of its own, a pointer wide, ending in a NUL
// (a std::string keeps 32 bytes in place and still allocates for an id the
// service makes): the id of each held post. It reads as the text it holds.
class SummaryId {
 public:
  SummaryId() = default;
  SummaryId(std::string_view id)  // NOLINT(google-explicit-constructor)
      : chars_(id.empty() ? 0 : id.size() + 1,
               [id](size_t i) { return i < id.size() ? id[i] : '\0'; }) {}
  SummaryId(const std::string& id) : SummaryId(std::string_view(id)) {}  // NOLINT
  SummaryId(const char* id) : SummaryId(std::string_view(id)) {}         // NOLINT

  size_t size() const { return chars_.empty() ? 0 : chars_.size() - 1; }
  bool empty() const { return chars_.empty(); }
  const char* c_str() const { return chars_.empty() ? "" : chars_.begin(); }
  const char* data() const { return c_str(); }
  std::string_view view() const { return {c_str(), size()}; }
  std::string str() const { return std::string(view()); }
  operator std::string_view() const { return view(); }  // NOLINT(google-explicit-constructor)
  operator std::string() const { return str(); }        // NOLINT(google-explicit-constructor)

  friend bool operator==(const SummaryId& a, const SummaryId& b) { return a.view() == b.view(); }
  friend bool operator==(const SummaryId& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const SummaryId& a, const std::string& b) { return a.view() == b; }
  friend bool operator==(const SummaryId& a, const char* b) { return a.view() == b; }
  friend auto operator<=>(const SummaryId& a, const SummaryId& b) { return a.view() <=> b.view(); }
  friend auto operator<=>(const SummaryId& a, std::string_view b) { return a.view() <=> b; }
  friend std::ostream& operator<<(std::ostream& out, const SummaryId& id) {
    return out << id.view();
  }

 private:
  SummaryArray<char> chars_;
};

struct TargetSummary {
  InternedText accountId;
  // The published post's address, when the network gave one.
  Boxed<std::string> remoteUrl;
  Network network = Network::x;
  TargetStatus status = TargetStatus::pending;
  ScheduleMode scheduleMode = ScheduleMode::appHeld;
  std::optional<ConnectionMethod> plannedMethod;
  std::optional<ConnectionMethod> usedMethod;
  // Whether the network gave the published post an id (it can be deleted there).
  bool hasRemoteId = false;

  TargetSummary() = default;
  explicit TargetSummary(const PostTarget& target);
  bool operator==(const TargetSummary&) const = default;
};

struct PostSummary {
  SummaryId id;
  SummaryText text;
  std::optional<Timestamp> scheduledAt;
  SummaryArray<TargetSummary> targets;
  PostStatus status = PostStatus::draft;
  Actor createdBy = Actor::user;
  // Whether it names a swipe, hook or idea it came from.
  bool fromResearch = false;

  PostSummary() = default;
  // Every view that shows a summary shows a whole post alike.
  PostSummary(const Post& post);  // NOLINT(google-explicit-constructor)
  bool operator==(const PostSummary&) const = default;
};

}  // namespace larkwell
