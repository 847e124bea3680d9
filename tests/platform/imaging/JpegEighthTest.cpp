// JPEG at an eighth of its size: every pixel is its block's mean, as the
// DC terms libjpeg itself reads from the file give it, for every sampling,
// with restart markers, custom code tables and sizes off the block grid;
// where libjpeg's own 1/8 decode also uses the DC terms alone (all but
// chroma halved both ways), the pictures are the same bytes.
#include <gtest/gtest.h>

#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "img/ImageFile.h"

namespace {

struct Form {
  const char* name;
  int width, height;
  int components;  // 1 grey, 3 Y'CbCr
  int lumaH, lumaV;
  int restartRows;  // MCU rows between restart markers, 0 for none
  bool optimize;    // the file's own code tables (codes up to 16 bits)
  bool progressive;
  int quality;
};

// Text, edges and noise: long codes and large magnitudes beside flat paper.
std::vector<uint8_t> Scene(int w, int h, int components) {
  std::vector<uint8_t> px(size_t(w) * h * components);
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> noise(-40, 40);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < components; ++c) {
        int v = ((x / 5 + y / 7) % 3 == 0) ? 30 : 220;
        v = (v + x * (c + 1) * 255 / std::max(1, w) + y * 255 / std::max(1, h)) / 2 + noise(rng);
        px[(size_t(y) * w + x) * components + c] = uint8_t(std::clamp(v, 0, 255));
      }
  return px;
}

std::vector<uint8_t> Encode(const Form& f) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = JDIMENSION(f.width);
  c.image_height = JDIMENSION(f.height);
  c.input_components = f.components;
  c.in_color_space = f.components == 3 ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, f.quality, TRUE);
  if (f.components == 3) {
    c.comp_info[0].h_samp_factor = f.lumaH;
    c.comp_info[0].v_samp_factor = f.lumaV;
  }
  c.restart_in_rows = f.restartRows;
  c.optimize_coding = f.optimize ? TRUE : FALSE;
  if (f.progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  const std::vector<uint8_t> px = Scene(f.width, f.height, f.components);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(px.data()) + size_t(c.next_scanline) * f.width * f.components;
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<uint8_t> file(mem, mem + size);
  std::free(mem);
  return file;
}

uint8_t Clamp(int v) { return uint8_t(std::clamp(v, 0, 255)); }

// libjpeg reading `file`, its header read.
struct Reader {
  jpeg_decompress_struct c{};
  jpeg_error_mgr err{};
  explicit Reader(const std::vector<uint8_t>& file) {
    c.err = jpeg_std_error(&err);
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, file.data(), file.size());
    jpeg_read_header(&c, TRUE);
  }
  ~Reader() { jpeg_destroy_decompress(&c); }
};

// The 1/8 picture from the DC terms libjpeg reads: each block's mean,
// chroma taken from the block that covers the pixel, JFIF conversion.
img::Bitmap FromDcTerms(const std::vector<uint8_t>& file) {
  Reader reader(file);
  jpeg_decompress_struct& c = reader.c;
  jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&c);
  const int w = int((c.image_width + 7) / 8), h = int((c.image_height + 7) / 8);
  img::Bitmap out = img::Bitmap::Create(w, h);
  auto mean = [&](int comp, int bx, int by) {
    jpeg_component_info& info = c.comp_info[comp];
    JBLOCKARRAY rows = c.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&c), coefficients[comp],
                                                 JDIMENSION(by), 1, FALSE);
    return Clamp(((rows[0][bx][0] * info.quant_table->quantval[0] + 4) >> 3) + 128);
  };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* px = out.mutable_data() + size_t(y) * out.stride() + size_t(x) * 3;
      const int l = mean(0, x, y);
      if (c.num_components == 1) {
        px[0] = px[1] = px[2] = uint8_t(l);
        continue;
      }
      const int sh = c.comp_info[0].h_samp_factor, sv = c.comp_info[0].v_samp_factor;
      const double cb = mean(1, x / sh, y / sv) - 128.0, cr = mean(2, x / sh, y / sv) - 128.0;
      // Within a level of the library's conversion; the bytes are compared
      // with the library itself where it reads DC terms alone.
      px[0] = Clamp(int(l + 1.772 * cb + 0.5 + 256) - 256);
      px[1] = Clamp(int(l - 0.34414 * cb - 0.71414 * cr + 0.5 + 256) - 256);
      px[2] = Clamp(int(l + 1.402 * cr + 0.5 + 256) - 256);
    }
  }
  jpeg_finish_decompress(&c);
  return out;
}

// libjpeg's own decode at 1/8, B, G, R.
img::Bitmap LibraryEighth(const std::vector<uint8_t>& file) {
  Reader reader(file);
  jpeg_decompress_struct& c = reader.c;
  c.scale_num = 1;
  c.scale_denom = 8;
  c.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&c);
  img::Bitmap out = img::Bitmap::Create(int(c.output_width), int(c.output_height));
  while (c.output_scanline < c.output_height) {
    JSAMPROW row = out.mutable_data() + size_t(c.output_scanline) * out.stride();
    jpeg_read_scanlines(&c, &row, 1);
  }
  jpeg_finish_decompress(&c);
  return out;
}

int LargestDifference(const img::Bitmap& a, const img::Bitmap& b) {
  int most = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width() * 3; ++x)
      most = std::max(most, std::abs(a.data()[size_t(y) * a.stride() + x] - b.data()[size_t(y) * b.stride() + x]));
  return most;
}

img::Status Eighth(const std::vector<uint8_t>& file, img::Decoded& out) {
  img::DecodeOptions options;
  options.reduction = 8;
  return img::DecodeMemory(file.data(), file.size(), options, out);
}

TEST(JpegEighth, EveryPixelIsItsBlocksMean) {
  const Form forms[] = {
      {"4:2:0", 640, 480, 3, 2, 2, 0, false, false, 85},
      {"4:2:0 off the grid, own tables", 203, 117, 3, 2, 2, 0, true, false, 97},
      {"4:2:2, restart every row", 150, 90, 3, 2, 1, 1, false, false, 90},
      {"4:4:0, restarts, own tables", 99, 161, 3, 1, 2, 2, true, false, 92},
      {"4:4:4, own tables, finest", 131, 77, 3, 1, 1, 0, true, false, 100},
      {"grey, restarts", 85, 45, 1, 1, 1, 1, false, false, 75},
      {"one block", 5, 3, 3, 2, 2, 0, false, false, 80},
  };
  for (const Form& f : forms) {
    SCOPED_TRACE(f.name);
    const std::vector<uint8_t> file = Encode(f);
    img::Decoded got;
    ASSERT_EQ(Eighth(file, got), img::Status::kOk);
    ASSERT_EQ(got.pixels.width(), (f.width + 7) / 8);
    ASSERT_EQ(got.pixels.height(), (f.height + 7) / 8);
    EXPECT_LE(LargestDifference(got.pixels, FromDcTerms(file)), 1);
    if (f.components == 1 || f.lumaH * f.lumaV < 4) {
      EXPECT_EQ(LargestDifference(got.pixels, LibraryEighth(file)), 0);
    }
  }
}

// A progressive file has no single scan of every term: libjpeg decodes it.
TEST(JpegEighth, ProgressiveFilesAreTheLibrarys) {
  const std::vector<uint8_t> file = Encode({"progressive", 120, 80, 3, 2, 2, 0, false, true, 85});
  img::Decoded got;
  ASSERT_EQ(Eighth(file, got), img::Status::kOk);
  EXPECT_EQ(LargestDifference(got.pixels, LibraryEighth(file)), 0);
}

// A file cut short keeps what it holds; the rest is grey, as libjpeg reads it.
TEST(JpegEighth, AFileCutShortKeepsItsFirstRows) {
  const std::vector<uint8_t> file = Encode({"cut", 320, 320, 3, 2, 2, 0, false, false, 85});
  const std::vector<uint8_t> cut(file.begin(), file.begin() + long(file.size() / 2));
  img::Decoded whole, part;
  ASSERT_EQ(Eighth(file, whole), img::Status::kOk);
  ASSERT_EQ(Eighth(cut, part), img::Status::kOk);
  ASSERT_EQ(part.pixels.width(), whole.pixels.width());
  ASSERT_EQ(part.pixels.height(), whole.pixels.height());
  const size_t firstRows = size_t(whole.pixels.stride()) * 8;
  EXPECT_TRUE(std::equal(part.pixels.data(), part.pixels.data() + firstRows, whole.pixels.data()));
  const uint8_t* last = part.pixels.data() + size_t(part.pixels.height() - 1) * part.pixels.stride();
  EXPECT_NE(std::vector<uint8_t>(last, last + part.pixels.stride()),
            std::vector<uint8_t>(whole.pixels.data() + (last - part.pixels.data()),
                                 whole.pixels.data() + (last - part.pixels.data()) + whole.pixels.stride()));
}

TEST(JpegEighth, AnAbortStopsTheDecode) {
  const std::vector<uint8_t> file = Encode({"abort", 1024, 1024, 3, 2, 2, 0, false, false, 85});
  img::DecodeOptions options;
  options.reduction = 8;
  int polls = 0;
  options.abort = [&polls] { return ++polls > 1; };
  img::Decoded out;
  EXPECT_EQ(img::DecodeMemory(file.data(), file.size(), options, out), img::Status::kAborted);
  EXPECT_EQ(polls, 2);
}

// What follows a scan is never read at any size: a file whose scan is cut
// by an unknown marker, or which has one, or a second frame, before its end
// marker, opens at every reduction (the eighth reader never looked there,
// and a picture list showed such a photo while it could not print it).
TEST(JpegEighth, WhatFollowsTheScanIsReadAtNoSize) {
  const Form form{"tail", 200, 120, 3, 2, 2, 0, false, false, 85};
  const std::vector<uint8_t> file = Encode(form);
  ASSERT_GE(file.size(), 4u);
  ASSERT_EQ(file[file.size() - 2], 0xFF);
  ASSERT_EQ(file[file.size() - 1], 0xD9);
  const auto beforeEnd = [&](std::vector<uint8_t> extra) {
    std::vector<uint8_t> out = file;
    out.insert(out.end() - 2, extra.begin(), extra.end());
    return out;
  };
  // The frame header: FF C0, its length, then the rest.
  size_t sof = 2;
  while (sof + 3 < file.size() && !(file[sof] == 0xFF && file[sof + 1] == 0xC0)) sof += 2 + (file[sof + 2] << 8 | file[sof + 3]);
  ASSERT_LT(sof + 3, file.size());
  const std::vector<uint8_t> frame(file.begin() + long(sof), file.begin() + long(sof + 2 + (file[sof + 2] << 8 | file[sof + 3])));
  // Halfway through the scan, not inside a stuffed FF 00.
  size_t half = file.size() / 2 + file.size() / 4;
  while (file[half - 1] == 0xFF || file[half] == 0x00) ++half;
  std::vector<uint8_t> cut = file;
  cut.insert(cut.begin() + long(half), {0xFF, 0xA9});

  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"unknown marker before the end", beforeEnd({0xFF, 0xA9, 0x12, 0x34})},
      {"second frame before the end", beforeEnd(frame)},
      {"scan cut by an unknown marker", cut},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int32_t r : {1, 2, 4, 8}) {
      SCOPED_TRACE(r);
      img::DecodeOptions options;
      options.reduction = r;
      img::Decoded got;
      const img::Status status = img::DecodeMemory(c.bytes.data(), c.bytes.size(), options, got);
      EXPECT_EQ(status, img::Status::kOk);
      if (status != img::Status::kOk) continue;
      EXPECT_EQ(got.pixels.width(), (form.width + r - 1) / r);
      EXPECT_EQ(got.pixels.height(), (form.height + r - 1) / r);
    }
  }
}

}  // namespace
