#include "reader/RefusedAllocations.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define DUNSELLOW_SANITIZED_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define DUNSELLOW_SANITIZED_ALLOCATOR 1
#endif
#endif

namespace {
// Any of the reading process's threads may be refused.
std::atomic<bool> g_refused{false};
}  // namespace

bool reader::AllocationRefused() { return g_refused.load(std::memory_order_relaxed); }

#if !defined(DUNSELLOW_SANITIZED_ALLOCATOR)
// The C library's allocator under its own names, behind the ones every
// library of the process calls (FFmpeg's av_malloc comes through
// posix_memalign, C++'s new through malloc).
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* at, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* at);

namespace {
void* Noted(void* at, bool wanted) {
  if (!at && wanted) g_refused.store(true, std::memory_order_relaxed);
  return at;
}
}  // namespace

void* malloc(size_t size) noexcept { return Noted(__libc_malloc(size), size != 0); }
void free(void* at) noexcept { __libc_free(at); }
void* calloc(size_t count, size_t size) noexcept { return Noted(__libc_calloc(count, size), count != 0 && size != 0); }
void* realloc(void* at, size_t size) noexcept { return Noted(__libc_realloc(at, size), size != 0); }
void* memalign(size_t alignment, size_t size) noexcept { return Noted(__libc_memalign(alignment, size), size != 0); }
void* aligned_alloc(size_t alignment, size_t size) noexcept {
  return Noted(__libc_memalign(alignment, size), size != 0);
}
int posix_memalign(void** out, size_t alignment, size_t size) noexcept {
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* at = Noted(__libc_memalign(alignment, size), size != 0);
  if (!at && size != 0) return ENOMEM;
  *out = at;
  return 0;
}
}
#endif
