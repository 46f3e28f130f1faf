#pragma once
// Wave output: devices opened on the wave mapper, buffers described by
// WAVEHDR records, a play position, and buffer-done notices posted to a
// window as MM_WOM_DONE. The calls, structures and numbers keep the shape
// the engine was written against; the sound itself goes to the installed
// AudioOutput (platform/media/audio_output.h): the headless device on the
// virtual clock, or SDL audio on the desktop.
//
// Every call is made on the engine thread. A device marks its buffers done
// only in PumpAudio, which the window layer runs before each look at the
// message queue, so WAVEHDR flags are never written behind the engine's back;
// the desktop audio thread only counts bytes and wakes the engine.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/types.h"

namespace plat {

using DWORD_PTR = std::uintptr_t;
using UINT_PTR = std::uintptr_t;
using MMRESULT = UINT;
using MMVERSION = UINT;
using CHAR = char;
using LPSTR = char*;

struct WaveOutTag;
using HWAVEOUT = Handle<WaveOutTag>;

// Error codes shared by the multimedia calls.
inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_ERROR = 1;
inline constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
inline constexpr MMRESULT MMSYSERR_NOTENABLED = 3;
inline constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
inline constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
inline constexpr MMRESULT MMSYSERR_NODRIVER = 6;
inline constexpr MMRESULT MMSYSERR_NOMEM = 7;
inline constexpr MMRESULT MMSYSERR_NOTSUPPORTED = 8;
inline constexpr MMRESULT MMSYSERR_BADERRNUM = 9;
inline constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
inline constexpr MMRESULT MMSYSERR_HANDLEBUSY = 12;
inline constexpr MMRESULT WAVERR_BADFORMAT = 32;
inline constexpr MMRESULT WAVERR_STILLPLAYING = 33;
inline constexpr MMRESULT WAVERR_UNPREPARED = 34;
inline constexpr MMRESULT WAVERR_SYNC = 35;

// The device id that picks a device able to play the format.
inline constexpr UINT WAVE_MAPPER = 0xFFFFFFFFu;

// waveOutOpen flags.
inline constexpr DWORD WAVE_FORMAT_QUERY = 0x0001;
inline constexpr DWORD WAVE_ALLOWSYNC = 0x0002;
inline constexpr DWORD WAVE_MAPPED = 0x0004;
inline constexpr DWORD CALLBACK_TYPEMASK = 0x00070000;
inline constexpr DWORD CALLBACK_NULL = 0x00000000;
inline constexpr DWORD CALLBACK_WINDOW = 0x00010000;
inline constexpr DWORD CALLBACK_THREAD = 0x00020000;
inline constexpr DWORD CALLBACK_FUNCTION = 0x00030000;
inline constexpr DWORD CALLBACK_EVENT = 0x00050000;

// Notices to the callback window: wParam the device handle's value, lParam
// the WAVEHDR's address (MM_WOM_DONE only).
inline constexpr UINT MM_WOM_OPEN = 0x3BB;
inline constexpr UINT MM_WOM_CLOSE = 0x3BC;
inline constexpr UINT MM_WOM_DONE = 0x3BD;

// Format tags.
inline constexpr WORD WAVE_FORMAT_PCM = 1;
inline constexpr WORD WAVE_FORMAT_IEEE_FLOAT = 3;

// WAVEHDR flags.
inline constexpr DWORD WHDR_DONE = 0x00000001;
inline constexpr DWORD WHDR_PREPARED = 0x00000002;
inline constexpr DWORD WHDR_BEGINLOOP = 0x00000004;
inline constexpr DWORD WHDR_ENDLOOP = 0x00000008;
inline constexpr DWORD WHDR_INQUEUE = 0x00000010;

// MMTIME kinds.
inline constexpr UINT TIME_MS = 0x0001;
inline constexpr UINT TIME_SAMPLES = 0x0002;
inline constexpr UINT TIME_BYTES = 0x0004;
inline constexpr UINT TIME_SMPTE = 0x0008;
inline constexpr UINT TIME_MIDI = 0x0010;
inline constexpr UINT TIME_TICKS = 0x0020;

inline constexpr int MAXPNAMELEN = 32;

// The stored "fmt " chunk is read straight into this record, so it keeps its
// packed 18-byte layout.
#pragma pack(push, 1)
struct WAVEFORMATEX {
  WORD wFormatTag = 0;
  WORD nChannels = 0;
  DWORD nSamplesPerSec = 0;
  DWORD nAvgBytesPerSec = 0;
  WORD nBlockAlign = 0;
  WORD wBitsPerSample = 0;
  WORD cbSize = 0;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);

struct WAVEHDR {
  LPSTR lpData = nullptr;
  DWORD dwBufferLength = 0;
  DWORD dwBytesRecorded = 0;
  DWORD_PTR dwUser = 0;
  DWORD dwFlags = 0;
  DWORD dwLoops = 0;
  WAVEHDR* lpNext = nullptr;
  DWORD_PTR reserved = 0;
};

struct MMTIME {
  UINT wType = 0;
  union {
    DWORD ms;
    DWORD sample;
    DWORD cb;
    DWORD ticks;
    struct {
      BYTE hour, min, sec, frame, fps, dummy;
      BYTE pad[2];
    } smpte;
    struct {
      DWORD songptrpos;
    } midi;
  } u{};
};

// WAVEOUTCAPS dwFormats bits: rate (1 11.025 kHz, 2 22.05, 4 44.1), mono or
// stereo, 8 or 16 bits.
inline constexpr DWORD WAVE_FORMAT_1M08 = 0x00000001;
inline constexpr DWORD WAVE_FORMAT_1S08 = 0x00000002;
inline constexpr DWORD WAVE_FORMAT_1M16 = 0x00000004;
inline constexpr DWORD WAVE_FORMAT_1S16 = 0x00000008;
inline constexpr DWORD WAVE_FORMAT_2M08 = 0x00000010;
inline constexpr DWORD WAVE_FORMAT_2S08 = 0x00000020;
inline constexpr DWORD WAVE_FORMAT_2M16 = 0x00000040;
inline constexpr DWORD WAVE_FORMAT_2S16 = 0x00000080;
inline constexpr DWORD WAVE_FORMAT_4M08 = 0x00000100;
inline constexpr DWORD WAVE_FORMAT_4S08 = 0x00000200;
inline constexpr DWORD WAVE_FORMAT_4M16 = 0x00000400;
inline constexpr DWORD WAVE_FORMAT_4S16 = 0x00000800;

struct WAVEOUTCAPSA {
  WORD wMid = 0;
  WORD wPid = 0;
  MMVERSION vDriverVersion = 0;
  CHAR szPname[MAXPNAMELEN] = {};
  DWORD dwFormats = 0;
  WORD wChannels = 0;
  WORD wReserved1 = 0;
  DWORD dwSupport = 0;
};
using WAVEOUTCAPS = WAVEOUTCAPSA;

// Output devices (0 or 1 here; the mapper is not counted).
UINT waveOutGetNumDevs();
// uDeviceID: a device index or WAVE_MAPPER. MMSYSERR_BADDEVICEID out of
// range, MMSYSERR_NODRIVER for the mapper without devices.
MMRESULT waveOutGetDevCapsA(UINT_PTR uDeviceID, WAVEOUTCAPSA* pwoc, UINT cbwoc);
inline MMRESULT waveOutGetDevCaps(UINT_PTR uDeviceID, WAVEOUTCAPSA* pwoc, UINT cbwoc) {
  return waveOutGetDevCapsA(uDeviceID, pwoc, cbwoc);
}

// Opens a device for the format. With CALLBACK_WINDOW, dwCallback is the
// window handle's value and MM_WOM_DONE is posted to it for every buffer
// played or returned by a reset. With WAVE_FORMAT_QUERY only the format is
// checked (phwo may be null). PCM of 8, 16, 24 or 32 bits and 32-bit float,
// one or two channels, are playable; anything else is WAVERR_BADFORMAT.
// Only CALLBACK_NULL and CALLBACK_WINDOW are supported.
MMRESULT waveOutOpen(HWAVEOUT* phwo, UINT uDeviceID, const WAVEFORMATEX* pwfx, DWORD_PTR dwCallback,
                     DWORD_PTR dwInstance, DWORD fdwOpen);
// WAVERR_STILLPLAYING while buffers are queued (reset first).
MMRESULT waveOutClose(HWAVEOUT hwo);
// Marks the header prepared; it must stay at its address until unprepared.
MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh);
// WAVERR_STILLPLAYING while queued; an unprepared header is left as it is.
MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh);
// Queues a prepared header (its bytes are taken at once); it is played after
// the ones already queued, then marked WHDR_DONE and its notice posted.
// Loop flags are not supported: each header plays once.
MMRESULT waveOutWrite(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh);
// Stops: every queued header is marked done (its notice posted) at once and
// the position goes back to 0.
MMRESULT waveOutReset(HWAVEOUT hwo);
// The bytes, samples or milliseconds played since the open or the last
// reset, in the kind asked for (TIME_MS, TIME_SAMPLES, TIME_BYTES); any other
// kind is answered in bytes, with wType saying so.
MMRESULT waveOutGetPosition(HWAVEOUT hwo, MMTIME* pmmt, UINT cbmmt);

// Engine thread, before each look at the queue: marks the buffers each
// device has finished done, in order, and posts their MM_WOM_DONE notices.
void PumpAudio();
// Milliseconds until the next queued buffer finishes on a device that plays
// on the layer's clock (the headless one), 0 when one is due now; nullopt
// when none is pending or the device keeps its own time. The headless back
// end lets its virtual clock jump no further than this.
std::optional<DWORD> AudioDueIn();

// Where buffer notices go. Until the window layer is linked in, notices are
// handed to this function (null drops them); it will be plat::PostMessageA.
using NoticePoster = BOOL (*)(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void SetNoticePoster(NoticePoster poster);

// Closes every device and forgets every handle (tests start from nothing).
void ResetWaveOut();

}  // namespace plat
