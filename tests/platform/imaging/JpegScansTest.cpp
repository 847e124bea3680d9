// A progressive JPEG costs what its picture's size allows, whatever its
// scans: a file of more scans than any encoder writes, or whose scans send
// the same coefficients more often than a conforming file can, is refused as
// the scan past the bound starts; conforming files of many scans show, the
// same pixels libjpeg gives.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include <random>
#include <string>
#include <vector>

#include "TestPictures.h"
#include "img/ImageFile.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Scene(int w, int h, int components, bool flat) {
  Bytes px(size_t(w) * h * components, 128);
  if (flat) return px;
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> noise(0, 255);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < components; ++c)
        px[(size_t(y) * w + x) * components + c] = uint8_t(((x / 4 + y / 3 + c) % 2) ? noise(rng) : 40 * c);
  return px;
}

jpeg_scan_info Scan(std::vector<int> components, int ss, int se, int ah, int al) {
  jpeg_scan_info s{};
  s.comps_in_scan = int(components.size());
  for (size_t i = 0; i < components.size(); ++i) s.component_index[i] = components[i];
  s.Ss = ss, s.Se = se, s.Ah = ah, s.Al = al;
  return s;
}

// A progressive file libjpeg writes from `script` (none: its own simple
// progression, as editors write).
Bytes Encode(int w, int h, int components, const std::vector<jpeg_scan_info>* script, bool flat = false) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = JDIMENSION(w);
  c.image_height = JDIMENSION(h);
  c.input_components = components;
  c.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  if (components == 3) {
    // Every component at full size: each scan walks as many blocks.
    for (int i = 0; i < 3; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
  }
  if (script) {
    c.scan_info = script->data();
    c.num_scans = int(script->size());
  } else {
    jpeg_simple_progression(&c);
  }
  jpeg_start_compress(&c, TRUE);
  const Bytes px = Scene(w, h, components, flat);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(px.data()) + size_t(c.next_scanline) * w * components;
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  Bytes file(mem, mem + size);
  std::free(mem);
  return file;
}

// libjpeg's own decode, B, G, R.
Bytes Reference(const Bytes& file) {
  jpeg_decompress_struct d{};
  jpeg_error_mgr err{};
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&d, TRUE);
  d.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&d);
  Bytes px(size_t(d.output_width) * d.output_height * 3);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = px.data() + size_t(d.output_scanline) * d.output_width * 3;
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return px;
}

img::Status Decode(const Bytes& file, img::Decoded& out, int reduction = 1) {
  img::DecodeOptions o;
  o.reduction = reduction;
  return img::DecodeMemory(file.data(), file.size(), o, out);
}

// A grey picture in two scans: the DC terms (scan 0, one coefficient a
// block) and the 63 AC terms (scan 1), each sent once.
const std::vector<jpeg_scan_info> kTwoScans = {Scan({0}, 0, 0, 0, 0), Scan({0}, 1, 63, 0, 0)};

TEST(JpegScans, ScansPastTheLimitAreRefusedAsTheyStart) {
  const Bytes two = Encode(48, 40, 1, &kTwoScans);
  struct Row {
    const char* name;
    int dcCopies;
    img::Status want;
  } rows[] = {
      {"500 scans", 498, img::Status::kOk},
      {"501 scans", 499, img::Status::kCorrupt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const Bytes file = imgtest::RepeatScans(two, {{0, r.dcCopies}});
    ASSERT_EQ(imgtest::ScanCount(file), size_t(2 + r.dcCopies));
    img::Decoded out;
    EXPECT_EQ(Decode(file, out), r.want);
    EXPECT_EQ(out.pixels.empty(), r.want != img::Status::kOk);
  }
}

TEST(JpegScans, ScansAskingMoreThanAConformingFileAreRefused) {
  // A conforming file sends each of a block's 64 coefficients once and
  // refines it at most 13 times: 896 coefficient passes a component.
  const Bytes grey = Encode(48, 40, 1, &kTwoScans);
  const std::vector<jpeg_scan_info> colourScript = {Scan({0, 1, 2}, 0, 0, 0, 0), Scan({0}, 1, 63, 0, 0),
                                                    Scan({1}, 1, 63, 0, 0), Scan({2}, 1, 63, 0, 0)};
  const Bytes colour = Encode(48, 40, 3, &colourScript);
  struct Row {
    const char* name;
    const Bytes* file;
    std::vector<std::pair<size_t, int>> copies;
    img::Status want;
  } rows[] = {
      // 64 + 13 * 63 + 13 = 896
      {"grey, 896 passes", &grey, {{1, 13}, {0, 13}}, img::Status::kOk},
      {"grey, 897 passes", &grey, {{1, 13}, {0, 14}}, img::Status::kCorrupt},
      // The DC scan counts for each component; the last one's AC goes past.
      {"colour, every component at 896", &colour, {{1, 13}, {2, 13}, {3, 13}, {0, 13}}, img::Status::kOk},
      {"colour, one component at 959", &colour, {{1, 13}, {2, 13}, {3, 14}, {0, 13}}, img::Status::kCorrupt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const Bytes file = imgtest::RepeatScans(*r.file, r.copies);
    for (int reduction : {1, 8}) {
      img::Decoded out;
      EXPECT_EQ(Decode(file, out, reduction), r.want) << "at 1/" << reduction;
    }
  }
}

TEST(JpegScans, ConformingFilesOfManyScansShowAsLibjpegDecodesThem) {
  // One scan a coefficient, each in two steps of precision: 384 scans.
  std::vector<jpeg_scan_info> each;
  for (int c = 0; c < 3; ++c) {
    each.push_back(Scan({c}, 0, 0, 0, 1));
    for (int k = 1; k < 64; ++k) each.push_back(Scan({c}, k, k, 0, 1));
    each.push_back(Scan({c}, 0, 0, 1, 0));
    for (int k = 1; k < 64; ++k) each.push_back(Scan({c}, k, k, 1, 0));
  }
  // Every coefficient to its last bit, the most passes libjpeg writes: 704
  // a component.
  std::vector<jpeg_scan_info> finest;
  for (int c = 0; c < 3; ++c) {
    finest.push_back(Scan({c}, 0, 0, 0, 10));
    finest.push_back(Scan({c}, 1, 63, 0, 10));
    for (int bit = 10; bit > 0; --bit) {
      finest.push_back(Scan({c}, 0, 0, bit, bit - 1));
      finest.push_back(Scan({c}, 1, 63, bit, bit - 1));
    }
  }
  struct Row {
    const char* name;
    Bytes file;
    size_t scans;
  } rows[] = {
      {"an editor's progressive file", Encode(200, 150, 3, nullptr), 10},
      {"one scan a coefficient", Encode(200, 150, 3, &each), 384},
      {"every bit its own pass", Encode(200, 150, 3, &finest), 66},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_EQ(imgtest::ScanCount(r.file), r.scans);
    img::Decoded out;
    ASSERT_EQ(Decode(r.file, out), img::Status::kOk);
    const Bytes want = Reference(r.file);
    ASSERT_EQ(out.pixels.bytes(), want.size());
    EXPECT_TRUE(std::equal(want.begin(), want.end(), out.pixels.data()));
    img::Decoded thumb;
    EXPECT_EQ(Decode(r.file, thumb, 8), img::Status::kOk);
  }
}

TEST(JpegScans, ThousandsOfRepeatedScansAreRefusedEarly) {
  // An editor's file of a flat picture whose last scan (a refinement of
  // every AC term, a few bytes of runs) comes 20,000 times: refused well
  // before the end, its work counted by the decoder's polls.
  const Bytes file = Encode(512, 512, 3, nullptr, true);
  const Bytes hostile = imgtest::RepeatScans(file, {{imgtest::ScanCount(file) - 1, 20000}});
  int polls = 0, pollsWhole = 0;
  img::DecodeOptions o;
  o.abort = [&] { return ++polls, false; };
  img::Decoded out;
  EXPECT_EQ(img::DecodeMemory(hostile.data(), hostile.size(), o, out), img::Status::kCorrupt);
  o.abort = [&] { return ++pollsWhole, false; };
  ASSERT_EQ(img::DecodeMemory(file.data(), file.size(), o, out), img::Status::kOk);
  // The refinement is 63 of 896 passes: at most 14 copies are read.
  EXPECT_LT(polls, 4 * pollsWhole);
  EXPECT_GT(polls, 0);
}

}  // namespace
