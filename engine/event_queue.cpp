/*
 * Keeps posted actions sorted on a 64-bit clock worked out from the 32-bit readings that callers
 * pass in. Add and PopDue both go through Extend, so their times can be compared. Emptied buckets
 * are erased at once, which lets PopDue and PeekDue use the first bucket's front entry without a
 * check.
 */
#include "engine/event_queue.h"

#include <algorithm>

namespace {
constexpr KSTObjectCode kScoreManager{0, 0, 4};
}

std::uint32_t KSTEventQ::DueTime(std::uint32_t now, std::uint32_t delay) {
  if (delay > kMaxDelay) delay = kMaxDelay;
  // For now 1000 and delay 101, 1101 rounds down to 1100 and the odd bit makes 1101. With delay 0
  // the result is 990, already due.
  return ((now + delay) / 55u) * 55u + (delay & 1u);
}

std::int64_t KSTEventQ::Extend(std::uint32_t now) {
  if (!mHaveClock) {
    mHaveClock = true;
    mClock32 = now;
    // Far from zero, so that times before the first reading stay positive.
    mClock64 = (std::int64_t{1} << 40) + now;
    return mClock64;
  }
  // The signed difference carries over the wrap: 5 after 0xFFFFFFFB is 10 ms later. An older
  // reading gives an earlier time and leaves the stored clock alone.
  const std::int64_t at = mClock64 + static_cast<std::int32_t>(now - mClock32);
  if (at > mClock64) {
    mClock64 = at;
    mClock32 = now;
  }
  return at;
}

void KSTEventQ::Add(std::uint32_t due, std::uint32_t now, std::unique_ptr<KSTObjectAction> action,
                    std::unique_ptr<KSTEventCondition> condition) {
  // RemoveFor dereferences the action of its entries, so a null one must not get in.
  if (action == nullptr) return;
  const std::int64_t at = Extend(now) + static_cast<std::int32_t>(due - now);
  mBuckets[at].push_back(Entry{mNextSeq++, due, std::move(action), std::move(condition)});
  ++mCount;
}

bool KSTEventQ::PopDue(std::uint32_t now, std::uint64_t before, Popped& out) {
  if (mBuckets.empty()) return false;
  auto first = mBuckets.begin();
  Entry& e = first->second.front();
  // Stamps ascend within a bucket, so when the front is too new the rest of it is too.
  if (e.seq >= before) return false;
  if (first->first > Extend(now)) return false;
  out.action = std::move(e.action);
  out.condition = std::move(e.condition);
  out.due = e.due;
  first->second.pop_front();
  if (first->second.empty()) mBuckets.erase(first);
  --mCount;
  return true;
}

bool KSTEventQ::PeekDue(std::uint32_t& due) const {
  if (mBuckets.empty()) return false;
  due = mBuckets.begin()->second.front().due;
  return true;
}

void KSTEventQ::RemoveFor(const KSTObjectCode& view, const KSTObjectCode& page) {
  auto gone = [&](const Entry& e) {
    const KSTObjectAction& a = *e.action;
    return a.GetViewCode() == view && a.GetPageCode() == page && !(a.GetTarget() == kScoreManager);
  };
  for (auto it = mBuckets.begin(); it != mBuckets.end();) {
    std::deque<Entry>& bucket = it->second;
    const auto end = std::remove_if(bucket.begin(), bucket.end(), gone);
    mCount -= static_cast<std::size_t>(bucket.end() - end);
    bucket.erase(end, bucket.end());
    if (bucket.empty()) it = mBuckets.erase(it);
    else ++it;
  }
}
