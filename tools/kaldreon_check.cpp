// kaldreon-check [DIR]: checks the game's content files in DIR (default data/) as the game reads
// them. Prints FILE:LINE: message for each problem (line 0: the file as a whole) and exits 1 if
// there was any, 0 otherwise.
#include <iostream>

#include "content_check.h"

int main(int argc, char** argv) {
  if (argc > 2) {
    std::cerr << "usage: kaldreon-check [DIR]\n";
    return 2;
  }
  const std::filesystem::path dir = argc == 2 ? argv[1] : "data";
  const int problems = kal::check::CheckContent(dir, std::cout);
  if (problems > 0) {
    std::cerr << "kaldreon-check: " << problems << (problems == 1 ? " problem" : " problems") << " in "
              << dir.string() << "\n";
    return 1;
  }
  return 0;
}
