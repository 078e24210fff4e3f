#pragma once

// Heap accounting for the benchmarks that measure memory: a benchmark that
// calls one of these functions links the counting allocation functions, which
// replace the program's malloc, calloc, realloc, free and the aligned ones
// (for every library of the process, Qt's included). They count the usable
// bytes of every block in use and the highest count since the last reset.
//
// The count is what the program holds, block by block: unlike the C library's
// own statistics it leaves out the blocks the allocator keeps cached for
// reuse after a free (its per-thread cache counts as in use there) and it
// includes the large blocks that are mapped on their own (which those
// statistics keep apart).
namespace SurfexBench {

long long HeapInUse();
long long HeapPeak();
// The peak starts again from the bytes in use now.
void ResetHeapPeak();

} // namespace SurfexBench
