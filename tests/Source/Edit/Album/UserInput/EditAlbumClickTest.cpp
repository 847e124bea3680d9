// The album follows the editor, as a user meets it inside the program and
// clicks it through the X server: another file chosen while edits are open
// asks first (in "Save", "Don't Save" and "Cancel"); after Save and Save As
// the album's highlight stays on the file in the editor.
#include <chrono>
#include <cstdlib>
#include <fstream>

#include "ProgramUser.h"
#include "ThumbData.h"
#include "img/ImageFile.h"
#include "qel/QelAlbum.h"
#include "qel/QelElementLayers.h"

namespace fs = std::filesystem;

namespace {

class EditAlbumClick : public ProgramUser {
 public:
  void SetUp() override {
    ProgramUser::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    SKIP_WITHOUT_X(testenv::StartWindowManager(), "no window manager");  // GTK's file chooser takes keys
    folder_ = testenv::Root() / "home/Documents/Document Camera Media/Capture";
    fs::create_directories(folder_);
    trace_ = testenv::MakeTempDir("trace") / "trace.log";
    ::setenv("DUNSELLOW_TRACE", trace_.c_str(), 1);
  }
  void TearDown() override {
    ProgramUser::TearDown();
    ::unsetenv("DUNSELLOW_TRACE");
  }
  // A file of the capture folder, dated `age` before now (after, when
  // negative): the album lists the newest first.
  void Make(const std::string& name, const std::string& source, std::chrono::minutes age) {
    const fs::path path = folder_ / name;
    ASSERT_EQ(std::system((std::string(FFMPEG) + " -nostdin -v error -y " + source + " '" + path.string() + "'").c_str()),
              0);
    fs::last_write_time(path, fs::file_time_type::clock::now() - age);
  }
  void MakePhoto(const std::string& name, const char* colour, const char* size, std::chrono::minutes age) {
    Make(name, std::string("-f lavfi -i color=c=") + colour + ":s=" + size + " -frames:v 1", age);
  }
  void Open() {
    Start(/*windowManager=*/true);
    ASSERT_TRUE(user_->Focus(Frame()));
    OpenEditModule();
  }

  // Read on the GTK thread (inside WaitFor or OnMain).
  qel::Album* Album() {
    for (const char* name : {"albumtable", "albumtable1", "albumtable2"}) {
      auto* album = dynamic_cast<qel::Album*>(Find(name));
      if (album && album->Visible()) return album;
    }
    return nullptr;
  }
  std::string NameAt(int32_t index) {
    qel::Album* album = Album();
    const auto* record = album && index >= 0 && index < album->Count()
                             ? static_cast<const _THUMBDATA*>(album->Data(index))
                             : nullptr;
    return record && record->path ? fs::path(QelToUTF8(record->path)).filename().string() : "";
  }
  int32_t IndexOf(const std::string& name) {
    qel::Album* album = Album();
    for (int32_t i = 0; album && i < album->Count(); ++i) {
      if (NameAt(i) == name) return i;
    }
    return -1;
  }
  // The album's highlight: its current item, selected alone.
  std::string Highlighted() {
    qel::Album* album = Album();
    if (!album || album->Current() < 0 || album->SelectedCount() != 1 || !album->IsSelected(album->Current()))
      return "";
    return NameAt(album->Current());
  }
  // The file the editor last showed (the edit module's trace).
  std::string InEditor() {
    std::ifstream in(trace_);
    std::string line, shown;
    while (std::getline(in, line)) {
      for (const char* kind : {"edit show photo ", "edit show movie "}) {
        const size_t at = line.find(kind);
        if (at != std::string::npos) shown = line.substr(at + std::string(kind).size());
      }
    }
    return shown;
  }
  std::string State() {
    std::string state;
    user_->OnMain([&] { state = "highlight \"" + Highlighted() + "\""; });
    return state + ", editor \"" + InEditor() + "\"";
  }
  // Clicks the album's item showing `name`.
  ::testing::AssertionResult ClickItem(const std::string& name, int button = 1) {
    qel::Element* item = nullptr;
    user_->OnMain([&] {
      qel::Album* album = Album();
      const int32_t index = IndexOf(name);
      if (!album || index < 0) return;
      album->ScrollToItem(index);
      album->SyncNow();
      item = album->ItemPanel(index);
    });
    if (!item) return ::testing::AssertionFailure() << name << " is not in the album";
    return user_->Click(Frame(), item, button);
  }
  // Every item has its thumbnail (or the placeholder of one that cannot be made).
  bool ThumbnailsShown() {
    qel::Album* album = Album();
    if (!album) return false;
    for (int32_t i = 0; i < album->Count(); ++i) {
      qel::Element* item = album->ItemPanel(i);
      if (!item) continue;
      qel::Element* view = item->FindByName("view_ThumbImage", true);
      qel::ElementLayers* layers = view ? view->Layers(false) : nullptr;
      qel::Element* missing = item->FindByName("view_ThumbMissing", true);
      if (!view || !((layers && layers->Layer()->Surface()) || (missing && missing->Visible()))) return false;
    }
    return true;
  }
  // Both follow `name`.
  ::testing::AssertionResult Following(const std::string& name) {
    if (user_->WaitFor([&] { return Highlighted() == name && InEditor() == name; }, 10))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected \"" << name << "\" in both; " << State();
  }
  // The save question, once it is up; null after a wait.
  CQelModalWnd* Question() {
    CQelModalWnd* question = nullptr;
    if (!user_->WaitFor([&] { return (question = Modal()) != nullptr && ShownIn(question, "butn_Yes"); }, 10))
      return nullptr;
    return question;
  }
  std::u16string Word(CQelWindow* w, const char* name) {
    std::u16string text;
    user_->OnMain([&] { text = qel::Element::From(w->GetElementByName(name))->Text(); });
    return text;
  }
  // The photo chosen and turned: edits open.
  void Turn(const std::string& name) {
    ASSERT_TRUE(ClickItem(name));
    ASSERT_TRUE(Following(name));
    ASSERT_TRUE(user_->WaitFor([&] { return Enabled("butn_rotate_left"); }));
    ASSERT_TRUE(user_->Click(Frame(), "butn_rotate_left"));
    ASSERT_TRUE(user_->WaitFor([&] { return Enabled("butn_Save"); }));
  }
  // The album's menu opened on the item of `name` and closed again.
  void LookAtMenuOf(const std::string& name) {
    ASSERT_TRUE(ClickItem(name, 3));
    ASSERT_TRUE(user_->WaitFor([&] { return !user_->OpenMenuItems().empty(); }));
    ASSERT_TRUE(user_->Key("Escape"));
    ASSERT_TRUE(user_->WaitFor([&] { return user_->OpenMenuItems().empty(); }));
  }
  SIZE PhotoSize(const std::string& name) {
    img::Decoded decoded;
    if (img::DecodeFile((folder_ / name).string(), img::DecodeOptions{}, decoded) != img::Status::kOk) return {0, 0};
    return SIZE{int32_t(decoded.pixels.width()), int32_t(decoded.pixels.height())};
  }

  fs::path folder_, trace_;
};

TEST_F(EditAlbumClick, AnotherPhotoChosenWithEditsOpenAsksInVerbsAndTheAnswerIsFollowed) {
  MakePhoto("a.jpg", "0x3584e4", "320x240", std::chrono::minutes(10));
  MakePhoto("b.jpg", "0xe5a50a", "240x320", std::chrono::minutes(20));
  Open();
  if (IsSkipped() || HasFatalFailure()) return;
  user_->Run([&] {
    Turn("a.jpg");
    if (HasFatalFailure()) return;

    // Cancel: the edited photo stays chosen and in the editor, edits open.
    ASSERT_TRUE(ClickItem("b.jpg"));
    CQelModalWnd* question = Question();
    ASSERT_NE(question, nullptr) << "no question; " << State();
    Shoot(question, "edit-save-question.png");
    EXPECT_EQ(Word(question, "butn_Yes"), u"Save");
    EXPECT_EQ(Word(question, "butn_No"), u"Don\u2019t Save");
    EXPECT_EQ(Word(question, "butn_Cancel"), u"Cancel");
    ASSERT_TRUE(user_->Click(question, "butn_Cancel"));
    ASSERT_TRUE(user_->WaitFor([] { return Modal() == nullptr; }));
    EXPECT_TRUE(Following("a.jpg"));
    // The next click counts: the question took the release of the press
    // that opened it.
    ASSERT_TRUE(user_->Click(Frame(), "butn_undo"));
    EXPECT_TRUE(user_->WaitFor([&] { return !Enabled("butn_Save"); }, 5)) << "the click after the question was lost";
    ASSERT_TRUE(user_->Click(Frame(), "butn_redo"));
    ASSERT_TRUE(user_->WaitFor([&] { return Enabled("butn_Save"); }, 5));

    // A right click chooses the file the album's menu acts on; closed, the
    // highlight is back on the edited photo, and choosing the other asks.
    LookAtMenuOf("b.jpg");
    if (HasFatalFailure()) return;
    EXPECT_TRUE(Following("a.jpg"));
    ASSERT_TRUE(ClickItem("b.jpg"));
    question = Question();
    ASSERT_NE(question, nullptr) << "no question after the menu; " << State();

    // Don't Save: the other photo comes, the file stays as it was.
    ASSERT_TRUE(user_->Click(question, "butn_No"));
    EXPECT_TRUE(Following("b.jpg"));
    EXPECT_EQ(PhotoSize("a.jpg").cx, 320);
  });
}

// After Save the editor keeps the saved photo with its history, the album
// keeps it chosen, and another photo is a click away; Undo and Save bring
// the photo as it was back into its file.
TEST_F(EditAlbumClick, AfterSaveTheAlbumStaysOnThePhotoAndUndoCanTakeTheSaveBack) {
  MakePhoto("a.jpg", "0x3584e4", "320x240", std::chrono::minutes(20));
  // Dated ahead (a camera's clock that runs fast): it stays the newest, at
  // the head of the album, after the save.
  MakePhoto("b.jpg", "0xe5a50a", "240x320", std::chrono::minutes(-60));
  Open();
  if (IsSkipped() || HasFatalFailure()) return;
  user_->Run([&] {
    Turn("a.jpg");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(user_->Click(Frame(), "butn_Save"));
    ASSERT_TRUE(user_->WaitFor([&] { return !Enabled("butn_Save"); }));
    EXPECT_EQ(PhotoSize("a.jpg").cx, 240) << "saved turned";
    EXPECT_TRUE(Following("a.jpg"));
    EXPECT_TRUE(user_->WaitFor([&] { return ThumbnailsShown(); }));
    Shoot(Frame(), "edit-after-save.png");
    // The history is kept: Undo shows the photo as it was, and Save puts it back.
    ASSERT_TRUE(user_->WaitFor([&] { return Enabled("butn_undo"); })) << "the history went with the save";
    ASSERT_TRUE(user_->Click(Frame(), "butn_undo"));
    ASSERT_TRUE(user_->WaitFor([&] { return Enabled("butn_Save"); }));
    ASSERT_TRUE(user_->Click(Frame(), "butn_Save"));
    ASSERT_TRUE(user_->WaitFor([&] { return !Enabled("butn_Save"); }));
    EXPECT_EQ(PhotoSize("a.jpg").cx, 320) << "the photo as it was";
    EXPECT_TRUE(Following("a.jpg"));
    // Nothing left unsaved: another photo comes at once.
    ASSERT_TRUE(ClickItem("b.jpg"));
    EXPECT_TRUE(Following("b.jpg"));
    EXPECT_EQ(Modal(), nullptr);
  });
}

TEST_F(EditAlbumClick, AfterSaveAsOrSaveTheAlbumStaysOnTheFileInTheEditor) {
  MakePhoto("a.jpg", "0x3584e4", "320x240", std::chrono::minutes(30));
  // Dated ahead: it stays at the album's head, so that a saved file moves
  // to a place of its own, not to the first one.
  MakePhoto("b.jpg", "0xe5a50a", "240x320", std::chrono::minutes(-60));
  Make("c.mov", "-f lavfi -i testsrc2=s=320x240:r=10:d=2 -c:v mpeg4 -q:v 3", std::chrono::minutes(10));
  Open();
  if (IsSkipped() || HasFatalFailure()) return;
  user_->Run([&] {
    // A photo: turned, saved as a copy; the turned photo stays open.
    Turn("b.jpg");
    if (HasFatalFailure()) return;
    // The album's menu looked at on another file first.
    LookAtMenuOf("a.jpg");
    if (HasFatalFailure()) return;
    SaveAsIn(folder_ / "b turned.jpg");
    ASSERT_TRUE(user_->WaitFor([&] { return IndexOf("b turned.jpg") >= 0; }, 20)) << "the copy is in the album";
    EXPECT_TRUE(Following("b.jpg"));
    EXPECT_TRUE(Enabled("butn_Save")) << "the edits of b.jpg are still open";

    // A movie: brightened, saved as a copy.
    ASSERT_TRUE(ClickItem("c.mov"));
    CQelModalWnd* question = Question();
    ASSERT_NE(question, nullptr);
    ASSERT_TRUE(user_->Click(question, "butn_No"));
    ASSERT_TRUE(Following("c.mov"));
    ASSERT_TRUE(user_->WaitFor([&] { return Enabled("chck_Playpause"); }));
    SRect32 slider{};
    user_->OnMain([&] { slider = Find("hscrl_1")->Bounds(); });
    auto centre = user_->Where(Frame(), "hscrl_1");
    ASSERT_TRUE(centre);
    ASSERT_TRUE(user_->ClickAt(POINT{centre->x + (slider.right - slider.left) * 3 / 10, centre->y}));
    ASSERT_TRUE(user_->WaitFor([&] { return Enabled("butn_Save"); }));
    SaveAsIn(folder_ / "c brighter.mov");
    AcknowledgeMessage();
    ASSERT_TRUE(user_->WaitFor([&] { return IndexOf("c brighter.mov") >= 0; }, 20)) << "the copy is in the album";
    EXPECT_TRUE(Following("c.mov"));
    EXPECT_TRUE(user_->WaitFor([&] { return ThumbnailsShown(); }));
    Shoot(Frame(), "edit-after-save-as.png");

    // Saved over itself, the movie is newer than the copies and moves ahead
    // of them, next to the photo dated ahead: the highlight goes with it.
    ASSERT_TRUE(user_->WaitFor([&] { return Enabled("butn_Save"); }));
    ASSERT_TRUE(user_->Click(Frame(), "butn_Save"));
    AcknowledgeMessage();
    EXPECT_TRUE(user_->WaitFor([&] { return IndexOf("c.mov") == 1; }, 20)) << "the saved movie moved";
    EXPECT_TRUE(Following("c.mov"));
  });
}

}  // namespace
