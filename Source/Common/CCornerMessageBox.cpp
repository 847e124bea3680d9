// The corner message box: layout, buttons and icon by style, size by text.
#include "CCornerMessageBox.h"

#include <algorithm>
#include <cstdio>

#include "ORVPubTools.h"
#include "qel/QelBackend.h"
#include "qel/QelMessage.h"
#include "qel/QelTheme.h"
#include "qel/QelWideText.h"

namespace {

// These indices must match the order of kButtonNames, which fills m_buttons.
enum ButtonIndex { kOk, kYes, kNo, kCancel, kAbort, kRetry, kIgnore, kRetry2, kClose };
// These indices must match the order of kIconNames, which fills m_icons.
enum IconIndex { kExclamation, kWarning, kInformation, kAsterisk, kQuestion, kStop, kError, kHand };

// MeasureBox never returns a width below this.
constexpr int32_t kMinWidth = 300;
// A text that fits wraps at a line a reader's eye can follow (about 30 ems
// of body text beside the icon), however wide the screen.
int32_t ReadableWidth() { return 96 + int32_t(30 * qel::BodyTextPixels()); }

qel::Element* Find(qel::Element* root, const char* name) {
  // A null root yields null, so lookups can be chained without checks.
  return root ? root->FindByName(name, true) : nullptr;
}

// A null element is ignored, so a layout lacking one still works.
void Show(qel::Element* e, bool on) {
  if (e) e->Show(on);
}

// The height the visible children of the root take, at the width it was
// last laid out with.
int32_t ContentHeight(qel::Element* root) {
  // Laying out first makes Bounds reflect the current frame size.
  root->LayoutNow();
  const int32_t top = root->Bounds().top;
  int32_t bottom = top;
  for (qel::Element* c : root->Children()) {
    if (!c->Visible()) continue;
    // Hidden children do not count, and each visible child's bottom margin is included.
    bottom = std::max(bottom, c->Bounds().bottom + c->Margin().bottom);
  }
  return bottom - top;
}

int32_t LaidOutHeight(qel::Element* root, int32_t width) {
  // Setting the height to 1 lets the content's extent, not the frame, decide the measured height.
  root->SetFrameSize(SIZE{width, 1});
  return ContentHeight(root);
}

}  // namespace

// A null text or caption is stored empty and flagged, so InitUI leaves the layout's own text in
// place.
CCornerMessageBox::CCornerMessageBox(WindowRef parent, const WCHAR* text, const WCHAR* caption, uint32_t flags)
    : m_parent(parent),
      m_text(text ? text : u""),
      m_caption(caption ? caption : u""),
      m_hasText(text != nullptr),
      m_hasCaption(caption != nullptr),
      m_flags(flags) {}

// The window must not keep pointers into this object once it goes.
CCornerMessageBox::~CCornerMessageBox() { m_outline.Detach(this); }

// The steps run in a fixed order: create the window, then InitUI, then the modal loop. On any
// failure before the modal loop the result is 0.
int CCornerMessageBox::ShowMessageBox() {
  CQelStringW file = CORVPubTools::GetBundleLocalizeUIPathWithName(nullptr, u"messagebox.aui");
  if (file.IsEmpty()) {
    std::fprintf(stderr, "message box: the program's bundle has no localized UI folder\n");
    return 0;
  }
  std::u16string layout = u"$M\\";
  layout += file.c_str();
  if (!Create(layout.c_str(), nullptr, m_parent)) {
    std::fprintf(stderr, "message box: layout %s cannot be created\n", QelTerminalText(file.c_str()).c_str());
    return 0;
  }
  if (!InitUI()) {
    Close();
    return 0;
  }
  // Reset before the loop, so leaving it without a button answers Cancel (2).
  m_result = kIDCANCEL;
  DoModal();
  return m_result;
}

int32_t CCornerMessageBox::PreCreateWind(QelCreateStruct* cs) {
  CQelDialog::PreCreateWind(cs);
  // The masks are gathered before the window exists, so the outline has them when the window
  // definition shapes it.
  GetWindowCornerMask(m_outline.Masks());
  if (cs) {
    cs->windowClass = 0;
    cs->windowDef = reinterpret_cast<void*>(&CornerMessageBoxDef::myWindowDef);
    cs->defValue = 4;
  }
  return QEL_S_OK;
}

void CCornerMessageBox::GetWindowCornerMask(CornerMaskTable& table) {
  // All entries are cleared first, so entries other than 0 and 1 stay empty.
  for (auto& p : table.path) p.clear();
  table.path[0] = CORVPubTools::GetBundleResourcePathWithName(nullptr, u"MainWndLT.bmp").c_str();
  table.path[1] = CORVPubTools::GetBundleResourcePathWithName(nullptr, u"MainWndRT.bmp").c_str();
}

int32_t CCornerMessageBox::DidCreate() {
  CQelDialog::DidCreate();
  m_outline.Attach(this);

  qel::Element* root = Root();
  // A layout with the drag element shows it and hides the plain title; each of its buttons is
  // enabled only when its plain counterpart exists.
  if (qel::Element* drag = Find(root, "cata_drag_mac")) {
    drag->Show(true);
    Show(Find(root, "cata_title"), false);
    static constexpr const char* kPairs[3][2] = {
        {"butn_close_mac", "butn_close"}, {"butn_min_mac", "butn_min"}, {"butn_max_mac", "butn_max"}};
    for (const auto& pair : kPairs) {
      if (qel::Element* mac = Find(root, pair[0])) mac->Enable(Find(root, pair[1]) != nullptr);
    }
    // The title bar's own close box closes the window, which answers Cancel.
    if (Find(root, "butn_close_mac")) SetDefaultCallBackName("butn_close_mac", QEL_FRAME_CLOSE);
    SetDefaultCallBackName("cata_drag_mac", QEL_FRAME_DRAG);
  }
  return QEL_S_OK;
}

// The window definition gives the shape; a backend that can shape windows
// reads it from the window's 'SHPE' property.
void CCornerMessageBox::UpdateShape() { m_outline.Update(this); }

int CCornerMessageBox::InitUI() {
  qel::Element* root = Root();
  if (!root || !IsCreated()) return 0;
  SetMinSize(0, 0);
  RepositionWindow(1);

  // Callbacks are registered only for buttons found; missing entries stay null, and Show and
  // ButtonProc tolerate that.
  for (size_t i = 0; i < kButtonNames.size(); ++i) {
    m_buttons[i] = Find(root, kButtonNames[i]);
    if (m_buttons[i]) RegisterCallBack(kButtonNames[i], QEL_EV_CLICK, &CCornerMessageBox::ButtonProc, this);
  }
  for (size_t i = 0; i < kIconNames.size(); ++i) {
    // A layout without one of the icons still shows the box.
    m_icons[i] = Find(root, kIconNames[i]);
    if (!m_icons[i]) std::fprintf(stderr, "message box: the layout has no \"%s\"\n", kIconNames[i]);
  }

  if (m_hasCaption) {
    if (qel::Element* title = Find(root, "view_title_mac")) title->SetText(m_caption);
  }
  if (m_hasText) {
    if (qel::Element* text = Find(root, "view_text")) text->SetText(m_text);
  }

  for (qel::Element* b : m_buttons) Show(b, false);
  // For example, 1 shows OK and Cancel, 3 shows Yes, No and Cancel, and 4 shows Yes and No; 0, 2,
  // 5 or anything else shows OK alone.
  switch (m_flags & 0x0F) {
    case 1:
      Show(m_buttons[kOk], true);
      Show(m_buttons[kCancel], true);
      break;
    case 3:
      Show(m_buttons[kYes], true);
      Show(m_buttons[kNo], true);
      Show(m_buttons[kCancel], true);
      break;
    case 4:
      Show(m_buttons[kYes], true);
      Show(m_buttons[kNo], true);
      break;
    default:
      Show(m_buttons[kOk], true);
      break;
  }

  for (qel::Element* icon : m_icons) Show(icon, false);
  // 0x10 gives the error icon, 0x20 the question icon and 0x30 the exclamation icon; 0x40 or any
  // other value gives information, so flags 0x24 give Yes/No with a question mark.
  switch (m_flags & 0xF0) {
    case 0x10:
      Show(m_icons[kError], true);
      break;
    case 0x20:
      Show(m_icons[kQuestion], true);
      break;
    case 0x30:
      Show(m_icons[kExclamation], true);
      break;
    default:
      Show(m_icons[kInformation], true);
      break;
  }

  const SRect32 area = qel::CurrentBackend().WorkArea();
  const int32_t areaW = area.right - area.left, areaH = area.bottom - area.top;
  const SIZE size = MeasureBox(root, areaW, areaH);
  CentreButtons(size.cx);
  // For example, a 600x200 box in a 1920x1040 area lands at left 660 and top 420; top is clamped
  // at 0 when the box is taller than the area.
  const int32_t top = std::max(0, (areaH - size.cy) / 2);
  const int32_t left = (areaW - size.cx) / 2;
  const SRect32 bounds{area.left + left, area.top + top, area.left + left + size.cx, area.top + top + size.cy};
  MoveWindow(&bounds);
  // Runs after the move, so the outline follows the final size.
  UpdateShape();
  return 1;
}

SIZE CCornerMessageBox::MeasureBox(qel::Element* root, int32_t areaWidth, int32_t areaHeight) {
  if (!root) return SIZE{0, 0};
  // For example, on a 1600x900 area, wide is 1000. If the text fits in 900, a 200-pixel side
  // column and a readable width of 576 give 576; otherwise the width is 1400.
  const int32_t wide = int32_t(areaWidth * 0.625);
  int32_t width = wide;
  // This first layout still includes the side columns.
  if (LaidOutHeight(root, wide) < areaHeight) {
    int32_t side = 0;
    qel::Element* text = Find(root, "cata_left_text");
    qel::Element* butn = Find(root, "cata_left_butn");
    // With both columns present, the narrower one is subtracted.
    if (text && butn) side = std::min(text->FrameSize().cx, butn->FrameSize().cx);
    else if (text || butn) side = (text ? text : butn)->FrameSize().cx;
    width = std::min(wide - side, ReadableWidth());
  } else {
    width = int32_t(areaWidth * 0.875);
  }
  // The message wraps inside the box's width.
  if (qel::Element* text = Find(root, "view_text")) text->SetWidthMethod(qel::kSizeFill);
  // The side columns are hidden only after measuring, so the final layout spans the whole width.
  Show(Find(root, "cata_left_caption"), false);
  Show(Find(root, "cata_left_text"), false);
  Show(Find(root, "cata_left_butn"), false);
  width = std::max(width, kMinWidth);
  const int32_t height = LaidOutHeight(root, width);
  // The frame is set to the measured height and laid out again, leaving the tree at its final
  // size.
  root->SetFrameSize(SIZE{width, height});
  root->LayoutNow();
  return SIZE{width, height};
}

// The shown buttons sit in the middle of their row.
void CCornerMessageBox::CentreButtons(int32_t width) {
  // The row is the OK button's parent; with no OK button, or one placed directly in the root,
  // nothing is centred.
  qel::Element* row = m_buttons[kOk] ? m_buttons[kOk]->Parent() : nullptr;
  if (!row || row == Root()) return;
  int32_t used = 0;
  for (qel::Element* c : row->Children()) {
    if (!c->Visible()) continue;
    used += c->Margin().left + c->FrameSize().cx + c->Margin().right;
  }
  SRect32 m = row->Margin();
  // For example, width 400, right margin 10 and 170 pixels used give a left margin of 110; buttons
  // wider than the row give 0.
  m.left = std::max(0, (width - m.right - used) / 2);
  row->SetMargin(m);
}

// `data` is the box passed to RegisterCallBack in InitUI. The Close button answers Cancel, and
// Abort, Retry and Ignore match no branch.
int32_t CCornerMessageBox::ButtonProc(QelObject element, int32_t event, QELLPARAM, void* data) {
  auto* box = static_cast<CCornerMessageBox*>(data);
  qel::Element* e = qel::Element::From(element);
  if (!box || !e || event != QEL_EV_CLICK) return 0;
  if (e == box->m_buttons[kOk]) box->Finish(kIDOK);
  else if (e == box->m_buttons[kYes]) box->Finish(kIDYES);
  else if (e == box->m_buttons[kNo]) box->Finish(kIDNO);
  else if (e == box->m_buttons[kCancel] || e == box->m_buttons[kClose]) box->Finish(kIDCANCEL);
  return 0;
}

void CCornerMessageBox::Finish(int result) {
  // Calls outside the modal loop, such as a click after EndModal, are ignored.
  if (!InModal()) return;
  m_result = result;
  EndModal(result);
}

intptr_t CCornerMessageBox::ProcessMessage(uint32_t msg, QELWPARAM wp, QELLPARAM lp, bool& handled) {
  // The base class handles the message first, and the shape is recomputed after a resize.
  intptr_t r = CQelDialog::ProcessMessage(msg, wp, lp, handled);
  if (msg == QEL_WM_SIZE) UpdateShape();
  return r;
}

void CCornerMessageBox::OnQelOK() {
  // OK is preferred over Yes, and with neither shown Return does nothing.
  if (m_buttons[kOk] && m_buttons[kOk]->Visible()) Finish(kIDOK);
  else if (m_buttons[kYes] && m_buttons[kYes]->Visible()) Finish(kIDYES);
}

// Escape answers Cancel even when no Cancel button is shown, as with style 4.
void CCornerMessageBox::OnQelCancel() { Finish(kIDCANCEL); }
