/*
 * Drives SDL2 windows, cursors, clipboard and input for a window layer that draws its own pixels
 * in memory. Changes to windows and pixels only grow a dirty rectangle per top-level window;
 * PresentAll later composes each dirty visible window and uploads that rectangle to its texture.
 * In the other direction Pump drains SDL's queue and Wait sleeps until something happens, and both
 * pass events through Handle, which turns them into injected input or window calls. Init must
 * succeed before the rest has effect, and Shutdown releases everything. Window and cursor state is
 * unlocked and belongs to the engine thread, while Wake is the entry meant for other threads.
 */
#include "platform/desktop/sdl_backend.h"

#include "platform/system/codepage.h"

#include "platform/media/audio_output.h"

#include "platform/media/wave_out.h"

#include "platform/desktop/sdl_audio.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/gdi/gdi.h"
#include "platform/system/clock.h"
#include "platform/window/display.h"
#include "platform/window/inject.h"
#include "platform/window/scrollbar_internal.h"
#include "platform/window/input.h"
#include "platform/window/window_internal.h"

namespace plat {
namespace {

// Windows-1252 to UTF-8 and back for the clipboard; characters outside the
// code page become '?'.
std::string ToUtf8(const std::string& s) {
  std::string out;
  for (char c : s) {
    const char32_t cp = WesternToUnicode(static_cast<unsigned char>(c));
    AppendUtf8(out, cp ? cp : U'?');
  }
  return out;
}

// Decodes one UTF-8 sequence per turn, then maps it to a single byte. The euro sign E2 82 AC gives
// 0x02, then 0x82, then 0x20AC, which the table turns into byte 0x80. Input must end in a zero
// byte.
std::string FromUtf8(const char* s) {
  std::string out;
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  while (*p) {
    unsigned cp;
    int extra;
    if (*p < 0x80) { cp = *p; extra = 0; }
    else if ((*p & 0xE0) == 0xC0) { cp = *p & 0x1F; extra = 1; }
    else if ((*p & 0xF0) == 0xE0) { cp = *p & 0x0F; extra = 2; }
    else if ((*p & 0xF8) == 0xF0) { cp = *p & 0x07; extra = 3; }
    else { ++p; out += '?'; continue; }
    ++p;
    // The terminating zero is not a continuation byte, so a sequence cut short at the end of the
    // text stops here instead of running past it.
    for (int i = 0; i < extra && (*p & 0xC0) == 0x80; ++i, ++p) cp = (cp << 6) | (*p & 0x3F);
    // Latin-1 and Windows-1252 agree below 0x100 except in 0x80 to 0x9F. Code points in that range
    // are not in the table either, so they end up as '?'.
    if (cp < 0x100 && !(cp >= 0x80 && cp < 0xA0)) {
      out += static_cast<char>(cp);
      continue;
    }
    static constexpr struct { unsigned cp; unsigned char b; } kBack[] = {
        {0x20AC, 0x80}, {0x201A, 0x82}, {0x0192, 0x83}, {0x201E, 0x84}, {0x2026, 0x85}, {0x2020, 0x86},
        {0x2021, 0x87}, {0x02C6, 0x88}, {0x2030, 0x89}, {0x0160, 0x8A}, {0x2039, 0x8B}, {0x0152, 0x8C},
        {0x017D, 0x8E}, {0x2018, 0x91}, {0x2019, 0x92}, {0x201C, 0x93}, {0x201D, 0x94}, {0x2022, 0x95},
        {0x2013, 0x96}, {0x2014, 0x97}, {0x02DC, 0x98}, {0x2122, 0x99}, {0x0161, 0x9A}, {0x203A, 0x9B},
        {0x0153, 0x9C}, {0x017E, 0x9E}, {0x0178, 0x9F}};
    char mapped = '?';
    for (const auto& k : kBack) {
      if (k.cp == cp) mapped = static_cast<char>(k.b);
    }
    out += mapped;
  }
  return out;
}

// Letters and digits go by keycode, so they follow the user's keyboard layout; the other keys go
// by scancode, their physical position. Shift state plays no part: the C key gives 'A' + 2 = 'C'
// either way. Returns -1 for a key without a mapping, which Handle drops.
int VirtualKey(const SDL_Keysym& k) {
  SDL_Keycode sym = k.sym;
  if (sym >= SDLK_a && sym <= SDLK_z) return 'A' + (sym - SDLK_a);
  if (sym >= SDLK_0 && sym <= SDLK_9) return '0' + (sym - SDLK_0);
  SDL_Scancode s = k.scancode;
  if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F12) return VK_F1 + (s - SDL_SCANCODE_F1);
  // SDL's scancodes for F13 to F24 do not follow on from F12, so they need a range of their own;
  // F13 becomes VK_F1 + 12.
  if (s >= SDL_SCANCODE_F13 && s <= SDL_SCANCODE_F24) return VK_F1 + 12 + (s - SDL_SCANCODE_F13);
  // SDL places keypad 0 after keypad 9, so 0 cannot join this range and has its own case below.
  // Num Lock is not consulted: the keypad digits give numpad codes in either state.
  if (s >= SDL_SCANCODE_KP_1 && s <= SDL_SCANCODE_KP_9) return VK_NUMPAD0 + 1 + (s - SDL_SCANCODE_KP_1);
  switch (s) {
    case SDL_SCANCODE_RETURN: case SDL_SCANCODE_KP_ENTER: return VK_RETURN;
    case SDL_SCANCODE_ESCAPE: return VK_ESCAPE;
    case SDL_SCANCODE_BACKSPACE: return VK_BACK;
    case SDL_SCANCODE_TAB: return VK_TAB;
    case SDL_SCANCODE_SPACE: return VK_SPACE;
    case SDL_SCANCODE_LEFT: return VK_LEFT;
    case SDL_SCANCODE_RIGHT: return VK_RIGHT;
    case SDL_SCANCODE_UP: return VK_UP;
    case SDL_SCANCODE_DOWN: return VK_DOWN;
    case SDL_SCANCODE_HOME: return VK_HOME;
    case SDL_SCANCODE_END: return VK_END;
    case SDL_SCANCODE_PAGEUP: return VK_PRIOR;
    case SDL_SCANCODE_PAGEDOWN: return VK_NEXT;
    case SDL_SCANCODE_INSERT: return VK_INSERT;
    case SDL_SCANCODE_DELETE: return VK_DELETE;
    // Left and right modifiers merge into the one generic code.
    case SDL_SCANCODE_LSHIFT: case SDL_SCANCODE_RSHIFT: return VK_SHIFT;
    case SDL_SCANCODE_LCTRL: case SDL_SCANCODE_RCTRL: return VK_CONTROL;
    case SDL_SCANCODE_LALT: case SDL_SCANCODE_RALT: return VK_MENU;
    case SDL_SCANCODE_LGUI: return VK_LWIN;
    case SDL_SCANCODE_RGUI: return VK_RWIN;
    case SDL_SCANCODE_APPLICATION: return VK_APPS;
    case SDL_SCANCODE_CAPSLOCK: return VK_CAPITAL;
    case SDL_SCANCODE_NUMLOCKCLEAR: return VK_NUMLOCK;
    case SDL_SCANCODE_SCROLLLOCK: return VK_SCROLL;
    case SDL_SCANCODE_PAUSE: return VK_PAUSE;
    case SDL_SCANCODE_PRINTSCREEN: return VK_SNAPSHOT;
    case SDL_SCANCODE_KP_0: return VK_NUMPAD0;
    case SDL_SCANCODE_KP_PERIOD: return VK_DECIMAL;
    case SDL_SCANCODE_KP_PLUS: return VK_ADD;
    case SDL_SCANCODE_KP_MINUS: return VK_SUBTRACT;
    case SDL_SCANCODE_KP_MULTIPLY: return VK_MULTIPLY;
    case SDL_SCANCODE_KP_DIVIDE: return VK_DIVIDE;
    case SDL_SCANCODE_SEMICOLON: return VK_OEM_1;
    case SDL_SCANCODE_EQUALS: return VK_OEM_PLUS;
    case SDL_SCANCODE_COMMA: return VK_OEM_COMMA;
    case SDL_SCANCODE_MINUS: return VK_OEM_MINUS;
    case SDL_SCANCODE_PERIOD: return VK_OEM_PERIOD;
    case SDL_SCANCODE_SLASH: return VK_OEM_2;
    case SDL_SCANCODE_GRAVE: return VK_OEM_3;
    case SDL_SCANCODE_LEFTBRACKET: return VK_OEM_4;
    case SDL_SCANCODE_BACKSLASH: return VK_OEM_5;
    case SDL_SCANCODE_RIGHTBRACKET: return VK_OEM_6;
    case SDL_SCANCODE_APOSTROPHE: return VK_OEM_7;
    default: return -1;
  }
}

SDL_SystemCursor SystemCursor(WORD id) {
  switch (id) {
    case IDC_IBEAM: return SDL_SYSTEM_CURSOR_IBEAM;
    case IDC_WAIT: return SDL_SYSTEM_CURSOR_WAIT;
    case IDC_CROSS: return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case IDC_SIZE: case IDC_SIZEALL: return SDL_SYSTEM_CURSOR_SIZEALL;
    case IDC_SIZENWSE: return SDL_SYSTEM_CURSOR_SIZENWSE;
    case IDC_SIZENESW: return SDL_SYSTEM_CURSOR_SIZENESW;
    case IDC_SIZEWE: return SDL_SYSTEM_CURSOR_SIZEWE;
    case IDC_SIZENS: return SDL_SYSTEM_CURSOR_SIZENS;
    case IDC_NO: return SDL_SYSTEM_CURSOR_NO;
    case IDC_HAND: return SDL_SYSTEM_CURSOR_HAND;
    case IDC_APPSTARTING: return SDL_SYSTEM_CURSOR_WAITARROW;
    default: return SDL_SYSTEM_CURSOR_ARROW;
  }
}

// Owns the SDL objects of the top-level windows; child windows have none and are shown as part of
// their top-level window's pixels.
class SdlBackend : public Backend {
 public:
  SdlBackend() = default;
  ~SdlBackend() override { Shutdown(); }

  // Null for an unknown handle, and also for an entry whose SDL window could not be created.
  SDL_Window* SdlWindowOf(HWND h) const {
    auto it = windows_.find(h.value);
    return it == windows_.end() ? nullptr : it->second.window;
  }
  bool Shown(HWND h) const {
    auto it = windows_.find(h.value);
    return it != windows_.end() && it->second.visible;
  }

  // On failure fills *error and leaves SDL shut down or never started, so the object can simply be
  // destroyed.
  bool Init(std::string* error) {
    // Hints are set before SDL_Init so they are in force from the start. Without this one SDL
    // would send SDL_QUIT when its last window closes, and Handle would turn that into a quit
    // message.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // The click that gives a window the focus is also delivered as a click, rather than being
    // swallowed.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
      *error = std::string("no display is available for the desktop back end (") + SDL_GetError() +
               "); set KST_PLATFORM=headless to run without one";
      return false;
    }
    // Set before the driver check, because Shutdown returns at once while this is false and SDL
    // would stay running on that failure path.
    initialised_ = true;
    // SDL falls back on drivers that show nothing; without a real display that
    // is a failure unless the user asked for such a driver.
    const char* driver = SDL_GetCurrentVideoDriver();
    bool invisible = driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
    if (invisible && !SDL_getenv("SDL_VIDEODRIVER")) {
      *error = "no display is available for the desktop back end (DISPLAY and WAYLAND_DISPLAY reach none); "
               "set KST_PLATFORM=headless to run without one";
      Shutdown();
      return false;
    }
    // The event type is allotted at run time, which is why Handle compares it with an if and not a
    // case label.
    wakeEvent_ = SDL_RegisterEvents(1);
    SDL_DisplayMode mode;
    // If the desktop size cannot be read, real_ keeps its default of 1024 x 768. The depth is 32
    // in both cases.
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) {
      real_ = ScreenMode{mode.w, mode.h, 32};
    }
    SDL_StopTextInput();  // characters come from the key messages
    // The audio thread only wakes the engine; buffers are marked done and
    // their notices posted on the engine thread.
    SetAudioOutput(MakeSdlAudioOutput([this] { Wake(); }));
    return true;
  }

  const char* Name() const override { return "desktop"; }
  ScreenMode StartScreen() const override { return real_; }

  void Stop(int) override { Shutdown(); }

  void Pump() override {
    if (!initialised_) return;
    // A loop that polls (a transition running) must still see its frames and
    // the reader's input, but asking the display server on every peek of a
    // busy queue would cost more than the messages: at most once a
    // millisecond, and frames at most every 10 ms.
    DWORD now = timeGetTime();
    // A pending wake overrides the once-a-millisecond limit, so work announced by another thread
    // is not put off to a later poll.
    if (now == lastPoll_ && !wakePending_) return;
    lastPoll_ = now;
    // Done before the events are read, so that SDL's capture matches the state the program left
    // since the last poll.
    SyncCapture();
    SDL_Event e;
    while (SDL_PollEvent(&e)) Handle(e);
    // The unsigned difference stays right when the millisecond counter wraps. Animate is not
    // called here: the caret and animated cursors advance in Wait.
    if (now - lastPresent_ >= 10) {
      lastPresent_ = now;
      PresentAll();
    }
  }

  // Sleeps once and handles at most one event; whatever else is queued is left for Pump. It may
  // return before timeoutMs has passed, so callers must look again at what they were waiting for.
  void Wait(DWORD timeoutMs) override {
    if (!initialised_) return;
    // Animate runs before PresentAll so that a caret it has just toggled is shown before the
    // sleep. With a timeout of 1000 and a blink due in 300 ms, the sleep is 300 ms.
    timeoutMs = std::min(timeoutMs, Animate());
    PresentAll();
    bool shown = std::any_of(windows_.begin(), windows_.end(), [](const auto& w) { return w.second.visible; });
    if (shown) {
      // SDL sleeps in the display connection until an event, a push from
      // Wake, or the timeout.
      waitingInSdl_ = true;
      SDL_Event e;
      // INFINITE needs the untimed call, since it does not fit the int that the timed one takes.
      int got = timeoutMs == INFINITE ? SDL_WaitEvent(&e) : SDL_WaitEventTimeout(&e, static_cast<int>(timeoutMs));
      waitingInSdl_ = false;
      // On a timeout e was never filled in, so it must not be handled.
      if (got) Handle(e);
      return;
    }
    // Without a window SDL would poll; sleep on our own condition instead and
    // look at SDL now and then (a termination request).
    DWORD slice = std::min<DWORD>(timeoutMs, 250);
    std::unique_lock lock(mutex_);
    // The predicate catches a Wake that came before the wait began; without it that notification
    // would be lost and the whole slice slept through.
    cv_.wait_for(lock, std::chrono::milliseconds(slice), [&] { return woken_; });
    woken_ = false;
  }

  // Signals both sleeps, as the engine thread may be in either: the condition variable for Wait
  // without a shown window, a pushed event for SDL's own wait.
  void Wake() override {
    {
      std::lock_guard lock(mutex_);
      woken_ = true;
    }
    cv_.notify_one();
    // The exchange lets only the first of several wakes push an event. Handle clears the flag when
    // it takes that event, so a burst of finished audio buffers cannot flood the queue.
    if (initialised_ && !wakePending_.exchange(true)) {
      SDL_Event e;
      std::memset(&e, 0, sizeof e);
      e.type = wakeEvent_;
      SDL_PushEvent(&e);
    }
  }

  void OnWindowShown(HWND hwnd, bool visible) override {
    detail::Window* w = detail::Find(hwnd);
    if (!w) return;
    // A child appearing or vanishing changes what its top-level window shows, so that whole window
    // is redrawn.
    if (!detail::IsTopLevel(*w)) {
      MarkDirtyAll(detail::TopLevelOf(hwnd));
      return;
    }
    if (visible) {
      // The SDL window is created on first showing. Hiding keeps it, so a later showing reuses the
      // window, renderer and texture.
      Win& sw = Ensure(hwnd);
      if (!sw.window) return;
      SDL_ShowWindow(sw.window);
      sw.visible = true;
      sw.dirty = RECT{0, 0, sw.width, sw.height};
      if (w->role != detail::Role::kNone) SDL_RaiseWindow(sw.window);
    } else {
      auto it = windows_.find(hwnd.value);
      if (it != windows_.end() && it->second.window) {
        SDL_HideWindow(it->second.window);
        it->second.visible = false;
      }
    }
  }

  void OnWindowMoved(HWND hwnd) override {
    detail::Window* w = detail::Find(hwnd);
    if (!w) return;
    if (!detail::IsTopLevel(*w)) {
      MarkDirtyAll(detail::TopLevelOf(hwnd));
      return;
    }
    auto it = windows_.find(hwnd.value);
    // While followingSdl_ is set, the move came from SDL itself; placing the window again would
    // echo the display server's own change back to it.
    if (it == windows_.end() || !it->second.window || followingSdl_) return;
    Place(hwnd, it->second);
  }

  void OnWindowDestroyed(HWND hwnd) override {
    auto it = windows_.find(hwnd.value);
    if (it == windows_.end()) {
      // Children have no entry, but the area they covered must be redrawn. A top-level window that
      // was never shown has no entry either and needs nothing.
      if (detail::Window* w = detail::Find(hwnd); w && !detail::IsTopLevel(*w)) MarkDirtyAll(detail::TopLevelOf(hwnd));
      return;
    }
    Destroy(it->second);
    windows_.erase(it);
  }

  void OnWindowTitle(HWND hwnd) override {
    auto it = windows_.find(hwnd.value);
    detail::Window* w = detail::Find(hwnd);
    if (it != windows_.end() && it->second.window && w) SDL_SetWindowTitle(it->second.window, ToUtf8(w->title).c_str());
  }

  // Takes rect in hwnd's client coordinates and only records it; drawing waits for PresentAll.
  void OnPixelsChanged(HWND hwnd, const RECT& rect) override {
    HWND top = detail::TopLevelOf(hwnd);
    auto it = windows_.find(top.value);
    if (it == windows_.end()) return;
    RECT r = rect;
    if (top != hwnd) {
      // Into the top-level window's client coordinates.
      POINT a{r.left, r.top};
      MapWindowPoints(hwnd, top, &a, 1);
      // Shifts the rectangle by the distance its corner moved. For a child at (10, 20), the corner
      // (5, 5) maps to (15, 25), so {5, 5, 15, 15} becomes {15, 25, 25, 35}.
      r = detail::RectOffset(r, a.x - r.left, a.y - r.top);
    }
    // Parts outside the inner area are cut off, so they cannot stretch the dirty rectangle beyond
    // what can be shown.
    r = detail::RectIntersect(r, RECT{0, 0, it->second.width, it->second.height});
    it->second.dirty = detail::RectUnion(it->second.dirty, r);
  }

  // Builds an SDL cursor on the first use of a handle and keeps it in cursors_ until Shutdown. A
  // null or hidden cursor switches the pointer off.
  void OnCursorChanged(HCURSOR cursor) override {
    if (!initialised_) return;
    if (!cursor || !detail::CursorShown()) {
      SDL_ShowCursor(SDL_DISABLE);
      return;
    }
    SDL_ShowCursor(SDL_ENABLE);
    auto it = cursors_.find(cursor.value);
    if (it == cursors_.end()) {
      SDL_Cursor* c = nullptr;
      const CursorData* d = GetCursorData(cursor);
      if (d && d->systemId) {
        c = SDL_CreateSystemCursor(SystemCursor(d->systemId));
      } else if (d && !d->frames.empty()) {
        const CursorImage& img = d->frames.front();
        // The surface borrows the image's pixels, so they must outlive it; it is freed as soon as
        // the cursor has been made from it. Rows are tightly packed at four bytes a pixel.
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(img.argb.data()), img.width,
                                                            img.height, 32, img.width * 4, SDL_PIXELFORMAT_ARGB8888);
        if (s) {
          c = SDL_CreateColorCursor(s, img.hotspot.x, img.hotspot.y);
          SDL_FreeSurface(s);
        }
      }
      if (!c) c = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
      // A null result is stored as well, so a cursor that cannot be created is not attempted again
      // on every change.
      it = cursors_.emplace(cursor.value, c).first;
    }
    if (it->second) SDL_SetCursor(it->second);
    // Restarts the animation at its first frame, due to change after that frame's own duration;
    // Animate takes over from here.
    frame_index_ = 0;
    nextFrame_ = timeGetTime();
    if (const CursorData* d = GetCursorData(cursor); d && !d->frameMs.empty()) nextFrame_ += d->frameMs[0];
  }

  void OnDisplayModeChanged(const ScreenMode&) override {
    // The emulated screen changed size: every window is scaled anew.
    for (auto& [h, sw] : windows_) Place(HWND(h), sw);
  }

  std::optional<std::string> GetClipboardText() override {
    if (!initialised_ || !SDL_HasClipboardText()) return std::nullopt;
    // SDL allocates this text and it has to be released with SDL_free once converted.
    char* t = SDL_GetClipboardText();
    if (!t) return std::nullopt;
    std::string s = FromUtf8(t);
    SDL_free(t);
    return s;
  }

  void SetClipboardText(std::optional<std::string> text) override {
    // No text clears the clipboard by storing an empty string. The temporary from ToUtf8 lives
    // until the call ends, so its pointer is good for the call.
    if (initialised_) SDL_SetClipboardText(text ? ToUtf8(*text).c_str() : "");
  }

 private:
  // What SDL holds for one top-level window. The sizes and the dirty rectangle are in layer
  // pixels, before scaling, and a null window means nothing has been created yet.
  struct Win {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int width = 0;  // the inner area (client and scroll bars), in layer pixels
    int height = 0;
    int texWidth = 0;
    int texHeight = 0;
    RECT dirty;
    bool visible = false;
    std::uint32_t paletteSerial = 0;
  };

  // Blinks the caret and steps an animated cursor; answers the ms until the
  // next such change (INFINITE when none).
  DWORD Animate() {
    DWORD now = timeGetTime();
    DWORD wait = INFINITE;
    HWND owner;
    RECT caret;
    if (detail::CaretShownAt(&owner, &caret)) {
      // The floor of 50 ms keeps a tiny blink time from turning Wait into a busy loop.
      DWORD blink = std::max<UINT>(GetCaretBlinkTime(), 50);
      // The signed difference survives the counter's wrap: with now = 5 and nextBlink_ =
      // 0xFFFFFFFB it is 10, so the blink counts as due.
      if (static_cast<std::int32_t>(now - nextBlink_) >= 0) {
        caretOn_ = !caretOn_;
        detail::SetCaretBlinkPhase(caretOn_);
        OnPixelsChanged(owner, caret);
        nextBlink_ = now + blink;
      }
      wait = std::min<DWORD>(wait, nextBlink_ - now);
    } else if (!caretOn_) {
      caretOn_ = true;
      detail::SetCaretBlinkPhase(true);
    }
    const CursorData* d = GetCursorData(GetCursor());
    // A cursor with a single frame needs no timer and must not shorten the sleep.
    if (d && d->frames.size() > 1 && detail::CursorShown()) {
      if (static_cast<std::int32_t>(now - nextFrame_) >= 0) {
        frame_index_ = (frame_index_ + 1) % d->frames.size();
        ShowCursorFrame(*d, frame_index_);
        // Reads a duration at each frame's index, so frameMs needs an entry for every frame.
        // Durations below 16 ms are raised to 16.
        nextFrame_ = now + std::max<DWORD>(d->frameMs[frame_index_], 16);
      }
      wait = std::min<DWORD>(wait, nextFrame_ - now);
    }
    return wait;
  }

  // Makes a fresh SDL cursor for each step and holds it in animated_, apart from the cached ones.
  // If it cannot be made, the previous frame stays up.
  void ShowCursorFrame(const CursorData& d, std::size_t index) {
    const CursorImage& img = d.frames[index];
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(img.argb.data()), img.width,
                                                        img.height, 32, img.width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return;
    SDL_Cursor* c = SDL_CreateColorCursor(s, img.hotspot.x, img.hotspot.y);
    SDL_FreeSurface(s);
    if (!c) return;
    // The new cursor is set before the old one is freed, so the cursor in use is never the one
    // being destroyed.
    SDL_SetCursor(c);
    if (animated_) SDL_FreeCursor(animated_);
    animated_ = c;
  }

  // Factor from layer pixels to real pixels, keeping the aspect ratio. The starting mode shows
  // unscaled; with a 1920 x 1080 display and a 640 x 480 mode the factors are 3.0 and 2.25, so
  // 2.25 is used and the picture fits both ways.
  double Scale() const {
    ScreenMode emu = GetScreenMode();
    ScreenMode start = GetStartScreenMode();
    if (emu.width == start.width && emu.height == start.height) return 1.0;
    return std::min(static_cast<double>(real_.width) / emu.width, static_cast<double>(real_.height) / emu.height);
  }

  // Gives the client area plus scroll bars, without the frame, which the display server draws.
  // With a client right edge of 300, a right inset of 20 and a frame inset of 4, the width is 316.
  // The result is at least 1 x 1.
  static void InnerSize(const detail::Window& w, int* width, int* height) {
    RECT c = detail::ClientRectOf(w);
    detail::Insets in = detail::NonClientInsets(w);
    detail::Insets f = detail::FrameInsets(w.style, w.exStyle);
    *width = std::max(1, static_cast<int>(c.right + in.right - f.right));
    *height = std::max(1, static_cast<int>(c.bottom + in.bottom - f.bottom));
  }

  // Returns the entry, creating the SDL window if it has none. The handle must name a live window,
  // as the lookup is not checked. If creation fails, the entry stays with a null window and the
  // next call tries again. The reference stays valid while other windows are added, since map
  // entries do not move.
  Win& Ensure(HWND hwnd) {
    Win& sw = windows_[hwnd.value];
    if (sw.window) return sw;
    detail::Window* w = detail::Find(hwnd);
    Uint32 flags = SDL_WINDOW_HIDDEN;
    // WS_CAPTION is made of two bits, so the test compares both; a window with only a border must
    // still count as having no caption.
    if ((w->style & WS_CAPTION) != WS_CAPTION) flags |= SDL_WINDOW_BORDERLESS;
    if (w->style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
    if (w->exStyle & WS_EX_TOPMOST) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    if (w->owner || (w->exStyle & WS_EX_TOOLWINDOW)) flags |= SDL_WINDOW_SKIP_TASKBAR;
    InnerSize(*w, &sw.width, &sw.height);
    double s = Scale();
    POINT o = detail::ClientOriginOnScreen(*w);
    sw.window = SDL_CreateWindow(ToUtf8(w->title).c_str(), static_cast<int>(o.x * s), static_cast<int>(o.y * s),
                                 static_cast<int>(sw.width * s), static_cast<int>(sw.height * s), flags);
    if (!sw.window) return sw;
    sw.renderer = SDL_CreateRenderer(sw.window, -1, 0);
    // If no default renderer can be made, the software one is tried. Should that fail too, the
    // window exists but Present skips it.
    if (!sw.renderer) sw.renderer = SDL_CreateRenderer(sw.window, -1, SDL_RENDERER_SOFTWARE);
    // SDL events name their window by this id, and WindowOf uses the map to find the handle again.
    ids_[SDL_GetWindowID(sw.window)] = hwnd.value;
    return sw;
  }

  // Applies the layer's position, size and topmost state to the SDL window, all scaled, and marks
  // everything for redrawing.
  void Place(HWND hwnd, Win& sw) {
    detail::Window* w = detail::Find(hwnd);
    if (!w || !sw.window) return;
    InnerSize(*w, &sw.width, &sw.height);
    double s = Scale();
    POINT o = detail::ClientOriginOnScreen(*w);
    SDL_SetWindowPosition(sw.window, static_cast<int>(o.x * s), static_cast<int>(o.y * s));
    SDL_SetWindowSize(sw.window, static_cast<int>(sw.width * s), static_cast<int>(sw.height * s));
    SDL_SetWindowAlwaysOnTop(sw.window, (w->exStyle & WS_EX_TOPMOST) ? SDL_TRUE : SDL_FALSE);
    sw.dirty = RECT{0, 0, sw.width, sw.height};
  }

  // Works from the inside out: a renderer takes its textures with it, and the window's id can only
  // be read while the window exists. The entry ends up empty, so it can be reused or erased.
  void Destroy(Win& sw) {
    if (sw.texture) SDL_DestroyTexture(sw.texture);
    if (sw.renderer) SDL_DestroyRenderer(sw.renderer);
    if (sw.window) {
      ids_.erase(SDL_GetWindowID(sw.window));
      SDL_DestroyWindow(sw.window);
    }
    sw = Win{};
  }

  void MarkDirtyAll(HWND top) {
    auto it = windows_.find(top.value);
    if (it != windows_.end()) it->second.dirty = RECT{0, 0, it->second.width, it->second.height};
  }

  void PresentAll() {
    // At 8 bits a palette change recolours pixels whose indices are unchanged, so no dirty
    // rectangle reports it. A serial that differs from the one last seen marks the whole window
    // instead.
    if (GetScreenMode().bitsPerPixel == 8) {
      std::uint32_t serial = GetSystemPaletteSerial();
      for (auto& [h, sw] : windows_) {
        if (sw.paletteSerial != serial) {
          sw.paletteSerial = serial;
          sw.dirty = RECT{0, 0, sw.width, sw.height};
        }
      }
    }
    for (auto& [h, sw] : windows_) {
      if (sw.visible && !detail::RectEmpty(sw.dirty)) Present(HWND(h), sw);
    }
  }

  // Composes the window into the shared frame_, uploads the dirty part and redraws the SDL window
  // from its texture.
  void Present(HWND hwnd, Win& sw) {
    if (!sw.renderer || !detail::Find(hwnd)) return;
    detail::ComposeInner(hwnd, &frame_);
    if (frame_.Width() <= 0 || frame_.Height() <= 0) return;
    // A texture has a fixed size, so a new frame size needs a new one. It starts without content,
    // which is why the whole frame then becomes dirty.
    if (!sw.texture || sw.texWidth != frame_.Width() || sw.texHeight != frame_.Height()) {
      if (sw.texture) SDL_DestroyTexture(sw.texture);
      sw.texture = SDL_CreateTexture(sw.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, frame_.Width(),
                                     frame_.Height());
      sw.texWidth = frame_.Width();
      sw.texHeight = frame_.Height();
      sw.dirty = RECT{0, 0, sw.texWidth, sw.texHeight};
    }
    if (!sw.texture) return;
    // The dirty rectangle may date from a larger size, so it is clipped before it serves as an
    // index into frame_ and the texture.
    RECT d = detail::RectIntersect(sw.dirty, RECT{0, 0, sw.texWidth, sw.texHeight});
    sw.dirty = RECT{};
    if (detail::RectEmpty(d)) return;
    SDL_Rect area{d.left, d.top, d.right - d.left, d.bottom - d.top};
    if (frame_.BitsPerPixel() == 32) {
      // The layer's 32-bit pixels (B, G, R, unused) are the texture's format.
      SDL_UpdateTexture(sw.texture, &area, frame_.Row(d.top).data() + static_cast<std::size_t>(d.left) * 4,
                        frame_.Stride());
    } else {
      // Leaves the pixels tightly packed in converted_, hence a pitch of the rectangle's width
      // times four.
      ConvertRect(d);
      SDL_UpdateTexture(sw.texture, &area, converted_.data(), area.w * 4);
    }
    // The texture still holds the areas outside the rectangle, so the full window can be redrawn
    // from it. Copying without rectangles stretches it over the window, and this is where the
    // scale takes effect.
    SDL_RenderClear(sw.renderer);
    SDL_RenderCopy(sw.renderer, sw.texture, nullptr, nullptr);
    SDL_RenderPresent(sw.renderer);
  }

  // Expands 8, 16 or 24-bit pixels to 0x00RRGGBB for the given rectangle of frame_, which must lie
  // inside it.
  void ConvertRect(const RECT& d) {
    int w = d.right - d.left;
    converted_.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(d.bottom - d.top));
    std::span<const std::uint32_t> palette = detail::ScreenPalette();
    std::size_t i = 0;
    for (int y = d.top; y < d.bottom; ++y) {
      auto row = frame_.Row(y);
      for (int x = d.left; x < d.right; ++x, ++i) {
        std::uint32_t c = 0;
        switch (frame_.BitsPerPixel()) {
          case 8: c = palette.empty() ? 0 : palette[row[static_cast<std::size_t>(x)]]; break;
          case 16: {
            unsigned v = row[static_cast<std::size_t>(x) * 2] | (row[static_cast<std::size_t>(x) * 2 + 1] << 8);
            // Repeats the top three bits at the bottom so the range fills 8 bits: 31 becomes 255
            // and 16 becomes 132. A shift alone would leave white at 248.
            auto five = [](unsigned f) { return (f << 3) | (f >> 2); };
            c = (five((v >> 10) & 31) << 16) | (five((v >> 5) & 31) << 8) | five(v & 31);
            break;
          }
          default: {
            // 24-bit pixels lie in memory as blue, green, red.
            const std::uint8_t* p = row.data() + static_cast<std::size_t>(x) * 3;
            c = (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) | p[0];
          }
        }
        converted_[i] = c;
      }
    }
  }

  // A null handle for an id not in the map, as with an event still queued for a window that has
  // since been destroyed.
  HWND WindowOf(Uint32 id) const {
    auto it = ids_.find(id);
    return it == ids_.end() ? HWND() : HWND(it->second);
  }

  // A point of an SDL window (its pixels) on the layer's screen.
  POINT ToScreen(HWND hwnd, int x, int y) const {
    // Undoes the scaling of Place: at a scale of 2.25, x = 225 is layer pixel 100, to which the
    // client area's origin is added.
    double s = Scale();
    POINT p{static_cast<LONG>(x / s), static_cast<LONG>(y / s)};
    if (detail::Window* w = detail::Find(hwnd)) {
      POINT o = detail::ClientOriginOnScreen(*w);
      p.x += o.x;
      p.y += o.y;
    }
    return p;
  }

  // Calls SDL only when the state changes. While captured, mouse events keep coming when the
  // pointer leaves the window, as a drag needs.
  void SyncCapture() {
    bool want = static_cast<bool>(GetCapture());
    if (want != captured_) {
      captured_ = want;
      SDL_CaptureMouse(want ? SDL_TRUE : SDL_FALSE);
    }
  }

  void Handle(const SDL_Event& e) {
    if (e.type == wakeEvent_) {
      // Cleared on taking the event, so the next Wake pushes a new one.
      wakePending_ = false;
      return;
    }
    switch (e.type) {
      case SDL_QUIT: PostQuitMessage(0); return;  // the session is ending (a signal)
      case SDL_MOUSEMOTION: {
        HWND h = WindowOf(e.motion.windowID);
        if (h) InjectMouseMove(ToScreen(h, e.motion.x, e.motion.y));
        return;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        HWND h = WindowOf(e.button.windowID);
        if (!h) return;
        MouseButton b = e.button.button == SDL_BUTTON_RIGHT ? MouseButton::kRight
                        : e.button.button == SDL_BUTTON_MIDDLE ? MouseButton::kMiddle
                                                               : MouseButton::kLeft;
        // Buttons numbered above the right one are dropped; the choice above would otherwise
        // report them as the left button.
        if (e.button.button > SDL_BUTTON_RIGHT) return;
        InjectMouseButton(ToScreen(h, e.button.x, e.button.y), b, e.type == SDL_MOUSEBUTTONDOWN);
        return;
      }
      case SDL_MOUSEWHEEL: {
        POINT p;
        // The wheel turns at the layer's current cursor position, so no SDL window is looked up.
        GetCursorPos(&p);
        int delta = e.wheel.y * WHEEL_DELTA;
        // SDL marks reversed scrolling with this flag; the sign is turned back to the usual
        // direction. Two notches down give -240, or 240 when flipped, and a purely horizontal turn
        // gives 0 and is not sent.
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) delta = -delta;
        if (delta) InjectMouseWheel(p, delta);
        return;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        int vk = VirtualKey(e.key.keysym);
        if (vk > 0) InjectKey(vk, e.type == SDL_KEYDOWN);
        return;
      }
      case SDL_WINDOWEVENT: HandleWindowEvent(e.window); return;
      default: return;
    }
  }

  void HandleWindowEvent(const SDL_WindowEvent& e) {
    HWND h = WindowOf(e.windowID);
    detail::Window* w = detail::Find(h);
    if (!w) return;
    auto it = windows_.find(h.value);
    switch (e.event) {
      case SDL_WINDOWEVENT_CLOSE:
        // The close box: the system close command, as the original sends it.
        // It travels with the input, so it keeps its place after earlier clicks.
        if (!(w->style & WS_DISABLED)) {
          MSG m;
          m.hwnd = h;
          m.message = WM_SYSCOMMAND;
          m.wParam = SC_CLOSE;
          m.time = timeGetTime();
          GetCursorPos(&m.pt);
          detail::PostInput(m);
        }
        return;
      case SDL_WINDOWEVENT_EXPOSED:
        if (it != windows_.end()) it->second.dirty = RECT{0, 0, it->second.width, it->second.height};
        return;
      case SDL_WINDOWEVENT_FOCUS_GAINED:
        // A disabled window, such as one behind a modal dialog, is not activated. The comparison
        // avoids activating a window that is active already.
        if (!(w->style & WS_DISABLED) && GetActiveWindow() != h) SetActiveWindow(h);
        return;
      case SDL_WINDOWEVENT_MOVED: {
        double s = Scale();
        detail::Insets f = detail::FrameInsets(w->style, w->exStyle);
        // SDL reports the position of the inner area, while the layer's rectangle includes the
        // frame: at scale 1, a reported x of 104 with a left inset of 4 gives 100.
        int x = static_cast<int>(e.data1 / s) - f.left;
        int y = static_cast<int>(e.data2 / s) - f.top;
        // Equal values mean this is the answer to a move the layer made itself, so there is
        // nothing to pass on.
        if (x != w->rect.left || y != w->rect.top) {
          // Keeps OnWindowMoved from placing the SDL window again during the call.
          followingSdl_ = true;
          SetWindowPos(h, HWND(), x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
          followingSdl_ = false;
        }
        return;
      }
      case SDL_WINDOWEVENT_SIZE_CHANGED: {
        double s = Scale();
        detail::Insets in = detail::NonClientInsets(*w);
        detail::Insets f = detail::FrameInsets(w->style, w->exStyle);
        int innerW = static_cast<int>(e.data1 / s);
        int innerH = static_cast<int>(e.data2 / s);
        // Adds the frame back to the inner size to get the outer size that SetWindowPos expects.
        int cx = innerW + f.left + f.right;
        int cy = innerH + f.top + f.bottom;
        (void)in;
        if (cx != w->rect.right - w->rect.left || cy != w->rect.bottom - w->rect.top) {
          followingSdl_ = true;
          SetWindowPos(h, HWND(), 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
          followingSdl_ = false;
        }
        if (it != windows_.end()) it->second.dirty = RECT{0, 0, it->second.width, it->second.height};
        return;
      }
      default: return;
    }
  }

  // Can run more than once, as through Stop and then the destructor; later calls return at the
  // flag.
  void Shutdown() {
    if (!initialised_) return;
    ResetWaveOut();
    // The audio output's callback holds a pointer to this object, so it is dropped while the
    // object is still whole.
    SetAudioOutput(nullptr);
    // SDL objects are released before SDL_Quit, which ends the library they belong to. Destroy
    // changes ids_ but not windows_, so the loop stays valid.
    for (auto& [h, sw] : windows_) Destroy(sw);
    windows_.clear();
    for (auto& [h, c] : cursors_) {
      if (c) SDL_FreeCursor(c);
    }
    cursors_.clear();
    if (animated_) SDL_FreeCursor(animated_);
    animated_ = nullptr;
    // The caret phase lives outside this object, so it is left at visible rather than wherever the
    // blink had stopped.
    detail::SetCaretBlinkPhase(true);
    SDL_Quit();
    initialised_ = false;
  }

  bool initialised_ = false;
  Uint32 wakeEvent_ = 0;
  // Size of the real display, reported as the starting screen and used by Scale as the space to
  // fill.
  ScreenMode real_{1024, 768, 32};
  std::map<std::uint32_t, Win> windows_;      // by HWND value
  std::map<Uint32, std::uint32_t> ids_;       // SDL window id to HWND value
  // Owned here, by HCURSOR value; an entry may be null.
  std::map<std::uint32_t, SDL_Cursor*> cursors_;
  // Scratch space shared by all windows: each Present overwrites it, and converted_ likewise when
  // the depth is not 32.
  PixelSurface frame_;
  std::vector<std::uint32_t> converted_;
  bool captured_ = false;
  DWORD lastPoll_ = 0;
  DWORD lastPresent_ = 0;
  bool caretOn_ = true;
  DWORD nextBlink_ = 0;
  DWORD nextFrame_ = 0;
  std::size_t frame_index_ = 0;
  SDL_Cursor* animated_ = nullptr;
  bool followingSdl_ = false;
  std::atomic<bool> waitingInSdl_{false};
  std::atomic<bool> wakePending_{false};
  // Guards woken_ and nothing else.
  std::mutex mutex_;
  std::condition_variable cv_;
  bool woken_ = false;
};

}  // namespace

// The event only joins SDL's queue here; it takes effect when Pump or Wait handles it, along the
// same path as real input. It also answers false when another back end is in use.
bool PushDesktopTestEvent(HWND window, DesktopTestEvent event, int x, int y) {
  auto* b = dynamic_cast<SdlBackend*>(&GetBackend());
  SDL_Window* w = b ? b->SdlWindowOf(window) : nullptr;
  if (!w) return false;
  SDL_Event e;
  // Fields not set below stay zero, so no stray values reach Handle.
  std::memset(&e, 0, sizeof e);
  Uint32 id = SDL_GetWindowID(w);
  switch (event) {
    case DesktopTestEvent::kMove:
      e.type = SDL_MOUSEMOTION;
      e.motion.windowID = id;
      e.motion.x = x;
      e.motion.y = y;
      break;
    case DesktopTestEvent::kLeftDown:
    case DesktopTestEvent::kLeftUp:
      e.type = event == DesktopTestEvent::kLeftDown ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
      e.button.windowID = id;
      e.button.button = SDL_BUTTON_LEFT;
      e.button.x = x;
      e.button.y = y;
      break;
    case DesktopTestEvent::kEscapeDown:
    case DesktopTestEvent::kEscapeUp:
      e.type = event == DesktopTestEvent::kEscapeDown ? SDL_KEYDOWN : SDL_KEYUP;
      e.key.windowID = id;
      e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
      e.key.keysym.sym = SDLK_ESCAPE;
      break;
    case DesktopTestEvent::kClose:
      e.type = SDL_WINDOWEVENT;
      e.window.windowID = id;
      e.window.event = SDL_WINDOWEVENT_CLOSE;
      break;
  }
  // SDL answers 1 when the event was queued, 0 when a filter dropped it and a negative number on
  // error.
  return SDL_PushEvent(&e) == 1;
}

bool DesktopWindowShown(HWND window) {
  auto* b = dynamic_cast<SdlBackend*>(&GetBackend());
  return b && b->Shown(window);
}

std::unique_ptr<Backend> CreateDesktopBackend(std::string* error) {
  std::string dummy;
  // Lets Init write its message without checking for null when the caller does not want it.
  if (!error) error = &dummy;
  auto b = std::make_unique<SdlBackend>();
  if (!b->Init(error)) return nullptr;
  return b;
}

}  // namespace plat
