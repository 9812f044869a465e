// The player's own directory behind the one game directory the game sees: what the game creates
// or renames (the new score table and its scratch file) and the one file it keeps for the player
// live there, so the content can sit in a read-only install and each player has a table of their
// own. That file is copied from the game directory the first time it is asked for. The run holds
// the table locked (where it really is, through a link), so that two games never write one table
// over each other.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

#include "machine/dos_services.h"
#include "machine/exit_status.h"
#include "machine/machine.h"
#include "machine/machine_host.h"
#include "machine/machine_impl.h"

namespace kal {

bool Machine::Impl::IsUserFile(std::string_view name) const {
  return !options.userFile.empty() && SameIgnoringCase(name, options.userFile);
}

const std::filesystem::path& Machine::Impl::DirFor(std::string_view name, bool writing) {
  if (userDir.empty()) return options.dataDir;
  std::error_code ec;
  if (writing) {
    std::filesystem::create_directories(userDir, ec);  // a failure shows as the write's own error
    return userDir;
  }
  if (!IsUserFile(name)) return options.dataDir;
  std::filesystem::path mine, shipped;
  const int found = FindGameFile(userDir, name, true, mine);
  // A directory the player cannot search is reported by the open itself, as any file fault is.
  if (found == 0 || found == kErrAccessDenied) return userDir;
  if (FindGameFile(options.dataDir, name, true, shipped) != 0) return options.dataDir;
  std::filesystem::create_directories(userDir, ec);
  // Copied under the game's own name, through a scratch name, so that a failed copy never leaves
  // half a table to be read next time.
  const std::filesystem::path scratch = userDir / (options.userFile + ".new");
  std::filesystem::copy_file(shipped, scratch, std::filesystem::copy_options::overwrite_existing, ec);
  // An install's files may be read-only; the player's copy is the player's.
  if (!ec)
    std::filesystem::permissions(scratch, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add, ec);
  if (!ec) std::filesystem::rename(scratch, userDir / options.userFile, ec);
  if (ec) {
    std::filesystem::remove(scratch, ec);
    return options.dataDir;  // the shipped table still reads; a save will report what fails
  }
  return userDir;
}

namespace {

// Where the table really is: through a link, the file it names, so that every player whose
// table links one file meets the same lock. A table not there yet (copied at its first read) or
// a link that leads nowhere is where the game will write it.
std::filesystem::path TablePlace(const std::filesystem::path& dir, std::string_view name) {
  std::filesystem::path found;
  if (FindGameFile(dir, name, true, found) != 0) return dir / name;
  std::error_code ec;
  const std::filesystem::path target = std::filesystem::canonical(found, ec);
  return ec ? found : target;
}

// Scratch files of saves that were killed half-way: the game's mark, ours, and made before this
// run took the lock, so no live save of anyone's can be among them (every save holds the lock).
void RemoveDeadScratch(const std::filesystem::path& table, std::filesystem::file_time_type locked) {
  std::error_code ec;
  const std::string file = table.filename().string();
  for (std::filesystem::directory_iterator it(table.parent_path(), ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (!IsScratchOf(entry, file)) continue;
    struct stat st;
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    std::error_code when;
    if (std::filesystem::last_write_time(it->path(), when) < locked && !when) ::unlink(it->path().c_str());
  }
}

}  // namespace

TableLock MachineHost::LockPlayersTable(uint32_t waitMs) {
  Impl& s = *impl_;
  if (s.filesInMemory || s.options.userFile.empty() || s.lockFd >= 0) return TableLock::None;
  const std::filesystem::path& dir = s.userDir.empty() ? s.options.dataDir : s.userDir;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);  // a failure shows as the table's own error later
  const std::filesystem::path table = TablePlace(dir, s.options.userFile);
  // The lock is the directory that holds the table (what every earlier run of the game locked
  // too); a directory this player may not read takes a lock file beside the table instead, which
  // is never removed (a removed lock file is two locks).
  int fd = ::open(table.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    fd = ::open((table.string() + ".lock").c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  // A directory this player may neither read nor write into: the save can only write the table in
  // place, so the table itself, never replaced there, is the lock.
  if (fd < 0) {
    fd = ::open(table.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
      ::close(fd);
      fd = -1;
    }
  }
  if (fd < 0) return TableLock::None;
  // Waiting, the lock is asked for again every few milliseconds rather than slept on, so that a
  // close request (a signal) still ends the wait, and the wait has its end.
  const std::atomic<bool>* request = s.options.closeRequest;
  for (uint32_t waited = 0; ::flock(fd, LOCK_EX | LOCK_NB) != 0; waited += 5) {
    const bool busy = errno == EWOULDBLOCK;
    if (busy && waited < waitMs && !(request != nullptr && request->load())) {
      ::usleep(5000);
      continue;
    }
    ::close(fd);
    // A file system without locks guards nothing, and the game still runs: its save merges.
    return busy ? TableLock::Busy : TableLock::None;
  }
  s.lockFd = fd;
  RemoveDeadScratch(table, std::filesystem::file_time_type::clock::now());
  return TableLock::Held;
}

}  // namespace kal
