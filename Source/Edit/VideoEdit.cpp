// The movie editor: the preview, play and pause, the time read-out, the trim
// bar, brightness and contrast, reset and snapshots. Saving is in
// VideoEditSave.cpp.
#include "VideoEdit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "AppHelper.h"
#include "DlgWarning.h"

#include "CPath.h"
#include "CaptureView.h"
#include "ConvertProgress.h"
#include "EditGlobals.h"
#include "EditTexts.h"
#include "EditPanel.h"
#include "ImgFunc.h"
#include "MediaFolder.h"
#include "MediaTexts.h"
#include "MovieSource.h"
#include "ORVImageTools.h"
#include "ORVPathHelper.h"
#include "ORVTrace.h"
#include "PreviewOpener.h"
#include "PreviewPlayer.h"
#include "VideoSave.h"
#include "qel/QelCore.h"
#include "qel/QelElement.h"
#include "qel/QelMessage.h"
#include "qel/QelTimer.h"
#include "qel/QelWideText.h"

namespace {

// Range of the brightness and contrast sliders while a movie is shown. At either end, the matching
// end button of that slider is disabled.
constexpr int32_t kSliderMin = -128, kSliderMax = 128;
// Elements in the movie area that get Element_Proc as their callback and are enabled or disabled
// together.
constexpr const char* kMovieButtons[] = {"chck_Playpause", "butn_Back", "butn_Capture", "hscrl_PlayProgress"};

std::u16string FileNameOf(const std::u16string& path) {
  return std::u16string(CORVPathHelper::FindFileName(path.c_str()).c_str());
}

// Only these slider events make the brightness and contrast handlers apply the effect. Any other
// event is ignored.
bool IsSliderEvent(int32_t event) {
  return event == QEL_EV_CLICK || event == 1006 || event == 1020 || event == 1021 || event == 1030;
}

}  // namespace

// If the system is about to sleep while a movie plays, it is paused first, as if Play/Pause had
// been clicked. Sleep is always allowed.
CVideoEdit::CVideoEdit()
    : m_pPower(std::make_unique<plat::PowerClient>([this](plat::PowerMessage message) {
        if (message == plat::PowerMessage::kSystemWillSleep && m_nPlayState == kPlaying) OnPlayPause();
        return plat::PowerAnswer::kAllow;
      })) {}

// UninitPreview first gives up any open still running and moves it into m_givenUp. Clearing that
// list then destroys each opener, and each one waits for its own thread. Only after that are the
// callbacks removed and the player's reference dropped.
CVideoEdit::~CVideoEdit() {
  UninitPreview();
  m_givenUp.clear();  // their threads end at once: nothing is read any more
  InstallCallbacks(false);
  m_CropCtrl.ReleaseCallBacks();
  if (m_pPlayer) m_pPlayer->Release();
}

// The trim bar is built on the cata_playcut panel. The progress bar runs from 0 to 100 because it
// holds a percentage of the duration.
int32_t CVideoEdit::Init(PubQelmar::QelPanel* movieArea, PubQelmar::QelPanel* toolBar,
                         PubQelmar::QelPanel* buttonBar, WindowRef window) {
  m_pMovieArea = movieArea;
  m_pToolBar = toolBar;
  m_pButtonBar = buttonBar;
  m_hWindow = window;
  qel::Element* cut = Find("cata_playcut");
  m_CropCtrl.Init(window, cut ? reinterpret_cast<PubQelmar::QelPanel*>(cut->Handle()) : nullptr, this, 100,
                  CCropCtrl::kFollowPosition);
  if (qel::Element* bar = Find("hscrl_PlayProgress")) {
    bar->SetScrollRange(0, 100);
    bar->SetScrollPos(0);
  }
  m_bModified = 0;
  InstallCallbacks(true);
  // A single CPlay is created and referenced the first time only. Later calls to Init keep it.
  if (!m_pPlayer) {
    m_pPlayer = new CPlay();
    m_pPlayer->AddRef();
  }
  return 1;
}

qel::Element* CVideoEdit::Find(const char* name) const {
  qel::Element* area = m_pMovieArea ? qel::Element::From(m_pMovieArea->Handle()) : nullptr;
  return area ? area->FindByName(name, true) : nullptr;
}

qel::Element* CVideoEdit::FindTool(const char* name) const {
  qel::Element* tools = m_pToolBar ? qel::Element::From(m_pToolBar->Handle()) : nullptr;
  return tools ? tools->FindByName(name, true) : nullptr;
}

qel::Element* CVideoEdit::FindButton(const char* name) const {
  qel::Element* buttons = m_pButtonBar ? qel::Element::From(m_pButtonBar->Handle()) : nullptr;
  return buttons ? buttons->FindByName(name, true) : nullptr;
}

void CVideoEdit::InstallCallbacks(bool on) {
  for (const char* name : kMovieButtons) {
    if (qel::Element* e = Find(name)) e->SetCallback(on ? &CVideoEdit::Element_Proc : nullptr, on ? this : nullptr);
  }
}

int32_t CVideoEdit::Element_Proc(QelObject element, int32_t event, QELLPARAM, void* data) {
  auto* self = static_cast<CVideoEdit*>(data);
  qel::Element* e = qel::Element::From(element);
  if (!self || !e) return 0;
  const std::string& name = e->Name();
  if (name == "chck_Playpause" && event == QEL_EV_CLICK) self->OnPlayPause();
  else if (name == "butn_Back" && event == QEL_EV_CLICK) self->OnBack();
  else if (name == "butn_Capture" && event == QEL_EV_CLICK) self->OnSnapshot();
  else if (name == "hscrl_PlayProgress") {
    // Event 1020 only marks a seek as under way, so UpdateCurrentTime stops moving the bar under
    // the pointer. The flag is cleared in OnSeek.
    if (event == 1020) self->m_bSeeking = 1;
    else if (event == 1005 || event == 1030 || event == QEL_EV_CLICK || event == 1021) self->OnSeek(e->Scroll().pos);
  }
  return 0;
}

// Divides width and height by the common factors 2, 3, 5 and 7 only. For example, 1920x1080
// becomes 240x135 after three halvings, then 80x45, then 16x9. A pair sharing only 11, such as
// 22x33, stays as it is. A zero side leaves both sides unchanged.
void CVideoEdit::YueFen(int32_t& width, int32_t& height) {
  if (width == 0 || height == 0) return;
  for (int32_t f : {2, 3, 5, 7}) {
    while (width % f == 0 && height % f == 0) {
      width /= f;
      height /= f;
    }
  }
}

// On the first switch to movie mode, each slider's photo settings are saved in an SRect32 as min,
// max, page and step in the fields left, top, right and bottom. They are restored on the switch
// back. The m_bSlidersForMovie flag stops a second switch to movie mode from overwriting the saved
// photo settings with movie ones.
void CVideoEdit::SetSlidersForMovie(bool movie) {
  const char* names[2] = {"hscrl_1", "hscrl_2"};
  for (int i = 0; i < 2; ++i) {
    qel::Element* s = FindTool(names[i]);
    if (!s) continue;
    if (movie) {
      if (!m_bSlidersForMovie) {
        const qel::ScrollState& st = s->Scroll();
        m_photoSliders[i] = SRect32{st.min, st.max, st.page, st.step};
      }
      s->SetScrollRange(kSliderMin, kSliderMax);
      // Every value within reach of the keyboard.
      s->SetScrollPage(1);
      s->SetScrollStep(1);
      s->SetScrollPos(0);
      s->Enable(true);
    } else if (m_bSlidersForMovie) {
      s->SetScrollRange(m_photoSliders[i].left, m_photoSliders[i].top);
      s->SetScrollPage(m_photoSliders[i].right);
      s->SetScrollStep(m_photoSliders[i].bottom);
      s->SetScrollPos(0);
    }
  }
  m_bSlidersForMovie = movie;
}

// Returns 0 without starting an open when there is no path or no player. Otherwise the controls
// are reset and disabled until EndOpen gets a source.
int32_t CVideoEdit::InitPreview(const WCHAR* path) {
  UninitPreview();
  if (!path || !*path || !m_pPlayer) return 0;
  m_nPlayState = kStopped;
  // The movie opens beside the window, which meanwhile paints, says so and
  // answers: another item chosen, the page or the program closed give the
  // open up (a movie on a slow disk held the window as long as it took).
  SetSlidersForMovie(true);
  EnableMovieControls(false);
  m_CropCtrl.SetData(0, 0, 0, 0);
  for (const char* name : {"view_Position", "view_Duration"}) {
    if (qel::Element* e = Find(name)) e->SetText(vTimeToString(0));
  }
  if (qel::Element* bar = Find("hscrl_PlayProgress")) bar->SetScrollPos(0);
  m_strPath = path;
  ShowOpening(true);
  WindowRef target = m_hWindow;
  // The callback runs on the opener's thread. It captures only the window handle and only posts a
  // message, so it touches no member of the editor there.
  m_pOpening = std::make_unique<CPreviewOpener>(m_strPath, [target] {
    if (target) ::PostMessage(target, kMsgMovieOpened, 0, 0);
  });
  OrvTrace("edit movie opening " + QelToUTF8(FileNameOf(m_strPath)));
  return 1;
}

void CVideoEdit::EndOpen() {
  // Given-up openers whose thread has finished are destroyed here. Each join then returns at once.
  std::erase_if(m_givenUp, [](const std::unique_ptr<CPreviewOpener>& o) { return o->Ended(); });
  if (!m_pOpening || !m_pOpening->Ended()) return;  // one given up, or not over
  // Take hands over an owned reference, or null if the open failed. UninitPreview releases that
  // reference.
  CSource* source = m_pOpening->Take();
  m_pOpening.reset();
  ShowOpening(false);
  const std::string name = QelToUTF8(FileNameOf(m_strPath));
  if (!source) {
    // As a damaged movie shows: the area stays black, its controls off.
    OrvTrace("edit movie cannot be opened " + name);
    return;
  }
  ShowSource(source);
  OrvTrace("edit movie opened " + name);
}

void CVideoEdit::ShowSource(CSource* source) {
  // m_fittedArea is zeroed further down so that FitPreview fits again even when the area has kept
  // its size. Each picture the source presents is drawn through the listener.
  m_pSource = source;
  m_pPlayView = new CPlayView(this, Find("view_PreviewFrame"));
  source->SetDisplayListener([this] {
    if (m_pPlayView) m_pPlayView->Draw();
  });
  m_nWidth = source->Width();
  m_nHeight = source->Height();
  m_nRatioW = m_nWidth;
  m_nRatioH = m_nHeight;
  YueFen(m_nRatioW, m_nRatioH);
  m_videoDesc = source->VideoDescription();
  m_pPlayer->SetSource(source);
  SetSlidersForMovie(true);
  m_fittedArea = SIZE{0, 0};
  FitPreview();
  int32_t current = 0, duration = 0, scale = 0;
  source->GetMovieTimeinfo(current, duration, scale);
  source->GetBound(&m_nInitStart, &m_nInitEnd);
  if (qel::Element* cut = Find("cata_playcut")) cut->LayoutNow();
  m_CropCtrl.SetData(duration, current, m_nInitStart, m_nInitEnd);
  EnableMovieControls(true);
  // From here on, every 250 ms the play timer refits the preview, follows changes in the trim
  // bar's room and refreshes the time read-out.
  QelInstallTimer(this, kPlayTimerId, 0, 250, &CVideoEdit::PlayTimer_Proc, this);
  UpdatePlayPauseCtrl();
  UpdateResetButton();
  UpdateCurrentTime();
}

void CVideoEdit::UninitPreview() {
  std::erase_if(m_givenUp, [](const std::unique_ptr<CPreviewOpener>& o) { return o->Ended(); });
  if (m_pOpening) {
    // Given up at once; its thread ends by itself and goes at the next turn.
    m_pOpening->GiveUp();
    OrvTrace("edit movie open given up " + QelToUTF8(FileNameOf(m_pOpening->Path())));
    m_givenUp.push_back(std::move(m_pOpening));
    ShowOpening(false);
  }
  // The play view is deleted and its pointer nulled before the listener is cleared. The listener
  // checks m_pPlayView, so from here on it draws nothing.
  delete m_pPlayView;
  m_pPlayView = nullptr;
  QelRemoveTimer(this, kPlayTimerId);
  if (m_pSource) {
    m_pSource->SetDisplayListener(nullptr);
    m_pSource->Close();
    m_pSource->Release();
    m_pSource = nullptr;
    // The player's source is cleared only if a source was shown.
    if (m_pPlayer) m_pPlayer->SetSource(nullptr);
  }
  if (m_bSlidersForMovie) SetSlidersForMovie(false);
  // The photo editor's own buttons come back as it had them.
  EnableMovieControls(false);
  for (const char* name : {"hscrl_1", "hscrl_2"}) {
    if (qel::Element* e = FindTool(name)) e->Enable(true);
  }
  if (qel::Element* e = FindButton("butn_Saveas")) e->Enable(true);
  m_strPath.clear();
}

// Reset and Save are only ever disabled here. Turning them on is left to UpdateResetButton, which
// bases it on whether anything has changed.
void CVideoEdit::EnableMovieControls(bool on) {
  for (const char* name : kMovieButtons) {
    if (qel::Element* e = Find(name)) e->Enable(on);
  }
  if (qel::Element* cut = Find("cata_playcut")) cut->Enable(on);
  for (const char* name : {"hscrl_1", "hscrl_2"}) {
    if (qel::Element* e = FindTool(name)) e->Enable(on);
  }
  if (qel::Element* e = FindButton("butn_Saveas")) e->Enable(on);
  if (!on) {
    for (const char* name : {"butn_Reset", "butn_Save"}) {
      if (qel::Element* e = FindButton(name)) e->Enable(false);
    }
  }
}

void CVideoEdit::ShowOpening(bool show) {
  qel::Element* note = Find("view_Opening");
  if (!note) return;
  // The name as it is read, isolated from the text around it.
  if (show) note->SetText(vLoadResFormat(80, u"Opening \u201C%s\u201D\u2026", FileNameOf(m_strPath)));
  note->Show(show);
}

// A movie at least as wide or as tall as the area is scaled to fit it and centred. For example, a
// 16:9 movie in a 640x480 area gets fitH = 360, so it is drawn 640x360 at y = 60. In a 400x200
// area, fitH = 225 does not fit, so it is drawn 355x200 at x = 22. A smaller movie is only
// centred. Nothing is recomputed while the area keeps its size.
void CVideoEdit::FitPreview() {
  qel::Element* area = Find("cata_Preview");
  if (!area || !m_pSource || m_nRatioW <= 0 || m_nRatioH <= 0) return;
  const SIZE box = area->LaidOutSize();
  if (box.cx <= 0 || box.cy <= 0) return;
  if (box.cx == m_fittedArea.cx && box.cy == m_fittedArea.cy) return;
  m_fittedArea = box;
  int32_t w = m_nWidth, h = m_nHeight, ox = 0, oy = 0;
  if (m_nWidth >= box.cx || m_nHeight >= box.cy) {
    const int32_t fitH = int32_t(std::ceil(float(box.cx) * float(m_nRatioH) / float(m_nRatioW)));
    if (box.cy > fitH) {
      w = box.cx;
      h = fitH;
      oy = (box.cy - fitH) / 2;
    } else {
      w = int32_t(float(box.cy) * float(m_nRatioW) / float(m_nRatioH));
      h = box.cy;
      ox = (box.cx - w) / 2;
    }
  } else {
    ox = (box.cx - m_nWidth) / 2;
    oy = (box.cy - m_nHeight) / 2;
  }
  Rect r;
  r.top = oy;
  r.left = ox;
  r.bottom = oy + h;
  r.right = ox + w;
  m_pSource->SetPreviewRect(r);
  if (m_pPlayView) m_pPlayView->AdjustPreviewRect(SRect32{r.left, r.top, r.right, r.bottom});
}

void CVideoEdit::PlayTimer_Proc(void* owner, uint32_t id, void*) {
  if (!owner || id != kPlayTimerId) return;
  auto* self = static_cast<CVideoEdit*>(owner);
  self->FitPreview();
  // A resized window: the trim bar's handles keep their times, not their widths.
  if (self->m_pSource && !self->m_bSaving && self->m_CropCtrl.RoomChanged()) {
    int32_t current = 0, duration = 0, scale = 0;
    self->m_pSource->GetMovieTimeinfo(current, duration, scale);
    self->UpdateVideoCrop(current);
  }
  self->UpdateCurrentTime();
}

// Nothing is updated while there is no time info or while duration or scale is below 1. This also
// keeps both divisions below from dividing by zero. Times are shown relative to the trim start, in
// units divided by scale.
void CVideoEdit::UpdateCurrentTime() {
  if (!m_pSource || !m_pMovieArea || m_bSaving) return;
  int32_t current = 0, duration = 0, scale = 0;
  if (!m_pSource->GetMovieTimeinfo(current, duration, scale) || duration < 1 || scale < 1) return;
  int32_t start = 0, end = 0;
  m_pSource->GetBound(&start, &end);
  // The play-head stops one unit before the trim end: the read-out shows
  // the frame boundaries there and at the start.
  int32_t shown = current;
  const int32_t step = FrameStep(m_videoDesc, scale);
  if (current + 1 == end) shown = SnapTrimEnd(end, step, m_pSource->GetDuration());
  else if (current == start) shown = SnapTrimStart(start, step);
  if (qel::Element* e = Find("view_Position")) e->SetText(vTimeToString(std::max(shown - start, 0) / scale));
  if (qel::Element* e = Find("view_Duration")) e->SetText(vTimeToString(std::max(end - start, 0) / scale));
  if (qel::Element* bar = Find("hscrl_PlayProgress"); bar && !m_bSeeking)
    bar->SetScrollPos(int32_t(int64_t(current) * 100 / duration));
  const bool playing = m_nPlayState == kPlaying && m_pSource->IsPlaying();
  // A read failure stops only a movie that is playing. The message names the file by its base
  // name.
  if (playing && m_pSource->ReadFailure() != 0) {
    // The rest cannot be read: stopped where it is, and said.
    m_pPlayer->Pause();
    m_nPlayState = kPaused;
    UpdatePlayPauseCtrl();
    const std::u16string text = u"The rest of \u201C" + QelIsolatedName(QelDisplayName(QelFromUTF8(
                                    std::filesystem::path(QelToUTF8(m_pSource->FilePath())).filename().string()))) +
                                u"\u201D cannot be played: it may be damaged from there on, or it changed meanwhile. "
                                u"Playing stopped where it was.";
    vMessageBox(m_hWindow, text.c_str(), nullptr, kWarnOK);
    return;
  }
  if (playing && !m_bSeeking) UpdateVideoCrop(current);
  // At the trim end or the movie's end, playing rewinds to the trim start and is marked stopped.
  // The second call to UpdateCurrentTime below no longer sees it playing, so it does not repeat
  // this step.
  if ((current >= duration || current >= end) && current > 0 && playing) {
    m_pPlayer->Pause();
    m_pPlayer->BackToBeginning();
    UpdateVideoCrop(start);
    m_nPlayState = kStopped;
    UpdatePlayPauseCtrl();
    UpdateCurrentTime();  // the read-out of the trim start
  }
}

// The check box and its tip follow the source's real playing state, not just m_nPlayState.
void CVideoEdit::UpdatePlayPauseCtrl() {
  qel::Element* check = Find("chck_Playpause");
  if (!check) return;
  const bool playing = m_nPlayState == kPlaying && m_pSource && m_pSource->IsPlaying();
  check->SetCheck(playing ? 1 : 0);
  check->SetTips(playing ? ResText(23, u"Pause") : ResText(22, u"Play"));
  // The layout gave the play icon's file; the pause icon lies beside it.
  if (m_playIcon.empty()) m_playIcon = check->ImagePath();
  std::string icon = m_playIcon;
  // The pause icon is used only if a file named like the play icon, with the pause name in its
  // place, exists. Otherwise the play icon stays.
  const size_t at = icon.rfind("media-playback-start");
  if (playing && at != std::string::npos) {
    std::string pause = icon;
    pause.replace(at, std::strlen("media-playback-start"), "media-playback-pause");
    std::error_code ec;
    if (std::filesystem::exists(pause, ec)) icon = pause;
  }
  check->SetImagePath(icon);
}

void CVideoEdit::UpdateResetButton() {
  int32_t start = m_nInitStart, end = m_nInitEnd;
  if (m_pSource) m_pSource->GetBound(&start, &end);
  qel::Element* b = FindTool("hscrl_1");
  qel::Element* c = FindTool("hscrl_2");
  // The movie counts as modified when either slider is off 0, or when the trim bounds differ from
  // those read when the movie was opened.
  m_bModified = ((b && b->Scroll().pos != 0) || (c && c->Scroll().pos != 0) || start != m_nInitStart ||
                 end != m_nInitEnd)
                    ? 1
                    : 0;
  for (const char* name : {"butn_Reset", "butn_Save"}) {
    if (qel::Element* e = FindButton(name)) e->Enable(m_bModified != 0);
  }
}

void CVideoEdit::UpdateVideoCrop(int32_t position) {
  int32_t start = 0, end = 0;
  if (m_pSource) m_pSource->GetBound(&start, &end);
  // The play-head is never set before the trim start.
  m_CropCtrl.SetData(m_pSource ? m_pSource->GetDuration() : 0, m_pSource ? std::max(position, start) : 0, start, end);
}

// When paused or stopped, the movie is started; when playing, it is paused.
void CVideoEdit::OnPlayPause() {
  if (!m_pPlayer || !m_pSource) return;
  if (m_nPlayState == kPlaying) {
    m_pPlayer->Pause();
    m_nPlayState = kPaused;
  } else {
    m_pPlayer->Start();
    m_nPlayState = kPlaying;
  }
  UpdatePlayPauseCtrl();
}

void CVideoEdit::OnBack() {
  if (!m_pPlayer || !m_pSource) return;
  m_pPlayer->Pause();
  m_nPlayState = kPaused;
  m_pPlayer->BackToBeginning();
  int32_t start = 0;
  m_pSource->GetBound(&start, nullptr);
  UpdateVideoCrop(start);
  UpdatePlayPauseCtrl();
  UpdateCurrentTime();
}

void CVideoEdit::OnSeek(int32_t percent) {
  if (!m_pPlayer) return;
  // This also clears the flag that event 1020 set when the drag began.
  m_bSeeking = 1;
  m_pPlayer->Seek(percent);
  m_bSeeking = 0;
  // The play timer moves the trim bar's play-head only while playing; a
  // seek while paused must move it too, or the two markers disagree.
  int32_t current = 0, duration = 0, scale = 0;
  // Updated only when the source gives its time info.
  if (m_pSource && m_pSource->GetMovieTimeinfo(current, duration, scale)) UpdateVideoCrop(current);
}

void CVideoEdit::ApplyEffect() {
  if (!m_pSource) return;
  qel::Element* b = FindTool("hscrl_1");
  qel::Element* c = FindTool("hscrl_2");
  m_pSource->SetEffect(b ? b->Scroll().pos : 0, c ? c->Scroll().pos : 0);
}

int32_t CVideoEdit::OnBrightnessProc(int32_t event, QELLPARAM) {
  if (!IsSliderEvent(event)) return 0;
  ApplyEffect();
  for (const char* name : {"hscrl_1", "hscrl_2"}) {
    qel::Element* s = FindTool(name);
    if (!s) continue;
    // At -128 the slider's low-end button is disabled, and at 128 its high-end button.
    if (qel::Element* low = s->FindByName("polarul", true)) low->Enable(s->Scroll().pos > kSliderMin);
    if (qel::Element* high = s->FindByName("polardr", true)) high->Enable(s->Scroll().pos < kSliderMax);
  }
  UpdateResetButton();
  return 0;
}

int32_t CVideoEdit::OnContrastProc(int32_t event, QELLPARAM data) { return OnBrightnessProc(event, data); }

void CVideoEdit::CropPositionChanged(int32_t time, int32_t final) {
  // The trim bar is disarmed while the play-head moves and armed again by its final move, so a
  // handle drag that follows pauses playing again.
  m_bDragArmed = 0;
  if (m_pSource) m_pSource->SetPosition(time);
  if (final) m_bDragArmed = 1;
  UpdateCurrentTime();
}

// The first move of a handle pauses playing; the next drag arms it again.
void CVideoEdit::PauseForTrimDrag() {
  if (!m_bDragArmed) return;
  m_bDragArmed = 0;
  if (m_pPlayer) m_pPlayer->Pause();
  m_nPlayState = kPaused;
  UpdatePlayPauseCtrl();
}

// Moves the trim start and keeps the end. On the final move, the position is read back from the
// source after SetBound instead of being taken from time.
void CVideoEdit::CropLeftChanged(int32_t time, int32_t final) {
  if (!m_pSource) return;
  PauseForTrimDrag();
  int32_t end = 0;
  m_pSource->GetBound(nullptr, &end);
  m_pSource->SetBound(time, end);
  if (final) {
    m_bDragArmed = 1;
    int32_t start = 0;
    m_pSource->GetBound(&start, nullptr);
    m_pSource->SetPosition(start);
    UpdateVideoCrop(start);
  }
  UpdatePlayPauseCtrl();
  UpdateResetButton();
  UpdateCurrentTime();
}

// Moves the trim end and keeps the start. On the final move, the position goes to the end bound as
// the source reads it back.
void CVideoEdit::CropRightChanged(int32_t time, int32_t final) {
  if (!m_pSource) return;
  PauseForTrimDrag();
  int32_t start = 0;
  m_pSource->GetBound(&start, nullptr);
  m_pSource->SetBound(start, time);
  if (final) {
    m_bDragArmed = 1;
    int32_t end = 0;
    m_pSource->GetBound(nullptr, &end);
    m_pSource->SetPosition(end);
    UpdateVideoCrop(end);
  }
  UpdateResetButton();
  UpdateCurrentTime();
}

// Returns true whenever the file is missing, whatever the user answers. Only the first button,
// Remove, drops the item from the album.
bool CVideoEdit::AskIfFileGone() {
  if (CPath::IsFileExist(m_strPath.c_str())) return false;
  std::u16string text = vLoadResFormat(35, u"The file %s cannot be found.", m_strPath) + u"\n\n" +
                        ResText(37, u"Remove it from the album?");
  const WarningButtons words{ResText(68, u"Remove"), {}, false};
  if (vMessageBox(m_hWindow, text.c_str(), nullptr, kWarnOKCancel, words) == 0) {
    if (CEditPanel* panel = vGetPanelHandle()) {
      panel->SetReset();
      panel->RefreshforSave();
    }
  }
  return true;
}

// Restores the whole movie as the trim range and sets both effects to 0. UpdateResetButton then
// clears m_bModified unless the initial bounds were a narrower trim.
int32_t CVideoEdit::OnResetProc(QELLPARAM) {
  if (!m_pSource || AskIfFileGone()) return 0;
  for (const char* name : {"hscrl_1", "hscrl_2"}) {
    if (qel::Element* s = FindTool(name)) s->SetScrollPos(0);
  }
  const int32_t duration = m_pSource->GetDuration();
  m_CropCtrl.SetData(duration, 0, 0, duration);
  m_pSource->SetBound(0, duration);
  if (m_pPlayer) {
    m_pPlayer->Pause();
    m_nPlayState = kPaused;
    m_pPlayer->BackToBeginning();
    UpdateVideoCrop(0);
  }
  m_pSource->SetEffect(0, 0);
  UpdatePlayPauseCtrl();
  UpdateResetButton();
  UpdateCurrentTime();
  return 0;
}

void CVideoEdit::OnSnapshot() {
  if (!m_pSource || !m_pSource->GetDisplayBuffer()) return;
  CEditPanel* panel = vGetPanelHandle();
  // m_bSnapshot is 1 only while the snapshot is taken.
  m_bSnapshot = 1;
  PubImage::QelPicture* picture = ORVGF::PixMapHandleToPict(m_pSource->GetDisplayBuffer());
  CQelStringW name;
  if (picture && panel && panel->GetSnapshotImageFileName(name)) {
    static constexpr int32_t kJpeg90[2] = {0, 90};
    tagOutputOption option{};
    option.nStructSize = int32_t(sizeof option);
    option.reserved2 = 1;
    option.options = kJpeg90;
    // Another program that saves into the folder meanwhile may take the
    // name: the snapshot then takes the next free one.
    std::u16string saved(name.c_str());
    // Returns an empty name when the panel cannot give another one.
    const auto next = [&] { return panel->GetSnapshotImageFileName(name) ? std::u16string(name.c_str()) : u""; };
    if (SaveNewImgFile(picture, saved, &option, next) == 0 && m_pView) {
      // The new photo goes to the head of the album: the movie stays the
      // current item (one further down where photos are listed too).
      const int32_t index = m_pView->GetCurrentThumbnail();
      m_pView->DoAlbumCall(CCaptureView::kAdd, 1, saved.c_str(), nullptr);
      const int32_t album = m_pView->GetCurrentAlbumIndex();
      // In album 0 the new photo is added ahead of the movie, so the movie's thumbnail moves down
      // by one. In album 2 its index stays.
      if (album == 0) m_pView->SetCurSelThumb(index + 1);
      else if (album == 2) m_pView->SetCurSelThumb(index);
    }
  }
  // Checked after every attempt that had a picture and a panel. If the media folder has gone, the
  // user is told.
  if (picture && panel && MakeCaptureFolder(panel->GetMediaFolder()) == CaptureFolderState::kMediaFolderGone) {
    vMessageBox(m_hWindow, MediaFolderGoneText(panel->GetMediaFolder(), u"The snapshot was not saved.").c_str(),
                nullptr, 0);
  }
  // The picture is released whatever happened to the save.
  if (picture) picture->Release();
  m_bSnapshot = 0;
}
