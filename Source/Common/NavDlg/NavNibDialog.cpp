/*
 * Builds the chooser's extra pane for file dialogs and routes what the user does in it back to the
 * dialog object. PrepareRequest resets the pane and lets the subclass fill its controls through
 * BuildPane. It then installs a callback that turns control, filter and selection changes into
 * HandleNavCommand, SetFormatSelection and HandleNavSelection, and points the request at the pane
 * it keeps. The open dialog draws the selected file into a picture control as RGBA pixels. The
 * save dialog keeps quality and option values from its controls and shows each group only for
 * formats whose last extension matches.
 */
#include "NavNibDialog.h"

#include <algorithm>

#include "DibHelper.h"
#include "MediaProperties.h"
#include "NavFunctions.h"
#include "qel/QelWideText.h"

namespace {

// A 24-bit bottom-up DIB as RGBA rows from the top.
void DibToRgba(const unsigned char* dib, qel::FileChooserControl& picture) {
  // Pixel rows are read starting biSize bytes into the block, right after the header, with no
  // palette in between; anything but a positive-sized 24-bit bitmap leaves the picture untouched.
  const auto* header = reinterpret_cast<const tagBITMAPINFOHEADER*>(dib);
  const int32_t width = header->biWidth, height = header->biHeight;
  const size_t stride = DIBStride(width, 24);
  if (width <= 0 || height <= 0 || header->biBitCount != 24 || !stride) return;
  picture.size = SIZE{width, height};
  picture.rgba.resize(size_t(width) * size_t(height) * 4);
  for (int32_t y = 0; y < height; ++y) {
    // Output row y takes stored row height-1-y, so with height 3 output row 0 reads the last
    // stored row; stored rows are stride bytes apart, as DIBStride gives for 24 bits.
    const unsigned char* row = dib + header->biSize + size_t(height - 1 - y) * stride;
    unsigned char* out = picture.rgba.data() + size_t(y) * size_t(width) * 4;
    for (int32_t x = 0; x < width; ++x) {
      // Each stored pixel is blue, green, red; it is written out as red, green, blue and an opaque
      // alpha of 255.
      out[4 * x] = row[3 * x + 2];
      out[4 * x + 1] = row[3 * x + 1];
      out[4 * x + 2] = row[3 * x];
      out[4 * x + 3] = 255;
    }
  }
}

// Matches only a whole, equal string, not a suffix: ".jpg" matches ".jpg" but ".xjpg" does not,
// and a case variant matches only if it is listed.
bool EndsWithAny(const std::string& extension, std::initializer_list<const char*> endings) {
  for (const char* e : endings) {
    if (extension == e) return true;
  }
  return false;
}

}  // namespace

// ---- the pane ----

void CNavNibDialog::PrepareRequest(qel::FileChooserRequest& request) {
  // Starting from a fresh pane drops the controls and values of an earlier run before BuildPane
  // fills it again.
  pane_ = qel::FileChooserPane{};
  pane_.name = std::string(GetNavNibName()) + "/" + GetNavNibWindowName();
  BuildPane(pane_);
  // The callback captures this, so the dialog must outlive the chooser's use of the pane; a
  // negative filter index is ignored.
  pane_.changed = [this](qel::FileChooserPane&, qel::FileChooserPane::Change change, const std::string& control,
                         int32_t filter, const std::string& file) {
    switch (change) {
      case qel::FileChooserPane::kControl:
        HandleNavCommand(control);
        break;
      case qel::FileChooserPane::kFilter:
        if (filter >= 0) SetFormatSelection(filter);
        break;
      case qel::FileChooserPane::kSelection:
        HandleNavSelection(file);
        break;
    }
  };
  NavNibPaneLoaded();
  // The request points at the member pane, so the values the callback changes are the same ones
  // the dialog reads later through Control.
  request.pane = &pane_;
}

// ---- the open dialog with its preview ----

void CNavOpenImage::BuildPane(qel::FileChooserPane& pane) {
  qel::FileChooserControl show;
  show.name = kShowPreview;
  show.kind = qel::FileChooserControl::kCheck;
  show.text = u"Show a preview";
  // The preview check box starts switched on.
  show.value = 1;
  qel::FileChooserControl preview;
  preview.name = kPreview;
  preview.kind = qel::FileChooserControl::kPicture;
  preview.room = SIZE{224, 168};
  pane.controls = {show, preview};
}

void CNavOpenImage::HandleNavCommand(const std::string& control) {
  if (control == kShowPreview) Preview();
}

void CNavOpenImage::HandleNavSelection(const std::string& file) {
  file_ = file;
  Preview();
}

void CNavOpenImage::Preview() {
  qel::FileChooserControl* picture = Control(kPreview);
  qel::FileChooserControl* show = Control(kShowPreview);
  if (!picture) return;
  picture->size = SIZE{0, 0};
  picture->rgba.clear();
  // The picture is cleared first, so turning the check box off, clearing the selection or failing
  // to read the file leaves an empty preview instead of the last one.
  if (!show || !show->value || file_.empty()) return;
  const std::u16string path = QelFromUTF8(file_);
  // Inside the room, 2 pixels off each side.
  Rect area{2, 2, picture->room.cy - 2, picture->room.cx - 2};
  unsigned char* dib = nullptr;
  SIZE full{0, 0};
  // With the 224 by 168 room the area runs from 2,2 to 222,166, which is 220 by 164. A file whose
  // resolution can be read is requested at the area as NavFitInRect adjusts it for that
  // resolution. Any other file is tried as a video at the whole area.
  if (vGetImageFileResolution(path.c_str(), full) && full.cx > 0 && full.cy > 0) {
    NavFitInRect(&area, full.cx, full.cy, false);
    dib = DibGetFromImageFile(path.c_str(), area.right - area.left, area.bottom - area.top);
  } else {
    dib = DibGetFromVideoFile(path.c_str(), area.right - area.left, area.bottom - area.top);
  }
  if (!dib) return;
  DibToRgba(dib, *picture);
  // The DIB is freed only after its pixels have been copied into the control.
  DIBDelete(dib);
}

// ---- the save dialog with its quality and option ----

void CNavSaveImage::BuildPane(qel::FileChooserPane& pane) {
  using Control = qel::FileChooserControl;
  auto make = [](const char* name, Control::Kind kind, const char16_t* text) {
    Control c;
    c.name = name;
    c.kind = kind;
    c.text = text;
    // Every control except the row itself names kOptions as its row.
    if (kind != Control::kRow) c.row = kOptions;
    return c;
  };
  Control slider = make(kQuality, Control::kSlider, u"");
  slider.min = 0;
  slider.max = 100;
  slider.step = 1;
  slider.page = 10;  // a tenth of the range
  slider.value = quality_;
  // The value label starts as the current quality written as a number, 90 by default.
  Control value = make(kQualityValue, Control::kLabel, qel_format(u"%d", int(quality_)).c_str());
  Control option = make(kOption, Control::kCheck, u"Compressed, without loss");
  option.value = option_ ? 1 : 0;
  pane.controls = {make(kOptions, Control::kRow, u""), make(kQualityLabels[0], Control::kLabel, u"Quality:"),
                   make(kQualityLabels[1], Control::kLabel, u"Smaller file"), slider,
                   make(kQualityLabels[2], Control::kLabel, u"Better picture"), value, option};
}

// A null name gives an empty save name.
void CNavSaveImage::SetDefaultSaveName(const WCHAR* name) { save_name_ = name ? std::u16string(name) : u""; }

void CNavSaveImage::PrepareRequest(qel::FileChooserRequest& request) {
  // The base call rebuilds pane_ from scratch, so the proposed name and the option visibility have
  // to be set after it or they would be lost.
  CNavNibDialog::PrepareRequest(request);
  SetFormatSelection(selected_);
  request.name = save_name_;
}

void CNavSaveImage::FollowFormat(NavReplyRecord& reply, int32_t format) { FollowFormatName(reply, format, save_name_); }

void CNavSaveImage::SetFormatSelection(int32_t index) {
  // The name is rewritten for the chosen format before it is proposed, and selected_ is stored
  // before ShowOptions reads it.
  save_name_ = NameForFormat(save_name_, index);
  pane_.proposedName = save_name_;
  selected_ = index;
  ShowOptions();
}

void CNavSaveImage::HandleNavCommand(const std::string& control) {
  if (control == kQuality) {
    if (qel::FileChooserControl* slider = Control(kQuality)) {
      // The slider value is clamped into its 0 to 100 range before it becomes quality_, and the
      // label text is refreshed to match.
      quality_ = std::clamp(slider->value, slider->min, slider->max);
      if (qel::FileChooserControl* value = Control(kQualityValue)) value->text = qel_format(u"%d", int(quality_));
    }
  } else if (control == kOption) {
    if (qel::FileChooserControl* check = Control(kOption)) option_ = check->value != 0;
  }
  // Visibility is reapplied after every control change, whichever control it was.
  ShowOptions();
}

void CNavSaveImage::ShowOptions() {
  std::string last;
  // An index outside formats_, or a format with no extensions, leaves last empty; that matches
  // neither list, so the whole group is hidden.
  if (selected_ >= 0 && size_t(selected_) < formats_.size() && !formats_[size_t(selected_)].extensions.empty())
    last = formats_[size_t(selected_)].extensions.back();
  // Only the format's last extension decides which controls show.
  const bool quality = EndsWithAny(last, {".JPEG", ".JPG", ".jpeg", ".jpg", ".PSF", ".psf"});
  const bool option = EndsWithAny(last, {".TIF", ".TIFF", ".tif", ".tiff", ".TGA", ".tga"});
  if (qel::FileChooserControl* group = Control(kOptions)) group->visible = quality || option;
  for (const char* name : {kQuality, kQualityValue, kQualityLabels[0], kQualityLabels[1], kQualityLabels[2]}) {
    if (qel::FileChooserControl* c = Control(name)) c->visible = quality;
  }
  if (qel::FileChooserControl* check = Control(kOption)) check->visible = option;
}
