#pragma once
// A scroll bar of the preview ("scrl_H", "scrl_V"): a trough the thickness
// of the bar with a rounded thumb, as GTK draws its scroll bars. The
// thumb is dragged, a press on the trough pages toward the pointer, and
// the wheel over the bar steps. Every change of the position reaches the
// bar's callback as event 1005 with the new position.
#include "qel/QelElement.h"

class CPreviewScrollBar : public qel::Element {
 public:
  static constexpr int32_t kThickness = 17;
  static constexpr int32_t kEventPosition = 1005;

  explicit CPreviewScrollBar(bool horizontal);
  bool Horizontal() const { return horizontal_; }
  // The whole extent, the part shown and the first pixel shown (0 ...
  // extent - page); nothing is fired.
  void SetInfo(int32_t extent, int32_t page, int32_t pos);
  // The thumb in window coordinates (empty when the bar is hidden).
  SRect32 Thumb();

  bool TakePointer(const qel::PointerInput& in) override;
  void PaintOver(cairo_t* cr) override;

 private:
  ~CPreviewScrollBar() override = default;
  int32_t Along(POINT p) const { return horizontal_ ? p.x : p.y; }
  void MoveTo(int32_t pos);

  bool horizontal_;
  bool dragging_ = false;
  int32_t grab_ = 0, grabPos_ = 0;  // where the thumb was taken, and the position then
};
