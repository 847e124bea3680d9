// The print and page set-up dialogs as a user meets them: GTK's dialogs on
// a private X server, answered with the keyboard through the X server.
#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "CPrintManager.h"
#include "PrivateDisplay.h"
#include "TestEnvironment.h"
#include "XUser.h"
#include "print/PrintSystem.h"
#include "qel/QelBackend.h"

namespace {

// The dialog as GTK draws it, into the build folder's screenshots.
void SaveScreenshot(GtkWidget* dialog, const std::string& name) {
  const int w = gtk_widget_get_allocated_width(dialog), h = gtk_widget_get_allocated_height(dialog);
  cairo_surface_t* shot = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(shot);
  gtk_widget_draw(dialog, cr);
  cairo_destroy(cr);
  auto dir = testenv::BuildDir() / "screenshots";
  std::filesystem::create_directories(dir);
  cairo_surface_write_to_png(shot, (dir / name).c_str());
  cairo_surface_destroy(shot);
}

class PrintDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_X(testenv::StartPrivateDisplay(), "no X server could be started");
    SKIP_WITHOUT_X(testenv::StartWindowManager(), "no window manager");
    SKIP_WITHOUT_X(!qel::IsHeadless(), "GTK cannot use the display");
    user = std::make_unique<testenv::XUser>();
    ASSERT_TRUE(user->Ready()) << "the X server has no XTest";
    mgr = std::make_unique<CZylPrintManager>(nullptr);  // no printers: the file destination
  }

  // Runs a dialog; the dialog's own loop acts as the user once it is drawn
  // and ready: a key ("Escape") or a click on the button of a response.
  // Everything stays on the GTK thread. Gives the manager's answer.
  int32_t Answer(bool pageSetup, const std::string& key, const std::string& screenshot) {
    return Answer(pageSetup, key, 0, screenshot);
  }
  int32_t Click(bool pageSetup, GtkResponseType response, const std::string& screenshot) {
    return Answer(pageSetup, "", response, screenshot);
  }

  struct Plan {
    testenv::XUser* user;
    GType type;
    bool pageSetup;
    std::string key;
    int response;
    std::string screenshot;
    int ticks = 0;
    int shownTicks = 0;
    bool acted = false;
  };

  static gboolean Act(gpointer data) {
    Plan& plan = *static_cast<Plan*>(data);
    GtkWidget* d = testenv::ShownToplevel(plan.type);
    GdkWindow* w = d ? gtk_widget_get_window(d) : nullptr;
    GtkWidget* button = d && plan.response ? gtk_dialog_get_widget_for_response(GTK_DIALOG(d), plan.response) : nullptr;
    // Drawn once; or, where the frame clock does not count its frames (seen
    // under the thread sanitizer), shown for a second.
    const bool viewable = w && gdk_window_is_viewable(w);
    plan.shownTicks = viewable ? plan.shownTicks + 1 : 0;
    const bool drawn = viewable && ((gdk_window_get_frame_clock(w) &&
                                     gdk_frame_clock_get_frame_counter(gdk_window_get_frame_clock(w)) >= 1) ||
                                    plan.shownTicks > 20);
    const bool ready = drawn && (!plan.response || (button && gtk_widget_is_drawable(button))) &&
                       (plan.pageSetup || gtk_print_unix_dialog_get_selected_printer(GTK_PRINT_UNIX_DIALOG(d)));
    if (!ready) {
      if (++plan.ticks < 400) return G_SOURCE_CONTINUE;  // 20 s
      if (d) gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_CANCEL);  // never left open
      return G_SOURCE_REMOVE;
    }
    SaveScreenshot(d, plan.screenshot);
    plan.acted = plan.response ? button && plan.user->Click(button) : plan.user->Key(plan.key);
    if (!plan.acted) gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_CANCEL);
    return G_SOURCE_REMOVE;
  }

  int32_t Answer(bool pageSetup, const std::string& key, int response, const std::string& screenshot) {
    Plan plan{user.get(), pageSetup ? GTK_TYPE_PAGE_SETUP_UNIX_DIALOG : GTK_TYPE_PRINT_UNIX_DIALOG, pageSetup, key,
              response, screenshot};
    guint source = g_timeout_add(50, &PrintDialogs::Act, &plan);
    const int32_t result = pageSetup ? mgr->PageSetup(nullptr) : mgr->DoPrintSetup(nullptr, 1);
    g_source_remove_by_user_data(&plan);
    (void)source;
    EXPECT_TRUE(plan.acted) << "the dialog did not take the user's answer";
    return result;
  }

  std::unique_ptr<testenv::XUser> user;
  std::unique_ptr<CZylPrintManager> mgr;
};

TEST_F(PrintDialogs, EscapeCancelsAndReturnPrintsToTheChosenFile) {
  const std::string out = (testenv::MakeTempDir("dialog") / "chosen.pdf").string();
  mgr->SetOutputFile(out);
  mgr->SetPortrait(1);
  EXPECT_EQ(Answer(false, "Escape", "gtk-print-dialog.png"), 0);
  EXPECT_EQ(Answer(false, "Return", "gtk-print-dialog-again.png"), 1);
  EXPECT_EQ(mgr->GetDestinationType(), kZylDestinationFile);
  // The job goes to the file the dialog kept.
  ASSERT_EQ(mgr->StartPrint(u"From the dialog"), 1);
  ASSERT_EQ(mgr->StartPage(), 1);
  ASSERT_EQ(mgr->EndPage(), 1);
  ASSERT_EQ(mgr->EndPrint(0), 1) << mgr->LastJobError();
  EXPECT_TRUE(std::filesystem::exists(out));
}

TEST_F(PrintDialogs, PageSetupAnswersTheUser) {
  EXPECT_EQ(Click(true, GTK_RESPONSE_CANCEL, "page-setup-dialog.png"), 0);
  mgr->SetPortrait(0);
  EXPECT_EQ(Click(true, GTK_RESPONSE_OK, "page-setup-dialog-again.png"), 1);
  EXPECT_EQ(mgr->GetPortrait(), 0);  // the orientation it was shown with
}

// A paper GTK's page set-up lists and the printer does not (US Legal; the
// printer has only Letter), picked in the paper list with the keyboard,
// goes with the job as a size of the user's own, and the page is drawn at
// that size.
TEST_F(PrintDialogs, APaperThePrinterDoesNotListGoesWithTheJob) {
  const auto dir = testenv::MakeTempDir("paper");
  std::ofstream(dir / "printers.xml") << R"(<PrintFixture spool="spool">
  <Printer name="Desk Laser" makeAndModel="Acme Laser" default="1" color="0">
    <Media id="na_letter_8.5x11in" name="Letter" width="21590" height="27940" left="423" right="423" top="423" bottom="423"/>
  </Printer>
</PrintFixture>)";
  auto system = print::MakeFakeSystem((dir / "printers.xml").string());
  ASSERT_NE(system, nullptr);
  CZylPrintManager manager(system);
  int32_t answer = -1;
  std::function<void()> run = [&] { answer = manager.PageSetup(nullptr); };
  auto dialog = [] { return testenv::ShownToplevel(GTK_TYPE_PAGE_SETUP_UNIX_DIALOG); };
  // The paper list: the combo box whose rows are papers.
  auto paperList = [&]() -> GtkWidget* {
    GtkWidget* found = nullptr;
    std::function<void(GtkWidget*)> walk = [&](GtkWidget* w) {
      if (found) return;
      if (GTK_IS_COMBO_BOX(w) && gtk_buildable_get_name(GTK_BUILDABLE(w)) &&
          std::string(gtk_buildable_get_name(GTK_BUILDABLE(w))) == "paper_size_combo")
        found = w;
      if (GTK_IS_CONTAINER(w)) {
        GList* kids = gtk_container_get_children(GTK_CONTAINER(w));
        for (GList* k = kids; k; k = k->next) walk(GTK_WIDGET(k->data));
        g_list_free(kids);
      }
    };
    if (GtkWidget* d = dialog()) walk(d);
    return found;
  };
  // The paper the dialog holds now (GTK's PWG name).
  auto paper = [&] {
    std::string name;
    user->OnMain([&] {
      GtkWidget* d = dialog();
      GtkPageSetup* setup = d ? gtk_page_setup_unix_dialog_get_page_setup(GTK_PAGE_SETUP_UNIX_DIALOG(d)) : nullptr;
      if (setup) name = gtk_paper_size_get_name(gtk_page_setup_get_paper_size(setup));
    });
    return name;
  };
  user->Run([&] {
    user->OnMain([&] {
      g_idle_add([](gpointer f) {
        (*static_cast<std::function<void()>*>(f))();
        return gboolean(G_SOURCE_REMOVE);
      }, &run);
    });
    GtkWidget* list = nullptr;
    ASSERT_TRUE(user->WaitFor([&] {
      list = paperList();
      return list && gtk_widget_is_drawable(list);
    })) << "no paper list in the page set-up";
    ASSERT_TRUE(user->WaitFor([&] { return user->Where(list).has_value(); }));
    user->OnMain([&] { gtk_widget_grab_focus(list); });
    // From the top of the list down to US Legal, one arrow key at a time
    // (the list's last row, which opens GTK's own sizes, is never reached).
    ASSERT_TRUE(user->Key("Home"));
    user->Settle();
    for (int i = 0; i < 20 && paper() != "na_legal"; ++i) {
      ASSERT_TRUE(user->Key("Down"));
      user->Settle();
    }
    ASSERT_EQ(paper(), "na_legal");
    user->OnMain([&] { SaveScreenshot(dialog(), "page-setup-legal.png"); });
    GtkWidget* ok = nullptr;
    user->OnMain([&] { ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog()), GTK_RESPONSE_OK); });
    ASSERT_TRUE(user->Click(ok));
    ASSERT_TRUE(user->WaitFor([&] { return answer != -1; }));
  });
  ASSERT_EQ(answer, 1);

  ASSERT_EQ(manager.StartPrint(u"Legal"), 1);
  ASSERT_EQ(manager.StartPage(), 1);
  ASSERT_EQ(manager.EndPage(), 1);
  ASSERT_EQ(manager.EndPrint(0), 1) << manager.LastJobError();
  std::ifstream side(dir / "spool" / "1-Legal.txt");
  std::stringstream record;
  record << side.rdbuf();
  EXPECT_NE(record.str().find("\nmedia=custom_8.5x14in_8.5x14in\n"), std::string::npos) << record.str();
  int32_t w = 0, h = 0;
  ASSERT_EQ(manager.GetPaperSize(&w, &h), 1);
  EXPECT_EQ(w, 8.5 * 720);
  EXPECT_EQ(h, 14 * 720);
}

}  // namespace
