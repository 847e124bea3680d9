/*
 * Wraps the one capture engine behind calls that the panel can make at any time. Settings are kept
 * here and handed to the engine when `StartPreview` creates or reuses it. Most calls forward to
 * `CCaptureManage::GetInstance()` and return 0 when there is no engine. Device queries go through
 * `WithEngine`, which uses a short-lived engine when none is live. The preview window is made on
 * the first `StartPreview` and deleted by `StopPreview` or the destructor.
 */
#include "Capture.h"

#include <memory>

#include "BasePanel.h"
#include "CaptureManage.h"
#include "CaptureWindow.h"
#include "ORVGF.h"

namespace {
CCapture* g_capture = nullptr;
}  // namespace

// Deleting the previous facade runs its destructor, which clears `g_capture` and deletes the live
// engine, before this facade registers itself.
CCapture::CCapture(WindowRef moduleWindow, ICaptureListener* listener)
    : m_hModuleWindow(moduleWindow), m_pListener(listener) {
  delete g_capture;
  g_capture = this;
}

// Deleting the engine makes its destructor stop any recording and the preview.
CCapture::~CCapture() {
  delete m_pWindow;
  m_pWindow = nullptr;
  delete CCaptureManage::GetInstance();
  if (g_capture == this) g_capture = nullptr;
}

CCapture* CCapture::GetInstance() { return g_capture; }

// The temporary engine registers itself as the global instance while it lives. Its destructor
// clears that again. It always opens both video and sound.
template <typename Fn>
int32_t CCapture::WithEngine(Fn fn) {
  if (CCaptureManage* engine = CCaptureManage::GetInstance()) return fn(*engine);
  CCaptureManage temporary(m_pListener, CCaptureManage::kVideo | CCaptureManage::kSound, 1);
  return fn(temporary);
}

// Without a module window, nothing is started and the engine is left untouched.
int32_t CCapture::StartPreview() {
  if (!m_hModuleWindow) return 0;
  CCaptureManage* engine = CCaptureManage::GetInstance();
  if (!engine) {
    // The engine is not held here: its constructor makes it the global instance that later calls
    // find.
    engine = new CCaptureManage(m_pListener, m_bWithAudio ? CCaptureManage::kVideo | CCaptureManage::kSound
                                                          : CCaptureManage::kVideo, 1);
  }
  // Settings are applied before the engine's `StartPreview`, because the engine refuses to change
  // inputs while running.
  engine->SetVideoResolution(m_videoSize);
  if (!engine->SetVideoDevice(m_strVideoInput) && m_bOEMSupport) {
    std::u16string oem;
    // When the chosen input cannot be selected, the camera matching the stored vendor and product
    // ids is used, and its name is kept.
    if (engine->GetOEMDeviceName(oem, m_nOEMVendor, m_nOEMProduct)) {
      m_strVideoInput = oem;
      engine->SetVideoDevice(m_strVideoInput);
    }
  }
  engine->SetAudioDevice(m_strSoundInput);
  engine->SetVideoCompressorType(m_nCodec);
  engine->SetVideoQuality(uint32_t(m_nQuality));
  int32_t result = 0;
  // The engine reports success as 0. The names and size it really uses are read back. A requested
  // size the camera cannot deliver gives way to the camera's full bounds, so `m_videoSize` may
  // change.
  if (engine->StartPreview() == 0) {
    engine->GetUsedVideoName(m_strVideoInput);
    engine->GetUsedAudioName(m_strSoundInput);
    engine->GetVideoResolution(m_videoSize);
    result = 1;
  }
  // The view goes into the capture page's preview area.
  if (!m_pWindow) {
    CBasePanel* panel = ORVGF::vGetPanelHandle();
    qel::Element* area = panel ? ORVGF::GetElementByName(panel->Page(), "cata_PreviewCamera") : nullptr;
    m_pWindow = new CCaptureWindow(m_pListener, m_hModuleWindow, area);
  }
  // The view is shown even when the preview failed; the caller sees that only through the 0
  // result.
  m_pWindow->SetConnectState(true);
  m_pWindow->ShowHIView(true);
  return result;
}

int32_t CCapture::StopPreview() {
  if (CCaptureManage* engine = CCaptureManage::GetInstance()) {
    engine->StopPreview();
    // The engine is deleted here, so the next `StartPreview` builds a new one and hands it every
    // stored setting again.
    delete engine;
  }
  delete m_pWindow;
  m_pWindow = nullptr;
  return 1;
}

int32_t CCapture::CapturePicture(PubImage::QelPicture** picture) {
  CCaptureManage* engine = CCaptureManage::GetInstance();
  // The result is 1 only when the engine reports 0 and a picture came back. The caller must
  // release that picture.
  return engine && engine->CapturePic(picture) == 0 && picture && *picture ? 1 : 0;
}

int32_t CCapture::StartRecord(const std::u16string& path) {
  CCaptureManage* engine = CCaptureManage::GetInstance();
  if (!engine || engine->StartRecord(path) != 0) return 0;
  // The recording time is shown only after the recording has started.
  if (m_pWindow) m_pWindow->ShowRecordTime(true);
  return 1;
}

int32_t CCapture::StopRecord() {
  if (m_pWindow) m_pWindow->ShowRecordTime(false);
  CCaptureManage* engine = CCaptureManage::GetInstance();
  return engine && engine->StopRecord() == 0 ? 1 : 0;
}

std::u16string CCapture::RecordedPath() {
  // These questions about the last recording go to the live engine. Once `StopPreview` has deleted
  // it, they give empty or false.
  CCaptureManage* engine = CCaptureManage::GetInstance();
  return engine ? engine->RecordedPath() : std::u16string();
}

bool CCapture::RecordKeptAsWritten() {
  CCaptureManage* engine = CCaptureManage::GetInstance();
  return engine && engine->RecordKeptAsWritten();
}

bool CCapture::RecordOutOfRoom() {
  CCaptureManage* engine = CCaptureManage::GetInstance();
  return engine && engine->RecordOutOfRoom();
}

bool CCapture::RecordWriteFailed() {
  CCaptureManage* engine = CCaptureManage::GetInstance();
  return engine && engine->RecordWriteFailed();
}

int32_t CCapture::GetVideoDevice(std::vector<std::u16string>& names) {
  return WithEngine([&](CCaptureManage& e) { return e.GetVideoDeviceName(names); });
}

int32_t CCapture::GetAudioDevice(std::vector<std::u16string>& names) {
  return WithEngine([&](CCaptureManage& e) { return e.GetAudioDeviceName(names); });
}

int32_t CCapture::GetActiveDevice(std::u16string& video, std::u16string& sound) {
  // The stored names are refreshed from the engine. A name is left as it was when the engine has
  // no channel of that kind. The result is always 1.
  WithEngine([&](CCaptureManage& e) {
    e.GetUsedVideoName(m_strVideoInput);
    e.GetUsedAudioName(m_strSoundInput);
    return 1;
  });
  video = m_strVideoInput;
  sound = m_strSoundInput;
  return 1;
}

int32_t CCapture::RefreshDevice(int32_t video, int32_t sound) {
  // `UpdateChannel` stops the preview, reopens each named channel with its previous input, and
  // starts the preview again.
  return WithEngine([&](CCaptureManage& e) {
    if (video) e.UpdateChannel(CCaptureManage::kVideo);
    if (sound) e.UpdateChannel(CCaptureManage::kSound);
    return 1;
  });
}

int32_t CCapture::GetOEMDeviceName(std::u16string& name) {
  return WithEngine([&](CCaptureManage& e) { return e.GetOEMDeviceName(name, m_nOEMVendor, m_nOEMProduct); });
}

void CCapture::SetActiveDevice(const std::u16string& video, const std::u16string& sound) {
  // The names are only stored here; they take effect at the next `StartPreview`.
  m_strVideoInput = video;
  m_strSoundInput = sound;
}

void CCapture::SetOEMSupport(int32_t on, uint32_t vendor, uint32_t product) {
  m_bOEMSupport = on;
  m_nOEMVendor = vendor;
  m_nOEMProduct = product;
}

void CCapture::SetVideoQuality(int32_t quality) {
  // The value is stored for the next start. The engine maps it to steps, so 50 becomes quality 70
  // at 10 frames per second.
  m_nQuality = quality;
  if (CCaptureManage* engine = CCaptureManage::GetInstance()) engine->SetVideoQuality(uint32_t(quality));
}

void CCapture::SetVideoCodecType(uint32_t codec) {
  // The value is kept here even if the engine rejects a codec it does not list.
  m_nCodec = codec;
  if (CCaptureManage* engine = CCaptureManage::GetInstance()) engine->SetVideoCompressorType(codec);
}

int32_t CCapture::EnableFrameJudge(int32_t on) {
  // Effect switches and levels go only to the live engine and are not kept here.
  CCaptureManage* engine = CCaptureManage::GetInstance();
  return engine ? engine->EnableFrameJudge(on) : 0;
}

int32_t CCapture::EnableDenoise(int32_t on) {
  CCaptureManage* engine = CCaptureManage::GetInstance();
  return engine ? engine->EnableDenoise(on) : 0;
}

int32_t CCapture::EnableDelight(int32_t on) {
  CCaptureManage* engine = CCaptureManage::GetInstance();
  return engine ? engine->EnableDelight(on) : 0;
}

int32_t CCapture::SetDenoiseLevel(int32_t level) {
  CCaptureManage* engine = CCaptureManage::GetInstance();
  return engine ? engine->SetDenoiseLevel(level) : 0;
}

int32_t CCapture::SetDelightLevel(int32_t level) {
  CCaptureManage* engine = CCaptureManage::GetInstance();
  return engine ? engine->SetDelightLevel(level) : 0;
}

int32_t CCapture::SetPreviewRect(const SRect32& rect) {
  if (!m_pWindow) return 0;
  m_pWindow->AdjustPreviewRect(rect);
  return 1;
}

int32_t CCapture::ZoomPreviewSize(double zoom) {
  if (!m_pWindow) return 0;
  // The zoom is set on `CCaptureWindow` as a whole, and the view is invalidated so that it redraws
  // at the new size.
  CCaptureWindow::ZoomPreviewSize(zoom);
  if (qel::Element* view = m_pWindow->View()) view->Invalidate();
  return 1;
}

int32_t CCapture::DoCamSetting() {
  CCaptureManage* engine = CCaptureManage::GetInstance();
  // Opens the camera and sound settings dialog; the result is 0 without a live engine.
  return engine ? engine->DoCameraSetting(0) : 0;
}
