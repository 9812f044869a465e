// Files the host is handed by name (a recording, an input script, the settings file), read whole:
// only a regular file, opened without waiting (a FIFO or a device under that name would hold the
// program in open() or read() for ever), and never more of it than its reader takes, so that a
// file of any size costs no more memory or time than that bound.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace kal {

enum class HostRead { Ok, Missing, NotRegular, TooLarge, NoMemory, Failed };

// The file's bytes into `bytes` (Ok), or why not; a file longer than maxBytes is TooLarge.
HostRead ReadHostFile(const std::filesystem::path& file, std::size_t maxBytes, std::string& bytes);

// "is not a regular file" and so on, to follow the file's name in a message.
std::string HostReadReason(HostRead result, std::size_t maxBytes);

}  // namespace kal
