#pragma once
// Where the copies handed to the mail program live, and how long: one
// private numbered folder per e-mail run under "<cache>/dunsellow/
// ORVSendmail". A mail program may read an attachment long after it took
// the message (several read the file only when the message is sent, and a
// message may stay open in its window for hours), so a run's folder is
// kept for a day after its copies were written and goes at the first look
// after that: the next e-mail run, the main program's start and quit, and
// its hourly look while it runs.
#include <chrono>
#include <string>

namespace ORVGF {

constexpr std::chrono::hours kSentMailKeptFor{24};

// "<cache>/dunsellow/ORVSendmail", made private (0700); empty when it
// cannot be made or is not a folder of the user's own.
std::string SentMailFolder();

// Removes the run folders written longer ago than kSentMailKeptFor;
// anything else in the folder stays.
void RemoveExpiredMailCopies();

}  // namespace ORVGF
