#pragma once
// What a program that died left in the media folder's "Capture" folder is
// seen to when the program starts, whichever page it starts on, and when
// another media folder is chosen: the recordings it did not finish become
// movies before any album lists the folder, and the hidden files of saves
// it did not finish go. Only files of the forms our writers make are
// touched.
#include <string>
#include <vector>

// The names of the movies made of unfinished recordings in
// `mediaFolder`/Capture.
std::vector<std::u16string> RecoverCaptureFolder(const std::u16string& mediaFolder);

// The text that tells the user of them: `one` when a single movie was made,
// else `several`; each a format with one %s, which the names fill.
std::u16string RecoveredMoviesText(const std::vector<std::u16string>& names, const std::u16string& one,
                                   const std::u16string& several);
