// The file dialogs with a pane of their own on GTK's chooser under a private
// X server, worked through the X server: the open dialog previews the chosen
// picture beside the list and its check box takes the preview away; the save
// dialog's quality slider starts at 90 and follows the keys, its option
// shows for TIFF with the name following the format. And a window under a
// chooser knows where the pointer is once the chooser has gone.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "MediaTools.h"
#include "NavFunctions.h"
#include "NavNibDialog.h"
#include "PrivateDisplay.h"
#include "QelGtk.h"
#include "TestEnvironment.h"
#include "XUser.h"
#include "qel/QelBackend.h"
#include "qel/QelFileChooser.h"
#include "qel/QelLayout.h"
#include "qel/QelWideText.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t kPointerEnter = 0x40000007;
constexpr int32_t kPointerLeave = 0x40000008;

const char* kLayout = R"(<layout name="cata_root" w="420" h="160" bg="#242424">
  <element type="butn" name="butn_a" x="20" y="40" w="160" h="40" fg="#ffffff" text="A"/>
  <element type="butn" name="butn_b" x="240" y="40" w="160" h="40" fg="#ffffff" text="B"/>
</layout>)";

// A window whose two buttons note the pointer coming and going.
class Window : public CQelWindow {
 public:
  void RegisterCallBacks() override {
    for (const char* name : {"butn_a", "butn_b"}) RegisterCallBack(name, kAllEvents, &Window::Note, this);
  }
  std::vector<std::string> notes;  // "enter butn_a", "leave butn_a", ...

 private:
  static int32_t Note(QelObject element, int32_t event, QELLPARAM, void* data) {
    auto* self = static_cast<Window*>(data);
    qel::Element* e = qel::Element::From(element);
    if (e && (event == kPointerEnter || event == kPointerLeave))
      self->notes.push_back(std::string(event == kPointerEnter ? "enter " : "leave ") + e->Name());
    return 0;
  }
};

GtkWidget* Chooser() { return testenv::ShownToplevel(GTK_TYPE_FILE_CHOOSER_DIALOG); }

// A widget of the chooser's pane by its control's name.
GtkWidget* PaneWidget(const char* name) {
  GtkWidget* chooser = Chooser();
  if (!chooser) return nullptr;
  GtkWidget* found = nullptr;
  std::function<void(GtkWidget*)> walk = [&](GtkWidget* w) {
    if (!w || found) return;
    if (std::string(gtk_widget_get_name(w)) == name) found = w;
    if (GTK_IS_CONTAINER(w)) {
      GList* kids = gtk_container_get_children(GTK_CONTAINER(w));
      for (GList* k = kids; k; k = k->next) walk(GTK_WIDGET(k->data));
      g_list_free(kids);
    }
  };
  walk(gtk_file_chooser_get_extra_widget(GTK_FILE_CHOOSER(chooser)));
  if (!found) {
    GtkWidget* preview = gtk_file_chooser_get_preview_widget(GTK_FILE_CHOOSER(chooser));
    if (preview && std::string(gtk_widget_get_name(preview)) == name) found = preview;
  }
  return found;
}

bool Shown(const char* name) {
  GtkWidget* w = PaneWidget(name);
  return w && gtk_widget_is_visible(w);
}

// The chooser as the X server shows it now, saved in build/screenshots.
void ShootChooser(const char* name) {
  GtkWidget* chooser = Chooser();
  ASSERT_NE(chooser, nullptr);
  GdkWindow* window = gtk_widget_get_window(chooser);
  ASSERT_NE(window, nullptr);
  GdkPixbuf* shot =
      gdk_pixbuf_get_from_window(window, 0, 0, gdk_window_get_width(window), gdk_window_get_height(window));
  ASSERT_NE(shot, nullptr);
  const fs::path out = testenv::BuildDir() / "screenshots";
  fs::create_directories(out);
  EXPECT_TRUE(gdk_pixbuf_save(shot, (out / name).c_str(), "png", nullptr, nullptr));
  g_object_unref(shot);
}

// The whole screen as the X server shows it now, saved in build/screenshots.
void ShootScreen(const std::string& name) {
  GdkWindow* root = gdk_get_default_root_window();
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
  ASSERT_NE(shot, nullptr);
  const fs::path out = testenv::BuildDir() / "screenshots";
  fs::create_directories(out);
  EXPECT_TRUE(gdk_pixbuf_save(shot, (out / name).c_str(), "png", nullptr, nullptr));
  g_object_unref(shot);
}

fs::path Picture(const fs::path& dir, const char* name, int width, int height) {
  const fs::path out = dir / name;
  EXPECT_TRUE(mediatools::TestPicture(out, width, height)) << name;
  return out;
}

class NavChooserOnDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_X(testenv::StartPrivateDisplay(), "no X server could be started");
    ASSERT_FALSE(qel::IsHeadless()) << "GTK cannot use the X server";
    qel::Element* root = qel::LoadLayoutString(kLayout, ".");
    ASSERT_NE(root, nullptr);
    SRect32 r{100, 100, 520, 260};
    ASSERT_TRUE(window_.CreateFromPanel(root->Handle(), &r, nullptr));
    root->Release();
    window_.ShowWindow(5);
    user_.emplace();
    ASSERT_TRUE(user_->Ready());
    ASSERT_TRUE(user_->WaitUntilReady(&window_, "butn_a"));
    dir_ = fs::canonical(testenv::MakeTempDir("chooser"));
  }
  void TearDown() override {
    if (window_.IsCreated()) window_.Close();
  }
  // The chooser, asked from a script.
  GtkWidget* TheChooser() {
    GtkWidget* chooser = nullptr;
    user_->OnMain([&] { chooser = Chooser(); });
    return chooser;
  }
  // Runs `run` from the loop (it returns when the chooser is answered).
  static void RunSoon(std::function<void()>* run) {
    g_idle_add([](gpointer p) {
      (*static_cast<std::function<void()>*>(p))();
      return gboolean(G_SOURCE_REMOVE);
    }, run);
  }

  Window window_;
  std::optional<testenv::XUser> user_;
  fs::path dir_;
};

TEST_F(NavChooserOnDisplay, TheOpenDialogPreviewsTheChosenPictureWhileItsBoxIsOn) {
  const fs::path photo = Picture(dir_, "photo.jpg", 800, 600);
  CNavOpenImage open;
  open.InitNavDialog(&window_, nullptr, kNavAllowPreviews);
  bool done = false;
  FSRef start;
  start.path = dir_.string();
  std::function<void()> run = [&] {
    open.RunNavDialog(NAV_OPEN, &start);
    done = true;
  };
  user_->Run([&] {
    user_->OnMain([&] { RunSoon(&run); });
    ASSERT_TRUE(user_->WaitFor([] { return Chooser() && Shown(CNavOpenImage::kShowPreview); }));
    // The user picks the photo in the list.
    user_->OnMain([&] { gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(Chooser()), photo.c_str()); });
    auto previewed = [](int width, int height) {
      GtkWidget* image = PaneWidget(CNavOpenImage::kPreview);
      GdkPixbuf* shown = image && gtk_image_get_storage_type(GTK_IMAGE(image)) == GTK_IMAGE_PIXBUF
                             ? gtk_image_get_pixbuf(GTK_IMAGE(image))
                             : nullptr;
      const bool active = gtk_file_chooser_get_preview_widget_active(GTK_FILE_CHOOSER(Chooser()));
      return width ? active && shown && gdk_pixbuf_get_width(shown) == width && gdk_pixbuf_get_height(shown) == height
                   : !active;
    };
    EXPECT_TRUE(user_->WaitFor([&] { return previewed(218, 163); })) << "no preview of the chosen photo";
    user_->Settle();
    user_->OnMain([] { ShootChooser("nav-open-image.png"); });
    // Its check box takes the preview away.
    GtkWidget* box = nullptr;
    user_->OnMain([&] { box = PaneWidget(CNavOpenImage::kShowPreview); });
    ASSERT_TRUE(user_->Click(box));
    EXPECT_TRUE(user_->WaitFor([&] { return previewed(0, 0); })) << "the preview stays with its box off";
    ASSERT_TRUE(user_->Key("Escape"));
    ASSERT_TRUE(user_->WaitFor([&] { return done; }));
  });
}

TEST_F(NavChooserOnDisplay, TheSaveDialogsQualityAndTheOptionOfTiff) {
  static const tagNavFormat formats[] = {{u"JPEG", u".jpg|.jpeg"}, {u"TIFF", u".tif|.tiff"}};
  CNavSaveImage save;
  save.ResetNavFormat(formats, 2, 0);
  save.SetDefaultSaveName(u"scan.jpg");
  save.InitNavDialog(&window_, nullptr, kNavDefaultFlags);
  bool done = false;
  FSRef start;
  start.path = dir_.string();
  std::function<void()> run = [&] {
    save.RunNavDialog(NAV_SAVE, &start);
    done = true;
  };
  auto text = [](const char* label) {
    GtkWidget* w = PaneWidget(label);
    return w ? std::string(gtk_label_get_text(GTK_LABEL(w))) : std::string();
  };
  auto name = [] {
    gchar* n = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(Chooser()));
    std::string s = n ? n : "";
    g_free(n);
    return s;
  };
  user_->Run([&] {
    user_->OnMain([&] { RunSoon(&run); });
    ASSERT_TRUE(user_->WaitFor([] { return Chooser() && Shown(CNavSaveImage::kQuality); }));
    EXPECT_FALSE(Shown(CNavSaveImage::kOption));
    ASSERT_TRUE(user_->WaitFor([&] { return user_->Where(PaneWidget(CNavSaveImage::kQuality)).has_value(); }));
    user_->OnMain([&] {
      EXPECT_EQ(gtk_range_get_value(GTK_RANGE(PaneWidget(CNavSaveImage::kQuality))), 90);
      EXPECT_EQ(text(CNavSaveImage::kQualityValue), "90");
    });
    user_->OnMain([] { ShootChooser("nav-save-image-jpeg.png"); });
    // The keys move the slider: an arrow by one, a page key by a tenth of
    // its range.
    user_->OnMain([&] { gtk_widget_grab_focus(PaneWidget(CNavSaveImage::kQuality)); });
    ASSERT_TRUE(user_->Key("Left"));
    EXPECT_TRUE(user_->WaitFor([&] { return text(CNavSaveImage::kQualityValue) == "89"; }))
        << text(CNavSaveImage::kQualityValue);
    ASSERT_TRUE(user_->Key("Page_Down"));
    EXPECT_TRUE(user_->WaitFor([&] { return text(CNavSaveImage::kQualityValue) == "99"; }))
        << text(CNavSaveImage::kQualityValue);
    // TIFF: its option instead of the quality, and the name follows.
    user_->OnMain([&] {
      GSList* filters = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(Chooser()));
      gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(Chooser()), GTK_FILE_FILTER(g_slist_nth_data(filters, 1)));
      g_slist_free(filters);
    });
    ASSERT_TRUE(user_->WaitFor([&] {
      return Shown(CNavSaveImage::kOption) && !Shown(CNavSaveImage::kQuality) && name() == "scan.tif";
    })) << "the name is " << name();
    GtkWidget* option = nullptr;
    GtkWidget* accept = nullptr;
    user_->OnMain([&] {
      option = PaneWidget(CNavSaveImage::kOption);
      accept = gtk_dialog_get_widget_for_response(GTK_DIALOG(Chooser()), GTK_RESPONSE_ACCEPT);
    });
    // Once the chooser has made room for the check box.
    ASSERT_TRUE(user_->WaitFor([&] { return user_->Where(option).has_value(); }));
    user_->Settle();
    user_->OnMain([] { ShootChooser("nav-save-image-tiff.png"); });
    ASSERT_TRUE(user_->Click(option));
    EXPECT_TRUE(user_->WaitFor([&] { return save.Option(); }));
    ASSERT_TRUE(user_->Click(accept));
    ASSERT_TRUE(user_->WaitFor([&] { return done; }));
  });
  EXPECT_EQ(save.Quality(), 99);
  EXPECT_TRUE(save.Option());
  NavReplyRecord reply;
  ASSERT_TRUE(save.GetNavReply(reply));
  ASSERT_TRUE(reply.validRecord);
  EXPECT_EQ(reply.selection.front().path, (dir_ / "scan.tif").string());
}

// The pointer rested on A when the chooser opened, moved over the chooser
// and rests over B once it has gone: the window hears that A was left and
// B entered without the pointer moving again.
TEST_F(NavChooserOnDisplay, AfterTheChooserTheWindowKnowsWhereThePointerIs) {
  auto a = user_->Where(&window_, "butn_a"), b = user_->Where(&window_, "butn_b");
  ASSERT_TRUE(a && b);
  CQelStringW path;
  bool done = false;
  std::function<void()> run = [&] {
    NavGetPicturePath(&window_, path);
    done = true;
  };
  user_->Run([&] {
    ASSERT_TRUE(user_->MoveTo(*a));
    ASSERT_TRUE(user_->WaitFor([&] { return !window_.notes.empty() && window_.notes.back() == "enter butn_a"; }));
    user_->OnMain([&] { RunSoon(&run); });
    ASSERT_TRUE(user_->WaitFor([] { return Chooser() != nullptr; }));
    ASSERT_TRUE(user_->MoveTo(*b));  // over the chooser, where B lies under it
    user_->Settle();
    const size_t before = window_.notes.size();
    ASSERT_TRUE(user_->Key("Escape"));
    ASSERT_TRUE(user_->WaitFor([&] { return done; }));
    EXPECT_TRUE(user_->WaitFor([&] {
      const std::vector<std::string> after(window_.notes.begin() + long(before), window_.notes.end());
      return after == std::vector<std::string>{"leave butn_a", "enter butn_b"};
    })) << ::testing::PrintToString(window_.notes);
  });
}

// Notes the slots the chooser's events reach, in order; its start selects
// the second format.
class SlotLog : public CNavDialog {
 public:
  std::vector<std::string> heard;
  void HandleNavStartEventMessage(NavCBRec&) override {
    heard.push_back("start");
    SetFormatSelection(1);
  }
  void SetFormatSelection(int32_t index) override {
    heard.push_back("format " + std::to_string(index));
    CNavDialog::SetFormatSelection(index);
  }
  void HandleNavEventMessage(int32_t event, NavCBRec& record) override {
    heard.push_back("event " + std::to_string(event) + (record.item.empty() ? "" : " " + fs::path(record.item).filename().string()));
  }
  void HandleUserAction(int32_t action, NavReplyRecord&) override { heard.push_back("action " + std::to_string(action)); }
};

// Whether the chooser's first chosen file is `file` (asked on the GTK thread).
bool Selected(const fs::path& file) {
  GtkWidget* chooser = Chooser();
  gchar* chosen = chooser ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser)) : nullptr;
  const bool selected = chosen && file == chosen;
  g_free(chosen);
  return selected;
}

GtkFileFilter* Filter(int index) {
  GSList* filters = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(Chooser()));
  auto* filter = GTK_FILE_FILTER(g_slist_nth_data(filters, guint(index)));
  g_slist_free(filters);
  return filter;
}

TEST_F(NavChooserOnDisplay, TheChoosersMomentsReachTheDialogsSlots) {
  const fs::path photo = Picture(dir_, "photo.jpg", 64, 48);
  static const tagNavFormat formats[] = {{u"JPEG", u".jpg|.jpeg"}, {u"TIFF", u".tif|.tiff"}};
  SlotLog open;
  open.ResetNavFormat(formats, 2, 0);
  open.InitNavDialog(&window_, nullptr, kNavDefaultFlags);
  bool done = false;
  FSRef start;
  start.path = dir_.string();
  std::function<void()> run = [&] {
    open.RunNavDialog(NAV_OPEN, &start);
    done = true;
  };
  auto heard = [&](const std::string& what) {
    return std::find(open.heard.begin(), open.heard.end(), what) != open.heard.end();
  };
  user_->Run([&] {
    user_->OnMain([&] { RunSoon(&run); });
    ASSERT_TRUE(user_->WaitFor([] { return Chooser() != nullptr; }));
    user_->OnMain([&] {
      ASSERT_GE(open.heard.size(), 2u);
      EXPECT_EQ(std::vector<std::string>(open.heard.begin(), open.heard.begin() + 2),
                (std::vector<std::string>{"start", "format 1"}));
      EXPECT_EQ(gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(Chooser())), Filter(1)) << "the list shows the start's format";
    });
    // The user goes back to JPEG and picks the photo.
    user_->OnMain([&] { gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(Chooser()), Filter(0)); });
    EXPECT_TRUE(user_->WaitFor([&] { return heard("format 0"); }));
    // The list is loaded again for the new filter, and a photo chosen while
    // it loads is let go: it is chosen until it stays chosen.
    ASSERT_TRUE(user_->WaitFor([&] {
      if (!Selected(photo)) gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(Chooser()), photo.c_str());
      return Selected(photo);
    }));
    EXPECT_TRUE(user_->WaitFor([&] { return heard("event 7 photo.jpg"); }));
    ASSERT_TRUE(user_->Focus(TheChooser()));
    ASSERT_TRUE(user_->Key("Return"));
    ASSERT_TRUE(user_->WaitFor([&] { return done; }));
  });
  ASSERT_GE(open.heard.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(open.heard.end() - 3, open.heard.end()),
            (std::vector<std::string>{"event 9", "action 2", "event 3"}))
      << ::testing::PrintToString(open.heard);
  // The start's format and the user's choice, each once: the list set to
  // the start's format is no choice of the user's, and the answer repeats none.
  EXPECT_EQ(std::count(open.heard.begin(), open.heard.end(), "format 1"), 1) << ::testing::PrintToString(open.heard);
  EXPECT_EQ(std::count(open.heard.begin(), open.heard.end(), "format 0"), 1) << ::testing::PrintToString(open.heard);
}

// A dialog with a pane whose start selects the second format: the list set
// to it as the chooser shows is no choice of the user's, so the slot hears
// the start's selection only.
TEST_F(NavChooserOnDisplay, APanesListSetAsItShowsIsNoChoice) {
  class StartsOnTiff : public CNavOpenImage {
   public:
    std::vector<int32_t> formats;
    void HandleNavStartEventMessage(NavCBRec&) override { SetFormatSelection(1); }
    void SetFormatSelection(int32_t index) override {
      formats.push_back(index);
      CNavOpenImage::SetFormatSelection(index);
    }
  };
  static const tagNavFormat formats[] = {{u"JPEG", u".jpg|.jpeg"}, {u"TIFF", u".tif|.tiff"}};
  StartsOnTiff open;
  open.ResetNavFormat(formats, 2, 0);
  open.InitNavDialog(&window_, nullptr, kNavAllowPreviews);
  bool done = false;
  std::function<void()> run = [&] {
    open.RunNavDialog(NAV_OPEN, nullptr);
    done = true;
  };
  user_->Run([&] {
    user_->OnMain([&] { RunSoon(&run); });
    ASSERT_TRUE(user_->WaitFor([] { return Chooser() && Shown(CNavOpenImage::kShowPreview); }));
    ASSERT_TRUE(user_->WaitFor([&] { return gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(Chooser())) == Filter(1); }));
    user_->Settle();
    ASSERT_TRUE(user_->Focus(TheChooser()));
    ASSERT_TRUE(user_->Key("Escape"));
    ASSERT_TRUE(user_->WaitFor([&] { return done; }));
  });
  EXPECT_EQ(open.formats, std::vector<int32_t>{1});
}

// Each format the user picks reaches the dialog's slot, the one it holds
// already included (this dialog keeps the first format whatever is picked).
TEST_F(NavChooserOnDisplay, EveryFormatPickedReachesTheSlot) {
  class KeepsTheFirst : public CNavDialog {
   public:
    std::vector<int32_t> picked;
    void SetFormatSelection(int32_t index) override { picked.push_back(index); }
  };
  static const tagNavFormat formats[] = {{u"JPEG", u".jpg|.jpeg"}, {u"TIFF", u".tif|.tiff"}};
  KeepsTheFirst open;
  open.ResetNavFormat(formats, 2, 0);
  open.InitNavDialog(&window_, nullptr, kNavDefaultFlags);
  bool done = false;
  std::function<void()> run = [&] {
    open.RunNavDialog(NAV_OPEN, nullptr);
    done = true;
  };
  user_->Run([&] {
    user_->OnMain([&] { RunSoon(&run); });
    ASSERT_TRUE(user_->WaitFor([] { return Chooser() != nullptr; }));
    user_->OnMain([&] { gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(Chooser()), Filter(1)); });
    ASSERT_TRUE(user_->WaitFor([&] { return open.picked.size() == 1; }));
    user_->OnMain([&] { gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(Chooser()), Filter(0)); });
    EXPECT_TRUE(user_->WaitFor([&] { return open.picked.size() == 2; }, 5));
    ASSERT_TRUE(user_->Focus(TheChooser()));
    ASSERT_TRUE(user_->Key("Escape"));
    ASSERT_TRUE(user_->WaitFor([&] { return done; }));
  });
  EXPECT_EQ(open.picked, (std::vector<int32_t>{1, 0}));
}

// A Return, keypad Enter or Escape from another key (an input method's, a
// key sent for it) leaves the chooser open; the Return key answers it.
TEST_F(NavChooserOnDisplay, OnlyTheAnswerKeysThemselvesAnswerTheChooser) {
  const fs::path photo = Picture(dir_, "photo.jpg", 64, 48);
  CQelStringW path(QelFromUTF8((dir_ / "old.jpg").string()).c_str());
  bool done = false;
  std::function<void()> run = [&] {
    NavGetPicturePath(&window_, path);
    done = true;
  };
  user_->Run([&] {
    user_->OnMain([&] { RunSoon(&run); });
    ASSERT_TRUE(user_->WaitFor([] { return Chooser() != nullptr; }));
    user_->OnMain([&] { gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(Chooser()), photo.c_str()); });
    ASSERT_TRUE(user_->WaitFor([&] { return Selected(photo); }));
    ASSERT_TRUE(user_->Focus(TheChooser()));
    for (const char* key : {"Return", "KP_Enter", "Escape"}) {
      ASSERT_TRUE(user_->KeyFromSpare(key)) << key;
      user_->Settle();
      user_->OnMain([&] { EXPECT_TRUE(!done && Chooser()) << key << " from another key answered the chooser"; });
    }
    ASSERT_TRUE(user_->Key("Return"));
    ASSERT_TRUE(user_->WaitFor([&] { return done; }));
  });
  EXPECT_EQ(path.ToUTF8(), photo.string());
}

// The chooser's name field under a layout with no Latin group ("il"
// alone): Control+A and X, by the keys a US keyboard has those letters on,
// cut the name; Control+V pastes it back.
TEST_F(NavChooserOnDisplay, TheNameFieldTakesControlKeysWithoutALatinLayout) {
  testenv::LayoutsSet il(*user_, "il");
  ASSERT_TRUE(il) << "the X server did not take the layout";
  bool done = false;
  qel::FileChooserResult result;
  std::function<void()> run = [&] {
    qel::FileChooserRequest r;
    r.action = qel::FileChooserRequest::kSave;
    r.parent = &window_;
    r.folder = dir_.string();
    r.name = u"scan.jpg";
    result = qel::RunFileChooser(r);
    done = true;
  };
  const auto name = [] {
    gchar* now = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(Chooser()));
    const std::string shown = now ? now : "";
    g_free(now);
    return shown;
  };
  constexpr int kUs = testenv::XUser::kUsKeyboard;
  user_->Run([&] {
    user_->OnMain([&] { RunSoon(&run); });
    ASSERT_TRUE(user_->WaitFor([] { return Chooser() != nullptr; }));
    ASSERT_TRUE(user_->Focus(TheChooser()));
    ASSERT_TRUE(user_->WaitFor([&] { return name() == "scan.jpg"; }));
    ASSERT_TRUE(user_->KeyAt("ctrl+a", kUs));
    ASSERT_TRUE(user_->KeyAt("ctrl+x", kUs));
    EXPECT_TRUE(user_->WaitFor([&] { return name().empty(); }, 5)) << name();
    ASSERT_TRUE(user_->KeyAt("ctrl+v", kUs));
    EXPECT_TRUE(user_->WaitFor([&] { return name() == "scan.jpg"; }, 5)) << name();
    ASSERT_TRUE(user_->Key("Escape"));
    ASSERT_TRUE(user_->WaitFor([&] { return done; }));
  });
  EXPECT_FALSE(result.chosen);
}

// In the middle of the main screen, over no window (the media folder's)
// and over a window away from the middle (the picture's, over Options),
// under a window manager as a user has one.
TEST_F(NavChooserOnDisplay, AChooserStandsInTheMiddleOfTheMainScreen) {
  SKIP_WITHOUT_X(testenv::StartWindowManager(), "no window manager");
  std::string where;
  auto centred = [&] {
    GdkWindow* window = gtk_widget_get_window(Chooser());
    GdkDisplay* display = gdk_window_get_display(window);
    GdkRectangle frame{}, screen{};
    gdk_window_get_frame_extents(window, &frame);
    GdkMonitor* main = gdk_display_get_primary_monitor(display);
    gdk_monitor_get_workarea(main ? main : gdk_display_get_monitor(display, 0), &screen);
    where = std::to_string(frame.x) + "," + std::to_string(frame.y) + " " + std::to_string(frame.width) + "x" +
            std::to_string(frame.height) + " on " + std::to_string(screen.width) + "x" + std::to_string(screen.height);
    return std::abs((frame.x + frame.width / 2) - (screen.x + screen.width / 2)) <= 2 &&
           std::abs((frame.y + frame.height / 2) - (screen.y + screen.height / 2)) <= 2;
  };
  FSRef start, chosen;
  start.path = dir_.string();
  CQelStringW path(QelFromUTF8((dir_ / "old.jpg").string()).c_str());
  struct Case {
    const char* over;
    std::function<void()> run;
  } cases[] = {
      {"no window", [&] { Mac_GetCacheFolderPath(&start, &chosen); }},
      {"a window", [&] { NavGetPicturePath(&window_, path); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("over ") + c.over);
    bool done = false;
    std::function<void()> run = [&] {
      c.run();
      done = true;
    };
    user_->Run([&] {
      ASSERT_TRUE(user_->WaitUntilReady(&window_, "butn_a"));
      user_->OnMain([&] { RunSoon(&run); });
      ASSERT_TRUE(user_->WaitFor([] { return Chooser() != nullptr; }));
      EXPECT_TRUE(user_->WaitFor(centred)) << where;
      user_->Settle();
      user_->OnMain([&] { ShootScreen(std::string("nav-chooser-over-") + (c.over[0] == 'n' ? "no-window" : "a-window") + ".png"); });
      ASSERT_TRUE(user_->Focus(TheChooser()));
      ASSERT_TRUE(user_->Key("Escape"));
      ASSERT_TRUE(user_->WaitFor([&] { return done; }));
    });
  }
}

TEST_F(NavChooserOnDisplay, TheToolkitVersionIsTheGtkRunning) {
  EXPECT_EQ(GetHIToolboxVersion(), int32_t((gtk_get_major_version() << 8) + (gtk_get_minor_version() << 4) +
                                           gtk_get_micro_version()));
}

}  // namespace
