// The update controller: due times and the two marks, priorities, failing
// targets, removal during a run (by identity), the clock's wrap and the
// pause before a target that asks to run again at once.

#include "engine/update_controller.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <vector>

#include "platform/system/clock.h"

namespace {

using Log = std::vector<std::string>;

// Constructing one registers it with the controller at once due. Each run logs the name, counts
// and stamps the time before onUpdate is called, so a run whose callback throws still shows in the
// counters.
class Target : public KSTUpdateTarget {
 public:
  Target(KSTUpdateController* c, std::string name, Log* log) : KSTUpdateTarget(c), name_(std::move(name)), log_(log) {}
  void Update(std::uint32_t& due) override {
    log_->push_back(name_);
    ++updates;
    times.push_back(plat::timeGetTime());
    if (onUpdate) onUpdate(due);
  }
  std::function<void(std::uint32_t&)> onUpdate;
  int updates = 0;
  std::vector<std::uint32_t> times;

 private:
  std::string name_;
  Log* log_;
};

class UpdateControllerTest : public ::testing::Test {
 protected:
  // The fixture's clock replaces the global time source for the length of one test. TearDown has
  // to unhook it, because the clock dies with the fixture and the global pointer would outlive it.
  void SetUp() override { plat::SetClockSource(&clock); }
  void TearDown() override { plat::SetClockSource(nullptr); }

  plat::VirtualClock clock{5000};
  KSTUpdateController controller;
  Log log;
};

TEST_F(UpdateControllerTest, NewTargetRunsAtTheNextRunAndScheduleInSetsTheEarliest) {
  Target t(&controller, "t", &log);
  EXPECT_EQ(controller.GetEarliestDueTime(), KSTUpdateController::kDueAtOnce);
  clock.Set(1000);
  // ScheduleIn is called from inside Update and the due argument is left alone, yet the request
  // holds: 1000 + 40 gives 1040, so a run at 1039 skips the target and one at 1040 calls it.
  t.onUpdate = [&](std::uint32_t&) { t.ScheduleIn(40); };
  controller.Run();
  EXPECT_EQ(t.updates, 1);
  EXPECT_EQ(controller.GetEarliestDueTime(), 1040u);
  clock.Set(1039);
  controller.Run();
  EXPECT_EQ(t.updates, 1);
  clock.Set(1040);
  controller.Run();
  EXPECT_EQ(t.updates, 2);
}

TEST_F(UpdateControllerTest, LeavingTheDueTimeAtNeverKeepsTheTargetIdle) {
  Target t(&controller, "t", &log);
  // With no onUpdate set, due goes back as it came in, and the target ends up idle instead of
  // running again.
  controller.Run();
  EXPECT_EQ(controller.GetEarliestDueTime(), KSTUpdateController::kDueNever);
  EXPECT_FALSE(controller.IsDueBy(clock.Now() + 1000000));
  clock.Advance(100000);
  controller.Run();
  EXPECT_EQ(t.updates, 1);
  // Idle is not removed: the entry stays, so the later Schedule call can wake it.
  EXPECT_EQ(controller.GetEntryCount(), 1u);
  controller.Schedule(&t, KSTUpdateController::kDueAtOnce, 10);
  controller.Run();
  EXPECT_EQ(t.updates, 2);
}

TEST_F(UpdateControllerTest, HigherPrioritiesRunFirstAndPriorityZeroNever) {
  Target low(&controller, "low", &log), high(&controller, "high", &log), zero(&controller, "zero", &log),
      mid(&controller, "mid", &log);
  // The target named high keeps the priority it got on registering, which the expected order
  // places above 5. The calls run against the order of construction, so neither that nor the order
  // of scheduling can explain the result.
  controller.Schedule(&low, KSTUpdateController::kDueAtOnce, 1);
  controller.Schedule(&zero, KSTUpdateController::kDueAtOnce, 0);
  controller.Schedule(&mid, KSTUpdateController::kDueAtOnce, 5);
  controller.Run();
  EXPECT_EQ(log, (Log{"high", "mid", "low"}));
  EXPECT_EQ(zero.updates, 0);
}

TEST_F(UpdateControllerTest, TargetThatThrowsIsRemoved) {
  Target bad(&controller, "bad", &log), good(&controller, "good", &log);
  // The throw must stay inside Run and cost only this target its entry; good, which may come later
  // in the same run, is still called.
  bad.onUpdate = [](std::uint32_t&) { throw 7; };
  good.onUpdate = [&](std::uint32_t& due) { due = KSTUpdateController::kDueAtOnce; };
  controller.Run();
  EXPECT_EQ(controller.GetEntryCount(), 1u);
  // good asked to run again at once, which is held back by 10 ms, so the clock has to move before
  // the second run can reach it.
  clock.Advance(100);
  controller.Run();
  EXPECT_EQ(bad.updates, 1);
  EXPECT_EQ(good.updates, 2);
}

TEST_F(UpdateControllerTest, TargetDestroyedByAnotherIsNotCalledAndLeavesAtTheEnd) {
  auto* victim = new Target(&controller, "victim", &log);
  Target killer(&controller, "killer", &log);
  // The killer registered after the victim, so give it the higher priority.
  controller.Schedule(victim, KSTUpdateController::kDueAtOnce, 5);
  // Deleting the victim here unregisters it in the middle of the run, while its entry is still
  // waiting to be called. The log shows it was skipped, and the count of 1 afterwards is the
  // killer alone.
  killer.onUpdate = [&](std::uint32_t&) {
    delete victim;
    victim = nullptr;
  };
  controller.Run();
  EXPECT_EQ(log, Log{"killer"});
  EXPECT_EQ(controller.GetEntryCount(), 1u);
}

TEST_F(UpdateControllerTest, NewTargetAtARemovedTargetsAddressIsNotSkipped) {
  // Raw storage lets the test build the second target at exactly the address of the destroyed
  // first one. An entry matched by address alone would mistake the new target for the removed one.
  alignas(Target) unsigned char storage[sizeof(Target)];
  Target* first = new (storage) Target(&controller, "first", &log);
  Target* second = nullptr;
  Target maker(&controller, "maker", &log);
  // Never due and below the maker, so first is not called before the maker replaces it.
  controller.Schedule(first, KSTUpdateController::kDueNever, 10);
  maker.onUpdate = [&](std::uint32_t&) {
    if (second != nullptr) return;
    first->~Target();
    second = new (storage) Target(&controller, "second", &log);
  };
  controller.Run();
  clock.Advance(100);
  controller.Run();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->updates, 1);
  EXPECT_EQ(controller.GetEntryCount(), 2u);
  // Storage from placement new has no automatic destructor call, so this one is made by hand. It
  // also takes the entry out, which leaves the maker's.
  second->~Target();
  EXPECT_EQ(controller.GetEntryCount(), 1u);
}

TEST_F(UpdateControllerTest, DueTimesCompareAcrossTheClockWrap) {
  // 0xFFFFFFF0 + 40 wraps to 0x18. At 0xFFFFFFF5 that due time is numerically smaller than the
  // clock but still 35 ms ahead, so a plain less-than would run the target too early.
  clock.Set(0xFFFFFFF0u);
  Target t(&controller, "t", &log);
  t.onUpdate = [&](std::uint32_t&) {
    if (t.updates == 1) t.ScheduleIn(40);
  };
  controller.Run();
  EXPECT_EQ(controller.GetEarliestDueTime(), 0x18u);
  EXPECT_FALSE(controller.IsDueBy(0xFFFFFFF5u));
  EXPECT_TRUE(controller.IsDueBy(0xFFFFFFF5u + 400));
  clock.Set(0xFFFFFFF5u);
  controller.Run();
  EXPECT_EQ(t.updates, 1);
  clock.Set(0x18u);
  controller.Run();
  EXPECT_EQ(t.updates, 2);
}

TEST_F(UpdateControllerTest, ScheduleInNeverLandsOnAMark) {
  struct Case {
    std::uint32_t clock, ms;
  };
  // clock + ms is all ones, then zero.
  for (const Case c : {Case{0xFFFFFFD7u, 40}, Case{0xFFFFFFD8u, 40}}) {
    clock.Set(5000);
    KSTUpdateController local;
    Target t(&local, "t", &log);
    // This run uses up the due time from registering and leaves the target idle, so the due time
    // read below comes from ScheduleIn alone.
    local.Run();
    clock.Set(c.clock);
    t.ScheduleIn(c.ms);
    const std::uint32_t due = local.GetEarliestDueTime();
    EXPECT_NE(due, KSTUpdateController::kDueAtOnce) << c.clock;
    EXPECT_NE(due, KSTUpdateController::kDueNever) << c.clock;
    // A sum that hits a mark may only be moved later, never earlier. The run at c.clock + c.ms + 2
    // below allows for at most 2 ms of such a shift.
    EXPECT_FALSE(local.IsDueBy(c.clock + c.ms - 1)) << c.clock;
    local.Run();
    EXPECT_EQ(t.updates, 1) << c.clock;
    clock.Set(c.clock + c.ms + 2);
    local.Run();
    EXPECT_EQ(t.updates, 2) << c.clock;
  }
}

TEST_F(UpdateControllerTest, AskingToRunAgainAtOnceWaitsTenMilliseconds) {
  Target t(&controller, "t", &log);
  t.onUpdate = [](std::uint32_t& due) { due = KSTUpdateController::kDueAtOnce; };
  controller.Run();
  const std::uint32_t first = clock.Now();
  // The run at 5000 sets 5010, so 5009 is too early and 5010 runs. The later run at 5020 asks for
  // 4520, which is in the past, and gets 5030.
  EXPECT_EQ(controller.GetEarliestDueTime(), first + 10);
  clock.Advance(9);
  controller.Run();
  EXPECT_EQ(t.updates, 1);
  clock.Advance(1);
  controller.Run();
  EXPECT_EQ(t.updates, 2);
  // A due time already past is held back the same way.
  t.onUpdate = [&](std::uint32_t& due) { due = clock.Now() - 500; };
  clock.Advance(10);
  controller.Run();
  EXPECT_EQ(t.updates, 3);
  EXPECT_EQ(controller.GetEarliestDueTime(), clock.Now() + 10);
}

}  // namespace
