#include "machine/record/capture_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace kal {

CaptureFile::CaptureFile(const std::filesystem::path& file, CaptureMode mode) : path_(file) {
  if (mode == CaptureMode::Replace) {
    fp_ = std::fopen(file.c_str(), "wb");
  } else {
    const int flags =
        O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (mode == CaptureMode::New ? O_EXCL : O_TRUNC);
    const int fd = ::open(file.c_str(), flags, 0666);
    struct stat st;
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
      ::close(fd);  // a device or a FIFO under the name: never written, never removed
      errno = EEXIST;
    } else if (fd >= 0) {
      fp_ = ::fdopen(fd, "wb");
      if (!fp_) ::close(fd);
    }
  }
  if (!fp_) openError_ = errno != 0 ? errno : EIO;
  ok_ = fp_ != nullptr;
}

CaptureFile::~CaptureFile() {
  if (fp_) {
    std::fclose(fp_);
    Remove();
  }
}

void CaptureFile::Write(const void* bytes, std::size_t n) {
  if (ok_ && std::fwrite(bytes, 1, n, fp_) != n) ok_ = false;
}

bool CaptureFile::Finish() {
  if (!fp_) return false;
  ok_ = std::fflush(fp_) == 0 && ok_;
  ok_ = std::fclose(fp_) == 0 && ok_;
  fp_ = nullptr;
  if (!ok_) Remove();
  return ok_;
}

// Only a plain file of ours goes: a capture sent to a device or through a link removes nothing.
void CaptureFile::Remove() {
  std::error_code ec;
  if (std::filesystem::symlink_status(path_, ec).type() == std::filesystem::file_type::regular)
    std::filesystem::remove(path_, ec);
}

bool CaptureFile::CanCreate(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) {
    ::close(fd);
    ::unlink(file.c_str());
    return true;
  }
  if (errno != EEXIST) return false;
  // There already: it may be written over (opened without emptying it, and without waiting on a
  // FIFO that nobody reads).
  const int existing = ::open(file.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (existing < 0) return false;
  ::close(existing);
  return true;
}

}  // namespace kal
