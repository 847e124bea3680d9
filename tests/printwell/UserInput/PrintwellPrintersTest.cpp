// The print dialog while the print server is slow to answer (a fixture that
// answers once a file appears): the dialog opens at once with the PDF file
// and says it is looking; the printers and their papers join the lists when
// the answer comes, the default printer chosen; closed before that, the
// printer of the last time stays the one kept.
#include <fstream>
#include <sstream>

#include "PrintwellClickFixture.h"

using namespace printwelltest;

namespace {

class PrintwellPrinters : public PrintwellClick {
 protected:
  // The fixture's questions held until `gate_` exists; a fixture of its
  // own (a name not used before) so that its print system is made anew.
  void HoldAnswers(const std::string& name) {
    const fs::path fixture = dir_ / (name + ".xml");
    std::ifstream in(dir_ / "printers.xml");
    std::stringstream text;
    text << in.rdbuf();
    std::string xml = text.str();
    const std::string root = "<PrintFixture spool=\"spool\"";
    xml.replace(xml.find(root), root.size(), root + " heldUntil=\"" + gate_.filename().string() + "\"");
    std::ofstream(fixture) << xml;
    ::setenv("DUNSELLOW_PRINT_FIXTURE", fixture.c_str(), 1);
  }
  void Answer() { std::ofstream(gate_) << "answered\n"; }
  void TearDown() override {
    if (!gate_.empty()) Answer();  // no question left waiting
    PrintwellClick::TearDown();
  }
  std::string Printers(CQelWindow* w) {
    std::string all;
    user_->OnMain([&] {
      for (const qel::ComboItem& item : hl::FindElement(w, "comb_Printer")->Items()) all += QelToUTF8(item.text) + ";";
    });
    return all;
  }

  fs::path gate_;
};

TEST_F(PrintwellPrinters, TheDialogOpensBeforeTheServerAnswersAndThePrintersJoinWhenItDoes) {
  gate_ = dir_ / "answer";
  HoldAnswers("slow");
  StartPrinting();
  Script([&] {
    CQelWindow* w = WaitForDialog();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Printers(w), "Print to File (PDF);");
    EXPECT_TRUE(hl::Read(w, "view_NoPrinter").visible);
    EXPECT_EQ(hl::Read(w, "view_NoPrinter").text, u"Looking for printers…");
    EXPECT_TRUE(SaveScreen(w, testenv::BuildDir() / "screenshots/print-dialog-looking-for-printers.png"));
    Answer();
    ASSERT_TRUE(Shows(w, "comb_Printer", u"Photo Jet")) << Printers(w);
    EXPECT_EQ(Printers(w), "Photo Jet;Print to File (PDF);");
    EXPECT_TRUE(user_->WaitFor([&] { return ItemOf(w, "comb_Paper", u"4 x 6 in") >= 0 && ItemOf(w, "comb_Paper", u"A4") < 0; }));
    EXPECT_TRUE(user_->WaitFor([&] { return !hl::Read(w, "view_NoPrinter").visible; }));
    EXPECT_TRUE(SaveScreen(w, testenv::BuildDir() / "screenshots/print-dialog-printers-found.png"));
    ASSERT_TRUE(Click(w, "butn_Cancel"));
  });
  EXPECT_EQ(answer_, 0);
}

TEST_F(PrintwellPrinters, ClosedBeforeTheServerAnswersThePrinterOfTheLastTimeIsKept) {
  // The last time: Photo Jet, as the server answered at once.
  gate_ = dir_ / "answered-at-once";
  Answer();
  HoldAnswers("quick");
  StartPrinting();
  Script([&] {
    CQelWindow* w = WaitForDialog();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(Shows(w, "comb_Printer", u"Photo Jet"));
    ASSERT_TRUE(Click(w, "butn_Cancel"));
  });
  ASSERT_TRUE(user_->WaitFor([&] { return answer_ != 99; }));
  // This time it has not answered yet when the dialog closes.
  gate_ = dir_ / "answered-later";
  HoldAnswers("slow");
  StartPrinting();
  Script([&] {
    CQelWindow* w = WaitForDialog();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Printers(w), "Print to File (PDF);");
    ASSERT_TRUE(Click(w, "butn_Cancel"));
  });
  ASSERT_TRUE(user_->WaitFor([&] { return answer_ != 99; }));
  Answer();
  // Opened again once it answers: Photo Jet, not the file.
  StartPrinting();
  Script([&] {
    CQelWindow* w = WaitForDialog();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(Shows(w, "comb_Printer", u"Photo Jet"));
    ASSERT_TRUE(Click(w, "butn_Cancel"));
  });
  EXPECT_TRUE(user_->WaitFor([&] { return answer_ != 99; }));
}

}  // namespace
