// A modal window's floating bars (window class 10) under a window manager,
// through the X server: shown while the modal window (a full-screen one) is
// made, they stand over it and take clicks while it runs, and turn clicks away while a
// dialog opened over it is in front. A window's tool tip goes when a dialog
// opens over it, and the window offers none while the dialog is up.
#include <optional>

#include "GtkTestSupport.h"
#include "QelGtk.h"
#include "XUser.h"
#include "qel/QelBackend.h"
#include "qel/QelCore.h"
#include "qel/QelElement.h"
#include "qel/QelLayout.h"

namespace gtktest {
namespace {

const char* kMain = R"(<layout name="cata_root" w="400" h="300" bg="#242424">
  <element type="butn" name="butn_play" x="20" y="20" w="100" h="32" fg="#ffffff" text="Play" tip="Play the movie"/>
</layout>)";
const char* kModal = R"(<layout name="cata_root" w="360" h="260" bg="#303030">
  <element type="text" name="text_body" x="20" y="20" w="200" h="20" fg="#ffffff" text="Modal"/>
</layout>)";
const char* kBar = R"(<layout name="cata_root" w="80" h="60" bg="#404040">
  <element type="butn" name="butn_bar" x="10" y="10" w="60" h="40" fg="#ffffff" text="Go"/>
</layout>)";
const char* kNested = R"(<layout name="cata_root" w="160" h="80" bg="#505050">
  <element type="butn" name="butn_OK" x="40" y="30" w="80" h="30" fg="#ffffff" text="OK"/>
</layout>)";

qel::Element* Layout(const char* xml) { return qel::LoadLayoutString(xml, "."); }

// A floating bar: counts its button's clicks.
class Bar : public CQelWindow {
 public:
  int32_t PreCreateWind(QelCreateStruct* cs) override {
    CQelWindow::PreCreateWind(cs);
    if (cs) cs->windowClass = 10;
    return QEL_S_OK;
  }
  void RegisterCallBacks() override { RegisterCallBack("butn_bar", QEL_EV_CLICK, &Bar::OnClick, this); }
  int clicks = 0;

 private:
  static int32_t OnClick(QelObject, int32_t, QELLPARAM, void* data) {
    ++static_cast<Bar*>(data)->clicks;
    return 0;
  }
};

// A modal window that makes and shows its bar while it is made, before its
// modal loop shows the window itself (as the capture module's full screen).
class WithBar : public CQelDialog {
 public:
  int32_t DidCreate() override {
    CQelDialog::DidCreate();
    qel::Element* root = Layout(kBar);
    SRect32 own{};
    GetWindowRect(&own);
    SRect32 r{own.right - 90, own.top + 10, own.right - 10, own.top + 70};
    if (bar.CreateFromPanel(root->Handle(), &r, GetWindowRef())) bar.ShowWindow(5);
    root->Release();
    return QEL_S_OK;
  }
  void DidClose() override {
    if (bar.IsCreated()) bar.Close();
    CQelDialog::DidClose();
  }
  Bar bar;
};

class GtkFloatingBarTest : public GtkBackendTest {
 protected:
  void SetUp() override {
    GtkBackendTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(testenv::StartWindowManager());
    ASSERT_TRUE(main_.Open(kMain, u"Main"));
    user_.emplace();
    ASSERT_TRUE(user_->Ready());
  }
  // Runs a modal loop of `w` from the loop, without waiting for its end.
  static void RunSoon(CQelModalWnd* w) {
    g_idle_add([](gpointer p) {
      static_cast<CQelModalWnd*>(p)->DoModal();
      return gboolean(G_SOURCE_REMOVE);
    }, w);
  }
  RecordingWindow main_;
  std::optional<testenv::XUser> user_;
};

TEST_F(GtkFloatingBarTest, AModalWindowsBarIsOnTopAndTakesClicksUntilADialogComesOverIt) {
  // Over the whole screen, as a full-screen window: a window manager stacks
  // such a window above every other while it has the focus.
  WithBar modal;
  qel::Element* root = Layout(kModal);
  SRect32 r = qel::CurrentBackend().ScreenBounds();
  ASSERT_TRUE(modal.CreateFromPanel(root->Handle(), &r, main_.GetWindowRef()));
  root->Release();
  CQelDialog nested;
  user_->Run([&] {
    user_->OnMain([&] { RunSoon(&modal); });
    ASSERT_TRUE(user_->WaitUntilReady(&modal, "text_body"));
    // Over the modal window, where the pointer meets it.
    ASSERT_TRUE(user_->Click(&modal.bar, "butn_bar"));
    EXPECT_TRUE(user_->WaitFor([&] { return modal.bar.clicks == 1; })) << "the bar took no click";

    // A dialog over the modal window: the bar turns clicks away meanwhile.
    user_->OnMain([&] {
      qel::Element* box = Layout(kNested);
      SRect32 at{80, 200, 240, 280};
      ASSERT_TRUE(nested.CreateFromPanel(box->Handle(), &at, modal.GetWindowRef()));
      box->Release();
      RunSoon(&nested);
    });
    ASSERT_TRUE(user_->WaitUntilReady(&nested, "butn_OK"));
    auto bar = user_->Where(&modal.bar, "butn_bar");
    ASSERT_TRUE(bar);
    ASSERT_TRUE(user_->ClickAt(*bar));
    user_->Settle();
    EXPECT_EQ(modal.bar.clicks, 1) << "the bar took a click while a dialog was in front";
    user_->OnMain([&] { nested.EndModal(CQelModalWnd::kResultCancel); });
    ASSERT_TRUE(user_->WaitFor([&] { return !nested.IsCreated(); }));

    ASSERT_TRUE(user_->Click(&modal.bar, "butn_bar"));
    EXPECT_TRUE(user_->WaitFor([&] { return modal.bar.clicks == 2; })) << "the bar took no click once it was gone";
    user_->OnMain([&] { modal.EndModal(CQelModalWnd::kResultCancel); });
    ASSERT_TRUE(user_->WaitFor([&] { return !modal.IsCreated() && !modal.bar.IsCreated(); }));
  });
}

// Whether the window's content would give a tool tip at a window point now,
// asked as GTK asks when the pointer rests there.
bool GivesTipAt(CQelWindow* w, POINT at) {
  GtkWidget* area = qel::gtk::NativeContent(w);
  GObject* tooltip = G_OBJECT(g_object_new(GTK_TYPE_TOOLTIP, nullptr));
  gboolean given = FALSE;
  g_signal_emit_by_name(area, "query-tooltip", gint(at.x), gint(at.y), FALSE, tooltip, &given);
  g_object_unref(tooltip);
  return given;
}

TEST_F(GtkFloatingBarTest, ATipGoesWhenADialogOpensOverItsWindow) {
  CQelDialog dialog;
  user_->Run([&] {
    ASSERT_TRUE(user_->WaitUntilReady(&main_, "butn_play"));
    auto play = user_->Where(&main_, "butn_play");
    ASSERT_TRUE(play);
    ASSERT_TRUE(user_->MoveTo(*play));
    ASSERT_TRUE(user_->WaitFor([] { return testenv::ShownToolTip() == "Play the movie"; }));
    const POINT local = CentreOf(&main_, "butn_play");
    bool gives = false;
    user_->OnMain([&] { gives = GivesTipAt(&main_, local); });
    EXPECT_TRUE(gives);
    // A dialog the program opens (the pointer has not moved), away from the tip.
    user_->OnMain([&] {
      qel::Element* box = Layout(kNested);
      SRect32 at{300, 300, 460, 380};
      ASSERT_TRUE(dialog.CreateFromPanel(box->Handle(), &at, main_.GetWindowRef()));
      box->Release();
      RunSoon(&dialog);
    });
    ASSERT_TRUE(user_->WaitUntilReady(&dialog, "butn_OK"));
    EXPECT_TRUE(user_->WaitFor([] { return testenv::ShownToolTip().empty(); }))
        << "the tip stays while the dialog is up";
    user_->OnMain([&] { gives = GivesTipAt(&main_, local); });
    EXPECT_FALSE(gives) << "the window under the dialog offers its tip";
    user_->OnMain([&] { dialog.EndModal(CQelModalWnd::kResultCancel); });
    ASSERT_TRUE(user_->WaitFor([&] { return !dialog.IsCreated(); }));
    user_->OnMain([&] { gives = GivesTipAt(&main_, local); });
    EXPECT_TRUE(gives) << "no tip once the dialog is gone";
  });
}

}  // namespace
}  // namespace gtktest
