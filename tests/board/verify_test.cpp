// The board's judgement of a recording, on the real game: the score it finds is the one the game
// itself wrote into its table; a recording changed anywhere, cut short, of another program or
// content, or ending inside a game is refused with its reason; a submission's fields are checked
// before anything is kept; the page escapes what it shows and passes tidy.
#include "board/verify.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "board/board_fixture.h"
#include "board/page.h"
#include "board/submission.h"
#include "board/worker.h"

namespace kal {
namespace {

using test::Record;

std::vector<HostedContent> Shipped() {
  return {LoadContent(test::kShippedContent)};
}

using test::Recheck;

class Verification : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { game_ = new test::RecordedGame(Record(test::PlayScript(20000, "Ace"), 3)); }
  static void TearDownTestSuite() { delete game_; }
  static test::RecordedGame* game_;
};
test::RecordedGame* Verification::game_ = nullptr;

TEST_F(Verification, FindsTheScoreTheGameEnteredAndTheNameTypedAtItsPrompt) {
  ASSERT_FALSE(game_->recording.empty());
  const long hundreds = test::TableScore(game_->table, "ACE");
  ASSERT_GT(hundreds, 0) << "the game entered its score under the typed name";
  const Verdict v = VerifyRecording(game_->recording, Shipped());
  ASSERT_TRUE(v.verified) << v.reason;
  ASSERT_EQ(v.games.size(), 1u);
  EXPECT_EQ(v.games[0].points, static_cast<uint32_t>(hundreds * 100));
  EXPECT_EQ(v.games[0].typed, "ACE");
  EXPECT_EQ(v.games[0].level, 1);
  EXPECT_FALSE(v.games[0].won);
  EXPECT_GT(v.games[0].endFrame, 20u * 60 * 9 / 10) << "the game ended after its 20 s of play";
  EXPECT_EQ(v.content, Shipped()[0].id);
}

TEST_F(Verification, AGameWithNoPlaceInTheTableKeepsNoTypedName) {
  // The shipped table's scores are beyond a blind pilot: no prompt, so the submitted name counts.
  std::ifstream shipped(test::kShippedContent / "KALDREON.SCO", std::ios::binary);
  const std::string table{std::istreambuf_iterator<char>(shipped), std::istreambuf_iterator<char>()};
  const test::RecordedGame g = Record(test::PlayScript(3000, ""), 5, table);
  const Verdict v = VerifyRecording(g.recording, Shipped());
  ASSERT_TRUE(v.verified) << v.reason;
  ASSERT_EQ(v.games.size(), 1u);
  EXPECT_EQ(v.games[0].typed, "");
  EXPECT_EQ(EntryName(v.games[0], "SENT"), "SENT");
}

TEST_F(Verification, EveryChangedRecordIsRefusedEvenWithItsCheckMadeGood) {
  // Each input record in turn changed the way a cheat would: a key byte, a move, a time. The
  // replay then plays another game, and the pictures of the recording say so.
  const std::string& rec = game_->recording;
  int edits = 0;
  for (std::size_t at = rec.find(" move "); at != std::string::npos && edits < 4;
       at = rec.find(" move ", at + 40)) {
    std::string edited = rec;
    const std::size_t digit = edited.find_first_of("0123456789", at + 6);
    edited[digit] = edited[digit] == '9' ? '1' : static_cast<char>(edited[digit] + 1);
    const Verdict v = VerifyRecording(Recheck(edited), Shipped());
    EXPECT_FALSE(v.verified) << "edit at " << at;
    ++edits;
  }
  // A score claimed by the seed: another game altogether.
  std::string seeded = rec;
  seeded.replace(seeded.find(" seed 3\n"), 8, " seed 4\n");
  const Verdict v = VerifyRecording(Recheck(seeded), Shipped());
  EXPECT_FALSE(v.verified);
  EXPECT_NE(v.reason.find("leaves the recorded game"), std::string::npos) << v.reason;
  // Without the check made good: damaged.
  std::string raw = rec;
  const std::size_t move = raw.find(" move 8 ");
  ASSERT_NE(move, std::string::npos);
  raw[move + 6] = '9';
  EXPECT_NE(VerifyRecording(raw, Shipped()).reason.find("damaged"), std::string::npos);
}

TEST_F(Verification, RefusesWhatIsNoWholeGameOfThisProgramAndContent) {
  const std::string& rec = game_->recording;
  std::string foreign = rec;
  foreign.replace(foreign.find("kaldreon 1"), test::kBoardGame.size(), "kaldreon 0.9.1");
  const test::RecordedGame inside = Record(test::PlayScript(3000, "", 0, false), 3);
  const test::RecordedGame title = Record("at 300 key Space tap\nat 3000 end\n", 3);
  std::string otherContent = rec;
  const std::size_t lv1 = otherContent.find("read KALDREON.LV1 ") + 18;
  otherContent[lv1] = otherContent[lv1] == '0' ? '1' : '0';
  const struct {
    const char* what;
    std::string recording;
    const char* says;
  } cases[] = {
      {"another version", foreign,
       "recorded by kaldreon 0.9.1: this board verifies kaldreon " KALDREON_VERSION " only"},
      {"cut short", rec.substr(0, rec.size() / 2), "cut short"},
      {"not a recording", "GIF89a\n", "not a Kaldreon recording"},
      {"ends inside a game", inside.recording, "ends inside a game"},
      {"plays no game", title.recording, "plays no game"},
      {"another content", Recheck(otherContent), "content this board does not host"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Verdict v = VerifyRecording(c.recording, Shipped());
    EXPECT_FALSE(v.verified);
    EXPECT_NE(v.reason.find(c.says), std::string::npos) << v.reason;
  }
}

TEST_F(Verification, TheWorkerProcessGivesTheSameVerdictWithinItsLimits) {
  const std::filesystem::path board = std::filesystem::path(KALDREON_BINARY_DIR) / "kaldreon-board";
  const Verdict inProcess = VerifyRecording(game_->recording, Shipped());
  const Verdict worker = VerifyInWorker(board, {test::kShippedContent}, game_->recording, WorkerLimits{});
  ASSERT_TRUE(worker.verified) << worker.reason;
  EXPECT_EQ(WriteVerdict(worker), WriteVerdict(inProcess));
#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer build sets no address-space limit
  // Too little memory to play in: refused, and the server goes on.
  WorkerLimits tight;
  tight.memoryBytes = 16u << 20;
  const Verdict starved = VerifyInWorker(board, {test::kShippedContent}, game_->recording, tight);
  EXPECT_FALSE(starved.verified);
  EXPECT_FALSE(starved.reason.empty());
#endif
  // A verdict that does not read is a refusal, never an entry.
  for (const char* answer : {"", "content 0123456789abcdef\nverified\n", "content x\ngame 1 2 3\nverified\n",
                             "content 0123456789abcdef\ngame 100 1 0 5 A\nverified\nmore\n"})
    EXPECT_FALSE(ReadVerdict(answer).verified) << answer;
}

// A player's window starts frames early when the player's input comes during their waits, and its
// recording keeps each early start: the board plays the game again to the same score, and an
// early start moved to a frame whose wait it does not fall in is another game, refused.
TEST(EarlyFrames, AGameWhoseFramesStartedEarlyIsVerifiedAndItsStartsAreFacts) {
  // Every action 7 ms after a frame's grid point, in the middle of the frame's wait.
  std::string script;
  const std::string grid = test::PlayScript(6000, "Ace");
  for (std::size_t at = 0; at < grid.size();) {
    const std::size_t eol = grid.find('\n', at);
    const std::string line = grid.substr(at, eol - at);
    const std::size_t space = line.find(' ', 3);
    script += "at " + std::to_string(std::stoi(line.substr(3, space - 3)) + 7) + line.substr(space) + "\n";
    at = eol + 1;
  }
  const test::RecordedGame g = Record(script, 3, test::LowTable(), true);
  const std::size_t early = g.recording.find(" early ");
  ASSERT_NE(early, std::string::npos) << "the input started frames early";
  const long hundreds = test::TableScore(g.table, "ACE");
  ASSERT_GT(hundreds, 0);
  const Verdict v = VerifyRecording(g.recording, Shipped());
  ASSERT_TRUE(v.verified) << v.reason;
  ASSERT_EQ(v.games.size(), 1u);
  EXPECT_EQ(v.games[0].points, static_cast<uint32_t>(hundreds * 100));
  EXPECT_EQ(v.games[0].typed, "ACE");

  std::string moved = g.recording;
  const std::size_t eol = moved.find('\n', early);
  const uint64_t frame = std::stoull(moved.substr(early + 7, eol - early - 7));
  moved.replace(early + 7, eol - early - 7, std::to_string(frame + 1));
  const Verdict refused = VerifyRecording(Recheck(moved), Shipped());
  EXPECT_FALSE(refused.verified);
  EXPECT_NE(refused.reason.find("leaves the recorded game"), std::string::npos) << refused.reason;
}

TEST(Submission, NamesAreWhatTheNamePromptTakes) {
  const struct {
    std::string name;
    std::string shown;  // empty: refused
  } cases[] = {
      {"ace", "ACE"},
      {"Mx 42", "MX 42"},
      {std::string(30, 'Z'), std::string(30, 'Z')},
      {std::string(31, 'Z'), ""},
      {std::string(10000, 'A'), ""},
      {"", ""},
      {"<b>", ""},
      {"A&B", ""},
      {"O'NEIL", ""},
      {"\"Q\"", ""},
      {"caf\xc3\xa9", ""},
      {"\xff\xfe", ""},
      {std::string("A\0B", 3), ""},
      {"TAB\t", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(BoardName(c.name), c.shown) << c.name.substr(0, 40);
}

TEST_F(Verification, HostileSubmissionsGetTheirStatusAndReasonBeforeAnythingIsKept) {
  const std::vector<HostedContent> hosted = Shipped();
  const std::string& rec = game_->recording;
  std::string foreign = rec;
  foreign.replace(foreign.find("kaldreon 1"), test::kBoardGame.size(), "kaldreon 0.9.1");
  std::string binary = rec;
  binary[40] = '\xff';
  const struct {
    const char* what;
    std::string name, body;
    int status;
    const char* says;
  } cases[] = {
      {"a long name", std::string(10000, 'A'), rec, 400, "a name is 1 to 30"},
      {"invalid UTF-8 in the name", "\xc3\x28", rec, 400, "a name is"},
      {"no body", "ACE", "", 400, "no recording"},
      {"huge", "ACE", std::string(kMaxRecordingBytes + 1, 'x'), 413, "at most 8 MB"},
      {"not text", "ACE", binary, 400, "plain text"},
      {"truncated", "ACE", rec.substr(0, rec.size() - 20), 400, "does not read"},
      {"another version", "ACE", foreign, 422, "this board verifies"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Submission s = CheckSubmission(c.name, c.body, test::kBoardGame, hosted);
    EXPECT_EQ(s.status, c.status) << s.error;
    EXPECT_NE(s.error.find(c.says), std::string::npos) << s.error;
  }
  HostedContent modded = hosted[0];
  modded.files[0].second ^= 1;
  const Submission wrong = CheckSubmission("ACE", rec, test::kBoardGame, {modded});
  EXPECT_EQ(wrong.status, 422);
  EXPECT_NE(wrong.error.find("content"), std::string::npos);
  const Submission ok = CheckSubmission("ace", rec, test::kBoardGame, hosted);
  EXPECT_EQ(ok.status, 0) << ok.error;
  EXPECT_EQ(ok.name, "ACE");
  EXPECT_EQ(ok.digest, Sha256Hex(rec));
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Page, ShowsEveryTextAsTextAndPassesTidy) {
  ShownBoard b;
  b.key = {"0123456789abcdef", "kaldreon <1> & \"2\""};
  b.top.push_back({7, "<script>alert('x')</script> & \"Q\"", 12300, 3, false, "2027-01-04 10:00", "", ""});
  b.top.push_back({8, "ACE", 100, 9, true, "2027-01-04 10:01", "", ""});
  const std::string page = BoardPage({b}, "/play/?a=1&b=2");
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_NE(page.find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &quot;Q&quot;"),
            std::string::npos);
  EXPECT_NE(page.find("kaldreon &lt;1&gt; &amp; &quot;2&quot;"), std::string::npos);
  EXPECT_NE(page.find("href=\"/api/v1/games/7/recording\""), std::string::npos);
  EXPECT_NE(page.find("href=\"/play/?a=1&amp;b=2&amp;watch=7\""), std::string::npos);
  EXPECT_NE(page.find(">ALL<"), std::string::npos) << "a game won shows as the table shows it";
  EXPECT_EQ(test::TidyErrors(page), "");
  EXPECT_NE(BoardJson({b}).find("\"name\": \"<script>alert('x')</script> & \\\"Q\\\"\""), std::string::npos)
      << BoardJson({b});
}

}  // namespace
}  // namespace kal
