/*
 * Implements the wave-output calls on top of the installed AudioOutput. waveOutOpen gives a device
 * slot its stream and returns a handle; waveOutWrite passes the bytes on and queues the caller's
 * header with the stream offset at which it ends. PumpAudio compares those offsets with what the
 * stream has consumed, then marks and announces finished headers, so it has to be called
 * repeatedly for buffers to come back; AudioDueIn tells how long that can wait. The shared State
 * has no lock.
 */
#include "platform/media/wave_out.h"

#include <cstring>
#include <deque>
#include <vector>

#include "platform/media/audio_output.h"

namespace plat {
namespace {

// The header stays the caller's and is written to when the buffer is done, so it must live until
// then. Buffers of 1000 and 500 bytes on a new stream get ends 1000 and 1500.
struct Queued {
  WAVEHDR* header;
  std::uint64_t end;  // stream offset just past its bytes
};

// Slots are reused but not removed, and generation outlives a close, so an old handle does not
// match the slot's next open. Ends in queue never decrease from front to back. written counts over
// the stream's whole life, resets included.
struct WaveDevice {
  std::uint16_t generation = 0;
  bool open = false;
  std::unique_ptr<AudioStream> stream;
  WAVEFORMATEX format{};
  HWND window{};  // null: no notices
  std::deque<Queued> queue;
  std::uint64_t written = 0;
  std::uint64_t positionBase = 0;
};

struct State {
  std::unique_ptr<AudioOutput> output;
  std::vector<WaveDevice> devices;
  NoticePoster poster = nullptr;
};

State& S() {
  static State state;
  return state;
}

// Handles are slot + 1 in the low 16 bits and the slot's generation (never 0)
// in the high 16, so a closed device's handle is refused.
WaveDevice* Find(HWAVEOUT h) {
  std::uint32_t slot = (h.value & 0xFFFFu);
  std::uint16_t generation = static_cast<std::uint16_t>(h.value >> 16);
  auto& devices = S().devices;
  if (slot == 0 || slot > devices.size()) return nullptr;
  WaveDevice& d = devices[slot - 1];
  if (!d.open || d.generation != generation) return nullptr;
  // The pointer holds only until a slot is added, which can move the vector; a handle survives
  // that.
  return &d;
}

HWAVEOUT HandleOf(const WaveDevice& d) {
  auto slot = static_cast<std::uint32_t>(&d - S().devices.data()) + 1;
  return HWAVEOUT((static_cast<std::uint32_t>(d.generation) << 16) | slot);
}

MMRESULT Fault(WaveCall call) {
  AudioOutput* out = S().output.get();
  return out ? out->Fault(call) : MMSYSERR_NOERROR;
}

void Post(const WaveDevice& d, WAVEHDR* header) {
  if (!d.window || !S().poster) return;
  S().poster(d.window, MM_WOM_DONE, static_cast<WPARAM>(HandleOf(d).value), reinterpret_cast<LPARAM>(header));
}

// WHDR_PREPARED stays set, so the buffer can be written again without another prepare.
void MarkDone(WAVEHDR* h) { h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE; }

// Looks at our own queue, because the flags lie in the caller's memory and may have been changed
// there.
bool IsQueued(const WaveDevice& d, const WAVEHDR* h) {
  for (const Queued& q : d.queue)
    if (q.header == h) return true;
  return false;
}

void CopyName(CHAR (&to)[MAXPNAMELEN], const char* name) {
  std::memset(to, 0, sizeof to);
  std::strncpy(to, name, sizeof to - 1);
}

void CloseDevice(WaveDevice& d) {
  d.stream.reset();
  d.queue.clear();
  d.open = false;
  d.window = HWND{};
}

}  // namespace

MMRESULT CheckPlayableFormat(const WAVEFORMATEX& f) {
  bool pcm = f.wFormatTag == WAVE_FORMAT_PCM &&
             (f.wBitsPerSample == 8 || f.wBitsPerSample == 16 || f.wBitsPerSample == 24 || f.wBitsPerSample == 32);
  bool flt = f.wFormatTag == WAVE_FORMAT_IEEE_FLOAT && f.wBitsPerSample == 32;
  if (!pcm && !flt) return WAVERR_BADFORMAT;
  if (f.nChannels < 1 || f.nChannels > 2) return WAVERR_BADFORMAT;
  if (f.nSamplesPerSec < 1 || f.nSamplesPerSec > 384000) return WAVERR_BADFORMAT;
  // 16-bit stereo must have 2 × 2 = 4. With the rate check this keeps both divisors in
  // waveOutGetPosition nonzero.
  if (f.nBlockAlign != f.nChannels * (f.wBitsPerSample / 8)) return WAVERR_BADFORMAT;
  if (f.nAvgBytesPerSec == 0) return WAVERR_BADFORMAT;
  return MMSYSERR_NOERROR;
}

void SetAudioOutput(std::unique_ptr<AudioOutput> output) {
  // The streams came from the old output, so they are destroyed before it.
  ResetWaveOut();
  S().output = std::move(output);
}

AudioOutput* GetAudioOutput() { return S().output.get(); }

void SetNoticePoster(NoticePoster poster) { S().poster = poster; }

void ResetWaveOut() {
  for (WaveDevice& d : S().devices)
    if (d.open) CloseDevice(d);
}

UINT waveOutGetNumDevs() {
  AudioOutput* out = S().output.get();
  return out ? out->DeviceCount() : 0;
}

MMRESULT waveOutGetDevCapsA(UINT_PTR uDeviceID, WAVEOUTCAPSA* pwoc, UINT cbwoc) {
  if (!pwoc || cbwoc < sizeof(WAVEOUTCAPSA)) return MMSYSERR_INVALPARAM;
  UINT count = waveOutGetNumDevs();
  bool mapper = uDeviceID == WAVE_MAPPER || uDeviceID == static_cast<UINT_PTR>(-1);
  if (mapper && count == 0) return MMSYSERR_NODRIVER;
  if (!mapper && uDeviceID >= count) return MMSYSERR_BADDEVICEID;
  *pwoc = WAVEOUTCAPSA{};
  pwoc->vDriverVersion = 0x0100;
  CopyName(pwoc->szPname, mapper ? "Wave Mapper" : "Audio Output");
  pwoc->dwFormats = 0x00000FFF;  // every rate, channel and width of the table
  pwoc->wChannels = 2;
  return MMSYSERR_NOERROR;
}

// A query makes the argument, device and format checks and stops before the back end is asked to
// open anything. Otherwise the stream is opened before a slot is taken, so a refused open changes
// no slot.
MMRESULT waveOutOpen(HWAVEOUT* phwo, UINT uDeviceID, const WAVEFORMATEX* pwfx, DWORD_PTR dwCallback,
                     DWORD_PTR dwInstance, DWORD fdwOpen) {
  (void)dwInstance;
  bool query = (fdwOpen & WAVE_FORMAT_QUERY) != 0;
  if (phwo && !query) *phwo = HWAVEOUT{};
  if (!pwfx || (!phwo && !query)) return MMSYSERR_INVALPARAM;
  DWORD callback = fdwOpen & CALLBACK_TYPEMASK;
  if (callback != CALLBACK_NULL && callback != CALLBACK_WINDOW) return MMSYSERR_NOTSUPPORTED;
  UINT count = waveOutGetNumDevs();
  if (uDeviceID == WAVE_MAPPER) {
    if (count == 0) return MMSYSERR_NODRIVER;
  } else if (uDeviceID >= count) {
    return MMSYSERR_BADDEVICEID;
  }
  if (MMRESULT r = CheckPlayableFormat(*pwfx)) return r;
  if (query) return MMSYSERR_NOERROR;
  if (MMRESULT r = Fault(WaveCall::Open)) return r;

  MMRESULT error = MMSYSERR_ERROR;
  std::unique_ptr<AudioStream> stream = S().output->Open(*pwfx, MixerLine::WaveOut, &error);
  // A null stream counts as a failure even if error was set to 0, so success is not reported
  // without a handle.
  if (!stream) return error ? error : MMSYSERR_ERROR;

  auto& devices = S().devices;
  WaveDevice* d = nullptr;
  for (WaveDevice& slot : devices)
    if (!slot.open) {
      d = &slot;
      break;
    }
  if (!d) {
    if (devices.size() >= 0xFFFF) return MMSYSERR_NOMEM;
    devices.emplace_back();
    d = &devices.back();
  }
  // Moves on at each open and skips 0 on wrapping: the first slot gives 0x00010001, then
  // 0x00020001, and 0xFFFF is followed by 1.
  d->generation = static_cast<std::uint16_t>(d->generation + 1);
  if (d->generation == 0) d->generation = 1;
  d->open = true;
  d->stream = std::move(stream);
  d->format = *pwfx;
  d->window = callback == CALLBACK_WINDOW ? HWND(static_cast<std::uint32_t>(dwCallback)) : HWND{};
  d->queue.clear();
  d->written = 0;
  d->positionBase = 0;
  *phwo = HandleOf(*d);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT hwo) {
  WaveDevice* d = Find(hwo);
  if (!d) return MMSYSERR_INVALHANDLE;
  if (MMRESULT r = Fault(WaveCall::Close)) return r;
  // Buffers the device finished but whose notices have not been pumped yet
  // do not hold the close up.
  PumpAudio();
  if (!d->queue.empty()) return WAVERR_STILLPLAYING;
  CloseDevice(*d);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh) {
  WaveDevice* d = Find(hwo);
  if (!d) return MMSYSERR_INVALHANDLE;
  if (!pwh || cbwh < sizeof(WAVEHDR) || (!pwh->lpData && pwh->dwBufferLength != 0)) return MMSYSERR_INVALPARAM;
  if (pwh->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  if (MMRESULT r = Fault(WaveCall::Prepare)) return r;
  pwh->dwFlags |= WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh) {
  WaveDevice* d = Find(hwo);
  if (!d) return MMSYSERR_INVALHANDLE;
  if (!pwh || cbwh < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  // A header that is not prepared is a success and does not reach Fault.
  if (!(pwh->dwFlags & WHDR_PREPARED)) return MMSYSERR_NOERROR;
  if ((pwh->dwFlags & WHDR_INQUEUE) || IsQueued(*d, pwh)) return WAVERR_STILLPLAYING;
  if (MMRESULT r = Fault(WaveCall::Unprepare)) return r;
  pwh->dwFlags &= ~WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutWrite(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh) {
  WaveDevice* d = Find(hwo);
  if (!d) return MMSYSERR_INVALHANDLE;
  if (!pwh || cbwh < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  if (!(pwh->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
  if ((pwh->dwFlags & WHDR_INQUEUE) || IsQueued(*d, pwh)) return WAVERR_STILLPLAYING;
  if (!pwh->lpData && pwh->dwBufferLength != 0) return MMSYSERR_INVALPARAM;
  if (MMRESULT r = Fault(WaveCall::Write)) return r;
  // An empty buffer is allowed: its end equals that of the bytes before it, so it comes back when
  // they do.
  std::span<const BYTE> bytes;
  if (pwh->dwBufferLength != 0) bytes = {reinterpret_cast<const BYTE*>(pwh->lpData), pwh->dwBufferLength};
  // Flags, count and queue change only after the stream took the bytes, so a failed write leaves
  // the header as it was.
  if (MMRESULT r = d->stream->Write(bytes)) return r;
  d->written += bytes.size();
  pwh->dwFlags = (pwh->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
  d->queue.push_back({pwh, d->written});
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutReset(HWAVEOUT hwo) {
  WaveDevice* d = Find(hwo);
  if (!d) return MMSYSERR_INVALHANDLE;
  if (MMRESULT r = Fault(WaveCall::Reset)) return r;
  if (MMRESULT r = d->stream->Reset()) return r;
  // Take the queue first: a notice handler could write again.
  std::deque<Queued> returned;
  returned.swap(d->queue);
  // Consumed() now equals all bytes written, so the position restarts at 0. After 10000 bytes and
  // a reset, 12000 consumed reads as 2000.
  d->positionBase = d->stream->Consumed();
  HWAVEOUT handle = hwo;
  for (const Queued& q : returned) {
    MarkDone(q.header);
    // Looked up for each header, since the poster could have closed the device; the remaining
    // headers are still marked done.
    if (WaveDevice* still = Find(handle)) Post(*still, q.header);
  }
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetPosition(HWAVEOUT hwo, MMTIME* pmmt, UINT cbmmt) {
  WaveDevice* d = Find(hwo);
  if (!d) return MMSYSERR_INVALHANDLE;
  if (!pmmt || cbmmt < sizeof(MMTIME)) return MMSYSERR_INVALPARAM;
  if (MMRESULT r = Fault(WaveCall::GetPosition)) return r;
  std::uint64_t bytes = d->stream->Consumed() - d->positionBase;
  switch (pmmt->wType) {
    // At 176400 bytes a second, 176399 bytes give (176399000 + 88200) / 176400 = 1000 ms, where
    // plain division would give 999.
    case TIME_MS:
      // Rounded: whole bytes played lag the clock by under one byte's time.
      pmmt->u.ms = static_cast<DWORD>((bytes * 1000 + BytesPerSecond(d->format) / 2) / BytesPerSecond(d->format));
      break;
    case TIME_SAMPLES:
      pmmt->u.sample = static_cast<DWORD>(bytes / d->format.nBlockAlign);
      break;
    // Other types are answered in bytes with wType changed, so the caller must look at wType
    // before reading the union.
    default:
      pmmt->wType = TIME_BYTES;
      pmmt->u.cb = static_cast<DWORD>(bytes);
      break;
  }
  return MMSYSERR_NOERROR;
}

// Returns buffers in the order written, several per device if due: with ends 1000 and 1500 and
// 1200 consumed, the first comes back and the second waits. The loop goes by index because the
// vector may grow while a poster runs.
void PumpAudio() {
  auto& devices = S().devices;
  for (std::size_t i = 0; i < devices.size(); ++i) {
    if (!devices[i].open) continue;
    HWAVEOUT handle = HandleOf(devices[i]);
    // A notice is posted, not sent, so the device stays valid; still look it
    // up by handle each time in case the poster runs engine code.
    while (WaveDevice* d = Find(handle)) {
      if (d->queue.empty() || d->queue.front().end > d->stream->Consumed()) break;
      WAVEHDR* h = d->queue.front().header;
      // Off the queue before the notice, so a handler that writes the same header again is not
      // refused.
      d->queue.pop_front();
      MarkDone(h);
      Post(*d, h);
    }
  }
}

// Gives the shortest wait among the devices. The front of each queue is enough, because later ends
// are not smaller. Empty when nothing is queued or no stream with queued buffers can tell its
// time.
std::optional<DWORD> AudioDueIn() {
  std::optional<DWORD> best;
  for (WaveDevice& d : S().devices) {
    if (!d.open || d.queue.empty()) continue;
    std::optional<DWORD> due = d.stream->DueIn(d.queue.front().end);
    if (due && (!best || *due < *best)) best = due;
  }
  return best;
}

}  // namespace plat
