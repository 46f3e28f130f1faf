/*
 * Checks that the time calls read one replaceable clock source. The first two tests install a
 * VirtualClock, so Sleep moves time at once and results are exact; the third runs on the real
 * clock and can only check a range. The last swaps the local time for a fixed value and back.
 * Source and override are shared state, so TearDown resets both.
 */
#include "platform/system/clock.h"

#include <gtest/gtest.h>

namespace plat {
namespace {

class SystemClock : public ::testing::Test {
 protected:
  // The source points at a clock local to a test body, so it must be unset before another test
  // reads the time.
  void TearDown() override {
    SetClockSource(nullptr);
    SetLocalTimeOverride(std::nullopt);
  }
};

TEST_F(SystemClock, VirtualClockDrivesTimeAndSleep) {
  VirtualClock clock;
  SetClockSource(&clock);
  EXPECT_EQ(timeGetTime(), 10000u);
  EXPECT_EQ(GetTickCount(), 10000u);
  Sleep(250);
  EXPECT_EQ(timeGetTime(), 10250u);
  clock.Advance(50);
  EXPECT_EQ(timeGetTime(), 10300u);
  clock.Set(1000);
  EXPECT_EQ(timeGetTime(), 1000u);
}

TEST_F(SystemClock, WrapsAtThirtyTwoBits) {
  VirtualClock clock(0xFFFFFF00u);
  SetClockSource(&clock);
  DWORD start = timeGetTime();
  // 0xFFFFFF00 + 0x200 passes 2^32 and leaves 0x100; the unsigned difference is still 0x200.
  Sleep(0x200);
  DWORD now = timeGetTime();
  EXPECT_EQ(now, 0x100u);
  EXPECT_LT(now, start);
  EXPECT_EQ(static_cast<DWORD>(now - start), 0x200u);  // elapsed survives the wrap
}

TEST_F(SystemClock, RealClockMovesForward) {
  SetClockSource(nullptr);
  DWORD a = timeGetTime();
  Sleep(5);
  DWORD b = timeGetTime();
  // One millisecond less than the sleep is accepted, to allow for tick rounding.
  EXPECT_GE(static_cast<DWORD>(b - a), 4u);
  EXPECT_LT(static_cast<DWORD>(b - a), 5000u);
}

TEST_F(SystemClock, LocalTimeOverride) {
  // The weekday comes third, before the day: 5 is Friday, 31 December 1999.
  SYSTEMTIME fixed{1999, 12, 5, 31, 23, 59, 58, 500};
  SetLocalTimeOverride(fixed);
  SYSTEMTIME got{};
  GetLocalTime(&got);
  EXPECT_EQ(got.wYear, 1999);
  EXPECT_EQ(got.wMonth, 12);
  EXPECT_EQ(got.wDayOfWeek, 5);
  EXPECT_EQ(got.wDay, 31);
  EXPECT_EQ(got.wSecond, 58);
  EXPECT_EQ(got.wMilliseconds, 500);
  SetLocalTimeOverride(std::nullopt);
  GetLocalTime(&got);
  EXPECT_GE(got.wYear, 2020);
  EXPECT_GE(got.wMonth, 1);
  EXPECT_LE(got.wMonth, 12);
  EXPECT_LE(got.wDayOfWeek, 6);
}

}  // namespace
}  // namespace plat
