/*
 * Loads an object's stored triggers and finds the event tied to a live one. KSTEventMap::Read
 * makes each trigger through the class registry, lets it read and validate its own record, then
 * attaches the event indexes in a second pass. FindEvent later puts the live trigger to the stored
 * ones in order, and each Matches decides by class first, then by its own fields.
 */
#include "engine/triggers.h"

#include <utility>

#include "engine/events.h"
#include "foundation/class_registry.h"
#include "foundation/exceptions.h"
#include "kstfile/kst_file.h"

namespace {

// Folds only the codes of a-z, so 'a' (97) becomes 65 while digits and codes above 'z' pass
// unchanged.
std::uint16_t UpperLetter(std::uint16_t key) {
  return key >= 'a' && key <= 'z' ? static_cast<std::uint16_t>(key - 'a' + 'A') : key;
}

}  // namespace

void KSTMouseTrigger::Read(KSTFile& file) {
  KSTFileRecordScope scope(file);
  scope.Open(GetCode(), 4, false, false, true);
  mMouseCode = file.ReadU16();
}

bool KSTMouseTrigger::Matches(const KSTTrigger& other) const {
  const auto* mouse = dynamic_cast<const KSTMouseTrigger*>(&other);
  return mouse != nullptr && mouse->mMouseCode == mMouseCode;
}

void KSTKeyboardTrigger::Read(KSTFile& file) {
  KSTFileRecordScope scope(file);
  scope.Open(GetCode(), 4, false, false, true);
  mKeyCode = file.ReadU16();
}

bool KSTKeyboardTrigger::Matches(const KSTTrigger& other) const {
  const auto* key = dynamic_cast<const KSTKeyboardTrigger*>(&other);
  return key != nullptr && UpperLetter(key->mKeyCode) == UpperLetter(mKeyCode);
}

void KSTDropTrigger::Read(KSTFile& file) {
  KSTFileRecordScope scope(file);
  scope.Open(GetCode(), 4, false, false, true);
  mDropped = file.ReadCode();
}

bool KSTDropTrigger::Matches(const KSTTrigger& other) const {
  const auto* drop = dynamic_cast<const KSTDropTrigger*>(&other);
  return drop != nullptr && drop->mDropped.Equals(mDropped);
}

void KSTSynchronizationTrigger::Read(KSTFile& file) {
  KSTFileRecordScope scope(file);
  scope.Open(GetCode(), 4, false, false, true);
  mActionCode = file.ReadU32();
  mSender = file.ReadCode();
}

// Sender and action must both agree, so a start (700) and a stop (701) of the same object are
// different triggers.
bool KSTSynchronizationTrigger::Matches(const KSTTrigger& other) const {
  const auto* sync = dynamic_cast<const KSTSynchronizationTrigger*>(&other);
  return sync != nullptr && sync->mSender.Equals(mSender) && sync->mActionCode == mActionCode;
}

void KSTAutoStartTrigger::Read(KSTFile& file) {
  KSTFileRecordScope scope(file);
  scope.Open(GetCode(), 4, false, false, true);
}

bool KSTAutoStartTrigger::Matches(const KSTTrigger& other) const {
  return dynamic_cast<const KSTAutoStartTrigger*>(&other) != nullptr;
}

// ---------------------------------------------------------------------------

void KSTEventMap::Append(std::unique_ptr<KSTTrigger> trigger, std::uint16_t eventIndex) {
  mEntries.push_back({std::move(trigger), eventIndex});
}

// Here n counts matches, not entries: with matches at positions 1 and 4, n = 1 gives the event of
// position 4.
std::uint16_t KSTEventMap::FindEvent(const KSTTrigger& trigger, std::size_t n) const {
  for (const Entry& entry : mEntries) {
    if (!entry.trigger->Matches(trigger)) continue;
    if (n == 0) return entry.eventIndex;
    --n;
  }
  return kNoEvent;
}

void KSTEventMap::CopyFrom(const KSTEventMap& other) {
  // Without this check the clear below would destroy the source of a self-copy.
  if (&other == this) return;
  mEntries.clear();
  // Cloned because each entry is the sole owner of its trigger.
  for (const Entry& entry : other.mEntries) Append(entry.trigger->Clone(), entry.eventIndex);
}

void KSTEventMap::Read(KSTFile& file) {
  mEntries.clear();
  KSTKeylessFolderScope folder(file);

  // The indexes follow the stored trigger folders by position, so a folder
  // that is dropped still takes its index and the triggers after it keep
  // their own events.
  std::vector<std::size_t> keptSlots;
  std::size_t slot = 0;
  KSTObjectCode code;
  code.instance = -1;
  for (bool more = file.GetFirstChildCode(code, 4); more; more = file.GetNextChildCode(code, 4)) {
    const KSTClassCode classCode = code.GetClassCode();
    const std::size_t mySlot = slot++;
    if (classCode == 0xFFFFFFFFu) continue;
    std::unique_ptr<KSTCodedObject> made = KSTClassRegistry::Instance().Create(classCode, -1);
    auto* trigger = dynamic_cast<KSTTrigger*>(made.get());
    if (trigger == nullptr) continue;
    bool ok = false;
    try {
      trigger->Read(file);
      ok = trigger->Validate();
    } catch (const KSTFileNonFatalException&) {
      ok = false;
    }
    if (!ok) {
      KSTCountSkippedRecord(file);
      continue;
    }
    // Ownership passes from made to the new entry; the event index is filled in by the second
    // pass.
    made.release();
    Append(std::unique_ptr<KSTTrigger>(trigger), kNoEvent);
    keptSlots.push_back(mySlot);
  }

  std::size_t at = 0;
  // keptSlots[i] belongs to mEntries[i], since both start empty and grow together.
  for (std::size_t i = 0; i < keptSlots.size(); ++i) {
    try {
      std::uint16_t index = kNoEvent;
      // Reads through the slots of dropped folders and keeps the last value. With slots 0 and 2
      // kept, the second round reads the indexes of slots 1 and 2 and stores the latter.
      for (; at <= keptSlots[i]; ++at) index = file.ReadU16();
      mEntries[i].eventIndex = index;
    } catch (const KSTFileNonFatalException&) {
      // This entry stays without an event; the next is tried in turn.
      at = keptSlots[i] + 1;
    }
  }
}
