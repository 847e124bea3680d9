/*
 * Runs the full-screen picture window. It loads its layout, finds the image control and preview
 * panels by name, and routes size, key, wheel and thumbnail-read messages to handlers before the
 * base window sees them. It shares state with the toolbar: keys bring the toolbar back and restart
 * a timer, the wheel works only while the toolbar is enabled, and close requests ask the main
 * frame to leave full screen. A cursor balance in m_nShowCursorCount decides whether the picture
 * area shows a pointer.
 */
#include "FullScreenWnd.h"

#include "App.h"
#include "FullScreenToolbar.h"
#include "GlobalFun.h"
#include "MainFrame.h"
#include "ThumbPool.h"
#include "qel/QelMessage.h"

namespace {

constexpr uint32_t kMsgMouseWheel = 522;
constexpr uint32_t kTimerId = 3000;
// After this long without a key, the toolbar may hide (prepared, inert).
constexpr uint32_t kToolbarTimeoutMs = 3000;

}  // namespace

CFullScreenWnd::CFullScreenWnd() { m_bSupportRotateEffect = true; }

CFullScreenWnd::~CFullScreenWnd() { KillSLWTimer(); }

bool CFullScreenWnd::Create(WindowRef parent, const std::string& bundleContents, CFullScreenToolbar* toolbar) {
  m_pFullScreenToolbar = toolbar;
  std::string layout = bundleContents + "/UI/fullscreen.aui";
  // If window creation fails, the method returns false with the toolbar pointer already stored.
  if (!CQelWindow::Create(layout.c_str(), nullptr, parent)) return false;
  // m_objImgcFix is filled by DidCreate during CQelWindow::Create, so it can be used only after
  // that call.
  if (m_objImgcFix) m_objImgcFix->SetTrans(1);
  return true;
}

int32_t CFullScreenWnd::PreCreateWind(QelCreateStruct* cs) {
  CQelWindow::PreCreateWind(cs);
  if (cs) cs->windowClass = 4;
  return QEL_S_OK;
}

int32_t CFullScreenWnd::DidCreate() {
  CQelWindow::DidCreate();
  m_hWnd = m_hMsgBoxParent = GetWindowRef();
  m_pPanel = static_cast<PubQelmar::QelPanel*>(GetRootPanel());
  if (m_pPanel) {
    auto find = [&](const char* name) { return GetElementByName(name, 1); };
    m_objImgcFix = static_cast<PubImage::QelImgControl*>(find("Imgc_View"));
    m_pImagePreviewArea = static_cast<PubQelmar::QelPanel*>(find("hcata_Image"));
    m_pNoPreviewCata = static_cast<PubQelmar::QelPanel*>(find("hcata_NoPreview"));
    m_pNoPreviewView = static_cast<PubQelmar::QelPanel*>(find("view_NoPre"));
    m_pLoadingCata = static_cast<PubQelmar::QelPanel*>(find("view_Loading"));
  }
  if (m_objImgcFix) {
    m_objImgcFix->SetNotify(&CFullScreenWnd::ImgView_Change, 0);
    PrepareTools();
    m_objImgcFix->SetCurTool(513);
    CGlobalFun::SetImageCtrlBackground(m_objImgcFix);
  }
  return QEL_S_OK;
}

intptr_t CFullScreenWnd::ProcessMessage(uint32_t msg, QELWPARAM wp, QELLPARAM lp, bool& handled) {
  switch (msg) {
    case QEL_WM_SIZE:
      OnSize(lp);
      break;
    case QEL_WM_KEYDOWN:
    case QEL_WM_SYSKEYDOWN:
      // Only a key that OnKeyDown reports as used marks the message handled.
      if (OnKeyDown(static_cast<uint32_t>(wp), lp)) handled = true;
      break;
    case QEL_WM_KEYUP:
      OnKeyUp(static_cast<uint32_t>(wp), lp);
      break;
    case kMsgMouseWheel:
      OnMouseWheel(static_cast<uint32_t>(wp), lp);
      break;
    case WM_FINISH_READ_THUMB:
      OnFinishReadThumb(1, lp);
      break;
    case WM_FINISH_READ_ORGIMG:
      OnFinishReadOrgImg(lp);
      break;
    default:
      break;
  }
  // Every message still reaches the base class after this window's own handlers.
  return CQelWindow::ProcessMessage(msg, wp, lp, handled);
}

void CFullScreenWnd::OnSize(QELLPARAM) {
  // The whole window is the picture's panel.
  SRect32 b = Bounds();
  // Example: bounds of 0,0,1920,1080 give the root panel a 1920x1080 frame.
  SIZE size{b.right - b.left, b.bottom - b.top};
  if (m_pPanel) m_pPanel->_QelSize()->SetFrameSize(&size);
  PublishPreviewAreaSize();
}

void CFullScreenWnd::UpdateBtnState() {
  if (m_pFullScreenToolbar) m_pFullScreenToolbar->UpdateBtnState();
  CBaseWnd::UpdateBtnState();
}

void CFullScreenWnd::SetToolbarSemitransparent(int bSemi) {
  if (m_pFullScreenToolbar) m_pFullScreenToolbar->SetToolbarSemitransparent(bSemi);
}

bool CFullScreenWnd::OnKeyDown(uint32_t wParam, intptr_t lParam) {
  // A close key ends the program through the main frame, while Escape first shows the cursor and
  // only leaves full screen.
  if (CGlobalFun::IsCloseKey(wParam)) {
    if (CMainFrame* main = g_pApp->GetMainFrame()) main->CloseProc();
    return true;
  }
  if (wParam == QEL_KEY_ESCAPE) {
    SLWShowCur(1);
    if (CMainFrame* main = g_pApp->GetMainFrame()) main->HideFullscreen();
    return true;
  }
  // Any other key brings back a hidden toolbar before the base handler acts on it.
  ShowToolbarAndResetTimer();
  return CBaseWnd::OnKeyDown(wParam, lParam);
}

void CFullScreenWnd::OnKeyUp(uint32_t wParam, intptr_t lParam) { CBaseWnd::OnKeyUp(wParam, lParam); }

void CFullScreenWnd::OnMouseWheel(uint32_t wParam, intptr_t lParam) {
  if (m_pFullScreenToolbar && m_pFullScreenToolbar->IsWindowEnabled()) CBaseWnd::OnMouseWheel(wParam, lParam);
}

void CFullScreenWnd::ShowToolbarAndResetTimer() {
  // Nothing happens while the toolbar is already visible, so repeated keys do not restart the
  // timer.
  if (!IsWindowVisible() || !m_pFullScreenToolbar || m_pFullScreenToolbar->IsWindowVisible()) return;
  KillSLWTimer();
  m_pFullScreenToolbar->ShowWindow(5);
  SetSLWTimer();
  SLWShowCur(1);
}

void CFullScreenWnd::SLWShowCur(int bShow) {
  if (bShow) {
    // Example: from -1, a show goes to 0 and another show stays at 0; from 0, a hide goes to -1
    // and a second hide stays at -1.
    if (m_nShowCursorCount < 0) ++m_nShowCursorCount;
  } else if (m_nShowCursorCount >= 0) {
    --m_nShowCursorCount;
  }
  // The picture area shows no pointer while the balance is negative.
  if (m_objImgcFix) m_objImgcFix->SetCursorID(m_nShowCursorCount < 0 ? -1 : 0, nullptr);
}

void CFullScreenWnd::SetSLWTimer() {
  // m_bTimerSet records success, so KillSLWTimer only kills a timer that exists.
  m_bTimerSet = SetTimer(kTimerId, kToolbarTimeoutMs, kToolbarTimeoutMs) != 0;
}

void CFullScreenWnd::KillSLWTimer() {
  if (m_bTimerSet) KillTimer(kTimerId);
  m_bTimerSet = false;
}

int32_t CFullScreenWnd::ImgView_Change(QelObject control, int32_t code, QELLPARAM param, void* data) {
  return CMainFrame::ImgView_Change(control, code, param, data);
}

int32_t CFullScreenWnd::AskForClose() {
  // Every close request sets the abort flag and leaves full screen; only a close prepared by
  // SetCanClose returns 1.
  CThumbPool::m_bAbortReadThumb = true;
  if (CMainFrame* main = g_pApp->GetMainFrame()) main->HideFullscreen();
  // A close that does not come from the toolbar's close button only leaves full screen.
  return m_bCanClose ? 1 : 0;
}
