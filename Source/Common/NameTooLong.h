#pragma once
// A file name or path the system cannot take: said as too long, not as a
// folder that cannot be written.
#include <string>

// Empty when the folder of `path` takes its name and the system the whole
// path; else what to say: the name with its length in bytes and the most
// the folder takes.
std::u16string NameTooLongText(const std::u16string& path);
