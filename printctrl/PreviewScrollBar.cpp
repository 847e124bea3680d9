/*
 * Draws and drives one of the preview's scroll bars over the element's own scroll state. The owner
 * feeds sizes through SetInfo, which fires nothing. Thumb turns that state into the pixel
 * rectangle that both TakePointer's hit tests and PaintOver use. Pointer input changes the
 * position only through MoveTo. During a drag, grab_ and grabPos_ hold the press point and the
 * position at the press.
 */
#include "PreviewScrollBar.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "qel/QelCore.h"
#include "qel/QelPaint.h"

namespace {

constexpr int32_t kMinThumb = 24;
constexpr double kSlider = 8;  // the thumb's thickness inside the bar

void Pill(cairo_t* cr, double x, double y, double w, double h) {
  qel::RoundedRectPath(cr, x, y, w, h, std::min(w, h) / 2);
}

}  // namespace

CPreviewScrollBar::CPreviewScrollBar(bool horizontal)
    : qel::Element(QelFourCC("cata"), horizontal ? "scrl_H" : "scrl_V"), horizontal_(horizontal) {
  SetBackground(0xff242428u);
  SetScrollStep(48);
  Show(false);
}

void CPreviewScrollBar::SetInfo(int32_t extent, int32_t page, int32_t pos) {
  const qel::ScrollState& s = Scroll();
  // Returns early when nothing changed, so repeated layout passes leave the scroll state
  // untouched.
  if (s.max == std::max(extent - 1, 0) && s.page == page && s.pos == pos) return;
  // Positions run from 0 to extent - page: the range's last unit is extent - 1.
  SetScrollRange(0, std::max(extent - 1, 0));
  SetScrollPage(page);
  SetScrollPos(pos);
}

SRect32 CPreviewScrollBar::Thumb() {
  const SRect32 b = Bounds();
  const qel::ScrollState& s = Scroll();
  const int32_t track = horizontal_ ? b.right - b.left : b.bottom - b.top;
  const int64_t extent = int64_t(s.max) + 1;
  if (!EffectivelyVisible() || track < 1 || extent < 1) return SRect32{0, 0, 0, 0};
  // The thumb's length is the page's share of the track, at least kMinThumb: track 400, extent
  // 2000 and page 500 give 100 pixels.
  int32_t len = int32_t(std::clamp<int64_t>(int64_t(track) * s.page / extent, kMinThumb, track));
  const int64_t room = extent - s.page;
  // The free track is spread over the positions 0 to room: with room 1500 and pos 750, the thumb
  // starts 300 * 750 / 1500 = 150 pixels in.
  const int32_t at = room > 0 ? int32_t(int64_t(track - len) * s.pos / room) : 0;
  return horizontal_ ? SRect32{b.left + at, b.top, b.left + at + len, b.bottom}
                     : SRect32{b.left, b.top + at, b.right, b.top + at + len};
}

void CPreviewScrollBar::MoveTo(int32_t pos) {
  const int32_t was = Scroll().pos;
  SetScrollPos(pos);
  // Fires only when the position read back differs, so a move that leaves it as it was sends no
  // event.
  if (Scroll().pos != was) Fire(kEventPosition, Scroll().pos);
}

bool CPreviewScrollBar::TakePointer(const qel::PointerInput& in) {
  const qel::ScrollState& s = Scroll();
  const SRect32 b = Bounds(), t = Thumb();
  const int32_t track = horizontal_ ? b.right - b.left : b.bottom - b.top;
  const int32_t thumb = horizontal_ ? t.right - t.left : t.bottom - t.top;
  const int64_t room = int64_t(s.max) + 1 - s.page;
  switch (in.kind) {
    case qel::PointerInput::kWheel:
      if (in.wheel == 0.0) return false;
      MoveTo(s.pos + int32_t(std::lround(in.wheel * s.step)));
      return true;
    case qel::PointerInput::kDown:
    case qel::PointerInput::kDouble:
      // Other buttons are consumed but do nothing.
      if (in.button != 1) return true;
      if (Along(in.at) >= (horizontal_ ? t.left : t.top) && Along(in.at) < (horizontal_ ? t.right : t.bottom)) {
        dragging_ = true;
        grab_ = Along(in.at);
        grabPos_ = s.pos;
      } else {
        // A page toward the pointer, as GTK's trough does with the primary button.
        MoveTo(s.pos + (Along(in.at) < (horizontal_ ? t.left : t.top) ? -s.page : s.page));
      }
      return true;
    case qel::PointerInput::kMove:
      if (dragging_ && track > thumb && room > 0) {
        // Pixels dragged are scaled from the free track to the position range: with track 400,
        // thumb 100 and room 1500, 30 pixels move the position by 150.
        MoveTo(grabPos_ + int32_t(int64_t(Along(in.at) - grab_) * room / (track - thumb)));
      }
      return true;
    case qel::PointerInput::kUp:
    case qel::PointerInput::kCancel:
      dragging_ = false;
      return true;
  }
  return false;
}

void CPreviewScrollBar::PaintOver(cairo_t* cr) {
  const SRect32 b = Bounds();
  if (b.right <= b.left || b.bottom <= b.top) return;
  cairo_save(cr);
  // A hairline between the bar and what it scrolls.
  cairo_set_source_rgba(cr, 1, 1, 1, 0.08);
  if (horizontal_) cairo_rectangle(cr, b.left, b.top, b.right - b.left, 1);
  else cairo_rectangle(cr, b.left, b.top, 1, b.bottom - b.top);
  cairo_fill(cr);
  const SRect32 t = Thumb();
  if (t.right > t.left) {
    cairo_set_source_rgba(cr, 1, 1, 1, dragging_ ? 0.62 : 0.42);
    // The pill is inset 3 pixels at each end of the thumb and centred across the bar, (17 - 8) / 2
    // = 4.5 pixels from its edge.
    if (horizontal_) Pill(cr, t.left + 3, t.top + (kThickness - kSlider) / 2, t.right - t.left - 6, kSlider);
    else Pill(cr, t.left + (kThickness - kSlider) / 2, t.top + 3, kSlider, t.bottom - t.top - 6);
    cairo_fill(cr);
  }
  cairo_restore(cr);
}
