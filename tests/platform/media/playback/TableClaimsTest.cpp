// The table check's bounds, each with a row at it (the file passes) and a
// row just past it (refused as damaged): every table's entries against its
// box, the samples claimed against the file, the index entries FFmpeg makes
// (sound by pieces of its chunks, a track of no named kind both ways, an
// edit list's repeats, fragments' runs, sample encryption, the boxes a
// sample entry reaches past its table), the boxes of a file, what compressed
// movie boxes inflate to and hold, and where the boxes begin behind ID3v2
// tags.
#include "reading/TableClaims.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "HostileMovies.h"
#include "TestEnvironment.h"

namespace {

using namespace testenv::hostilemov;

constexpr uint64_t kMostBoxes = uint64_t(1) << 22;
constexpr uint32_t kMostInflated = 32u << 20;

// `bytes` as a file, checked.
bool Fits(const std::string& bytes) {
  static const auto dir = testenv::MakeTempDir("claims");
  const auto path = dir / "file.mov";
  testenv::WriteFile(path, bytes);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const bool fits = media::TableClaimsFit(fd, int64_t(bytes.size()));
  ::close(fd);
  std::filesystem::remove(path);
  return fits;
}

// A movie of one track with `tables`, its data taking the file to `size`.
std::string MovieOf(const std::string& track, size_t size = 4096) {
  return WithData(FileType() + Movie(track, ""), size);
}
std::string Pictures(const std::string& tables, const std::string& before = "") { return Track(false, tables, before); }
std::string Sound(const std::string& tables) { return Track(true, tables); }

// The file size the data box takes a movie to, from its head's size on: a
// row's head is the same at and past the bound.
constexpr size_t kSize = 8192;

struct Row {
  std::string name;
  std::function<std::string(bool past)> file;
};

TEST(TableClaims, EachBoundPassesAFileAtItAndRefusesOneJustPastIt) {
  std::vector<Row> rows;
  // Each table's entries against the bytes its box holds: four entries'
  // bytes, claiming four, or five.
  const struct {
    const char* type;
    uint32_t version;
    std::string before;  // the fields before the count
    size_t entryBytes;
  } tables[] = {{"stsz", 0, U32(0), 4},           {"stz2", 0, U32(16), 2},    {"stts", 0, "", 8},
                {"ctts", 0, "", 8},               {"co64", 0, "", 8},         {"stco", 0, "", 4},
                {"stss", 0, "", 4},               {"stps", 0, "", 4},         {"stsc", 0, "", 12},
                {"elst", 0, "", 12},              {"elst", 1, "", 20},        {"sbgp", 0, U32(0x72617020), 8},
                {"sbgp", 1, U32(0x72617020) + U32(0), 8},                     {"tfra", 0, U32(1) + U32(0), 11},
                {"saiz", 0, std::string(1, '\0'), 1}, {"saio", 0, "", 4},     {"saio", 1, "", 8}};
  for (const auto& t : tables)
    rows.push_back({std::string(t.type) + " v" + std::to_string(t.version), [t](bool past) {
                      // Entries of ones: a sample of a byte, in a chunk of its own.
                      std::string entries;
                      for (size_t i = 0; i < 4 * t.entryBytes; ++i) entries += char(i % 4 == 3 ? 1 : 0);
                      return MovieOf(Pictures(Box(t.type, U32(t.version << 24) + t.before + U32(past ? 5 : 4) + entries)));
                    }});
  rows.push_back({"trun", [](bool past) {
                    std::string entries(4 * 8, '\0');
                    return WithData(FileType() + Movie(Pictures(""), "") +
                                        Box("moof", FullBox("mfhd", 0, U32(1)) +
                                                        Box("traf", FullBox("tfhd", 0, U32(1)) +
                                                                        FullBox("trun", 0x300, U32(past ? 5 : 4) + entries))),
                                    kSize);
                  }});
  // Index entries: one a byte of the file, by a picture track's samples.
  rows.push_back({"entries", [](bool past) {
                    return MovieOf(Pictures(FullBox("stsz", 0, U32(1) + U32(uint32_t(kSize) + past))), kSize);
                  }});
  // Past 4 million, one for every 256 bytes more.
  rows.push_back({"entries of a long movie", [](bool past) {
                    const size_t size = size_t(8) << 20;
                    const uint32_t most = (1u << 22) + uint32_t(size / 256);
                    return MovieOf(Pictures(FullBox("stsz", 0, U32(1) + U32(most + past))), size);
                  }});
  // Sound of one tick a sample, indexed by pieces of 160 frames a chunk.
  auto sound = [](uint32_t samples, uint32_t perChunk, const char* handler = "soun", bool sizesInTable = false) {
    std::string sizes = sizesInTable ? FullBox("stz2", 0, U32(4) + U32(samples) + std::string((samples + 1) / 2, '\x11'))
                                     : FullBox("stsz", 0, U32(2) + U32(samples));
    std::string track = Sound(FullBox("stts", 0, U32(1) + U32(samples) + U32(1)) +
                              FullBox("stsc", 0, U32(1) + U32(1) + U32(perChunk) + U32(1)) + sizes +
                              FullBox("stco", 0, U32(1) + U32(1024)));
    track.replace(track.find("soun"), 4, handler);
    return track;
  };
  rows.push_back({"samples of sound, 64 a byte",
                  [&](bool past) { return MovieOf(sound(64 * kSize + past, 160), kSize); }});
  rows.push_back({"pieces of a chunk of sound",
                  [&](bool past) { return MovieOf(sound(1, 160 * kSize + past), kSize); }});
  rows.push_back({"pieces of a track of no named kind",
                  [&](bool past) { return MovieOf(sound(1, 160 * kSize + past, "none"), kSize); }});
  rows.push_back({"samples of sound sized in a table", [&](bool past) {
                    const size_t size = 4 * kSize;
                    return MovieOf(sound(uint32_t(size) + past, 160, "soun", true), size);
                  }});
  rows.push_back({"samples again for each edit", [](bool past) {
                    // 256 x 16 = 4096, 241 x 17 = 4097.
                    const uint32_t samples = past ? 241 : 256, edits = past ? 17 : 16;
                    return MovieOf(Pictures(FullBox("stsz", 0, U32(1) + U32(samples)), Edits(edits, samples)), 4096);
                  }});
  rows.push_back({"samples a fragment's run claims", [](bool past) {
                    return WithData(FileType() + Movie(Pictures(""), "") +
                                        Box("moof", FullBox("mfhd", 0, U32(1)) +
                                                        Box("traf", FullBox("tfhd", 0, U32(1)) +
                                                                        FullBox("trun", 0, U32(uint32_t(kSize) + past)))),
                                    kSize);
                  }});
  // A sample entry claiming to run to the end of the file: the demuxer reads
  // the boxes after its fields up to there, a fragment's run in its table's
  // box among them, and then reads that box again where it lies (4096 x 2
  // = 8192, 4097 x 2 = 8194). A track of no named kind holds what its
  // entry's format names.
  const struct {
    const char* name;
    bool sound;
    const char* handler;
  } entries[] = {{"a run a picture entry reaches", false, "vide"},
                 {"a run a sound entry reaches", true, "soun"},
                 {"a run a picture entry of a track of no named kind reaches", false, "none"}};
  for (const auto& e : entries)
    rows.push_back({e.name, [e](bool past) {
                      const std::string run = Box("moof", Box("traf", FullBox("trun", 0, U32(past ? 4097 : 4096))));
                      std::string track = Track(e.sound, run);
                      track.replace(track.find(e.sound ? "soun" : "vide"), 4, e.handler);
                      std::string file = WithData(FileType() + Movie(track, ""), kSize);
                      const size_t entry = file.find(e.sound ? "sowt" : "png ") - 4;
                      file.replace(entry, 4, U32(uint32_t(file.size() - entry)));
                      return file;
                    }});
  rows.push_back({"samples sample encryption claims", [](bool past) {
                    return MovieOf(Pictures(FullBox("senc", 0, U32(uint32_t(kSize) + past))), kSize);
                  }});
  // Boxes: a movie box, its header and the rest free space.
  rows.push_back({"boxes", [](bool past) {
                    std::string file = Movie("", "");
                    const std::string free = Box("free", "");
                    const uint64_t frees = kMostBoxes - 2 + past;
                    file.reserve(file.size() + frees * free.size());
                    for (uint64_t i = 0; i < frees; ++i) file += free;
                    return file;
                  }});
  // What a compressed movie box claims to inflate to, and its bytes.
  rows.push_back({"inflated", [](bool past) {
                    const std::string movie = Movie(Pictures(OneChunk(1, 1024)), "");
                    return WithData(FileType() + Box("moov", Box("cmov", Box("dcom", "zlib") +
                                                                            Box("cmvd", U32(kMostInflated + past) +
                                                                                            Stored(movie)))),
                                    kSize);
                  }});
  rows.push_back({"compressed", [](bool past) {
                    const std::string movie = Movie(Pictures(OneChunk(1, 1024)), "");
                    std::string packed = Stored(movie);
                    packed.resize(kMostInflated + past, '\0');  // after its end: never read
                    return WithData(FileType() + Box("moov", Box("cmov", Box("dcom", "zlib") +
                                                                            Box("cmvd", U32(uint32_t(movie.size())) +
                                                                                            packed))),
                                    kSize);
                  }});
  // Behind tags: an ID3v2.4 tag with a footer, and a second tag, the claim
  // one entry past the file in the movie box after them.
  rows.push_back({"behind a tag with a footer", [](bool past) {
                    std::string tag = testenv::Id3v2Tag(6);
                    tag[5] = 0x10;
                    return tag + std::string(10, '\0') + testenv::Id3v2Tag(2) +
                           MovieOf(Pictures(FullBox("stsz", 0, U32(1) + U32(uint32_t(kSize) + past))), kSize - 38);
                  }});
  // A tag whose size runs past the file reads as a movie box when the
  // demuxer looks again from the start: "ID3\4" is its size, "moov" its type.
  rows.push_back({"read again from the start", [](bool past) {
                    std::string file = std::string("ID3\4moov", 8) + Box("free", U32(0));
                    file += Pictures(FullBox("stsz", 0, U32(1) + U32(uint32_t(kSize) + past)));
                    file.resize(kSize, '\0');
                    return file;
                  }});
  for (const Row& row : rows) {
    EXPECT_TRUE(Fits(row.file(false))) << row.name << ": at the bound";
    EXPECT_FALSE(Fits(row.file(true))) << row.name << ": just past it";
  }
}

}  // namespace
