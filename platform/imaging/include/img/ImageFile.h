#pragma once
// Picture files: JPEG (libjpeg-turbo), PNG (libpng) and BMP (our own code);
// GIF is written only (giflib), with one palette of at most 256 colours.
// Decoding can stop early (abort callback), report progress, and read JPEG
// at 1/2, 1/4 or 1/8 of its size through DCT scaling. Saving writes a
// temporary file in the target folder and renames it over the target, so a
// file is either whole or absent.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "img/Bitmap.h"
#include "img/Status.h"

namespace img {

enum class FileFormat : int32_t { kUnknown = 0, kJpeg, kPng, kBmp, kGif };

// The format by the first bytes of a file or buffer (not by its name).
IMG_API FileFormat SniffFormat(const uint8_t* data, size_t size);
IMG_API FileFormat FormatOfFile(const std::string& path);
// The format a file name asks for by its extension (".jpg", ".jpeg", ".png",
// ".bmp", ".gif", any case).
IMG_API FileFormat FormatForExtension(const std::string& path);

struct ImageInfo {
  FileFormat format = FileFormat::kUnknown;
  int32_t width = 0, height = 0;  // full size upright, before any reduction
  int32_t bits_per_pixel = 0;     // as stored: 1, 4, 8, 24, 32 (BMP), 8/24/32 (PNG), 8/24 (JPEG)
  double x_dpi = 0, y_dpi = 0;    // 0 when the file gives none
  std::vector<uint8_t> exif;      // a JPEG's EXIF block ("Exif\0\0" ...), else empty
  int32_t orientation = 1;        // the block's orientation (1..8); pixels are handed out upright
};

// The decode budget by default: a picture of up to 120 megapixels, and at
// most 512 MB held at once by one decode.
inline constexpr uint64_t kDecodeMaxPixels = 120'000'000;
inline constexpr uint64_t kDecodeMaxBytes = uint64_t(512) << 20;

struct DecodeOptions {
  // 1, 2, 4 or 8: the picture is decoded at ceil(size / reduction) (JPEG by
  // DCT scaling, BMP and PNG by averaging boxes as rows arrive); interlaced
  // PNG files ignore it and decode at full size.
  int32_t reduction = 1;
  // The budget, checked from the headers before the decoder allocates: a
  // decoded picture over `max_pixels`, or a decode that would hold more than
  // `max_bytes` at once (picture, alpha and the decoder's own buffers), is
  // refused with kTooLarge.
  uint64_t max_pixels = kDecodeMaxPixels;
  uint64_t max_bytes = kDecodeMaxBytes;
  // Polled every few rows; answering true stops the decode with kAborted.
  std::function<bool()> abort;
  // Called with 0..100 as rows arrive.
  std::function<void(int32_t percent)> progress;
};

struct Decoded {
  Bitmap pixels;
  Plane alpha;  // empty unless the file has transparency
  ImageInfo info;
};

// Size and format from the headers only (no pixel decoding).
IMG_API Status ReadImageInfo(const std::string& path, ImageInfo& info);
IMG_API Status ReadImageInfoMemory(const uint8_t* data, size_t size, ImageInfo& info);

IMG_API Status DecodeFile(const std::string& path, const DecodeOptions& options, Decoded& out);
// The same with the file read once for its headers and its pixels: `choose`
// is shown the headers' info (as ReadImageInfo gives it) and may change the
// options, a reduction for the size wanted say, before the pixels are
// decoded. The file may hold at most `options.max_bytes`.
using OptionChooser = std::function<void(const ImageInfo& info, DecodeOptions& options)>;
IMG_API Status DecodeFile(const std::string& path, const DecodeOptions& options, const OptionChooser& choose,
                          Decoded& out);
IMG_API Status DecodeMemory(const uint8_t* data, size_t size, const DecodeOptions& options,
                            Decoded& out);

// The largest reduction (1, 2, 4, 8) that still gives at least `need_w` x
// `need_h` pixels from a picture of `full_w` x `full_h`.
IMG_API int32_t ReductionFor(const ImageInfo& info, int32_t need_w, int32_t need_h);

// kTooLarge when decoding a picture of `info` with `options` would be over
// the budget, judged from its size alone (a decoder can still refuse a file
// whose own buffers would not fit); kOk else.
IMG_API Status CheckDecodeBudget(const ImageInfo& info, const DecodeOptions& options);

// EXIF fields written into a JPEG. Each optional field replaces (or adds)
// its tag; the rest of a base block is kept.
struct ExifFields {
  std::optional<std::string> date_time;    // "YYYY:MM:DD hh:mm:ss": DateTime and DateTimeOriginal
  std::optional<std::string> description;  // ImageDescription
  std::optional<std::string> exif_version; // ExifVersion, 4 characters ("0220")
  std::optional<int32_t> pixel_x, pixel_y; // PixelXDimension / PixelYDimension
};

// The local time as EXIF writes it.
IMG_API std::string ExifDateTimeNow();

struct JpegOptions {
  int32_t quality = 90;  // 1..100 (IJG scale)
  double dpi = 72;       // JFIF density
  std::vector<uint8_t> exif_base;  // an EXIF block to keep (may be empty)
  std::optional<ExifFields> exif;  // fields to set; no EXIF at all when both are empty
  // A kept block is made to describe the saved pixels: orientation 1 and a
  // new embedded thumbnail (or none).
};

struct BmpOptions {
  int32_t bits_per_pixel = 24;  // 24 or 32; 8 (grey palette); 1 (black and white)
  double dpi = 72;
};

struct PngOptions {
  double dpi = 72;  // pHYs
  int32_t compression = 6;
};

// Encoders into memory. The alpha plane may be empty (PNG only uses it).
IMG_API Status EncodeJpeg(const Bitmap& pixels, const JpegOptions& options,
                          std::vector<uint8_t>& out);
IMG_API Status EncodeBmp(const Bitmap& pixels, const BmpOptions& options,
                         std::vector<uint8_t>& out);
IMG_API Status EncodePng(const Bitmap& pixels, const Plane& alpha, const PngOptions& options,
                         std::vector<uint8_t>& out);

// 8 bits per pixel: the picture's own colours when it has at most 256,
// else a median-cut palette of 256 (no dithering). GIF keeps no resolution.
IMG_API Status EncodeGif(const Bitmap& pixels, std::vector<uint8_t>& out);

// What a save does with a file that has its name by the time it is whole.
enum class SaveTarget : int32_t {
  kReplace = 0,  // a file the user chose to write over: replaced, keeping its permission bits
  kNewFile,      // a new file: never replaces one, even one made meanwhile by another
                 // program; the save then answers kNameTaken and leaves nothing
};

// Whole-or-absent saves.
IMG_API Status SaveJpeg(const Bitmap& pixels, const std::string& path, const JpegOptions& options,
                        SaveTarget target = SaveTarget::kReplace);
IMG_API Status SaveBmp(const Bitmap& pixels, const std::string& path, const BmpOptions& options,
                       SaveTarget target = SaveTarget::kReplace);
IMG_API Status SavePng(const Bitmap& pixels, const Plane& alpha, const std::string& path,
                       const PngOptions& options, SaveTarget target = SaveTarget::kReplace);
IMG_API Status SaveGif(const Bitmap& pixels, const std::string& path, SaveTarget target = SaveTarget::kReplace);

// Writes `bytes` to `path` through a temporary file in the same folder:
// write, fsync, rename. An existing target keeps its permission bits; a new
// file gets the mode the user's new files get. On any failure the temporary
// file is removed and the target is untouched.
IMG_API Status WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes,
                                   SaveTarget target = SaveTarget::kReplace);

// Removes the temporary files that atomic writes of pictures, and documents
// printed to a file, left in `folder` when their program died (killed, or
// the machine stopped) before the rename: exactly the names they take
// (CreateSaveTemporary's, of a picture's or a PDF's name), empty or begun as
// a picture or a PDF. Files of writers still at work, in this process or
// another, are left. Every save of a picture also sweeps the folder it saved
// in. The number removed.
IMG_API int32_t SweepTemporaries(const std::string& folder);
// The hidden temporary file such a save writes beside `target` (".<name>.
// XXXXXX.dunsellow-save", a name too long for the folder cut at its start,
// its extension kept), created and held locked as CreateLockedTemporary
// does. The descriptor with `*temporary` set, or -1.
IMG_API int CreateSaveTemporary(const std::string& target, std::string* temporary);

// The parts of that, for other hidden temporary files a save writes before
// it takes its target's name. A new file from `pattern` (six X's followed
// by `suffixLength` characters, as mkstemps takes it), created 0600 and
// held locked for as long as the descriptor is open: a sweep never takes a
// file whose writer lives. Where the file system allows, the file is made
// without a name and named once locked. The descriptor, or -1.
IMG_API int CreateLockedTemporary(std::string& pattern, int suffixLength);
// Gives such a file its target's name: its mode (the replaced file's, or
// `newFileMode` less the umask), fsync, rename over `target` while `fd` still
// holds the lock, fsync of the folder; then closes `fd`. On failure the file
// is removed instead. Whether the target now holds it.
IMG_API bool CommitLockedTemporary(int fd, const std::string& temporary, const std::string& target,
                                   unsigned newFileMode);
// The same for a new file, which never replaces another: it takes `target`
// or, when another file has that name, the next free NumberedName of it, up
// to `names` names in all. `target` becomes the name taken. kOk, kNameTaken
// (every name was taken; the file is removed) or kWriteFailed (removed too).
IMG_API Status CommitNewLockedTemporary(int fd, const std::string& temporary, std::string& target,
                                        unsigned newFileMode, int names);
// Removes such a file, while still holding it, and closes `fd`.
IMG_API void DiscardLockedTemporary(int fd, const std::string& temporary);
// Renames `from` to `to` only while no file has that name: never over
// another file, whatever the file system offers. 0, EEXIST when another file
// has the name, or another errno.
IMG_API int RenameNoReplace(const std::string& from, const std::string& to);
// `path` for n < 2, else "<stem> (n)<ext>": the names a new file takes in
// turn when its own is taken.
IMG_API std::string NumberedName(const std::string& path, int n);
// Renames `from` to `target` or, when another file has that name, to the
// next free NumberedName of it, up to `names` names in all: never over
// another file. `target` becomes the name taken. 0, EEXIST when every name
// was taken, or another errno.
IMG_API int RenameToFreeName(const std::string& from, std::string& target, int names);
// Removes from `folder` the regular files that `isTemporary` takes for one
// of ours by name, that are empty or whose first bytes `begins` takes for
// ours, and that no writer holds locked: those with no other link, and those
// whose one other link is a file named in the same folder (a rename without
// replacing, done as link and unlink, that was killed between the two). The
// number removed.
IMG_API int32_t SweepUnlockedTemporaries(const std::string& folder, bool (*isTemporary)(const char* name),
                                         bool (*begins)(const uint8_t* head, size_t size));

// Test hook: makes the next atomic writes fail after `bytes` bytes (as a full
// disk would); a negative value switches it off.
IMG_API void SimulateDiskFullAfter(int64_t bytes);
// Test hooks of every commit: `fsync` stands in for the system's fsync of
// the file and of its folder (and must sync as that one does); `named` runs
// as the file takes its name, with the name. Null: the system's fsync, and
// nothing.
IMG_API void SetCommitHooks(int (*fsync)(int fd), void (*named)(const std::string& path));
// Test hook: runs in every sweep with the path of each temporary file it
// has opened, before it judges and locks it; null switches it off.
IMG_API void SetSweepOpenedHook(void (*hook)(const std::string& path));
// Test hook: runs with the folder each time CreateLockedTemporary has made
// a file there, before it locks it; null switches it off.
IMG_API void SetTemporaryMadeHook(void (*hook)(const std::string& folder));
// Test hooks of RenameNoReplace: with `refuse` the system's rename without
// replacing answers EINVAL, as some file systems do, and the link-and-unlink
// way is taken; `before` runs with the name about to be taken, just before
// it is (null: nothing).
IMG_API void SetRenameHooks(bool refuse, void (*before)(const std::string& to));

}  // namespace img
