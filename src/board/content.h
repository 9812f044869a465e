// The contents a board hosts: each a game directory of its own, known by the hashes of its files,
// which is what a recording names when it reads them. Each content is a board of its own, so a
// modder's levels never share a table with the shipped ones.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "machine/record/replay.h"

namespace kal {

struct HostedContent {
  std::filesystem::path dir;
  std::string id;  // 16 hex digits: the hash of its files' names and hashes
  std::vector<std::pair<std::string, uint64_t>> files;  // upper-case name, the bytes' hash
};

// Every file of the game directory but the player's score table (a recording carries the table
// it played with). Throws std::runtime_error for a directory that holds no game.
HostedContent LoadContent(const std::filesystem::path& dir);

// The content whose files are the ones the recording read, every one of them; null when none is.
const HostedContent* ContentOf(const Replay& replay, const std::vector<HostedContent>& hosted);

}  // namespace kal
