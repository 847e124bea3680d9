// An album's thumbnail of each file of the refused-files table
// (RefusedMovies.h), in a child process under limits: no picture, or the
// first picture of a movie that opens, within its reading process's budget.
#include <gtest/gtest.h>

#include "DibHelper.h"
#include "RefusedMovies.h"
#include "TestEnvironment.h"
#include "qel/QelElement.h"

namespace {

int Thumbnail(const std::filesystem::path& path) {
  unsigned char* dib = DibGetFromVideoFile(qel::ToU16(path.string()).c_str(), 80, 60);
  if (!dib) return testenv::kRoadRefused;
  DIBDelete(dib);
  return testenv::kRoadOpened;
}

TEST(MovieThumbnail, TheRefusedFilesGiveNoPictureOrTheirFirstWithinTheBudget) {
  testenv::ExpectEachRefusedOrOpenedWithinTheBudget(testenv::RefusedMovies(), testenv::MakeTempDir("refused"),
                                                    "an album's thumbnail", testenv::RoadNeeds::kAPicture, Thumbnail);
}

TEST(MovieThumbnail, FilesFFmpegSpendsAMinuteOnGiveNoPictureWithinTheBudget) {
  testenv::ExpectEachRefusedOrOpenedWithinTheBudget(testenv::CostlyFiles(), testenv::MakeTempDir("costly"),
                                                    "an album's thumbnail", testenv::RoadNeeds::kAPicture, Thumbnail);
}

}  // namespace
