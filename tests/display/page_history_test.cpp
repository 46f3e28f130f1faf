// The page history of a run view: 20 entries, back, forward and push.

#include <gtest/gtest.h>

#include "display/run_view.h"

namespace {

// Pages differ only in the last number, so comparing codes tells which page came back.
KSTObjectCode Page(std::int32_t n) { return KSTObjectCode{0, 4, n}; }

TEST(PageHistory, BackAndForwardWalkWhatWasPushed) {
  KSTPageHistory history;
  KSTObjectCode out;
  EXPECT_FALSE(history.Back(out));
  EXPECT_FALSE(history.Forward(out));
  // Push answers the index at which the page was stored, so the first page goes to 0.
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(history.Push(Page(n)), n - 1);
  EXPECT_FALSE(history.Forward(out));
  ASSERT_TRUE(history.Back(out));
  EXPECT_EQ(out, Page(2));
  ASSERT_TRUE(history.Back(out));
  EXPECT_EQ(out, Page(1));
  EXPECT_FALSE(history.Back(out));  // index 0
  ASSERT_TRUE(history.PeekForward(out));
  EXPECT_EQ(out, Page(2));
  EXPECT_EQ(history.GetCurrentIndex(), 0);  // peeking does not step
  ASSERT_TRUE(history.Forward(out));
  EXPECT_EQ(out, Page(2));
}

TEST(PageHistory, PushAfterBackDiscardsTheForwardEntries) {
  KSTPageHistory history;
  KSTObjectCode out;
  for (int n = 1; n <= 4; ++n) history.Push(Page(n));
  history.Back(out);
  history.Back(out);
  // Four pushes and two steps back leave page 2 current at index 1. Page 9 then takes index 2, and
  // pages 3 and 4 are gone.
  history.Push(Page(9));
  EXPECT_FALSE(history.Forward(out));
  ASSERT_TRUE(history.Back(out));
  EXPECT_EQ(out, Page(2));
}

TEST(PageHistory, KeepsTheTwentyNewestEntries) {
  KSTPageHistory history;
  // Five pushes more than fit drop the five oldest pages, so page 6 moves down to index 0.
  for (int n = 1; n <= 25; ++n) history.Push(Page(n));
  EXPECT_EQ(history.GetCurrentIndex(), 19);
  EXPECT_EQ(history.GetAt(0), Page(6));
  EXPECT_EQ(history.GetAt(19), Page(25));
  // Back answers the entry below the newest; forward then the newest again.
  KSTObjectCode out;
  ASSERT_TRUE(history.Back(out));
  EXPECT_EQ(out, Page(24));
  ASSERT_TRUE(history.Forward(out));
  EXPECT_EQ(out, Page(25));
  int backs = 0;
  while (history.Back(out)) ++backs;
  // From index 19 there are 19 steps down to index 0. The failing Back that ends the loop leaves
  // out alone, so it still holds page 6.
  EXPECT_EQ(backs, 19);
  EXPECT_EQ(out, Page(6));
}

}  // namespace
