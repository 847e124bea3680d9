#pragma once
// Save choosers whose program adds an extension to the name the user
// confirms: the chooser asked about the name typed ("b"), the file written
// is "b.jpg". Where a file has that final name, the user is asked about it
// by that name before it is replaced; No brings the chooser back.
#include <functional>
#include <string>
#include <vector>

#include "qel/QelFileChooser.h"
#include "qel/QelWindow.h"

// Sets `request` to write `finalName(confirmed, filter)` and to ask over
// `parent` before a file of that name is replaced.
void AskBeforeReplacingFinalName(qel::FileChooserRequest& request, WindowRef parent,
                                 std::function<std::string(const std::string& confirmed, int32_t filter)> finalName);

// The path with `extension` (".pdf") added unless it ends with one of
// `kept` already (compared ignoring case).
std::string WithExtension(const std::string& path, const std::string& extension, const std::vector<std::string>& kept);
