// The board's check of a submission (the name and the body as they arrive): for any bytes it
// answers, never crashes, and what it accepts is a name the game's prompt takes and a recording of
// this program on the shipped content. The input is the name up to its first line break, then the
// body.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "board/submission.h"
#include "board/verify.h"
#include "fuzz_rig.h"

namespace {

const std::vector<kal::HostedContent>& Hosted() {
  static const std::vector<kal::HostedContent> hosted{
      kal::LoadContent(std::filesystem::path(KALDREON_SOURCE_DIR) / "data")};
  return hosted;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t eol = input.find('\n');
  const std::string_view name = eol == std::string_view::npos ? input : input.substr(0, eol);
  const std::string_view body = eol == std::string_view::npos ? std::string_view{} : input.substr(eol + 1);
  const kal::Submission s = kal::CheckSubmission(name, body, kal::BoardGameVersion(), Hosted());
  if (s.status != 0) {
    FUZZ_EXPECT(s.status == 400 || s.status == 413 || s.status == 422);
    FUZZ_EXPECT(!s.error.empty() && s.error.find('\n') == std::string::npos);
    return 0;
  }
  FUZZ_EXPECT(!s.name.empty() && s.name.size() <= kal::kNameMax && kal::BoardName(s.name) == s.name);
  FUZZ_EXPECT(s.digest.size() == 64 && s.digest.find_first_not_of("0123456789abcdef") == std::string::npos);
  FUZZ_EXPECT(body.starts_with(kal::kReplayFormat) && body.size() <= kal::kMaxRecordingBytes);
  return 0;
}
