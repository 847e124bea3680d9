#pragma once
// Allocations the checker's process was refused. A file whose open ran into
// the bound on the address space (OpenBudget.h) may still open: FFmpeg
// passes over much that it cannot allocate. The program that opens the
// file after the checker has no such bound, and would spend it all: an open
// that was refused memory anywhere is over its budget.
namespace checker {

// Since the process began. Where the address space cannot be bounded (the
// sanitizers' builds, whose allocators are their own) nothing is refused.
bool AllocationRefused();

}  // namespace checker
