// A reading process's count of the allocations it was refused, in a
// program of its own (its allocator's names stand before the C library's
// there as in the reading program): FFmpeg passes over much that it cannot
// allocate, so an open that ran into the bound on the address space may
// still open, and the reading process must say so. (The sanitizers' builds
// have allocators of their own, and their shadow takes the address space a
// bound would need.)
#include "reader/RefusedAllocations.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <sstream>
#include <string>

#include "TestEnvironment.h"

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
namespace {

constexpr size_t kTooMuch = size_t(1) << 30;
char* volatile kept = nullptr;

// In a child with 64 MB more address space than it holds: `ask` is
// refused, the count says so, and nothing was counted before.
int Refused(const std::function<bool()>& ask) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    std::istringstream statm(testenv::ReadFile("/proc/self/statm"));
    unsigned long long pages = 0;
    statm >> pages;
    struct rlimit space {};
    ::getrlimit(RLIMIT_AS, &space);
    space.rlim_cur = rlim_t(pages * uint64_t(::sysconf(_SC_PAGESIZE)) + (uint64_t(64) << 20));
    ::setrlimit(RLIMIT_AS, &space);
    if (reader::AllocationRefused()) ::_exit(2);
    if (!ask()) ::_exit(3);  // it was had
    ::_exit(reader::AllocationRefused() ? 0 : 4);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(RefusedAllocations, EachWayOfAskingIsCounted) {
  const struct {
    const char* name;
    std::function<bool()> ask;  // true when refused
  } rows[] = {
      {"malloc", [] { return std::malloc(kTooMuch) == nullptr; }},
      {"calloc", [] { return std::calloc(kTooMuch, 1) == nullptr; }},
      {"realloc", [] { return std::realloc(std::malloc(16), kTooMuch) == nullptr; }},
      {"posix_memalign", [] {
         void* p = nullptr;
         return ::posix_memalign(&p, 64, kTooMuch) != 0;
       }},
      {"aligned_alloc", [] { return std::aligned_alloc(64, kTooMuch) == nullptr; }},
      {"new", [] {
         try {
           kept = new char[kTooMuch];  // kept where the compiler cannot drop it
           return false;
         } catch (const std::bad_alloc&) {
           return true;
         }
       }},
  };
  for (const auto& row : rows)
    EXPECT_EQ(Refused(row.ask), 0) << row.name << ": 2 counted before, 3 not refused, 4 not counted";
  // What is had, and a freeing, count nothing.
  EXPECT_EQ(Refused([] {
              std::free(std::malloc(1024));
              std::free(std::realloc(std::malloc(16), 0));
              return std::malloc(kTooMuch) == nullptr;
            }),
            0);
}

}  // namespace
#endif
