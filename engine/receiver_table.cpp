#include "engine/receiver_table.h"

#include "foundation/coded_object.h"

namespace {

constexpr std::size_t kInitialCapacity = 256;

std::uint64_t Pack(const KSTObjectCode& c) {
  return (static_cast<std::uint64_t>(static_cast<std::uint16_t>(c.group)) << 48) |
         (static_cast<std::uint64_t>(static_cast<std::uint16_t>(c.classId)) << 32) |
         static_cast<std::uint32_t>(c.instance);
}

std::uint64_t Mix(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  x ^= x >> 31;
  return x;
}

}  // namespace

KSTActionReceiverTable::KSTActionReceiverTable() : mSlots(kInitialCapacity) {}

std::uint32_t KSTActionReceiverTable::Hash(const KSTObjectCode& code, const KSTObjectCode& hostCode,
                                           const KSTObjectCode& pageCode) {
  // Every bit of every code reaches every bit of the result, so receivers
  // that differ only in instance number spread evenly.
  std::uint64_t h = Mix(Pack(code));
  h = Mix(h ^ Pack(hostCode));
  h = Mix(h ^ Pack(pageCode));
  return static_cast<std::uint32_t>(h ^ (h >> 32));
}

void KSTActionReceiverTable::Place(const Slot& slot) {
  const std::size_t mask = mSlots.size() - 1;
  for (std::size_t i = slot.hash & mask;; i = (i + 1) & mask) {
    Slot& s = mSlots[i];
    if (s.state != SlotState::Used) {
      if (s.state == SlotState::Removed) --mRemoved;
      s = slot;
      s.state = SlotState::Used;
      ++mCount;
      return;
    }
  }
}

void KSTActionReceiverTable::Grow() {
  std::vector<Slot> old;
  old.swap(mSlots);
  // Only tombstones may fill the table: then the same size, swept, will do.
  const std::size_t size = mCount >= old.size() / 4 ? old.size() * 2 : old.size();
  mSlots.assign(size, Slot{});
  mCount = 0;
  mRemoved = 0;
  // Start after an empty slot so that every probe chain is replayed in its
  // own order and equal keys keep their order of precedence.
  std::size_t start = 0;
  while (start < old.size() && old[start].state != SlotState::Empty) ++start;
  for (std::size_t n = 0; n < old.size(); ++n) {
    const Slot& s = old[(start + n) % old.size()];
    if (s.state == SlotState::Used) Place(s);
  }
}

void KSTActionReceiverTable::Insert(KSTActionReceiver& receiver) {
  if ((mCount + mRemoved + 1) * 2 > mSlots.size()) Grow();
  Slot slot;
  slot.receiver = &receiver;
  slot.code = receiver.GetCode();
  slot.hostCode = receiver.GetHostCode();
  slot.pageCode = receiver.GetPageCode();
  slot.hash = Hash(slot.code, slot.hostCode, slot.pageCode);
  Place(slot);
}

int KSTActionReceiverTable::Remove(const KSTActionReceiver& receiver) {
  const std::size_t mask = mSlots.size() - 1;
  auto take = [&](std::size_t i) {
    mSlots[i].state = SlotState::Removed;
    mSlots[i].receiver = nullptr;
    --mCount;
    ++mRemoved;
    return static_cast<int>(i);
  };
  const std::uint32_t hash = Hash(receiver.GetCode(), receiver.GetHostCode(), receiver.GetPageCode());
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& s = mSlots[i];
    if (s.state == SlotState::Empty) break;
    if (s.state == SlotState::Used && s.receiver == &receiver) return take(i);
  }
  // A receiver whose codes changed while it was registered is not where its
  // key says; look everywhere rather than leave it dangling.
  for (std::size_t i = 0; i < mSlots.size(); ++i) {
    if (mSlots[i].state == SlotState::Used && mSlots[i].receiver == &receiver) return take(i);
  }
  return -1;
}

KSTActionReceiver* KSTActionReceiverTable::Find(const KSTObjectCode& code, const KSTObjectCode& hostCode,
                                                const KSTObjectCode& pageCode) const {
  const std::size_t mask = mSlots.size() - 1;
  const std::uint32_t hash = Hash(code, hostCode, pageCode);
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& s = mSlots[i];
    if (s.state == SlotState::Empty) return nullptr;
    if (s.state == SlotState::Used && s.hash == hash && s.code == code && s.hostCode == hostCode &&
        s.pageCode == pageCode) {
      return s.receiver;
    }
  }
}
