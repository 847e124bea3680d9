/*
 * Builds repeatable test pictures and compares them, runs outside programs, and exchanges pixels
 * with Python's Pillow through binary PPM files. Bitmaps hold 3 bytes per pixel in B,G,R order,
 * and WritePpm and ReadPpm swap them to and from the file's R,G,B. PillowReference and
 * PillowUpright write or name an input, run a script through Run, and read its output back. Split
 * cuts a JPEG into the bytes before its first scan and one chunk per scan, which RepeatScans and
 * ScanCount build on.
 */
#include "TestPictures.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <fstream>

#include "TestEnvironment.h"

namespace imgtest {

// Each pixel takes one step of a linear congruential generator seeded from seed. It adds noise of
// -8..7 (the top four bits minus 8) to a red ramp across x, a green ramp down y, a blue checker of
// 7 x 5 cells alternating 200 and 60, and a central disc with red 230 and green 210.
img::Bitmap Scene(int32_t w, int32_t h, uint32_t seed) {
  img::Bitmap b = img::Bitmap::Create(w, h);
  uint32_t s = seed * 2654435761u + 1;
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* p = b.mutable_row(y);
    for (int32_t x = 0; x < w; ++x) {
      s = s * 1664525u + 1013904223u;
      int noise = int(s >> 28) - 8;
      // max(1, w - 1) keeps a width of 1 from dividing by zero; at w = 240, x = 239 gives r = 40 +
      // 160 = 200.
      int r = 40 + 160 * x / std::max(1, w - 1);
      int g = 30 + 180 * y / std::max(1, h - 1);
      int bl = ((x / 7 + y / 5) % 2) ? 200 : 60;
      // The disc holds pixels whose squared distance from the centre is below w*h/16; for 240 x
      // 180 that is under 2700, a radius of about 52.
      if ((x - w / 2) * (x - w / 2) + (y - h / 2) * (y - h / 2) < (w * h) / 16) r = 230, g = 210;
      p[3 * x] = uint8_t(std::clamp(bl + noise, 0, 255));
      p[3 * x + 1] = uint8_t(std::clamp(g + noise, 0, 255));
      p[3 * x + 2] = uint8_t(std::clamp(r + noise, 0, 255));
    }
  }
  return b;
}

img::Bitmap Noise(int32_t w, int32_t h, uint32_t seed) {
  img::Bitmap b = img::Bitmap::Create(w, h);
  uint32_t s = seed;
  uint8_t* p = b.mutable_data();
  // Fills every byte of the buffer with the top byte of each generator state.
  for (size_t i = 0; i < b.bytes(); ++i) {
    s = s * 1664525u + 1013904223u;
    p[i] = uint8_t(s >> 24);
  }
  return b;
}

bool SamePixels(const img::Bitmap& a, const img::Bitmap& b) {
  if (a.width() != b.width() || a.height() != b.height()) return false;
  for (int32_t y = 0; y < a.height(); ++y) {
    // Compares whole rows of stride bytes, not just width*3.
    if (std::memcmp(a.row(y), b.row(y), a.stride()) != 0) return false;
  }
  return true;
}

// Answers -1 when the sizes differ and 999 when every byte matches; otherwise 10·log10(255²/MSE)
// over all bytes, so an MSE of 1 gives about 48.1.
double Psnr(const img::Bitmap& a, const img::Bitmap& b) {
  if (a.width() != b.width() || a.height() != b.height()) return -1;
  double se = 0;
  for (size_t i = 0; i < a.bytes(); ++i) {
    double d = double(a.data()[i]) - double(b.data()[i]);
    se += d * d;
  }
  if (se == 0) return 999;
  double mse = se / double(a.bytes());
  return 10 * std::log10(255.0 * 255.0 / mse);
}

int Run(const std::vector<std::string>& argv, std::string* out) {
  int pipefd[2];
  if (pipe(pipefd) != 0) return -1;
  pid_t pid = fork();
  // The child points stdout at the pipe, closes both ends and execs; it exits with 127 if exec
  // fails.
  if (pid == 0) {
    dup2(pipefd[1], 1);
    close(pipefd[0]);
    close(pipefd[1]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  // The parent must close its write end, or read never sees end of file. It reads until EOF before
  // waitpid, so a child with much output cannot block on a full pipe.
  close(pipefd[1]);
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = read(pipefd[0], buf, sizeof buf)) > 0) text.append(buf, size_t(n));
  close(pipefd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (out) *out = text;
  // A child ended by a signal, like a failed pipe, answers -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveTool(const std::string& name) {
  // Goes through sh because command -v is a shell builtin; name is pasted into the shell text.
  return Run({"sh", "-c", "command -v " + name + " >/dev/null"}) == 0;
}

std::string Python() {
  return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

void WritePpm(const img::Bitmap& b, const std::filesystem::path& path) {
  std::ofstream f(path, std::ios::binary);
  f << "P6\n" << b.width() << " " << b.height() << "\n255\n";
  std::vector<char> row(b.stride());
  for (int32_t y = 0; y < b.height(); ++y) {
    const uint8_t* p = b.row(y);
    for (int32_t x = 0; x < b.width(); ++x) {
      row[3 * size_t(x)] = char(p[3 * x + 2]);
      row[3 * size_t(x) + 1] = char(p[3 * x + 1]);
      row[3 * size_t(x) + 2] = char(p[3 * x]);
    }
    f.write(row.data(), std::streamsize(row.size()));
  }
}

img::Bitmap ReadPpm(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  f >> magic >> w >> h >> max;
  // Consumes the single whitespace byte after the maximum value, so the pixel bytes start next.
  f.get();
  // An empty bitmap stands for any file that is not an 8-bit P6.
  if (magic != "P6" || max != 255) return img::Bitmap();
  img::Bitmap b = img::Bitmap::Create(w, h);
  std::vector<char> row(size_t(w) * 3);
  for (int32_t y = 0; y < h; ++y) {
    f.read(row.data(), std::streamsize(row.size()));
    uint8_t* p = b.mutable_row(y);
    for (int32_t x = 0; x < w; ++x) {
      p[3 * x] = uint8_t(row[3 * size_t(x) + 2]);
      p[3 * x + 1] = uint8_t(row[3 * size_t(x) + 1]);
      p[3 * x + 2] = uint8_t(row[3 * size_t(x)]);
    }
  }
  return b;
}

bool HavePillow() { return Run({Python(), "-c", "import PIL"}) == 0; }

img::Bitmap PillowReference(const img::Bitmap& in, const std::vector<std::string>& op,
                            const std::filesystem::path& dir) {
  auto src = dir / "pillow-in.ppm", dst = dir / "pillow-out.ppm";
  // Removing the old output keeps a previous run's file from being read as this run's result.
  std::filesystem::remove(dst);
  WritePpm(in, src);
  std::filesystem::path script = testenv::SourceDir() / "tests/platform/imaging/pillow_ref.py";
  std::vector<std::string> argv{Python(), script.string(), src.string(), dst.string()};
  argv.insert(argv.end(), op.begin(), op.end());
  if (Run(argv) != 0) return img::Bitmap();
  return ReadPpm(dst);
}

bool MakeOrientedPhotos(const std::filesystem::path& dir) {
  std::filesystem::path script = testenv::SourceDir() / "tests/platform/imaging/oriented_photos.py";
  return Run({Python(), script.string(), dir.string()}) == 0;
}

img::Bitmap PillowUpright(const std::filesystem::path& jpeg, const std::filesystem::path& dir) {
  std::filesystem::path script = testenv::SourceDir() / "tests/platform/imaging/oriented_photos.py";
  std::filesystem::path out = dir / "pillow-upright.ppm";
  std::filesystem::remove(out);
  if (Run({Python(), script.string(), "--upright", jpeg.string(), out.string()}) != 0) return img::Bitmap();
  return ReadPpm(out);
}

bool SameLayout(const img::Bitmap& a, const img::Bitmap& b, int tolerance) {
  if (a.empty() || b.empty()) return false;
  for (int cy = 0; cy < 4; ++cy) {
    for (int cx = 0; cx < 4; ++cx) {
      // Samples the centre of each cell at (2c+1)/8 of the size; a width of 96 gives x = 12, 36,
      // 60, 84.
      const uint8_t* pa = a.row((2 * cy + 1) * a.height() / 8) + 3 * ((2 * cx + 1) * a.width() / 8);
      const uint8_t* pb = b.row((2 * cy + 1) * b.height() / 8) + 3 * ((2 * cx + 1) * b.width() / 8);
      for (int c = 0; c < 3; ++c) {
        if (std::abs(int(pa[c]) - int(pb[c])) > tolerance) return false;
      }
    }
  }
  return true;
}

namespace {

using Bytes = std::vector<uint8_t>;

// A file cut into what precedes its first scan, its scans (each with the
// code tables written just before it) and its end.
struct Parts {
  Bytes head;
  std::vector<Bytes> scans;
};

// Walks segments from offset 2, past the start marker, reading each marker byte and its big-endian
// length, and stops at the end marker (0xD9). For a scan (0xDA), end runs through the entropy data
// to the first 0xFF followed by a byte that is neither a stuffed 0 nor a restart marker D0–D7.
// unit marks where the current chunk starts: before the first scan it moves past every segment
// except Huffman tables (0xC4). After a scan it moves to that scan's end, so each later chunk
// holds everything written since the previous scan.
Parts Split(const Bytes& f) {
  Parts p;
  size_t at = 2, unit = 2;
  bool scanning = false;
  while (at + 4 <= f.size()) {
    const uint8_t marker = f[at + 1];
    if (marker == 0xD9) break;
    const size_t length = size_t(f[at + 2]) << 8 | f[at + 3];
    size_t end = at + 2 + length;
    if (marker == 0xDA) {
      while (end + 1 < f.size() && !(f[end] == 0xFF && f[end + 1] != 0 && (f[end + 1] < 0xD0 || f[end + 1] > 0xD7)))
        ++end;
      if (!scanning) p.head.assign(f.begin(), f.begin() + long(unit));
      scanning = true;
      p.scans.emplace_back(f.begin() + long(unit), f.begin() + long(end));
      unit = end;
    } else if (marker != 0xC4 && !scanning) {
      unit = end;  // tables for the first scan stay with it
    }
    at = end;
  }
  return p;
}

}  // namespace

// Writes the head, every scan in order, then count copies of each listed scan, then an end marker.
// at() throws for an index past the last scan. Ten scans with copies {{9, 2}} give twelve.
Bytes RepeatScans(const Bytes& file, const std::vector<std::pair<size_t, int>>& copies) {
  Parts p = Split(file);
  Bytes out = p.head;
  for (const Bytes& s : p.scans) out.insert(out.end(), s.begin(), s.end());
  for (auto [scan, n] : copies)
    for (int i = 0; i < n; ++i) out.insert(out.end(), p.scans.at(scan).begin(), p.scans.at(scan).end());
  out.insert(out.end(), {0xFF, 0xD9});
  return out;
}

size_t ScanCount(const Bytes& file) { return Split(file).scans.size(); }

}  // namespace imgtest

