// The capture page's controls and the host toolbar's buttons, bound to the
// panel's handlers.
#include <cstdio>
#include <filesystem>

#include "BasePanel.h"

#include "CaptureView.h"
#include "Capture.h"
#include "CaptureSetting.h"
#include "CaptureSettingData.h"
#include "DlgWarning.h"
#include "FullScreenWnd.h"
#include "LayoutMenuPopup.h"
#include "CaptureMessages.h"
#include "qel/QelMessage.h"
#include "ORVGF.h"
#include "ORVTrace.h"
#include "Profile.h"
#include "qel/QelCore.h"
#include "qel/QelInput.h"
#include "qel/QelWideText.h"
#include "media/MovieRecovery.h"

namespace {

// Mouse event codes the splitter binding passes on to the album.
constexpr int32_t kMouseMove = 0x40000001, kMouseDown = 0x40000002, kMouseUp = 0x40000003;
// Profile section that holds the capture preferences read by the handlers below.
constexpr const WCHAR* kSection = u"Section_Capture";

}  // namespace

void CBasePanel::Bind(QelObject container, const char* name, std::vector<int32_t> events,
                      void (CBasePanel::*handler)(qel::Element*, int32_t, QELLPARAM), int32_t album) {
  qel::Element* e = ORVGF::GetElementByName(container, name);
  if (!e) return;
  // Each Binding is kept behind a unique_ptr, so its address, which the element keeps as callback
  // data, stays the same as m_bindings grows.
  m_bindings.push_back(std::make_unique<Binding>(Binding{this, handler, std::move(events), album}));
  e->SetCallback(&CBasePanel::OnElementEvent, m_bindings.back().get());
  // The element is retained until UnInitCallBack releases it, so the stored pointer stays valid as
  // long as the binding does.
  e->Retain();
  m_boundElements.push_back(e);
}

int32_t CBasePanel::OnElementEvent(QelObject element, int32_t event, QELLPARAM param, void* data) {
  auto* b = static_cast<Binding*>(data);
  qel::Element* e = qel::Element::From(element);
  if (!b || !e) return 0;
  // Only the events listed in the binding reach its handler; the others are ignored, and the
  // answer is 0 in every case.
  for (int32_t wanted : b->events) {
    if (wanted == event) {
      (b->panel->*(b->handler))(e, event, param);
      break;
    }
  }
  return 0;
}

int32_t CBasePanel::InitCallBack() {
  const QelObject host = QelHandle(m_pHostPanel);
  qel::Element* menuHide = ORVGF::GetElementByName(m_pPage, "Menu_Hide");
  const QelObject hidden = menuHide ? menuHide->Handle() : nullptr;
  const std::vector<int32_t> click{QEL_EV_CLICK};
  const std::vector<int32_t> command{QEL_EV_MENU_COMMAND};
  const std::vector<int32_t> clickOrCommand{QEL_EV_CLICK, QEL_EV_MENU_COMMAND};
  const std::vector<int32_t> slider{QEL_EV_SLIDER_CHANGE, QEL_EV_SLIDER_TRACK, QEL_EV_SLIDER_END};
  // A name that is not found is skipped by Bind. The last argument is the album request that
  // OnAlbumRequest sends for the control, or 0 when it sends none.
  Bind(m_pPage, "cata_view_camera", {QEL_EV_LAYOUT_CHANGED}, &CBasePanel::OnPreviewLayout);
  Bind(m_pPage, "cata_image_camera", {QEL_EV_LAYOUT_CHANGED}, &CBasePanel::OnPreviewRect);
  Bind(m_pPage, "comb_resolution", {QEL_EV_SEL_CHANGE}, &CBasePanel::OnResolution);
  Bind(m_pPage, "splt_splt", {kMouseMove, kMouseDown, kMouseUp}, &CBasePanel::OnAlbumRequest, 6);
  Bind(m_pPage, "chck_ShowHideLeftPanel", click, &CBasePanel::OnShowHideLeftPanel);
  Bind(m_pPage, "butn_image", click, &CBasePanel::OnPhotoButton);
  Bind(m_pPage, "chck_video", click, &CBasePanel::OnVideoCheck);
  Bind(m_pPage, "chck_burst", click, &CBasePanel::OnBurstCheck);
  Bind(m_pPage, "comb_default11", {QEL_EV_SEL_CHANGE}, &CBasePanel::OnAlbumRequest, 16);
  Bind(m_pPage, "butn_Delete", click, &CBasePanel::OnAlbumRequest, 1);
  Bind(hidden, "mece_Backspace", clickOrCommand, &CBasePanel::OnAlbumRequest, 1);
  Bind(m_pPage, "butn_Media", click, &CBasePanel::OnAlbumRequest, 2);
  Bind(m_pPage, "butn_print", click, &CBasePanel::OnAlbumRequest, 7);
  Bind(m_pPage, "butn_Email", click, &CBasePanel::OnAlbumRequest, 8);
  Bind(m_pPage, "butn_FindTarget", click, &CBasePanel::OnAlbumRequest, 9);
  Bind(m_pAlbumMenu, "mece_FindTarget", clickOrCommand, &CBasePanel::OnAlbumRequest, 9);
  Bind(hidden, "mece_SelectAll", command, &CBasePanel::OnAlbumRequest, 4);
  Bind(m_pAlbumMenu, "mece_Preview", command, &CBasePanel::OnAlbumRequest, 2);
  Bind(m_pAlbumMenu, "mece_property", command, &CBasePanel::OnAlbumRequest, 3);
  Bind(m_pAlbumMenu, "mece_Refresh", command, &CBasePanel::OnAlbumRequest, 5);
  Bind(m_pPage, "chck_SupperQuality", click, &CBasePanel::OnSupperQuality);
  Bind(m_pPage, "scrl_denoise", slider, &CBasePanel::OnLevelSlider);
  Bind(m_pPage, "scrl_delighting", slider, &CBasePanel::OnLevelSlider);
  Bind(host, "butn_fullScreen", click, &CBasePanel::OnFullScreen);
  Bind(host, "butn_camsetting", click, &CBasePanel::OnCameraSettings);
  Bind(host, "butn_CaptureSettings", click, &CBasePanel::OnCaptureSettings);
  Bind(host, "chck_SoftEject", click, &CBasePanel::OnSoftEject);
  // The menu-state handler is installed only once, even when InitCallBack runs again.
  if (!m_pMenuStateHandler) m_pMenuStateHandler = QelInstallCommandHandler(&CBasePanel::MenuStateProc, this);
  return 1;
}

int32_t CBasePanel::UnInitCallBack() {
  if (m_pMenuStateHandler) QelRemoveCommandHandler(m_pMenuStateHandler);
  m_pMenuStateHandler = nullptr;
  if (CQelWindow* window = CQelWindow::FetchQelWindow(m_hWindow)) QelEnableMenuCommand(window, 0, true);
  for (qel::Element* e : m_boundElements) {
    // The callback is cleared only while it is still the panel's own, so a callback set by another
    // owner stays in place.
    if (e->Callback() == &CBasePanel::OnElementEvent) e->SetCallback(nullptr, nullptr);
    e->Release();
  }
  m_boundElements.clear();
  // The bindings are freed only after every element's callback is cleared, so no element keeps a
  // pointer to a freed Binding.
  m_bindings.clear();
  return 1;
}

int32_t CBasePanel::DoAlbumCall(int32_t request, int32_t type, const std::u16string& path) {
  // Requests go to the capture album; without one there is nothing to do.
  if (!m_pAlbum) return request == 17 ? 1 : 0;
  if (request == 17) return m_pAlbum->DoAlbumCall(request, 0, m_strCaptureFolder.c_str());
  // An empty path is passed as null and not as an empty string.
  return m_pAlbum->DoAlbumCall(request, type, path.empty() ? nullptr : path.c_str());
}

void CBasePanel::UpdateAlbumTools() {
  // Request 10 enables the four file buttons, and request 12 enables "butn_FindTarget".
  const int32_t any = DoAlbumCall(10), one = DoAlbumCall(12);
  for (const char* name : {"butn_Media", "butn_Delete", "butn_print", "butn_Email"}) {
    ORVGF::EnableElement(m_pPage, name, any);
  }
  ORVGF::EnableElement(m_pPage, "butn_FindTarget", one);
}

void CBasePanel::OnMouseMessage(uint32_t message, QELWPARAM wParam, QELLPARAM lParam) {
  if (!m_pAlbum) return;
  const uint32_t answer = m_pAlbum->DoMouseMsg(message, intptr_t(wParam), intptr_t(lParam));
  // 1 in bits 8 to 15 and nothing above bit 23: the album asks for its menu.
  if ((answer & 0xFF000000u) != 0 || ((answer >> 8) & 0xFF) != 1) return;
  qel::Element* menu = qel::Element::From(m_pAlbumMenu);
  qel::Element* bar = menu ? menu->FindByName("meba_rclick", true) : nullptr;
  if (!bar) return;
  const std::pair<const char*, int32_t> enabling[] = {
      {"mece_Preview", 11}, {"mece_property", 12}, {"mece_FindTarget", 15}};
  for (const auto& [name, request] : enabling) {
    if (qel::Element* item = bar->FindByName(name, true)) item->Enable(DoAlbumCall(request) != 0);
  }
  // The coordinates are read as signed 16-bit values, so lParam 0xFFF60014 gives x 20 and y -10.
  const POINT at{int16_t(lParam & 0xFFFF), int16_t((lParam >> 16) & 0xFFFF)};
  ORVGF::PopupLayoutMenu(m_hWindow, bar, at);
}

void CBasePanel::OnAlbumRequest(qel::Element* e, int32_t, QELLPARAM) {
  for (const auto& b : m_bindings) {
    // Controls that share this handler are told apart by their callback data, which is their own
    // Binding, and that Binding carries the request to send.
    if (e && e->CallbackData() == b.get() && b->album != 0) {
      DoAlbumCall(b->album);
      return;
    }
  }
}

bool CBasePanel::OnKeyDown(uint32_t key) {
  if ((key != 'a' && key != 'A') || !(qel::input::Modifiers() & qel::PointerInput::kControl)) return false;
  // Only while the album is shown and not held still by a recording.
  qel::Element* album = PageElement("cata_Left");
  if (!album || !album->EffectivelyVisible() || !album->EffectivelyEnabled()) return false;
  qel::Element* menu = ORVGF::GetElementByName(m_pPage, "Menu_Hide");
  qel::Element* item = menu ? menu->FindByName("mece_SelectAll", true) : nullptr;
  if (!item) return false;
  // Fires the hidden menu's "mece_SelectAll" command, which is bound to album request 4, so
  // Control+A does what that menu item does.
  qel::input::FireEvent(item, QEL_EV_MENU_COMMAND, 0);
  return true;
}

void CBasePanel::OnShowHideLeftPanel(qel::Element* e, int32_t, QELLPARAM) {
  if (!e) return;
  const bool hidden = e->Check() != 0;
  ORVGF::ShowElement(m_pPage, "cata_Left", hidden ? 0 : 1);
  ORVGF::ShowElement(m_pPage, "splt_splt", hidden ? 0 : 1);
  // String 22 is the tip while the album is hidden and string 23 while it is shown.
  e->SetTips(ORVGF::vLoadResString(hidden ? 22 : 23));
}

void CBasePanel::OnVideoCheck(qel::Element* e, int32_t, QELLPARAM) {
  OrvTrace(std::string("capture record requested ") + (e && e->Check() ? "on" : "off"));
  CCapture* capture = CCapture::GetInstance();
  if (e && e->Check() && !m_bRecording) {
    // The counter is noted before the name is made, so that a recording that never starts gives
    // its number back.
    const uint32_t counter = m_nMovieCounter;
    m_strCurrentMovie = GetVideoFileName();
    if (capture && !m_strCurrentMovie.empty()) {
      capture->SetVideoQuality(LoadProfileInt(kSection, u"VideoFileQuality", 50));
      m_bRecording = capture->StartRecord(m_strCurrentMovie);
      // A start that fails is still followed by StopRecord.
      if (!m_bRecording) capture->StopRecord();
    }
    if (m_bRecording) {
      OrvTrace("capture recording " + QelToUTF8(m_strCurrentMovie));
    } else if (capture && (m_strCurrentMovie.empty() || capture->RecordWriteFailed())) {
      // No name could be made in the folder, or the file could not be begun.
      OrvTrace("capture record failed");
      e->SetCheck(0);
      ShowFolderMessage(46,
                        u"The movie could not be recorded in %s. Check that the disk has room and that the folder "
                        u"can be written.",
                        u"Nothing was recorded.");
    }
    if (!m_bRecording) {
      GiveBackCaptureName(m_strCurrentMovie, m_nMovieCounter, counter, u"VideoFileNum");
      m_strCurrentMovie.clear();
    }
  } else if (e && !e->Check() && m_bRecording) {
    const std::u16string said = FinishRecording(capture ? capture->StopRecord() : 0);
    if (!said.empty()) vMessageBox(ORVGF::vGetLastPopupWindow(), said.c_str(), u"", kWarnOK);
  }
  // Whatever happened, the box ends up showing whether a recording runs, and the machine is kept
  // awake only while one does.
  if (e) e->SetCheck(m_bRecording);
  m_pPower->HoldAwake(m_bRecording != 0, "Recording a movie");
  UpdateUIForBurstOrRecord(m_bBursting, m_bRecording);
}

std::u16string CBasePanel::FinishRecording(int32_t stopped) {
  const std::u16string started = m_strCurrentMovie;
  // The recording state is cleared first, so every return below leaves the panel not recording and
  // the system free to sleep.
  m_strCurrentMovie.clear();
  m_bRecording = 0;
  m_pPower->HoldAwake(false, {});
  if (started.empty()) return {};
  CCapture* capture = CCapture::GetInstance();
  // The movie may have another name than it started with: a file that took
  // that name meanwhile keeps it, and is never the one removed below.
  const std::u16string path = capture ? capture->RecordedPath() : std::u16string();
  const bool writeFailed = capture && capture->RecordWriteFailed();
  const bool noRoom = capture && capture->RecordOutOfRoom();
  std::error_code ec;
  const auto size = std::filesystem::file_size(QelToUTF8(path), ec);
  // A movie is kept only when the engine kept frames and the file's size can be read and is 11
  // bytes or more; any other movie is either the hidden-file case below or is discarded.
  if (stopped && !ec && size >= 11) {
    // A movie with frames stays, whatever the album says of it.
    OrvTrace("capture movie " + QelToUTF8(path));
    DoAlbumCall(0, 2, path);
    // A movie kept as written says whether the disk ran out of room (string 79) or refused the
    // write (string 85); any other kept movie speaks only when writing failed.
    if (capture && capture->RecordKeptAsWritten()) {
      OrvTrace("capture movie kept as written " + QelToUTF8(path));
      return noRoom ? NamedText(79,
                                u"There was no room on the disk to finish the movie, so it was kept as it was "
                                u"recorded: %s. It plays, but some programs may not show its length until the "
                                u"program finishes it at a later start, once the disk has room.",
                                KeptMovieName())
                    : NamedText(85,
                                u"The disk refused to write the end of the movie, so it was kept as it was recorded: "
                                u"%s. It plays, but some programs may not show its length until the program "
                                u"finishes it at a later start.",
                                KeptMovieName());
    }
    if (!writeFailed) return {};
    return noRoom ? NamedText(84,
                              u"There was no more room on the disk, so the recording was stopped. What was recorded "
                              u"until then was kept: %s.",
                              KeptMovieName())
                  : NamedText(44,
                              u"The disk refused to write more of the movie, so the recording was stopped. What was "
                              u"recorded until then was kept: %s.",
                              KeptMovieName());
  }
  // It could not take its name (the folder could not be written at the
  // finish): the whole movie waits under its hidden name for the next start.
  const std::string hidden = media::RecordingTemporaryPath(QelToUTF8(started));
  // This applies only when the engine has no final path and a hidden file for the movie's starting
  // name exists.
  if (path.empty() && std::filesystem::is_regular_file(hidden, ec)) {
    OrvTrace("capture movie kept hidden " + hidden);
    const std::u16string format = ORVGF::vLoadResFormat(
        87, "ss",
        u"The movie could not take its name in %s, so it is kept there as a hidden file for now. Make the folder "
        u"writable: at the next start the movie comes back as %s.");
    // Both set apart, as in every stop message.
    return qel_format(format.c_str(), QelIsolatedName(m_strCaptureFolder).c_str(),
                      QelIsolatedName(QelFromUTF8(std::filesystem::path(QelToUTF8(started)).filename().string())).c_str());
  }
  OrvTrace("capture discarded movie " + QelToUTF8(path.empty() ? started : path));
  // If the deletion fails and the file is still there, the movie is queued, and UnInitData tries
  // once more to delete it.
  if (!path.empty() && !ORVGF::DeleteFile(path) && std::filesystem::exists(QelToUTF8(path), ec)) {
    m_undeletableMovies.push_back(path);
  }
  // A discarded movie is reported only when writing failed; a movie that was simply too short is
  // removed without a word.
  if (!writeFailed) return {};
  return noRoom ? ORVGF::vLoadResFormat(86, "",
                                        u"There was no room on the disk for the movie, so the recording was stopped. "
                                        u"Nothing of it could be kept.")
                : ORVGF::vLoadResFormat(45, "",
                                        u"The disk refused to write the movie, so the recording was stopped. Nothing "
                                        u"of it could be kept.");
}

std::u16string CBasePanel::KeptMovieName() const {
  CCapture* capture = CCapture::GetInstance();
  const std::string path = capture ? QelToUTF8(capture->RecordedPath()) : std::string();
  std::error_code ec;
  // Gives an empty name when the engine has no path or the file no longer exists.
  if (path.empty() || !std::filesystem::exists(path, ec)) return {};
  return QelFromUTF8(std::filesystem::path(path).filename().string());
}

// A burst never starts here; the click only brings the controls back in line with the current
// state.
void CBasePanel::OnBurstCheck(qel::Element*, int32_t, QELLPARAM) { UpdateUIForBurstOrRecord(m_bBursting, m_bRecording); }

void CBasePanel::OnFullScreen(qel::Element*, int32_t, QELLPARAM) {
  SIZE screen{0, 0};
  ORVGF::vGetScreenSize(screen);
  SRect32 whole{0, 0, screen.cx, screen.cy};
  {
    CFullScreenWnd window(this, m_hWindow);
    if (!window.Create(u"fullscreen.aui", &whole, m_hWindow)) {
      std::fprintf(stderr, "capture: the full-screen window cannot be created\n");
      return;
    }
    // m_bFullScreenOpen is set only while the modal window runs.
    m_bFullScreenOpen = 1;
    window.UpdateUI(m_bBursting, m_bRecording, m_bBurstAllowed, m_bVideoAllowed);
    OrvTrace("capture full screen");
    window.DoModal();
    m_bFullScreenOpen = 0;
  }
  OrvTrace("capture full screen closed");
  // A device loss that came while full screen was open is posted again once the window closes, but
  // only if the camera still runs.
  if (m_bDeviceLostPending && m_bCameraValid) {
    m_bDeviceLostPending = 0;
    PostMessage(m_hWindow, kMsgCaptureDevice, kDeviceLost, 0);
  }
}

void CBasePanel::OnCameraSettings(qel::Element*, int32_t, QELLPARAM) {
  if (CCapture* capture = CCapture::GetInstance()) capture->DoCamSetting();
}

void CBasePanel::OnCaptureSettings(qel::Element*, int32_t, QELLPARAM) {
  // Settings are saved before the dialog opens, so the dialog starts from the panel's current
  // values.
  SaveProfile();
  int32_t result = CQelDialog::kResultCancel;
  {
    CCaptureSetting dialog;
    if (dialog.Create(u"Capture_Setting.aui", nullptr, m_hWindow)) result = dialog.DoModal();
    else std::fprintf(stderr, "capture: the settings dialog cannot be created\n");
  }
  OrvTrace("capture settings " + std::to_string(result));
  if (result != CQelDialog::kResultOK) return;

  WCHAR stored[1025] = {};
  bool restart = false;
  LoadProfileString(kSection, u"VideoDevice", u"", stored, 1025);
  // The stored devices and audio choice are compared with the members before LoadProfile
  // overwrites them; device names are compared without regard to case.
  restart |= qel_wcscmpi(stored, m_strVideoInput.c_str()) != 0;
  const int32_t withAudio = LoadProfileInt(kSection, u"bWithAudio", ORVGF::CaptureSettings().audioEnabledByDefault);
  restart |= (withAudio != 0) != (m_bWithAudio != 0);
  LoadProfileString(kSection, u"AudioDevice", u"", stored, 1025);
  restart |= qel_wcscmpi(stored, m_strSoundInput.c_str()) != 0;
  LoadProfile();
  // A change of device or of the audio choice stops the camera; in every case a camera that is not
  // running is then started with the new profile.
  if (restart) CameraValid(0);
  if (!m_bCameraValid) CameraValid(1);
}

void CBasePanel::OnSoftEject(qel::Element* e, int32_t, QELLPARAM) {
  if (!e) return;
  if (e->Check()) {
    // Ticking the box switches the camera on; if the camera will not start, message 15 is shown.
    if (!CameraValid(1)) ShowMessage(15);
    return;
  }
  // Switching the camera off is asked first.
  e->SetCheck(1);
  std::u16string question = ORVGF::vLoadResString(14);
  const WarningButtons words{ORVGF::vLoadResFormat(63, "", u"Switch Off"), {}, false};
  if (vMessageBox(ORVGF::vGetLastPopupWindow(), question.c_str(), u"", kWarnYesNo, words) == 0) {
    m_bSwitchedOff = true;
    CameraValid(0);
    e->SetCheck(0);
  }
}
