// Every cell action of the print dialog's preview, as a user reaches it at
// the X server: from the menu a right click on a photo opens, and from its
// key, each with its effect on the cell checked through the control.
#include "PrintwellClickFixture.h"

#include <algorithm>
#include <tuple>

#include "CellActions.h"
#include "img/Operations.h"

using namespace printwelltest;

namespace {

TEST_F(PrintwellClick, EveryCellActionFromTheCellsMenuAndFromItsKey) {
  StartPrinting();
  Script([&] {
    CQelWindow* w = WaitForDialog();
    ASSERT_NE(w, nullptr);
    // One photo a page, one cell filling it.
    ASSERT_TRUE(OnePhotoAPage(w));
    ASSERT_TRUE(StripFollows(w, 3));
    ASSERT_TRUE(SelectPhoto(w, "a.jpg"));
    // The menu as the user meets it: nothing copied yet, so no Paste.
    ASSERT_TRUE(OpenCellMenu(w, "Paste"));
    EXPECT_FALSE(MenuItemEnabled("Paste"));
    EXPECT_TRUE(MenuItemEnabled("Turn Right"));
    EXPECT_TRUE(SaveScreen(w, testenv::BuildDir() / "screenshots/print-dialog-cell-menu.png"));
    ASSERT_TRUE(user_->Key("Escape"));
    ASSERT_TRUE(user_->WaitFor([&] { return user_->OpenMenuItems().empty(); }));

    // Each action from the menu, then from its key; `arm` notes the state
    // before (on the GTK thread) and answers the test of its effect.
    using Check = std::function<bool()>;
    const auto both = [&](const std::string& label, const std::string& key, const std::string& prepare,
                          const std::function<Check()>& arm) {
      SCOPED_TRACE(label);
      for (bool menu : {true, false}) {
        if (!prepare.empty()) {
          ASSERT_TRUE(user_->Key(w, prepare));
          ASSERT_TRUE(user_->WaitFor([&] { return States(w) & cellactions::kAutoCropOff; }));
        }
        Check done;
        user_->OnMain([&] { done = arm(); });
        ASSERT_TRUE(menu ? FromMenu(w, label) : user_->Key(w, key)) << (menu ? "menu" : key);
        ASSERT_TRUE(user_->WaitFor(done)) << (menu ? "from the menu" : "from the key " + key);
      }
    };
    const auto cell = [&] { return Cell(w, CurrentPage(w), 0); };
    both("Zoom In", "plus", "", [&]() -> Check {
      const double before = cell().zoom;
      return [&, before] { return cell().zoom > before; };
    });
    both("Zoom Out", "minus", "", [&]() -> Check {
      const double before = cell().zoom;
      return [&, before] { return cell().zoom < before; };
    });
    both("Show the Whole Photo", "0", "plus", [&]() -> Check { return [&] { return cell().zoom == 1.0; }; });
    both("Fill the Cell", "f", "plus", [&]() -> Check {
      return [&] { return !(States(w) & cellactions::kAutoCropOff); };
    });
    both("Turn Right", "r", "", [&]() -> Check {
      const int32_t before = cell().rotation;
      return [&, before] { return cell().rotation == (before + 270) % 360; };
    });
    both("Turn Left", "shift+r", "", [&]() -> Check {
      const int32_t before = cell().rotation;
      return [&, before] { return cell().rotation == (before + 90) % 360; };
    });
    // Flips: the printed cell is the one before, mirrored.
    for (const auto& [label, key, axis] : {std::tuple{"Flip Horizontally", "h", img::FlipAxis::kLeftRight},
                                           std::tuple{"Flip Vertically", "v", img::FlipAxis::kTopBottom}}) {
      both(label, key, "", [&, axis = axis]() -> Check {
        const img::Bitmap mirrored = img::Flip(CellPicture(w, CurrentPage(w), 0), axis);
        return [&, mirrored] { return Difference(CellPicture(w, CurrentPage(w), 0), mirrored) < 3.0; };
      });
    }
    // Left out, and put back: the menu then offers it back.
    ASSERT_TRUE(FromMenu(w, "Leave Out"));
    ASSERT_TRUE(user_->WaitFor([&] {
      int32_t out = 0;
      return Cmd(w, 32, Packed(CurrentPage(w), 0), &out) && out == 1;
    }));
    ASSERT_TRUE(OpenCellMenu(w, "Put Back"));
    ASSERT_TRUE(user_->ClickMenuItem("Put Back"));
    ASSERT_TRUE(user_->WaitFor([&] {
      int32_t out = 1;
      return Cmd(w, 32, Packed(CurrentPage(w), 0), &out) && out == 0;
    }));
    ASSERT_TRUE(user_->Key(w, "l"));
    ASSERT_TRUE(user_->WaitFor([&] {
      int32_t out = 0;
      return Cmd(w, 32, Packed(CurrentPage(w), 0), &out) && out == 1;
    }));
    ASSERT_TRUE(user_->Key(w, "l"));

    // Copy and paste: b copied and pasted from the menu, c by the keys
    // (pasting onto the same photo adds a copy of it).
    const auto showing = [&](const char* name, int32_t n) {
      return user_->WaitFor([&] { return CellsShowing(w, name) == n; });
    };
    ASSERT_TRUE(SelectPhoto(w, "b.jpg"));
    ASSERT_TRUE(FromMenu(w, "Copy"));
    ASSERT_TRUE(user_->WaitFor([&] { return States(w) & cellactions::kCanPaste; }));
    ASSERT_TRUE(FromMenu(w, "Paste"));
    ASSERT_TRUE(showing("b.jpg", 2));
    ASSERT_TRUE(SelectPhoto(w, "c.jpg"));
    ASSERT_TRUE(user_->Key(w, "ctrl+c"));
    ASSERT_TRUE(user_->Key(w, "ctrl+v"));
    ASSERT_TRUE(showing("c.jpg", 2));
    ASSERT_TRUE(StripFollows(w, 5));
    // Cut takes the cell away; Delete too.
    ASSERT_TRUE(SelectPhoto(w, "b.jpg"));
    ASSERT_TRUE(FromMenu(w, "Cut"));
    ASSERT_TRUE(showing("b.jpg", 1));
    ASSERT_TRUE(SelectPhoto(w, "c.jpg"));
    ASSERT_TRUE(user_->Key(w, "ctrl+x"));
    ASSERT_TRUE(showing("c.jpg", 1));
    ASSERT_TRUE(SelectPhoto(w, "b.jpg"));
    ASSERT_TRUE(FromMenu(w, "Delete"));
    ASSERT_TRUE(showing("b.jpg", 0));
    ASSERT_TRUE(SelectPhoto(w, "c.jpg"));
    ASSERT_TRUE(user_->Key(w, "Delete"));
    ASSERT_TRUE(showing("c.jpg", 0));
    ASSERT_TRUE(StripFollows(w, 1));
    ASSERT_TRUE(Click(w, "butn_Cancel"));
  });
  EXPECT_EQ(answer_, 0);
}

}  // namespace

namespace {

// With Caps Lock on the cell actions' letter keys act as without it: R turns
// right, Shift+R left, H flips, L leaves the photo out, Ctrl+C and Ctrl+V
// copy and paste.
TEST_F(PrintwellClick, TheCellKeysActTheSameWithCapsLockOn) {
  StartPrinting();
  Script([&] {
    CQelWindow* w = WaitForDialog();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(OnePhotoAPage(w));
    ASSERT_TRUE(StripFollows(w, 3));
    ASSERT_TRUE(SelectPhoto(w, "a.jpg"));
    testenv::CapsLockOn caps(*user_);
    ASSERT_TRUE(caps) << "Caps Lock could not be turned on";
    PressCellKeys(w, [&](const char* key) { return user_->Key(w, key); });
    ASSERT_TRUE(Click(w, "butn_Cancel"));
  });
  EXPECT_EQ(answer_, 0);
}

// Under layouts of another script the cell keys act by their keys, each
// once: R turns right and Shift+R left, H flips, L leaves the photo out,
// Ctrl+C and Ctrl+V copy and paste. Under "bg,us" the keys are pressed
// where its US group has them; Hebrew alone ("il") has no US group, its
// keys are pressed by the US keyboard's key codes, and there R gives a
// Hebrew letter, Shift+R a Latin capital.
class PrintwellLayoutKeys : public PrintwellClick, public ::testing::WithParamInterface<const char*> {};

TEST_P(PrintwellLayoutKeys, TheCellKeysActByTheirKeysOnce) {
  StartPrinting();
  Script([&] {
    CQelWindow* w = WaitForDialog();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(OnePhotoAPage(w));
    ASSERT_TRUE(StripFollows(w, 3));
    ASSERT_TRUE(SelectPhoto(w, "a.jpg"));
    testenv::LayoutsSet layouts(*user_, GetParam());
    ASSERT_TRUE(layouts) << "the X server did not take the layouts " << GetParam();
    const int group = std::string(GetParam()) == "il" ? testenv::XUser::kUsKeyboard : 1;
    PressCellKeys(w, [&](const char* key) { return user_->KeyAt(w, key, group); });
    ASSERT_TRUE(Click(w, "butn_Cancel"));
  });
  EXPECT_EQ(answer_, 0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, PrintwellLayoutKeys, ::testing::Values("bg,us", "il"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), ',', '_');
                           return name;
                         });

}  // namespace
