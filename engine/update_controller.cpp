/*
 * Runs registered targets step by step when their due times arrive. A target registers itself on
 * construction and removes itself on destruction; in between, Run calls its Update, which leaves
 * the next due time in the target's entry. Schedule and Run both feed mEarliest, the time a caller
 * can test to see whether a run is worthwhile. Entries are held by pointer and removals are
 * deferred during a run, so an Update may add or destroy targets.
 */
#include "engine/update_controller.h"

#include "engine/app.h"
#include "foundation/exceptions.h"
#include "platform/system/clock.h"

namespace {

// The longest delay whose wrapping difference is still positive as a signed number; anything
// longer would look already past.
constexpr std::uint32_t kMaxDelay = 0x7FFFFFFFu;

bool IsMark(std::uint32_t t) {
  return t == KSTUpdateController::kDueAtOnce || t == KSTUpdateController::kDueNever;
}

// A real clock value never stands for a mark: it moves on to 1, a ms or two
// late rather than early.
std::uint32_t OffTheMarks(std::uint32_t t) { return IsMark(t) ? 1u : t; }

// The signed difference survives the clock's wrap: due 0xFFFFFFFB with now 5 gives 10, so the time
// is reached.
bool ReachedBy(std::uint32_t due, std::uint32_t now) {
  if (due == KSTUpdateController::kDueAtOnce) return true;
  if (due == KSTUpdateController::kDueNever) return false;
  return static_cast<std::int32_t>(now - due) >= 0;
}

}  // namespace

// ---------------------------------------------------------------------------

KSTUpdateTarget::KSTUpdateTarget() {
  KSTApp* app = KSTGetApp();
  mController = app != nullptr ? app->GetUpdateController() : nullptr;
  if (mController != nullptr) mController->Schedule(this, KSTUpdateController::kDueAtOnce, 10);
}

KSTUpdateTarget::KSTUpdateTarget(KSTUpdateController* controller) : mController(controller) {
  if (mController != nullptr) mController->Schedule(this, KSTUpdateController::kDueAtOnce, 10);
}

KSTUpdateTarget::~KSTUpdateTarget() {
  if (mController != nullptr) mController->Remove(this);
}

void KSTUpdateTarget::ScheduleIn(std::uint32_t ms) {
  if (mController == nullptr) return;
  if (ms > kMaxDelay) ms = kMaxDelay;
  mController->Schedule(this, OffTheMarks(plat::timeGetTime() + ms), 10);
}

// ---------------------------------------------------------------------------

KSTUpdateController::~KSTUpdateController() = default;

// Equality is tested first so that a mark never comes before itself. For real times, 0xFFFFFFF0
// comes before 5, as the difference is -21.
bool KSTUpdateController::Earlier(std::uint32_t a, std::uint32_t b) {
  if (a == b) return false;
  if (a == kDueAtOnce || b == kDueNever) return true;
  if (b == kDueAtOnce || a == kDueNever) return false;
  return static_cast<std::int32_t>(a - b) < 0;
}

bool KSTUpdateController::IsDueBy(std::uint32_t time) const {
  if (mEarliest == kDueAtOnce) return true;
  if (mEarliest == kDueNever) return false;
  return static_cast<std::int32_t>(mEarliest - time) <= 0;
}

std::size_t KSTUpdateController::GetEntryCount() const {
  std::size_t n = 0;
  for (const auto& e : mEntries) n += e->target != nullptr ? 1 : 0;
  return n;
}

// With lastRun 1000 and a due time of kDueAtOnce, a call at 1004 gives 1010; from 1010 on the due
// time itself is returned.
std::uint32_t KSTUpdateController::EffectiveDue(const Entry& e) {
  if (e.due == kDueNever || !e.hasRun) return e.due;
  const std::uint32_t now = plat::timeGetTime();
  if (now - e.lastRun >= kMinRerunMs) return e.due;
  const std::uint32_t gap = OffTheMarks(e.lastRun + kMinRerunMs);
  return Earlier(e.due, gap) ? gap : e.due;
}

// Only ever moves mEarliest forward in urgency; Run resets it and gathers it anew.
void KSTUpdateController::Lower(std::uint32_t due) {
  if (Earlier(due, mEarliest)) mEarliest = due;
}

void KSTUpdateController::Schedule(KSTUpdateTarget* target, std::uint32_t due, std::int16_t priority) {
  if (target == nullptr) return;
  if (priority < 0) priority = 0;
  if (priority > kMaxPriority) priority = kMaxPriority;
  Entry* entry = nullptr;
  for (const auto& e : mEntries) {
    if (e->target == target) {
      entry = e.get();
      break;
    }
  }
  // An existing entry keeps hasRun and lastRun, so rescheduling does not get round the kMinRerunMs
  // gap.
  if (entry != nullptr) {
    entry->due = due;
    entry->priority = priority;
  } else {
    mEntries.push_back(std::make_unique<Entry>(Entry{target, due, priority}));
    entry = mEntries.back().get();
  }
  mPriorityPresent[priority] = true;
  Lower(EffectiveDue(*entry));
}

void KSTUpdateController::Remove(KSTUpdateTarget* target) {
  if (target == nullptr) return;
  for (auto it = mEntries.begin(); it != mEntries.end(); ++it) {
    if ((*it)->target != target) continue;
    if (mRunning) {
      // The walk may stand on this entry: it is only marked, so a new
      // target made at the same address gets an entry of its own.
      (*it)->target = nullptr;
    } else {
      mEntries.erase(it);
    }
    return;
  }
}

void KSTUpdateController::Run() {
  if (mInRun) return;
  mInRun = true;
  mRunning = true;
  mEarliest = kDueNever;
  for (int p = kMaxPriority; p >= 1; --p) {
    if (!mPriorityPresent[p]) continue;
    // The size is read anew each round, so a target added by an Update at this priority is still
    // reached in this run.
    for (std::size_t i = 0; i < mEntries.size(); ++i) {
      Entry* e = mEntries[i].get();
      if (e->target == nullptr || e->priority != p) continue;
      const std::uint32_t now = plat::timeGetTime();
      const bool rested = !e->hasRun || now - e->lastRun >= kMinRerunMs;
      if (rested && ReachedBy(e->due, now)) {
        // Cleared before the call, because Update writes its wish into this same field, either
        // through the reference or through ScheduleIn, which finds this entry again.
        e->due = kDueNever;
        e->hasRun = true;
        e->lastRun = now;
        try {
          e->target->Update(e->due);
        } catch (KSTException* failure) {
          // The exception was thrown as a pointer and is owned here. A target whose Update throws
          // loses its entry, but is not itself deleted.
          delete failure;
          e->target = nullptr;
        } catch (...) {
          e->target = nullptr;
        }
      }
      if (e->target != nullptr) Lower(EffectiveDue(*e));
    }
  }
  mRunning = false;
  mInRun = false;
  // Erasing waits until the walk is over, since it shifts the indexes and frees the entry an
  // Update may be writing to.
  for (auto it = mEntries.begin(); it != mEntries.end();) {
    if ((*it)->target == nullptr) it = mEntries.erase(it);
    else ++it;
  }
}
