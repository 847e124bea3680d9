/*
 * Looks theme colours up by name, composites one colour over another, compares the contrast of two
 * colours, and holds the body text size in pixels in an atomic so any thread can read it.
 */
#include "qel/QelTheme.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>

namespace qel {

std::optional<uint32_t> ThemeColour(std::string_view name) {
  struct Named {
    std::string_view name;
    uint32_t Theme::*colour;
  };
  static constexpr Named kNames[] = {
      {"window", &Theme::window},       {"headerbar", &Theme::headerbar}, {"foreground", &Theme::foreground},
      {"dimmed", &Theme::dimmed},       {"accent", &Theme::accent},       {"on-accent", &Theme::onAccent},
      {"link", &Theme::link},           {"card", &Theme::card},           {"card-border", &Theme::cardBorder},
      {"popup", &Theme::popup},         {"popup-border", &Theme::popupBorder}, {"hover", &Theme::hover},
      {"destructive", &Theme::destructive},
  };
  for (const Named& n : kNames) {
    if (n.name == name) return kTheme.*n.colour;
  }
  return std::nullopt;
}

// The top colour's alpha blends it onto bottom, whose own alpha is ignored, and the result is
// always opaque: 0x80ffffff over 0xff000000 gives a = 128/255, each channel lround(128.0) = 128,
// so 0xff808080.
uint32_t Over(uint32_t top, uint32_t bottom) {
  const double a = ((top >> 24) & 0xff) / 255.0;
  uint32_t out = 0xff000000u;
  for (int shift : {16, 8, 0}) {
    const double t = (top >> shift) & 0xff, b = (bottom >> shift) & 0xff;
    out |= uint32_t(std::lround(t * a + b * (1 - a))) << shift;
  }
  return out;
}

namespace {

double Luminance(uint32_t argb) {
  double sum = 0;
  const double weights[] = {0.2126, 0.7152, 0.0722};
  const int shifts[] = {16, 8, 0};
  for (int i = 0; i < 3; ++i) {
    const double c = ((argb >> shifts[i]) & 0xff) / 255.0;
    // Each sRGB channel is linearised before weighting, as in relative luminance.
    sum += weights[i] * (c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
  }
  return sum;
}

std::atomic<double> g_body_px{0.0};

}  // namespace

double ContrastRatio(uint32_t a, uint32_t b) {
  const double la = Luminance(a), lb = Luminance(b);
  // Runs from 1 to 21 whatever the order: white against black gives 1.05 / 0.05 = 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

double BodyTextPixelsFor(double points, double scaling) {
  // Points at 96 pixels to the inch; a size no desktop would give is not one.
  if (!(points >= 6 && points <= 72)) points = 11;
  if (!(scaling >= 0.5 && scaling <= 3)) scaling = 1;
  return points * scaling * 96.0 / 72.0;
}

double BodyTextPixels() {
  const double px = g_body_px.load(std::memory_order_relaxed);
  // Until SetBodyTextPixels stores a positive size, this is the default of 11 points unscaled.
  return px > 0 ? px : BodyTextPixelsFor(11, 1);
}

void SetBodyTextPixels(double px) {
  if (px > 0) g_body_px.store(px, std::memory_order_relaxed);
}

}  // namespace qel
