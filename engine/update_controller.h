#pragma once
// Periodic work by due time and priority. Work that must advance over time
// without blocking the one thread (non-modal transition effects, wave
// refills, animations, video frames, a dragged object's return) is cut into
// steps: each step is one KSTUpdateTarget::Update, which sets the due time
// it wants next. The controller does not own its targets.
//
// Due times are 32-bit millisecond clock values compared by their wrapping
// difference, so nothing sticks or fires early when the clock passes 2^32.
// Two values are marks at every clock value: kDueAtOnce (0) and kDueNever
// (all ones); an earliest due time of kDueNever means nothing is due.

#include <cstdint>
#include <memory>
#include <vector>

class KSTUpdateController;

class KSTUpdateTarget {
 public:
  // Registers with the application's controller, due at once, priority 10.
  KSTUpdateTarget();
  KSTUpdateTarget(const KSTUpdateTarget&) = delete;
  KSTUpdateTarget& operator=(const KSTUpdateTarget&) = delete;
  virtual ~KSTUpdateTarget();

  // One step of the work. `due` is kDueNever on entry; the target sets the
  // time it wants next (directly or through ScheduleIn). Leaving it at
  // kDueNever keeps the target registered but idle until scheduled anew.
  virtual void Update(std::uint32_t& due) = 0;
  // Due `ms` from now, priority 10. The time never lands on either mark.
  void ScheduleIn(std::uint32_t ms);

  KSTUpdateController* GetController() const { return mController; }

 protected:
  // For tests and callers that hold a controller of their own.
  explicit KSTUpdateTarget(KSTUpdateController* controller);

 private:
  KSTUpdateController* mController = nullptr;
};

class KSTUpdateController {
 public:
  static constexpr std::uint32_t kDueAtOnce = 0;
  static constexpr std::uint32_t kDueNever = 0xFFFFFFFFu;
  static constexpr std::int16_t kMaxPriority = 10;
  // A target that asks to run again at once waits this long after its last
  // run, so a loop driving the controller never spins.
  static constexpr std::uint32_t kMinRerunMs = 10;

  KSTUpdateController() = default;
  KSTUpdateController(const KSTUpdateController&) = delete;
  KSTUpdateController& operator=(const KSTUpdateController&) = delete;
  ~KSTUpdateController();

  // Adds the target or changes its due time and priority (0-10; priority 0
  // is never run).
  void Schedule(KSTUpdateTarget* target, std::uint32_t due, std::int16_t priority);
  // Removes the target's entry; while Run is active the entry is only marked
  // and goes at the end of the run.
  void Remove(KSTUpdateTarget* target);
  // Updates every due target once, priority 10 first, each priority in the
  // order of registration.
  void Run();

  // kDueNever when nothing is due, kDueAtOnce when something is due now.
  std::uint32_t GetEarliestDueTime() const { return mEarliest; }
  // Whether the earliest due time lies no later than `time` (a clock value).
  bool IsDueBy(std::uint32_t time) const;
  bool IsRunning() const { return mRunning; }
  std::size_t GetEntryCount() const;

  // True when due time a comes before b: kDueAtOnce first, kDueNever last,
  // others by their wrapping difference.
  static bool Earlier(std::uint32_t a, std::uint32_t b);

 private:
  struct Entry {
    KSTUpdateTarget* target;  // null once removed during a run
    std::uint32_t due;
    std::int16_t priority;
    bool hasRun = false;
    std::uint32_t lastRun = 0;
  };
  // When the entry will really run: its due time, held back to kMinRerunMs
  // after its last run.
  static std::uint32_t EffectiveDue(const Entry& e);
  void Lower(std::uint32_t due);

  std::uint32_t mEarliest = kDueNever;
  // Entries are never moved while the controller walks them, so a walk by
  // index survives targets added from an Update.
  std::vector<std::unique_ptr<Entry>> mEntries;
  // Set from construction until the end of the first Run, so removals made
  // before it are deferred to its end.
  bool mRunning = true;
  bool mInRun = false;
  bool mPriorityPresent[kMaxPriority + 1] = {};
};
