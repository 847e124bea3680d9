// A real job through CUPS's own code to an IPP printer started for the test
// (ippeveprinter needs no CUPS daemon); the document it keeps and the job's
// attributes are checked: the paper chosen (one neither the printer nor the
// machine would take by itself, or a size of the user's own) and the colour
// management turned off.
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
#include <string>
#include <thread>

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

// A private message bus: the printer's DNS-SD client needs one to start,
// and the machine's own may not run.
std::string StartBus(Child& bus) {
  const std::string daemon = Tool("dbus-daemon");
  int fds[2];
  if (daemon.empty() || pipe(fds) != 0) return {};
  bus.pid = fork();
  if (bus.pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    execl(daemon.c_str(), daemon.c_str(), "--session", "--nofork", "--print-address=1", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string address;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') address += c;
  close(fds[0]);
  return address;
}

// An IPP printer of its own for the test: ippeveprinter logging every
// request with its attributes into <spool>/requests.log and keeping every
// document in the spool folder. `attributes` is empty for its own printer
// (PDF taken), else a printer attributes file of the printer's papers.
class IppPrinter : public ::testing::Test {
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

  // One page with a small grey picture, printed on the printer.
  void PrintOnePage(CZylPrintManager& mgr, const char16_t* title) {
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
    EXPECT_EQ(mgr.EndPrint(0), 1) << mgr.LastJobError();
    Qel0Release(picture);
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

  std::string Requests() { return testenv::ReadFile(spool / "requests.log"); }

  Child bus, printer;  // ended in this order's reverse: the printer first
  std::filesystem::path spool;
  std::shared_ptr<print::PrintSystem> system;
};

TEST_F(IppPrinter, AJobReachesARealIppPrinter) {
  Start();
  if (!system) return;
  CZylPrintManager mgr(system);
  ASSERT_EQ(mgr.GetPrinterCount(), 2);  // the IPP printer and the file destination
  ASSERT_EQ(mgr.SelectPrinter(0), 1);
  // US Legal, 8.5 x 14 in, as the printer lists it.
  int32_t legal = -1;
  for (int32_t i = 0; i < mgr.GetSupportPaperCount(); ++i) {
    double w = 0, h = 0;
    if (mgr.GetPaperSizeByIndex(i, w, h) && std::abs(w - 8.5) < 0.01 && std::abs(h - 14) < 0.01) legal = i;
  }
  ASSERT_GE(legal, 0) << "the printer offers no Legal paper";
  WCHAR paper[kZylTextUnits] = {};
  ASSERT_EQ(mgr.GetSupportPaperName(legal, paper), 1);
  ASSERT_EQ(mgr.SelectPaperName(paper), 1);

  // The print system's colour management off: the job says so.
  EXPECT_EQ(mgr.EnableColorSync(0), 0);
  PrintOnePage(mgr, u"IPP check");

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
  PrintOnePage(mgr, u"Own size");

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

}  // namespace
