/*
 * Loads events with their actions and conditions from a publication file, and posts copies of the
 * actions when an event fires. KSTEventList::Read makes the events through the class registry, and
 * KSTEvent::Read does the same for its child records before it reads their delays. Non-fatal file
 * errors are mostly absorbed close to where they occur, so a damaged record costs as little of the
 * rest as possible. Conditions are evaluated over the score manager's variables, or over an empty
 * list when there are none.
 */
#include "engine/events.h"

#include <utility>

#include "engine/app.h"
#include "engine/condition_evaluation.h"
#include "engine/score_manager.h"
#include "engine/variables.h"
#include "foundation/class_registry.h"
#include "foundation/exceptions.h"
#include "kstfile/compiled_file.h"
#include "kstfile/kst_file.h"

// Does nothing for a file that is not a KSTCompiledFile.
void KSTCountSkippedRecord(KSTFile& file) {
  if (auto* compiled = dynamic_cast<KSTCompiledFile*>(&file)) compiled->CountSkippedObject();
}

// If opening throws, the destructor does not run, so CloseFolder is called only for a folder that
// was opened.
KSTKeylessFolderScope::KSTKeylessFolderScope(KSTFile& file) : mFile(file) {
  mFile.OpenFolder(nullptr, 0, false, false, true);
}

KSTKeylessFolderScope::~KSTKeylessFolderScope() { mFile.CloseFolder(); }

// ---------------------------------------------------------------------------
// Conditions

namespace {

constexpr std::uint32_t kAllOnesKey = 0xFFFFFFFFu;

// The variables belong to the score manager.
KSTVariableList* ApplicationVariables() {
  // Null without an application or a score manager; the evaluating methods accept that.
  KSTApp* app = KSTGetApp();
  KSTScoreManager* manager = app != nullptr ? app->GetScoreManager() : nullptr;
  return manager != nullptr ? &manager->GetVariables() : nullptr;
}

}  // namespace

KSTEventCondition::KSTEventCondition(std::uint32_t operatorWord, const char* name, const char* comparand)
    : KSTEventCondition() {
  mOperatorWord = operatorWord;
  mName.GetString() = name;
  mComparand.GetString() = comparand;
}

void KSTEventCondition::Read(KSTFile& file) {
  mOperatorWord = 0;
  mName.GetString().Free();
  mComparand.GetString().Free();
  // Opening stands outside the try blocks below: a failure here leaves Read, and KSTEvent::Read
  // then skips the whole condition.
  KSTFileRecordScope scope(file);
  scope.Open(GetCode(), 4, false, false, true);
  try {
    // A file at exactly version 0x4000002 still has the one-byte form, which leaves the negate and
    // expression flags clear.
    mOperatorWord = file.GetFormatVersion() > kKSTConditionWideOperatorVersion ? file.ReadU16() : file.ReadU8();
  } catch (const KSTFileNonFatalException&) {
    mOperatorWord = 0;
  }
  try {
    mName.Read(file);
  } catch (const KSTFileNonFatalException&) {
  }
  try {
    mComparand.Read(file);
  } catch (const KSTFileNonFatalException&) {
  }
}

bool KSTEventCondition::Evaluate() const { return Evaluate(ApplicationVariables()); }

bool KSTEventCondition::EvaluateExpression() const { return EvaluateExpression(ApplicationVariables()); }

// Without variables to read, a named variable reads as empty.
bool KSTEventCondition::EvaluateExpression(KSTVariableList* variables) const {
  // Variables that the lookup creates in this local list vanish on return.
  KSTVariableList none;
  // The flag is passed alone, so the stored operator word has no say here.
  return KSTEvaluateCondition(variables != nullptr ? *variables : none, kExpression, mName.GetString().CStr(), "");
}

bool KSTEventCondition::Evaluate(KSTVariableList* variables) const {
  KSTVariableList none;
  return KSTEvaluateCondition(variables != nullptr ? *variables : none, mOperatorWord, mName.GetString().CStr(),
                              mComparand.GetString().CStr());
}

// ---------------------------------------------------------------------------
// Action lists

void KSTActionList::Append(std::uint32_t delay, std::unique_ptr<KSTObjectAction> action) {
  mEntries.push_back({std::move(action), delay});
}

void KSTActionList::SetDelay(std::size_t index, std::uint32_t value) {
  if (index >= mEntries.size()) return;
  // An old delay of 1 and a value of 100 give 101. Entries read from a file start at 0 and so take
  // the stored delay unchanged. The bit matters because KSTEventQ::DueTime adds it to the grid
  // time.
  mEntries[index].delay = value | (mEntries[index].delay & 1u);
}

void KSTActionList::PostAll(const KSTEventCondition* condition) const {
  KSTApp* app = KSTGetApp();
  if (app == nullptr) return;
  for (const ActionListData& entry : mEntries) {
    // The list keeps its own actions, so the same event can fire again.
    std::unique_ptr<KSTObjectAction> action = entry.action->Clone();
    std::unique_ptr<KSTEventCondition> copy = condition != nullptr ? condition->Clone() : nullptr;
    app->PostAction(entry.delay, action.get(), copy.get());
    // The copies stay owned here until PostAction has returned; releasing them earlier would leak
    // them if it threw.
    action.release();
    copy.release();
  }
}

void KSTActionList::BindToInstance(const KSTPageInstance& instance) {
  for (ActionListData& entry : mEntries) entry.action->BindToInstance(instance);
}

std::unique_ptr<KSTActionList> KSTActionList::Clone() const {
  auto copy = std::make_unique<KSTActionList>();
  for (const ActionListData& entry : mEntries) copy->Append(entry.delay, entry.action->Clone());
  return copy;
}

// ---------------------------------------------------------------------------
// Events

KSTActionList& KSTEvent::CreateActionList() {
  mActions = std::make_unique<KSTActionList>();
  return *mActions;
}

std::unique_ptr<KSTEvent> KSTEvent::Clone() const {
  auto copy = std::make_unique<KSTEvent>();
  if (mActions) copy->mActions = mActions->Clone();
  if (mCondition) copy->mCondition = mCondition->Clone();
  return copy;
}

void KSTEvent::Fire() const {
  if (mActions) mActions->PostAll(mCondition.get());
}

namespace {

// An event among an event's records is read and then dropped; nesting them
// deeper than this could only be crafted to exhaust the stack.
constexpr int kMaxEventNesting = 16;
// Counts the KSTEvent::Read calls now running. It is shared by them because the recursion passes
// through the registry and the virtual Read, where no depth can be handed down.
int gEventReadDepth = 0;

// Lowers the count on every way out of Read, exceptions included; a missed decrement would make
// later events fail the nesting check.
struct EventReadDepth {
  EventReadDepth() { ++gEventReadDepth; }
  ~EventReadDepth() { --gEventReadDepth; }
  EventReadDepth(const EventReadDepth&) = delete;
  EventReadDepth& operator=(const EventReadDepth&) = delete;
};

}  // namespace

void KSTEvent::Read(KSTFile& file) {
  mActions.reset();
  mCondition.reset();
  EventReadDepth depth;
  // The seventeenth level throws, and the Read one level up catches it and counts a skipped
  // record.
  if (gEventReadDepth > kMaxEventNesting) throw KSTFileNonFatalException();
  KSTFileRecordScope scope(file);
  scope.Open(GetCode(), 4, false, false, true);

  // The delays follow the stored action folders by position, so a folder
  // that is dropped (unknown class, unreadable, refused) still takes its
  // delay and the actions after it keep their own. Only a condition folder
  // takes none.
  struct Kept {
    // Position among the stored folders that take a delay.
    std::size_t slot;
    // Index in mActions, which falls behind the slot once a folder has been dropped.
    std::size_t entry;
  };
  std::vector<Kept> kept;
  std::size_t slot = 0;

  KSTObjectCode code;
  code.instance = -1;
  for (bool more = file.GetFirstChildCode(code, 4); more; more = file.GetNextChildCode(code, 4)) {
    const KSTClassCode classCode = code.GetClassCode();
    const std::size_t mySlot = slot;
    // Must come before the first continue, or a dropped folder would shift the delays of the
    // actions after it.
    if (classCode != kKSTEventConditionClass) ++slot;
    if (classCode == kAllOnesKey) continue;

    std::unique_ptr<KSTCodedObject> made = KSTClassRegistry::Instance().Create(classCode, -1);
    auto* record = dynamic_cast<KSTFileDataObject*>(made.get());
    // A class the registry cannot make, or one that is not a data object, is passed over without
    // being counted as skipped.
    if (record == nullptr) continue;
    bool ok = false;
    try {
      record->Read(file);
      ok = record->Validate();
    } catch (const KSTFileNonFatalException&) {
      ok = false;
    }
    // A failed child costs only itself; the loop goes on with the next folder.
    if (!ok) {
      KSTCountSkippedRecord(file);
      continue;
    }
    if (auto* action = dynamic_cast<KSTObjectAction*>(record)) {
      made.release();
      // Made with the first action, so an event without actions keeps a null list, which Fire and
      // BindToInstance check for.
      if (!mActions) CreateActionList();
      mActions->Append(0, std::unique_ptr<KSTObjectAction>(action));
      kept.push_back({mySlot, mActions->GetCount() - 1});
    } else if (auto* condition = dynamic_cast<KSTEventCondition*>(record)) {
      // The first condition wins; a later one is deleted with made at the end of the pass.
      if (!mCondition) {
        made.release();
        mCondition.reset(condition);
      }
    }
  }

  if (mActions) {
    std::size_t at = 0;
    try {
      for (const Kept& k : kept) {
        std::uint32_t delay = 0;
        // Reads up to and including the entry's slot, and the last value read is its delay. With
        // stored folders A, an unknown one and B, and delays 10, 20 and 30, the kept slots are 0
        // and 2: A gets 10, then 20 is read past and B gets 30. Since at carries over between
        // entries, no delay is read twice.
        for (; at <= k.slot; ++at) delay = file.ReadU32();
        mActions->SetDelay(k.entry, delay);
      }
    } catch (const KSTFileNonFatalException&) {
      // The remaining delays stay 0.
    }
  }
}

// ---------------------------------------------------------------------------
// Event lists

void KSTEventList::Read(KSTFile& file) {
  mEvents.clear();
  // One try spans the whole loop, so an event whose Read throws ends the list, whereas
  // KSTEvent::Read skips a bad child and goes on. The folder scope lies inside it and is closed
  // during unwinding.
  try {
    KSTKeylessFolderScope folder(file);
    KSTObjectCode code;
    code.instance = -1;
    for (bool more = file.GetFirstChildCode(code, 4); more; more = file.GetNextChildCode(code, 4)) {
      const KSTClassCode classCode = code.GetClassCode();
      if (classCode == kAllOnesKey) continue;
      std::unique_ptr<KSTCodedObject> made = KSTClassRegistry::Instance().Create(classCode, -1);
      auto* record = dynamic_cast<KSTFileDataObject*>(made.get());
      if (record == nullptr) continue;
      record->Read(file);
      // A record of another class is read and then deleted with made.
      if (auto* event = dynamic_cast<KSTEvent*>(record)) {
        made.release();
        mEvents.emplace_back(event);
      }
    }
  } catch (const KSTFileNonFatalException&) {
    // What was read stays.
  }
}

void KSTEventList::CopyFrom(const KSTEventList& other) {
  // Without this check, clearing the list would destroy the events about to be copied.
  if (&other == this) return;
  mEvents.clear();
  for (const auto& event : other.mEvents) mEvents.push_back(event->Clone());
}

void KSTEventList::BindToInstance(const KSTPageInstance& instance) {
  for (const auto& event : mEvents) {
    if (KSTActionList* actions = event->GetActionList()) actions->BindToInstance(instance);
  }
}
