// What a program that died left in the media folder is seen to by the main
// program itself: at its start, whichever page (here only test modules) it
// starts on, and when another media folder is chosen in Options. Recordings
// it left unfinished become movies beside the window, and one message names
// them once they are made, and those that must wait for the next start;
// the hidden files of saves it did not finish go, a user's files stay.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "DialogFixture.h"
#include "LoopWait.h"
#include "MediaFolderRecovery.h"
#include "RecoveryHold.h"
#include "MediaTools.h"
#include "MovieHeader.h"
#include "MovieSaveTemporary.h"
#include "Profile.h"
#include "TestEnvironment.h"
#include "UntoldRecoveredMovies.h"
#include "img/ImageFile.h"
#include "media/MovieRecovery.h"
#include "qel/QelWideText.h"

namespace {

namespace fs = std::filesystem;
namespace hl = qel::headless;

std::u16string Wide(const fs::path& p) { return QelFromUTF8(p.string()); }

// Left by a program killed a while ago: nobody has written it since.
void Backdate(const fs::path& path) {
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
}

// Unfinished recordings of these movies in `media`/Capture; `timesDamaged`:
// the pictures' time scale of each doubled, so that they disagree with the
// sound on how long the recording is.
void LeaveRecordings(const fs::path& media, const std::vector<std::string>& movies, bool timesDamaged = false) {
  fs::create_directories(media / "Capture");
  for (const std::string& movie : movies) {
    const fs::path leftover = media / "Capture" / ("." + movie + ".part");
    ASSERT_TRUE(mediatools::WriteUnfinishedRecording(leftover, 3)) << movie;
    if (timesDamaged) {
      std::string b = testenv::ReadFile(leftover);
      // The first media header is the pictures': version 0, its time scale
      // after its flags and two dates.
      const size_t scale = b.find("mdhd") + 16;
      ASSERT_LT(scale, b.size());
      ASSERT_EQ(b.substr(scale, 4), std::string("\0\0\x02\x58", 4));  // 600
      b[scale + 2] = '\x04';
      b[scale + 3] = '\xb0';  // 1200
      testenv::WriteFile(leftover, b);
    }
    Backdate(leftover);
  }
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

// Movies made at Stop that could not take their names then (their folder
// could not be written): each waits whole under its hidden name.
void LeaveMoviesKeptAtStop(const fs::path& media, const std::vector<std::string>& movies) {
  fs::create_directories(media / "Capture");
  for (const std::string& movie : movies) {
    const fs::path made = testenv::MakeTempDir("made");
    ASSERT_TRUE(mediatools::WriteUnfinishedRecording(made / ("." + movie + ".part"), 3));
    ASSERT_EQ(media::RecoverRecordings(made.string()).size(), 1u);
    fs::rename(made / movie, media / "Capture" / ("." + movie + ".part"));
  }
}

struct RecoveredCase {
  std::vector<std::string> movies;
  std::u16string message;
  std::vector<std::string> keptAtStop = {};
  bool timesDamaged = false;
};

// One start a case: the program sets its main window up once a process.
class RecoveredAtStart : public DialogTest, public ::testing::WithParamInterface<RecoveredCase> {};

TEST_P(RecoveredAtStart, UnfinishedRecordingsBecomeMoviesAndOneMessageNamesThem) {
  const fs::path media = testenv::MakeTempDir("media");
  SaveProfileString(u"Option", u"Media Folder", Wide(media).c_str());
  LeaveRecordings(media, GetParam().movies, GetParam().timesDamaged);
  LeaveMoviesKeptAtStop(media, GetParam().keptAtStop);
  std::vector<std::u16string> said;
  for (int i = 0; i < 2; ++i)
    hl::AnswerNextModalBy([&said](CQelWindow* w) { said.push_back(hl::Read(w, "text_Msg").text); }, "butn_OK");
  Start();
  ASSERT_TRUE(testloop::PumpUntil([&] { return !said.empty() && !Frame().RecoveryBusy(); }));
  Pump();
  ASSERT_EQ(said.size(), 1u) << "one message, once";
  EXPECT_EQ(said[0], GetParam().message);
  ExpectRecovered(media, GetParam().movies);
  ExpectRecovered(media, GetParam().keptAtStop);
  hl::ClearModalAnswers();
}

INSTANTIATE_TEST_SUITE_P(
    OneOrTwoOrKeptAtStop, RecoveredAtStart,
    ::testing::Values(
        RecoveredCase{{"Talvexa_Movie3.mov"},
                      u"A movie was being recorded when the program stopped. What was recorded until then was kept: "
                      u"\u2068Talvexa_Movie3.mov\u2069."},
        RecoveredCase{{"Talvexa_Movie3.mov", "Talvexa_Movie4.mov"},
                      u"Movies were being recorded when the program stopped. What was recorded of them until then was "
                      u"kept: \u2068Talvexa_Movie3.mov\u2069, \u2068Talvexa_Movie4.mov\u2069."},
        // Kept at Stop, the movie says why it comes back only now.
        RecoveredCase{{"Talvexa_Movie3.mov"},
                      u"A movie was being recorded when the program stopped. What was recorded until then was kept: "
                      u"\u2068Talvexa_Movie3.mov\u2069. A movie could not take its name when its recording was "
                      u"stopped, as the Capture folder could not be written then, and was kept there as a hidden file. "
                      u"It has its name now: \u2068Talvexa_Movie2.mov\u2069.",
                      {"Talvexa_Movie2.mov"}},
        // Its parts disagree on how long it is: said, with what it may do.
        RecoveredCase{{"Talvexa_Movie3.mov"},
                      u"A movie was being recorded when the program stopped. What was recorded until then was kept: "
                      u"\u2068Talvexa_Movie3.mov\u2069. A part of \u2068Talvexa_Movie3.mov\u2069 does not agree with "
                      u"the rest of the recording (its times were damaged, or it came from another recording), and "
                      u"may not play as it should there.",
                      {},
                      true}));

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
  ASSERT_TRUE(testloop::PumpUntil([&] { return !said.empty(); }));
  ExpectRecovered(chosen, {"Movie8.mov"});
  EXPECT_NE(said.find(u"Movie8.mov"), std::u16string::npos) << QelToUTF8(said);
}

// The window comes up, takes a command line and opens a page while a
// leftover is being recovered; the message naming the movie comes once it
// is made, and the page shown is told to read its folder again.
TEST_F(DialogTest, ThePagesAnswerWhileALeftoverIsRecoveredAndAreToldOfTheMovieAfter) {
  Stage({.folder = "Alpha", .index = "1"});
  const fs::path media = testenv::MakeTempDir("media");
  SaveProfileString(u"Option", u"Media Folder", Wide(media).c_str());
  LeaveRecordings(media, {"Talvexa_Movie5.mov"});
  orvtest::RecoveryHold hold;
  std::vector<std::u16string> said;
  hl::AnswerNextModalBy([&said](CQelWindow* w) { said.push_back(hl::Read(w, "text_Msg").text); }, "butn_OK");
  Start();
  ASSERT_TRUE(testloop::PumpUntil([&] { return hold.Holding(); }));
  EXPECT_TRUE(Shown("cata_homepage"));
  Command(u"-Alpha");
  Pump();
  EXPECT_TRUE(Frame().RecoveryBusy());
  EXPECT_TRUE(hold.Holding());
  EXPECT_EQ(Calls("Launch").size(), 1u) << "the page did not open while the recovery ran";
  EXPECT_TRUE(said.empty()) << "told before the movie was made";
  EXPECT_FALSE(fs::exists(media / "Capture" / "Talvexa_Movie5.mov"));
  EXPECT_TRUE(Calls("PreTranslateMessage 2026").empty());

  hold.Release();
  ASSERT_TRUE(testloop::PumpUntil([&] { return !said.empty(); }));
  EXPECT_EQ(said[0], u"A movie was being recorded when the program stopped. What was recorded until then was kept: "
                     u"\u2068Talvexa_Movie5.mov\u2069.");
  ExpectRecovered(media, {"Talvexa_Movie5.mov"});
  EXPECT_EQ(Calls("PreTranslateMessage 2026"), (std::vector<std::string>{"Alpha: PreTranslateMessage 2026 1"}));
}

// A leftover another program is still copying in as the program starts
// (its copy paused, the file open and unchanged for an hour) is left as it
// is; once the copy has closed it, it is recovered whole while the program
// runs, and named then.
TEST_F(DialogTest, ACopyPausedAtTheStartIsLeftAndRecoveredWholeOnceClosed) {
  const fs::path media = testenv::MakeTempDir("media");
  SaveProfileString(u"Option", u"Media Folder", Wide(media).c_str());
  fs::create_directories(media / "Capture");
  const fs::path source = testenv::MakeTempDir("source") / "source.part";
  ASSERT_TRUE(mediatools::WriteUnfinishedRecording(source, 3));
  const std::string whole = testenv::ReadFile(source);
  const std::string first = whole.substr(0, whole.size() / 3);
  const fs::path leftover = media / "Capture" / ".Talvexa_Movie9.mov.part";
  const int copying = ::open(leftover.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(copying, 0);
  ASSERT_EQ(::write(copying, first.data(), first.size()), ssize_t(first.size()));
  Backdate(leftover);
  // The copy goes on after the first look: the next one waits for it.
  orvtest::RecoveryHold hold(Wide(media), 2);
  std::vector<std::u16string> said;
  for (int i = 0; i < 2; ++i)
    hl::AnswerNextModalBy([&said](CQelWindow* w) { said.push_back(hl::Read(w, "text_Msg").text); }, "butn_OK");
  Start();
  ASSERT_TRUE(testloop::PumpUntil([&] { return hold.Holding(); }));
  EXPECT_TRUE(testenv::ReadFile(leftover) == first) << "a leftover being copied was changed";
  EXPECT_FALSE(fs::exists(media / "Capture" / "Talvexa_Movie9.mov"));
  EXPECT_TRUE(said.empty());
  ASSERT_EQ(::write(copying, whole.data() + first.size(), whole.size() - first.size()),
            ssize_t(whole.size() - first.size()));
  ASSERT_EQ(::close(copying), 0);
  hold.Release();
  ASSERT_TRUE(testloop::PumpUntil([&] { return !said.empty() && !Frame().RecoveryBusy(); }, 90));
  Pump();
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0], u"A movie was being recorded when the program stopped. What was recorded until then was kept: "
                     u"\u2068Talvexa_Movie9.mov\u2069.");
  ExpectRecovered(media, {"Talvexa_Movie9.mov"});
  EXPECT_GT(moviehead::Read(media / "Capture" / "Talvexa_Movie9.mov").Seconds(), 2.5) << "not the whole copy";
  hl::ClearModalAnswers();
}

// Leftovers of one kill settle a moment apart (the last one's writes came
// last): the movie of the settled one waits for the other, and one message
// names both.
TEST_F(DialogTest, LeftoversThatSettleAMomentApartAreNamedInOneMessage) {
  const fs::path media = testenv::MakeTempDir("media");
  SaveProfileString(u"Option", u"Media Folder", Wide(media).c_str());
  LeaveRecordings(media, {"Talvexa_Movie1.mov"});
  ASSERT_TRUE(mediatools::WriteUnfinishedRecording(media / "Capture" / ".Talvexa_Movie2.mov.part", 3));
  std::vector<std::u16string> said;
  for (int i = 0; i < 2; ++i)
    hl::AnswerNextModalBy([&said](CQelWindow* w) { said.push_back(hl::Read(w, "text_Msg").text); }, "butn_OK");
  Start();
  ASSERT_TRUE(testloop::PumpUntil([&] { return !said.empty() && !Frame().RecoveryBusy(); }, 90));
  Pump();
  EXPECT_EQ(said, std::vector<std::u16string>{u"Movies were being recorded when the program stopped. What was "
                                              u"recorded of them until then was kept: \u2068Talvexa_Movie1.mov\u2069, "
                                              u"\u2068Talvexa_Movie2.mov\u2069."});
  ExpectRecovered(media, {"Talvexa_Movie1.mov", "Talvexa_Movie2.mov"});
  hl::ClearModalAnswers();
}

// A folder asked for again while it is recovered (Options choosing the
// folder whose recovery runs) is recovered once: each look hands one
// outcome (the first ones find the leftover not yet quiet), and the movie
// is made once.
TEST_F(DialogTest, AFolderAskedForAgainDuringItsRecoveryIsRecoveredOnce) {
  const fs::path current = testenv::MakeTempDir("current");
  SaveProfileString(u"Option", u"Media Folder", Wide(current).c_str());
  const fs::path media = testenv::MakeTempDir("twice");
  LeaveRecordings(media, {"Twice.mov"});
  Start();
  orvtest::RecoveryHold hold(Wide(media));
  std::vector<CaptureRecovery> outcomes;
  CCaptureFolderRecovery recovery([&outcomes](const CaptureRecovery& r) { outcomes.push_back(r); });
  recovery.Recover(Wide(media));
  ASSERT_TRUE(testloop::PumpUntil([&] { return hold.Holding(); }));
  recovery.Recover(Wide(media));
  recovery.Recover(Wide(media));
  hold.Release();
  ASSERT_TRUE(testloop::PumpUntil([&] { return !recovery.Busy(); }, 90));
  EXPECT_EQ(hold.Looks(), int(outcomes.size()));
  ASSERT_FALSE(outcomes.empty());
  for (size_t i = 0; i + 1 < outcomes.size(); ++i) {
    EXPECT_TRUE(outcomes[i].busy) << i;
    EXPECT_TRUE(outcomes[i].movies.empty()) << i;
  }
  EXPECT_FALSE(outcomes.back().busy);
  ASSERT_EQ(outcomes.back().movies.size(), 1u);
  EXPECT_EQ(outcomes.back().movies[0].name, u"Twice.mov");
  ExpectRecovered(media, {"Twice.mov"});
}

// A leftover nothing can be made of, as mediatools makes it.
std::string DamagedRecording() {
  const fs::path made = testenv::MakeTempDir("damaged") / "made.part";
  return mediatools::WriteDamagedRecording(made) ? testenv::ReadFile(made) : std::string();
}

// A leftover that holds nothing a movie can be made of stays as it is; the
// message names it at the first start, says what the user can do, and that
// it is not named again: the second start says nothing of it. Once the
// file changes, the next start names it again.
TEST_F(DialogTest, ALeftoverThatCannotBeRecoveredIsNamedOnceUntilItChanges) {
  const fs::path media = testenv::MakeTempDir("media");
  SaveProfileString(u"Option", u"Media Folder", Wide(media).c_str());
  const std::string boxes = DamagedRecording();
  ASSERT_FALSE(boxes.empty());
  fs::create_directories(media / "Capture");
  const fs::path left = media / "Capture" / ".Talvexa_Movie0.mov.part";
  testenv::WriteFile(left, boxes);
  Backdate(left);
  const std::u16string named =
      u"A recording the program left unfinished cannot be made into a movie (in brackets, the movie it was to "
      u"become):\n\u2068.Talvexa_Movie0.mov.part\u2069 (\u2068Talvexa_Movie0.mov\u2069): It is damaged: not one of "
      u"its fragments can be read.\n\nIt is kept as it is, as a hidden file in the Capture folder, and is not named "
      u"again unless it changes. If you do not need it, you can delete it: the file manager shows hidden files "
      u"after Ctrl+H. A program that repairs damaged movies may read more of it.";
  // Three starts: the first names it, the second (which finds a recording
  // to make a movie of too) does not, the third, after it changed, does.
  for (int start = 0; start < 3; ++start) {
    SCOPED_TRACE("start " + std::to_string(start + 1));
    if (start == 1) LeaveRecordings(media, {"Talvexa_Movie1.mov"});
    if (start == 2) {
      std::ofstream(left, std::ios::binary | std::ios::app) << std::string("\0\0\0\x08" "free", 8);
      Backdate(left);
    }
    std::u16string said;
    hl::AnswerNextModalBy([&said](CQelWindow* w) { said = hl::Read(w, "text_Msg").text; }, "butn_OK");
    Start();
    ASSERT_TRUE(testloop::PumpUntil([&] { return !Frame().RecoveryBusy() && !said.empty(); }));
    Pump();
    EXPECT_EQ(said, start == 1 ? u"A movie was being recorded when the program stopped. What was recorded until then "
                                 u"was kept: \u2068Talvexa_Movie1.mov\u2069."
                               : named)
        << QelToUTF8(said);
    hl::ClearModalAnswers();
    theApp.ExitInstance();
    started_ = false;
  }
  EXPECT_EQ(testenv::ReadFile(left), boxes + std::string("\0\0\0\x08" "free", 8));
}

// Leftovers nothing can be made of in two media folders: each is named at
// the first look at its folder, and not again however often the folder in
// use changes between them, nor at the next start: the notes of one folder
// stay while the other is recovered.
TEST_F(DialogTest, LeftoversNamedInEachMediaFolderAreNotNamedAgainAcrossAChangeOfFolder) {
  AcceptEveryFolder();
  const std::string boxes = DamagedRecording();
  ASSERT_FALSE(boxes.empty());
  const fs::path first = testenv::MakeTempDir("first"), second = testenv::MakeTempDir("second");
  for (const fs::path& media : {first, second}) {
    fs::create_directories(media / "Capture");
    testenv::WriteFile(media / "Capture" / ".Talvexa_Movie0.mov.part", boxes);
    Backdate(media / "Capture" / ".Talvexa_Movie0.mov.part");
  }
  SaveProfileString(u"Option", u"Media Folder", Wide(first).c_str());
  std::vector<std::u16string> said;
  const auto answer = [&said] {
    hl::AnswerNextModalBy([&said](CQelWindow* w) { said.push_back(hl::Read(w, "text_Msg").text); }, "butn_OK");
  };
  const auto settled = [&] { return testloop::PumpUntil([&] { return !Frame().RecoveryBusy(); }); };
  // Options chosen, the folder typed in; a message looked for after it is
  // answered (one not looked for is left up, and the test ends there).
  const auto choose = [&](const fs::path& media, bool told) {
    Inside([&, told] {
      EXPECT_TRUE(hl::Click(nullptr, "tabi_Advanced"));
      EXPECT_TRUE(hl::TypeText(nullptr, "cedt_path1", Wide(media)));
      if (told) answer();
      hl::Click(nullptr, "butn_Ok");
    });
    Menu("opti");
    Pump();
  };
  answer();
  Start();
  ASSERT_TRUE(testloop::PumpUntil([&] { return said.size() == 1; }));
  EXPECT_NE(said[0].find(u"Talvexa_Movie0.mov"), std::u16string::npos) << QelToUTF8(said[0]);
  choose(second, true);
  ASSERT_TRUE(testloop::PumpUntil([&] { return said.size() == 2; }));
  for (const fs::path& media : {first, second, first, second}) {
    choose(media, false);
    ASSERT_TRUE(settled());
    Pump();
  }
  hl::ClearModalAnswers();
  theApp.ExitInstance();
  started_ = false;
  answer();
  Start();
  ASSERT_TRUE(settled());
  Pump();
  EXPECT_EQ(said.size(), 2u) << "named again: " << QelToUTF8(said.back());
  hl::ClearModalAnswers();
  for (const fs::path& media : {first, second})
    EXPECT_EQ(testenv::ReadFile(media / "Capture" / ".Talvexa_Movie0.mov.part"), boxes);
}

// What the message says, for the movies made (and the seconds damage kept
// from being read, and a part that does not agree), those made at Stop that take their names only now, the
// leftovers that wait and those nothing can be made of, each in whole
// sentences.
TEST(RecoveredMoviesText, NamesTheMoviesMadeAndThoseThatWaitWithWhy) {
  const RecoveryTexts texts{u"Kept: %s.",          u"All kept: %s.",      u"A second lost of %s.",
                            u"%d seconds lost of %s.", u"Waits:\n%s",       u"All wait:\n%s",
                            u"Free room.",         u"Make it readable.",  u"Named now: %s.",
                            u"All named now: %s.", u"Left for good:\n%s", u"All left for good:\n%s",
                            u"A part of %s disagrees.", u"Make the disk writable.",
                            u"Let it write the folder.", u"A movie already, it waits for its name.",
                            u"Parts of %s left out.", u"The rest of %s joined."};
  using Cause = WaitingRecording::Cause;
  auto waits = [](const char* path, const char16_t* file, const char16_t* movie, const char16_t* why, Cause cause,
                  bool lasting = false) {
    WaitingRecording w;
    w.path = path;
    w.file = file;
    w.movie = movie;
    w.why = why;
    w.cause = cause;
    w.lasting = lasting;
    return w;
  };
  const WaitingRecording noRoom = waits("/m/.c.mov.part", u".c.mov.part", u"c.mov", u"its index does not fit", Cause::kNoRoom);
  const WaitingRecording unreadable =
      waits("/m/.d.mov.part", u".d.mov.part", u"d.mov", u"it cannot be read", Cause::kUnreadable);
  const WaitingRecording damaged =
      waits("/m/.e.mov.part", u".e.mov.part", u"e.mov", u"it is damaged: a bad box", Cause::kOther, true);
  const WaitingRecording strange =
      waits("/m/.f.mov.part", u".f.mov.part", u"f.mov", u"it is not a movie", Cause::kOther, true);
  const WaitingRecording readOnly =
      waits("/m/.g.mov.part", u".g.mov.part", u"g.mov", u"the disk it is on is read-only", Cause::kReadOnly);
  const WaitingRecording locked =
      waits("/m/.h.mov.part", u".h.mov.part", u"h.mov", u"its folder cannot be written", Cause::kFolderNotWritable);
  WaitingRecording named =
      waits("/m/.i.mov.part", u".i.mov.part", u"i.mov", u"its folder cannot be written", Cause::kFolderNotWritable);
  named.waitsForName = true;
  auto made = [](const char16_t* name, int64_t unreadMs = 0, bool late = false, bool disagrees = false,
                 bool leftOut = false, bool joined = false) {
    return RecoveredMovie{name, "", unreadMs, late, disagrees, leftOut, joined};
  };
  struct Case {
    std::vector<RecoveredMovie> movies;
    std::vector<WaitingRecording> waiting;
    std::u16string text;
  } cases[] = {
      {{made(u"a.mov")}, {}, u"Kept: \u2068a.mov\u2069."},
      {{made(u"a.mov"), made(u"b (2).mov")}, {}, u"All kept: \u2068a.mov\u2069, \u2068b (2).mov\u2069."},
      {{made(u"a.mov", 400)}, {}, u"Kept: \u2068a.mov\u2069. A second lost of \u2068a.mov\u2069."},
      {{made(u"a.mov", 1000), made(u"b.mov", 2001)},
       {},
       u"All kept: \u2068a.mov\u2069, \u2068b.mov\u2069. A second lost of \u2068a.mov\u2069. 3 seconds lost of "
       u"\u2068b.mov\u2069."},
      {{made(u"g.mov", 0, true)}, {}, u"Named now: \u2068g.mov\u2069."},
      {{made(u"g.mov", 0, true), made(u"a.mov"), made(u"h.mov", 0, true)},
       {},
       u"Kept: \u2068a.mov\u2069. All named now: \u2068g.mov\u2069, \u2068h.mov\u2069."},
      {{made(u"a.mov", 400, false, true), made(u"b.mov", 0, false, true)},
       {},
       u"All kept: \u2068a.mov\u2069, \u2068b.mov\u2069. A second lost of \u2068a.mov\u2069. A part of \u2068a.mov\u2069 "
       u"disagrees. A part of \u2068b.mov\u2069 disagrees."},
      {{}, {noRoom}, u"Waits:\n\u2068.c.mov.part\u2069 (\u2068c.mov\u2069): Free room."},
      {{},
       {unreadable, noRoom},
       u"All wait:\n\u2068.d.mov.part\u2069 (\u2068d.mov\u2069): Make it readable.\n\u2068.c.mov.part\u2069 "
       u"(\u2068c.mov\u2069): Free room."},
      {{made(u"a.mov")}, {noRoom}, u"Kept: \u2068a.mov\u2069.\n\nWaits:\n\u2068.c.mov.part\u2069 (\u2068c.mov\u2069): Free room."},
      {{}, {damaged}, u"Left for good:\n\u2068.e.mov.part\u2069 (\u2068e.mov\u2069): It is damaged: a bad box."},
      {{made(u"a.mov")},
       {damaged, noRoom, strange},
       u"Kept: \u2068a.mov\u2069.\n\nWaits:\n\u2068.c.mov.part\u2069 (\u2068c.mov\u2069): Free room.\n\nAll left for "
       u"good:\n\u2068.e.mov.part\u2069 (\u2068e.mov\u2069): It is damaged: a bad box.\n\u2068.f.mov.part\u2069 "
       u"(\u2068f.mov\u2069): It is not a movie."},
      {{}, {}, u""},
      // A read-only disk is not one without room; a folder the program may
      // not write needs permission, the movie that waits there its name.
      {{},
       {readOnly, locked, named},
       u"All wait:\n\u2068.g.mov.part\u2069 (\u2068g.mov\u2069): Make the disk writable.\n\u2068.h.mov.part\u2069 "
       u"(\u2068h.mov\u2069): Let it write the folder.\n\u2068.i.mov.part\u2069 (\u2068i.mov\u2069): A movie already, "
       u"it waits for its name."},
      {{made(u"a.mov", 0, false, false, true)}, {}, u"Kept: \u2068a.mov\u2069. Parts of \u2068a.mov\u2069 left out."},
      // A movie whose rest was joined was not being recorded.
      {{made(u"a.mov", 0, false, false, false, true), made(u"b.mov")},
       {},
       u"Kept: \u2068b.mov\u2069. The rest of \u2068a.mov\u2069 joined."},
  };
  for (const Case& c : cases) EXPECT_EQ(RecoveredMoviesText(c.movies, c.waiting, texts), c.text) << QelToUTF8(c.text);
}

// Quitting while a recovery runs does not wait for it; the program ends at
// once and nothing is said; the next start finds nothing left undone, and
// names the movie made after the quit.
TEST_F(DialogTest, QuittingWhileARecoveryRunsDoesNotWaitForIt) {
  const fs::path media = testenv::MakeTempDir("media");
  SaveProfileString(u"Option", u"Media Folder", Wide(media).c_str());
  LeaveRecordings(media, {"Talvexa_Movie6.mov"});
  std::u16string said;
  {
    orvtest::RecoveryHold hold;
    hl::AnswerNextModalBy([&said](CQelWindow* w) { said = hl::Read(w, "text_Msg").text; }, "butn_OK");
    Start();
    ASSERT_TRUE(testloop::PumpUntil([&] { return hold.Holding(); }));
    theApp.ExitInstance();
    started_ = false;
    EXPECT_TRUE(hold.Holding()) << "the quit waited for the recovery";
  }
  // The recovery let go goes on (a program would end it with itself): it
  // made the movie, or left the leftover as it was (not yet quiet); the
  // next start names the movie.
  ASSERT_TRUE(testloop::PumpUntil([&] { return !CCaptureFolderRecovery::Running(); }));
  EXPECT_NE(fs::exists(media / "Capture" / "Talvexa_Movie6.mov"),
            fs::exists(media / "Capture" / ".Talvexa_Movie6.mov.part"));
  Pump();
  EXPECT_EQ(said, u"") << "a program that quit said something";
  hl::ClearModalAnswers();
  hl::AnswerNextModalBy([&said](CQelWindow* w) { said = hl::Read(w, "text_Msg").text; }, "butn_OK");
  Start();
  ASSERT_TRUE(testloop::PumpUntil([&] { return !said.empty() && !Frame().RecoveryBusy(); }, 90));
  EXPECT_EQ(said, u"A movie was being recorded when the program stopped. What was recorded until then was kept: "
                  u"\u2068Talvexa_Movie6.mov\u2069.");
  ExpectRecovered(media, {"Talvexa_Movie6.mov"});
  hl::ClearModalAnswers();
  // Told once: the start after has nothing more to tell.
  EXPECT_TRUE(UntoldMoviesIn((media / "Capture").string()).empty());
}

// Another media folder chosen while the first one's recovery runs: its
// recovery follows, both movies are named, and only the folder in use has
// its page told to read it again.
TEST_F(DialogTest, AFolderChosenWhileAnotherIsRecoveredIsRecoveredAfterIt) {
  AcceptEveryFolder();
  Stage({.folder = "Alpha", .index = "1"});
  const fs::path first = testenv::MakeTempDir("first");
  SaveProfileString(u"Option", u"Media Folder", Wide(first).c_str());
  LeaveRecordings(first, {"First1.mov"});
  const fs::path chosen = testenv::MakeTempDir("chosen");
  LeaveRecordings(chosen, {"Chosen1.mov"});
  orvtest::RecoveryHold hold(Wide(first));
  Start();
  ASSERT_TRUE(testloop::PumpUntil([&] { return hold.Holding(); }));
  Command(u"-Alpha");
  Pump();
  Inside([&] {
    EXPECT_TRUE(hl::Click(nullptr, "tabi_Advanced"));
    EXPECT_TRUE(hl::TypeText(nullptr, "cedt_path1", Wide(chosen)));
    hl::Click(nullptr, "butn_Ok");
  });
  Menu("opti");
  Pump();
  EXPECT_TRUE(hold.Holding());
  // The messages that come now (one, or one a folder).
  std::u16string said;
  for (int i = 0; i < 2; ++i)
    hl::AnswerNextModalBy([&said](CQelWindow* w) { said += hl::Read(w, "text_Msg").text + u"|"; }, "butn_OK");
  hold.Release();
  ASSERT_TRUE(testloop::PumpUntil([&] { return !Frame().RecoveryBusy(); }));
  Pump();
  ExpectRecovered(first, {"First1.mov"});
  ExpectRecovered(chosen, {"Chosen1.mov"});
  EXPECT_NE(said.find(u"First1.mov"), std::u16string::npos) << QelToUTF8(said);
  EXPECT_NE(said.find(u"Chosen1.mov"), std::u16string::npos) << QelToUTF8(said);
  // 2026 0 for the choice, 2026 1 once the chosen folder's movie is made.
  EXPECT_EQ(Calls("PreTranslateMessage 2026"),
            (std::vector<std::string>{"Alpha: PreTranslateMessage 2026 0", "Alpha: PreTranslateMessage 2026 1"}));
  hl::ClearModalAnswers();
}

// A child process saving a photo over and over, killed once its hidden file
// holds bytes (a photo save killed at the click), one that made a movie
// save's hidden file and wrote the start of a movie (killed seconds in), and
// one that wrote the start of a document printed to a file there.
void KillSaves(const fs::path& folder) {
  img::Bitmap noise = img::Bitmap::Create(3000, 2000);
  uint32_t x = 1;
  for (size_t i = 0; i < noise.bytes(); ++i) noise.mutable_data()[i] = uint8_t((x = x * 1664525u + 1013904223u) >> 24);
  const pid_t photo = ::fork();
  ASSERT_GE(photo, 0);
  if (photo == 0) {
    for (;;) img::SaveJpeg(noise, (folder / "Doc.jpg").string(), {});
  }
  auto left = [&] {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
      const std::string n = e.path().filename().string();
      // One may go (renamed) while it is looked at.
      if (n.rfind(".Doc.jpg.", 0) == 0 && fs::file_size(e.path(), ec) > 0 && !ec) return true;
    }
    return false;
  };
  while (!left()) std::this_thread::yield();
  ::kill(photo, SIGKILL);
  const pid_t movie = ::fork();
  ASSERT_GE(movie, 0);
  if (movie == 0) {
    std::string path;
    const int fd = CreateMovieSaveTemporary(folder.string(), &path);
    const char start[] = "\0\0\0\x14" "ftypqt  \0\0\x02\0qt  ";
    if (fd < 0 || ::write(fd, start, sizeof start - 1) < 0) ::_exit(2);
    ::raise(SIGKILL);
  }
  const pid_t printed = ::fork();
  ASSERT_GE(printed, 0);
  if (printed == 0) {
    std::string path;
    const int fd = img::CreateSaveTemporary((folder / "Photos.pdf").string(), &path);
    const char start[] = "%PDF-1.5\n%\xb5\xed\xae\xfb\n";
    if (fd < 0 || ::write(fd, start, sizeof start - 1) < 0) ::_exit(2);
    ::raise(SIGKILL);
  }
  for (const pid_t child : {photo, movie, printed}) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
  }
}

std::vector<std::string> Hidden(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string()[0] == '.') names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(DialogTest, AtTheStartWhatKilledSavesLeftIsRemovedAndAUsersLookAlikeStays) {
  const fs::path media = testenv::MakeTempDir("media");
  SaveProfileString(u"Option", u"Media Folder", Wide(media).c_str());
  const fs::path capture = media / "Capture";
  fs::create_directories(capture);
  KillSaves(capture);
  ASSERT_EQ(Hidden(capture).size(), 3u);
  // Another program's copy on its way in (rsync names it so) stays too.
  const std::vector<std::string> lookAlikes = {".Doc.jpg.backup", ".Doc.jpg", ".Doc.jpg.Rs9ync",
                                               ".tmpSaveMov.noindex", ".tmpSaveMov-mine.noindex",
                                               ".Notes.pdf.Ab12Cd.dunsellow-save"};
  for (const std::string& name : lookAlikes) testenv::WriteFile(capture / name, "a user's notes");
  Start();
  // The sweep runs with the recovery, beside the window.
  ASSERT_TRUE(testloop::PumpUntil([&] { return !Frame().RecoveryBusy(); }));
  EXPECT_EQ(Hidden(capture), (std::vector<std::string>{".Doc.jpg", ".Doc.jpg.Rs9ync", ".Doc.jpg.backup",
                                                       ".Notes.pdf.Ab12Cd.dunsellow-save", ".tmpSaveMov-mine.noindex",
                                                       ".tmpSaveMov.noindex"}));
  for (const std::string& name : lookAlikes) EXPECT_EQ(testenv::ReadFile(capture / name), "a user's notes") << name;
}

// The program hands the recovery its quiet time: a leftover it has just
// met is not taken at its first look, however old its file's times say it
// is (the file system grants a lease here, which does not see a copier
// that closes between its writes), and is once it has stayed as it was.
TEST(CaptureRecovery, ALeftoverFirstSeenIsTakenOnlyOnceItStayedQuiet) {
  const fs::path media = testenv::MakeTempDir("media");
  LeaveRecordings(media, {"Talvexa_Movie3.mov"});
  CaptureRecovery outcome = RecoverCaptureRecordings(Wide(media));
  EXPECT_TRUE(outcome.busy) << "taken at the first look";
  EXPECT_TRUE(outcome.movies.empty());
  for (int look = 0; look < 200 && outcome.busy; ++look) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    outcome = RecoverCaptureRecordings(Wide(media));
  }
  EXPECT_FALSE(outcome.busy);
  ASSERT_EQ(outcome.movies.size(), 1u);
  EXPECT_EQ(outcome.movies[0].name, u"Talvexa_Movie3.mov");
  ForgetUntoldMovies({outcome.movies[0].path});
}

}  // namespace
