#pragma once
// The millisecond clock and local time. The engine measures every delay with
// a 32-bit millisecond count that wraps after about 49.7 days, so all
// arithmetic on it must be modular; the headless back end swaps in a
// VirtualClock so tests control time exactly.

#include <optional>

#include "platform/types.h"

namespace plat {

// Milliseconds from an arbitrary start, wrapping at 2^32.
DWORD timeGetTime();
// The same clock (the engine uses both names).
DWORD GetTickCount();
// Waits for the given milliseconds; on a virtual clock this advances it.
void Sleep(DWORD ms);

// Where timeGetTime() and Sleep() get their time. Not owned by the layer.
class ClockSource {
 public:
  virtual ~ClockSource() = default;
  virtual DWORD Now() = 0;
  virtual void Sleep(DWORD ms) = 0;
};

// nullptr restores the real monotonic clock. The source must outlive its use.
void SetClockSource(ClockSource* source);
ClockSource* GetClockSource();  // nullptr while the real clock is in use

// A clock that moves only when told to. Start near 2^32 to test wrap-around.
class VirtualClock : public ClockSource {
 public:
  explicit VirtualClock(DWORD start = 10000) : now_(start) {}
  DWORD Now() override { return now_; }
  void Sleep(DWORD ms) override { now_ += ms; }  // unsigned: wraps
  void Advance(DWORD ms) { now_ += ms; }
  void Set(DWORD value) { now_ = value; }

 private:
  DWORD now_;
};

struct SYSTEMTIME {
  WORD wYear = 0;
  WORD wMonth = 0;      // 1..12
  WORD wDayOfWeek = 0;  // 0 Sunday
  WORD wDay = 0;
  WORD wHour = 0;
  WORD wMinute = 0;
  WORD wSecond = 0;
  WORD wMilliseconds = 0;
};

void GetLocalTime(SYSTEMTIME* out);
// A fixed answer for GetLocalTime (tests, headless runs); nullopt for the host's.
void SetLocalTimeOverride(std::optional<SYSTEMTIME> fixed);

}  // namespace plat
