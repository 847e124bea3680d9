#pragma once
// Allocations a reading process was refused. A file whose open ran into
// the bound on the address space (OpenBudget.h) may still open, and its
// reads go on: FFmpeg passes over much that it cannot allocate, showing a
// picture it could not make as nothing. A read that was refused memory
// anywhere is over its budget, and said so.
namespace reader {

// Since the process began. Where the address space cannot be bounded (the
// sanitizers' builds, whose allocators are their own) nothing is refused.
bool AllocationRefused();

}  // namespace reader
