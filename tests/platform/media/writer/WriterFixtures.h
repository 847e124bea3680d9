/*
 * Makes the input the movie writer's tests feed it: a moving ARGB picture for each frame, a stereo
 * 16-bit tone, and settings for a small frame. Write opens a writer on a new temp folder, sends
 * pictures from one thread and sound from another, then finishes. It reports the results of Open
 * and Finish so a test can check them, and writes nothing when Open fails.
 */
#pragma once
// Pictures, sound and settings the movie writer's tests write.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "media/MovieWriter.h"

namespace writertest {

using namespace media;
namespace fs = std::filesystem;

// A textured picture that moves with the frame number.
inline std::vector<uint8_t> Picture(Size size, int index) {
  // Four bytes per pixel, so a 176×144 picture takes 101376 bytes.
  std::vector<uint8_t> argb(size_t(size.width) * size.height * 4);
  for (int y = 0; y < size.height; ++y)
    for (int x = 0; x < size.width; ++x) {
      uint8_t* p = &argb[(size_t(y) * size.width + x) * 4];
      // The first byte of each pixel is always 255. The other three change with x, y and the frame
      // number, so each frame differs from the one before.
      p[0] = 255;
      p[1] = uint8_t((x * 7 + y * 13 + index * 8) & 255);
      p[2] = uint8_t((x * y + index) & 255);
      p[3] = uint8_t((x ^ y) * 3);
    }
  return argb;
}

// `seconds` of a 1 kHz tone, 16-bit interleaved.
inline std::vector<uint8_t> Tone(const SoundFormat& format, double seconds) {
  // For 2 s at 44100 Hz this is 88200 frames. With 2 channels of 2 bytes each, the result holds
  // 352800 bytes in the machine's byte order.
  size_t frames = size_t(std::llround(seconds * format.sampleRate));
  std::vector<int16_t> samples(frames * format.channels);
  for (size_t i = 0; i < frames; ++i)
    for (int c = 0; c < format.channels; ++c)
      samples[i * format.channels + size_t(c)] =
          int16_t(10000 * std::sin(2 * M_PI * 1000.0 * double(i) / format.sampleRate));
  std::vector<uint8_t> bytes(samples.size() * 2);
  std::memcpy(bytes.data(), samples.data(), bytes.size());
  return bytes;
}

struct Written {
  fs::path path;
  int open = 0;
  int finish = 0;
};

// Writes `seconds` of frames and tone, the two from separate threads.
inline Written Write(MovieWriterSettings settings, double seconds, const std::string& name) {
  Written w;
  w.path = testenv::MakeTempDir("movie") / name;
  settings.path = w.path.string();
  MovieWriter writer;
  w.open = writer.Open(settings);
  if (w.open != 0) return w;
  int frames = int(std::llround(seconds * settings.fps));
  std::thread video([&] {
    for (int i = 0; i < frames; ++i) {
      std::vector<uint8_t> p = Picture(settings.size, i);
      EXPECT_EQ(writer.WriteVideo(p.data(), settings.size.width, settings.size.height,
                                  settings.size.width * 4), 0);
    }
  });
  if (settings.sound) {
    std::vector<uint8_t> tone = Tone(settings.soundInput, seconds);
    // Odd pieces: samples split across calls must join up again.
    for (size_t at = 0; at < tone.size();) {
      // 7777 is odd, so most pieces end partway through a sample and partway through a stereo
      // frame.
      size_t take = std::min<size_t>(tone.size() - at, 7777);
      EXPECT_EQ(writer.WriteSound(tone.data() + at, take), 0);
      at += take;
    }
  }
  // Finish runs only after the picture thread has returned, so no frame is written after it.
  video.join();
  w.finish = writer.Finish();
  return w;
}

inline MovieWriterSettings Settings(double fps, uint32_t videoType, bool sound) {
  MovieWriterSettings s;
  s.size = {176, 144};
  s.fps = fps;
  s.videoType = videoType;
  s.quality = 70;
  s.sound = sound;
  s.soundInput = {44100, 2, 16};
  return s;
}

}  // namespace writertest
