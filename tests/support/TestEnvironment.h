#pragma once
// Every test process runs inside a private temporary tree: HOME, the XDG
// folders and TMPDIR point into it, so no test touches the developer's files.
// Each test starts with the home, configuration, data, cache and runtime
// folders empty (TestMain.cpp), as a test run alone does.
#include <filesystem>
#include <string>

namespace testenv {

// The process's private root folder (created before the first test).
const std::filesystem::path& Root();

// A fresh, empty folder below Root(); names are made unique.
std::filesystem::path MakeTempDir(const std::string& hint = "t");

// Build and source folders handed in by CMake (empty when run by hand).
std::filesystem::path BuildDir();
std::filesystem::path SourceDir();
std::filesystem::path StageDir();

// `path` as a user types it into a file chooser's location: from the home
// folder ("~/...") when it lies in Root(), as it is otherwise. GTK's location
// entry lists each folder of the text as it comes, and its list of a folder
// keeps the names of what is deleted from it while shown for good (the leak
// checker reports them): typed from the private home, no folder it lists is
// the shared temporary folder, where other tests' roots come and go.
std::string TypedLocation(const std::filesystem::path& path);
// Seconds a script a test starts may take: somewhat less than the test's
// own time-out (so that the test says where it was), at least `least`.
int ScriptLimitSeconds(int least);

// A helper that sets a test up with ASSERTs ends only itself when one
// fails. Called right after it, this ends the test there too (an exception
// gtest reports, naming `step`), instead of going on with what was never made.
void EndTestIfSetUpFailed(const char* step);

// A path of exactly `bytes` bytes in `folder` ending in `name`, its folders
// made (parts of at most 200 bytes, as file systems take them).
std::filesystem::path PathOfLength(const std::filesystem::path& folder, size_t bytes, const std::string& name);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);
std::string ReadFile(const std::filesystem::path& path);

// How many descriptors of this process and the processes under it (the
// reading processes its files are read through) are open on `path` now:
// the kernel's state, where its word of each open and close merges a
// repeat left unread (two threads opening one file at once read as one
// open). A descriptor handed on counts where it is.
int DescriptorsOn(const std::filesystem::path& path);

}  // namespace testenv
