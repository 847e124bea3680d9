// The 16-bit raw input: its scene estimate (every pixel, counted through the
// gamma table) and the image pass that turns it into a gain map a pixel
// wider and a row taller.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "AdlScene.h"
#include "AdlTables.h"
#include "DynamicLight.h"
#include "KernelForm.h"
#include "MMem.h"
#include "AdlTestPictures.h"

namespace {

// Three 16-bit channels and a spare in 8 bytes a pixel; rows `pitch` bytes
// apart.
struct RawPicture {
  int32_t width, height, pitch;
  std::vector<uint8_t> bytes;
  RawPicture(int32_t w, int32_t h, int32_t extraPitch = 0)
      : width(w), height(h), pitch(8 * w + extraPitch), bytes(static_cast<size_t>(pitch) * h, 0) {}
  void set(int32_t x, int32_t y, uint16_t c0, uint16_t c1, uint16_t c2, int32_t rowStep = 0) {
    const uint16_t c[4] = {c0, c1, c2, 0xBEEF};
    std::memcpy(&bytes[static_cast<size_t>(y) * (rowStep ? rowStep : pitch) + 8 * x], c, 8);
  }
  // Every channel at a 16-bit grey level.
  void grey(uint16_t v) {
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) set(x, y, v, v, v);
  }
  AdlFrameDesc desc() { return OnePlane(width, height, ADL_FMT_BGR_RAW, pitch, bytes.data()); }
};

// The gain map: 4 bytes a pixel, a pixel wider and a row taller.
struct GainMap {
  int32_t width, height, pitch;
  std::vector<uint8_t> bytes;
  GainMap(const RawPicture& p, int32_t extraPitch = 4)
      : width(p.width + 1), height(p.height + 1), pitch(4 * width + extraPitch),
        bytes(static_cast<size_t>(pitch) * height, 0x77) {}
  const uint8_t* at(int32_t x, int32_t y) const { return &bytes[static_cast<size_t>(y) * pitch + 4 * x]; }
  AdlFrameDesc desc() { return OnePlane(width, height, ADL_FMT_GAIN_MAP, pitch, bytes.data()); }
};

struct Engine {
  AdlEngine* handle = nullptr;
  Engine() { EXPECT_EQ(ADL_InitDynamiclight(nullptr, &handle, 64, 48, ADL_FMT_YUY2), ADL_OK); }
  ~Engine() { ADL_UninitDynamiclight(nullptr, &handle); }
  void strength(int32_t value) {
    std::vector<uint8_t> grey(64 * 2 * 48, 128);
    AdlFrameDesc d = OnePlane(64, 48, ADL_FMT_YUY2, 128, grey.data());
    VideoPassAtStrength(handle, &d, value);
  }
};

double Scene(RawPicture& p, AdlSceneRecord* scene) {
  const double v = adl::GetSceneLuminance(nullptr, p.bytes.data(), p.width, p.height, p.pitch, ADL_FMT_BGR_RAW, scene);
  MMemFree(nullptr, scene->curve);
  scene->curve = nullptr;
  return v;
}

// Every pixel of every row counts, in the bin the gamma table gives its
// luma: dark rows that a sampled estimate would skip weigh in, a mid luma
// the gamma table darkens counts as dark, and rows follow the pitch less
// its odd byte.
TEST(AdlRaw, SceneEstimateCountsEveryPixelThroughTheGammaTable) {
  struct Case {
    const char* what;
    uint16_t level;       // 16-bit grey of the lit pixels
    int32_t darkRows;     // rows 1, 5, 9, ... of black, up to this many
    int32_t extraPitch;   // bytes past 8 x width; odd ones are not stepped over
    double scene;
  };
  const Case cases[] = {
      {"bright", 200 * 256, 0, 0, 0.18},
      {"luma 60 is dark through the gamma table", 60 * 256, 0, 0, 0.80},
      {"half the rows black, none of them sampled rows", 200 * 256, 20, 0, 0.50},
      {"odd pitch", 200 * 256, 20, 7, 0.50},
  };
  for (const Case& c : cases) {
    const int32_t w = 40, h = 40;
    RawPicture p(w, h, c.extraPitch);
    const int32_t rowStep = 8 * w + (c.extraPitch & ~1);
    for (int32_t y = 0; y < h; ++y) {
      const bool dark = y % 2 == 1 && y / 2 < c.darkRows;
      for (int32_t x = 0; x < w; ++x) p.set(x, y, dark ? 0 : c.level, dark ? 0 : c.level, dark ? 0 : c.level, rowStep);
    }
    AdlSceneRecord scene;
    EXPECT_DOUBLE_EQ(Scene(p, &scene), c.scene) << c.what;
  }
  // The log mean is that of the gamma table's bin.
  RawPicture uniform(16, 16);
  uniform.grey(100 * 256);
  AdlSceneRecord scene;
  Scene(uniform, &scene);
  const int32_t bin = adl::GammaTable()[100];
  const int64_t n = 16 * 16, sum = (static_cast<int64_t>(adl::LogTable()[bin]) * n) >> 10;
  EXPECT_EQ(scene.logMean, static_cast<int32_t>(1024.0 * static_cast<double>(sum) / n + 0.5));
}

// A uniform picture's map holds its one gain everywhere.
TEST(AdlRaw, GainMapOfAUniformPicture) {
  struct Case {
    const char* what;
    uint16_t level;
    int32_t luma;  // what the log is taken of
  };
  // The brightest input rounds to 256: held at the log table's last entry.
  for (const Case c : {Case{"dim", 50 * 256, 50}, Case{"mid", 128 * 256, 128}, Case{"white", 65535, 255}}) {
    RawPicture p(30, 20, 8);
    p.grey(c.level);
    GainMap map(p);
    Engine e;
    AdlFrameDesc s = p.desc(), d = map.desc();
    ASSERT_EQ(ADL_ImageDynamiclight(nullptr, &s, e.handle, &d), ADL_OK) << c.what;
    const int32_t g = UniformGain(p.bytes.data(), p.width, p.height, p.pitch, ADL_FMT_BGR_RAW, c.luma);
    const uint8_t want = static_cast<uint8_t>(std::min(255, (g * 32 + 128) >> 8));  // in 1/32
    for (int32_t y = 0; y < map.height; ++y)
      for (int32_t x = 0; x < map.width; ++x)
        for (int b = 0; b < 4; ++b) ASSERT_EQ(map.at(x, y)[b], want) << c.what << " at " << x << "," << y;
    // Past each row's pixels the pitch is left alone.
    EXPECT_EQ(map.bytes[4 * map.width], 0x77) << c.what;
  }
}

// A dark scene with a bright window: four equal bytes a pixel, more gain in
// the dark than in the light, the extra column and row repeating their
// neighbours, and the same map on every kernel form.
TEST(AdlRaw, GainMapOfADarkScene) {
  const int32_t w = 64, h = 48;
  RawPicture p(w, h, 6);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint16_t v = static_cast<uint16_t>(x > 40 && y < 16 ? 50000 : 3000 + 150 * x + 97 * y);
      p.set(x, y, v, static_cast<uint16_t>(v + 500), static_cast<uint16_t>(v / 2));
    }
  std::vector<uint8_t> first;
  for (int form = 0; form < 3; ++form) {
    if (ForceKernelForm(static_cast<KernelForm>(form)) != static_cast<KernelForm>(form)) continue;
    GainMap map(p);
    Engine e;
    AdlFrameDesc s = p.desc(), d = map.desc();
    ASSERT_EQ(ADL_ImageDynamiclight(nullptr, &s, e.handle, &d), ADL_OK);
    for (int32_t y = 0; y < map.height; ++y)
      for (int32_t x = 0; x < map.width; ++x) {
        const uint8_t* g = map.at(x, y);
        ASSERT_TRUE(g[0] == g[1] && g[1] == g[2] && g[2] == g[3]) << x << "," << y;
        if (x == w) {
          ASSERT_EQ(std::memcmp(g, map.at(w - 1, y), 4), 0) << "extra column, row " << y;
        }
        if (y == h) {
          ASSERT_EQ(std::memcmp(g, map.at(x, h - 1), 4), 0) << "extra row, column " << x;
        }
      }
    EXPECT_GT(map.at(5, 40)[0], 32);
    EXPECT_GT(map.at(5, 40)[0], map.at(55, 5)[0]);
    if (first.empty())
      first = map.bytes;
    else
      EXPECT_EQ(map.bytes, first) << "form " << form;
  }
  ResetKernelForm();
}

// What the pass cannot make a gain map of is refused and left alone; a pass
// that does not apply leaves the neutral gain, 32, everywhere.
TEST(AdlRaw, RefusalsAndTheNeutralMap) {
  RawPicture p(16, 12);
  p.grey(30 * 256);
  Engine e;
  struct Case {
    const char* what;
    void (*change)(AdlFrameDesc& src, AdlFrameDesc& dst);
  };
  const Case cases[] = {
      {"same-size destination", [](AdlFrameDesc&, AdlFrameDesc& d) { --d.width, --d.height; }},
      {"destination not a gain map", [](AdlFrameDesc&, AdlFrameDesc& d) { d.format = ADL_FMT_BGR24; }},
      {"one row short", [](AdlFrameDesc&, AdlFrameDesc& d) { --d.height; }},
      {"destination pitch short", [](AdlFrameDesc&, AdlFrameDesc& d) { d.pitch[0] = 4 * d.width - 1; }},
      {"source pitch short", [](AdlFrameDesc& s, AdlFrameDesc&) { s.pitch[0] = 8 * s.width - 2; }},
      {"no destination pixels", [](AdlFrameDesc&, AdlFrameDesc& d) { d.pixels = nullptr; }},
      {"gain map as the source", [](AdlFrameDesc& s, AdlFrameDesc&) { s.format = ADL_FMT_GAIN_MAP; }},
      {"destination over the source", [](AdlFrameDesc& s, AdlFrameDesc& d) { d.pixels = s.pixels + 8; }},
  };
  for (const Case& c : cases) {
    GainMap map(p);
    const RawPicture before = p;
    AdlFrameDesc s = p.desc(), d = map.desc();
    c.change(s, d);
    EXPECT_EQ(ADL_ImageDynamiclight(nullptr, &s, e.handle, &d), ADL_ERR_ARGUMENT) << c.what;
    EXPECT_EQ(map.bytes, std::vector<uint8_t>(map.bytes.size(), 0x77)) << c.what;
    EXPECT_EQ(p.bytes, before.bytes) << c.what;
  }
  AdlFrameDesc s = p.desc();
  EXPECT_EQ(ADL_ImageDynamiclight(nullptr, &s, e.handle, nullptr), ADL_ERR_ARGUMENT) << "in place";

  struct Neutral {
    const char* what;
    int32_t w, h, strength;
  };
  for (const Neutral& c : {Neutral{"strength 0", 16, 12, 0}, Neutral{"three rows", 16, 3, 60}}) {
    RawPicture q(c.w, c.h);
    q.grey(30 * 256);
    GainMap map(q);
    e.strength(c.strength);
    AdlFrameDesc qs = q.desc(), d = map.desc();
    EXPECT_EQ(ADL_ImageDynamiclight(nullptr, &qs, e.handle, &d), ADL_NOT_APPLIED) << c.what;
    for (int32_t y = 0; y < map.height; ++y)
      for (int32_t x = 0; x < map.width; ++x)
        for (int b = 0; b < 4; ++b) ASSERT_EQ(map.at(x, y)[b], 32) << c.what << " at " << x << "," << y;
    EXPECT_EQ(map.bytes[4 * map.width], 0x77) << c.what;
  }
}

}  // namespace
