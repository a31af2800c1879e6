#pragma once
// SummaryMemory: where the summaries of a whole read of the library lie.
//
// A whole read summarises every post at once, on several threads, each
// summary made right beside the decoded post it is made of, which is let go
// at once. Taken from the heap, a summary's four small blocks (the entry, its
// id, text and targets) would each pay the allocator's header and rounding
// (some 40 bytes a post), and lie among the freed pieces of the posts, on
// pages the heap can seldom give back. While a Batch is in Use on a thread,
// the summaries it makes take their blocks from slabs of that thread's own
// instead, filled one block after the other with no header; a slab goes back
// to the system when the last block in it is given back. Blocks made with no
// Batch in use come from the heap, as before: a post that changes later
// leaves a hole in its old slab, never a slab in use by later posts.
//
// Blocks may be given back on any thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace larkwell::SummaryMemory {

struct Cursor;

// The slabs of one whole read. Outlives every Use of it; its slabs stay as
// long as blocks in them do.
class Batch {
 public:
  Batch();
  ~Batch();
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;

 private:
  friend class Use;
  Cursor& cursorOfThisThread();

  const uint64_t serial_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Cursor>> cursors_;
};

// While alive, blocks allocate() hands out on this thread come from the
// batch. Nests; one thread at a time per Use.
class Use {
 public:
  explicit Use(Batch& batch);
  ~Use();
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;

 private:
  Cursor* previous_;
};

// `bytes` at an alignment of at most 16 from the batch in use on this
// thread; null when none is in use or the block is too large for a slab (the
// caller then takes it from the heap).
void* allocate(size_t bytes, size_t alignment);

// Gives back a block allocate() handed out.
void release(void* block);

// Whether `block` came from allocate() (for blocks that carry no mark of
// their own). Any block handed out and not given back.
bool fromSlab(const void* block);

// The number of slabs held now, for tests.
size_t slabsHeld();

}  // namespace larkwell::SummaryMemory
