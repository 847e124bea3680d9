// The main window's controls, messages, keys, button states, the fitting of
// the picture's frame, a command line or files dropped that arrive, and full
// screen.
#include <algorithm>
#include <cstring>

#include "App.h"
#include "CmdLineProcessor.h"
#include "GlobalFun.h"
#include "MainFrame.h"
#include "ThumbPool.h"
#include "VdlAppHelper.h"
#include "qel/QelElement.h"
#include "qel/QelPath.h"
#include "qel/QelWideText.h"

namespace {

constexpr uint32_t kMsgMouseWheel = 522;
constexpr uint32_t kMsgHelp = 83;
// Copy data carries a command line as UTF-16 text; no more than this many
// bytes of it are taken.
constexpr uint32_t kMaxCopyDataBytes = 4u << 20;

// data must be a CQelWindow* passed as void*. Casting to CQelWindow first and then down lets the
// compiler adjust the pointer, because CQelWindow does not come through the first base.
CMainFrame* Frame(void* data) { return static_cast<CMainFrame*>(static_cast<CQelWindow*>(data)); }

}  // namespace

// ---- callbacks ----

#define VIEWER_CLICK_PROC(Name, Action)                                          \
  int32_t CMainFrame::Name##_Proc(QelObject, int32_t, QELLPARAM, void* data) { \
    if (CMainFrame* w = data ? Frame(data) : nullptr) w->Action;               \
    return 0;                                                                  \
  }

// Each generated callback ignores the element and the event, does nothing for null data and
// returns 0. Rotate left passes 1 and rotate right passes 0.
VIEWER_CLICK_PROC(MinimizeProc, MinimizeProc())
VIEWER_CLICK_PROC(CloseProc, CloseProc())
VIEWER_CLICK_PROC(NextProc, DoNext())
VIEWER_CLICK_PROC(PreviousProc, DoPrevious())
VIEWER_CLICK_PROC(RotateLeftProc, DoRotate(1))
VIEWER_CLICK_PROC(RotateRightProc, DoRotate(0))
VIEWER_CLICK_PROC(ActualSizeProc, DoActualSize())
VIEWER_CLICK_PROC(BestFitProc, DoBestFit())
VIEWER_CLICK_PROC(MaxmizeProc, MaxmizeProc())
VIEWER_CLICK_PROC(FullScreenProc, ShowFullScreen())
#undef VIEWER_CLICK_PROC

int32_t CMainFrame::ZoomInProc_Proc(QelObject element, int32_t event, QELLPARAM, void* data) {
  // The zoom buttons take every event, so ZoomButtonEvent receives the element and the event and
  // decides when to run the zoom.
  if (CMainFrame* w = data ? Frame(data) : nullptr) ZoomButtonEvent(element, event, [w] { w->DoZoomIn(); });
  return 0;
}

int32_t CMainFrame::ZoomOutProc_Proc(QelObject element, int32_t event, QELLPARAM, void* data) {
  if (CMainFrame* w = data ? Frame(data) : nullptr) ZoomButtonEvent(element, event, [w] { w->DoZoomOut(); });
  return 0;
}

void CMainFrame::RegisterCallBacks() {
  CQelMainWind::RegisterCallBacks();
  constexpr int32_t kAll = CQelCallbackMap::kAllEvents;
  RegisterCallBack("butn_minwindows", QEL_EV_CLICK, &MinimizeProc_Proc);
  RegisterCallBack("butn_close_mac", QEL_EV_CLICK, &CloseProc_Proc);
  RegisterCallBack("butn_ZoomIn", kAll, &ZoomInProc_Proc);
  RegisterCallBack("butn_ZoomOut", kAll, &ZoomOutProc_Proc);
  RegisterCallBack("butn_Next", QEL_EV_CLICK, &NextProc_Proc);
  RegisterCallBack("butn_Previous", QEL_EV_CLICK, &PreviousProc_Proc);
  RegisterCallBack("butn_rotate_left", QEL_EV_CLICK, &RotateLeftProc_Proc);
  RegisterCallBack("butn_rotate_right", QEL_EV_CLICK, &RotateRightProc_Proc);
  RegisterCallBack("butn_ActualSize", QEL_EV_CLICK, &ActualSizeProc_Proc);
  RegisterCallBack("butn_fit", QEL_EV_CLICK, &BestFitProc_Proc);
  RegisterCallBack("butn_maximize_mac", QEL_EV_CLICK, &MaxmizeProc_Proc);
  RegisterCallBack("butn_FullScreen_mac", QEL_EV_CLICK, &FullScreenProc_Proc);
  // These two take every event, do nothing and return 0.
  RegisterCallBack("hcata_NoPreview", kAll, &ImagePreviewAreaProc_Proc);
  RegisterCallBack("butn_ReturnNUVO", kAll, &ButnReturnMI_Proc);
}

// ---- messages ----

intptr_t CMainFrame::ProcessMessage(uint32_t msg, QELWPARAM wp, QELLPARAM lp, bool& handled) {
  switch (msg) {
    case QEL_WM_COPYDATA:
      // For copy data, the structure arrives in wp rather than lp.
      OnCopyData(reinterpret_cast<const QelCopyData*>(wp));
      break;
    case QEL_WM_SIZE:
      OnSize();
      break;
    case QEL_WM_KEYDOWN:
    case QEL_WM_SYSKEYDOWN:
      // handled is set only when the key was used; otherwise the message goes on to the base class
      // like the other cases.
      if (OnKeyDownMessage(static_cast<uint32_t>(wp), lp)) handled = true;
      break;
    case QEL_WM_KEYUP:
      CBaseWnd::OnKeyUp(static_cast<uint32_t>(wp), lp);
      break;
    case kMsgMouseWheel:
      CBaseWnd::OnMouseWheel(static_cast<uint32_t>(wp), lp);
      break;
    case QEL_WM_DROPFILES:
      // Cleared before the drop's own list is processed.
      m_bCommandLine_needUpdate_thumbList = false;
      OnDropFiles(reinterpret_cast<const QelDropFiles*>(wp));
      break;
    // Swallowed: marked handled and not passed to the base class.
    case kMsgHelp:
      handled = true;
      return 0;
    case WM_FINISH_READ_THUMB:
      // The reader's completion messages carry their data in lp and do not reach the base class.
      OnFinishReadThumb(1, lp);
      handled = true;
      return 0;
    case WM_FINISH_READ_ORGIMG:
      OnFinishReadOrgImg(lp);
      handled = true;
      return 0;
    default:
      break;
  }
  return CQelMainWind::ProcessMessage(msg, wp, lp, handled);
}

bool CMainFrame::OnKeyDownMessage(uint32_t key, intptr_t lParam) {
  // Checked first, so Ctrl+W or Ctrl+Q closes the window before any other key rule applies.
  if (CGlobalFun::IsCloseKey(key)) {
    CloseProc();
    return true;
  }
  // Escape and the digits 0 to 5 are left unhandled here and go on to the base class.
  if (key == QEL_KEY_ESCAPE || (key >= u'0' && key <= u'5')) return false;
  // F in either case opens full screen without looking at the modifiers.
  if (key == u'F' || key == u'f') {
    ShowFullScreen();
    return true;
  }
  return CBaseWnd::OnKeyDown(key, lParam);
}

// ---- a command line ----

void CMainFrame::OnConmmandLine(const WCHAR* text) {
  // The text is set only for this call and cleared straight after, so a later ProcessCommandLine
  // does not read stale text.
  CCmdLineProcessor::SetCommandLine(text);
  int fromNuvo = 1, index = 0;
  const int processed = CCmdLineProcessor::ProcessCommandLine(fromNuvo, index, 1);
  CCmdLineProcessor::SetCommandLine(nullptr);
  ShowNewList(processed, index);
}

void CMainFrame::OnDropFiles(const QelDropFiles* drop) {
  if (!drop) return;
  int fromNuvo = 1, index = 0;
  // ProcessPaths gives the same processed flag and index that a command line does.
  ShowNewList(CCmdLineProcessor::ProcessPaths(drop->paths, fromNuvo, index), index);
}

void CMainFrame::OnCopyData(const QelCopyData* data) {
  // UTF-16 units up to the first 0 or the data's end; an odd last byte is no unit.
  if (!data || !data->lpData || data->cbData < 2 || data->cbData > kMaxCopyDataBytes) return;
  // For 7 bytes, 3 units are made and the seventh byte is dropped.
  std::u16string text(data->cbData / 2, u'\0');
  std::memcpy(text.data(), data->lpData, text.size() * 2);
  // Cut at the first 0 unit; with no 0 in the data, the string's own terminator ends the count.
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  OnConmmandLine(text.c_str());
}

void CMainFrame::ShowNewList(int processed, int index) {
  if (processed) {
    // The readers drop their work before the list they read from changes
    // under them; the list itself was replaced by the processor above on
    // this thread, and the queue is emptied here before anything is shown.
    AbortReadThreadAndClear();
    if (m_bInFullScreenMode) {
      // In full screen, the full-screen window takes the index and displays the picture.
      m_FullScreenWnd.SetCurIndex(index);
      m_FullScreenWnd.DisplayCurImage(1);
    } else {
      m_nCurIndex = index;
      DisplayCurImage(1);
    }
    // The thumbnail list is rebuilt after the current picture is shown.
    InitThumbFileList();
  } else if (!CCmdLineProcessor::Refusal().empty()) {
    // Pictures or folders were named and none of them can be shown: the
    // view says why rather than go on showing what it showed before.
    AbortReadThreadAndClear();
    // Leaves full screen first, so the explanation appears in the main window.
    HideFullscreen();
    g_pApp->ClearFileList();
    m_nCurIndex = 0;
    DisplayCurImage(1);
    CGlobalFun::MessageBeep();
  }
  // The user just asked to view: the window comes forward either way.
  if (!m_bInFullScreenMode) ShowWindow(IsMaximized() ? 3 : 5);
  UpdateBtnState();
}

// ---- button states, title, resolution ----

void CMainFrame::UpdateBtnState() {
  if (!m_pPanel) return;
  // Every button that needs a picture is disabled on an empty list.
  const int n = static_cast<int>(g_pApp->GetFilelist()->size());
  const bool reading = IsReadingCurThumb();
  // A picture still being read counts as opened, and it also enables the zoom and fit buttons
  // without their Can checks.
  const bool opened = m_bCurFileOpened || reading;
  auto enable = [](PubQelmar::QelElement* e, bool on) {
    if (e) e->Enable(on ? 1 : 0);
  };
  enable(m_FullScreenBtn, n > 0);
  enable(m_PreviousBtn, n > 0);
  enable(m_NextBtn, n > 0);
  enable(m_RotateLBtn, opened && n > 0);
  enable(m_RotateRBtn, opened && n > 0);
  enable(m_ActualBtn, n > 0 && ((opened && CanDoActualSize()) || reading));
  enable(m_BestFitBtn, n > 0 && ((opened && CanDoBestFit()) || reading));
  enable(m_ZoomInBtn, n > 0 && ((opened && CanZoomIn()) || reading));
  enable(m_ZoomOutBtn, n > 0 && ((opened && CanZoomOut()) || reading));
  enable(m_MaximizeBtn, true);
  // The resize grip is hidden while reading and while maximised.
  ShowElement(m_ResizeBtn, !reading && !IsMaximized());
  if (qel::Element* maximize = qel::Element::From(m_MaximizeBtn)) {
    maximize->SetCheck(IsMaximized() ? 0 : 1);
    // Maximised, the button restores: it shows and says so.
    maximize->SetImagePath(IsMaximized() ? "theme:window-restore-symbolic" : "theme:window-maximize-symbolic");
    maximize->SetTips(IsMaximized() ? u"Restore" : u"Maximize");
  }

  // The built-in title stays unless LoadString replaces it; length gives the buffer's 1024-unit
  // capacity.
  WCHAR title[1024] = u"Photo Viewer";
  uint32_t length = 1024;
  Vardel::g_AppHelper.LoadString(kStrAppTitle, title, &length);
  const std::u16string path = GetCurPath();
  // Readable whatever bytes the name is made of, and nothing in it turns the title round.
  const std::u16string name = path.empty() ? std::u16string() : QelIsolatedName(QelPathFindFileName(path.c_str()));
  // Gives "name - title" when a picture is current, and the title alone otherwise.
  const std::u16string full = name.empty() ? std::u16string(title) : name + u" - " + title;
  if (m_TitleTextView) m_TitleTextView->_QelText()->SetText(full.c_str());
  SetTitle(full.c_str());

  // Checked against n, so an index left over from a list change yields no file.
  tag_FILE_INFO* file = (m_nCurIndex >= 0 && m_nCurIndex < n) ? (*g_pApp->GetFilelist())[size_t(m_nCurIndex)] : nullptr;
  // The original size is shown only once the file is opened; otherwise the resolution text is
  // cleared.
  if (file && m_bCurFileOpened) {
    ShowThumbSize(SIZE{file->nImageWidth_org, file->nImageHeight_org}, 1);
  } else {
    ShowThumbSize(SIZE{0, 0}, 0);
  }
  // Layout runs after the texts change, then the base class updates its own state.
  m_pPanel->AutoLayout();
  CBaseWnd::UpdateBtnState();
}

void CMainFrame::ShowThumbSize(SIZE size, int bValid) {
  std::u16string text;
  // The fallback uses ×; for example, 4000 and 3000 give "4000 × 3000".
  if (bValid) text = CGlobalFun::FormatTwoIntegers(kStrResolution, u"%d \u00d7 %d", size.cx, size.cy);
  if (m_ResolutionView) m_ResolutionView->_QelText()->SetText(text.c_str());
}

int32_t CMainFrame::ImgView_Change(QelObject control, int32_t code, QELLPARAM, void*) {
  // The notice is ignored unless the control's host window is a CBaseWnd.
  auto* host = reinterpret_cast<CQelWindow*>(Qel0Inter(control, QEL_IF_ENV, 4, 0, 0));
  auto* view = dynamic_cast<CBaseWnd*>(host);
  if (!view) return 0;
  // Three notice codes set the cursor by whether the picture can be panned; another code refreshes
  // the buttons, but only in mode 1.
  if (code == 0x2005 || code == 0x2006 || code == 0x2007) {
    view->SetCursor(view->CanPan() ? 9 : 0, nullptr);
  } else if (code == 0x3000) {
    auto* imageControl = static_cast<PubImage::QelImgControl*>(control);
    if (imageControl->GetMode() == 1) view->UpdateBtnState();
  }
  return 0;
}

// ---- the picture's frame ----

int CMainFrame::AdjustImageView(PubQelmar::QelPanel* area, PubQelmar::QelPanel* shadow,
                                PubImage::QelImgControl* imageControl) {
  // Needs a preview area, a control and a loaded picture; otherwise nothing is placed and 0 is
  // returned.
  if (!area || !imageControl || !m_objPict) return 0;
  qel::Element* areaElement = qel::Element::From(area);
  // The frame is the shadow when there is one, and the control itself otherwise.
  qel::Element* frame = qel::Element::From(shadow ? static_cast<void*>(shadow) : static_cast<void*>(imageControl));
  if (!areaElement || !frame) return 0;
  SIZE areaSize = areaElement->LaidOutSize();
  SRect32 areaMargin = areaElement->Margin();
  SIZE inner{areaSize.cx - areaMargin.left - areaMargin.right, areaSize.cy - areaMargin.top - areaMargin.bottom};
  SIZE shown{0, 0};
  imageControl->GetPictShowSize(&shown);
  // The frame's own border: what the shadow adds around the control.
  SIZE border{0, 0};
  if (shadow) {
    qel::Element* control = qel::Element::From(imageControl);
    SRect32 cm = control ? control->Margin() : SRect32{0, 0, 0, 0};
    // With a shadow, the control's margins inside it form the border, which is taken off before
    // fitting and added back after.
    border = SIZE{cm.left + cm.right, cm.top + cm.bottom};
  }
  SIZE avail{inner.cx - border.cx, inner.cy - border.cy};
  SIZE fit{0, 0};
  if (shown.cx <= 0 || shown.cy <= 0) {
    fit = avail;  // a control that reports no picture size fills the area
  } else if (imageControl->GetMode() != 1) {
    // Outside mode 1, the frame is at most the picture's shown size, clipped to the space.
    fit = SIZE{std::min(avail.cx, shown.cx), std::min(avail.cy, shown.cy)};
  } else {
    SIZE pict = PictureSize(m_objPict);
    long w = 0, h = 0;
    // The picture is fitted into the available size, then that result is fitted again with the
    // same call.
    GetFitInSize(avail.cx, avail.cy, pict.cx, pict.cy, w, h);
    long w2 = 0, h2 = 0;
    GetFitInSize(w, h, pict.cx, pict.cy, w2, h2);
    fit = SIZE{int32_t(w2), int32_t(h2)};
  }
  // Negative sizes become 0 before the border is added back.
  fit.cx = std::max(fit.cx, 0) + border.cx;
  fit.cy = std::max(fit.cy, 0) + border.cy;
  // Centred in the inner area with rounding up: an inner width of 801 and a fit of 400 give x =
  // 201.
  POINT pos{(inner.cx - fit.cx + 1) / 2, (inner.cy - fit.cy + 1) / 2};
  SIZE old = frame->FrameSize();
  frame->SetMargin(SRect32{pos.x, pos.y, 0, 0});
  // The margin is always updated, but an unchanged size returns 0 here.
  if (old.cx == fit.cx && old.cy == fit.cy) return 0;
  frame->SetWidthMethod(qel::kSizeFixed);
  frame->SetHeightMethod(qel::kSizeFixed);
  frame->SetFrameSize(fit);
  POINT org{0, 0};
  imageControl->GetPictOrg(&org);
  // The picture origin moves by half the size change, rounded up: growing from 400 to 500 moves
  // org.x 50 to the left.
  org.x -= (fit.cx - old.cx + 1) / 2;
  org.y -= (fit.cy - old.cy + 1) / 2;
  imageControl->SetPictOrg(&org);
  Invalidate();
  // 1 tells the caller that the frame was resized.
  return 1;
}

// ---- full screen ----

void CMainFrame::ShowFullScreen() {
  if (m_bInFullScreenMode) return;
  // Refused with a beep on an empty list or while the current thumbnail is read.
  if (g_pApp->GetFilelist()->empty() || IsReadingCurThumb()) {
    CGlobalFun::MessageBeep();
    return;
  }
  m_bInFullScreenMode = true;
  SIZE screen;
  CGlobalFun::GetScreenSize(screen);
  SRect32 all{0, 0, screen.cx, screen.cy};
  m_FullScreenWnd.MoveWindow(&all);
  m_FullScreenToolbar.PlaceIn(screen);
  // The full-screen window takes this window's data. It and its toolbar are shown before the main
  // window is hidden.
  m_FullScreenWnd.SyncData(this);
  m_FullScreenWnd.ShowWindow(5);
  m_FullScreenToolbar.ShowWindow(5);
  m_FullScreenWnd.UpdateBtnState();
  ShowWindow(0);
}

void CMainFrame::HideFullscreen() {
  if (!m_bInFullScreenMode) return;
  if (IsReadingCurThumb()) {
    CGlobalFun::MessageBeep();
    return;
  }
  m_bInFullScreenMode = false;
  // On return, this window takes the data back from the full-screen window.
  SyncData(&m_FullScreenWnd);
  // Shown before the full-screen windows are hidden, so a viewer window stays visible; the last
  // ShowWindow brings it to the front.
  if (!IsWindowVisible()) ShowWindow(IsMaximized() ? 3 : 5);
  m_FullScreenWnd.ShowWindow(0);
  m_FullScreenToolbar.ShowWindow(0);
  ShowWindow(IsMaximized() ? 3 : 5);  // the main window comes to the front
}

void CMainFrame::HideFullscreen1() {
  // Unlike HideFullscreen, this makes no reading check and does not show the main window.
  if (!m_bInFullScreenMode) return;
  m_bInFullScreenMode = false;
  SyncData(&m_FullScreenWnd);
  m_FullScreenWnd.ShowWindow(0);
  m_FullScreenToolbar.ShowWindow(0);
}
