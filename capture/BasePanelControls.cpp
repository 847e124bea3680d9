// The capture page's controls: states by camera and recording, the photo
// resolution list, the preview area, zoom, super quality and its levels.
#include <algorithm>
#include <cmath>

#include "BasePanel.h"
#include "Capture.h"
#include "CaptureSettingData.h"
#include "DlgLayoutHelpers.h"
#include "DlgWarning.h"
#include "DlgWarning_1.h"
#include "FullScreenWnd.h"
#include "ORVGF.h"
#include "ORVTrace.h"
#include "Profile.h"
#include "qel/QelCore.h"
#include "qel/QelWideText.h"

namespace {

// Same profile section as the command code, so both read and write the same keys.
constexpr const WCHAR* kSection = u"Section_Capture";

int32_t PackSize(const SIZE& s) { return int32_t(uint32_t(s.cy & 0xFFFF) << 16 | uint32_t(s.cx & 0xFFFF)); }

// Takes intptr_t because the packed size is kept in a list item's data pointer.
SIZE UnpackSize(intptr_t packed) {
  return SIZE{int32_t(uint32_t(packed) & 0xFFFF), int32_t(uint32_t(packed) >> 16 & 0xFFFF)};
}

// 30 gives "(30)".
std::u16string Bracketed(int32_t value) { return qel_format(u"(%d)", int(value)); }

}  // namespace

// Shows the camera view and capture controls when valid and the disconnect panel when not, and
// sets the eject box and its tip to match. Only a valid camera goes on to set up the burst and
// recording boxes.
void CBasePanel::UpdateUIForCameraValid(int32_t valid) {
  const QelObject host = QelHandle(m_pHostPanel);
  ORVGF::ShowElement(m_pPage, "cata_view_camera", valid);
  ORVGF::ShowElement(m_pPage, "cata_capture", valid);
  ORVGF::ShowElement(m_pPage, "Panel_Disconnect", !valid);
  ORVGF::EnableElement(m_pPage, "cata_capture", 1);
  ORVGF::EnableElement(host, "butn_camsetting", valid);
  ORVGF::EnableElement(host, "butn_fullScreen", valid);
  ORVGF::EnableElement(host, "butn_CaptureSettings", 1);
  ORVGF::EnableElement(host, "chck_SoftEject", 1);
  if (qel::Element* eject = HostElement("chck_SoftEject")) {
    eject->SetCheck(valid ? 1 : 0);
    eject->SetTips(ORVGF::vLoadResString(valid ? 28 : 27));
  }
  if (!valid) {
    // Switched off by the user, or no camera to show: each says how to
    // get the picture back.
    if (qel::Element* title = PageElement("text_disconnect_title")) {
      // m_bSwitchedOff chooses between the switched-off texts and the no-camera texts.
      title->SetText(ORVGF::vLoadResString(m_bSwitchedOff ? 68 : 66));
    }
    if (qel::Element* help = PageElement("text_disconnect_help")) {
      help->SetText(ORVGF::vLoadResString(m_bSwitchedOff ? 69 : 67));
    }
    return;
  }
  if (qel::Element* burst = PageElement("chck_burst")) {
    burst->Enable(m_bBurstAllowed != 0);
    // Both boxes start unchecked on every change of camera state.
    burst->SetCheck(0);
  }
  if (qel::Element* video = PageElement("chck_video")) {
    video->Enable(m_bVideoAllowed != 0);
    video->SetCheck(0);
    video->SetTips(ORVGF::vLoadResString(17));
  }
}

// While bursting or recording, host buttons and page controls are disabled. The burst and
// recording boxes stay enabled while they run, so each can be turned off.
void CBasePanel::UpdateUIForBurstOrRecord(int32_t burst, int32_t record) {
  const bool busy = burst || record;
  if (CFullScreenWnd* window = CFullScreenWnd::GetWndPtr()) {
    window->UpdateUI(burst, record, m_bBurstAllowed, m_bVideoAllowed);
  }
  const QelObject host = QelHandle(m_pHostPanel);
  for (const char* name : {"butn_camsetting", "butn_CaptureSettings", "chck_SoftEject", "butn_home", "butn_close_mac",
                           "Menu", "cata_Btn"}) {
    ORVGF::EnableElement(host, name, !busy);
  }
  for (const char* name : {"butn_image", "comb_resolution", "splt_splt", "cata_Left"}) {
    ORVGF::EnableElement(m_pPage, name, !busy);
  }
  ORVGF::EnableElement(m_pPage, "chck_burst", m_bBurstAllowed && !record);
  ORVGF::EnableElement(m_pPage, "chck_video", m_bVideoAllowed && !burst);
  // Tip 18 while recording, 17 otherwise.
  if (qel::Element* video = PageElement("chck_video")) video->SetTips(ORVGF::vLoadResString(record ? 18 : 17));
  // The menus follow at once, so they show greyed before anyone opens them.
  if (CQelWindow* window = CQelWindow::FetchQelWindow(m_hWindow)) QelEnableMenuCommand(window, 0, !busy);
}

// Menu callback: while recording, a refused command gets a message and counts as handled. A status
// update for a menu item enables it only when nothing is bursting or recording.
int32_t CBasePanel::MenuStateProc(const QelHICommand& command, void* data) {
  auto* self = static_cast<CBasePanel*>(data);
  if (!self) return QEL_EVENT_NOT_HANDLED;
  const bool busy = self->m_bBursting || self->m_bRecording;
  if (command.kind == QEL_CMD_REFUSED && self->m_bRecording) {
    // Its key was pressed while the item is off: the user hears why, as the
    // greyed Home button shows it.
    const bool quit = command.commandID == QelFourCC("quit");
    const std::u16string text = ORVGF::vLoadResFormat(
        quit ? 77 : 78, "",
        quit ? u"A movie is being recorded. Stop the recording before you quit."
             : u"A movie is being recorded. Stop the recording first.");
    OrvTrace(std::string("capture refused a menu key while recording") + (quit ? " (quit)" : ""));
    vMessageBox(ORVGF::vGetLastPopupWindow(), text.c_str(), u"", kWarnOK);
    return 0;
  }
  // Other command kinds, and items with menu id 0, are left to the default handling.
  if (command.kind != QEL_CMD_UPDATE_STATUS || command.menuID == 0) return QEL_EVENT_NOT_HANDLED;
  if (CQelWindow* window = CQelWindow::FetchQelWindow(self->m_hWindow)) {
    QelEnableMenuCommand(window, command.commandID, !busy);
  }
  return 0;
}

// Refills the resolution list from the configured sizes and selects the entry matching the image
// resolution. It hides and empties the list when not shown.
void CBasePanel::UpdateCombResolution(int32_t shown) {
  qel::Element* list = PageElement("comb_resolution");
  if (!list) return;
  list->Show(shown != 0);
  list->Items().clear();
  list->SetSelection(-1);
  if (!shown) return;
  const ORVGF::CaptureSettingData& record = ORVGF::CaptureSettings();
  SIZE last{0, 0};
  // Stops at the configured count or the list limit, whichever is smaller, and skips sizes with a
  // zero or negative side.
  for (int32_t i = 0; i < record.videoResolutionCount && i < ORVGF::kMaxListItems; ++i) {
    const SIZE size = record.videoResolutions[size_t(i)];
    if (size.cx <= 0 || size.cy <= 0) continue;
    const int32_t index = list->AddItem(ORVGF::vSizeToString(size));
    // Each item carries its packed size so OnResolution can unpack it.
    list->Items()[size_t(index)].data = reinterpret_cast<void*>(intptr_t(uint32_t(PackSize(size))));
    last = size;
  }
  // An enlarged entry is added only for a ratio above 1 and a nonzero divisor, e.g. last size
  // 1920x1080 with 3/2 gives 2880x1620.
  if (record.resolutionMultiple > record.resolutionDivide && record.resolutionDivide > 0 && !list->Items().empty()) {
    // The last size listed is taken as the largest native one.
    m_largestNativeResolution = last;
    const SIZE larger{int32_t(uint32_t(last.cx) * record.resolutionMultiple / record.resolutionDivide),
                      int32_t(uint32_t(last.cy) * record.resolutionMultiple / record.resolutionDivide)};
    // Said in words on the entry, and where from in its tip.
    CQelStringW text;
    text.Format(ORVGF::vLoadResFormat(70, "s", u"%s, enlarged").c_str(), ORVGF::vSizeToString(larger).c_str());
    const int32_t index = list->AddItem(text.c_str());
    list->Items()[size_t(index)].data = reinterpret_cast<void*>(intptr_t(uint32_t(PackSize(larger))));
    CQelStringW tip;
    tip.Format(ORVGF::vLoadResFormat(65, "s", u"Made larger from the camera's biggest picture, %s").c_str(),
               ORVGF::vSizeToString(last).c_str());
    list->Items()[size_t(index)].tip = tip.c_str();
    list->SetShowItemTips(true);
  }
  // Wide enough for its longest entry at the desktop's text size.
  dlg::FitListToItems(list, m_resolutionListWidth);
  int32_t selected = 0;
  for (size_t i = 0; i < list->Items().size(); ++i) {
    // Packed sizes are compared; with no match the first entry is selected.
    if (reinterpret_cast<intptr_t>(list->Items()[i].data) == intptr_t(uint32_t(PackSize(m_imageResolution)))) {
      selected = int32_t(i);
      break;
    }
  }
  list->SetSelection(list->Items().empty() ? -1 : selected);
}

// Saves the chosen size as the image resolution and derives the video resolution from it. Any size
// at or above the largest native width records at the native size.
void CBasePanel::OnResolution(qel::Element* list, int32_t, QELLPARAM) {
  if (!list || list->Selection() < 0) return;
  const SIZE chosen = UnpackSize(reinterpret_cast<intptr_t>(list->Items()[size_t(list->Selection())].data));
  m_imageResolution = chosen;
  SaveProfileInt(kSection, u"ImageResolution", PackSize(chosen));
  // The picture's place follows the chosen size now, not at the next resize.
  LayoutPreviewArea();
  const int32_t largest = m_largestNativeResolution.cx;
  // Example with native width 1920: choosing 2880 while video is already 1920 changes nothing;
  // choosing 1280 sets video 1280, saves it and restarts a running camera.
  if (!(chosen.cx >= largest && m_videoResolution.cx == largest)) {
    m_videoResolution = chosen.cx < largest ? chosen : m_largestNativeResolution;
    SaveProfileInt(kSection, u"VideoResolution", PackSize(m_videoResolution));
    if (m_bCameraValid) {
      CameraValid(0);
      CameraValid(1);
      return;
    }
  }
  // On an unchanged video size this starts a camera that is off, or only refreshes the controls of
  // one that runs.
  CameraValid(1);
}

// Step 0 resets to 1.0; each step moves 0.125 and stops at 1.0 and 4.0, e.g. 3.875 plus one step
// gives 4.0, and another step leaves it there.
void CBasePanel::ZoomPreviewSize(int32_t step) {
  if (step == 0) m_dZoom = 1.0;
  else if (step == 1 && m_dZoom < 4.0) m_dZoom += 0.125;
  else if (step == -1 && m_dZoom > 1.0) m_dZoom -= 0.125;
  // The engine gets the zoom on every call, even when the limit left it unchanged.
  if (CCapture* capture = CCapture::GetInstance()) capture->ZoomPreviewSize(m_dZoom);
  if (step != 0) OrvTrace(qel::ToU8(qel_format(u"capture zoom %.3f", m_dZoom)));
}

// Applies the wanted super-quality state, asking first for sizes above 640x480 while the reminder
// is on; it returns the state applied. The box, the level rows, the sliders and the engine all
// follow that state.
int32_t CBasePanel::EnableSupperQuality(int32_t want) {
  const bool large = m_videoResolution.cx > 640 || m_videoResolution.cy > 480;
  int32_t result = want;
  bool enable = true;
  if (LoadProfileInt(kSection, u"RemindSupperQuality", 1)) {
    if (want && large) {
      std::u16string text = ORVGF::vLoadResString(60);
      CDlgWarning_1 reminder(ORVGF::vGetModuleQelWin(), text.c_str(), 0);
      int32_t answer = CQelDialog::kResultCancel;
      if (reminder.Create("$app\\UI\\WarningLowQuality.aui", nullptr, ORVGF::vGetModuleQelWin())) {
        answer = reminder.DoModal();
      }
      // Only OK turns it on; a dialog that could not be created counts as cancel.
      result = answer == CQelDialog::kResultOK ? 1 : 0;
      OrvTrace("capture super quality reminder " + std::to_string(answer));
      SaveProfileInt(kSection, u"RemindSupperQuality", reminder.ShowAgain() ? 1 : 0);
      // Once the user turns the reminder off, the answer is saved and later decides whether the
      // box may be used at large sizes.
      if (!LoadProfileInt(kSection, u"RemindSupperQuality", 1)) {
        SaveProfileInt(kSection, u"EnableSupperQuality", result);
        enable = result == 1;
      }
    }
  } else if (large) {
    enable = LoadProfileInt(kSection, u"EnableSupperQuality", 1) != 0;
  }
  if (qel::Element* box = PageElement("chck_SupperQuality")) {
    box->Enable(enable);
    box->SetCheck(result);
  }
  ORVGF::ShowElement(m_pPage, "cata_denoise", result);
  ORVGF::ShowElement(m_pPage, "cata_delighting", result);
  // Saved levels are kept within 0 to 100, defaulting to 30 and 50.
  const int32_t denoise = std::clamp(LoadProfileInt(kSection, u"DenoiseLevel", 30), 0, 100);
  const int32_t delight = std::clamp(LoadProfileInt(kSection, u"DelightLevel", 50), 0, 100);
  if (result) {
    if (qel::Element* s = PageElement("scrl_denoise")) s->SetScrollPos(denoise);
    if (qel::Element* s = PageElement("scrl_delighting")) s->SetScrollPos(delight);
    if (qel::Element* v = PageElement("view_sensitivity_num")) v->SetText(Bracketed(denoise));
    if (qel::Element* v = PageElement("view_sensitivity_num1")) v->SetText(Bracketed(delight));
  }
  if (CCapture* capture = CCapture::GetInstance()) {
    capture->EnableDenoise(result);
    capture->EnableDelight(result);
    capture->SetDenoiseLevel(denoise);
    capture->SetDelightLevel(delight);
  }
  m_bSupperQuality = result;
  return result;
}

void CBasePanel::OnSupperQuality(qel::Element* box, int32_t, QELLPARAM) {
  if (!box) return;
  const int32_t want = box->Check();
  // Unchecked first, so that EnableSupperQuality's result, not the click, decides the final check;
  // a refused reminder leaves it unchecked.
  box->SetCheck(0);
  EnableSupperQuality(want);
}

void CBasePanel::OnLevelSlider(qel::Element* slider, int32_t, QELLPARAM) {
  if (!slider) return;
  const int32_t level = slider->Scroll().pos;
  // Any slider other than scrl_denoise is treated as the delighting one.
  const bool denoise = qel::NamesEqual(slider->Name(), "scrl_denoise");
  if (qel::Element* v = PageElement(denoise ? "view_sensitivity_num" : "view_sensitivity_num1")) {
    v->SetText(Bracketed(level));
  }
  if (CCapture* capture = CCapture::GetInstance()) {
    if (denoise) capture->SetDenoiseLevel(level);
    else capture->SetDelightLevel(level);
  }
  SaveProfileInt(kSection, denoise ? u"DenoiseLevel" : u"DelightLevel", level);
}

void CBasePanel::FitLevelRows() {
  // The two level sliders start where the longer name ends, at the
  // desktop's text size; each row grows by what its name took over the
  // layout's width.
  qel::Element* names[] = {PageElement("view_sensitivity"), PageElement("view_sensitivity1")};
  // The first name's laid-out width is the base; rows grow by column minus that, e.g. 300 + 110 -
  // 80 = 330.
  const int32_t laid = names[0] ? names[0]->FrameSize().cx : 0;
  const int32_t column = dlg::FitLabelColumn({names[0], names[1]}, laid);
  for (const char* row : {"cata_denoise", "cata_delighting"}) {
    if (qel::Element* e = PageElement(row)) e->SetFrameSize(SIZE{m_levelRowWidth + column - laid, e->FrameSize().cy});
  }
}

// Fits the picture into the camera view at the image aspect, centred, never larger than its native
// size.
void CBasePanel::LayoutPreviewArea() {
  qel::Element* view = PageElement("cata_view_camera");
  qel::Element* image = PageElement("cata_image_camera");
  if (!view || !image || m_imageResolution.cx <= 0 || m_imageResolution.cy <= 0) return;
  // Read once, because this method later replaces the margin with the centring offsets, which must
  // not add up on the next layout.
  if (!m_bPreviewMarginKnown) {
    m_previewMargin = image->Margin();
    m_bPreviewMarginKnown = true;
  }
  const SRect32 margin = m_previewMargin;
  const SIZE outer = view->LaidOutSize();
  const int32_t areaW = outer.cx - margin.left - margin.right, areaH = outer.cy - margin.top - margin.bottom;
  if (areaW <= 0 || areaH <= 0) return;
  const int32_t iw = m_imageResolution.cx, ih = m_imageResolution.cy;
  int32_t w = 0, h = 0;
  // A picture smaller than the area both ways keeps its own size.
  if (iw < areaW && ih < areaH) {
    w = iw;
    h = ih;
  } else {
    // Height at full width, e.g. 1920x1080 in 800x500 gives 450, which fits, so 800x450 with y 25.
    // In 800x400 the height is capped at 400 and the width is 400*1920/1080 = 711.
    const int32_t fitted = int32_t(std::ceil(double(ih) * areaW / iw));
    if (areaH <= fitted) {
      h = areaH;
      w = int32_t(int64_t(h) * iw / ih);
    } else {
      w = areaW;
      h = fitted;
    }
  }
  const int32_t x = std::max(0, (areaW - w) / 2), y = std::max(0, (areaH - h) / 2);
  // The element keeps its own margins around the fitted picture.
  SRect32 placed = margin;
  placed.left = margin.left + x;
  placed.top = margin.top + y;
  // Fixed sizes keep the layout from stretching the picture back to fill the view.
  image->SetWidthMethod(qel::kSizeFixed);
  image->SetHeightMethod(qel::kSizeFixed);
  image->SetFrameSize(SIZE{w, h});
  image->SetMargin(placed);
}

void CBasePanel::OnPreviewLayout(qel::Element*, int32_t, QELLPARAM) { LayoutPreviewArea(); }

// Hands the preview element's bounds to the engine whenever the preview rectangle changes; nothing
// happens without an engine.
void CBasePanel::OnPreviewRect(qel::Element*, int32_t, QELLPARAM) {
  qel::Element* preview = PageElement("cata_PreviewCamera");
  CCapture* capture = CCapture::GetInstance();
  if (!preview || !capture) return;
  const SRect32 b = preview->Bounds();
  capture->SetPreviewRect(b);
}
