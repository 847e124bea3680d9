/*
 * Drives the print dialog: it wires each widget to a static trampoline that calls the matching
 * handler, talks to the print layout control only through Command, and hears the control's
 * notifications through Control_Proc and OnControl. DidCreate builds the progress, strip and zoom
 * helpers, restores the last choices and adds the files while m_bQuiet holds back page
 * notifications. Work that must wait for the control, or for the right button to come up, is
 * posted as a private message and finished in ProcessMessage. While a job runs, Busy() blocks
 * zoom, cell actions, keys and menus, and Cancel or close cancels the job instead of ending the
 * dialog.
 */
#include "DlgPrint.h"

#include <filesystem>
#include <string>

#include "CPrintManager.h"
#include "CellActions.h"
#include "MacQelMenu.h"
#include "PrintChoices.h"
#include "PrintTexts.h"
#include "qel/QelInput.h"
#include "qel/QelMessage.h"
#include "qel/QelWideText.h"

namespace {

// The control's notifications.
constexpr int32_t kActionStates = 2113, kPagesChanged = 2114, kRightPress = 2116, kStripButtons = 2117,
                  kMenuKey = 2132;
// The record of the control's notification 2132: where the chosen cell is
// on the screen, and the action states.
struct CellMenuInfo {
  POINT at;
  uint32_t states;
};
// Posted to ourselves: the cell menu opens once the right button is up.
constexpr uint32_t kMsgCellMenu = 0x8000 + 45;
// Posted to ourselves: the zoom shown again once the control is done.
constexpr uint32_t kMsgShowZoom = 0x8000 + 46;

}  // namespace

CDlgPrint::CDlgPrint(CZylPrintManager* manager, std::u16string labels, std::vector<std::u16string> files)
    : Orvenna::CDlgBase(1), m_pManager(manager), m_labels(std::move(labels)), m_files(std::move(files)) {}

CDlgPrint::~CDlgPrint() = default;

qel::Element* CDlgPrint::Find(const char* name) { return Root() ? Root()->FindByName(name, true) : nullptr; }

// Before DidCreate finds the control, or when there is none, every command does nothing and
// returns 0.
intptr_t CDlgPrint::Command(uint32_t command, intptr_t w, const void* l) {
  if (!m_pControl) return 0;
  return Qel0Inter(m_pControl->Handle(), 53, int32_t(command), w, reinterpret_cast<QELLPARAM>(l));
}

// Base callbacks come first. The page and zoom buttons use capture-less lambdas, which convert to
// plain function pointers and get the dialog back from `data`; the page buttons do nothing until
// the strip exists.
void CDlgPrint::RegisterCallBacks() {
  Orvenna::CDlgBase::RegisterCallBacks();
  RegisterCallBack("comb_Printer", QEL_EV_SEL_CHANGE, &CDlgPrint::Printer_Proc, this);
  RegisterCallBack("comb_Paper", QEL_EV_SEL_CHANGE, &CDlgPrint::Paper_Proc, this);
  RegisterCallBack("comb_Brand", QEL_EV_SEL_CHANGE, &CDlgPrint::Brand_Proc, this);
  RegisterCallBack("comb_Template", QEL_EV_SEL_CHANGE, &CDlgPrint::Template_Proc, this);
  RegisterCallBack("butn_CopiesLess", QEL_EV_CLICK, &CDlgPrint::CopiesLess_Proc, this);
  RegisterCallBack("butn_CopiesMore", QEL_EV_CLICK, &CDlgPrint::CopiesMore_Proc, this);
  RegisterCallBack("butn_PrinterSettings", QEL_EV_CLICK, &CDlgPrint::Settings_Proc, this);
  RegisterCallBack("butn_Print", QEL_EV_CLICK, &CDlgPrint::Print_Proc, this);
  RegisterCallBack("butn_SaveImages", QEL_EV_CLICK, &CDlgPrint::SaveImages_Proc, this);
  RegisterCallBack("butn_Cancel", QEL_EV_CLICK, &CDlgPrint::Cancel_Proc, this);
  // Every event of the control reaches OnControl.
  RegisterCallBack("prtc_Print", kAllEvents, &CDlgPrint::Control_Proc, this);
  RegisterCallBack("butn_PagePrev", QEL_EV_CLICK, [](QelObject, int32_t, QELLPARAM, void* d) {
    if (auto* self = static_cast<CDlgPrint*>(d); self->m_pStrip) self->m_pStrip->Scroll(-1);
    return int32_t(0);
  }, this);
  RegisterCallBack("butn_PageNext", QEL_EV_CLICK, [](QelObject, int32_t, QELLPARAM, void* d) {
    if (auto* self = static_cast<CDlgPrint*>(d); self->m_pStrip) self->m_pStrip->Scroll(1);
    return int32_t(0);
  }, this);
  RegisterCallBack("butn_ZoomIn", QEL_EV_CLICK, [](QelObject, int32_t, QELLPARAM, void* d) {
    static_cast<CDlgPrint*>(d)->OnZoom(CPreviewZoom::kIn);
    return int32_t(0);
  }, this);
  RegisterCallBack("butn_ZoomOut", QEL_EV_CLICK, [](QelObject, int32_t, QELLPARAM, void* d) {
    static_cast<CDlgPrint*>(d)->OnZoom(CPreviewZoom::kOut);
    return int32_t(0);
  }, this);
  RegisterCallBack("butn_ZoomFit", QEL_EV_CLICK, [](QelObject, int32_t, QELLPARAM, void* d) {
    static_cast<CDlgPrint*>(d)->OnZoom(CPreviewZoom::kFit);
    return int32_t(0);
  }, this);
}

int32_t CDlgPrint::DidCreate() {
  int32_t r = Orvenna::CDlgBase::DidCreate();
  m_pControl = Find("prtc_Print");
  const auto command = [this](uint32_t c, intptr_t w, const void* l) { return Command(c, w, l); };
  // Widgets missing from the layout are skipped; the rest go to the progress helper along with the
  // command function.
  std::vector<qel::Element*> busy;
  for (const char* name : {"comb_Printer", "comb_Paper", "comb_Brand", "comb_Template", "butn_CopiesLess",
                           "butn_CopiesMore", "butn_PrinterSettings", "butn_Print", "butn_SaveImages",
                           "butn_PagePrev", "butn_PageNext", "butn_ZoomIn", "butn_ZoomOut", "butn_ZoomFit",
                           "albm_Pages"}) {
    if (qel::Element* e = Find(name)) busy.push_back(e);
  }
  // The progress helper is made even without a control, so Busy, Cancel and SetStatus still work.
  m_pProgress = std::make_unique<CPrintProgress>(Root(), command, std::move(busy));
  // Without the control, the strip and zoom stay null, and every handler checks them.
  if (!m_pControl) return r;

  // The job's name is the first photo's.
  if (!m_files.empty()) {
    const std::filesystem::path first(QelToUTF8(m_files.front()));
    // Only the file name is sent: a first photo at /pics/a.jpg names the job a.jpg.
    Command(2, 203, QelFromUTF8(first.filename().string()).c_str());
  }
  // The manager goes to the control before any file is added.
  Command(0, reinterpret_cast<intptr_t>(m_pManager), nullptr);
  m_pStrip = std::make_unique<CPageStrip>(Root(), command);
  // The zoom helper gets the x value from the manager's GetPixel, or 0 when that call fails.
  m_pZoom = std::make_unique<CPreviewZoom>(Root(), command, [this] {
    int32_t x = 0, y = 0;
    return m_pManager->GetPixel(&x, &y) ? x : 0;
  });
  m_last = PrintChoices::Load();
  const PrintChoices& last = m_last;
  Restore(last);
  // The pages are told once, after the last file.
  m_bQuiet = true;
  for (const std::u16string& file : m_files) {
    // Each into the first empty cell, pages added as needed.
    if (Command(17, reinterpret_cast<intptr_t>(file.c_str()), reinterpret_cast<const void*>(intptr_t(-1))) > 0)
      ++m_nAdded;
  }
  // Copies are restored only when above 1 and only when the control accepts them; otherwise
  // m_nCopies stays 1.
  if (last.copies > 1 && Command(34, last.copies)) m_nCopies = last.copies;
  // The strip followed each page as it was filled; the preview opens on the
  // first page, where printing starts.
  Command(7, 1, nullptr);
  // With quiet off, the copies, strip and zoom are refreshed once, here.
  m_bQuiet = false;
  ShowCopies();
  m_pStrip->Refresh();
  ShowZoom();
  ShowPrinterNote();
  ListenForPrinters();
  return r;
}

void CDlgPrint::OnZoom(CPreviewZoom::Step step, const POINT* anchor) {
  if (Busy() || !m_pZoom) return;
  m_pZoom->Go(step, anchor);
}

// Stays 0 without a control, because Command then returns without writing to `states`.
uint32_t CDlgPrint::States() {
  int32_t states = 0;
  Command(16, reinterpret_cast<intptr_t>(&states), nullptr);
  return uint32_t(states);
}

void CDlgPrint::ShowZoom() {
  if (m_pZoom) m_pZoom->Show();
}

void CDlgPrint::LaterShowZoom() {
  // Told in the middle of the control's work: looked at once it is done.
  if (m_bZoomPosted) return;
  // One posted message serves any number of notifications until kMsgShowZoom clears the flag. If
  // posting fails, the flag stays false and the next notification tries again.
  m_bZoomPosted = ::PostMessage(GetWindowRef(), kMsgShowZoom, 0, 0) != 0;
}

void CDlgPrint::OnCellAction(int32_t action) {
  // The state bits are fetched fresh here, so a key, or a menu item chosen after the cell changed,
  // is checked against the current bits.
  if (Busy() || !cellactions::Allowed(cellactions::Action(action), States())) return;
  // The selected cell's photo is left out (or put back).
  const void* arg = action == cellactions::kLeaveOut ? reinterpret_cast<const void*>(intptr_t(-1)) : nullptr;
  Command(3, action, arg);
  SetStatus(u"");
  if (m_pStrip) m_pStrip->Refresh();
  ShowZoom();
}

void CDlgPrint::CellMenu(uint32_t states, POINT at) {
  if (Busy()) return;
  using namespace cellactions;
  // Whether the selected cell's photo is left out already.
  int32_t current = 0, cell = -1, leftOut = 0;
  Command(6, 0, &current);
  Command(18, 206, &cell);
  // The page (one-based, sent zero-based) goes in the high 16 bits and the cell in the low 16:
  // page 2 and cell 5 give 0x00010005. Without a page or a selected cell, leftOut stays 0 and the
  // entry keeps its usual text.
  if (current > 0 && cell >= 0) Command(32, ((current - 1) << 16) | (cell & 0xFFFF), &leftOut);
  MacQelMenu menu;
  menu.CreateMenu(1);
  std::vector<int32_t> actions;  // by item, 0 for a separator
  for (const cellactions::Entry& e : Entries()) {
    // No separator goes before the first item, even when its entry asks for one.
    if (e.separatorBefore && !actions.empty()) {
      menu.CreateNewMenuItem(int(actions.size()), u"", MacQelMenu::kAttrSeparator, 0);
      actions.push_back(0);
    }
    const std::u16string text = e.action == kLeaveOut && leftOut ? PrintText(kPutBackTextId, "", kPutBackText)
                                                                 : PrintText(e.textId, "", e.text);
    menu.CreateNewMenuItem(int(actions.size()), MenuText(text, e).c_str(), 0, uint16_t(e.action));
    actions.push_back(e.action);
    // Entries that do not apply stay in the menu, disabled.
    if (!Allowed(e.action, states)) menu.Enable(int(actions.size()), 0);
  }
  int16_t id = 0;
  uint16_t item = 0;
  // The chosen item indexes `actions` from 1. Item 0, an index past the end, or a separator's 0
  // all mean nothing was chosen.
  if (!menu.PopupMenu(at, id, item) || item == 0 || item > actions.size() || !actions[item - 1]) return;
  OnCellAction(actions[item - 1]);
}

intptr_t CDlgPrint::ProcessMessage(uint32_t msg, QELWPARAM wp, QELLPARAM lp, bool& handled) {
  // Read once for both the key case and the wheel case.
  const bool control = (qel::input::Modifiers() & qel::PointerInput::kControl) != 0;
  switch (msg) {
    case QEL_WM_KEYDOWN: {
      // While busy, keys go straight on to the base class.
      if (Busy()) break;
      const uint32_t key = uint32_t(wp);
      // Control with plus, minus and 0 zooms the preview.
      if (control && (key == '+' || key == '=' || key == '-' || key == '0')) {
        // These are handled before ForKey, which maps nothing but C, X and V under Control.
        OnZoom(key == '0' ? CPreviewZoom::kFit : key == '-' ? CPreviewZoom::kOut : CPreviewZoom::kIn);
        handled = true;
        return 0;
      }
      if (const int32_t action = cellactions::ForKey(key, qel::input::Modifiers())) {
        OnCellAction(action);
        handled = true;
        return 0;
      }
      break;
    }
    case QEL_WM_MOUSEWHEEL:
      // Away from the user zooms in, the spot under the pointer kept still.
      if (control) {
        POINT at{0, 0};
        QelGetCursorPos(&at);
        SRect32 window{0, 0, 0, 0};
        GetWindowRect(&window);
        at.x -= window.left, at.y -= window.top;
        // The signed high word of wp is the wheel delta. The pointer's screen position is first
        // moved into window coordinates: a cursor at (500, 300) in a window at (100, 50) anchors
        // at (400, 250).
        OnZoom(int16_t(uint32_t(wp) >> 16) > 0 ? CPreviewZoom::kIn : CPreviewZoom::kOut, &at);
        handled = true;
        return 0;
      }
      break;
    case QEL_WM_RBUTTONUP:
      // The menu uses the states from the press but the pointer position at release. It is posted
      // so it opens after this message is done, and the release still goes on to the base class.
      if (m_bMenuPending) {
        m_bMenuPending = false;
        QelGetCursorPos(&m_menuAt);
        ::PostMessage(GetWindowRef(), kMsgCellMenu, QELWPARAM(m_nMenuStates), 0);
      }
      break;
    case kMsgCellMenu:
      // wp carries the state bits captured by the press or the menu key.
      CellMenu(uint32_t(wp), m_menuAt);
      handled = true;
      return 0;
    case kMsgShowZoom:
      // Cleared first so that a later notification can post again; there is no refresh while a job
      // runs.
      m_bZoomPosted = false;
      if (!Busy()) ShowZoom();
      handled = true;
      return 0;
    case kMsgPrintersFound:
      OnPrintersFound();
      handled = true;
      return 0;
    default:
      break;
  }
  return Orvenna::CDlgBase::ProcessMessage(msg, wp, lp, handled);
}

void CDlgPrint::DidClose() {
  StopListening();
  // Choices are saved only when the control existed and took at least one file.
  if (m_pControl && m_nAdded > 0) ChoicesToKeep().Save();
  m_pStrip.reset();
  Orvenna::CDlgBase::DidClose();
}

// While a job runs, the close is refused and the job cancelled, so closing takes a second request.
int32_t CDlgPrint::AskForClose() {
  if (Busy()) {
    m_pProgress->Cancel();
    return 0;
  }
  return 1;
}

void CDlgPrint::OnQelCancel() { OnCancel(); }

void CDlgPrint::SetStatus(const std::u16string& text) {
  if (m_pProgress) m_pProgress->SetStatus(text);
}

// Same rule as AskForClose: a running job is cancelled and the dialog stays open; otherwise the
// dialog ends with kResultCancel.
void CDlgPrint::OnCancel() {
  if (Busy()) {
    m_pProgress->Cancel();
    return;
  }
  EndModal(kResultCancel);
}

int32_t CDlgPrint::OnControl(int32_t code, QELLPARAM value) {
  // The progress helper sees each notification first, and when it takes one, nothing below runs.
  if (m_pProgress && m_pProgress->OnNotify(code, intptr_t(value))) return 0;
  switch (code) {
    case kPagesChanged:
      // The refresh is skipped during quiet adds or a job; DidCreate refreshes once the adds are
      // done.
      if (m_pStrip && !m_bQuiet && !Busy()) {
        m_pStrip->Refresh();
        LaterShowZoom();
        SetStatus(u"");  // what it said was about other pages
      }
      break;
    case kActionStates:
      if (!m_bQuiet && !Busy()) LaterShowZoom();
      break;
    case kRightPress:
      // A press during a job arms no menu, but the states are stored either way.
      m_bMenuPending = !Busy();
      m_nMenuStates = uint32_t(value);
      break;
    case kMenuKey:
      // Opened once the key is handled, where the cell is.
      if (const auto* info = reinterpret_cast<const CellMenuInfo*>(value); info && !Busy()) {
        m_menuAt = info->at;
        ::PostMessage(GetWindowRef(), kMsgCellMenu, QELWPARAM(info->states), 0);
      }
      break;
    case kStripButtons:
      if (m_pStrip) m_pStrip->OnButtons(uint32_t(value));
      break;
    default:
      break;
  }
  return 0;
}

// Each trampoline casts `data`, the `this` registered in RegisterCallBacks, back to the dialog.
int32_t CDlgPrint::Printer_Proc(QelObject, int32_t, QELLPARAM, void* data) {
  static_cast<CDlgPrint*>(data)->OnPrinter();
  return 0;
}
int32_t CDlgPrint::Paper_Proc(QelObject, int32_t, QELLPARAM, void* data) {
  static_cast<CDlgPrint*>(data)->OnPaper();
  return 0;
}
int32_t CDlgPrint::Brand_Proc(QelObject, int32_t, QELLPARAM, void* data) {
  static_cast<CDlgPrint*>(data)->OnBrand();
  return 0;
}
int32_t CDlgPrint::Template_Proc(QelObject, int32_t, QELLPARAM, void* data) {
  static_cast<CDlgPrint*>(data)->OnTemplate();
  return 0;
}
int32_t CDlgPrint::CopiesLess_Proc(QelObject, int32_t, QELLPARAM, void* data) {
  static_cast<CDlgPrint*>(data)->OnCopies(-1);
  return 0;
}
int32_t CDlgPrint::CopiesMore_Proc(QelObject, int32_t, QELLPARAM, void* data) {
  static_cast<CDlgPrint*>(data)->OnCopies(1);
  return 0;
}
int32_t CDlgPrint::Settings_Proc(QelObject, int32_t, QELLPARAM, void* data) {
  static_cast<CDlgPrint*>(data)->OnPrinterSettings();
  return 0;
}
int32_t CDlgPrint::Print_Proc(QelObject, int32_t, QELLPARAM, void* data) {
  static_cast<CDlgPrint*>(data)->OnPrint();
  return 0;
}
int32_t CDlgPrint::SaveImages_Proc(QelObject, int32_t, QELLPARAM, void* data) {
  static_cast<CDlgPrint*>(data)->OnSaveImages();
  return 0;
}
int32_t CDlgPrint::Cancel_Proc(QelObject, int32_t, QELLPARAM, void* data) {
  static_cast<CDlgPrint*>(data)->OnCancel();
  return 0;
}
// OnControl's result, which is 0, goes back to the toolkit.
int32_t CDlgPrint::Control_Proc(QelObject, int32_t event, QELLPARAM param, void* data) {
  return static_cast<CDlgPrint*>(data)->OnControl(event, param);
}
