#include "machine/record/input_script.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace kal {

namespace {

constexpr uint64_t kTapMs = 50;  // a tap's key is held this long; typed keys are as far apart

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// The next blank-separated word, taken off the front of s.
std::string_view Word(std::string_view& s) {
  // An empty result means that nothing was left, which is how callers notice a missing word.
  s = Trim(s);
  std::size_t n = 0;
  while (n < s.size() && !std::isspace(static_cast<unsigned char>(s[n]))) ++n;
  std::string_view w = s.substr(0, n);
  s.remove_prefix(n);
  return w;
}

bool EndsInPng(std::string_view file) {
  if (file.size() < 4) return false;
  const std::string_view tail = file.substr(file.size() - 4);
  return tail[0] == '.' && std::tolower(static_cast<unsigned char>(tail[1])) == 'p' &&
         std::tolower(static_cast<unsigned char>(tail[2])) == 'n' &&
         std::tolower(static_cast<unsigned char>(tail[3])) == 'g';
}

// The whole word must be a number that fits T: "12x" fails, and so does a value out of range. The
// plus sign is dropped because from_chars does not accept one.
template <typename T>
bool Number(std::string_view w, T& value) {
  if (w.empty()) return false;
  if (w.front() == '+') w.remove_prefix(1);
  const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), value);
  return ec == std::errc() && end == w.data() + w.size();
}

struct Parser {
  int line = 0;
  std::vector<ScriptAction> out;

  [[noreturn]] void Fail(const std::string& message) const { throw ScriptError{line, message}; }

  [[noreturn]] void PastTheLimit(const std::string& time) const {
    Fail("time " + time + " is past the limit of 24 hours (" + std::to_string(kScriptLimitMs) + " ms)");
  }

  // Times derived from a line's own time pass through here too, so the limit also holds for the
  // end of a tap that starts just below it. Mouse buttons travel in dx, 0 for left and 1 for
  // right.
  void Add(uint64_t ms, ScriptAction::Kind kind, HostKey key = HostKey::Esc, int dx = 0, int dy = 0) {
    if (ms > kScriptLimitMs) PastTheLimit(std::to_string(ms));  // a tap's release or a typed key
    ScriptAction a;
    a.timeUs = ms * 1000;
    a.kind = kind;
    a.key = key;
    a.dx = dx;
    a.dy = dy;
    out.push_back(std::move(a));
  }

  // Shift goes down before the key and comes up after it. The pairs share a time, so only the
  // order of these calls, kept by the stable sort, puts them right.
  void Tap(uint64_t ms, HostKey key, bool shifted) {
    if (shifted) Add(ms, ScriptAction::Kind::KeyDown, HostKey::LShift);
    Add(ms, ScriptAction::Kind::KeyDown, key);
    Add(ms + kTapMs, ScriptAction::Kind::KeyUp, key);
    if (shifted) Add(ms + kTapMs, ScriptAction::Kind::KeyUp, HostKey::LShift);
  }

  // Each character is a tap of its own. "ab" at 1000 gives a down at 1000, a up and then b down at
  // 1050, and b up at 1100.
  void Type(uint64_t ms, std::string_view text) {
    if (text.empty()) Fail("type needs a text");
    for (char c : text) {
      HostKey key;
      bool shifted = false;
      if (c == ' ') {
        key = HostKey::Space;
      } else if (std::isalnum(static_cast<unsigned char>(c))) {
        shifted = std::isupper(static_cast<unsigned char>(c)) != 0;
        if (!HostKeyFromName(std::string_view(&c, 1), key)) Fail("cannot type '" + std::string(1, c) + "'");
      } else {
        Fail("cannot type '" + std::string(1, c) + "': only letters, digits and spaces");
      }
      Tap(ms, key, shifted);
      ms += kTapMs;  // the next key goes down as this one comes up
    }
  }

  void Action(uint64_t ms, std::string_view rest) {
    const std::string_view verb = Word(rest);
    if (verb == "key") {
      const std::string_view name = Word(rest);
      const std::string_view how = Word(rest);
      HostKey key;
      if (name.empty()) Fail("key needs a key name");
      if (!HostKeyFromName(name, key)) Fail("unknown key '" + std::string(name) + "'");
      if (how == "down") {
        Add(ms, ScriptAction::Kind::KeyDown, key);
      } else if (how == "up") {
        Add(ms, ScriptAction::Kind::KeyUp, key);
      } else if (how == "tap") {
        Tap(ms, key, false);
      } else {
        Fail("key " + std::string(name) + " needs down, up or tap");
      }
    } else if (verb == "type") {
      // The text is the rest of the line as written, inner spaces included.
      Type(ms, Trim(rest));
      return;
    } else if (verb == "mouse") {
      const std::string_view what = Word(rest);
      if (what == "move") {
        int dx = 0, dy = 0;
        if (!Number(Word(rest), dx) || !Number(Word(rest), dy))
          Fail("mouse move needs two whole numbers DX DY");
        Add(ms, ScriptAction::Kind::MouseMove, HostKey::Esc, dx, dy);
      } else if (what == "left" || what == "right") {
        const std::string_view how = Word(rest);
        const int button = what == "left" ? 0 : 1;
        if (how == "down") {
          Add(ms, ScriptAction::Kind::MouseDown, HostKey::Esc, button);
        } else if (how == "up") {
          Add(ms, ScriptAction::Kind::MouseUp, HostKey::Esc, button);
        } else {
          Fail("mouse " + std::string(what) + " needs down or up");
        }
      } else {
        Fail("mouse needs move, left or right");
      }
    } else if (verb == "shot") {
      const std::string_view file = Word(rest);
      if (file.empty()) Fail("shot needs a file name");
      // A script may come from anyone: its pictures are PNG files and nothing else, so a shot
      // can never be aimed at a file of another kind (a start-up file, the score table).
      if (!EndsInPng(file)) Fail("shot needs a file name ending in .png");
      // ... and a bare name, written in the run's current directory: never a path elsewhere.
      if (file.find('/') != std::string_view::npos || file.find('\\') != std::string_view::npos)
        Fail("shot needs a bare file name, without a directory (it is written in the current directory)");
      Add(ms, ScriptAction::Kind::Shot);
      out.back().file = std::string(file);
    } else if (verb == "close") {
      Add(ms, ScriptAction::Kind::Close);
    } else if (verb == "end") {
      Add(ms, ScriptAction::Kind::End);
    } else if (verb.empty()) {
      Fail("a time needs an action after it");
    } else {
      Fail("unknown action '" + std::string(verb) + "'");
    }
    if (!Trim(rest).empty()) Fail("unexpected '" + std::string(Trim(rest)) + "' at the end of the line");
  }
};

}  // namespace

std::vector<ScriptAction> ParseInputScript(std::string_view text) {
  Parser p;
  uint64_t previousMs = 0;
  while (!text.empty()) {
    // Blank and comment lines count too, so an error names the line as an editor shows it.
    ++p.line;
    const std::size_t eol = text.find('\n');
    std::string_view ln = text.substr(0, eol);
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    // The cut comes before any action is read, so a # ends typed text as well: "type a#b" types
    // only a.
    ln = ln.substr(0, ln.find('#'));
    ln = Trim(ln);
    if (ln.empty()) continue;

    std::string_view rest = ln;
    const std::string_view first = Word(rest);
    uint64_t ms = 0;
    if (first == "at") {
      const std::string_view w = Word(rest);
      // Number would accept a leading plus, so it is refused here; a minus fails because ms is
      // unsigned.
      if (w.empty() || w.front() == '+' || !Number(w, ms)) p.Fail("at needs a time in milliseconds");
      if (ms > kScriptLimitMs) p.PastTheLimit(std::string(w));
      // An equal time is allowed, and such actions fire in the order written.
      if (ms < previousMs)
        p.Fail("time " + std::string(w) + " is before the previous line's " + std::to_string(previousMs));
    } else if (first.size() > 1 && first.front() == '+') {
      uint64_t delta = 0;
      // The first plus is already removed, and Number would drop a second one, so "++5" has to be
      // caught separately.
      if (!Number(first.substr(1), delta) || first[1] == '+') p.Fail("+MS needs a time in milliseconds");
      if (delta > kScriptLimitMs - previousMs)  // asked this way round, the sum cannot wrap
        p.PastTheLimit(std::to_string(previousMs) + " " + std::string(first));
      // After "at 1000 type hello", whose last key comes up at 1250, a line with +100 falls at
      // 1100, in the middle of the typing.
      ms = previousMs + delta;  // from the previous line's own time, not from its end
    } else {
      p.Fail("a line starts with 'at MS' or '+MS'");
    }
    previousMs = ms;
    p.Action(ms, rest);
  }
  // Taps and typed text reach past later lines; keep each time's actions in the order written.
  std::stable_sort(p.out.begin(), p.out.end(),
                   [](const ScriptAction& a, const ScriptAction& b) { return a.timeUs < b.timeUs; });
  return p.out;
}

}  // namespace kal
