// kaldreon-art [ART [BMP]]: builds the sprite sheet bitmap from its text art
// (default art/sprites.txt -> data/kaldreon.spr, run from the source tree).
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "sprite_sheet.h"

int main(int argc, char** argv) {
  const std::string artPath = argc > 1 ? argv[1] : "art/sprites.txt";
  const std::string bmpPath = argc > 2 ? argv[2] : "data/kaldreon.spr";
  std::ifstream in(artPath, std::ios::binary);
  if (!in) {
    std::cerr << artPath << ": cannot be read\n";
    return 1;
  }
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  kal::art::Sheet sheet;
  std::string error;
  if (!kal::art::ParseArt(text, sheet, error)) {
    std::cerr << artPath << ":" << error << "\n";
    return 1;
  }
  const auto bmp = kal::art::EncodeBmp(sheet);
  std::ofstream out(bmpPath, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
  if (!out) {
    std::cerr << bmpPath << ": cannot be written\n";
    return 1;
  }
  std::cout << "wrote " << bmpPath << " (" << bmp.size() << " bytes)\n";
  return 0;
}
