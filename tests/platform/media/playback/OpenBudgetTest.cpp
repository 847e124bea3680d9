// The budget a reading process keeps, in a child of the test's own as a
// reading process keeps it: processor time that follows the work granted
// (the open by the file's size, each picture by its size, each piece of
// sound on its own thread's clock), past which a kernel timer ends it; and
// 256 MB above what pictures of the size its streams say need on the
// decoder's threads (a 1080p one while the size is unknown), past which the
// kernel refuses memory (under the sanitizers, whose shadow takes the
// address space, the bytes their allocator handed out, past which the
// process ends).
#include "reading/OpenBudget.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <time.h>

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
using media::PictureSeconds;
using media::WorkSide;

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

TEST(OpenBudget, ItsMemoryFollowsThePicturesSizeAndThreadsAndPastItIsRefused) {
  // Each row: the picture's size as the streams say it (0: unknown), the
  // decoder's threads, a picture asked for, and what is asked for above
  // that need and the margin.
  const struct {
    int width, height, threads;
    uint64_t output;
    bool past;
  } rows[] = {{0, 0, 1, 0, false},          {0, 0, 1, 0, true},          {64, 48, 1, 0, false},
              {64, 48, 1, 0, true},         {3840, 2160, 1, 0, false},   {3840, 2160, 1, 0, true},
              {3840, 2160, 4, 0, false},    {3840, 2160, 4, 0, true},    {7680, 4320, 1, 0, false},
              {64, 48, 1, 64u << 20, false}, {64, 48, 1, 64u << 20, true}};
  for (const auto& row : rows) {
    const uint64_t need = PictureNeedBytes(row.width, row.height, row.threads) + 2 * row.output;
    const uint64_t ask = row.past ? kMargin + need + kSlack : kMargin + need - kSlack;
    const int code = InChild([&] {
      AVFormatContext* fmt = row.width > 0 ? Streams(row.width, row.height) : nullptr;
      OpenBudget::Keep(0);
      if (fmt && !OpenBudget::StreamsKnown(fmt)) return 3;
      OpenBudget::DecoderThreads(row.threads);
      if (row.output) OpenBudget::Output(row.output);
      if (!Had(ask)) return 1;
      // Under the sanitizers the watch ends the child past the bound: it
      // waits for that.
      if (kSanitized && row.past)
        for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return 0;
    });
    const std::string what = std::to_string(row.width) + "x" + std::to_string(row.height) + " on " +
                             std::to_string(row.threads) + " threads, " + std::to_string(row.output) + " asked" +
                             (row.past ? " past" : " within");
    if (!row.past) EXPECT_EQ(code, 0) << what;
    // Refused by the kernel; or, under the sanitizers, ended.
    else if (kSanitized) EXPECT_EQ(code, 128 + SIGKILL) << what;
    else EXPECT_EQ(code, 1) << what;
  }
}

double Clock(clockid_t clock) {
  struct timespec now {};
  ::clock_gettime(clock, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Spends `seconds` of the calling thread's processor time.
void Spend(double seconds) {
  const double until = Clock(CLOCK_THREAD_CPUTIME_ID) + seconds;
  std::atomic<uint64_t> spins{0};
  while (Clock(CLOCK_THREAD_CPUTIME_ID) < until) spins.fetch_add(1, std::memory_order_relaxed);
}

// Each row's work spends a share of what it was granted: within it the
// child lives, a little past it the kernel's timer ends it.
TEST(OpenBudget, ItsProcessorTimeFollowsTheWorkAndEndsJustPastIt) {
  const double open = media::OpenSeconds(0), big = media::OpenSeconds(int64_t(1) << 30);
  // A piece of work has its request's own time beside what it is granted.
  const double request = media::RequestSeconds();
  const double picture = PictureSeconds(64, 48), sound = media::SoundSeconds();
  const struct {
    const char* what;
    std::function<void(double share)> work;
  } rows[] = {
      {"the open of a small file", [&](double share) { Spend(open * share); }},
      // A file of a gigabyte has its index to read: more time.
      {"the open of a gigabyte", [&](double share) { Spend(big * share); }},
      {"a picture", [&](double share) {
         OpenBudget::End(WorkSide::kPicture);
         OpenBudget::Begin(WorkSide::kPicture);
         OpenBudget::Grant(WorkSide::kPicture, picture);
         Spend((request + picture) * share);
       }},
      // Each picture's time adds to the work's.
      {"three pictures", [&](double share) {
         OpenBudget::End(WorkSide::kPicture);
         for (int i = 0; i < 3; ++i) OpenBudget::Grant(WorkSide::kPicture, picture);
         Spend((request + 3 * picture) * share);
       }},
      // The sound's time is its thread's: the pictures' work does not use
      // it up, nor it theirs.
      {"sound beside a picture", [&](double share) {
         OpenBudget::End(WorkSide::kPicture);
         std::thread side([&] {
           OpenBudget::SoundThread();
           for (int i = 0; i < 6; ++i) {
             OpenBudget::Begin(WorkSide::kSound);
             OpenBudget::Grant(WorkSide::kSound, sound);
             Spend((request + sound) * 0.5);
             OpenBudget::End(WorkSide::kSound);
           }
         });
         OpenBudget::Grant(WorkSide::kPicture, picture);
         Spend((request + picture) * share);
         side.join();
       }},
  };
  for (const auto& row : rows) {
    for (const double share : {0.7, 1.3}) {
      const int code = InChild([&] {
        OpenBudget::Keep(std::string(row.what) == "the open of a gigabyte" ? int64_t(1) << 30 : 0);
        row.work(share);
        return 0;
      });
      if (share < 1) EXPECT_EQ(code, 0) << row.what << " within its time";
      else EXPECT_EQ(code, 128 + SIGKILL) << row.what << " past its time";
    }
  }
  EXPECT_GT(big, open);
}

// Work that is over leaves the process to idle without a bound: a program
// that holds a movie open for an hour does not lose it.
TEST(OpenBudget, NoWorkNoBound) {
  const int code = InChild([] {
    OpenBudget::Keep(0);
    OpenBudget::End(WorkSide::kPicture);
    Spend(media::OpenSeconds(0) * 1.3);
    return 0;
  });
  EXPECT_EQ(code, 0);
}

// A size past the largest picture the suite plays counts as that one; an
// unknown one as 1080p; each thread adds its pictures in flight.
TEST(OpenBudget, WhatAPictureNeeds) {
  EXPECT_EQ(PictureNeedBytes(1920, 1080), PictureNeedBytes(0, 0));
  EXPECT_EQ(PictureNeedBytes(8192, 4320), PictureNeedBytes(16384, 16384));
  EXPECT_EQ(PictureNeedBytes(8192, 4320), PictureNeedBytes(4320, 8192 * 4));
  EXPECT_LT(PictureNeedBytes(64, 48), PictureNeedBytes(65, 48));
  EXPECT_EQ(PictureNeedBytes(1920, 1080), uint64_t(1920) * 1080 * (17 * 3 + 4));
  EXPECT_LT(PictureNeedBytes(1920, 1080, 1), PictureNeedBytes(1920, 1080, 2));
  EXPECT_LT(PictureSeconds(1920, 1080), PictureSeconds(7680, 4320));
  EXPECT_LT(PictureSeconds(7680, 4320, 1), PictureSeconds(7680, 4320, 4));
}

}  // namespace
