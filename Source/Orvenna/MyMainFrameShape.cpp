// The main window's frame: its own window definition cuts the two top
// corners by the corner masks "MainWndLT.bmp" and "MainWndRT.bmp" (black is
// the window's part, so what the mask leaves white is cut away), and the
// shape follows every change of size. The masks' paths are also kept as the
// window's 'QELA'/'CORW' property, as the dialogs' window definition reads.
#include <algorithm>

#include "MainFuncs.h"
#include "MyMainFrame.h"
#include "qel/QelElement.h"
#include "qel/QelWideText.h"

namespace MainFrameDef {

namespace {

// The definition loads the two pictures itself, from the bundle.
CornerMaskTable MainWindowMasks() {
  WCHAR paths[2][kCornerPathUnits] = {};
  GetCornerPath(paths);
  CornerMaskTable table;
  table.path[0] = paths[0];
  table.path[1] = paths[1];
  return table;
}

}  // namespace

intptr_t myWindowDef(int16_t, WindowRef window, int16_t message, intptr_t parameter) {
  return OutlineWindowDef(window, message, parameter, [](CQelWindow*, int32_t width, int32_t height) {
    return CornerWindowShape(MainWindowMasks(), width, height, CornerMaskSense::kBlackIsWindow);
  });
}

}  // namespace MainFrameDef

int32_t CMyMainFrame::PreCreateWind(QelCreateStruct* cs) {
  CQelMainWind::PreCreateWind(cs);
  // The main window stays a document window (a class below 5 would count
  // as a modal window in front); only its frame is its own.
  if (cs) cs->windowDef = reinterpret_cast<void*>(&MainFrameDef::myWindowDef);
  return QEL_S_OK;
}

void CMyMainFrame::AttachCornerPaths() {
  m_outline.Masks() = MainFrameDef::MainWindowMasks();
  m_outline.Attach(this);
  UpdateShape();
}

void CMyMainFrame::DetachCornerPaths() { m_outline.Detach(this); }

// A maximised window meets the screen's edges: its corners stay square.
void CMyMainFrame::UpdateShape() { m_outline.Update(this, IsMaximized()); }

void CMyMainFrame::ShowMaximizeState() {
  qel::Element* button = qel::Element::From(GetElementByName("butn_maximize_mac"));
  if (!button) return;
  const bool maximized = IsMaximized();
  button->SetImagePath(maximized ? "theme:window-restore-symbolic" : "theme:window-maximize-symbolic");
  button->SetTips(maximized ? u"Restore" : u"Maximize");
}
