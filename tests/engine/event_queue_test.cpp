// The event queue: the due-time grid, the order of delivery (also across
// the clock's wrap), the tick stamp, and removal for a leaving page.

#include "engine/event_queue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Makes a plain action whose action code is the given name, so one number is enough to recognise
// it after it is popped. A target instance of zero is replaced by the name too; a target that
// brings its own instance, such as {0, 0, 4}, stays as given.
std::unique_ptr<KSTObjectAction> Action(std::int32_t name, KSTObjectCode view = KSTObjectCode::Zero(),
                                        KSTObjectCode page = KSTObjectCode::Zero(),
                                        KSTObjectCode target = KSTObjectCode{5, 5, 0}) {
  auto a = std::make_unique<KSTObjectAction>(KSTMakeClassCode(3, 1), 0);
  target.instance = target.instance == 0 ? name : target.instance;
  a->SetTarget(target);
  a->SetActionCode(static_cast<std::uint32_t>(name));
  a->SetViewCode(view);
  a->SetPageCode(page);
  return a;
}

// Pops until PopDue refuses, so the entries it names have left the queue and a second call at the
// same clock finds nothing more.
std::vector<std::uint32_t> PopAll(KSTEventQ& q, std::uint32_t now) {
  std::vector<std::uint32_t> names;
  KSTEventQ::Popped p;
  while (q.PopDue(now, p)) names.push_back(p.action->GetActionCode());
  return names;
}

TEST(EventQueueDueTime, GridTable) {
  struct Case {
    std::uint32_t now, delay, due;
  };
  // The sum now + delay is rounded down to a multiple of 55, and an odd delay then adds 1. At
  // clock 100 a delay of 54 gives 154, which falls to 110; a delay of 55 gives 155, which falls to
  // 110 and becomes 111.
  const Case cases[] = {
      {100, 0, 55},
      {100, 1, 56},
      {0, 0, 0},
      {54, 0, 0},
      {55, 0, 55},
      {100, 54, 110},
      {100, 55, 111},
      {1000, 2000, 2970},
      {1000, 2001, 2971},
      // Near the wrap the sum wraps first, then falls on the grid.
      {0xFFFFFFF0u, 100, 55},
      {0xFFFFFFF0u, 15, 0xFFFFFFFFu / 55 * 55 + 1},
      {0xFFFFFFFFu, 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KSTEventQ::DueTime(c.now, c.delay), c.due) << "now " << c.now << " delay " << c.delay;
  }
}

TEST(EventQueueDueTime, NeverEarlierThanTheGridAllowsAtAnyClock) {
  // Whatever the clock, the due time lies between 54 ms before and 1 ms
  // after now + delay, counted by the wrapping difference.
  const std::uint32_t clocks[] = {0, 1, 54, 55, 1000, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFF00u, 0xFFFFFFC8u,
                                  0xFFFFFFFEu, 0xFFFFFFFFu};
  const std::uint32_t delays[] = {0, 1, 2, 54, 55, 56, 99, 100, 1000, 65537, 0x40000000u, 0x7FFFFFFEu};
  for (std::uint32_t now : clocks) {
    for (std::uint32_t delay : delays) {
      const std::uint32_t due = KSTEventQ::DueTime(now, delay);
      // Read as signed, the wrapped difference can be negative: at clock 54 with delay 0 the due
      // time is 0, so ahead is -54.
      const std::int64_t ahead = static_cast<std::int32_t>(due - now);
      EXPECT_GE(ahead, static_cast<std::int64_t>(delay) - 54) << now << " " << delay;
      EXPECT_LE(ahead, static_cast<std::int64_t>(delay) + 1) << now << " " << delay;
    }
  }
}

// Due times are compared by signed difference. Without the clamp a delay of 0xFFFFFFFF would look
// like a moment about 1 ms in the past and be delivered immediately.
TEST(EventQueueDueTime, HugeDelaysAreClampedAndNeverComeDueAtOnce) {
  for (std::uint32_t now : {0u, 1000u, 0xFFFFFFF0u}) {
    for (std::uint32_t delay : {0x80000000u, 0xFFFFFFFFu}) {
      const std::uint32_t due = KSTEventQ::DueTime(now, delay);
      EXPECT_GT(static_cast<std::int32_t>(due - now), 0x7F000000) << now << " " << delay;
    }
  }
}

TEST(EventQueue, DeliversByDueTimeAndEqualDueTimesInPostingOrder) {
  KSTEventQ q;
  q.Add(300, 100, Action(1), nullptr);
  q.Add(55, 100, Action(2), nullptr);
  q.Add(300, 100, Action(3), nullptr);
  q.Add(55, 100, Action(4), nullptr);
  q.Add(110, 100, Action(5), nullptr);
  EXPECT_EQ(PopAll(q, 54), std::vector<std::uint32_t>{});
  // An entry is due as soon as the clock equals its due time, so 5 at 110 comes out here. Entries
  // 2 and 4 share 55 and keep their posting order.
  EXPECT_EQ(PopAll(q, 110), (std::vector<std::uint32_t>{2, 4, 5}));
  EXPECT_EQ(PopAll(q, 1000), (std::vector<std::uint32_t>{1, 3}));
  EXPECT_TRUE(q.IsEmpty());
}

TEST(EventQueue, OrderAndDueHoldAcrossTheClockWrap) {
  KSTEventQ q;
  // From this clock, 1000 ms wraps to 744 and falls to 715 on the grid, while 100 ms stays before
  // the wrap and falls to 0xFFFFFF41.
  const std::uint32_t now = 0xFFFFFF00u;
  // Due after the wrap (a small number) and just before it.
  q.Add(KSTEventQ::DueTime(now, 1000), now, Action(1), nullptr);
  q.Add(KSTEventQ::DueTime(now, 100), now, Action(2), nullptr);
  // Unsigned, 0x2E5 is "earlier" than 0xFFFFFF10: it must still wait.
  EXPECT_EQ(PopAll(q, 0xFFFFFF10u), std::vector<std::uint32_t>{});
  EXPECT_EQ(PopAll(q, 0xFFFFFF90u), std::vector<std::uint32_t>{2});
  EXPECT_EQ(PopAll(q, 0x100u), std::vector<std::uint32_t>{});
  EXPECT_EQ(PopAll(q, 0x400u), std::vector<std::uint32_t>{1});
}

TEST(EventQueue, EntriesAddedAfterTheStampWaitForTheNextTick) {
  KSTEventQ q;
  q.Add(55, 100, Action(1), nullptr);
  const std::uint64_t stamp = q.GetStamp();
  q.Add(55, 100, Action(2), nullptr);
  KSTEventQ::Popped p;
  ASSERT_TRUE(q.PopDue(100, stamp, p));
  EXPECT_EQ(p.action->GetActionCode(), 1u);
  EXPECT_EQ(p.due, 55u);
  // Entry 2 is due as well, but it was added after the stamp was taken. This keeps an action that
  // posts another without delay from prolonging the tick that is running.
  EXPECT_FALSE(q.PopDue(100, stamp, p));
  EXPECT_TRUE(q.PopDue(100, q.GetStamp(), p));
  EXPECT_EQ(p.action->GetActionCode(), 2u);
}

TEST(EventQueue, RemoveForDropsTheShowingsActionsButKeepsScores) {
  const KSTObjectCode view{0, 3, 1}, page{0, 4, 7}, other{0, 4, 8};
  KSTEventQ q;
  q.Add(55, 100, Action(1, view, page), nullptr);
  q.Add(55, 100, Action(2, view, other), nullptr);
  q.Add(55, 100, Action(3, view, page, KSTObjectCode{0, 0, 4}), nullptr);
  q.Add(55, 100, Action(4, KSTObjectCode{0, 3, 2}, page), nullptr);
  q.Add(110, 100, Action(5, view, page), nullptr);
  // View and page must both match, which spares 2 and 4. Entry 3 matches both and stays because of
  // its target {0, 0, 4}; entry 5 goes although it is due later than the rest.
  q.RemoveFor(view, page);
  EXPECT_EQ(PopAll(q, 1000), (std::vector<std::uint32_t>{2, 3, 4}));
}

TEST(EventQueue, ConditionsTravelWithTheirActions) {
  KSTEventQ q;
  q.Add(55, 100, Action(1), std::make_unique<KSTEventCondition>(2, "A", "1"));
  q.Add(55, 100, Action(2), nullptr);
  KSTEventQ::Popped p;
  ASSERT_TRUE(q.PopDue(100, p));
  ASSERT_NE(p.condition, nullptr);
  EXPECT_STREQ(p.condition->GetName().CStr(), "A");
  // The same p is filled again, so this pop has to replace the condition left by the first one
  // with null.
  ASSERT_TRUE(q.PopDue(100, p));
  EXPECT_EQ(p.condition, nullptr);
}

}  // namespace
