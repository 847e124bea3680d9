#pragma once
// A lease on an open file: the kernel's word that no other program has it
// open. A read lease is granted only while no other descriptor is open on
// the file for writing, a write lease only while none is open on it at all
// (our own included); either is broken when another program opens the file
// in a way that conflicts. The one who opens is held back until the lease
// is let go, so a break lets it go at once; Held() then answers false and
// the holder leaves the file as it is from there on.
namespace media {

class FileLease {
 public:
  enum class Outcome {
    kHeld,         // no other program has the file open (for writing, with a read lease)
    kInUse,        // another program has it open
    kUnavailable,  // the file system or the program grants no lease: only time can tell
  };

  FileLease() = default;
  ~FileLease() { Release(); }
  FileLease(const FileLease&) = delete;
  FileLease& operator=(const FileLease&) = delete;

  // A write lease when `fd` is open for writing, else a read lease.
  Outcome Take(int fd);
  // Taken and not broken since.
  bool Held() const;
  void Release();

  // Test hook: no file system grants a lease.
  static void RefuseForTests(bool refuse);

 private:
  int fd_ = -1;
  int type_ = 0;
};

}  // namespace media
