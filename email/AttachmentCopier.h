#pragma once
// Copies the files of one e-mail run into its folder on a thread of its
// own, so that a large movie does not hold up the progress window. Copy i
// is named "Attachment<i><extension of the source>". Only the plain file
// itself is copied: a link, a FIFO or a device put in its place since the
// user confirmed is refused without waiting on it, and at most the size
// the file had when opened is copied (a file that changes size meanwhile is
// left out and named). Cancel stops it within one block; a copy cut short
// is removed.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class CAttachmentCopier {
 public:
  // kNoRoom and kUnwritable: the source was read, its copy could not be
  // written (the disk of the cache is full, or another write error).
  enum Problem { kUnreadable, kNotAPlainFile, kChangedSize, kNoRoom, kUnwritable };
  struct FailedFile {
    std::u16string path;
    Problem problem;
  };

  CAttachmentCopier(std::vector<std::u16string> sources, std::u16string folder);
  // Cancels; a copy still held in a read (a slow network file) is left to
  // end on its own, never waited for.
  ~CAttachmentCopier();

  void Start();
  void Cancel() { m_state->cancel.store(true); }
  bool Done() const { return m_state->done.load(); }
  // Waits for the end of a run that was not cancelled.
  void Wait();
  // How far it got, 0..100: whole files and the part of the current one.
  int32_t Percent() const { return m_state->percent.load(); }

  // Once done: the copies made, in order, and the sources they are copies
  // of; the sources that could not be copied, with why; the bytes copied.
  const std::vector<std::u16string>& Copies() const { return m_state->copies; }
  const std::vector<std::u16string>& CopiedSources() const { return m_state->copiedSources; }
  const std::vector<FailedFile>& Failed() const { return m_state->failed; }
  uint64_t TotalBytes() const { return m_state->total; }
  bool Cancelled() const { return m_state->cancel.load(); }

  // Tests: called on the copying thread after each block with the file's
  // index and the bytes copied of it so far.
  void SetBlockHook(std::function<void(size_t, uint64_t)> hook) { m_state->blockHook = std::move(hook); }

 private:
  // What the copying thread uses: it outlives the copier when the thread
  // is left to end on its own.
  struct State {
    std::vector<std::u16string> sources;
    std::u16string folder;
    std::vector<std::u16string> copies;
    std::vector<std::u16string> copiedSources;
    std::vector<FailedFile> failed;
    uint64_t total = 0;
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    std::atomic<int32_t> percent{0};
    std::function<void(size_t, uint64_t)> blockHook;
  };
  static void Run(const std::shared_ptr<State>& state);
  // Copies one file: true when copied (`bytes` set), false when it failed
  // (`problem` set) or was cancelled; no target is left then.
  static bool CopyOne(State& state, size_t index, const std::string& source, const std::string& target,
                      uint64_t* bytes, Problem* problem);

  std::shared_ptr<State> m_state;
  std::thread m_thread;
};
