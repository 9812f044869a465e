// The machine's DOS files: text and byte files in the game directory, names matched without regard
// to case, every failure a run-time error stop with the DOS code and the operation and file named.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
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
// new content goes to a scratch file of this run's own beside it (the name with the extension $$$,
// the game's mark and a unique tail: ScratchOf), or beside the file itself when `path` is a symbolic link,
// with the file's owner and mode, and takes its place at the close, so that a full disk or a stop half-way
// leaves the old content whole, and no other run's scratch file is ever in the way or ours to remove. A
// read-only file is refused, as DOS refuses it. Where the directory takes no new file but the
// file may be written, it is emptied and written where it stands: nothing better can be done
// there, and the content still reaches the disk.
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
    std::string unique = scratch.string() + std::string(kScratchMark) + "XXXXXX";
    const int fd = ::mkostemp(unique.data(), O_CLOEXEC);
    if (fd >= 0) {
      // The file keeps its owner, so that a game run as root does not take a player's table from
      // him; one who may not give a file away keeps at least its group, which a shared table is
      // written through. Owner first: a change of owner may clear the mode's set-id bits.
      [[maybe_unused]] const bool kept =
          ::fchown(fd, st.st_uid, st.st_gid) == 0 || ::fchown(fd, static_cast<uid_t>(-1), st.st_gid) == 0;
      ::fchmod(fd, st.st_mode & 07777);
      f.scratch = unique;
      f.replaces = target;
      return fd;
    }
    if (errno != EACCES && errno != EPERM && errno != EROFS) {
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

// The whole of `from` written over `to` where it stands (emptied first), synced: for a file the
// directory does not let this run replace.
bool WriteInPlace(const std::filesystem::path& from, const std::filesystem::path& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  int error = 0;
  const int out = OpenRegular(to, O_WRONLY | O_TRUNC, error);
  bool ok = out >= 0;
  char buffer[4096];
  while (ok) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    ok = ::write(out, buffer, static_cast<std::size_t>(n)) == n;
  }
  ok = ok && ::fsync(out) == 0;
  if (out >= 0) ok = ::close(out) == 0 && ok;
  ::close(in);
  return ok;
}

}  // namespace

bool IsScratchOf(std::string_view entry, std::string_view file) {
  // KALDREON.SCO's scratch is KALDREON.$$$ with the mark and mkstemp's six characters.
  const std::size_t dot = file.rfind('.');
  const std::string_view stem = dot == std::string_view::npos || dot == 0 ? file : file.substr(0, dot);
  const std::size_t head = stem.size() + 4 + kScratchMark.size();
  if (entry.size() != head + 6 || entry.substr(0, stem.size()) != stem ||
      entry.substr(stem.size(), 4) != ".$$$" ||
      entry.substr(stem.size() + 4, kScratchMark.size()) != kScratchMark)
    return false;
  for (const char c : entry.substr(head))
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

OpenFile& Machine::Impl::FileSlot(int slot, std::string_view op, bool writing) {
  Machine& m = machine;
  if (slot < 0 || slot >= kFiles || !files[slot].fp) m.RuntimeError(kErrFileNotOpen, op, "");
  OpenFile& f = files[slot];
  if (f.writing != writing) m.RuntimeError(writing ? kErrNotOpenForOutput : kErrNotOpenForInput, op, f.name);
  return f;
}

const MemoryFile* Machine::Impl::FindMemoryFile(std::string_view name) const {
  for (auto f = memoryFiles.rbegin(); f != memoryFiles.rend(); ++f)
    if (SameIgnoringCase(f->name, name)) return &*f;
  return nullptr;
}

int Machine::Impl::OpenSlot(std::string_view name, bool writing, std::string_view op, bool orNone) {
  Machine& m = machine;
  Impl& s = *this;
  int slot = 0;
  while (slot < Machine::Impl::kFiles && s.files[slot].fp) ++slot;
  std::filesystem::path path;
  std::FILE* fp = nullptr;
  const MemoryFile* held = nullptr;
  if (filesInMemory) {
    if (name.empty()) m.RuntimeError(kErrFileNotFound, op, name);
    if (!IsGameFileName(name)) m.RuntimeError(kErrPathNotFound, op, name);
    held = writing ? nullptr : FindMemoryFile(name);
    if (!writing && !held && replaying && IsUserFile(name))
      Refuse("the recording carries no " + std::string(name) + ", which the game reads here");
  }
  OpenFile* f = slot < kFiles ? &s.files[slot] : nullptr;
  if (filesInMemory && (writing || held)) {
    if (!f) m.RuntimeError(kErrTooManyFiles, op, name);
    f->scratch.clear();
    f->replaces.clear();
    if (writing) {
      fp = ::open_memstream(&f->memoryBytes, &f->memorySize);
    } else {
      // fmemopen reads and never writes through "r": the bytes stay as they are.
      fp = ::fmemopen(const_cast<char*>(held->bytes.data()), held->bytes.size(), "r");
    }
    if (!fp) m.RuntimeError(kErrTooManyFiles, op, name);
    f->inMemory = writing;
  } else {
    const int err = FindGameFile(DirFor(name, writing), name, !writing, path);
    if (err == kErrFileNotFound && orNone) return -1;
    if (err != 0) m.RuntimeError(err, op, name);
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) m.RuntimeError(kErrAccessDenied, op, name);
    if (!f) m.RuntimeError(kErrTooManyFiles, op, name);
    f->scratch.clear();
    f->replaces.clear();
    f->inMemory = false;
    int error = 0;
    const int fd = writing ? CreateForWriting(path, *f, error) : OpenRegular(path, O_RDONLY, error);
    if (fd < 0) m.RuntimeError(error, op, name);
    fp = ::fdopen(fd, writing ? "wb" : "rb");
    if (!fp) {
      const int code = OpenError(errno);
      ::close(fd);
      Abandon(*f);
      m.RuntimeError(code, op, name);
    }
  }
  f->fp = fp;
  f->name = std::string(name);
  f->writing = writing;
  f->ended = false;
  f->noteBytes = false;
  f->seen.clear();
  if (!writing && (recorder || replaying)) NoteRead(*f, name);
  return slot;
}

// A written file is on the disk, synced, before the close returns; a replacement then takes the
// old file's place in one rename, and the directory is synced so that the rename lasts too. Any
// failure on the way leaves the old file as it was and no scratch file behind.
void Machine::Impl::CloseSlot(int& slot, std::string_view op) {
  Machine& m = machine;
  if (slot < 0 || slot >= kFiles || !files[slot].fp) m.RuntimeError(kErrFileNotOpen, op, "");
  OpenFile& f = files[slot];
  if (f.noteBytes) NoteReadEnd(f);
  bool failed = f.writing && (std::fflush(f.fp) != 0 || (!f.inMemory && ::fsync(::fileno(f.fp)) != 0));
  failed = std::fclose(f.fp) != 0 || failed;
  f.fp = nullptr;
  slot = -1;
  if (f.inMemory) {
    // Kept as the newest under its name: a reader of an older one still reads what it opened.
    if (!failed) memoryFiles.push_back({f.name, std::string(f.memoryBytes, f.memorySize)});
    std::free(f.memoryBytes);
    f.memoryBytes = nullptr;
    f.inMemory = false;
  }
  int code = f.writing ? kErrWriteFailed : kErrAccessDenied;
  if (!f.scratch.empty()) {
    if (!failed && std::rename(f.scratch.c_str(), f.replaces.c_str()) != 0) {
      // A shared sticky directory lets nobody rename over another player's file, though the file
      // itself may be written: it is, in place, rather than the entry lost.
      const bool refused = errno == EPERM || errno == EACCES;
      if (!refused || !WriteInPlace(f.scratch, f.replaces)) {
        failed = true;
        code = refused ? kErrAccessDenied : kErrWriteFailed;
      } else {
        ::unlink(f.scratch.c_str());
        f.scratch.clear();
        f.replaces.clear();
        return;
      }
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

void Machine::Impl::Release(OpenFile& f) {
  if (f.noteBytes) NoteReadEnd(f);
  Abandon(f);  // a replacement left unfinished by a stop: the old file stays as it was
  if (f.fp) std::fclose(f.fp);
  f.fp = nullptr;
  std::free(f.memoryBytes);
  f.memoryBytes = nullptr;
  f.inMemory = false;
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

bool Machine::OpenTextIfThere(TextFile& f, std::string_view name) {
  impl_->EnterFile();
  if (f.slot >= 0 && f.slot < Impl::kFiles && impl_->files[f.slot].fp) CloseText(f);
  f.slot = impl_->OpenSlot(name, false, "OpenText", true);
  return f.slot >= 0;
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
  const auto seen = [&f](int c) {
    if (f.noteBytes && f.seen.size() < kReplayMaxFileBytes) f.seen.push_back(static_cast<char>(c));
  };
  for (;;) {
    const int c = std::getc(f.fp);
    if (c == EOF) {
      if (std::ferror(f.fp)) RuntimeError(kErrReadPastEnd, "ReadLine", f.name);
      f.ended = true;
      return;
    }
    seen(c);
    if (c == kCtrlZ) {
      f.ended = true;
      return;
    }
    if (c == '\r') {
      const int next = std::getc(f.fp);
      if (next == '\n') seen(next);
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
  const long at = f.noteBytes ? std::ftell(f.fp) : -1;
  const int c = std::getc(f.fp);
  if (c == EOF) RuntimeError(kErrReadPastEnd, "ReadByte", f.name);
  if (at >= 0 && static_cast<std::size_t>(at) < kReplayMaxFileBytes) {
    // Each byte at its place; a stretch seeked over and never read is carried as zeros.
    const auto place = static_cast<std::size_t>(at);
    if (f.seen.size() <= place) f.seen.resize(place + 1, '\0');
    f.seen[place] = static_cast<char>(c);
  }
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
