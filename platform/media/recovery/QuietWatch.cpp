/*
 * Reports whether a file open as a descriptor has looked the same for a requested time, judged by
 * its size, its modification and change times, and a hash of its first 4 KiB and last 64 KiB.
 * Entries are keyed by device and inode, so a renamed file keeps its history. Each call takes a
 * fresh look outside the lock. Under one process-wide mutex it then forgets entries unseen for an
 * hour and restarts the entry's quiet time if the look differs. The clock is the steady clock
 * unless a test hook replaces it.
 */
#include "recovery/QuietWatch.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "common/MovieBoxes.h"

namespace media {
namespace {

// Of its head (a copy's header and movie box) and its end (where a copy or
// a writer adds): what changes as it is written.
constexpr int64_t kHeadSample = 4096;
constexpr int64_t kTailSample = 64 << 10;
// A file not looked at for this long is forgotten.
constexpr int64_t kForgetMs = 3600 * 1000;

struct Look {
  int64_t size = 0;
  int64_t modified[2] = {0, 0};
  int64_t changed[2] = {0, 0};
  uint64_t content = 0;
  bool operator==(const Look& o) const {
    return size == o.size && std::equal(modified, modified + 2, o.modified) &&
           std::equal(changed, changed + 2, o.changed) && content == o.content;
  }
};

struct Seen {
  Look look;
  int64_t since = 0;  // when it was first seen so
  int64_t last = 0;   // when it was last looked at
  bool known = false;
};

std::atomic<int64_t (*)()> g_clock{nullptr};

int64_t NowMs() {
  if (int64_t (*clock)() = g_clock.load()) return clock();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

uint64_t Mix(uint64_t h, const uint8_t* data, size_t size) {
  // One FNV-1a step per byte; LookAt seeds it with the FNV offset basis.
  for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 0x100000001b3ULL;
  return h;
}

bool LookAt(int fd, Look* look) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  look->size = st.st_size;
  look->modified[0] = st.st_mtim.tv_sec;
  look->modified[1] = st.st_mtim.tv_nsec;
  look->changed[0] = st.st_ctim.tv_sec;
  look->changed[1] = st.st_ctim.tv_nsec;
  uint64_t h = 0xcbf29ce484222325ULL;
  std::vector<uint8_t> bytes;
  const auto sample = [&](int64_t at, int64_t size) {
    if (size <= 0) return true;
    bytes.resize(size_t(size));
    if (!boxes::ReadAt(fd, bytes.data(), bytes.size(), at)) return false;
    h = Mix(h, bytes.data(), bytes.size());
    return true;
  };
  const int64_t head = std::min(st.st_size, kHeadSample);
  // Starting the tail no earlier than the head's end keeps the two samples apart. For example, a
  // 10000-byte file hashes bytes 0–4095, then 4096–9999. A 2000-byte file gets an empty tail
  // sample, which succeeds without reading.
  const int64_t tailAt = std::max(head, st.st_size - kTailSample);
  if (!sample(0, head) || !sample(tailAt, st.st_size - tailAt)) return false;
  look->content = h;
  return true;
}

struct Key {
  uint64_t device, inode;
  bool operator<(const Key& o) const { return std::pair(device, inode) < std::pair(o.device, o.inode); }
};

std::mutex& Lock() {
  // Both are allocated and never destroyed, so a call made during static destruction still finds
  // them.
  static std::mutex* lock = new std::mutex;
  return *lock;
}
std::map<Key, Seen>& Files() {
  static auto* files = new std::map<Key, Seen>;
  return *files;
}

}  // namespace

void SetQuietClockForTests(int64_t (*now)()) { g_clock = now; }

bool SeenQuietFor(int fd, int64_t quietMs) {
  struct stat st {};
  Look look;
  if (::fstat(fd, &st) != 0 || !LookAt(fd, &look)) return false;
  const int64_t now = NowMs();
  std::lock_guard<std::mutex> hold(Lock());
  std::map<Key, Seen>& files = Files();
  // Pruning happens before the lookup, so a file unseen for over an hour starts its quiet time
  // again.
  std::erase_if(files, [now](const auto& entry) { return now - entry.second.last > kForgetMs; });
  Seen& seen = files[Key{uint64_t(st.st_dev), uint64_t(st.st_ino)}];
  if (!seen.known || !(seen.look == look)) {
    seen.look = look;
    seen.since = now;
    seen.known = true;
  }
  seen.last = now;
  // A non-positive quietMs reports quiet even on a file's first look.
  return quietMs <= 0 || now - seen.since >= quietMs;
}

}  // namespace media
