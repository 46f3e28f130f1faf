// Windows: creation and destruction messages, geometry, styles, longs,
// z-order, transcript lines; focus, capture and mouse delivery; cursors;
// display mode; scroll bars and scrolling.

#include <gtest/gtest.h>

#include <cstring>

#include "platform/system/global_memory.h"
#include "platform/window/display.h"
#include "platform/window/inject.h"
#include "platform/window/input.h"
#include "platform/window/paint.h"
#include "platform/window/scrollbar_internal.h"
#include "platform/window/window_internal.h"
#include "tests/platform/window_fixture.h"

namespace plat {
namespace {

using testing::HeadlessTest;
using testing::Seen;
using testing::SeenMessages;

// Registers two classes before each test: REC, with 8 extra window bytes and no double clicks, and
// DBL, which asks for double clicks. Windows of both record the messages they get in SeenMessages,
// and many tests clear that list just before the step they check.
class WindowTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    RegisterRecordingClass("REC", 0, 8);
    RegisterRecordingClass("DBL", CS_DBLCLKS);
  }
};

TEST_F(WindowTest, CreationSendsItsMessagesInOrder) {
  // The class was registered as "REC". Lookup ignores case, and GetClassNameA below returns the
  // registered spelling.
  HWND w = Make("rec", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 20, 300, 200, HWND(), 0, "Title");
  ASSERT_TRUE(w);
  std::vector<UINT> got = MessagesOf(w);
  // Only the first five messages are pinned, and whatever showing and activating adds after them
  // is left open. The size check also keeps begin() + 5 within the vector.
  ASSERT_GE(got.size(), 5u);
  EXPECT_EQ(std::vector<UINT>(got.begin(), got.begin() + 5),
            (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW}));
  EXPECT_TRUE(IsWindowVisible(w));
  EXPECT_EQ(GetFocus(), w);  // shown and activated, so focused
  char cls[32];
  // The returned lengths leave out the terminator: 3 for "REC", 5 for "Title".
  EXPECT_EQ(GetClassNameA(w, cls, sizeof cls), 3);
  EXPECT_STREQ(cls, "REC");
  char title[32];
  EXPECT_EQ(GetWindowTextA(w, title, sizeof title), 5);
  EXPECT_STREQ(title, "Title");
}

TEST_F(WindowTest, CreateFailsForUnknownClassOrRefusal) {
  EXPECT_FALSE(Make("NOPE", WS_POPUP, 0, 0, 1, 1));
  // A child needs a living parent, and this handle names no window.
  EXPECT_FALSE(Make("REC", WS_CHILD, 0, 0, 1, 1, HWND(0x10005u)));
  WNDCLASSA wc;
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    // Returning -1 from WM_CREATE vetoes the window, so creation ends in a null handle.
    if (m == WM_CREATE) return -1;
    return DefWindowProcA(h, m, w, l);
  };
  wc.lpszClassName = "REFUSE";
  ASSERT_NE(RegisterClassA(&wc), 0);
  EXPECT_EQ(RegisterClassA(&wc), 0);  // twice
  EXPECT_FALSE(Make("refuse", WS_POPUP, 0, 0, 1, 1));
  // The refused window came and went in the transcript.
  EXPECT_EQ(LinesWith("\"event\":\"window\"").size(), 1u);
  // One line of each kind: the unknown class and the bad parent fail before any window exists, so
  // they leave no trace.
  EXPECT_EQ(LinesWith("\"event\":\"destroy\"").size(), 1u);
}

// An owned popup is finished completely before its owner hears WM_DESTROY. A child goes down
// inside its parent's teardown, between the parent's WM_DESTROY and WM_NCDESTROY, so a parent can
// still reach its children while handling WM_DESTROY.
TEST_F(WindowTest, DestroySendsDestroyParentFirstAndNcDestroyChildFirst) {
  HWND p = Make("REC", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  HWND c = Make("REC", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, p);
  // Without WS_CHILD the parent argument makes p the owner, not the parent.
  HWND owned = Make("REC", WS_POPUP, 0, 0, 10, 10, p);
  SeenMessages().clear();
  ASSERT_TRUE(DestroyWindow(p));
  std::vector<std::pair<HWND, UINT>> order;
  for (const Seen& s : SeenMessages()) {
    if (s.message == WM_DESTROY || s.message == WM_NCDESTROY) order.emplace_back(s.hwnd, s.message);
  }
  EXPECT_EQ(order, (std::vector<std::pair<HWND, UINT>>{{owned, WM_DESTROY},
                                                       {owned, WM_NCDESTROY},
                                                       {p, WM_DESTROY},
                                                       {c, WM_DESTROY},
                                                       {c, WM_NCDESTROY},
                                                       {p, WM_NCDESTROY}}));
  EXPECT_FALSE(IsWindow(p));
  EXPECT_FALSE(IsWindow(c));
  // A second destroy through the stale handle fails and does no harm.
  EXPECT_FALSE(DestroyWindow(p));
  // A new window does not reuse the stale handle's value.
  HWND again = Make("REC", WS_POPUP, 0, 0, 1, 1);
  EXPECT_NE(again, p);
  EXPECT_NE(again, c);
}

TEST_F(WindowTest, ClientAreaFollowsTheClassicFrameSizes) {
  struct Case {
    DWORD style;
    DWORD exStyle;
    RECT client;  // of a 400 x 300 window
  };
  // Each client size is the window less its frame. A plain border takes 1 pixel a side, so 400 - 2
  // = 398. The overlapped frame takes 4 a side and the caption 19, so 300 - 8 - 19 = 273. The
  // dialog frame gives 300 - 6 - 19 = 275, a scroll bar takes 16 and a client edge 2 a side.
  const Case cases[] = {
      {WS_POPUP, 0, {0, 0, 400, 300}},
      {WS_POPUP | WS_BORDER, 0, {0, 0, 398, 298}},
      {WS_OVERLAPPEDWINDOW, 0, {0, 0, 392, 273}},  // frame 4, caption 19
      {WS_POPUP | WS_CAPTION, 0, {0, 0, 394, 275}},  // dialog frame 3
      {WS_POPUP | WS_VSCROLL | WS_HSCROLL, 0, {0, 0, 384, 284}},
      {WS_POPUP, WS_EX_CLIENTEDGE, {0, 0, 396, 296}},
  };
  for (const Case& c : cases) {
    HWND w = Make("REC", c.style, 0, 0, 400, 300, HWND(), c.exStyle);
    RECT r;
    ASSERT_TRUE(GetClientRect(w, &r));
    // The style is printed in hex on failure, which tells which row of the table broke.
    EXPECT_EQ(r, c.client) << std::hex << c.style;
    RECT adjusted = r;
    // AdjustWindowRectEx leaves scroll bars out of its sum, so the way back to 400 x 300 is
    // checked only for styles without them.
    DWORD frameStyle = c.style & ~(WS_VSCROLL | WS_HSCROLL);
    if (frameStyle == c.style) {
      AdjustWindowRectEx(&adjusted, c.style, FALSE, c.exStyle);
      EXPECT_EQ(adjusted.right - adjusted.left, 400);
      EXPECT_EQ(adjusted.bottom - adjusted.top, 300);
    }
  }
}

TEST_F(WindowTest, OverlappedStyleGetsCaptionAndTheStoredNumbersShow) {
  // A style of 0 is WS_OVERLAPPED, which cannot be told from no style at all, so the layer adds
  // the caption and sibling clipping itself.
  HWND w = Make("REC", 0, 0, 0, 0, 0);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(w, GWL_STYLE)), WS_CAPTION | WS_CLIPSIBLINGS);
  std::vector<std::string> lines = LinesWith("\"event\":\"window\"");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("\"class\":\"REC\""), std::string::npos);
  // The transcript writes the style in decimal, after those bits were added: 0x00C00000 for the
  // caption plus 0x04000000 for the clipping.
  EXPECT_NE(lines[0].find("\"style\":79691776"), std::string::npos);  // 0x04C00000
  EXPECT_NE(lines[0].find("\"rect\":[0,0,0,0]"), std::string::npos);
  EXPECT_NE(lines[0].find("\"parent\":0"), std::string::npos);
}

TEST_F(WindowTest, ChildCoordinatesAndScreenMapping) {
  HWND p = Make("REC", WS_POPUP | WS_BORDER | WS_VISIBLE, 100, 50, 300, 200);
  HWND c = Make("REC", WS_CHILD | WS_VISIBLE, 10, 20, 50, 40, p);
  RECT r;
  GetWindowRect(c, &r);
  // The parent's client area starts at (101, 51), so the child at (10, 20) lands on (111, 71) and
  // its 50 x 40 size ends at (161, 111).
  EXPECT_EQ(r, (RECT{111, 71, 161, 111}));  // parent's client starts inside its 1-pixel border
  POINT pt{0, 0};
  ClientToScreen(c, &pt);
  EXPECT_EQ(pt, (POINT{111, 71}));
  // The same screen point seen from the parent is (111 - 101, 71 - 51), which is the child's
  // creation position again.
  ScreenToClient(p, &pt);
  EXPECT_EQ(pt, (POINT{10, 20}));
  EXPECT_EQ(WindowFromPoint(POINT{120, 80}), c);
  // x = 200 lies right of the child's edge at 161 but still inside the parent.
  EXPECT_EQ(WindowFromPoint(POINT{200, 80}), p);
  EXPECT_EQ(GetParent(c), p);
  EXPECT_TRUE(IsChild(p, c));
  ShowWindow(c, SW_HIDE);
  // A hidden child is passed over in hit testing, so the same point now belongs to the parent.
  EXPECT_EQ(WindowFromPoint(POINT{120, 80}), p);
}

TEST_F(WindowTest, WindowLongsAndExtraBytesAreBoundsChecked) {
  HWND w = Make("REC", WS_POPUP, 0, 0, 10, 10);
  // SetWindowLongA returns the old value, which is 0 because extra bytes start out cleared.
  EXPECT_EQ(SetWindowLongA(w, 0, 0x11223344), 0);
  EXPECT_EQ(GetWindowLongA(w, 0), 0x11223344);
  // Offset 4 is the last one where a 4-byte value fits in the 8 extra bytes. Offset 6 would need
  // bytes 6 to 9.
  EXPECT_EQ(GetWindowLongA(w, 4), 0);
  EXPECT_EQ(GetWindowLongA(w, 6), 0);  // beyond the 8 extra bytes
  EXPECT_EQ(SetWindowLongA(w, 100, 5), 0);
  int object = 0;
  // A pointer needs the LongPtr form, since a plain long is 32 bits and would cut it on a 64-bit
  // host.
  SetWindowLongPtrA(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&object));
  EXPECT_EQ(reinterpret_cast<int*>(GetWindowLongPtrA(w, GWLP_USERDATA)), &object);
  // A null handle reads as 0.
  EXPECT_EQ(GetWindowLongPtrA(HWND(), GWLP_USERDATA), 0);
}

// All three windows cover the same spot, so WindowFromPoint tells which one is in front.
TEST_F(WindowTest, TopmostWindowsStayAboveOthers) {
  HWND a = Make("REC", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  HWND top = Make("REC", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, HWND(), WS_EX_TOPMOST);
  HWND b = Make("REC", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  // b was created last but is not topmost, so it goes in below top.
  EXPECT_EQ(WindowFromPoint(POINT{5, 5}), top);
  // This puts a in the topmost band and ahead of the window already there. It also sets the
  // WS_EX_TOPMOST bit, checked below.
  SetWindowPos(a, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(WindowFromPoint(POINT{5, 5}), a);
  EXPECT_TRUE(GetWindowLongA(a, GWL_EXSTYLE) & WS_EX_TOPMOST);
  // Back among the ordinary windows, a is below every topmost one again.
  SetWindowPos(a, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(WindowFromPoint(POINT{5, 5}), top);
  ShowWindow(top, SW_HIDE);
  // With top hidden only a and b compete, and sending b to the bottom leaves a in front.
  SetWindowPos(b, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(WindowFromPoint(POINT{5, 5}), a);
}

TEST_F(WindowTest, MoveSendsSizeAndMoveAndResizesThePixels) {
  HWND w = Make("REC", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  SeenMessages().clear();
  MoveWindow(w, 5, 6, 200, 150, TRUE);
  std::vector<UINT> got = MessagesOf(w);
  // A move reports WM_MOVE before WM_SIZE, the reverse of the order at creation.
  EXPECT_EQ(got, (std::vector<UINT>{WM_MOVE, WM_SIZE}));
  detail::Window* win = detail::Find(w);
  // A plain popup has no frame, so its pixel buffer has the full new window size.
  EXPECT_EQ(win->pixels.Width(), 200);
  EXPECT_EQ(win->pixels.Height(), 150);
  SeenMessages().clear();
  // The same rectangle again changes nothing, so no message is sent.
  MoveWindow(w, 5, 6, 200, 150, TRUE);
  EXPECT_TRUE(MessagesOf(w).empty());
}

TEST_F(WindowTest, ShowAndDestroyAreInTheTranscript) {
  HWND w = Make("REC", WS_POPUP, 0, 0, 10, 10, HWND(), 0, "KST");
  ShowWindow(w, SW_SHOW);
  ShowWindow(w, SW_SHOW);  // no change, no line
  ShowWindow(w, SW_HIDE);
  DestroyWindow(w);
  std::vector<std::string> kinds;
  for (const std::string& l : lines_) {
    std::size_t at = l.find("\"event\":\"");
    // The marker before the name is 9 characters long, so the kind runs from at + 9 to the next
    // quote.
    kinds.push_back(l.substr(at + 9, l.find('"', at + 9) - at - 9));
  }
  // Hiding is also written as a "show" event, hence two of them. The exact match on all of lines_
  // also means that nothing else may write a line here.
  EXPECT_EQ(kinds, (std::vector<std::string>{"window", "show", "show", "destroy"}));
  EXPECT_NE(lines_[0].find("\"t\":10000"), std::string::npos);
}

TEST_F(WindowTest, MainViewIsTheFirstVisibleTopLevelUnlessNamed) {
  // Created first but never shown, so the automatic choice passes over it.
  HWND hidden = Make("REC", WS_POPUP, 0, 0, 10, 10);
  HWND first = Make("REC", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10);
  Make("REC", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10);
  EXPECT_EQ(GetMainViewWindow(), first);
  SetMainViewWindow(hidden);
  // A window named explicitly is the main view even while hidden.
  EXPECT_EQ(GetMainViewWindow(), hidden);
  // A null handle drops the explicit choice and goes back to the automatic one.
  SetMainViewWindow(HWND());
  DestroyWindow(first);  // a cover window going away leaves the next one main
  HWND second = GetMainViewWindow();
  EXPECT_TRUE(second);
  EXPECT_NE(second, hidden);
}

TEST_F(WindowTest, FocusChangesSendKillAndSetWithTheOtherWindow) {
  HWND top = Make("REC", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  HWND a = Make("REC", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, top);
  HWND b = Make("REC", WS_CHILD | WS_VISIBLE, 20, 0, 10, 10, top);
  SetFocus(a);
  SeenMessages().clear();
  // SetFocus returns the window that had the focus before.
  EXPECT_EQ(SetFocus(b), a);
  ASSERT_EQ(SeenMessages().size(), 2u);
  EXPECT_EQ(SeenMessages()[0].hwnd, a);
  EXPECT_EQ(SeenMessages()[0].message, WM_KILLFOCUS);
  // Each message carries the other window in wParam: WM_KILLFOCUS names the one gaining the focus,
  // WM_SETFOCUS the one losing it.
  EXPECT_EQ(SeenMessages()[0].wParam, b.value);
  EXPECT_EQ(SeenMessages()[1].hwnd, b);
  EXPECT_EQ(SeenMessages()[1].message, WM_SETFOCUS);
  EXPECT_EQ(SeenMessages()[1].wParam, a.value);
  // Destroying the focus window takes the focus away.
  SeenMessages().clear();
  DestroyWindow(b);
  // The focus becomes null and is not handed on to the parent or the sibling.
  EXPECT_FALSE(GetFocus());
  // The focus is taken before the teardown starts, so WM_KILLFOCUS comes ahead of WM_DESTROY.
  EXPECT_EQ(MessagesOf(b).front(), static_cast<UINT>(WM_KILLFOCUS));
}

TEST_F(WindowTest, CaptureGetsTheMouseOutsideTheWindow) {
  HWND a = Make("REC", WS_POPUP | WS_VISIBLE, 100, 100, 50, 50);
  HWND b = Make("REC", WS_POPUP | WS_VISIBLE, 300, 100, 50, 50);
  // Removes what creation left in the queue, so the later counts cover injected input only.
  Drain();
  SetCapture(a);
  SeenMessages().clear();
  InjectMouseMove(POINT{320, 110});  // over b
  InjectMouseButton(POINT{20, 30}, MouseButton::kLeft, false);  // over nothing
  std::vector<MSG> got = Drain();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].hwnd, a);
  EXPECT_EQ(got[0].message, WM_MOUSEMOVE);
  // Positions are relative to the capturing window at (100, 100): 320 - 100 = 220 here, then 20 -
  // 100 = -80 and 30 - 100 = -70. They can be negative, so they must be read as signed; LOWORD
  // would give 65456 for -80.
  EXPECT_EQ(GET_X_LPARAM(got[0].lParam), 220);
  EXPECT_EQ(got[1].message, WM_LBUTTONUP);
  EXPECT_EQ(GET_X_LPARAM(got[1].lParam), -80);
  EXPECT_EQ(GET_Y_LPARAM(got[1].lParam), -70);
  SeenMessages().clear();
  ReleaseCapture();
  // The loss of capture is sent directly to the window and needs no pumping.
  EXPECT_EQ(MessagesOf(a), (std::vector<UINT>{WM_CAPTURECHANGED}));
  InjectMouseMove(POINT{320, 110});
  got = Drain();
  ASSERT_EQ(got.size(), 1u);
  // Without capture the same point goes to the window under it.
  EXPECT_EQ(got[0].hwnd, b);
}

TEST_F(WindowTest, DoubleClicksOnlyForClassesThatAskAndInTheSystemsOrder) {
  for (const char* cls : {"DBL", "REC"}) {
    HWND w = Make(cls, WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
    Drain();
    // The clock does not move between the clicks and they share one point, so every press is close
    // enough to count as a double click.
    for (int i = 0; i < 3; ++i) {
      InjectMouseButton(POINT{5, 5}, MouseButton::kLeft, true);
      InjectMouseButton(POINT{5, 5}, MouseButton::kLeft, false);
    }
    std::vector<UINT> got;
    for (const MSG& m : Drain()) got.push_back(m.message);
    if (std::strcmp(cls, "DBL") == 0) {
      // The double click replaces the second press and uses up the pair, so the third press is a
      // plain WM_LBUTTONDOWN again.
      EXPECT_EQ(got, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP, WM_LBUTTONDOWN,
                                        WM_LBUTTONUP}));
    } else {
      EXPECT_EQ(got, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN,
                                        WM_LBUTTONUP}));
    }
    // The next round uses the same spot, so this window must be gone first.
    DestroyWindow(w);
  }
}

TEST_F(WindowTest, SlowSecondClickIsNoDoubleClick) {
  Make("DBL", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
  Drain();
  InjectMouseButton(POINT{5, 5}, MouseButton::kLeft, true);
  InjectMouseButton(POINT{5, 5}, MouseButton::kLeft, false);
  // One millisecond past the limit, on the back end's clock, so the test does not really wait.
  backend_->Clock().Advance(GetDoubleClickTime() + 1);
  InjectMouseButton(POINT{5, 5}, MouseButton::kLeft, true);
  std::vector<MSG> got = Drain();
  EXPECT_EQ(got.back().message, static_cast<UINT>(WM_LBUTTONDOWN));
}

TEST_F(WindowTest, AsyncKeyStateTracksInjectedKeysAndButtons) {
  Make("REC", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
  Drain();
  InjectKey(VK_SHIFT, true);
  // The high bit means the key is down. The state changes at injection, before any message is
  // taken from the queue.
  EXPECT_TRUE(GetAsyncKeyState(VK_SHIFT) & 0x8000);
  InjectKey(VK_SHIFT, false);
  EXPECT_EQ(GetAsyncKeyState(VK_SHIFT) & 0x8000, 0);
  InjectMouseButton(POINT{1, 1}, MouseButton::kRight, true);
  EXPECT_TRUE(GetAsyncKeyState(VK_RBUTTON) & 0x8000);
  std::vector<MSG> got = Drain();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back().message, static_cast<UINT>(WM_RBUTTONDOWN));
  EXPECT_EQ(got.back().wParam & MK_RBUTTON, MK_RBUTTON);
  // GetKeyState follows the messages taken, so it is checked after Drain. Its high bit is the sign
  // bit of a SHORT, hence the test for a negative value.
  EXPECT_LT(GetKeyState(VK_RBUTTON), 0);  // as of the last message taken
}

TEST_F(WindowTest, InputToADisabledWindowIsDropped) {
  HWND w = Make("REC", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
  Drain();
  EnableWindow(w, FALSE);
  InjectMouseButton(POINT{5, 5}, MouseButton::kLeft, true);
  InjectKey('A', true);
  // Neither the click nor the key is kept for later or passed to another window.
  EXPECT_TRUE(Drain().empty());
}

TEST_F(WindowTest, SystemCursorsAreSharedAndSurviveDestroy) {
  HCURSOR arrow = LoadCursorA(HINSTANCE(), IDC_ARROW);
  ASSERT_TRUE(arrow);
  EXPECT_EQ(LoadCursorA(HINSTANCE(), IDC_ARROW), arrow);
  // A number that names no system cursor gives a null handle.
  EXPECT_FALSE(LoadCursorA(HINSTANCE(), 1234));
  // Destroying a shared cursor reports success but leaves it usable, since other holders have the
  // same handle.
  EXPECT_TRUE(DestroyCursor(arrow));
  EXPECT_NE(GetCursorData(arrow), nullptr);
  SetCursor(arrow);
  SetCursor(arrow);
  SetCursor(LoadCursorA(HINSTANCE(), IDC_WAIT));
  std::vector<std::string> lines = LinesWith("\"event\":\"cursor\"");
  // Three calls give two lines, because setting the cursor that is already set is not recorded.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("IDC_ARROW"), std::string::npos);
  EXPECT_NE(lines[1].find("IDC_WAIT"), std::string::npos);
}

// A 2x2 1-bit cursor with hot spot (1, 0): left column opaque white.
std::vector<std::uint8_t> TinyCursor() {
  // The entry holds width 2, height 2, then the hot spot as two 16-bit values, then the image size
  // at byte 14. The image offset is 22, the 6-byte header plus the 16-byte entry.
  std::vector<std::uint8_t> b = {0, 0, 2, 0, 1, 0,                   // header: cursor, one image
                                 2, 2, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0,  // entry (size, offset patched)
                                 22, 0, 0, 0};
  std::vector<std::uint8_t> dib(40, 0);
  dib[0] = 40;
  dib[4] = 2;   // width
  dib[8] = 4;   // height, doubled for the mask
  dib[12] = 1;  // planes
  dib[14] = 1;  // bits
  std::vector<std::uint8_t> palette = {0, 0, 0, 0, 255, 255, 255, 0};
  // Each row is padded to 4 bytes and its top bit is column 0. 0x80 picks palette entry 1, white,
  // for column 0 and entry 0, black, for column 1.
  std::vector<std::uint8_t> xorRows = {0x80, 0, 0, 0, 0x80, 0, 0, 0};
  // A set mask bit keeps the screen, so 0x40 makes column 1 transparent. Both rows are equal, so
  // bottom-up storage does not show in the result.
  std::vector<std::uint8_t> andRows = {0x40, 0, 0, 0, 0x40, 0, 0, 0};
  dib.insert(dib.end(), palette.begin(), palette.end());
  dib.insert(dib.end(), xorRows.begin(), xorRows.end());
  dib.insert(dib.end(), andRows.begin(), andRows.end());
  // 40 header + 8 palette + 8 colour + 8 mask = 64 bytes, which fits in the low byte of the size
  // field.
  b[14] = static_cast<std::uint8_t>(dib.size());
  b.insert(b.end(), dib.begin(), dib.end());
  return b;
}

TEST(CursorFiles, ParseACursorAndRefuseEveryTruncation) {
  std::vector<std::uint8_t> file = TinyCursor();
  CursorData d;
  ASSERT_TRUE(ParseCursorFile(file, &d));
  ASSERT_EQ(d.frames.size(), 1u);
  const CursorImage& img = d.frames[0];
  EXPECT_EQ(img.width, 2);
  EXPECT_EQ(img.height, 2);
  EXPECT_EQ(img.hotspot, (POINT{1, 0}));
  EXPECT_EQ(img.argb[0], 0xFFFFFFFFu);  // opaque white
  EXPECT_EQ(img.argb[1], 0u);           // masked out
  // The file is 22 + 64 = 86 bytes, so lengths 0 to 77 are tried. Each cuts into something before
  // the mask rows, which are the last 8 bytes.
  for (std::size_t n = 0; n + 8 < file.size(); ++n) {
    CursorData t;
    EXPECT_FALSE(ParseCursorFile(std::span<const std::uint8_t>(file.data(), n), &t)) << n;
  }
}

TEST(CursorFiles, AnimatedCursorFollowsItsSequenceAndRates) {
  std::vector<std::uint8_t> icon = TinyCursor();
  // RIFF numbers are little-endian, so the low byte goes first.
  auto u32 = [](std::vector<std::uint8_t>& v, std::uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
  };
  // The stored size leaves out the padding byte that brings an odd body to an even length. A
  // reader must skip that byte without counting it.
  auto chunk = [&](std::vector<std::uint8_t>& v, const char* id, const std::vector<std::uint8_t>& body) {
    v.insert(v.end(), id, id + 4);
    u32(v, static_cast<std::uint32_t>(body.size()));
    v.insert(v.end(), body.begin(), body.end());
    if (body.size() & 1) v.push_back(0);
  };
  std::vector<std::uint8_t> anih;
  // Nine 32-bit fields make up the 36 bytes that the first field states.
  for (std::uint32_t x : {36u, 1u, 3u, 0u, 0u, 0u, 0u, 6u, 3u}) u32(anih, x);  // 1 frame, 3 steps
  std::vector<std::uint8_t> rate, seq, fram = {'f', 'r', 'a', 'm'};
  for (std::uint32_t x : {6u, 12u, 60u}) u32(rate, x);
  // Three steps all show frame 0, so one stored icon is enough.
  for (std::uint32_t x : {0u, 0u, 0u}) u32(seq, x);
  chunk(fram, "icon", icon);
  std::vector<std::uint8_t> body = {'A', 'C', 'O', 'N'};
  chunk(body, "anih", anih);
  chunk(body, "rate", rate);
  chunk(body, "seq ", seq);
  chunk(body, "LIST", fram);
  std::vector<std::uint8_t> file = {'R', 'I', 'F', 'F'};
  // The RIFF size counts everything after itself, including the "ACON" form type.
  u32(file, static_cast<std::uint32_t>(body.size()));
  file.insert(file.end(), body.begin(), body.end());
  CursorData d;
  ASSERT_TRUE(ParseAnimatedCursor(file, &d));
  // Rates are in sixtieths of a second: 6 * 1000 / 60 = 100 ms, 12 gives 200 and 60 gives 1000.
  EXPECT_EQ(d.frameMs, (std::vector<DWORD>{100, 200, 1000}));
  // A sequence naming a frame that does not exist is refused.
  std::vector<std::uint8_t> bad = file;
  std::size_t seqAt = 0;
  for (std::size_t i = 0; i + 4 < bad.size(); ++i) {
    // Skips the 4-byte id and the 4-byte size to reach the first sequence entry.
    if (std::memcmp(bad.data() + i, "seq ", 4) == 0) seqAt = i + 8;
  }
  // Changes the low byte of the first entry, so step 0 asks for frame 5 when only frame 0 exists.
  bad[seqAt] = 5;
  EXPECT_FALSE(ParseAnimatedCursor(bad, &d));
  // Starts after the 12-byte RIFF header and cuts every 7 bytes, so the ends fall at varied places
  // inside chunks. Whether a given cut parses is left open.
  for (std::size_t n = 12; n < file.size(); n += 7) {
    CursorData t;
    ParseAnimatedCursor(std::span<const std::uint8_t>(file.data(), n), &t);  // no crash, no overread
  }
}

TEST_F(WindowTest, DisplayModeChangesAreEmulatedAndAnnounced) {
  HWND w = Make("REC", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
  DEVMODEA m;
  m.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
  m.dmPelsWidth = 800;
  m.dmPelsHeight = 600;
  // CDS_TEST only asks whether the mode would work, so the screen stays 1024 wide.
  EXPECT_EQ(ChangeDisplaySettingsA(&m, CDS_TEST), DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
  SeenMessages().clear();
  EXPECT_EQ(ChangeDisplaySettingsA(&m, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 600);
  // The announcement has reached the window by the time the call returns, with no message loop
  // run.
  EXPECT_EQ(MessagesOf(w), (std::vector<UINT>{WM_DISPLAYCHANGE}));
  m.dmPelsWidth = 801;
  EXPECT_EQ(ChangeDisplaySettingsA(&m, 0), DISP_CHANGE_BADMODE);
  // A null mode goes back to the default, which undoes the 800 x 600 change.
  EXPECT_EQ(ChangeDisplaySettingsA(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
  DEVMODEA cur;
  ASSERT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &cur));
  EXPECT_EQ(cur.dmBitsPerPel, 32u);
}

TEST_F(WindowTest, ScrollBarsAppearDisableAndChangeTheClientArea) {
  HWND w = Make("REC", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300);
  SeenMessages().clear();
  SCROLLINFO si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
  si.nMin = 0;
  si.nMax = 640;
  si.nPage = 385;
  si.nPos = 500;
  // The highest position is 640 - 385 + 1 = 256, so the requested 500 is cut to that.
  EXPECT_EQ(SetScrollInfo(w, SB_HORZ, &si, TRUE), 640 - 384);  // clamped to max - page + 1
  RECT r;
  GetClientRect(w, &r);
  // The bar appeared because the range needs it, and it takes 16 rows: 300 - 16 = 284.
  EXPECT_EQ(r, (RECT{0, 0, 400, 284}));
  EXPECT_EQ(MessagesOf(w), (std::vector<UINT>{WM_SIZE}));
  // A page of 1000 exceeds the 641 units from 0 to 640. SIF_DISABLENOSCROLL then keeps the bar and
  // disables it instead of removing it.
  si.nPage = 1000;  // cannot scroll: shown disabled
  SetScrollInfo(w, SB_HORZ, &si, TRUE);
  EXPECT_TRUE(GetWindowLongA(w, GWL_STYLE) & WS_HSCROLL);
  EXPECT_FALSE(detail::ScrollBarUsable(*detail::Find(w), SB_HORZ));
  // An empty range takes the bar away altogether: the style bit goes and the client area gets its
  // 16 rows back.
  SetScrollRange(w, SB_HORZ, 0, 0, TRUE);  // removed
  EXPECT_FALSE(GetWindowLongA(w, GWL_STYLE) & WS_HSCROLL);
  GetClientRect(w, &r);
  EXPECT_EQ(r.bottom, 300);
}

TEST_F(WindowTest, ClickingTheScrollBarSendsScrollMessages) {
  HWND w = Make("REC", WS_POPUP | WS_VISIBLE | WS_VSCROLL, 0, 0, 100, 200);
  SetScrollRange(w, SB_VERT, 0, 100, FALSE);
  Drain();
  SeenMessages().clear();
  // x = 92 is the middle of the 16-pixel bar at the right edge of the 100-pixel window. The
  // release follows the press with no time between them, so no repeat can start.
  auto clickAt = [&](int y) {
    InjectMouseButton(POINT{92, y}, MouseButton::kLeft, true);
    InjectMouseButton(POINT{92, y}, MouseButton::kLeft, false);
    MSG m;
    while (PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  };
  clickAt(5);    // up arrow
  clickAt(195);  // down arrow
  // The position is still 0, so the thumb sits near the top and y = 150 falls on the track below
  // it.
  clickAt(150);  // below the thumb
  std::vector<WORD> codes;
  for (const Seen& s : SeenMessages()) {
    if (s.message == WM_VSCROLL) codes.push_back(LOWORD(s.wParam));
  }
  // Each click gives its own code and then SB_ENDSCROLL, even when it caused a single step.
  EXPECT_EQ(codes, (std::vector<WORD>{SB_LINEUP, SB_ENDSCROLL, SB_LINEDOWN, SB_ENDSCROLL, SB_PAGEDOWN, SB_ENDSCROLL}));
}

TEST_F(WindowTest, AHeldArrowRepeatsWhileTimersKeepTicking) {
  HeadlessOptions o;
  // The script holds the down arrow for 600 ms. Its quit line ends the message loop below, which
  // would otherwise keep waiting.
  o.scriptText = "down 92 195\nwait 600\nup 92 195\nwait 100\nquit\n";
  Start(o);
  // Start sets the platform up afresh, so the class from SetUp is registered again.
  RegisterRecordingClass("REC");
  HWND w = Make("REC", WS_POPUP | WS_VISIBLE | WS_VSCROLL, 0, 0, 100, 200);
  SetScrollRange(w, SB_VERT, 0, 100, FALSE);
  SetTimer(w, 9, 100, nullptr);
  MSG m;
  while (GetMessageA(&m, HWND(), 0, 0) > 0) DispatchMessageA(&m);
  int lines = 0, ends = 0, timers = 0;
  for (const Seen& s : SeenMessages()) {
    if (s.message == WM_VSCROLL && LOWORD(s.wParam) == SB_LINEDOWN) ++lines;
    if (s.message == WM_VSCROLL && LOWORD(s.wParam) == SB_ENDSCROLL) ++ends;
    if (s.message == WM_TIMER) ++timers;
  }
  // That is 1 + 200 / 50 = 5 line messages.
  EXPECT_EQ(lines, 1 + (600 - 400) / 50);  // the press, then every 50 ms after 400 ms
  EXPECT_EQ(ends, 1);
  // The script lasts 700 ms and the timer has a period of 100 ms. Six or more ticks mean that it
  // kept running while the arrow was held.
  EXPECT_GE(timers, 6);
}

TEST_F(WindowTest, ScrollWindowMovesPixelsAndInvalidatesTheUncoveredStrip) {
  HWND w = Make("REC", WS_POPUP | WS_VISIBLE, 0, 0, 4, 4);
  // Clears what creation left pending, since the update rectangle checked at the end must be the
  // uncovered strip alone.
  Drain();
  detail::Window* win = detail::Find(w);
  for (int y = 0; y < 4; ++y) win->pixels.Row(y)[0] = static_cast<std::uint8_t>(10 + y);  // column 0, blue byte
  RECT uncovered;
  // Scrolling up by one moves row 1 to row 0 and row 3 to row 2, so they now hold 11 and 13. Row 3
  // has no source and becomes the strip to repaint.
  EXPECT_EQ(ScrollWindowEx(w, 0, -1, nullptr, nullptr, HRGN(), &uncovered, SW_INVALIDATE), SCROLL_SIMPLEREGION);
  EXPECT_EQ(uncovered, (RECT{0, 3, 4, 4}));
  EXPECT_EQ(win->pixels.Row(0)[0], 11);
  EXPECT_EQ(win->pixels.Row(2)[0], 13);
  RECT update;
  ASSERT_TRUE(GetUpdateRect(w, &update, FALSE));
  EXPECT_EQ(update, (RECT{0, 3, 4, 4}));
}

TEST_F(WindowTest, ClipboardTextRoundTrip) {
  ASSERT_TRUE(OpenClipboard(HWND()));
  // An open clipboard refuses a second open, even from the same null owner.
  EXPECT_FALSE(OpenClipboard(HWND()));
  EmptyClipboard();
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  // Five letters and the terminator make 6 bytes.
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 6);
  std::memcpy(GlobalLock(h), "hello", 6);
  GlobalUnlock(h);
  // The clipboard owns the block from here on, so the test must not free it.
  EXPECT_EQ(SetClipboardData(CF_TEXT, h), h);
  CloseClipboard();
  ASSERT_TRUE(OpenClipboard(HWND()));
  // The handle still belongs to the clipboard, so it is locked and unlocked but never freed.
  HGLOBAL got = GetClipboardData(CF_TEXT);
  ASSERT_TRUE(got);
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(got)), "hello");
  GlobalUnlock(got);
  CloseClipboard();
}

}  // namespace
}  // namespace plat
