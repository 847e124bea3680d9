#pragma once
// Camera-like photos for the benchmarks that hand on or print whole files:
// 4000 x 3000 JPEGs with grain, about 5 MB each, made once with ffmpeg
// into the build folder's bench-data and reused.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

inline std::vector<std::filesystem::path> CameraPhotos(const std::filesystem::path& folder, int count) {
  std::filesystem::create_directories(folder);
  std::vector<std::filesystem::path> out;
  for (int i = 0; i < count; ++i) {
    const std::filesystem::path p = folder / ("IMG_" + std::to_string(1000 + i) + ".jpg");
    if (!std::filesystem::exists(p)) {
      const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=4000x3000:r=1,noise=alls=12:allf=t,hue=h=" +
                              std::to_string(i * 17) + " -frames:v 1 -q:v 2 '" + p.string() + "'";
      if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "ffmpeg could not make %s\n", p.c_str());
        std::exit(1);
      }
    }
    out.push_back(p);
  }
  return out;
}

}  // namespace bench
