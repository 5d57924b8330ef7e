// File access of the settings code (settings flash files): open/create,
// write, flush, sync, close, remove, rename, directory sync, read, size. Paths are host paths
// (callers pass board paths through plat::Path).
//
// Power-cut injection: a test arms a cut at step N. Every mutating step
// counts: an open, each byte of a write (a write of n bytes is n steps and can
// be cut after k of them), a flush, a sync, a close, a remove, a rename, a directory sync. When
// step N is reached the board "loses power": that step and every later file
// operation fail and change nothing, so the files keep exactly what was
// written before the cut. Disarming restores power (a fresh boot).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {

enum class FileMode {
  Read,     // "r"
  Write,    // "w": create or truncate
  Append,   // "a": create, every write at the end
  ReadWrite // "r+"
};

// One open file; closes itself when destroyed (an explicit Close reports the
// result and counts as a step).
class File {
public:
  File() = default;
  static File Open(const std::string &hostPath, FileMode mode);
  File(File &&other) noexcept;
  File &operator=(File &&other) noexcept;
  File(const File &) = delete;
  File &operator=(const File &) = delete;
  ~File();

  bool IsOpen() const { return fd_ >= 0; }
  // Bytes written (fewer than n on an error or a power cut).
  size_t Write(const void *data, size_t n);
  // Bytes read; 0 at end of file or on an error.
  size_t Read(void *data, size_t n);
  bool Flush();
  bool Sync();
  bool Close();
  // Size of the open file, -1 on error.
  long Size() const;
  // Position for reading from the end: offset bytes before the end.
  bool SeekFromEnd(long offset);

private:
  explicit File(int fd) : fd_(fd) {}
  int fd_ = -1;
};

bool RemoveFile(const std::string &hostPath);
bool RenameFile(const std::string &fromHostPath, const std::string &toHostPath);
// Makes a rename or a new file in the directory durable (fsync of the directory).
bool SyncDirectory(const std::string &hostDir);
// Size of a file, -1 when it does not exist.
long FileSize(const std::string &hostPath);
bool FileExists(const std::string &hostPath);

// ---- Power-cut injection (tests) ------------------------------------------
namespace powercut {
// Cut at the given step (1 = the very next step). 0 disarms.
void Arm(uint64_t step);
// Restore power and stop counting cuts (step counter reset).
void Disarm();
// Steps counted since the last Arm/Disarm/ResetCount.
uint64_t Steps();
void ResetCount();
// True once the armed cut has happened.
bool PowerLost();
} // namespace powercut

} // namespace plat
