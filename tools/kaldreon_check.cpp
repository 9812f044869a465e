// kaldreon-check [--fairness] [DIR]: checks the game's content files in DIR (default data/) as the
// game reads them. Prints FILE:LINE: message for each problem (line 0: the file as a whole) and
// exits 1 if there was any, 0 otherwise. Then prints how fair the hits on the ship look (false
// kills and free passes, overall and for the worst pictures; with --fairness for every picture).
#include <iostream>
#include <string>

#include "content_check.h"
#include "fairness.h"

int main(int argc, char** argv) {
  int arg = 1;
  const bool every = argc > arg && std::string(argv[arg]) == "--fairness";
  arg += every;
  if (argc > arg + 1) {
    std::cerr << "usage: kaldreon-check [--fairness] [DIR]\n";
    return 2;
  }
  const std::filesystem::path dir = argc == arg + 1 ? argv[arg] : "data";
  const int problems = kal::check::CheckContent(dir, std::cout);
  kal::check::PrintFairness(dir, std::cout, every);
  if (problems > 0) {
    std::cerr << "kaldreon-check: " << problems << (problems == 1 ? " problem" : " problems") << " in "
              << dir.string() << "\n";
    return 1;
  }
  return 0;
}
