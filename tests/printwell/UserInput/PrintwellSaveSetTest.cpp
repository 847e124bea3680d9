// Save as Pictures over an earlier set of the same name, through the X
// server: GTK's chooser does not ask on its own; the dialog asks once for
// the whole set, naming the files it would replace and those of the earlier,
// longer set it would remove; "Replace" leaves exactly the new set.
#include <sys/stat.h>

#include <map>

#include "PrintwellClickFixture.h"

using namespace printwelltest;

namespace {

class PrintwellSaveSet : public PrintwellClick {
 protected:
  // Save as Pictures: the folder and name set in GTK's chooser once it has
  // the keyboard (the last chooser gone first), then its Save button clicked.
  // Typed, the name would bring up the chooser's completion list of the
  // folder's earlier set, which can take the key meant for the chooser.
  bool SaveAs(CQelWindow* w, const fs::path& file) {
    if (!user_->WaitFor([] { return testenv::ShownToplevel("GtkFileChooserDialog") == nullptr; })) return false;
    if (!Click(w, "butn_SaveImages") || !WaitForChooser()) return false;
    user_->Settle();
    GtkWidget* save = nullptr;
    user_->OnMain([&] {
      GtkWidget* chooser = testenv::ShownToplevel("GtkFileChooserDialog");
      if (!chooser) return;
      gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), file.parent_path().c_str());
      gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), file.filename().c_str());
      save = gtk_dialog_get_widget_for_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    });
    // The chooser takes a new folder in a moment.
    const auto chosen = [&] {
      std::string name;
      user_->OnMain([&] {
        GtkWidget* chooser = testenv::ShownToplevel("GtkFileChooserDialog");
        gchar* f = chooser ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser)) : nullptr;
        if (f) name = f;
        g_free(f);
      });
      return name;
    };
    return save && user_->WaitFor([&] { return chosen() == file.string(); }) && user_->Click(save);
  }
  // The folder's files with the inode each has.
  static std::map<std::string, ino_t> Files(const fs::path& dir) {
    std::map<std::string, ino_t> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
      struct stat st {};
      if (::stat(e.path().c_str(), &st) == 0) out[e.path().filename().string()] = st.st_ino;
    }
    return out;
  }
  static std::vector<std::string> Names(const std::map<std::string, ino_t>& files) {
    std::vector<std::string> out;
    for (const auto& [name, inode] : files) out.push_back(name);
    return out;
  }
};

TEST_F(PrintwellSaveSet, OneQuestionForTheWholeSetAndReplaceLeavesExactlyTheNewSet) {
  const fs::path out = dir_ / "out";
  fs::create_directories(out);
  StartPrinting();
  Script([&] {
    CQelWindow* w = WaitForDialog();
    ASSERT_NE(w, nullptr);
    // One photo a page, two copies: six pages saved.
    ASSERT_TRUE(OnePhotoAPage(w));
    ASSERT_TRUE(Click(w, "butn_CopiesMore"));
    ASSERT_TRUE(StripFollows(w, 6));
    ASSERT_TRUE(SaveAs(w, out / "Page.jpg"));
    ASSERT_TRUE(JobEndsSaying(w, u"The pictures are saved."));
    const auto six = Files(out);
    ASSERT_EQ(Names(six), (std::vector<std::string>{"Page.jpg", "Page_1.jpg", "Page_2.jpg", "Page_3.jpg",
                                                   "Page_4.jpg", "Page_5.jpg"}));
    // Three pages over them: one question, the chooser's own never.
    ASSERT_TRUE(Click(w, "butn_CopiesLess"));
    ASSERT_TRUE(StripFollows(w, 3));
    for (bool replace : {false, true}) {
      SCOPED_TRACE(replace ? "Replace" : "Cancel");
      ASSERT_TRUE(SaveAs(w, out / "Page.jpg"));
      CQelWindow* q = emailtest::WaitForDialog(*user_, "text_Msg");
      ASSERT_NE(q, nullptr);
      EXPECT_EQ(testenv::ShownToplevel("GtkMessageDialog"), nullptr);
      const std::string text = QelToUTF8(hl::Read(q, "text_Msg").text);
      for (const char* name : {"Page.jpg", "Page_1.jpg", "Page_2.jpg", "Page_3.jpg", "Page_4.jpg", "Page_5.jpg"})
        EXPECT_NE(text.find(std::string("\"\u2068") + name + "\u2069\""), std::string::npos) << name << " in: " << text;
      if (!replace) {
        EXPECT_TRUE(SaveScreen(q, testenv::BuildDir() / "screenshots/print-dialog-replace-set-question.png"));
        ASSERT_TRUE(Click(q, "butn_No"));
        ASSERT_TRUE(user_->WaitFor([&] { return !emailtest::ModalWith("text_Msg"); }));
        EXPECT_EQ(Files(out), six);  // not a file touched
        continue;
      }
      ASSERT_TRUE(Click(q, "butn_Yes"));
      ASSERT_TRUE(JobEndsSaying(w, u"The pictures are saved."));
    }
    // The new set whole, every file of it new, nothing of the old set left.
    const auto three = Files(out);
    ASSERT_EQ(Names(three), (std::vector<std::string>{"Page.jpg", "Page_1.jpg", "Page_2.jpg"}));
    for (const auto& [name, inode] : three) EXPECT_NE(inode, six.at(name)) << name;
    ASSERT_TRUE(Click(w, "butn_Cancel"));
  });
  EXPECT_EQ(answer_, 1);
}

}  // namespace
