#pragma once
// Tiny PNG files that once took a gigabyte to read: one whose only
// ancillary chunk claims 0x7FFFFFFF bytes (57 bytes in all, cut off there),
// and a valid 2 x 1 8-bit grey picture (samples 0x40, 0xC0) carrying gamma
// 0.66933 and chromaticities. And the process's peak memory, to bound what
// reading them costs.
#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "TestEnvironment.h"

namespace testenv {

namespace hostilepng {

inline void Put32(std::string& v, uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(char(uint8_t(x >> s)));
}

inline void Chunk(std::string& v, const char* type, const std::string& body) {
  Put32(v, uint32_t(body.size()));
  const size_t at = v.size();
  v.append(type, 4);
  v += body;
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = at; i < v.size(); ++i) {
    c ^= uint8_t(v[i]);
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  Put32(v, ~c);
}

// The signature and the header of a 2 x 1 8-bit grey picture.
inline std::string GreyStart() {
  std::string v("\x89PNG\r\n\x1A\n", 8);
  std::string ihdr;
  Put32(ihdr, 2);
  Put32(ihdr, 1);
  ihdr += std::string("\x08\x00\x00\x00\x00", 5);
  Chunk(v, "IHDR", ihdr);
  return v;
}

}  // namespace hostilepng

// 57 bytes: the header, then a text chunk claiming 0x7FFFFFFF bytes, cut off.
inline void WriteChunkClaimPng(const std::filesystem::path& path) {
  std::string v = hostilepng::GreyStart();
  hostilepng::Put32(v, 0x7FFFFFFF);
  v += "tEXt";
  v += std::string("Comment\0abcdefgh", 16);
  WriteFile(path, v);
}

// A valid 2 x 1 grey picture with gAMA 0.66933 and a cHRM chunk.
inline void WriteGammaGreyPng(const std::filesystem::path& path) {
  std::string v = hostilepng::GreyStart();
  std::string gamma;
  hostilepng::Put32(gamma, 66933);
  hostilepng::Chunk(v, "gAMA", gamma);
  std::string chroma;
  for (uint32_t x : {31270u, 32900u, 64000u, 33000u, 30000u, 60000u, 15000u, 6000u}) hostilepng::Put32(chroma, x);
  hostilepng::Chunk(v, "cHRM", chroma);
  // zlib: one stored block of the filter byte and the two samples.
  hostilepng::Chunk(v, "IDAT", std::string("\x78\x01\x01\x03\x00\xFC\xFF\x00\x40\xC0\x01\x43\x01\x01", 14));
  hostilepng::Chunk(v, "IEND", "");
  WriteFile(path, v);
}

// The most memory this process has held so far, in kilobytes.
inline long PeakKilobytes() {
  struct rusage use {};
  ::getrusage(RUSAGE_SELF, &use);
  return use.ru_maxrss;
}

}  // namespace testenv
