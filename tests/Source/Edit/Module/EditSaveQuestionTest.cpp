// Unsaved edits are never replaced without a question: choosing another
// file, the arrow keys, switching the album, leaving the module and a new
// media folder all ask first, and each answer does what it says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "EditModuleFixture.h"
#include "HostileNames.h"
#include "Profile.h"
#include "TestEnvironment.h"
#include "img/ImageFile.h"
#include "qel/QelCore.h"
#include "qel/QelHeadless.h"
#include "qel/QelInput.h"
#include "qel/QelWideText.h"

namespace fs = std::filesystem;
namespace hl = qel::headless;

namespace {

using Names = std::vector<std::string>;

// Grey level (the green byte) at the middle of a JPEG.
int MiddleGrey(const fs::path& path) {
  img::Decoded decoded;
  if (img::DecodeFile(path.string(), img::DecodeOptions{}, decoded) != img::Status::kOk) return -1;
  const img::Bitmap& b = decoded.pixels;
  return b.row(b.height() / 2)[3 * (b.width() / 2) + 1];
}

class EditSaveQuestion : public EditModuleTest {
 protected:
  // Two photos, "a.jpg" shown and brightened, "b.jpg" after it.
  void StartWithAnEdit() {
    MakePhoto("b.jpg", 100, 100, 100);
    MakePhoto("a.jpg", 60, 60, 60);
    Start();
    LaunchEdit();
    ASSERT_EQ(Current(), "a.jpg");
    ASSERT_FALSE(Enabled("butn_Save"));
    ASSERT_TRUE(hl::MoveSlider(&Frame(), "hscrl_1", 50));
    Pump();
    ASSERT_TRUE(Enabled("butn_Save"));
  }
  bool EditsOpen() { return Enabled("butn_Reset"); }
  // The file shown is `name`, open (a movie too) and brightened.
  void EditTheShownFile(const std::string& name) {
    ASSERT_EQ(Current(), name);
    ASSERT_TRUE(MovieOpened());
    ASSERT_TRUE(hl::MoveSlider(&Frame(), "hscrl_1", 50));
    Pump();
    ASSERT_TRUE(EditsOpen());
  }
  // Save As to `chosen`, the question before it answered Save or Cancel (a
  // movie's save waited for and its message answered); the question's text.
  std::u16string SaveAs(const fs::path& chosen, bool save, bool movie) {
    hl::AnswerNextFileChooser({chosen.string()});
    std::u16string question;
    hl::AnswerNextModalBy([&](CQelWindow* w) { question = hl::Read(w, "text_Msg").text; },
                          save ? "butn_OK" : "butn_Cancel");
    if (save && movie) {
      hl::AnswerNextModalBy([](CQelWindow*) {});  // the progress, until the movie is written
      hl::AnswerNextModal("butn_OK");              // "The movie was saved."
    }
    EXPECT_TRUE(hl::Click(&Frame(), "butn_Saveas"));
    Pump();
    EXPECT_EQ(hl::PendingModalAnswers(), 0u) << "nothing was asked";
    hl::ClearModalAnswers();
    return question;
  }
  // Leaves the module, its edits left ("Don't Save"); the question's text.
  std::u16string LeaveWithoutSaving() {
    std::u16string leaving;
    hl::AnswerNextModalBy([&](CQelWindow* w) { leaving = hl::Read(w, "text_Msg").text; }, "butn_No");
    EXPECT_TRUE(hl::Click(&Frame(), "butn_home"));
    Pump();
    EXPECT_EQ(hl::PendingModalAnswers(), 0u) << "nothing was asked on leaving";
    hl::ClearModalAnswers();
    return leaving;
  }
};

// One program per answer: the question, then what the answer did.
struct Answer {
  const char* button;
  const char* current;
  bool editsOpen;
  bool saved;
};

class EditSaveAnswer : public EditSaveQuestion, public ::testing::WithParamInterface<Answer> {};

TEST_P(EditSaveAnswer, ChoosingAnotherFileAsksAndTheAnswerDoesWhatItSays) {
  const Answer& c = GetParam();
  StartWithAnEdit();
  const int before = MiddleGrey(MediaFolder() / "a.jpg");
  hl::AnswerNextModal(c.button);
  ASSERT_TRUE(PressItem(1));
  EXPECT_EQ(hl::PendingModalAnswers(), 0u) << "no question was asked";
  EXPECT_EQ(Current(), c.current);
  EXPECT_EQ(EditsOpen(), c.editsOpen);
  const int after = MiddleGrey(MediaFolder() / "a.jpg");
  if (c.saved) EXPECT_GT(after, before + 20);
  else EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(Answers, EditSaveAnswer,
                         ::testing::Values(Answer{"butn_Cancel", "a.jpg", true, false},
                                           Answer{"butn_No", "b.jpg", false, false},
                                           Answer{"butn_Yes", "b.jpg", false, true}),
                         [](const ::testing::TestParamInfo<Answer>& info) {
                           return std::string(info.param.button).substr(5);
                         });

TEST_F(EditSaveQuestion, WithoutEditsNothingIsAsked) {
  MakePhoto("b.jpg", 100, 100, 100);
  MakePhoto("a.jpg", 60, 60, 60);
  Start();
  LaunchEdit();
  ASSERT_TRUE(PressItem(1));
  EXPECT_EQ(Current(), "b.jpg");
  ASSERT_TRUE(hl::Click(&Frame(), "butn_home"));
  Pump();
  EXPECT_FALSE(Find("cata_editpage"));
}

TEST_F(EditSaveQuestion, LeavingTheModuleAsks) {
  StartWithAnEdit();
  hl::AnswerNextModal("butn_Cancel");
  ASSERT_TRUE(hl::Click(&Frame(), "butn_home"));
  Pump();
  EXPECT_TRUE(Shown("cata_editpage"));
  EXPECT_TRUE(EditsOpen());
  hl::AnswerNextModal("butn_No");
  ASSERT_TRUE(hl::Click(&Frame(), "butn_home"));
  Pump();
  EXPECT_EQ(Find("cata_editpage"), nullptr);
  EXPECT_TRUE(Shown("cata_Butn"));
}

TEST_F(EditSaveQuestion, AFailedSaveSaysSoAndStays) {
  StartWithAnEdit();
  const fs::path file = MediaFolder() / "a.jpg";
  // Root ignores permission bits: an immutable file refuses the save.
  if (std::system(("chattr +i '" + file.string() + "' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "the file system cannot make a file immutable";
  }
  std::u16string message;
  hl::AnswerNextModal("butn_Yes");
  hl::AnswerNextModalBy([&](CQelWindow* w) { message = hl::Read(w, "text_Msg").text; }, "butn_OK");
  hl::Click(&Frame(), "butn_home");
  Pump();
  EXPECT_EQ(std::system(("chattr -i '" + file.string() + "'").c_str()), 0);
  EXPECT_EQ(message, u"The photo could not be saved. Your changes are still open.");
  EXPECT_TRUE(Shown("cata_editpage"));
  EXPECT_TRUE(EditsOpen());
}

TEST_F(EditSaveQuestion, ArrowKeysAskAndNeverWrapAcrossRows) {
  StartWithAnEdit();
  qel::Album* album = Album();
  ASSERT_NE(album, nullptr);
  ASSERT_EQ(album->PerLine(), 2);
  // The last item of a row: right would wrap, so nothing happens.
  hl::AnswerNextModal("butn_No");
  ASSERT_TRUE(PressItem(1));
  ASSERT_EQ(Current(), "b.jpg");
  ASSERT_TRUE(hl::MoveSlider(&Frame(), "hscrl_1", 30));
  Pump();
  hl::PressKey(&Frame(), 29);
  Pump();
  EXPECT_EQ(hl::PendingModalAnswers(), 0u);
  EXPECT_EQ(Current(), "b.jpg");
  // Left asks; Cancel stays.
  hl::AnswerNextModal("butn_Cancel");
  hl::PressKey(&Frame(), 28);
  Pump();
  EXPECT_EQ(hl::PendingModalAnswers(), 0u);
  EXPECT_EQ(Current(), "b.jpg");
  hl::AnswerNextModal("butn_No");
  hl::PressKey(&Frame(), 28);
  Pump();
  EXPECT_EQ(Current(), "a.jpg");
  EXPECT_FALSE(EditsOpen());
}

// Save As to a name that reads the same as the file's own (the chooser
// gives back U+FFFD for a byte that is not text) makes a second file only
// when the user says so, for a photo as for a movie; the edits stay open
// on the original, and leaving then asks about the original as such, named
// with its folder, so that it cannot be taken for the file just saved.
TEST_F(EditSaveQuestion, ALookAlikeSaveAsAsksFirstAndLeavingNamesTheOriginal) {
  const struct {
    const char* kind;
    const char* own;
    const char* lookAlike;
    std::u16string question;
  } cases[] = {
      {"photo", "caf\xE9.jpg", "caf\xEF\xBF\xBD.jpg", u"\u201C\u2068caf\uFFFD.jpg\u2069\u201D reads the same as the photo"},
      {"movie", "film\xE9.mov", "film\xEF\xBF\xBD.mov",
       u"\u201C\u2068film\uFFFD.mov\u2069\u201D reads the same as the movie\u2019s own name but is another name: a "
       u"second file would be made beside the movie, which is kept as it is.\n\nSave the edited movie as that second "
       u"file?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const bool movie = std::string(c.kind) == "movie";
    const fs::path own = movie ? MakeMovie(c.own) : MakePhoto(c.own, 60, 60, 60);
    const fs::path lookAlike = MediaFolder() / c.lookAlike;
    if (!started_) Start();
    LaunchEdit();
    ASSERT_NO_FATAL_FAILURE(EditTheShownFile(c.own));
    for (bool save : {false, true}) {
      SCOPED_TRACE(save ? "saved" : "cancelled");
      const std::u16string question = SaveAs(lookAlike, save, movie);
      EXPECT_NE(question.find(c.question), std::u16string::npos) << QelToUTF8(question);
      EXPECT_EQ(fs::exists(lookAlike), save);
      EXPECT_TRUE(EditsOpen());
    }
    const std::u16string leaving = LeaveWithoutSaving();
    const std::u16string original = u"the original, \u2068" + QelDisplayName(QelFromUTF8(own.string())) +
                                    u"\u2069, the file first opened?";
    EXPECT_NE(leaving.find(original), std::u16string::npos) << QelToUTF8(leaving);
    EXPECT_EQ(Find("cata_editpage"), nullptr);
  }
}

// Names whose bytes differ but that read the same: a composed "é" typed
// over a decomposed one, a name without the byte order mark, line
// separator or paragraph separator that shows as nothing in another's, a
// zero-width space. Save As to one asks first, as the file's own name or as
// another's in the folder, for a photo as for a movie: Cancel makes
// nothing, Save makes the second file, and leaving then asks about the
// original by that word.
struct LookAlike {
  const char* test;
  const char* kind;
  const char* other;  // another file in the folder first, or ""
  const char* own;
  const char* chosen;
  const char16_t* question;
};

class EditLookAlikeSaveAs : public EditSaveQuestion, public ::testing::WithParamInterface<LookAlike> {};

TEST_P(EditLookAlikeSaveAs, AsksBeforeASecondFileThatReadsTheSame) {
  const LookAlike& c = GetParam();
  const bool movie = std::string(c.kind) == "movie";
  if (*c.other) movie ? MakeMovie(c.other) : MakePhoto(c.other, 1, 1, 1);
  if (movie) MakeMovie(c.own);
  else MakePhoto(c.own, 60, 60, 60);
  const fs::path chosen = MediaFolder() / c.chosen;
  Start();
  LaunchEdit();
  ASSERT_NO_FATAL_FAILURE(EditTheShownFile(c.own));
  for (bool save : {false, true}) {
    SCOPED_TRACE(save ? "saved" : "cancelled");
    const std::u16string question = SaveAs(chosen, save, movie);
    EXPECT_NE(question.find(c.question), std::u16string::npos) << QelToUTF8(question);
    EXPECT_EQ(fs::exists(chosen), save);
  }
  // Leaving asks about the original as such, where the second file is its
  // twin (the other's twin leaves the photo's own name apart).
  const std::u16string leaving = LeaveWithoutSaving();
  EXPECT_NE(leaving.find(*c.other ? u"Save the changes to \u2068" : u"the original, \u2068"), std::u16string::npos)
      << QelTerminalText(leaving);
}

INSTANTIATE_TEST_SUITE_P(
    Names, EditLookAlikeSaveAs,
    ::testing::Values(
        LookAlike{"ComposedOverDecomposedPhoto", "photo", "", "cafe\xCC\x81.jpg", "caf\xC3\xA9.jpg",
                  u"\u201C\u2068caf\u00E9.jpg\u2069\u201D reads the same as the photo\u2019s own name"},
        LookAlike{"ComposedOverDecomposedMovie", "movie", "", "cafe\xCC\x81.mov", "caf\xC3\xA9.mov",
                  u"\u201C\u2068caf\u00E9.mov\u2069\u201D reads the same as the movie\u2019s own name"},
        LookAlike{"WithoutTheByteOrderMark", "photo", "", "\xEF\xBB\xBF" "bom.jpg", "bom.jpg",
                  u"\u201C\u2068" u"bom.jpg\u2069\u201D reads the same as the photo\u2019s own name"},
        LookAlike{"WithoutTheLineSeparator", "movie", "", "two\xE2\x80\xA8lines.mov", "twolines.mov",
                  u"\u201C\u2068twolines.mov\u2069\u201D reads the same as the movie\u2019s own name"},
        LookAlike{"WithoutTheParagraphSeparator", "photo", "", "two\xE2\x80\xA9paragraphs.jpg",
                  "twoparagraphs.jpg",
                  u"\u201C\u2068twoparagraphs.jpg\u2069\u201D reads the same as the photo\u2019s own name"},
        LookAlike{"AnotherPhotosTwin", "photo", "cafe\xCC\x81.jpg", "a.jpg", "caf\xC3\xA9.jpg",
                  u"\u201C\u2068caf\u00E9.jpg\u2069\u201D reads the same as the name of another file in that "
                  u"folder"},
        LookAlike{"AnotherMoviesTwin", "movie", "\xE2\x80\x8B" "b.mov", "a.mov", "b.mov",
                  u"\u201C\u2068" u"b.mov\u2069\u201D reads the same as the name of another file in that folder"},
        // Letters of another script that pass for Latin ones, a Braille
        // blank for a space.
        LookAlike{"ACyrillicLetter", "photo", "photo.jpg", "a.jpg", "phot\xD0\xBE.jpg",
                  u"\u201C\u2068phot\u043E.jpg\u2069\u201D reads the same as the name of another file in that "
                  u"folder"},
        LookAlike{"AnArmenianLetter", "movie", "photo.mov", "a.mov", "ph\xD6\x85to.mov",
                  u"\u201C\u2068ph\u0585to.mov\u2069\u201D reads the same as the name of another file in that "
                  u"folder"},
        LookAlike{"AGreekLetter", "photo", "", "ph\xCE\xBFto.jpg", "photo.jpg",
                  u"\u201C\u2068photo.jpg\u2069\u201D reads the same as the photo\u2019s own name"},
        LookAlike{"ABrailleBlank", "photo", "x y.jpg", "a.jpg", "x\xE2\xA0\x80y.jpg",
                  u"\u201C\u2068x\u2800y.jpg\u2069\u201D reads the same as the name of another file in that "
                  u"folder"}),
    [](const ::testing::TestParamInfo<LookAlike>& info) { return std::string(info.param.test); });

// Save As to a name typed without its extension ("b"), where a file has it
// with the extension ("b.jpg"): the chooser asked about the name typed, so
// the editor asks about the file it would replace. Cancel shows the chooser
// again with that name and leaves the file's bytes; Replace saves over it.
struct TypedWithoutExtension {
  const char* test;
  const char* kind;
  const char* there;
  const char* own;
  const char* typed;
};

class EditSaveAsWithoutExtension : public EditSaveQuestion,
                                   public ::testing::WithParamInterface<TypedWithoutExtension> {};

TEST_P(EditSaveAsWithoutExtension, AsksBeforeReplacingTheFileOfTheFinalName) {
  const TypedWithoutExtension& c = GetParam();
  const bool movie = std::string(c.kind) == "movie";
  const fs::path there = movie ? MakeMovie(c.there) : MakePhoto(c.there, 10, 10, 10);
  if (movie) MakeMovie(c.own);
  else MakePhoto(c.own, 60, 60, 60);
  const std::string bytes = testenv::ReadFile(there);
  Start();
  LaunchEdit();
  ASSERT_NO_FATAL_FAILURE(EditTheShownFile(c.own));
  hl::ClearFileChoosers();
  hl::AnswerNextFileChooser({(MediaFolder() / c.typed).string()});
  std::u16string question;
  hl::AnswerNextModalBy([&](CQelWindow* w) { question = hl::Read(w, "text_Msg").text; }, "butn_Cancel");
  hl::CancelNextFileChooser();
  ASSERT_TRUE(hl::Click(&Frame(), "butn_Saveas"));
  Pump();
  EXPECT_EQ(hl::PendingModalAnswers(), 0u) << "nothing was asked";
  hl::ClearModalAnswers();
  const std::u16string shown = u"\u2068" + QelFromUTF8(there.filename().string()) + u"\u2069";
  EXPECT_NE(question.find(shown), std::u16string::npos) << QelTerminalText(question);
  EXPECT_NE(question.find(u"Replace that file?"), std::u16string::npos) << QelTerminalText(question);
  const std::vector<qel::FileChooserRequest> asked = hl::FileChooserRequests();
  ASSERT_EQ(asked.size(), 2u) << "the chooser did not come back";
  EXPECT_EQ(asked[1].name, QelFromUTF8(there.filename().string()));
  EXPECT_EQ(testenv::ReadFile(there), bytes);
  EXPECT_TRUE(EditsOpen());

  const std::u16string replaced = SaveAs(MediaFolder() / c.typed, true, movie);
  EXPECT_NE(replaced.find(shown), std::u16string::npos) << QelTerminalText(replaced);
  EXPECT_NE(testenv::ReadFile(there), bytes) << "the file was not replaced";
  if (!movie) {
    EXPECT_GT(MiddleGrey(there), 60);
  }
  EXPECT_FALSE(fs::exists(MediaFolder() / c.typed));
}

INSTANTIATE_TEST_SUITE_P(Roads, EditSaveAsWithoutExtension,
                         ::testing::Values(TypedWithoutExtension{"Photo", "photo", "b.jpg", "c.jpg", "b"},
                                           TypedWithoutExtension{"Movie", "movie", "y.mov", "x.mov", "y"}),
                         [](const ::testing::TestParamInfo<TypedWithoutExtension>& info) {
                           return std::string(info.param.test);
                         });

// A name too long with the extension the editor adds is said as too long,
// not as a folder that cannot be written; nothing is made.
TEST_F(EditSaveQuestion, ANameTooLongWithItsExtensionIsSaidAsTooLong) {
  MakePhoto("c.jpg", 60, 60, 60);
  Start();
  LaunchEdit();
  ASSERT_NO_FATAL_FAILURE(EditTheShownFile("c.jpg"));
  for (const size_t typed : {size_t(251), size_t(252)}) {
    SCOPED_TRACE(std::to_string(typed) + " bytes typed");
    const fs::path chosen = MediaFolder() / std::string(typed, 'n');
    hl::AnswerNextFileChooser({chosen.string()});
    std::u16string said;
    hl::AnswerNextModalBy([&](CQelWindow* w) { said = hl::Read(w, "text_Msg").text; }, "butn_OK");
    ASSERT_TRUE(hl::Click(&Frame(), "butn_Saveas"));
    Pump();
    hl::ClearModalAnswers();
    const bool fits = typed + 4 <= 255;
    std::error_code ec;
    EXPECT_EQ(fs::exists(chosen.string() + ".jpg", ec), fits);
    if (fits) continue;
    EXPECT_NE(said.find(u"is too long: with its extension it takes 256 bytes, and a file name in that folder may "
                        u"take at most 255."),
              std::u16string::npos)
        << QelTerminalText(said);
  }
}

// A name that reads the same but is there already is the file the chooser
// asked to replace: nothing more is asked, and the photo is saved over it.
TEST_F(EditSaveQuestion, ALookAlikeThatIsThereIsReplacedWithoutAnotherQuestion) {
  const fs::path there = MakePhoto("caf\xC3\xA9.jpg", 10, 10, 10);
  MakePhoto("cafe\xCC\x81.jpg", 60, 60, 60);
  Start();
  LaunchEdit();
  ASSERT_NO_FATAL_FAILURE(EditTheShownFile("cafe\xCC\x81.jpg"));
  hl::AnswerNextFileChooser({there.string()});
  bool asked = false;
  hl::AnswerNextModalBy([&](CQelWindow*) { asked = true; }, "butn_Cancel");
  ASSERT_TRUE(hl::Click(&Frame(), "butn_Saveas"));
  Pump();
  hl::ClearModalAnswers();
  EXPECT_FALSE(asked) << "a question was asked";
  EXPECT_GT(MiddleGrey(there), 60) << "the photo was not saved over it";
}

// A question that names a file keeps the name on its line, whatever the
// name holds (controls, a line or paragraph separator, a byte order mark,
// bytes that are not UTF-8): the file's path as it is read, isolated.
TEST_F(EditSaveQuestion, AQuestionNamingAFileKeepsItOnOneLine) {
  for (const testenv::HostileName& n : testenv::HostileNames()) {
    if (!n.file.ends_with(".mov")) MakePhoto(n.file, 60, 60, 60);
  }
  Start();
  LaunchEdit();
  const Names names = AlbumNames();
  for (size_t i = 0; i < names.size(); ++i) {
    auto n = std::find_if(testenv::HostileNames().begin(), testenv::HostileNames().end(),
                          [&](const testenv::HostileName& h) { return h.file == names[i]; });
    ASSERT_NE(n, testenv::HostileNames().end()) << QelTerminalText(names[i]);
    SCOPED_TRACE(QelTerminalText(names[i]));
    hl::AnswerNextModal("butn_No");  // the edits of the one before are left
    ASSERT_TRUE(PressItem(int32_t(i)));
    Pump();
    hl::ClearModalAnswers();
    ASSERT_EQ(Current(), names[i]);
    ASSERT_TRUE(hl::MoveSlider(&Frame(), "hscrl_1", 50));
    Pump();
    std::u16string question;
    hl::AnswerNextModalBy([&](CQelWindow* w) { question = hl::Read(w, "text_Msg").text; }, "butn_Cancel");
    ASSERT_TRUE(hl::Click(&Frame(), "butn_home"));
    Pump();
    EXPECT_EQ(hl::PendingModalAnswers(), 0u) << "nothing was asked";
    hl::ClearModalAnswers();
    // The file by its path, the name at the end of the isolate.
    EXPECT_NE(question.find(u"/" + n->shown.substr(1)), std::u16string::npos) << QelTerminalText(question);
    const std::u16string line = question.substr(0, question.find_last_not_of(u'\n') + 1);
    EXPECT_EQ(line.find_first_of(u"\n\r\u2028\u2029\u0085"), std::u16string::npos) << QelTerminalText(line);
  }
}

TEST_F(EditSaveQuestion, SwitchingTheAlbumAsksAndCancelKeepsIt) {
  StartWithAnEdit();
  hl::AnswerNextModal("butn_Cancel");
  ASSERT_TRUE(hl::SelectItem(&Frame(), "comb_capture", 1));
  Pump();
  EXPECT_EQ(Find("comb_capture")->Selection(), 0);
  EXPECT_TRUE(Find("albumtable")->Visible());
  EXPECT_TRUE(EditsOpen());
}

TEST_F(EditSaveQuestion, ANewMediaFolderAsksAndCancelKeepsTheOldOne) {
  const fs::path other = testenv::MakeTempDir("media");
  fs::create_directories(other / "Capture");
  fs::rename(MakePhoto("other.jpg", 1, 1, 1), other / "Capture" / "other.jpg");
  StartWithAnEdit();
  SaveProfileString(u"Option", u"Media Folder", qel::ToU16(other.string()).c_str());

  hl::AnswerNextModal("butn_Cancel");
  Frame().PostMessage(2026, 0, 0);
  Pump();
  EXPECT_EQ(AlbumNames(), (Names{"a.jpg", "b.jpg"}));
  EXPECT_TRUE(EditsOpen());

  hl::AnswerNextModal("butn_No");
  Frame().PostMessage(2026, 0, 0);
  Pump();
  EXPECT_EQ(AlbumNames(), (Names{"other.jpg"}));
  EXPECT_EQ(Current(), "other.jpg");
}

}  // namespace
