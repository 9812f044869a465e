// A shell command run to its end, as a player's shell runs the program: what it said on standard
// output and error together, and its exit status (-1 when it did not exit by itself).
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace kal::test {

struct ProgramRun {
  int code;
  std::string output;  // standard output and error together
};

inline ProgramRun Shell(const std::string& command) {
  ProgramRun r{-1, {}};
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
  const int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

}  // namespace kal::test
