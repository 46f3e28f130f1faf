/*
 * Serves a wrapping millisecond count, the waits measured on it, and the local calendar time. An
 * installed ClockSource answers both the reads and the waits, so a virtual clock moves just as far
 * as a Sleep asks; without one, the steady clock and a real thread sleep take over. Calendar time
 * takes a separate path, from the override or the host's realtime clock, and does not follow the
 * ClockSource.
 */
#include "platform/system/clock.h"

#include <time.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace plat {
namespace {

// Audio threads of a back end may read the clock too.
std::atomic<ClockSource*> g_source{nullptr};
std::optional<SYSTEMTIME> g_localOverride;

DWORD RealNow() {
  auto since = std::chrono::steady_clock::now().time_since_epoch();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  // The cut to 32 bits keeps the count modulo 2^32: 4294967301 ms comes back as 5.
  return static_cast<DWORD>(static_cast<std::uint64_t>(ms));
}

}  // namespace

DWORD timeGetTime() {
  // One load serves both the test and the call, so a swap in between cannot turn the pointer null.
  ClockSource* source = g_source.load(std::memory_order_acquire);
  return source ? source->Now() : RealNow();
}

DWORD GetTickCount() { return timeGetTime(); }

void Sleep(DWORD ms) {
  if (ClockSource* source = g_source.load(std::memory_order_acquire)) {
    source->Sleep(ms);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SetClockSource(ClockSource* source) { g_source.store(source, std::memory_order_release); }

ClockSource* GetClockSource() { return g_source.load(std::memory_order_acquire); }

void GetLocalTime(SYSTEMTIME* out) {
  if (!out) return;
  if (g_localOverride) {
    *out = *g_localOverride;
    return;
  }
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm parts{};
  localtime_r(&ts.tv_sec, &parts);
  out->wYear = static_cast<WORD>(parts.tm_year + 1900);
  out->wMonth = static_cast<WORD>(parts.tm_mon + 1);
  out->wDayOfWeek = static_cast<WORD>(parts.tm_wday);
  out->wDay = static_cast<WORD>(parts.tm_mday);
  out->wHour = static_cast<WORD>(parts.tm_hour);
  out->wMinute = static_cast<WORD>(parts.tm_min);
  // A leap second shows as 59, as the desktop system never reports 60.
  out->wSecond = static_cast<WORD>(parts.tm_sec > 59 ? 59 : parts.tm_sec);
  out->wMilliseconds = static_cast<WORD>(ts.tv_nsec / 1000000);
}

void SetLocalTimeOverride(std::optional<SYSTEMTIME> fixed) { g_localOverride = fixed; }

}  // namespace plat
