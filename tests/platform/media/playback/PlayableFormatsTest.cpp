// The containers and codecs a Linux desktop is full of, each made by ffmpeg
// and played once from its first picture to its end: Matroska and WebM
// (H.264, VP9, AV1), Ogg (Theora, Vorbis, FLAC, Opus), FLAC, and MPEG
// transport streams as camcorders (M2TS) and broadcasts write them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "MediaTools.h"
#include "TestEnvironment.h"
#include "Waiter.h"
#include "media/PlayableTypes.h"
#include "media/Player.h"

namespace {

namespace fs = std::filesystem;
using namespace media;

struct Format {
  const char* name;     // the file made, named as such files are
  const char* encode;   // ffmpeg's output options
  bool video;
};

// A mid-grey picture (so the decoded level is known) with a white block
// moving along its top (an encoder may drop pictures that repeat), and a
// tone, half a second.
constexpr char kPicture[] =
    "-f lavfi -i \"color=c=0x808080:s=64x48:r=10:d=0.5,"
    "geq=lum='if(lt(Y,6)*gte(X,N*6)*lt(X,N*6+6),235,p(X,Y))':cb=128:cr=128\"";
constexpr char kTone[] = "-f lavfi -i sine=frequency=1000:sample_rate=48000:duration=0.5";

const Format kFormats[] = {
    {"h264-opus.mkv", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a libopus", true},
    {"vp9-opus.webm", "-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -c:a libopus", true},
    {"av1-opus.webm", "-c:v libaom-av1 -cpu-used 8 -usage realtime -c:a libopus", true},
    {"theora-vorbis.ogv", "-c:v libtheora -c:a libvorbis", true},
    {"camcorder.mts", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a ac3 -f mpegts -mpegts_m2ts_mode 1", true},
    {"camcorder.m2ts", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a ac3 -f mpegts -mpegts_m2ts_mode 1",
     true},
    {"broadcast.ts", "-c:v mpeg2video -c:a mp2 -f mpegts", true},
    {"vorbis.ogg", "-c:a libvorbis", false},
    {"flac.oga", "-c:a flac -f ogg", false},
    {"voice.opus", "-c:a libopus", false},
    {"lossless.flac", "-c:a flac", false},
    {"vorbis.mka", "-c:a libvorbis", false},
};

int Level(const Frame& f) { return f.Row(f.height / 2)[(f.width / 2) * 4 + 1]; }

TEST(PlayableFormats, EachIsPlayedFromItsFirstPictureToItsEnd) {
  const fs::path dir = testenv::MakeTempDir("formats");
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    const fs::path file = dir / format.name;
    const std::string make = std::string("ffmpeg -nostdin -v error -y ") + (format.video ? kPicture : "") + " " +
                             kTone + " " + format.encode + " " + mediatools::Quote(file) + " 2>&1";
    int status = 0;
    const std::string said = mediatools::Run(make, &status);
    ASSERT_EQ(status, 0) << make << "\n" << said;

    const PlayableType* type = PlayableTypeOf(file.string());
    ASSERT_NE(type, nullptr) << "not a type the suite plays";
    EXPECT_EQ(type->kind, format.video ? PlayableKind::Movie : PlayableKind::Sound);

    Waiter waiter;
    Player player;
    player.SetNotifier(waiter.Notifier());
    ASSERT_EQ(player.Open(file.string()), 0);
    EXPECT_EQ(player.HasVideo(), format.video);
    EXPECT_TRUE(player.HasSound());
    EXPECT_GE(player.DurationMs(), 400);
    EXPECT_LE(player.DurationMs(), 700);
    Frame f;
    if (format.video) {
      ASSERT_TRUE(player.TakeFrame(f)) << "no first picture";
      EXPECT_EQ(player.NaturalSize(), (Size{64, 48}));
      EXPECT_NEAR(Level(f), 0x80, 12);
    }
    player.Play();
    int pictures = 0;
    EXPECT_TRUE(waiter.Until([&] {
      while (player.TakeFrame(f)) ++pictures;
      return player.State() == PlayState::Stopped;
    })) << "the end never came";
    while (player.TakeFrame(f)) ++pictures;
    EXPECT_EQ(player.PositionMs(), player.DurationMs()) << "the end counts as the duration";
    if (format.video) {
      EXPECT_GE(pictures, 2) << "pictures while playing";
    } else {
      EXPECT_EQ(pictures, 0);
    }
  }
}

// The desktop is offered the player for what it plays, and only for that.
TEST(PlayableFormats, EveryTypeHasItsDemuxersAndMimeTypes) {
  for (const PlayableType& t : PlayableTypes()) {
    SCOPED_TRACE(t.extension);
    EXPECT_NE(std::string(t.demuxers), "");
    EXPECT_NE(std::string(t.mimeTypes).find('/'), std::string::npos);
    EXPECT_EQ(PlayableTypeOf(std::string("/m/x.") + t.extension), &t);
  }
  const std::string& demuxers = PlayableDemuxers();
  for (const char* added : {"matroska", "ogg", "flac", "mpegts"}) {
    EXPECT_NE(("," + demuxers + ",").find(std::string(",") + added + ","), std::string::npos) << added;
  }
}

}  // namespace
