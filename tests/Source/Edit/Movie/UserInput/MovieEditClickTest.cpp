// The movie editor as a user meets it inside the program, clicked through
// the X server: play and pause, back, the step buttons, the play bar, the
// three handles of the trim bar, brightness and contrast, a snapshot,
// Reset, Save As into GTK's file chooser and Save over the movie; a movie
// that takes long to open.
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "HangGuard.h"
#include "ProgramUser.h"
#include "ScopedEnv.h"
#include "qel/QelAlbum.h"

namespace fs = std::filesystem;

namespace {

std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class MovieEditClick : public ProgramUser {
 public:
  void SetUp() override {
    ProgramUser::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    SKIP_WITHOUT_X(testenv::StartWindowManager(), "no window manager");  // GTK's file chooser takes keys
    folder_ = testenv::Root() / "home/Documents/Document Camera Media/Capture";
    fs::create_directories(folder_);
    movie_ = folder_ / "lesson.mov";
    MakeMovie("320x240", 10, 3);
  }
  // "lesson.mov": the test pattern and a tone.
  void MakeMovie(const std::string& size, int rate, int seconds) {
    const std::string length = std::to_string(seconds);
    ASSERT_EQ(std::system((std::string(FFMPEG) + " -nostdin -v error -y -f lavfi -i testsrc2=s=" + size +
                           ":r=" + std::to_string(rate) + ":d=" + length + " -f lavfi -i sine=frequency=440:duration=" +
                           length + " -c:v mpeg4 -q:v 3 -c:a pcm_s16le '" + movie_.string() + "'")
                              .c_str()),
              0);
  }
  // The home page's edit button, then the movie chosen in the album.
  void OpenMovie() {
    Start();
    ASSERT_TRUE(user_->Focus(Frame()));  // placed and shown by the window manager
    OpenEditModule();
    if (HasFatalFailure()) return;
    auto first = Inside("albumtable", 60, 60);
    ASSERT_TRUE(first);
    ASSERT_TRUE(user_->ClickAt(*first));
    ASSERT_TRUE(user_->WaitFor([this] { return Shown("vcata1") && Enabled("chck_Playpause"); }))
        << "the movie is in the editor";
  }
  // Read on the GTK thread (inside WaitFor).
  qel::Element* Movie(const char* name) { return Find("vcata1")->FindByName(name, true); }
  int32_t Width(const char* name) { return Movie(name)->FrameSize().cx; }
  int32_t PlayHead() { return Width("cata_PosLeft"); }
  bool Playing() { return Movie("chck_Playpause")->Check() != 0; }
  std::string Position() { return QelToUTF8(Movie("view_Position")->Text()); }
  int32_t Slider(const char* name) { return Find(name)->Scroll().pos; }
  std::string State() {
    return "play-head " + std::to_string(PlayHead()) + ", play bar " + std::to_string(Slider("hscrl_PlayProgress")) +
           ", trim " + std::to_string(Width("cata_CropLeft")) + "/" + std::to_string(Width("cata_CropRight")) +
           ", sliders " + std::to_string(Slider("hscrl_1")) + "/" + std::to_string(Slider("hscrl_2")) +
           ", playing " + std::to_string(Playing()) + ", at " + Position();
  }
  // A point on screen `fraction` of the way along an element.
  std::optional<POINT> Along(const char* name, double fraction) {
    SRect32 r{};
    user_->OnMain([&] { r = Find(name)->Bounds(); });
    return Inside(name, int32_t((r.right - r.left) * fraction), (r.bottom - r.top) / 2);
  }
  // The album's item `index` clicked.
  ::testing::AssertionResult ClickItem(int32_t index) {
    qel::Element* item = nullptr;
    user_->OnMain([&] {
      auto* album = dynamic_cast<qel::Album*>(Find("albumtable"));
      if (!album || index >= album->Count()) return;
      album->ScrollToItem(index);
      album->SyncNow();
      item = album->ItemPanel(index);
    });
    if (!item) return ::testing::AssertionFailure() << "no item " << index;
    return user_->Click(Frame(), item);
  }
  // The page's note of the open under way reads so (GTK thread).
  bool Opening(const std::string& name) {
    qel::Element* note = Movie("view_Opening");
    return note && note->EffectivelyVisible() &&
           note->Text() == u"Opening \u201C\u2068" + QelFromUTF8(name) + u"\u2069\u201D\u2026";
  }
  // The note as the X server shows it: light grey letters on the black
  // preview area, nothing else there (GTK thread).
  bool NoteOnScreen() {
    auto centre = user_->Where(Frame(), Movie("view_Opening"));
    if (!centre) return false;
    const SRect32 r = Movie("view_Opening")->Bounds();
    const int w = r.right - r.left, h = r.bottom - r.top;
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), centre->x - w / 2, centre->y - h / 2, w, h);
    if (!shot) return false;
    const int channels = gdk_pixbuf_get_n_channels(shot), stride = gdk_pixbuf_get_rowstride(shot);
    const guchar* pixels = gdk_pixbuf_get_pixels(shot);
    int letters = 0, other = 0;
    for (int y = 0; y < gdk_pixbuf_get_height(shot); ++y) {
      for (int x = 0; x < gdk_pixbuf_get_width(shot); ++x) {
        const guchar* p = pixels + y * stride + x * channels;
        const bool grey = std::abs(p[0] - p[1]) < 16 && std::abs(p[1] - p[2]) < 16;
        if (!grey) ++other;
        else if (p[0] > 150) ++letters;
      }
    }
    g_object_unref(shot);
    return letters > 30 && other == 0;
  }
  fs::path folder_, movie_;
};

TEST_F(MovieEditClick, EveryControlOfTheMovieEditor) {
  OpenMovie();
  if (IsSkipped() || HasFatalFailure()) return;
  const fs::path out = testenv::BuildDir() / "screenshots";
  fs::create_directories(out);
  EXPECT_TRUE(qel::gtk::SaveWindowPng(Frame(), (out / "movie-editor-click.png").string()));
  const std::string before = Bytes(movie_);

  // How each control is used: a click at its centre, a click a fraction of
  // the way along it, or a drag of `dx` pixels from its centre.
  enum How { kClick, kAlong, kDrag };
  struct Row {
    const char* control;
    How how;
    double amount;
    const char* expected;
    std::function<bool(MovieEditClick*)> effect;
  };
  int32_t mark = 0;  // the play-head before a step back, or before a drag
  const Row rows[] = {
      {"chck_Playpause", kClick, 0, "plays: checked, the play-head moves",
       [](MovieEditClick* t) { return t->Playing() && t->PlayHead() > 0; }},
      {"chck_Playpause", kClick, 0, "pauses", [](MovieEditClick* t) { return !t->Playing(); }},
      {"butn_Back", kClick, 0, "the play-head back at the start", [](MovieEditClick* t) { return t->PlayHead() == 0; }},
      {"butn_Right", kClick, 0, "one step forward",
       [&](MovieEditClick* t) { return (mark = t->PlayHead()) > 0; }},
      {"butn_Left", kClick, 0, "one step back", [&](MovieEditClick* t) { return t->PlayHead() < mark; }},
      {"hscrl_PlayProgress", kAlong, 0.75, "seeks three quarters in: the time read-out and the play-head follow",
       [&](MovieEditClick* t) {
         return t->Slider("hscrl_PlayProgress") > 60 && t->Position() == "00:00:02" && t->PlayHead() > mark;
       }},
      {"butn_Pos", kDrag, 40, "the play-head dragged on",
       [](MovieEditClick* t) { return t->PlayHead() > 0; }},
      {"butn_CropLeft", kDrag, 40, "the start trimmed, Save on",
       [](MovieEditClick* t) { return t->Width("cata_CropLeft") > 0 && t->Enabled("butn_Save"); }},
      {"butn_CropRight", kDrag, -40, "the end trimmed", [](MovieEditClick* t) { return t->Width("cata_CropRight") > 0; }},
      {"hscrl_1", kAlong, 0.8, "brighter", [](MovieEditClick* t) { return t->Slider("hscrl_1") > 0; }},
      {"hscrl_2", kAlong, 0.2, "less contrast", [](MovieEditClick* t) { return t->Slider("hscrl_2") < 0; }},
      {"butn_Capture", kClick, 0, "a snapshot beside the movie",
       [](MovieEditClick* t) { return fs::exists(t->folder_ / "Snapshot_Image1.jpg"); }},
      {"butn_Reset", kClick, 0, "no trim, no adjustment, Reset off",
       [](MovieEditClick* t) {
         return t->Width("cata_CropLeft") == 0 && t->Width("cata_CropRight") == 0 && t->Slider("hscrl_1") == 0 &&
                t->Slider("hscrl_2") == 0 && !t->Enabled("butn_Reset");
       }},
  };
  user_->Run([&] {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.control) + ": " + row.expected);
      // The snapshot button has a namesake in the capture module.
      qel::Element* element = nullptr;
      user_->OnMain([&] { element = Movie(row.control) ? Movie(row.control) : Find(row.control); });
      ASSERT_NE(element, nullptr);
      if (row.how == kClick) {
        ASSERT_TRUE(user_->Click(Frame(), element));
      } else if (row.how == kAlong) {
        auto at = Along(row.control, row.amount);
        ASSERT_TRUE(at);
        ASSERT_TRUE(user_->ClickAt(*at));
      } else {
        auto from = user_->Where(Frame(), element);
        ASSERT_TRUE(from) << "not on screen";
        ASSERT_TRUE(user_->PressAt(*from));
        const int32_t step = row.amount < 0 ? -4 : 4;
        for (int32_t dx = step; std::abs(dx) <= std::abs(int32_t(row.amount)); dx += step)
          ASSERT_TRUE(user_->MoveTo(POINT{from->x + dx, from->y}));
        ASSERT_TRUE(user_->ReleaseAt(POINT{from->x + int32_t(row.amount), from->y}));
      }
      if (!user_->WaitFor([&] { return row.effect(this); }, 10)) {
        std::string state;
        user_->OnMain([&] { state = State(); });
        ADD_FAILURE() << "no effect; now " << state;
      }
    }

    // Save As: a copy named in GTK's file chooser; the movie stays as it was.
    auto brighter = Along("hscrl_1", 0.8);
    ASSERT_TRUE(brighter);
    ASSERT_TRUE(user_->ClickAt(*brighter));
    ASSERT_TRUE(user_->WaitFor([&] { return Enabled("butn_Save"); }));
    const fs::path copy = folder_ / "copy.mov";
    SaveAsIn(copy);
    AcknowledgeMessage();
    EXPECT_GT(fs::exists(copy) ? fs::file_size(copy) : 0, 0u);
    EXPECT_TRUE(Bytes(movie_) == before);

    // Save over the movie: nothing left to save.
    ASSERT_TRUE(user_->WaitFor([&] { return Enabled("butn_Save"); }));
    ASSERT_TRUE(user_->Click(Frame(), "butn_Save"));
    AcknowledgeMessage();
    EXPECT_TRUE(user_->WaitFor([&] { return !Enabled("butn_Save"); }));
    EXPECT_FALSE(Bytes(movie_) == before);
  });
}

// Saving a long movie into a deep folder: the bar fills as the save goes
// (drawn as a progress bar, not a slider), and the movie's name stays in
// sight with the middle of the folder left out.
TEST_F(MovieEditClick, TheSaveShowsHowFarItGotAndTheMoviesName) {
  const fs::path deep = folder_ / "Term 2" / "Week 7 - Plants and how they drink water" / "Thursday afternoon";
  fs::create_directories(deep);
  const fs::path target = deep / "Celery in coloured water (kept).mov";
  MakeMovie("640x480", 30, 40);  // long enough to watch the bar fill
  OpenMovie();
  if (IsSkipped() || HasFatalFailure()) return;
  user_->Run([&] {
    auto brighter = Along("hscrl_1", 0.8);
    ASSERT_TRUE(brighter);
    ASSERT_TRUE(user_->ClickAt(*brighter));
    ASSERT_TRUE(user_->WaitFor([&] { return Enabled("butn_Save"); }));
    SaveAsIn(target);
    CQelModalWnd* progress = nullptr;
    auto bar = [&] { return qel::Element::From(progress->GetElementByName("hscl_Progress")); };
    ASSERT_TRUE(user_->WaitFor([&] { return (progress = Modal()) != nullptr && ShownIn(progress, "hscl_Progress"); }))
        << "no progress window";
    std::string cls;
    std::u16string info, tip;
    int32_t first = 0;
    ASSERT_TRUE(user_->WaitFor([&] { return (first = bar()->Scroll().pos) >= 20; }, 30)) << "the bar never moved";
    user_->OnMain([&] {
      cls = bar()->ClassName();
      qel::Element* line = qel::Element::From(progress->GetElementByName("view_Info"));
      info = line->Text();
      tip = line->Tips();
    });
    Shoot(progress, "movie-save-progress-live.png");
    EXPECT_EQ(cls, "prgs") << "drawn as a progress bar";
    EXPECT_TRUE(user_->WaitFor([&] { return bar()->Scroll().pos > first; }, 30)) << "stuck at " << first << " %";
    const std::u16string name = u"/Celery in coloured water (kept).mov";
    EXPECT_TRUE(info.size() > name.size() && info.compare(info.size() - name.size(), name.size(), name) == 0)
        << QelToUTF8(info);
    EXPECT_NE(info.find(u"\u2026"), std::u16string::npos) << QelToUTF8(info);
    EXPECT_EQ(tip, QelFromUTF8(target.string()));
    AcknowledgeMessage();
    EXPECT_GT(fs::exists(target) ? fs::file_size(target) : 0, 0u);
  });
}

// Brightness and contrast of a movie move by one with the arrow keys, so
// the keyboard reaches every value.
TEST_F(MovieEditClick, TheArrowKeysStepBrightnessAndContrastByOne) {
  OpenMovie();
  if (IsSkipped() || HasFatalFailure()) return;
  user_->Run([&] {
    for (const char* name : {"hscrl_1", "hscrl_2"}) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(user_->Click(Frame(), name));
      // Tab away and back: the ring shows, and the keys work the slider.
      ASSERT_TRUE(user_->Key("Tab"));
      ASSERT_TRUE(user_->Key("shift+Tab"));
      ASSERT_TRUE(user_->WaitFor([&] {
        bool ring = false;
        return qel::gtk::KeyboardFocus(Frame(), &ring) == Find(name) && ring;
      }));
      int32_t from = 0;
      user_->OnMain([&] { from = Slider(name); });
      ASSERT_TRUE(user_->Key("Right"));
      EXPECT_TRUE(user_->WaitFor([&] { return Slider(name) == from + 1; }, 5)) << "from " << from << " to " << Slider(name);
      ASSERT_TRUE(user_->Key("Left"));
      ASSERT_TRUE(user_->Key("Left"));
      EXPECT_TRUE(user_->WaitFor([&] { return Slider(name) == from - 1; }, 5)) << "from " << from << " to " << Slider(name);
    }
  });
}

// A movie on a slow disk (stood in for by holding its open until the test
// lets it go): the page paints, saying which movie it is opening with the
// movie's controls off, and answers a click on another movie, which gives
// that open up; the other opens once the disk answers
// (build/screenshots/movie-editor-opening.png). The open ran on the window's
// thread: nothing was drawn or answered until it was over.
TEST_F(MovieEditClick, AMovieThatOpensSlowlyLeavesThePageAnswering) {
  const fs::path trace = testenv::MakeTempDir("trace") / "trace.log";
  testenv::ScopedEnv traced("DUNSELLOW_TRACE", trace.c_str());
  const fs::path hold = testenv::MakeTempDir("hold") / "hold";
  testenv::ScopedEnv held("DUNSELLOW_HOLD_OPEN", hold.c_str());
  fs::copy_file(movie_, folder_ / "other.mov");  // the newer: first in the album
  OpenMovie();
  if (IsSkipped() || HasFatalFailure()) return;
  user_->Run([&] {
    testenv::WriteFile(hold, "");
    testenv::HangGuard guard([&] { fs::remove(hold); });
    ASSERT_TRUE(ClickItem(1));  // lesson.mov
    ASSERT_TRUE(user_->WaitFor([&] { return Opening("lesson.mov"); })) << "the page does not say it opens lesson.mov";
    EXPECT_TRUE(user_->WaitFor([&] { return NoteOnScreen(); })) << "the note is not drawn";
    ShootScreen("movie-editor-opening.png");
    user_->OnMain([&] {
      for (const char* name : {"chck_Playpause", "butn_Capture", "butn_CropLeft"}) EXPECT_FALSE(Movie(name)->EffectivelyEnabled()) << name;
      for (const char* name : {"hscrl_1", "butn_Saveas"}) EXPECT_FALSE(Enabled(name)) << name;
    });
    ASSERT_TRUE(ClickItem(0));  // other.mov, held too
    EXPECT_TRUE(user_->WaitFor([&] { return Opening("other.mov"); })) << "the click was not answered";
    EXPECT_TRUE(guard.CameBack()) << "the page waited for the held open";
    fs::remove(hold);
    ASSERT_TRUE(user_->WaitFor([&] { return !Movie("view_Opening")->EffectivelyVisible() && Enabled("chck_Playpause"); }));
  });
  std::vector<std::string> opens;
  for (const std::string& line : orvtest::TraceLines(trace)) {
    if (line.rfind("edit movie", 0) == 0) opens.push_back(line);
  }
  EXPECT_EQ(opens, (std::vector<std::string>{"edit movie opening other.mov", "edit movie opened other.mov",
                                             "edit movie opening lesson.mov", "edit movie open given up lesson.mov",
                                             "edit movie opening other.mov", "edit movie opened other.mov"}));
}

}  // namespace
