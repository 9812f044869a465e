/*
 * Reads a whole file into a string under a size bound and turns the outcome into words for a
 * message. The descriptor is opened first and then checked, so the file examined is the very one
 * read. Only on Ok do the bytes count as the file's content; a read that fails or runs too long
 * can leave part of it behind.
 */
#include "machine/record/host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

namespace kal {

HostRead ReadHostFile(const std::filesystem::path& file, std::size_t maxBytes, std::string& bytes) {
  bytes.clear();
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno == ENOENT ? HostRead::Missing : HostRead::Failed;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st;
  if (::fstat(fd, &st) != 0) return HostRead::Failed;
  if (!S_ISREG(st.st_mode)) return HostRead::NotRegular;
  // The size said now is only a hint: the file may grow while it is read, so the bound is kept
  // on what is read, never on what was promised.
  if (static_cast<uint64_t>(st.st_size) > maxBytes) return HostRead::TooLarge;
  try {
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    for (;;) {
      // A full buffer must grow before the next read, since a read of zero bytes would look like
      // the end of the file. A 10-byte file fills 10, grows to 4106, reads 0 and is cut back to
      // 10.
      if (got == bytes.size()) {
        if (bytes.size() > maxBytes) return HostRead::TooLarge;
        bytes.resize(bytes.size() + 4096);
      }
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0) {
        if (errno == EINTR) continue;
        return HostRead::Failed;
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    // The spare room can take the total past the bound without filling the buffer, so it is
    // checked again here.
    if (got > maxBytes) return HostRead::TooLarge;
  } catch (const std::bad_alloc&) {
    bytes = std::string();
    return HostRead::NoMemory;
  }
  return HostRead::Ok;
}

std::string HostReadReason(HostRead result, std::size_t maxBytes) {
  switch (result) {
    case HostRead::Ok:
      return "was read";
    case HostRead::Missing:
      return "does not exist";
    case HostRead::NotRegular:
      return "is not a regular file";
    case HostRead::TooLarge:
      return "is larger than the " + std::to_string(maxBytes / 1024) + " KB it may be";
    case HostRead::NoMemory:
      return "does not fit in memory";
    case HostRead::Failed:
      break;
  }
  return "cannot be read";
}

}  // namespace kal
