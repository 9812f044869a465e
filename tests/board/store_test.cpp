// The board's store, the same cases on SQLite and on PostgreSQL: a recording submitted twice is one
// submission, the queue gives each submission to one claim at a time and again once its lease has
// run out, a verdict counts once, and the board ranks what was verified.
#include "board/store.h"

#include <gtest/gtest.h>

#include <thread>

#include "board/board_databases.h"

namespace kal {
namespace {

class Store : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (std::string(GetParam()) == "sqlite") {
      store_ = OpenSqliteStore((dir_.path() / "board.sqlite").string());
      reopen_ = [this] { return OpenSqliteStore((dir_.path() / "board.sqlite").string()); };
      return;
    }
    if (!test::PostgresUrl()) GTEST_SKIP() << "no PostgreSQL cluster (KALDREON_TEST_POSTGRES)";
    const std::string db = test::FreshPostgresDatabase();
    ASSERT_FALSE(db.empty());
    // PostgreSQL stores take a connection string too; OpenStore wants a URL, so open directly.
    store_ = OpenPostgresStore(db);
    reopen_ = [db] { return OpenPostgresStore(db); };
  }
  static Verdict Verified(std::vector<PlayedGame> games) {
    Verdict v;
    v.verified = true;
    v.content = "0123456789abcdef";
    v.games = std::move(games);
    return v;
  }
  test::TempDir dir_;
  std::unique_ptr<BoardStore> store_;
  std::function<std::unique_ptr<BoardStore>()> reopen_;
};

TEST_P(Store, TheSameRecordingTwiceIsOneSubmission) {
  bool fresh = false;
  const int64_t a = store_->Submit("d1", "ACE", "recording one", fresh);
  EXPECT_TRUE(fresh);
  const int64_t b = store_->Submit("d1", "OTHER NAME", "recording one", fresh);
  EXPECT_FALSE(fresh);
  EXPECT_EQ(a, b);
  const int64_t c = store_->Submit("d2", "ACE", std::string("two\0bytes\xff", 10), fresh);
  EXPECT_TRUE(fresh);
  EXPECT_NE(c, a);
  EXPECT_EQ(store_->Recording(c), std::string("two\0bytes\xff", 10)) << "kept byte for byte";
  EXPECT_EQ(store_->Count(SubmissionState::Queued), 2);
  // A second server on the same database sees the same, and the schema is not made twice.
  EXPECT_EQ(reopen_()->Count(SubmissionState::Queued), 2);
}

TEST_P(Store, EachClaimHoldsItsSubmissionUntilItsLeaseRunsOut) {
  bool fresh = false;
  const int64_t first = store_->Submit("d1", "ACE", "one", fresh);
  const int64_t second = store_->Submit("d2", "ACE", "two", fresh);
  auto other = reopen_();  // another server
  const auto a = store_->ClaimNext(std::chrono::seconds(1));
  const auto b = other->ClaimNext(std::chrono::seconds(1));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->id, first);
  EXPECT_EQ(a->recording, "one");
  EXPECT_EQ(b->id, second);
  EXPECT_FALSE(store_->ClaimNext(std::chrono::seconds(1))) << "both are held";
  // The first server dies with its claims; once the leases are over, they are taken up again.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  const auto again = other->ClaimNext(std::chrono::seconds(30));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->id, first);
  // Its late verdict and the new one: the first to arrive counts, once.
  store_->Decide(first, Verified({{5000, 2, false, 900, ""}}), "kaldreon 1.0.0");
  other->Decide(first, Verified({{5000, 2, false, 900, ""}, {100, 1, false, 990, ""}}), "kaldreon 1.0.0");
  const auto top = store_->Top({"0123456789abcdef", "kaldreon 1.0.0"}, 100);
  ASSERT_EQ(top.size(), 1u) << "nothing doubled";
  EXPECT_EQ(store_->Count(SubmissionState::Verified), 1);
}

TEST_P(Store, TheBoardRanksVerifiedGamesUnderTheirNames) {
  bool fresh = false;
  const int64_t a = store_->Submit("a", "SENT A", "a", fresh);
  const int64_t b = store_->Submit("b", "SENT B", "b", fresh);
  const int64_t c = store_->Submit("c", "SENT C", "c", fresh);
  const int64_t d = store_->Submit("d", "SENT D", "d", fresh);
  EXPECT_EQ(store_->Status(a)->state, SubmissionState::Queued);
  store_->Decide(a, Verified({{1200, 1, false, 100, "TYPED"}, {9900, 9, true, 5000, ""}}), "kaldreon 1.0.0");
  store_->Decide(b, Verified({{4000, 3, false, 300, ""}}), "kaldreon 1.0.0");
  store_->Decide(c, Verified({{99999, 4, false, 300, ""}}), "kaldreon 2.0.0");  // a board of its own
  Verdict refused;
  refused.reason = "the recording ends inside a game";
  store_->Decide(d, refused, "kaldreon 1.0.0");

  const auto top = store_->Top({"0123456789abcdef", "kaldreon 1.0.0"}, 100);
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(top[0].name, "SENT A");
  EXPECT_EQ(top[0].points, 9900u);
  EXPECT_TRUE(top[0].won);
  EXPECT_EQ(top[1].name, "SENT B");
  EXPECT_EQ(top[2].name, "TYPED") << "the name typed at the prompt wins over the one sent";
  EXPECT_EQ(top[2].date.size(), 16u) << top[2].date;
  EXPECT_EQ(store_->Top({"0123456789abcdef", "kaldreon 1.0.0"}, 2).size(), 2u);
  EXPECT_EQ(store_->Boards().size(), 2u);

  const auto sa = store_->Status(a), sb = store_->Status(b), sc = store_->Status(c), sd = store_->Status(d);
  EXPECT_EQ(sa->state, SubmissionState::Verified);
  EXPECT_EQ(sa->points, 9900u);
  EXPECT_EQ(sa->rank, 1);
  EXPECT_EQ(sb->rank, 2);
  EXPECT_EQ(sc->rank, 1);
  EXPECT_EQ(sd->state, SubmissionState::Refused);
  EXPECT_EQ(sd->reason, "the recording ends inside a game");
  EXPECT_FALSE(store_->Status(424242));
  EXPECT_FALSE(store_->Recording(424242));
}

TEST_P(Store, TextsFromASubmissionNeverBecomePartOfAStatement) {
  bool fresh = false;
  const std::string hostile = "'); DROP TABLE submissions; --";
  const int64_t id = store_->Submit(hostile, hostile, hostile, fresh);
  store_->Decide(id, Verified({{100, 1, false, 1, ""}}), hostile);
  const auto top = store_->Top({"0123456789abcdef", hostile}, 100);
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(top[0].name, hostile);
  EXPECT_EQ(store_->Recording(id), hostile);
}

INSTANTIATE_TEST_SUITE_P(Databases, Store, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& p) { return std::string(p.param); });

}  // namespace
}  // namespace kal
