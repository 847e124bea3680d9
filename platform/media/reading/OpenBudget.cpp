#include "reading/OpenBudget.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdint>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
}

#include "media/OpenChecks.h"

// The sanitizers reserve terabytes of address space for their shadow
// memory, so that no bound on it can be kept: there a thread of the
// checker's child watches the bytes their allocator has handed out (what
// FFmpeg and the layer hold, without the shadow, red zones or memory held
// back), and ends the child past the bound.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define DUNSELLOW_SHADOW_MEMORY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define DUNSELLOW_SHADOW_MEMORY 1
#endif
#endif

#if defined(DUNSELLOW_SHADOW_MEMORY)
#include <signal.h>

#include <chrono>
#include <thread>
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace media {

namespace {

constexpr int64_t kLargestPixels = int64_t(7680) * 4320;  // 8K
constexpr int64_t kUnknownPixels = int64_t(1920) * 1080;
constexpr uint64_t kHeldPictures = 17;
constexpr uint64_t kBytesAHeldPixel = 3;
constexpr uint64_t kBytesAShownPixel = 4;

#if defined(DUNSELLOW_SHADOW_MEMORY)
// The sanitizers' builds run the layer's own code several times slower
// (ThreadSanitizer's a first 4K picture past 2 s): the same work, more
// processor.
constexpr int kProcessorSeconds = kOpenProcessorSeconds * 5;
#else
constexpr int kProcessorSeconds = kOpenProcessorSeconds;
#endif

std::atomic<bool> g_inThisProcess{false};

struct Budget {
  bool kept = false;
  uint64_t base = 0;   // the address space (or the allocator's bytes) when it began
  std::atomic<uint64_t> bound{0};  // the bound on it now
  std::atomic<uint64_t> most{0};   // the most the watch saw (sanitizers)
};

Budget& State() {
  static Budget kept;
  return kept;
}

#if defined(DUNSELLOW_SHADOW_MEMORY)
uint64_t Spent() { return __sanitizer_get_current_allocated_bytes(); }

// Every couple of milliseconds: past the bound, the child ends as the
// kernel would end it.
void Watch() {
  std::thread([] {
    Budget& k = State();
    for (;;) {
      const uint64_t spent = Spent();
      uint64_t most = k.most;
      while (spent > most && !k.most.compare_exchange_weak(most, spent)) {
      }
      if (spent > k.bound) ::kill(::getpid(), SIGKILL);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }).detach();
}
#else
// Bytes of this process's address space now.
uint64_t Spent() {
  const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[128] = {};
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  unsigned long long size = 0;
  if (n <= 0 || std::sscanf(text, "%llu", &size) != 1) return 0;
  return uint64_t(size) * uint64_t(::sysconf(_SC_PAGESIZE));
}
#endif

// The most this process has spent so far.
uint64_t Peak() {
#if defined(DUNSELLOW_SHADOW_MEMORY)
  return std::max<uint64_t>(State().most, Spent());
#else
  const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[4096] = {};
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return 0;
  const char* at = std::strstr(text, "\nVmPeak:");
  unsigned long long kb = 0;
  if (!at || std::sscanf(at + std::strlen("\nVmPeak:"), "%llu", &kb) != 1) return 0;
  return uint64_t(kb) * 1024;
#endif
}

void Bound(uint64_t need) {
  Budget& k = State();
  k.bound = k.base + kOpenMarginBytes + need;
#if !defined(DUNSELLOW_SHADOW_MEMORY)
  struct rlimit space {};
  ::getrlimit(RLIMIT_AS, &space);
  space.rlim_cur = std::min<rlim_t>(k.bound, space.rlim_max);
  ::setrlimit(RLIMIT_AS, &space);
#endif
}

}  // namespace

void OpenFilesInThisProcess() { g_inThisProcess = true; }

bool OpensInThisProcess() { return g_inThisProcess; }

uint64_t PictureNeedBytes(int64_t width, int64_t height) {
  const int64_t pixels = width > 0 && height > 0 && width < INT32_MAX && height < INT32_MAX
                             ? std::min(width * height, kLargestPixels)
                             : kUnknownPixels;
  return uint64_t(pixels) * (kHeldPictures * kBytesAHeldPixel + kBytesAShownPixel);
}

void OpenBudget::Keep() {
  Budget& k = State();
  k.kept = true;
  g_inThisProcess = true;
  const struct rlimit none = {0, 0};
  ::setrlimit(RLIMIT_CORE, &none);
  // SIGXCPU at the budget ends the process; SIGKILL a second later, should
  // it be caught or blocked.
  const struct rlimit processor = {rlim_t(kProcessorSeconds), rlim_t(kProcessorSeconds) + 1};
  ::setrlimit(RLIMIT_CPU, &processor);
  k.base = Spent();
#if defined(DUNSELLOW_SHADOW_MEMORY)
  Bound(PictureNeedBytes(0, 0));
  Watch();
#else
  // The bound may rise no higher than the largest picture's need.
  const rlim_t most = rlim_t(k.base + kOpenMarginBytes + PictureNeedBytes(kLargestPixels, 1));
  const struct rlimit space = {most, most};
  ::setrlimit(RLIMIT_AS, &space);
  Bound(PictureNeedBytes(0, 0));
#endif
}

bool OpenBudget::Kept() { return State().kept; }

bool OpenBudget::StreamsKnown(const AVFormatContext* fmt) {
  if (!State().kept || !fmt) return true;
  int64_t width = 0, height = 0, pixels = 0;
  for (unsigned i = 0; i < fmt->nb_streams; ++i) {
    const AVCodecParameters* par = fmt->streams[i]->codecpar;
    if (par->codec_type != AVMEDIA_TYPE_VIDEO || par->width <= 0 || par->height <= 0) continue;
    const int64_t p = int64_t(par->width) * par->height;
    if (p > pixels) {
      pixels = p;
      width = par->width;
      height = par->height;
    }
  }
  Bound(PictureNeedBytes(width, height));
  return Within();
}

bool OpenBudget::Within() {
  const Budget& k = State();
  return !k.kept || Peak() <= k.bound;
}

}  // namespace media
