// The demuxer's queues, each bound with a row at it and one just past it:
// the packets kept for a reader far behind the other are held whole up to
// 65,536 packets and 64 MB, and dropped past either; the reader then reads
// the file again, on its own when the other is far ahead, else from where
// it was with the other's packets skipped. Either way each reader gets
// every packet of its stream once, in order: none twice, none lost.
#include "reading/Demuxer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "MediaTools.h"
#include "TestEnvironment.h"

namespace {

using media::Demuxer;

// A movie of `frames` raw grey pictures of `size` at `rate` a second, and
// sound beside them; made once per test program.
std::string RawMovie(int frames, const char* size, int rate) {
  static std::map<std::string, std::string> made;
  const std::string key = std::to_string(frames) + size + std::to_string(rate);
  if (made.count(key)) return made[key];
  static const auto dir = testenv::MakeTempDir("queues");
  const std::string out = (dir / (key + ".mov")).string();
  const double seconds = double(frames) / rate + 0.2;
  const std::string log = mediatools::Run(
      "ffmpeg -nostdin -v error -y -f lavfi -i color=c=gray:s=" + std::string(size) + ":r=" + std::to_string(rate) +
      " -f lavfi -i sine=sample_rate=8000:duration=" + std::to_string(seconds) + " -frames:v " +
      std::to_string(frames) + " -c:v rawvideo -pix_fmt gray -c:a pcm_s16le " + mediatools::Quote(out) +
      " 2>&1 && echo made");
  return made[key] = log.find("made") != std::string::npos ? out : std::string();
}

uint64_t BytesRead() {
  std::istringstream lines(testenv::ReadFile("/proc/self/io"));
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("rchar:", 0) == 0) return std::stoull(line.substr(6));
  return 0;
}

struct Opened {
  Demuxer demuxer;
  int pictures = -1, sound = -1;
};

bool Open(const std::string& path, Opened* o) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  media::FileStamp stamp;
  if (!media::StampOf(fd, &stamp) || o->demuxer.Open(fd, stamp, path, false, nullptr) != 0) return false;
  AVFormatContext* fmt = o->demuxer.Format();
  o->pictures = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  o->sound = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  return o->pictures >= 0 && o->sound >= 0;
}

// Each packet as its time and place.
using Packets = std::vector<std::pair<int64_t, int64_t>>;

// The packets of `stream` from where its reader is to the end.
Packets Read(Demuxer& d, int stream) {
  Packets out;
  AVPacket* p = av_packet_alloc();
  while (d.Next(stream, p) == 0) {
    out.push_back({p->pts, p->pos});
    av_packet_unref(p);
  }
  av_packet_free(&p);
  return out;
}

// Every packet of `stream`, as a demuxer reading it alone gives them.
Packets Alone(const std::string& path, bool pictures) {
  Opened o;
  if (!Open(path, &o)) return {};
  const int stream = pictures ? o.pictures : o.sound;
  o.demuxer.Take(stream);
  return Read(o.demuxer, stream);
}

// The sound read to its end first, then the pictures: what the pictures'
// reader got, what the sound's got, and the bytes the pictures' reading
// read from the file.
struct Turns {
  Packets pictures, sound;
  uint64_t readForPictures = 0;
};
Turns SoundFirst(const std::string& path) {
  Turns t;
  Opened o;
  if (!Open(path, &o)) return t;
  o.demuxer.Take(o.pictures);
  o.demuxer.Take(o.sound);
  t.sound = Read(o.demuxer, o.sound);
  const uint64_t before = BytesRead();
  t.pictures = Read(o.demuxer, o.pictures);
  t.readForPictures = BytesRead() - before;
  const Packets rest = Read(o.demuxer, o.sound);
  t.sound.insert(t.sound.end(), rest.begin(), rest.end());
  return t;
}

struct QueueRow {
  const char* name;
  int frames;
  const char* size;
  int rate;
  bool held;
};

// A row a test, each with its own movie to make and read: the table whole
// took most of a test's time on a busy machine.
class DemuxerQueue : public ::testing::TestWithParam<QueueRow> {};

TEST_P(DemuxerQueue, APictureQueueIsHeldToItsBoundAndPastItReadAgainWithNoPacketTwiceNorLost) {
  const QueueRow& row = GetParam();
  const std::string path = RawMovie(row.frames, row.size, row.rate);
  ASSERT_FALSE(path.empty());
  const Packets pictures = Alone(path, true), sound = Alone(path, false);
  ASSERT_EQ(pictures.size(), size_t(row.frames));
  ASSERT_FALSE(sound.empty());
  const Turns t = SoundFirst(path);
  EXPECT_TRUE(t.pictures == pictures) << "the pictures: " << t.pictures.size() << " of " << pictures.size();
  EXPECT_TRUE(t.sound == sound) << "the sound: " << t.sound.size() << " of " << sound.size();
  if (row.held)
    EXPECT_LT(t.readForPictures, uint64_t(1) << 16) << "held: nothing read again";
  else
    EXPECT_GT(t.readForPictures, uint64_t(row.frames) * 2) << "dropped: read again";
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, DemuxerQueue,
    ::testing::Values(
        // 65,536 packets of 4 bytes held; one more, and the pictures' reader,
        // a minute behind the sound, reads on alone.
        QueueRow{"Packets", 65536, "2x2", 1000, true}, QueueRow{"PacketsPast", 65537, "2x2", 1000, false},
        // 64 MB held; a packet more, and the pictures' reader, near the end
        // of the sound (2.25 s), reads from where it was, the sound's packets
        // read again skipped.
        QueueRow{"Bytes", 1024, "256x256", 500, true}, QueueRow{"BytesPast", 1025, "256x256", 500, false}),
    [](const ::testing::TestParamInfo<QueueRow>& info) { return std::string(info.param.name); });

}  // namespace
