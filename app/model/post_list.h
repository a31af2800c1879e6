#pragma once
// PostList: the posts the model holds, in the service's list order, each with
// its list key. Every post sits in an allocation of its own and the list
// orders pointers to them, so a post joining or leaving a library of 100,000
// moves pointers, not posts, and a post's address stays put while it is held.
// Reads see a random-access range of `const Post&`.

#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

#include "core/contract/post.h"
#include "core/service/post_list_index.h"

namespace larkwell {

class PostList {
 public:
  struct Entry {
    PostListKey key;
    Post post;
  };
  using Entries = std::vector<std::unique_ptr<Entry>>;

  // A random-access iterator over `Base` (an iterator over pointers) that
  // reads the posts they point to.
  template <class Base, const Post& (*Read)(typename std::iterator_traits<Base>::reference)>
  class Iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using iterator_concept = std::random_access_iterator_tag;
    using value_type = Post;
    using difference_type = std::ptrdiff_t;
    using pointer = const Post*;
    using reference = const Post&;

    Iterator() = default;
    explicit Iterator(Base at) : at_(at) {}
    reference operator*() const { return Read(*at_); }
    pointer operator->() const { return &Read(*at_); }
    reference operator[](difference_type n) const { return Read(at_[n]); }
    Iterator& operator++() {
      ++at_;
      return *this;
    }
    Iterator operator++(int) { return Iterator(at_++); }
    Iterator& operator--() {
      --at_;
      return *this;
    }
    Iterator operator--(int) { return Iterator(at_--); }
    Iterator& operator+=(difference_type n) {
      at_ += n;
      return *this;
    }
    Iterator& operator-=(difference_type n) {
      at_ -= n;
      return *this;
    }
    friend Iterator operator+(Iterator i, difference_type n) { return i += n; }
    friend Iterator operator+(difference_type n, Iterator i) { return i += n; }
    friend Iterator operator-(Iterator i, difference_type n) { return i -= n; }
    friend difference_type operator-(const Iterator& a, const Iterator& b) { return a.at_ - b.at_; }
    bool operator==(const Iterator& other) const { return at_ == other.at_; }
    auto operator<=>(const Iterator& other) const { return at_ <=> other.at_; }

   private:
    Base at_{};
  };

 private:
  static const Post& readEntry(const std::unique_ptr<Entry>& e) { return e->post; }

 public:
  using const_iterator = Iterator<Entries::const_iterator, &PostList::readEntry>;
  using iterator = const_iterator;
  using value_type = Post;
  using size_type = size_t;
  using difference_type = std::ptrdiff_t;
  using reference = const Post&;
  using const_reference = const Post&;

  PostList() = default;
  // Posts with no list keys (from elsewhere than the store).
  explicit PostList(std::vector<Post> posts);
  PostList(PostList&&) noexcept = default;
  PostList& operator=(PostList&&) noexcept = default;

  const_iterator begin() const { return const_iterator(entries_.begin()); }
  const_iterator end() const { return const_iterator(entries_.end()); }
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const Post& operator[](size_t i) const { return entries_[i]->post; }
  const Post& front() const { return entries_.front()->post; }
  const Post& back() const { return entries_.back()->post; }
  std::vector<Post> toVector() const { return {begin(), end()}; }

  bool operator==(const PostList& other) const;
  friend bool operator==(const PostList& list, const std::vector<Post>& posts);

  // For the model, which keeps the order.
  Entries& entries() { return entries_; }
  const Entries& entries() const { return entries_; }

 private:
  Entries entries_;
};

// Posts held elsewhere (the model's list or a part of it), by reference: what
// a view reads of the library during one refresh, without copying a post.
// Valid until the posts it refers to change.
class PostRefs {
  static const Post& readRef(const Post* const& p) { return *p; }

 public:
  using Refs = std::vector<const Post*>;
  using const_iterator = PostList::Iterator<Refs::const_iterator, &PostRefs::readRef>;
  using iterator = const_iterator;
  using value_type = Post;
  using size_type = size_t;
  using difference_type = std::ptrdiff_t;
  using reference = const Post&;
  using const_reference = const Post&;

  PostRefs() = default;
  PostRefs(const PostList& posts);           // NOLINT(google-explicit-constructor): every post
  PostRefs(const std::vector<Post>& posts);  // NOLINT(google-explicit-constructor)

  const_iterator begin() const { return const_iterator(refs_.begin()); }
  const_iterator end() const { return const_iterator(refs_.end()); }
  size_t size() const { return refs_.size(); }
  bool empty() const { return refs_.empty(); }
  const Post& operator[](size_t i) const { return *refs_[i]; }
  const Post& front() const { return *refs_.front(); }
  const Post& back() const { return *refs_.back(); }
  void push_back(const Post& p) { refs_.push_back(&p); }
  void reserve(size_t n) { refs_.reserve(n); }
  std::vector<Post> toVector() const { return {begin(), end()}; }

 private:
  Refs refs_;
};

}  // namespace larkwell
