/*
 * Keeps page codes in a fixed array with a cursor; stepping back or forward moves only the cursor,
 * never the entries.
 */
#include "display/run_view.h"

bool KSTPageHistory::Back(KSTObjectCode& out) {
  if (!PeekBack(out)) return false;
  --mCurrent;
  return true;
}

bool KSTPageHistory::Forward(KSTObjectCode& out) {
  if (!PeekForward(out)) return false;
  ++mCurrent;
  return true;
}

bool KSTPageHistory::PeekBack(KSTObjectCode& out) const {
  if (mCurrent < 1) return false;
  out = mEntries[mCurrent - 1];
  return true;
}

bool KSTPageHistory::PeekForward(KSTObjectCode& out) const {
  if (mCurrent >= mLast) return false;
  out = mEntries[mCurrent + 1];
  return true;
}

int KSTPageHistory::Push(const KSTObjectCode& code) {
  if (mCurrent == kSize - 1) {
    for (int i = 0; i + 1 < kSize; ++i) mEntries[i] = mEntries[i + 1];
  } else {
    ++mCurrent;
  }
  mEntries[mCurrent] = code;
  // Ends the forward range here: after stepping back from index 4 to 2, a push fills 3 and 4
  // becomes unreachable.
  mLast = mCurrent;
  return mCurrent;
}
