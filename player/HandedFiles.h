#pragma once
// What one command line handed the player, counted as it is read (an
// album's list, a later start's list or quoted paths): the files it plays,
// of which the first `most` are played, and those it leaves out, with why.
// The window says it in one message; each file left out is also said on
// standard error, the first 20 by name (a path of thousands of bytes by its
// start and end) and the rest counted.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class CHandedFiles {
 public:
  enum class Left { kNotLocal, kTooLong, kMissing, kNotPlayable };

  explicit CHandedFiles(size_t most) : most_(most) {}
  CHandedFiles(const CHandedFiles&) = delete;
  CHandedFiles& operator=(const CHandedFiles&) = delete;
  ~CHandedFiles();

  // Why the player leaves `path` out; nothing when it plays it.
  static std::optional<Left> WhyLeftOut(const std::u16string& path);

  // Counts `path` (an empty one names no file and is not counted); true
  // when it is to be played: it plays, and is among the first `most`.
  bool Take(const std::u16string& path);

  size_t Handed() const { return handed_; }
  size_t Playable() const { return playable_; }
  // What the window says: how many files were handed over, how many of
  // them are left out and why (the first few named as they are shown),
  // and that only the first `most` play; empty when all of them play.
  std::u16string Message() const;
  // The names Message() shows, in its order, as they are (for a terminal).
  std::vector<std::u16string> Names() const;

 private:
  static constexpr size_t kNamedOnStandardError = 20;
  static constexpr size_t kNamedInWindow = 3;
  // A path too long for the system is shown by this many of its first and
  // last units: paths that differ only early still read apart.
  static constexpr size_t kLongPathShown = 120;

  struct Reason {
    size_t count = 0;
    std::vector<std::u16string> names;  // the first few, as they are
  };

  size_t most_;
  size_t handed_ = 0;
  size_t playable_ = 0;
  std::array<Reason, 4> left_{};
};
