// What reaches FFmpeg's demuxers from the album and the player: a file of
// any first bytes under the name of any type the suite plays. Beside it lie
// FIFOs named as a playlist or manifest would name its parts: a demuxer
// that opened one would wait for good, which the run reports as a time-out.
// What opens must describe itself sanely and give a small frame or sound.
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "media/Movie.h"
#include "media/Reading.h"
#include "media/PlayableTypes.h"

namespace {

void MakeFifos() {
  static const bool made = [] {
    for (const char* name : {"segment", "segment.ts", "init.mp4", "part.mov", "index.m3u8"})
      ::mkfifo((fuzz::PrivateFolder() + "/" + name).c_str(), 0600);
    return true;
  }();
  (void)made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // FFmpeg's work here, where the fuzzer sees it, not in a reading process.
  media::OpenFilesInThisProcess();
  MakeFifos();
  fuzz::Input in(data, size);
  const auto types = media::PlayableTypes();
  const media::PlayableType& type = types[size_t(in.Range(0, int64_t(types.size()) - 1))];
  const std::string_view bytes = in.Rest();
  const std::string path = fuzz::WriteFile(std::string("movie.") + type.extension,
                                           reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  fuzz::DateBack(path);
  media::Movie movie;
  if (movie.Open(path) != 0) return 0;
  if (!movie.HasVideo() && !movie.HasSound()) fuzz::Fail("a movie opened with neither pictures nor sound");
  if (movie.Duration() < 0) fuzz::Fail("a movie with a negative length");
  media::VideoDescription video;
  media::SoundDescription sound;
  movie.DescribeVideo(&video);
  movie.DescribeSound(&sound);
  if (movie.HasVideo()) {
    const media::Size small{16, 12};
    media::Frame frame;
    if (movie.FrameAt(0, frame, small) == 0 && (frame.width != small.width || frame.height != small.height))
      fuzz::Fail("a frame of another size");
  }
  if (movie.HasSound() && movie.SeekSound(0) == 0) {
    std::vector<uint8_t> samples;
    const int got = movie.ReadSound(1024, samples);
    const size_t frameBytes = size_t(movie.SoundChannels()) * 2;
    if (got > 0 && (frameBytes == 0 || samples.size() != size_t(got) * frameBytes))
      fuzz::Fail("sound that is not whole sample frames");
  }
  return 0;
}
