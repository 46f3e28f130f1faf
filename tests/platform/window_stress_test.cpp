// Windows that destroy themselves and each other from inside their own
// messages, in a long random sequence: the layer must never touch a freed
// window (the sanitizers watch) and must keep its tables consistent.

#include <gtest/gtest.h>

#include <random>

#include "platform/system/messagebox.h"
#include "platform/window/dialog.h"
#include "platform/window/inject.h"
#include "platform/window/input.h"
#include "platform/window/paint.h"
#include "platform/window/window_internal.h"
#include "tests/platform/window_fixture.h"

namespace plat {
namespace {

using testing::HeadlessTest;


// Handles that were created successfully. Windows die inside messages, so between two prunings the
// list can hold dead handles, and Chaotic may pick one of them.
std::vector<HWND> g_windows;
// Points at the test's local generator, so the seed drives the windows' reactions as well as the
// steps. It is null outside a run, and Chaotic must not get a message then.
std::mt19937* g_rng = nullptr;

// An empty list gives a null handle, which also keeps the modulo from dividing by zero.
HWND Pick() {
  if (g_windows.empty()) return HWND();
  return g_windows[(*g_rng)() % g_windows.size()];
}

// Draws one number per message, even for messages it passes on, so the message traffic itself
// shifts what later steps draw.
LRESULT Chaotic(HWND h, UINT m, WPARAM w, LPARAM l) {
  std::uint32_t r = (*g_rng)() % 100;
  switch (m) {
    case WM_DESTROY:
      // A destruction here nests: the other window's own WM_DESTROY comes back into Chaotic and
      // may destroy a third one.
      if (r < 20) DestroyWindow(Pick());  // another window, maybe a child, maybe itself
      if (r >= 20 && r < 30) SetFocus(Pick());
      return 0;
    case WM_NCDESTROY:
      if (r < 10) PostMessageA(Pick(), WM_USER, 0, 0);
      return DefWindowProcA(h, m, w, l);
    case WM_USER:
      // The bands of r are 0-14 destroy, 15-24 capture, 25-29 hide and 30-32 message box; from 33
      // up nothing happens.
      if (r < 15) DestroyWindow(h);
      else if (r < 25) SetCapture(Pick());
      else if (r < 30) ShowWindow(Pick(), SW_HIDE);
      else if (r < 33) MessageBoxA(h, "busy", "x", MB_OKCANCEL);  // a modal loop inside a message
      return 0;
    case WM_KILLFOCUS:
    case WM_CAPTURECHANGED:
      if (r < 5) DestroyWindow(h);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      if (r < 5) DestroyWindow(h);  // the paint context must still be released safely
      EndPaint(h, &ps);
      (void)dc;
      return 0;
    }
    default: return DefWindowProcA(h, m, w, l);
  }
}

class StressTest : public HeadlessTest, public ::testing::WithParamInterface<unsigned> {};

TEST_P(StressTest, RandomSelfDestructionKeepsTheTablesSound) {
  std::mt19937 rng(GetParam());
  g_rng = &rng;
  g_windows.clear();
  WNDCLASSA wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = &Chaotic;
  wc.lpszClassName = "CHAOS";
  ASSERT_NE(RegisterClassA(&wc), 0);
  for (int step = 0; step < 3000; ++step) {
    // Drops windows that died during the last step, so that Pick below starts from live ones.
    g_windows.erase(std::remove_if(g_windows.begin(), g_windows.end(), [](HWND h) { return !IsWindow(h); }),
                    g_windows.end());
    // Values 0 and 1 create, 2 to 10 do one thing each, and 11 falls to the default, which pumps
    // messages.
    std::uint32_t op = rng() % 12;
    HWND target = Pick();
    switch (op) {
      case 0:
      case 1: {
        bool child = target && (rng() % 2);
        HWND h = CreateWindowExA(0, "CHAOS", "", (child ? WS_CHILD : WS_POPUP) | ((rng() % 2) ? WS_VISIBLE : 0),
                                 static_cast<int>(rng() % 300), static_cast<int>(rng() % 300),
                                 static_cast<int>(rng() % 100), static_cast<int>(rng() % 100), child ? target : HWND(),
                                 HMENU(), HINSTANCE(), nullptr);
        if (h) g_windows.push_back(h);
        break;
      }
      case 2: DestroyWindow(target); break;
      case 3: PostMessageA(target, WM_USER, 0, 0); break;
      case 4: ShowWindow(target, (rng() % 2) ? SW_SHOW : SW_HIDE); break;
      case 5: MoveWindow(target, static_cast<int>(rng() % 300), 0, static_cast<int>(rng() % 200), 50, TRUE); break;
      case 6: SetFocus(target); break;
      case 7: SetTimer(target, rng() % 3, 10 + rng() % 50, nullptr); break;
      case 8: InvalidateRect(target, nullptr, TRUE); break;
      case 9:
        InjectMouseButton(POINT{static_cast<LONG>(rng() % 300), static_cast<LONG>(rng() % 300)}, MouseButton::kLeft,
                          (rng() % 2) != 0);
        break;
      case 10: InjectKey('A' + static_cast<int>(rng() % 26), (rng() % 2) != 0); break;
      default: {
        MSG m;
        // Handles at most five messages, so posted ones can outlive their windows.
        for (int i = 0; i < 5 && PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE); ++i) {
          TranslateMessage(&m);
          DispatchMessageA(&m);
        }
        break;
      }
    }
  }
  // Everything left can still be torn down in order.
  for (HWND h : std::vector<HWND>(detail::TopLevelWindows())) DestroyWindow(h);
  EXPECT_TRUE(detail::TopLevelWindows().empty());
  // Neither focus nor capture may still name a destroyed window.
  EXPECT_FALSE(GetFocus());
  EXPECT_FALSE(GetCapture());
  // Cleared last, because the destructions above still make Chaotic draw numbers.
  g_rng = nullptr;
}

// The end of the range is exclusive: seeds 1 to 10.
INSTANTIATE_TEST_SUITE_P(Seeds, StressTest, ::testing::Range(1u, 11u));

}  // namespace
}  // namespace plat
