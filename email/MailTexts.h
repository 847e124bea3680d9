#pragma once
// The texts of the bundle's string table "AUIUEmailRes.aui".
#include <cstdint>
#include <string>
#include <vector>

enum MailTextId : uint32_t {
  kTextLarge = 1,        // %f megabytes, %d the limit in megabytes
  kTextSubject = 2,      // %s the file names
  kTextSomeFailed = 3,   // %s the names of the files not copied
  kTextAllFailed = 4,    // %s the same
  kTextHandFailed = 5,   // %s why
  kTextHanding = 6,
  kTextCopying = 7,
  kTextNoFolder = 8,
  // Why a file was left out.
  kTextUnreadable = 9,
  kTextNoLongerAFile = 10,
  kTextChangedSize = 11,
  kTextNoneSendable = 12,     // %s the files, one a line, with why
  kTextSomeNotSendable = 13,  // %s the same
  kTextMissing = 14,
  kTextNameUnreadable = 15,
  kTextIsALink = 16,
  kTextNotAFile = 17,
  kTextOtherType = 18,
  // The buttons of the questions.
  kWordSend = 19,
  kWordSendAnyway = 20,
  kTextJustOver = 21,  // %d the limit in megabytes, where the size would read as the limit
  kTextNoRoom = 22,
  kTextUnwritable = 23,
};

// Text `id` when it takes exactly `conversions` (as qel_format_matches
// reads them), otherwise `builtIn`: a bad translation never reads the
// wrong arguments.
std::u16string MailText(uint32_t id, const char* conversions, const char16_t* builtIn);

// The subject a message of these files gets unless the user writes one:
// their names as they are shown (no control character), joined by ", ", in
// string 2 when it takes them.
std::u16string MailDefaultSubject(const std::vector<std::u16string>& paths);
