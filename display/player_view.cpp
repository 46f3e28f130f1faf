/*
 * Creates the player's top-level and child windows and turns their messages into calls on the C++
 * object found through the window's user data. A view with its own window goes through
 * CreateMainWindow first, which leaves it unsized and hidden; the first ShowPage then sizes and
 * shows it, and later pages only refresh the layout inputs. The base class does the actual layout
 * and painting from the design, chapter and client rectangles set here. Closing runs through
 * actions and the application, and teardown unhooks the user data before a window is destroyed.
 */
#include "display/player_view.h"

#include "engine/actions.h"
#include "engine/app.h"
#include "engine/chapter.h"
#include "engine/page.h"
#include "engine/publication.h"
#include "player/player_app.h"
#include "platform/window/input.h"
#include "platform/window/paint.h"
#include "platform/window/window.h"

using namespace plat;

namespace {

constexpr KSTObjectCode kPlayerCode{0, 0, 1};

HINSTANCE AppInstance() {
  KSTApp* app = KSTGetApp();
  return app != nullptr ? app->GetInstanceHandle() : HINSTANCE{};
}

void WindowError(KSTWindowError code) { KSTReportWindowError(code); }

}  // namespace

KSTPlayerView::KSTPlayerView(const KSTObjectCode& code) : KSTRunView(code), mOwnsWindow(true) {}

// Borrows the window: the destructor does not destroy it, and no user data is set here. The client
// size is read at once because CreateMainWindow, which otherwise does so, is not used on this
// path.
KSTPlayerView::KSTPlayerView(const KSTObjectCode& code, HWND window) : KSTRunView(code), mOwnsWindow(false) {
  mWindow = window;
  if (mWindow) {
    RECT r{};
    ::plat::GetClientRect(mWindow, &r);
    mClientRect = KSTRect(0, 0, r.right - r.left, r.bottom - r.top);
  }
}

KSTPlayerView::~KSTPlayerView() {
  // Children go while their parent still exists, and the device contexts go before mWindow is
  // cleared, because ReleaseFlushDC needs the handle.
  mChildWindows.clear();
  mCachedDC.reset();
  ReleaseFlushDC();
  mScreenBuffer.reset();
  if (mWindow) {
    // Detached first: messages sent while the window goes find no view.
    SetWindowLongPtrA(mWindow, GWL_USERDATA, 0);
    if (mOwnsWindow) DestroyWindow(mWindow);
    mWindow = HWND{};
  }
}

// Does the destructor's window cleanup without destroying the window. The null handle left behind
// keeps the destructor from destroying it a second time; the screen buffer stays.
void KSTPlayerView::DetachWindow() {
  mChildWindows.clear();
  mCachedDC.reset();
  ReleaseFlushDC();
  if (mWindow) SetWindowLongPtrA(mWindow, GWL_USERDATA, 0);
  mWindow = HWND{};
}

bool KSTPlayerView::CreateMainWindow(HINSTANCE instance, HWND parent, std::uint32_t style) {
  WNDCLASSA known;
  // The class is registered once per instance handle; a second view finds it here and goes
  // straight to creating its window.
  if (!GetClassInfoA(instance, kClassName, &known)) {
    WNDCLASSA wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &KSTPlayerView::WindowProc;
    wc.hInstance = instance;
    // With a null brush the system erases nothing, so the pixels come from FillClient and OnPaint,
    // which avoids a flash before the page is drawn.
    wc.hbrBackground = HBRUSH(GetStockObject(NULL_BRUSH));
    wc.lpszClassName = kClassName;
    if (!RegisterClassA(&wc)) {
      WindowError(KSTWindowError::RegisterClass);
      return false;
    }
  }
  if (style == 0) {
    // WS_CAPTION is two bits, so the whole mask is compared: a style with WS_BORDER alone still
    // counts as having no caption and becomes a popup.
    style = WS_POPUP;
  } else if ((style & WS_CAPTION) != WS_CAPTION) {
    style |= WS_POPUP;
  }
  // Keeps drawing in this window from painting over its child windows.
  style |= WS_CLIPCHILDREN;
  mWindow = CreateWindowExA(0, kClassName, kTitle, style, 0, 0, 0, 0, parent, HMENU{}, instance, nullptr);
  if (!mWindow) {
    WindowError(KSTWindowError::CreateWindow);
    return false;
  }
  RECT r{};
  ::plat::GetClientRect(mWindow, &r);
  mClientRect = KSTRect(0, 0, r.right - r.left, r.bottom - r.top);
  // Messages sent during creation find no user data and go to the default handling. The view
  // therefore misses the first WM_SIZE, which is why the client rectangle was read by hand above.
  SetWindowLongPtrA(mWindow, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
  return true;
}

LRESULT KSTPlayerView::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* view = reinterpret_cast<KSTPlayerView*>(GetWindowLongPtrA(window, GWL_USERDATA));
  if (view != nullptr) {
    bool handled = false;
    const LRESULT result = view->OnMessage(window, message, wParam, lParam, handled);
    if (handled) return result;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT KSTPlayerView::OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
  handled = true;
  switch (message) {
    case WM_SIZE:
      OnSize(wParam, LOWORD(static_cast<std::uintptr_t>(lParam)), HIWORD(static_cast<std::uintptr_t>(lParam)));
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      return 0;
    case WM_PAINT:
      OnPaint();
      return 0;
    case WM_CLOSE:
      // The default handling would destroy the window straight away; here the application decides
      // what closing means.
      if (auto* app = dynamic_cast<KSTPlayerApp*>(KSTGetApp())) app->CloseView(window);
      return 0;
    case WM_SYSCOMMAND:
      // Windows uses the low four bits of wParam internally, so 0xF063 must still match SC_CLOSE,
      // 0xF060.
      if ((wParam & 0xFFF0) == SC_CLOSE) {
        OnSysClose(wParam, lParam, handled);
        return 0;
      }
      break;
    case WM_NCDESTROY:
      // Whoever destroys the window, the view no longer holds it.
      DetachWindow();
      // The default handling still has to finish the destruction.
      handled = false;
      return 0;
    case WM_QUERYNEWPALETTE:
      return OnQueryNewPalette();
    case WM_PALETTECHANGED:
      return OnPaletteChanged(HWND{static_cast<std::uint32_t>(wParam)});
    default:
      break;
  }
  handled = false;
  return 0;
}

// Both paths set handled, so SC_CLOSE does not reach DefWindowProcA and the window can close only
// through the action sent. A chapter window closes just itself: ReceiveAction answers 104 by
// posting WM_CLOSE. Otherwise an exit action goes out, but only if the publication allows closing;
// if not, the command has no effect.
void KSTPlayerView::OnSysClose(WPARAM wParam, LPARAM lParam, bool& handled) {
  KSTPage* page = mInstance != nullptr ? mInstance->GetPage() : nullptr;
  KSTChapter* chapter = page != nullptr ? page->GetChapter() : nullptr;
  KSTApp* app = KSTGetApp();
  if (chapter != nullptr && chapter->HasOwnWindow()) {
    // 104 to itself posts the close message; the command then goes on to
    // the default handling, which here closes nothing more.
    KSTObjectAction close(kKSTObjectActionClass, 0);
    close.SetTarget(GetCode());
    close.SetActionCode(104);
    if (app != nullptr) app->SendAction(close);
    handled = true;
    (void)wParam;
    (void)lParam;
    return;
  }
  KSTPublication* publication = app != nullptr ? app->GetPublication() : nullptr;
  if (publication != nullptr && publication->IsCloseEnabled()) {
    KSTPlayerGotoPageAction exit;
    exit.SetTarget(kPlayerCode);
    exit.SetActionCode(102);
    exit.SetViewCode(KSTObjectCode::Zero());
    exit.secondCode = KSTObjectCode{0, 0, 5};
    exit.targetPage = KSTObjectCode::Zero();
    app->SendAction(exit);
  }
  handled = true;
}

// Pages ------------------------------------------------------------------

void KSTPlayerView::ShowPage(KSTPageInstance& instance) {
  KSTPage* page = instance.GetPage();
  KSTChapter* chapter = page != nullptr ? page->GetChapter() : nullptr;
  KSTRect stored = page != nullptr ? page->GetPageRect() : instance.GetLaidOutRect();
  // Moves the page to the origin and keeps sizes from going negative: (10, 20, 650, 500) becomes
  // (0, 0, 640, 480).
  stored = KSTRect(0, 0, std::max(stored.Width(), 0), std::max(stored.Height(), 0));
  // An empty area means no limit, since Layout caps the page only when this width is above zero.
  const KSTRect area = chapter != nullptr ? chapter->GetPageRect() : KSTRect(0, 0, 0, 0);
  const bool keepAspect = chapter != nullptr && chapter->GetLayoutFlag();
  if (!mWindowSized) {
    // Filled before the base ShowPage runs, which then skips its own fallback for the design
    // rectangle and keeps this buffer.
    mDesignRect = stored;
    mPageRect = stored;
    mScreenBuffer = std::make_unique<KSTScreenBuffer>(this, mPageRect, false);
    mChapterArea = area;
    mKeepAspect = keepAspect;
    if (mWindow) {
      // An empty range removes the bar, so the client size measured below is not reduced by it.
      SetScrollRange(mWindow, SB_HORZ, 0, 0, TRUE);
      SetScrollRange(mWindow, SB_VERT, 0, 0, TRUE);
      KSTWindowPlacement place;
      bool placed = false;
      KSTApp* app = KSTGetApp();
      KSTPublication* publication = app != nullptr ? app->GetPublication() : nullptr;
      // A chapter's own window takes its place from the chapter; topmost and edge scrolling are
      // publication settings and apply only to the other windows.
      if (chapter != nullptr && chapter->HasOwnWindow()) {
        placed = chapter->GetWindowRect(place);
      } else if (publication != nullptr) {
        placed = publication->GetWindowRect(place);
        if (publication->IsTopmost()) SetWindowPos(mWindow, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        if (publication->IsFullScreenFlag10()) mEdgeScroll = true;
      }
      if (placed) MoveWindow(mWindow, place.left, place.top, place.width, place.height, TRUE);
      ShowWindow(mWindow, SW_SHOW);
      // The placement covers the whole window, so the client size has to be measured after the
      // move.
      RECT r{};
      ::plat::GetClientRect(mWindow, &r);
      mClientRect = KSTRect(0, 0, r.right - r.left, r.bottom - r.top);
    }
    mWindowSized = true;
  } else if (!(stored == mDesignRect) || !(area == mChapterArea) || keepAspect != mKeepAspect) {
    mDesignRect = stored;
    mPageRect = stored;
    mChapterArea = area;
    mKeepAspect = keepAspect;
    if (mWindow) {
      SetScrollRange(mWindow, SB_HORZ, 0, 0, TRUE);
      SetScrollRange(mWindow, SB_VERT, 0, 0, TRUE);
      RECT r{};
      ::plat::GetClientRect(mWindow, &r);
      mClientRect = KSTRect(0, 0, r.right - r.left, r.bottom - r.top);
    }
  }
  KSTRunView::ShowPage(instance);
}

void KSTPlayerView::LeavePage(KSTPageInstance& instance) { KSTRunView::LeavePage(instance); }

void KSTPlayerView::EnterPage() { KSTRunView::EnterPage(); }

// Child windows ------------------------------------------------------------

bool KSTPlayerView::CreateChildWindow(const KSTRect& rect, HWND& out, ChildWindowCallback* callback) {
  if (!mWindow) return false;
  auto child = std::make_unique<PlayerViewChildWindow>(rect, mWindow, callback);
  // A constructor cannot return failure, so a null handle reports it. When registering the class
  // failed, both error codes are reported. The out parameter is left untouched.
  if (!child->window) {
    WindowError(KSTWindowError::CreateWindow);
    return false;
  }
  out = child->window;
  mChildWindows.push_back(std::move(child));
  return true;
}

void KSTPlayerView::DestroyChildWindow(HWND window) {
  for (auto it = mChildWindows.begin(); it != mChildWindows.end(); ++it) {
    if ((*it)->window == window) {
      // Erasing runs the child's destructor, which destroys the window. The iterator is invalid
      // afterwards, hence the immediate return; an unknown handle is ignored.
      mChildWindows.erase(it);
      return;
    }
  }
}

KSTPlayerView::PlayerViewChildWindow::PlayerViewChildWindow(const KSTRect& rect, HWND parent,
                                                            ChildWindowCallback* cb)
    : callback(cb), creation(rect) {
  const HINSTANCE instance = AppInstance();
  WNDCLASSA known;
  if (!GetClassInfoA(instance, kChildClassName, &known)) {
    WNDCLASSA wc;
    wc.lpfnWndProc = &PlayerViewChildWindow::WindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(HINSTANCE{}, IDC_ARROW);
    wc.lpszClassName = kChildClassName;
    if (!RegisterClassA(&wc)) {
      WindowError(KSTWindowError::RegisterClass);
      return;
    }
  }
  // Without WS_VISIBLE the child stays hidden until someone shows it. The rectangle is used as
  // parent client coordinates, with no page offset added.
  window = CreateWindowExA(0, kChildClassName, "", WS_CHILD, rect.left, rect.top, rect.Width(), rect.Height(), parent,
                           HMENU{}, instance, nullptr);
  if (window) SetWindowLongPtrA(window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

KSTPlayerView::PlayerViewChildWindow::~PlayerViewChildWindow() {
  if (window) {
    SetWindowLongPtrA(window, GWL_USERDATA, 0);
    DestroyWindow(window);
    // Stops the base destructor from destroying the window again.
    window = HWND{};
  }
}

LRESULT KSTPlayerView::PlayerViewChildWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Messages that come before the user data is set find no child.
  auto* child = reinterpret_cast<PlayerViewChildWindow*>(GetWindowLongPtrA(window, GWL_USERDATA));
  if (child == nullptr || message == WM_CREATE || message == WM_NCCREATE)
    return DefWindowProcA(window, message, wParam, lParam);
  // The callback sees the message first, and returning true keeps it from the parent as well.
  if (child->callback != nullptr && child->callback->HandleMessage(message, wParam, lParam)) return 0;
  switch (message) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: {
      HWND parent = GetParent(window);
      RECT c{}, p{};
      GetWindowRect(window, &c);
      GetWindowRect(parent, &p);
      // Shifts the point by the distance between the two window rectangles: a child at screen x
      // 300 in a parent at 100 turns 10 into 210. The macros keep the sign, so points left of or
      // above the child survive.
      const int x = GET_X_LPARAM(lParam) + c.left - p.left;
      const int y = GET_Y_LPARAM(lParam) + c.top - p.top;
      SendMessageA(parent, message, wParam, MAKELPARAM(x, y));
      return 0;
    }
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}
