// Stop of a recording: its fragments made a plain movie under the movie's
// name, in the recording's own file, for recordings of 1, 10 and 60 minutes
// at the capture page's largest movie size (its 640 x 480 enlarged twice:
// 1280 x 960 'mp4v' at its best quality, 15 frames a second, 'sowt' 44.1 kHz
// stereo), beside a copy of the same file ('cp', and 'cp' with its sync, what
// a finish that copied the recording cost). A minute is recorded through the
// movie writer (its real Stop timed too); the longer recordings repeat its
// packets through FFmpeg's muxer set as the writer sets it, so the file and
// the finish under test are the writer's.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "media/MovieRecovery.h"
#include "media/MovieWriter.h"
#include "media/PlainMovie.h"

namespace {

using namespace media;
namespace fs = std::filesystem;

constexpr Size kLargest = {1280, 960};
constexpr double kFps = 15;

struct Folder {
  fs::path path;
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "recording-stop-bench-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

const fs::path& TempDir() {
  static Folder folder;
  return folder.path;
}

// A page under the camera: text lines on paper with sensor noise, and a hand
// (a darker block) moving across it.
void Page(std::vector<uint8_t>& argb, int index) {
  uint32_t s = 12345u + uint32_t(index) * 7919u;
  const int handX = (index * 9) % kLargest.width, handY = 300 + (index * 5) % 400;
  for (int y = 0; y < kLargest.height; ++y)
    for (int x = 0; x < kLargest.width; ++x) {
      s = s * 1664525u + 1013904223u;
      const int noise = int(s >> 30) - 2;
      int v = ((y / 3) % 9 == 0 && (x / 6) % 11 != 0 && x > 80 && x < 1200) ? 40 : 228;
      if (x > handX - 150 && x < handX + 150 && y > handY && y < handY + 260) v = 150;
      uint8_t* p = &argb[(size_t(y) * kLargest.width + size_t(x)) * 4];
      p[0] = 255;
      p[1] = uint8_t(std::clamp(v + noise, 0, 255));
      p[2] = uint8_t(std::clamp(v - 3 + noise, 0, 255));
      p[3] = uint8_t(std::clamp(v - 9 + noise, 0, 255));
    }
}

MovieWriterSettings Settings(const fs::path& path) {
  MovieWriterSettings s;
  s.path = path.string();
  s.size = kLargest;
  s.fps = kFps;
  s.videoType = FourCC('m', 'p', '4', 'v');
  s.quality = 90;
  s.sound = true;
  s.soundInput = {44100, 2, 16};
  s.recording = true;
  return s;
}

struct Recorded {
  fs::path fragments;  // the minute's fragments, as Stop found them
  double stopSeconds = 0;  // the writer's own Stop of it
};

// A minute recorded through the movie writer; its fragments are kept as the
// finish found them (cut after the last).
const Recorded& OneMinute() {
  static const Recorded recorded = [] {
    Recorded r;
    const fs::path path = TempDir() / "minute.mov";
    MovieWriterSettings s = Settings(path);
    MovieWriter writer;
    if (writer.Open(s) != 0) return r;
    std::vector<uint8_t> page(size_t(kLargest.width) * kLargest.height * 4);
    std::vector<int16_t> tone(44100 / 15 * 2);
    for (int i = 0; i < 60 * 15; ++i) {
      Page(page, i);
      for (size_t k = 0; k < tone.size(); ++k) tone[k] = int16_t((k * 37 + size_t(i)) % 2000);
      writer.WriteVideo(page.data(), kLargest.width, kLargest.height, kLargest.width * 4);
      writer.WriteSound(reinterpret_cast<const uint8_t*>(tone.data()), tone.size() * 2);
    }
    r.fragments = TempDir() / "minute.fragments";
    double copying = 0;  // the hook's own time, not the Stop's
    SetPlainMovieStepHook([&](PlainMovieStep step) {
      if (step != PlainMovieStep::kCut) return;
      const auto start = std::chrono::steady_clock::now();
      fs::copy_file(RecordingTemporaryPath(s.path), r.fragments);
      copying = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    });
    const auto start = std::chrono::steady_clock::now();
    writer.Finish();
    r.stopSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() - copying;
    SetPlainMovieStepHook(nullptr);
    fs::remove(writer.FinishedPath());
    return r;
  }();
  return recorded;
}

// A recording of `minutes` as Stop finds it (its fragments and the muxer's
// random-access index after them, the reserved box marked): the minute's
// packets again and again, through the muxer set as the writer sets it.
fs::path Recording(int minutes) {
  static std::map<int, fs::path> made;
  if (made.count(minutes)) return made[minutes];
  const Recorded& source = OneMinute();
  const fs::path path = TempDir() / (std::to_string(minutes) + "min.mov");
  const fs::path temporary = RecordingTemporaryPath(path.string());
  AVFormatContext* in = nullptr;
  if (source.fragments.empty() || avformat_open_input(&in, source.fragments.c_str(), nullptr, nullptr) < 0) return {};
  avformat_find_stream_info(in, nullptr);
  AVFormatContext* out = nullptr;
  avformat_alloc_output_context2(&out, nullptr, "mov", path.c_str());
  for (unsigned i = 0; i < in->nb_streams; ++i) {
    AVStream* o = avformat_new_stream(out, nullptr);
    avcodec_parameters_copy(o->codecpar, in->streams[i]->codecpar);
    o->time_base = in->streams[i]->time_base;
  }
  std::vector<AVPacket*> packets;
  for (AVPacket* p = av_packet_alloc(); av_read_frame(in, p) >= 0; p = av_packet_alloc()) packets.push_back(p);
  // Each packet lasts until the next of its stream; a minute is the span.
  std::vector<int64_t> last(in->nb_streams, AV_NOPTS_VALUE), span(in->nb_streams, 0);
  for (size_t i = packets.size(); i-- > 0;) {
    AVPacket* p = packets[i];
    const int s = p->stream_index;
    p->duration = last[size_t(s)] != AV_NOPTS_VALUE ? last[size_t(s)] - p->dts
                  : in->streams[s]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ? 40 : p->size / 4;
    if (last[size_t(s)] == AV_NOPTS_VALUE) span[size_t(s)] = p->dts + p->duration;
    last[size_t(s)] = p->dts;
  }
  AVDictionary* options = nullptr;
  av_dict_set(&options, "video_track_timescale", "600", 0);
  av_dict_set(&options, "movflags", "+empty_moov", 0);
  av_dict_set(&options, "frag_duration", "500000", 0);
  av_dict_set(&options, "moov_size", "16", 0);
  const bool opened = avio_open(&out->pb, temporary.c_str(), AVIO_FLAG_WRITE) >= 0 &&
                      avformat_write_header(out, &options) >= 0;
  av_dict_free(&options);
  for (int m = 0; opened && m < minutes; ++m)
    for (AVPacket* p : packets) {
      AVPacket* copy = av_packet_clone(p);
      copy->pts += span[size_t(p->stream_index)] * m;
      copy->dts += span[size_t(p->stream_index)] * m;
      copy->pos = -1;
      av_interleaved_write_frame(out, copy);
      av_packet_free(&copy);
    }
  if (opened) av_write_trailer(out);
  avio_closep(&out->pb);
  avformat_free_context(out);
  for (AVPacket* p : packets) av_packet_free(&p);
  avformat_close_input(&in);
  const int fd = ::open(temporary.c_str(), O_RDWR | O_CLOEXEC);
  static const uint8_t kFree[16] = {0, 0, 0, 16, 'f', 'r', 'e', 'e'};
  if (!opened || fd < 0 || ::pwrite(fd, kFree, sizeof kFree, 20) != 16) return {};
  ::fsync(fd);
  ::close(fd);
  return made[minutes] = path;
}

void BM_Stop(benchmark::State& state) {
  const int minutes = int(state.range(0));
  const fs::path path = Recording(minutes);
  if (path.empty()) {
    state.SkipWithError("no recording");
    return;
  }
  const fs::path temporary = RecordingTemporaryPath(path.string());
  int64_t written = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int fd = ::open(temporary.c_str(), O_RDWR | O_CLOEXEC);
    ::flock(fd, LOCK_EX);
    const int64_t length = WholeFragmentsLength(fd);
    const PlainMovieResult made = FinishRecordingInPlace(temporary.string(), fd, length, path.string(), true);
    ::close(fd);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (made.movie != path.string() || made.keptAsWritten) {
      state.SkipWithError(("not made plain: " + made.error).c_str());
      break;
    }
    written = int64_t(fs::file_size(path)) - length + 16;
    // Back to the recording as Stop found it (the muxer's random-access
    // index, which the finish cuts off, is not put back).
    fs::rename(path, temporary);
    const int back = ::open(temporary.c_str(), O_RDWR | O_CLOEXEC);
    static const uint8_t kFree[16] = {0, 0, 0, 16, 'f', 'r', 'e', 'e'};
    if (::ftruncate(back, off_t(length)) != 0 || ::pwrite(back, kFree, 16, 20) != 16) state.SkipWithError("restore");
    ::close(back);
  }
  state.counters["movie_MB"] = double(fs::file_size(temporary)) / 1e6;
  state.counters["written_KB"] = double(written) / 1e3;
  state.counters["written_share"] = double(written) / double(fs::file_size(temporary));
  if (minutes == 1) state.counters["writer_stop_ms"] = OneMinute().stopSeconds * 1000;
}
BENCHMARK(BM_Stop)->Arg(1)->Arg(10)->Arg(60)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void Copy(benchmark::State& state, bool sync) {
  const fs::path path = Recording(int(state.range(0)));
  if (path.empty()) {
    state.SkipWithError("no recording");
    return;
  }
  const fs::path from = RecordingTemporaryPath(path.string()), to = TempDir() / "copy.mov";
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    if (sync) {
      const int fd = ::open(to.c_str(), O_RDWR | O_CLOEXEC);
      ::fsync(fd);
      ::close(fd);
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    fs::remove(to);
  }
  state.counters["movie_MB"] = double(fs::file_size(from)) / 1e6;
}
void BM_Cp(benchmark::State& state) { Copy(state, false); }
void BM_CpSynced(benchmark::State& state) { Copy(state, true); }
BENCHMARK(BM_Cp)->Arg(1)->Arg(10)->Arg(60)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_CpSynced)->Arg(1)->Arg(10)->Arg(60)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
