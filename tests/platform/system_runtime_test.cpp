// The host runtime's headers come first on purpose: the layer's names must
// not clash with their macros (RAND_MAX, EOF, ...).
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/system/clock.h"
#include "platform/system/environment.h"
#include "platform/system/file.h"
#include "platform/system/global_memory.h"
#include "platform/system/messagebox.h"
#include "platform/system/path.h"
#include "platform/system/runtime.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/system/path.h"

namespace plat {
namespace {

// The engine's shuffles and pixel effects rely on the runtime's exact
// sequence, so each case starts from a known seed.
struct RandCase {
  unsigned seed;
  // The values expected from the first calls after seeding, in order.
  std::vector<int> first;
};

TEST(SystemRand, SequenceFromSeed) {
  const RandCase cases[] = {
      {1, {41, 18467, 6334, 26500, 19169, 15724}},
      {0, {38, 7719, 21238}},
      {12345, {7584, 19164, 25795}},
      {0xFFFFFFFFu, {35, 29739, 3374}},
  };
  for (const auto& c : cases) {
    // The generator keeps its state between calls, so every case must seed it again.
    srand(c.seed);
    for (std::size_t i = 0; i < c.first.size(); ++i) {
      EXPECT_EQ(rand(), c.first[i]) << "seed " << c.seed << " value " << i;
    }
  }
}

TEST(SystemRand, ResultsStayInFifteenBits) {
  // Any fixed seed would do; it makes a failure repeatable. ASSERT stops at the first bad value
  // instead of reporting thousands.
  srand(7);
  for (int i = 0; i < 100000; ++i) {
    int v = rand();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, kRandMax);
  }
  // Leaves the shared generator at seed 1 and not somewhere in this long sequence.
  srand(1);
}

struct MulDivCase {
  // Read as a * b / c, then the rounded result.
  int a, b, c, expected;
};

TEST(SystemMulDiv, RoundsToNearestAndKeepsSigns) {
  // The product needs more than 32 bits before dividing: 100000 * 100000 is 10^10, yet the
  // quotient fits. A result of -1 is ambiguous, since it marks overflow and a zero divisor but is
  // also the correct answer for -1 * 1 / 2.
  const MulDivCase cases[] = {
      {10, 10, 3, 33},    {10, 10, 6, 17},         // 16.67 rounds up
      {1, 1, 2, 1},       {-1, 1, 2, -1},          // halves go away from zero
      {3, 1, 2, 2},       {-3, 1, 2, -2},          {3, 1, -2, -2}, {-3, -1, 2, 2},
      {5, 1, 4, 1},       {-5, 1, 4, -1},          // 1.25 rounds down in size
      {7, 1, 4, 2},       {-7, 1, 4, -2},
      {0, 123, 7, 0},
      {100000, 100000, 100000, 100000},             // product beyond 32 bits
      {INT_MAX, INT_MAX, INT_MAX, INT_MAX},
      {INT_MIN, 1, 1, INT_MIN},
      {INT_MIN, -1, 1, -1},                         // does not fit: -1
      {INT_MAX, 2, 1, -1},
      {5, 7, 0, -1},                                // no divisor
      {640, 480, 1024, 300},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << " * " << c.b << " / " << c.c;
  }
}

class SystemLFile : public ::testing::Test {
 protected:
  // The folder name combines the random seed with the test name, which keeps tests apart. Remains
  // of an earlier run are deleted first, and making it the current folder lets the tests use bare
  // file names.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("kst_lfile_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::ofstream(dir_ / "Data.BIN", std::ios::binary) << "0123456789";
    ASSERT_TRUE(SetCurrentDirectoryA(StoredPathFromHost(dir_.string()).c_str()));
  }
  void TearDown() override {
    // The drive table is reset before the folder that served as current folder is deleted.
    ResetDriveTable();
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
};

TEST_F(SystemLFile, OpenReadSeekClose) {
  HFILE f = _lopen("data.bin", OF_READ | OF_SHARE_DENY_WRITE);
  ASSERT_NE(f, HFILE_ERROR);
  char buf[4] = {};
  EXPECT_EQ(_lread(f, buf, 4), 4u);
  EXPECT_EQ(std::string(buf, 4), "0123");
  // Origin 2 counts from the end: 10 - 2 = 8, so only "89" is left to read. Origins 0 and 1 below
  // mean the start and the current position.
  EXPECT_EQ(_llseek(f, -2, 2), 8);
  EXPECT_EQ(_lread(f, buf, 4), 2u);
  EXPECT_EQ(std::string(buf, 2), "89");
  EXPECT_EQ(_lread(f, buf, 4), 0u);
  EXPECT_EQ(_llseek(f, 3, 0), 3);
  EXPECT_EQ(_llseek(f, 1, 1), 4);
  // Neither a position before the start nor an unknown origin is accepted.
  EXPECT_EQ(_llseek(f, -5, 0), HFILE_ERROR);
  EXPECT_EQ(_llseek(f, 0, 7), HFILE_ERROR);
  EXPECT_EQ(_lclose(f), 0);
}

TEST_F(SystemLFile, BadHandlesAreRefused) {
  char buf[4];
  EXPECT_EQ(_lopen("missing.bin", OF_READ), HFILE_ERROR);
  // _lread returns an unsigned count, so the error value has to be cast before comparing. It
  // differs from 0, which means end of file.
  EXPECT_EQ(_lread(HFILE_ERROR, buf, 4), static_cast<UINT>(HFILE_ERROR));
  // Zero is not a handle, so a variable that was only zeroed can't reach an open file.
  EXPECT_EQ(_lread(0, buf, 4), static_cast<UINT>(HFILE_ERROR));
  EXPECT_EQ(_lread(4711, buf, 4), static_cast<UINT>(HFILE_ERROR));
  HFILE f = _lopen("DATA.bin", OF_READ);
  ASSERT_NE(f, HFILE_ERROR);
  EXPECT_EQ(_lclose(f), 0);
  // Closing makes the number invalid at once, for a second close as well as for reads.
  EXPECT_EQ(_lclose(f), HFILE_ERROR);  // already closed
  EXPECT_EQ(_lread(f, buf, 4), static_cast<UINT>(HFILE_ERROR));
}

TEST_F(SystemLFile, CreateWriteAndReadBack) {
  HFILE f = _lcreat("new.dat", 0);
  ASSERT_NE(f, HFILE_ERROR);
  EXPECT_EQ(_lwrite(f, "abc", 3), 3u);
  EXPECT_EQ(_lclose(f), 0);
  // Opened again in upper case, so the read proves both that the bytes reached the file and that
  // the new name is found in any case.
  f = _lopen("NEW.DAT", OF_READWRITE);
  ASSERT_NE(f, HFILE_ERROR);
  char buf[3];
  EXPECT_EQ(_lread(f, buf, 3), 3u);
  EXPECT_EQ(std::string(buf, 3), "abc");
  EXPECT_EQ(_lclose(f), 0);
}

}  // namespace
}  // namespace plat
