// The shuffled order: a permutation walked both ways, reshuffled at each
// wrap without repeating the entry shown across the wrap.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "foundation/shuffle_order.h"
#include "platform/backend.h"
#include "platform/headless/headless_backend.h"
#include "platform/system/clock.h"

namespace {

class ShuffleOrderTest : public ::testing::Test {
 protected:
  // The clock's address is taken before the backend is handed over, because the move leaves the
  // local pointer empty. Tests may use it only between SetUp and TearDown, which shuts the
  // platform down.
  void SetUp() override {
    plat::HeadlessOptions options;
    options.clockStart = 1000;
    std::string error;
    auto backend = plat::HeadlessBackend::Create(options, &error);
    ASSERT_NE(backend, nullptr) << error;
    clock = &backend->Clock();
    plat::SetBackend(std::move(backend));
  }
  void TearDown() override { plat::ShutdownPlatform(0); }

  // As many distinct values as entries, the lowest 0 and the highest count - 1, can only be 0 to
  // count - 1 once each. With three entries, {0, 0, 2} fails on the size and {0, 1, 3} on the
  // highest value. The order must hold at least one entry, since both ends of the set are read.
  static bool IsPermutation(const KSTShuffleOrder& order) {
    std::set<std::int32_t> seen;
    for (std::int32_t i = 0; i < order.GetCount(); ++i) seen.insert(order.GetAt(i));
    return static_cast<std::int32_t>(seen.size()) == order.GetCount() && *seen.begin() == 0 &&
           *seen.rbegin() == order.GetCount() - 1;
  }

  plat::VirtualClock* clock = nullptr;
};

TEST_F(ShuffleOrderTest, SingleEntryAlwaysAnswersZero) {
  KSTShuffleOrder order;
  order.Build(1);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(order.Next(), 0);
    EXPECT_EQ(order.Previous(), 0);
  }
}

TEST_F(ShuffleOrderTest, WrapsNeverRepeatTheEntryShownAcrossTheWrap) {
  // Across many clock values (each a different seed) and sizes, in both
  // directions.
  for (std::int32_t count : {2, 3, 7}) {
    KSTShuffleOrder order;
    order.Build(count);
    std::int32_t last = order.Current();
    for (int step = 0; step < 400; ++step) {
      clock->Set(1000 + static_cast<std::uint32_t>(step) * 7);
      // Two steps forward, then one back. From position 5 of 7 the walk goes to 6, wraps to 0 and
      // steps back over the wrap, so both directions cross it.
      const std::int32_t entry = step % 3 == 2 ? order.Previous() : order.Next();
      ASSERT_NE(entry, last) << "count " << count << " step " << step;
      ASSERT_TRUE(IsPermutation(order));
      last = entry;
    }
  }
}

TEST_F(ShuffleOrderTest, ForwardWalkVisitsEveryEntryOncePerRound) {
  KSTShuffleOrder order;
  order.Build(6);
  while (order.GetPosition() != 5) order.Next();
  // Each round starts on the last position, so six steps run through positions 0 to 5 and stop on
  // 5 again, ready for the next round.
  for (int round = 0; round < 5; ++round) {
    clock->Advance(13);
    std::set<std::int32_t> seen;
    for (int i = 0; i < 6; ++i) seen.insert(order.Next());  // wraps first, then the round
    EXPECT_EQ(seen.size(), 6u);
    EXPECT_EQ(order.GetPosition(), 5);
  }
}

TEST_F(ShuffleOrderTest, WithoutReshuffleTheSameOrderRepeats) {
  KSTShuffleOrder order;
  order.Build(5);
  order.SetReshuffleOnWrap(false);
  std::vector<std::int32_t> first, second;
  for (int i = 0; i < 5; ++i) first.push_back(order.Next());
  // Five steps over five entries end where they began, so the second run covers the same positions
  // as the first.
  for (int i = 0; i < 5; ++i) second.push_back(order.Next());
  EXPECT_EQ(first, second);
}

TEST_F(ShuffleOrderTest, PreviousFromTheStartGoesToTheEnd) {
  KSTShuffleOrder order;
  order.Build(4);
  order.SetReshuffleOnWrap(false);
  order.Next();  // wraps from the built position (kept at 0) to 1
  order.Previous();
  ASSERT_EQ(order.GetPosition(), 0);
  order.Previous();
  EXPECT_EQ(order.GetPosition(), 3);
}

TEST_F(ShuffleOrderTest, BuildingFewerEntriesBringsThePositionInside) {
  KSTShuffleOrder order;
  order.Build(10);
  for (int i = 0; i < 8; ++i) order.Next();
  ASSERT_EQ(order.GetPosition(), 8);
  // Position 8 lies outside three entries, so the rebuild has to move it before Current can read
  // an entry there.
  order.Build(3);
  EXPECT_LT(order.GetPosition(), 3);
  EXPECT_TRUE(IsPermutation(order));
  EXPECT_GE(order.Current(), 0);
  EXPECT_LT(order.Current(), 3);
}

}  // namespace
