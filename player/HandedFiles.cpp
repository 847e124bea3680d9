/*
 * Sorts the paths handed to the player into those it plays and those it leaves out, grouped by the
 * reason they were skipped. Take counts each path, caps the played ones at `most_`, names the
 * first skipped ones on standard error and keeps a few names per reason for the window. Message
 * builds the window's text from those counts and names. Names returns the same names in the order
 * Message sets them apart, and the destructor prints how many skipped paths went unnamed on
 * standard error.
 */
#include "HandedFiles.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "DlgLayoutHelpers.h"
#include "GlobalFun.h"
#include "MainFrame.h"
#include "VdlCommandLineText.h"
#include "qel/QelWideText.h"

namespace {

// Text `id` of the string table when it takes exactly `conversions`, else
// `builtIn`: a bad translation never reads the wrong arguments.
std::u16string TableText(uint32_t id, const char* conversions, const char16_t* builtIn) {
  std::u16string text = CGlobalFun::LoadString(id, u"");
  // The conversions must match exactly; a missing entry falls back to `builtIn` as well.
  return qel_format_matches(text.c_str(), conversions) ? text : std::u16string(builtIn);
}

std::u16string Number(size_t n) { return QelFromUTF8(std::to_string(n)); }

const char* StandardErrorReason(CHandedFiles::Left why) {
  switch (why) {
    case CHandedFiles::Left::kNotLocal: return "is not a full path of a file on this computer";
    case CHandedFiles::Left::kTooLong: return "has a path longer than the system takes (4095 bytes)";
    case CHandedFiles::Left::kMissing: return "does not exist";
    case CHandedFiles::Left::kNotPlayable: return "is not a movie or sound file it plays";
  }
  return "";
}

}  // namespace

CHandedFiles::~CHandedFiles() {
  // Only the skipped paths beyond those already named on standard error are counted here.
  const size_t left = handed_ - playable_;
  if (left > kNamedOnStandardError)
    std::fprintf(stderr, "Dunsellow Playvane: %zu more that it does not play were skipped\n",
                 left - kNamedOnStandardError);
}

std::optional<CHandedFiles::Left> CHandedFiles::WhyLeftOut(const std::u16string& path) {
  // Anything that does not start with '/' is taken as not local, including the empty path.
  if (path.empty() || path[0] != u'/') return Left::kNotLocal;
  if (!Vardel::PathFitsTheSystem(path)) return Left::kTooLong;
  if (!CGlobalFun::IsSupportedFile(path.c_str())) {
    // Said as what it is: a name that is not there is no file of any type.
    struct stat st {};
    // Only ENOENT and ENOTDIR count as missing; any other stat failure, or a file that exists, is
    // reported as not playable.
    const bool missing = ::stat(QelToUTF8(path).c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
    return missing ? Left::kMissing : Left::kNotPlayable;
  }
  return std::nullopt;
}

bool CHandedFiles::Take(const std::u16string& path) {
  if (path.empty()) return false;
  ++handed_;
  const std::optional<Left> why = WhyLeftOut(path);
  // Every playable path is counted, even past the cap, but only the first `most_` answer true;
  // with `most_` at 10000, the 10001st is counted and answers false.
  if (!why) return ++playable_ <= most_;
  // This is the number skipped so far, this path included.
  if (handed_ - playable_ <= kNamedOnStandardError)
    std::fprintf(stderr, "Dunsellow Playvane: %s %s; skipped\n", QelTerminalPath(path).c_str(),
                 StandardErrorReason(*why));
  // left_ is indexed by the reason's value, which must line up with kReasons in Message.
  Reason& reason = left_[size_t(*why)];
  // The count always grows, but names are kept only for the first kNamedInWindow of each reason.
  if (++reason.count <= kNamedInWindow) {
    // A path that names no file here is shown whole, one too long by its
    // start and its end (paths alike at their end read apart), a file by
    // its name.
    if (*why == Left::kNotLocal) {
      reason.names.push_back(path);
    } else if (*why == Left::kTooLong) {
      reason.names.push_back(dlg::CutMiddle(path, kLongPathShown));
    } else {
      // Only paths that start with '/' get here, so rfind always finds a slash and the name after
      // it is kept.
      reason.names.push_back(path.substr(path.rfind(u'/') + 1));
    }
  }
  return false;
}

std::u16string CHandedFiles::Message() const {
  const size_t left = handed_ - playable_;
  if (left == 0) {
    // With nothing skipped there is text only when the cap cut the list short.
    if (playable_ <= most_) return {};
    return qel_format(TableText(kStrGivenCut, "s", u"%s files were handed to the player: the first 10000 of them "
                                                   u"are played.").c_str(),
                      Number(handed_).c_str());
  }
  std::u16string text;
  // The summary line is added only when more than one path was handed; a single file gets just its
  // reason.
  if (handed_ > 1) {
    text = playable_ > most_
               ? qel_format(TableText(kStrGivenLeftOutCut, "ss",
                                      u"%s files were handed to the player; left out: %s; of the others the first "
                                      u"10000 are played.").c_str(),
                            Number(handed_).c_str(), Number(left).c_str())
               : qel_format(TableText(kStrGivenLeftOut, "ss", u"%s files were handed to the player; left out: %s.")
                                .c_str(),
                            Number(handed_).c_str(), Number(left).c_str());
  }
  static constexpr struct {
    uint32_t id;
    const char16_t* builtIn;
  } kReasons[] = {
      {kStrLeftOutNotLocal, u"Not full paths of files on this computer: %s."},
      {kStrLeftOutTooLong, u"Paths longer than the 4095 bytes the system takes: %s."},
      {kStrLeftOutMissing, u"Files that are not there (moved or deleted?): %s."},
      {kStrLeftOutNotPlayable, u"Not movies or sound files the player plays: %s."},
  };
  // Each reason that has a count gets its own line, in the enum's order.
  for (size_t i = 0; i < left_.size(); ++i) {
    const Reason& reason = left_[i];
    if (reason.count == 0) continue;
    std::u16string names;
    for (const std::u16string& name : reason.names) {
      if (!names.empty()) names += u", ";
      names += u"\u201C" + QelIsolatedName(name) + u"\u201D";
    }
    // For example, a count of 7 with 3 names kept reads as the three names "and 4 more".
    if (reason.count > reason.names.size())
      names = qel_format(TableText(kStrAndMore, "ss", u"%s and %s more").c_str(), names.c_str(),
                         Number(reason.count - reason.names.size()).c_str());
    if (!text.empty()) text += u'\n';
    text += qel_format(TableText(kReasons[i].id, "s", kReasons[i].builtIn).c_str(), names.c_str());
  }
  return text;
}

std::vector<std::u16string> CHandedFiles::Names() const {
  std::vector<std::u16string> names;
  // With nothing skipped, Message isolates no names, so none are returned.
  if (handed_ == playable_) return names;
  for (const Reason& reason : left_) names.insert(names.end(), reason.names.begin(), reason.names.end());
  return names;
}
