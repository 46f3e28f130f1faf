#pragma once
// A random order of the numbers 0 to count - 1, walked forwards and
// backwards and shuffled anew each time the walk wraps around, so that the
// entry shown just before the wrap is not the one shown just after it. The
// chapters use it for their random page moves, the slideshow for its
// random slide order.

#include <cstdint>
#include <memory>

class KSTShuffleOrder {
 public:
  KSTShuffleOrder() = default;
  KSTShuffleOrder(const KSTShuffleOrder&) = delete;
  KSTShuffleOrder& operator=(const KSTShuffleOrder&) = delete;

  // count entries, shuffled. The position is kept, but brought inside the
  // new count when the order got shorter.
  void Build(std::int32_t count);
  // A new random order, seeded from the millisecond clock; the position is
  // kept. Swaps the new first and last entries when a wrap in either
  // direction would otherwise repeat the entry just shown.
  void Shuffle();
  // The entry after (before) the position, wrapping (and reshuffling when
  // asked) at the ends. -1 for an empty order.
  std::int32_t Next();
  std::int32_t Previous();
  std::int32_t Current() const;

  std::int32_t GetCount() const { return mCount; }
  std::int32_t GetPosition() const { return mPosition; }
  void SetReshuffleOnWrap(bool on) { mReshuffleOnWrap = on ? 1 : 0; }
  std::int32_t GetAt(std::int32_t index) const { return mOrder[index]; }

 private:
  std::unique_ptr<std::int32_t[]> mOrder;
  std::int32_t mCount = 0;
  std::int32_t mPosition = 0;
  std::int32_t mReshuffleOnWrap = 1;
};
