// The edit page: building it into the host, the media folder, showing it
// and taking it down again.
#include "EditPanel.h"

#include <chrono>
#include <cstdio>

#include "CaptureView.h"
#include "CPath.h"
#include "EditGlobals.h"
#include "EditSettingData.h"
#include "MediaFolder.h"
#include "ORVTrace.h"
#include "PhotoEdit.h"
#include "Profile.h"
#include "QelFreeFunctions.h"
#include "VideoEdit.h"
#include "qel/QelCore.h"
#include "qel/QelElement.h"
#include "qel/QelMessage.h"
#include "qel/QelTimer.h"
#include "qel/QelWideText.h"

namespace {

// Profile key under "Edit" for whether a delete asks first; the destructor writes it back as 0 or
// 1.
constexpr const WCHAR* kShowDeleteWarningKey = u"ShowMsgWhenDeleteEdit";
// Messages of the module window the panel looks at first.
constexpr uint32_t kFirstMouseMessage = 512, kLastMouseMessage = 525;

// ElementOf and PanelOf convert between the host's panel pointers and qel elements through the
// same handle, and null stays null.
qel::Element* ElementOf(PubQelmar::QelElement* e) { return e ? qel::Element::From(e->Handle()) : nullptr; }

PubQelmar::QelPanel* PanelOf(qel::Element* e) {
  return e ? reinterpret_cast<PubQelmar::QelPanel*>(e->Handle()) : nullptr;
}

// Searches the panel's whole subtree by name; null when the panel or the name is missing.
qel::Element* Find(PubQelmar::QelPanel* panel, const char* name) {
  qel::Element* e = ElementOf(panel);
  return e ? e->FindByName(name, true) : nullptr;
}

}  // namespace

CEditPanel::CEditPanel(IORVMainModule* host, PubQelmar::QelPanel* hostPanel, WindowRef window)
    : m_pHost(host), m_pHostPanel(hostPanel), m_hMainWnd(window) {
  // Published for module-wide use, such as the thumbnail walk's SetOpenningVideo; the destructor
  // clears it only if it still points here.
  vStorePanelHandle(this);
}

CEditPanel::~CEditPanel() {
  // After ExitLaunch has already released the panel, m_bDisplayReleased and m_bMessagesHooked keep
  // this call from taking the display or the message map down a second time.
  ReleasePanel();
  SaveProfileInt(u"Edit", kShowDeleteWarningKey, m_bShowDeleteWarning == 1 ? 1 : 0);
  if (vGetPanelHandle() == this) vStorePanelHandle(nullptr);
}

int32_t CEditPanel::InitPanel() {
  // The three steps run in order and stop at the first failure; once they have succeeded, later
  // calls skip them.
  if (!m_bInit) m_bInit = InitMessageMap() && InitDisplayPanel() && Init();
  if (!m_bInit) return 0;
  // The album's context menu offers what the page acts on.
  if (qel::Element* menu = Find(m_pEditPanel, "Menu_album_rclick")) {
    m_pAlbumMenu = PanelOf(menu);
    if (qel::Element* bar = menu->FindByName("meba_rclick", true)) {
      // Every item of the menu bar is hidden, then only the four entries this page acts on are
      // shown again.
      for (qel::Element* item : bar->Children()) item->Show(false);
    }
    for (const char* name : {"mece_Preview", "mece_property", "mece_Refresh", "mece_FindTarget"}) {
      if (qel::Element* item = menu->FindByName(name, true)) item->Show(true);
    }
  }
  // The callback set-up's result replaces the flag, so a failure there makes the next call build
  // everything again.
  m_bInit = InitCallback();
  if (m_bInit) OrvTrace("edit panel ready");
  return m_bInit;
}

int32_t CEditPanel::InitMessageMap() {
  CQelWindow* window = CQelWindow::FetchQelWindow(m_hMainWnd);
  if (!window) return 0;
  // route makes one handler per message and captures the message number for ProcessMessage.
  auto route = [this](uint32_t msg) {
    // Only what the page itself takes is marked handled; the window's own
    // handling and its elements see everything else.
    return [this, msg](QELWPARAM wp, QELLPARAM lp, bool& handled) -> intptr_t {
      bool taken = false;
      intptr_t answer = ProcessMessage(msg, wp, lp, taken);
      handled = taken;
      return answer;
    };
  };
  for (uint32_t msg : {uint32_t(kMsgAlbumCall), uint32_t(kMsgFileGone), uint32_t(kMsgUpdatePreview),
                       uint32_t(kMsgRefreshVideo), uint32_t(kMsgMovieOpened), uint32_t(QEL_WM_KEYDOWN)}) {
    window->RegisterMessage(msg, route(msg));
  }
  // Every message from kFirstMouseMessage to kLastMouseMessage inclusive is routed as well.
  for (uint32_t msg = kFirstMouseMessage; msg <= kLastMouseMessage; ++msg) window->RegisterMessage(msg, route(msg));
  m_bMessagesHooked = true;
  return 1;
}

void CEditPanel::ReleaseMessageMap() {
  // The flag keeps a second release, or one with nothing hooked, from unregistering anything.
  if (!m_bMessagesHooked) return;
  m_bMessagesHooked = false;
  CQelWindow* window = CQelWindow::FetchQelWindow(m_hMainWnd);
  if (!window) return;
  for (uint32_t msg : {uint32_t(kMsgAlbumCall), uint32_t(kMsgFileGone), uint32_t(kMsgUpdatePreview),
                       uint32_t(kMsgRefreshVideo), uint32_t(kMsgMovieOpened), uint32_t(QEL_WM_KEYDOWN)}) {
    window->UnregisterMessage(msg);
  }
  for (uint32_t msg = kFirstMouseMessage; msg <= kLastMouseMessage; ++msg) window->UnregisterMessage(msg);
}

int32_t CEditPanel::InitDisplayPanel() {
  // The layout is loaded once and kept until ReleaseDisplayPanel.
  if (!m_pEditPanel) m_pEditPanel = vLoadPanel(u"Edit.aui");
  qel::Element* page = ElementOf(m_pEditPanel);
  qel::Element* area = Find(m_pHostPanel, "cata_module");
  if (!page || !area) {
    // The message on stderr says which of the two was missing.
    std::fprintf(stderr, "edit: %s\n", page ? "the host has no module area" : "Edit.aui cannot be loaded");
    return 0;
  }
  // The host's capture view and editing toolbar are hidden so the page has the module area to
  // itself.
  if (qel::Element* capture = Find(m_pHostPanel, "Capture")) capture->Show(false);
  if (qel::Element* toolbar = Find(m_pHostPanel, "EditVideo")) {
    toolbar->Show(false);
    toolbar->Enable(false);
  }
  page->PutInside(area, nullptr);
  area->Show(true);
  page->Show(true);
  m_bDisplayReleased = 0;

  qel::Element* movie = page->FindByName("vcata1", true);
  qel::Element* photo = page->FindByName("cata_view", true);
  qel::Element* tools = page->FindByName("hcata_tools", true);
  qel::Element* buttons = page->FindByName("cata_butn", true);
  if (!movie || !photo || !tools || !buttons) {
    std::fprintf(stderr, "edit: Edit.aui lacks the editor areas\n");
    return 0;
  }
  // The four areas are kept as panel pointers for the editors that Init builds, and they stay
  // hidden until an editor shows them.
  m_pMovieArea = PanelOf(movie);
  m_pPhotoView = PanelOf(photo);
  m_pToolBar = PanelOf(tools);
  m_pButtonBar = PanelOf(buttons);
  movie->Show(false);
  photo->Show(false);
  tools->Show(false);
  buttons->Show(false);
  // The tip follows the check box's state at the time the page is built.
  if (qel::Element* check = page->FindByName("chck_ShowHideLeftPanel", true)) SetLeftPanelTip(check->Check() == 0);
  if (qel::Element* splitter = page->FindByName("splt_splt", true)) {
    // The splitter finds the two areas it divides by these names.
    splitter->associate_first = "cata_Left";
    splitter->associate_second = "cata_Right";
  }
  return 1;
}

int32_t CEditPanel::Init() {
  // Settings are read into g_ESData before the editors are made.
  ORVGF::GetSetData(&g_ESData);
  m_strMediaFolder = ReadMediaFolder();
  if (m_strMediaFolder.empty()) std::fprintf(stderr, "edit: no media folder can be made\n");

  // The editors are created once and re-initialised on every call with the areas that
  // InitDisplayPanel found.
  if (!m_pPhotoEdit) m_pPhotoEdit = new CPhotoEdit();
  m_pPhotoEdit->Init(m_pPhotoView, m_pToolBar, m_pButtonBar, m_hMainWnd);
  if (!m_pVideoEdit) m_pVideoEdit = new CVideoEdit();
  m_pVideoEdit->Init(m_pMovieArea, m_pToolBar, m_pButtonBar, m_hMainWnd);

  qel::Element* left = Find(m_pEditPanel, "cata_Left");
  if (!left) return 0;
  if (!m_pCaptureView) m_pCaptureView = new CCaptureView(PanelOf(left), this);
  // An album that cannot show the folder is only logged; the page still comes up.
  if (!m_pCaptureView->Init(m_strMediaFolder.c_str())) {
    std::fprintf(stderr, "edit: the album cannot show %s\n", QelTerminalText(m_strMediaFolder).c_str());
  }
  m_pVideoEdit->SetView(m_pCaptureView);
  // Any stored value other than 1 turns the warning off, and with no stored value it defaults to
  // on.
  m_bShowDeleteWarning = LoadProfileInt(u"Edit", kShowDeleteWarningKey, 1) == 1 ? 1 : 0;
  return 1;
}

std::u16string CEditPanel::ReadMediaFolder() {
  const std::u16string media = MediaFolderOrDefault();
  // Both folders are created if missing; the capture folder's path is answered only if it exists
  // afterwards, otherwise an empty string.
  if (media.empty()) return {};
  CPath::CreatePath(media.c_str());
  std::u16string capture = CaptureFolderOf(media);
  CPath::CreatePath(capture.c_str());
  return CPath::IsFileExist(capture.c_str()) ? capture : std::u16string();
}

int32_t CEditPanel::ShowTabView() {
  if (qel::Element* page = ElementOf(m_pEditPanel)) page->Show(true);
  return 1;
}

int32_t CEditPanel::Show(uint32_t wParam) {
  // The page comes up with the album holding the keys.
  if (m_pCaptureView && m_pCaptureView->GetCurrentAlbum()) {
    Qel0SetGValue(2, reinterpret_cast<intptr_t>(m_pCaptureView->GetCurrentAlbum()->Handle()));
  }
  // wParam 1 always refreshes the preview, 0 refreshes only after the page has already been shown,
  // and any other value refreshes as well.
  if (wParam == 1) {
    m_bShown = 1;
    PostMessage(m_hMainWnd, kMsgUpdatePreview, 0, 0);
  } else if (wParam == 0) {
    if (m_bShown) PostMessage(m_hMainWnd, kMsgUpdatePreview, 0, 0);
    m_bShown = 1;
  } else {
    PostMessage(m_hMainWnd, kMsgUpdatePreview, 0, 0);
  }
  return 1;
}

int32_t CEditPanel::UpdateMeidaFolder(bool filesAdded) {
  const std::u16string stored = CaptureFolderOf(StoredMediaFolder());
  // New files in the folder already shown only refresh the album.
  if (filesAdded && stored == m_strMediaFolder) {
    // The album reads the folder again, the file in the editor kept as it
    // is; a save under way reads it again itself when it ends.
    if (m_pCaptureView && !IsSaving()) RefreshforSave(true);
    return 1;
  }
  // Paths compare exactly: on this file system case makes another folder.
  if (stored != m_strMediaFolder && GetReset() && WarningSave() == 0) return 0;
  m_strMediaFolder = ReadMediaFolder();
  if (!m_pCaptureView) return 1;
  // The album is pointed at the folder read anew, even when that path is empty because the folder
  // could not be made.
  return DoAlbumCall(16, 0, m_strMediaFolder.c_str());
}

int32_t CEditPanel::GetSnapshotImageFileName(CQelStringW& path) {
  // Takes the first free name among Snapshot_Image1.jpg, Snapshot_Image2.jpg and so on. The answer
  // is one more than its number (2 for Snapshot_Image1.jpg), or 0 when the capture folder is not
  // ready.
  if (MakeCaptureFolder(m_strMediaFolder) != CaptureFolderState::kReady) return 0;
  for (int32_t n = 1;; ++n) {
    char name[48];
    std::snprintf(name, sizeof name, "%s%d.jpg", "Snapshot_Image", n);
    std::u16string candidate = PathJoin(m_strMediaFolder, QelFromUTF8(name));
    if (!CPath::IsFileExist(candidate.c_str())) {
      path = candidate.c_str();
      return n + 1;
    }
  }
}

int32_t CEditPanel::GetCurrentThumbIndex(std::u16string* path) {
  // path is cleared first, so it is empty on -1 and whenever no thumbnail is current.
  if (path) path->clear();
  if (!m_pCaptureView) return -1;
  int32_t index = m_pCaptureView->GetCurrentThumbnail();
  if (path && index >= 0) *path = m_pCaptureView->GetThumbnailPath(index);
  return index;
}

int32_t CEditPanel::IsOpenningVideo() const {
  // The flag is shared with the thumbnail thread, so it is read under the lock.
  std::lock_guard<std::mutex> hold(m_videoLock);
  return m_bOpenningVideo;
}

int32_t CEditPanel::SetOpenningVideo(int32_t on, const std::atomic<bool>* stop) {
  std::unique_lock<std::mutex> hold(m_videoLock);
  // Clearing the flag wakes every waiter, and whichever one takes the lock first sets it again.
  if (!on) {
    m_bOpenningVideo = 0;
    m_videoFree.notify_all();
    return 1;
  }
  const auto free = [this] { return m_bOpenningVideo == 0; };
  if (!stop) {
    // Without a stop flag, the wait has no limit.
    m_videoFree.wait(hold, free);
  } else {
    // Whoever stops the waiting one does not know this flag: it is looked
    // at between short waits.
    while (!m_videoFree.wait_for(hold, std::chrono::milliseconds(10), free)) {
      if (stop->load()) return 0;
    }
    // Checked again after the wait succeeds, so a stop asked just as the flag came free still
    // gives up without taking it.
    if (stop->load()) return 0;
  }
  // The flag is set under the same lock as the wait, so only one opener holds it at a time; the
  // holder must clear it with SetOpenningVideo(0).
  m_bOpenningVideo = 1;
  return 1;
}

void CEditPanel::MySetCursor(int16_t id) {
  // An id of -1 leaves the cursor as it is.
  if (id == -1) return;
  if (qel::Element* page = ElementOf(m_pEditPanel)) page->SetCursorId(id);
}

int32_t CEditPanel::ReleasePanel() {
  // The layout timer is removed before the parts below are deleted.
  if (m_bLayoutTimer) {
    QelRemoveTimer(this, 1400);
    m_bLayoutTimer = false;
  }
  // The video preview is shut down before the video editor is deleted.
  if (m_pVideoEdit) m_pVideoEdit->UninitPreview();
  delete m_pCaptureView;
  m_pCaptureView = nullptr;
  delete m_pPhotoEdit;
  m_pPhotoEdit = nullptr;
  delete m_pVideoEdit;
  m_pVideoEdit = nullptr;
  // The display side is undone once; later calls skip it and still answer 1.
  if (!m_bDisplayReleased) {
    ReleaseCallBack();
    ReleaseDisplayPanel();
  }
  ReleaseMessageMap();
  // Answers 1 once the display has been released.
  return m_bDisplayReleased;
}

void CEditPanel::ReleaseDisplayPanel() {
  // The host's main area is shown again in place of the page.
  if (qel::Element* main = Find(m_pHostPanel, "main")) main->Show(true);
  if (qel::Element* page = ElementOf(m_pEditPanel)) {
    // The page is detached from the module area before it is released.
    page->PutInside(nullptr, nullptr);
    page->Release();
  }
  m_pEditPanel = nullptr;
  m_pAlbumMenu = nullptr;
  m_pMovieArea = m_pPhotoView = m_pToolBar = m_pButtonBar = nullptr;
  // Marks the page released and not initialised, so the next InitPanel builds it anew.
  m_bDisplayReleased = 1;
  m_bInit = 0;
}
