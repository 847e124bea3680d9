#pragma once
// The movie checker as a program sees it. The checker is a program of the
// layer's own (checker/MovieCheckerMain.cpp) beside the suite's shared
// libraries; each copy of this layer starts one when it first opens a file
// and keeps it for the next ones. For each file it forks a child, which
// opens the file to its first picture and sound within the open's budget
// (OpenBudget.h) and says how it went, or is ended by the kernel: a file
// that costs more than any movie of its kind takes no more of the program
// than the child's life, which ends at once when the open is given up.
#include <atomic>
#include <string>

namespace media {

// Opens the file `fd` holds (the caller keeps it), which `path` names, in
// a child of the checker. 0 when it opened there within the budget;
// AVERROR_EXIT once `stop` is set (the child is gone when this returns);
// kOverBudget when the child passed its budget, or died; else why the file
// cannot be opened (FFmpeg's error, or the system's when no checker runs).
int CheckInChecker(int fd, const std::string& path, const std::atomic<bool>* stop);

}  // namespace media
