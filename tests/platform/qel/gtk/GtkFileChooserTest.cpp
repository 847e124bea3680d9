// The file chooser on GTK (its own dialog, as no portal runs here): it
// starts in the asked folder with the asked filters, lists names ignoring
// case, and hands back what the user chose. Its rendering is saved to the
// build folder.
#include <filesystem>
#include <string>

#include "GtkTestSupport.h"
#include "TestEnvironment.h"
#include "qel/QelFileChooser.h"
#include "qel/QelWideText.h"

namespace gtktest {
namespace {

namespace fs = std::filesystem;
using GtkFileChooserTest = GtkBackendTest;

// The last mapped top-level window of `type`, or null.
GtkWidget* Mapped(GType type) {
  GtkWidget* found = nullptr;
  GList* tops = gtk_window_list_toplevels();
  for (GList* l = tops; l; l = l->next) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(l->data, type) && gtk_widget_get_mapped(GTK_WIDGET(l->data))) {
      found = GTK_WIDGET(l->data);
    }
  }
  g_list_free(tops);
  return found;
}

GtkWidget* ChooserDialog() { return Mapped(GTK_TYPE_FILE_CHOOSER_DIALOG); }

bool Lists(GtkFileFilter* filter, const char* name) {
  GtkFileFilterInfo info{};
  info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
  info.display_name = name;
  return gtk_file_filter_filter(filter, &info);
}

struct Script {
  int ticks = 0;
  bool selected = false;
  fs::path pick;
  std::string startFolder;
  bool jpegListed = false, textListed = true;
  std::string shot;
};

gboolean Answer(gpointer data) {
  auto* s = static_cast<Script*>(data);
  GtkWidget* dialog = ChooserDialog();
  if (!dialog) return G_SOURCE_CONTINUE;
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  if (++s->ticks > 400) {  // 20 s: give up rather than hang
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    return G_SOURCE_REMOVE;
  }
  if (s->startFolder.empty()) {
    // The folder is set once the chooser has loaded it.
    char* folder = gtk_file_chooser_get_current_folder(chooser);
    s->startFolder = folder ? folder : "";
    g_free(folder);
    return G_SOURCE_CONTINUE;
  }
  if (!s->selected) {
    if (GtkFileFilter* filter = gtk_file_chooser_get_filter(chooser)) {
      s->jpegListed = Lists(filter, "HOLIDAY.JpEg");
      s->textListed = Lists(filter, "notes.jpeg.txt");
    }
    s->selected = gtk_file_chooser_select_filename(chooser, s->pick.c_str());
    return G_SOURCE_CONTINUE;
  }
  // The folder loads in the background: the choice holds once it is listed.
  char* now = gtk_file_chooser_get_filename(chooser);
  bool ready = now && s->pick == now;
  g_free(now);
  if (!ready || gtk_widget_get_realized(dialog) == FALSE) return G_SOURCE_CONTINUE;
  if (!s->shot.empty()) {
    gtk_container_check_resize(GTK_CONTAINER(dialog));
    int w = gtk_widget_get_allocated_width(dialog), h = gtk_widget_get_allocated_height(dialog);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    gtk_widget_draw(dialog, cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(surface, s->shot.c_str());
    cairo_surface_destroy(surface);
  }
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  return G_SOURCE_REMOVE;
}

TEST_F(GtkFileChooserTest, OpensInTheFolderWithFiltersAndAnswersTheChoice) {
  fs::path dir = fs::canonical(testenv::MakeTempDir("chooser"));
  testenv::WriteFile(dir / "HOLIDAY.JPEG", "not really a picture");
  testenv::WriteFile(dir / "notes.jpeg.txt", "text");
  Script script;
  script.pick = dir / "HOLIDAY.JPEG";
  if (!testenv::BuildDir().empty()) {
    fs::create_directories(testenv::BuildDir() / "screenshots");
    script.shot = (testenv::BuildDir() / "screenshots" / "file-chooser.png").string();
  }
  guint source = g_timeout_add(50, &Answer, &script);

  qel::FileChooserRequest r;
  r.title = u"Choose a Picture";
  r.folder = dir.string();
  r.filters = {{u"JPEG (*.JPG, *.JPEG)", {".JPG", ".JPEG"}}};
  qel::FileChooserResult result = qel::RunFileChooser(r);
  if (g_main_context_find_source_by_id(nullptr, source)) g_source_remove(source);

  EXPECT_EQ(script.startFolder, dir.string());
  EXPECT_TRUE(script.jpegListed);
  EXPECT_FALSE(script.textListed);
  ASSERT_TRUE(result.chosen);
  EXPECT_EQ(result.paths, std::vector<std::string>{script.pick.string()});
  EXPECT_EQ(result.filter, 0);
  EXPECT_FALSE(qel::FileChooserOpen());
}

// A save chooser shows the proposed name as it is read: the override that
// would turn "gpj.mov" into "vom.jpg", a control character and a byte that
// is not UTF-8 are U+FFFD in its name field.
TEST_F(GtkFileChooserTest, TheProposedNameIsShownAsItIsRead) {
  struct Seen {
    int ticks = 0;
    std::string name;
  } seen;
  guint source = g_timeout_add(50, [](gpointer data) -> gboolean {
    auto* s = static_cast<Seen*>(data);
    GtkWidget* dialog = ChooserDialog();
    if (!dialog) return ++s->ticks < 400 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
    gchar* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(dialog));
    s->name = name ? name : "";
    g_free(name);
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    return G_SOURCE_REMOVE;
  }, &seen);
  qel::FileChooserRequest r;
  r.action = qel::FileChooserRequest::kSave;
  r.folder = fs::canonical(testenv::MakeTempDir("chooser")).string();
  r.name = QelFromUTF8("rtl\xE2\x80\xAEgpj\x07\xE9.mov");
  const qel::FileChooserResult result = qel::RunFileChooser(r);
  if (g_main_context_find_source_by_id(nullptr, source)) g_source_remove(source);
  EXPECT_FALSE(result.chosen);
  EXPECT_EQ(seen.name, "rtl\uFFFDgpj\uFFFD\uFFFD.mov");
}

// What a save chooser showed, answered in steps: the name typed and Save,
// then whatever comes (GTK's question, the chooser again) cancelled.
struct SaveScript {
  std::string typed;
  int ticks = 0;
  int shown = 0;               // choosers seen
  std::string secondName;      // the name the chooser showed when it came again
  std::string questionTitle;   // GTK's own question's window name
  bool waitingGone = false;    // a chooser was answered and is still on screen
  GtkWidget* questioned = nullptr;
};

gboolean AnswerSave(gpointer data) {
  auto* s = static_cast<SaveScript*>(data);
  GtkWidget* dialog = ChooserDialog();
  if (++s->ticks > 600) {  // 30 s: the test fails rather than hangs
    if (dialog) gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    return G_SOURCE_CONTINUE;
  }
  if (GtkWidget* question = Mapped(GTK_TYPE_MESSAGE_DIALOG); question && question != s->questioned) {
    s->questioned = question;
    const gchar* title = gtk_window_get_title(GTK_WINDOW(question));
    s->questionTitle = title ? title : "";
    gtk_dialog_response(GTK_DIALOG(question), GTK_RESPONSE_CANCEL);
    if (dialog) gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    return G_SOURCE_CONTINUE;
  }
  // A chooser answered is waited out (it unmaps) before the next one is
  // taken for new.
  if (s->waitingGone) return G_SOURCE_CONTINUE;
  if (!dialog || !gtk_widget_get_realized(dialog)) return G_SOURCE_CONTINUE;
  // The folder is set once the chooser has loaded it; a name typed before
  // is answered by nothing.
  gchar* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(dialog));
  const bool loaded = folder != nullptr;
  g_free(folder);
  if (!loaded) return G_SOURCE_CONTINUE;
  if (++s->shown == 1) {
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), s->typed.c_str());
    // As the user's Save: the button, which GTK's checks of the name follow.
    gtk_widget_activate(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT));
  } else {
    gchar* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(dialog));
    s->secondName = name ? name : "";
    g_free(name);
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  }
  s->waitingGone = true;
  g_signal_connect(dialog, "unmap", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     static_cast<SaveScript*>(data)->waitingGone = false;
                   }),
                   s);
  return G_SOURCE_CONTINUE;
}

// The program adds ".jpg" to the name confirmed. "b" typed where "b.jpg" is:
// GTK's chooser asked about nothing ("b" is not there), so the program is
// asked about "b.jpg" by that path, and No brings the chooser back showing
// "b.jpg". "b.jpg" typed: GTK's own question asks, under a window name.
TEST_F(GtkFileChooserTest, TheFinalNameIsAskedAboutAndGtksQuestionHasAName) {
  const fs::path dir = fs::canonical(testenv::MakeTempDir("chooser"));
  testenv::WriteFile(dir / "b.jpg", "the user's photo");
  for (const char* typed : {"b", "b.jpg"}) {
    SCOPED_TRACE(typed);
    SaveScript script;
    script.typed = typed;
    guint source = g_timeout_add(50, &AnswerSave, &script);
    std::vector<std::string> asked;
    qel::FileChooserRequest r;
    r.action = qel::FileChooserRequest::kSave;
    r.folder = dir.string();
    r.name = u"a.jpg";
    r.filters = {{u"JPEG (*.jpg)", {".jpg"}}};
    r.finalName = [](const std::string& path, int32_t) {
      return qel::NameHasExtension(path, {".jpg"}) ? path : path + ".jpg";
    };
    r.replaceFinal = [&](const std::string& path) {
      asked.push_back(path);
      return false;
    };
    const qel::FileChooserResult result = qel::RunFileChooser(r);
    if (g_main_context_find_source_by_id(nullptr, source)) g_source_remove(source);
    EXPECT_FALSE(result.chosen);
    EXPECT_EQ(testenv::ReadFile(dir / "b.jpg"), "the user's photo");
    if (std::string(typed) == "b") {
      EXPECT_EQ(asked, std::vector<std::string>{(dir / "b.jpg").string()});
      EXPECT_EQ(script.shown, 2) << script.questionTitle;
      EXPECT_EQ(script.secondName, "b.jpg");
    } else {
      EXPECT_TRUE(asked.empty());
      EXPECT_NE(script.questionTitle.find("b.jpg"), std::string::npos) << "GTK's question is named \""
                                                                        << script.questionTitle << '"';
    }
  }
}

}  // namespace
}  // namespace gtktest
