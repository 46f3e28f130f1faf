/*
 * Checks the movable memory blocks, which callers hold by handle and reach through a pointer only
 * while locked. The tests follow a block from allocation through counted locks to its release,
 * then try handles that are no longer or never were valid. Size limits and resizing come last.
 * GlobalFree returns an empty handle on success and the given one on failure, so EXPECT_FALSE
 * around it means the block was freed.
 */
#include "platform/system/global_memory.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/system/file.h"

namespace plat {
namespace {

TEST(SystemGlobalMemory, AllocLockUnlockFree) {
  // The count covers the whole process, so the test compares against this starting value and not
  // against zero.
  std::size_t before = GlobalBlockCount();
  HGLOBAL h = GlobalAlloc(GHND, 100);
  ASSERT_TRUE(h);
  EXPECT_EQ(GlobalSize(h), 100u);
  auto* p = static_cast<unsigned char*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(p[i], 0) << i;  // GMEM_ZEROINIT
  std::memset(p, 0xAB, 100);
  EXPECT_EQ(GlobalLock(h), p);  // a second lock, same address
  EXPECT_EQ(GlobalLockCount(h), 2u);
  EXPECT_EQ(GlobalUnlock(h), TRUE);   // still locked once
  EXPECT_EQ(GlobalUnlock(h), FALSE);  // now unlocked
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_EQ(GlobalUnlock(h), FALSE);  // not locked at all
  EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);
  EXPECT_EQ(GlobalBlockCount(), before + 1);
  EXPECT_FALSE(GlobalFree(h));
  EXPECT_EQ(GlobalBlockCount(), before);
}

TEST(SystemGlobalMemory, StaleAndForeignHandlesAreRefused) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 16);
  ASSERT_TRUE(h);
  ASSERT_FALSE(GlobalFree(h));
  // The slot is reused by the next block, with a new generation.
  HGLOBAL again = GlobalAlloc(GMEM_MOVEABLE, 32);
  ASSERT_TRUE(again);
  EXPECT_NE(again, h);
  // In order: the freed handle, the empty one, all bits set, the live handle with bit 20 flipped,
  // and the live handle's upper 12 bits with all lower 20 set.
  const HGLOBAL bad[] = {h, HGLOBAL{}, HGLOBAL{0xFFFFFFFFu}, HGLOBAL{again.value ^ 0x00100000u},
                         HGLOBAL{(again.value & 0xFFF00000u) | 0xFFFFFu}};
  for (HGLOBAL b : bad) {
    // Cleared for each handle, so the error code can't be left over from the previous one.
    SetLastError(0);
    EXPECT_EQ(GlobalLock(b), nullptr) << std::hex << b.value;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(GlobalSize(b), 0u);
    EXPECT_EQ(GlobalUnlock(b), FALSE);
    EXPECT_EQ(GlobalFree(b), b);  // failure hands the handle back
  }
  EXPECT_EQ(GlobalSize(again), 32u);  // the live block is untouched
  EXPECT_FALSE(GlobalFree(again));
  EXPECT_EQ(GlobalFree(again), again);  // double free refused
}

TEST(SystemGlobalMemory, ZeroSizedAndHugeRequests) {
  HGLOBAL empty = GlobalAlloc(GMEM_MOVEABLE, 0);
  ASSERT_TRUE(empty);
  EXPECT_EQ(GlobalSize(empty), 0u);
  EXPECT_EQ(GlobalLock(empty), nullptr);
  EXPECT_FALSE(GlobalFree(empty));
  // The largest possible size must fail cleanly with an empty handle.
  EXPECT_FALSE(GlobalAlloc(GMEM_MOVEABLE, static_cast<std::size_t>(-1)));
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
}

TEST(SystemGlobalMemory, ReAllocKeepsContentAndHandle) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4);
  ASSERT_TRUE(h);
  std::memcpy(GlobalLock(h), "abcd", 4);
  // Locked: may shrink in place, not grow.
  EXPECT_FALSE(GlobalReAlloc(h, 64, GMEM_MOVEABLE));
  EXPECT_EQ(GlobalSize(h), 4u);
  // Growing may move the block, so the lock must be released first.
  GlobalUnlock(h);
  EXPECT_EQ(GlobalReAlloc(h, 8, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
  EXPECT_EQ(GlobalSize(h), 8u);
  auto* p = static_cast<const char*>(GlobalLock(h));
  EXPECT_EQ(std::string(p, 4), "abcd");
  // GMEM_ZEROINIT applies to the added bytes 4 to 7; the first four keep "abcd".
  for (int i = 4; i < 8; ++i) EXPECT_EQ(p[i], 0);
  GlobalUnlock(h);
  EXPECT_FALSE(GlobalFree(h));
}

}  // namespace
}  // namespace plat
