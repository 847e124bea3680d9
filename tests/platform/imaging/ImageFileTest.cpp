// Picture files: what we write is read back by independent readers
// (ImageMagick, exiftool), what ImageMagick writes we read exactly, damaged
// files fail cleanly, and saves are whole or absent.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "TestEnvironment.h"
#include "TestPictures.h"
#include "img/ImageFile.h"

namespace {

using imgtest::HaveTool;

using imgtest::SamePixels;
namespace fs = std::filesystem;

std::vector<uint8_t> Bytes(const fs::path& p) {
  std::string s = testenv::ReadFile(p);
  return std::vector<uint8_t>(s.begin(), s.end());
}

img::Bitmap Decode(const fs::path& p, img::Status* status = nullptr) {
  img::Decoded d;
  img::Status s = img::DecodeFile(p.string(), {}, d);
  if (status) *status = s;
  return d.pixels;
}

TEST(ImageFile, RoundTripsThroughEveryWriter) {
  fs::path dir = testenv::MakeTempDir("rt");
  // Scene is the shared test picture at 97 by 61; the odd width keeps rows off any four-byte
  // boundary.
  img::Bitmap pic = imgtest::Scene(97, 61);
  // A grey copy for the 8-bit BMP case: each pixel's three bytes all take the source's byte 1
  // (green in B, G, R order), so it can be stored exactly at 8 bits.
  img::Bitmap grey = img::Bitmap::Create(97, 61);
  for (size_t i = 0; i < grey.bytes(); i += 3) {
    uint8_t v = pic.data()[i + 1];
    grey.mutable_data()[i] = grey.mutable_data()[i + 1] = grey.mutable_data()[i + 2] = v;
  }
  // Each case gives the writer, the picture it saves, whether the decode must match pixel for
  // pixel, and the bits per pixel the header must report; captureless lambdas convert to the plain
  // function pointer in save.
  struct Case {
    const char* file;
    img::Status (*save)(const img::Bitmap&, const std::string&);
    const img::Bitmap* input;
    bool exact;
    int bpp;
  } cases[] = {
      {"a.bmp", [](const img::Bitmap& b, const std::string& p) { return img::SaveBmp(b, p, {}); }, &pic, true, 24},
      {"b.bmp", [](const img::Bitmap& b, const std::string& p) { return img::SaveBmp(b, p, {32, 72}); }, &pic, true, 32},
      {"c.bmp", [](const img::Bitmap& b, const std::string& p) { return img::SaveBmp(b, p, {8, 72}); }, &grey, true, 8},
      {"d.png", [](const img::Bitmap& b, const std::string& p) { return img::SavePng(b, {}, p, {}); }, &pic, true, 24},
      {"e.jpg", [](const img::Bitmap& b, const std::string& p) { return img::SaveJpeg(b, p, {}); }, &pic, false, 24},
  };
  // ASSERTs inside this loop end the whole test at the first failing case; SCOPED_TRACE names the
  // file in any failure.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    fs::path p = dir / c.file;
    ASSERT_EQ(c.save(*c.input, p.string()), img::Status::kOk);
    img::ImageInfo info;
    // ReadImageInfo reads only the header, so width, height and depth are checked apart from the
    // decode.
    ASSERT_EQ(img::ReadImageInfo(p.string(), info), img::Status::kOk);
    EXPECT_EQ(info.width, 97);
    EXPECT_EQ(info.height, 61);
    EXPECT_EQ(info.bits_per_pixel, c.bpp);
    img::Bitmap back = Decode(p);
    // BMP and PNG are lossless and must come back unchanged; JPEG is lossy, so it is checked only
    // against ImageMagick's decode when convert exists.
    if (c.exact) {
      EXPECT_TRUE(SamePixels(back, *c.input));
    } else if (HaveTool("convert")) {
      // Lossy: ImageMagick's decoding of our file agrees with ours.
      fs::path ref = dir / "ref.ppm";
      ASSERT_EQ(imgtest::Run({"convert", p.string(), ref.string()}), 0);
      // Above 45 dB our JPEG decode is near ImageMagick's; above 20 dB against the source only
      // rules out a wrong picture.
      EXPECT_GT(imgtest::Psnr(back, imgtest::ReadPpm(ref)), 45);
      EXPECT_GT(imgtest::Psnr(back, *c.input), 20);
    }
    if (HaveTool("identify")) {
      std::string out;
      // "%w %h" prints no trailing newline, so the captured text is compared as is.
      EXPECT_EQ(imgtest::Run({"identify", "-format", "%w %h", p.string()}, &out), 0);
      EXPECT_EQ(out, "97 61");
    }
  }
  // ImageMagick decodes our BMP and PNG to the very same pixels.
  if (HaveTool("compare")) {
    std::string out;
    // compare prints its count of differing pixels on stderr, so it runs under sh with 2>&1. Its
    // exit status is not checked, only the printed count, where "0" means the BMP and PNG decode
    // to identical pixels.
    imgtest::Run({"sh", "-c", "compare -metric AE '" + (dir / "a.bmp").string() + "' '" +
                         (dir / "d.png").string() + "' null: 2>&1"}, &out);
    EXPECT_EQ(out, "0");
  }
}

// GIF is read back by ImageMagick (identify and stream, not our reader): a
// picture of few colours keeps them exactly, a photo comes back within what
// one palette of 256 colours allows; the format is chosen by the extension.
TEST(ImageFile, GifReadBackByImageMagick) {
  if (!HaveTool("identify") || !HaveTool("stream")) GTEST_SKIP() << "imagemagick missing";
  fs::path dir = testenv::MakeTempDir("gif");
  // The match ignores the directory and the case of the extension.
  EXPECT_EQ(img::FormatForExtension("/x/Page.GIF"), img::FileFormat::kGif);
  img::Bitmap flat = img::Bitmap::Create(120, 80);
  for (int32_t y = 0; y < 80; ++y) {
    for (int32_t x = 0; x < 120; ++x) {
      uint8_t* p = flat.mutable_row(y) + 3 * x;
      // The left, middle and right thirds, with the right third split at half height, give exactly
      // four colours, which the exact case expects back as a count of 4.
      const uint32_t c = x < 40 ? 0x2040C0u : x < 80 ? 0xFFFFFFu : y < 40 ? 0x00A2FFu : 0x101010u;
      p[0] = uint8_t(c >> 16), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c);  // B, G, R
    }
  }
  const img::Bitmap photo = imgtest::Scene(301, 203);
  // stream writes raw 8-bit samples in B, G, R order with no header. They are copied only when the
  // byte count equals the bitmap's; otherwise the failure is recorded and a fresh, undrawn bitmap
  // is returned.
  auto readBack = [&](const fs::path& gif, int32_t w, int32_t h) {
    fs::path raw = dir / "back.rgb";
    EXPECT_EQ(imgtest::Run({"stream", "-map", "bgr", "-storage-type", "char", gif.string(), raw.string()}), 0);
    const std::string bytes = testenv::ReadFile(raw);
    img::Bitmap b = img::Bitmap::Create(w, h);
    if (bytes.size() == b.bytes()) std::copy(bytes.begin(), bytes.end(), b.mutable_data());
    else ADD_FAILURE() << "stream gave " << bytes.size() << " bytes";
    return b;
  };
  struct Case {
    const char* name;
    const img::Bitmap* pic;
    bool exact;
  } cases[] = {{"flat.gif", &flat, true}, {"photo.gif", &photo, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path p = dir / c.name;
    ASSERT_EQ(img::SaveGif(*c.pic, p.string()), img::Status::kOk);
    std::string out;
    // %m %w %h %z %k are ImageMagick's format, width, height, depth and count of unique colours;
    // the last field is split off and parsed on its own.
    EXPECT_EQ(imgtest::Run({"identify", "-format", "%m %w %h %z %k", p.string()}, &out), 0);
    const std::string size = std::to_string(c.pic->width()) + " " + std::to_string(c.pic->height());
    EXPECT_EQ(out.substr(0, out.rfind(' ')), "GIF " + size + " 8");
    const int colours = std::stoi(out.substr(out.rfind(' ') + 1));
    EXPECT_LE(colours, 256);
    const img::Bitmap back = readBack(p, c.pic->width(), c.pic->height());
    if (c.exact) {
      EXPECT_EQ(colours, 4);
      EXPECT_TRUE(SamePixels(back, *c.pic));
    } else {
      // More than 64 colours shows the photo's palette was not collapsed to a few entries.
      EXPECT_GT(colours, 64);
      EXPECT_GT(imgtest::Psnr(back, *c.pic), 28);  // what a 256-colour palette gives a photo
    }
  }
  std::vector<uint8_t> none;
  // A default-constructed, empty bitmap is refused before anything is encoded.
  EXPECT_EQ(img::EncodeGif(img::Bitmap(), none), img::Status::kBadArgument);
}

TEST(ImageFile, JpegQualityAndExifReadBackByIndependentTools) {
  if (!HaveTool("exiftool") || !HaveTool("identify")) GTEST_SKIP() << "exiftool/imagemagick missing";
  fs::path dir = testenv::MakeTempDir("exif");
  img::Bitmap pic = imgtest::Scene(320, 240);
  for (int q : {60, 75, 90}) {
    img::JpegOptions o;
    o.quality = q;
    // The single date string is expected back as both DateTimeOriginal and ModifyDate; the
    // dimensions become ExifImageWidth and ExifImageHeight.
    o.exif = img::ExifFields{"2009:07:04 13:05:09", std::string(), std::string("0220"), 320, 240};
    fs::path p = dir / ("q" + std::to_string(q) + ".jpg");
    ASSERT_EQ(img::SaveJpeg(pic, p.string(), o), img::Status::kOk);
    std::string out;
    // %Q is ImageMagick's estimate of the quality from the file's tables, which must equal the
    // quality asked for.
    EXPECT_EQ(imgtest::Run({"identify", "-format", "%m %w %h %Q", p.string()}, &out), 0);
    EXPECT_EQ(out, "JPEG 320 240 " + std::to_string(q));
    // -s3 prints bare values one per line; -d keeps dates in the EXIF colon form so the string
    // compares exactly.
    EXPECT_EQ(imgtest::Run({"exiftool", "-s3", "-d", "%Y:%m:%d %H:%M:%S", "-DateTimeOriginal", "-ModifyDate",
                   "-ExifVersion", "-ExifImageWidth", "-ExifImageHeight", p.string()}, &out), 0);
    EXPECT_EQ(out, "2009:07:04 13:05:09\n2009:07:04 13:05:09\n0220\n320\n240\n");
  }
  // Saving again keeps the old block and updates the dimensions.
  img::Decoded d;
  ASSERT_EQ(img::DecodeFile((dir / "q90.jpg").string(), {}, d), img::Status::kOk);
  ASSERT_FALSE(d.info.exif.empty());
  img::JpegOptions o;
  // The decoded EXIF block is the base; the new fields set only the dimensions, so the original
  // date must survive and the dimensions must change to 160 by 120.
  o.exif_base = d.info.exif;
  o.exif = img::ExifFields{};
  o.exif->pixel_x = 160;
  o.exif->pixel_y = 120;
  fs::path again = dir / "again.jpg";
  ASSERT_EQ(img::SaveJpeg(img::Bitmap::Filled(160, 120, 90), again.string(), o), img::Status::kOk);
  std::string out;
  EXPECT_EQ(imgtest::Run({"exiftool", "-s3", "-DateTimeOriginal", "-ExifImageWidth", "-ExifImageHeight", again.string()}, &out), 0);
  EXPECT_EQ(out, "2009:07:04 13:05:09\n160\n120\n");
}

TEST(ImageFile, ReadsTheBmpVariantsImageMagickWrites) {
  if (!HaveTool("convert")) GTEST_SKIP() << "imagemagick missing";
  fs::path dir = testenv::MakeTempDir("imbmp");
  imgtest::WritePpm(imgtest::Scene(45, 31), dir / "src.ppm");
  struct Variant {
    const char* file;
    std::vector<std::string> options;  // the last one names the output format
  };
  const Variant variants[] = {
      {"v24.bmp", {"BMP3:"}},
      {"v8.bmp", {"-type", "Palette", "BMP3:"}},  // RLE8
      {"v8raw.bmp", {"-type", "Palette", "-compress", "none", "BMP3:"}},
      {"v4.bmp", {"-colors", "16", "-type", "Palette", "BMP3:"}},  // RLE4
      {"v4raw.bmp", {"-colors", "16", "-type", "Palette", "-compress", "none", "BMP3:"}},
      {"v1.bmp", {"-monochrome", "BMP3:"}},
      {"v32.bmp", {"-alpha", "on", "BMP:"}},
      {"v16.bmp", {"-define", "bmp:subtype=RGB565", "BMP:"}},
  };
  for (const auto& v : variants) {
    fs::path bmp = dir / v.file;
    std::vector<std::string> argv{"convert", (dir / "src.ppm").string()};
    argv.insert(argv.end(), v.options.begin(), v.options.end() - 1);
    argv.push_back(v.options.back() + bmp.string());
    ASSERT_EQ(imgtest::Run(argv), 0) << v.file;
    fs::path ref = dir / (bmp.stem().string() + ".ppm");
    // ImageMagick's own decode of each BMP, with alpha off at 8 bits a sample, is the reference
    // our decode must equal exactly.
    ASSERT_EQ(imgtest::Run({"convert", bmp.string(), "-alpha", "off", "-depth", "8", ref.string()}), 0);
    img::Status s;
    img::Bitmap ours = Decode(bmp, &s);
    ASSERT_EQ(s, img::Status::kOk) << bmp;
    EXPECT_TRUE(SamePixels(ours, imgtest::ReadPpm(ref))) << bmp;
  }
}

TEST(ImageFile, JpegReducedDecodingAbortAndProgress) {
  fs::path dir = testenv::MakeTempDir("red");
  fs::path p = dir / "big.jpg";
  ASSERT_EQ(img::SaveJpeg(imgtest::Scene(1001, 603), p.string(), {}), img::Status::kOk);
  img::ImageInfo info;
  ASSERT_EQ(img::ReadImageInfo(p.string(), info), img::Status::kOk);
  EXPECT_EQ(info.format, img::FileFormat::kJpeg);
  for (int r : {1, 2, 4, 8}) {
    img::DecodeOptions o;
    o.reduction = r;
    img::Decoded d;
    ASSERT_EQ(img::DecodeFile(p.string(), o, d), img::Status::kOk);
    // Sizes round up: at 1/8, (1001 + 7) / 8 = 126 and (603 + 7) / 8 = 76; at 1/4, 251 by 151.
    EXPECT_EQ(d.pixels.width(), (1001 + r - 1) / r);
    EXPECT_EQ(d.pixels.height(), (603 + r - 1) / r);
    // info always reports the full stored size, whatever the reduction.
    EXPECT_EQ(d.info.width, 1001);
  }
  // Both expectations fit choosing the largest reduction whose result still covers the box. For
  // 160 by 160, 1/4 gives 251 by 151, short in height, so 2; for 120 by 70, 1/8 gives 126 by 76,
  // which covers it.
  EXPECT_EQ(img::ReductionFor(info, 160, 160), 2);
  EXPECT_EQ(img::ReductionFor(info, 120, 70), 8);

  int last = -1, rows = 0;
  img::DecodeOptions o;
  // Each progress report must be above the last, and the final one must be 100.
  o.progress = [&](int32_t pct) { EXPECT_GT(pct, last); last = pct; };
  img::Decoded d;
  ASSERT_EQ(img::DecodeFile(p.string(), o, d), img::Status::kOk);
  EXPECT_EQ(last, 100);
  o.progress = nullptr;
  o.abort = [&] { return ++rows > 3; };
  EXPECT_EQ(img::DecodeFile(p.string(), o, d), img::Status::kAborted);
  EXPECT_TRUE(d.pixels.empty());
}

TEST(ImageFile, DamagedAndHostileFilesFailCleanly) {
  fs::path dir = testenv::MakeTempDir("bad");
  std::vector<uint8_t> jpeg, png, bmp;
  img::Bitmap pic = imgtest::Scene(40, 30);
  ASSERT_EQ(img::EncodeJpeg(pic, {}, jpeg), img::Status::kOk);
  ASSERT_EQ(img::EncodePng(pic, {}, {}, png), img::Status::kOk);
  ASSERT_EQ(img::EncodeBmp(pic, {}, bmp), img::Status::kOk);
  // Both helpers take the vector by value, so each case damages its own copy of the encoded file.
  auto patched = [](std::vector<uint8_t> v, size_t at, std::vector<uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), v.begin() + long(at));
    return v;
  };
  auto cut = [](std::vector<uint8_t> v, size_t n) { v.resize(n); return v; };
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    img::Status want;
  } cases[] = {
      {"empty", {}, img::Status::kUnsupported},
      {"text", {'h', 'e', 'l', 'l', 'o'}, img::Status::kUnsupported},
      {"jpeg header only", cut(jpeg, 20), img::Status::kCorrupt},
      {"png header only", cut(png, 30), img::Status::kCorrupt},
      {"png pixels cut", cut(png, png.size() / 2), img::Status::kCorrupt},
      {"bmp pixels cut", cut(bmp, bmp.size() - 10), img::Status::kCorrupt},
      {"bmp huge width", patched(bmp, 18, {0xff, 0xff, 0xff, 0x7f}), img::Status::kTooLarge},
      {"bmp pixel offset past end", patched(bmp, 10, {0xff, 0xff, 0xff, 0x0f}), img::Status::kCorrupt},
      {"bmp rle", patched(bmp, 30, {1, 0, 0, 0}), img::Status::kUnsupported},
      {"bmp 7 bits", patched(bmp, 28, {7, 0}), img::Status::kUnsupported},
      {"bmp header size 0", patched(bmp, 14, {0, 0, 0, 0}), img::Status::kUnsupported},
  };
  for (const auto& c : cases) {
    img::Decoded d;
    EXPECT_EQ(img::DecodeMemory(c.data.data(), c.data.size(), {}, d), c.want) << c.what;
    // Every refused input must leave no pixels behind.
    EXPECT_TRUE(d.pixels.empty()) << c.what;
  }
  // A truncated JPEG body still decodes (the missing rows come out grey), as
  // viewers show a partly downloaded photo.
  img::Decoded d;
  // Two thirds of the JPEG is kept; the decode still succeeds.
  std::vector<uint8_t> half = cut(jpeg, jpeg.size() * 2 / 3);
  EXPECT_EQ(img::DecodeMemory(half.data(), half.size(), {}, d), img::Status::kOk);
  EXPECT_EQ(img::DecodeFile((dir / "missing.jpg").string(), {}, d), img::Status::kOpenFailed);
  img::ImageInfo info;
  // A directory cannot be opened as an image.
  EXPECT_EQ(img::ReadImageInfo(dir.string(), info), img::Status::kOpenFailed);
}

TEST(ImageFile, SavesAreWholeOrAbsent) {
  fs::path dir = testenv::MakeTempDir("atomic");
  fs::path target = dir / "photo.jpg";
  img::Bitmap first = imgtest::Scene(200, 150, 1), second = imgtest::Scene(200, 150, 2);
  ASSERT_EQ(img::SaveJpeg(first, target.string(), {}), img::Status::kOk);
  ::chmod(target.c_str(), 0640);
  std::vector<uint8_t> before = Bytes(target);
  // A full disk at any point of the write leaves the old file and no debris.
  for (int64_t at : {int64_t(0), int64_t(1), int64_t(before.size() / 2)}) {
    img::SimulateDiskFullAfter(at);
    EXPECT_EQ(img::SaveJpeg(second, target.string(), {}), img::Status::kWriteFailed);
    // The simulation is reset with -1 before the checks, so later saves write normally.
    img::SimulateDiskFullAfter(-1);
    EXPECT_EQ(Bytes(target), before);
    // Exactly one entry means the target is the only file left; no partial temporary remains.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 1);
  }
  ASSERT_EQ(img::SaveJpeg(second, target.string(), {}), img::Status::kOk);
  EXPECT_NE(Bytes(target), before);
  // Masking with perms::all compares only the permission bits.
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // No folder to write into.
  EXPECT_EQ(img::SaveBmp(second, (dir / "nope" / "x.bmp").string(), {}), img::Status::kWriteFailed);
  // Root ignores directory permissions, so the read-only case runs only for other users.
  if (::geteuid() != 0) {
    fs::path ro = testenv::MakeTempDir("ro");
    // Read and search are allowed but writing is not, so the save must fail and leave the
    // directory empty.
    fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(img::SavePng(second, {}, (ro / "x.png").string(), {}), img::Status::kWriteFailed);
    EXPECT_TRUE(fs::is_empty(ro));
  }
}

}  // namespace
