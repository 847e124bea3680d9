// A real job through CUPS's own code to an IPP printer started for the test
// (ippeveprinter needs no CUPS daemon); the document it keeps and the job's
// attributes are checked: the paper chosen (one neither the printer nor the
// machine would take by itself, or a size of the user's own) and the colour
// management turned off. Answers ippeveprinter never gives (a job taken with
// attributes ignored, a job made and then refused) come from a small IPP
// printer of the test's own, ipp-responder.py.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CPrintManager.h"
#include "PrintFixture.h"
#include "print/PrintDialogs.h"
#include "qel/QelImage.h"

namespace {

int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}

bool Listening(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

std::string Tool(const char* name) {
  for (const char* dir : {"/usr/sbin/", "/usr/bin/", "/sbin/", "/bin/"}) {
    std::string path = std::string(dir) + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

// A child process ended (and reaped) when the test ends.
struct Child {
  pid_t pid = -1;
  ~Child() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
};

// Runs argv (its program by path) as the child and returns the first line
// it writes; empty when it could not start.
std::string StartReadingFirstLine(Child& child, std::vector<const char*> argv) {
  int fds[2];
  if (argv.empty() || pipe(fds) != 0) return {};
  argv.push_back(nullptr);
  child.pid = fork();
  if (child.pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    execv(argv[0], const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  close(fds[1]);
  std::string line;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') line += c;
  close(fds[0]);
  return line;
}

// A private message bus: the printer's DNS-SD client needs one to start,
// and the machine's own may not run.
std::string StartBus(Child& bus) {
  const std::string daemon = Tool("dbus-daemon");
  if (daemon.empty()) return {};
  return StartReadingFirstLine(bus, {daemon.c_str(), "--session", "--nofork", "--print-address=1"});
}

// A printer process of the test's own, its spool folder and the CUPS print
// system that reaches it.
class PrinterProcess : public ::testing::Test {
 protected:
  // One page with a small grey picture, printed on the printer; what
  // EndPrint answered.
  int32_t PrintOnePage(CZylPrintManager& mgr, const char16_t* title) {
    QelObject picture = Qel0CreateObj(QEL_KIND_PICTURE);
    qel::Picture* p = qel::Picture::From(picture);
    p->SetSize(SIZE{64, 64});
    qel::Layer* layer = qel::Layer::Make(img::Bitmap::Filled(64, 64, 40));
    p->Insert(1, layer);
    layer->Release();
    EXPECT_EQ(mgr.StartPrint(title), 1);
    EXPECT_EQ(mgr.StartPage(), 1);
    EXPECT_EQ(mgr.PrintPict(picture, nullptr), 1);
    EXPECT_EQ(mgr.EndPage(), 1);
    const int32_t sent = mgr.EndPrint(0);
    Qel0Release(picture);
    return sent;
  }

  // The printer's paper of this size in inches picked; false when it has none.
  static bool SelectPaperOfSize(CZylPrintManager& mgr, double width, double height) {
    for (int32_t i = 0; i < mgr.GetSupportPaperCount(); ++i) {
      double w = 0, h = 0;
      WCHAR paper[kZylTextUnits] = {};
      if (mgr.GetPaperSizeByIndex(i, w, h) && std::abs(w - width) < 0.01 && std::abs(h - height) < 0.01)
        return mgr.GetSupportPaperName(i, paper) == 1 && mgr.SelectPaperName(paper) == 1;
    }
    return false;
  }

  std::string Requests() { return testenv::ReadFile(spool / "requests.log"); }

  Child bus, printer;  // ended in this order's reverse: the printer first
  std::filesystem::path spool;
  std::shared_ptr<print::PrintSystem> system;
};

// An IPP printer of its own for the test: ippeveprinter logging every
// request with its attributes into <spool>/requests.log and keeping every
// document in the spool folder. `attributes` is empty for its own printer
// (PDF taken), else a printer attributes file of the printer's papers.
class IppPrinter : public PrinterProcess {
 protected:
  void Start(const std::string& attributes = {}) {
    const std::string ippeve = Tool("ippeveprinter");
    if (ippeve.empty() || !printtest::HaveTool("pdfinfo")) GTEST_SKIP() << "ippeveprinter or pdfinfo is missing";
    const std::string address = StartBus(bus);
    if (address.empty()) GTEST_SKIP() << "dbus-daemon is missing";
    spool = testenv::MakeTempDir("ipp");
    std::string conf;
    if (!attributes.empty()) {
      conf = (spool / "printer.conf").string();
      std::ofstream(conf) << attributes;
    }
    const int port = FreePort();
    ASSERT_GT(port, 0);
    pid_t pid = printer.pid = fork();
    if (pid == 0) {
      const std::string p = std::to_string(port);
      setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
      // What it is asked, logged with the attributes of each request.
      const int log = open((spool / "requests.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (log >= 0) dup2(log, 2);
      // The formats taken come with the attributes file, when there is one.
      if (conf.empty())
        execl(ippeve.c_str(), ippeve.c_str(), "-vvv", "-k", "-r", "off", "-f", "application/pdf", "-d", spool.c_str(),
              "-n", "localhost", "-p", p.c_str(), "Dunsellow Test", static_cast<char*>(nullptr));
      else
        execl(ippeve.c_str(), ippeve.c_str(), "-vvv", "-k", "-r", "off", "-a", conf.c_str(), "-d", spool.c_str(), "-n",
              "localhost", "-p", p.c_str(), "Dunsellow Test", static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(pid, 0);
    for (int i = 0; i < 200 && !Listening(port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(Listening(port)) << "ippeveprinter did not start";
    system = print::MakeCupsSystem({"ipp://localhost:" + std::to_string(port) + "/ipp/print"});
  }

  // The document the printer kept, waited for.
  std::filesystem::path Kept() {
    std::filesystem::path kept;
    for (int i = 0; i < 100 && kept.empty(); ++i) {
      std::error_code ec;
      for (auto& e : std::filesystem::recursive_directory_iterator(spool, ec))
        if (e.path().extension() == ".pdf") kept = e.path();
      if (kept.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return kept;
  }
};

TEST_F(IppPrinter, AJobReachesARealIppPrinter) {
  Start();
  if (!system) return;
  CZylPrintManager mgr(system);
  ASSERT_EQ(mgr.GetPrinterCount(), 2);  // the IPP printer and the file destination
  ASSERT_EQ(mgr.SelectPrinter(0), 1);
  // US Legal, 8.5 x 14 in, as the printer lists it.
  ASSERT_TRUE(SelectPaperOfSize(mgr, 8.5, 14)) << "the printer offers no Legal paper";

  // The print system's colour management off: the job says so.
  EXPECT_EQ(mgr.EnableColorSync(0), 0);
  EXPECT_EQ(PrintOnePage(mgr, u"IPP check"), 1) << mgr.LastJobError();

  // The printer keeps each document in its spool folder.
  const std::filesystem::path kept = Kept();
  ASSERT_FALSE(kept.empty()) << "no document kept";
  EXPECT_EQ(printtest::PdfInfo(kept, "Pages"), "1");
  EXPECT_EQ(printtest::PdfInfo(kept, "Title"), "IPP check");
  EXPECT_EQ(printtest::PdfInfo(kept, "Page size").rfind("612 x 1008 pts", 0), 0u) << printtest::PdfInfo(kept, "Page size");
  const std::string requests = Requests();
  EXPECT_NE(requests.find("media (keyword) na_legal_8.5x14in"), std::string::npos)
      << "the job did not ask for the paper chosen";
  EXPECT_NE(requests.find("cm-calibration (boolean) true"), std::string::npos)
      << "the job asked for the print system's colour management";
}

// A printer that takes papers of any size within a range (as IPP Everywhere
// printers offer it: custom_min_/custom_max_ names and a media size range).
constexpr char kRangePrinter[] = R"(ATTR keyword media-supported na_letter_8.5x11in,iso_a4_210x297mm,custom_min_3x5in,custom_max_8.5x14in
ATTR keyword media-default na_letter_8.5x11in
ATTR collection media-size-supported {
  MEMBER integer x-dimension 21590
  MEMBER integer y-dimension 27940
},{
  MEMBER integer x-dimension 21000
  MEMBER integer y-dimension 29700
},{
  MEMBER rangeOfInteger x-dimension 7620-21590
  MEMBER rangeOfInteger y-dimension 12700-35560
}
ATTR keyword media-col-supported media-bottom-margin,media-left-margin,media-right-margin,media-size,media-top-margin
ATTR mimeMediaType document-format-supported application/pdf,application/octet-stream
ATTR mimeMediaType document-format-default application/octet-stream
)";

// A paper size of the user's own, which the printer does not list, reaches
// it: the job asks for the size (here as media-col, the PWG name refused
// by this printer), not left to print on the printer's own paper; the page
// is drawn at that size.
TEST_F(IppPrinter, APaperSizeOfTheUsersOwnReachesTheIppPrinter) {
  Start(kRangePrinter);
  if (!system) return;
  CZylPrintManager mgr(system);
  ASSERT_EQ(mgr.GetPrinterCount(), 2);
  ASSERT_EQ(mgr.SelectPrinter(0), 1);
  print::headless::DialogAnswer answer;
  answer.paperWidthMm = 101.6;  // 4 x 6 in
  answer.paperHeightMm = 152.4;
  print::headless::AnswerNextPageSetup(answer);
  ASSERT_EQ(mgr.PageSetup(nullptr), 1);
  EXPECT_EQ(PrintOnePage(mgr, u"Own size"), 1) << mgr.LastJobError();

  const std::filesystem::path kept = Kept();
  ASSERT_FALSE(kept.empty()) << "no document kept";
  EXPECT_EQ(printtest::PdfInfo(kept, "Page size").rfind("288 x 432 pts", 0), 0u) << printtest::PdfInfo(kept, "Page size");
  const std::string requests = Requests();
  EXPECT_NE(requests.find("media (keyword) custom_4x6in_4x6in"), std::string::npos)
      << "the job did not ask for the paper by its PWG name";
  EXPECT_NE(requests.find("media-col (collection) {media-size={x-dimension=10160 y-dimension=15240}}"),
            std::string::npos)
      << "the job did not ask for the size";
}

// The test's own IPP printer, ipp-responder.py, answering as `options` tell
// it: it logs each job request into <spool>/requests.log as
// "<operation> job=<id> status=<code>" and the job's attributes, and keeps
// each document it takes as <spool>/job-<id>.pdf.
struct Answer {
  const char* name;
  std::vector<const char*> options;  // how the printer answers
  bool ownPaper;                     // 4 x 6 in, which the printer does not list; else Letter
  const char* requests;              // the job requests it is sent, in order
  const char* kept;                  // the document it keeps; null when the job fails
};

class IppAnswers : public PrinterProcess, public ::testing::WithParamInterface<Answer> {
 protected:
  void StartResponder(const std::vector<const char*>& options) {
    const std::string python = Tool("python3");
    if (python.empty() || !printtest::HaveTool("pdfinfo")) GTEST_SKIP() << "python3 or pdfinfo is missing";
    spool = testenv::MakeTempDir("ipp");
    const std::string script = (testenv::SourceDir() / "tests/ZylPrintManager_Mac/Manager/ipp-responder.py").string();
    std::vector<const char*> argv{python.c_str(), script.c_str(), spool.c_str()};
    argv.insert(argv.end(), options.begin(), options.end());
    // Its first line: the port it listens on.
    const std::string port = StartReadingFirstLine(printer, argv);
    ASSERT_FALSE(port.empty()) << "the IPP responder did not start";
    system = print::MakeCupsSystem({"ipp://127.0.0.1:" + port + "/ipp/print"});
  }

  // Each job request's "<operation> job=<id> status=<code>", in order.
  std::string JobRequests() {
    std::istringstream log(Requests());
    std::string line, out;
    while (std::getline(log, line)) {
      std::istringstream words(line);
      std::string operation, job, status;
      words >> operation >> job >> status;
      out += (out.empty() ? "" : "; ") + operation + " " + job + " " + status;
    }
    return out;
  }

  // The logged request that starts so; empty when there is none.
  std::string Request(const std::string& start) {
    std::istringstream log(Requests());
    std::string line;
    while (std::getline(log, line))
      if (line.rfind(start, 0) == 0) return line;
    return {};
  }
};

// A printer that takes a job but ignores an attribute it does not support
// (successful-ok-ignored-or-substituted-attributes) prints it; one that
// ignores the paper of the user's own is asked again with the size, and its
// first job cancelled; a job the printer made and then refused, or whose
// document it refused, is cancelled, not left waiting.
TEST_P(IppAnswers, AJobIsSentWhenThePrinterTakesItAndCancelledWhenNot) {
  const Answer& a = GetParam();
  StartResponder(a.options);
  if (!system) return;
  CZylPrintManager mgr(system);
  ASSERT_EQ(mgr.GetPrinterCount(), 2);
  ASSERT_EQ(mgr.SelectPrinter(0), 1);
  if (a.ownPaper) {
    print::headless::DialogAnswer answer;
    answer.paperWidthMm = 101.6;  // 4 x 6 in
    answer.paperHeightMm = 152.4;
    print::headless::AnswerNextPageSetup(answer);
    ASSERT_EQ(mgr.PageSetup(nullptr), 1);
  } else {
    ASSERT_TRUE(SelectPaperOfSize(mgr, 8.5, 11)) << "the printer offers no Letter paper";
  }
  // cm-calibration goes with the job: an attribute many printers do not know.
  EXPECT_EQ(mgr.EnableColorSync(0), 0);
  const int32_t sent = PrintOnePage(mgr, u"Answered");

  EXPECT_EQ(JobRequests(), a.requests) << Requests();
  if (a.kept) {
    EXPECT_EQ(sent, 1) << mgr.LastJobError();
    EXPECT_EQ(printtest::PdfInfo(spool / a.kept, "Pages"), "1");
    const std::string size = printtest::PdfInfo(spool / a.kept, "Page size");
    EXPECT_EQ(size.rfind(a.ownPaper ? "288 x 432 pts" : "612 x 792 pts", 0), 0u) << size;
  } else {
    EXPECT_EQ(sent, 0);
    EXPECT_FALSE(mgr.LastJobError().empty());
  }
  if (a.ownPaper) {
    // By its PWG name first; asked again, by its size alone.
    EXPECT_NE(Request("Create-Job job=1 ").find(" media=custom_4x6in_4x6in"), std::string::npos) << Requests();
    const std::string again = Request("Create-Job job=2 ");
    if (!again.empty()) {
      EXPECT_NE(again.find(" media-col={media-size={x-dimension=10160 y-dimension=15240}}"), std::string::npos)
          << again;
      EXPECT_EQ(again.find(" media="), std::string::npos) << again;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Printers, IppAnswers,
    ::testing::Values(
        Answer{"AttributeIgnored", {"--ignore", "cm-calibration"}, false,
               "Create-Job job=1 status=0x0001; Send-Document job=1 status=0x0000", "job-1.pdf"},
        Answer{"OwnPaperTakenAttributeIgnored", {"--ignore", "cm-calibration"}, true,
               "Create-Job job=1 status=0x0001; Send-Document job=1 status=0x0000", "job-1.pdf"},
        Answer{"OwnPaperNameIgnored", {"--ignore", "media", "--ignore", "cm-calibration"}, true,
               "Create-Job job=1 status=0x0001; Cancel-Job job=1 status=0x0000; "
               "Create-Job job=2 status=0x0001; Send-Document job=2 status=0x0000",
               "job-2.pdf"},
        Answer{"OwnPaperSizeIgnored", {"--ignore", "media", "--ignore", "media-col"}, true,
               "Create-Job job=1 status=0x0001; Cancel-Job job=1 status=0x0000; "
               "Create-Job job=2 status=0x0001; Cancel-Job job=2 status=0x0000",
               nullptr},
        Answer{"JobMadeThenRefused", {"--create-status", "0x0404"}, false,
               "Create-Job job=1 status=0x0404; Cancel-Job job=1 status=0x0000", nullptr},
        Answer{"DocumentRefused", {"--document-status", "0x040a"}, false,
               "Create-Job job=1 status=0x0000; Send-Document job=1 status=0x040a; Cancel-Job job=1 status=0x0000",
               nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
