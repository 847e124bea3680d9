// Every dialog of the program has a name on the desktop, as its task
// switcher and a screen reader read it from the X server: its heading, or
// the program's name where it has none. Each dialog is opened as a user
// opens it, under a window manager.
#include <filesystem>
#include <functional>
#include <set>

#include "ProgramUser.h"
#include "WindowTitles.h"

namespace fs = std::filesystem;

namespace {

// The front-most dialog, or null.
CQelModalWnd* FrontDialog() {
  const std::vector<CQelWindow*> windows = QelWindows();
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    auto* modal = dynamic_cast<CQelModalWnd*>(*it);
    if (modal && modal->InModal()) return modal;
  }
  return nullptr;
}

class DialogTitlesClick : public ProgramUser {
 public:
  // Opens a dialog over `under` (null: the main window), reads the names
  // the X server holds for it and leaves it by `leave`.
  testenv::XWindowNames NamesOfDialog(const std::function<void()>& open, const char* leave,
                                      CQelModalWnd* under = nullptr) {
    testenv::XWindowNames names;
    CQelModalWnd* dialog = nullptr;
    open();
    EXPECT_TRUE(user_->WaitFor(
        [&] { return (dialog = FrontDialog()) != nullptr && dialog != under && ShownIn(dialog, leave); }, 60))
        << "no dialog came";
    if (!dialog || dialog == under) return names;
    EXPECT_TRUE(user_->WaitUntilReady(dialog, leave));
    user_->OnMain([&] { names = testenv::XNamesOf(dialog); });
    EXPECT_TRUE(user_->Click(dialog, leave));
    EXPECT_TRUE(user_->WaitFor([&] { return FrontDialog() == under; }, 60));
    return names;
  }
  static size_t Photos() {
    size_t n = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(testenv::Root(), ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (ec) break;
      n += it->path().extension() == ".jpg" ? 1 : 0;
    }
    return n;
  }
};

TEST_F(DialogTitlesClick, EveryDialogIsNamedByItsHeadingOrTheProgram) {
  Start(/*windowManager=*/true);
  OpenCapture();
  ASSERT_TRUE(user_->WaitFor([this] { return Enabled("butn_image"); }, 30));
  bool written = false;
  for (int attempt = 0; attempt < 5 && !written; ++attempt) {
    ASSERT_TRUE(user_->Click(Frame(), "butn_image"));
    written = user_->WaitFor([&] { return Photos() == 1; }, 4);
  }
  ASSERT_TRUE(written);
  ASSERT_TRUE(user_->WaitFor([&] { return Enabled("butn_Email") && Enabled("butn_print"); }));

  struct Row {
    const char* dialog;
    std::function<void()> open;
    const char* leave;
    std::string name;
  };
  const std::vector<Row> rows = {
      {"Options", [&] { ASSERT_TRUE(user_->Key(Frame(), "ctrl+comma")); }, "butn_Cancel", "Options"},
      {"About", [&] { ASSERT_TRUE(user_->ClickMenu(Frame(), {"Dunsellow", "About Dunsellow"})); },
       "cata_MouseDown", "About Dunsellow"},
      {"capture settings", [&] { ASSERT_TRUE(user_->Click(Frame(), "butn_CaptureSettings")); }, "butn_Cancel",
       "Capture Settings"},
      {"e-mail", [&] { ASSERT_TRUE(user_->Click(Frame(), "butn_Email")); }, "butn_Cancel", "Send by E-mail"},
      {"print", [&] { ASSERT_TRUE(user_->Click(Frame(), "butn_print")); }, "butn_Cancel", "Print"},
      {"the warning before a delete", [&] { ASSERT_TRUE(user_->Click(Frame(), "butn_Delete")); }, "butn_No",
       "Dunsellow"},
  };
  user_->Run([&] {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.dialog);
      const testenv::XWindowNames names = NamesOfDialog(row.open, row.leave);
      EXPECT_EQ(names.net, row.name);
      EXPECT_EQ(names.wm, row.name);
    }
    // A message without a heading of its own: Options refusing a folder
    // that is not there.
    ASSERT_TRUE(user_->Key(Frame(), "ctrl+comma"));
    CQelModalWnd* options = nullptr;
    ASSERT_TRUE(user_->WaitFor([&] { return (options = Modal()) != nullptr && ShownIn(options, "butn_OK"); }));
    ASSERT_TRUE(user_->Click(options, "tabi_Advanced"));
    ASSERT_TRUE(user_->WaitFor([&] { return ShownIn(options, "cedt_path1"); }));
    ASSERT_TRUE(user_->Click(options, "cedt_path1"));
    ASSERT_TRUE(user_->Key("ctrl+a"));
    ASSERT_TRUE(user_->Type("/no/such/folder"));
    const testenv::XWindowNames refusal =
        NamesOfDialog([&] { ASSERT_TRUE(user_->Click(options, "butn_OK")); }, "butn_Ok", options);
    EXPECT_EQ(refusal.net, "Dunsellow");
    EXPECT_EQ(refusal.wm, "Dunsellow");
    ASSERT_TRUE(user_->Click(options, "butn_Cancel"));
    ASSERT_TRUE(user_->WaitFor([] { return Modal() == nullptr; }));
  });
}

}  // namespace
