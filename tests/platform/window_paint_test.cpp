// Painting: window device contexts draw into the window's pixels, the paint
// context is clipped to the update region, the class brush erases, and the
// layer's dialogs draw themselves.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/gdi/gdi.h"
#include "platform/system/messagebox.h"
#include "platform/window/dialog.h"
#include "platform/window/display.h"
#include "platform/window/input.h"
#include "platform/window/paint.h"
#include "platform/window/window_internal.h"
#include "tests/platform/window_fixture.h"

namespace plat {
namespace {

using testing::HeadlessTest;

// Draws through device contexts, the default procedure and the layer's own message box, then reads
// pixels back to see what landed. PixelAt reads one window's own pixels, whereas
// detail::ComposeClient builds a picture that also holds children and the caret. The windows
// either have RedPainter as their procedure, use a recording class from the fixture, or rely on
// DefWindowProcA. Painting happens only when messages are dispatched, so tests that depend on
// WM_PAINT run DispatchAll before they look at a pixel.
std::uint32_t PixelAt(HWND h, int x, int y) {
  const PixelSurface& p = detail::Find(h)->pixels;
  const std::uint8_t* px = p.Row(y).data() + static_cast<std::size_t>(x) * 4;
  return static_cast<std::uint32_t>(px[0] | (px[1] << 8) | (px[2] << 16));  // 0xRRGGBB
}

// Fills far more than any window here covers, so the clip set by BeginPaint alone decides which
// pixels turn red.
LRESULT RedPainter(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT all{0, 0, 1000, 1000};
    FillRect(dc, &all, red);
    DeleteObject(red);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProcA(h, m, w, l);
}

class PaintTest : public HeadlessTest {
 protected:
  // Unlike Drain in the fixture, this dispatches what it takes, so windows really paint. It ends
  // because each painted window validates itself.
  void DispatchAll() {
    MSG m;
    while (PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  }
};

TEST_F(PaintTest, WindowContextDrawsIntoThePixels) {
  RegisterRecordingClass("P");
  // The window lacks WS_VISIBLE, yet drawing through its context still reaches its pixels.
  HWND w = Make("P", WS_POPUP, 0, 0, 20, 10);
  HDC dc = GetDC(w);
  ASSERT_TRUE(dc);
  EXPECT_EQ(WindowFromDC(dc), w);
  HBRUSH b = CreateSolidBrush(RGB(0, 0, 255));
  // The right and bottom edges are outside the rectangle: pixel (2,2) is filled and (4,4) is not.
  RECT r{2, 2, 4, 4};
  FillRect(dc, &r, b);
  DeleteObject(b);
  EXPECT_EQ(ReleaseDC(w, dc), 1);
  EXPECT_EQ(PixelAt(w, 2, 2), 0x0000FFu);
  EXPECT_EQ(PixelAt(w, 4, 4), 0u);
  // A context still held when the window goes is released with it.
  GetDC(w);
  DestroyWindow(w);
}

TEST_F(PaintTest, TheScreenContextHasTheScreensDepth) {
  HeadlessOptions o;
  o.screen = ScreenMode{800, 600, 16};
  Start(o);
  HDC screen = GetDC(HWND());
  ASSERT_TRUE(screen);
  EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 16);
  // A compatible bitmap takes its depth from the context, so it shows the 16 bits reaching code
  // that never asks for the screen mode.
  HBITMAP b = CreateCompatibleBitmap(screen, 4, 4);
  BITMAP info;
  ASSERT_GT(GetObjectA(b, sizeof info, &info), 0);
  EXPECT_EQ(info.bmBitsPixel, 16);
  DeleteObject(b);
  EXPECT_EQ(ReleaseDC(HWND(), screen), 1);
}

TEST_F(PaintTest, PaintContextIsClippedToTheUpdateRegion) {
  WNDCLASSA wc;
  wc.lpfnWndProc = &RedPainter;
  wc.lpszClassName = "RED";
  RegisterClassA(&wc);
  HWND w = Make("RED", WS_POPUP, 0, 0, 20, 20);
  ShowWindow(w, SW_SHOWNA);
  // Showing the window marks all of it for painting. Clearing that first leaves just the two
  // rectangles below in the update region.
  ValidateRect(w, nullptr);
  RECT a{0, 0, 5, 5};
  RECT b{10, 10, 12, 20};
  InvalidateRect(w, &a, FALSE);
  InvalidateRect(w, &b, FALSE);
  DispatchAll();
  EXPECT_EQ(PixelAt(w, 0, 0), 0xFF0000u);
  EXPECT_EQ(PixelAt(w, 11, 19), 0xFF0000u);
  // The two rectangles have the common bounds (0,0)-(12,20). Pixel (7,7) lies within them but in
  // neither rectangle, so clipping to the bounds alone would turn it red.
  EXPECT_EQ(PixelAt(w, 7, 7), 0u);  // inside the bounds but outside the region
  EXPECT_EQ(PixelAt(w, 19, 0), 0u);
}

TEST_F(PaintTest, DefaultPaintErasesWithTheClassBrush) {
  WNDCLASSA wc;
  wc.lpfnWndProc = &DefWindowProcA;
  // A system colour used as a class brush is passed as its index plus one, which keeps index 0
  // apart from a null brush.
  wc.hbrBackground = HBRUSH(COLOR_BTNFACE + 1);
  wc.lpszClassName = "FACE";
  RegisterClassA(&wc);
  HWND w = Make("FACE", WS_POPUP | WS_VISIBLE, 0, 0, 8, 8);
  DispatchAll();
  EXPECT_EQ(PixelAt(w, 3, 3), 0xC0C0C0u);
  // The default procedure must also validate, or the window would be asked to paint again and
  // again.
  EXPECT_FALSE(GetUpdateRect(w, nullptr, FALSE));
}

TEST_F(PaintTest, CompositionPutsChildrenAndTheCaretOverTheParent) {
  WNDCLASSA wc;
  wc.lpfnWndProc = &RedPainter;
  wc.lpszClassName = "RED";
  RegisterClassA(&wc);
  RegisterRecordingClass("P");
  HWND parent = Make("P", WS_POPUP | WS_VISIBLE, 0, 0, 20, 20);
  Make("RED", WS_CHILD | WS_VISIBLE, 10, 10, 5, 5, parent);
  DispatchAll();
  // Two wide and four high at (1,1), the caret covers x 1 to 2 and y 1 to 4: (2,4) is its last
  // pixel and (3,4) lies just outside.
  CreateCaret(parent, HBITMAP(), 2, 4);
  SetCaretPos(1, 1);
  ShowCaret(parent);
  PixelSurface shot;
  detail::ComposeClient(parent, &shot);
  auto at = [&](int x, int y) {
    const std::uint8_t* px = shot.Row(y).data() + static_cast<std::size_t>(x) * 4;
    return static_cast<std::uint32_t>(px[0] | (px[1] << 8) | (px[2] << 16));
  };
  EXPECT_EQ(at(12, 12), 0xFF0000u);  // the child
  EXPECT_EQ(at(2, 4), 0xFFFFFFu);    // the caret inverts black
  EXPECT_EQ(at(3, 4), 0u);
  HideCaret(parent);
  // The caret is gone from a new picture without any repaint, so it was drawn into the earlier
  // picture and not into the window's pixels.
  detail::ComposeClient(parent, &shot);
  EXPECT_EQ(at(2, 4), 0u);
}

TEST_F(PaintTest, APaletteScreenAnnouncesPaletteChanges) {
  HeadlessOptions o;
  o.screen = ScreenMode{640, 480, 8};
  Start(o);
  RegisterRecordingClass("PAL");
  HWND w = Make("PAL", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10);
  std::vector<UINT> got = MessagesOf(w);
  EXPECT_NE(std::find(got.begin(), got.end(), static_cast<UINT>(WM_QUERYNEWPALETTE)), got.end());
  // Clears what creation caused, so a WM_PALETTECHANGED found later can only come from
  // RealizePalette.
  Drain();
  testing::SeenMessages().clear();
  // LOGPALETTE already contains one entry, so this leaves room for one more than the four used.
  std::vector<BYTE> buf(sizeof(LOGPALETTE) + 4 * sizeof(PALETTEENTRY));
  auto* lp = reinterpret_cast<LOGPALETTE*>(buf.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = 4;
  for (int i = 0; i < 4; ++i) lp->palPalEntry[i] = PALETTEENTRY{static_cast<BYTE>(10 + i), 20, 30, 0};
  HPALETTE pal = CreatePalette(lp);
  HDC dc = GetDC(w);
  SelectPalette(dc, pal, FALSE);
  RealizePalette(dc);
  ReleaseDC(w, dc);
  Drain();
  got = MessagesOf(w);
  EXPECT_NE(std::find(got.begin(), got.end(), static_cast<UINT>(WM_PALETTECHANGED)), got.end());
  DeleteObject(pal);
}

TEST_F(PaintTest, TheLayersMessageBoxDrawsTextButtonsAndIcon) {
  // Answered by nobody: the capture is taken while it is open.
  HeadlessOptions o;
  // When this wait is over no answer follows, so the box closes with its cancel choice, IDOK for
  // MB_OK. Until then the 50 ms timer has several chances to take the picture.
  o.scriptText = "wait 500\n";
  Start(o);
  struct Seen {
    std::set<std::uint32_t> colours;
    int width = 0;
  };
  // Static because a lambda used as a timer procedure can't capture; it is reset on the next line
  // so that a repeated run starts empty.
  static Seen seen;
  seen = Seen{};
  SetTimer(HWND(), 0, 50, [](HWND, UINT, UINT_PTR, DWORD) {
    HWND box = GetOpenModalDialog();
    // Ticks before the box is open do nothing, and once colours have been collected later ticks
    // are ignored.
    if (!box || !seen.colours.empty()) return;
    PixelSurface shot;
    detail::ComposeClient(box, &shot);
    seen.width = shot.Width();
    for (int y = 0; y < shot.Height(); ++y) {
      for (int x = 0; x < shot.Width(); ++x) {
        const std::uint8_t* px = shot.Row(y).data() + static_cast<std::size_t>(x) * 4;
        seen.colours.insert(static_cast<std::uint32_t>(px[0] | (px[1] << 8) | (px[2] << 16)));
      }
    }
  });
  EXPECT_EQ(MessageBoxA(HWND(), "Cannot find publication file!!", "KST", MB_OK | MB_ICONEXCLAMATION), IDOK);
  EXPECT_GT(seen.width, 150);
  EXPECT_TRUE(seen.colours.count(0xC0C0C0u));  // the face
  EXPECT_TRUE(seen.colours.count(0x000000u));  // text and edges
  EXPECT_TRUE(seen.colours.count(0xFFFF00u));  // the warning triangle
  EXPECT_TRUE(seen.colours.count(0xFFFFFFu));  // bevel highlights
}

}  // namespace
}  // namespace plat
