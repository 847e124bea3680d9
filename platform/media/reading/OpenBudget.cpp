#include "reading/OpenBudget.h"

#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavformat/avformat.h>
}

#include "media/Reading.h"

// The sanitizers reserve terabytes of address space for their shadow
// memory, so that no bound on it can be kept: there a thread of the
// reading process watches the bytes their allocator has handed out (what
// FFmpeg and the layer hold, without the shadow, red zones or memory held
// back), and ends the process past the bound.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define DUNSELLOW_SHADOW_MEMORY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define DUNSELLOW_SHADOW_MEMORY 1
#endif
#endif

#if defined(DUNSELLOW_SHADOW_MEMORY)
#include <chrono>
#include <thread>
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace media {

namespace {

constexpr int64_t kUnknownPixels = int64_t(1920) * 1080;
constexpr uint64_t kHeldPictures = 17;
constexpr uint64_t kBytesAHeldPixel = 3;
constexpr uint64_t kBytesAShownPixel = 4;
// Each frame thread beyond the first: the pictures it has in flight (and
// the tables of its own a decoder keeps by the picture's size), and its
// stack.
constexpr uint64_t kBytesAThreadPixel = 8;
constexpr uint64_t kThreadBytes = uint64_t(16) << 20;

// What a decoder spends on a picture, with room for a busy machine and
// the dearest codecs: 8K HEVC of 10 bits takes some 5 s for its first
// picture on one thread, which this gives 21.
constexpr double kSecondsAPixel = 0.6e-6;
constexpr double kLeastPictureSeconds = 0.5;
constexpr double kSoundSeconds = 0.25;
// Each request's own: its message, a small picture's conversion.
constexpr double kRequestSeconds = 0.25;
// The open: its headers, and an index that grows with the file (a day's
// recording holds two million boxes).
constexpr double kOpenSeconds = 2.0;
constexpr double kOpenBytesASecond = double(uint64_t(256) << 20);

#if defined(DUNSELLOW_SHADOW_MEMORY)
// The sanitizers' builds run the layer's own code several times slower
// (ThreadSanitizer's a first 4K picture past 2 s): the same work, more
// processor.
constexpr double kSlower = 5.0;
#else
constexpr double kSlower = 1.0;
#endif

std::atomic<bool> g_inThisProcess{false};

struct Side {
  bool active = false;
  double granted = 0;  // seconds
  double from = 0;     // its clock when its work began
};

struct Budget {
  bool kept = false;
  uint64_t base = 0;   // the address space (or the allocator's bytes) when it began
  std::atomic<uint64_t> bound{0};  // the bound on it now
  std::atomic<uint64_t> most{0};   // the most the watch saw (sanitizers)
  int64_t width = 0, height = 0;   // the largest picture of the streams
  int threads = 1;
  uint64_t output = 0;             // the largest picture asked for

  std::mutex processor;  // the sides and the timer
  timer_t timer{};
  bool timed = false;
  Side sides[2];
  bool soundThread = false;
  clockid_t soundClock{};
  pthread_t soundId{};
};

Budget& State() {
  static Budget kept;
  return kept;
}

double Seconds(clockid_t clock) {
  struct timespec now {};
  if (::clock_gettime(clock, &now) != 0) return 0;
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Each side's clock: the sound's is its thread's (its decoder has no
// threads of its own), the pictures' the rest of the process.
double ClockOf(Budget& k, WorkSide side) {
  const double sound = k.soundThread ? Seconds(k.soundClock) : 0;
  return side == WorkSide::kSound ? sound : Seconds(CLOCK_PROCESS_CPUTIME_ID) - sound;
}

// The kernel's timer on the process's processor time set to when the work
// in hand has spent what it was granted; unset while there is none.
void ArmLocked(Budget& k) {
  if (!k.timed) return;
  double rest = 0;
  bool any = false;
  for (int s = 0; s < 2; ++s) {
    const Side& side = k.sides[s];
    if (!side.active) continue;
    any = true;
    rest += side.granted - (ClockOf(k, WorkSide(s)) - side.from);
  }
  struct itimerspec when {};
  if (any) {
    const double at = Seconds(CLOCK_PROCESS_CPUTIME_ID) + std::max(rest, 1e-6);
    when.it_value.tv_sec = time_t(at);
    when.it_value.tv_nsec = long((at - std::floor(at)) * 1e9);
  }
  if (any && rest <= 0) ::kill(::getpid(), SIGKILL);  // spent already
  ::timer_settime(k.timer, any ? TIMER_ABSTIME : 0, &when, nullptr);
}

#if defined(DUNSELLOW_SHADOW_MEMORY)
uint64_t Spent() { return __sanitizer_get_current_allocated_bytes(); }

// Every couple of milliseconds: past the bound, the process ends as the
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

// The bound as the pictures' size, the threads and the pictures asked for
// now say.
void Bound() {
  Budget& k = State();
  k.bound = k.base + kOpenMarginBytes + PictureNeedBytes(k.width, k.height, k.threads) + 2 * k.output;
#if !defined(DUNSELLOW_SHADOW_MEMORY)
  struct rlimit space {};
  ::getrlimit(RLIMIT_AS, &space);
  space.rlim_cur = std::min<rlim_t>(k.bound, space.rlim_max);
  ::setrlimit(RLIMIT_AS, &space);
#endif
}

int64_t Pixels(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) return kUnknownPixels;
  return std::min(width * height, int64_t(kLargestPicturePixels));
}

}  // namespace

// Codecs align coded pictures to blocks of up to 64 or 128 pixels.
constexpr int64_t kCodedSlack = 128;
constexpr int64_t kLeastDecoderPixels = int64_t(1920) * 1088;

int64_t WithSlack(int64_t side) { return (side + kCodedSlack - 1) / kCodedSlack * kCodedSlack; }

int64_t PictureBound::DecoderPixels() const {
  return std::max(int64_t(width) * height, kLeastDecoderPixels);
}

PictureBound PictureBoundOf(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0 || width > kLargestPictureSide || height > kLargestPictureSide)
    return PictureBound{kLargestPictureSide, kLargestPictureSide};
  return PictureBound{int32_t(WithSlack(width)), int32_t(WithSlack(height))};
}

void OpenFilesInThisProcess() { g_inThisProcess = true; }

bool OpensInThisProcess() { return g_inThisProcess; }

uint64_t PictureNeedBytes(int64_t width, int64_t height, int threads) {
  const uint64_t pixels = uint64_t(Pixels(width, height));
  const uint64_t more = uint64_t(std::clamp(threads, 1, 64) - 1);
  return pixels * (kHeldPictures * kBytesAHeldPixel + kBytesAShownPixel) +
         more * (pixels * kBytesAThreadPixel + kThreadBytes);
}

double PictureSeconds(int64_t width, int64_t height, int threads) {
  // Frame threads work at once on pictures that depend on each other: some
  // of it is done twice.
  const double threading = 1.0 + 0.25 * double(std::clamp(threads, 1, 64) - 1);
  return std::max(kLeastPictureSeconds, double(Pixels(width, height)) * kSecondsAPixel) * threading * kSlower;
}

double SoundSeconds() { return kSoundSeconds * kSlower; }

double RequestSeconds() { return kRequestSeconds * kSlower; }

double OpenSeconds(int64_t bytes) {
  return (kOpenSeconds + double(std::max<int64_t>(bytes, 0)) / kOpenBytesASecond) * kSlower;
}

void OpenBudget::Keep(int64_t fileBytes) {
  Budget& k = State();
  k.kept = true;
  g_inThisProcess = true;
  const struct rlimit none = {0, 0};
  ::setrlimit(RLIMIT_CORE, &none);
  // One heap for every thread: the C library's others reserve 64 MB of
  // address space each, which the bound would count.
  ::mallopt(M_ARENA_MAX, 1);
  // The processor: SIGKILL once the work in hand has spent its time.
  struct sigevent kill {};
  kill.sigev_notify = SIGEV_SIGNAL;
  kill.sigev_signo = SIGKILL;
  k.timed = ::timer_create(CLOCK_PROCESS_CPUTIME_ID, &kill, &k.timer) == 0;
  k.base = Spent();
#if defined(DUNSELLOW_SHADOW_MEMORY)
  Bound();
  Watch();
#else
  // The bound may rise no higher than the largest picture's need on the
  // most threads, and the largest picture asked for.
  const rlim_t most = rlim_t(k.base + kOpenMarginBytes + PictureNeedBytes(kLargestPicturePixels, 1, 4) +
                             2 * uint64_t(kLargestPicturePixels) * 4);
  const struct rlimit space = {most, most};
  ::setrlimit(RLIMIT_AS, &space);
  Bound();
#endif
  Grant(WorkSide::kPicture, OpenSeconds(fileBytes));
}

bool OpenBudget::Kept() { return State().kept; }

bool OpenBudget::StreamsKnown(const AVFormatContext* fmt) {
  Budget& k = State();
  if (!k.kept || !fmt) return true;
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
  if (width != k.width || height != k.height) {
    // The open may decode one picture of that size.
    if (pixels > 0) Grant(WorkSide::kPicture, PictureSeconds(width, height));
    k.width = width;
    k.height = height;
    Bound();
  }
  return Within();
}

void OpenBudget::DecoderThreads(int threads) {
  Budget& k = State();
  if (!k.kept || threads == k.threads) return;
  k.threads = std::max(threads, 1);
  Bound();
}

void OpenBudget::Output(uint64_t bytes) {
  Budget& k = State();
  if (!k.kept || bytes <= k.output) return;
  k.output = std::min<uint64_t>(bytes, uint64_t(kLargestPicturePixels) * 4);
  Bound();
}

bool OpenBudget::Within() {
  const Budget& k = State();
  return !k.kept || Peak() <= k.bound;
}

uint64_t OpenBudget::MemoryBound() { return State().bound; }

void OpenBudget::Begin(WorkSide side) {
  Budget& k = State();
  if (!k.kept) return;
  std::lock_guard lock(k.processor);
  Side& s = k.sides[int(side)];
  s.active = true;
  s.granted = RequestSeconds();
  s.from = ClockOf(k, side);
  ArmLocked(k);
}

void OpenBudget::Grant(WorkSide side, double seconds) {
  Budget& k = State();
  if (!k.kept) return;
  std::lock_guard lock(k.processor);
  Side& s = k.sides[int(side)];
  if (!s.active) {
    s.active = true;
    s.granted = RequestSeconds();
    s.from = ClockOf(k, side);
  }
  s.granted += seconds;
  ArmLocked(k);
}

void OpenBudget::End(WorkSide side) {
  Budget& k = State();
  if (!k.kept) return;
  std::lock_guard lock(k.processor);
  k.sides[int(side)].active = false;
  ArmLocked(k);
}

void OpenBudget::SoundThread() {
  Budget& k = State();
  if (!k.kept) return;
  std::lock_guard lock(k.processor);
  k.soundThread = ::pthread_getcpuclockid(::pthread_self(), &k.soundClock) == 0;
  k.soundId = ::pthread_self();
}

void OpenBudget::GrantHere(double seconds) {
  Budget& k = State();
  if (!k.kept) return;
  bool sound;
  {
    std::lock_guard lock(k.processor);
    sound = k.soundThread && ::pthread_equal(k.soundId, ::pthread_self());
  }
  Grant(sound ? WorkSide::kSound : WorkSide::kPicture, seconds);
}

}  // namespace media
