// The frame of the plug-ins' dialogs: rounded top corners cut by the masks
// "MainWndLT.bmp" and "MainWndRT.bmp" of the main bundle's resources.
#include "DlgWarning.h"
#include "WindowOutline.h"

namespace DlgWarningDef {

intptr_t myWindowDef(int16_t, WindowRef window, int16_t message, intptr_t parameter) {
  // The top masks' black part is the window's; the bottom slots' black part
  // is cut.
  return OutlineWindowDef(window, message, parameter, [](CQelWindow* w, int32_t width, int32_t height) {
    const CornerMaskTable* masks = OutlineMasks(w);
    return masks ? CornerWindowShape(*masks, width, height, CornerMaskSense::kBlackIsWindow,
                                     CornerMaskSense::kBlackIsCut)
                 : SubtractRects(SRect32{0, 0, width, height}, {});
  });
}

}  // namespace DlgWarningDef
