/*
 * Turns each game directory into a list of upper-case file names and hashes, and matches
 * recordings against those lists. LoadContent hashes its sorted list once more to get the
 * content's id, so equal sets of files give equal ids wherever they lie. ContentOf then looks up
 * each file a recording read in each list.
 */
#include "board/content.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>

#include "content/high_scores.h"
#include "machine/dos_services.h"
#include "machine/record/host_file.h"

namespace kal {

namespace {

// The file a content cannot be without.
constexpr const char* kContentProbe = "KALDREON.DAT";
constexpr std::size_t kMaxContentFile = 4u << 20;

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

HostedContent LoadContent(const std::filesystem::path& dir) {
  HostedContent c;
  c.dir = dir;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = e.path().filename().string();
    if (!e.is_regular_file() || !IsGameFileName(name) || SameIgnoringCase(name, kScoreFile)) continue;
    std::string bytes;
    if (ReadHostFile(e.path(), kMaxContentFile, bytes) != HostRead::Ok)
      throw std::runtime_error(e.path().string() + " cannot be read");
    c.files.emplace_back(Upper(name), ReplayHash(bytes));
  }
  // A directory that could not be opened leaves the loop with nothing to visit; its own error is
  // reported here, before the search for the probe file could hide it.
  if (ec) throw std::runtime_error(dir.string() + ": " + ec.message());
  // Directory order is unspecified and the id hashes the lines in order, so without the sort the
  // same files could give different ids.
  std::sort(c.files.begin(), c.files.end());
  if (std::none_of(c.files.begin(), c.files.end(), [](const auto& f) { return f.first == kContentProbe; }))
    throw std::runtime_error(dir.string() + " holds no game (no " + kContentProbe + ")");
  std::string all;
  for (const auto& [name, hash] : c.files) {
    char line[32];
    std::snprintf(line, sizeof line, " %016llx\n", static_cast<unsigned long long>(hash));
    all += name + line;
  }
  char id[17];
  std::snprintf(id, sizeof id, "%016llx", static_cast<unsigned long long>(ReplayHash(all)));
  c.id = id;
  return c;
}

// The first match wins. The result points into `hosted` and holds only while that vector is
// unchanged.
const HostedContent* ContentOf(const Replay& replay, const std::vector<HostedContent>& hosted) {
  for (const HostedContent& c : hosted) {
    bool all = true, any = false;
    // Without `any`, a recording that reads no file would match the first content.
    for (const ReplayRecord& r : replay.records) {
      if (r.kind != ReplayRecord::Kind::Read) continue;
      any = true;
      const std::string name = Upper(r.name);
      const auto it =
          std::find_if(c.files.begin(), c.files.end(), [&](const auto& f) { return f.first == name; });
      if (it == c.files.end() || it->second != r.hash) {
        all = false;
        break;
      }
    }
    if (all && any) return &c;
  }
  return nullptr;
}

}  // namespace kal
