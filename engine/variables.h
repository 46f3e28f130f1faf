#pragma once
// The publication's run-time variables: named texts, created empty on first
// use, names compared without regard to case (ASCII letters). Every change
// is announced through the variable-changed notifier, which the application
// plugs in while it exists.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/types.h"

class KSTVariable {
 public:
  explicit KSTVariable(std::string_view name) : name_(name) {}
  KSTVariable(const KSTVariable&) = delete;
  KSTVariable& operator=(const KSTVariable&) = delete;

  const char* GetName() const { return name_.c_str(); }
  std::string_view GetNameView() const { return name_; }
  // The value; "" when empty.
  const char* GetText() const { return value_.c_str(); }
  std::string_view GetTextView() const { return value_; }
  // The value's leading decimal integer; 0 when there is none.
  std::int32_t GetInt() const;

  // Each of these announces a change, also when the value stays as it was.
  void SetText(std::string_view text);
  void SetInt(std::int32_t n);
  void AppendText(std::string_view text);
  void NotifyChanged() const;

 private:
  const std::string name_;
  std::string value_;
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
  ~KSTVariableList() = default;

  KSTVariable* Find(std::string_view name) const;
  KSTVariable& FindOrCreate(std::string_view name);

  // Takes this very variable out of the list and deletes it; false when it
  // is not in the list (then nothing is deleted).
  bool Remove(const KSTVariable* variable);

  // Walks by position: a variable created while a walk runs is appended, so
  // the walk reaches it too.
  std::size_t GetCount() const { return order_.size(); }
  KSTVariable* GetAt(std::size_t index) const { return order_[index].get(); }

 private:
  struct FoldHash {
    std::size_t operator()(std::string_view s) const;
  };
  struct FoldEqual {
    bool operator()(std::string_view a, std::string_view b) const;
  };

  std::vector<std::unique_ptr<KSTVariable>> order_;
  // Keys view the names held by the variables themselves.
  std::unordered_map<std::string_view, KSTVariable*, FoldHash, FoldEqual> byName_;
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
