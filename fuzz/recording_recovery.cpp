// Unfinished recordings as the capture page finds them when it starts: a
// hidden ".<movie>.part" file of any content is cut after its last whole
// fragment and takes its movie's name, or is removed when it holds no whole
// fragment, or is left as it is when what is whole does not open as a movie.
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "FuzzSupport.h"
#include "media/MovieRecovery.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(fuzz::PrivateFolder()) / "recordings";
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::create_directories(folder, ec);
  const std::string written = fuzz::WriteFile("recording.part", data, size);
  const fs::path temporary = media::RecordingTemporaryPath((folder / "Movie0.mov").string());
  fs::rename(written, temporary, ec);
  if (ec) fuzz::Fail("the input could not be put in place");

  int64_t fragments = -1;
  const int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
  const int64_t whole = media::WholeFragmentsLength(fd, &fragments);
  ::close(fd);
  if (whole < 0 || uint64_t(whole) > size) fuzz::Fail("more whole bytes than the file has");
  if ((whole == 0) != (fragments == 0)) fuzz::Fail("whole bytes without whole fragments, or the other way round");

  const std::vector<media::RecoveredRecording> found = media::RecoverRecordings(folder.string());
  if (found.size() != 1 || found[0].temporary != temporary.string()) fuzz::Fail("the recording was not looked at");
  if (!found[0].movie.empty()) {
    if (fs::exists(temporary)) fuzz::Fail("a kept recording is still under its temporary name");
    if (fs::file_size(found[0].movie, ec) != uint64_t(whole)) fuzz::Fail("the movie is not the whole fragments");
    if (found[0].durationMs <= 0) fuzz::Fail("a movie kept without a length");
  } else if (whole == 0 && fs::exists(temporary)) {
    fuzz::Fail("a recording without a whole fragment was left");
  }
  return 0;
}
