#pragma once
// PostList: the summaries of the posts the model holds, in the service's list
// order, each with its list key. Every post sits in an allocation of its own and the list
// orders pointers to them in blocks of a few hundred, so a post joining or
// leaving a library of 100,000 moves the pointers of one block, not posts nor
// the whole library's pointers, and a post's address stays put while it is
// held. Reads see a random-access range of `const PostSummary&`.

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/model/post_summary.h"
#include "core/contract/post.h"
#include "core/service/post_list_index.h"
#include "core/service/posts_area.h"

namespace larkwell {

// A random-access iterator over `Base` (an iterator over pointers) that
// reads the posts they point to.
template <class Base, const PostSummary& (*Read)(typename std::iterator_traits<Base>::reference)>
class PostIterator {
 public:
  using iterator_category = std::random_access_iterator_tag;
  using iterator_concept = std::random_access_iterator_tag;
  using value_type = PostSummary;
  using difference_type = std::ptrdiff_t;
  using pointer = const PostSummary*;
  using reference = const PostSummary&;

  PostIterator() = default;
  explicit PostIterator(Base at) : at_(at) {}
  reference operator*() const { return Read(*at_); }
  pointer operator->() const { return &Read(*at_); }
  reference operator[](difference_type n) const { return Read(at_[n]); }
  PostIterator& operator++() {
    ++at_;
    return *this;
  }
  PostIterator operator++(int) { return PostIterator(at_++); }
  PostIterator& operator--() {
    --at_;
    return *this;
  }
  PostIterator operator--(int) { return PostIterator(at_--); }
  PostIterator& operator+=(difference_type n) {
    at_ += n;
    return *this;
  }
  PostIterator& operator-=(difference_type n) {
    at_ -= n;
    return *this;
  }
  friend PostIterator operator+(PostIterator i, difference_type n) { return i += n; }
  friend PostIterator operator+(difference_type n, PostIterator i) { return i += n; }
  friend PostIterator operator-(PostIterator i, difference_type n) { return i -= n; }
  friend difference_type operator-(const PostIterator& a, const PostIterator& b) {
    return a.at_ - b.at_;
  }
  bool operator==(const PostIterator& other) const { return at_ == other.at_; }
  auto operator<=>(const PostIterator& other) const { return at_ <=> other.at_; }

 private:
  Base at_{};
};

// What both lists offer a reader, from their begin() and end(): a
// random-access range of `const PostSummary&`.
template <class Derived, class It>
class PostRange {
 public:
  using const_iterator = It;
  using iterator = It;
  using value_type = PostSummary;
  using size_type = size_t;
  using difference_type = std::ptrdiff_t;
  using reference = const PostSummary&;
  using const_reference = const PostSummary&;

  size_t size() const { return static_cast<size_t>(self().end() - self().begin()); }
  bool empty() const { return self().begin() == self().end(); }
  const PostSummary& operator[](size_t i) const {
    return self().begin()[static_cast<difference_type>(i)];
  }
  const PostSummary& front() const { return *self().begin(); }
  const PostSummary& back() const { return self().end()[-1]; }
  std::vector<PostSummary> toVector() const { return {self().begin(), self().end()}; }

 private:
  const Derived& self() const { return static_cast<const Derived&>(*this); }
};

// A held post's summary with its place in the order of "posts.list".
struct ListedSummary final : KeptPost {
  PostSummary post;

  ListedSummary(PostSummary summary, const PostListKey& at) : post(std::move(summary)) { key = at; }
  std::string_view postId() const override { return post.id; }

  // From the slabs of a whole read while one is in use (SummaryMemory).
  static void* operator new(size_t bytes);
  static void operator delete(void* entry);
};

namespace post_list_detail {
using Entry = ListedSummary;
inline const PostSummary& readEntry(const std::unique_ptr<Entry>& e) {
  return e->post;
}
inline const PostSummary& readRef(const PostSummary* const& p) {
  return *p;
}
}  // namespace post_list_detail

// The held entries in blocks of a few hundred pointers, with each block's
// first place: a post joining or leaving moves the pointers of its block and
// the places of the blocks after it, never the whole library's. Reads walk
// the blocks in order; a place is found by a binary search of the blocks'
// first places.
class PostList;

class PostEntryIterator {
 public:
  using Owned = std::unique_ptr<post_list_detail::Entry>;
  using iterator_category = std::random_access_iterator_tag;
  using iterator_concept = std::random_access_iterator_tag;
  using value_type = Owned;
  using difference_type = std::ptrdiff_t;
  using pointer = const Owned*;
  using reference = const Owned&;

  PostEntryIterator() = default;
  reference operator*() const { return *at_; }
  pointer operator->() const { return at_; }
  reference operator[](difference_type n) const { return *(*this + n); }
  PostEntryIterator& operator++();
  PostEntryIterator operator++(int) {
    PostEntryIterator was = *this;
    ++*this;
    return was;
  }
  PostEntryIterator& operator--() { return *this -= 1; }
  PostEntryIterator operator--(int) {
    PostEntryIterator was = *this;
    --*this;
    return was;
  }
  PostEntryIterator& operator+=(difference_type n);
  PostEntryIterator& operator-=(difference_type n) { return *this += -n; }
  friend PostEntryIterator operator+(PostEntryIterator i, difference_type n) { return i += n; }
  friend PostEntryIterator operator+(difference_type n, PostEntryIterator i) { return i += n; }
  friend PostEntryIterator operator-(PostEntryIterator i, difference_type n) { return i -= n; }
  friend difference_type operator-(const PostEntryIterator& a, const PostEntryIterator& b) {
    return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
  }
  bool operator==(const PostEntryIterator& other) const { return index_ == other.index_; }
  auto operator<=>(const PostEntryIterator& other) const { return index_ <=> other.index_; }
  // The place in the list.
  size_t index() const { return index_; }

 private:
  friend class PostList;
  PostEntryIterator(const PostList* list, size_t index);
  // Points at `index`, in block `block` or a later one.
  void seat(size_t block);

  const PostList* list_ = nullptr;
  size_t index_ = 0;
  size_t block_ = 0;
  const Owned* at_ = nullptr;
  const Owned* blockEnd_ = nullptr;
};

class PostList
    : public PostRange<PostList, PostIterator<PostEntryIterator, &post_list_detail::readEntry>> {
 public:
  using Entry = post_list_detail::Entry;
  using Entries = std::vector<std::unique_ptr<Entry>>;
  // A block splits in two past kBlockMax entries; two neighbours that fit in
  // kBlockMerge together become one.
  static constexpr size_t kBlockMax = 1024;
  static constexpr size_t kBlockMerge = 512;

  PostList() = default;
  // The entries in the list's order.
  explicit PostList(Entries entries);
  // Posts with no list keys (from elsewhere than the store).
  explicit PostList(const std::vector<Post>& posts);
  PostList(PostList&&) noexcept = default;
  PostList& operator=(PostList&&) noexcept = default;

  const_iterator begin() const { return const_iterator(entriesBegin()); }
  const_iterator end() const { return const_iterator(entriesEnd()); }
  size_t size() const { return starts_.empty() ? 0 : starts_.back(); }
  bool empty() const { return size() == 0; }

  bool operator==(const PostList& other) const;
  friend bool operator==(const PostList& list, const std::vector<PostSummary>& posts);
  // Whether the list holds the summaries of `posts`, in their order.
  friend bool operator==(const PostList& list, const std::vector<Post>& posts);

  // For the model, which keeps the order.
  PostEntryIterator entriesBegin() const { return PostEntryIterator(this, 0); }
  PostEntryIterator entriesEnd() const { return PostEntryIterator(this, size()); }
  const Entry& entry(size_t at) const { return *entriesBegin()[static_cast<std::ptrdiff_t>(at)]; }
  // The first place whose entry `before` does not hold for, where `before`
  // holds for a leading run of the entries and for none after it.
  template <class Before>
  size_t partitionPoint(const Before& before) const {
    // The last block whose first entry lies before, then a search within it.
    size_t lo = 0, hi = blocks_.size();
    while (lo < hi) {
      const size_t mid = lo + (hi - lo) / 2;
      if (before(*blocks_[mid].front())) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    if (lo == 0) return 0;
    const Entries& block = blocks_[lo - 1];
    const auto at =
        std::partition_point(block.begin() + 1, block.end(),
                             [&](const std::unique_ptr<Entry>& e) { return before(*e); });
    return starts_[lo - 1] + static_cast<size_t>(at - block.begin());
  }
  // Puts `entry` at place `at` (at most size()).
  void insert(size_t at, std::unique_ptr<Entry> entry);
  // Takes the entry at place `at` out of the list.
  std::unique_ptr<Entry> take(size_t at);

 private:
  friend class PostEntryIterator;
  // The block that holds place `at`; the last one for size().
  size_t blockOf(size_t at) const;
  void mergeAround(size_t block);

  std::vector<Entries> blocks_;  // none empty
  // Each block's first place, then size(); empty without blocks.
  std::vector<size_t> starts_;
};

inline PostEntryIterator& PostEntryIterator::operator++() {
  ++index_;
  if (++at_ == blockEnd_ && block_ + 1 < list_->blocks_.size()) seat(block_ + 1);
  return *this;
}

// The held posts by id: a table of pointers to their entries, open
// addressed by the id's hash, at most four fifths full, so a post joining or leaving
// costs the same in any library and the table a few bytes a post. Of posts
// with equal ids (only a list from elsewhere than the store has them) the
// first added is the one found.
class PostIdIndex {
 public:
  using Entry = ListedSummary;

  PostIdIndex() = default;
  // Adds the entries in the list's order.
  explicit PostIdIndex(const PostList::Entries& entries);
  explicit PostIdIndex(const PostList& list);

  Entry* find(std::string_view id) const;
  bool contains(std::string_view id) const { return find(id) != nullptr; }
  void insert(Entry* entry);
  // Removes the entry (this one, not another with its id).
  void erase(const Entry* entry);
  size_t size() const { return count_; }

 private:
  size_t home(std::string_view id) const;
  void place(Entry* entry);
  void rehash(size_t slots);

  std::vector<Entry*> slots_;  // a power of two of them; null: free
  size_t count_ = 0;
};

// Where a held post stands for the views: its time, its state and its place
// in the order of "posts.list" (the list key; a default one in a list from
// elsewhere than the store).
struct PostPlace {
  std::optional<Timestamp> scheduledAt;
  PostStatus status = PostStatus::draft;
  PostListKey key;
  bool operator==(const PostPlace&) const = default;
};

// One post that joined, left or changed in one announcement of the posts.
// A post whose summary changed in place (its text, its targets) has equal
// places before and after.
struct HeldPostChange {
  std::string id;
  std::optional<PostPlace> before;  // none: it joined
  std::optional<PostPlace> after;   // none: it left
  bool operator==(const HeldPostChange&) const = default;
};

// What the latest announcement of the posts changed, so that a view shows a
// change of a few posts by redrawing what shows them. The generation rises
// by one with every change of the list, announced or not: a view that built
// from generation g applies the change of generation g + 1 and otherwise
// reads the list again, as it does for a whole change.
struct PostsChange {
  uint64_t generation = 0;
  // The list may have changed anywhere (a load, a read of every post).
  bool whole = true;
  // When not whole: each post that joined, left or changed, once.
  std::vector<HeldPostChange> posts;
};

// Posts held elsewhere (the model's list or a part of it), by reference: what
// a view reads of the library during one refresh, without copying a post.
// Valid until the posts it refers to change. Made from whole posts, it holds
// their summaries itself (copies share them).
class PostRefs
    : public PostRange<PostRefs, PostIterator<std::vector<const PostSummary*>::const_iterator,
                                              &post_list_detail::readRef>> {
 public:
  PostRefs() = default;
  PostRefs(const PostList& posts);  // NOLINT(google-explicit-constructor): every post
  PostRefs(const std::vector<PostSummary>& posts);  // NOLINT(google-explicit-constructor)
  PostRefs(const std::vector<Post>& posts);         // NOLINT(google-explicit-constructor)
  PostRefs(std::initializer_list<PostSummary> posts);

  const_iterator begin() const { return const_iterator(refs_.begin()); }
  const_iterator end() const { return const_iterator(refs_.end()); }
  void push_back(const PostSummary& p) { refs_.push_back(&p); }
  void reserve(size_t n) { refs_.reserve(n); }
  // The summaries it holds itself (made from whole posts), or none: what a
  // reader that keeps the references keeps with them.
  const std::shared_ptr<const std::vector<PostSummary>>& held() const { return held_; }

 private:
  void hold(std::vector<PostSummary> posts);

  std::vector<const PostSummary*> refs_;
  std::shared_ptr<const std::vector<PostSummary>> held_;
};

}  // namespace larkwell
