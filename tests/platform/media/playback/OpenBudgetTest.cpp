// The budget the movie checker's child keeps, in a child of the test's own
// as the checker's child keeps it: 2 s of processor (10 in the sanitizers'
// slower builds), after which the kernel ends it; and 256 MB above what a
// picture of the size its streams say needs (a 1080p one while the size is
// unknown), past which the kernel refuses memory (under the sanitizers,
// whose shadow takes the address space, the bytes their allocator handed
// out, past which the process ends).
#include "reading/OpenBudget.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

using media::OpenBudget;
using media::PictureNeedBytes;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// `body` in a child process: its exit code, or 128 and the signal that
// ended it.
int InChild(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) ::_exit(body());
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void* volatile kept = nullptr;

// `bytes` allocated and kept: true when they were had. (The bound on the
// address space refuses them whether or not they are touched, and the
// sanitizers' allocator counts them as handed out.)
bool Had(uint64_t bytes) {
  void* p = std::malloc(size_t(bytes));
  if (!p) return false;
  kept = p;  // what it costs stays spent
  return true;
}

// A demuxer's streams: one picture of `width` x `height`.
AVFormatContext* Streams(int width, int height) {
  AVFormatContext* fmt = avformat_alloc_context();
  AVStream* st = avformat_new_stream(fmt, nullptr);
  st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
  st->codecpar->width = width;
  st->codecpar->height = height;
  return fmt;
}

constexpr uint64_t kMargin = uint64_t(256) << 20;
constexpr uint64_t kSlack = uint64_t(32) << 20;

TEST(OpenBudget, ItsMemoryFollowsThePicturesSizeAndPastItIsRefused) {
  // Each row: the picture's size as the streams say it (0: unknown), and
  // what is asked for above that need and the margin.
  const struct {
    int width, height;
    bool past;
  } rows[] = {{0, 0, false}, {0, 0, true}, {64, 48, false}, {64, 48, true}, {3840, 2160, false}, {3840, 2160, true}};
  for (const auto& row : rows) {
    const uint64_t need = PictureNeedBytes(row.width, row.height);
    const uint64_t ask = row.past ? kMargin + need + kSlack : kMargin + need - kSlack;
    const int code = InChild([&] {
      AVFormatContext* fmt = row.width > 0 ? Streams(row.width, row.height) : nullptr;
      OpenBudget::Keep();
      if (fmt && !OpenBudget::StreamsKnown(fmt)) return 3;
      if (!Had(ask)) return 1;
      // Under the sanitizers the watch ends the child past the bound: it
      // waits for that.
      if (kSanitized && row.past)
        for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return 0;
    });
    const std::string what = std::to_string(row.width) + "x" + std::to_string(row.height) + (row.past ? " past" : " within");
    if (!row.past) EXPECT_EQ(code, 0) << what;
    // Refused by the kernel; or, under the sanitizers, ended.
    else if (kSanitized) EXPECT_EQ(code, 128 + SIGKILL) << what;
    else EXPECT_EQ(code, 1) << what;
  }
}

TEST(OpenBudget, ItsProcessorTimeEndsAtTwoSeconds) {
  const int code = InChild([] {
    OpenBudget::Keep();
    std::atomic<uint64_t> spins{0};
    for (;;) spins.fetch_add(1, std::memory_order_relaxed);
    return 0;
  });
  EXPECT_EQ(code, 128 + SIGXCPU);
}

// A size past the largest picture the suite plays counts as that one; an
// unknown one as 1080p.
TEST(OpenBudget, WhatAPictureNeeds) {
  EXPECT_EQ(PictureNeedBytes(1920, 1080), PictureNeedBytes(0, 0));
  EXPECT_EQ(PictureNeedBytes(7680, 4320), PictureNeedBytes(16384, 16384));
  EXPECT_EQ(PictureNeedBytes(7680, 4320), PictureNeedBytes(4320, 7680 * 4));
  EXPECT_LT(PictureNeedBytes(64, 48), PictureNeedBytes(65, 48));
  EXPECT_EQ(PictureNeedBytes(1920, 1080), uint64_t(1920) * 1080 * (17 * 3 + 4));
}

}  // namespace
