#pragma once
// The chain's first pass over a 32-bit frame: its YUY2 copy and the bad-frame
// judge's verdict, each source row read once and each luma row judged while
// it is in the cache (the judge's luma never makes a plane of its own).

#include <cstdint>

#include "FrameJudge.h"

// AFJ_FRAME_GOOD or AFJ_FRAME_BAD for the rows `band` judges, with the YUY2
// copy (yuy2Pitch bytes a row) made in the same pass; yuy2 null: the verdict
// only. With stopWhenBad the pass ends at the first bad row found, the copy
// then left unfinished (a rejected frame does not use it).
int32_t RGB32ToYUY2Judged(uint8_t* yuy2, int32_t yuy2Pitch, const uint8_t* src, int32_t srcPitch, int32_t width,
                          int32_t height, const AfjBand& band, bool stopWhenBad);
