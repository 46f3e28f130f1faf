/*
 * Build must run before a walk yields entries; until then the count is 0 and the walk answers -1.
 * Next and Previous move the position before reading, so the entry at the starting position comes
 * only from Current.
 */
#include "foundation/shuffle_order.h"

#include <utility>

#include "platform/system/clock.h"
#include "platform/system/runtime.h"

void KSTShuffleOrder::Build(std::int32_t count) {
  mOrder.reset();
  mCount = count > 0 ? count : 0;
  if (mCount == 0) {
    mPosition = 0;
    return;
  }
  mOrder = std::make_unique<std::int32_t[]>(static_cast<std::size_t>(mCount));
  for (std::int32_t i = 0; i < mCount; ++i) mOrder[i] = i;
  // A position left beyond a shorter order would read outside it.
  if (mPosition >= mCount || mPosition < 0) mPosition = mCount - 1;
  // Compares against the ascending order just filled in, so with two or more entries the result
  // never starts with count - 1 or ends with 0.
  Shuffle();
}

void KSTShuffleOrder::Shuffle() {
  if (mCount < 1) return;
  plat::srand(plat::timeGetTime());
  const std::int32_t oldFirst = mOrder[0];
  const std::int32_t oldLast = mOrder[mCount - 1];
  for (std::int32_t i = 0; i < mCount; ++i) mOrder[i] = i;
  for (std::int32_t i = 0; i + 1 < mCount; ++i) {
    const std::int32_t r = plat::rand();
    // Draws from the entries not yet placed: with count 5, i 3 and r 7, index 3 + 7 % 2 = 4.
    std::swap(mOrder[i], mOrder[i + r % (mCount - i)]);
  }
  if (oldFirst == mOrder[mCount - 1] || oldLast == mOrder[0]) std::swap(mOrder[0], mOrder[mCount - 1]);
}

std::int32_t KSTShuffleOrder::Next() {
  if (mCount < 1) return -1;
  if (++mPosition >= mCount) {
    mPosition = 0;
    if (mReshuffleOnWrap) Shuffle();
  }
  return mOrder[mPosition];
}

std::int32_t KSTShuffleOrder::Previous() {
  if (mCount < 1) return -1;
  if (--mPosition < 0) {
    mPosition = mCount - 1;
    if (mReshuffleOnWrap) Shuffle();
  }
  return mOrder[mPosition];
}

std::int32_t KSTShuffleOrder::Current() const { return mCount < 1 ? -1 : mOrder[mPosition]; }
