#include "DlgPrint.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "CPrintManager.h"
#include "CellActions.h"
#include "DlgWarning.h"
#include "MacQelMenu.h"
#include "PrintChoices.h"
#include "PrintTexts.h"
#include "os/UserFolders.h"
#include "print/PrintSystem.h"
#include "qel/QelFileChooser.h"
#include "qel/QelInput.h"
#include "qel/QelMessage.h"
#include "qel/QelWideText.h"

namespace {

// The control's notifications.
constexpr int32_t kActionStates = 2113, kPagesChanged = 2114, kRightPress = 2116, kStripButtons = 2117;
// Posted to ourselves: the cell menu opens once the right button is up.
constexpr uint32_t kMsgCellMenu = 0x8000 + 45;
// Posted to ourselves: the zoom shown again once the control is done.
constexpr uint32_t kMsgShowZoom = 0x8000 + 46;
// Papers that differ by less than this (inches) are the same paper.
constexpr double kSamePaper = 0.02;
constexpr int32_t kMaxCopies = 100;
constexpr int32_t kPictureResolution = 300;
constexpr int32_t kPictureQuality = 90;

std::u16string Wide(const WCHAR* buffer) { return buffer ? std::u16string(buffer) : std::u16string(); }

std::u16string Shown(qel::Element* combo) {
  return combo && combo->Selection() >= 0 ? combo->Items()[size_t(combo->Selection())].text : std::u16string();
}

int32_t IndexOf(qel::Element* combo, const std::u16string& text) {
  if (!combo || text.empty()) return -1;
  for (size_t i = 0; i < combo->Items().size(); ++i)
    if (combo->Items()[i].text == text) return int32_t(i);
  return -1;
}

}  // namespace

CDlgPrint::CDlgPrint(CZylPrintManager* manager, std::u16string labels, std::vector<std::u16string> files)
    : Orvenna::CDlgBase(1), m_pManager(manager), m_labels(std::move(labels)), m_files(std::move(files)) {}

CDlgPrint::~CDlgPrint() = default;

qel::Element* CDlgPrint::Find(const char* name) { return Root() ? Root()->FindByName(name, true) : nullptr; }

intptr_t CDlgPrint::Command(uint32_t command, intptr_t w, const void* l) {
  if (!m_pControl) return 0;
  return Qel0Inter(m_pControl->Handle(), 53, int32_t(command), w, reinterpret_cast<QELLPARAM>(l));
}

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
  std::vector<qel::Element*> busy;
  for (const char* name : {"comb_Printer", "comb_Paper", "comb_Brand", "comb_Template", "butn_CopiesLess",
                           "butn_CopiesMore", "butn_PrinterSettings", "butn_Print", "butn_SaveImages",
                           "butn_PagePrev", "butn_PageNext", "butn_ZoomIn", "butn_ZoomOut", "butn_ZoomFit",
                           "albm_Pages"}) {
    if (qel::Element* e = Find(name)) busy.push_back(e);
  }
  m_pProgress = std::make_unique<CPrintProgress>(Root(), command, std::move(busy));
  if (!m_pControl) return r;

  // The job's name is the first photo's.
  if (!m_files.empty()) {
    const std::filesystem::path first(QelToUTF8(m_files.front()));
    Command(2, 203, QelFromUTF8(first.filename().string()).c_str());
  }
  Command(0, reinterpret_cast<intptr_t>(m_pManager), nullptr);
  m_pStrip = std::make_unique<CPageStrip>(Root(), command);
  m_pZoom = std::make_unique<CPreviewZoom>(Root(), command, [this] {
    int32_t x = 0, y = 0;
    return m_pManager->GetPixel(&x, &y) ? x : 0;
  });
  const PrintChoices last = PrintChoices::Load();
  Restore(last);
  // The pages are told once, after the last file.
  m_bQuiet = true;
  for (const std::u16string& file : m_files) {
    // Each into the first empty cell, pages added as needed.
    if (Command(17, reinterpret_cast<intptr_t>(file.c_str()), reinterpret_cast<const void*>(intptr_t(-1))) > 0)
      ++m_nAdded;
  }
  if (last.copies > 1 && Command(34, last.copies)) m_nCopies = last.copies;
  m_bQuiet = false;
  ShowCopies();
  m_pStrip->Refresh();
  ShowZoom();
  if (qel::Element* none = Find("view_NoPrinter")) none->Show(OnlyFileDestination());
  return r;
}

void CDlgPrint::Restore(const PrintChoices& last) {
  // A printer that has gone leaves the default in place.
  WCHAR name[kZylTextUnits] = {};
  for (int32_t i = 0; i < m_pManager->GetPrinterCount() && !last.printer.empty(); ++i) {
    if (m_pManager->GetPrinterNameByIndex(i, name) && Wide(name) == last.printer) {
      m_pManager->SelectPrinter(i);
      break;
    }
  }
  const bool paperKept = !last.paper.empty() && m_pManager->SelectPaperName(last.paper.c_str());
  // Generic layouts are made for the paper now chosen.
  m_pManager->LoadLabelSpec(m_labels.c_str());
  Command(29);
  m_bFilling = true;
  FillPrinters();
  FillPapers();
  FillBrands(last.brand);
  FillTemplates(last.layout);
  m_bFilling = false;
  // The paper of the last time stays even under a layout made for another.
  ApplyTemplate(!paperKept);
}

PrintChoices CDlgPrint::Choices() {
  PrintChoices c;
  c.printer = Shown(Find("comb_Printer"));
  c.paper = Shown(Find("comb_Paper"));
  c.brand = Shown(Find("comb_Brand"));
  c.layout = Shown(Find("comb_Template"));
  c.copies = m_nCopies;
  return c;
}

void CDlgPrint::OnZoom(CPreviewZoom::Step step) {
  if (Busy() || !m_pZoom) return;
  m_pZoom->Go(step);
}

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
  m_bZoomPosted = ::PostMessage(GetWindowRef(), kMsgShowZoom, 0, 0) != 0;
}

void CDlgPrint::OnCellAction(int32_t action) {
  if (Busy() || !cellactions::Allowed(cellactions::Action(action), States())) return;
  // The selected cell's photo is left out (or put back).
  const void* arg = action == cellactions::kLeaveOut ? reinterpret_cast<const void*>(intptr_t(-1)) : nullptr;
  Command(3, action, arg);
  SetStatus(u"");
  if (m_pStrip) m_pStrip->Refresh();
  ShowZoom();
}

void CDlgPrint::CellMenu(uint32_t states) {
  if (Busy()) return;
  using namespace cellactions;
  // Whether the selected cell's photo is left out already.
  int32_t current = 0, cell = -1, leftOut = 0;
  Command(6, 0, &current);
  Command(18, 206, &cell);
  if (current > 0 && cell >= 0) Command(32, ((current - 1) << 16) | (cell & 0xFFFF), &leftOut);
  MacQelMenu menu;
  menu.CreateMenu(1);
  std::vector<int32_t> actions;  // by item, 0 for a separator
  for (const cellactions::Entry& e : Entries()) {
    if (e.separatorBefore && !actions.empty()) {
      menu.CreateNewMenuItem(int(actions.size()), u"", MacQelMenu::kAttrSeparator, 0);
      actions.push_back(0);
    }
    const std::u16string text = e.action == kLeaveOut && leftOut ? PrintText(kPutBackTextId, "", kPutBackText)
                                                                 : PrintText(e.textId, "", e.text);
    menu.CreateNewMenuItem(int(actions.size()), text.c_str(), 0, uint16_t(e.action));
    actions.push_back(e.action);
    if (!Allowed(e.action, states)) menu.Enable(int(actions.size()), 0);
  }
  POINT at{0, 0};
  QelGetCursorPos(&at);
  int16_t id = 0;
  uint16_t item = 0;
  if (!menu.PopupMenu(at, id, item) || item == 0 || item > actions.size() || !actions[item - 1]) return;
  OnCellAction(actions[item - 1]);
}

intptr_t CDlgPrint::ProcessMessage(uint32_t msg, QELWPARAM wp, QELLPARAM lp, bool& handled) {
  const bool control = (qel::input::Modifiers() & qel::PointerInput::kControl) != 0;
  switch (msg) {
    case QEL_WM_KEYDOWN: {
      if (Busy()) break;
      const uint32_t key = uint32_t(wp);
      // Control with plus, minus and 0 zooms the preview.
      if (control && (key == '+' || key == '=' || key == '-' || key == '0')) {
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
      // Away from the user zooms in.
      if (control) {
        OnZoom(int16_t(uint32_t(wp) >> 16) > 0 ? CPreviewZoom::kIn : CPreviewZoom::kOut);
        handled = true;
        return 0;
      }
      break;
    case QEL_WM_RBUTTONUP:
      if (m_bMenuPending) {
        m_bMenuPending = false;
        ::PostMessage(GetWindowRef(), kMsgCellMenu, QELWPARAM(m_nMenuStates), 0);
      }
      break;
    case kMsgCellMenu:
      CellMenu(uint32_t(wp));
      handled = true;
      return 0;
    case kMsgShowZoom:
      m_bZoomPosted = false;
      if (!Busy()) ShowZoom();
      handled = true;
      return 0;
    default:
      break;
  }
  return Orvenna::CDlgBase::ProcessMessage(msg, wp, lp, handled);
}

void CDlgPrint::DidClose() {
  if (m_pControl && m_nAdded > 0) Choices().Save();
  m_pStrip.reset();
  Orvenna::CDlgBase::DidClose();
}

int32_t CDlgPrint::AskForClose() {
  if (Busy()) {
    m_pProgress->Cancel();
    return 0;
  }
  return 1;
}

void CDlgPrint::OnQelCancel() { OnCancel(); }

bool CDlgPrint::OnlyFileDestination() const {
  WCHAR name[kZylTextUnits] = {};
  for (int32_t i = 0; i < m_pManager->GetPrinterCount(); ++i) {
    if (m_pManager->GetPrinterNameByIndex(i, name) && QelToUTF8(name) != print::kPrintToFileName) return false;
  }
  return true;
}

void CDlgPrint::FillPrinters() {
  qel::Element* combo = Find("comb_Printer");
  if (!combo) return;
  combo->Items().clear();
  WCHAR name[kZylTextUnits] = {};
  for (int32_t i = 0; i < m_pManager->GetPrinterCount(); ++i)
    combo->AddItem(m_pManager->GetPrinterNameByIndex(i, name) ? Wide(name) : u"");
  combo->SetSelection(m_pManager->GetCurrentPrinterIndex());
}

void CDlgPrint::FillPapers() {
  qel::Element* combo = Find("comb_Paper");
  if (!combo) return;
  combo->Items().clear();
  WCHAR name[kZylTextUnits] = {}, current[kZylTextUnits] = {};
  m_pManager->GetCurrentPaperName(current);
  int32_t selected = -1;
  for (int32_t i = 0; i < m_pManager->GetSupportPaperCount(); ++i) {
    if (!m_pManager->GetSupportPaperName(i, name)) name[0] = 0;
    combo->AddItem(Wide(name));
    if (Wide(name) == Wide(current)) selected = i;
  }
  combo->SetSelection(selected);
}

void CDlgPrint::FillBrands(const std::u16string& keep) {
  qel::Element* combo = Find("comb_Brand");
  if (!combo) return;
  combo->Items().clear();
  WCHAR name[kZylTextUnits] = {};
  for (int32_t i = 0; i < m_pManager->GetBrandCount(); ++i)
    combo->AddItem(m_pManager->GetBrandName(i, name) ? Wide(name) : u"");
  const int32_t kept = IndexOf(combo, keep);
  combo->SetSelection(kept >= 0 ? kept : combo->Items().empty() ? -1 : 0);
}

void CDlgPrint::FillTemplates(const std::u16string& keep) {
  qel::Element* brands = Find("comb_Brand");
  qel::Element* combo = Find("comb_Template");
  if (!brands || !combo) return;
  // Generic layouts are named after the paper they are fitted to: when the
  // name went, the same place in the list is the same layout.
  const int32_t before = combo->Selection();
  combo->Items().clear();
  if (brands->Selection() < 0) return;
  const std::u16string brand = Shown(brands);
  WCHAR name[kZylTextUnits] = {};
  const int32_t count = m_pManager->GetTemplateCountByBrandName(brand.c_str());
  int32_t selected = before >= 0 && before < count && !keep.empty() ? before : 0;
  for (int32_t i = 0; i < count; ++i) {
    if (!m_pManager->GetTemplateNameByBrandName(brand.c_str(), i, name)) name[0] = 0;
    combo->AddItem(Wide(name));
    if (!keep.empty() && Wide(name) == keep) selected = i;
  }
  combo->SetSelection(combo->Items().empty() ? -1 : selected);
}

void CDlgPrint::ApplyTemplate(bool bringPaper) {
  qel::Element* brands = Find("comb_Brand");
  qel::Element* names = Find("comb_Template");
  if (!brands || !names || brands->Selection() < 0 || names->Selection() < 0) return;
  const std::u16string brand = Shown(brands);
  const std::u16string name = Shown(names);
  if (!m_pManager->SelectTemplateByName(brand.c_str(), name.c_str())) return;
  // A layout made for one paper (a photo paper, a label sheet) brings its
  // paper along when the printer has it; generic layouts fit any paper.
  if (bringPaper && !m_pManager->IsGenericBrand(brand.c_str())) {
    CTemplate* t = m_pManager->GetTemplateByName(brand.c_str(), name.c_str(), 0, nullptr);
    int32_t px = 0, py = 0;
    if (t && m_pManager->GetPixel(&px, &py) && px > 0 && py > 0) {
      int32_t tw = 0, th = 0;
      t->GetTemplatePaperSize(&tw, &th);
      const double w = double(tw) / px, h = double(th) / py;
      WCHAR paperName[kZylTextUnits] = {};
      for (int32_t i = 0; i < m_pManager->GetSupportPaperCount(); ++i) {
        double pw = 0, ph = 0;
        if (!m_pManager->GetPaperSizeByIndex(i, pw, ph)) continue;
        const bool same = std::fabs(pw - w) < kSamePaper && std::fabs(ph - h) < kSamePaper;
        const bool turned = std::fabs(pw - h) < kSamePaper && std::fabs(ph - w) < kSamePaper;
        if ((same || turned) && m_pManager->GetSupportPaperName(i, paperName)) {
          m_pManager->SelectPaperName(paperName);
          break;
        }
      }
    }
    delete t;
    m_bFilling = true;
    FillPapers();
    m_bFilling = false;
    Command(29);
  }
  m_bQuiet = true;
  Command(11);
  m_bQuiet = false;
  if (m_pStrip) m_pStrip->Refresh();
  SetStatus(u"");
  ShowZoom();
}

void CDlgPrint::PaperChanged() {
  Command(29);
  m_pManager->ReloadGenericTemplate(nullptr);
  qel::Element* names = Find("comb_Template");
  const std::u16string keep = names && names->Selection() >= 0 ? Shown(names) : std::u16string(u" ");
  m_bFilling = true;
  FillTemplates(keep);
  m_bFilling = false;
  ApplyTemplate(false);
}

void CDlgPrint::ShowCopies() {
  if (qel::Element* view = Find("view_Copies")) view->SetText(qel_format(u"%d", m_nCopies));
  if (qel::Element* less = Find("butn_CopiesLess")) less->Enable(m_nCopies > 1);
  if (qel::Element* more = Find("butn_CopiesMore")) more->Enable(m_nCopies < kMaxCopies);
}

void CDlgPrint::SetStatus(const std::u16string& text) {
  if (m_pProgress) m_pProgress->SetStatus(text);
}

void CDlgPrint::Done() {
  m_outcome = kPrinted;
  if (qel::Element* cancel = Find("butn_Cancel")) cancel->SetText(PrintText(kTextClose, "", u"Close"));
}

void CDlgPrint::OnPrinter() {
  qel::Element* combo = Find("comb_Printer");
  if (m_bFilling || !combo || combo->Selection() < 0) return;
  if (combo->Selection() == m_pManager->GetCurrentPrinterIndex()) return;
  m_pManager->SelectPrinter(combo->Selection());
  m_bFilling = true;
  FillPapers();
  m_bFilling = false;
  PaperChanged();
}

void CDlgPrint::OnPaper() {
  qel::Element* combo = Find("comb_Paper");
  if (m_bFilling || !combo || combo->Selection() < 0) return;
  if (!m_pManager->SelectPaperName(Shown(combo).c_str())) return;
  PaperChanged();
}

void CDlgPrint::OnBrand() {
  if (m_bFilling) return;
  m_bFilling = true;
  FillTemplates(u"");
  m_bFilling = false;
  ApplyTemplate(true);
}

void CDlgPrint::OnTemplate() {
  if (!m_bFilling) ApplyTemplate(true);
}

void CDlgPrint::OnCopies(int32_t step) {
  const int32_t copies = std::clamp(m_nCopies + step, 1, kMaxCopies);
  if (copies == m_nCopies) return;
  m_bQuiet = true;
  const bool done = Command(34, copies) != 0;
  m_bQuiet = false;
  if (!done) return;
  m_nCopies = copies;
  ShowCopies();
  if (m_pStrip) m_pStrip->Refresh();
  ShowZoom();
  SetStatus(u"");
}

void CDlgPrint::OnPrinterSettings() {
  // The paper's size and orientation for this printer: GTK's page set-up,
  // which neither prints nor asks for copies (those are this dialog's).
  if (!m_pManager->PageSetup(GetWindowRef())) return;
  m_bFilling = true;
  FillPapers();
  m_bFilling = false;
  PaperChanged();
}

bool CDlgPrint::EnsureOutputFile() {
  WCHAR current[kZylTextUnits] = {};
  m_pManager->GetCurrentPrinterName(current);
  if (QelToUTF8(current) != print::kPrintToFileName) return true;
  qel::FileChooserRequest ask;
  ask.action = qel::FileChooserRequest::kSave;
  ask.parent = this;
  ask.folder = plat::DocumentsFolder();
  ask.name = u"Photos.pdf";
  ask.filters.push_back({u"PDF (*.pdf)", {".pdf"}});
  qel::FileChooserResult answer = qel::RunFileChooser(ask);
  if (!answer.chosen || answer.paths.empty()) return false;
  std::string path = answer.paths.front();
  if (!qel::NameHasExtension(path, {".pdf"})) path += ".pdf";
  m_pManager->SetOutputFile(path);
  return true;
}

void CDlgPrint::OnPrint() {
  if (Busy() || !EnsureOutputFile()) return;
  uint32_t first = 1, last = 0;
  if (m_pManager->GetPrintFromAndTo(first, last) != 0) first = 1, last = 0;
  tagDOPRINTINFO request{};
  request.kind = PRTC_PRINT_PAGES;
  request.firstPage = int32_t(first);
  request.lastPage = int32_t(last);  // past the end (or 0): to the last page
  const CPrintProgress::Outcome outcome = m_pProgress->Run(request);
  if (outcome == CPrintProgress::kCancelled || outcome == CPrintProgress::kNotRun) {
    SetStatus(u"");
    return;
  }
  // The pages were drawn; the job may still have failed on its way out.
  if (outcome == CPrintProgress::kFailed || !m_pManager->LastJobError().empty()) {
    std::string why = m_pManager->LastJobError().empty() ? "the job was not accepted" : m_pManager->LastJobError();
    while (!why.empty() && (why.back() == '.' || why.back() == ' ')) why.pop_back();  // the text ends it
    SetStatus(qel_format(PrintText(kTextPrintFailed, "s", u"The pages could not be printed: %s.").c_str(),
                         QelFromUTF8(why).c_str()));
    return;
  }
  WCHAR printer[kZylTextUnits] = {};
  m_pManager->GetCurrentPrinterName(printer);
  SetStatus(QelToUTF8(printer) == print::kPrintToFileName
                ? PrintText(kTextPdfSaved, "", u"The PDF file is saved.")
                : qel_format(PrintText(kTextSentTo, "s", u"Sent to %s").c_str(), printer));
  Done();
  // Cells left out, one message naming each file once.
  std::u16string names;
  std::vector<std::u16string> seen;
  for (const std::u16string& file : m_pProgress->Skipped()) {
    if (std::find(seen.begin(), seen.end(), file) != seen.end()) continue;
    seen.push_back(file);
    if (!names.empty()) names += u", ";
    names += QelFromUTF8(std::filesystem::path(QelToUTF8(file)).filename().string());
  }
  if (!names.empty()) {
    vMessageBox(GetWindowRef(),
                qel_format(PrintText(kTextCellFailed, "s", u"These photos could not be printed and were left out: %s").c_str(),
                           names.c_str()).c_str(),
                nullptr, kWarnOK);
  }
}

void CDlgPrint::OnSaveImages() {
  if (Busy()) return;
  qel::FileChooserRequest ask;
  ask.action = qel::FileChooserRequest::kSave;
  ask.parent = this;
  ask.title = PrintText(kTextSaveTitle, "", u"Save Pages as Pictures");
  ask.folder = plat::PicturesFolder();
  ask.name = u"Page.jpg";
  ask.filters.push_back({u"JPEG (*.jpg)", {".jpg", ".jpeg"}});
  ask.filters.push_back({u"PNG (*.png)", {".png"}});
  qel::FileChooserResult answer = qel::RunFileChooser(ask);
  if (!answer.chosen || answer.paths.empty()) return;
  std::string path = answer.paths.front();
  const bool png = answer.filter == 1 || qel::NameHasExtension(path, {".png"});
  if (!qel::NameHasExtension(path, {".jpg", ".jpeg", ".png"})) path += png ? ".png" : ".jpg";
  const std::u16string file = QelFromUTF8(path);
  const std::u16string type = qel::NameHasExtension(path, {".png"}) ? u"png" : u"jpg";
  tagDOPRINTINFO request{};
  request.kind = PRTC_PRINT_STILL;
  request.filePath = file.c_str();
  request.fileType = type.c_str();
  request.resolution = kPictureResolution;
  request.quality = kPictureQuality;
  CPrintProgress::Outcome outcome = m_pProgress->Run(request);
  // A file of that name is never replaced unasked.
  if (!m_pProgress->Existing().empty()) {
    const std::u16string name = QelFromUTF8(std::filesystem::path(QelToUTF8(m_pProgress->Existing())).filename().string());
    const std::u16string question =
        qel_format(PrintText(kTextReplace, "s", u"\"%s\" already exists. Replace it?").c_str(), name.c_str());
    if (vMessageBox(GetWindowRef(), question.c_str(), nullptr, kWarnYesNo) != 0) {
      SetStatus(u"");
      return;
    }
    request.flags = PRTC_STILL_REPLACE;
    outcome = m_pProgress->Run(request);
  }
  if (outcome == CPrintProgress::kDone) {
    SetStatus(PrintText(kTextSaved, "", u"The pictures are saved."));
    Done();
  } else if (!m_pProgress->Unwritten().empty()) {
    SetStatus(qel_format(PrintText(kTextNotWritten, "s", u"\"%s\" could not be written.").c_str(),
                         m_pProgress->Unwritten().c_str()));
  } else {
    SetStatus(u"");
  }
}

void CDlgPrint::OnCancel() {
  if (Busy()) {
    m_pProgress->Cancel();
    return;
  }
  EndModal(kResultCancel);
}

int32_t CDlgPrint::OnControl(int32_t code, QELLPARAM value) {
  if (m_pProgress && m_pProgress->OnNotify(code, intptr_t(value))) return 0;
  switch (code) {
    case kPagesChanged:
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
      m_bMenuPending = !Busy();
      m_nMenuStates = uint32_t(value);
      break;
    case kStripButtons:
      if (m_pStrip) m_pStrip->OnButtons(uint32_t(value));
      break;
    default:
      break;
  }
  return 0;
}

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
int32_t CDlgPrint::Control_Proc(QelObject, int32_t event, QELLPARAM param, void* data) {
  return static_cast<CDlgPrint*>(data)->OnControl(event, param);
}
