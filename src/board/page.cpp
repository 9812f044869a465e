/*
 * Builds the board's HTML page and JSON replies as strings, from data the caller has already
 * fetched. BoardPage and BoardJson walk the same boards in the order given, and number the entries
 * by position. Text goes through HtmlEscape or JsonString at the point where it is written, while
 * numbers are written directly. LevelText is shared, so the page and the JSON show a level alike.
 */
#include "board/page.h"

#include <cstdio>

namespace kal {

// Both kinds of quote are replaced as well, so the result can stand inside a quoted attribute, as
// the watch address does.
std::string HtmlEscape(std::string_view s) {
  std::string out;
  for (const char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string JsonString(std::string_view s) {
  std::string out = "\"";
  for (const char c : s) {
    // Plain char may be signed: without the cast a byte such as 0xE9 would be negative, pass for a
    // control character and print as ffffffe9.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u >= 0x7F) {
      // Names and reasons are ASCII; anything else is written as a code so the JSON stays valid.
      char e[8];
      std::snprintf(e, sizeof e, "\\u%04x", u);
      out += e;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string LevelText(int level, bool won) {
  return won ? "ALL" : std::to_string(level);
}

std::string BoardPage(const std::vector<ShownBoard>& boards, std::string_view watch) {
  std::string p =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>Kaldreon board</title>\n<style>\n"
      "body { background: #000; color: #7f7; font-family: monospace; margin: 2em; }\n"
      "a { color: #bfb; } table { border-collapse: collapse; } td, th { padding: 0.2em 0.8em; }\n"
      "td.n { text-align: right; }\n</style>\n</head>\n<body>\n<h1>Kaldreon board</h1>\n"
      "<p>Every score here was found by the board itself, playing the game's recording again.</p>\n";
  if (boards.empty()) p += "<p>No game has been verified yet.</p>\n";
  for (const ShownBoard& b : boards) {
    p += "<h2>" + HtmlEscape(b.key.version) + ", content " + HtmlEscape(b.key.content) + "</h2>\n";
    p += "<table>\n<thead><tr><th>No.</th><th>Name</th><th>Level</th><th>Score</th><th>Date (UTC)</th>"
         "<th>Recording</th></tr></thead>\n<tbody>\n";
    // The rank starts again for each board and counts rows, so equal scores still get different
    // numbers.
    int rank = 0;
    for (const BoardEntry& e : b.top) {
      const std::string id = std::to_string(e.submission);
      // The id joins whatever query the watch address already has: "/play/" gives
      // "/play/?watch=7", while an address with a "?" gets "&amp;watch=7", which the browser reads
      // as a plain ampersand.
      p += "<tr><td class=\"n\">" + std::to_string(++rank) + "</td><td>" + HtmlEscape(e.name) +
           "</td><td class=\"n\">" + LevelText(e.level, e.won) + "</td><td class=\"n\">" +
           std::to_string(e.points) + "</td><td>" + HtmlEscape(e.date) + "</td><td><a href=\"/api/v1/games/" +
           id + "/recording\">recording</a> <a href=\"" + HtmlEscape(watch) +
           (watch.find('?') == std::string_view::npos ? "?" : "&amp;") + "watch=" + id +
           "\">watch</a></td></tr>\n";
    }
    p += "</tbody>\n</table>\n";
  }
  return p + "</body>\n</html>\n";
}

std::string BoardJson(const std::vector<ShownBoard>& boards) {
  std::string j = "{\"boards\": [";
  for (std::size_t i = 0; i < boards.size(); ++i) {
    const ShownBoard& b = boards[i];
    // The separator goes before every item but the first, so an empty list still closes properly.
    // The std::string is needed because two character pointers cannot be added.
    j += (i ? ", " : "") + std::string("{\"content\": ") + JsonString(b.key.content) +
         ", \"version\": " + JsonString(b.key.version) + ", \"entries\": [";
    for (std::size_t k = 0; k < b.top.size(); ++k) {
      const BoardEntry& e = b.top[k];
      j += (k ? ", " : "") + std::string("{\"rank\": ") + std::to_string(k + 1) +
           ", \"name\": " + JsonString(e.name) + ", \"score\": " + std::to_string(e.points) +
           ", \"level\": " + JsonString(LevelText(e.level, e.won)) + ", \"date\": " + JsonString(e.date) +
           ", \"id\": " + std::to_string(e.submission) + "}";
    }
    j += "]}";
  }
  return j + "]}";
}

std::string StatusJson(const SubmissionStatus& s) {
  switch (s.state) {
    case SubmissionState::Queued:
      return "{\"state\": \"queued\"}";
    case SubmissionState::Refused:
      return "{\"state\": \"refused\", \"reason\": " + JsonString(s.reason) + "}";
    case SubmissionState::Verified:
      // Verified leaves the switch for the reply below, the only one that carries a score and
      // rank.
      break;
  }
  // The level is a JSON string even when it is a number, because a won game gives "ALL".
  return "{\"state\": \"verified\", \"score\": " + std::to_string(s.points) +
         ", \"level\": " + JsonString(LevelText(s.level, s.won)) + ", \"rank\": " + std::to_string(s.rank) +
         "}";
}

std::string ErrorJson(std::string_view why) {
  return "{\"error\": " + JsonString(why) + "}";
}

}  // namespace kal
