// The main window: creation and set-up, element callbacks, messages, keys,
// the window's size and shape, closing.
#include "MainFrame.h"

#include <algorithm>
#include <cstdio>

#include "App.h"
#include "GlobalFun.h"
#include "VdlProgramMain.h"
#include "WindowOnScreen.h"
#include "os/AppleEvents.h"
#include "qel/QelCore.h"
#include "qel/QelElement.h"
#include "qel/QelInput.h"
#include "qel/QelMessage.h"
#include "qel/QelWideText.h"

namespace {

constexpr uint32_t kKeyF = 102, kKeyP = 112, kKeySpace = 32, kKeyV = 118, kKeyW = 119, kKeyQ = 113;
// The player's own event: say why later starts cannot reach it.
constexpr plat::OSType kPlayerEventClass = plat::FourCC("Plvn"), kSayUnreachable = plat::FourCC("unrc");

// The callback data holds the window as a CQelWindow pointer, so the cast goes down from that base
// rather than straight from void*, which would be wrong if the base sits at another address inside
// CMainFrame; null data gives null, and every trampoline checks for it.
CMainFrame* Self(void* data) { return static_cast<CMainFrame*>(static_cast<CQelWindow*>(data)); }

}  // namespace

// The power client's callback captures this, so each power message the system sends is answered by
// OnPowerMessage for as long as the frame owns the client.
CMainFrame::CMainFrame()
    : m_pPower(std::make_unique<plat::PowerClient>([this](plat::PowerMessage m) { return OnPowerMessage(m); })) {}

// The play window is cleared before the playlist is freed; the playlist's entries are heap objects
// that ClearFileList deletes one by one.
CMainFrame::~CMainFrame() {
  m_PlayWnd.Clear();
  ClearFileList();
}

qel::Element* CMainFrame::Find(const char* name) { return qel::Element::From(GetElementByName(name, 1)); }

int CMainFrame::ShowMainFrame() {
  const std::string layout = g_pApp->GetBundleContents() + "/UI/VideoPlayer.aui";
  // Either a layout that cannot be built or controls that InitUI cannot find gives 0, and then the
  // window is not shown.
  if (!Create(layout.c_str(), nullptr, nullptr) || !InitUI()) return 0;
  // Shown also with nothing to play yet.
  ShowWindow(5);
  return 1;
}

int32_t CMainFrame::PreCreateWind(QelCreateStruct* cs) {
  CQelMainWind::PreCreateWind(cs);
  // Every slot of the mask table is emptied and only the first two get corner bitmaps, so no path
  // from an earlier creation survives.
  for (auto& p : m_szMask.path) p.clear();
  const std::string resources = g_pApp->GetBundleContents() + "/Resources/";
  m_szMask.path[0] = QelFromUTF8(resources + "MainWndLT.bmp");
  m_szMask.path[1] = QelFromUTF8(resources + "MainWndRT.bmp");
  return QEL_S_OK;
}

void CMainFrame::UpdateShape() {
  SRect32 b = Bounds();
  // A maximized window gets an empty shape; otherwise the corners are cut for the current size,
  // e.g. bounds left 100, top 50, right 740, bottom 530 give a 640 by 480 shape.
  m_shape = IsMaximized() ? std::vector<SRect32>() : CornerWindowShape(m_szMask, b.right - b.left, b.bottom - b.top);
  Invalidate();
}

int CMainFrame::InitUI() {
  if (!Root()) return 0;
  int found = 0, start = 0;
  // The command line is read before any control is looked up, so the playlist and start index
  // exist when PrepareToPlay runs at the end; an empty playlist leaves the index at -1.
  ProcessCommandLine(m_strCommandLine.c_str(), found, start);
  m_nCurrentIndex = m_FileList.empty() ? -1 : start;
  SetTitle(CGlobalFun::LoadString(kStrAppTitle, u"Dunsellow Playvane").c_str());

  SetDefaultCallBackName("cata_drag_mac", QEL_FRAME_DRAG);
  SetDefaultCallBackName("butn_resize", QEL_FRAME_RESIZE);
  if (qel::Element* ret = Find("butn_ReturnNUVO")) ret->Show(false);
  // The layout's own size is the least the controls need.
  const SIZE min = Root()->FrameSize();
  m_nMinWidth = min.cx;
  m_nMinHeight = min.cy;
  SetMinSize(m_nMinWidth, m_nMinHeight);

  // The shape is built only after both properties are set, so the first shape drawn matches the
  // window's current size.
  SetProperty(kCornerPropCreator, kCornerPropTag, &m_szMask);
  SetProperty(kCornerPropCreator, kShapePropTag, &m_shape);
  UpdateShape();

  if (qel::Element* drag = Find("cata_drag_mac")) {
    drag->Show(true);
    if (qel::Element* old = Find("cata_drag")) old->Show(false);
    static constexpr const char* kPairs[3][2] = {{"butn_close_mac", "butn_close"},
                                                 {"butn_minimize_mac", "butn_minwindows"},
                                                 {"butn_maximize_mac", "chck_maxwindows"}};
    for (const auto& pair : kPairs) {
      // Each mac-style button is enabled only when the layout also holds the element it stands in
      // for.
      if (qel::Element* mac = Find(pair[0])) mac->Enable(Find(pair[1]) != nullptr);
    }
    SetDefaultCallBackName("cata_drag_mac", QEL_FRAME_DRAG);
    SetDefaultCallBackName("butn_close_mac", QEL_FRAME_CLOSE);
    SetDefaultCallBackName("butn_minimize_mac", QEL_FRAME_MINIMIZE);
    SetDefaultCallBackName("butn_maximize_mac", QEL_FRAME_MAXIMIZE);
  }
  for (const char* name : {"cata_bin", "chck_Report", "butn_capture", "hcata6", "hcata7", "butn_Next_step",
                           "thumb_left", "thumb_right"}) {
    if (qel::Element* e = Find(name)) e->Show(false);
  }

  m_pPlay = Find("chck_Play");
  m_pNext = Find("butn_Next");
  m_pPrevious = Find("butn_Previous");
  m_pBackToBegin = Find("butn_BackToBegin");
  m_pFullScreen = Find("butn_fullscreen1");
  m_pMute = Find("chck_Mute");
  m_pMaxWindows = Find("chck_maxwindows");
  m_pLoop = Find("chck_Loop");
  m_pVolume = Find("hscrl_Volume");
  m_pPlayProgress = Find("hscrl_PlayProgress");
  m_pCurrentTime = Find("view_CurrentTime");
  m_pTotalTime = Find("view_TotalTime");
  m_pTitle = Find("view_title_mac");
  m_pAudioIcon = Find("Audio_Icon");
  m_pStop = Find("butn_Stop");
  m_pPlayArea = Find("cata_PlayWnd");
  // Only these twelve elements are required; the current time, total time, title and stop elements
  // may stay null, so code using them must check.
  if (!m_pPlay || !m_pNext || !m_pPrevious || !m_pBackToBegin || !m_pFullScreen || !m_pMute || !m_pMaxWindows ||
      !m_pLoop || !m_pVolume || !m_pPlayProgress || !m_pAudioIcon || !m_pPlayArea)
    return 0;
  m_pMute->SetCheck(0);
  m_nMute = 0;
  UpdateMuteTips();
  m_pLoop->SetCheck(0);
  m_nLoop = 0;
  m_nVolume = 50;
  // The volume starts at 50 to match m_nVolume, and it is enabled because mute was just cleared.
  m_pVolume->SetScrollRange(0, 101);
  m_pVolume->SetScrollPage(1);
  m_pVolume->SetScrollPos(50);
  m_pVolume->Enable(m_pMute->Check() == 0);
  if (!m_PlayWnd.Create(this, m_pPlayArea)) return 0;
  const std::string& contents = g_pApp->GetBundleContents();
  if (!m_FullScreenWnd.CreateWnd(GetWindowRef(), contents, this)) return 0;
  m_FullScreenWnd.ShowWindow(0);
  // The toolbar gets its pointer to the frame before it is created on the full-screen window; that
  // window and the toolbar both start hidden.
  m_PlayToolbar.SetPointer(this);
  if (!m_PlayToolbar.CreateWnd(&m_FullScreenWnd, contents)) return 0;
  m_PlayToolbar.ShowWindow(0);

  RepositionWindow(0);
  // The bounds are recorded after placing the window, so OnSize's first comparison is against the
  // placed size.
  m_lastBounds = Bounds();
  PrepareToPlay(1);
  ReportUnreadableList();
  ReportRefusedArguments();
  if (!Vardel::UnreachableReason().empty()) {
    // Said once the files this start was given are open: the event waits
    // behind their command line, which the program posted first.
    plat::AEInstallEventHandler(kPlayerEventClass, kSayUnreachable, [this](const plat::AppleEvent&, intptr_t) {
      ReportUnreachable();
      return plat::kAENoErr;
    }, 0);
    plat::AEPost(plat::AppleEvent(kPlayerEventClass, kSayUnreachable));
  }
  m_bNavigationReady = 1;
  return 1;
}

void CMainFrame::RegisterCallBacks() {
  CQelMainWind::RegisterCallBacks();
  // Buttons get only clicks, while checks and sliders get every event because their procs pick the
  // events they act on.
  constexpr int32_t kAll = CQelCallbackMap::kAllEvents;
  RegisterCallBack("butn_close_mac", QEL_EV_CLICK, &OnCloseProc);
  RegisterCallBack("butn_BackToBegin", QEL_EV_CLICK, &BackToBeginProc);
  RegisterCallBack("butn_fullscreen1", QEL_EV_CLICK, &FullScreenProc);
  RegisterCallBack("butn_Previous", QEL_EV_CLICK, &PreviousProc);
  RegisterCallBack("butn_Next", QEL_EV_CLICK, &NextProc);
  RegisterCallBack("butn_Stop", QEL_EV_CLICK, &StopProc);
  RegisterCallBack("butn_minwindows", QEL_EV_CLICK, &MinWindowProc);
  RegisterCallBack("chck_maxwindows", kAll, &MaxWindowProc);
  RegisterCallBack("chck_Play", kAll, &PlayProc);
  RegisterCallBack("chck_Mute", kAll, &MuteProc);
  RegisterCallBack("chck_Loop", kAll, &LoopProc);
  RegisterCallBack("hscrl_Volume", kAll, &VolumeProc);
  RegisterCallBack("hscrl_PlayProgress", kAll, &PlayProgressProc);
  RegisterCallBack("butn_ReturnNUVO", kAll, &ReturnMIProc);
}

int32_t CMainFrame::OnCloseProc(QelObject, int32_t, QELLPARAM, void* data) {
  if (CMainFrame* self = Self(data)) self->CloseWnd();
  return 0;
}
int32_t CMainFrame::BackToBeginProc(QelObject, int32_t, QELLPARAM, void* data) {
  if (CMainFrame* self = Self(data)) self->BackToBeginButtonPushed();
  return 0;
}
int32_t CMainFrame::FullScreenProc(QelObject, int32_t, QELLPARAM, void* data) {
  if (CMainFrame* self = Self(data)) self->ShowFullScreenMode();
  return 0;
}
int32_t CMainFrame::PreviousProc(QelObject, int32_t, QELLPARAM, void* data) {
  if (CMainFrame* self = Self(data)) self->PreviousButtonPushed();
  return 0;
}
int32_t CMainFrame::NextProc(QelObject, int32_t, QELLPARAM, void* data) {
  if (CMainFrame* self = Self(data)) self->NextButtonPushed();
  return 0;
}
int32_t CMainFrame::StopProc(QelObject, int32_t, QELLPARAM, void* data) {
  if (CMainFrame* self = Self(data)) self->StopButtonPushed();
  return 0;
}
int32_t CMainFrame::MinWindowProc(QelObject, int32_t, QELLPARAM, void* data) {
  if (CMainFrame* self = Self(data)) self->ShowWindow(6);
  return 0;
}
int32_t CMainFrame::MaxWindowProc(QelObject element, int32_t event, QELLPARAM, void* data) {
  CMainFrame* self = Self(data);
  qel::Element* e = qel::Element::From(element);
  // Only a click acts, and the box's check state chooses which mode ShowWindow is given.
  if (self && e && event == QEL_EV_CLICK) self->ShowWindow(e->Check() ? 9 : 3);
  return 0;
}
int32_t CMainFrame::PlayProc(QelObject, int32_t event, QELLPARAM, void* data) {
  if (CMainFrame* self = Self(data); self && event == QEL_EV_CLICK) self->PlayButtonPushed(0);
  return 0;
}
int32_t CMainFrame::MuteProc(QelObject, int32_t event, QELLPARAM, void* data) {
  if (CMainFrame* self = Self(data); self && event == QEL_EV_CLICK) self->MuteButtonPushed(0);
  return 0;
}
int32_t CMainFrame::LoopProc(QelObject, int32_t event, QELLPARAM, void* data) {
  if (CMainFrame* self = Self(data); self && event == QEL_EV_CLICK) self->LoopButtonPushed(0);
  return 0;
}
int32_t CMainFrame::VolumeProc(QelObject, int32_t event, QELLPARAM, void* data) {
  CMainFrame* self = Self(data);
  // The volume follows the slider while it is dragged, not only once it is released.
  if (self && (event == QEL_EV_SLIDER_CHANGE || event == QEL_EV_SLIDER_BEGIN || event == QEL_EV_SLIDER_TRACK))
    self->VolumebarChanged(0);
  return 0;
}
int32_t CMainFrame::PlayProgressProc(QelObject, int32_t event, QELLPARAM, void* data) {
  // Every progress event is passed on, so PlayProgressbarChanged tells the start of a drag, the
  // drag and the release apart itself.
  if (CMainFrame* self = Self(data)) self->PlayProgressbarChanged(event, 0);
  return 0;
}

intptr_t CMainFrame::ProcessMessage(uint32_t msg, QELWPARAM wp, QELLPARAM lp, bool& handled) {
  switch (msg) {
    case QEL_WM_KEYDOWN:
      OnKeyDown(uint32_t(wp), handled);
      break;
    case QEL_WM_SYSKEYDOWN:
      OnSysKeyDown(uint32_t(wp), lp, handled);
      break;
    // This message returns its own answer and never reaches the base class, unlike the others,
    // which return 0 when handled.
    case kMsgFullScreenKey: {
      // Answers whether the key was taken.
      bool taken = false;
      OnKeyDown(uint32_t(wp), taken);
      handled = true;
      return taken ? 1 : 0;
    }
    case QEL_WM_TIMER:
      // The timer id chooses the handler; a timer id that matches none of the three falls through
      // to the base class.
      if (uint32_t(wp) == kTimerPlay) OnPlayTimer();
      else if (uint32_t(wp) == kTimerHideToolbar) OnFullScreenHideToolbarTimer();
      else if (uint32_t(wp) == kTimerToolbarSlide) OnHideToolbarEffectTimer();
      break;
    case kMsgMouseAction:
      OnMouseAction();
      break;
    case kMsgDoubleClick:
      PlayWindowDBClicked();
      break;
    case QEL_WM_SIZE:
      OnSize();
      break;
    case kMsgOpenDone:
      OnOpenDone();
      break;
    case kMsgOpenWaiting:
      ShowBeingWritten();
      break;
    case kMsgFrameDue:
      m_PlayWnd.PresentFrame();
      // The end came (the player tells it as it tells a picture): round
      // again or back to the start now, not at the play timer's next turn.
      if (m_pPlay && m_pPlay->Check() && m_PlayWnd.IsFileOpened() &&
          m_PlayWnd.GetPlayState() == kPlayStateStopped)
        OnPlayTimer();
      break;
    default:
      break;
  }
  if (handled) return 0;
  return CQelMainWind::ProcessMessage(msg, wp, lp, handled);
}

void CMainFrame::OnKeyDown(uint32_t key, bool& handled) {
  // Ctrl+W closes the window and Ctrl+Q quits: the player's one window is
  // its last, so both end it, full screen or not.
  const bool control = (qel::input::Modifiers() & qel::PointerInput::kControl) != 0;
  // Both the lower- and upper-case letters are taken, 119 and 87 for W, and this check comes first
  // so it works in full screen too.
  if (control && (key == kKeyW || key == kKeyW - 32 || key == kKeyQ || key == kKeyQ - 32)) {
    handled = true;
    CloseWnd();
    return;
  }
  if (m_FullScreenWnd.IsCreated() && m_FullScreenWnd.IsWindowVisible()) {
    // Escape leaves full screen only while the toolbar is enabled; otherwise it falls through and
    // stops playing like an Escape outside full screen.
    if (key == QEL_KEY_ESCAPE && m_PlayToolbar.IsWindowEnabled()) {
      handled = true;
      ShowNormalWindowMode();
      return;
    }
    // Any other key in full screen halts the slide, shows the pointer and the toolbar, and
    // restarts the 3000 ms hide timer, then goes on to the play keys below.
    KillTimer(kTimerToolbarSlide);
    ShowCursor(true);
    ShowFullScreenToolbar();
    SetTimer(kTimerHideToolbar, 3000, 3000);
  } else if (key == kKeyF) {
    handled = true;
    ShowFullScreenMode();
    return;
  }
  if (key == kKeyP || key == kKeySpace) {
    handled = true;
    if (m_pPlay && m_pPlay->EffectivelyEnabled()) {
      // The check is flipped first so PlayButtonPushed sees the new state, as it would after a
      // click.
      m_pPlay->SetCheck(m_pPlay->Check() ? 0 : 1);
      PlayButtonPushed(0);
    }
    return;
  }
  if (key == QEL_KEY_ESCAPE) {
    handled = true;
    StopButtonPushed();
    return;
  }
  // These keys are marked handled without any action.
  if ((key >= 48 && key <= 53) || (key >= 96 && key <= 101)) handled = true;
}

void CMainFrame::OnSysKeyDown(uint32_t key, QELLPARAM lp, bool& handled) {
  // The key stays unhandled: the toolkit's window has its turn after the
  // close, as with every system key (the window object outlives its close).
  if (key == kKeyV && (lp & qel::input::kKeyAlt)) {
    CloseWnd();
    return;
  }
  // Escape with a system key is dropped here, so it never reaches OnKeyDown's stop.
  if (key == QEL_KEY_ESCAPE) return;
  OnKeyDown(key, handled);
}

void CMainFrame::OnSize() {
  if (!Root()) return;
  if (m_pMaxWindows) m_pMaxWindows->SetCheck(IsMaximized() ? 0 : 1);
  if (!IsMaximized()) KeepWindowOnScreen(this);
  SRect32 now = Bounds();
  // Only a change of width or height rebuilds the shape; a window that merely moved keeps its
  // shape.
  if (now.right - now.left != m_lastBounds.right - m_lastBounds.left ||
      now.bottom - now.top != m_lastBounds.bottom - m_lastBounds.top)
    UpdateShape();
  m_lastBounds = now;
}

void CMainFrame::CloseWnd() {
  // The flag makes a call that comes back while Close runs return at once; it is cleared after, so
  // a later close can still run if the window survives.
  if (!IsCreated() || m_bClosing) return;
  m_bClosing = 1;
  Close();
  m_bClosing = 0;
}

void CMainFrame::WillClose() {
  // The timers go first so none fires on a closing window, and the open in progress is given up
  // before the play window is cleared.
  KillTimer(kTimerPlay);
  KillTimer(kTimerHideToolbar);
  KillTimer(kTimerToolbarSlide);
  m_FullScreenWnd.SetCanClose();
  plat::AERemoveEventHandler(kPlayerEventClass, kSayUnreachable);
  StopOpening();
  m_PlayWnd.Clear();
  // The awake hold is released here, since UpdateAwake will not run again.
  m_pPower->HoldAwake(false, {});
  CQelMainWind::WillClose();
}

void CMainFrame::DidClose() {
  ClearFileList();
  // The full-screen window was allowed to close in WillClose, so it is closed here only if it was
  // created.
  if (m_FullScreenWnd.IsCreated()) m_FullScreenWnd.Close();
  CQelMainWind::DidClose();
}

plat::PowerAnswer CMainFrame::OnPowerMessage(plat::PowerMessage message) {
  // Each message is written to standard output and flushed at once, before it is answered.
  std::fputs(plat::PowerMessageLine(message), stdout);
  std::fflush(stdout);
  switch (message) {
    case plat::PowerMessage::kServiceIsResumed:
      return plat::PowerAnswer::kAllow;
    case plat::PowerMessage::kCanSystemSleep:
    case plat::PowerMessage::kSystemHasPoweredOn:
      // A refusal from DoKIOMsgSystem becomes a cancel; after power-on it always allows, since
      // only kCanSystemSleep can make it return 0.
      return DoKIOMsgSystem(message) ? plat::PowerAnswer::kAllow : plat::PowerAnswer::kCancel;
    case plat::PowerMessage::kSystemWillSleep:
      DoKIOMsgSystem(message);
      return plat::PowerAnswer::kAllow;
    default:
      return plat::PowerAnswer::kNone;
  }
}

int CMainFrame::DoKIOMsgSystem(plat::PowerMessage message) {
  const bool playing = m_pPlay && m_pPlay->Check();
  // Idle sleep is refused only while the play box is checked, even when no file is open.
  if (message == plat::PowerMessage::kCanSystemSleep && playing) return 0;
  if (message == plat::PowerMessage::kSystemWillSleep && playing) {
    // Unchecking and then pushing the button pauses the movie the same way a click would.
    m_pPlay->SetCheck(0);
    PlayButtonPushed(0);
  }
  return 1;
}

void CMainFrame::UpdateAwake() {
  // The machine is held awake only while the box is checked and a file is open; anything else
  // releases the hold.
  const bool playing = m_pPlay && m_pPlay->Check() && m_PlayWnd.IsFileOpened();
  m_pPower->HoldAwake(playing, "Playing a movie");
}
