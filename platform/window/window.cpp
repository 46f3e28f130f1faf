// Window classes and windows: the table behind HWND, geometry, show and
// z-order, window longs and the default window procedure.

#include "platform/window/window.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/backend.h"
#include "platform/headless/transcript.h"
#include "platform/window/dialog.h"
#include "platform/window/display.h"
#include "platform/window/input.h"
#include "platform/window/paint.h"
#include "platform/window/scrollbar_internal.h"
#include "platform/window/window_internal.h"

namespace plat {
namespace detail {
namespace {

// A handle table entry. A null window marks the slot as free. The generation outlives the window,
// so handles to an earlier occupant stop matching once the slot is freed.
struct Slot {
  std::unique_ptr<Window> window;
  std::uint16_t generation = 1;
};

// The shared state behind every function here. Windows are listed by handle and not by pointer, so
// a lookup goes through Find and a dead window shows up as null.
struct Tables {
  std::vector<Slot> slots;
  std::vector<std::uint32_t> freeSlots;
  // Z-order with the front window first; it also holds owned windows, since only children live in
  // their parent's list.
  std::vector<HWND> topLevels;
  std::map<std::string, std::shared_ptr<WindowClass>> classes;  // by lower-case name
  // Handed out upward from 0xC000, where the Win32 range for string atoms begins.
  ATOM nextAtom = 0xC000;
  // Creation order. It lets GetMainViewWindow pick the oldest window, which neither z-order nor
  // reused handle values could tell.
  std::uint64_t nextSerial = 1;
  HWND active;
  HWND mainView;
  // True while the main view was chosen through SetMainViewWindow; MaybeBecomeMainView then leaves
  // the choice alone.
  bool mainViewSetByEngine = false;
};

Tables& T() {
  static Tables t;
  return t;
}

// Folds ASCII letters only, so the result does not depend on the locale. A null name becomes an
// empty string.
std::string Lower(const char* s) {
  std::string out = s ? s : "";
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Packs the generation into the high 16 bits and the slot index plus one into the low 16. Slot 2
// in generation 1 gives 0x00010003. The added one keeps a low half of zero free to mean no window.
// Takes ownership; when the table is full the window is destroyed and a null handle comes back.
HWND AllocateHandle(std::unique_ptr<Window> w) {
  Tables& t = T();
  std::uint32_t index;
  if (!t.freeSlots.empty()) {
    index = t.freeSlots.back();
    t.freeSlots.pop_back();
  } else {
    // Caps the table so that index + 1 still fits in the low 16 bits of a handle.
    if (t.slots.size() >= 0xFFFE) return HWND();
    index = static_cast<std::uint32_t>(t.slots.size());
    t.slots.emplace_back();
  }
  Slot& s = t.slots[index];
  HWND h{(static_cast<std::uint32_t>(s.generation) << 16) | (index + 1)};
  w->handle = h;
  s.window = std::move(w);
  return h;
}

// Needs a live handle, since it indexes the table without checking. The Window is deleted here, so
// pointers obtained from Find dangle afterwards.
void FreeHandle(HWND h) {
  Tables& t = T();
  std::uint32_t index = (h.value & 0xFFFF) - 1;
  Slot& s = t.slots[index];
  s.window.reset();
  s.generation = static_cast<std::uint16_t>(s.generation + 1);
  // Generation 0 is skipped on wrap-around: after 0xFFFF comes 1.
  if (s.generation == 0) s.generation = 1;
  t.freeSlots.push_back(index);
}

// Keeps topmost windows in one run at the front of the list. With A and B topmost and C ordinary,
// adding an ordinary D to A, B, C gives A, B, D, C. The handle must not be in the list yet, so
// callers that reorder remove it first.
void InsertInZOrder(std::vector<HWND>& list, HWND h, bool topmost) {
  if (topmost) {
    list.insert(list.begin(), h);
    return;
  }
  // Non-topmost windows go below every topmost one.
  auto it = list.begin();
  while (it != list.end()) {
    Window* o = Find(*it);
    if (!o || !(o->exStyle & WS_EX_TOPMOST)) break;
    ++it;
  }
  list.insert(it, h);
}

void RemoveFrom(std::vector<HWND>& list, HWND h) { list.erase(std::remove(list.begin(), list.end(), h), list.end()); }

// Visibility is passed in because CreateWindowExA strips WS_VISIBLE from the stored style until
// the window is really shown. The parent field falls back to the owner, and is 0 when neither
// exists.
void NoteTranscriptWindow(const Window& w, bool visible) {
  if (IsLayerWindow(w) || !TranscriptActive()) return;
  RECT r = WindowRectOnScreen(w);
  Window* p = Find(w.parent ? w.parent : w.owner);
  TranscriptEvent("window")
      .Field("hwnd", w.handle.value)
      .Field("class", w.cls->name)
      .Field("title", w.title)
      .Field("style", w.style | (visible ? WS_VISIBLE : 0))
      .Field("exstyle", w.exStyle)
      .Field("rect", r)
      .Field("parent", p ? p->handle.value : 0u)
      .Write();
}

// Sends WM_DESTROY to a window before its children, so a parent's handler still finds its children
// in place. Nothing is freed here; FreeTree does that in a second pass.
void SendDestroyTree(HWND h) {
  if (!Find(h)) return;
  SendMessageA(h, WM_DESTROY, 0, 0);
  Window* w = Find(h);
  if (!w) return;
  // Works on a copy, because a handler may destroy or reparent children and change the real list
  // during the loop.
  std::vector<HWND> kids = w->children;
  for (HWND c : kids) SendDestroyTree(c);
}

// Frees from the leaves upward, so WM_NCDESTROY reaches children before their parent and the
// parent can still be looked up when a child leaves its list.
void FreeTree(HWND h) {
  Window* w = Find(h);
  if (!w) return;
  std::vector<HWND> kids = w->children;
  for (HWND c : kids) FreeTree(c);
  SendMessageA(h, WM_NCDESTROY, 0, 0);
  w = Find(h);
  if (!w) return;
  // Drops what other parts keep under this handle before the slot is released. This has to come
  // after WM_NCDESTROY, whose handler may still set timers or post messages.
  KillTimersOf(h);
  DropMessagesFor(h);
  ReleaseWindowDCs(h);
  ForgetWindowInInput(h);
  ForgetScrollTracking(h);
  GetBackend().OnWindowDestroyed(h);
  if (!IsLayerWindow(*w) && TranscriptActive()) {
    TranscriptEvent("destroy").Field("hwnd", h.value).Field("class", w->cls->name).Field("title", w->title).Write();
  }
  // Siblings needs the living window to find the right list, so unlinking comes before FreeHandle.
  RemoveFrom(Siblings(*w), h);
  Tables& t = T();
  if (t.active == h) t.active = HWND();
  if (t.mainView == h) {
    t.mainView = HWND();
    t.mainViewSetByEngine = false;
  }
  FreeHandle(h);
}

// Flags the whole subtree before any destruction message goes out. A handler that calls
// DestroyWindow on one of these windows then returns at once instead of starting a second
// teardown, and NextActiveCandidate passes over them.
void MarkDestroying(Window& w) {
  w.destroying = true;
  for (HWND c : w.children) {
    if (Window* k = Find(c)) MarkDestroying(*k);
  }
}

// The next window to activate when `leaving` stops being active.
HWND NextActiveCandidate(HWND leaving) {
  Window* l = Find(leaving);
  if (l && l->owner) {
    Window* o = Find(l->owner);
    if (o && !o->destroying && (o->style & WS_VISIBLE) && !(o->style & WS_DISABLED)) return o->handle;
  }
  for (HWND h : T().topLevels) {
    if (h == leaving) continue;
    Window* w = Find(h);
    if (w && !w->destroying && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED) && !IsLayerWindow(*w)) return h;
  }
  for (HWND h : T().topLevels) {
    if (h == leaving) continue;
    Window* w = Find(h);
    if (w && !w->destroying && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED)) return h;
  }
  return HWND();
}

// SetActiveWindow itself tells the old window that it lost activation. Only when there is no
// successor must the message be sent from here, after active is cleared so that the handler sees
// no active window.
void DeactivateIfActive(HWND h) {
  if (T().active != h) return;
  HWND next = NextActiveCandidate(h);
  if (next) {
    SetActiveWindow(next);
  } else {
    T().active = HWND();
    SendMessageA(h, WM_ACTIVATE, WA_INACTIVE, 0);
  }
}

// Tests from the inside out: client area, scroll bars, caption, then whatever is left as border.
// With both scroll bars present, the corner between them matches neither bar and counts as border.
LRESULT HitTest(Window& w, POINT screen) {
  RECT wr = WindowRectOnScreen(w);
  if (!RectContains(wr, screen)) return HTNOWHERE;
  POINT co = ClientOriginOnScreen(w);
  RECT cr = ClientRectOf(w);
  POINT c{screen.x - co.x, screen.y - co.y};
  if (RectContains(cr, c)) return HTCLIENT;
  if ((w.style & WS_VSCROLL) && c.x >= cr.right && c.x < cr.right + GetSystemMetrics(SM_CXVSCROLL) && c.y >= 0 &&
      c.y < cr.bottom)
    return HTVSCROLL;
  if ((w.style & WS_HSCROLL) && c.y >= cr.bottom && c.y < cr.bottom + GetSystemMetrics(SM_CYHSCROLL) && c.x >= 0 &&
      c.x < cr.right)
    return HTHSCROLL;
  if ((w.style & WS_CAPTION) == WS_CAPTION && c.y < 0) {
    Insets f = FrameInsets(w.style, w.exStyle);
    // The top inset holds frame plus caption, so the caption starts one caption height above the
    // client area. With a frame of 4 and a caption of 19, f.top is 23 and rows from wr.top + 4
    // down are caption; the 4 above are border.
    if (screen.y >= wr.top + f.top - GetSystemMetrics(SM_CYCAPTION)) return HTCAPTION;
  }
  return HTBORDER;
}

// Reports the rectangle as it is stored now, in parent client coordinates for a child. The
// structure lives on this stack frame, so a handler may use it only during the call.
void SendPosChanged(HWND h, UINT flags) {
  Window* w = Find(h);
  if (!w) return;
  WINDOWPOS wp;
  wp.hwnd = h;
  wp.x = w->rect.left;
  wp.y = w->rect.top;
  wp.cx = w->rect.right - w->rect.left;
  wp.cy = w->rect.bottom - w->rect.top;
  wp.flags = flags;
  SendMessageA(h, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
}

}  // namespace

// Turns a handle into a window, or null if the handle is null, out of range, freed, or of an older
// generation. The pointer lasts only as long as the window. A sent message can run code that
// destroys it, so callers look the handle up again after each send before touching the window.
Window* Find(HWND h) {
  if (!h) return nullptr;
  Tables& t = T();
  std::uint32_t low = h.value & 0xFFFF;
  if (low == 0 || low > t.slots.size()) return nullptr;
  Slot& s = t.slots[low - 1];
  if (!s.window || s.generation != (h.value >> 16)) return nullptr;
  return s.window.get();
}

const std::vector<HWND>& TopLevelWindows() { return T().topLevels; }

// A WS_CHILD window without a parent also counts as top-level, which keeps parent walks from
// running past it.
bool IsTopLevel(const Window& w) { return !(w.style & WS_CHILD) || !w.parent; }

// Returns the real z-order list, not a copy, so edits take effect at once. The answer depends on
// the style and parent: remove a window from its list before changing either.
std::vector<HWND>& Siblings(const Window& w) {
  if (!IsTopLevel(w)) {
    if (Window* p = Find(w.parent)) return p->children;
  }
  return T().topLevels;
}

// Climbs through parents but never through owners, so an owned dialog is its own top level. An
// unknown handle gives null.
HWND TopLevelOf(HWND h) {
  Window* w = Find(h);
  while (w && !IsTopLevel(*w)) {
    Window* p = Find(w->parent);
    if (!p) break;
    w = p;
  }
  return w ? w->handle : HWND();
}

// Width of frame and caption, without scroll bars. Only the strongest of thick, dialog and thin
// border counts, while the client and static edges add to it. As WS_CAPTION contains WS_DLGFRAME,
// a captioned window without a thick frame gets the dialog frame.
Insets FrameInsets(DWORD style, DWORD exStyle) {
  Insets in;
  int fx = 0;
  int fy = 0;
  if (style & WS_THICKFRAME) {
    fx = GetSystemMetrics(SM_CXFRAME);
    fy = GetSystemMetrics(SM_CYFRAME);
  } else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME)) {
    fx = GetSystemMetrics(SM_CXDLGFRAME);
    fy = GetSystemMetrics(SM_CYDLGFRAME);
  } else if (style & WS_BORDER) {
    fx = GetSystemMetrics(SM_CXBORDER);
    fy = GetSystemMetrics(SM_CYBORDER);
  }
  if (exStyle & WS_EX_CLIENTEDGE) {
    fx += GetSystemMetrics(SM_CXEDGE);
    fy += GetSystemMetrics(SM_CYEDGE);
  }
  if (exStyle & WS_EX_STATICEDGE) {
    fx += GetSystemMetrics(SM_CXBORDER);
    fy += GetSystemMetrics(SM_CYBORDER);
  }
  in.left = in.right = fx;
  in.top = in.bottom = fy;
  // WS_CAPTION is two bits, one of them WS_BORDER, so the whole mask is compared; a simple nonzero
  // test would give every bordered window a caption.
  if ((style & WS_CAPTION) == WS_CAPTION) {
    in.top += (exStyle & WS_EX_TOOLWINDOW) ? GetSystemMetrics(SM_CYSMCAPTION) : GetSystemMetrics(SM_CYCAPTION);
  }
  return in;
}

// Adds scroll bars to the frame, on the right and at the bottom only, so they never shift the
// client origin. They are left out while the window is minimized.
Insets NonClientInsets(const Window& w) {
  Insets in = FrameInsets(w.style, w.exStyle);
  if (w.minimized) return in;
  if (w.style & WS_VSCROLL) in.right += GetSystemMetrics(SM_CXVSCROLL);
  if (w.style & WS_HSCROLL) in.bottom += GetSystemMetrics(SM_CYHSCROLL);
  return in;
}

// Starts at 0,0, so right and bottom are the client size. A 200 by 100 window with insets of 4
// left, right and bottom and 23 on top gives 192 by 73. Windows smaller than their frame get 0,
// not a negative size.
RECT ClientRectOf(const Window& w) {
  Insets in = NonClientInsets(w);
  int cx = (w.rect.right - w.rect.left) - in.left - in.right;
  int cy = (w.rect.bottom - w.rect.top) - in.top - in.bottom;
  return RECT{0, 0, std::max(cx, 0), std::max(cy, 0)};
}

// A child's rect is relative to its parent's client area, so this and ClientOriginOnScreen call
// each other up to the top level. With a parent at 100,50 and insets of 4 and 23, a child at 10,10
// lands at 114,83.
RECT WindowRectOnScreen(const Window& w) {
  RECT r = w.rect;
  if (!IsTopLevel(w)) {
    if (Window* p = Find(w.parent)) {
      POINT o = ClientOriginOnScreen(*p);
      r = RectOffset(r, o.x, o.y);
    }
  }
  return r;
}

POINT ClientOriginOnScreen(const Window& w) {
  RECT r = WindowRectOnScreen(w);
  Insets in = NonClientInsets(w);
  return POINT{r.left + in.left, r.top + in.top};
}

// Makes the backing surface match the client size and the screen depth, doing nothing if it
// already does. At the same depth the overlapping top-left part is kept; after a depth change the
// old bytes would mean other colours, so they are not copied.
void SyncPixels(Window& w) {
  RECT c = ClientRectOf(w);
  int bpp = GetScreenMode().bitsPerPixel;
  PixelSurface& p = w.pixels;
  if (p.Width() == c.right && p.Height() == c.bottom && p.BitsPerPixel() == bpp) return;
  PixelSurface fresh(c.right, c.bottom, bpp);
  if (p.BitsPerPixel() == bpp) {
    int rows = std::min(p.Height(), fresh.Height());
    // The shorter stride bounds the copy, so neither surface is read or written past the end of a
    // row.
    std::size_t bytes = static_cast<std::size_t>(std::min(p.Stride(), fresh.Stride()));
    if (bytes > 0) {
      for (int y = 0; y < rows; ++y) std::memcpy(fresh.Row(y).data(), p.Row(y).data(), bytes);
    }
  }
  p = std::move(fresh);
}

// For client size changes that do not come through SetWindowPos, such as leaving the minimized
// state. WM_SIZE goes out only if the size really differs.
void ClientChanged(HWND h) {
  Window* w = Find(h);
  if (!w) return;
  // The surface still has the size of the last sync, so it serves as the old client size and must
  // be read before SyncPixels.
  RECT before{0, 0, w->pixels.Width(), w->pixels.Height()};
  SyncPixels(*w);
  RECT after = ClientRectOf(*w);
  if (before != after) {
    w->update.Intersect(after);
    // Growing repaints the whole client area. When it only shrinks, clipping the pending update
    // region is enough.
    if (after.right > before.right || after.bottom > before.bottom) Invalidate(*w, nullptr, true);
    SendMessageA(h, WM_SIZE, w->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED, MAKELPARAM(after.right, after.bottom));
  }
}

// Drops windows and classes without sending any message. The atom and serial counters run on, but
// slots start again at generation 1, so handles from before must not be used afterwards.
void ResetWindows() {
  Tables& t = T();
  t.slots.clear();
  t.freeSlots.clear();
  t.topLevels.clear();
  t.classes.clear();
  t.active = HWND();
  t.mainView = HWND();
  t.mainViewSetByEngine = false;
}

// A null or empty name finds nothing, since RegisterClassA refuses to store an empty one.
std::shared_ptr<WindowClass> FindClass(const char* name) {
  auto it = T().classes.find(Lower(name));
  return it == T().classes.end() ? nullptr : it->second;
}

// May be called repeatedly: an existing class of that name is kept as it is and counts as success.
bool RegisterSystemClass(const WNDCLASSA& wc) {
  if (FindClass(wc.lpszClassName)) return true;
  if (!RegisterClassA(&wc)) return false;
  FindClass(wc.lpszClassName)->system = true;
  return true;
}

LRESULT DefaultHitTest(HWND h, POINT screen) {
  Window* w = Find(h);
  return w ? HitTest(*w, screen) : HTNOWHERE;
}

// The first top-level, non-layer window to be shown gets the role. A later one does not take it
// over while a main view is recorded.
void MaybeBecomeMainView(Window& w) {
  Tables& t = T();
  if (t.mainViewSetByEngine || t.mainView) return;
  if (IsLayerWindow(w) || !IsTopLevel(w)) return;
  t.mainView = w.handle;
}

}  // namespace detail

using namespace detail;

// ---- Classes -------------------------------------------------------------------

ATOM RegisterClassA(const WNDCLASSA* wc) {
  if (!wc || !wc->lpszClassName || !*wc->lpszClassName || !wc->lpfnWndProc) return 0;
  // Extra bytes are limited to 40 per class and 1024 per window; a request outside that fails as a
  // whole and is not trimmed.
  if (wc->cbClsExtra < 0 || wc->cbWndExtra < 0 || wc->cbClsExtra > 40 || wc->cbWndExtra > 1024) return 0;
  Tables& t = T();
  std::string key = Lower(wc->lpszClassName);
  // Names clash regardless of case, and the first registration stays in force.
  if (t.classes.count(key)) return 0;
  auto c = std::make_shared<WindowClass>();
  c->name = wc->lpszClassName;
  c->style = wc->style;
  c->proc = wc->lpfnWndProc;
  c->instance = wc->hInstance;
  c->icon = wc->hIcon;
  c->cursor = wc->hCursor;
  c->background = wc->hbrBackground;
  c->extra.assign(static_cast<std::size_t>(wc->cbClsExtra), 0);
  c->wndExtra = wc->cbWndExtra;
  if (wc->lpszMenuName) c->menuName = wc->lpszMenuName;
  t.classes[key] = c;
  return t.nextAtom++;
}

// The instance is ignored, because classes are keyed by name alone. A class with living windows
// cannot be removed.
BOOL UnregisterClassA(const char* className, HINSTANCE) {
  Tables& t = T();
  auto it = t.classes.find(Lower(className));
  if (it == t.classes.end()) return FALSE;
  for (const Slot& s : t.slots) {
    if (s.window && s.window->cls == it->second) return FALSE;  // still in use
  }
  t.classes.erase(it);
  return TRUE;
}

// The class name returned points into the stored class, so it is valid only while that class
// exists. The menu name is always reported as null.
BOOL GetClassInfoA(HINSTANCE, const char* className, WNDCLASSA* out) {
  auto c = FindClass(className);
  if (!c || !out) return FALSE;
  out->style = c->style;
  out->lpfnWndProc = c->proc;
  out->cbClsExtra = static_cast<int>(c->extra.size());
  out->cbWndExtra = c->wndExtra;
  out->hInstance = c->instance;
  out->hIcon = c->icon;
  out->hCursor = c->cursor;
  out->hbrBackground = c->background;
  out->lpszMenuName = nullptr;
  out->lpszClassName = c->name.c_str();
  return TRUE;
}

// Truncates to the buffer and always terminates it. The result excludes the terminator: "Button"
// into 4 bytes stores "But" and returns 3.
int GetClassNameA(HWND hwnd, char* buffer, int size) {
  Window* w = Find(hwnd);
  if (!w || !buffer || size <= 0) return 0;
  int n = std::min(static_cast<int>(w->cls->name.size()), size - 1);
  std::memcpy(buffer, w->cls->name.data(), static_cast<std::size_t>(n));
  buffer[n] = 0;
  return n;
}

LONG_PTR GetClassLongPtrA(HWND hwnd, int index) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  WindowClass& c = *w->cls;
  switch (index) {
    case GCL_STYLE: return static_cast<LONG_PTR>(c.style);
    case GCLP_HCURSOR: return static_cast<LONG_PTR>(c.cursor.value);
    case GCLP_HICON: return static_cast<LONG_PTR>(c.icon.value);
    case GCLP_HBRBACKGROUND: return static_cast<LONG_PTR>(c.background.value);
    case GCLP_WNDPROC: return reinterpret_cast<LONG_PTR>(c.proc);
    default:
      // Other indices are byte offsets into the class extra bytes, read 4 at a time and through
      // memcpy because the offset need not be aligned. With 8 extra bytes, offset 4 is the last
      // that works; 5 returns 0.
      if (index >= 0 && static_cast<std::size_t>(index) + 4 <= c.extra.size()) {
        std::int32_t v;
        std::memcpy(&v, c.extra.data() + index, 4);
        return v;
      }
      return 0;
  }
}

DWORD GetClassLongA(HWND hwnd, int index) { return static_cast<DWORD>(GetClassLongPtrA(hwnd, index)); }

// Returns the previous value, read through the getter before the change. The class is shared, so
// style, cursor and brush changes reach every window of it.
LONG_PTR SetClassLongPtrA(HWND hwnd, int index, LONG_PTR value) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  LONG_PTR old = GetClassLongPtrA(hwnd, index);
  WindowClass& c = *w->cls;
  switch (index) {
    case GCL_STYLE: c.style = static_cast<UINT>(value); break;
    case GCLP_HCURSOR: c.cursor = HCURSOR(static_cast<std::uint32_t>(value)); break;
    case GCLP_HICON: c.icon = HICON(static_cast<std::uint32_t>(value)); break;
    case GCLP_HBRBACKGROUND: c.background = HBRUSH(static_cast<std::uint32_t>(value)); break;
    // Affects only windows created later, as each window takes its own copy of the procedure in
    // CreateWindowExA.
    case GCLP_WNDPROC: c.proc = reinterpret_cast<WNDPROC>(value); break;
    default:
      if (index >= 0 && static_cast<std::size_t>(index) + 4 <= c.extra.size()) {
        auto v = static_cast<std::int32_t>(value);
        std::memcpy(c.extra.data() + index, &v, 4);
      } else {
        return 0;
      }
  }
  return old;
}

// ---- Windows -------------------------------------------------------------------

HWND CreateWindowExA(DWORD exStyle, const char* className, const char* title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param) {
  auto cls = FindClass(className);
  // System classes are registered on the first miss, so a program need not set them up before
  // creating a standard control.
  if (!cls) {
    EnsureSystemClasses();
    cls = FindClass(className);
  }
  if (!cls) return HWND();
  bool child = (style & WS_CHILD) != 0;
  Window* p = nullptr;
  // A message-only window is kept as a hidden top-level window with no owner.
  if (parent == HWND_MESSAGE) {
    parent = HWND();
    child = false;
    style &= ~(WS_CHILD | WS_VISIBLE);
  } else if (parent) {
    p = Find(parent);
    if (!p) return HWND();
  }
  // A child without a parent is refused before anything has been allocated.
  if (child && !p) return HWND();

  auto w = std::make_unique<Window>();
  w->cls = cls;
  // The window gets its own copy of the procedure, so subclassing one window leaves the others of
  // its class alone.
  w->proc = cls->proc;
  w->serial = T().nextSerial++;
  if (!child && !(style & WS_POPUP)) {
    // An overlapped window always has a caption and clips its siblings.
    style |= WS_CAPTION | WS_CLIPSIBLINGS;
  }
  if ((style & (WS_THICKFRAME | WS_DLGFRAME)) || (exStyle & WS_EX_DLGMODALFRAME)) exStyle |= WS_EX_WINDOWEDGE;
  // The wish to be visible is remembered, but the stored bit stays clear. Creation messages then
  // run on a hidden window, and the ShowWindow call at the end sees a real change from hidden to
  // shown.
  bool visible = (style & WS_VISIBLE) != 0;
  w->style = style & ~WS_VISIBLE;
  w->exStyle = exStyle;
  if (child) {
    w->parent = parent;
  } else if (p) {
    // An owner is always a top-level window, so a dialog opened from a button is owned by the
    // button's top-level window.
    w->owner = TopLevelOf(parent);
  }
  w->title = title ? title : "";
  bool overlapped = !child && !(style & WS_POPUP);
  // A default x also overrides y, whatever the caller passed there.
  if (x == CW_USEDEFAULT) {
    x = 0;
    y = 0;
  }
  if (width == CW_USEDEFAULT) {
    // Only overlapped windows get a usable default size, three quarters of the screen: 768 by 576
    // on 1024 by 768. Popups and children start at 0 by 0.
    if (overlapped) {
      ScreenMode m = GetScreenMode();
      width = m.width * 3 / 4;
      height = m.height * 3 / 4;
    } else {
      width = 0;
      height = 0;
    }
  }
  w->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
  w->menu = menu;
  w->instance = instance;
  w->extra.assign(static_cast<std::size_t>(cls->wndExtra), 0);
  bool topmost = (exStyle & WS_EX_TOPMOST) != 0;
  // Stays valid after the move below, because only ownership changes hands and the Window object
  // keeps its address.
  Window* raw = w.get();
  HWND h = AllocateHandle(std::move(w));
  if (!h) return HWND();
  // The window joins the z-order before the first message, so its handlers can already use the
  // handle with the other window functions.
  InsertInZOrder(child ? p->children : T().topLevels, h, topmost);
  SyncPixels(*raw);
  NoteTranscriptWindow(*raw, visible);

  CREATESTRUCTA cs;
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = parent;
  cs.cx = width;
  cs.cy = height;
  cs.x = x;
  cs.y = y;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = title;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;
  // A refusal here unwinds through FreeTree alone, so the window gets WM_NCDESTROY but no
  // WM_DESTROY. It is marked first, so that a DestroyWindow call from that handler does nothing.
  if (!SendMessageA(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    if (Find(h)) {
      MarkDestroying(*Find(h));
      FreeTree(h);
    }
    return HWND();
  }
  if (!Find(h)) return HWND();
  // At this stage a refusal takes the full DestroyWindow route, WM_DESTROY included.
  if (SendMessageA(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(h);
    return HWND();
  }
  Window* now = Find(h);
  if (!now) return HWND();
  RECT c = ClientRectOf(*now);
  // Size and position are announced once even though nothing has changed, so layout code in these
  // handlers runs before the window is shown.
  SendMessageA(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.right, c.bottom));
  now = Find(h);
  if (!now) return HWND();
  {
    Insets in = NonClientInsets(*now);
    SendMessageA(h, WM_MOVE, 0, MAKELPARAM(now->rect.left + in.left, now->rect.top + in.top));
  }
  if (visible && Find(h)) ShowWindow(h, SW_SHOW);
  // Showing and activating run handlers too, so the handle is checked one last time before it is
  // returned.
  return Find(h) ? h : HWND();
}

BOOL DestroyWindow(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  // Reached when a handler destroys a window already being torn down; the outer call finishes the
  // work.
  if (w->destroying) return TRUE;
  // Owned windows go first, as on the original.
  std::vector<HWND> owned;
  // Owned windows are collected first, because destroying them edits the list being walked.
  for (HWND t : T().topLevels) {
    Window* o = Find(t);
    if (o && o->owner == hwnd) owned.push_back(t);
  }
  for (HWND o : owned) DestroyWindow(o);
  w = Find(hwnd);
  // Handlers of the owned windows may have destroyed this one already, or begun to.
  if (!w || w->destroying) return w ? TRUE : FALSE;
  MarkDestroying(*w);
  if (w->style & WS_VISIBLE) {
    w->style &= ~WS_VISIBLE;
    GetBackend().OnWindowShown(hwnd, false);
    // The area a child covered now belongs to its parent and needs repainting.
    if (!IsTopLevel(*w)) {
      if (Window* p = Find(w->parent)) Invalidate(*p, &w->rect, true);
    }
  }
  ForgetWindowInInput(hwnd);
  // Another window is activated while this one still exists, so it can receive its WM_ACTIVATE
  // before WM_DESTROY.
  if (IsTopLevel(*w)) DeactivateIfActive(hwnd);
  SendDestroyTree(hwnd);
  FreeTree(hwnd);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) { return Find(hwnd) ? TRUE : FALSE; }

// Every window up to the top level must have its visible bit set: a shown button in a hidden
// dialog is not visible.
BOOL IsWindowVisible(HWND hwnd) {
  Window* w = Find(hwnd);
  while (w) {
    if (!(w->style & WS_VISIBLE)) return FALSE;
    if (IsTopLevel(*w)) return TRUE;
    w = Find(w->parent);
  }
  return FALSE;
}

// Looks at the window's own bit only; a disabled parent does not count.
BOOL IsWindowEnabled(HWND hwnd) {
  Window* w = Find(hwnd);
  return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

// Returns whether the window was disabled before, not whether the call worked. Asking for the
// state it already has sends no message.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
  if (enable && wasDisabled) {
    w->style &= ~WS_DISABLED;
    SendMessageA(hwnd, WM_ENABLE, TRUE, 0);
  } else if (!enable && !wasDisabled) {
    w->style |= WS_DISABLED;
    SendMessageA(hwnd, WM_CANCELMODE, 0, 0);
    // A disabled window must not go on receiving mouse or keyboard input, so capture is released
    // and focus is taken away, also from a descendant that holds it.
    if (GetCapture() == hwnd) ReleaseCapture();
    HWND focus = GetFocus();
    if (focus && (focus == hwnd || IsChild(hwnd, focus))) SetFocus(HWND());
    SendMessageA(hwnd, WM_ENABLE, FALSE, 0);
  }
  return wasDisabled;
}

// True for descendants at any depth but not for the window itself. The climb ends at a top-level
// window, so owned windows are not children.
BOOL IsChild(HWND parent, HWND hwnd) {
  Window* w = Find(hwnd);
  while (w && !IsTopLevel(*w)) {
    if (w->parent == parent) return TRUE;
    w = Find(w->parent);
  }
  return FALSE;
}

BOOL IsIconic(HWND hwnd) {
  Window* w = Find(hwnd);
  return w && w->minimized ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd) {
  Window* w = Find(hwnd);
  return w && w->maximized ? TRUE : FALSE;
}

// Returns the earlier visibility, not success. Each command may send several messages, hence the
// repeated lookups.
BOOL ShowWindow(HWND hwnd, int command) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  BOOL wasVisible = (w->style & WS_VISIBLE) ? TRUE : FALSE;
  if (command == SW_HIDE) {
    if (!wasVisible) return FALSE;
    SendMessageA(hwnd, WM_SHOWWINDOW, FALSE, 0);
    w = Find(hwnd);
    if (!w) return TRUE;
    w->style &= ~WS_VISIBLE;
    GetBackend().OnWindowShown(hwnd, false);
    if (!IsLayerWindow(*w)) TranscriptEvent("show").Field("hwnd", hwnd.value).Field("visible", false).Write();
    if (!IsTopLevel(*w)) {
      if (Window* p = Find(w->parent)) Invalidate(*p, &w->rect, true);
    }
    // Copied out of the window, because the focus change below may destroy it and leave the
    // pointer dangling.
    bool topLevel = IsTopLevel(*w);
    HWND parent = w->parent;
    HWND focus = GetFocus();
    // A hidden child passes the focus to its parent; a hidden top-level window leaves it with
    // nobody until activation moves on.
    if (focus && (focus == hwnd || IsChild(hwnd, focus))) SetFocus(topLevel ? HWND() : parent);
    // Focus messages may have destroyed it.
    if (topLevel && Find(hwnd)) DeactivateIfActive(hwnd);
    return TRUE;
  }
  bool activate = command != SW_SHOWNA && command != SW_SHOWNOACTIVATE && command != SW_SHOWMINNOACTIVE &&
                  command != SW_MINIMIZE;
  if (command == SW_MINIMIZE || command == SW_SHOWMINIMIZED || command == SW_SHOWMINNOACTIVE) {
    if (!w->minimized) {
      w->minimized = true;
      SendMessageA(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
      w = Find(hwnd);
      if (!w) return wasVisible;
    }
  } else if (command == SW_MAXIMIZE) {
    w->minimized = false;
    if (!w->maximized && IsTopLevel(*w)) {
      // Set before SetWindowPos, so the WM_SIZE that follows reports SIZE_MAXIMIZED.
      w->maximized = true;
      ScreenMode m = GetScreenMode();
      Insets f = FrameInsets(w->style, w->exStyle);
      // The frame is pushed off the screen edges while the caption stays visible. On 640 by 480
      // with a frame of 4 and a caption of 19, f.top is 23, giving position -4,-4 and size 648 by
      // 488; the caption fills rows 0 to 18 and the client area ends at 480.
      SetWindowPos(hwnd, HWND(), -f.left, -f.top + ((w->style & WS_CAPTION) == WS_CAPTION ? GetSystemMetrics(SM_CYCAPTION) : 0),
                   m.width + f.left + f.right, m.height + f.top + f.bottom - ((w->style & WS_CAPTION) == WS_CAPTION ? GetSystemMetrics(SM_CYCAPTION) : 0),
                   SWP_NOZORDER | SWP_NOACTIVATE);
      w = Find(hwnd);
      if (!w) return wasVisible;
    }
  } else if (command == SW_RESTORE || command == SW_SHOWNORMAL) {
    if (w->minimized) {
      w->minimized = false;
      // Scroll bars count again once the window is no longer minimized, so the client size may
      // differ from what the surface holds.
      ClientChanged(hwnd);
      w = Find(hwnd);
      if (!w) return wasVisible;
    }
  }
  if (!wasVisible) {
    // Sent before the visible bit is set, so the handler can prepare while the window still counts
    // as hidden.
    SendMessageA(hwnd, WM_SHOWWINDOW, TRUE, 0);
    w = Find(hwnd);
    if (!w) return FALSE;
    w->style |= WS_VISIBLE;
    w->everShown = true;
    Invalidate(*w, nullptr, true);
    MaybeBecomeMainView(*w);
    GetBackend().OnWindowShown(hwnd, true);
    if (!IsLayerWindow(*w)) TranscriptEvent("show").Field("hwnd", hwnd.value).Field("visible", true).Write();
  }
  // Disabled windows are shown but not activated, as they could not take input.
  if (activate && IsTopLevel(*w) && !(w->style & WS_DISABLED)) SetActiveWindow(hwnd);
  return wasVisible;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(hwnd, HWND(), x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// Applies z-order, then geometry, then repainting, and only afterwards reports the result and
// shows, hides or activates. MoveWindow and BringWindowToTop are thin calls to it.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  WINDOWPOS wp;
  wp.hwnd = hwnd;
  wp.hwndInsertAfter = insertAfter;
  wp.x = x;
  wp.y = y;
  wp.cx = cx;
  wp.cy = cy;
  wp.flags = flags;
  if (!(flags & SWP_NOSENDCHANGING)) {
    SendMessageA(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
    w = Find(hwnd);
    if (!w) return FALSE;
  }
  // The handler may have edited the structure, so flags, position and size are taken from wp from
  // here on.
  flags = wp.flags;
  // Collects the flags to report. Move and size are left out here and filled in below from what
  // really happened: a resize to the same size is reported as SWP_NOSIZE.
  UINT changed = flags & (SWP_NOREDRAW | SWP_NOACTIVATE | SWP_NOZORDER | SWP_SHOWWINDOW | SWP_HIDEWINDOW);
  DWORD topmostBefore = w->exStyle & WS_EX_TOPMOST;
  if (!(flags & SWP_NOZORDER)) {
    std::vector<HWND>& list = Siblings(*w);
    HWND after = wp.hwndInsertAfter;
    if (after == HWND_TOPMOST && IsTopLevel(*w)) {
      w->exStyle |= WS_EX_TOPMOST;
      RemoveFrom(list, hwnd);
      list.insert(list.begin(), hwnd);
    } else if (after == HWND_NOTOPMOST && IsTopLevel(*w)) {
      w->exStyle &= ~WS_EX_TOPMOST;
      RemoveFrom(list, hwnd);
      // Lands just below the topmost run, in front of all ordinary windows.
      InsertInZOrder(list, hwnd, false);
    } else if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
      RemoveFrom(list, hwnd);
      // Goes to the front of its own group only, so an ordinary window raised with HWND_TOP stays
      // behind topmost ones.
      InsertInZOrder(list, hwnd, (w->exStyle & WS_EX_TOPMOST) != 0);
    } else if (after == HWND_BOTTOM) {
      RemoveFrom(list, hwnd);
      list.push_back(hwnd);
    } else if (after != hwnd) {
      auto it = std::find(list.begin(), list.end(), after);
      if (it != list.end()) {
        RemoveFrom(list, hwnd);
        // Searched again because the removal shifts elements and makes the first iterator stale.
        // If the reference window is not in this list, the order stays as it was.
        it = std::find(list.begin(), list.end(), after);
        list.insert(it + 1, hwnd);
      }
    }
  }
  RECT old = w->rect;
  RECT r = old;
  if (!(flags & SWP_NOMOVE)) {
    // Shifts the whole rectangle, so a move keeps the size. The resize below measures from the
    // shifted corner, which is why it comes second.
    r = RectOffset(r, wp.x - r.left, wp.y - r.top);
  }
  if (!(flags & SWP_NOSIZE)) {
    r.right = r.left + std::max(wp.cx, 0);
    r.bottom = r.top + std::max(wp.cy, 0);
  }
  bool moved = r.left != old.left || r.top != old.top;
  bool sized = (r.right - r.left) != (old.right - old.left) || (r.bottom - r.top) != (old.bottom - old.top);
  w->rect = r;
  if (!moved) changed |= SWP_NOMOVE;
  if (!sized) changed |= SWP_NOSIZE;
  // A style change can alter the frame and so the client area without changing the outer size;
  // SWP_FRAMECHANGED is how the caller asks for that.
  if (sized || (flags & SWP_FRAMECHANGED)) {
    SyncPixels(*w);
    w->update.Intersect(ClientRectOf(*w));
    if (!(flags & SWP_NOREDRAW)) Invalidate(*w, nullptr, true);
  }
  if ((moved || sized) && !IsTopLevel(*w) && (w->style & WS_VISIBLE) && !(flags & SWP_NOREDRAW)) {
    // The old rectangle is what the child may have uncovered, so that part of the parent is
    // repainted.
    if (Window* p = Find(w->parent)) Invalidate(*p, &old, true);
  }
  if (moved || sized || (w->exStyle & WS_EX_TOPMOST) != topmostBefore) GetBackend().OnWindowMoved(hwnd);
  if (flags & SWP_FRAMECHANGED) changed |= SWP_FRAMECHANGED;
  // The handler may destroy the window, so w is not used beyond this point; what follows works
  // from the handle.
  SendPosChanged(hwnd, changed);
  if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
  if (!(flags & SWP_NOACTIVATE) && Find(hwnd) && IsTopLevel(*Find(hwnd)) && IsWindowVisible(hwnd)) SetActiveWindow(hwnd);
  return TRUE;
}

BOOL BringWindowToTop(HWND hwnd) { return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

BOOL GetWindowRect(HWND hwnd, RECT* out) {
  Window* w = Find(hwnd);
  if (!w || !out) return FALSE;
  *out = WindowRectOnScreen(*w);
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* out) {
  Window* w = Find(hwnd);
  if (!w || !out) return FALSE;
  *out = ClientRectOf(*w);
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* pt) {
  Window* w = Find(hwnd);
  if (!w || !pt) return FALSE;
  POINT o = ClientOriginOnScreen(*w);
  pt->x += o.x;
  pt->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* pt) {
  Window* w = Find(hwnd);
  if (!w || !pt) return FALSE;
  POINT o = ClientOriginOnScreen(*w);
  pt->x -= o.x;
  pt->y -= o.y;
  return TRUE;
}

// A null handle on either side means screen coordinates. From a client origin of 100,50 to one of
// 30,20, each point moves by +70,+30. The packed offset is returned, so 0 can mean either no shift
// or an unknown window.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
  POINT a{}, b{};
  if (from) {
    Window* w = Find(from);
    if (!w) return 0;
    a = ClientOriginOnScreen(*w);
  }
  if (to) {
    Window* w = Find(to);
    if (!w) return 0;
    b = ClientOriginOnScreen(*w);
  }
  int dx = a.x - b.x;
  int dy = a.y - b.y;
  for (UINT i = 0; i < count && points; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  return static_cast<int>(MAKELPARAM(dx, dy));
}

// The way from a client rectangle to a window rectangle. With insets of 4 and a top of 23,
// 0,0,200,100 becomes -4,-23,204,104. Scroll bars are not allowed for, so a caller wanting them
// must add their size.
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle) {
  if (!rect) return FALSE;
  Insets in = FrameInsets(style, exStyle);
  rect->left -= in.left;
  rect->top -= in.top;
  rect->right += in.right;
  rect->bottom += in.bottom;
  if (menu) rect->top -= GetSystemMetrics(SM_CYMENU);
  return TRUE;
}

BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu) { return AdjustWindowRectEx(rect, style, menu, 0); }

// For a top-level window this is the owner, so null means it has neither parent nor owner.
HWND GetParent(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return HWND();
  return IsTopLevel(*w) ? w->owner : w->parent;
}

HWND SetParent(HWND hwnd, HWND newParent) {
  Window* w = Find(hwnd);
  if (!w) return HWND();
  Window* p = newParent ? Find(newParent) : nullptr;
  if (newParent && !p) return HWND();
  HWND old = IsTopLevel(*w) ? HWND() : w->parent;
  // Has to come before the style and parent change, because Siblings uses both to find the list
  // the window is in now.
  RemoveFrom(Siblings(*w), hwnd);
  if (p) {
    w->style |= WS_CHILD;
    w->style &= ~WS_POPUP;
    w->parent = newParent;
    w->owner = HWND();
    InsertInZOrder(p->children, hwnd, false);
  } else {
    w->style &= ~WS_CHILD;
    w->style |= WS_POPUP;
    w->parent = HWND();
    InsertInZOrder(T().topLevels, hwnd, (w->exStyle & WS_EX_TOPMOST) != 0);
  }
  return old;
}

// Next means further back in the z-order and previous means further forward; both give null at the
// end of the list.
HWND GetWindow(HWND hwnd, UINT command) {
  Window* w = Find(hwnd);
  if (!w) return HWND();
  if (command == GW_OWNER) return IsTopLevel(*w) ? w->owner : HWND();
  if (command == GW_CHILD) return w->children.empty() ? HWND() : w->children.front();
  std::vector<HWND>& list = Siblings(*w);
  if (list.empty()) return HWND();
  auto it = std::find(list.begin(), list.end(), hwnd);
  switch (command) {
    case GW_HWNDFIRST: return list.front();
    case GW_HWNDLAST: return list.back();
    case GW_HWNDNEXT: return (it == list.end() || it + 1 == list.end()) ? HWND() : *(it + 1);
    case GW_HWNDPREV: return (it == list.begin() || it == list.end()) ? HWND() : *(it - 1);
    default: return HWND();
  }
}

HWND GetTopWindow(HWND hwnd) {
  if (!hwnd) return T().topLevels.empty() ? HWND() : T().topLevels.front();
  return GetWindow(hwnd, GW_CHILD);
}

// The desktop has no window of its own. Null fits the calls here that take a missing window to
// mean the screen, such as MapWindowPoints and GetTopWindow.
HWND GetDesktopWindow() { return HWND(); }

// Looks at direct children only and also returns hidden or disabled ones, unlike WindowFromPoint.
HWND ChildWindowFromPoint(HWND parent, POINT clientPoint) {
  Window* p = Find(parent);
  if (!p) return HWND();
  RECT cr = ClientRectOf(*p);
  if (!RectContains(cr, clientPoint)) {
    // In client coordinates the frame lies at negative positions and beyond the client size. A
    // point there belongs to the parent itself; further out the answer is null.
    Insets in = NonClientInsets(*p);
    RECT wr{-in.left, -in.top, cr.right + in.right, cr.bottom + in.bottom};
    return RectContains(wr, clientPoint) ? parent : HWND();
  }
  for (HWND c : p->children) {
    Window* k = Find(c);
    if (k && RectContains(k->rect, clientPoint)) return c;
  }
  return parent;
}

HWND WindowFromPoint(POINT screen) {
  for (HWND t : T().topLevels) {
    Window* w = Find(t);
    if (!w || !(w->style & WS_VISIBLE) || w->minimized) continue;
    if (!RectContains(WindowRectOnScreen(*w), screen)) continue;
    // Descend into the deepest visible, enabled child under the point.
    for (;;) {
      POINT o = ClientOriginOnScreen(*w);
      POINT c{screen.x - o.x, screen.y - o.y};
      // On the frame or a scroll bar the search stops, since children lie only within the client
      // area.
      if (!RectContains(ClientRectOf(*w), c)) break;
      Window* next = nullptr;
      for (HWND k : w->children) {
        Window* kw = Find(k);
        if (kw && (kw->style & WS_VISIBLE) && !(kw->style & WS_DISABLED) && RectContains(kw->rect, c)) {
          next = kw;
          break;
        }
      }
      if (!next) break;
      w = next;
    }
    // The frontmost window under the point decides, even when it is disabled; windows behind it
    // are not considered.
    return w->handle;
  }
  return HWND();
}

// A null class or title matches anything. Class names ignore case, titles must match exactly, and
// the frontmost match wins.
HWND FindWindowA(const char* className, const char* title) {
  for (HWND t : T().topLevels) {
    Window* w = Find(t);
    if (!w) continue;
    if (className && Lower(className) != Lower(w->cls->name.c_str())) continue;
    if (title && w->title != title) continue;
    return t;
  }
  return HWND();
}

HWND GetActiveWindow() { return T().active; }

// Activates the top-level window above the given one and returns the one active before. The old
// window is told first, then the new one is raised and told.
HWND SetActiveWindow(HWND hwnd) {
  HWND top = TopLevelOf(hwnd);
  Window* w = Find(top);
  if (!w) return HWND();
  HWND old = T().active;
  if (old == top) return old;
  // Recorded before any message goes out. BringWindowToTop leads back here through SetWindowPos,
  // and that inner call must find the window already active and return.
  T().active = top;
  if (Find(old)) SendMessageA(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), static_cast<LPARAM>(top.value));
  if (Find(top)) {
    BringWindowToTop(top);
    // A palette screen lets the window coming to the front realise its palette.
    if (GetScreenMode().bitsPerPixel == 8) SendMessageA(top, WM_QUERYNEWPALETTE, 0, 0);
    if (Find(top)) {
      SendMessageA(top, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, Find(top)->minimized ? 1 : 0), static_cast<LPARAM>(old.value));
    }
  }
  return old;
}

HWND GetForegroundWindow() { return T().active; }
// SetActiveWindow returns null on success too when nothing was active before, so the second test
// checks the outcome itself.
BOOL SetForegroundWindow(HWND hwnd) { return SetActiveWindow(hwnd) || GetActiveWindow() == TopLevelOf(hwnd) ? TRUE : FALSE; }

// ---- Window longs --------------------------------------------------------------

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  switch (index) {
    case GWL_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWL_HINSTANCE: return static_cast<LONG_PTR>(w->instance.value);
    case GWL_HWNDPARENT: return static_cast<LONG_PTR>((IsTopLevel(*w) ? w->owner : w->parent).value);
    case GWL_ID: return static_cast<LONG_PTR>(w->menu.value);
    case GWL_STYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->exStyle));
    case GWL_USERDATA: return w->userData;
    default: break;
  }
  // Checked before the extra bytes, so that for dialogs these indices reach the dialog fields and
  // not the same offsets in the extra bytes.
  if (w->role == Role::kDialog || w->role == Role::kMessageBox) {
    if (index == DWL_MSGRESULT) return w->dlgResult;
    if (index == DWL_DLGPROC) return w->dlgProc;
    if (index == DWL_USER) return w->dlgUser;
  }
  // Reads a full pointer where it fits, otherwise 4 bytes if those fit. With 8-byte pointers and 8
  // extra bytes, offset 0 gives 8 bytes and offset 4 gives the last 4.
  if (index >= 0 && static_cast<std::size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
    LONG_PTR v;
    std::memcpy(&v, w->extra.data() + index, sizeof v);
    return v;
  }
  if (index >= 0 && static_cast<std::size_t>(index) + 4 <= w->extra.size()) {
    std::int32_t v;
    std::memcpy(&v, w->extra.data() + index, 4);
    return v;
  }
  return 0;
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  LONG_PTR old = GetWindowLongPtrA(hwnd, index);
  switch (index) {
    case GWL_WNDPROC: w->proc = reinterpret_cast<WNDPROC>(value); return old;
    case GWL_HINSTANCE: w->instance = HINSTANCE(static_cast<std::uint32_t>(value)); return old;
    case GWL_HWNDPARENT:
      // Sets the owner of a top-level window. A child is left as it is, because changing parents
      // also means changing lists, which SetParent does.
      if (IsTopLevel(*w)) w->owner = HWND(static_cast<std::uint32_t>(value));
      return old;
    case GWL_ID: w->menu = HMENU(static_cast<std::uint32_t>(value)); return old;
    case GWL_STYLE: {
      DWORD before = w->style;
      // Visibility is changed only by ShowWindow; the other bits take effect now.
      w->style = (static_cast<DWORD>(value) & ~WS_VISIBLE) | (before & WS_VISIBLE);
      return old;
    }
    case GWL_EXSTYLE: w->exStyle = static_cast<DWORD>(value); return old;
    case GWL_USERDATA: w->userData = value; return old;
    default: break;
  }
  if (w->role == Role::kDialog || w->role == Role::kMessageBox) {
    if (index == DWL_MSGRESULT) { w->dlgResult = value; return old; }
    if (index == DWL_DLGPROC) { w->dlgProc = value; return old; }
    if (index == DWL_USER) { w->dlgUser = value; return old; }
  }
  // Uses the same width rule as the getter, so the old value returned covers exactly the bytes
  // that are overwritten.
  if (index >= 0 && static_cast<std::size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
    std::memcpy(w->extra.data() + index, &value, sizeof value);
    return old;
  }
  if (index >= 0 && static_cast<std::size_t>(index) + 4 <= w->extra.size()) {
    auto v = static_cast<std::int32_t>(value);
    std::memcpy(w->extra.data() + index, &v, 4);
    return old;
  }
  return 0;
}

LONG GetWindowLongA(HWND hwnd, int index) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  // Plain windows are read in 4-byte units, so values kept at offsets 0, 4 and 8 stay separate.
  // Other roles and named indices use the pointer-sized path and are cut to 32 bits.
  if (index >= 0 && w->role == Role::kNone) {
    if (static_cast<std::size_t>(index) + 4 > w->extra.size()) return 0;
    std::int32_t v;
    std::memcpy(&v, w->extra.data() + index, 4);
    return v;
  }
  return static_cast<LONG>(GetWindowLongPtrA(hwnd, index));
}

LONG SetWindowLongA(HWND hwnd, int index, LONG value) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  if (index >= 0 && w->role == Role::kNone) {
    if (static_cast<std::size_t>(index) + 4 > w->extra.size()) return 0;
    std::int32_t old;
    std::memcpy(&old, w->extra.data() + index, 4);
    // Writes exactly 4 bytes; going through the pointer-sized setter could overwrite the value at
    // the next offset.
    std::memcpy(w->extra.data() + index, &value, 4);
    return old;
  }
  return static_cast<LONG>(SetWindowLongPtrA(hwnd, index, value));
}

WORD GetWindowWord(HWND hwnd, int index) {
  Window* w = Find(hwnd);
  // Words exist only in the extra bytes, so named indices have no meaning here and return 0.
  if (!w || index < 0 || static_cast<std::size_t>(index) + 2 > w->extra.size()) return 0;
  WORD v;
  std::memcpy(&v, w->extra.data() + index, 2);
  return v;
}

WORD SetWindowWord(HWND hwnd, int index, WORD value) {
  Window* w = Find(hwnd);
  if (!w || index < 0 || static_cast<std::size_t>(index) + 2 > w->extra.size()) return 0;
  WORD old;
  std::memcpy(&old, w->extra.data() + index, 2);
  std::memcpy(w->extra.data() + index, &value, 2);
  return old;
}

// ---- Text ------------------------------------------------------------------------

BOOL SetWindowTextA(HWND hwnd, const char* text) {
  if (!Find(hwnd)) return FALSE;
  // Goes through a message, so a control can store its text in its own way; DefWindowProcA handles
  // the plain case.
  return SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) ? TRUE : FALSE;
}

int GetWindowTextA(HWND hwnd, char* buffer, int size) {
  if (!Find(hwnd) || !buffer || size <= 0) return 0;
  // Leaves an empty string in the buffer if the window procedure writes nothing.
  buffer[0] = 0;
  return static_cast<int>(SendMessageA(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthA(HWND hwnd) {
  if (!Find(hwnd)) return 0;
  return static_cast<int>(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

// ---- The default procedure ---------------------------------------------------------

LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  switch (message) {
    // CreateWindowExA abandons the window on zero, so a procedure that passes this message on
    // still gets its window.
    case WM_NCCREATE: return TRUE;
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_SYSCOMMAND:
      // Win32 uses the low four bits of the command internally, so they are masked off: 0xF061
      // still counts as 0xF060.
      switch (wParam & 0xFFF0) {
        case SC_CLOSE:
          if (!(w->cls->style & CS_NOCLOSE)) SendMessageA(hwnd, WM_CLOSE, 0, 0);
          return 0;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); return 0;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); return 0;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); return 0;
        default: return 0;
      }
    case WM_SYSKEYDOWN:
      // Bit 29 of lParam says that Alt was held. The close request goes to the top-level window,
      // even if a child had the focus.
      if (wParam == static_cast<WPARAM>(VK_F1 + 3) && (lParam & (1 << 29))) {  // Alt+F4
        SendMessageA(TopLevelOf(hwnd), WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // In Win32 a paint request returns until the window is validated, so even an empty paint has
      // to run the begin and end pair.
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: return EraseWithClassBrush(hwnd, HDC(static_cast<std::uint32_t>(wParam)));
    case WM_SETTEXT:
      w->title = lParam ? reinterpret_cast<const char*>(lParam) : "";
      GetBackend().OnWindowTitle(hwnd);
      return TRUE;
    case WM_GETTEXT: {
      auto* buf = reinterpret_cast<char*>(lParam);
      int size = static_cast<int>(wParam);
      if (!buf || size <= 0) return 0;
      int n = std::min(static_cast<int>(w->title.size()), size - 1);
      std::memcpy(buf, w->title.data(), static_cast<std::size_t>(n));
      buf[n] = 0;
      return n;
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->title.size());
    case WM_SETCURSOR: {
      // Parents are asked first, and one that returns TRUE has set the cursor for its child.
      if (!IsTopLevel(*w) && w->parent) {
        if (SendMessageA(w->parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
        w = Find(hwnd);
        if (!w) return TRUE;
      }
      // Sign-extended, because HTERROR is negative and would not match as an unsigned word.
      LRESULT hit = static_cast<std::int16_t>(LOWORD(static_cast<std::uintptr_t>(lParam)));
      if (hit == HTCLIENT) {
        if (w->cls->cursor) SetCursor(w->cls->cursor);
        return FALSE;
      }
      if (hit != HTERROR && hit != HTNOWHERE) SetCursor(LoadCursorA(HINSTANCE(), IDC_ARROW));
      return FALSE;
    }
    case WM_NCHITTEST:
      return HitTest(*w, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_MOUSEACTIVATE: return 1;  // MA_ACTIVATE
    case WM_ACTIVATE:
      // Activation brings the keyboard focus along, except to a minimized window, which has
      // nothing to type into.
      if (LOWORD(wParam) != WA_INACTIVE && !w->minimized) SetFocus(hwnd);
      return 0;
    // After SetWindowPos, WM_MOVE and WM_SIZE come from here. A procedure that handles this
    // message without passing it on gets neither.
    case WM_WINDOWPOSCHANGED: {
      auto* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
      if (!wp) return 0;
      if (!(wp->flags & SWP_NOMOVE)) {
        Insets in = NonClientInsets(*w);
        SendMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(w->rect.left + in.left, w->rect.top + in.top));
        w = Find(hwnd);
        if (!w) return 0;
      }
      if (!(wp->flags & SWP_NOSIZE) || (wp->flags & SWP_FRAMECHANGED)) {
        RECT c = ClientRectOf(*w);
        SendMessageA(hwnd, WM_SIZE, w->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED, MAKELPARAM(c.right, c.bottom));
      }
      return 0;
    }
    case WM_MOUSEWHEEL:
      // Climbs from parent to parent until a window handles the wheel or the top level is reached.
      if (!IsTopLevel(*w) && w->parent) return SendMessageA(w->parent, message, wParam, lParam);
      return 0;
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
    case WM_NCLBUTTONUP:
    case WM_NCMOUSEMOVE:
      // Once a scroll bar drag is running, mouse messages go to it even when the pointer has left
      // the bar.
      if (wParam == static_cast<WPARAM>(HTVSCROLL) || wParam == static_cast<WPARAM>(HTHSCROLL) ||
          IsScrollTracking(hwnd)) {
        TrackScrollBarMouse(hwnd, message, wParam, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      }
      if (message == WM_NCLBUTTONDOWN) SetActiveWindow(hwnd);
      return 0;
    case WM_QUERYNEWPALETTE: return FALSE;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG: return DefaultControlColour(message, HDC(static_cast<std::uint32_t>(wParam)));
    default: return 0;
  }
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

// Passing null clears the engine's choice and lets a window be picked automatically again.
void SetMainViewWindow(HWND hwnd) {
  T().mainView = hwnd;
  T().mainViewSetByEngine = static_cast<bool>(hwnd);
}

HWND GetMainViewWindow() {
  Tables& t = T();
  // A handle set from outside can outlive its window, so it is checked here and the engine's claim
  // is given up with it.
  if (t.mainView && !Find(t.mainView)) {
    t.mainView = HWND();
    t.mainViewSetByEngine = false;
  }
  if (t.mainView) return t.mainView;
  // The one that was main is gone: the oldest visible top-level window now.
  Window* best = nullptr;
  for (HWND h : t.topLevels) {
    Window* w = Find(h);
    // The lowest serial wins, so raising another window does not change the choice.
    if (w && (w->style & WS_VISIBLE) && !IsLayerWindow(*w) && (!best || w->serial < best->serial)) best = w;
  }
  if (best) t.mainView = best->handle;
  return t.mainView;
}

}  // namespace plat
