#pragma once
// The one outline of the suite's windows with cut top corners (the main
// window, the message box, the warning dialogs and the dialogs of the
// program and of the plug-ins). Each kind keeps its own window definition
// procedure, as their callers name them, and each answers through
// OutlineWindowDef; WindowOutline keeps a window's masks and shape on the
// window, where the backend and the procedures read them.
#include <cstdint>
#include <vector>

#include "CornerRegion.h"
#include "qel/QelWindow.h"

// The shape of `window` at width x height (window coordinates).
using OutlineShape = std::vector<SRect32> (*)(CQelWindow* window, int32_t width, int32_t height);

// A window definition procedure's answers: message 7 (features) stores
// 0x40000016 into *(uint32_t*)parameter and answers 1; 1 (hit test)
// answers 1 (content); 8 (region) with a CornerRegionRequest* for codes 32
// and 33 fills the region with `shape` at the window's size and answers 0;
// everything else answers 0.
intptr_t OutlineWindowDef(WindowRef window, int16_t message, intptr_t parameter, OutlineShape shape);

// The masks a window's 'QELA'/'CORW' property holds; null without one.
const CornerMaskTable* OutlineMasks(CQelWindow* window);

class WindowOutline {
 public:
  WindowOutline() = default;
  WindowOutline(const WindowOutline&) = delete;
  WindowOutline& operator=(const WindowOutline&) = delete;

  // The two top corners' masks of the main bundle's resources
  // ("MainWndLT.bmp", "MainWndRT.bmp"); the bottom ones stay square.
  void UseTopCornerMasks();
  CornerMaskTable& Masks() { return masks_; }
  const CornerMaskTable& Masks() const { return masks_; }
  const std::vector<SRect32>& Shape() const { return shape_; }

  // Hangs the masks and the shape on the window and computes the shape.
  void Attach(CQelWindow* window);
  // The shape for the window's size, from the window's own definition
  // procedure (none: the whole rectangle); `square` drops it (a maximised
  // window meets the screen's edges). True when it changed; the window is
  // repainted, which hands the backend the new shape.
  bool Update(CQelWindow* window, bool square = false);
  // Takes them off the window again.
  void Detach(CQelWindow* window);

 private:
  CornerMaskTable masks_;
  std::vector<SRect32> shape_;
};
