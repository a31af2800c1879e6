#pragma once
// Gives the heap's free pages back to the system after large work. The
// allocator keeps what a large buffer held once it is freed (after the first
// such free it serves later large blocks from a thread's arena rather than
// pages of their own), so a process that took a few large messages would go on
// holding their size while idle. Trimming walks every arena, which costs
// little next to the large work it follows and far too much to do after each
// small one: callers trim once a buffer of kLargeBuffer or more is done with.

#include <cstddef>

namespace larkwell::HeapTrim {

// A buffer this large is worth a trim once it has been freed.
inline constexpr std::size_t kLargeBuffer = std::size_t{1} << 20;

// Returns the free pages of every arena to the system; nothing where the C
// library cannot. Any thread; never fails.
void releaseFreePages();

// Serves every block of kLargeBuffer or more from pages of its own, which go
// back to the system the moment the block is freed. Left to itself the
// allocator raises that threshold after the first large free, and many
// threads' large lines then stay in their arenas between trims (64 clients'
// lines held some 1.7 GB of freed pages). Process-wide; any thread; idempotent.
void keepLargeBlocksApart();

// Frees small blocks into their arena's free space at once, merged with their
// neighbours, rather than holding them in the allocator's fast bins. A worker
// thread's arena that served many small blocks for a while (a sort's
// collation keys) then shrinks when they are freed, wherever they are freed:
// a trim cannot shrink such an arena's top, and fast bins kept its merged
// space out of the top until long after, so each such arena held a couple of
// megabytes for good. Small blocks still come from each thread's own cache
// first. Process-wide; any thread; idempotent.
void mergeSmallBlocksAtOnce();

// The allocator as the application runs it, set once at its start before any
// thread: keepLargeBlocksApart() and mergeSmallBlocksAtOnce(). Whatever times
// the application's launch sets it the same way.
void setUpForApplication();

}  // namespace larkwell::HeapTrim
