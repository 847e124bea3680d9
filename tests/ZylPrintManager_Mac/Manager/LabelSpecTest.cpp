// The label catalogue: lengths by unit, layouts read by table, brands and
// their order, and files that are not quite right.
#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <string>

#include "CPrintManager.h"
#include "LabelSpec.h"
#include "PrintFixture.h"

namespace {

using printtest::W;

// Lengths come back in 1/600 inch. 2.54 cm and 25.4 mm are one inch, so 600. 0.9999 inch gives
// 599.94, cut to 599, so the result is truncated, not rounded. A percentage is a share of the
// reference value: 0.5 of 5100 is 2550, and of 0 it is 0. An unknown unit, like "furlong", or a
// unit with another case, like "Inch", keeps the number as it is, truncated: 7.9 gives 7. A
// leading space is accepted. Text that is not a number gives 0. A huge value stops at 1073741824.
// A negative value stays negative.
TEST(LabelSpec, LengthsByUnit) {
  // ref is used only by the percentage unit; every other unit ignores it in these cases.
  struct Case { const char16_t* text; const char16_t* unit; int32_t ref, want; } cases[] = {
      {u"2.54", u"cm", 0, 600},     {u"1", u"inch", 0, 600},    {u"0.9999", u"inch", 0, 599},
      {u"25.4", u"mm", 0, 600},     {u"0.5", u"percentage", 5100, 2550}, {u"0.5", u"percentage", 0, 0},
      {u"7.9", u"furlong", 0, 7},   {u" 1.5", u"inch", 0, 900}, {u"abc", u"inch", 0, 0},
      {u"1e300", u"inch", 0, 1073741824}, {u"-0.5", u"inch", 0, -300}, {u"1", u"Inch", 0, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(CLabelSpec::GetValue(c.text, c.unit, c.ref), c.want);
  // Read the same whatever the locale's decimal separator.
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") || std::setlocale(LC_ALL, "fr_FR.UTF-8")) {
    // The text still uses a dot, so under a comma locale this passes only if the reader does not
    // parse through the locale.
    EXPECT_EQ(CLabelSpec::GetValue(u"2.54", u"cm", 0), 600);
    // Puts the locale back so later tests read numbers as before. When neither locale is
    // installed, setlocale returns null and the whole check is skipped.
    std::setlocale(LC_ALL, "C");
  }
}

// Writes label files into a folder and loads them through the manager.
class Catalogue : public ::testing::Test {
 protected:
  // Each test gets new printers, an empty temporary folder and a new manager, so no catalogue is
  // left over from an earlier test.
  void SetUp() override {
    printers = printtest::MakePrinters();
    folder = testenv::MakeTempDir("labels");
    mgr = std::make_unique<CZylPrintManager>(printers.system);
  }
  void Write(const std::string& name, const std::string& xml) { testenv::WriteFile(folder / name, xml); }
  // The folder path goes to the manager as UTF-16. The tests treat a return of 1 as a loaded
  // catalogue.
  int Load() { return mgr->LoadLabelSpec(W(folder.string()).c_str()); }
  // Returns null when the brand is not found or the index is not below its template count, so
  // callers can assert on it before using it.
  const tagTPLABEL* Template(const char16_t* brand, int index) {
    tagFILEFACTOR* f = mgr->LabelSpec()->FindBrand(brand, false);
    return f && index < int(f->templates.size()) ? f->templates[size_t(index)].get() : nullptr;
  }
  // Walks brand indices in the manager's order and keeps only the names that GetBrandName reports
  // as read.
  std::vector<std::u16string> BrandNames() {
    std::vector<std::u16string> out;
    WCHAR buf[kZylTextUnits];
    for (int i = 0; i < mgr->GetBrandCount(); ++i)
      if (mgr->GetBrandName(i, buf)) out.push_back(buf);
    return out;
  }

  printtest::Printers printers;
  std::filesystem::path folder;
  std::unique_ptr<CZylPrintManager> mgr;
};

// Builds one PaperDefinition. brand is a whole element, or empty for none. extra goes between the
// size and the layout. The default size is Letter, 8.5 x 11.
std::string Definition(const std::string& brand, const std::string& geometry, const std::string& extra = "",
                       const std::string& size = "<Size><PaperWidth>8.5</PaperWidth><PaperHeight>11</PaperHeight></Size>") {
  return "<PaperDefinition>" + brand + "<Name>T</Name>" + size + extra + "<Layout>" + geometry + "</Layout></PaperDefinition>";
}

// The outer element's name is arbitrary; the cases here show the reader takes whatever element
// comes first inside Layout.
std::string Geometry(const std::string& l, const std::string& t, const std::string& w, const std::string& h,
                     const std::string& hp, const std::string& vp) {
  return "<G><LeftOffset>" + l + "</LeftOffset><TopOffset>" + t + "</TopOffset><Width>" + w + "</Width><Height>" + h +
         "</Height><HorizontalPitch>" + hp + "</HorizontalPitch><VerticalPitch>" + vp + "</VerticalPitch></G>";
}

// Each case goes in its own file, with its unit on the root element. First case, in inches: the
// columns start at 0.25, 2.5 and 4.75 (a fourth would end at 9 > 8.5), and the rows start at 0.5,
// 3, 5.5 and 8, which gives 12 cells. The second column's x is 150 + 1350. The mm case: 7.2 mm is
// 170 and 66 mm is 1559. In the percentage case, 0.5 of the 5100 paper width gives 2550.
TEST_F(Catalogue, LayoutsByUnitAndGrid) {
  struct Case {
    const char* unit;
    std::string size, geometry;
    size_t cells, rows;
    int32_t x1, w;  // second column's x and the width, 1/600 inch
    uint32_t filter;
  } cases[] = {
      {"inch", "<Size><PaperWidth>8.5</PaperWidth><PaperHeight>11</PaperHeight></Size>", Geometry("0.25", "0.5", "2", "2", "2.25", "2.5"), 3 * 4, 4, 150 + 1350, 1200, 0x10000},
      {"inch", "<Size><PaperWidth>8.5</PaperWidth><PaperHeight>11</PaperHeight></Size>", Geometry("0", "0", "1.5", "1.5", "1.5", "1.5"), 5 * 7, 7, 900, 900, 0x1 | 0x10000},
      {"mm", "<Size><PaperWidth>215.9</PaperWidth><PaperHeight>279.4</PaperHeight></Size>", Geometry("7.2", "15.15", "63.5", "38.1", "66", "38.1"), 3 * 6, 6, 170 + 1559, 1500, 0},
      {"cm", "<Size><PaperWidth>21.59</PaperWidth><PaperHeight>27.94</PaperHeight></Size>", Geometry("0", "0", "10.16", "15.24", "10.16", "15.24"), 2 * 1, 1, 2400, 2400, 0x20},
      {"percentage", "<Size><PaperWidth>8.5</PaperWidth><PaperHeight>11</PaperHeight></Size>", Geometry("0", "0", "0.5", "0.5", "0.5", "0.5"), 2 * 2, 2, 2550, 2550, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    Write("f" + std::to_string(n) + ".xml", std::string("<L Unit=\"") + c.unit + "\">" +
                                                Definition("<Brand>B" + std::to_string(n) + "</Brand>", c.geometry, "", c.size) + "</L>");
    ++n;
  }
  // Five files load as one catalogue, and the single return covers all of them.
  ASSERT_EQ(Load(), 1);
  n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    // Brands B0 to B4 follow the order in which the files were written.
    const tagTPLABEL* t = Template((u"B" + W(std::to_string(n++))).c_str(), 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->paperWidth, 5100);
    EXPECT_EQ(t->cells.size(), c.cells);
    // Guards the indexing below, which reads cells[rows].
    ASSERT_GE(t->cells.size(), 2u);
    // Column by column: the first cells share their x.
    EXPECT_EQ(t->cells[c.rows - 1].x, t->cells[0].x);
    EXPECT_EQ(t->cells[c.rows].x, c.x1);
    // The last cell of the first column and the very last cell both lie in the bottom row.
    EXPECT_EQ(t->cells[c.rows - 1].y, t->cells.back().y);
    EXPECT_EQ(t->cells[0].width, c.w);
    EXPECT_EQ(t->filterState, c.filter);
  }
}

TEST_F(Catalogue, LayoutsThatCannotBeLaidOutAreDropped) {
  const std::string good = Geometry("0", "0", "1", "1", "1", "1");
  Write("a.xml", "<L>" +
                     Definition("<Brand>Bad</Brand>", Geometry("0", "0", "1", "1", "0", "1")) +     // no pitch: would never end
                     Definition("<Brand>Bad</Brand>", Geometry("0", "0", "1", "1", "-1", "1")) +
                     Definition("<Brand>Bad</Brand>", "<G><LeftOffset>0</LeftOffset></G>") +        // values missing
                     Definition("<Brand>Bad</Brand>", Geometry("0", "0", "9", "1", "1", "1")) +     // wider than the paper
                     Definition("<Brand>Bad</Brand>", "") +                                         // no geometry
                     Definition("<Brand>Bad</Brand>", Geometry("0", "0", "0.001", "0.001", "0.001", "0.001")) +  // too many cells
                     "<PaperDefinition/>" +
                     Definition("<Brand>Good</Brand>", good) + "</L>");
  // Minified: the geometry is the first element, not the second node.
  Write("b.xml", "<L><PaperDefinition><Brand>Tight</Brand><Layout><G><LeftOffset>0</LeftOffset><TopOffset>0</TopOffset>"
                 "<Width>4</Width><Height>5</Height><HorizontalPitch>4</HorizontalPitch><VerticalPitch>5</VerticalPitch>"
                 "</G></Layout></PaperDefinition></L>");
  // A file that cannot be parsed does not make the whole load fail.
  Write("c.xml", "not xml at all");
  Write("d.txt", "<L/>");
  ASSERT_EQ(Load(), 1);
  // None of the broken Bad definitions, nor the empty PaperDefinition, leaves a template behind.
  EXPECT_EQ(mgr->GetTemplateCountByBrandName(u"Bad"), 0);
  EXPECT_EQ(mgr->GetTemplateCountByBrandName(u"Good"), 1);
  ASSERT_NE(Template(u"Tight", 0), nullptr);
  // 4 x 5 inch cells on 8.5 x 11 paper give 2 columns (0 and 4) by 2 rows (0 and 5).
  EXPECT_EQ(Template(u"Tight", 0)->cells.size(), 4u);  // the paper size carries over from a.xml: 8.5 x 11
}

// The file has no Brand element, so its brand comes from the file name. The name's "Greeting Card"
// still leaves greetingCard at 0.
TEST_F(Catalogue, TypesPerforationAndNames) {
  Write("HP Greeting Card.xml",
        "<L Orientation=\"Landscape\">"
        "<PaperDefinition><Name>First</Name><Size><PaperWidth>8.5</PaperWidth><PaperHeight>11</PaperHeight></Size>"
        "<Type IsPerforated=\"TRUE\" IsRollPaper=\"true\"/>"
        "<Layout LayoutName=\"Renamed\">" + Geometry("0", "0", "4", "5.5", "4.25", "5.5") + "</Layout>"
        "<Layout>" + Geometry("0", "0", "8.5", "11", "8.5", "11") + "</Layout>"
        "<PerforationDefinition><PerforationType>Micro</PerforationType><PerforationAdjustment>"
        "<HorizontalAdjustment>0.5</HorizontalAdjustment><VerticalAdjustment>0.25</VerticalAdjustment>"
        "</PerforationAdjustment></PerforationDefinition></PaperDefinition></L>");
  ASSERT_EQ(Load(), 1);
  ASSERT_EQ(mgr->GetTemplateCountByBrandName(u"HP"), 2);  // the file's brand
  const tagTPLABEL* t = Template(u"HP", 0);
  EXPECT_EQ(t->name, u"Renamed");
  EXPECT_EQ(Template(u"HP", 1)->name, u"Renamed");  // kept for the later layouts
  // A Landscape orientation on the root element clears portrait.
  EXPECT_EQ(t->portrait, 0);
  EXPECT_EQ(t->perforated, 1);
  EXPECT_EQ(t->roll, 0);  // only "TRUE" counts
  EXPECT_EQ(t->greetingCard, 0);
  EXPECT_EQ(t->perforationType, u"Micro");
  // 0.5 inch becomes 300 and 0.25 inch becomes 150, in 1/600 inch.
  EXPECT_EQ(t->hAdjust, 300);
  EXPECT_EQ(t->vAdjust, 150);
  EXPECT_EQ(t->filePath, W((folder / "HP Greeting Card.xml").string()));
}

// Expected order: Mid (1), Zeta (2, taken from more.xml), Alpha (no Order, but placed between 2
// and 5 here), Gen (5), Late (9).
TEST_F(Catalogue, BrandsSortedByOrderThenName) {
  Write("Zeta.xml", "<L>" + Definition("<Brand>Zeta</Brand>", Geometry("0", "0", "1", "1", "1", "1")) + "</L>");
  Write("alpha.xml", "<L>" + Definition("<Brand>Alpha</Brand>", Geometry("0", "0", "1", "1", "1", "1")) + "</L>");
  Write("first.xml", "<L>" + Definition("<Brand Order=\"1\">Mid</Brand>", Geometry("0", "0", "1", "1", "1", "1")) + "</L>");
  Write("last.xml", "<L>" + Definition("<Brand Order=\"9\">Late</Brand>", Geometry("0", "0", "1", "1", "1", "1")) + "</L>");
  // A second file extends the same brand; its Order wins.
  Write("more.xml", "<L>" + Definition("<Brand Order=\"2\">Zeta</Brand>", Geometry("0", "0", "2", "2", "2", "2")) + "</L>");
  Write("Generic.xml", "<L>" + Definition("<Brand Order=\"5\">Gen</Brand>", Geometry("0", "0", "1", "1", "1", "1")) + "</L>");
  ASSERT_EQ(Load(), 1);
  std::vector<std::u16string> want{u"Mid", u"Zeta", u"Alpha", u"Gen", u"Late"};
  EXPECT_EQ(BrandNames(), want);
  EXPECT_EQ(mgr->GetTemplateCountByBrandName(u"Zeta"), 2);
  // Gen counts as generic because its file is named Generic.xml.
  EXPECT_EQ(mgr->IsGenericBrand(u"Gen"), 1);
  EXPECT_EQ(mgr->IsGenericBrand(u"Zeta"), 0);
  WCHAR buf[kZylTextUnits];
  // There are five brands, so index 5 is past the end and the call fails.
  EXPECT_EQ(mgr->GetBrandName(5, buf), 0);
  // Zeta has two templates, so index 2 is out of range.
  EXPECT_EQ(mgr->GetTemplateNameByBrandName(u"Zeta", 2, buf), 0);
  EXPECT_EQ(mgr->GetTemplateNameByBrandName(u"Nobody", 0, buf), 0);
}

TEST_F(Catalogue, TheShippedFilesLoad) {
  ASSERT_EQ(mgr->LoadLabelSpec(W(printtest::LabelsFolder()).c_str()), 1);
  std::vector<std::u16string> want{u"Generic", u"Custom", u"Photo Paper", u"Label Sheets"};
  EXPECT_EQ(BrandNames(), want);
  EXPECT_EQ(mgr->GetTemplateCountByBrandName(u"Photo Paper"), 3);
  const tagTPLABEL* a4 = Template(u"Label Sheets", 0);
  ASSERT_NE(a4, nullptr);
  EXPECT_EQ(a4->cells.size(), 21u);
  EXPECT_EQ(Template(u"Label Sheets", 1)->cells.size(), 65u);
  EXPECT_EQ(Template(u"Photo Paper", 2)->cells.size(), 9u);
  // Even the root folder is rejected when its path is this short.
  EXPECT_EQ(mgr->LoadLabelSpec(u"/"), 0);  // too short
  EXPECT_EQ(mgr->LoadLabelSpec(u"/no/such/folder"), 0);
}

// A catalogue of thousands of definitions took gigabytes and seconds to
// read, and named Generic.xml, every template chosen derived every generic
// template again. The reader stops at its bounds, and the generic list is
// derived once for a catalogue and a paper.
TEST_F(Catalogue, ManyDefinitionsAreReadWithinBoundsAndGenericsDerivedOnce) {
  std::string many;
  // 56 x 64 small cells each, far past any real catalogue in number.
  for (int i = 0; i < 1500; ++i) many += Definition("", Geometry("0", "0", "0.1", "0.1", "0.15", "0.17"));
  Write("Generic.xml", "<L>" + many + "</L>");
  // The Huge definition sits behind a mebibyte of spaces. It ends up with no templates, which
  // shows the reader stopped before reaching it.
  Write("Huge.xml", "<L>" + std::string(1 << 20, ' ') + Definition("<Brand>Huge</Brand>", Geometry("0", "0", "1", "1", "1", "1")) + "</L>");
  ASSERT_EQ(Load(), 1);
  EXPECT_EQ(mgr->GetTemplateCountByBrandName(u"Huge"), 0);
  const CLabelSpec* spec = mgr->LabelSpec();
  size_t templates = 0, cells = 0;
  for (const auto& brand : spec->Brands())
    for (const auto& t : brand->templates) ++templates, cells += t->cells.size();
  EXPECT_GT(templates, 0u);
  // 1500 definitions were written, but at most 1000 are kept.
  EXPECT_LE(templates, 1000u);
  EXPECT_LE(cells, kMaxCatalogueCells);

  ASSERT_FALSE(spec->Generics().empty());
  const tagFILEFACTOR* derived = spec->Generics().front().get();
  size_t genericCells = 0;
  for (const auto& t : derived->templates) genericCells += t->cells.size();
  EXPECT_LE(genericCells, kMaxCatalogueCells);
  WCHAR name[kZylTextUnits] = {};
  // Choosing by brand and name needs a real template name, which is taken from the derived list.
  ASSERT_TRUE(mgr->GetTemplateNameByBrandName(u"Generic", 0, name));
  // A list derived again would not carry this mark.
  tagTPLABEL* last = derived->templates.back().get();
  const std::u16string fitName = last->name;
  // Renames the derived template in place. If any of the selections below derived the list again,
  // the renamed template would be replaced.
  last->name = u"marked";
  for (int i = 0; i < 20; ++i) ASSERT_EQ(mgr->SelectTemplateByName(u"Generic", name), 1);
  EXPECT_EQ(spec->Generics().front()->templates.back()->name, u"marked") << "a choice derived the generic templates again";
  // Anything they depend on changed derives them anew.
  EXPECT_EQ(fitName, u"Fit to printable area");
  mgr->SetFitAreaGenericName(u"Whole area");
  // Changing the fit-area name has to be followed by a reload before the derived list shows the
  // new name.
  ASSERT_EQ(mgr->ReloadGenericTemplate(nullptr), 1);
  EXPECT_EQ(spec->Generics().front()->templates.back()->name, u"Whole area");
}

// The custom grid's counts and the head and tail heights ask for the generic
// templates again only when they change; deriving them answers the request.
TEST_F(Catalogue, ANewCustomGridOrHeadAndTailAskForTheGenericsAgain) {
  ASSERT_EQ(mgr->LoadLabelSpec(W(printtest::LabelsFolder()).c_str()), 1);
  CLabelSpec* spec = mgr->LabelSpec();
  int32_t x0 = 0, y0 = 0;
  // The counts are static and shared, so they are read before any step changes them.
  CLabelSpec::GetCustomXY(x0, y0);
  // Runs in the destructor, so the shared counts are put back even when an ASSERT ends the test
  // early.
  struct Restore {  // the counts are shared by every catalogue
    int32_t x, y;
    CLabelSpec* spec;
    ~Restore() { spec->SetCustomX(x), spec->SetCustomY(y); }
  } restore{x0, y0, spec};
  // Cells of Custom's first generic template, or 0 when Custom is missing or has no templates.
  auto customCells = [&] {
    const tagFILEFACTOR* custom = spec->FindGeneric(u"Custom");
    return custom && !custom->templates.empty() ? custom->templates.front()->cells.size() : size_t(0);
  };
  // A freshly loaded catalogue already has its generics derived, so it needs no reload.
  ASSERT_EQ(spec->IsNeedReload(), 0);
  ASSERT_EQ(customCells(), size_t(x0) * size_t(y0));
  struct Step { const char* what; std::function<void()> change; int32_t reload; };
  // A value equal to the current one, or a column, row or head count at or below zero, is not
  // taken and asks for no reload. Only a real change does.
  const Step steps[] = {
      {"the same columns", [&] { spec->SetCustomX(x0); }, 0},
      {"no columns", [&] { spec->SetCustomX(0); }, 0},
      {"negative rows", [&] { spec->SetCustomY(-3); }, 0},
      {"more columns", [&] { spec->SetCustomX(x0 + 2); }, 1},
      {"the same rows", [&] { spec->SetCustomY(y0); }, 0},
      {"fewer rows", [&] { spec->SetCustomY(1); }, 1},
      {"the same head and tail", [&] { spec->SetHeadTailHeight(0, 0); }, 0},
      {"a negative head", [&] { spec->SetHeadTailHeight(-1, 60); }, 0},
      {"a head and a tail", [&] { spec->SetHeadTailHeight(60, 60); }, 1},
  };
  for (const Step& step : steps) {
    step.change();
    EXPECT_EQ(spec->IsNeedReload(), step.reload) << step.what;
    // The manager's check must agree with the catalogue's at every step.
    EXPECT_EQ(mgr->IsNeedReloatTemplate(), step.reload) << step.what;
    ASSERT_EQ(mgr->ReloadGenericTemplate(nullptr), 1) << step.what;
    // Deriving the generics clears the request, so the next step starts from no pending reload.
    EXPECT_EQ(spec->IsNeedReload(), 0) << step.what << ": derived again, nothing more to do";
  }
  int32_t x = 0, y = 0;
  CLabelSpec::GetCustomXY(x, y);
  EXPECT_EQ(x, x0 + 2);
  EXPECT_EQ(y, 1);
  // Zero columns and -3 rows were ignored, so the grid is x0 + 2 columns by 1 row.
  EXPECT_EQ(customCells(), size_t(x0 + 2)) << "the grid derived for the new counts";
}

// Every field is first set away from its default, so the checks below show that each one is reset.
TEST(LabelSpec, InitLabelResetsATemplate) {
  tagTPLABEL t;
  t.filePath = u"/labels/a.xml";
  t.name = u"Name";
  t.fileBaseName = u"a";
  t.unit = u"cm";
  t.paperWidth = t.paperHeight = 5100;
  t.mediaType = u"MATTE";
  t.portrait = 0;
  t.cells.emplace_back();
  t.cells.back().width = 3;
  t.scaling = 0.5;
  t.filterState = 0x10001;
  t.hAdjust = t.vAdjust = 12;
  t.perforationType = u"Micro";
  t.perforated = 0;
  t.greetingCard = t.roll = 1;
  CLabelSpec::InitLabel(&t);
  for (const std::u16string* text : {&t.filePath, &t.name, &t.fileBaseName, &t.unit, &t.mediaType, &t.perforationType})
    EXPECT_EQ(*text, u"");
  EXPECT_EQ(t.paperWidth, 0);
  EXPECT_EQ(t.paperHeight, 0);
  EXPECT_TRUE(t.cells.empty());
  // The reset writes "0" here, not an empty string.
  EXPECT_EQ(t.spareText, u"0");
  // portrait and perforated reset to 1, while the other flags reset to 0.
  EXPECT_EQ(t.portrait, 1);
  EXPECT_EQ(t.scaling, 1.0);
  EXPECT_EQ(t.filterState, 0u);
  EXPECT_EQ(t.hAdjust, 0);
  EXPECT_EQ(t.vAdjust, 0);
  EXPECT_EQ(t.perforated, 1);
  EXPECT_EQ(t.greetingCard, 0);
  EXPECT_EQ(t.roll, 0);
  // A null template is accepted and nothing happens.
  CLabelSpec::InitLabel(nullptr);  // nothing to reset
}

}  // namespace
