// The print manager over the fake printers: printers, papers, geometry in
// device pixels, margins, orientation, the host's filter, the dialogs and
// reference counting.
#include <gtest/gtest.h>

#include <string>

#include "CPrintManager.h"
#include "PrintFixture.h"
#include "print/PrintDialogs.h"

namespace {

using printtest::W;

// Checks CZylPrintManager against the fake printers from printtest::MakePrinters, with Photo Jet
// as the default current printer. SetUp builds a fresh manager for each test. TearDown clears
// g_pCallback so that a stack-held filter from a finished test is not left registered. Str turns a
// returned WCHAR pointer into a u16string and shows null as "(null)", so a failed lookup fails as
// a readable mismatch. Sizes and areas are checked in device pixels at 720 per inch. Margins use a
// unit where 64 equals 720 pixels.
std::u16string Str(const WCHAR* s) { return s ? std::u16string(s) : u"(null)"; }

// Print-area edges copied out of SRect32 so each one can be compared on its own.
struct Area {
  int32_t l, t, r, b;
};

class PrintManager : public ::testing::Test {
 protected:
  void SetUp() override {
    printers = printtest::MakePrinters();
    mgr = std::make_unique<CZylPrintManager>(printers.system);
  }
  void TearDown() override { g_pCallback = nullptr; }

  // A GetPrintArea failure is recorded without stopping the test, and the zeroed rectangle comes
  // back.
  Area PrintArea() {
    SRect32 r{};
    EXPECT_EQ(mgr->GetPrintArea(&r), 1);
    return {r.left, r.top, r.right, r.bottom};
  }

  // Gives null when the manager reports no current paper, which Str then shows as "(null)".
  const WCHAR* GetCurrentPaper() { return mgr->GetCurrentPaperName(paper) ? paper : nullptr; }

  printtest::Printers printers;
  std::unique_ptr<CZylPrintManager> mgr;
  WCHAR buf[kZylTextUnits] = {};
  WCHAR paper[kZylTextUnits] = {};
};

// Four entries: the three fake printers, then the file destination last.
TEST_F(PrintManager, ListsThePrintersAndAlwaysAFileDestination) {
  ASSERT_EQ(mgr->GetPrinterCount(), 4);
  const char16_t* names[] = {u"Office Laser", u"Photo Jet", u"Broken", u"Print to File (PDF)"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Str(mgr->GetPrinterNameByIndex(i, buf)), names[i]);
  // Outside the list the caller's buffer comes back as it was filled.
  for (int32_t outside : {4, -1, 1 << 30}) {
    WCHAR kept[kZylTextUnits] = u"kept";
    EXPECT_EQ(mgr->GetPrinterNameByIndex(outside, kept), kept) << outside;
    EXPECT_EQ(Str(kept), u"kept") << outside;
  }
  // A null buffer gives null back instead of being written.
  EXPECT_EQ(mgr->GetPrinterNameByIndex(0, nullptr), nullptr);
  EXPECT_EQ(mgr->GetCurrentPrinterIndex(), 1);  // the default
  EXPECT_EQ(Str(mgr->GetCurrentPrinterName(buf)), u"Photo Jet");
  WCHAR driver[kZylTextUnits] = {};
  EXPECT_EQ(Str(mgr->GetPrinterDriverNameByIndex(1, driver)), u"ACME PHOTOJET ÜNIT 2");
  EXPECT_EQ(mgr->IsColor(), 1);
  EXPECT_EQ(mgr->GetDestinationType(), kZylDestinationPrinter);
  // -1 and 4, which equals the count, are refused; index 3 selects the file destination and
  // changes the destination type.
  EXPECT_EQ(mgr->SelectPrinter(-1), 0);
  EXPECT_EQ(mgr->SelectPrinter(4), 0);
  EXPECT_EQ(mgr->SelectPrinter(3), 1);
  EXPECT_EQ(mgr->GetDestinationType(), kZylDestinationFile);
  // The file destination offers the built-in papers.
  EXPECT_EQ(mgr->GetSupportPaperCount(), 8);
}

TEST_F(PrintManager, PaperSizesAndPrintableAreasInDevicePixels) {
  // At 720 pixels per inch, Letter's 8.5 x 11 in is 6120 x 7920. Photo Jet keeps 180 pixels, a
  // quarter inch, on every side of Letter. Office Laser's Letter margins are uneven: 119 left, 121
  // right, 85 top and 171 bottom.
  struct Case {
    int printer;
    const char16_t* paper;
    int32_t w, h;
    Area area;
  } cases[] = {
      {1, u"Letter", 6120, 7920, {180, 180, 5940, 7740}},
      {1, u"4 x 6 in", 2880, 4320, {0, 0, 2880, 4320}},  // borderless
      {0, u"Letter", 6120, 7920, {119, 85, 5999, 7749}},
      {0, u"A4", 5952, 8418, {119, 119, 5831, 8298}},
  };
  for (const Case& c : cases) {
    // Narrows each char16_t unit by truncation, which is enough because every paper name here is
    // ASCII.
    SCOPED_TRACE(std::string(c.paper, c.paper + std::char_traits<char16_t>::length(c.paper)));
    ASSERT_EQ(mgr->SelectPrinter(c.printer), 1);
    ASSERT_EQ(mgr->SelectPaperName(c.paper), 1);
    int32_t w = 0, h = 0, x = 0, y = 0;
    // Both printers report the same 720 x 720 resolution.
    EXPECT_EQ(mgr->GetPixel(&x, &y), 1);
    EXPECT_EQ(x, 720);
    EXPECT_EQ(y, 720);
    EXPECT_EQ(mgr->GetPaperSize(&w, &h), 1);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    Area a = PrintArea();
    EXPECT_EQ(a.l, c.area.l);
    EXPECT_EQ(a.t, c.area.t);
    EXPECT_EQ(a.r, c.area.r);
    EXPECT_EQ(a.b, c.area.b);
    EXPECT_EQ(Str(GetCurrentPaper()), c.paper);
  }
  EXPECT_EQ(mgr->SelectPaperName(u"letter"), 0);  // names compare exactly
  // Null outputs are rejected with 0.
  EXPECT_EQ(mgr->GetPaperSize(nullptr, nullptr), 0);
  double wi = 0, hi = 0;
  // The by-index size is in inches, not pixels; index 0 is Letter, and 9 lies past the list.
  EXPECT_EQ(mgr->GetPaperSizeByIndex(0, wi, hi), 1);
  EXPECT_DOUBLE_EQ(wi, 8.5);
  EXPECT_DOUBLE_EQ(hi, 11.0);
  EXPECT_EQ(mgr->GetPaperSizeByIndex(9, wi, hi), 0);
}

TEST_F(PrintManager, CustomPaperSizesJoinTheList) {
  ASSERT_EQ(mgr->SelectPrinter(0), 1);
  // A size equal to an offered paper adds nothing, so the count stays at Office Laser's 2.
  EXPECT_EQ(mgr->SetPaperSize(8.5, 11), 1);  // Letter is there already
  EXPECT_EQ(mgr->GetSupportPaperCount(), 2);
  // A new size is added and selected, and its name uses two decimals. Its pixel size is 3.5 x 720
  // = 2520 by 5 x 720 = 3600.
  EXPECT_EQ(mgr->SetPaperSize(3.5, 5), 1);
  EXPECT_EQ(mgr->GetSupportPaperCount(), 3);
  EXPECT_EQ(Str(GetCurrentPaper()), u"3.50 X 5.00");
  int32_t w = 0, h = 0;
  mgr->GetPaperSize(&w, &h);
  EXPECT_EQ(w, 2520);
  EXPECT_EQ(h, 3600);
  // A zero dimension is refused.
  EXPECT_EQ(mgr->SetPaperSize(0, 5), 0);
}

TEST_F(PrintManager, LandscapeTurnsThePaperAndTwiceGivesItBack) {
  ASSERT_EQ(mgr->SelectPrinter(0), 1);
  ASSERT_EQ(mgr->SelectPaperName(u"Letter"), 1);
  Area portrait = PrintArea();
  // 0 means landscape, so width and height swap to 7920 x 6120.
  EXPECT_EQ(mgr->SetPortrait(0), 1);
  EXPECT_EQ(mgr->GetPortrait(), 0);
  int32_t w = 0, h = 0;
  mgr->GetPaperSize(&w, &h);
  EXPECT_EQ(w, 7920);
  EXPECT_EQ(h, 6120);
  Area land = PrintArea();
  EXPECT_EQ(land.l, 85);  // the top margin is on the left now
  EXPECT_EQ(land.t, 119);
  // The portrait bottom edge, 7749, becomes the right edge, and the portrait right edge, 5999,
  // becomes the bottom.
  EXPECT_EQ(land.r, 7749);
  EXPECT_EQ(land.b, 5999);
  // The orientation stays when the printer changes.
  ASSERT_EQ(mgr->SelectPrinter(1), 1);
  EXPECT_EQ(mgr->GetPortrait(), 0);
  ASSERT_EQ(mgr->SelectPrinter(0), 1);
  mgr->SetPortrait(1);
  Area back = PrintArea();
  EXPECT_EQ(back.l, portrait.l);
  EXPECT_EQ(back.r, portrait.r);
  EXPECT_EQ(back.b, portrait.b);
}

TEST_F(PrintManager, MarginsCopiesAndPageRange) {
  int32_t l = 0, t = 0;
  // With pixels 0, values are margin units clamped to ±64: 100 gives 64, -100 gives -64, and -7
  // and 12 are kept. With pixels 1, values convert at 720 pixels to 64 units: 720 gives 64, 360
  // gives 32, and -1000 gives about -89, which clamps to -64.
  struct Case { int32_t left, top, pixels, wantL, wantT; } cases[] = {
      {100, -100, 0, 64, -64}, {720, 0, 1, 64, 0}, {360, -1000, 1, 32, -64}, {-7, 12, 0, -7, 12}};
  for (const Case& c : cases) {
    EXPECT_EQ(mgr->SetMargin(c.left, c.top, c.pixels), 1);
    EXPECT_EQ(mgr->GetMargin(&l, &t, 0), 1);
    EXPECT_EQ(l, c.wantL);
    EXPECT_EQ(t, c.wantT);
  }
  mgr->SetMargin(32, -32, 0);
  // Reading back in pixels reverses the scale: 32 gives 360 and -32 gives -360.
  EXPECT_EQ(mgr->GetMargin(&l, &t, 1), 1);
  EXPECT_EQ(l, 360);
  EXPECT_EQ(t, -360);
  // A null output makes the call fail.
  EXPECT_EQ(mgr->GetMargin(&l, nullptr, 1), 0);

  EXPECT_EQ(mgr->GetPrintCopies(), 1);
  // Only 1 to 999 copies are accepted; a refused value leaves the count at 1.
  for (int32_t bad : {0, 1000, -3}) EXPECT_EQ(mgr->SetPrintCopies(bad), 0);
  EXPECT_EQ(mgr->GetPrintCopies(), 1);
  EXPECT_EQ(mgr->SetPrintCopies(999), 1);
  EXPECT_EQ(mgr->SetPrintCopies(1), 1);
  uint32_t first = 0, last = 0;
  // With no range chosen the call returns 0 but still fills in 1 through 0xFFFFFFFF.
  EXPECT_EQ(mgr->GetPrintFromAndTo(first, last), 0);
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(last, 0xFFFFFFFFu);
}

// Host filter that refuses, by returning 0, either the named printer or every printer when given
// "*". It appends each driver name it sees, plus ';', so the test can show that driver names reach
// the filter.
class Refuse : public CPrtMgrCallback {
 public:
  explicit Refuse(std::u16string name) : name_(std::move(name)) {}
  int32_t FilterPrinter(const WCHAR* driver, const WCHAR* printer) override {
    drivers += std::u16string(driver) + u";";
    return name_ == u"*" || name_ == printer ? 0 : 1;
  }
  std::u16string drivers;

 private:
  std::u16string name_;
};

TEST_F(PrintManager, TheHostsFilterRemovesPrinters) {
  // Constructing the manager registers it in g_pThis, and SetPrtMgrCbk filters through that
  // instance.
  EXPECT_EQ(g_pThis, mgr.get());
  Refuse before(u"Office Laser");  // lies before the current printer
  // Returns 0 because the current printer survives; its index drops from 1 to 0 because an earlier
  // entry went.
  EXPECT_EQ(SetPrtMgrCbk(&before), 0);
  EXPECT_EQ(mgr->GetPrinterCount(), 3);
  EXPECT_EQ(Str(mgr->GetCurrentPrinterName(buf)), u"Photo Jet");
  EXPECT_EQ(mgr->GetCurrentPrinterIndex(), 0);
  EXPECT_NE(before.drivers.find(u"ACME LASERWRITER 5N;"), std::u16string::npos);

  Refuse current(u"Photo Jet");
  // Office Laser stays removed, so once Photo Jet goes, Broken is first and becomes current.
  EXPECT_EQ(SetPrtMgrCbk(&current), 1);  // a new current printer
  EXPECT_EQ(mgr->GetCurrentPrinterIndex(), 0);
  EXPECT_EQ(Str(mgr->GetCurrentPrinterName(buf)), u"Broken");

  Refuse all(u"*");
  // "*" removes even the file destination.
  EXPECT_EQ(SetPrtMgrCbk(&all), 1);
  EXPECT_EQ(mgr->GetPrinterCount(), 0);
  EXPECT_EQ(mgr->GetCurrentPrinterIndex(), -1);
  WCHAR kept[kZylTextUnits] = u"kept";
  EXPECT_EQ(Str(mgr->GetCurrentPrinterName(kept)), u"kept");
  EXPECT_EQ(mgr->LoadLabelSpec(printtest::W(printtest::LabelsFolder()).c_str()), 0);  // needs a printer

  // A manager that is gone is not filtered any more.
  mgr.reset();
  // Destroying the manager clears g_pThis; after that SetPrtMgrCbk has nothing to filter and
  // returns 0.
  EXPECT_EQ(g_pThis, nullptr);
  EXPECT_EQ(SetPrtMgrCbk(&all), 0);
}

TEST_F(PrintManager, ReferenceCountingAndInterfaces) {
  // Held by a raw pointer because the final Release deletes the object; it starts with a count of
  // 1.
  auto* m = new CZylPrintManager(printers.system);
  ZylUUIDBytes unknown{{0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  ZylUUIDBytes other{{1}};
  // Set to non-null first so the test shows that a failed query clears it.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(m->QueryInterface(other, &out), int32_t(0x80000004u));
  EXPECT_EQ(out, nullptr);
  // This id yields the manager itself. The query does not add a reference, since the next AddRef
  // gives 2.
  EXPECT_EQ(m->QueryInterface(unknown, &out), 0);
  EXPECT_EQ(out, m);
  EXPECT_EQ(m->AddRef(), 2);
  EXPECT_EQ(m->Release(), 1);
  EXPECT_EQ(m->Release(), 0);  // deleted (the address sanitizer would see a leak otherwise)
}

TEST_F(PrintManager, SlotsWithoutBackingChangeNothing) {
  // Preset values show that the unbacked getters report success but leave their outputs as they
  // were.
  int16_t quality = 7;
  int32_t value = 5, cx = 3, cy = 4;
  EXPECT_EQ(mgr->GetPrintQuality(quality), 1);
  EXPECT_EQ(quality, 7);
  EXPECT_EQ(mgr->SetPrintQuality(2), 1);
  EXPECT_EQ(mgr->GetPrintSource(), 0);
  EXPECT_EQ(mgr->GetMediaTypeValue(0, value), 1);
  EXPECT_EQ(value, 5);
  EXPECT_EQ(mgr->GetMediaTypeCount(), 0);
  EXPECT_EQ(mgr->IsCollate(), 0);
  mgr->SetCustomX(9);
  mgr->GetCustomXY(cx, cy);
  EXPECT_EQ(cx, 3);
  EXPECT_EQ(cy, 4);
  // Even with a null target, PrintOneCell reports 1.
  EXPECT_EQ(mgr->PrintOneCell(SRect32{0, 0, 1, 1}, nullptr, 0), 1);
  EXPECT_EQ(mgr->EnableColorSync(1), 0);
}

TEST_F(PrintManager, ScriptedDialogsChooseOrCancel) {
  // A scripted answer is used by the next DoPrintSetup only. Declining returns 0 and leaves the
  // default printer current.
  print::headless::DialogAnswer cancel;
  cancel.accept = false;
  print::headless::AnswerNextPrintDialog(cancel);
  EXPECT_EQ(mgr->DoPrintSetup(nullptr, 1), 0);
  EXPECT_EQ(mgr->GetCurrentPrinterIndex(), 1);
  EXPECT_EQ(mgr->DoPrintSetup(nullptr, 0), 0);  // nothing scripted: cancelled

  print::headless::DialogAnswer pick;
  pick.printer = "Office Laser";
  pick.paper = "A4";
  // Orientation 2 is landscape, so GetPortrait reads 0; the chosen pages 2 to 3 come back from
  // GetPrintFromAndTo.
  pick.orientation = 2;
  pick.firstPage = 2;
  pick.lastPage = 3;
  print::headless::AnswerNextPrintDialog(pick);
  EXPECT_EQ(mgr->DoPrintSetup(nullptr, 1), 1);
  EXPECT_EQ(Str(mgr->GetCurrentPrinterName(buf)), u"Office Laser");
  EXPECT_EQ(Str(GetCurrentPaper()), u"A4");
  EXPECT_EQ(mgr->GetPortrait(), 0);
  uint32_t first = 0, last = 0;
  mgr->GetPrintFromAndTo(first, last);
  EXPECT_EQ(first, 2u);
  EXPECT_EQ(last, 3u);

  print::headless::DialogAnswer unknown;
  unknown.paper = "Tabloid";  // not offered by this printer
  // Page setup takes its own scripted answer. A paper the printer does not offer makes the whole
  // setup return 0.
  print::headless::AnswerNextPageSetup(unknown);
  EXPECT_EQ(mgr->PageSetup(nullptr), 0);
  print::headless::DialogAnswer setup;
  setup.paper = "Letter";
  // Orientation 1 returns to portrait.
  setup.orientation = 1;
  print::headless::AnswerNextPageSetup(setup);
  EXPECT_EQ(mgr->PageSetup(nullptr), 1);
  EXPECT_EQ(Str(GetCurrentPaper()), u"Letter");
  EXPECT_EQ(mgr->GetPortrait(), 1);
}

}  // namespace
