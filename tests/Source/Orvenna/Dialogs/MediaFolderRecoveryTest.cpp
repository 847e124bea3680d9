// What a program that died left in the media folder is seen to by the main
// program itself: at its start, before any page (here only test modules)
// lists the folder, and when another media folder is chosen in Options.
// Recordings it left unfinished become movies, and one message names them.
#include <filesystem>
#include <string>
#include <vector>

#include "DialogFixture.h"
#include "MediaTools.h"
#include "MovieHeader.h"
#include "Profile.h"
#include "TestEnvironment.h"
#include "qel/QelWideText.h"

namespace {

namespace fs = std::filesystem;
namespace hl = qel::headless;

std::u16string Wide(const fs::path& p) { return QelFromUTF8(p.string()); }

// Unfinished recordings of these movies in `media`/Capture.
void LeaveRecordings(const fs::path& media, const std::vector<std::string>& movies) {
  fs::create_directories(media / "Capture");
  for (const std::string& movie : movies)
    ASSERT_TRUE(mediatools::WriteUnfinishedRecording(media / "Capture" / ("." + movie + ".part"), 3)) << movie;
}

// Each a plain movie under its name, its length in its header; nothing left.
void ExpectRecovered(const fs::path& media, const std::vector<std::string>& movies) {
  for (const std::string& movie : movies) {
    const fs::path path = media / "Capture" / movie;
    EXPECT_FALSE(fs::exists(media / "Capture" / ("." + movie + ".part"))) << movie;
    const moviehead::Header h = moviehead::Read(path);
    EXPECT_TRUE(h.read) << movie;
    EXPECT_EQ(h.fragments, 0) << movie;
    EXPECT_GT(h.Seconds(), 1.0) << movie;
  }
}

TEST_F(DialogTest, AtTheStartUnfinishedRecordingsBecomeMoviesAndOneMessageNamesThem) {
  struct Case {
    std::vector<std::string> movies;
    std::u16string message;
  };
  const Case cases[] = {
      {{"Talvexa_Movie3.mov"},
       u"A movie was being recorded when the program stopped. What was recorded until then was kept: "
       u"Talvexa_Movie3.mov."},
      {{"Talvexa_Movie3.mov", "Talvexa_Movie4.mov"},
       u"Movies were being recorded when the program stopped. What was recorded of them until then was kept: "
       u"Talvexa_Movie3.mov, Talvexa_Movie4.mov."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.movies.size());
    const fs::path media = testenv::MakeTempDir("media");
    SaveProfileString(u"Option", u"Media Folder", Wide(media).c_str());
    LeaveRecordings(media, c.movies);
    std::vector<std::u16string> said;
    for (int i = 0; i < 2; ++i)
      hl::AnswerNextModalBy([&said](CQelWindow* w) { said.push_back(hl::Read(w, "text_Msg").text); }, "butn_OK");
    Start();
    ASSERT_EQ(said.size(), 1u) << "one message, once";
    EXPECT_EQ(said[0], c.message);
    ExpectRecovered(media, c.movies);
    hl::ClearModalAnswers();
    theApp.ExitInstance();
    started_ = false;
  }
}

TEST_F(DialogTest, AMediaFolderChosenInOptionsHasItsUnfinishedRecordingsRecovered) {
  AcceptEveryFolder();
  const fs::path current = testenv::MakeTempDir("current");
  SaveProfileString(u"Option", u"Media Folder", Wide(current).c_str());
  const fs::path chosen = testenv::MakeTempDir("chosen");
  LeaveRecordings(chosen, {"Movie8.mov"});
  std::u16string said;
  Start();
  // Not before it is chosen.
  EXPECT_TRUE(fs::exists(chosen / "Capture" / ".Movie8.mov.part"));
  Inside([&] {
    EXPECT_TRUE(hl::Click(nullptr, "tabi_Advanced"));
    EXPECT_TRUE(hl::TypeText(nullptr, "cedt_path1", Wide(chosen)));
    hl::AnswerNextModalBy([&said](CQelWindow* w) { said = hl::Read(w, "text_Msg").text; }, "butn_OK");
    hl::Click(nullptr, "butn_Ok");
  });
  Menu("opti");
  Pump();
  ExpectRecovered(chosen, {"Movie8.mov"});
  EXPECT_NE(said.find(u"Movie8.mov"), std::u16string::npos) << QelToUTF8(said);
}

}  // namespace
