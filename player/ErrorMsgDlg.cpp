/*
 * Runs the dialog that says a file cannot be played, or that shows a caller's text. ShowErrorMsg
 * and ShowText only store their arguments before DoModal. Where no modal answer is possible,
 * DoModal writes the message to standard error instead; otherwise it builds the window from its
 * layout, fills in the title and message, grows the window to fit the text and runs the modal
 * loop. TerminalLines rewrites the message for the terminal, putting each isolated name back as
 * the plain name. The buttons end the loop with kEndOK or kEndClosed, and the check box writes its
 * preference on each click.
 */
#include "ErrorMsgDlg.h"

#include <algorithm>
#include <cstdio>

#include "GlobalFun.h"
#include "MainFrame.h"
#include "media/Reading.h"
#include "qel/QelBackend.h"
#include "qel/QelCore.h"
#include "qel/QelElement.h"
#include "qel/QelMessage.h"
#include "qel/QelPaint.h"
#include "qel/QelWideText.h"

namespace {

constexpr uint32_t kMsgCommand = 273;
constexpr QELWPARAM kCommandCancel = 2;

// The callback data is the window's CQelWindow pointer, so it is cast through that base to reach
// the dialog.
CErrorMsgDlg* Self(void* data) { return static_cast<CErrorMsgDlg*>(static_cast<CQelWindow*>(data)); }

}  // namespace

// The close button ends the dialog with its own code.
CErrorMsgDlg::CErrorMsgDlg() { m_bHideClose = 0; }

int32_t CErrorMsgDlg::ShowErrorMsg(const std::string& bundleContents, WindowRef parent, int32_t errorCode,
                                   const std::u16string& fileName) {
  m_strBundleContents = bundleContents;
  m_hParent = parent;
  m_nErrorCode = errorCode;
  m_strFileName = fileName;
  return DoModal();
}

int32_t CErrorMsgDlg::ShowText(const std::string& bundleContents, WindowRef parent, const std::u16string& text,
                               const std::vector<std::u16string>& names) {
  m_strText = text;
  m_names = names;
  // With error code 0 and no file name, Message still picks up the caller's text first.
  return ShowErrorMsg(bundleContents, parent, 0);
}

int32_t CErrorMsgDlg::DoModal() {
  if (!qel::CurrentBackend().CanAnswerModal()) {
    // No one to read it or press OK: said where it can be read, and on.
    for (const std::string& line : TerminalLines()) std::fprintf(stderr, "Dunsellow Playvane: %s\n", line.c_str());
    return kNotShown;
  }
  // A layout that fails to load also answers kNotShown.
  if (!InitUI()) return kNotShown;
  return CDlgBase::DoModal();
}

std::u16string CErrorMsgDlg::Format(uint32_t id, const char16_t* builtIn, const std::u16string& name) {
  std::u16string text = CGlobalFun::LoadString(id, u"");
  // A table whose text does not take the one name is not trusted with it.
  if (!qel_format_matches(text.c_str(), "s")) text = builtIn;
  return qel_format(text.c_str(), name.c_str());
}

std::u16string CErrorMsgDlg::Message() const {
  if (!m_strText.empty()) return m_strText;
  if (m_strFileName.empty()) return u"The file cannot be played.";
  // kPictureTooLarge is the only code with its own text; every other code gets the general one.
  if (m_nErrorCode == media::kPictureTooLarge)
    return Format(kStrTooLarge,
                  u"\u201C%s\u201D cannot be played: its pictures are larger than the player plays (8192 \u00D7 "
                  u"4320 pixels).",
                  QelIsolatedName(m_strFileName));
  return Format(kStrOpenError,
                u"\u201C%s\u201D cannot be played. It may be damaged, missing or in a format the player does not read.",
                QelIsolatedName(m_strFileName));
}

std::vector<std::string> CErrorMsgDlg::TerminalLines() const {
  // Line by line, with nothing in a name that would drive the terminal: a
  // name (set apart by the isolates, which are for the window) as it is,
  // escaped, not as the window shows it.
  const std::u16string text = Message();
  // For the open error the one name is the file name; for ShowText the caller's names pair up, in
  // order, with the isolated runs of its text.
  const std::vector<std::u16string> names = m_strText.empty() ? std::vector{m_strFileName} : m_names;
  // Starting with one empty line means text with no newline gives one line, and a trailing newline
  // gives a last empty line.
  std::vector<std::string> lines(1);
  size_t named = 0;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == u'\n') {
      lines.emplace_back();
      ++i;
    } else if (text[i] == u'\u2068') {
      // A shown name holds no isolate of its own.
      const size_t end = std::min(text.find(u'\u2069', i), text.size());
      const std::u16string_view shown = std::u16string_view(text).substr(i + 1, end - i - 1);
      // The n-th isolated run gives way to the n-th name; once the names run out, the text between
      // the isolates is used.
      lines.back() += QelTerminalText(named < names.size() ? std::u16string_view(names[named]) : shown);
      ++named;
      // This skips the closing isolate, or stops at the end when there is none.
      i = std::min(end + 1, text.size());
    } else {
      const size_t end = std::min(text.find_first_of(u"\n\u2068", i), text.size());
      lines.back() += QelTerminalText(std::u16string_view(text).substr(i, end - i));
      i = end;
    }
  }
  return lines;
}

int CErrorMsgDlg::InitUI() {
  const std::string layout = m_strBundleContents + "/UI/OpenMediaFileErrorMsg.aui";
  // A missing root fails the same way as a failed create: 0, and so kNotShown.
  if (!Create(layout.c_str(), nullptr, m_hParent) || !Root()) return 0;
  if (qel::Element* title = qel::Element::From(GetElementByName("view_title_mac", 1))) {
    title->SetText(CGlobalFun::LoadString(kStrAppTitle, u"Dunsellow Playvane"));
    SetTitle(title->Text().c_str());
  }
  if (qel::Element* text = qel::Element::From(GetElementByName("view_ErrorMsg", 1))) {
    text->SetText(Message());
    GrowToText(text);
  }
  // The caller's text is not about a file that cannot be played, so the check box is hidden.
  if (!m_strText.empty())
    if (qel::Element* box = qel::Element::From(GetElementByName("chck_DontShowAgain", 1))) box->Show(false);
  // This comes after GrowToText, so the window is placed at its grown size.
  RepositionWindow(1);
  return 1;
}

void CErrorMsgDlg::GrowToText(qel::Element* text) {
  qel::Element* root = Root();
  // Laying out first makes LaidOutSize current before it is measured against.
  root->LayoutNow();
  // For example, a text laid out 40 high that measures 64 at its laid-out width gives 24, and the
  // frame, the children below it and the window all grow or move by 24.
  const int32_t delta =
      qel::MeasureText(text->Text(), text->FontSize(), text->LaidOutSize().cx).cy - text->LaidOutSize().cy;
  if (delta <= 0) return;
  // A long name or path: the dialog grows, what lies below the text moves down.
  const int32_t top = text->Margin().top;
  text->SetFrameSize(SIZE{text->FrameSize().cx, text->FrameSize().cy + delta});
  for (qel::Element* e : root->Children()) {
    // Only children whose top margin is below the text's top move down; the ones at or above it
    // stay.
    if (e == text || e->Margin().top <= top) continue;
    SRect32 m = e->Margin();
    m.top += delta;
    e->SetMargin(m);
  }
  SRect32 bounds{};
  GetWindowRect(&bounds);
  bounds.bottom += delta;
  MoveWindow(&bounds);
  root->SetFrameSize(SIZE{bounds.right - bounds.left, bounds.bottom - bounds.top});
}

void CErrorMsgDlg::RegisterCallBacks() {
  CDlgBase::RegisterCallBacks();
  RegisterCallBack("butn_OK", QEL_EV_CLICK, &OnOK);
  RegisterCallBack("butn_close_mac", QEL_EV_CLICK, &OnClose);
  RegisterCallBack("chck_DontShowAgain", CQelCallbackMap::kAllEvents, &DontShowAgainProc);
}

int32_t CErrorMsgDlg::OnOK(QelObject, int32_t, QELLPARAM, void* data) {
  if (CErrorMsgDlg* self = Self(data)) self->EndModal(kEndOK);
  return 0;
}

int32_t CErrorMsgDlg::OnClose(QelObject, int32_t, QELLPARAM, void* data) {
  if (CErrorMsgDlg* self = Self(data)) self->EndModal(kEndClosed);
  return 0;
}

int32_t CErrorMsgDlg::DontShowAgainProc(QelObject element, int32_t event, QELLPARAM, void* data) {
  qel::Element* box = qel::Element::From(element);
  // Only clicks on the box are saved; other events on it are ignored.
  if (!Self(data) || !box || event != QEL_EV_CLICK) return 0;
  // Checked stores 0, so the message is not shown again; unchecked stores 1.
  CGlobalFun::SaveProfileInt(kPrefSectionOptions, kPrefShowErrorMsg, box->Check() ? 0 : 1);
  return 0;
}

intptr_t CErrorMsgDlg::ProcessMessage(uint32_t msg, QELWPARAM wp, QELLPARAM lp, bool& handled) {
  if ((msg == kMsgCommand || msg == QEL_WM_CLOSE) && wp == kCommandCancel) {
    EndModal(kEndClosed);
    handled = true;
    return 0;
  }
  return CDlgBase::ProcessMessage(msg, wp, lp, handled);
}
