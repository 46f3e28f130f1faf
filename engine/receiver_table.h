#pragma once
// Finds the receiver an action is addressed to. A receiver is keyed by its
// own code together with the codes of the view and page that show it, since
// one stored object can be shown in two views at once. The table does not
// own the receivers.
//
// Open addressing with linear probing and tombstones. Among receivers with
// equal keys the first one in probe order is found, which is the earliest
// registered one unless a later one filled a slot freed before it. Removal
// is by identity, so taking one receiver out never strands another.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/object_code.h"

class KSTActionReceiver;

class KSTActionReceiverTable {
 public:
  KSTActionReceiverTable();

  // Adds the receiver under the key its codes give now. Inserting the same
  // receiver twice stores it twice (receivers guard against that).
  void Insert(KSTActionReceiver& receiver);
  // Removes this receiver (not merely one with its key); answers the slot it
  // left, or -1 when it was not stored.
  int Remove(const KSTActionReceiver& receiver);
  KSTActionReceiver* Find(const KSTObjectCode& code, const KSTObjectCode& hostCode,
                          const KSTObjectCode& pageCode) const;

  std::size_t GetCount() const { return mCount; }
  std::size_t GetCapacity() const { return mSlots.size(); }

 private:
  enum class SlotState : std::uint8_t { Empty, Used, Removed };
  struct Slot {
    KSTActionReceiver* receiver = nullptr;
    KSTObjectCode code, hostCode, pageCode;
    std::uint32_t hash = 0;
    SlotState state = SlotState::Empty;
  };

  static std::uint32_t Hash(const KSTObjectCode& code, const KSTObjectCode& hostCode,
                            const KSTObjectCode& pageCode);
  void Place(const Slot& slot);
  void Grow();

  std::vector<Slot> mSlots;  // size a power of two
  std::size_t mCount = 0;
  std::size_t mRemoved = 0;  // tombstones
};
