// The e-mail hand-off of 20 camera photos of about 5 MB each, as the albums
// start it: the confirm dialog (answered with Attach as soon as it is up),
// the copies behind the progress window, the question for a large message
// and the hand-off (recorded; no mail program is started). The anchor is
// cp copying the same files into a fresh folder; both read the photos from
// the page cache. Wall and CPU per round, medians over interleaved rounds.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchTiming.h"
#include "CameraPhotos.h"
#include "NuvoDlgParam.h"
#include "ORVPubTools.h"
#include "qel/QelLibrary.h"
#include "mail/Composer.h"
#include "qel/QelHeadless.h"
#include "qel/QelWideText.h"

namespace fs = std::filesystem;
namespace hl = qel::headless;

namespace {

constexpr int kPhotos = 20;

double CpuSeconds(int who) {
  rusage u{};
  getrusage(who, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Figure {
  std::vector<double> wall, cpu, handed;
};

void RunOurs(const std::vector<fs::path>& photos, const fs::path& cache, Figure* f) {
  std::vector<std::u16string> paths;
  for (const fs::path& p : photos) paths.push_back(QelFromUTF8(p.string()));
  mail::ClearRecordedMessages();
  hl::ClearModalAnswers();
  bench::Clock::time_point t0 = bench::Clock::now(), handed{};
  bench::Clock::time_point up{}, progress{};
  hl::AnswerNextModalBy([&](CQelWindow*) { up = bench::Clock::now(); }, "butn_Attach");
  hl::AnswerNextModalBy([&](CQelWindow*) { progress = bench::Clock::now(); });
  // The size question comes once the copies are made, just before the hand-off.
  hl::AnswerNextModalBy([&](CQelWindow*) { handed = bench::Clock::now(); }, "butn_OK");
  const double c0 = CpuSeconds(RUSAGE_SELF);
  bool found = false;
  CallBundleDialog(u"ZylEmail.bundle", "OrvMailDlg", paths, nullptr, false, nullptr, &found);
  const double wall = bench::Ms(bench::Clock::now() - t0);
  const double cpu = (CpuSeconds(RUSAGE_SELF) - c0) * 1000;
  if (!found || mail::RecordedMessages().size() != 1 || mail::RecordedMessages()[0].attachments.size() != kPhotos) {
    std::fprintf(stderr, "the hand-off did not happen (%zu pending answers)\n", hl::PendingModalAnswers());
    std::exit(1);
  }
  f->wall.push_back(wall);
  f->cpu.push_back(cpu);
  f->handed.push_back(bench::Ms(handed - t0));
  if (getenv("EMAIL_BENCH_STEPS"))
    std::printf("up %.1f progress %.1f handed %.1f end %.1f\n", bench::Ms(up - t0), bench::Ms(progress - t0),
                bench::Ms(handed - t0), wall);
  std::error_code ec;
  fs::remove_all(cache / "dunsellow", ec);
}

void RunCp(const std::vector<fs::path>& photos, const fs::path& target, Figure* f) {
  fs::create_directories(target);
  std::vector<std::string> args{"cp"};
  for (const fs::path& p : photos) args.push_back(p.string());
  args.push_back(target.string());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const double c0 = CpuSeconds(RUSAGE_CHILDREN);
  bench::Clock::time_point t0 = bench::Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    execvp("cp", argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  f->wall.push_back(bench::Ms(bench::Clock::now() - t0));
  f->cpu.push_back((CpuSeconds(RUSAGE_CHILDREN) - c0) * 1000);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "cp failed\n");
    std::exit(1);
  }
  fs::remove_all(target);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  char dir[] = "/tmp/email-bench-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  const fs::path root = dir, cache = root / "cache";
  setenv("QEL_BACKEND", "headless", 1);
  setenv("DUNSELLOW_MAIL", "record", 1);
  setenv("DUNSELLOW_BUNDLE", DUNSELLOW_STAGED_APP, 1);
  setenv("HOME", (root / "home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  fs::create_directories(root / "home");

  const std::vector<fs::path> photos = bench::CameraPhotos(fs::path(DUNSELLOW_BENCH_DATA) / "photos", kPhotos);
  uintmax_t bytes = 0;
  for (const fs::path& p : photos) bytes += fs::file_size(p);
  // In the program the album's module has loaded the libraries the bundle
  // needs (FFmpeg's among them) long before: they stay loaded here too.
  const std::u16string bundle = std::u16string(CORVPubTools::GetBundleContentsPath(nullptr).c_str()) + u"/ZylEmail.bundle";
  if (!QelLoadLibrary(bundle.c_str())) {
    std::fprintf(stderr, "the e-mail bundle cannot be loaded\n");
    return 1;
  }
  // Both read from the page cache: one untimed pass of each first.
  Figure ignore;
  RunCp(photos, root / "cp", &ignore);
  RunOurs(photos, cache, &ignore);

  Figure ours, cp;
  for (int r = 0; r < rounds; ++r) {
    RunOurs(photos, cache, &ours);
    RunCp(photos, root / "cp", &cp);
  }
  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  std::printf("e-mail hand-off: %d photos, %.1f MB in all, %d rounds each, taking turns; load %.2f\n", kPhotos,
              double(bytes) / 1048576.0, rounds, load[0]);
  std::printf("%-34s %10s %10s\n", "", "wall ms", "CPU ms");
  std::printf("%-34s %10.1f %10s\n", "ours: to the hand-off", bench::Median(ours.handed), "");
  std::printf("%-34s %10.1f %10.1f\n", "ours: the whole call", bench::Median(ours.wall), bench::Median(ours.cpu));
  std::printf("%-34s %10.1f %10.1f\n", "cp of the same files", bench::Median(cp.wall), bench::Median(cp.cpu));
  std::printf("%-34s %10.2fx %9.2fx\n", "ours / cp (whole call)", bench::Median(ours.wall) / bench::Median(cp.wall),
              bench::Median(ours.cpu) / bench::Median(cp.cpu));
  std::printf("differs: ours also shows the confirm dialog (Attach at once), the progress window and the size question\n");
  fs::remove_all(root);
  return 0;
}
