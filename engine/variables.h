#pragma once
// The publication's run-time variables: named texts, created empty on first
// use, names compared without regard to case (ASCII letters). Every change
// is announced through the variable-changed notifier, which the application
// plugs in while it exists.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/zp_string.h"
#include "platform/types.h"

class KSTVariableList;

// Names and values are C texts: each ends at its first zero byte.
class KSTVariable {
 public:
  explicit KSTVariable(std::string_view name);
  KSTVariable(const KSTVariable&) = delete;
  KSTVariable& operator=(const KSTVariable&) = delete;

  const char* GetName() const { return name_.CStr(); }
  std::string_view GetNameView() const { return {name_.CStr(), static_cast<std::size_t>(name_.GetLength())}; }
  // The value; "" when empty.
  const char* GetText() const { return value_.CStr(); }
  std::string_view GetTextView() const { return {value_.CStr(), static_cast<std::size_t>(value_.GetLength())}; }
  const ZpString& GetValue() const { return value_; }
  // The value's leading decimal integer; 0 when there is none.
  std::int32_t GetInt() const;

  // Each of these announces a change, also when the value stays as it was.
  void SetText(std::string_view text);
  void SetInt(std::int32_t n);
  void AppendText(std::string_view text);
  void NotifyChanged() const;

 private:
  friend class KSTVariableList;

  ZpString name_;
  ZpString value_;
  // The list's links, in order of creation.
  const KSTVariableList* owner_ = nullptr;
  KSTVariable* previous_ = nullptr;
  KSTVariable* next_ = nullptr;
};

// Called with the changed variable after every set. The application installs
// one that broadcasts the variable-changed action (803) and removes it (an
// empty function) when it goes; without one, changes are announced to no one.
using KSTVariableChangedNotifier = std::function<void(const KSTVariable&)>;
void KSTSetVariableChangedNotifier(KSTVariableChangedNotifier notifier);

// Owns its variables in order of creation. Lookups hash the case-folded
// name, so their cost does not grow with the number of variables.
class KSTVariableList {
 public:
  KSTVariableList() = default;
  KSTVariableList(const KSTVariableList&) = delete;
  KSTVariableList& operator=(const KSTVariableList&) = delete;
  // Deletes the variables without announcing anything.
  ~KSTVariableList();

  KSTVariable* Find(std::string_view name) const;
  KSTVariable& FindOrCreate(std::string_view name);

  // Takes this very variable out of the list and deletes it; false (and
  // nothing deleted) when it belongs to no list or another one.
  bool Remove(KSTVariable* variable);

  // Walks in order of creation. A variable created while a walk runs is
  // appended, so the walk reaches it too. Clearing every variable:
  //   while (KSTVariable* v = list.First()) { v->SetText(""); list.Remove(v); }
  KSTVariable* First() const { return first_; }
  KSTVariable* Next(const KSTVariable& variable) const { return variable.next_; }
  std::size_t GetCount() const { return count_; }

 private:
  struct Slot {
    std::uint64_t hash = 0;
    KSTVariable* variable = nullptr;  // null: the slot is free
  };

  static std::uint64_t Hash(std::string_view name);
  KSTVariable* FindCut(std::string_view name) const;
  static bool SameName(std::string_view a, std::string_view b);
  void Grow();

  KSTVariable* first_ = nullptr;
  KSTVariable* last_ = nullptr;
  std::size_t count_ = 0;
  // Open addressing with linear probing over a power-of-two table at most
  // half full.
  std::vector<Slot> slots_;
};

// The first variable whose name equals the name without regard to case;
// null when there is none.
KSTVariable* KSTFindVariable(const KSTVariableList& list, std::string_view name);
// The same, creating a missing variable empty at the end of the list. Every
// reader and writer of variables uses this, so reading one creates it.
KSTVariable& KSTFindOrCreateVariable(KSTVariableList& list, std::string_view name);

// Refreshes "PUBLICATION_TIME" (whole seconds since startTime on the
// millisecond clock) and the "SYSTEM_TIME_..." variables from the local
// time, setting each only when its text changes. The main loop calls it once
// a second with the clock reading taken when the application was made.
void KSTUpdateBuiltInVariables(KSTVariableList& list, plat::DWORD startTime);
