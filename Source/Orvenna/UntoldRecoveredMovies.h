#pragma once
// The movies a recovery made that the user has not been told of yet, kept in
// the program's preferences: a recovery the quit cut short (or a program that
// ended before its message came up) has them told at the next start. Paths
// are kept as their bytes. Any thread.
#include <string>
#include <vector>

struct UntoldMovie {
  std::string path;
  // Made at Stop and only named later (its folder could not be written then).
  bool namedLate = false;
};

// Notes a movie made; it stays noted until told.
void NoteUntoldMovie(const std::string& path, bool namedLate = false);

// Those noted in `folder` that are still there; those gone are no longer noted.
std::vector<UntoldMovie> UntoldMoviesIn(const std::string& folder);

// The user was told of these.
void ForgetUntoldMovies(const std::vector<std::string>& paths);
