#pragma once
// Every movie or sound file from outside is opened first, to its first
// picture and sound, by the movie checker: a process of its own whose
// memory and processor time the kernel bounds (256 MB above what an
// ordinary movie of its picture size needs, 2 s of processor). Whatever
// FFmpeg does inside one call, that process ends on Stop, on closing and on
// SIGTERM, and when it passes its budget; a program opens a file itself
// only once the checker opened it within the budget.
namespace media {

// From now on this process opens files itself, unchecked: for fuzzing,
// which wants FFmpeg's work where it runs.
void OpenFilesInThisProcess();

}  // namespace media
