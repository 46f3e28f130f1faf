#pragma once
// Triggers describe something that happened to an object; the object's event
// map ties stored triggers to events by their index in the event list. The
// stored trigger is asked whether it matches the live one, and never matches
// a trigger of another class.
//
// Stored form: the event map is the keyless child folder after the event
// list. Its children are the triggers, each keyed by its class code with its
// fields in its data item; the map's data item holds one 16-bit event index
// per stored trigger folder, in order.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/coded_object.h"

class KSTFile;

inline constexpr KSTClassCode kKSTMouseTriggerClass = KSTMakeClassCode(3, 14);
inline constexpr KSTClassCode kKSTKeyboardTriggerClass = KSTMakeClassCode(3, 15);
inline constexpr KSTClassCode kKSTDropTriggerClass = KSTMakeClassCode(3, 16);
inline constexpr KSTClassCode kKSTSynchronizationTriggerClass = KSTMakeClassCode(3, 17);
inline constexpr KSTClassCode kKSTAutoStartTriggerClass = KSTMakeClassCode(3, 22);

class KSTTrigger : public KSTFileDataObject {
 public:
  KSTTrigger(KSTClassCode classCode, std::int32_t instance) : KSTFileDataObject(classCode, instance) {}
  KSTTrigger(const KSTTrigger&) = default;

  bool Validate() override { return true; }
  // Asked of the stored trigger with the live one.
  virtual bool Matches(const KSTTrigger& other) const = 0;
  virtual std::unique_ptr<KSTTrigger> Clone() const = 0;
};

// Mouse event codes: 1 left down, 2 left up, 3 left double-click, 4 right
// down, 5 right up, 6 right double-click, 7 enter, 8 leave; plus 0x10 Ctrl,
// 0x20 Alt, 0x40 Shift. The match is exact, modifier bits included.
class KSTMouseTrigger : public KSTTrigger {
 public:
  static constexpr std::uint16_t kCtrl = 0x10;
  static constexpr std::uint16_t kAlt = 0x20;
  static constexpr std::uint16_t kShift = 0x40;

  KSTMouseTrigger(KSTClassCode classCode, std::int32_t instance) : KSTTrigger(classCode, instance) {}
  explicit KSTMouseTrigger(std::uint16_t mouseCode) : KSTTrigger(kKSTMouseTriggerClass, 0), mMouseCode(mouseCode) {}
  void Read(KSTFile& file) override;
  bool Matches(const KSTTrigger& other) const override;
  std::unique_ptr<KSTTrigger> Clone() const override { return std::make_unique<KSTMouseTrigger>(*this); }
  std::uint16_t GetMouseCode() const { return mMouseCode; }

 private:
  std::uint16_t mMouseCode = 0xFFFF;
};

// Matches without regard to the case of the letters a-z.
class KSTKeyboardTrigger : public KSTTrigger {
 public:
  KSTKeyboardTrigger(KSTClassCode classCode, std::int32_t instance) : KSTTrigger(classCode, instance) {}
  explicit KSTKeyboardTrigger(std::uint16_t keyCode) : KSTTrigger(kKSTKeyboardTriggerClass, 0), mKeyCode(keyCode) {}
  void Read(KSTFile& file) override;
  bool Matches(const KSTTrigger& other) const override;
  std::unique_ptr<KSTTrigger> Clone() const override { return std::make_unique<KSTKeyboardTrigger>(*this); }
  std::uint16_t GetKeyCode() const { return mKeyCode; }

 private:
  std::uint16_t mKeyCode = 0xFFFF;
};

// Another object dropped on this one.
class KSTDropTrigger : public KSTTrigger {
 public:
  KSTDropTrigger(KSTClassCode classCode, std::int32_t instance) : KSTTrigger(classCode, instance) {}
  explicit KSTDropTrigger(const KSTObjectCode& dropped) : KSTTrigger(kKSTDropTriggerClass, 0), mDropped(dropped) {}
  void Read(KSTFile& file) override;
  bool Matches(const KSTTrigger& other) const override;
  std::unique_ptr<KSTTrigger> Clone() const override { return std::make_unique<KSTDropTrigger>(*this); }
  const KSTObjectCode& GetDroppedCode() const { return mDropped; }

 private:
  KSTObjectCode mDropped = KSTObjectCode::Zero();
};

// Another object's playback started (700) or stopped (701).
class KSTSynchronizationTrigger : public KSTTrigger {
 public:
  KSTSynchronizationTrigger(KSTClassCode classCode, std::int32_t instance) : KSTTrigger(classCode, instance) {}
  KSTSynchronizationTrigger(std::uint32_t actionCode, const KSTObjectCode& sender)
      : KSTTrigger(kKSTSynchronizationTriggerClass, 0), mActionCode(actionCode), mSender(sender) {}
  void Read(KSTFile& file) override;
  bool Matches(const KSTTrigger& other) const override;
  std::unique_ptr<KSTTrigger> Clone() const override { return std::make_unique<KSTSynchronizationTrigger>(*this); }
  std::uint32_t GetActionCode() const { return mActionCode; }
  const KSTObjectCode& GetSenderCode() const { return mSender; }

 private:
  std::uint32_t mActionCode = 0;
  KSTObjectCode mSender = KSTObjectCode::Zero();
};

// The start of the page or of the object; every one matches every other.
// Always 3/22 with instance 0.
class KSTAutoStartTrigger : public KSTTrigger {
 public:
  KSTAutoStartTrigger() : KSTTrigger(kKSTAutoStartTriggerClass, 0) {}
  KSTAutoStartTrigger(KSTClassCode, std::int32_t) : KSTAutoStartTrigger() {}
  void Read(KSTFile& file) override;
  bool Matches(const KSTTrigger& other) const override;
  std::unique_ptr<KSTTrigger> Clone() const override { return std::make_unique<KSTAutoStartTrigger>(*this); }
};

class KSTEventMap {
 public:
  static constexpr std::uint16_t kNoEvent = 0xFFFF;

  struct Entry {
    std::unique_ptr<KSTTrigger> trigger;
    std::uint16_t eventIndex = kNoEvent;
  };

  KSTEventMap() = default;
  KSTEventMap(const KSTEventMap&) = delete;
  KSTEventMap& operator=(const KSTEventMap&) = delete;

  // Opens the next child folder with no key and reads the triggers and their
  // indexes. A missing folder raises the non-fatal file exception.
  void Read(KSTFile& file);
  // The event index of the n-th entry (from 0) whose trigger matches;
  // kNoEvent when there are fewer.
  std::uint16_t FindEvent(const KSTTrigger& trigger, std::size_t n) const;
  void CopyFrom(const KSTEventMap& other);

  void Append(std::unique_ptr<KSTTrigger> trigger, std::uint16_t eventIndex);
  void Clear() { mEntries.clear(); }
  std::size_t GetCount() const { return mEntries.size(); }
  const Entry& GetAt(std::size_t index) const { return mEntries[index]; }

 private:
  std::vector<Entry> mEntries;
};
