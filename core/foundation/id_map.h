#pragma once
// IdMap: a map from identifiers to small values, for the caches that hold an
// entry for most posts of a library. A std::map or std::unordered_map spends a
// node of its own on every entry and a heap block on every id longer than a
// string's inline buffer (every id the service makes): over 150 bytes an entry
// before its value. Here the entries lie in one array, and the index is an
// open-addressed table of positions in that array, each with a byte of its
// id's hash. The byte spares a search most comparisons of ids, each a read of
// memory far from the table. An id that ends in "_" and 20 lower-case
// hexadecimal digits (every id the service makes, "post_3f2a9c1e8b7d4a05b6c1")
// is held with those digits as 10 bytes: 15 characters for such a post id
// rather than 25. An id held in 15 bytes or fewer lies in its entry itself;
// longer ones lie one after another in one buffer, the entry holding their
// place. So an entry costs its value, 16 bytes for its id (all a post id of
// the service's needs) and 6 to 12 bytes of the index.
//
// Finding, adding and taking out an entry cost the same at any size
// (amortised). A change moves entries: pointers to values hold until the next
// change only. The order of entries is no particular one.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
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
    const Key key(id);
    const size_t slot = slotOf(key);
    return index_.empty() || index_[slot] == 0 ? nullptr : &entries_[index_[slot] - 1].value;
  }
  const V* find(std::string_view id) const { return const_cast<IdMap*>(this)->find(id); }
  bool contains(std::string_view id) const { return find(id) != nullptr; }

  // The value of `id`, made as V{} when there is none.
  V& operator[](std::string_view id) {
    const Key key(id);
    const size_t hash = hashOf(key.bytes);
    if (!index_.empty()) {
      const size_t slot = slotOf(key, hash);
      if (index_[slot] != 0) return entries_[index_[slot] - 1].value;
    }
    const bool inPlace = key.bytes.size() <= kInPlace;
    if (entries_.size() >= std::numeric_limits<uint32_t>::max() / 2 ||
        (!inPlace && (key.bytes.size() > std::numeric_limits<uint32_t>::max() ||
                      ids_.size() + key.bytes.size() > std::numeric_limits<uint32_t>::max())))
      throw std::length_error("IdMap is full");
    if ((entries_.size() + 1) * 5 > index_.size() * 4)
      rehash(std::max<size_t>(16, index_.size() * 2));
    // Growing by a quarter: a whole read leaves the array exact (shrinkToFit),
    // and the first entry added after it should not double it.
    if (entries_.size() == entries_.capacity())
      entries_.reserve(entries_.size() + entries_.size() / 4 + 16);
    const size_t slot = slotOf(key, hash);
    Entry& entry = entries_.emplace_back();
    if (inPlace) {
      std::memcpy(entry.held.bytes, key.bytes.data(), key.bytes.size());
      entry.held.form = static_cast<uint8_t>(key.bytes.size());
    } else {
      const auto offset = static_cast<uint32_t>(ids_.size());
      const auto length = static_cast<uint32_t>(key.bytes.size());
      std::memcpy(entry.held.bytes, &offset, sizeof offset);
      std::memcpy(entry.held.bytes + sizeof offset, &length, sizeof length);
      entry.held.form = kElsewhere;
      ids_.append(key.bytes);
    }
    if (key.packed) entry.held.form |= kPacked;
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
    size_t hole = slotOf(Key(id));
    if (index_[hole] == 0) return false;
    const uint32_t position = index_[hole] - 1;
    // Backward-shift deletion: every entry after the hole in its run that may
    // sit in it moves up, so no run is broken and no marker is left behind.
    index_[hole] = 0;
    for (size_t next = after(hole); index_[next] != 0; next = after(next)) {
      const size_t home = homeOf(hashOf(heldOf(entries_[index_[next] - 1])));
      const bool between = hole <= next ? hole < home && home <= next : hole < home || home <= next;
      if (between) continue;
      index_[hole] = index_[next];
      tags_[hole] = tags_[next];
      index_[next] = 0;
      hole = next;
    }
    if (!inPlace(entries_[position])) deadChars_ += heldOf(entries_[position]).size();
    // The last entry takes the freed place in the array.
    const uint32_t last = static_cast<uint32_t>(entries_.size() - 1);
    if (position != last) {
      index_[slotAt(last)] = position + 1;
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
    // Room made ahead for more entries than came is let go too: the index is
    // left three quarters full, which still finds an entry in a probe or two.
    const size_t slots = std::max<size_t>(16, entries_.size() + entries_.size() / 3 + 1);
    if (slots < index_.size()) rehash(slots);
  }

  // f(std::string_view id, V& value) for every entry, in no particular order.
  // The id is valid only during its call.
  template <class F>
  void forEach(F&& f) {
    std::string unpacked;
    for (Entry& e : entries_) f(idOf(e, unpacked), e.value);
  }
  template <class F>
  void forEach(F&& f) const {
    std::string unpacked;
    for (const Entry& e : entries_) f(idOf(e, unpacked), e.value);
  }

 private:
  // How an entry holds its id: its bytes in place (`form` their number), or
  // their offset and length in ids_ (`form` kElsewhere); with kPacked in
  // `form` for an id held packed.
  struct Held {
    char bytes[15];
    uint8_t form;
  };
  struct Entry {
    Held held;
    V value{};
  };
  static constexpr size_t kInPlace = sizeof(Held::bytes);
  static constexpr uint8_t kElsewhere = 0x7f;
  static constexpr uint8_t kPacked = 0x80;
  // The digits an id held packed ends in, after its "_".
  static constexpr size_t kDigits = 20;
  // The longest id held packed: longer ones are seldom made, and rest as they are.
  static constexpr size_t kLongestPacked = 64;

  // An id as the map holds it: packed when it ends in "_" and kDigits
  // lower-case hexadecimal digits (each pair of them a byte), else as it is.
  // An id has one form, so equal ids are held alike.
  struct Key {
    explicit Key(std::string_view id) : bytes(id) {
      if (id.size() <= kDigits || id.size() > kLongestPacked || id[id.size() - kDigits - 1] != '_')
        return;
      const size_t head = id.size() - kDigits;
      // Every digit through the table, and one test for them all at the end:
      // a character that is none reads negative.
      int bad = 0;
      for (size_t i = 0; i < kDigits; i += 2) {
        const int high = kDigitOf[static_cast<unsigned char>(id[head + i])];
        const int low = kDigitOf[static_cast<unsigned char>(id[head + i + 1])];
        bad |= high | low;
        packedBytes[head + i / 2] = static_cast<char>((high & 15) << 4 | (low & 15));
      }
      if (bad < 0) return;
      std::memcpy(packedBytes, id.data(), head);
      bytes = {packedBytes, head + kDigits / 2};
      packed = true;
    }
    // Each character's value as a lower-case hexadecimal digit; -1 for any other.
    static constexpr std::array<int8_t, 256> kDigitOf = [] {
      std::array<int8_t, 256> table{};
      table.fill(-1);
      for (int c = '0'; c <= '9'; ++c) table[c] = static_cast<int8_t>(c - '0');
      for (int c = 'a'; c <= 'f'; ++c) table[c] = static_cast<int8_t>(c - 'a' + 10);
      return table;
    }();
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    std::string_view bytes;
    bool packed = false;
    char packedBytes[kLongestPacked];
  };

  // The id as held (packed or not).
  static bool inPlace(const Entry& e) { return (e.held.form & ~kPacked) != kElsewhere; }
  static bool isPacked(const Entry& e) { return (e.held.form & kPacked) != 0; }
  std::string_view heldOf(const Entry& e) const {
    if (inPlace(e)) return {e.held.bytes, size_t{uint8_t(e.held.form & ~kPacked)}};
    uint32_t offset = 0;
    uint32_t length = 0;
    std::memcpy(&offset, e.held.bytes, sizeof offset);
    std::memcpy(&length, e.held.bytes + sizeof offset, sizeof length);
    return {ids_.data() + offset, length};
  }
  bool holds(const Entry& e, const Key& key) const {
    return isPacked(e) == key.packed && heldOf(e) == key.bytes;
  }
  // The id itself, unpacked into `buffer` when it is held packed.
  std::string_view idOf(const Entry& e, std::string& buffer) const {
    const std::string_view held = heldOf(e);
    if (!isPacked(e)) return held;
    static constexpr char kHex[] = "0123456789abcdef";
    const size_t head = held.size() - kDigits / 2;
    buffer.assign(held.substr(0, head));
    for (size_t i = head; i < held.size(); ++i) {
      const auto byte = static_cast<unsigned char>(held[i]);
      buffer += kHex[byte >> 4];
      buffer += kHex[byte & 15];
    }
    return buffer;
  }
  // An id of 8 to 16 bytes as held (a packed post id is 15) hashed from its
  // first and last eight bytes, in one multiplication whose halves are folded
  // together, so the high bits (its home) and the low byte (its tag) both
  // take every byte of it in; any other through the library's hash.
  static size_t hashOf(std::string_view id) {
    if (id.size() < 8 || id.size() > 16) return std::hash<std::string_view>{}(id);
    uint64_t first = 0;
    uint64_t last = 0;
    std::memcpy(&first, id.data(), sizeof first);
    std::memcpy(&last, id.data() + id.size() - sizeof last, sizeof last);
    const auto product = static_cast<unsigned __int128>(first ^ 0x9e3779b97f4a7c15ULL) *
                         (last ^ (0xc2b2ae3d27d4eb4fULL + id.size()));
    return static_cast<size_t>(static_cast<uint64_t>(product) ^
                               static_cast<uint64_t>(product >> 64));
  }
  // The slot a hash starts its search at: its place among the slots scaled
  // from its high bits, so the index may hold any number of slots (one sized
  // to a whole read's entries, not the next power of two).
  size_t homeOf(size_t hash) const {
    static_assert(sizeof(size_t) == 8, "a hash scales over 64 bits");
    return static_cast<size_t>((static_cast<unsigned __int128>(hash) * index_.size()) >> 64);
  }
  size_t after(size_t slot) const { return slot + 1 == index_.size() ? 0 : slot + 1; }
  // The hash's low byte; its home slot comes of its high bits.
  static uint8_t tagOf(size_t hash) { return static_cast<uint8_t>(hash); }

  // The slot holding `key`, or the free slot where it would go. The index has a
  // free slot whenever it is not empty: it is never more than four fifths full.
  size_t slotOf(const Key& key) const { return slotOf(key, hashOf(key.bytes)); }
  size_t slotOf(const Key& key, size_t hash) const {
    if (index_.empty()) return 0;
    const uint8_t tag = tagOf(hash);
    size_t slot = homeOf(hash);
    while (index_[slot] != 0 && (tags_[slot] != tag || !holds(entries_[index_[slot] - 1], key)))
      slot = after(slot);
    return slot;
  }
  // The slot of the entry at `position`.
  size_t slotAt(uint32_t position) const {
    size_t slot = homeOf(hashOf(heldOf(entries_[position])));
    while (index_[slot] != position + 1) slot = after(slot);
    return slot;
  }

  void rehash(size_t slots) {
    index_.assign(slots, 0);
    tags_.assign(slots, 0);
    for (size_t i = 0; i < entries_.size(); ++i) {
      // Every id is there once: the first free slot from its home is its own.
      const size_t hash = hashOf(heldOf(entries_[i]));
      size_t slot = homeOf(hash);
      while (index_[slot] != 0) slot = after(slot);
      index_[slot] = static_cast<uint32_t>(i + 1);
      tags_[slot] = tagOf(hash);
    }
  }

  void compactIds() {
    std::string ids;
    ids.reserve(ids_.size() - deadChars_);
    for (Entry& e : entries_) {
      if (inPlace(e)) continue;
      const auto offset = static_cast<uint32_t>(ids.size());
      ids.append(heldOf(e));
      std::memcpy(e.held.bytes, &offset, sizeof offset);
    }
    ids_ = std::move(ids);
    deadChars_ = 0;
  }

  std::vector<Entry> entries_;
  std::string ids_;  // the ids of entries_ held elsewhere, and of entries taken out
  // Slots at most four fifths used: entry position + 1, 0 when free.
  std::vector<uint32_t> index_;
  std::vector<uint8_t> tags_;  // for each slot in use: tagOf its id's hash
  size_t deadChars_ = 0;       // characters in ids_ that no entry names
};

}  // namespace larkwell
