#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "MMem.h"
#include "WorkerPool.h"
#include "pyramid/AvdChannelBlock.h"
#include "pyramid/AvdPyramid.h"

TEST(ChannelBlock, CreatesWithEdgesAndKeepsSamplesOnReinit) {
  AvdChannelBlock cb;
  const int32_t edges[4] = {2, 3, 4, 5};
  ASSERT_EQ(avdCB_Create(nullptr, &cb, 0x10, 20, 10, edges, 100, 50), 0);
  EXPECT_EQ(cb.be.block.width, 26);
  EXPECT_EQ(cb.be.block.height, 18);
  EXPECT_EQ(cb.be.block.pitch, 32);
  uint8_t* data = cb.be.block.data;
  // Re-initialising smaller keeps samples and pitch; growing past them is refused.
  ASSERT_EQ(avdCB_Init_Ex(nullptr, &cb, 0x110, 10, 10, nullptr, 100, 50), 0);
  EXPECT_EQ(cb.be.block.data, data);
  EXPECT_EQ(cb.be.block.pitch, 32);
  EXPECT_EQ(cb.be.block.kind, 0x110u);
  EXPECT_EQ(avdCB_Init_Ex(nullptr, &cb, 0x10, 40, 10, nullptr, 100, 50), -2);
  AvdBlock valid = avdBE_ValidBlock(&cb.be);
  EXPECT_EQ(valid.width, 10);
  avdCB_Release(nullptr, &cb);
  EXPECT_EQ(cb.be.block.data, nullptr);
}

TEST(ChannelBlock, MirrorFillReflectsWithoutRepeatingTheEdge) {
  // Valid area columns 2..5 of row 2; mirror about the first and last column.
  const int32_t w = 8, h = 5;
  std::vector<uint8_t> b(w * h, 0);
  for (int y = 2; y < 4; ++y)
    for (int x = 2; x < 6; ++x) b[y * w + x] = static_cast<uint8_t>(10 * y + x);
  avdMirrorFill(b.data(), w, w, h, 2, 2, 6, 4);
  const uint8_t row2[8] = {24, 23, 22, 23, 24, 25, 24, 23};
  for (int x = 0; x < w; ++x) EXPECT_EQ(b[2 * w + x], row2[x]) << x;
  for (int x = 0; x < w; ++x) {
    EXPECT_EQ(b[1 * w + x], b[3 * w + x]) << x;  // row 1 mirrors row 3
    EXPECT_EQ(b[4 * w + x], b[2 * w + x]) << x;  // row 4 mirrors row 2
  }
}

// A new block's samples are zero whatever the heap held before (its blocks
// are cleared in strips over the pool's threads, not by the heap).
TEST(ChannelBlock, NewBlocksAreClearOnEitherHeap) {
  std::vector<uint8_t> buffer(1 << 20, 0xAB);
  MHandle heap = MMemMgrCreate(buffer.data(), buffer.size());
  ASSERT_NE(heap, nullptr);
  enh::WorkerPool pool(3);
  const enh::ParallelScope scope(&pool);
  enh::WorkerPool::SpreadEveryStep(true);
  for (MHandle memory : {MHandle{nullptr}, heap}) {
    for (int round = 0; round < 4; ++round) {
      AvdBlock block{};
      // Small blocks come from the process heap's reused chunks, large ones
      // from fresh pages.
      ASSERT_EQ(avdBlock_Create(memory, &block, 0x10, round < 2 ? 100 : 300, round < 2 ? 200 : 700), 0);
      const size_t bytes = static_cast<size_t>(block.pitch) * block.height;
      for (size_t i = 0; i < bytes; ++i)
        ASSERT_EQ(block.data[i], 0) << (memory ? "static heap" : "process heap") << ", round " << round << ", byte " << i;
      // Dirty for the next round, which most likely gets the same memory.
      std::memset(block.data, 0xCD, bytes);
      avdBlock_Release(memory, &block);
    }
  }
  enh::WorkerPool::SpreadEveryStep(false);
  MMemMgrDestroy(heap);
}

// Mirrored borders as the plain two passes make them (each valid row's
// columns, then the rows above and below from the finished rows), whether
// the block's rows go in strips or one after the other, with borders wider
// and narrower than the valid area.
TEST(ChannelBlock, MirrorFillInStripsMatchesThePlainPasses) {
  struct Case { int32_t w, h, l, t, r, b; };
  for (const Case c : {Case{40, 300, 5, 3, 33, 290}, Case{40, 300, 12, 70, 20, 300}, Case{48, 400, 16, 64, 40, 336},
                       Case{30, 200, 0, 150, 30, 170}}) {
    std::vector<uint8_t> source(static_cast<size_t>(c.w) * c.h);
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 7 + i / 40);
    std::vector<uint8_t> plain = source, alone = source, spread = source;
    const int32_t vw = c.r - c.l, vh = c.b - c.t;
    auto at = [&](int32_t y) { return plain.data() + static_cast<size_t>(y) * c.w; };
    for (int32_t y = c.t; y < c.b; ++y) {
      for (int32_t j = 0; j < c.l && j < vw; ++j) at(y)[c.l - 1 - j] = at(y)[std::min(c.l + 1 + j, c.r - 1)];
      for (int32_t j = 0; c.r + j < c.w && j < vw; ++j) at(y)[c.r + j] = at(y)[std::max(c.r - 2 - j, c.l)];
    }
    const int32_t cl = std::max(0, c.l - vw), cr = std::min(c.w, c.r + vw);
    for (int32_t j = 0; j < c.t && j < vh; ++j)
      std::copy(at(std::min(c.t + 1 + j, c.b - 1)) + cl, at(std::min(c.t + 1 + j, c.b - 1)) + cr, at(c.t - 1 - j) + cl);
    for (int32_t j = 0; c.b + j < c.h && j < vh; ++j)
      std::copy(at(std::max(c.b - 2 - j, c.t)) + cl, at(std::max(c.b - 2 - j, c.t)) + cr, at(c.b + j) + cl);
    avdMirrorFill(alone.data(), c.w, c.w, c.h, c.l, c.t, c.r, c.b);
    EXPECT_EQ(alone, plain) << "valid rows " << c.t << " to " << c.b << ", one thread";
    enh::WorkerPool pool(4);
    const enh::ParallelScope scope(&pool);
    enh::WorkerPool::SpreadEveryStep(true);
    avdMirrorFill(spread.data(), c.w, c.w, c.h, c.l, c.t, c.r, c.b);
    enh::WorkerPool::SpreadEveryStep(false);
    EXPECT_EQ(spread, plain) << "valid rows " << c.t << " to " << c.b << ", in strips";
  }
}

TEST(ChannelBlock, StridedCopyOfSixteenBitSamplesAndRefusals) {
  std::vector<uint16_t> pic = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  std::vector<uint16_t> block(4, 0);
  ASSERT_EQ(avdAccessChannel(reinterpret_cast<uint8_t*>(pic.data()), 6, reinterpret_cast<uint8_t*>(block.data()),
                             2, 2, 2, 3, 1, 0x20, 1),
            0);
  EXPECT_EQ(block, (std::vector<uint16_t>{2, 5, 8, 11}));
  EXPECT_EQ(avdAccessChannel(reinterpret_cast<uint8_t*>(pic.data()), 6, reinterpret_cast<uint8_t*>(block.data()),
                             2, 2, 2, 3, 1, 0x40, 1),
            -701);
  // A picture pitch that makes rows overlap is refused.
  EXPECT_EQ(avdAccessChannel(reinterpret_cast<uint8_t*>(pic.data()), 2, reinterpret_cast<uint8_t*>(block.data()),
                             2, 2, 2, 3, 1, 0x20, 1),
            -2);
}
