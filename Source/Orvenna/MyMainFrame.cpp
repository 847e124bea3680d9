/*
 * Runs the main window's life cycle and message routing, and the services that modules call back
 * into. DidCreate calls Initialize, which creates the resource table, finds "main" and the title,
 * places the home page, and builds the module manager from these handles before the buttons are
 * made. UnInitialize and the destructor take this down again. The module manager is the shared
 * state: messages, window activation, string tables, layouts and name lists all go through it, and
 * each of these does nothing or fails while it is absent.
 */
#include "MyMainFrame.h"

#include <glib.h>

#include <cstring>

#include "AppHelper.h"
#include "ExtrasPlugIn.h"
#include "HelpFunc.h"
#include "MacMSG.h"
#include "ModuleButton.h"
#include "MyQelApp.h"
#include "WindowOnScreen.h"
#include "os/AppleEvents.h"
#include "qel/QelBackend.h"
#include "qel/QelCore.h"
#include "qel/QelElement.h"
#include "qel/QelLayout.h"
#include "qel/QelMessage.h"

namespace {

// The single failure code that Initialize and the host services here return.
constexpr ORVRESULT kFailed = static_cast<ORVRESULT>(0x80000008);

qel::Element* ElementOf(QelObject handle) { return handle ? qel::Element::From(handle) : nullptr; }

// Nulls the handle after releasing it, so UnInitialize followed by the destructor releases each
// handle only once.
void ReleaseHandle(QelObject& handle) {
  if (handle) Qel0Release(handle);
  handle = nullptr;
}

}  // namespace

CMyMainFrame::CMyMainFrame() = default;

CMyMainFrame::~CMyMainFrame() {
  // The corner paths are detached only if the window was ever created.
  RemoveCommandEvent();
  if (IsCreated()) DetachCornerPaths();
  RemoveAll();
  if (m_pModuleMgr) m_pModuleMgr->UnloadAll();
  m_pModuleMgr.reset();
  ReleaseAnimations();
  // The helper's resource is cleared only while it is still this window's, so a resource another
  // owner set stays in place.
  if (m_hResAui && g_AppHelper.GetResAui() == reinterpret_cast<PubQelmar::QelAUI*>(m_hResAui))
    g_AppHelper.SetResAui(nullptr);
  ReleaseHandle(m_hResAui);
  ReleaseHandle(m_hHomePage);
}

int32_t CMyMainFrame::CreateMainWnd(const WCHAR* layout, SRect32* rect, WindowRef parent) {
  return Create(layout, rect, parent);
}

void CMyMainFrame::RegisterCallBacks() {
  CQelMainWind::RegisterCallBacks();
  // Adds the home button's click to the callbacks the base class registers.
  RegisterCallBack("butn_home", QEL_EV_CLICK, &CMyMainFrame::OnHomeButtonProc, this);
}

intptr_t CMyMainFrame::ProcessMessage(uint32_t msg, QELWPARAM wp, QELLPARAM lp, bool& handled) {
  // None of these is marked handled: the framework sees every message too.
  switch (msg) {
    case QEL_WM_SIZE:
      KeepWindowReachable();
      UpdateShape();
      ShowMaximizeState();
      LayoutButtonRow();
      break;
    case QEL_WM_ACTIVATE:
      // A nonzero low word means the window was activated. The tab strip is shown again only while
      // a launched module is active, and its reference is dropped at once because only its
      // presence matters.
      if ((wp & 0xffff) != 0 && m_pModuleMgr) {
        IORVAction* active = nullptr;
        m_pModuleMgr->GetActiveEmbeddedAction(&active);
        if (active) {
          active->Release();
          StartBtnProcessAnimation(0);
        }
      }
      break;
    case QEL_WM_KEYUP:
      // The key also goes on to its normal handling.
      if (wp == QEL_KEY_HELP) ShowHelp(GetWindowRef());
      break;
    case ORV_MSG_MEDIA_FOLDER_CHANGED:
    case ORV_MSG_MODULE_SHOWN:
      // Passed on unchanged to the launched module, if there is one.
      ForwardToModule(msg, wp, lp, nullptr);
      break;
    case ORV_MSG_COMMAND_ARGUMENT:
      OnCommandLine(wp, lp);
      break;
    default:
      break;
  }
  return CQelMainWind::ProcessMessage(msg, wp, lp, handled);
}

void CMyMainFrame::KeepWindowReachable() { KeepWindowOnScreen(this); }

int32_t CMyMainFrame::DidCreate() {
  // The base class goes first, so the window exists before the handler, menus and corner paths use
  // it.
  CQelMainWind::DidCreate();
  InstallCommandEvent();
  HideMenuItems();
  AttachCornerPaths();
  // Cached for the message records that ForwardToModule builds.
  m_hWindow = GetWindowRef();
  SetDefaultCallBackName("butn_close_mac", QEL_FRAME_CLOSE);
  SetDefaultCallBackName("butn_minimize_mac", QEL_FRAME_MINIMIZE);
  SetDefaultCallBackName("butn_maximize_mac", QEL_FRAME_MAXIMIZE);
  SetDefaultCallBackName("cata_drag_mac", QEL_FRAME_DRAG);
  SetDefaultCallBackName("butn_stretch", QEL_FRAME_RESIZE);
  // The background, media-folder check, recovery and extras run only after a successful
  // Initialize.
  if (Initialize() == 0) {
    SetBackGround(1);
    CheckMediaFolder();
    // Begun before any page lists the folder; the window does not wait.
    RecoverMediaFolder();
    LoadExtras();
  }
  // A command line that started the program is dispatched whatever
  // Initialize answered.
  return GetCommand();
}

ORVRESULT CMyMainFrame::Initialize() {
  if (!m_hResAui) {
    // Created once and kept across re-initialisation; UnInitialize releases it.
    m_hResAui = QelCreateAUIW(u"$app\\UI\\VEVIVirodiVur.aui");
    g_AppHelper.SetResAui(reinterpret_cast<PubQelmar::QelAUI*>(m_hResAui));
  }
  m_hCatalog = GetRootPanel();
  qel::Element* catalog = ElementOf(m_hCatalog);
  if (!catalog) {
    UnInitialize();
    return kFailed;
  }
  qel::Element* main = catalog->FindByName("main", true);
  m_hMain = main ? main->Handle() : nullptr;
  // Created only once; it survives UnInitialize and is released in the destructor.
  if (!m_hHomePage) m_hHomePage = QelCreateLayoutW(u"$app\\UI\\Homepage.aui");
  if (qel::Element* home = ElementOf(m_hHomePage)) {
    // Kept before an icon's description takes its place.
    if (m_strHomeSubtitle.empty()) {
      if (qel::Element* subtitle = home->FindByName("view_Wel1", true)) m_strHomeSubtitle = subtitle->Text();
    }
    home->SetName("cata_homepage");
    if (main) {
      home->PutInside(main, nullptr);
      main->Show(true);
    }
  }
  qel::Element* title = catalog->FindByName("cata_title", true);
  m_hTitle = title ? title->Handle() : nullptr;
  // The manager takes its own references to the catalog, home page and title handles.
  m_pModuleMgr = std::make_unique<CModuleMgr>(static_cast<IORVMainModule*>(&theApp), m_hCatalog,
                                              m_hHomePage, m_hTitle);
  m_pModuleMgr->LoadAll();
  if (!ShowHomePage()) {
    UnInitialize();
    return kFailed;
  }
  if (qel::Element* buttons = catalog->FindByName("cata_Butn", true))
    buttons->SetCallback(&CMyMainFrame::ParentPanel4BtnLayout, this);
  LayoutButtonRow();
  CreateAnimations();
  HideProcessStrip();
  return 0;
}

void CMyMainFrame::UnInitialize() {
  // The animations hold the module's slide layout and run on the toolkit's
  // timers: both go before the modules do.
  ReleaseAnimations();
  // A recovery still running is not waited for: the next start completes
  // what it leaves.
  m_pRecovery.reset();
  // The recovery state and its messages are cleared so that a later Initialize starts over.
  m_pNotice.reset();
  m_recoveredMovies.clear();
  m_waitingRecordings.clear();
  m_toldOrPending.clear();
  m_busyLooks = 0;
  RemoveAll();
  if (m_pModuleMgr) m_pModuleMgr->UnloadAll();
  m_pModuleMgr.reset();
  // Queued and launching arguments are dropped, since no module remains to receive them.
  m_pendingArguments.clear();
  m_launchArgument.reset();
  if (m_hResAui && g_AppHelper.GetResAui() == reinterpret_cast<PubQelmar::QelAUI*>(m_hResAui))
    g_AppHelper.SetResAui(nullptr);
  ReleaseHandle(m_hResAui);
}

int32_t CMyMainFrame::AskForClose() {
  // Closing the main window ends the program, so it takes the quit road
  // (which may swallow the request) unless that road is already taken.
  if (!theApp.IsQuitting()) {
    plat::RequestQuit();
    return 0;
  }
  return AskModulesForClose();
}

void CMyMainFrame::WillClose() {
  // Modules and animations are taken down while the base class still holds the window.
  UnInitialize();
  DetachCornerPaths();
  CQelMainWind::WillClose();
}

void CMyMainFrame::DidClose() {
  // A pending idle call that would tell about the recovery is removed so it cannot run after
  // close; zeroing it keeps it from being removed twice.
  if (m_tellSource) g_source_remove(m_tellSource);
  m_tellSource = 0;
  ReleaseAnimations();
  CQelMainWind::DidClose();
}

ORVRESULT CMyMainFrame::ExitLaunch(uint32_t libID) {
  if (!m_pModuleMgr) return kFailed;
  ORVRESULT result = m_pModuleMgr->ExitLaunch(libID, 1);
  // The module went home on its own: command lines may launch again.
  EndCommandLaunch();
  return result;
}

ORVRESULT CMyMainFrame::CreateAui(uint32_t libID, PubQelmar::QelAUI** out) {
  // The output is cleared once it is known to exist, so every failure below leaves null.
  if (!m_pModuleMgr || !out) return kFailed;
  *out = nullptr;
  CQelStringW file = m_pModuleMgr->GetModuleStringFileByLibID(libID);
  if (file.IsEmpty()) return kFailed;
  QelObject aui = QelCreateAUIW(file.c_str());
  // A module without its string table must not start with empty texts.
  if (!aui) return kFailed;
  *out = reinterpret_cast<PubQelmar::QelAUI*>(aui);
  return 0;
}

ORVRESULT CMyMainFrame::CreateLayout(uint32_t libID, const WCHAR* relativePath, PubQelmar::QelPanel** out) {
  if (!m_pModuleMgr || !relativePath || !out) return kFailed;
  *out = nullptr;
  CQelStringW folder = m_pModuleMgr->GetModuleRelatiFolderByLibID(libID);
  // An unknown module has no folder; its path would resolve elsewhere.
  if (folder.IsEmpty()) return kFailed;
  // For example, "$app\Modules\X\" plus "UI\Page.aui".
  CQelStringW path = folder + relativePath;
  *out = reinterpret_cast<PubQelmar::QelPanel*>(QelCreateLayoutW(path.c_str()));
  return 0;
}

// Appends the names in display order, each in a NUL-terminated buffer from new[] that the caller
// frees with delete[]. Returns the number appended.
int32_t CMyMainFrame::GetCurrentModulesNameList(std::deque<WCHAR*>* list) {
  if (!m_pModuleMgr || !list) return 0;
  size_t count = m_pModuleMgr->GetModuleCount();
  for (size_t i = 0; i < count; ++i) {
    CQelStringW name = m_pModuleMgr->GetModuleNameByIndex(i);
    size_t n = size_t(name.GetLength());
    auto* copy = new WCHAR[n + 1];
    std::memcpy(copy, name.c_str(), n * sizeof(WCHAR));
    copy[n] = 0;
    list->push_back(copy);
  }
  return static_cast<int32_t>(count);
}

// Does nothing without a manager or a launched, active module.
void CMyMainFrame::ForwardToModule(uint32_t msg, QELWPARAM wp, QELLPARAM lp, const std::u16string* text) {
  if (!m_pModuleMgr) return;
  IORVAction* active = nullptr;
  m_pModuleMgr->GetActiveEmbeddedAction(&active);
  if (!active) return;
  tagMacMSG record;
  record.window = m_hWindow;
  record.message = msg;
  record.lParam = lp;
  if (text) {
    record.text = *text;
    // With text, wParam points into the record's own copy, which lives until PreTranslateMessage
    // returns.
    record.wParam = reinterpret_cast<intptr_t>(record.text.c_str());
  } else {
    record.wParam = wp;
  }
  active->PreTranslateMessage(&record);
  active->Release();
}
