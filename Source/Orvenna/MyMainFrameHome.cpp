// The home page of the main window: one button per module, the row they
// sit in, the background picture, the media folder check and the recovery
// of what a program that died left in it.
#include <glib.h>

#include <algorithm>
#include <vector>

#include "ButtonRowLayout.h"
#include "DlgWarning.h"
#include "MacMSG.h"
#include "MainFuncs.h"
#include "MediaFolder.h"
#include "MediaFolderRecovery.h"
#include "NamedLeftovers.h"
#include "ModuleButton.h"
#include "MyMainFrame.h"
#include "MyQelApp.h"
#include "UntoldRecoveredMovies.h"
#include "ORVPubTools.h"
#include "ORVTrace.h"
#include "Profile.h"
#include "qel/QelCore.h"
#include "qel/QelMenuBar.h"
#include "qel/QelWindow.h"
#include "qel/QelWideText.h"

namespace {

// Size, in UTF-16 units, of the buffer a profile text is read into.
constexpr int32_t kPathUnits = 2048;

qel::Element* ElementOf(QelObject handle) { return handle ? qel::Element::From(handle) : nullptr; }

QelObject HandleOf(qel::Element* e) { return e ? e->Handle() : nullptr; }

std::u16string LoadText(const WCHAR* key) {
  // The buffer is zero-filled, so an entry that writes nothing reads as an empty string.
  std::vector<WCHAR> buffer(kPathUnits, 0);
  LoadProfileString(u"Option", key, u"", buffer.data(), kPathUnits);
  return std::u16string(buffer.data());
}

// The picture of background mode 2, also what a missing personal picture
// falls back to.
CQelStringW DefaultBackgroundPath() {
  CQelStringW resources = CORVPubTools::GetBundleResourcePath();
  // With no bundle resource path, an empty path is returned, not a bare file name.
  if (resources.IsEmpty()) return CQelStringW();
  return resources + u"/Skin/background.jpg";
}

}  // namespace

int32_t CMyMainFrame::ShowHomePage() {
  // Returns 0 when there is no module manager or catalog, and 1 once the buttons are made.
  if (!m_pModuleMgr) return 0;
  qel::Element* catalog = ElementOf(m_hCatalog);
  if (!catalog) return 0;
  QelObject buttons = HandleOf(catalog->FindByName("cata_Butn", true));
  QelObject welcome = HandleOf(catalog->FindByName("view_Wel1", true));
  QelObject tabs = HandleOf(catalog->FindByName("cata_Btn", true));
  QelObject process = HandleOf(catalog->FindByName("cata_process", true));
  for (size_t i = 0; i < m_pModuleMgr->GetModuleCount(); ++i) {
    auto libID = static_cast<uint32_t>(m_pModuleMgr->GetModuleLibID(i));
    // Each button is allocated here and owned through m_buttons. RemoveAll deletes the buttons and
    // empties the list.
    auto* button = new CModuleButton(this, buttons, welcome, m_hTitle, libID);
    button->SetModuleBtnPanel(tabs, process);
    if (button->Init(m_pModuleMgr->GetModuleIconFileByIndex(i), m_pModuleMgr->GetModuleStringFileByIndex(i),
                     m_pModuleMgr->GetModuleDescStringIndexByIndex(i), m_pModuleMgr->GetModuleRadoFileByIndex(i),
                     m_pModuleMgr->GetModuleRadoNameByIndex(i))) {
      m_buttons.push_back(button);
    } else {
      // The module stays loaded and reachable by command line.
      delete button;
    }
  }
  // The row's starting left margin is taken here, before ParentPanel4BtnLayout has changed it, and
  // serves as the base of every later centring.
  if (qel::Element* row = ElementOf(buttons)) m_nButtonRowBaseLeft = row->Margin().left;
  return 1;
}

void CMyMainFrame::RemoveAll() {
  for (CModuleButton* button : m_buttons) delete button;
  m_buttons.clear();
}

int32_t CMyMainFrame::ParentPanel4BtnLayout(QelObject element, int32_t event, QELLPARAM, void* data) {
  auto* self = static_cast<CMyMainFrame*>(data);
  qel::Element* row = ElementOf(element);
  if (!self || !row) return -1;
  // Only layout changes are handled. Other events are answered with 0.
  if (event != QEL_EV_LAYOUT_CHANGED) return 0;
  qel::Element* parent = row->Parent();
  if (!parent || self->m_buttons.empty()) return 0;
  SIZE parentSize = parent->LaidOutSize();
  // An unchanged panel size returns at once. This also ends the new layout pass that LayoutNow
  // below can trigger.
  if (parentSize.cx == self->m_lastButtonPanelSize.cx && parentSize.cy == self->m_lastButtonPanelSize.cy) return 0;
  self->m_lastButtonPanelSize = parentSize;

  // The panel's width with its own margins: the margin set here must not
  // feed back into the next pass.
  SRect32 margin = row->Margin();
  // A panel 1000 wide with a base of 40 and a right margin of 20 leaves 940 for the buttons.
  int32_t width = parentSize.cx - self->m_nButtonRowBaseLeft - margin.right;
  SIZE icon{0, 0};
  self->m_buttons.front()->GetModuleIconSize(icon);
  // With g_dRatio 2, each button gets a 30-unit right margin.
  auto gap = static_cast<int32_t>(15 * g_dRatio);
  for (qel::Element* child : row->Children()) {
    SRect32 m = child->Margin();
    m.right = gap;
    child->SetMargin(m);
  }
  // The left margin is the base plus what ButtonRowLeftMargin computes from the width, the first
  // button's icon width, the button count and the scale.
  margin.left = self->m_nButtonRowBaseLeft + ButtonRowLeftMargin(width, icon.cx, self->m_buttons.size(), g_dRatio);
  row->SetMargin(margin);
  row->LayoutNow();
  return 0;
}

void CMyMainFrame::LayoutButtonRow() {
  qel::Element* catalog = ElementOf(m_hCatalog);
  qel::Element* row = catalog ? catalog->FindByName("cata_Butn", true) : nullptr;
  // Fires only when the layout callback is installed. The remembered panel size is not reset, so a
  // panel whose size has not changed keeps its layout.
  if (row && row->Callback() == &CMyMainFrame::ParentPanel4BtnLayout) row->Fire(QEL_EV_LAYOUT_CHANGED);
}

void CMyMainFrame::SetBackGround(int32_t force) {
  int32_t mode = LoadProfileInt(u"Option", u"Background Mode", 1);
  // Mode 3 is never skipped, since the personal picture may have changed on disk or in the
  // profile.
  if (!force && mode != 3 && mode == m_nBackgroundMode) return;
  qel::Element* catalog = ElementOf(m_hCatalog);
  qel::Element* mask = catalog ? catalog->FindByName("cata_mask", true) : nullptr;
  QelObject maskHandle = HandleOf(mask);

  std::u16string shownPersonal;
  // Mode 1 only hides the mask. Mode 2 shows the bundle picture, and every other value uses the
  // personal picture.
  if (mode == 1) {
    if (mask) mask->Show(false);
  } else if (mode == 2) {
    CQelStringW picture = DefaultBackgroundPath();
    if (MyTLIsFileExist(picture.c_str())) SetBkImage(picture, maskHandle, nullptr, 1);
  } else {
    std::u16string personal = LoadText(u"Personal Photo");
    if (!personal.empty() && MyTLIsFileExist(personal.c_str())) {
      // The picture is set again only when its path or the mode changed.
      if (personal != m_strPersonalPhoto || mode != m_nBackgroundMode)
        SetBkImage(CQelStringW(personal.c_str()), maskHandle, nullptr, 1);
      shownPersonal = personal;
    } else {
      // The picture is gone: back to no picture, and show the bundle's own.
      SaveProfileString(u"Option", u"Personal Photo", u"");
      SaveProfileInt(u"Option", u"Background Mode", 1);
      // m_nBackgroundMode still becomes the mode that was read, not the saved 1. The next
      // non-forced call therefore reads 1, finds it different and hides the mask.
      SetBkImage(DefaultBackgroundPath(), maskHandle, nullptr, 0);
    }
  }
  if (!shownPersonal.empty()) m_strPersonalPhoto = shownPersonal;
  m_nBackgroundMode = mode;
}

void CMyMainFrame::RecoverMediaFolder() {
  // The recovery object is made on first use and kept. Each outcome it reports comes back through
  // OnRecovered.
  if (!m_pRecovery)
    m_pRecovery = std::make_unique<CCaptureFolderRecovery>([this](const CaptureRecovery& r) { OnRecovered(r); });
  m_pRecovery->Recover(m_strMediaFolder);
}

void CMyMainFrame::OnRecovered(const CaptureRecovery& recovery) {
  // An empty outcome is ignored unless an earlier busy outcome is still waiting, which m_busyLooks
  // shows.
  if (recovery.movies.empty() && recovery.waiting.empty() && !m_busyLooks) return;
  // Each is told once: a movie an earlier recovery made is in every outcome
  // until it is told, and a folder looked at again finds those that wait.
  for (const RecoveredMovie& movie : recovery.movies)
    if (m_toldOrPending.insert(movie.path).second) m_recoveredMovies.push_back(movie);
  for (const WaitingRecording& w : recovery.waiting)
    if (m_toldOrPending.insert(w.path).second) m_waitingRecordings.push_back(w);
  // Nothing new and nothing pending: there is nothing to tell.
  if (m_recoveredMovies.empty() && m_waitingRecordings.empty()) return;
  // A page that listed the folder meanwhile lists the new movies too.
  if (!recovery.movies.empty() && recovery.mediaFolder == m_strMediaFolder)
    PostMessage(ORV_MSG_MEDIA_FOLDER_CHANGED, ORV_MEDIA_FOLDER_FILES_ADDED, 0);
  // Leftovers killed together settle a moment apart: while one is still
  // being written the others wait for it, a few looks at most, so that one
  // window names them all.
  if (recovery.busy && ++m_busyLooks < kBusyLooksBeforeTelling) return;
  // The count restarts, so the next run of busy outcomes waits again, up to
  // kBusyLooksBeforeTelling looks.
  m_busyLooks = 0;
  ScheduleTellRecovered();
}

void CMyMainFrame::ScheduleTellRecovered() {
  // Only one scheduled source at a time, whether idle or timeout, since both share m_tellSource.
  if (m_tellSource) return;
  // Below every posted message and event: the command line the program was
  // started with is dispatched first (a dialog up would refuse it).
  m_tellSource = g_idle_add_full(
      G_PRIORITY_LOW,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<CMyMainFrame*>(data);
        // The source is cleared before TellRecovered runs, so that TellRecovered can schedule its
        // own retry. Returning G_SOURCE_REMOVE makes the idle callback run once.
        self->m_tellSource = 0;
        self->TellRecovered();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

void CMyMainFrame::TellRecovered() {
  if (m_recoveredMovies.empty() && m_waitingRecordings.empty()) return;
  // Over the page the program starts on, whose album then lists them.
  if (LaunchInProgress()) {
    // EndCommandLaunch sees this flag and schedules the telling again.
    m_bTellAfterLaunch = true;
    return;
  }
  // Not over a dialog the user has open (a recovery ends when it ends):
  // once it is closed.
  if (QelIsModalInFront()) {
    if (!m_tellSource) {
      // Checks again every 250 ms, one timeout at a time, until no modal is in front.
      m_tellSource = g_timeout_add(
          250,
          [](gpointer data) -> gboolean {
            auto* self = static_cast<CMyMainFrame*>(data);
            self->m_tellSource = 0;
            self->TellRecovered();
            return G_SOURCE_REMOVE;
          },
          this);
    }
    return;
  }
  const std::vector<RecoveredMovie> movies = std::move(m_recoveredMovies);
  const std::vector<WaitingRecording> waiting = std::move(m_waitingRecordings);
  // A moved-from vector is valid but unspecified. Clearing it makes sure outcomes arriving later
  // start from empty lists.
  m_recoveredMovies.clear();
  m_waitingRecordings.clear();
  std::vector<std::string> told;
  for (const RecoveredMovie& m : movies) told.push_back(m.path);
  // The paths of the movies told now are passed on, so they are not reported as untold again.
  ForgetUntoldMovies(told);
  auto text = [](uint32_t id, const char16_t* builtIn, const char* conversions = "s") {
    const std::u16string table = CMyQelApp::vLoadResString(id).c_str();
    // The string table's text is used only when it is non-empty and its conversions match those
    // expected: "s" by default, "ds" for the damaged-seconds text, and none for the texts taking
    // no argument. Otherwise the built-in text is used.
    return table.empty() || !qel_format_matches(table.c_str(), conversions) ? std::u16string(builtIn) : table;
  };
  RecoveryTexts texts;
  texts.one = text(kRecoveredOneString,
                   u"A movie was being recorded when the program stopped. What was recorded until then was kept: %s.");
  texts.several = text(kRecoveredSeveralString, u"Movies were being recorded when the program stopped. What was "
                                                u"recorded of them until then was kept: %s.");
  texts.unreadOne = text(kUnreadOneString, u"A second of %s could not be read, as that part of the recording was damaged.");
  texts.unread = text(kUnreadString, u"%d seconds of %s could not be read, as those parts of the recording were damaged.", "ds");
  texts.waitingOne = text(kWaitingOneString, u"A recording the program left unfinished could not be made into a "
                                             u"movie now. It is kept as it is, as a hidden file in the Capture "
                                             u"folder, and will be tried again at the next start (in brackets, the "
                                             u"movie it will become):\n%s");
  texts.waitingSeveral = text(kWaitingSeveralString, u"Recordings the program left unfinished could not be made "
                                                     u"into movies now. They are kept as they are, as hidden files in "
                                                     u"the Capture folder, and will be tried again at the next start "
                                                     u"(in brackets, the movie each will become):\n%s");
  texts.noRoom = text(kWaitingNoRoomString,
                      u"There is not enough free space on the disk to make it a movie. Free some space on the disk.",
                      "");
  texts.unreadable = text(kWaitingUnreadableString,
                          u"The program is not allowed to read it. Give yourself permission to read and write it.", "");
  texts.namedLateOne = text(kNamedLateOneString,
                            u"A movie could not take its name when its recording was stopped, as the Capture folder "
                            u"could not be written then, and was kept there as a hidden file. It has its name now: %s.");
  texts.namedLateSeveral = text(kNamedLateSeveralString,
                                u"Movies could not take their names when their recordings were stopped, as the Capture "
                                u"folder could not be written then, and were kept there as hidden files. They have "
                                u"their names now: %s.");
  texts.lastingOne = text(kLastingOneString,
                          u"A recording the program left unfinished cannot be made into a movie (in brackets, the "
                          u"movie it was to become):\n%s\n\nIt is kept as it is, as a hidden file in the Capture "
                          u"folder, and is not named again unless it changes. If you do not need it, you can delete "
                          u"it: the file manager shows hidden files after Ctrl+H. A program that repairs damaged "
                          u"movies may read more of it.");
  texts.lastingSeveral = text(kLastingSeveralString,
                              u"Recordings the program left unfinished cannot be made into movies (in brackets, the "
                              u"movie each was to become):\n%s\n\nThey are kept as they are, as hidden files in the "
                              u"Capture folder, and are not named again unless they change. If you do not need them, "
                              u"you can delete them: the file manager shows hidden files after Ctrl+H. A program "
                              u"that repairs damaged movies may read more of them.");
  texts.disagrees = text(kDisagreesString,
                         u"A part of %s does not agree with the rest of the recording (its times were damaged, or it "
                         u"came from another recording), and may not play as it should there.");
  texts.readOnly = text(kWaitingReadOnlyString,
                        u"The disk it is on is read-only, so it cannot be made a movie there. Make the disk writable, "
                        u"or copy the Capture folder to one that is.",
                        "");
  texts.folderNotWritable = text(kWaitingFolderString,
                                 u"The program is not allowed to write the Capture folder, where the movie takes its "
                                 u"name. Give yourself permission to write the Capture folder.",
                                 "");
  texts.waitsForName = text(kWaitingForNameString,
                            u"It is a movie already, and only its name is missing: the program is not allowed to "
                            u"write the Capture folder. Give yourself permission to write the Capture folder.",
                            "");
  texts.joined = text(kJoinedString, u"The rest of %s, which came into the Capture folder later as a file of its "
                                     u"own (a copy that paused), was joined to it: it is whole.");
  texts.leftOut = text(kLeftOutString,
                       u"Parts at the end of or inside %s that did not follow the rest of the recording (blocks of an "
                       u"older recording, or parts with damaged numbers) were left out of the movie; their bytes are "
                       u"kept in its file.");
  // Named once: not read again while they stay as they are.
  for (const WaitingRecording& w : waiting)
    if (w.lasting) NoteNamedLeftover({w.path, w.identity});
  const std::u16string message = RecoveredMoviesText(movies, waiting, texts);
  if (PageAtWork()) {
    // Beside the page, whose Stop must answer while it is up.
    if (m_pNotice && m_pNotice->IsCreated()) m_pNotice->Close();
    m_pNotice = std::make_unique<CRecoveryNotice>(message.c_str(), GetWindowRef());
    if (m_pNotice->Show()) return;
    // If the notice cannot be shown, the message is dropped after a trace. It is not sent to a
    // message box.
    m_pNotice.reset();
    OrvTrace("the recovery's message could not be shown beside the page");
    return;
  }
  vMessageBox(GetWindowRef(), message.c_str(), u"", kWarnOK);
}

bool CMyMainFrame::PageAtWork() const {
  const qel::MenuBar* bar = GetMenuBar();
  if (!bar) return false;
  // The answer comes from the first Quit item found: the page counts as at work while Quit is
  // disabled. With no Quit item, the answer is false.
  for (const qel::MenuBarMenu& menu : *bar)
    for (const qel::MenuBarItem& item : menu.items)
      if (item.command == QelFourCC("quit")) return !item.enabled;
  return false;
}

void CMyMainFrame::EndCommandLaunch(bool pageUp) {
  // First launch is over whether or not a page came up. A telling held back during the launch is
  // scheduled now.
  m_bFirstLaunch = 0;
  PassLaunchArgument(pageUp);
  if (m_bTellAfterLaunch) {
    m_bTellAfterLaunch = false;
    ScheduleTellRecovered();
  }
}

void CMyMainFrame::CheckMediaFolder() {
  bool defaulted = false;
  std::u16string folder = MediaFolderOrDefault(&defaulted);
  // The defaulted flag is only ever set here, never cleared. An empty result keeps the folder
  // already known.
  if (defaulted) m_bMediaFolderDefaulted = true;
  if (!folder.empty()) m_strMediaFolder = std::move(folder);
}
