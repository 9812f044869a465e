// The machine's DOS files: text and byte files in the game directory, names matched without regard
// to case, every failure a run-time error stop with the DOS code and the operation and file named.
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "machine/dos_errors.h"
#include "machine/dos_services.h"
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
  errno = 0;
  std::FILE* fp = std::fopen(path.c_str(), writing ? "wb" : "rb");
  if (!fp) m.RuntimeError(OpenError(errno), op, name);
  OpenFile& f = s.files[slot];
  f.fp = fp;
  f.name = std::string(name);
  f.writing = writing;
  f.ended = false;
  if (!writing && (recorder || replaying)) NoteRead(name, path);
  return slot;
}

void Machine::Impl::CloseSlot(int& slot, std::string_view op) {
  Machine& m = machine;
  if (slot < 0 || slot >= kFiles || !files[slot].fp) m.RuntimeError(kErrFileNotOpen, op, "");
  OpenFile& f = files[slot];
  const bool failed = std::fclose(f.fp) != 0;
  f.fp = nullptr;
  slot = -1;
  if (failed) m.RuntimeError(f.writing ? kErrWriteFailed : kErrAccessDenied, op, f.name);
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
  if (impl_->diskFree) {
    if (*impl_->diskFree < bytes) RuntimeError(kErrWriteFailed, "WriteLine", f.name);
    *impl_->diskFree -= bytes;
  }
  const bool ok = std::fwrite(text.data(), 1, text.size(), f.fp) == text.size() &&
                  std::fwrite("\r\n", 1, 2, f.fp) == 2 && std::fflush(f.fp) == 0;
  if (!ok) RuntimeError(kErrWriteFailed, "WriteLine", f.name);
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

void Machine::ReplaceFile(std::string_view from, std::string_view to) {
  impl_->EnterFile();
  std::filesystem::path source, target;
  // Both names where the game's writes go: a renamed file is one the game wrote.
  if (const int err = FindGameFile(impl_->DirFor(from, true), from, true, source))
    RuntimeError(err, "ReplaceFile", from);
  if (const int err = FindGameFile(impl_->DirFor(to, true), to, false, target))
    RuntimeError(err, "ReplaceFile", to);
  std::error_code ec;
  std::filesystem::rename(source, target, ec);
  if (ec) RuntimeError(kErrAccessDenied, "ReplaceFile", to);
}

void MachineHost::SetDiskFree(std::optional<uint64_t> bytes) {
  impl_->diskFree = bytes;
}

}  // namespace kal
