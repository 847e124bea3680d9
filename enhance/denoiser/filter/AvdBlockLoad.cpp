// Loading one block: its pyramid, the noise maps of the filtered levels, the
// curvature map of the coarsest luma level and the scene-change test; and
// storing it back once filtered.

#include <emmintrin.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "filter/AvdFilter.h"
#include "filter/AvdLevelFilter.h"
#include "filter/AvdLevelView.h"
#include "filter/AvdProfileAccess.h"
#include "image/AvdImgArith.h"
#include "image/AvdSupport.h"
#include "WorkerPool.h"

namespace {

// Frees the cells of all four levels of each channel's map array, including levels that never got
// cells, then the array itself, and clears the slot so that a partly built context can be freed.
void FreeMaps(MHandle memory, AvdBlockContext* ctx) {
  for (AvdNoiseMap*& maps : ctx->maps) {
    if (!maps) continue;
    for (int l = 0; l < 4; ++l) avdJMemFree_Aligned(memory, maps[l].cells);
    MMemFree(memory, maps);
    maps = nullptr;
  }
}

// The handle is read before the destructor runs because it lives inside ctx. The context was built
// with placement new in MMemAlloc memory, so it is destroyed explicitly and then freed with the
// same handle.
void FreeContext(AvdBlockContext* ctx) {
  MHandle memory = ctx->memory;
  FreeMaps(memory, ctx);
  avdIPB_Release(memory, &ctx->pyramid);
  ctx->~AvdBlockContext();
  MMemFree(memory, ctx);
}

// Grid shifts from a level of channel p to the coarsest luma level.
void Shifts(uint32_t format, int32_t p, int32_t lumaDepth, int32_t l, int32_t* xs, int32_t* ys) {
  // The base is the number of halvings from luma level l to the coarsest luma level, e.g.
  // lumaDepth 3, l 0 gives 2. Chroma at 4:2:0 starts half size in both directions, so it needs one
  // halving fewer in each; 4:2:2 needs one fewer only across. The results are held at 0 or above.
  int32_t base = lumaDepth - 1 - l;
  *xs = *ys = base;
  if (p > 0) {
    const uint32_t sub = AvdFmtSubsampling(format);
    if (sub == AVD_SUB_420) *xs = *ys = base - 1;
    if (sub == AVD_SUB_422) *xs = base - 1;
  }
  *xs = std::max(*xs, 0);
  *ys = std::max(*ys, 0);
}

// Every map, of any channel or level, shares one grid: the block at the coarsest luma level,
// rounded up, plus a 4-cell margin on each side. For example, blockWidth 100 with Dl 3 gives unit
// 4, (103 >> 2) + 8 = 33 cells, pitch 48. Only levels below 4 whose code byte is set get cells. On
// failure it returns at once, and the caller frees whatever is already allocated.
int32_t CreateMaps(AvdBlockContext* ctx, uint32_t format, int32_t blockWidth, int32_t blockHeight) {
  const int32_t Dl = ctx->lumaDepth, Dc = ctx->chromaDepth;
  const int32_t channels = std::min(ctx->pyramid.count, 3);
  const int32_t unit = 1 << (Dl - 1);
  const int32_t width = ((blockWidth + unit - 1) >> (Dl - 1)) + 8;
  const int32_t height = ((blockHeight + unit - 1) >> (Dl - 1)) + 8;
  const int32_t pitch = (width + 15) & ~15;
  for (int32_t p = 0; p < channels; ++p) {
    const int32_t depth = p == 0 ? Dl : Dc;
    if (depth <= 0) continue;
    auto* maps = static_cast<AvdNoiseMap*>(MMemAlloc(ctx->memory, 4 * sizeof(AvdNoiseMap)));
    if (!maps) return ENH_ERR_MEMORY;
    // All four maps are constructed before anything can fail, so levels that are skipped or not
    // yet reached hold default values when FreeMaps walks them.
    for (int l = 0; l < 4; ++l) new (&maps[l]) AvdNoiseMap();
    // The array is stored before its cells are allocated so that a later ENH_ERR_MEMORY still
    // frees it.
    ctx->maps[p] = maps;
    const uint32_t codes = p == 0 ? ctx->param->lumaCodes : ctx->param->chromaCodes;
    for (int32_t l = 0; l < depth && l < 4; ++l) {
      if (!AvdCodeByte(codes, l)) continue;
      AvdNoiseMap& m = maps[l];
      m.width = width;
      m.height = height;
      m.pitch = pitch;
      m.left = m.top = 4;
      Shifts(format, p, Dl, l, &m.xShift, &m.yShift);
      m.cells = static_cast<uint8_t*>(avdJMemAlloc_Aligned(ctx->memory, static_cast<size_t>(pitch) * height, 16));
      if (!m.cells) return ENH_ERR_MEMORY;
    }
  }
  return 0;
}

// Noise values at the luminance of every sample of the coarsest luma level:
// the map's margins first, then its rows (FillMapRows).
void PrepareMap(AvdNoiseMap* m, const AvdChannelBlock* coarsest, int32_t q) {
  // The right and bottom margins are what is left of the map after the valid area of the coarsest
  // level and the 4-cell left/top margin. For example, width 33 with a valid width of 25 leaves 4.
  const AvdBlock& b = coarsest->be.block;
  m->q = q;
  m->right = m->width - (b.width - coarsest->be.left - coarsest->be.right) - 4;
  m->bottom = m->height - (b.height - coarsest->be.top - coarsest->be.bottom) - 4;
}

// Map row j and column i stand for coarsest-level sample (left - 4 + i, top - 4 + j), held to the
// block. Each cell is bands[sample]. Rows [j0, j1) are zeroed first, so cells past the valid area
// plus margins, or every cell when the input is unusable, stay 0.
void FillMapRows(const AvdNoiseMap& m, const AvdChannelBlock* coarsest, const uint8_t* bands, int32_t j0,
                 int32_t j1) {
  // Strips from the caller's row loop may run past this map's height.
  j1 = std::min(j1, m.height);
  if (j1 <= j0) return;
  std::memset(m.cells + static_cast<ptrdiff_t>(j0) * m.pitch, 0, static_cast<size_t>(m.pitch) * (j1 - j0));
  const AvdBlock& b = coarsest->be.block;
  // Only 8-bit samples can index the 256-entry bands table; other kinds leave the rows zeroed.
  if (!bands || (b.kind & 0xff0) != static_cast<uint32_t>(ELEM_U8) || !b.data || b.width <= 0 || b.height <= 0) return;
  const int32_t vw = b.width - coarsest->be.left - coarsest->be.right;
  const int32_t vh = b.height - coarsest->be.top - coarsest->be.bottom;
  const int32_t cw = std::min(vw + 8, m.width), ch = std::min(vh + 8, m.height);
  // Columns left0 + i, held to the block: the edge columns repeat, the
  // ones between [inLo, inHi) are read as they are.
  const int32_t left0 = coarsest->be.left - 4, lastX = b.width - 1;
  // For example, be.left 2 gives left0 -2 and inLo 2, so cells 0 and 1 repeat column 0. inHi stops
  // where left0 + i would pass the last column.
  const int32_t inLo = std::clamp(-left0, 0, cw), inHi = std::clamp(lastX - left0 + 1, inLo, cw);
  for (int32_t j = j0; j < std::min(j1, ch); ++j) {
    // Rows above or below the block repeat its first or last row.
    const int32_t sy = std::clamp(coarsest->be.top - 4 + j, 0, b.height - 1);
    const uint8_t* row = b.data + static_cast<ptrdiff_t>(sy) * b.pitch;
    uint8_t* cell = m.cells + static_cast<ptrdiff_t>(j) * m.pitch;
    const uint8_t first = bands[row[0]], last = bands[row[lastX]];
    int32_t i = 0;
    for (; i < inLo; ++i) cell[i] = first;
    for (; i < inHi; ++i) cell[i] = bands[row[left0 + i]];
    for (; i < cw; ++i) cell[i] = last;
  }
}

// min(255, |V| + |H|) of the second differences across and along each
// sample: the edge buffer that takes it (null: there is none that fits),
// then its rows (CurvatureRows).
AvdBlockEdge* PrepareCurvature(AvdFltParam* param, int32_t worker, const AvdChannelBlock* coarsest) {
  // Each worker slot owns one edge buffer, picked by worker % workers and reused for every block
  // that worker loads. A null return means there is no buffer, its data is missing, or it is too
  // small for the coarsest level.
  if (!param->edgeBuffers || param->workers < 1) return nullptr;
  AvdBlockEdge* be = &param->edgeBuffers[worker % param->workers];
  const AvdBlock& src = coarsest->be.block;
  if (!be->block.data || !src.data || src.width > param->edgeWidth || src.height > param->edgeHeight) return nullptr;
  const int32_t edges[4] = {coarsest->be.left, coarsest->be.top, coarsest->be.right, coarsest->be.bottom};
  // The buffer gets the same valid size and edges as the coarsest level, so both share one
  // geometry.
  avdBE_Init(be, ELEM_U8, src.width - edges[0] - edges[2], src.height - edges[1] - edges[3], edges);
  // The dimension check after init lets CurvatureRows index source and buffer with the same x and
  // y.
  if (be->block.width != src.width || be->block.height != src.height) return nullptr;
  return be;
}

// Only rows 1 to height-2 and columns 1 to width-2 are written; the outermost ring of the buffer
// keeps its earlier contents. v is the second difference down the [1 2 1]-smoothed rows, and h the
// same across columns. A lone 255 in zeros gives v = h = -1020, so the sum 2040 is stored as 255.
void CurvatureRows(AvdBlockEdge* be, const AvdChannelBlock* coarsest, int32_t y0, int32_t y1) {
  const AvdBlock& src = coarsest->be.block;
  const int32_t sp = src.pitch, dp = be->block.pitch;
  for (int32_t y = std::max(y0, 1); y < y1 && y + 1 < src.height; ++y) {
    const uint8_t* a = src.data + static_cast<ptrdiff_t>(y) * sp;
    uint8_t* out = be->block.data + static_cast<ptrdiff_t>(y) * dp;
    int32_t x = 1;
    // Eight samples a step in 16-bit lanes: |V| + |H| is at most 4080.
    const __m128i zero = _mm_setzero_si128();
    auto at = [&](const uint8_t* p) { return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero); };
    // Each step reads columns x-1 through x+8, so it needs x + 9 <= width; the scalar loop
    // finishes up to column width-2.
    for (; x + 9 <= src.width; x += 8) {
      const uint8_t* u = a + x - sp;
      const uint8_t* c = a + x;
      const uint8_t* d = a + x + sp;
      const __m128i ul = at(u - 1), um = at(u), ur = at(u + 1);
      const __m128i cl = at(c - 1), cm = at(c), cr = at(c + 1);
      const __m128i dl = at(d - 1), dm = at(d), dr = at(d + 1);
      // [1 2 1] along the rows above, at and below; and down the columns left, at and right.
      const __m128i up = _mm_add_epi16(_mm_add_epi16(ul, ur), _mm_add_epi16(um, um));
      const __m128i mid = _mm_add_epi16(_mm_add_epi16(cl, cr), _mm_add_epi16(cm, cm));
      const __m128i down = _mm_add_epi16(_mm_add_epi16(dl, dr), _mm_add_epi16(dm, dm));
      const __m128i left = _mm_add_epi16(_mm_add_epi16(ul, dl), _mm_add_epi16(cl, cl));
      const __m128i centre = _mm_add_epi16(_mm_add_epi16(um, dm), _mm_add_epi16(cm, cm));
      const __m128i right = _mm_add_epi16(_mm_add_epi16(ur, dr), _mm_add_epi16(cr, cr));
      const __m128i v = _mm_sub_epi16(_mm_add_epi16(up, down), _mm_add_epi16(mid, mid));
      const __m128i h = _mm_sub_epi16(_mm_add_epi16(left, right), _mm_add_epi16(centre, centre));
      const __m128i av = _mm_max_epi16(v, _mm_sub_epi16(zero, v)), ah = _mm_max_epi16(h, _mm_sub_epi16(zero, h));
      // The sum is not negative: packus holds it to 255.
      const __m128i sum = _mm_add_epi16(av, ah);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(sum, sum));
    }
    for (; x + 1 < src.width; ++x) {
      const uint8_t* u = a + x - sp;
      const uint8_t* c = a + x;
      const uint8_t* d = a + x + sp;
      const int32_t v = u[-1] + 2 * u[0] + u[1] + d[-1] + 2 * d[0] + d[1] - 2 * (c[-1] + 2 * c[0] + c[1]);
      const int32_t h = u[-1] + 2 * c[-1] + d[-1] + u[1] + 2 * c[1] + d[1] - 2 * (u[0] + 2 * c[0] + d[0]);
      out[x] = static_cast<uint8_t>(std::min(255, std::abs(v) + std::abs(h)));
    }
  }
}

// Activity of the finest luma details against the stored one.
void SceneChange(AvdBlockContext* ctx) {
  // Only worker 0 runs the test, and only while reestCounter is below -1; while it is -1 or above,
  // the test is skipped.
  AvdPreFrameState* pre = ctx->param->preFrame;
  if (!pre || ctx->worker != 0 || pre->reestCounter >= -1) return;
  const AvdPyramid& pb = ctx->pyramid.pyramids[0];
  // The activity is measured on luma detail level 0, which exists only when the luma pyramid has
  // at least two levels.
  if (pb.levelCount < 2 || !pb.details) return;
  const AvdLevelView view = AvdLevelView::Of(&pb.details[0]);
  if (!view.origin || view.width <= 0 || view.height <= 0) return;
  // Each thread sums the rows the detail's own step left in its cache.
  const enh::RowPlace place(view.posY, 1, pb.details[0].picHeight);
  const int32_t a = avdImgABS(view.origin, view.pitch, ELEM_I8, view.width, view.height);
  // A negative result from avdImgABS is not passed on.
  if (a >= 0) avdSceneActivity(pre, a);
}

}  // namespace

// The first nonzero activity is only stored. A new value within a factor of 1.25 of the stored one
// keeps the stored one. For example, with stored 1000, 850 gives a ratio of 1.18 and returns 0,
// while 700 gives 1.43, replaces it and, once frames have been counted, sets reestCounter to -1
// and returns 1. An activity of 0 against a nonzero stored value always counts as a change.
int32_t avdSceneActivity(AvdPreFrameState* pre, int32_t activity) {
  const int32_t stored = pre->activity;
  if (stored == 0) {
    pre->activity = activity;
    return 0;
  }
  if (activity != 0) {
    const double ratio = static_cast<double>(stored) / activity;
    if (ratio >= 0.8 && ratio <= 1.25) return 0;
  }
  pre->activity = activity;
  if (pre->frameCounter <= 0) return 0;
  pre->reestCounter = -1;
  return 1;
}

// It builds the block's pyramid, noise maps and curvature from the picture region. On any failure
// it frees the context, leaves *out null and returns the code. On success the caller owns the
// context until avdFilterAndSaveBlock.
int32_t avdLoadBlockFromImg(AvdBlockContext** out, MHandle memory, const AvdImageRecord* picture,
                            const AvdRect* block, int32_t worker, AvdNoiseProfile* profile, AvdFltParam* param) {
  *out = nullptr;
  void* raw = MMemAlloc(memory, sizeof(AvdBlockContext));
  if (!raw) return ENH_ERR_MEMORY;
  AvdBlockContext* ctx = new (raw) AvdBlockContext();
  ctx->memory = memory;
  ctx->param = param;
  ctx->worker = worker;
  ctx->lumaDepth = param->lumaDepth;
  ctx->chromaDepth = param->chromaDepth;
  const int32_t D = std::max(param->lumaDepth, param->chromaDepth);
  // With no luma levels, an empty context is returned, to be freed later by avdFilterAndSaveBlock.
  if (D <= 0 || param->lumaDepth <= 0) {
    *out = ctx;
    return 0;
  }
  const int32_t W = picture->width, H = picture->height;
  const int32_t x0 = block->left, y0 = block->top, x1 = block->right, y1 = block->bottom;
  // The picture border is 8 samples at the coarsest level, e.g. D 3 gives 32. Each side takes less
  // when the picture ends sooner: with W 1920 and x1 1900, the right border is 20.
  const int32_t b = 8 << (D - 1);
  const int32_t border[4] = {std::min(x0, b), std::min(y0, b), (W - x1 >= 0 && W - x1 < b) ? W - x1 : b,
                             (H - y1 >= 0 && H - y1 < b) ? H - y1 : b};
  const int32_t detailBorder[4] = {8, 8, 8, 8};
  const int32_t size[2] = {x1 - x0, y1 - y0};
  const uint32_t format = picture->format & ~0xF000u;
  int32_t rc = avdIPB_Create(memory, &ctx->pyramid, format, W, H, size, border, detailBorder, param->lumaDepth,
                             param->chromaDepth, 1);
  if (rc == 0) rc = CreateMaps(ctx, format, size[0], size[1]);
  // Later steps index luma levels and, beyond one level, luma details, so their absence fails the
  // load.
  if (rc == 0 && (ctx->pyramid.count < 1 || !ctx->pyramid.pyramids[0].levels ||
                  (param->lumaDepth > 1 && !ctx->pyramid.pyramids[0].details)))
    rc = ENH_ERR_MISSING;
  if (rc == 0) {
    avdIPB_SetPosEx(&ctx->pyramid, x0, y0, size[0], size[1], W, H);
    avdIPB_UpdateBlock(&ctx->pyramid, picture, 1);
    rc = avdIPB_Analysis(memory, &ctx->pyramid);
  }
  if (rc == 0) {
    SceneChange(ctx);
    if (param->preFrame && param->preFrame->reestCounter >= 0) rc = avdFltReestimate(ctx);
  }
  const int32_t Dl = param->lumaDepth;
  // The coarsest luma level is the source of every map and of the curvature; it is null after a
  // failure, when the loop below does not run.
  const AvdChannelBlock* coarsest = rc == 0 ? &ctx->pyramid.pyramids[0].levels[Dl - 1] : nullptr;
  struct MapFill {
    const AvdNoiseMap* map;
    const uint8_t* bands;
  };
  std::vector<MapFill> fills;
  AvdBlockEdge* curvature = nullptr;
  for (int32_t p = 0; rc == 0 && p < std::min(ctx->pyramid.count, 3); ++p) {
    AvdPyramid& pb = ctx->pyramid.pyramids[p];
    const int32_t* sharpen = p == 0 ? param->lumaSharpen : param->chromaSharpen;
    const uint32_t codes = p == 0 ? param->lumaCodes : param->chromaCodes;
    // Levels run from coarsest to finest. Every level but the coarsest has a detail, and levels
    // below 4 have it scaled in place by sharpen[l].
    for (int32_t l = pb.levelCount - 1; rc == 0 && l >= 0; --l) {
      if (l < pb.levelCount - 1 && l < 4) {
        AvdBlock& d = pb.details[l].be.block;
        rc = avdImgMulti(d.data, d.pitch, d.kind, d.data, d.pitch, d.kind, d.width, d.height, sharpen[l]);
        if (rc) break;
      }
      // A map is prepared only if CreateMaps gave it cells, which it did only for levels whose
      // code byte is set.
      if (l < 4 && AvdCodeByte(codes, l) && ctx->maps[p] && ctx->maps[p][l].cells) {
        int32_t q = 0;
        const uint8_t* bands = avdFltProfileBands(profile, p, l, &q);
        PrepareMap(&ctx->maps[p][l], coarsest, q);
        fills.push_back(MapFill{&ctx->maps[p][l], bands});
      }
      // The curvature is prepared once per block, when the luma loop reaches its coarsest level.
      if (p == 0 && l == Dl - 1) {
        curvature = PrepareCurvature(param, worker, coarsest);
        ctx->curvature = curvature != nullptr;
      }
    }
  }
  if (rc == 0) {
    // Every map and the curvature read the coarsest level alone: their rows
    // go out together in strips.
    int32_t rows = curvature ? coarsest->be.block.height : 0;
    for (const MapFill& f : fills) rows = std::max(rows, f.map->height);
    enh::ParallelRows(rows, 16, 1, [&](int32_t r0, int32_t r1) {
      for (const MapFill& f : fills) FillMapRows(*f.map, coarsest, f.bands, r0, r1);
      if (curvature) CurvatureRows(curvature, coarsest, r0, r1);
    });
  }
  if (rc) {
    FreeContext(ctx);
    return rc;
  }
  *out = ctx;
  return 0;
}

// It filters the pyramid, writes it back into the picture only on success, and frees the context
// in every case, so ctx must not be used after the call.
int32_t avdFilterAndSaveBlock(AvdBlockContext* ctx, const AvdImageRecord* picture) {
  if (!ctx) return ENH_ERR_ARGUMENT;
  int32_t rc = 0;
  if (ctx->pyramid.count > 0) {
    rc = avdFlt_OneBlock_Pyd(ctx);
    if (rc == 0) avdIPB_UpdateBlock(&ctx->pyramid, picture, 0);
  }
  FreeContext(ctx);
  return rc;
}
