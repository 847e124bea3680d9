#pragma once
// Runs FFmpeg's command-line tools on files the tests write or need:
// ffprobe reads what a movie holds, ffmpeg decodes it or makes a clip.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace mediatools {

// The standard output of a shell command; *status gets its exit status.
inline std::string Run(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  int rc = pclose(pipe);
  if (status) *status = rc;
  return out;
}

// The same without the line end of its last line.
inline std::string RunLine(const std::string& command) {
  std::string out = Run(command);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

inline std::string Quote(const std::filesystem::path& path) {
  std::string s = "'";
  for (char c : path.string()) s += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return s + "'";
}

// A still picture of FFmpeg's test pattern, width x height, in the format
// its name's extension says; false when ffmpeg could not make it.
inline bool TestPicture(const std::filesystem::path& out, int width, int height) {
  int status = -1;
  Run("ffmpeg -nostdin -v error -f lavfi -i testsrc=size=" + std::to_string(width) + "x" + std::to_string(height) +
          " -frames:v 1 -y " + Quote(out),
      &status);
  return status == 0;
}

// key=value lines of `ffprobe -show_entries <entries>` for one stream
// selection ("v:0", "a:0") or the container ("" = format).
inline std::map<std::string, std::string> Probe(const std::filesystem::path& file,
                                                const std::string& select,
                                                const std::string& entries) {
  std::string command = "ffprobe -v error " +
                        (select.empty() ? std::string() : "-select_streams " + select + " ") +
                        "-show_entries " + entries + " -of default=nw=1 " + Quote(file);
  std::map<std::string, std::string> values;
  std::istringstream lines(Run(command));
  for (std::string line; std::getline(lines, line);) {
    size_t eq = line.find('=');
    if (eq != std::string::npos) values.emplace(line.substr(0, eq), line.substr(eq + 1));
  }
  return values;
}

// Everything ffprobe tells of a file in one run, as flat keys:
// "streams.stream.0.codec_tag_string", "packets.packet.3.duration",
// "format.tags.major_brand" (values without their quotes).
class ProbeResult {
 public:
  explicit ProbeResult(const std::filesystem::path& file) {
    std::istringstream lines(Run("ffprobe -v error -show_format -show_streams -show_entries "
                                 "packet=stream_index,pts,duration -of flat " + Quote(file)));
    for (std::string line; std::getline(lines, line);) {
      size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      std::string value = line.substr(eq + 1);
      if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
      values_[line.substr(0, eq)] = value;
    }
  }
  std::string Get(const std::string& key) const {
    auto it = values_.find(key);
    return it == values_.end() ? std::string() : it->second;
  }
  // The index of the first stream of a type ("video", "audio"); -1 if none.
  int StreamOf(const std::string& type) const {
    for (int i = 0; i < StreamCount(); ++i)
      if (Get("streams.stream." + std::to_string(i) + ".codec_type") == type) return i;
    return -1;
  }
  int StreamCount() const {
    int n = 0;
    while (values_.count("streams.stream." + std::to_string(n) + ".index")) ++n;
    return n;
  }
  std::string Stream(const std::string& type, const std::string& field) const {
    int i = StreamOf(type);
    return i < 0 ? std::string() : Get("streams.stream." + std::to_string(i) + "." + field);
  }
  // One value per packet of the stream of that type.
  std::vector<long long> Packets(const std::string& type, const std::string& field) const {
    std::vector<long long> out;
    std::string index = std::to_string(StreamOf(type));
    for (int p = 0;; ++p) {
      std::string key = "packets.packet." + std::to_string(p) + ".";
      if (!values_.count(key + "stream_index")) break;
      if (Get(key + "stream_index") != index) continue;
      std::string v = Get(key + field);
      if (!v.empty() && v != "N/A") out.push_back(std::stoll(v));
    }
    return out;
  }
  // How long after the one before it each packet of the stream starts (its
  // pts less the last one's, in the stream's time base): the frame times,
  // also of a movie in fragments, whose packet durations ffprobe does not read.
  std::vector<long long> PtsSteps(const std::string& type) const {
    const std::vector<long long> pts = Packets(type, "pts");
    std::vector<long long> steps;
    for (size_t i = 1; i < pts.size(); ++i) steps.push_back(pts[i] - pts[i - 1]);
    return steps;
  }

 private:
  std::map<std::string, std::string> values_;
};

// One value per packet of the selected stream (e.g. "duration", "pts").
inline std::vector<long long> PacketValues(const std::filesystem::path& file, const std::string& select,
                                           const std::string& field) {
  std::vector<long long> values;
  std::istringstream lines(Run("ffprobe -v error -select_streams " + select + " -show_entries packet=" +
                               field + " -of csv=p=0 " + Quote(file)));
  for (std::string line; std::getline(lines, line);)
    if (!line.empty() && line != "N/A") values.push_back(std::stoll(line));
  return values;
}

inline int StreamCount(const std::filesystem::path& file) {
  std::string out = Run("ffprobe -v error -show_entries stream=index -of csv=p=0 " + Quote(file));
  int count = 0;
  for (char c : out) count += c == '\n';
  return count;
}

// What a recording killed part-way leaves: `seconds` of FFmpeg's test
// picture and a tone as fragments (an index every half second), the last of
// them cut short. Made by FFmpeg's own program; false when it could not.
inline bool WriteUnfinishedRecording(const std::filesystem::path& out, int seconds) {
  const std::filesystem::path whole = out.string() + ".whole";
  int status = -1;
  Run("ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=320x240:rate=10 -f lavfi -i sine=sample_rate=44100 -t " +
          std::to_string(seconds) + " -c:v mpeg4 -c:a pcm_s16le -movflags +empty_moov -frag_duration 500000 "
          "-video_track_timescale 600 -f mov -y " + Quote(whole),
      &status);
  std::error_code ec;
  const auto size = std::filesystem::file_size(whole, ec);
  if (status != 0 || ec || size < 40000) return false;
  std::filesystem::copy_file(whole, out, std::filesystem::copy_options::overwrite_existing, ec);
  std::filesystem::remove(whole);
  if (ec) return false;
  std::filesystem::resize_file(out, size - 20000, ec);
  return !ec;
}

// A leftover nothing can be made of: the head of a recording as the
// program's writer makes it (its file type box, 16 reserved bytes, its
// movie box), then boxes that are no fragment. false when it could not be
// made.
inline bool WriteDamagedRecording(const std::filesystem::path& out) {
  const std::filesystem::path made = out.string() + ".made";
  if (!WriteUnfinishedRecording(made, 3)) return false;
  std::ifstream in(made, std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(made);
  const size_t fragment = whole.find("moof");
  if (fragment == std::string::npos || fragment < 24) return false;
  std::string b = whole.substr(0, 20) + std::string(16, '\0') + whole.substr(20, fragment - 4 - 20);
  for (const char* type : {"moof", "mdat"}) b += std::string("\0\0\0\x10", 4) + type + std::string("qt  \0\0\0\0", 8);
  std::ofstream(out, std::ios::binary) << b;
  return true;
}

// Decodes the whole file; the error text (empty when it decodes cleanly).
inline std::string DecodeErrors(const std::filesystem::path& file) {
  int status = 0;
  std::string out = Run("ffmpeg -nostdin -v error -i " + Quote(file) + " -f null - 2>&1", &status);
  if (status != 0 && out.empty()) out = "ffmpeg failed";
  return out;
}

}  // namespace mediatools
