// The capture panel's life: the page in the host, its data and the module
// window's message map.
#include "BasePanel.h"

#include "CaptureView.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "Capture.h"
#include "CaptureMessages.h"
#include "CaptureSettingData.h"
#include "DlgWarning.h"
#include "MediaFolder.h"
#include "ORVGF.h"
#include "ORVTrace.h"
#include "qel/QelCore.h"
#include "qel/QelTimer.h"
#include "qel/QelWideText.h"

namespace {

// Host toolbar buttons the page owns: InitPanel shows them and enables only
// "butn_CaptureSettings", and UnInitPanel hides them all again when the page goes.
constexpr const char* kToolbarButtons[] = {"butn_camsetting", "butn_CaptureSettings", "butn_fullScreen",
                                           "chck_SoftEject"};
// Right-click album menu items that InitPanel shows after hiding every item of "meba_rclick"; any
// other item of that bar stays hidden.
constexpr const char* kAlbumMenuItems[] = {"mece_Preview", "mece_property", "mece_Refresh", "mece_FindTarget"};

// Packs four characters into one code with the first character in the top byte, so "mp4v" gives
// 'm' << 24 | 'p' << 16 | '4' << 8 | 'v'. The fifth array slot is the terminating zero and is
// ignored.
uint32_t FourCC(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
         uint32_t(uint8_t(s[3]));
}

// MHz of the processor: the highest speed it can run at, else what it runs at.
int32_t ProcessorSpeed(const char* file) {
  // Reads the first number in the file as kHz; a missing file, text that is not a number, or zero
  // or less gives 0, and 1600000 gives 1600.
  std::ifstream in(file);
  long khz = 0;
  if (in >> khz && khz > 0) return int32_t(khz / 1000);
  return 0;
}

}  // namespace

// The power client's callback goes to OnPowerMessage, so the panel must outlive m_pPower; the
// member order guarantees this because m_pPower is destroyed first. The panel is also stored as
// the global panel handle.
CBasePanel::CBasePanel(IORVMainModule* host, PubQelmar::QelPanel* hostPanel)
    : m_pHost(host), m_pHostPanel(hostPanel),
      m_pPower(std::make_unique<plat::PowerClient>([this](plat::PowerMessage m) { return OnPowerMessage(m); })) {
  ORVGF::vStorePanelHandle(this);
}

CBasePanel::~CBasePanel() {
  // The pending-command timer is removed before teardown so it cannot fire on a panel that is
  // partly torn down.
  QelRemoveTimer(this, kPendingCommandTimer);
  UnInitialize();
  // The global handle is cleared only while it still names this panel, so a panel stored after
  // this one keeps its entry.
  if (ORVGF::vGetPanelHandle() == this) ORVGF::vStorePanelHandle(nullptr);
}

int32_t CBasePanel::Initialize() {
  m_hWindow = ORVGF::vGetModuleQelWin();
  CQelWindow* window = CQelWindow::FetchQelWindow(m_hWindow);
  if (!window) return 0;
  // Set before the hooks and the Init steps, so that if one of those steps fails, UnInitialize
  // (called from the destructor) still undoes whatever was done.
  m_bActive = true;
  // The plug-in's private messages reach the panel through the module
  // window's message map; the window goes on handling them after us.
  auto hook = [this](uint32_t msg) {
    // Every hook sets handled to false, so the window's own handling of the message still runs
    // after the panel's.
    return [this, msg](QELWPARAM wp, QELLPARAM, bool& handled) -> intptr_t {
      handled = false;
      if (msg == kMsgCaptureCheck) OnCheckMessage(intptr_t(wp));
      else if (msg == kMsgCaptureDevice) OnDeviceMessage(intptr_t(wp));
      return 0;
    };
  };
  window->RegisterMessage(kMsgCaptureCheck, hook(kMsgCaptureCheck));
  window->RegisterMessage(kMsgCaptureDevice, hook(kMsgCaptureDevice));
  // The mouse messages reach the album (its context menu); the window and
  // its elements still see them.
  for (uint32_t msg = kMsgMouseFirst; msg <= kMsgMouseLast; ++msg) {
    window->RegisterMessage(msg, [this, msg](QELWPARAM wp, QELLPARAM lp, bool& handled) -> intptr_t {
      handled = false;
      OnMouseMessage(msg, wp, lp);
      return 0;
    });
  }
  // Here, unlike the other hooks, the panel's answer decides handled: only a Control+A that
  // OnKeyDown takes is kept from the window.
  window->RegisterMessage(QEL_WM_KEYDOWN, [this](QELWPARAM wp, QELLPARAM, bool& handled) -> intptr_t {
    handled = OnKeyDown(uint32_t(wp));
    return 0;
  });
  m_bMessagesHooked = true;
  // The steps run in order and stop at the first failure; the panel stays active, so UnInitialize
  // later undoes the steps that ran.
  if (!InitPanel() || !InitData() || !InitCallBack()) return 0;
  OrvTrace("capture panel ready");
  return 1;
}

int32_t CBasePanel::UnInitialize() {
  // Returns at once when the panel is not active, so a second call (for example the destructor
  // after an explicit UnInitialize) does nothing.
  if (!m_bActive) return 1;
  m_bActive = false;
  // A recording the page's end stops is said once the next page is up.
  m_stopCause = StopCause::PageClosed;
  // Callbacks are unbound first, so no control event reaches the panel while its data and page are
  // released; the && skips the later steps if an earlier one returns 0.
  int32_t ok = UnInitCallBack() && UnInitData() && UnInitPanel();
  m_stopCause = StopCause::Asked;
  // The hooks are removed only when Initialize installed them, and only while the module window
  // can still be found.
  if (m_bMessagesHooked) {
    if (CQelWindow* window = CQelWindow::FetchQelWindow(m_hWindow)) {
      window->UnregisterMessage(kMsgCaptureCheck);
      window->UnregisterMessage(kMsgCaptureDevice);
      window->UnregisterMessage(QEL_WM_KEYDOWN);
      for (uint32_t msg = kMsgMouseFirst; msg <= kMsgMouseLast; ++msg) window->UnregisterMessage(msg);
    }
    m_bMessagesHooked = false;
  }
  return ok;
}

qel::Element* CBasePanel::PageElement(const char* name) const { return ORVGF::GetElementByName(m_pPage, name); }

qel::Element* CBasePanel::HostElement(const char* name) const {
  return ORVGF::GetElementByName(QelHandle(m_pHostPanel), name);
}

int32_t CBasePanel::InitPanel() {
  if (!m_pHostPanel) return 0;
  // The page is loaded only once; a second InitPanel after an UnInitPanel finds m_pPage null and
  // loads it again.
  if (!m_pPage) m_pPage = QelHandle(ORVGF::vLoadPanel(u"capture.aui"));
  qel::Element* page = qel::Element::From(m_pPage);
  if (!page) return 0;
  if (qel::Element* area = HostElement("cata_module")) page->PutInside(area, nullptr);
  page->Show(true);
  ORVGF::ShowElement(QelHandle(m_pHostPanel), "EditVideo", 0);
  ORVGF::EnableElement(m_pPage, "cata_capture", 0);

  if (qel::Element* group = HostElement("Capture")) {
    // Every child of the host's "Capture" group is hidden first, so only the capture toolbar
    // buttons show; of these, only the capture-settings button is enabled until the camera runs.
    for (qel::Element* c : group->Children()) c->Show(false);
    for (const char* name : kToolbarButtons) ORVGF::ShowElement(group->Handle(), name, 1);
    for (const char* name : kToolbarButtons) ORVGF::EnableElement(group->Handle(), name, 0);
    ORVGF::EnableElement(group->Handle(), "butn_CaptureSettings", 1);
    group->Show(true);
  }
  if (qel::Element* menu = PageElement("Menu_album_rclick")) {
    m_pAlbumMenu = menu->Handle();
    if (qel::Element* bar = menu->FindByName("meba_rclick", true)) {
      for (qel::Element* item : bar->Children()) item->Show(false);
    }
    for (const char* name : kAlbumMenuItems) ORVGF::ShowElement(m_pAlbumMenu, name, 1);
  }
  if (qel::Element* splitter = PageElement("splt_splt")) {
    splitter->associate_first = "cata_Left";
    splitter->associate_second = "cata_right";
  }
  // Applies the check box's current state to the album and splitter right away, as a click would.
  OnShowHideLeftPanel(PageElement("chck_ShowHideLeftPanel"), QEL_EV_CLICK, 0);
  // The widths are taken only while zero, so a later InitPanel keeps the sizes from the layout and
  // not sizes that FitLevelRows may have changed.
  if (qel::Element* row = PageElement("cata_denoise"); row && !m_levelRowWidth) m_levelRowWidth = row->FrameSize().cx;
  if (qel::Element* list = PageElement("comb_resolution"); list && !m_resolutionListWidth)
    m_resolutionListWidth = list->FrameSize().cx;
  FitLevelRows();
  UpdateCombResolution(0);
  EnableSupperQuality(0);
  ORVGF::ShowElement(m_pPage, "chck_SupperQuality", 1);
  LayoutPreviewArea();
  return 1;
}

int32_t CBasePanel::InitData() {
  // Without the module settings, the album is never made and the profile is never read.
  if (!ORVGF::GetSetData(ORVGF::CaptureSettings())) {
    std::fprintf(stderr, "capture: the module's Module.xml cannot be read\n");
    return 0;
  }
  LoadProfile();
  qel::Element* left = PageElement("cata_Left");
  if (!left) return 0;
  // The album lives in the page's "cata_Left" element, so InitPanel must run first; the panel owns
  // it and UnInitData deletes it.
  m_pAlbum = new CCaptureView(reinterpret_cast<PubQelmar::QelPanel*>(left->Handle()), this, m_hWindow);
  m_pAlbum->Init(m_strCaptureFolder.c_str());
  ChooseVideoCodec();
  return 1;
}

void CBasePanel::ChooseVideoCodec() {
  const int32_t speed = ProcessorSpeed("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
  const int32_t current = ProcessorSpeed("/sys/devices/system/cpu/cpu0/cpufreq/scaling_cur_freq");
  // sysconf gives -1 when the count is not known, which matches neither branch below, so the codec
  // stays "mp4v".
  const long count = ::sysconf(_SC_NPROCESSORS_ONLN);
  OrvTrace("capture processor " + std::to_string(speed) + " MHz (now " + std::to_string(current & 0xFFFF) +
           "), " + std::to_string(count) + " cores");
  m_nVideoCodec = FourCC("mp4v");
  // Slow machines record motion JPEG; a speed the system does not report
  // (0) counts as fast.
  const bool slow1 = speed > 0 && speed <= 1600 && current <= 1600;
  // Example: speed 1400 MHz and current 1000 MHz makes slow1 true but slow2 false, so one core
  // records "mjpa" and two cores record "mp4v". A current speed of 0 (not reported) passes the
  // current-speed test.
  const bool slow2 = speed > 0 && speed <= 1200 && current <= 1200;
  if ((count == 1 && slow1) || (count >= 2 && slow2)) m_nVideoCodec = FourCC("mjpa");
}

int32_t CBasePanel::UnInitData() {
  // Full screen and the camera are stopped before the profile is saved and before the capture
  // engine and album are deleted, so neither is still in use when it is freed.
  ForceCloseFullScreen();
  CameraValid(0);
  SaveProfile();
  delete CCapture::GetInstance();
  delete m_pAlbum;
  m_pAlbum = nullptr;
  // Refused movies whose deletion failed are tried once more.
  for (const std::u16string& movie : m_undeletableMovies) ORVGF::DeleteFile(movie);
  // The list is cleared whether or not the retries succeed, so a movie that still cannot be
  // deleted is not tried again.
  m_undeletableMovies.clear();
  return 1;
}

int32_t CBasePanel::UnInitPanel() {
  if (qel::Element* group = HostElement("Capture")) {
    // The toolbar belongs to the page: it goes with it.
    for (const char* name : kToolbarButtons) ORVGF::ShowElement(group->Handle(), name, 0);
  }
  if (qel::Element* page = qel::Element::From(m_pPage)) {
    // The page is detached from the host area before it is released; m_pPage is then cleared, so
    // the next InitPanel loads a new page.
    page->PutInside(nullptr, nullptr);
    page->Release();
  }
  m_pPage = nullptr;
  m_pAlbumMenu = nullptr;
  return 1;
}

void CBasePanel::ShowMessage(uint32_t stringId, uint32_t flags) {
  std::u16string text = ORVGF::vLoadResString(stringId);
  vMessageBox(ORVGF::vGetLastPopupWindow(), text.c_str(), u"", flags);
}

void CBasePanel::ShowFolderMessage(uint32_t stringId, const char16_t* fallback, const char16_t* notDone) {
  const std::u16string format = ORVGF::vLoadResFormat(stringId, "s", fallback);
  // When the media folder was gone at the last name made, the folder-gone text replaces the
  // string-table format, and `notDone` says what became of the file.
  const std::u16string text = m_bMediaFolderGone ? MediaFolderGoneText(m_strCaptureFolder, notDone)
                                                 : qel_format(format.c_str(), QelIsolatedName(m_strCaptureFolder).c_str());
  vMessageBox(ORVGF::vGetLastPopupWindow(), text.c_str(), u"", kWarnOK);
}

void CBasePanel::ClickElement(const char* name) {
  if (qel::Element* e = PageElement(name)) e->Fire(QEL_EV_CLICK, 0);
}

void CBasePanel::ToggleAndClick(const char* name) {
  qel::Element* e = PageElement(name);
  if (!e) return;
  // Flips the check before firing the click, so the bound handler reads the new state, as it would
  // after a real click.
  e->SetCheck(e->Check() ? 0 : 1);
  e->Fire(QEL_EV_CLICK, 0);
}
