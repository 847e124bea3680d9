// The warning and question dialog and the vMessageBox functions.
#include "DlgWarning.h"

#include <algorithm>
#include <cstdio>

#include "DlgLayoutHelpers.h"
#include "ORVPubTools.h"
#include "WindowOnScreen.h"
#include "qel/QelCore.h"
#include "qel/QelMessage.h"
#include "qel/QelPaint.h"
#include "qel/QelWideText.h"

namespace {

// DlgWarning::DidCreate hides all four, then shows the set the flags choose.
constexpr const char* kButtons[] = {"butn_Yes", "butn_No", "butn_OK", "butn_Cancel"};

bool Shown(qel::Element* e) { return e && e->Visible(); }

// A button as wide as its word needs, never narrower than the layout made it.
void SetWord(qel::Element* button, const std::u16string& word) {
  // An empty word leaves the layout's text and width alone.
  if (!button || word.empty()) return;
  button->SetText(word);
  SIZE size = button->FrameSize();
  // 32 px beyond the word's one-line width.
  size.cx = std::max(size.cx, qel::MeasureText(word, button->FontSize(), 0).cx + 32);
  button->SetFrameSize(size);
}

}  // namespace

// ---- what both dialogs share ----

CWarningDialogBase::~CWarningDialogBase() { m_outline.Detach(this); }

// The window definition is replaced by DlgWarningDef::myWindowDef after the base has filled the
// structure.
int32_t CWarningDialogBase::PreCreateWind(QelCreateStruct* cs) {
  CQelDialog::PreCreateWind(cs);
  if (cs) {
    cs->windowClass = 0;
    cs->windowDef = reinterpret_cast<void*>(&DlgWarningDef::myWindowDef);
    cs->defValue = 4;
  }
  return QEL_S_OK;
}

// Needs the root to exist; the ratio and both heights stored here are what GrowToMessage works
// from. Example: ratio 2 and a 48 px `least` give a least content height of 68. The outline
// attached here is detached in the destructor.
void CWarningDialogBase::SetUpFrame(const char* least, const char* content) {
  m_outline.UseTopCornerMasks();
  m_outline.Attach(this);
  SetDefaultCallBackName("cata_drag_mac", QEL_FRAME_DRAG);
  SetDefaultCallBackName("view_title_mac", QEL_FRAME_DRAG);
  SetDefaultCallBackName("butn_close_mac", QEL_FRAME_CLOSE);
  qel::Element* root = Root();
  m_dRatio = dlg::DisplayRatio();
  qel::Element* leastElement = dlg::Find(root, least);
  m_minContentHeight = int32_t(10 * m_dRatio + (leastElement ? leastElement->LaidOutSize().cy : 0));
  qel::Element* contentElement = dlg::Find(root, content);
  m_contentHeight = contentElement ? contentElement->LaidOutSize().cy : 0;
}

// The root is made 1000 px tall and laid out just long enough to measure the message, then its
// size is restored. With no text there is nothing to grow and the run goes on.
bool CWarningDialogBase::GrowToMessage(const char* message, int32_t less) {
  qel::Element* root = Root();
  if (!root || !IsCreated()) return false;
  const SIZE size = root->FrameSize();
  root->SetFrameSize(SIZE{size.cx, 1000});
  root->LayoutNow();
  const int32_t textHeight = dlg::TextHeight(dlg::Find(root, message));
  root->SetFrameSize(size);
  if (textHeight == 0) return true;
  SRect32 bounds{};
  GetWindowRect(&bounds);
  if (bounds.right <= bounds.left || bounds.bottom <= bounds.top) {
    std::fprintf(stderr, "warning dialog: the window has no size; answered Cancel\n");
    return false;
  }
  // Example: ratio 1, text 60, least 58, content 40, less 0: wanted is 70 and delta 30, so the
  // panel, the children below it and the window's bottom all move by 30.
  const int32_t wanted = std::max(int32_t(10 * m_dRatio + textHeight), m_minContentHeight);
  const int32_t delta = wanted - m_contentHeight - less;
  dlg::GrowContent(root, "cata_112", delta);
  bounds.bottom += delta;
  MoveWindow(&bounds);
  root->SetFrameSize(SIZE{bounds.right - bounds.left, bounds.bottom - bounds.top});
  // Storing the new height makes a second call grow only by the difference.
  m_contentHeight = wanted;
  m_outline.Update(this);
  return true;
}

void CWarningDialogBase::ApplyButtons(const char* yes, const char* no, const WarningButtons& words) {
  qel::Element* root = Root();
  qel::Element* affirmative = dlg::Find(root, yes);
  qel::Element* negative = dlg::Find(root, no);
  SetWord(affirmative, words.yes);
  // A question put in verbs is declined with the layout's word for Cancel.
  qel::Element* cancel = dlg::Find(root, "butn_Cancel");
  // The message's own "no" word is used when it is given, when there is no own "yes" either, or
  // when there is no Cancel button; an empty word then leaves the layout's. Only a verb for yes
  // with no word for no takes the Cancel button's text, e.g. "Move to Trash" beside the Cancel
  // button's word.
  SetWord(negative, !words.no.empty() || words.yes.empty() || !cancel ? words.no : cancel->Text());
  if (affirmative && words.destructive) affirmative->SetBackground(qel::kTheme.destructive);
  // Aligned last, after the words have changed the buttons' widths.
  dlg::AlignButtonsRight(dlg::Find(root, "cata_butn"));
}

// The base handles the message first; after a size or move the window is pulled back on screen and
// the outline redrawn.
intptr_t CWarningDialogBase::ProcessMessage(uint32_t msg, QELWPARAM wp, QELLPARAM lp, bool& handled) {
  intptr_t r = CQelDialog::ProcessMessage(msg, wp, lp, handled);
  if (msg == QEL_WM_SIZE || msg == QEL_WM_MOVE) {
    KeepWindowOnScreen(this);
    m_outline.Update(this);
  }
  return r;
}

// ---- the warning and question dialog ----

CDlgWarning::CDlgWarning(uint32_t flags, const WCHAR* text, int32_t textStyle, WindowRef parent,
                         int32_t defaultIsCancel)
    : m_parent(parent),
      m_flags(flags),
      m_text(text ? text : u""),
      m_bDefaultCancel(defaultIsCancel),
      m_textStyle(textStyle) {}

// A destructive answer forces Return to Cancel; passing other words later does not undo it.
void CDlgWarning::SetButtons(const WarningButtons& words) {
  m_words = words;
  if (words.destructive) m_bDefaultCancel = 1;
}

// `this` goes along as `data`, which each static trampoline casts back.
void CDlgWarning::RegisterCallBacks() {
  RegisterCallBack("butn_Yes", QEL_EV_CLICK, &CDlgWarning::YesProc_Proc, this);
  RegisterCallBack("butn_No", QEL_EV_CLICK, &CDlgWarning::NoProc_Proc, this);
  RegisterCallBack("butn_OK", QEL_EV_CLICK, &CDlgWarning::OkProc_Proc, this);
  RegisterCallBack("butn_Cancel", QEL_EV_CLICK, &CDlgWarning::CancelProc_Proc, this);
}

// SetUpFrame comes last so it measures "TextInfo" and "cata_112" after the style, text and buttons
// have changed them.
int32_t CDlgWarning::DidCreate() {
  CQelDialog::DidCreate();
  qel::Element* root = Root();
  qel::Element* message = dlg::Find(root, "text_Msg");
  dlg::Show(root, "TextInfo", m_textStyle == 1);
  dlg::Show(root, "TextBox", m_textStyle != 1);
  // The information style asks a question unless OK is all there is to say.
  if (qel::Element* info = m_textStyle == 1 && (m_flags & 0x0F) == kWarnOK ? dlg::Find(root, "TextInfo") : nullptr) {
    info->SetImagePath("theme:dialog-information-symbolic");
  }
  if (message) message->SetText(m_text);
  for (const char* name : kButtons) dlg::Show(root, name, false);
  // Sets other than these four (2 and 5 to 15) show no button.
  switch (m_flags & 0x0F) {
    case kWarnOK:
      dlg::Show(root, "butn_OK", true);
      break;
    case kWarnOKCancel:
      dlg::Show(root, "butn_OK", true);
      dlg::Show(root, "butn_Cancel", true);
      break;
    case kWarnYesNoCancel:
      dlg::Show(root, "butn_Yes", true);
      dlg::Show(root, "butn_No", true);
      dlg::Show(root, "butn_Cancel", true);
      break;
    case kWarnYesNo:
      dlg::Show(root, "butn_Yes", true);
      dlg::Show(root, "butn_No", true);
      break;
    default:  // no button: only Return or Escape ends it
      break;
  }
  // OK-only and OK/Cancel sets have no Yes or No shown, so their words go to OK and Cancel.
  ApplyButtons(Shown(dlg::Find(root, "butn_Yes")) ? "butn_Yes" : "butn_OK",
               Shown(dlg::Find(root, "butn_No")) ? "butn_No" : "butn_Cancel", m_words);
  SetUpFrame("TextInfo", "cata_112");
  return QEL_S_OK;
}

// Reset so that only a cancel in this run is reported by IsCancel.
int32_t CDlgWarning::DoModal() {
  if (!GrowToMessage("text_Msg", 0)) return kResultCancel;
  m_bCancel = 0;
  return CQelDialog::DoModal();
}

// Only marks the run as cancelled, so vMessageBox3 answers 2 for a closed window.
int32_t CDlgWarning::AskForClose() {
  m_bCancel = 1;
  return 1;
}

intptr_t CDlgWarning::ProcessMessage(uint32_t msg, QELWPARAM wp, QELLPARAM lp, bool& handled) {
  // Keys OnKeyDown takes stop here; any other message goes to the base.
  if (msg == QEL_WM_KEYDOWN) {
    OnKeyDown(uint32_t(wp), handled);
    if (handled) return 0;
  }
  return CWarningDialogBase::ProcessMessage(msg, wp, lp, handled);
}

// Return acts even when no button is shown. With the low three bits 0 it is OK; in every other set
// it is Yes, which answers kResultOK just as OK does.
void CDlgWarning::OnKeyDown(uint32_t key, bool& handled) {
  if (key == QEL_KEY_RETURN || key == QEL_KEY_ENTER) {
    handled = true;
    if (m_bDefaultCancel) {
      CancelProc(nullptr, 0);
    } else if ((m_flags & 0x7) == 0) {
      OkProc(nullptr, 0);
    } else {
      YesProc(nullptr, 0);
    }
  } else if (key == QEL_KEY_ESCAPE) {
    handled = true;
    CancelProc(nullptr, 0);
  }
}

// A null `data` answers 0 and does nothing.
int32_t CDlgWarning::YesProc_Proc(QelObject element, int32_t, QELLPARAM param, void* data) {
  return data ? static_cast<CDlgWarning*>(data)->YesProc(element, param) : 0;
}
int32_t CDlgWarning::NoProc_Proc(QelObject element, int32_t, QELLPARAM param, void* data) {
  return data ? static_cast<CDlgWarning*>(data)->NoProc(element, param) : 0;
}
int32_t CDlgWarning::OkProc_Proc(QelObject element, int32_t, QELLPARAM param, void* data) {
  return data ? static_cast<CDlgWarning*>(data)->OkProc(element, param) : 0;
}
int32_t CDlgWarning::CancelProc_Proc(QelObject element, int32_t, QELLPARAM param, void* data) {
  return data ? static_cast<CDlgWarning*>(data)->CancelProc(element, param) : 0;
}

int32_t CDlgWarning::YesProc(QelObject, QELLPARAM) {
  EndModal(kResultOK);
  return 0;
}
// No does not set m_bCancel, which lets vMessageBox3 tell No (1) from Cancel (2).
int32_t CDlgWarning::NoProc(QelObject, QELLPARAM) {
  EndModal(kResultCancel);
  return 0;
}
int32_t CDlgWarning::OkProc(QelObject, QELLPARAM) {
  EndModal(kResultOK);
  return 0;
}
int32_t CDlgWarning::CancelProc(QelObject, QELLPARAM) {
  m_bCancel = 1;
  EndModal(kResultCancel);
  return 0;
}

namespace {

// One dialog run; `failed` is what a dialog that could not be shown answers.
int32_t RunWarning(WindowRef parent, const WCHAR* text, uint32_t flags, int32_t textStyle, bool threeWay,
                   const WarningButtons& words = {}) {
  // Never an agreeing answer: 2 for a three-way question, otherwise kResultCancel.
  const int32_t failed = threeWay ? 2 : CQelDialog::kResultCancel;
  CQelStringW layout = vGetWarningUI(u"WaringMsg.aui", 1);
  // Only the information style hands the parent to the dialog; Create gets it either way. Return's
  // default starts as not Cancel, and SetButtons may change that.
  auto* dialog = new CDlgWarning(flags, text, textStyle, textStyle == 1 ? parent : nullptr, 0);
  dialog->SetButtons(words);
  if (layout.IsEmpty() || !dialog->Create(layout.c_str(), nullptr, parent)) {
    std::fprintf(stderr, "warning dialog: layout \"%s\" cannot be created; answered %d\n",
                 QelTerminalText(layout.c_str()).c_str(), failed);
    delete dialog;
    return failed;
  }
  dialog->RepositionWindow(1);
  int32_t result = dialog->DoModal();
  // Only a cancel (button, Escape or closing) becomes 2; No keeps its own answer.
  if (threeWay && dialog->IsCancel()) result = 2;
  delete dialog;
  return result;
}

}  // namespace

// The caption is not used; style 0 shows "TextBox".
int32_t vMessageBox(WindowRef parent, const WCHAR* text, const WCHAR*, uint32_t flags) {
  return RunWarning(parent, text, flags, 0, false);
}

int32_t vMessageBox(WindowRef parent, const WCHAR* text, const WCHAR*, uint32_t flags, const WarningButtons& words) {
  return RunWarning(parent, text, flags, 0, false, words);
}

// Style 1 shows "TextInfo" and hands the parent to the dialog.
int32_t vMessageBox2(WindowRef parent, const WCHAR* text, const WCHAR*, uint32_t flags) {
  return RunWarning(parent, text, flags, 1, false);
}

int32_t vMessageBox3(WindowRef parent, const WCHAR* text, const WCHAR*, uint32_t flags) {
  return RunWarning(parent, text, flags, 1, true);
}

int32_t vMessageBox3(WindowRef parent, const WCHAR* text, const WCHAR*, uint32_t flags, const WarningButtons& words) {
  return RunWarning(parent, text, flags, 1, true, words);
}

// Example: contents "/App/Contents" and name "WaringMsg.aui" with withRoot give
// "$M\/App/Contents/UI/WaringMsg.aui". Empty when there are no contents or no name.
CQelStringW vGetWarningUI(const WCHAR* name, int32_t withRoot) {
  CQelStringW contents = CORVPubTools::GetBundleContentsPath(nullptr);
  if (contents.IsEmpty() || !name) return CQelStringW();
  CQelStringW path = withRoot ? CQelStringW(u"$M\\") : CQelStringW();
  path += contents;
  path += u"/UI/";
  path += name;
  return path;
}

CQelStringW vGetWarningResource(const WCHAR* name) {
  return CORVPubTools::GetBundleResourcePathWithName(nullptr, name);
}
