/*
 * Aligned blocks are cut from ordinary ones, and a pointer-sized slot just before each aligned
 * address records the underlying block so it can be freed.
 */
#include "AlignedMemory.h"

#include <cstdint>
#include <cstring>

namespace {
constexpr size_t kSlot = sizeof(void*);

void* Aligned(MHandle hMem, size_t size, size_t alignment, void* (*alloc)(MHandle, size_t)) {
  if (alignment == 0) alignment = 1;
  if (alignment & (alignment - 1)) return nullptr;
  if (alignment < kSlot) alignment = kSlot;
  if (size > SIZE_MAX - alignment - kSlot) return nullptr;
  void* block = alloc(hMem, size + alignment + kSlot);
  if (!block) return nullptr;
  // Rounding block + kSlot + alignment down lands in (block + kSlot, block + kSlot + alignment],
  // so the slot and size bytes fit inside the block; block 0x1008 with alignment 16 gives 0x1020,
  // slot at 0x1018.
  uintptr_t at = (reinterpret_cast<uintptr_t>(block) + kSlot + alignment) & ~uintptr_t(alignment - 1);
  auto* aligned = reinterpret_cast<unsigned char*>(at);
  std::memcpy(aligned - kSlot, &block, kSlot);
  return aligned;
}
}  // namespace

void* avdJMemAlloc_Aligned(MHandle hMem, size_t size, size_t alignment) {
  return Aligned(hMem, size, alignment, MMemAlloc);
}

void* avdJMemAlloc_AlignedUncleared(MHandle hMem, size_t size, size_t alignment) {
  return Aligned(hMem, size, alignment, MMemAllocUncleared);
}

void avdJMemFree_Aligned(MHandle hMem, void* p) {
  if (!p) return;
  uintptr_t at = reinterpret_cast<uintptr_t>(p) & ~uintptr_t(kSlot - 1);
  void* block;
  std::memcpy(&block, reinterpret_cast<unsigned char*>(at) - kSlot, kSlot);
  MMemFree(hMem, block);
}
