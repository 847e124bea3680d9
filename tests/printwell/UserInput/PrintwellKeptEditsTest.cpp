// What the user did to the photos in the print dialog's preview (a swap by
// a drag, turns, flips, zoom and pan, a copy from the copy button, a copy
// left out) survives more and fewer copies, another printer with the same
// paper and another paper; fewer copies that would take away copies the
// user changed ask first, naming the photos. All through the X server.
#include <sstream>

#include "PrintwellClickFixture.h"

using namespace printwelltest;

namespace {

// A cell as the user left it.
struct Kept {
  std::string file;  // empty: an empty cell
  int32_t rotation = 0, flip = 0, leftOut = 0;
  double zoom = 0;
  SRect32 shown{0, 0, 0, 0};  // the part of the photo the cell shows
  bool operator==(const Kept& o) const {
    return file == o.file && rotation == o.rotation && flip == o.flip && leftOut == o.leftOut && zoom == o.zoom &&
           shown.left == o.shown.left && shown.top == o.shown.top && shown.right == o.shown.right &&
           shown.bottom == o.shown.bottom;
  }
};

std::string Describe(const std::vector<Kept>& cells) {
  std::ostringstream out;
  for (const Kept& k : cells) {
    out << "\n  " << (k.file.empty() ? "(empty)" : k.file) << " turned " << k.rotation << (k.flip ? " flipped" : "")
        << (k.leftOut ? " left out" : "") << " zoom " << k.zoom << " shows " << k.shown.left << "," << k.shown.top
        << "," << k.shown.right << "," << k.shown.bottom;
  }
  return out.str();
}

// Every cell of every page, in order (a last page's empty cells left out).
std::vector<Kept> Layout(CQelWindow* w) {
  std::vector<Kept> out;
  for (int32_t page = 0; page < PageCount(w); ++page) {
    for (int32_t cell = 0; cell < int32_t(Cmd(w, 26, page)); ++cell) {
      const CellInfo info = Cell(w, page, cell);
      Kept k;
      if (info.kind == 0) {
        WCHAR file[1024] = {};
        Cmd(w, 25, Packed(page, cell), file);
        k.file = fs::path(QelToUTF8(file)).filename().string();
        k.rotation = info.rotation, k.flip = info.flip, k.zoom = info.zoom, k.shown = info.picRect;
        Cmd(w, 32, Packed(page, cell), &k.leftOut);
      }
      out.push_back(k);
    }
  }
  while (!out.empty() && out.back().file.empty()) out.pop_back();
  return out;
}

// One more copy of every photo: each like the photo's first copy that
// prints, after its last.
std::vector<Kept> OneMoreEach(const std::vector<Kept>& cells) {
  std::vector<Kept> out;
  for (size_t i = 0; i < cells.size(); ++i) {
    out.push_back(cells[i]);
    bool last = !cells[i].file.empty();
    for (size_t j = i + 1; j < cells.size() && last; ++j) last = cells[j].file != cells[i].file;
    if (!last) continue;
    const Kept* like = nullptr;
    for (const Kept& k : cells) {
      if (k.file == cells[i].file && (!like || (like->leftOut && !k.leftOut))) like = &k;
      if (like && !like->leftOut) break;
    }
    out.push_back(*like);
  }
  return out;
}

// Letter has a quarter inch of margin all round at the fixture's printer.
constexpr double kLetterMargin = 0.25;

class PrintwellKeptEdits : public PrintwellClick {
 protected:
  // Photo 4 x 6 in on Letter: two cells a page, a and b on the first, c on
  // the second.
  void TwoCellPages(CQelWindow* w) {
    if (!Shows(w, "comb_Paper", u"Letter")) {
      ASSERT_TRUE(Pick(w, "comb_Paper", "Letter"));
    }
    ASSERT_TRUE(Pick(w, "comb_Brand", "Generic"));
    ASSERT_TRUE(Pick(w, "comb_Template", "Photo 4 x 6 in (2) - Letter"));
    ASSERT_TRUE(StripFollows(w, 2));
    ASSERT_TRUE(ChoosePage(w, 0) || CurrentPage(w) == 0);
  }
  // A click on a cell of the page shown, which it then is the chosen one.
  void ChooseCell(CQelWindow* w, int32_t cell) {
    std::optional<POINT> at = CellCentre(w, cell, kLetterMargin);
    ASSERT_TRUE(at);
    ASSERT_TRUE(user_->ClickAt(*at));
    ASSERT_TRUE(user_->WaitFor([&] { return SelectedCell(w) == cell; }));
  }
  std::string FileIn(CQelWindow* w, int32_t page, int32_t cell) {
    WCHAR file[1024] = {};
    return Cmd(w, 25, Packed(page, cell), file) > 0 ? fs::path(QelToUTF8(file)).filename().string() : "";
  }
  // A drag from one point to another with the left button.
  bool Drag(POINT from, POINT to) {
    if (!user_->PressAt(from)) return false;
    const POINT mid{(from.x + to.x) / 2, (from.y + to.y) / 2};
    if (!user_->MoveTo(mid) || !user_->MoveTo(to)) return false;
    user_->Settle();
    return user_->ReleaseAt(to);
  }
};

TEST_F(PrintwellKeptEdits, EditsSurviveCopiesOneToTwoAndTwoToOneAPrinterChangeWithTheSamePaperAndAPaperChange) {
  StartPrinting();
  Script([&] {
    CQelWindow* w = WaitForDialog();
    ASSERT_NE(w, nullptr);
    TwoCellPages(w);
    // Page 1: a dragged onto b, the two change places.
    std::optional<POINT> c0 = CellCentre(w, 0, kLetterMargin), c1 = CellCentre(w, 1, kLetterMargin);
    ASSERT_TRUE(c0 && c1);
    ASSERT_EQ(FileIn(w, 0, 0), "a.jpg");
    ASSERT_TRUE(Drag(POINT{c0->x + 7, c0->y + 11}, *c1));
    ASSERT_TRUE(user_->WaitFor([&] { return FileIn(w, 0, 0) == "b.jpg" && FileIn(w, 0, 1) == "a.jpg"; }));
    // a turned and flipped; b zoomed in and panned.
    ChooseCell(w, 1);
    ASSERT_TRUE(user_->Key(w, "r"));
    ASSERT_TRUE(user_->Key(w, "h"));
    ASSERT_TRUE(user_->WaitFor([&] { return Cell(w, 0, 1).flip != 0 || Cell(w, 0, 1).rotation != 0; }));
    ChooseCell(w, 0);
    const double zoom = Cell(w, 0, 0).zoom;
    ASSERT_TRUE(user_->Key(w, "plus"));
    ASSERT_TRUE(user_->WaitFor([&] { return Cell(w, 0, 0).zoom > zoom; }));
    const SRect32 before = Cell(w, 0, 0).picRect;
    // (Pressed off the last click, which would otherwise make a double click.)
    ASSERT_TRUE(Drag(POINT{c0->x - 20, c0->y - 25}, POINT{c0->x + 5, c0->y + 5}));
    ASSERT_TRUE(user_->WaitFor([&] { return Cell(w, 0, 0).picRect.left != before.left; }));
    // Page 2: c copied from its copy button, and that copy left out.
    ASSERT_TRUE(ChoosePage(w, 1));
    c0 = CellCentre(w, 0, kLetterMargin);
    ASSERT_TRUE(c0 && user_->MoveTo(*c0));
    qel::Element* badge = nullptr;
    ASSERT_TRUE(user_->WaitFor([&] {
      badge = hl::FindElement(w, "butn_212_badge");
      return badge && badge->EffectivelyVisible();
    }));
    std::optional<POINT> b = user_->Where(w, badge);
    ASSERT_TRUE(b && user_->MoveTo(*b));
    ASSERT_TRUE(Click(w, "butn_22"));
    ASSERT_TRUE(user_->WaitFor([&] { return CellsShowing(w, "c.jpg") == 2; }));
    ChooseCell(w, 1);
    ASSERT_TRUE(user_->Key(w, "l"));
    ASSERT_TRUE(user_->WaitFor([&] {
      int32_t out = 0;
      return Cmd(w, 32, Packed(1, 1), &out) && out == 1;
    }));
    const std::vector<Kept> edited = Layout(w);
    ASSERT_EQ(edited.size(), 4u) << Describe(edited);
    ASSERT_EQ(PageCount(w), 2);

    // In cells of the same size every cell is as it was; in cells lying the
    // other way each photo keeps its place, turn, flip, being left out and
    // its own zoom (a filled cell fills its new shape).
    const auto exact = [](const std::vector<Kept>& a, const std::vector<Kept>& b) { return a == b; };
    const auto ownState = [](const std::vector<Kept>& a, const std::vector<Kept>& b) {
      if (a.size() != b.size()) return false;
      for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].file != b[i].file || a[i].rotation != b[i].rotation || a[i].flip != b[i].flip ||
            a[i].leftOut != b[i].leftOut)
          return false;
      }
      return a[0].zoom == b[0].zoom;  // b, zoomed by hand
    };
    struct Change {
      const char* what;
      std::function<bool()> make;
      std::vector<Kept> expect;
      std::function<bool(const std::vector<Kept>&, const std::vector<Kept>&)> same;
    };
    const Change changes[] = {
        {"copies 1 -> 2", [&] { return Click(w, "butn_CopiesMore") && Becomes(w, "view_Copies", u"2"); },
         OneMoreEach(edited), exact},
        {"copies 2 -> 1", [&] { return Click(w, "butn_CopiesLess") && Becomes(w, "view_Copies", u"1"); }, edited,
         exact},
        {"another printer with the same paper",
         [&] { return Pick(w, "comb_Printer", "Print to File (PDF)") && Shows(w, "comb_Paper", u"Letter"); }, edited,
         exact},
        {"another paper, its cells lying the same way", [&] { return Pick(w, "comb_Paper", "A4"); }, edited, exact},
        {"another layout, its cells lying the other way",
         [&] { return Pick(w, "comb_Template", "Photo 3.5 x 5 in (4) - A4"); }, edited, ownState},
    };
    for (const Change& c : changes) {
      SCOPED_TRACE(c.what);
      ASSERT_TRUE(c.make());
      std::vector<Kept> now;
      EXPECT_TRUE(user_->WaitFor([&] { return c.same(c.expect, now = Layout(w)); }))
          << "wanted:" << Describe(c.expect) << "\nfound:" << Describe(now) << "\nwith " << PageCount(w) << " pages";
    }
    for (int i = 0; i < 20; ++i) user_->Settle();
    EXPECT_TRUE(SaveScreen(w, testenv::BuildDir() / "screenshots/print-dialog-edits-kept.png"));
    ASSERT_TRUE(Click(w, "butn_Cancel"));
  });
  EXPECT_EQ(answer_, 0);
}

TEST_F(PrintwellKeptEdits, FewerCopiesAskFirstNamingThePhotosWhoseChangedCopiesWouldGo) {
  StartPrinting();
  Script([&] {
    CQelWindow* w = WaitForDialog();
    ASSERT_NE(w, nullptr);
    TwoCellPages(w);
    ASSERT_TRUE(Click(w, "butn_CopiesMore"));
    ASSERT_TRUE(StripFollows(w, 3));
    // Both copies of a changed, each its own way.
    ChooseCell(w, 0);
    ASSERT_TRUE(user_->Key(w, "h"));
    ChooseCell(w, 1);
    ASSERT_TRUE(user_->Key(w, "r"));
    ASSERT_TRUE(user_->WaitFor([&] { return Cell(w, 0, 0).flip && Cell(w, 0, 1).rotation; }));
    const std::vector<Kept> two = Layout(w);
    // Asked, and answered no: nothing changes.
    ASSERT_TRUE(Click(w, "butn_CopiesLess"));
    CQelWindow* q = emailtest::WaitForDialog(*user_, "text_Msg");
    ASSERT_NE(q, nullptr);
    const std::string text = QelToUTF8(hl::Read(q, "text_Msg").text);
    EXPECT_NE(text.find("\"\u2068a.jpg\u2069\""), std::string::npos) << text;
    EXPECT_EQ(text.find("b.jpg"), std::string::npos) << text;
    EXPECT_TRUE(SaveScreen(q, testenv::BuildDir() / "screenshots/print-dialog-fewer-copies-question.png"));
    ASSERT_TRUE(Click(q, "butn_No"));
    ASSERT_TRUE(user_->WaitFor([&] { return !emailtest::ModalWith("text_Msg"); }));
    EXPECT_EQ(hl::Read(w, "view_Copies").text, u"2");
    EXPECT_EQ(Layout(w), two);
    // Asked again, and agreed: one copy each, a's first (flipped) kept.
    ASSERT_TRUE(Click(w, "butn_CopiesLess"));
    q = emailtest::WaitForDialog(*user_, "text_Msg");
    ASSERT_NE(q, nullptr);
    ASSERT_TRUE(Click(q, "butn_Yes"));
    ASSERT_TRUE(Becomes(w, "view_Copies", u"1"));
    ASSERT_TRUE(StripFollows(w, 2));
    EXPECT_EQ(FileIn(w, 0, 0), "a.jpg");
    EXPECT_TRUE(Cell(w, 0, 0).flip);
    ASSERT_TRUE(Click(w, "butn_Cancel"));
  });
  EXPECT_EQ(answer_, 0);
}

}  // namespace
