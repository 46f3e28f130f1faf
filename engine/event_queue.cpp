#include "engine/event_queue.h"

#include <algorithm>

namespace {
constexpr KSTObjectCode kScoreManager{0, 0, 4};
}

std::uint32_t KSTEventQ::DueTime(std::uint32_t now, std::uint32_t delay) {
  if (delay > kMaxDelay) delay = kMaxDelay;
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
  const std::int64_t at = mClock64 + static_cast<std::int32_t>(now - mClock32);
  if (at > mClock64) {
    mClock64 = at;
    mClock32 = now;
  }
  return at;
}

void KSTEventQ::Add(std::uint32_t due, std::uint32_t now, std::unique_ptr<KSTObjectAction> action,
                    std::unique_ptr<KSTEventCondition> condition) {
  if (action == nullptr) return;
  const std::int64_t at = Extend(now) + static_cast<std::int32_t>(due - now);
  mHeap.push_back(Entry{at, mNextSeq++, due, std::move(action), std::move(condition)});
  std::push_heap(mHeap.begin(), mHeap.end(), Later{});
}

bool KSTEventQ::PopDue(std::uint32_t now, std::uint64_t before, Popped& out) {
  if (mHeap.empty()) return false;
  const Entry& first = mHeap.front();
  if (first.seq >= before) return false;
  if (first.at > Extend(now)) return false;
  std::pop_heap(mHeap.begin(), mHeap.end(), Later{});
  Entry& e = mHeap.back();
  out.action = std::move(e.action);
  out.condition = std::move(e.condition);
  out.due = e.due;
  mHeap.pop_back();
  return true;
}

bool KSTEventQ::PeekDue(std::uint32_t& due) const {
  if (mHeap.empty()) return false;
  due = mHeap.front().due;
  return true;
}

void KSTEventQ::RemoveFor(const KSTObjectCode& view, const KSTObjectCode& page) {
  auto gone = [&](const Entry& e) {
    const KSTObjectAction& a = *e.action;
    return a.GetViewCode() == view && a.GetPageCode() == page && !(a.GetTarget() == kScoreManager);
  };
  const auto end = std::remove_if(mHeap.begin(), mHeap.end(), gone);
  if (end == mHeap.end()) return;
  mHeap.erase(end, mHeap.end());
  std::make_heap(mHeap.begin(), mHeap.end(), Later{});
}
