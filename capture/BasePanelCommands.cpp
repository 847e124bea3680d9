// Host messages, camera-button commands, listener reports and the private
// messages that switch the camera on and off.
#include <glib.h>

#include <cstdio>
#include <filesystem>

#include "BasePanel.h"
#include "Capture.h"
#include "CaptureManage.h"
#include "CaptureMessages.h"
#include "CaptureSetting.h"
#include "CaptureSettingData.h"
#include "DlgDeviceLost.h"
#include "FullScreenWnd.h"
#include "DlgWarning.h"
#include "ORVGF.h"
#include "ORVTrace.h"
#include "Profile.h"
#include "qel/QelCore.h"
#include "qel/QelMessage.h"
#include "qel/QelTimer.h"
#include "qel/QelWideText.h"

namespace {

// Profile section under which every LoadProfile/SaveProfile call in this file reads and writes its
// keys.
constexpr const WCHAR* kSection = u"Section_Capture";

// What a page closed during a recording leaves to be said: said from the
// main loop once the host has put the next page up, over the window it
// was in. The call waiting goes with the plug-in's code when the host
// unloads it (the program quits: nothing is said then).
struct PageClosedMessage {
  // Id of the waiting idle call, 0 when none waits; SayPageClosedMessage sets it back to 0 as it
  // runs.
  guint source = 0;
  WindowRef window = nullptr;
  std::u16string text;
  // Removes only a call still waiting, because one that has already run has zeroed the id.
  ~PageClosedMessage() {
    if (source) g_source_remove(source);
  }
};
// A single slot: a second stop before the idle call runs replaces the window and text, so only the
// latest text is said.
PageClosedMessage g_pageClosed;

// The id is cleared first, since returning G_SOURCE_REMOVE lets GLib drop the source, and a later
// SayWhenPageClosed must be able to add a new one.
gboolean SayPageClosedMessage(gpointer) {
  g_pageClosed.source = 0;
  const std::u16string text = std::move(g_pageClosed.text);
  // A moved-from string is valid but unspecified, so it is emptied for the next stop.
  g_pageClosed.text.clear();
  CQelWindow* window = CQelWindow::FetchQelWindow(g_pageClosed.window);
  // Nothing is shown if the window is gone, hidden or the text is empty.
  if (window && window->IsWindowVisible() && !text.empty())
    vMessageBox(g_pageClosed.window, text.c_str(), u"", kWarnOK);
  return G_SOURCE_REMOVE;
}

// Height goes in the high 16 bits and width in the low 16, e.g. 1280x720 gives 0x02D00500; any
// bits above 16 are lost.
int32_t PackSize(const SIZE& s) { return int32_t(uint32_t(s.cy & 0xFFFF) << 16 | uint32_t(s.cx & 0xFFFF)); }

// Inverse of PackSize: 0x02D00500 gives {1280, 720}.
SIZE UnpackSize(int32_t packed) {
  return SIZE{int32_t(uint32_t(packed) & 0xFFFF), int32_t(uint32_t(packed) >> 16 & 0xFFFF)};
}

}  // namespace

// A nonzero wParam disarms and goes on. A zero wParam that finds the flag clear only arms it and
// returns, so the first zero call after a nonzero one is swallowed, and later zero calls pass.
void CBasePanel::Show(intptr_t wParam) {
  if (wParam != 0) {
    m_bShowArmed = 0;
  } else if (!m_bShowArmed) {
    m_bShowArmed = 1;
    return;
  }
  // Posted, not sent, so the camera starts and the media check (wParam 0) runs from the loop after
  // Show returns, in that order.
  PostMessage(m_hWindow, kMsgCaptureDevice, kCameraOn, 0);
  PostMessage(m_hWindow, kMsgCaptureCheck, 0, 0);
}

// Timer callback that carries out the queued Capture/Record commands once the first frame arrives;
// data is the panel that installed it.
void CBasePanel::PendingCommandTimer(void*, uint32_t, void* data) {
  auto* self = static_cast<CBasePanel*>(data);
  // Ticks for a panel that is no longer the host's current one do nothing.
  if (self != ORVGF::vGetPanelHandle()) return;
  CCaptureManage* engine = CCaptureManage::GetInstance();
  // Given up after 30 s without a picture, or when the camera did not start.
  const bool shown = self->m_bCameraValid && engine && engine->FrameSeen();
  const bool failed = self->m_bCameraTried && !self->m_bCameraValid;
  // Each tick counts, so with 100-tick intervals of 100 the 300th tick ends the wait; it ends
  // sooner once a frame is seen or the start failed.
  if (++self->m_nPendingTicks <= 300 && !shown && !failed) return;
  QelRemoveTimer(self, kPendingCommandTimer);
  // The queue is emptied before the commands run, so DoMainCommand sees no waiting commands and,
  // the frame being seen, carries them out instead of queueing them again.
  const std::vector<std::u16string> commands = std::move(self->m_pendingCommands);
  self->m_pendingCommands.clear();
  // On a timeout or a failed start the queued commands are dropped without running.
  if (!shown) return;
  for (const std::u16string& command : commands) {
    // A command may end the page (a message, a switch): the rest go with it.
    if (self != ORVGF::vGetPanelHandle()) return;
    self->DoMainCommand(0, command.c_str(), 0);
  }
}

// Runs a button command by name, compared case-insensitively, and returns 1 when it was taken
// (queued or carried out). With message 786, or with no text, nothing runs and the result is 0.
int32_t CBasePanel::DoMainCommand(uint32_t message, const WCHAR* text, intptr_t) {
  int32_t result = 0;
  CCaptureManage* engine = CCaptureManage::GetInstance();
  // The camera is starting (or about to, on a page just opened).
  const bool starting = m_bCameraValid ? !(engine && engine->FrameSeen()) : !m_bCameraTried;
  // Behind commands that wait already, so that they are carried out in turn.
  const bool waitsForPicture = text && message != 786 && !m_bRecording && (starting || !m_pendingCommands.empty()) &&
                               (qel_wcscmpi(text, u"Capture") == 0 || qel_wcscmpi(text, u"Record") == 0);
  if (waitsForPicture) {
    m_pendingCommands.emplace_back(text);
    // The tick count restarts only for the first waiting command, so the 30 s run from the oldest
    // one.
    if (m_pendingCommands.size() == 1) m_nPendingTicks = 0;
    QelInstallTimer(this, kPendingCommandTimer, 100, 100, &CBasePanel::PendingCommandTimer, this);
    OrvTrace("capture command " + QelToUTF8(text) + " waits for the picture");
    return 1;
  }
  // Without a valid camera every command is refused with result 0.
  if (text && message != 786 && m_bCameraValid) {
    if (qel_wcscmpi(text, u"Burst") == 0 && m_bBurstAllowed && !m_bRecording) {
      ToggleAndClick("chck_burst");
      result = 1;
    } else if (qel_wcscmpi(text, u"Capture") == 0 && !m_bBursting && !m_bRecording) {
      ClickElement("butn_image");
      result = 1;
    } else if (qel_wcscmpi(text, u"Record") == 0 && m_bVideoAllowed && !m_bBursting) {
      ToggleAndClick("chck_video");
      result = 1;
    } else if (qel_wcscmpi(text, u"ZoomIn") == 0) {
      ZoomPreviewSize(+1);
      result = 1;
    } else if (qel_wcscmpi(text, u"ZoomOut") == 0) {
      ZoomPreviewSize(-1);
      result = 1;
    }
  }
  OrvTrace("capture command " + (text ? QelToUTF8(text) : std::string()) + " " + std::to_string(result));
  return result;
}

// Handles reports whose data is a single int32; a null data pointer is ignored, and the result is
// always 0.
int32_t CBasePanel::Receive(int32_t code, const void* data, const void*) {
  if (!data) return 0;
  const int32_t value = *static_cast<const int32_t*>(data);
  switch (code) {
    case kCaptureDeviceEvent: {
      // Values 0, 1 and 4 each stop everything. Value 0 is the camera's loss and value 1 a change
      // noted with the microphone's text; 4 only stops.
      if (value != 0 && value != 1 && value != 4) break;
      // Read before the stop so the note below knows whether a recording was running when the
      // event came.
      const bool recording = m_bRecording != 0;
      // The loss's own message tells of the movie: nothing else is said.
      if (value == 0 || value == 1) m_stopCause = StopCause::DeviceLost;
      // Sent synchronously, so ForceStopRecord sees the cause set just above; the cause is then
      // put back to Asked for later stops.
      SendMessage(m_hWindow, kMsgCaptureDevice, kStopAll, 0);
      m_stopCause = StopCause::Asked;
      if (value == 1) {
        NoteRecordingStoppedByLoss(false, recording);
        SendMessage(m_hWindow, kMsgCaptureDevice, kDeviceChanged, 0);
        // The loss text is posted as check 3, so it is said after the device change has been
        // handled, and only when a recording was noted.
        if (m_stoppedByLoss.pending) PostMessage(m_hWindow, kMsgCaptureCheck, 3, 0);
      } else if (value == 0) {
        NoteRecordingStoppedByLoss(true, recording);
        if (m_bCameraValid) {
          // With the full-screen window open, the lost-camera question is only flagged, not
          // posted.
          if (!m_bFullScreenOpen) PostMessage(m_hWindow, kMsgCaptureDevice, kDeviceLost, 0);
          else m_bDeviceLostPending = 1;
        }
      }
      break;
    }
    case kCaptureToolbarEvent:
      // Toolbar values: 0 closes full screen, 1 takes a photo, 2 toggles burst, 3 toggles
      // recording.
      if (value == 0) ForceCloseFullScreen();
      else if (value == 1) ClickElement("butn_image");
      else if (value == 2) ToggleAndClick("chck_burst");
      else if (value == 3) ToggleAndClick("chck_video");
      break;
    case kCaptureAlbumEvent:
      // Only album values 18 to 20 refresh the album tools.
      if (value == 18 || value == 19 || value == 20) UpdateAlbumTools();
      break;
    case kCaptureViewEvent:
      // A second's check queued before the recording stopped finds nothing
      // to stop.
      if (value == 2 && m_bRecording) {
        CCapture* capture = CCapture::GetInstance();
        // Running out of room stops the recording with the NoRoom cause, so ForceStopRecord says
        // why; the cause goes back to Asked afterwards.
        if (!ORVGF::vIsEnoughSpace(m_strCaptureFolder, ORVGF::CaptureSettings().FreeSpaceBytes())) {
          m_stopCause = StopCause::NoRoom;
          ForceStopRecord();
          m_stopCause = StopCause::Asked;
        } else if (capture && capture->RecordWriteFailed()) {
          ForceStopRecord();  // says why itself
        }
      }
      // A click on the picture (value 0) asks nothing of the page: the
      // full-screen window takes a double click itself, once.
      break;
    default:
      break;
  }
  return 0;
}

// With on, starts the preview only if it is not already running and returns whether the camera is
// valid; with off it stops a running preview and returns 1. Either way the controls and the
// resolution list are refreshed.
int32_t CBasePanel::CameraValid(int32_t on) {
  int32_t result = 1;
  if (on) {
    m_bSwitchedOff = false;
    if (!m_bCameraValid) {
      m_bCameraValid = StartCameraPreview();
      // Set after the first attempt whatever its outcome, so DoMainCommand and PendingCommandTimer
      // can tell a failed start from one not yet made.
      m_bCameraTried = true;
      OrvTrace("capture camera " + std::to_string(m_bCameraValid));
    }
    result = m_bCameraValid;
  } else if (m_bCameraValid) {
    StopCameraPreview();
    m_bCameraValid = 0;
    OrvTrace("capture stopped");
  }
  UpdateUIForCameraValid(m_bCameraValid);
  UpdateCombResolution(m_bCameraValid);
  // Check 1 reapplies super quality once the camera runs.
  if (m_bCameraValid) PostMessage(m_hWindow, kMsgCaptureCheck, 1, 0);
  return result;
}

// Loads the saved devices, resolution, audio and quality into the engine and starts the preview.
// On success it reads back the devices and size actually in use and saves them; it returns the
// engine's start result.
int32_t CBasePanel::StartCameraPreview() {
  const ORVGF::CaptureSettingData& record = ORVGF::CaptureSettings();
  // Holds up to 1024 characters plus the terminator; the same buffer is reused for both device
  // names.
  WCHAR name[1025] = {};
  LoadProfileString(kSection, u"VideoDevice", u"", name, 1025);
  m_strVideoInput = name;
  LoadProfileString(kSection, u"AudioDevice", u"", name, 1025);
  m_strSoundInput = name;
  const int32_t packed = LoadProfileInt(kSection, u"VideoResolution", 0);
  // A stored 0 means none was saved, and the current resolution is kept.
  if (packed != 0) m_videoResolution = UnpackSize(packed);
  m_bWithAudio = LoadProfileInt(kSection, u"bWithAudio", record.audioEnabledByDefault);
  const int32_t quality = LoadProfileInt(kSection, u"VideoFileQuality", 50);

  CCapture* capture = CCapture::GetInstance();
  // The engine is made on first start with the panel's window and the panel itself.
  if (!capture) capture = new CCapture(m_hWindow, this);
  capture->SetActiveDevice(m_strVideoInput, m_strSoundInput);
  capture->SetVideoSize(m_videoResolution);
  capture->SetWithAudio(m_bWithAudio);
  capture->SetOEMSupport(record.oemEnabled, record.oemVendorId, record.oemProductId);
  capture->SetVideoQuality(quality);
  capture->SetVideoCodecType(m_nVideoCodec);
  const int32_t started = capture->StartPreview();
  if (started) {
    // Each successful start begins unzoomed.
    m_dZoom = 1.0;
    capture->EnableFrameJudge(record.frameJudgeEnabled);
    capture->GetActiveDevice(m_strVideoInput, m_strSoundInput);
    m_videoResolution = capture->GetVideoSize();
    SaveProfileString(kSection, u"VideoDevice", m_strVideoInput.c_str());
    SaveProfileString(kSection, u"AudioDevice", m_strSoundInput.c_str());
    SaveProfileInt(kSection, u"VideoResolution", PackSize(m_videoResolution));
  } else {
    // A failed start is stopped again so the engine does not stay half started.
    capture->StopPreview();
  }
  // Recording is allowed only up to the configured maximum size, e.g. 2592x1944 against a
  // 1920x1080 maximum disallows it; burst is turned off on every start.
  m_bVideoAllowed = m_videoResolution.cx <= record.maxVideoWidth && m_videoResolution.cy <= record.maxVideoHeight;
  m_bBurstAllowed = 0;
  return started;
}

// The full screen is closed and the recording finished before the preview they use is stopped.
void CBasePanel::StopCameraPreview() {
  ForceCloseFullScreen();
  ForceStopRecord();
  ZoomPreviewSize(0);
  if (CCapture* capture = CCapture::GetInstance()) capture->StopPreview();
}

plat::PowerAnswer CBasePanel::OnPowerMessage(plat::PowerMessage message) {
  // Each power message is logged to standard output and flushed at once.
  std::fputs(plat::PowerMessageLine(message), stdout);
  std::fflush(stdout);
  switch (message) {
    case plat::PowerMessage::kCanSystemSleep:
      // Sleep is refused while a recording runs.
      return m_bRecording ? plat::PowerAnswer::kCancel : plat::PowerAnswer::kAllow;
    case plat::PowerMessage::kSystemWillSleep:
      // The full screen closes, then the movie is finished and kept whole.
      SendMessage(m_hWindow, kMsgCaptureDevice, kStopAll, 0);
      return plat::PowerAnswer::kAllow;
    default:
      return plat::PowerAnswer::kAllow;
  }
}

// Finishes a running recording and shows at most one message. The text FinishRecording returns is
// used first, and m_stopCause chooses a fallback or defers the message.
void CBasePanel::ForceStopRecord() {
  if (!m_bRecording) return;
  CCapture* capture = CCapture::GetInstance();
  std::u16string said = FinishRecording(capture ? capture->StopRecord() : 0);
  // The recording checkbox is unchecked so the page no longer shows a recording.
  if (qel::Element* box = PageElement("chck_video")) box->SetCheck(0);
  UpdateUIForBurstOrRecord(m_bBursting, m_bRecording);
  // One window a stop: what the movie itself needs said comes first.
  switch (m_stopCause) {
    case StopCause::DeviceLost:
      // The loss message, said later by SayRecordingStoppedByLoss, covers the movie.
      return;
    case StopCause::NoRoom:
      if (said.empty()) {
        // The "nothing recorded" text is used when no kept movie name is known, the other text
        // names the movie.
        said = StoppedText(KeptMovieName(), 7,
                           u"There is not enough free space on the disk for the recording, so it was stopped. What "
                           u"was recorded until then was kept: %s.",
                           88,
                           u"There is not enough free space on the disk for the recording, so it was stopped. "
                           u"Nothing had been recorded yet.");
      }
      break;
    case StopCause::PageClosed:
      if (said.empty()) {
        said = StoppedText(KeptMovieName(), 80,
                           u"Another page was opened, so the recording was stopped. What was recorded until then "
                           u"was kept: %s.",
                           81, u"Another page was opened, so the recording was stopped. Nothing had been recorded yet.");
      }
      OrvTrace("capture recording stopped by the page closing " + QelToUTF8(KeptMovieName()));
      // Deferred, because the page is going away and the next page must come up first.
      SayWhenPageClosed(said);
      return;
    case StopCause::Asked:
      break;
  }
  // Shown over the last popup window, and skipped when there is nothing to say.
  if (!said.empty()) vMessageBox(ORVGF::vGetLastPopupWindow(), said.c_str(), u"", kWarnOK);
}

// Loads the resource format with a built-in fallback and puts the name into its single %s.
std::u16string CBasePanel::NamedText(uint32_t id, const char16_t* builtIn, const std::u16string& name) {
  // Set apart, so that nothing in the name turns the sentence round.
  return qel_format(ORVGF::vLoadResFormat(id, "s", builtIn).c_str(), QelIsolatedName(name).c_str());
}

std::u16string CBasePanel::StoppedText(const std::u16string& movie, uint32_t keptId, const char16_t* kept,
                                       uint32_t nothingId, const char16_t* nothing) {
  // An empty movie name means nothing was kept, so the text with no name is used.
  return movie.empty() ? ORVGF::vLoadResFormat(nothingId, "", nothing) : NamedText(keptId, kept, movie);
}

// Keeps the text and window for SayPageClosedMessage; when a call is already waiting, only the
// text and window are replaced.
void CBasePanel::SayWhenPageClosed(const std::u16string& text) {
  g_pageClosed.window = m_hWindow;
  g_pageClosed.text = text;
  // Below the host's posted messages: the next page comes up first.
  if (!g_pageClosed.source)
    g_pageClosed.source = g_idle_add_full(G_PRIORITY_LOW, &SayPageClosedMessage, nullptr, nullptr);
}

// Closes the full-screen window by ending its modal loop as cancelled; a window not in a modal
// loop is left as is.
void CBasePanel::ForceCloseFullScreen() {
  if (CFullScreenWnd* window = CFullScreenWnd::GetWndPtr()) {
    if (window->InModal()) window->EndModal(CQelDialog::kResultCancel);
  }
}

// Check 0 comes from Show (media version), 1 from a camera start (super quality), 3 from a device
// change (loss text); other values do nothing.
void CBasePanel::OnCheckMessage(intptr_t wParam) {
  if (wParam == 0) {
    const ORVGF::CaptureSettingData& record = ORVGF::CaptureSettings();
    if (!ORVGF::vCheckQuickTimeVersion()) {
      std::u16string format = ORVGF::vLoadResFormat(72, "s", u"This program needs media support %s or later.");
      std::u16string text = qel_format(format.c_str(), record.minMediaVersion.c_str());
      vMessageBox(ORVGF::vGetLastPopupWindow(), text.c_str(), u"", kWarnOK);
    }
  } else if (wParam == 1 && m_bCameraValid) {
    EnableSupperQuality(m_bSupperQuality);
  } else if (wParam == 3) {
    SayRecordingStoppedByLoss();
  }
}

// Notes a loss only when a recording was running; camera picks the camera text over the microphone
// text.
void CBasePanel::NoteRecordingStoppedByLoss(bool camera, bool wasRecording) {
  if (!wasRecording) return;
  m_stoppedByLoss.pending = true;
  m_stoppedByLoss.camera = camera;
  // The name it was kept under: another when a file took its own meanwhile.
  m_stoppedByLoss.movie = KeptMovieName();
}

void CBasePanel::SayRecordingStoppedByLoss() {
  if (!m_stoppedByLoss.pending) return;
  // Taken out and reset, so the loss is said only once however many checks arrive.
  const StoppedByLoss lost = std::move(m_stoppedByLoss);
  m_stoppedByLoss = {};
  const std::u16string text =
      lost.camera ? StoppedText(lost.movie, 73,
                                u"The camera was disconnected, so the recording was stopped. What was recorded until "
                                u"then was kept: %s.",
                                74, u"The camera was disconnected, so the recording was stopped. Nothing had been "
                                    u"recorded yet.")
                  : StoppedText(lost.movie, 75,
                                u"The microphone was disconnected, so the recording was stopped. What was recorded "
                                u"until then was kept: %s.",
                                76, u"The microphone was disconnected, so the recording was stopped. Nothing had "
                                    u"been recorded yet.");
  OrvTrace("capture recording stopped by loss " + QelToUTF8(lost.movie));
  vMessageBox(ORVGF::vGetLastPopupWindow(), text.c_str(), u"", kWarnOK);
}

void CBasePanel::OnDeviceMessage(intptr_t wParam) {
  switch (wParam) {
    case kDeviceLost: {
      // What the loss did to a recording comes first, then the question.
      SayRecordingStoppedByLoss();
      // If the camera is already off there is nothing to switch off or ask.
      if (!m_bCameraValid) break;
      CameraValid(0);
      // An open settings dialog is left to deal with the loss itself, so no question is asked
      // here.
      if (CCaptureSetting* dialog = CCaptureSetting::GetInstance()) {
        PostMessage(dialog->GetWindowRef(), kMsgCaptureDevice, kDeviceLost, 0);
        break;
      }
      CCapture* capture = CCapture::GetInstance();
      if (!capture) break;
      std::vector<std::u16string> inputs;
      // With no video device left there is nothing to offer, so message 13 is shown and the
      // panel's input name cleared.
      if (!capture->GetVideoDevice(inputs) || inputs.empty()) {
        ShowMessage(13);
        m_strVideoInput.clear();
        break;
      }
      // Stays cancel if the dialog cannot be created, so the camera stays off.
      int32_t answer = CQelDialog::kResultCancel;
      {
        CDlgDeviceLost dialog;
        if (dialog.Create(u"DeviceLost.aui", nullptr, m_hWindow)) {
          OrvTrace("capture asks about the lost camera");
          answer = dialog.DoModal();
        }
      }
      OrvTrace("capture device lost " + std::to_string(answer));
      if (answer == CQelDialog::kResultOK) CameraValid(1);
      break;
    }
    case kDeviceChanged:
      // The camera is restarted on the new device unless the settings dialog is open, in which
      // case it gets the change instead.
      CameraValid(0);
      if (CCaptureSetting* dialog = CCaptureSetting::GetInstance()) {
        PostMessage(dialog->GetWindowRef(), kMsgCaptureDevice, kDeviceChanged, 0);
      } else {
        CameraValid(1);
      }
      break;
    case kCameraOn:
      CameraValid(1);
      break;
    case kCameraOff:
      CameraValid(0);
      break;
    case kStopAll:
      // Full screen first, then the recording, the same order used before sleep.
      ForceCloseFullScreen();
      ForceStopRecord();
      break;
    default:
      break;
  }
}

// Returns 0 when the folder cannot be updated; otherwise returns the result of album call 5 for
// files added to an unchanged folder, or of album call 17 for any other case.
int32_t CBasePanel::UpdateMeidaFolder(bool filesAdded) {
  const std::u16string before = m_strCaptureFolder;
  if (!UpdateCaptureFolder()) return 0;
  OrvTrace("capture folder " + QelToUTF8(m_strCaptureFolder));
  // The same folder is not read again by a change to it.
  if (filesAdded && m_strCaptureFolder == before) return DoAlbumCall(5);
  return DoAlbumCall(17);
}
