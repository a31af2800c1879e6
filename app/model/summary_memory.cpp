#include "app/model/summary_memory.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <shared_mutex>
#include <unordered_set>

#include "core/foundation/no_destructor.h"

namespace larkwell::SummaryMemory {

// The record at the start of each slab.
struct Slab {
  // One for each block handed out and not given back, and one while it is a
  // thread's slab to fill.
  std::atomic<size_t> holds{1};
};

namespace {

// A slab lies at an address that is a multiple of its size, so a block finds
// its slab by rounding its address down. 256 KiB: a few thousand summaries,
// and the room a read's threads leave unfilled at its end is never touched,
// so it takes no memory.
constexpr size_t kSlabSize = size_t{256} << 10;
// A block larger than this (a very long text) comes from the heap: a slab
// would leave too much of itself unused.
constexpr size_t kLargestBlock = kSlabSize / 16;

// The blocks start past the slab's own record, at an alignment of 16.
constexpr size_t kFirstBlock = (sizeof(Slab) + 15) / 16 * 16;

// The slabs that exist, by address, for fromSlab().
struct Registry {
  std::shared_mutex mutex;
  std::unordered_set<uintptr_t> slabs;
};

Registry& registry() {
  // Never destroyed: a summary may be given back during the process's exit.
  static NoDestructor<Registry> held;
  return *held;
}

Slab* slabOf(const void* block) {
  return reinterpret_cast<Slab*>(reinterpret_cast<uintptr_t>(block) & ~(kSlabSize - 1));
}

// A fresh slab at a multiple of its size, or null when the system has no
// memory to map.
Slab* newSlab() {
  // Twice the size, then the parts before and after the aligned slab unmapped.
  void* const mapped =
      ::mmap(nullptr, 2 * kSlabSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = (start + kSlabSize - 1) & ~(kSlabSize - 1);
  if (aligned > start) ::munmap(mapped, aligned - start);
  if (const uintptr_t tail = start + 2 * kSlabSize - (aligned + kSlabSize); tail > 0)
    ::munmap(reinterpret_cast<void*>(aligned + kSlabSize), tail);
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.slabs.insert(aligned);
  }
  return new (reinterpret_cast<void*>(aligned)) Slab;
}

// Lets go of one hold on the slab; the last one unmaps it.
void drop(Slab* slab) {
  if (slab->holds.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.slabs.erase(reinterpret_cast<uintptr_t>(slab));
  }
  slab->~Slab();
  ::munmap(slab, kSlabSize);
}

std::atomic<uint64_t> nextSerial{1};

thread_local Cursor* current = nullptr;

}  // namespace

// A thread's place in the slab it fills for one batch.
struct Cursor {
  Slab* slab = nullptr;
  char* next = nullptr;
  char* end = nullptr;
};

Batch::Batch() : serial_(nextSerial.fetch_add(1, std::memory_order_relaxed)) {}

Batch::~Batch() {
  for (const auto& cursor : cursors_)
    if (cursor->slab) drop(cursor->slab);
}

Cursor& Batch::cursorOfThisThread() {
  // The cursor this thread used last, when it was this batch's: one look for
  // the many summaries a thread makes in a row.
  thread_local uint64_t lastSerial = 0;
  thread_local Cursor* last = nullptr;
  if (lastSerial == serial_) return *last;
  std::lock_guard lock(mutex_);
  cursors_.push_back(std::make_unique<Cursor>());
  lastSerial = serial_;
  last = cursors_.back().get();
  return *last;
}

Use::Use(Batch& batch) : previous_(current) {
  current = &batch.cursorOfThisThread();
}

Use::~Use() {
  current = previous_;
}

void* allocate(size_t bytes, size_t alignment) {
  Cursor* const cursor = current;
  if (!cursor || bytes > kLargestBlock || alignment > 16) return nullptr;
  const auto alignUp = [alignment](char* at) {
    const auto address = reinterpret_cast<uintptr_t>(at);
    return reinterpret_cast<char*>((address + alignment - 1) & ~(alignment - 1));
  };
  char* at = cursor->slab ? alignUp(cursor->next) : nullptr;
  if (!at || at + bytes > cursor->end) {
    Slab* const fresh = newSlab();
    if (!fresh) return nullptr;
    if (cursor->slab) drop(cursor->slab);
    cursor->slab = fresh;
    cursor->end = reinterpret_cast<char*>(fresh) + kSlabSize;
    at = alignUp(reinterpret_cast<char*>(fresh) + kFirstBlock);
  }
  cursor->next = at + bytes;
  cursor->slab->holds.fetch_add(1, std::memory_order_relaxed);
  return at;
}

void release(void* block) {
  drop(slabOf(block));
}

bool fromSlab(const void* block) {
  Registry& r = registry();
  std::shared_lock lock(r.mutex);
  return r.slabs.count(reinterpret_cast<uintptr_t>(slabOf(block))) != 0;
}

size_t slabsHeld() {
  Registry& r = registry();
  std::shared_lock lock(r.mutex);
  return r.slabs.size();
}

}  // namespace larkwell::SummaryMemory
