// The desktop back end under a private Xvfb: failing clearly without a
// display, SDL windows for visible top-level windows, input in the system's
// order, and the close box. Built only where the test program links the
// desktop back end (KST_HAVE_DESKTOP).

#include <gtest/gtest.h>

#if defined(KST_HAVE_DESKTOP)

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/backend.h"
#include "platform/desktop/sdl_backend.h"
#include "platform/window/input.h"
#include "platform/window/window.h"

namespace plat {
namespace {

// One Xvfb for the whole program, on a display number nobody uses.
class Xvfb {
 public:
  // The server starts at the first call and is stopped by the destructor when the program ends.
  static Xvfb& Get() {
    static Xvfb x;
    return x;
  }
  bool Ok() const { return pid_ > 0; }
  const std::string& Display() const { return display_; }
  ~Xvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      // Waits for the server to exit, so no dead child process remains.
      waitpid(pid_, nullptr, 0);
    }
  }

 private:
  Xvfb() {
    // pid_ stays -1, Ok() is false and the desktop tests skip themselves.
    if (!std::filesystem::exists("/usr/bin/Xvfb")) return;
    for (int n = 91; n < 120; ++n) {
      std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
      // An X server keeps a lock file for its display number, so such a number counts as taken.
      if (std::filesystem::exists(lock)) continue;
      std::string display = ":" + std::to_string(n);
      pid_t pid = fork();
      if (pid == 0) {
        execl("/usr/bin/Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
              static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit leaves without running the test program's exit
        // handlers in the child process.
        _exit(127);
      }
      std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
      // Waits at most 100 * 20 ms = 2 s for the server's socket.
      for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      // Another program may have won this display in the meantime: its
      // socket is there but our server has exited. Try the next number.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      int status = 0;
      // With WNOHANG, waitpid returns 0 while the child is still running. Both conditions are
      // needed, since the socket alone could be another server's.
      if (std::filesystem::exists(socket) && waitpid(pid, &status, WNOHANG) == 0) {
        pid_ = pid;
        display_ = display;
        return;
      }
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
  pid_t pid_ = -1;
  std::string display_;
};

std::vector<UINT> g_seen;
// Keeps a flat list of the input messages under test. WM_CHAR is followed by its character and
// WM_SYSCOMMAND by its command, so one vector comparison checks both order and values.
LRESULT Recording(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_LBUTTONDOWN || m == WM_LBUTTONUP || m == WM_LBUTTONDBLCLK || m == WM_KEYDOWN || m == WM_CHAR ||
      m == WM_SYSCOMMAND) {
    g_seen.push_back(m);
    if (m == WM_CHAR) g_seen.push_back(static_cast<UINT>(w));
    if (m == WM_SYSCOMMAND) {
      // The system uses the low four bits of the command itself, so they are masked off. Returning
      // 0 keeps the default handling from closing the window in mid-test.
      g_seen.push_back(static_cast<UINT>(w & 0xFFF0));
      return 0;
    }
  }
  return DefWindowProcA(h, m, w, l);
}

class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp leaves out the test body, but TearDown still runs.
    if (!Xvfb::Get().Ok()) GTEST_SKIP() << "no Xvfb";
    // Must come before the back end is created, because SDL looks for its display when it starts
    // up.
    setenv("DISPLAY", Xvfb::Get().Display().c_str(), 1);
    std::string error;
    auto b = CreateDesktopBackend(&error);
    ASSERT_TRUE(b) << error;
    SetBackend(std::move(b));
    g_seen.clear();
  }
  void TearDown() override { ShutdownPlatform(0); }

  // Runs the message loop for a span of real time, since SDL events do not arrive on a virtual
  // clock.
  void PumpFor(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    MSG m;
    while (std::chrono::steady_clock::now() < end) {
      while (PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE)) {
        // Turns key presses into WM_CHAR, which the input test expects.
        TranslateMessage(&m);
        DispatchMessageA(&m);
      }
      // Sleeps until input comes, for at most 10 ms, so the loop neither spins nor overruns its
      // end by much.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
  }
};

TEST(DesktopNoDisplay, FailsWithAClearMessage) {
  // Copied into a string because the pointer from getenv may not survive the unsetenv below.
  std::string saved = getenv("DISPLAY") ? getenv("DISPLAY") : "";
  unsetenv("DISPLAY");
  // Without this, SDL could still find a Wayland display and succeed.
  unsetenv("WAYLAND_DISPLAY");
  std::string error;
  EXPECT_FALSE(CreateDesktopBackend(&error));
  EXPECT_NE(error.find("KST_PLATFORM=headless"), std::string::npos) << error;
  if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
}

TEST_F(DesktopTest, VisibleTopLevelWindowsGetADisplayWindow) {
  WNDCLASSA wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = &Recording;
  wc.lpszClassName = "KST_VIEW_CLASS";
  RegisterClassA(&wc);
  HWND hidden = CreateWindowExA(0, "KST_VIEW_CLASS", "", WS_POPUP, 0, 0, 10, 10, HWND(), HMENU(), HINSTANCE(), nullptr);
  HWND view = CreateWindowExA(0, "KST_VIEW_CLASS", "KST", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 320, 240, HWND(),
                              HMENU(), HINSTANCE(), nullptr);
  // A window that has never been shown gets no display window.
  EXPECT_FALSE(DesktopWindowShown(hidden));
  EXPECT_TRUE(DesktopWindowShown(view));
  ShowWindow(view, SW_HIDE);
  EXPECT_FALSE(DesktopWindowShown(view));
  ShowWindow(view, SW_SHOW);
  EXPECT_TRUE(DesktopWindowShown(view));
}

TEST_F(DesktopTest, InputArrivesInTheSystemsOrderAndCloseIsTheSystemCommand) {
  WNDCLASSA wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = &Recording;
  wc.lpszClassName = "KST_VIEW_CLASS";
  RegisterClassA(&wc);
  HWND view = CreateWindowExA(0, "KST_VIEW_CLASS", "KST", WS_POPUP | WS_VISIBLE, 0, 0, 320, 240, HWND(), HMENU(),
                              HINSTANCE(), nullptr);
  // Lets the events of the window's first appearance pass, so that clearing the list leaves only
  // the pushed input.
  PumpFor(50);
  g_seen.clear();
  // Two quick clicks at one point, so the second press becomes a double click for this CS_DBLCLKS
  // class.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(PushDesktopTestEvent(view, DesktopTestEvent::kLeftDown, 10, 10));
    ASSERT_TRUE(PushDesktopTestEvent(view, DesktopTestEvent::kLeftUp, 10, 10));
  }
  PushDesktopTestEvent(view, DesktopTestEvent::kEscapeDown);
  PushDesktopTestEvent(view, DesktopTestEvent::kEscapeUp);
  PushDesktopTestEvent(view, DesktopTestEvent::kClose);
  PumpFor(100);
  // 27 is the character for Escape. Its release is not among the recorded messages, and the close
  // box arrives as WM_SYSCOMMAND with SC_CLOSE.
  EXPECT_EQ(g_seen, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP, WM_KEYDOWN,
                                       WM_CHAR, 27, WM_SYSCOMMAND, static_cast<UINT>(SC_CLOSE)}));
}

}  // namespace
}  // namespace plat

#else

// Shows up as skipped in the results, so a build without these tests is visible.
TEST(Desktop, NotLinkedIntoThisProgram) { GTEST_SKIP() << "built without the desktop back end"; }

#endif
