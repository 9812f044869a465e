// A capture (a screenshot, the speaker recording) written to the host's disk: every write is
// checked, and a file that could not be written whole is removed rather than left short or empty.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>

namespace kal {

class CaptureFile {
 public:
  explicit CaptureFile(const std::filesystem::path& file);  // created or emptied
  ~CaptureFile();                                           // one not finished is removed
  CaptureFile(const CaptureFile&) = delete;
  CaptureFile& operator=(const CaptureFile&) = delete;

  void Write(const void* bytes, std::size_t n);
  // Flushed and closed: true when every byte reached the file; otherwise it is removed.
  bool Finish();

  // Whether a capture can be made at `file` (its directory takes it, or the file may be written),
  // asked before a long run rather than after it; nothing is left behind by asking.
  static bool CanCreate(const std::filesystem::path& file);

 private:
  void Remove();

  std::filesystem::path path_;
  std::FILE* fp_;
  bool ok_;
};

}  // namespace kal
