/*
 * Draws each line as soon as it is read, and holds the file open through the waits so the next
 * page continues from there.
 */
#include "content/instructions.h"

#include "platform/keyboard.h"

namespace kal {

void ShowInstructions(Game& g) {
  TextFile file;
  g.m.OpenText(file, "KALDREON.TXT");
  Text line;
  for (int page = 1; page <= 3; ++page) {
    g.gfx.ClearViewport();
    for (int l = 1; l <= 25; ++l) {
      g.m.ReadLine(file, line);
      // Only the first "%" of a line shows as "9".
      const std::size_t percent = line.view().find('%');
      // Text does not check its index, so npos must not reach it.
      if (percent != std::string_view::npos) line[percent] = '9';
      g.gfx.DrawText(0, 8 * (l - 1), line);
    }
    WaitForClick(g);
  }
  g.m.CloseText(file);
}

}  // namespace kal
