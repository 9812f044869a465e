// A capture (a screenshot, the speaker recording) written to the host's disk: every write is
// checked, and a file that could not be written whole is removed rather than left short or empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>

namespace kal {

// How a capture meets a file already at its name.
enum class CaptureMode : uint8_t {
  Replace,  // created, or emptied and written: a file the player named on the command line
  New,      // created, never anything already there (a link, even one to nowhere, included)
  Own,      // created, or a regular file of this run's own emptied; never through a link
};

class CaptureFile {
 public:
  explicit CaptureFile(const std::filesystem::path& file, CaptureMode mode = CaptureMode::Replace);
  ~CaptureFile();  // one not finished is removed
  CaptureFile(const CaptureFile&) = delete;
  CaptureFile& operator=(const CaptureFile&) = delete;

  void Write(const void* bytes, std::size_t n);
  // Why the file could not be opened (an errno; EEXIST: something is there), 0 when it was.
  int OpenError() const { return openError_; }
  // Flushed and closed: true when every byte reached the file; otherwise it is removed.
  bool Finish();

  // Whether a capture can be made at `file` (its directory takes it, or the file may be written),
  // asked before a long run rather than after it; nothing is left behind by asking.
  static bool CanCreate(const std::filesystem::path& file);

 private:
  void Remove();

  std::filesystem::path path_;
  std::FILE* fp_ = nullptr;
  bool ok_ = false;
  int openError_ = 0;
};

}  // namespace kal
