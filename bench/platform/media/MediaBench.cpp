#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "media/Movie.h"
#include "media/MovieRecovery.h"
#include "media/MovieWriter.h"
#include "media/PlainMovie.h"
#include "media/VideoCapture.h"

namespace {

using namespace media;
namespace fs = std::filesystem;

constexpr Size kHd = {1920, 1080};

fs::path TempDir() {
  static fs::path dir = [] {
    std::string pattern = (fs::temp_directory_path() / "media-bench-XXXXXX").string();
    return fs::path(mkdtemp(pattern.data()));
  }();
  return dir;
}

// A moving document-like picture: text-sized stripes on paper white.
std::vector<uint8_t> Page(int index) {
  std::vector<uint8_t> argb(size_t(kHd.width) * kHd.height * 4);
  for (int y = 0; y < kHd.height; ++y)
    for (int x = 0; x < kHd.width; ++x) {
      uint8_t* p = &argb[(size_t(y) * kHd.width + x) * 4];
      bool ink = ((y + index) / 3) % 7 == 0 && ((x / 5) % 9) != 0;
      p[0] = 255;
      p[1] = ink ? 30 : 235;
      p[2] = ink ? 30 : 232;
      p[3] = ink ? 40 : 225;
    }
  return argb;
}

void Encode(benchmark::State& state, uint32_t type) {
  std::vector<std::vector<uint8_t>> pages = {Page(0), Page(1), Page(2), Page(3)};
  MovieWriterSettings s;
  s.path = (TempDir() / "bench.mov").string();
  s.size = kHd;
  s.fps = 15;
  s.videoType = type;
  s.quality = 70;
  MovieWriter writer;
  if (writer.Open(s) != 0) {
    state.SkipWithError("cannot open the writer");
    return;
  }
  size_t i = 0;
  for (auto _ : state) writer.WriteVideo(pages[i++ % 4].data(), kHd.width, kHd.height, kHd.width * 4);
  writer.Finish();
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_EncodeMpeg4(benchmark::State& state) { Encode(state, FourCC('m', 'p', '4', 'v')); }
void BM_EncodeMotionJpegA(benchmark::State& state) { Encode(state, FourCC('m', 'j', 'p', 'a')); }
BENCHMARK(BM_EncodeMpeg4)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_EncodeMotionJpegA)->Unit(benchmark::kMillisecond)->MinTime(3);

// The frame at each successive time of a 15 fps movie, as the editor's
// preview and save ask for them.
void BM_FrameAtInOrder(benchmark::State& state) {
  fs::path path = TempDir() / "read.mov";
  {
    MovieWriterSettings s;
    s.path = path.string();
    s.size = kHd;
    s.fps = 15;
    s.videoType = FourCC('m', 'p', '4', 'v');
    s.quality = 70;
    MovieWriter writer;
    writer.Open(s);
    std::vector<uint8_t> page = Page(0);
    for (int i = 0; i < 60; ++i) writer.WriteVideo(page.data(), kHd.width, kHd.height, kHd.width * 4);
    writer.Finish();
  }
  Movie movie;
  if (movie.Open(path.string()) != 0) {
    state.SkipWithError("cannot open the movie");
    return;
  }
  Frame frame;
  int64_t n = 0;
  for (auto _ : state) {
    movie.FrameAt((n++ % 60) * 40, frame);
    benchmark::DoNotOptimize(frame.pixels.data());
  }
}
BENCHMARK(BM_FrameAtInOrder)->Unit(benchmark::kMillisecond)->MinTime(3);

// The fragments of a 60 s recording as the capture makes one: 1280x720
// 'mp4v' at 15 fps and quality 70, 44.1 kHz stereo sound. Made once.
const fs::path& SixtySecondRecording() {
  static const fs::path fragments = [] {
    constexpr Size kSize = {1280, 720};
    MovieWriterSettings s;
    s.path = (TempDir() / "recording.mov").string();
    s.size = kSize;
    s.fps = 15;
    s.quality = 70;
    s.sound = true;
    s.soundInput = {44100, 2, 16};
    s.recording = true;
    MovieWriter writer;
    if (writer.Open(s) != 0) return fs::path();
    std::vector<std::vector<uint8_t>> pages;
    for (int i = 0; i < 4; ++i) {
      std::vector<uint8_t> page(size_t(kSize.width) * kSize.height * 4);
      for (int y = 0; y < kSize.height; ++y)
        for (int x = 0; x < kSize.width; ++x) {
          uint8_t* p = &page[(size_t(y) * kSize.width + x) * 4];
          const bool ink = ((y + i) / 3) % 7 == 0 && ((x / 5) % 9) != 0;
          p[0] = 255;
          p[1] = p[2] = p[3] = ink ? 30 : 232;
        }
      pages.push_back(std::move(page));
    }
    const std::vector<uint8_t> sound(44100 * 4 / 15, 0);
    for (int i = 0; i < 60 * 15; ++i) {
      writer.WriteVideo(pages[size_t(i) % 4].data(), kSize.width, kSize.height, kSize.width * 4);
      writer.WriteSound(sound.data(), sound.size());
    }
    const fs::path copy = TempDir() / "fragments.mov";
    fs::copy_file(RecordingTemporaryPath(s.path), copy, fs::copy_options::overwrite_existing);
    writer.Finish();
    fs::remove(writer.FinishedPath());
    return copy;
  }();
  return fragments;
}

// A recording's finish: its fragments copied into a plain movie, synced.
// The anchor below copies the same bytes as they are.
void BM_PlainMovieOfSixtySeconds(benchmark::State& state) {
  const fs::path& from = SixtySecondRecording();
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (from.empty() || in < 0) {
    state.SkipWithError("no recording");
    return;
  }
  const int64_t size = int64_t(fs::file_size(from));
  for (auto _ : state) {
    const int out = ::open((TempDir() / "plain.mov").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (CopyAsPlainMovie(in, size, out) != 0) state.SkipWithError("copy failed");
    ::fsync(out);
    ::close(out);
  }
  ::close(in);
  state.counters["MB"] = double(size) / 1e6;
  state.SetBytesProcessed(int64_t(state.iterations()) * size);
}
BENCHMARK(BM_PlainMovieOfSixtySeconds)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

void BM_FileCopyOfSixtySeconds(benchmark::State& state) {
  const fs::path& from = SixtySecondRecording();
  if (from.empty()) {
    state.SkipWithError("no recording");
    return;
  }
  for (auto _ : state) {
    const fs::path to = TempDir() / "copy.mov";
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    const int out = ::open(to.c_str(), O_RDWR | O_CLOEXEC);
    ::fsync(out);
    ::close(out);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(from)));
}
BENCHMARK(BM_FileCopyOfSixtySeconds)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

// CPU time the capture thread spends per stand-in camera frame at 1080p
// (generation, decoding, conversion to A, R, G, B) while it runs at 30 fps.
void BM_CaptureStandIn(benchmark::State& state) {
  SetDeviceMode(DeviceMode::SyntheticOnly);
  VideoCapture capture;
  if (capture.SelectInput("Input 1") != 0 || !capture.SetSize(kHd) || capture.Start() != 0) {
    state.SkipWithError("no stand-in camera");
    return;
  }
  uint64_t before = capture.FramesCaptured();
  for (auto _ : state) {
    // One frame interval of wall time per iteration.
    usleep(33333);
  }
  uint64_t frames = capture.FramesCaptured() - before;
  capture.Stop();
  state.counters["frames"] = double(frames);
}
BENCHMARK(BM_CaptureStandIn)->Unit(benchmark::kMillisecond)->Iterations(90)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
