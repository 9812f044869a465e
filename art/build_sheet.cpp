// kaldreon-art [ART [BMP]]: builds the sprite sheet bitmap from its text art
// (default art/sprites.txt -> data/kaldreon.spr, run from the source tree).
// kaldreon-art --icon SIZE PNG [ART]: the program's desktop icon, the ship of the same art, as a
// SIZE x SIZE PNG (the build makes the installed icons so).
#include <stb/stb_image_write.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "app_icon.h"
#include "sprite_sheet.h"

int main(int argc, char** argv) {
  const bool icon = argc > 1 && std::string(argv[1]) == "--icon";
  if (icon && argc < 4) {
    std::cerr << "usage: kaldreon-art --icon SIZE PNG [ART]\n";
    return 2;
  }
  const int arg = icon ? 4 : 1;
  const std::string artPath = argc > arg ? argv[arg] : "art/sprites.txt";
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
  if (icon) {
    const int size = std::atoi(argv[2]);
    if (size < 16 || size > 1024) {
      std::cerr << "the icon's size must be 16 .. 1024\n";
      return 2;
    }
    const kal::art::Icon ship = kal::art::ShipIcon(sheet, size);
    if (stbi_write_png(argv[3], size, size, 4, ship.rgba.data(), size * 4) == 0) {
      std::cerr << argv[3] << ": cannot be written\n";
      return 1;
    }
    return 0;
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
