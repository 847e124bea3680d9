// The main window's full screen: the full-screen window and its play
// toolbar, the toolbar sliding out of sight while the pointer rests, the
// toolbar's twins kept in step with the window's controls.
#include <algorithm>

#include "FullScreenWnd.h"
#include "MainFrame.h"
#include "PlayToolbar.h"
#include "qel/QelElement.h"
#include "qel/QelBackend.h"
#include "qel/QelVideo.h"
#include "qel/QelWindow.h"

namespace {

// Switches the main frame between its normal window and a full-screen window by moving the
// playback view element between the play area and the full-screen root. In full screen, a play
// toolbar sits at the screen's bottom left. Pointer moves show it and restart an idle timer. Each
// idle tick starts a slide timer unless the pointer is over the bar, and the slide pushes the
// bar's top margin down until the bar is off screen, then hides the pointer. SyncToolbar copies
// the window's controls onto the toolbar's same-named twins, and TakeFromTwin copies a check or
// scroll position back when an action came from the toolbar.
constexpr uint32_t kToolbarIdleMs = 3000;
constexpr uint32_t kSlideStepMs = 80;
constexpr int32_t kSlidePixels = 8;

}  // namespace

SRect32 CMainFrame::FullScreenBounds() {
  // The screen of the player's window, as the full-screen window covers it.
  return qel::CurrentBackend().ScreenBounds();
}

void CMainFrame::ShowFullScreenMode() {
  if (m_FileList.empty() || !m_FullScreenWnd.IsCreated() || m_bFullScreen) return;
  m_bFullScreen = 1;
  const SRect32 screen = FullScreenBounds();
  m_FullScreenWnd.MoveWindow(&screen);
  if (qel::Element* view = m_PlayWnd.GetSafeHwnd()) {
    qel::Element* root = m_FullScreenWnd.Root();
    view->PutInside(root, root->Children().empty() ? nullptr : root->Children().front());
  }
  m_FullScreenWnd.ShowWindow(5);
  ShowFullScreenToolbar();
  SetTimer(kTimerHideToolbar, kToolbarIdleMs, kToolbarIdleMs);
  // The main window hides only after the full-screen window and its toolbar are shown.
  ShowWindow(0);
}

void CMainFrame::ShowFullScreenToolbar() {
  if (!m_FullScreenWnd.IsCreated() || !m_FullScreenWnd.IsWindowVisible()) return;
  qel::Element* bar = m_PlayToolbar.Panel();
  if (!bar) return;
  const SRect32 screen = FullScreenBounds();
  const int32_t width = screen.right - screen.left, height = screen.bottom - screen.top;
  // Its own size (no wider than the screen) at the screen's bottom left.
  const SIZE own = m_PlayToolbar.OwnSize();
  const SIZE size{std::min(own.cx, width), own.cy};
  m_PlayToolbar.SetBarSize(size);
  // For a 1920x1080 screen and a 2000x60 toolbar, the size becomes 1920x60 and the top margin
  // 1020, so the bar's bottom meets the screen's bottom; the slide later grows this margin.
  bar->SetMargin(SRect32{0, height - size.cy, 0, 0});
  m_PlayToolbar.ShowWindow(5);
}

void CMainFrame::ShowNormalWindowMode() {
  KillTimer(kTimerHideToolbar);
  KillTimer(kTimerToolbarSlide);
  ShowCursor(true);
  if (!m_pPlayArea) return;
  m_bFullScreen = 0;
  if (qel::Element* view = m_PlayWnd.GetSafeHwnd())
    view->PutInside(m_pPlayArea, m_pPlayArea->Children().empty() ? nullptr : m_pPlayArea->Children().front());
  m_FullScreenWnd.ShowWindow(0);
  SRect32 none{0, 0, 0, 0};
  m_FullScreenWnd.MoveWindow(&none);
  m_PlayToolbar.ShowWindow(0);
  ShowWindow(5);
}

void CMainFrame::PlayWindowDBClicked() {
  if (m_FullScreenWnd.IsCreated() && m_FullScreenWnd.IsWindowVisible()) ShowNormalWindowMode();
  else ShowFullScreenMode();
}

void CMainFrame::OnMouseAction() {
  if (!m_FullScreenWnd.IsCreated() || !m_FullScreenWnd.IsWindowVisible()) return;
  // A slide under way stops, and ShowFullScreenToolbar below resets the margin, undoing any part
  // already slid.
  KillTimer(kTimerToolbarSlide);
  ShowCursor(true);
  ShowFullScreenToolbar();
  SetTimer(kTimerHideToolbar, kToolbarIdleMs, kToolbarIdleMs);  // a running one keeps its time
}

void CMainFrame::OnFullScreenHideToolbarTimer() {
  if (!m_FullScreenWnd.IsWindowVisible() || !m_PlayToolbar.IsWindowEnabled() || !m_PlayToolbar.Panel()) return;
  POINT at{0, 0};
  QelGetCursorPos(&at);
  SRect32 w;
  m_FullScreenWnd.GetWindowRect(&w);
  const SRect32 bar = m_PlayToolbar.Panel()->Bounds();
  // The pointer is made relative to the full-screen window's origin before it is compared with the
  // bar's bounds, using right and bottom as exclusive edges.
  const POINT inside{at.x - w.left, at.y - w.top};
  const bool over = inside.x >= bar.left && inside.x < bar.right && inside.y >= bar.top && inside.y < bar.bottom;
  // A pointer resting on the bar keeps it shown; the idle timer fires again after kToolbarIdleMs
  // and checks once more.
  if (!over) SetTimer(kTimerToolbarSlide, kSlideStepMs, kSlideStepMs);
}

void CMainFrame::OnHideToolbarEffectTimer() {
  qel::Element* bar = m_PlayToolbar.Panel();
  if (!bar) return;
  SRect32 m = bar->Margin();
  m.top += kSlidePixels;
  bar->SetMargin(m);
  const SRect32 screen = FullScreenBounds();
  // With a height of 1080 and a margin starting at 1020, eight steps of 8 pixels reach 1084, so
  // the slide ends after about 640 ms.
  if (m.top > screen.bottom - screen.top) {
    KillTimer(kTimerToolbarSlide);
    if (m_bFullScreen && m_bCursorShown) ShowCursor(false);
  }
}

void CMainFrame::ShowCursor(bool show) {
  // The pointer is changed only on a real switch, so repeated calls with the same value do
  // nothing.
  if (show == (m_bCursorShown != 0)) return;
  m_bCursorShown = show ? 1 : 0;
  m_FullScreenWnd.ShowPointer(show);
}

void CMainFrame::SyncToolbar() {
  if (!m_PlayToolbar.Panel()) return;
  // Each twin gets the enabled state, check and tips. It then gets the scroll range, page and
  // position, the text, or the image path, depending on the control's class.
  auto twin = [&](qel::Element* mine, const char* name) {
    qel::Element* other = m_PlayToolbar.Find(name);
    if (!mine || !other) return;
    other->Enable(mine->Enabled());
    other->SetCheck(mine->Check());
    other->SetTips(mine->Tips());
    if (mine->ClassName() == "scrl") {
      other->SetScrollRange(mine->Scroll().min, mine->Scroll().max);
      other->SetScrollPage(mine->Scroll().page);
      other->SetScrollPos(mine->Scroll().pos);
    } else if (mine->ClassName() == "text") {
      other->SetText(mine->Text());
    } else if (!mine->ImagePath().empty()) {
      other->SetImagePath(mine->ImagePath());
    }
  };
  twin(m_pPlay, "chck_Play");
  twin(m_pMute, "chck_mute");
  twin(m_pLoop, "chck_Loop");
  twin(m_pVolume, "hscrl_Volume");
  twin(m_pPlayProgress, "hscrl_PlayProgress");
  twin(m_pCurrentTime, "view_CurrentTime");
  twin(m_pTotalTime, "view_TotalTime");
  twin(m_pBackToBegin, "butn_BackToBegin");
  twin(m_pPrevious, "butn_Previous");
  twin(m_pNext, "butn_Next");
  twin(m_pStop, "butn_Stop");
  // The file name has no control on the window to copy from, so it is set directly.
  if (qel::Element* name = m_PlayToolbar.Find("view_FileName")) name->SetText(GetFileName());
}

void CMainFrame::TakeFromTwin(int source, qel::Element* mine, const char* name) {
  // A zero source means the action came from the window's own control, so nothing is taken from
  // the toolbar.
  qel::Element* other = source ? m_PlayToolbar.Find(name) : nullptr;
  if (!mine || !other) return;
  mine->SetCheck(other->Check());
  if (other->ClassName() == "scrl") mine->SetScrollPos(other->Scroll().pos);
}
