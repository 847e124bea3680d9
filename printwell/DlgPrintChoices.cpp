// The print dialog's lists and copies: printers, papers, brands and layouts
// filled from the print manager, a choice made the manager's and laid out by
// the control, and the choices of the last time chosen again.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "CPrintManager.h"
#include "DlgPrint.h"
#include "DlgWarning.h"
#include "PrintChoices.h"
#include "PrintTexts.h"
#include "qel/QelWideText.h"

namespace {

// Papers that differ by less than this (inches) are the same paper.
constexpr double kSamePaper = 0.02;
constexpr int32_t kMaxCopies = 100;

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

void CDlgPrint::Restore(const PrintChoices& last) {
  // A printer that has gone (or is not found yet) leaves the default in place.
  if (const int32_t printer = PrinterIndex(last.printer); printer >= 0) m_pManager->SelectPrinter(printer);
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

void CDlgPrint::OnPrinter() {
  qel::Element* combo = Find("comb_Printer");
  if (m_bFilling || !combo || combo->Selection() < 0) return;
  if (combo->Selection() == m_pManager->GetCurrentPrinterIndex()) return;
  m_bUserChose = true;
  m_pManager->SelectPrinter(combo->Selection());
  m_bFilling = true;
  FillPapers();
  m_bFilling = false;
  PaperChanged();
}

void CDlgPrint::OnPaper() {
  qel::Element* combo = Find("comb_Paper");
  if (m_bFilling || !combo || combo->Selection() < 0) return;
  m_bUserChose = true;
  if (!m_pManager->SelectPaperName(Shown(combo).c_str())) return;
  PaperChanged();
}

void CDlgPrint::OnBrand() {
  if (m_bFilling) return;
  m_bUserChose = true;
  m_bFilling = true;
  FillTemplates(u"");
  m_bFilling = false;
  ApplyTemplate(true);
}

void CDlgPrint::OnTemplate() {
  if (m_bFilling) return;
  m_bUserChose = true;
  ApplyTemplate(true);
}

void CDlgPrint::OnCopies(int32_t step) {
  const int32_t copies = std::clamp(m_nCopies + step, 1, kMaxCopies);
  if (copies == m_nCopies) return;
  // Copies the user changed are taken away only when the user agrees.
  std::vector<std::u16string> lost;
  Away asking(this);
  if (copies < m_nCopies && Command(34, copies, &lost) && !lost.empty() && !AgreeToLose(lost)) return;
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

bool CDlgPrint::AgreeToLose(const std::vector<std::u16string>& files) {
  const std::u16string names = QuotedNames(files);
  const std::u16string text = qel_format(
      PrintText(kTextFewerCopies, "s",
                u"Fewer copies take away copies of %s that you turned, flipped, zoomed, moved or left out, and "
                u"those changes with them.").c_str(),
      names.c_str());
  const WarningButtons words{PrintText(kWordFewerCopies, "", u"Take Them Away"), {}, true};
  return vMessageBox(GetWindowRef(), text.c_str(), nullptr, kWarnYesNo, words) == 0;
}

void CDlgPrint::OnPrinterSettings() {
  // The paper's size and orientation for this printer: GTK's page set-up,
  // which neither prints nor asks for copies (those are this dialog's).
  Away settings(this);
  if (!m_pManager->PageSetup(GetWindowRef())) return;
  m_bUserChose = true;
  m_bFilling = true;
  FillPapers();
  m_bFilling = false;
  PaperChanged();
}
