/*
 * Answers the cut-corner window procedure's messages and keeps each window's masks and shape on
 * the window as properties. Those properties point at a WindowOutline's own members, so the object
 * must outlive the window's use of them until Detach. Attach sets the properties, then computes
 * the shape. Update asks the window's own procedure for message 8 and repaints only when the shape
 * changed.
 */
#include "WindowOutline.h"

#include <algorithm>

#include "ORVPubTools.h"

intptr_t OutlineWindowDef(WindowRef window, int16_t message, intptr_t parameter, OutlineShape shape) {
  switch (message) {
    case 7:  // features
      if (parameter) *reinterpret_cast<uint32_t*>(parameter) = 0x40000016u;
      return 1;
    case 1:  // hit test: all content
      return 1;
    case 8: {  // region
      auto* request = reinterpret_cast<CornerRegionRequest*>(parameter);
      // Other codes, or a null request or region, answer 0 without touching anything.
      if (!request || !request->region || (request->regionCode != 32 && request->regionCode != 33)) return 0;
      CQelWindow* w = CQelWindow::FetchQelWindow(window);
      if (!w) return 0;
      SRect32 b;
      w->GetWindowRect(&b);
      // A window rect of {100, 50, 900, 650} gives 800 x 600, and the shape is built at that size
      // from the origin.
      const int32_t width = b.right - b.left, height = b.bottom - b.top;
      *request->region = shape ? shape(w, width, height) : SubtractRects(SRect32{0, 0, width, height}, {});
      return 0;
    }
    default:
      return 0;
  }
}

const CornerMaskTable* OutlineMasks(CQelWindow* window) {
  return window ? static_cast<const CornerMaskTable*>(window->GetProperty(kCornerPropCreator, kCornerPropTag))
                : nullptr;
}

void WindowOutline::UseTopCornerMasks() {
  // Every slot is cleared first, so only the two top paths set below are non-empty.
  for (auto& p : masks_.path) p.clear();
  masks_.path[0] = CORVPubTools::GetBundleResourcePathWithName(nullptr, u"MainWndLT.bmp").c_str();
  masks_.path[1] = CORVPubTools::GetBundleResourcePathWithName(nullptr, u"MainWndRT.bmp").c_str();
}

void WindowOutline::Attach(CQelWindow* window) {
  if (!window || !window->IsCreated()) return;
  window->SetProperty(kCornerPropCreator, kCornerPropTag, &masks_);
  window->SetProperty(kCornerPropCreator, kShapePropTag, &shape_);
  Update(window);
}

bool WindowOutline::Update(CQelWindow* window, bool square) {
  if (!window || !window->IsCreated()) return false;
  std::vector<SRect32> shape;
  if (!square) {
    auto def = reinterpret_cast<intptr_t (*)(int16_t, WindowRef, int16_t, intptr_t)>(window->CreateStruct().windowDef);
    CornerRegionRequest request{32, &shape};
    // A null procedure leaves `shape` empty, as `square` does.
    if (def) def(0, window->GetWindowRef(), 8, reinterpret_cast<intptr_t>(&request));
  }
  auto same = [](const SRect32& a, const SRect32& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  };
  // An equal shape answers false and skips the repaint.
  if (std::equal(shape.begin(), shape.end(), shape_.begin(), shape_.end(), same)) return false;
  // The member changes in place, so the property pointer set by Attach stays valid and the repaint
  // reads the new shape.
  shape_ = std::move(shape);
  window->Invalidate();
  return true;
}

void WindowOutline::Detach(CQelWindow* window) {
  if (!window || !window->IsCreated()) return;
  window->SetProperty(kCornerPropCreator, kCornerPropTag, nullptr);
  window->SetProperty(kCornerPropCreator, kShapePropTag, nullptr);
}
