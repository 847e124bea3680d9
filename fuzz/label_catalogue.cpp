// Label files of many definitions as the print manager reads them: the
// input is one paper definition's text (and a count), written out that
// many times into Generic.xml beside a second file of its own; then the
// catalogue is loaded for a paper, the generic templates derived, and
// templates chosen. The catalogue stays within its bounds whatever it read.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "CPrintManager.h"
#include "FuzzSupport.h"
#include "LabelSpec.h"
#include "qel/QelWideText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const int64_t copies = in.Range(1, 3000);
  const int32_t paper = int32_t(in.Range(0, 7));
  const bool landscape = in.Flag();
  const std::string_view definition = in.Rest();
  if (definition.size() > 4096) return 0;  // the copies make the size; one large text tells nothing more

  std::string file = "<L Unit=\"inch\">";
  for (int64_t i = 0; i < copies; ++i) file.append(definition);
  file += "</L>";
  const std::string folder = fuzz::PrivateFolder() + "/labels";
  ::mkdir(folder.c_str(), 0700);
  fuzz::WriteFile("labels/Generic.xml", reinterpret_cast<const uint8_t*>(file.data()), file.size());
  const std::string other = "<L>" + std::string(definition) + "</L>";
  fuzz::WriteFile("labels/Sheets.xml", reinterpret_cast<const uint8_t*>(other.data()), other.size());

  auto mgr = std::make_unique<CZylPrintManager>(nullptr);
  WCHAR name[kZylTextUnits];
  if (mgr->GetSupportPaperName(paper, name)) mgr->SelectPaperName(name);
  mgr->SetPortrait(landscape ? 0 : 1);
  if (!mgr->LoadLabelSpec(QelFromUTF8(folder).c_str())) fuzz::Fail("a readable folder was refused");

  const CLabelSpec* spec = mgr->LabelSpec();
  size_t cells = 0;
  for (const auto& brand : spec->Brands())
    for (const auto& t : brand->templates) cells += t->cells.size();
  if (cells > kMaxCatalogueCells) fuzz::Fail("the brands hold more cells than the catalogue's bound");
  cells = 0;
  for (const auto& brand : spec->Generics())
    for (const auto& t : brand->templates)
      if (t->name != spec->GetFitAreaGenericName()) cells += t->cells.size();
  if (cells > kMaxCatalogueCells) fuzz::Fail("the generic templates hold more cells than the catalogue's bound");

  // A few choices in each brand, generic ones first: each is built at once.
  WCHAR brand[kZylTextUnits];
  for (int32_t b = 0; b < mgr->GetBrandCount(); ++b) {
    if (!mgr->GetBrandName(b, brand)) fuzz::Fail("a counted brand has no name");
    const int32_t n = mgr->GetTemplateCountByBrandName(brand);
    for (int32_t t = 0; t < n && t < 3; ++t) {
      if (!mgr->GetTemplateNameByBrandName(brand, t, name)) fuzz::Fail("a counted template has no name");
      mgr->SelectTemplateByName(brand, name);
    }
  }
  return 0;
}
