#include "app/model/post_list.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <functional>
#include <iterator>
#include <system_error>
#include <thread>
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

PostEntryIterator::PostEntryIterator(const PostList* list, size_t index)
    : list_(list), index_(index) {
  if (!list_->blocks_.empty()) seat(list_->blockOf(index_));
}

void PostEntryIterator::seat(size_t block) {
  block_ = block;
  const PostList::Entries& entries = list_->blocks_[block];
  at_ = entries.data() + (index_ - list_->starts_[block]);
  blockEnd_ = entries.data() + entries.size();
}

PostEntryIterator& PostEntryIterator::operator+=(difference_type n) {
  index_ = static_cast<size_t>(static_cast<difference_type>(index_) + n);
  const size_t blocks = list_ ? list_->blocks_.size() : 0;
  if (blocks == 0) return *this;
  const std::vector<size_t>& starts = list_->starts_;
  // Within the same block (the last one holds the end too), or found anew.
  if (starts[block_] <= index_ && (index_ < starts[block_ + 1] || block_ + 1 == blocks)) {
    seat(block_);
  } else {
    seat(list_->blockOf(index_));
  }
  return *this;
}

PostList::PostList(Entries entries) {
  const size_t n = entries.size();
  // Blocks half full, so that joins and departures seldom split or merge one.
  constexpr size_t kBuilt = kBlockMerge;
  blocks_.reserve((n + kBuilt - 1) / kBuilt);
  starts_.reserve(blocks_.capacity() + 1);
  for (size_t first = 0; first < n; first += kBuilt) {
    const size_t last = std::min(n, first + kBuilt);
    Entries block;
    block.reserve(last - first);
    std::move(entries.begin() + static_cast<std::ptrdiff_t>(first),
              entries.begin() + static_cast<std::ptrdiff_t>(last), std::back_inserter(block));
    starts_.push_back(first);
    blocks_.push_back(std::move(block));
  }
  if (!blocks_.empty()) starts_.push_back(n);
}

PostList::PostList(const std::vector<Post>& posts)
    : PostList([&] {
        Entries entries;
        entries.reserve(posts.size());
        for (const Post& p : posts)
          entries.push_back(std::make_unique<Entry>(PostSummary(p), PostListKey{}));
        return entries;
      }()) {}

size_t PostList::blockOf(size_t at) const {
  // The last block that starts at or before `at`.
  const auto after = std::upper_bound(starts_.begin() + 1, starts_.end() - 1, at);
  return static_cast<size_t>(after - starts_.begin()) - 1;
}

void PostList::insert(size_t at, std::unique_ptr<Entry> entry) {
  if (blocks_.empty()) {
    blocks_.emplace_back().push_back(std::move(entry));
    starts_ = {0, 1};
    return;
  }
  const size_t b = blockOf(at);
  Entries& block = blocks_[b];
  block.insert(block.begin() + static_cast<std::ptrdiff_t>(at - starts_[b]), std::move(entry));
  for (size_t i = b + 1; i < starts_.size(); ++i) ++starts_[i];
  if (block.size() <= kBlockMax) return;
  // Split in two halves.
  const size_t half = block.size() / 2;
  Entries back;
  back.reserve(kBlockMax);
  std::move(block.begin() + static_cast<std::ptrdiff_t>(half), block.end(),
            std::back_inserter(back));
  block.erase(block.begin() + static_cast<std::ptrdiff_t>(half), block.end());
  blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(b + 1), std::move(back));
  starts_.insert(starts_.begin() + static_cast<std::ptrdiff_t>(b + 1), starts_[b] + half);
}

std::unique_ptr<PostList::Entry> PostList::take(size_t at) {
  const size_t b = blockOf(at);
  Entries& block = blocks_[b];
  const auto it = block.begin() + static_cast<std::ptrdiff_t>(at - starts_[b]);
  std::unique_ptr<Entry> out = std::move(*it);
  block.erase(it);
  for (size_t i = b + 1; i < starts_.size(); ++i) --starts_[i];
  if (block.empty()) {
    blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(b));
    starts_.erase(starts_.begin() + static_cast<std::ptrdiff_t>(b));
    if (blocks_.empty()) {
      starts_.clear();
    } else if (b > 0) {
      // Its neighbours meet.
      mergeAround(b - 1);
    }
  } else {
    mergeAround(b);
  }
  return out;
}

void PostList::mergeAround(size_t b) {
  // A block that shrank joins a neighbour both fit in: no two neighbours are
  // ever small together, so the blocks stay few.
  const auto fits = [&](size_t first) {
    return first + 1 < blocks_.size() &&
           blocks_[first].size() + blocks_[first + 1].size() <= kBlockMerge;
  };
  size_t first = b;
  if (!fits(first)) {
    if (b == 0 || !fits(b - 1)) return;
    first = b - 1;
  }
  Entries& into = blocks_[first];
  Entries& from = blocks_[first + 1];
  into.reserve(into.size() + from.size());
  std::move(from.begin(), from.end(), std::back_inserter(into));
  blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(first + 1));
  starts_.erase(starts_.begin() + static_cast<std::ptrdiff_t>(first + 1));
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

PostIdIndex::PostIdIndex(const PostList& list) {
  rehash(std::bit_ceil(std::max<size_t>(16, list.size() * 5 / 4 + 1)));
  for (auto it = list.entriesBegin(), end = list.entriesEnd(); it != end; ++it) insert(it->get());
}

PostIdIndex::PostIdIndex(const PostList::Entries& entries) {
  rehash(std::bit_ceil(std::max<size_t>(16, entries.size() * 5 / 4 + 1)));
  // Each entry and its id lie apart in memory, seldom in the cache: the
  // loads of those a little ahead are started early, so they overlap.
  constexpr size_t kAhead = 8;
  const size_t n = entries.size();
  const auto homesOf = [&](size_t from, size_t to, size_t* homes) {
    for (size_t i = from; i < to; ++i) {
      if (i + 2 * kAhead < to) __builtin_prefetch(entries[i + 2 * kAhead].get());
      if (i + kAhead < to) __builtin_prefetch(entries[i + kAhead]->post.id.data());
      homes[i] = home(entries[i]->post.id);
    }
  };
  constexpr size_t kSplitFrom = 16384;
  if (n < kSplitFrom) {
    for (size_t i = 0; i < n; ++i) {
      if (i + 2 * kAhead < n) __builtin_prefetch(entries[i + 2 * kAhead].get());
      if (i + kAhead < n) __builtin_prefetch(entries[i + kAhead]->post.id.data());
      insert(entries[i].get());
    }
    return;
  }
  // A large list (a whole library) has its entries' homes worked out on a
  // few threads side by side, that loading being most of the cost; they are
  // then placed here in the list's order, as one by one.
  std::vector<size_t> homes(n);
  constexpr size_t kChunk = 4096;
  std::atomic<size_t> next = 0;
  const auto work = [&] {
    for (size_t from; (from = next.fetch_add(kChunk)) < n;)
      homesOf(from, std::min(n, from + kChunk), homes.data());
  };
  {
    constexpr unsigned kMaxThreads = 8;
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
    std::vector<std::jthread> helpers;
    for (unsigned t = 1; t < threads && t * kChunk < n; ++t) {
      try {
        helpers.emplace_back(work);
      } catch (const std::system_error&) {
        break;  // no thread for it: those started and this one share the rest
      }
    }
    work();
  }
  const size_t mask = slots_.size() - 1;
  for (size_t i = 0; i < n; ++i) {
    size_t at = homes[i];
    while (slots_[at]) at = (at + 1) & mask;
    slots_[at] = entries[i].get();
  }
  count_ = n;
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
