#pragma once
// A JPEG at an eighth of its size straight from its DC terms.
#include <cstdio>

#include <jpeglib.h>

#include "Codecs.h"

namespace img::detail {

enum class EighthDecode { kDone, kNotTaken, kAborted };

// At an eighth, each 8 x 8 block becomes one pixel: its DC term, the
// block's mean. For a baseline file of one interleaved scan (grey, or
// Y'CbCr with chroma at full, half or quarter resolution) this reads the
// DC terms and skips the rest of each block, in a fraction of the
// library's 1/8 decode, whose cost is the same entropy decoding. `cinfo`
// has read the header and computed the 1/8 output size; `out` is that size.
// The pixels are the library's own, but for chroma halved both ways: one
// value per 2 x 2 pixels here, where the library also reads its first AC
// terms; a few levels apart on edges.
// kNotTaken: any other file, nothing read, left to the library.
EighthDecode DecodeJpegEighth(const jpeg_decompress_struct& cinfo, Bitmap& out, RowReporter& report);

}  // namespace img::detail
