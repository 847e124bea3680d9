/*
 * Builds the full-screen play bar from its layout file inside the full-screen window's root and
 * forwards its buttons, check boxes and sliders to the main window through three static callbacks,
 * each with source 1. CreateWnd must succeed first: until it sets the panel, Find returns null,
 * the visibility queries answer false and the other methods do nothing. The callbacks also do
 * nothing until SetPointer gives them a main window.
 */
#include "PlayToolbar.h"

#include "FullScreenWnd.h"
#include "MainFrame.h"
#include "qel/QelCore.h"
#include "qel/QelElement.h"
#include "qel/QelLayout.h"
#include "qel/QelWideText.h"

namespace {

// Turns a callback's data pointer back into the toolbar; a null data pointer stays null, and every
// proc checks for it.
CPlayToolbar* Self(void* data) { return static_cast<CPlayToolbar*>(data); }

}  // namespace

CPlayToolbar::~CPlayToolbar() { ClearCallBacks(); }

int CPlayToolbar::CreateWnd(CFullScreenWnd* parent, const std::string& bundleContents) {
  if (!parent || !parent->Root()) return 0;
  const std::string layout = bundleContents + "/UI/playvanefull.aui";
  QelObject panel = QelCreateLayout(layout.c_str());
  if (!panel) return 0;
  m_pPanel = qel::Element::From(panel);
  m_strBundleContents = bundleContents;
  m_ownSize = m_pPanel->FrameSize();
  m_pPanel->PutInside(parent->Root(), nullptr);  // over the video
  Qel0Release(panel);
  m_pPanel->Show(false);
  // The bar starts hidden, without the select-image button, and with mute and loop unchecked.
  if (qel::Element* e = Find("butn_SelectImage")) e->Show(false);
  for (const char* name : {"chck_mute", "chck_Loop"})
    if (qel::Element* e = Find(name)) e->SetCheck(0);
  if (qel::Element* volume = Find("hscrl_Volume")) {
    volume->SetScrollRange(0, 101);
    volume->SetScrollPage(1);
    // Volume starts at 50 in a 0 .. 101 range with a page of 1.
    volume->SetScrollPos(50);
  }
  for (const char* name : {"butn_BackToBegin", "butn_Previous", "butn_Next", "butn_Stop", "butn_ShowNormalWindow"})
    RegisterCallBack(name, QEL_EV_CLICK, &ClickProc);
  for (const char* name : {"chck_Play", "chck_mute", "chck_Loop"})
    RegisterCallBack(name, CQelCallbackMap::kAllEvents, &CheckProc);
  for (const char* name : {"hscrl_Volume", "hscrl_PlayProgress"})
    RegisterCallBack(name, CQelCallbackMap::kAllEvents, &SliderProc);
  AttachCallBacks(panel);
  return 1;
}

qel::Element* CPlayToolbar::Find(const char* name) const {
  return m_pPanel ? m_pPanel->FindByName(name, true) : nullptr;
}

void CPlayToolbar::GetWindowCornerMask(CornerMaskTable& masks) const {
  for (auto& path : masks.path) path.clear();
  const std::string resources = m_strBundleContents + "/Resources/";
  const char* names[4] = {"MainWndLT.bmp", "MainWndRT.bmp", "MainWndRB.bmp", "MainWndLB.bmp"};
  // The names' order fills the slots left-top, right-top, right-bottom, left-bottom.
  for (int i = 0; i < 4; ++i) masks.path[size_t(i)] = QelFromUTF8(resources + names[i]);
}

void CPlayToolbar::SetBarSize(SIZE size) {
  if (!m_pPanel) return;
  m_pPanel->SetFrameSize(size);
  // The frame is resized on every call, but the shape is cut again only when the size changes;
  // since the last cut size starts at 0 x 0, a first call with 0 x 0 cuts no corners.
  if (size.cx == m_shapedSize.cx && size.cy == m_shapedSize.cy) return;  // the masks are read once a size
  m_shapedSize = size;
  CornerMaskTable masks;
  GetWindowCornerMask(masks);
  m_pPanel->SetShape(CornerWindowShape(masks, size.cx, size.cy));
}

void CPlayToolbar::ShowWindow(int cmd) {
  if (m_pPanel) m_pPanel->Show(cmd != 0);
}

bool CPlayToolbar::IsWindowVisible() const { return m_pPanel && m_pPanel->Visible(); }

bool CPlayToolbar::IsWindowEnabled() const { return m_pPanel && m_pPanel->Enabled(); }

int32_t CPlayToolbar::ClickProc(QelObject element, int32_t, QELLPARAM, void* data) {
  CPlayToolbar* self = Self(data);
  qel::Element* e = qel::Element::From(element);
  // With no main window or no element, the event is dropped; every proc returns 0.
  if (!self || !self->m_pMainFrame || !e) return 0;
  CMainFrame* main = self->m_pMainFrame;
  const std::string& name = e->Name();
  if (name == "butn_BackToBegin") main->BackToBeginButtonPushed();
  else if (name == "butn_Previous") main->PreviousButtonPushed();
  else if (name == "butn_Next") main->NextButtonPushed();
  else if (name == "butn_Stop") main->StopButtonPushed();
  else if (name == "butn_ShowNormalWindow") main->ShowNormalWindowMode();
  return 0;
}

int32_t CPlayToolbar::CheckProc(QelObject element, int32_t event, QELLPARAM, void* data) {
  CPlayToolbar* self = Self(data);
  qel::Element* e = qel::Element::From(element);
  // Only clicks toggle play, mute or loop.
  if (!self || !self->m_pMainFrame || !e || event != QEL_EV_CLICK) return 0;
  CMainFrame* main = self->m_pMainFrame;
  if (qel::NamesEqual(e->Name(), "chck_Play")) main->PlayButtonPushed(1);
  else if (e->Name() == "chck_mute") main->MuteButtonPushed(1);
  else if (e->Name() == "chck_Loop") main->LoopButtonPushed(1);
  return 0;
}

int32_t CPlayToolbar::SliderProc(QelObject element, int32_t event, QELLPARAM, void* data) {
  CPlayToolbar* self = Self(data);
  qel::Element* e = qel::Element::From(element);
  if (!self || !self->m_pMainFrame || !e) return 0;
  CMainFrame* main = self->m_pMainFrame;
  if (e->Name() == "hscrl_Volume") {
    // Volume forwards only change, begin and track events.
    if (event == QEL_EV_SLIDER_CHANGE || event == QEL_EV_SLIDER_BEGIN || event == QEL_EV_SLIDER_TRACK)
      main->VolumebarChanged(1);
  } else {
    // Every other registered slider is the progress bar, which forwards every event code so the
    // main window can tell them apart.
    main->PlayProgressbarChanged(event, 1);
  }
  return 0;
}
