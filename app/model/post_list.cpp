#include "app/model/post_list.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <utility>

#include "app/model/summary_memory.h"

namespace larkwell {

void* ListedSummary::operator new(size_t bytes) {
  if (void* const block = SummaryMemory::allocate(bytes, alignof(ListedSummary))) return block;
  return ::operator new(bytes);
}

void ListedSummary::operator delete(void* entry) {
  if (SummaryMemory::fromSlab(entry))
    SummaryMemory::release(entry);
  else
    ::operator delete(entry);
}

PostList::PostList(const std::vector<Post>& posts) {
  entries_.reserve(posts.size());
  for (const Post& p : posts)
    entries_.push_back(std::make_unique<Entry>(PostSummary(p), PostListKey{}));
}

bool PostList::operator==(const PostList& other) const {
  return std::equal(begin(), end(), other.begin(), other.end());
}

bool operator==(const PostList& list, const std::vector<PostSummary>& posts) {
  return std::equal(list.begin(), list.end(), posts.begin(), posts.end());
}

bool operator==(const PostList& list, const std::vector<Post>& posts) {
  return std::equal(list.begin(), list.end(), posts.begin(), posts.end(),
                    [](const PostSummary& a, const Post& b) { return a == PostSummary(b); });
}

PostIdIndex::PostIdIndex(const PostList::Entries& entries) {
  rehash(std::bit_ceil(std::max<size_t>(16, entries.size() * 5 / 4 + 1)));
  // Each entry and its id lie apart in memory, seldom in the cache: the
  // loads of those a little ahead are started early, so they overlap.
  constexpr size_t kAhead = 8;
  const size_t n = entries.size();
  for (size_t i = 0; i < n; ++i) {
    if (i + 2 * kAhead < n) __builtin_prefetch(entries[i + 2 * kAhead].get());
    if (i + kAhead < n) __builtin_prefetch(entries[i + kAhead]->post.id.data());
    insert(entries[i].get());
  }
}

size_t PostIdIndex::home(std::string_view id) const {
  return std::hash<std::string_view>{}(id) & (slots_.size() - 1);
}

void PostIdIndex::place(Entry* entry) {
  // Linear probing: after every entry that was there first, equal ids too.
  size_t at = home(entry->post.id);
  while (slots_[at]) at = (at + 1) & (slots_.size() - 1);
  slots_[at] = entry;
}

void PostIdIndex::rehash(size_t slots) {
  std::vector<Entry*> old = std::exchange(slots_, std::vector<Entry*>(slots, nullptr));
  // In probe order from each old home, so entries with equal ids keep theirs.
  const size_t n = old.size();
  size_t start = 0;
  while (start < n && old[start]) ++start;  // a free slot: no run wraps past it
  for (size_t k = 1; k <= n; ++k)
    if (Entry* e = old[(start + k) % n]) place(e);
}

PostIdIndex::Entry* PostIdIndex::find(std::string_view id) const {
  if (slots_.empty()) return nullptr;
  for (size_t at = home(id); slots_[at]; at = (at + 1) & (slots_.size() - 1))
    if (slots_[at]->post.id == id) return slots_[at];
  return nullptr;
}

void PostIdIndex::insert(Entry* entry) {
  if ((count_ + 1) * 5 > slots_.size() * 4) rehash(std::max<size_t>(16, slots_.size() * 2));
  place(entry);
  ++count_;
}

void PostIdIndex::erase(const Entry* entry) {
  if (slots_.empty()) return;
  const size_t mask = slots_.size() - 1;
  size_t at = home(entry->post.id);
  while (slots_[at] && slots_[at] != entry) at = (at + 1) & mask;
  if (!slots_[at]) return;
  // Backward shift: each later entry of the run whose home does not lie
  // between the hole and itself moves into the hole, so no search stops short.
  size_t hole = at;
  for (size_t next = (hole + 1) & mask; slots_[next]; next = (next + 1) & mask) {
    const size_t want = home(slots_[next]->post.id);
    const bool stays = hole <= next ? (hole < want && want <= next) : (hole < want || want <= next);
    if (stays) continue;
    slots_[hole] = slots_[next];
    hole = next;
  }
  slots_[hole] = nullptr;
  --count_;
}

PostRefs::PostRefs(const PostList& posts) {
  refs_.reserve(posts.size());
  for (const PostSummary& p : posts) refs_.push_back(&p);
}

PostRefs::PostRefs(const std::vector<Post>& posts) {
  hold({posts.begin(), posts.end()});
}

PostRefs::PostRefs(std::initializer_list<PostSummary> posts) {
  hold(posts);
}

void PostRefs::hold(std::vector<PostSummary> posts) {
  auto held = std::make_shared<const std::vector<PostSummary>>(std::move(posts));
  refs_.reserve(held->size());
  for (const PostSummary& p : *held) refs_.push_back(&p);
  held_ = std::move(held);
}

PostRefs::PostRefs(const std::vector<PostSummary>& posts) {
  refs_.reserve(posts.size());
  for (const PostSummary& p : posts) refs_.push_back(&p);
}

}  // namespace larkwell
