// The message queue: order, filters, quit, timers and paint only when the
// queue is otherwise empty, merged timers, waits on the virtual clock, and
// posts from other threads.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/window/inject.h"
#include "platform/window/input.h"
#include "platform/window/paint.h"
#include "tests/platform/window_fixture.h"

namespace plat {
namespace {

using testing::HeadlessTest;
using testing::SeenMessages;

// Checks the order in which the queue gives out posted messages, quit, paint and timers, and how
// waiting moves the virtual clock. SetUp makes two visible windows, a_ and b_, and empties the
// queue and the message record, so each test begins with nothing pending. Time passes only when a
// test advances the clock or the layer waits or peeks in vain, which is why the tests can compare
// exact milliseconds. Tests that need other options call Start again and make their own window;
// the last test leaves the fixture aside and uses real threads and real time.
class QueueTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    RegisterRecordingClass("Q");
    a_ = Make("Q", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    b_ = Make("Q", WS_POPUP | WS_VISIBLE, 200, 0, 100, 100);
    Drain();  // the paint of the new windows
    SeenMessages().clear();
  }
  HWND a_, b_;
};

TEST_F(QueueTest, PeekFiltersByWindowAndRangeAndKeepsWithoutRemove) {
  PostMessageA(a_, WM_USER, 1, 0);
  PostMessageA(b_, WM_USER + 1, 2, 0);
  PostMessageA(HWND(), WM_USER + 2, 3, 0);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, b_, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.wParam, 2u);
  // With no window filter the range alone decides, so a message posted to no window is found as
  // well, ahead of older ones outside the range.
  ASSERT_TRUE(PeekMessageA(&m, HWND(), WM_USER + 2, WM_USER + 2, PM_REMOVE));
  EXPECT_EQ(m.wParam, 3u);
  EXPECT_FALSE(m.hwnd);
  // The only message without a window was removed just above, so nothing is left for this filter.
  ASSERT_TRUE(PeekMessageA(&m, HWND_THREAD_ONLY, 0, 0, PM_NOREMOVE) == FALSE);
  EXPECT_FALSE(PeekMessageA(&m, b_, WM_USER, WM_USER, PM_REMOVE));  // b's message is WM_USER + 1
  std::vector<MSG> rest = Drain();
  // The peek at b_ did not remove its message, and taking one from the middle did not disturb the
  // order of the others.
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(rest[0].wParam, 1u);
  EXPECT_EQ(rest[1].wParam, 2u);
}

TEST_F(QueueTest, QuitComesAfterPostedMessagesAndPassesRangeFiltersOnly) {
  // Posted first but delivered last: a quit waits until the posted messages are gone.
  PostQuitMessage(7);
  PostMessageA(a_, WM_USER, 0, 0);
  MSG m;
  EXPECT_FALSE(PeekMessageA(&m, b_, 0, 0, PM_REMOVE));  // a window filter does not take the quit
  ASSERT_TRUE(GetMessageA(&m, HWND(), 0, 0));
  EXPECT_EQ(m.message, WM_USER);
  // The range names only WM_TIMER, yet the quit still comes through, so a loop with a narrow range
  // can't miss the end of the program.
  EXPECT_EQ(GetMessageA(&m, HWND(), WM_TIMER, WM_TIMER), 0);
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 7u);
}

TEST_F(QueueTest, TimerAndPaintOnlyWhenNothingElseWaits) {
  SetTimer(a_, 1, 100, nullptr);
  // The timer falls due first and the post is made last, so the order expected below comes from
  // priority and not from age.
  backend_->Clock().Advance(100);
  InvalidateRect(b_, nullptr, FALSE);
  PostMessageA(a_, WM_USER, 0, 0);
  MSG m;
  std::vector<UINT> order;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(GetMessageA(&m, HWND(), 0, 0));
    order.push_back(m.message);
    // Dispatching is needed here: a window left unvalidated would give WM_PAINT again and hold the
    // timer back.
    DispatchMessageA(&m);  // the default procedure validates on WM_PAINT
  }
  EXPECT_EQ(order, (std::vector<UINT>{WM_USER, WM_PAINT, WM_TIMER}));
}

TEST_F(QueueTest, PaintRepeatsUntilValidated) {
  InvalidateRect(a_, nullptr, FALSE);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_PAINT);
  // PM_REMOVE does not remove a WM_PAINT; it comes back for as long as part of the window is
  // invalid.
  ASSERT_TRUE(PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_PAINT);
  RECT part{0, 0, 10, 10};
  ValidateRect(a_, &part);
  RECT left;
  ASSERT_TRUE(GetUpdateRect(a_, &left, FALSE));
  // Taking a 10 by 10 corner away leaves an L shape, and its bounds are still the full window.
  EXPECT_EQ(left, (RECT{0, 0, 100, 100}));  // bounds of what is left
  ValidateRect(a_, nullptr);
  EXPECT_FALSE(PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE));
}

TEST_F(QueueTest, MissedPeriodsMergeIntoOneTimerMessage) {
  SetTimer(a_, 5, 100, nullptr);
  backend_->Clock().Advance(1000);  // ten periods
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_TIMER);
  EXPECT_EQ(m.wParam, 5u);
  // The next period is counted from here and not from the missed due times, so any time the empty
  // peek uses is part of the 100 ms.
  DWORD taken = Now();
  EXPECT_FALSE(PeekMessageA(&m, HWND(), WM_TIMER, WM_TIMER, PM_REMOVE));
  // The next one comes a full period after the one taken.
  ASSERT_TRUE(GetMessageA(&m, HWND(), 0, 0));
  EXPECT_EQ(m.message, WM_TIMER);
  EXPECT_EQ(Now() - taken, 100u);
}

TEST_F(QueueTest, TimersPerWindowAndIdAndKill) {
  EXPECT_EQ(SetTimer(a_, 1, 30, nullptr), 1u);
  EXPECT_EQ(SetTimer(b_, 1, 50, nullptr), 1u);
  // The same window and id replace the earlier timer, so 30 ms never fires: b_ comes at 50 and a_
  // at 70.
  EXPECT_EQ(SetTimer(a_, 1, 70, nullptr), 1u);  // restarts a's timer 1
  EXPECT_EQ(SetTimer(HWND(0x12345u), 1, 10, nullptr), 0u);
  DWORD start = Now();
  MSG m;
  ASSERT_TRUE(GetMessageA(&m, HWND(), 0, 0));
  EXPECT_EQ(m.hwnd, b_);
  EXPECT_EQ(Now() - start, 50u);
  ASSERT_TRUE(GetMessageA(&m, HWND(), 0, 0));
  EXPECT_EQ(m.hwnd, a_);
  EXPECT_EQ(Now() - start, 70u);
  EXPECT_TRUE(KillTimer(b_, 1));
  EXPECT_FALSE(KillTimer(b_, 1));
  // b_ would have been due again at 100, before a_ at 140, so getting a_ shows that the kill
  // worked.
  ASSERT_TRUE(GetMessageA(&m, HWND(), 0, 0));
  EXPECT_EQ(m.hwnd, a_);
}

int g_procCalls = 0;
void CountingTimerProc(HWND, UINT, UINT_PTR, DWORD) { ++g_procCalls; }

TEST_F(QueueTest, ARangeWithoutTimersIsNotWokenByThem) {
  HeadlessOptions o;
  o.limitMs = 3000;
  Start(o);
  RegisterRecordingClass("R");
  HWND w = Make("R", WS_POPUP, 0, 0, 10, 10);
  SetTimer(w, 1, 10, nullptr);
  backend_->Clock().Advance(50);  // due, but not what the filter takes
  MSG m;
  // Only the limit's quit can end this wait; a due timer must not spin it.
  EXPECT_EQ(GetMessageA(&m, HWND(), WM_USER, WM_USER), 0);
  // The limit counts from the start of the clock at 10000, so the 50 ms advanced above are part of
  // the 3000.
  EXPECT_EQ(Now(), 10000u + 3000u);
}

TEST_F(QueueTest, ThreadTimerCallsItsProcedureOnDispatch) {
  g_procCalls = 0;
  // Without a window the layer picks the id, so the one returned has to be kept; the 0 passed in
  // means nothing.
  UINT_PTR id = SetTimer(HWND(), 0, 20, &CountingTimerProc);
  ASSERT_NE(id, 0u);
  MSG m;
  ASSERT_TRUE(GetMessageA(&m, HWND(), 0, 0));
  EXPECT_EQ(m.message, WM_TIMER);
  DispatchMessageA(&m);
  EXPECT_EQ(g_procCalls, 1);
  // A forged lParam naming no live timer is not called.
  MSG forged = m;
  // The message still carries the procedure, but no timer has this id, so dispatch must check the
  // id before it calls.
  forged.wParam = id + 1;
  DispatchMessageA(&forged);
  EXPECT_EQ(g_procCalls, 1);
}

TEST_F(QueueTest, MessagesForADestroyedWindowAreDropped) {
  PostMessageA(a_, WM_USER, 0, 0);
  PostMessageA(b_, WM_USER, 1, 0);
  SetTimer(a_, 1, 10, nullptr);
  // Drops both the message already queued for a_ and its timer, which would otherwise be due after
  // the advance below.
  DestroyWindow(a_);
  backend_->Clock().Advance(50);
  std::vector<MSG> got = Drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].hwnd, b_);
  EXPECT_FALSE(PostMessageA(a_, WM_USER, 0, 0));
}

TEST_F(QueueTest, EmptyPeekMovesTheVirtualClockOneMillisecond) {
  DWORD t = Now();
  MSG m;
  EXPECT_FALSE(PeekMessageA(&m, HWND(), 0, 0, PM_NOREMOVE));
  EXPECT_FALSE(PeekMessageA(&m, HWND(), 0, 0, PM_NOREMOVE));
  // One millisecond for each empty peek lets a program that polls in a loop see time pass on the
  // virtual clock.
  EXPECT_EQ(Now() - t, 2u);
}

TEST_F(QueueTest, WaitEndsAtTheTimeoutOrTheNextTimer) {
  DWORD t = Now();
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT), WAIT_TIMEOUT);
  EXPECT_EQ(Now() - t, 50u);
  SetTimer(a_, 1, 30, nullptr);
  t = Now();
  // With no handles to wait for, WAIT_OBJECT_0 means that a message is ready, here the timer after
  // 30 of the 500 ms.
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 500, QS_ALLINPUT), WAIT_OBJECT_0);
  EXPECT_EQ(Now() - t, 30u);
  PostMessageA(b_, WM_USER, 0, 0);
  t = Now();
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 500, QS_ALLINPUT), WAIT_OBJECT_0);
  EXPECT_EQ(Now(), t);
}

TEST_F(QueueTest, TimersWorkAcrossTheClockWrap) {
  HeadlessOptions o;
  // 256 ms before the 32-bit clock wraps. The timer is due at 744 after the wrap, a smaller number
  // than the start, so due times can't be compared as plain values.
  o.clockStart = 0xFFFFFF00u;
  Start(o);
  RegisterRecordingClass("W");
  HWND w = Make("W", WS_POPUP, 0, 0, 10, 10);
  SetTimer(w, 1, 1000, nullptr);
  MSG m;
  ASSERT_TRUE(GetMessageA(&m, HWND(), 0, 0));
  EXPECT_EQ(m.message, WM_TIMER);
  EXPECT_EQ(Now(), 0xFFFFFF00u + 1000u);  // wrapped past zero
}

TEST_F(QueueTest, GetMessageWithNothingToWaitForEndsAtTheLimit) {
  HeadlessOptions o;
  o.limitMs = 5000;
  Start(o);
  MSG m;
  // The limit ends the wait as a quit would, with 0, so an ordinary message loop stops by itself.
  EXPECT_EQ(GetMessageA(&m, HWND(), 0, 0), 0);
  EXPECT_EQ(Now(), 10000u + 5000u);
  EXPECT_EQ(LinesWith("\"event\":\"limit\"").size(), 1u);
}

TEST_F(QueueTest, TranslateMakesCharactersFromKeys) {
  struct Case {
    std::vector<int> held;
    int vk;
    WPARAM ch;  // 0: none
  };
  const Case cases[] = {
      {{}, 'A', 'a'},          {{VK_SHIFT}, 'A', 'A'},  {{VK_CONTROL}, 'C', 3},  {{}, VK_RETURN, 13},
      {{}, VK_TAB, 9},         {{}, VK_BACK, 8},        {{}, VK_ESCAPE, 27},     {{VK_SHIFT}, '1', '!'},
      {{}, VK_OEM_COMMA, ','}, {{}, VK_F1, 0},          {{}, VK_LEFT, 0},
  };
  SetFocus(a_);
  for (const Case& c : cases) {
    for (int k : c.held) InjectKey(k, true);
    InjectKey(c.vk, true);
    MSG m;
    std::vector<MSG> keys;
    // TranslateMessage queues the WM_CHAR behind the key, and this same loop then picks it up.
    while (PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      keys.push_back(m);
    }
    WPARAM got = 0;
    for (const MSG& k : keys) {
      if (k.message == WM_CHAR) got = k.wParam;
    }
    EXPECT_EQ(got, c.ch) << "vk " << c.vk;
    // Releasing the keys and draining keeps a held Shift or Control from changing the next case.
    InjectKey(c.vk, false);
    for (int k : c.held) InjectKey(k, false);
    Drain();
  }
}

TEST(QueueThreads, PostFromAnotherThreadWakesABlockedGet) {
  ShutdownPlatform(0);  // the plain back end: real clock, real waiting
  std::atomic<bool> go{false};
  std::thread poster([&] {
    while (!go) std::this_thread::yield();
    // Gives the main thread time to block in GetMessageA, so the first post has to wake it and
    // does not merely find it running.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (int i = 0; i < 100; ++i) PostThreadMessageA(0, WM_USER, static_cast<WPARAM>(i), 0);
  });
  go = true;
  MSG m;
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(GetMessageA(&m, HWND(), 0, 0), 1);
    EXPECT_EQ(m.wParam, static_cast<WPARAM>(i));
  }
  poster.join();
  // There is no fixture here to tear things down, so the test resets the layer itself.
  ResetWindowLayer();
}

}  // namespace
}  // namespace plat
