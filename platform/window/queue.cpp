// The message queue and timers.

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/backend.h"
#include "platform/gdi/gdi.h"
#include "platform/system/clock.h"
#include "platform/window/input.h"
#include "platform/window/window.h"
#include "platform/window/window_internal.h"

namespace plat {
namespace detail {
namespace {

// A timer is known by its hwnd and id together; a null hwnd marks a thread timer. due is a
// timeGetTime value that wraps, so compare it through signed differences, not with a plain
// less-than.
struct Timer {
  HWND hwnd;
  UINT_PTR id = 0;
  UINT elapse = 0;
  DWORD due = 0;
  TIMERPROC proc = nullptr;
  std::uint64_t order = 0;
};

// The mutex guards posted, input, quit and quitCode, which another thread may reach by posting.
// The timer functions take no lock, so they rely on being called on the engine thread.
struct Queue {
  std::mutex mutex;
  std::deque<MSG> posted;
  std::deque<MSG> input;
  bool quit = false;
  int quitCode = 0;
  std::vector<Timer> timers;
  std::uint64_t timerOrder = 0;
  UINT_PTR nextThreadTimerId = 1;
  DWORD lastTime = 0;
  POINT lastPos;
  // A hint that saves walking the window tree: while it is false Look skips the paint search, so
  // code that makes a window need painting has to call NotePaintPending.
  bool paintMaybe = false;
  std::atomic<std::thread::id> engineThread{};
};

Queue& Q() {
  static Queue q;
  return q;
}

// The signed difference survives the wrap of the clock: due 0x10 with now 0xFFFFFFF0 gives 32, so
// the timer is still ahead. This holds only while the two lie less than 2^31 ms apart.
bool Due(DWORD due, DWORD now) { return static_cast<std::int32_t>(due - now) <= 0; }

// The first thread to ask while no engine thread is set becomes it. Some callers ignore the result
// and call this just for that claim.
bool OnEngineThread() {
  Queue& q = Q();
  std::thread::id none{};
  std::thread::id self = std::this_thread::get_id();
  std::thread::id engine = q.engineThread.load();
  if (engine == none) {
    q.engineThread.compare_exchange_strong(none, self);
    // Two threads can both see no owner, and only one exchange succeeds. Loading again tells the
    // loser that the other thread won.
    return q.engineThread.load() == self;
  }
  return engine == self;
}

// A null filter takes everything, HWND_THREAD_ONLY takes just messages without a window, and a
// window filter also takes its child windows.
bool WindowMatches(HWND msgHwnd, HWND filter) {
  if (!filter) return true;
  if (filter == HWND_THREAD_ONLY) return !msgHwnd;
  return msgHwnd == filter || IsChild(filter, msgHwnd);
}

// Zero for both ends means no range at all, while 0 to 5 is a real range.
bool RangeMatches(UINT m, UINT lo, UINT hi) { return (lo == 0 && hi == 0) || (m >= lo && m <= hi); }

// On an 8-bit screen a change of the system palette is announced to every
// top-level window, as the original does when a window realises its palette;
// here it is noticed at the next look at the queue.
void AnnouncePaletteChange() {
  static std::uint32_t seen = 0;
  if (GetScreenMode().bitsPerPixel != 8) return;
  std::uint32_t now = GetSystemPaletteSerial();
  if (now == seen) return;
  // Stored before the sends, so a window procedure that pumps again while handling the message
  // does not announce the same change twice.
  seen = now;
  HWND by = GetActiveWindow();
  // The loop runs over a local list because the handlers may create or destroy windows;
  // SendMessageA returns 0 for a handle that has gone.
  std::vector<HWND> tops = TopLevelWindows();
  for (HWND t : tops) SendMessageA(t, WM_PALETTECHANGED, static_cast<WPARAM>(by.value), 0);
}

// May run again inside itself: a script line can open a modal loop.
void PumpBackend() {
  GetBackend().Pump();
  AnnouncePaletteChange();
}

// Scans one deque under the lock; drops messages of destroyed windows.
bool TakeFrom(std::deque<MSG>& d, MSG* out, HWND filter, UINT lo, UINT hi, bool remove) {
  for (auto it = d.begin(); it != d.end();) {
    // This happens on a plain peek too, so looking can shorten the deque even with remove false.
    // Messages with a null hwnd belong to the thread and stay.
    if (it->hwnd && !Find(it->hwnd)) {
      it = d.erase(it);
      continue;
    }
    if (WindowMatches(it->hwnd, filter) && RangeMatches(it->message, lo, hi)) {
      *out = *it;
      if (remove) d.erase(it);
      return true;
    }
    ++it;
  }
  return false;
}

// Searches depth first, a parent before its children. A hidden window ends the search of its whole
// subtree, but a visible one that fails the filter is still descended into, as a child may match.
HWND FindPaintWindow(const std::vector<HWND>& list, HWND filter) {
  for (HWND h : list) {
    Window* w = Find(h);
    if (!w || !(w->style & WS_VISIBLE)) continue;
    if ((!w->update.Empty() || w->internalPaint) && WindowMatches(h, filter)) return h;
    if (HWND c = FindPaintWindow(w->children, filter)) return c;
  }
  return HWND();
}

enum class Found { kNone, kPosted, kInput, kQuit, kPaint, kTimer };

// The order of the checks is the priority: posted messages, input, quit, paint, then timers. The
// last three are not stored as messages but built here from state, so each shows up only when
// nothing that passes the filter stands before it.
Found Look(MSG* out, HWND filter, UINT lo, UINT hi, bool remove) {
  Queue& q = Q();
  {
    std::lock_guard lock(q.mutex);
    if (TakeFrom(q.posted, out, filter, lo, hi, remove)) return Found::kPosted;
    if (TakeFrom(q.input, out, filter, lo, hi, remove)) return Found::kInput;
    // The message range is not applied to quit, but a filter for one window holds it back. The
    // flag is cleared on removal, so one PostQuitMessage yields one WM_QUIT.
    if (q.quit && (!filter || filter == HWND_THREAD_ONLY)) {
      *out = MSG{};
      out->message = WM_QUIT;
      out->wParam = static_cast<WPARAM>(q.quitCode);
      out->time = timeGetTime();
      out->pt = q.lastPos;
      if (remove) q.quit = false;
      return Found::kQuit;
    }
  }
  // Taking WM_PAINT consumes nothing, even with remove set: the same window is found again until
  // its update region is empty and internalPaint is off.
  if (q.paintMaybe && RangeMatches(WM_PAINT, lo, hi) && filter != HWND_THREAD_ONLY) {
    HWND h = FindPaintWindow(TopLevelWindows(), filter);
    if (h) {
      *out = MSG{};
      out->hwnd = h;
      out->message = WM_PAINT;
      out->time = timeGetTime();
      out->pt = q.lastPos;
      return Found::kPaint;
    }
    q.paintMaybe = false;
  }
  if (!q.timers.empty() && RangeMatches(WM_TIMER, lo, hi)) {
    DWORD now = timeGetTime();
    Timer* best = nullptr;
    for (Timer& t : q.timers) {
      if (!Due(t.due, now)) continue;
      // A thread timer has no window to match, so it passes only with no filter or with
      // HWND_THREAD_ONLY.
      if (t.hwnd ? !WindowMatches(t.hwnd, filter) : (filter && filter != HWND_THREAD_ONLY)) continue;
      // The timer that fell due first wins, and equal times go to the one created first, so a
      // short timer cannot starve the others.
      if (!best || static_cast<std::int32_t>(t.due - best->due) < 0 ||
          (t.due == best->due && t.order < best->order))
        best = &t;
    }
    // The next period counts from now and not from the old due time: a 100 ms timer due at 1000
    // but taken at 1350 is next due at 1450. A peek leaves due alone, so the timer is found again.
    if (best) {
      *out = MSG{};
      out->hwnd = best->hwnd;
      out->message = WM_TIMER;
      out->wParam = best->id;
      out->lParam = reinterpret_cast<LPARAM>(best->proc);
      out->time = now;
      out->pt = q.lastPos;
      // Periods missed while the queue was busy merge into this one message.
      if (remove) best->due = now + best->elapse;
      return Found::kTimer;
    }
  }
  return Found::kNone;
}

bool TakeMessage(MSG* msg, HWND filter, UINT lo, UINT hi, bool remove) {
  Found f = Look(msg, filter, lo, hi, remove);
  if (f == Found::kNone) return false;
  if (remove) {
    Queue& q = Q();
    // Only a removed message updates these, so GetMessageTime and GetMessagePos describe the last
    // message taken, not one merely peeked at.
    q.lastTime = msg->time;
    q.lastPos = msg->pt;
    // The input hooks run after Look has released the mutex, so they may post messages themselves.
    // A mouse or key message that came through PostMessageA does not reach them.
    if (f == Found::kInput) {
      if (msg->message >= WM_MOUSEFIRST && msg->message <= WM_MOUSELAST) OnMouseMessageRetrieved(*msg);
      if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST) OnKeyMessageRetrieved(*msg);
    }
  }
  return true;
}

// Milliseconds until the next timer that the filter takes; INFINITE when none.
DWORD TimeToNextTimer(HWND filter, UINT lo = 0, UINT hi = 0) {
  Queue& q = Q();
  if (q.timers.empty() || !RangeMatches(WM_TIMER, lo, hi)) return INFINITE;
  DWORD now = timeGetTime();
  DWORD best = INFINITE;
  for (const Timer& t : q.timers) {
    if (t.hwnd ? !WindowMatches(t.hwnd, filter) : (filter && filter != HWND_THREAD_ONLY)) continue;
    // An overdue timer gives 0 so that the caller does not sleep. For the others the unsigned
    // subtraction stays right across a clock wrap.
    DWORD d = Due(t.due, now) ? 0 : t.due - now;
    best = std::min(best, d);
  }
  return best;
}

// The deque must be one of the queue's own, since the queue's mutex is what protects it. A post
// from another thread wakes the back end, where the engine thread may be waiting; the engine
// thread itself is plainly awake.
bool PostTo(std::deque<MSG>& d, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Queue& q = Q();
  MSG m;
  m.hwnd = hwnd;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = timeGetTime();
  bool engine = OnEngineThread();
  {
    std::lock_guard lock(q.mutex);
    m.pt = q.lastPos;
    d.push_back(m);
  }
  if (!engine) GetBackend().Wake();
  return true;
}

}  // namespace

// Unlike PostTo, this keeps the time and position the caller filled in and does not wake the back
// end.
void PostInput(const MSG& msg) {
  Queue& q = Q();
  std::lock_guard lock(q.mutex);
  q.input.push_back(msg);
}

// Matches the exact handle: messages for child windows stay, and a null handle would drop the
// thread messages.
void DropMessagesFor(HWND hwnd) {
  Queue& q = Q();
  std::lock_guard lock(q.mutex);
  auto drop = [&](std::deque<MSG>& d) {
    d.erase(std::remove_if(d.begin(), d.end(), [&](const MSG& m) { return m.hwnd == hwnd; }), d.end());
  };
  drop(q.posted);
  drop(q.input);
}

// A null handle would remove every thread timer.
void KillTimersOf(HWND hwnd) {
  auto& t = Q().timers;
  t.erase(std::remove_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == hwnd; }), t.end());
}

void NotePaintPending() { Q().paintMaybe = true; }

// Also makes the calling thread the engine thread. timerOrder runs on, which does no harm because
// only the relative order of live timers counts.
void ResetQueue() {
  Queue& q = Q();
  std::lock_guard lock(q.mutex);
  q.posted.clear();
  q.input.clear();
  q.quit = false;
  q.quitCode = 0;
  q.timers.clear();
  q.nextThreadTimerId = 1;
  q.lastTime = 0;
  q.lastPos = POINT{};
  q.paintMaybe = false;
  q.engineThread = std::this_thread::get_id();
}

void WakeQueue() { GetBackend().Wake(); }

void SetEngineThread() { Q().engineThread = std::this_thread::get_id(); }

bool MessageWaiting(HWND filter) {
  MSG m;
  return Look(&m, filter, 0, 0, false) != Found::kNone;
}

}  // namespace detail

using namespace detail;

// Calls the window procedure directly on the calling thread, past the queue. The procedure may
// destroy the window, so w must not be used after the call.
LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(hwnd);
  if (!w || !w->proc) return 0;
  return w->proc(hwnd, message, wParam, lParam);
}

BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Only the engine thread looks the window up. A post from elsewhere is accepted unchecked, and
  // TakeFrom discards it later if the window does not exist.
  if (hwnd && OnEngineThread() && !Find(hwnd)) return FALSE;
  return PostTo(Q().posted, hwnd, message, wParam, lParam) ? TRUE : FALSE;
}

// The thread id is ignored, as there is a single queue.
BOOL PostThreadMessageA(DWORD, UINT message, WPARAM wParam, LPARAM lParam) {
  return PostTo(Q().posted, HWND(), message, wParam, lParam) ? TRUE : FALSE;
}

// Sets a flag and queues nothing, so messages posted before or even after it are still delivered
// first. A second call before the quit is taken replaces the exit code.
void PostQuitMessage(int exitCode) {
  Queue& q = Q();
  bool engine = OnEngineThread();
  {
    std::lock_guard lock(q.mutex);
    q.quit = true;
    q.quitCode = exitCode;
  }
  if (!engine) GetBackend().Wake();
}

BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
  if (!msg) return FALSE;
  OnEngineThread();
  PumpBackend();
  if (TakeMessage(msg, hwnd, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0)) return TRUE;
  GetBackend().OnEmptyPeek();
  return FALSE;
}

// Returns 0 for WM_QUIT, 1 for other messages and -1 for a null msg or a dead window. A loop that
// tests only for nonzero goes on after -1.
BOOL GetMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  if (!msg) return -1;
  if (hwnd && hwnd != HWND_THREAD_ONLY && !Find(hwnd)) return -1;
  OnEngineThread();
  for (;;) {
    PumpBackend();
    if (TakeMessage(msg, hwnd, filterMin, filterMax, true)) return msg->message == WM_QUIT ? 0 : 1;
    // Pumping can run code that destroys the window; without this second check the loop would wait
    // for messages that can no longer come.
    if (hwnd && hwnd != HWND_THREAD_ONLY && !Find(hwnd)) return -1;
    // The wait uses the same filter and range as the search. Otherwise a due timer that the filter
    // rejects would give a wait of 0 each time and the loop would spin.
    GetBackend().Wait(TimeToNextTimer(hwnd, filterMin, filterMax));
  }
}

BOOL WaitMessage() {
  OnEngineThread();
  for (;;) {
    PumpBackend();
    if (MessageWaiting(HWND())) return TRUE;
    GetBackend().Wait(TimeToNextTimer(HWND()));
  }
}

// Handles are not supported, so any count but zero fails. The wake mask is ignored and every kind
// of message ends the wait.
DWORD MsgWaitForMultipleObjects(DWORD count, const void*, BOOL, DWORD milliseconds, DWORD) {
  if (count != 0) return WAIT_FAILED;
  OnEngineThread();
  DWORD start = timeGetTime();
  for (;;) {
    PumpBackend();
    // Checked before the timeout, so a call with 0 milliseconds still polls once.
    if (MessageWaiting(HWND())) return WAIT_OBJECT_0;
    DWORD wait = TimeToNextTimer(HWND());
    if (milliseconds != INFINITE) {
      DWORD elapsed = timeGetTime() - start;
      if (elapsed >= milliseconds) return WAIT_TIMEOUT;
      // Sleeps until the nearer of timer and deadline: a timer 500 ms off, with 50 of 200 ms used
      // up, gives 150.
      wait = std::min(wait, milliseconds - elapsed);
    }
    GetBackend().Wait(wait);
  }
}

// Turns a key press into its character by a fixed US layout, using the key states at the time of
// the call. It returns FALSE when the key gives no character.
BOOL TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  int vk = static_cast<int>(msg->wParam & 0xFF);
  bool shift = GetKeyState(VK_SHIFT) < 0;
  bool ctrl = GetKeyState(VK_CONTROL) < 0;
  bool alt = GetKeyState(VK_MENU) < 0;
  bool caps = (GetKeyState(VK_CAPITAL) & 1) != 0;
  int ch = -1;
  // Ctrl alone gives the control codes 1 to 26, so Ctrl+C is 67 - 65 + 1 = 3. Otherwise Shift and
  // Caps Lock cancel out: both together give a lower-case letter.
  if (vk >= 'A' && vk <= 'Z') {
    if (ctrl && !alt) ch = vk - 'A' + 1;
    else ch = (shift != caps) ? vk : vk - 'A' + 'a';
  } else if (vk >= '0' && vk <= '9') {
    // The digit indexes the shifted row, so Shift+2 picks '@'.
    if (!ctrl) ch = shift ? ")!@#$%^&*("[vk - '0'] : vk;
  } else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) {
    ch = '0' + (vk - VK_NUMPAD0);
  } else {
    switch (vk) {
      case VK_SPACE: ch = ' '; break;
      case VK_RETURN: ch = ctrl ? 10 : 13; break;
      case VK_TAB: if (!ctrl) ch = 9; break;
      case VK_BACK: ch = ctrl ? 127 : 8; break;
      case VK_ESCAPE: ch = 27; break;
      case VK_MULTIPLY: ch = '*'; break;
      case VK_ADD: ch = '+'; break;
      case VK_SUBTRACT: ch = '-'; break;
      case VK_DECIMAL: ch = '.'; break;
      case VK_DIVIDE: ch = '/'; break;
      case VK_OEM_1: if (!ctrl) ch = shift ? ':' : ';'; break;
      case VK_OEM_PLUS: if (!ctrl) ch = shift ? '+' : '='; break;
      case VK_OEM_COMMA: if (!ctrl) ch = shift ? '<' : ','; break;
      case VK_OEM_MINUS: if (!ctrl) ch = shift ? '_' : '-'; break;
      case VK_OEM_PERIOD: if (!ctrl) ch = shift ? '>' : '.'; break;
      case VK_OEM_2: if (!ctrl) ch = shift ? '?' : '/'; break;
      case VK_OEM_3: if (!ctrl) ch = shift ? '~' : '`'; break;
      case VK_OEM_4: ch = ctrl ? 27 : (shift ? '{' : '['); break;
      case VK_OEM_5: ch = ctrl ? 28 : (shift ? '|' : '\\'); break;
      case VK_OEM_6: ch = ctrl ? 29 : (shift ? '}' : ']'); break;
      case VK_OEM_7: if (!ctrl) ch = shift ? '"' : '\''; break;
      default: break;
    }
  }
  if (ch < 0) return FALSE;
  UINT out = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  // The character comes next, before anything posted later.
  Queue& q = Q();
  // The copy keeps the key's window, time, position and lParam; just the message and wParam
  // change.
  MSG m = *msg;
  m.message = out;
  m.wParam = static_cast<WPARAM>(ch);
  {
    std::lock_guard lock(q.mutex);
    q.posted.push_front(m);
  }
  return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    // Only a procedure that a live timer names is called: lParam is not trusted.
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    for (const Timer& t : Q().timers) {
      // All three must match, so a message kept by the caller after KillTimer runs nothing.
      if (t.hwnd == msg->hwnd && t.id == msg->wParam && t.proc == proc) {
        // Returns straight after the call: the procedure may set or kill timers, which would leave
        // this loop's iterator invalid.
        proc(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
        return 0;
      }
    }
    return 0;
  }
  if (!msg->hwnd) return 0;
  Window* w = Find(msg->hwnd);
  if (!w || !w->proc) return 0;
  return w->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

DWORD GetMessageTime() { return Q().lastTime; }

// Packs x into the low 16 bits and y into the high ones: (100, 50) becomes 0x00320064.
DWORD GetMessagePos() {
  POINT p = Q().lastPos;
  return static_cast<DWORD>(MAKELPARAM(p.x, p.y));
}

DWORD GetQueueStatus(UINT flags) {
  Queue& q = Q();
  DWORD bits = 0;
  {
    std::lock_guard lock(q.mutex);
    if (!q.posted.empty() || q.quit) bits |= QS_POSTMESSAGE;
    for (const MSG& m : q.input) {
      if (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST) bits |= QS_KEY;
      else if (m.message == WM_MOUSEMOVE) bits |= QS_MOUSEMOVE;
      else bits |= QS_MOUSEBUTTON;
    }
  }
  if (q.paintMaybe && FindPaintWindow(TopLevelWindows(), HWND())) bits |= QS_PAINT;
  DWORD now = timeGetTime();
  for (const Timer& t : q.timers) {
    if (Due(t.due, now)) bits |= QS_TIMER;
  }
  bits &= flags;
  // Both halves hold the same bits, so new messages are not told apart from ones already seen.
  return (bits << 16) | bits;
}

DWORD GetCurrentThreadId() { return static_cast<DWORD>(::syscall(SYS_gettid)); }

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  if (hwnd && !Find(hwnd)) return 0;
  Queue& q = Q();
  if (elapse < USER_TIMER_MINIMUM) elapse = USER_TIMER_MINIMUM;
  // Keeps a fresh due time within the half range that Due can compare.
  if (elapse > 0x7FFFFFFFu) elapse = 0x7FFFFFFFu;
  if (!hwnd) {
    // A thread timer keeps the caller's id only if such a timer is live, and is then restarted.
    // Any other id is replaced by a fresh one, which is never 0 and not in use.
    bool exists = id && std::any_of(q.timers.begin(), q.timers.end(), [&](const Timer& t) { return !t.hwnd && t.id == id; });
    if (!exists) {
      do {
        id = q.nextThreadTimerId++;
        if (q.nextThreadTimerId == 0) q.nextThreadTimerId = 1;
      } while (std::any_of(q.timers.begin(), q.timers.end(), [&](const Timer& t) { return !t.hwnd && t.id == id; }));
    }
  }
  DWORD due = timeGetTime() + elapse;
  for (Timer& t : q.timers) {
    if (t.hwnd == hwnd && t.id == id) {
      t.elapse = elapse;
      t.due = due;
      t.proc = proc;
      // Returning 0 would mean failure, so a window timer with id 0 reports 1. It is still stored
      // under 0, and KillTimer needs that id.
      return hwnd ? (id ? id : 1) : id;
    }
  }
  Timer t;
  t.hwnd = hwnd;
  t.id = id;
  t.elapse = elapse;
  t.due = due;
  t.proc = proc;
  t.order = q.timerOrder++;
  q.timers.push_back(t);
  return hwnd ? (id ? id : 1) : id;
}

// Look builds timer messages on demand, so once the entry is gone there is no queued message of
// its own to clean up.
BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  auto& t = Q().timers;
  auto it = std::find_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == hwnd && x.id == id; });
  if (it == t.end()) return FALSE;
  t.erase(it);
  return TRUE;
}

}  // namespace plat
