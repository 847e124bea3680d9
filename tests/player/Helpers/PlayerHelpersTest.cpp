/*
 * Checks time texts, which files count as supported by their extension, and how one preference is
 * stored. The preference test's first read expects the default, so it only passes while no earlier
 * step of the process has stored that key with another value.
 */
#include <gtest/gtest.h>

#include <utility>

#include "GlobalFun.h"

TEST(PlayerHelpers, TimeTexts) {
  // Texts are truncated to whole seconds, and the hours are not capped at two digits. For example,
  // 4294967295 ms is 4294967 s, which is 1193 h (4294800 s) with 167 s left over, giving
  // 1193:02:47.
  const std::pair<uint32_t, const char16_t*> cases[] = {
      {0, u"00:00:00"},       {999, u"00:00:00"},     {61000, u"00:01:01"},
      {3599999, u"00:59:59"}, {3600000, u"01:00:00"}, {360000000, u"100:00:00"},
      {4294967295u, u"1193:02:47"},
  };
  for (const auto& [ms, text] : cases) EXPECT_EQ(CGlobalFun::GetTimeString(ms), text) << ms;
}

TEST(PlayerHelpers, SupportedFilesGoByTheirExtensionInAnyCase) {
  struct Case {
    const char16_t* path;
    int video, audio;
  };
  // Only the name after the last slash counts, so "/m.mov/a" has no extension and "/m/a." has an
  // empty one.
  const Case cases[] = {
      {u"/m/a.mov", 1, 0},     {u"/m/A.MOV", 1, 0},   {u"/m/a.mp4", 1, 0},  {u"/m/a.Avi", 1, 0},
      {u"/m/a.wav", 0, 1},     {u"/m/a.AIFF", 0, 1},  {u"/m/a.mp3", 0, 1},  {u"/m/a.jpg", 0, 0},
      {u"/m/mov", 0, 0},       {u"/m.mov/a", 0, 0},   {u"/m/a.", 0, 0},     {u"", 0, 0},
      // What a Linux desktop is full of.
      {u"/m/a.mkv", 1, 0},     {u"/m/a.WebM", 1, 0},  {u"/m/a.ogv", 1, 0},  {u"/m/a.MTS", 1, 0},
      {u"/m/a.m2ts", 1, 0},    {u"/m/a.ts", 1, 0},    {u"/m/a.ogg", 0, 1},  {u"/m/a.oga", 0, 1},
      {u"/m/a.opus", 0, 1},    {u"/m/a.flac", 0, 1},  {u"/m/a.mka", 0, 1},  {u"/m/a.m3u8", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CGlobalFun::IsSupportedVideoFile(c.path), c.video);
    EXPECT_EQ(CGlobalFun::IsSupportedAudioFile(c.path), c.audio);
    EXPECT_EQ(CGlobalFun::IsSupportedFile(c.path), c.video || c.audio ? 1 : 0);
  }
  // A null path is refused rather than read.
  EXPECT_EQ(CGlobalFun::IsSupportedFile(nullptr), 0);
}

TEST(PlayerHelpers, TheErrorMessagePreferenceReadsOneUntilStored) {
  EXPECT_EQ(CGlobalFun::LoadProfileInt(kPrefSectionOptions, kPrefShowErrorMsg, 1), 1);
  EXPECT_EQ(CGlobalFun::SaveProfileInt(kPrefSectionOptions, kPrefShowErrorMsg, 0), 1);
  // Once 0 is stored, the default of 1 no longer wins.
  EXPECT_EQ(CGlobalFun::LoadProfileInt(kPrefSectionOptions, kPrefShowErrorMsg, 1), 0);
  // The section is no part of the key.
  EXPECT_EQ(CGlobalFun::LoadProfileInt(u"Other", kPrefShowErrorMsg, 1), 0);
}
