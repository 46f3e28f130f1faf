#pragma once
// What an object does, stored as data. An event is an ordered list of
// actions, each with a delay, and an optional condition; firing it posts a
// copy of each action with its delay and its own copy of the condition, and
// the event queue evaluates the condition when the action comes due.
//
// Stored form: the event list is a keyless child folder of the object's
// folder; its children are the events (key 3/0). An event's children are its
// actions and its condition, keyed by class code, and its data item holds
// one 32-bit delay per stored action folder, in order. A condition's data
// item holds the operator word (2 bytes in files above version 0x4000002,
// else 1), the variable name or expression, and the comparand.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/actions.h"
#include "foundation/coded_object.h"
#include "foundation/zp_string.h"

class KSTFile;
class KSTPageInstance;
class KSTVariableList;

inline constexpr KSTClassCode kKSTEventClass = KSTMakeClassCode(3, 0);
inline constexpr KSTClassCode kKSTEventConditionClass = KSTMakeClassCode(3, 23);
// From this format version on the operator word is stored in 2 bytes.
inline constexpr std::uint32_t kKSTConditionWideOperatorVersion = 0x4000002;

class KSTEventCondition : public KSTFileDataObject {
 public:
  // The operator is the low byte of the operator word; the next byte holds
  // the flags.
  enum Operator : std::uint8_t {
    kAlways = 0,
    kNever = 1,
    kEqual = 2,
    kNotEqual = 3,
    kLess = 4,
    kLessOrEqual = 5,
    kGreater = 6,
    kGreaterOrEqual = 7,
    kContains = 8,
  };
  static constexpr std::uint32_t kNegate = 0x100;
  static constexpr std::uint32_t kExpression = 0x200;

  // Always 3/23 with instance 0.
  KSTEventCondition() : KSTFileDataObject(kKSTEventConditionClass, 0) {}
  KSTEventCondition(KSTClassCode, std::int32_t) : KSTEventCondition() {}
  KSTEventCondition(std::uint32_t operatorWord, const char* name, const char* comparand);
  KSTEventCondition(const KSTEventCondition&) = default;

  // A short record keeps what it read: a missing operator is 0 (always
  // true), missing texts are empty.
  void Read(KSTFile& file) override;
  bool Validate() override { return true; }
  virtual std::unique_ptr<KSTEventCondition> Clone() const { return std::make_unique<KSTEventCondition>(*this); }
  // Over the application's variables (the score manager's); with none, a
  // named variable reads as empty.
  virtual bool Evaluate() const;
  virtual bool EvaluateExpression() const;
  // Reading the named variable creates it empty when it does not exist.
  bool Evaluate(KSTVariableList* variables) const;
  bool EvaluateExpression(KSTVariableList* variables) const;

  std::uint32_t GetOperatorWord() const { return mOperatorWord; }
  const ZpString& GetName() const { return mName.GetString(); }
  const ZpString& GetComparand() const { return mComparand.GetString(); }

 private:
  std::uint32_t mOperatorWord = 0;
  KSTString mName;  // the variable's name, or the expression
  KSTString mComparand;
};

class KSTActionList {
 public:
  struct ActionListData {
    std::unique_ptr<KSTObjectAction> action;
    // Milliseconds; the lowest bit goes to the event queue with the rest.
    std::uint32_t delay = 0;
  };

  KSTActionList() = default;
  KSTActionList(const KSTActionList&) = delete;
  KSTActionList& operator=(const KSTActionList&) = delete;
  virtual ~KSTActionList() = default;

  void Append(std::uint32_t delay, std::unique_ptr<KSTObjectAction> action);
  // A lowest bit already set in the old delay stays set; no entry there:
  // nothing happens.
  void SetDelay(std::size_t index, std::uint32_t value);
  // Posts a clone of every action with its delay and a clone of the
  // condition (none when null) through the application.
  void PostAll(const KSTEventCondition* condition) const;
  void BindToInstance(const KSTPageInstance& instance);
  std::unique_ptr<KSTActionList> Clone() const;

  std::size_t GetCount() const { return mEntries.size(); }
  const ActionListData& GetAt(std::size_t index) const { return mEntries[index]; }

 private:
  std::vector<ActionListData> mEntries;
};

class KSTEvent : public KSTFileDataObject {
 public:
  // Always 3/0 with instance 0.
  KSTEvent() : KSTFileDataObject(kKSTEventClass, 0) {}
  KSTEvent(KSTClassCode, std::int32_t) : KSTEvent() {}
  KSTEvent(const KSTEvent&) = delete;
  KSTEvent& operator=(const KSTEvent&) = delete;

  void Read(KSTFile& file) override;
  bool Validate() override { return true; }
  virtual KSTActionList& CreateActionList();
  virtual std::unique_ptr<KSTEvent> Clone() const;

  void Fire() const;

  KSTActionList* GetActionList() const { return mActions.get(); }
  KSTEventCondition* GetCondition() const { return mCondition.get(); }
  void SetCondition(std::unique_ptr<KSTEventCondition> condition) { mCondition = std::move(condition); }

 private:
  std::unique_ptr<KSTActionList> mActions;
  std::unique_ptr<KSTEventCondition> mCondition;
};

class KSTEventList {
 public:
  KSTEventList() = default;
  KSTEventList(const KSTEventList&) = delete;
  KSTEventList& operator=(const KSTEventList&) = delete;

  // Opens the next child folder with no key and reads the events in it. A
  // missing folder or a short record ends the read quietly with the events
  // read so far.
  void Read(KSTFile& file);
  void CopyFrom(const KSTEventList& other);
  void BindToInstance(const KSTPageInstance& instance);

  void Append(std::unique_ptr<KSTEvent> event) { mEvents.push_back(std::move(event)); }
  void Clear() { mEvents.clear(); }
  std::size_t GetCount() const { return mEvents.size(); }
  // Null past the end.
  KSTEvent* GetAt(std::size_t index) const { return index < mEvents.size() ? mEvents[index].get() : nullptr; }

 private:
  std::vector<std::unique_ptr<KSTEvent>> mEvents;
};

// Adds one to the publication file's count of skipped records.
void KSTCountSkippedRecord(KSTFile& file);

// Opens the next child folder of the open folder whatever its key, with its
// data, and closes it when the scope ends.
class KSTKeylessFolderScope {
 public:
  KSTKeylessFolderScope(KSTFile& file);
  KSTKeylessFolderScope(const KSTKeylessFolderScope&) = delete;
  KSTKeylessFolderScope& operator=(const KSTKeylessFolderScope&) = delete;
  ~KSTKeylessFolderScope();

 private:
  KSTFile& mFile;
};
