#pragma once
// The queue of posted actions. Each entry holds an action, its due time on
// the millisecond clock and an optional condition (both owned); entries come
// out in ascending order of due time, equal due times in the order they were
// added.
//
// Due times are compared by their wrapping difference: the queue keeps its
// own 64-bit extension of the 32-bit clock, so the order holds across the
// clock's wrap at 2^32. Entries wait in one bucket per due time (the 55 ms
// grid makes them few), so adding costs the log of the number of distinct
// due times and taking the first entry is constant.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>

#include "engine/actions.h"
#include "engine/events.h"

class KSTEventQ {
 public:
  // ((now + delay) / 55) * 55 + (delay & 1), unsigned: the due time falls
  // on a 55 ms grid and an odd delay adds 1 ms. Delays are clamped below
  // 2^31 ms so that none comes due at once by wrapping.
  static std::uint32_t DueTime(std::uint32_t now, std::uint32_t delay);
  static constexpr std::uint32_t kMaxDelay = 0x7FFFFFFFu;

  struct Popped {
    std::unique_ptr<KSTObjectAction> action;
    std::unique_ptr<KSTEventCondition> condition;
    std::uint32_t due = 0;
  };

  KSTEventQ() = default;
  KSTEventQ(const KSTEventQ&) = delete;
  KSTEventQ& operator=(const KSTEventQ&) = delete;
  virtual ~KSTEventQ() = default;

  virtual bool IsValid() const { return true; }

  // `now` is the clock when the due time was worked out; it places the due
  // time on the queue's extended clock.
  void Add(std::uint32_t due, std::uint32_t now, std::unique_ptr<KSTObjectAction> action,
           std::unique_ptr<KSTEventCondition> condition);
  // The first entry when it is due at `now` and was added before the
  // stamp `before` (see GetStamp); it leaves the queue before the caller
  // delivers it, so a nested pop never hands it out twice.
  bool PopDue(std::uint32_t now, std::uint64_t before, Popped& out);
  bool PopDue(std::uint32_t now, Popped& out) { return PopDue(now, ~std::uint64_t{0}, out); }
  // Deletes every entry whose action has both these view and page codes,
  // except those addressed to the score manager (0,0,4).
  void RemoveFor(const KSTObjectCode& view, const KSTObjectCode& page);

  // Increases with every Add: a tick takes the stamp when it begins and
  // leaves what was added after it for the next tick.
  std::uint64_t GetStamp() const { return mNextSeq; }
  std::size_t GetCount() const { return mCount; }
  bool IsEmpty() const { return mCount == 0; }
  // The earliest due time, when there is an entry.
  bool PeekDue(std::uint32_t& due) const;

 private:
  struct Entry {
    std::uint64_t seq;  // order of adding
    std::uint32_t due;
    std::unique_ptr<KSTObjectAction> action;
    std::unique_ptr<KSTEventCondition> condition;
  };
  std::int64_t Extend(std::uint32_t now);

  // By due time on the extended clock; each bucket in the order of adding.
  std::map<std::int64_t, std::deque<Entry>> mBuckets;
  std::size_t mCount = 0;
  std::uint64_t mNextSeq = 0;
  bool mHaveClock = false;
  std::uint32_t mClock32 = 0;
  std::int64_t mClock64 = 0;
};
