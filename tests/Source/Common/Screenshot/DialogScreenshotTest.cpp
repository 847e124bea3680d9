// Dialogs of the plug-ins that the stand-in camera and a test's files do
// not bring up, on the GTK backend as a user sees them, filled with the
// texts their owners put in: saved to build/screenshots/ for anyone to look
// at, and checked to be more than a blank window.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "CDlgBase.h"
#include "DlgLayoutHelpers.h"
#include "DlgWarning.h"
#include "PngColours.h"
#include "PrivateDisplay.h"
#include "QelGtk.h"
#include "TestEnvironment.h"
#include "qel/QelBackend.h"

namespace fs = std::filesystem;

namespace {

class DialogScreenshot : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_X(testenv::StartPrivateDisplay(), "no X server could be started");
    ::setenv("DUNSELLOW_BUNDLE", (testenv::StageDir() / "Dunsellow.app").c_str(), 1);
    SKIP_WITHOUT_X(!qel::IsHeadless(), "GTK cannot use the X server");
    out_ = testenv::BuildDir() / "screenshots";
    fs::create_directories(out_);
  }
  static std::string Layout(const std::string& relative) {
    return "$M\\" + (testenv::StageDir() / "Dunsellow.app/Contents" / relative).string();
  }
  // Runs `dialog` modally until it is on screen, saves it, and cancels it.
  void Shoot(CQelModalWnd* dialog, const std::string& name) {
    const fs::path png = out_ / name;
    bool saved = false;
    auto shot = [&] {
      GtkWidget* top = qel::gtk::NativeWindow(dialog);
      if (!dialog->InModal() || !top || !gtk_widget_get_mapped(top)) return false;
      saved = qel::gtk::SaveWindowPng(dialog, png.string());
      dialog->EndModal(CQelModalWnd::kResultCancel);
      return true;
    };
    g_timeout_add(
        20,
        [](gpointer data) {
          return gboolean((*static_cast<decltype(shot)*>(data))() ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE);
        },
        &shot);
    dialog->DoModal();
    g_source_remove_by_user_data(&shot);
    EXPECT_TRUE(saved) << name;
    EXPECT_GE(testpng::DistinctColours(png), 16u) << name;
  }
  fs::path out_;
};

TEST_F(DialogScreenshot, WarningsWithADoNotShowAgainBox) {
  struct Case {
    const char* layout;
    const char16_t* text;
    const char* png;
  } cases[] = {
      {"UI/WarningLowQuality.aui",
       u"Super quality at this picture size takes more processing time, so the live picture may become slower.",
       "super-quality-reminder.png"},
      {"UI/WarningMsgWithCheckBox.aui",
       u"A file of the album was moved or deleted by another program. The album is read again.",
       "album-file-gone.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.png);
    CDlgWarningWithCheck dialog(nullptr, c.text, 0, 0);
    ASSERT_TRUE(dialog.Create(Layout(c.layout).c_str(), nullptr, nullptr));
    dialog.RepositionWindow(2);
    Shoot(&dialog, c.png);
    // Both buttons in the window, right of the check box.
    const SRect32 window = dialog.Root()->Bounds();
    const SRect32 box = dlg::Find(dialog.Root(), "chck_NotShowAgain")->Bounds();
    for (const char* name : {"butn_Cancel", "butn_Continue"}) {
      const SRect32 b = dlg::Find(dialog.Root(), name)->Bounds();
      EXPECT_TRUE(b.left >= box.right && b.right <= window.right && b.bottom <= window.bottom) << name;
    }
  }
}

// Dialogs of the plug-ins' base, with what their classes write into them.
TEST_F(DialogScreenshot, ThePlugInsCameraAndMovieSaveDialogs) {
  struct Case {
    const char* layout;
    std::function<void(qel::Element*)> fill;
    const char* png;
  } cases[] = {
      {"Modules/Capture/UI/DeviceLost.aui",
       [](qel::Element* root) {
         qel::Element* list = dlg::Find(root, "comb_devicelist");
         ASSERT_NE(list, nullptr);
         list->AddItem(u"USB Document Camera (1)");
         list->AddItem(u"Integrated Webcam");
         list->SetSelection(0);
         dlg::AlignButtonsRight(dlg::Find(root, "cata_butn"));
       },
       "camera-disconnected.png"},
      {"Modules/Edit/UI/ConvertProgress.aui",
       [](qel::Element* root) {
         dlg::SetText(root, "view_Info", u"/home/ann/Documents/Document Camera Media/Capture/Lesson 2.mov");
         if (qel::Element* bar = dlg::Find(root, "hscl_Progress")) bar->SetScrollPos(40);
       },
       "movie-save-progress.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.png);
    CDlgBase dialog;
    ASSERT_TRUE(dialog.Create(Layout(c.layout).c_str(), nullptr, nullptr));
    c.fill(dialog.Root());
    dialog.RepositionWindow(2);
    Shoot(&dialog, c.png);
  }
}

}  // namespace
