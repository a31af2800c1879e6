#pragma once
// IdMap: a map from identifiers to small values, for the caches that hold an
// entry for most posts of a library. A std::map or std::unordered_map spends a
// node of its own on every entry and a heap block on every id longer than a
// string's inline buffer (every id the service makes): over 150 bytes an entry
// before its value. Here the ids lie one after another in one buffer, the
// entries in one array, and the index is an open-addressed table of positions
// in that array, each with a byte of its id's hash, so an entry costs its
// value, its id's characters and about 18 bytes. The byte spares a search
// most comparisons of ids, each a read of memory far from the table.
//
// Finding, adding and taking out an entry cost the same at any size
// (amortised). A change moves entries: pointers to values hold until the next
// change only. The order of entries is no particular one.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace larkwell {

template <class V>
class IdMap {
 public:
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  V* find(std::string_view id) {
    const size_t slot = slotOf(id);
    return index_.empty() || index_[slot] == 0 ? nullptr : &entries_[index_[slot] - 1].value;
  }
  const V* find(std::string_view id) const { return const_cast<IdMap*>(this)->find(id); }
  bool contains(std::string_view id) const { return find(id) != nullptr; }

  // The value of `id`, made as V{} when there is none.
  V& operator[](std::string_view id) {
    const size_t hash = hashOf(id);
    if (!index_.empty()) {
      const size_t slot = slotOf(id, hash);
      if (index_[slot] != 0) return entries_[index_[slot] - 1].value;
    }
    if (entries_.size() >= std::numeric_limits<uint32_t>::max() / 2 ||
        ids_.size() + id.size() > std::numeric_limits<uint32_t>::max())
      throw std::length_error("IdMap is full");
    if ((entries_.size() + 1) * 5 > index_.size() * 4)
      rehash(std::max<size_t>(16, index_.size() * 2));
    // Growing by a quarter: a whole read leaves the array exact (shrinkToFit),
    // and the first entry added after it should not double it.
    if (entries_.size() == entries_.capacity())
      entries_.reserve(entries_.size() + entries_.size() / 4 + 16);
    const size_t slot = slotOf(id, hash);
    entries_.push_back(
        Entry{static_cast<uint32_t>(ids_.size()), static_cast<uint32_t>(id.size()), V{}});
    ids_.append(id);
    index_[slot] = static_cast<uint32_t>(entries_.size());
    tags_[slot] = tagOf(hash);
    return entries_.back().value;
  }

  // Room made at once for `count` entries whose ids hold `chars` characters
  // in all, so that filling an empty map moves nothing.
  void reserve(size_t count, size_t chars) {
    entries_.reserve(count);
    ids_.reserve(chars);
    size_t slots = std::max<size_t>(16, index_.size());
    while (count * 5 > slots * 4) slots *= 2;
    if (slots != index_.size()) rehash(slots);
  }

  // Takes out the entry of `id`; false when there was none.
  bool erase(std::string_view id) {
    if (index_.empty()) return false;
    size_t hole = slotOf(id);
    if (index_[hole] == 0) return false;
    const uint32_t position = index_[hole] - 1;
    // Backward-shift deletion: every entry after the hole in its run that may
    // sit in it moves up, so no run is broken and no marker is left behind.
    index_[hole] = 0;
    for (size_t next = (hole + 1) & mask(); index_[next] != 0; next = (next + 1) & mask()) {
      const size_t home = hashOf(idOf(entries_[index_[next] - 1])) & mask();
      const bool between = hole <= next ? hole < home && home <= next : hole < home || home <= next;
      if (between) continue;
      index_[hole] = index_[next];
      tags_[hole] = tags_[next];
      index_[next] = 0;
      hole = next;
    }
    deadChars_ += entries_[position].length;
    // The last entry takes the freed place in the array.
    const uint32_t last = static_cast<uint32_t>(entries_.size() - 1);
    if (position != last) {
      index_[slotOf(idOf(entries_[last]))] = position + 1;
      entries_[position] = std::move(entries_[last]);
    }
    entries_.pop_back();
    if (deadChars_ > 4096 && deadChars_ * 2 > ids_.size()) compactIds();
    return true;
  }

  void clear() {
    entries_.clear();
    ids_.clear();
    index_.clear();
    tags_.clear();
    deadChars_ = 0;
  }

  // Gives back what growing left unused; for after a whole read.
  void shrinkToFit() {
    entries_.shrink_to_fit();
    compactIds();
    ids_.shrink_to_fit();
  }

  // f(std::string_view id, V& value) for every entry, in no particular order.
  template <class F>
  void forEach(F&& f) {
    for (Entry& e : entries_) f(idOf(e), e.value);
  }
  template <class F>
  void forEach(F&& f) const {
    for (const Entry& e : entries_) f(idOf(e), e.value);
  }

 private:
  struct Entry {
    uint32_t offset;  // of the id in ids_
    uint32_t length;
    V value;
  };

  std::string_view idOf(const Entry& e) const { return {ids_.data() + e.offset, e.length}; }
  size_t mask() const { return index_.size() - 1; }
  static size_t hashOf(std::string_view id) { return std::hash<std::string_view>{}(id); }
  // The hash's top byte; its home slot comes of its low bits.
  static uint8_t tagOf(size_t hash) {
    return static_cast<uint8_t>(hash >> (std::numeric_limits<size_t>::digits - 8));
  }

  // The slot holding `id`, or the free slot where it would go. The index has a
  // free slot whenever it is not empty: it is never more than four fifths full.
  size_t slotOf(std::string_view id) const { return slotOf(id, hashOf(id)); }
  size_t slotOf(std::string_view id, size_t hash) const {
    if (index_.empty()) return 0;
    const uint8_t tag = tagOf(hash);
    size_t slot = hash & mask();
    while (index_[slot] != 0 && (tags_[slot] != tag || idOf(entries_[index_[slot] - 1]) != id))
      slot = (slot + 1) & mask();
    return slot;
  }

  void rehash(size_t slots) {
    index_.assign(slots, 0);
    tags_.assign(slots, 0);
    for (size_t i = 0; i < entries_.size(); ++i) {
      // Every id is there once: the first free slot from its home is its own.
      const size_t hash = hashOf(idOf(entries_[i]));
      size_t slot = hash & mask();
      while (index_[slot] != 0) slot = (slot + 1) & mask();
      index_[slot] = static_cast<uint32_t>(i + 1);
      tags_[slot] = tagOf(hash);
    }
  }

  void compactIds() {
    std::string ids;
    ids.reserve(ids_.size() - deadChars_);
    for (Entry& e : entries_) {
      const uint32_t offset = static_cast<uint32_t>(ids.size());
      ids.append(idOf(e));
      e.offset = offset;
    }
    ids_ = std::move(ids);
    deadChars_ = 0;
  }

  std::vector<Entry> entries_;
  std::string ids_;  // the ids of entries_, and of entries taken out
  // A power of two of slots, at most four fifths used: entry position + 1, 0 when free.
  std::vector<uint32_t> index_;
  std::vector<uint8_t> tags_;  // for each slot in use: tagOf its id's hash
  size_t deadChars_ = 0;       // characters in ids_ that no entry names
};

}  // namespace larkwell
