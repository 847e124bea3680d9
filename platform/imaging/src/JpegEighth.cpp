// Entropy decoding of a baseline scan for its DC terms only. AC symbols are
// skipped, not decoded: a look-up on 12 bits gives how many bits a symbol
// and its magnitude bits take and how far it moves along the block, for
// two symbols at once where both fit, so one look-up covers most pairs.
#include "JpegEighth.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace img::detail {

namespace {

constexpr int kAcBits = 12;
constexpr int kDcBits = 9;
// A move past the block's last coefficient: the end-of-block symbol.
constexpr uint32_t kEndOfBlock = 64;

// Canonical codes, for those longer than a look-up.
struct Codes {
  int32_t maxcode[17];
  int32_t offset[17];
  uint8_t symbols[256];
};

// The table as the file gives it: code counts per length, then symbols.
using Key = std::array<uint8_t, 17 + 256>;

Key KeyOf(const JHUFF_TBL& t) {
  Key k{};
  std::memcpy(k.data(), t.bits, 17);
  std::memcpy(k.data() + 17, t.huffval, 256);
  return k;
}

// Fills `codes` and calls `each(code, length, symbol)` for every code of at
// most `bits` bits. false for a table the library also refuses: more than
// 256 codes, a length overfull or using the all-ones code, a DC magnitude
// over 15.
template <typename Each>
bool Canonical(const JHUFF_TBL& t, bool dc, int bits, Codes& codes, Each each) {
  int total = 0;
  for (int l = 1; l <= 16; ++l) total += t.bits[l];
  if (total > 256) return false;
  int code = 0, k = 0;
  for (int l = 1; l <= 16; ++l) {
    codes.offset[l] = k - code;
    for (int i = 0; i < t.bits[l]; ++i, ++k, ++code) {
      if (code >= (1 << l)) return false;
      const uint8_t symbol = t.huffval[k];
      if (dc && symbol > 15) return false;
      codes.symbols[k] = symbol;
      if (l <= bits) each(code, l, symbol);
    }
    if (code >= (1 << l)) return false;
    codes.maxcode[l] = t.bits[l] ? code - 1 : -1;
    code <<= 1;
  }
  return true;
}

// Every look-up index that begins with `code` of `length` bits.
template <typename Entry>
void Spread(Entry* fast, int bits, int code, int length, Entry entry) {
  const int spread = bits - length;
  std::fill_n(fast + (code << spread), 1 << spread, entry);
}

struct DcTable {
  Key key;
  // length | magnitude bits << 8; 0 where the code is longer.
  uint16_t fast[1 << kDcBits];
  Codes codes;

  bool Build(const JHUFF_TBL& t) {
    std::memset(fast, 0, sizeof fast);
    return Canonical(t, true, kDcBits, codes,
                     [&](int code, int l, uint8_t s) { Spread(fast, kDcBits, code, l, uint16_t(l | s << 8)); });
  }
};

// An AC look-up entry. A whole entry: bits 0-4 the bits the first symbol
// and its magnitude take, 5-11 its move along the block, 12-16 and 17-24
// the same for it and the next symbol together (the first alone again when
// the next does not fit), bit 31 set. Otherwise, for a code whose magnitude
// bits run past the look-up: bits 0-4 the code's length, 5-11 its move,
// 12-15 the magnitude bits; 0 for a code longer than the look-up.
constexpr uint32_t kWhole = 1u << 31;

uint32_t Move(uint8_t symbol) {
  const uint32_t run = symbol >> 4, size = symbol & 15;
  return size ? run + 1 : run == 15 ? 16 : kEndOfBlock;
}

struct AcTable {
  Key key;
  uint32_t fast[1 << kAcBits];
  Codes codes;

  bool Build(const JHUFF_TBL& t) {
    std::memset(fast, 0, sizeof fast);
    if (!Canonical(t, false, kAcBits, codes, [&](int code, int l, uint8_t s) {
          const uint32_t size = s & 15, move = Move(s);
          const uint32_t entry = l + size <= uint32_t(kAcBits) ? (l + size) | move << 5 | kWhole
                                                               : uint32_t(l) | move << 5 | size << 12;
          Spread(fast, kAcBits, code, l, entry);
        }))
      return false;
    // Pair each whole entry with the symbol after it where that fits too.
    constexpr uint32_t mask = (1u << kAcBits) - 1;
    for (uint32_t i = 0; i <= mask; ++i) {
      const uint32_t first = fast[i];
      if (!(first & kWhole)) continue;
      uint32_t len = first & 31, move = (first >> 5) & 127;
      if (move < kEndOfBlock) {
        const uint32_t next = fast[(i << len) & mask];
        if ((next & kWhole) && (next & 31) <= kAcBits - len) {
          len += next & 31;
          move += (next >> 5) & 127;
        }
      }
      fast[i] = (first & 0xFFF) | len << 12 | move << 17 | kWhole;
    }
    return true;
  }
};

// The tables of the last files this thread read: a camera writes the same
// ones into every photo, so they are built once, not for every thumbnail.
template <typename Table>
struct Kept {
  static constexpr size_t kSlots = 3;
  std::unique_ptr<Table> slot[kSlots];
  size_t next = 0;

  // The table for `t`, kept or built; never one of `inUse` (`used` of them)
  // that this decode already holds. Null for a table the library refuses.
  const Table* For(const JHUFF_TBL& t, const Table* const* inUse, size_t used) {
    const Key key = KeyOf(t);
    for (auto& s : slot)
      if (s && s->key == key) return s.get();
    for (size_t tries = 0; tries < kSlots; ++tries) {
      std::unique_ptr<Table>& s = slot[next];
      next = (next + 1) % kSlots;
      if (s && std::find(inUse, inUse + used, s.get()) != inUse + used) continue;
      if (!s) s = std::make_unique<Table>();
      s->key = key;
      if (s->Build(t)) return s.get();
      s.reset();
      return nullptr;
    }
    return nullptr;
  }
};

thread_local Kept<DcTable> keptDc;
thread_local Kept<AcTable> keptAc;

// The scan's bits, most significant first, 0xFF 0x00 read as 0xFF. At a
// marker (or the end) it gives zero bits, as the library does for a file
// cut short.
class BitReader {
 public:
  BitReader(const uint8_t* p, size_t size) : p_(p), end_(p + size) {}

  // At least 57 bits in hand afterwards.
  void Fill() {
    if (n_ > 56) return;
    if (!atMarker_ && end_ - p_ >= 8) {
      uint64_t word;
      std::memcpy(&word, p_, 8);
      const uint64_t inverted = ~word;
      // No 0xFF among the eight bytes: take as many whole as fit.
      if (!((inverted - 0x0101010101010101ull) & ~inverted & 0x8080808080808080ull)) {
        const int take = (64 - n_) >> 3;
        bits_ |= (__builtin_bswap64(word) >> n_) & (~0ull << (64 - n_ - take * 8));
        p_ += take;
        n_ += take * 8;
        return;
      }
    }
    while (n_ <= 56) {
      uint64_t byte = 0;
      if (!atMarker_ && p_ < end_) {
        byte = *p_;
        if (byte != 0xFF) {
          ++p_;
        } else if (end_ - p_ >= 2 && p_[1] == 0) {
          p_ += 2;
        } else {
          atMarker_ = true;
          byte = 0;
        }
      }
      bits_ |= byte << (56 - n_);
      n_ += 8;
    }
  }
  int Count() const { return n_; }
  uint32_t Peek(int k) const { return uint32_t(bits_ >> (64 - k)); }
  void Drop(int k) {
    bits_ <<= k;
    n_ -= k;
  }
  int Take(int k) {
    if (!k) return 0;
    const int v = int(Peek(k));
    Drop(k);
    return v;
  }

  // A restart: the bits left of the interval are dropped and reading goes
  // on past the next marker when it is a restart marker. Bytes a damaged
  // interval leaves before it are skipped; at any other marker the scan
  // gives zeros from here on.
  void Restart() {
    bits_ = 0;
    n_ = 0;
    while (end_ - p_ >= 2 && !(p_[0] == 0xFF && p_[1] != 0 && p_[1] != 0xFF)) ++p_;
    atMarker_ = !(end_ - p_ >= 2 && p_[1] >= 0xD0 && p_[1] <= 0xD7);
    if (!atMarker_) p_ += 2;
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
  uint64_t bits_ = 0;
  int n_ = 0;
  bool atMarker_ = false;
};

// A symbol whose code is longer than the look-up; 0 for bits no code
// begins with (the library reads those as 0 too).
int LongSymbol(BitReader& in, const Codes& codes, int from) {
  for (int l = from; l <= 16; ++l) {
    const int code = int(in.Peek(l));
    if (code <= codes.maxcode[l]) {
      in.Drop(l);
      return codes.symbols[code + codes.offset[l]];
    }
  }
  in.Drop(16);
  return 0;
}

int Extend(int v, int size) { return v < (1 << (size - 1)) ? v - (1 << size) + 1 : v; }

int DcDifference(BitReader& in, const DcTable& t) {
  in.Fill();
  const uint16_t e = t.fast[in.Peek(kDcBits)];
  int size;
  if (e) {
    in.Drop(e & 31);
    size = e >> 8;
  } else {
    size = LongSymbol(in, t.codes, kDcBits + 1) & 15;
  }
  return size ? Extend(in.Take(size), size) : 0;
}

void SkipAcTerms(BitReader& in, const AcTable& t) {
  for (uint32_t k = 1; k < 64;) {
    if (in.Count() < 32) in.Fill();
    const uint32_t e = t.fast[in.Peek(kAcBits)];
    if (e & kWhole) {
      // Both symbols only while the first leaves the block open.
      const uint32_t move = (e >> 5) & 127;
      const bool both = k + move < 64;
      in.Drop(int(both ? (e >> 12) & 31 : e & 31));
      k += both ? (e >> 17) & 255 : move;
    } else if (e) {
      in.Drop(int(e & 31));
      in.Drop(int(e >> 12) & 15);
      k += (e >> 5) & 127;
    } else {
      const uint8_t symbol = uint8_t(LongSymbol(in, t.codes, kAcBits + 1));
      in.Fill();
      in.Drop(symbol & 15);
      k += Move(symbol);
    }
  }
}

uint8_t Clamp(int v) { return uint8_t(std::clamp(v, 0, 255)); }

// A block's mean sample from its quantised DC term, rounded as the
// library's 1 x 1 inverse DCT does.
int Mean(int dc, int quant) { return Clamp(int((int64_t(dc) * quant + 4) >> 3) + 128); }

// JFIF Y'CbCr to B, G, R in 16-bit fixed point, rounded as the library's
// colour conversion.
void ToBgr(int y, int cb, int cr, uint8_t* px) {
  cb -= 128;
  cr -= 128;
  px[0] = Clamp(y + ((116130 * cb + 32768) >> 16));
  px[1] = Clamp(y + ((-22554 * cb - 46802 * cr + 32768) >> 16));
  px[2] = Clamp(y + ((91881 * cr + 32768) >> 16));
}

}  // namespace

EighthDecode DecodeJpegEighth(const jpeg_decompress_struct& c, Bitmap& out, RowReporter& report) {
  if (c.progressive_mode || c.arith_code || c.data_precision != 8) return EighthDecode::kNotTaken;
  const int comps = c.num_components;
  if (c.comps_in_scan != comps) return EighthDecode::kNotTaken;
  if (!(comps == 1 && c.jpeg_color_space == JCS_GRAYSCALE) && !(comps == 3 && c.jpeg_color_space == JCS_YCbCr))
    return EighthDecode::kNotTaken;
  // Luma at one or two samples a chroma sample each way, in frame order.
  const int lumaH = comps == 3 ? c.comp_info[0].h_samp_factor : 1;
  const int lumaV = comps == 3 ? c.comp_info[0].v_samp_factor : 1;
  for (int i = 0; i < comps; ++i) {
    if (c.cur_comp_info[i] != &c.comp_info[i]) return EighthDecode::kNotTaken;
    if (i > 0 && (c.comp_info[i].h_samp_factor != 1 || c.comp_info[i].v_samp_factor != 1))
      return EighthDecode::kNotTaken;
  }
  if (lumaH > 2 || lumaV > 2) return EighthDecode::kNotTaken;

  const DcTable* dc[3] = {};
  const AcTable* ac[3] = {};
  int quant[3] = {};
  for (int i = 0; i < comps; ++i) {
    const jpeg_component_info& comp = c.comp_info[i];
    if (comp.dc_tbl_no < 0 || comp.dc_tbl_no >= NUM_HUFF_TBLS || comp.ac_tbl_no < 0 ||
        comp.ac_tbl_no >= NUM_HUFF_TBLS || comp.quant_tbl_no < 0 || comp.quant_tbl_no >= NUM_QUANT_TBLS)
      return EighthDecode::kNotTaken;
    // Missing tables (the library's defaults for motion JPEG) are its work.
    const JHUFF_TBL* dcCodes = c.dc_huff_tbl_ptrs[comp.dc_tbl_no];
    const JHUFF_TBL* acCodes = c.ac_huff_tbl_ptrs[comp.ac_tbl_no];
    const JQUANT_TBL* q = c.quant_tbl_ptrs[comp.quant_tbl_no];
    if (!dcCodes || !acCodes || !q) return EighthDecode::kNotTaken;
    if (!(dc[i] = keptDc.For(*dcCodes, dc, size_t(i))) || !(ac[i] = keptAc.For(*acCodes, ac, size_t(i))))
      return EighthDecode::kNotTaken;
    quant[i] = q->quantval[0];
  }

  const int width = int(c.output_width), height = int(c.output_height);
  if (out.width() != width || out.height() != height) return EighthDecode::kNotTaken;
  const int mcuCols = int((c.image_width + 8u * lumaH - 1) / (8u * lumaH));
  const int mcuRows = int((c.image_height + 8u * lumaV - 1) / (8u * lumaV));
  const int lumaCols = mcuCols * lumaH;
  std::vector<int16_t> luma(size_t(lumaCols) * lumaV);
  std::vector<int16_t> cb(static_cast<size_t>(mcuCols)), cr(static_cast<size_t>(mcuCols));
  int16_t* chroma[3] = {nullptr, cb.data(), cr.data()};

  BitReader in(c.src->next_input_byte, c.src->bytes_in_buffer);
  const unsigned interval = c.restart_interval;
  unsigned toRestart = interval;
  int16_t last[3] = {};
  uint8_t* pixels = out.mutable_data();
  for (int my = 0; my < mcuRows; ++my) {
    for (int mx = 0; mx < mcuCols; ++mx) {
      if (interval) {
        if (toRestart == 0) {
          in.Restart();
          last[0] = last[1] = last[2] = 0;
          toRestart = interval;
        }
        --toRestart;
      }
      for (int by = 0; by < lumaV; ++by) {
        for (int bx = 0; bx < lumaH; ++bx) {
          // Kept to 16 bits as the library's coefficients are.
          last[0] = int16_t(last[0] + DcDifference(in, *dc[0]));
          SkipAcTerms(in, *ac[0]);
          luma[size_t(by) * lumaCols + size_t(mx) * lumaH + bx] = last[0];
        }
      }
      for (int i = 1; i < comps; ++i) {
        last[i] = int16_t(last[i] + DcDifference(in, *dc[i]));
        SkipAcTerms(in, *ac[i]);
        chroma[i][mx] = last[i];
      }
    }
    for (int by = 0; by < lumaV; ++by) {
      const int y = my * lumaV + by;
      if (y >= height) break;
      uint8_t* row = pixels + size_t(y) * out.stride();
      const int16_t* lumaRow = luma.data() + size_t(by) * lumaCols;
      for (int x = 0; x < width; ++x) {
        const int l = Mean(lumaRow[x], quant[0]);
        if (comps == 1) {
          row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = uint8_t(l);
        } else {
          const int m = x / lumaH;
          ToBgr(l, Mean(cb[size_t(m)], quant[1]), Mean(cr[size_t(m)], quant[2]), row + 3 * x);
        }
      }
    }
    if (!report.Row(std::min(height, (my + 1) * lumaV))) return EighthDecode::kAborted;
  }
  return EighthDecode::kDone;
}

}  // namespace img::detail
