// The machine's DOS files: text and byte files in the game directory, names matched without regard
// to case, every failure a run-time error stop with the DOS code and the operation and file named.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "machine/dos_services.h"
#include "machine/exit_status.h"
#include "machine/machine.h"
#include "machine/machine_host.h"
#include "machine/machine_impl.h"

namespace kal {

namespace {

constexpr char kCtrlZ = 0x1A;

// A failed open or create as DOS reports it.
int OpenError(int err) {
  switch (err) {
    case ENOENT:
      return kErrFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
      return kErrPathNotFound;
    case EMFILE:
    case ENFILE:
      return kErrTooManyFiles;
    case ENOSPC:
      return kErrWriteFailed;
    default:
      return kErrAccessDenied;
  }
}

// Opened without waiting, so that a FIFO or a device named like a game file cannot hold the
// program in open() for ever; anything but a regular file is refused as DOS refuses a device it
// cannot use. Returns the descriptor, blocking again, or -1 with the DOS error in `error`.
int OpenRegular(const std::filesystem::path& path, int flags, int& error) {
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = OpenError(errno);
    return -1;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error = kErrAccessDenied;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// The file to be written for `path`. A file that is there already keeps its content for now: the
// new content goes to a scratch file (the name with the extension $$$) beside it, or beside the
// file itself when `path` is a symbolic link, with the file's owner and mode, and takes its place
// at the close, so that a full disk or a stop half-way leaves the old content whole. A read-only
// file is refused, as DOS refuses it. Where the directory takes no new file but the file may be
// written, it is emptied and written where it stands: nothing better can be done there, and the
// content still reaches the disk.
int CreateForWriting(const std::filesystem::path& path, OpenFile& f, int& error) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return OpenRegular(path, O_WRONLY | O_CREAT | O_TRUNC, error);
  if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0) {
    error = kErrAccessDenied;
    return -1;
  }
  std::error_code ec;
  std::filesystem::path target = std::filesystem::canonical(path, ec);
  if (ec) target = path;
  std::filesystem::path scratch = target;
  scratch.replace_extension(".$$$");
  if (scratch != target) {
    ::unlink(scratch.c_str());  // left by a run that was killed half-way through
    const int fd = ::open(scratch.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      // The file keeps its owner, so that a game run as root does not take a player's table from
      // him; one who may not give a file away keeps at least its group, which a shared table is
      // written through. Owner first: a change of owner may clear the mode's set-id bits.
      [[maybe_unused]] const bool kept =
          ::fchown(fd, st.st_uid, st.st_gid) == 0 || ::fchown(fd, static_cast<uid_t>(-1), st.st_gid) == 0;
      ::fchmod(fd, st.st_mode & 07777);
      f.scratch = scratch;
      f.replaces = target;
      return fd;
    }
    if (errno != EACCES && errno != EPERM) {
      error = OpenError(errno);
      return -1;
    }
  }
  return OpenRegular(target, O_WRONLY | O_TRUNC, error);
}

// Makes a rename in `dir` last through a power cut. A file system that cannot sync a directory
// (EINVAL) has nothing more to do; a directory that cannot be opened leaves the rename as it is.
bool SyncDirectory(const std::filesystem::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return true;
  const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
  ::close(fd);
  return ok;
}

}  // namespace

OpenFile& Machine::Impl::FileSlot(int slot, std::string_view op, bool writing) {
  Machine& m = machine;
  if (slot < 0 || slot >= kFiles || !files[slot].fp) m.RuntimeError(kErrFileNotOpen, op, "");
  OpenFile& f = files[slot];
  if (f.writing != writing) m.RuntimeError(writing ? kErrNotOpenForOutput : kErrNotOpenForInput, op, f.name);
  return f;
}

int Machine::Impl::OpenSlot(std::string_view name, bool writing, std::string_view op) {
  Machine& m = machine;
  Impl& s = *this;
  std::filesystem::path path;
  const int err = FindGameFile(DirFor(name, writing), name, !writing, path);
  if (err != 0) m.RuntimeError(err, op, name);
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) m.RuntimeError(kErrAccessDenied, op, name);
  int slot = 0;
  while (slot < Machine::Impl::kFiles && s.files[slot].fp) ++slot;
  if (slot == Machine::Impl::kFiles) m.RuntimeError(kErrTooManyFiles, op, name);
  OpenFile& f = s.files[slot];
  f.scratch.clear();
  f.replaces.clear();
  int error = 0;
  const int fd = writing ? CreateForWriting(path, f, error) : OpenRegular(path, O_RDONLY, error);
  if (fd < 0) m.RuntimeError(error, op, name);
  std::FILE* fp = ::fdopen(fd, writing ? "wb" : "rb");
  if (!fp) {
    const int code = OpenError(errno);
    ::close(fd);
    Abandon(f);
    m.RuntimeError(code, op, name);
  }
  f.fp = fp;
  f.name = std::string(name);
  f.writing = writing;
  f.ended = false;
  if (!writing && (recorder || replaying)) NoteRead(name, path);
  return slot;
}

// A written file is on the disk, synced, before the close returns; a replacement then takes the
// old file's place in one rename, and the directory is synced so that the rename lasts too. Any
// failure on the way leaves the old file as it was and no scratch file behind.
void Machine::Impl::CloseSlot(int& slot, std::string_view op) {
  Machine& m = machine;
  if (slot < 0 || slot >= kFiles || !files[slot].fp) m.RuntimeError(kErrFileNotOpen, op, "");
  OpenFile& f = files[slot];
  bool failed = f.writing && (std::fflush(f.fp) != 0 || ::fsync(::fileno(f.fp)) != 0);
  failed = std::fclose(f.fp) != 0 || failed;
  f.fp = nullptr;
  slot = -1;
  int code = f.writing ? kErrWriteFailed : kErrAccessDenied;
  if (!f.scratch.empty()) {
    if (!failed && std::rename(f.scratch.c_str(), f.replaces.c_str()) != 0) {
      failed = true;
      code = kErrAccessDenied;
    }
    if (failed) {
      ::unlink(f.scratch.c_str());
    } else {
      failed = !SyncDirectory(f.replaces.parent_path());
    }
    f.scratch.clear();
    f.replaces.clear();
  }
  if (failed) m.RuntimeError(code, op, f.name);
}

void Machine::Impl::Abandon(OpenFile& f) {
  if (f.scratch.empty()) return;
  if (f.fp) std::fclose(f.fp);
  f.fp = nullptr;
  ::unlink(f.scratch.c_str());
  f.scratch.clear();
  f.replaces.clear();
}

bool Machine::Impl::Writing() const {
  for (const OpenFile& f : files)
    if (f.fp && f.writing) return true;
  return false;
}

void Machine::OpenText(TextFile& f, std::string_view name) {
  impl_->EnterFile();
  if (f.slot >= 0 && f.slot < Impl::kFiles && impl_->files[f.slot].fp) CloseText(f);  // reopened
  f.slot = impl_->OpenSlot(name, false, "OpenText");
}

void Machine::CreateText(TextFile& f, std::string_view name) {
  impl_->EnterFile();
  if (f.slot >= 0 && f.slot < Impl::kFiles && impl_->files[f.slot].fp) CloseText(f);
  f.slot = impl_->OpenSlot(name, true, "CreateText");
}

// Up to the next CR, at most 255 characters kept and the rest of the line skipped; the CR and one
// LF after it are consumed. Ctrl-Z or the end of the file ends the text: from there on every line
// is empty, without an error.
void Machine::ReadLine(TextFile& file, Text& line) {
  impl_->EnterFile();
  OpenFile& f = impl_->FileSlot(file.slot, "ReadLine", false);
  line.clear();
  if (f.ended) return;
  for (;;) {
    const int c = std::getc(f.fp);
    if (c == EOF) {
      if (std::ferror(f.fp)) RuntimeError(kErrReadPastEnd, "ReadLine", f.name);
      f.ended = true;
      return;
    }
    if (c == kCtrlZ) {
      f.ended = true;
      return;
    }
    if (c == '\r') {
      const int next = std::getc(f.fp);
      if (next != '\n' && next != EOF) std::ungetc(next, f.fp);
      return;
    }
    line.push_back(static_cast<char>(c));  // past 255 the text is full and the rest is dropped
  }
}

void Machine::WriteLine(TextFile& file, std::string_view text) {
  impl_->EnterFile();
  OpenFile& f = impl_->FileSlot(file.slot, "WriteLine", true);
  const std::size_t bytes = text.size() + 2;
  bool ok = !impl_->diskFree || *impl_->diskFree >= bytes;
  if (ok && impl_->diskFree) *impl_->diskFree -= bytes;
  ok = ok && std::fwrite(text.data(), 1, text.size(), f.fp) == text.size() &&
       std::fwrite("\r\n", 1, 2, f.fp) == 2 && std::fflush(f.fp) == 0;
  if (!ok) {
    Impl::Abandon(f);  // a replacement that cannot be finished leaves the old file alone
    RuntimeError(kErrWriteFailed, "WriteLine", f.name);
  }
}

void Machine::CloseText(TextFile& f) {
  impl_->EnterFile();
  impl_->CloseSlot(f.slot, "CloseText");
}

void Machine::OpenBytes(ByteFile& f, std::string_view name) {
  impl_->EnterFile();
  if (f.slot >= 0 && f.slot < Impl::kFiles && impl_->files[f.slot].fp) CloseBytes(f);
  f.slot = impl_->OpenSlot(name, false, "OpenBytes");
}

uint8_t Machine::ReadByte(ByteFile& file) {
  impl_->EnterFile();
  OpenFile& f = impl_->FileSlot(file.slot, "ReadByte", false);
  const int c = std::getc(f.fp);
  if (c == EOF) RuntimeError(kErrReadPastEnd, "ReadByte", f.name);
  return static_cast<uint8_t>(c);
}

void Machine::SeekByte(ByteFile& file, uint32_t position) {
  impl_->EnterFile();
  OpenFile& f = impl_->FileSlot(file.slot, "SeekByte", false);
  // A position past the end is allowed; the next read there is the one that fails.
  if (std::fseek(f.fp, static_cast<long>(position), SEEK_SET) != 0)
    RuntimeError(kErrReadPastEnd, "SeekByte", f.name);
}

void Machine::CloseBytes(ByteFile& f) {
  impl_->EnterFile();
  impl_->CloseSlot(f.slot, "CloseBytes");
}

void MachineHost::SetDiskFree(std::optional<uint64_t> bytes) {
  impl_->diskFree = bytes;
}

}  // namespace kal
