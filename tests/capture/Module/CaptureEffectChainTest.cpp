// The capture page's effect chain as a user meets it: photos of the stand-in
// camera's still colour bars (every frame the same), taken with "Super
// quality" off and on and with the dynamic light's slider at either end.
// Each photo is, byte for byte, what the chain makes of the camera's frame
// with the settings the page had when the photo was taken: the first photo
// after a change carries it, however slowly the frames on their way through
// the chain at the change come out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "CaptureModuleFixture.h"
#include "MediaTools.h"
#include "VideoRealEffect.h"
#include "qel/QelHeadless.h"

namespace fs = std::filesystem;
namespace hl = qel::headless;

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr int kDenoiseLevel = 30;

// A photo's pixels as ffmpeg reads them (R, G, B a pixel, rows top down).
std::string Pixels(const fs::path& photo) {
  return mediatools::Run("ffmpeg -nostdin -v error -i " + mediatools::Quote(photo) +
                         " -f rawvideo -pix_fmt rgb24 -");
}

// What the chain makes of the frame `rgb` with denoise and the dynamic light
// on at these levels, as the capture engine runs it: the first frame it
// sees passes untouched, the switches act from the next one on.
std::string Chain(const std::string& rgb, int delightLevel) {
  std::vector<uint8_t> frame(size_t(kWidth) * kHeight * 4);
  for (size_t i = 0; i < size_t(kWidth) * kHeight; ++i) {
    frame[4 * i + 1] = uint8_t(rgb[3 * i]);
    frame[4 * i + 2] = uint8_t(rgb[3 * i + 1]);
    frame[4 * i + 3] = uint8_t(rgb[3 * i + 2]);
  }
  CVideoRealEffect chain(kWidth, kHeight);
  std::vector<uint8_t> first = frame;
  chain.DoEffect(first.data(), kWidth, kHeight, 32, 4 * kWidth);
  chain.EnableDenoise(1);
  chain.EnableDelight(1);
  chain.SetDenoiseLevel(kDenoiseLevel);
  chain.SetDelightLevel(delightLevel);
  chain.DoEffect(frame.data(), kWidth, kHeight, 32, 4 * kWidth);
  std::string out(size_t(kWidth) * kHeight * 3, '\0');
  for (size_t i = 0; i < size_t(kWidth) * kHeight; ++i) {
    out[3 * i] = char(frame[4 * i + 1]);
    out[3 * i + 1] = char(frame[4 * i + 2]);
    out[3 * i + 2] = char(frame[4 * i + 3]);
  }
  return out;
}

// How two photos' pixels differ, for a failure's message.
std::string Difference(const std::string& seen, const std::string& want) {
  if (seen.size() != want.size()) return std::to_string(seen.size()) + " bytes, not " + std::to_string(want.size());
  size_t differ = 0, first = seen.size();
  int most = 0;
  for (size_t i = 0; i < seen.size(); ++i) {
    const int d = std::abs(int(uint8_t(seen[i])) - int(uint8_t(want[i])));
    if (d == 0) continue;
    if (first == seen.size()) first = i;
    ++differ;
    most = std::max(most, d);
  }
  if (!differ) return "the same";
  return std::to_string(differ) + " bytes differ, by up to " + std::to_string(most) + ", the first at pixel (" +
         std::to_string(first / 3 % kWidth) + ", " + std::to_string(first / 3 / kWidth) + ")";
}

class CaptureEffectChainTest : public CaptureModuleTest {
 protected:
  void SetUp() override {
    CaptureModuleTest::SetUp();
    ::setenv("DUNSELLOW_SYNTHETIC_CAMERA", "bounds=640x480,fps=30,pattern=bars", 1);
    // Lossless photos at the camera's size without the time stamp: the
    // preview's own pixels.
    SeedPreferences("{\"ImageType\": \"BMP\", \"TimeStapEnable\": 0, \"DenoiseLevel\": " +
                    std::to_string(kDenoiseLevel) + ", \"DelightLevel\": 50}");
  }
  // The pixels of one photo (none when it was not taken).
  std::string PhotoPixels() {
    const fs::path photo = Photo();
    return photo.empty() ? std::string() : Pixels(photo);
  }
};

TEST_F(CaptureEffectChainTest, SuperQualityAndTheDynamicLightReachThePhotos) {
  Start();
  LaunchCapture();
  ASSERT_TRUE(WaitForPicture());
  const fs::path plain = Photo();
  ASSERT_FALSE(plain.empty());
  // Super quality off: the chain is not called, the photo is the frame.
  const std::string frame = Pixels(plain);
  ASSERT_EQ(frame.size(), size_t(kWidth) * kHeight * 3) << "not a " << kWidth << "x" << kHeight << " photo";

  // What each photo must be, worked out before the settings change: each
  // photo is taken right after its change.
  const std::string half = Chain(frame, 50);
  EXPECT_NE(half, frame) << "the chain leaves the bars as they are";
  struct Level {
    int level;
    std::string want;
  } levels[] = {{0, Chain(frame, 0)}, {100, Chain(frame, 100)}};
  EXPECT_NE(levels[0].want, levels[1].want) << "the dynamic light's ends give the same picture";

  ASSERT_TRUE(hl::Click(&Frame(), "chck_SupperQuality"));
  Pump();
  ASSERT_TRUE(Shown("scrl_delighting"));
  const std::string on = PhotoPixels();
  EXPECT_TRUE(on == half) << "super quality on: the photo is not the chain's output: " << Difference(on, half);

  for (const Level& l : levels) {
    SCOPED_TRACE("dynamic light " + std::to_string(l.level));
    ASSERT_TRUE(hl::MoveSlider(&Frame(), "scrl_delighting", l.level));
    Pump();
    const std::string seen = PhotoPixels();
    EXPECT_TRUE(seen == l.want) << "the photo is not the chain's output at this level: " << Difference(seen, l.want);
  }

  // Off again: the frame as the camera gave it.
  ASSERT_TRUE(hl::Click(&Frame(), "chck_SupperQuality"));
  Pump();
  const std::string off = PhotoPixels();
  EXPECT_TRUE(off == frame) << "super quality off: the photo is not the camera's frame: " << Difference(off, frame);
}

}  // namespace
