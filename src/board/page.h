// What the board shows: the plain HTML page (no script needed; each content's board, its best 100,
// each entry with its recording and a link to watch it in the browser version) and the JSON the
// clients read. Every text from a submission is escaped where it is written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "board/store.h"

namespace kal {

inline constexpr int kBoardTop = 100;

struct ShownBoard {
  BoardKey key;
  std::vector<BoardEntry> top;
};

std::string HtmlEscape(std::string_view s);
std::string JsonString(std::string_view s);

// `watch` is the browser version's address; an entry's link adds "?watch=ID" to it.
std::string BoardPage(const std::vector<ShownBoard>& boards, std::string_view watch);
std::string BoardJson(const std::vector<ShownBoard>& boards);
std::string StatusJson(const SubmissionStatus& s);
std::string ErrorJson(std::string_view why);

// The level as the table shows it: the number, or "ALL" for a game won.
std::string LevelText(int level, bool won);

}  // namespace kal
