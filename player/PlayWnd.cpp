#include "PlayWnd.h"

#include "qel/QelElement.h"
#include "qel/QelVideo.h"
#include "qel/QelWideText.h"
#include "qel/QelWindow.h"

CPlayWnd::CPlayWnd()
    : m_pPlayer(std::make_unique<media::Player>()), m_pFramePosted(std::make_shared<std::atomic<bool>>(false)) {}

CPlayWnd::~CPlayWnd() {
  Clear();
  m_givenUp.clear();  // their reads stopped: each ends at once
  if (m_pView) m_pView->Release();
}

int CPlayWnd::Create(CQelWindow* window, qel::Element* area) {
  if (!window || !area) return 0;
  m_pWindow = window;
  qel::Element* view = qel::CreateElement(qel::kVideoClass, "view_Video");
  m_pView = dynamic_cast<qel::VideoElement*>(view);
  if (!m_pView) {
    if (view) view->Release();
    return 0;
  }
  m_pView->SetWidthMethod(qel::kSizeFill);
  m_pView->SetHeightMethod(qel::kSizeFill);
  m_pView->SetCallback(&CPlayWnd::ViewProc, this);
  // First child: what the area holds besides (the sound-file note) is drawn over it.
  qel::Element* first = area->Children().empty() ? nullptr : area->Children().front();
  m_pView->PutInside(area, first);
  m_pView->Show(true);

  // The worker tells of a new picture; one message waits at most. The
  // window is looked up again on the main thread, so a closed one is skipped.
  WindowRef target = window->GetWindowRef();
  std::shared_ptr<std::atomic<bool>> posted = m_pFramePosted;
  m_notify = [target, posted] {
    if (!posted->exchange(true)) ::PostMessage(target, kMsgFrameDue, 0, 0);
  };
  m_pPlayer->SetNotifier(m_notify);
  return 1;
}

int32_t CPlayWnd::ViewProc(QelObject, int32_t event, QELLPARAM param, void* data) {
  auto* self = static_cast<CPlayWnd*>(data);
  if (!self || !self->m_pView) return 0;
  if (event == qel::kVideoResizeEvent) {
    self->m_pPlayer->SetPictureForm(media::Size{int32_t(param & 0xffff), int32_t((param >> 16) & 0xffff)},
                                    media::PixelOrder::kNative);
    return 0;
  }
  if (event != qel::kVideoPressEvent || !self->m_pWindow) return 0;
  const int button = int(param & 0xff), count = int((param >> 8) & 0xff);
  if (button == 1) {
    self->m_pWindow->SendMessage(count < 2 ? kMsgMouseAction : kMsgDoubleClick, 0, 0);
  } else if (button == 3) {
    self->m_pWindow->SendMessage(kMsgMouseAction, 0, 0);
  }
  return 0;
}

std::unique_ptr<media::Player> CPlayWnd::NewPlayer() const {
  auto player = std::make_unique<media::Player>();
  player->SetLoop(m_bLoop);
  if (m_soundDevice) player->UseSoundDevice(m_soundDevice);
  // The first picture is made at the size it takes on screen.
  const SIZE place = m_pView ? m_pView->PictureSize() : SIZE{0, 0};
  if (place.cx > 0 && place.cy > 0)
    player->SetPictureForm(media::Size{place.cx, place.cy}, media::PixelOrder::kNative);
  return player;
}

int CPlayWnd::Adopt(std::unique_ptr<media::Player> player, int result, int32_t* error) {
  if (error) *error = 0;
  if (!player || result != 0) {
    if (error) *error = player ? result : -1;  // the media layer's own code, for the error dialog
    return 0;
  }
  m_pPlayer = std::move(player);
  m_pPlayer->SetNotifier(m_notify);
  m_bOpened = true;
  media::Size natural = m_pPlayer->NaturalSize();
  m_VideoSize = SIZE{natural.width, natural.height};
  if (m_pView) m_pView->SetDisplaySize(m_VideoSize);
  SetPlayPosition(0);
  return 1;
}

int CPlayWnd::OpenFile(const std::u16string& path, int32_t* error) {
  Clear();
  if (m_openHook) m_openHook();
  std::unique_ptr<media::Player> player = NewPlayer();
  const int result = player->Open(QelToUTF8(path));
  return Adopt(std::move(player), result, error);
}

void CPlayWnd::BeginOpen(const std::u16string& path) {
  Clear();
  if (m_openHook) m_openHook();
  WindowRef target = m_pWindow ? m_pWindow->GetWindowRef() : nullptr;
  m_pOpening = std::make_unique<CMovieOpener>(
      NewPlayer(), QelToUTF8(path),
      [target] {
        if (target) ::PostMessage(target, kMsgOpenDone, 0, 0);
      },
      [target] {
        if (target) ::PostMessage(target, kMsgOpenWaiting, 0, 0);
      });
}

void CPlayWnd::CancelOpen() {
  std::erase_if(m_givenUp, [](const std::unique_ptr<CMovieOpener>& o) { return o->Ended(); });
  if (!m_pOpening) return;
  m_pOpening->GiveUp();
  m_givenUp.push_back(std::move(m_pOpening));
}

int CPlayWnd::EndOpen(int* opened, int32_t* error) {
  std::erase_if(m_givenUp, [](const std::unique_ptr<CMovieOpener>& o) { return o->Ended(); });
  if (!m_pOpening || !m_pOpening->Ended()) return 0;
  int result = 0;
  std::unique_ptr<media::Player> player = m_pOpening->Take(&result);
  m_pOpening.reset();
  const int done = Adopt(std::move(player), result, error);
  if (opened) *opened = done;
  return 1;
}

void CPlayWnd::Clear() {
  CancelOpen();
  if (!m_bOpened) return;
  m_bClearing = 1;
  m_pPlayer->Stop();
  m_pPlayer->Close();
  m_bOpened = false;
  m_VideoSize = SIZE{0, 0};
  if (m_pView) m_pView->ClearFrame();
  m_bClearing = 0;
}

void CPlayWnd::SetLoop(int loop) {
  m_bLoop = loop != 0;
  m_pPlayer->SetLoop(m_bLoop);
}

void CPlayWnd::Play() {
  if (!m_bOpened) return;
  switch (GetPlayState()) {
    case kPlayStateStopped:
      m_pPlayer->SetSpeed(1.0);
      m_pPlayer->Play();
      break;
    case kPlayStatePaused:
      m_pPlayer->Play();
      break;
    default:
      break;
  }
  Mute(m_nMute);
}

void CPlayWnd::Pause() {
  if (!m_bOpened) return;
  m_pPlayer->Pause();
  PresentFrame();
}

void CPlayWnd::SetVolume(int volume) {
  if (!m_bOpened) return;
  m_pPlayer->SetVolume(volume);
  m_nVolume = volume;
}

void CPlayWnd::Mute(int mute) {
  m_nMute = mute;
  if (!m_bOpened) return;
  m_pPlayer->SetVolume(mute ? 0 : m_nVolume);
}

void CPlayWnd::SetPlayPosition(uint32_t ms) {
  if (!m_bOpened) return;
  m_pPlayer->Seek(int64_t(ms));
  // Not playing: the picture there is shown now.
  if (GetPlayState() != kPlayStatePlaying) PresentFrame();
}

uint32_t CPlayWnd::GetCurrentPlayPosition() const { return m_bOpened ? uint32_t(m_pPlayer->PositionMs()) : 0; }

uint32_t CPlayWnd::GetTotalTime() const { return m_bOpened ? uint32_t(m_pPlayer->DurationMs()) : 0; }

int CPlayWnd::GetPlayState() const { return m_bOpened ? int(m_pPlayer->State()) : kPlayStateStopped; }

SIZE CPlayWnd::GetVideoSize() const {
  if (!m_bOpened || !m_pPlayer->HasVideo()) return SIZE{0, 0};
  return m_VideoSize;
}

void CPlayWnd::PresentFrame() {
  m_pFramePosted->store(false);
  if (!m_bOpened || !m_pView) return;
  // Pictures are made at the size they take on screen, in the screen's order.
  const SIZE place = m_pView->PictureSize();
  if (place.cx > 0 && place.cy > 0)
    m_pPlayer->SetPictureForm(media::Size{place.cx, place.cy}, media::PixelOrder::kNative);
  if (!m_pPlayer->TakeFrame(m_Frame)) return;
  if (m_Frame.order == media::PixelOrder::kNative)
    m_pView->ShowNativeFrame(m_Frame.pixels, m_Frame.width, m_Frame.height, m_Frame.rowBytes, m_Frame.timeUs);
  else
    m_pView->ShowFrame(m_Frame.pixels.data(), m_Frame.width, m_Frame.height, m_Frame.rowBytes, m_Frame.timeUs);
  // Drawn now, not at the toolkit's next frame: the player handed the
  // picture over for the moment it is due, ahead by what drawing takes.
  if (CQelWindow* shown = m_pView->HostWindow()) shown->UpdateWindow();
  m_pPlayer->FrameDrawn(m_Frame);
  // A still picture: the buffer the view gave back waits for no next one.
  if (m_pPlayer->State() != media::PlayState::Playing) m_Frame.pixels = {};
}

int64_t CPlayWnd::ShownFrameTimeUs() const { return m_pView ? m_pView->FrameTimeUs() : -1; }
