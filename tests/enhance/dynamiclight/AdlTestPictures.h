#pragma once
// Helpers of the dynamic-light tests: one-plane records, a pass at a chosen
// strength, and the gain a uniform picture takes.
#include <cstdint>
#include <vector>

#include "AdlScene.h"
#include "AdlTables.h"
#include "DynamicLight.h"
#include "MMem.h"

inline AdlFrameDesc OnePlane(int32_t width, int32_t height, int32_t format, int32_t pitch, uint8_t* pixels) {
  AdlFrameDesc d;
  d.width = width;
  d.height = height;
  d.format = format;
  d.pitch[0] = pitch;
  d.pixels = pixels;
  return d;
}

// The video pass without its stretch, at an enhancement strength; the image
// pass reads the parameters the last video pass left in the handle.
inline int32_t VideoPassAtStrength(AdlEngine* handle, AdlFrameDesc* frame, int32_t strength) {
  int32_t params[ADL_PARAM_COUNT];
  ADL_GetVideoDefaultParam(params);
  params[0] = strength;
  params[ADL_PARAM_STRETCH] = 0;
  return ADL_VideoDynamiclight(nullptr, handle, frame, nullptr, params);
}

// The gain a uniform picture takes: its luma is its own illumination, so
// every pixel gets the gain of index (K - l) >> 1 (K from the scene's log
// mean, l the log of the luma the kernel reads), in 1/256.
inline int32_t UniformGain(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch, int32_t format,
                           int32_t luma) {
  AdlSceneRecord scene;
  const double value = adl::GetSceneLuminance(nullptr, pixels, width, height, pitch, format, &scene);
  MMemFree(nullptr, scene.curve);
  std::vector<int16_t> table(65536);
  int16_t* centre = table.data() + 32768;
  adl::GetRetinexGainLUT(centre, 65536, value);
  const int16_t* log = adl::LogTable();
  const int32_t k = scene.logMean + ((log[97] - scene.logMean + 1024) >> 1);
  return centre[(k - log[luma]) >> 1];
}
