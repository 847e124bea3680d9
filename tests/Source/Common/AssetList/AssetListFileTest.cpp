#include <gtest/gtest.h>

#include <glib.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "AssetListFile.h"
#include "ScopedEnv.h"
#include "TestEnvironment.h"
#include "qel/QelWideText.h"

namespace fs = std::filesystem;

namespace {

// Python's own XML parser reads the files (one interpreter for all): per
// file, the root's tag, then one line per child with its tag and text
// (UTF-8) and "+attributes" when it has any.
std::vector<std::vector<std::string>> ReadWithPython(const std::vector<std::string>& paths) {
  const char* script =
      "import sys, xml.etree.ElementTree as ET\n"
      "for path in sys.argv[1:]:\n"
      "    root = ET.parse(path).getroot()\n"
      "    out = [root.tag]\n"
      "    for c in root:\n"
      "        out.append(c.tag + '=' + (c.text or '') + ('+attributes' if c.attrib else ''))\n"
      "    sys.stdout.buffer.write(('\\n'.join(out) + '\\n\\n').encode('utf-8'))\n";
  std::vector<const char*> argv = {"python3", "-c", script};
  for (const auto& p : paths) argv.push_back(p.c_str());
  argv.push_back(nullptr);
  gchar* out = nullptr;
  gint status = 0;
  bool ran = g_spawn_sync(nullptr, const_cast<char**>(argv.data()), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                          nullptr, &out, nullptr, &status, nullptr);
  std::vector<std::vector<std::string>> files;
  if (ran && g_spawn_check_wait_status(status, nullptr) && out) {
    std::vector<std::string> lines;
    std::string all(out), line;
    for (char ch : all) {
      if (ch != '\n') {
        line += ch;
      } else if (!line.empty()) {
        lines.push_back(line);
        line.clear();
      } else {
        files.push_back(lines);
        lines.clear();
      }
    }
  }
  g_free(out);
  return files;
}

std::string U8(const CQelStringW& s) { return s.ToUTF8(); }

}  // namespace

TEST(AssetListFile, AnIndependentParserReadsTheListBack) {
  struct Case {
    const char* what;
    std::vector<std::u16string> files;
    std::u16string first;
  } cases[] = {
      {"empty list", {}, u"/m/a.jpg"},
      {"order and duplicates kept", {u"/m/b.jpg", u"/m/a.jpg", u"/m/b.jpg"}, u"/m/a.jpg"},
      {"XML characters", {u"/m/R&D <draft> \"q\" 'a'.jpg"}, u"/m/R&D <draft> \"q\" 'a'.jpg"},
      {"entity-like text", {u"/m/&amp;&lt;.jpg"}, u"/m/&amp;&lt;.jpg"},
      {"non-ASCII", {u"/m/\u00dcberraschung \u2603 \U0001F4F7.jpg"}, u"/m/x.mov"},
  };
  std::vector<std::string> paths;
  std::vector<std::vector<std::string>> expected;
  for (const Case& c : cases) {
    std::vector<CQelStringW> files;
    for (const auto& f : c.files) files.emplace_back(f.c_str());
    CQelStringW path = ORVGF::CreateXMLFile(files, CQelStringW(c.first.c_str()));
    ASSERT_FALSE(path.IsEmpty()) << c.what;
    paths.push_back(U8(path));
    expected.push_back({"SelectedAssetList", "FirstFile=" + QelToUTF8(c.first)});
    for (const auto& f : c.files) expected.back().push_back("FilePath=" + QelToUTF8(f));
    std::string text = testenv::ReadFile(U8(path));
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", 0), 0u) << c.what;
  }
  EXPECT_EQ(ReadWithPython(paths), expected);
}

TEST(AssetListFile, ListsArePrivateUniqueAndOutliveADayAtMost) {
  std::vector<CQelStringW> files{CQelStringW(u"/m/a.jpg")};
  CQelStringW a = ORVGF::CreateXMLFile(files, CQelStringW(u"/m/a.jpg"));
  CQelStringW b = ORVGF::CreateXMLFile(files, CQelStringW(u"/m/a.jpg"));
  ASSERT_FALSE(a.IsEmpty());
  ASSERT_FALSE(b.IsEmpty());
  EXPECT_FALSE(a == b);  // two hand-offs in one second never share a file
  fs::path folder = fs::path(U8(a)).parent_path();
  EXPECT_EQ(folder, fs::path(std::getenv("XDG_RUNTIME_DIR")) / "dunsellow" / "assets");
  // Two decimal numbers from the time, nothing after them.
  std::regex name(R"(\d+_\d+(_\d+)?\.xml)");
  EXPECT_TRUE(std::regex_match(fs::path(U8(a)).filename().string(), name)) << U8(a);
  EXPECT_TRUE(std::regex_match(fs::path(U8(b)).filename().string(), name)) << U8(b);
  struct stat st;
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(U8(a).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);

  // A list from two days ago goes with the next hand-off; a fresh one stays.
  struct utimbuf old{std::time(nullptr) - 2 * 24 * 3600, std::time(nullptr) - 2 * 24 * 3600};
  ASSERT_EQ(::utime(U8(a).c_str(), &old), 0);
  CQelStringW c = ORVGF::CreateXMLFile(files, CQelStringW(u"/m/a.jpg"));
  EXPECT_FALSE(fs::exists(U8(a)));
  EXPECT_TRUE(fs::exists(U8(b)));
  EXPECT_TRUE(fs::exists(U8(c)));
}

TEST(AssetListFile, NoPathWhenTheListCannotBeWritten) {
  // The runtime folder is not ours to use: the list is refused, not put elsewhere.
  fs::path foreign = testenv::MakeTempDir("rt");
  fs::create_directory_symlink("/", foreign / "dunsellow");
  testenv::ScopedEnv runtime("XDG_RUNTIME_DIR", foreign.c_str());  // the tests after it keep their own
  std::vector<CQelStringW> files{CQelStringW(u"/m/a.jpg")};
  EXPECT_TRUE(ORVGF::CreateXMLFile(files, CQelStringW(u"/m/a.jpg")).IsEmpty());
}

// Linux names are bytes: a name that is not UTF-8, or holds a control
// character XML 1.0 cannot hold, is written as a file URI, which other
// programs read as one and the suite reads back byte for byte, beside names
// written as text as before. The file stays XML any parser reads.
TEST(AssetListFile, AnyNameIsWrittenAndReadBackByteForByte) {
  const std::vector<std::string> names{
      "/m/a.jpg",
      "/m/it's \"odd\" \xc3\xbc & <b>.jpg",
      "/m/ctl\x01.jpg",
      "/m/caf\xe9.jpg",
      "/m/cr\r.jpg",
      "/m/tab\tline\nfeed.jpg",
      "/m/\xef\xbf\xbe.jpg",  // U+FFFE, no XML character
      "/m/100% sure #1?.jpg",
  };
  // How another program meets each: the plain ones as text, the others as
  // URIs whose escapes give the bytes.
  const std::vector<bool> asText{true, true, false, false, false, true, false, true};
  std::vector<CQelStringW> files;
  for (const std::string& n : names) files.emplace_back(QelFromUTF8(n).c_str());
  const CQelStringW list = ORVGF::CreateXMLFile(files, files[3]);
  ASSERT_FALSE(list.IsEmpty());

  const char* script =
      "import sys, urllib.parse, xml.etree.ElementTree as ET\n"
      "for c in ET.parse(sys.argv[1]).getroot():\n"
      "    t = c.text\n"
      "    b = urllib.parse.unquote_to_bytes(t[7:]) if t.startswith('file://') else t.encode('utf-8')\n"
      "    sys.stdout.buffer.write(('uri ' if t.startswith('file://') else 'text ').encode() + b.hex().encode() + b'\\n')\n";
  gchar* out = nullptr;
  gint status = 0;
  const std::string listPath = U8(list);
  const char* argv[] = {"python3", "-c", script, listPath.c_str(), nullptr};
  ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out,
                           nullptr, &status, nullptr));
  std::string expected;
  auto line = [&](bool text, const std::string& n) {
    static const char kHex[] = "0123456789abcdef";
    expected += text ? "text " : "uri ";
    for (unsigned char c : n) expected += std::string{kHex[c >> 4], kHex[c & 15]};
    expected += "\n";
  };
  line(false, names[3]);
  for (size_t i = 0; i < names.size(); ++i) line(asText[i], names[i]);
  EXPECT_EQ(std::string(out ? out : ""), expected);
  g_free(out);

  std::vector<std::string> read;
  std::string first;
  EXPECT_EQ(ORVGF::ReadAssetList(list.c_str(), ORVGF::kAssetListMaxBytes,
                                 [&](ORVGF::AssetListEntry&& e) {
                                   (e.first ? first : read.emplace_back()) = QelToUTF8(e.path);
                                 }),
            ORVGF::AssetListRead::kRead);
  EXPECT_EQ(first, names[3]);
  EXPECT_EQ(read, names);
}

// The texts a list may hold, as the readers take them.
TEST(AssetListFile, AnEntrysTextNamesThePathItStandsFor) {
  const struct {
    std::u16string text;
    std::optional<std::u16string> path;
  } cases[] = {
      {u"/m/a.jpg", u"/m/a.jpg"},
      {u"/m/%41 file:///x.jpg", u"/m/%41 file:///x.jpg"},  // text as it is
      {u"file:/m/a.jpg", u"file:/m/a.jpg"},                // no URI of ours: text
      {u"relative/a.jpg", u"relative/a.jpg"},
      {u"file:///m/caf%e9%C3%A9.jpg", u"/m/caf\xDCE9\u00E9.jpg"},
      {u"file://localhost/m/ctl%01.jpg", u"/m/ctl\x01.jpg"},
      {u"file:///m/\u00FC %.jpg", std::nullopt},  // a bare "%"
      {u"file:///m/a%4.jpg", std::nullopt},
      {u"file:///m/a%4", std::nullopt},
      {u"file:///m/nul%00.jpg", std::nullopt},
      {u"file://elsewhere/m/a.jpg", std::nullopt},
      {u"file://", std::nullopt},
      {u"file:///m/\u00FC.jpg", u"/m/\u00FC.jpg"},  // unescaped letters are taken as they are
  };
  for (const auto& c : cases) EXPECT_EQ(ORVGF::AssetListPath(c.text), c.path) << QelToUTF8(c.text);
}
