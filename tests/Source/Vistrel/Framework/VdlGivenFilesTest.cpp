// What a start of the viewer or the player makes of its arguments, and the
// private list that carries the files it was given.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "AssetListFile.h"
#include "TestEnvironment.h"
#include "VdlCommandLineText.h"
#include "VdlGivenFiles.h"
#include "qel/QelWideText.h"

namespace fs = std::filesystem;
using Vardel::CommandForStart;
using Vardel::StartFor;

namespace {

class GivenFilesTest : public ::testing::Test {
 protected:
  void TearDown() override { Vardel::ForgetRefusedArguments(); }

  // The command a start with these arguments makes.
  static Vardel::StartCommand Start(std::vector<std::string> args, StartFor who) {
    std::vector<char*> argv{const_cast<char*>("program")};
    for (std::string& a : args) argv.push_back(a.data());
    testing::internal::CaptureStderr();
    Vardel::StartCommand c = CommandForStart(int(argv.size()), argv.data(), "Program", who);
    testing::internal::GetCapturedStderr();
    return c;
  }
  // The paths the list of `c` holds, read as the receiver reads them.
  static std::vector<std::u16string> Handed(const Vardel::StartCommand& c) {
    std::vector<std::u16string> paths;
    EXPECT_TRUE(c.text && Vardel::NamesGivenFiles(*c.text)) << (c.text ? QelToUTF8(*c.text) : "nothing");
    if (!c.text) return paths;
    const std::u16string list = Vardel::AssetListAfterSwitch(*c.text, Vardel::FindAssetSwitch(*c.text));
    EXPECT_EQ(list, c.list);
    EXPECT_TRUE(Vardel::ReadGivenFiles(list, size_t(1) << 20, paths));
    return paths;
  }
};

std::u16string W(const std::string& s) { return QelFromUTF8(s); }

}  // namespace

// A second start writes every file it was given into a private list, of
// any number and any name; only the list's path goes over the socket, and
// the reader removes the list once it has read it.
TEST_F(GivenFilesTest, ASecondStartHandsItsFilesOverInAPrivateList) {
  const std::string quoted = "/m/it's \"odd\" \xc3\xbc.jpg", marks = "/m/a & b <c> 'd'.jpg";
  // A control character XML has no place for, a name that is not UTF-8,
  // and a name that looks like the form such names travel in.
  const std::string control = "/m/ctl\x01\r.jpg", latin1 = "/m/caf\xe9.jpg", uri = "/m/file:%41.jpg";
  std::vector<std::string> args{quoted, "rel/x.jpg", marks, control, latin1, uri};
  for (int i = 0; i < 3000; ++i) args.push_back("/m/" + std::string(200, 'p') + "/photo-" + std::to_string(i) + ".jpg");
  const Vardel::StartCommand c = Start(args, StartFor::RunningInstance);
  ASSERT_TRUE(c.text.has_value());
  EXPECT_EQ(*c.text, Vardel::NamedFilesCommandLine(c.list));
  EXPECT_LT(c.text->size(), 1024u) << "a short command line whatever the files";
  const fs::path list = QelToUTF8(c.list);
  EXPECT_EQ(list.parent_path(), fs::path(ORVGF::AssetListFolder()));
  struct stat st {};
  ASSERT_EQ(::stat(list.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  const std::vector<std::u16string> paths = Handed(c);
  ASSERT_EQ(paths.size(), args.size());
  EXPECT_EQ(paths[0], W(quoted));
  EXPECT_EQ(paths[1], W((fs::current_path() / "rel/x.jpg").string()));
  EXPECT_EQ(paths[2], W(marks));
  for (size_t i = 3; i < 6; ++i) EXPECT_EQ(QelToUTF8(paths[i]), args[i]) << "byte for byte";
  EXPECT_EQ(paths.back(), W(args.back()));
  EXPECT_FALSE(fs::exists(list)) << "the list stayed once read";

  // Plain names go the same way: no frame limits what is handed over.
  EXPECT_EQ(Handed(Start({"/m/a.jpg"}, StartFor::RunningInstance)), std::vector<std::u16string>{u"/m/a.jpg"});
}

// The first instance keeps its own files as quoted paths; only a name with a
// double quote, which a quoted path cannot hold, sends them through a list.
TEST_F(GivenFilesTest, AFirstStartQuotesItsFilesUnlessANameHoldsADoubleQuote) {
  Vardel::StartCommand c = Start({"/m/a b.jpg", "/m/c.jpg"}, StartFor::Self);
  EXPECT_EQ(c.text, std::optional<std::u16string>(u"\"/m/a b.jpg\" \"/m/c.jpg\""));
  EXPECT_TRUE(c.list.empty());

  c = Start({"/m/a b.jpg", "/m/say \"hi\".jpg"}, StartFor::Self);
  EXPECT_EQ(Handed(c), (std::vector<std::u16string>{u"/m/a b.jpg", u"/m/say \"hi\".jpg"}));
  EXPECT_TRUE(Vardel::RefusedArguments().empty());

  EXPECT_EQ(Start({}, StartFor::Self).text, std::nullopt);
  EXPECT_EQ(Start({}, StartFor::RunningInstance).text, std::nullopt);
}

// A launcher's text goes as it came; quoted paths past what a frame holds
// go through a list to a running instance.
TEST_F(GivenFilesTest, ALaunchersTextGoesAsItIsUnlessItsPathsPassAFrame) {
  const std::string album = "--cmdl=-AssetFilePath \"/tmp/list.xml\" -MBStatus \"\"";
  for (StartFor who : {StartFor::Self, StartFor::RunningInstance}) {
    const Vardel::StartCommand c = Start({album}, who);
    EXPECT_EQ(c.text, std::optional<std::u16string>(u"-AssetFilePath \"/tmp/list.xml\" -MBStatus \"\""));
    EXPECT_TRUE(c.list.empty());
  }
  std::string many = "--cmdl=";
  std::vector<std::u16string> expected;
  for (int i = 0; i < 2000; ++i) {
    const std::string path = "/m/" + std::string(30, 'q') + std::to_string(i) + ".mov";
    many += "\"" + path + "\" ";
    expected.push_back(W(path));
  }
  EXPECT_EQ(Start({many}, StartFor::Self).text->size(), W(many).size() - 7);
  EXPECT_EQ(Handed(Start({many}, StartFor::RunningInstance)), expected);
}

// Without a private folder for the list the files travel as quoted paths,
// and a name with a double quote is left out and said.
TEST_F(GivenFilesTest, WithoutAPrivateFolderTheFilesTravelAsQuotedPaths) {
  const std::string runtime = std::getenv("XDG_RUNTIME_DIR");
  ::setenv("XDG_RUNTIME_DIR", "/dev/null/nowhere", 1);
  const Vardel::StartCommand c = Start({"/m/a.jpg", "/m/say \"hi\".jpg"}, StartFor::RunningInstance);
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  EXPECT_EQ(c.text, std::optional<std::u16string>(u"\"/m/a.jpg\""));
  EXPECT_TRUE(c.list.empty());
  EXPECT_EQ(Vardel::RefusedArguments(), std::vector<std::u16string>{u"/m/say \"hi\".jpg"});
}

TEST_F(GivenFilesTest, OnlyTheWordBeforeTheSwitchMarksAListOfGivenFiles) {
  const struct {
    std::u16string text;
    bool given;
  } cases[] = {
      {u"-NamedFiles -AssetFilePath \"/l.xml\"", true},
      {u"\"/apps/Viewer\" -NamedFiles -AssetFilePath \"/l.xml\" -MBStatus \"\"", true},
      {u"-AssetFilePath \"/l.xml\" -MBStatus \"\"", false},   // an album's
      {u"-AssetFilePath \"/l.xml\" -NamedFiles", false},       // after the switch
      {u"\"/m/-NamedFiles\" -AssetFilePath \"/l.xml\"", false},  // inside a path
      {u"-NamedFilesX -AssetFilePath \"/l.xml\"", false},
      {u"-NamedFiles \"/m/a.jpg\"", false},  // no list
  };
  for (const auto& c : cases) EXPECT_EQ(Vardel::NamesGivenFiles(c.text), c.given) << QelToUTF8(c.text);
}

// What cannot be read as a list of given files is refused, and one of ours
// goes all the same.
TEST_F(GivenFilesTest, AListThatCannotBeReadIsRefused) {
  const fs::path ours = ORVGF::AssetListFolder();
  ASSERT_FALSE(ours.empty());
  const fs::path root = ours / "root.xml", broken = ours / "broken.xml";
  testenv::WriteFile(root, "<List><FilePath>/m/a.jpg</FilePath></List>");
  testenv::WriteFile(broken, "<SelectedAssetList><FilePath>/m/a.jpg");
  for (const fs::path& list : {root, broken, ours / "missing.xml"}) {
    std::vector<std::u16string> paths{u"kept"};
    EXPECT_FALSE(Vardel::ReadGivenFiles(W(list.string()), 2000, paths)) << list;
    EXPECT_EQ(paths, std::vector<std::u16string>{u"kept"}) << list;
    EXPECT_FALSE(fs::exists(list)) << list;
  }
}

// A list past the bound is not refused whole: the entries before the bound
// are given (but for the last few the reader had not finished), and that
// it was cut is said.
TEST_F(GivenFilesTest, AListPastTheBoundGivesTheEntriesBeforeIt) {
  const fs::path big = fs::path(ORVGF::AssetListFolder()) / "big.xml";
  std::string body = "<SelectedAssetList>";
  int written = 0;
  for (; body.size() < 4096; ++written) body += "<FilePath>/m/" + std::to_string(written) + ".jpg</FilePath>";
  testenv::WriteFile(big, body + "</SelectedAssetList>");
  std::vector<std::u16string> paths;
  bool cut = false;
  ASSERT_TRUE(Vardel::ReadGivenFiles(W(big.string()), 2000, paths, &cut));
  EXPECT_TRUE(cut);
  ASSERT_GT(paths.size(), 30u);
  EXPECT_LT(paths.size(), size_t(written));
  for (size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(paths[i], u"/m/" + W(std::to_string(i)) + u".jpg");
  EXPECT_FALSE(fs::exists(big));
  // At the bound exactly, nothing is cut.
  testenv::WriteFile(big, body + "</SelectedAssetList>");
  cut = true;
  ASSERT_TRUE(Vardel::ReadGivenFiles(W(big.string()), body.size() + 20, paths, &cut));
  EXPECT_FALSE(cut);
  EXPECT_EQ(paths.size(), size_t(written));
}
