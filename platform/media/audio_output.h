#pragma once
// The audio device behind the wave-output calls. A back end installs one:
// the headless device (platform/headless/headless_audio.h), which plays on
// the layer's clock and keeps what it played, or the desktop one
// (platform/desktop/sdl_audio.h), which mixes every stream into one SDL
// device with the gains of our own mixer (platform/media/mixer.h). With none
// installed there is no device.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "platform/media/wave_out.h"

namespace plat {

// The lines of our mixer a stream can play through.
enum class MixerLine { WaveOut = 0, Synthesizer = 1, CompactDisc = 2 };

// The wave-output calls a device may be told to fail (headless tests).
enum class WaveCall { Open, Close, Prepare, Unprepare, Write, Reset, GetPosition };

// One open device: an ordered stream of bytes in the format it was opened
// with. Used on the engine thread only.
class AudioStream {
 public:
  virtual ~AudioStream() = default;
  // Appends the bytes (copied) to what is to be played.
  virtual MMRESULT Write(std::span<const BYTE> bytes) = 0;
  // Bytes of the written data played or dropped so far; only grows.
  virtual std::uint64_t Consumed() = 0;
  // Drops what has not been played; Consumed() then equals all bytes written.
  virtual MMRESULT Reset() = 0;
  // Milliseconds until Consumed() reaches `offset` (a count of bytes written)
  // when the stream plays on the layer's clock; nullopt otherwise.
  virtual std::optional<DWORD> DueIn(std::uint64_t offset) {
    (void)offset;
    return std::nullopt;
  }
};

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  virtual UINT DeviceCount() = 0;
  // The format has been checked with CheckPlayableFormat. Null with *error
  // set when the device cannot be opened.
  virtual std::unique_ptr<AudioStream> Open(const WAVEFORMATEX& format, MixerLine line, MMRESULT* error) = 0;
  // A failure to answer from the call instead of doing it (MMSYSERR_NOERROR:
  // go on). Asked once per call, after its arguments have been checked.
  virtual MMRESULT Fault(WaveCall call) {
    (void)call;
    return MMSYSERR_NOERROR;
  }
};

// Installs the device (null: none). Closes every open wave device first.
void SetAudioOutput(std::unique_ptr<AudioOutput> output);
AudioOutput* GetAudioOutput();

// MMSYSERR_NOERROR when the layer can play the format: PCM of 8, 16, 24 or
// 32 bits or 32-bit float, 1 or 2 channels, 1 Hz to 384 kHz, a block
// alignment of channels × bytes per sample and a nonzero average byte rate;
// else WAVERR_BADFORMAT.
MMRESULT CheckPlayableFormat(const WAVEFORMATEX& format);
// The true byte rate of a playable format (rate × block alignment); the
// stored average may be rounded.
inline std::uint64_t BytesPerSecond(const WAVEFORMATEX& format) {
  return static_cast<std::uint64_t>(format.nSamplesPerSec) * format.nBlockAlign;
}

}  // namespace plat
