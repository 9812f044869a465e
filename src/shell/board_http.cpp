// The board's HTTP: a recorded game posted to the board and its verdict polled for, through
// cpp-httplib. A module of its own (kaldreon-board-http.so), which the program loads the first
// time it sends a game (board_client.cpp), so that a start pays nothing for it.
#include <httplib.h>

#include <thread>

#include "shell/board_client.h"

namespace kal {

namespace {

// The value of "key" in a flat JSON object the board wrote: a number's digits, or a string's text
// (its escapes undone; the board writes only ASCII).
std::string JsonValue(const std::string& body, std::string_view key) {
  // Appended, not "\"" + key: GCC 12 at -O3 sees a false overlap in the latter (-Wrestrict).
  std::string want = "\"";
  want.append(key).append("\": ");
  std::size_t at = body.find(want);
  if (at == std::string::npos) return {};
  at += want.size();
  std::string v;
  if (at < body.size() && body[at] == '"') {
    for (++at; at < body.size() && body[at] != '"'; ++at) {
      if (body[at] == '\\' && at + 1 < body.size()) {
        ++at;
        if (body[at] == 'u') {
          at += 4;  // a code outside ASCII: left out
          continue;
        }
      }
      v += body[at];
    }
    return v;
  }
  while (at < body.size() && ((body[at] >= '0' && body[at] <= '9') || body[at] == '-')) v += body[at++];
  return v;
}

// "http://host:port/prefix" into the client's "http://host:port" and the path before /api/.
bool SplitBoard(std::string_view board, std::string& origin, std::string& prefix) {
  const std::size_t scheme = board.find("://");
  if (scheme == std::string_view::npos) return false;
  const std::size_t path = board.find('/', scheme + 3);
  origin = std::string(board.substr(0, path));
  prefix = path == std::string_view::npos ? std::string() : std::string(board.substr(path));
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  return origin.size() > scheme + 3;
}

BoardAnswer Answer(BoardAnswer::State state, std::string line) {
  return {state, std::move(line)};
}

}  // namespace

BoardAnswer SendOverHttp(std::string_view board, const std::string& recording, std::string_view name,
                         std::chrono::seconds wait, const std::atomic<bool>* cancel) {
  std::string origin, prefix;
  if (!SplitBoard(board, origin, prefix))
    return Answer(BoardAnswer::State::Unreachable, "the board's address does not read");
  httplib::Client client(origin);
  if (!client.is_valid()) return Answer(BoardAnswer::State::Unreachable, "the board's address does not read");
  client.set_connection_timeout(5, 0);
  client.set_read_timeout(10, 0);
  client.set_write_timeout(10, 0);
  const auto sent =
      client.Post(prefix + "/api/v1/games?name=" + httplib::detail::encode_query_param(std::string(name)),
                  recording, "application/octet-stream");
  if (!sent)
    return Answer(BoardAnswer::State::Unreachable,
                  "the board at " + std::string(board) + " cannot be reached");
  if (sent->status != 202) {
    const std::string why = JsonValue(sent->body, "error");
    return Answer(
        BoardAnswer::State::Refused,
        "the board refused the game: " + (why.empty() ? "status " + std::to_string(sent->status) : why));
  }
  const std::string id = JsonValue(sent->body, "id");
  if (id.empty()) return Answer(BoardAnswer::State::Unreachable, "the board's answer does not read");
  const auto until = std::chrono::steady_clock::now() + wait;
  for (;;) {
    const auto r = client.Get(prefix + "/api/v1/games/" + id);
    if (r && r->status == 200) {
      const std::string state = JsonValue(r->body, "state");
      if (state == "verified")
        return Answer(BoardAnswer::State::Verified,
                      "the board verified the game: " + JsonValue(r->body, "score") + " points, level " +
                          JsonValue(r->body, "level") + ", rank " + JsonValue(r->body, "rank"));
      if (state == "refused")
        return Answer(BoardAnswer::State::Refused,
                      "the board refused the game: " + JsonValue(r->body, "reason"));
    }
    if (std::chrono::steady_clock::now() >= until || (cancel && cancel->load()))
      return Answer(BoardAnswer::State::Waiting,
                    "the board has the game (number " + id + ") but has not verified it yet");
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
}

}  // namespace kal

// The one name the program looks up in the module.
extern "C" kal::SendToBoardFn* KaldreonBoardHttp() {
  return &kal::SendOverHttp;
}
