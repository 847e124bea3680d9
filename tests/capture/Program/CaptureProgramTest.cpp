// The staged program driven from outside, as the camera's button monitor and
// other programs drive it: a command line for the capture module starts it,
// later ones reach its panel over the command-line socket, and SIGTERM ends
// it cleanly with the module's profile saved.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "HostileMovies.h"
#include "MediaTools.h"
#include "ProgramProcess.h"
#include "TestEnvironment.h"
#include "media/MovieRecovery.h"
#include "os/CommandLineClient.h"
#include "os/Preferences.h"
#include "qel/QelWideText.h"

namespace fs = std::filesystem;
using orvtest::ProgramProcess;
using orvtest::TraceLines;
using orvtest::WaitForTrace;

namespace {

constexpr char kId[] = "com.Talvexa.Orvenna";

std::vector<std::string> Lines(const fs::path& trace, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& line : TraceLines(trace)) {
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  }
  return out;
}

TEST(CaptureProgram, CommandLinesStartTheModuleAndReachItsPanel) {
  orvtest::AdoptOrphans();
  const fs::path trace = testenv::MakeTempDir("trace") / "trace.log";
  ProgramProcess program(trace, {"--cmdl=-Capture"});
  // The module was not running: it is launched, with nothing to carry out.
  ASSERT_TRUE(WaitForTrace(trace, "capture camera"));
  EXPECT_EQ(Lines(trace, "capture panel ready").size(), 1u);
  EXPECT_TRUE(Lines(trace, "capture command").empty());

  // Now it is the active module: the verbs reach it and act on the
  // stand-in camera once it shows its picture.
  ASSERT_TRUE(WaitForTrace(trace, "capture first frame"));
  for (const char16_t* command : {u"-Capture/Capture", u"-capture/zoomin", u"-Capture/Record"}) {
    EXPECT_EQ(plat::SendCommandLine(kId, command, 64, orvtest::kCommandWait), plat::SendStatus::Accepted);
  }
  ASSERT_TRUE(WaitForTrace(trace, "capture command", 3));
  const std::vector<std::string> expected{"capture command Capture 1", "capture command zoomin 1",
                                          "capture command Record 1"};
  EXPECT_EQ(Lines(trace, "capture command"), expected);

  const fs::path media = fs::path(std::getenv("HOME")) / "Documents" / "Document Camera Media";
  EXPECT_TRUE(fs::is_regular_file(media / "Capture" / "Talvexa_Photo0.jpg"));
  ASSERT_TRUE(program.Terminate());
  EXPECT_EQ(TraceLines(trace).back(), "exit");

  // The module saved its profile on the way out.
  const fs::path plist = fs::path(std::getenv("XDG_CONFIG_HOME")) / "dunsellow" / "com.Talvexa.Orvenna.plist";
  const std::string check = "/usr/bin/python3 -I -c 'import plistlib,sys; d=plistlib.load(open(sys.argv[1],\"rb\")); "
                            "sys.exit(0 if d[\"ImageType\"]==\"jpg\" and d[\"Media Folder\"]==sys.argv[2] else 1)' '" +
                            plist.string() + "' '" + media.string() + "'";
  EXPECT_EQ(std::system(check.c_str()), 0);
}

}  // namespace

namespace {

// "Record" over the socket to a program that records; the one movie it
// made once the program has ended (empty when there is not one).
fs::path StopTheRecordingAndEnd(ProgramProcess& program, const fs::path& trace) {
  // A program busy recording on a loaded machine may take its time to read
  // the command: it is sent again until it is taken.
  EXPECT_EQ(plat::SendCommandLine(kId, u"-Capture/Record", 64, orvtest::kCommandWait), plat::SendStatus::Accepted);
  EXPECT_TRUE(WaitForTrace(trace, "capture movie "));
  EXPECT_TRUE(program.Terminate());
  const std::vector<std::string> movies = Lines(trace, "capture movie ");
  EXPECT_EQ(movies.size(), 1u);
  return movies.size() == 1 ? fs::path(movies[0].substr(std::string("capture movie ").size())) : fs::path();
}

// The movie decodes whole, as long as the recording said and at least `least` seconds.
void ExpectAsLongAsRecorded(const fs::path& movie, const fs::path& trace, double least) {
  const std::vector<std::string> recorded = Lines(trace, "capture recorded ");
  ASSERT_EQ(recorded.size(), 1u);
  const double seconds = std::atof(mediatools::ProbeResult(movie).Stream("video", "duration").c_str());
  EXPECT_NEAR(seconds, std::atof(recorded[0].substr(std::string("capture recorded ").size()).c_str()), 0.05)
      << recorded[0];
  EXPECT_GE(seconds, least);
  EXPECT_EQ(mediatools::DecodeErrors(movie), "");
}

// A camera button's "Record" that starts the program records once the page
// is up, as it would on a page already up; a second start's "Record" stops
// it: a whole movie of the time between.
TEST(CaptureProgram, AFirstStartsRecordRecordsUntilASecondStartsRecord) {
  orvtest::AdoptOrphans();
  const fs::path trace = testenv::MakeTempDir("trace") / "trace.log";
  ProgramProcess program(trace, {"--cmdl=-Capture/Record"});
  ASSERT_TRUE(WaitForTrace(trace, "capture recording "));
  ASSERT_TRUE(WaitForTrace(trace, "capture length 2 s"));
  const fs::path movie = StopTheRecordingAndEnd(program, trace);
  // The first waited for the camera's picture, then both were carried out.
  EXPECT_EQ(Lines(trace, "capture command Record"),
            (std::vector<std::string>{"capture command Record waits for the picture", "capture command Record 1",
                                      "capture command Record 1"}));
  ExpectAsLongAsRecorded(movie, trace, 1.95);
}

// A media folder whose name ends in a blank, as Linux names may, or whose
// path is longer than a page used to read: both pages work in that one
// folder, where the photo a first start takes is listed by the album of the
// edit page opened after; no folder of the name without the blank is made,
// nor the default one in its place.
TEST(CaptureProgram, AMediaFolderEndingInABlankIsTheOneFolderOfBothPages) {
  const fs::path parent = testenv::MakeTempDir("folders");
  struct Case {
    const char* what;
    fs::path media;
    bool photo;  // photos are saved under paths shorter than 1024 units
  } cases[] = {
      {"a blank at the end", parent / "Media ", true},
      {"a long path", testenv::PathOfLength(parent / "long", 2100, "Media "), false},
  };
  const fs::path fallback = fs::path(std::getenv("HOME")) / "Documents" / "Document Camera Media";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    orvtest::AdoptOrphans();
    fs::create_directories(c.media);
    ASSERT_TRUE(plat::Preferences::ForDomain(plat::kMainPreferencesDomain)
                    .SetText("Media Folder", QelFromUTF8(c.media.string())));
    const fs::path trace = testenv::MakeTempDir("trace") / "trace.log";
    ProgramProcess program(trace, {c.photo ? "--cmdl=-Capture/Capture" : "--cmdl=-Capture"});
    std::string photo;
    if (c.photo) {
      ASSERT_TRUE(WaitForTrace(trace, "capture photo "));
      photo = Lines(trace, "capture photo ")[0].substr(std::string("capture photo ").size());
      EXPECT_EQ(fs::path(photo).parent_path(), c.media / "Capture");
      EXPECT_TRUE(fs::is_regular_file(photo));
    } else {
      ASSERT_TRUE(WaitForTrace(trace, "capture camera"));
    }
    ASSERT_EQ(plat::SendCommandLine(kId, u"-Edit/Open", 64, orvtest::kCommandWait), plat::SendStatus::Accepted);
    ASSERT_TRUE(WaitForTrace(trace, "edit panel ready"));
    if (c.photo) {
      ASSERT_TRUE(WaitForTrace(trace, "edit show photo "));
      EXPECT_EQ(Lines(trace, "edit show photo "),
                std::vector<std::string>{"edit show photo " + fs::path(photo).filename().string()});
    }
    ASSERT_TRUE(program.Terminate());
    EXPECT_TRUE(fs::is_directory(c.media / "Capture"));
    EXPECT_EQ(plat::Preferences::ForDomain(plat::kMainPreferencesDomain).GetText("Media Folder"),
              QelFromUTF8(c.media.string()));
    EXPECT_FALSE(fs::exists(fallback)) << "the default folder was made";
  }
  std::vector<fs::path> folders;
  for (const fs::directory_entry& e : fs::directory_iterator(parent)) folders.push_back(e.path().filename());
  std::sort(folders.begin(), folders.end());
  EXPECT_EQ(folders, (std::vector<fs::path>{"Media ", "long"})) << "one media folder on disk";
}

// "Record" twice over the socket, the second once the movie holds three
// seconds: a whole movie in the capture folder that the tools read and
// decode, as long as the recording said.
TEST(CaptureProgram, TwoRecordCommandsMakeAWholeMovie) {
  orvtest::AdoptOrphans();
  const fs::path trace = testenv::MakeTempDir("trace") / "trace.log";
  ProgramProcess program(trace, {"--cmdl=-Capture/Capture"});
  ASSERT_TRUE(WaitForTrace(trace, "capture first frame"));
  ASSERT_EQ(plat::SendCommandLine(kId, u"-Capture/Record", 64, orvtest::kCommandWait), plat::SendStatus::Accepted);
  ASSERT_TRUE(WaitForTrace(trace, "capture recording "));
  ASSERT_TRUE(WaitForTrace(trace, "capture length 3 s"));
  const fs::path movie = StopTheRecordingAndEnd(program, trace);

  mediatools::ProbeResult probe(movie);
  EXPECT_EQ(probe.Stream("video", "codec_tag_string"), "mp4v");
  EXPECT_EQ(probe.Stream("video", "time_base"), "1/600");
  ExpectAsLongAsRecorded(movie, trace, 2.95);
}

}  // namespace

namespace {

// The camera goes while a movie is recorded; SIGTERM while the window saying
// so waits closes it and ends the program normally, the movie whole.
TEST(CaptureProgram, ASignalWhileADialogWaitsEndsTheProgramWithTheMovieKept) {
  orvtest::AdoptOrphans();
  const fs::path trace = testenv::MakeTempDir("trace") / "trace.log";
  // The camera goes once the movie is two seconds long.
  const fs::path unplug = trace.parent_path() / "unplug";
  const char* before = std::getenv("DUNSELLOW_SYNTHETIC_CAMERA");
  const std::string kept = before ? before : "";
  ::setenv("DUNSELLOW_SYNTHETIC_CAMERA", ("bounds=1280x720,fps=30,lose_when=" + unplug.string()).c_str(), 1);
  ProgramProcess program(trace, {"--cmdl=-Capture/Open"});
  if (before) ::setenv("DUNSELLOW_SYNTHETIC_CAMERA", kept.c_str(), 1);
  else ::unsetenv("DUNSELLOW_SYNTHETIC_CAMERA");
  ASSERT_TRUE(WaitForTrace(trace, "capture first frame"));
  ASSERT_EQ(plat::SendCommandLine(kId, u"-Capture/Record", 64, orvtest::kCommandWait), plat::SendStatus::Accepted);
  ASSERT_TRUE(WaitForTrace(trace, "capture recording "));
  ASSERT_TRUE(WaitForTrace(trace, "capture length 2 s"));
  testenv::WriteFile(unplug, "");
  ASSERT_TRUE(WaitForTrace(trace, "capture recording stopped by loss "));
  ASSERT_TRUE(program.Terminate());
  // The message about the stopped recording goes, and the question after it.
  EXPECT_GE(Lines(trace, "quit closes the dialogs").size(), 1u);
  EXPECT_EQ(TraceLines(trace).back(), "exit");
  const std::vector<std::string> movies = Lines(trace, "capture movie ");
  ASSERT_EQ(movies.size(), 1u);
  const fs::path movie = movies[0].substr(std::string("capture movie ").size());
  EXPECT_GT(std::atof(mediatools::ProbeResult(movie).Stream("video", "duration").c_str()), 1.0);
  EXPECT_EQ(mediatools::DecodeErrors(movie), "");
}

}  // namespace

namespace {

// A playlist and a manifest saved as movies in the capture folder, each
// naming a FIFO: the album lists both without a thumbnail, and SIGTERM then
// ends the program (its thumbnail thread used to wait on the FIFO for good,
// and the program's quit on that thread).
TEST(CaptureProgram, PlaylistsSavedAsMoviesNeitherHoldTheAlbumNorKeepTheProgramFromQuitting) {
  orvtest::AdoptOrphans();
  const fs::path media = fs::path(std::getenv("HOME")) / "Documents" / "Document Camera Media";
  fs::create_directories(media / "Capture");
  const fs::path fifo = testenv::MakeSegmentFifo(media);
  ASSERT_FALSE(fifo.empty());
  testenv::WriteHlsMovie(media / "Capture" / "hls.mov", fifo);
  testenv::WriteDashMovie(media / "Capture" / "dash.mov", fifo);
  const fs::path trace = testenv::MakeTempDir("trace") / "trace.log";
  ProgramProcess program(trace, {"--cmdl=-Capture/Open"});
  ASSERT_TRUE(WaitForTrace(trace, "capture first frame"));
  EXPECT_TRUE(WaitForTrace(trace, "capture thumbnail none hls.mov")) << "no thumbnail answer for hls.mov";
  EXPECT_TRUE(WaitForTrace(trace, "capture thumbnail none dash.mov")) << "no thumbnail answer for dash.mov";
  ASSERT_TRUE(program.TerminateWithin(30)) << "the program did not end on SIGTERM";
  EXPECT_EQ(TraceLines(trace).back(), "exit");
}

}  // namespace

namespace {

std::vector<fs::path> Unfinished(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".part") found.push_back(entry.path());
  }
  return found;
}

// Seconds of a recording being written that are on the disk whole, pictures
// and sound: a copy cut after its last whole fragment, as ffprobe reads it.
double SecondsWritten(const fs::path& recording) {
  const fs::path copy = testenv::MakeTempDir("written") / "copy.mov";
  std::error_code ec;
  if (!fs::copy_file(recording, copy, ec)) return 0;
  const int fd = ::open(copy.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return 0;
  const int64_t whole = media::WholeFragmentsLength(fd);
  const bool cut = whole > 0 && ::ftruncate(fd, off_t(whole)) == 0;
  ::close(fd);
  if (!cut) return 0;
  const mediatools::ProbeResult probe(copy);
  return std::min(std::atof(probe.Stream("video", "duration").c_str()),
                  std::atof(probe.Stream("audio", "duration").c_str()));
}

// The program is killed (SIGKILL) during a recording, once four seconds of
// it are on the disk (a slow machine takes longer to write them):
// nothing under a movie's name is left half-written, and the next start
// makes all that was written into a movie.
TEST(CaptureProgram, ARecordingKilledWithTheProgramIsRecoveredAtTheNextStart) {
  orvtest::AdoptOrphans();
  const fs::path capture = fs::path(std::getenv("HOME")) / "Documents" / "Document Camera Media" / "Capture";
  const fs::path trace = testenv::MakeTempDir("trace") / "trace.log";
  double written = 0;
  {
    ProgramProcess program(trace, {"--cmdl=-Capture/Open"});
    ASSERT_TRUE(WaitForTrace(trace, "capture first frame"));
    ASSERT_EQ(plat::SendCommandLine(kId, u"-Capture/Record", 64, orvtest::kCommandWait), plat::SendStatus::Accepted);
    ASSERT_TRUE(WaitForTrace(trace, "capture recording "));
    const std::vector<fs::path> writing = Unfinished(capture);
    ASSERT_EQ(writing.size(), 1u);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((written = SecondsWritten(writing[0])) < 4.0 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_GE(written, 4.0) << "the recording did not reach the disk";
    ASSERT_EQ(::kill(program.pid(), SIGKILL), 0);
    EXPECT_EQ(program.Wait(), -1);
  }
  const std::vector<fs::path> unfinished = Unfinished(capture);
  ASSERT_EQ(unfinished.size(), 1u);
  // ".<movie>.part": the movie itself is not there.
  const std::string name = unfinished[0].filename().string();
  const fs::path movie = capture / name.substr(1, name.size() - 6);
  EXPECT_EQ(movie.extension(), ".mov");
  EXPECT_FALSE(fs::exists(movie));

  const fs::path next = testenv::MakeTempDir("trace") / "trace.log";
  ProgramProcess program(next, {"--cmdl=-Capture/Open"});
  ASSERT_TRUE(WaitForTrace(next, "capture recovered "));
  const std::vector<std::string> recovered = Lines(next, "capture recovered ");
  EXPECT_EQ(recovered[0].rfind("capture recovered " + movie.string() + " ", 0), 0u) << recovered[0];
  EXPECT_FALSE(fs::exists(unfinished[0]));
  mediatools::ProbeResult probe(movie);
  // All that was on the disk before the kill, sound too.
  EXPECT_GE(std::atof(probe.Stream("video", "duration").c_str()), written);
  EXPECT_GE(std::atof(probe.Stream("audio", "duration").c_str()), written);
  EXPECT_EQ(mediatools::DecodeErrors(movie), "");
  EXPECT_TRUE(WaitForTrace(next, "capture thumbnail made " + movie.filename().string()));
  ASSERT_TRUE(program.Terminate());
}

}  // namespace
