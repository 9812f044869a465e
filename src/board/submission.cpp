/*
 * Decides whether an uploaded name and recording may enter the queue. The checks go from cheap to
 * costly: name, size, characters and format prefix come before the full parse, and the digest is
 * computed last. The first check that fails ends the work with an HTTP status and a reason. An
 * accepted submission keeps status 0 and carries the normalised name and the digest.
 */
#include "board/submission.h"

#include <openssl/evp.h>

#include <new>

#include "board/verify.h"

namespace kal {

namespace {

Submission Refuse(int status, std::string why) {
  Submission s;
  s.status = status;
  s.error = std::move(why);
  return s;
}

}  // namespace

std::string BoardName(std::string_view name) {
  // An empty result stands for a refusal: "Ann 2" gives "ANN 2", while "A-B" gives nothing.
  if (name.empty() || name.size() > kNameMax) return {};
  std::string s;
  for (const char c : name) {
    // What the prompt appends: a space, a digit, a letter (a lower-case one as its capital).
    if (c >= 'a' && c <= 'z')
      s += static_cast<char>(c - 'a' + 'A');
    else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ')
      s += c;
    else
      return {};
  }
  return s;
}

std::string Sha256Hex(std::string_view bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), md, &n, EVP_sha256(), nullptr) != 1) throw std::bad_alloc();
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s;
  for (unsigned int i = 0; i < n; ++i) {
    // The high half of the byte goes first, so 0x3f becomes "3f".
    s += kHex[md[i] >> 4];
    s += kHex[md[i] & 15];
  }
  return s;
}

Submission CheckSubmission(std::string_view name, std::string_view recording, std::string_view version,
                           const std::vector<HostedContent>& hosted) {
  Submission s;
  s.name = BoardName(name);
  if (s.name.empty())
    return Refuse(400, "a name is 1 to " + std::to_string(kNameMax) +
                           " letters, digits and spaces, as the game's name prompt takes it");
  if (recording.empty()) return Refuse(400, "the body holds no recording");
  if (recording.size() > kMaxRecordingBytes)
    return Refuse(413, "a recording is at most " + std::to_string(kMaxRecordingBytes >> 20) + " MB");
  // Tabs, carriage returns and bytes above 126 are refused, whether char is signed or not.
  for (const char c : recording)
    if ((c < ' ' || c > '~') && c != '\n') return Refuse(400, "a recording is plain text, and this is not");
  if (!recording.starts_with(kReplayFormat)) return Refuse(400, "not a Kaldreon recording");
  Replay replay;
  try {
    replay = ParseReplay(recording, version);
  } catch (const ReplayError& e) {
    // This depends on the wording of ParseReplay's message: that prefix means another program's
    // recording and gives 422, with the text cut at the first semicolon. Other parse errors give
    // 400.
    const bool foreign = e.message.starts_with("recorded by ");
    return Refuse(foreign ? 422 : 400, foreign ? e.message.substr(0, e.message.find(';')) +
                                                     ": this board verifies " + std::string(version) + " only"
                                               : "the recording does not read: " + e.message);
  } catch (const std::bad_alloc&) {
    return Refuse(413, "the recording does not fit in memory");
  }
  if (!ContentOf(replay, hosted))
    return Refuse(422, "the recording was played on a content this board does not host");
  s.digest = Sha256Hex(recording);
  return s;
}

}  // namespace kal
