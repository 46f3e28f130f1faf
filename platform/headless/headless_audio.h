#pragma once
// The headless audio device: plays on the layer's clock (timeGetTime, the
// virtual clock in tests and headless runs) and keeps every byte it played
// for inspection. A stream plays its bytes at the format's true rate from
// the moment the first of them is written into an idle stream; a buffer is
// finished when the clock reaches its end. Single-threaded.

#include <array>
#include <memory>
#include <vector>

#include "platform/media/audio_output.h"

namespace plat {

class HeadlessAudioOutput : public AudioOutput {
 public:
  // What one opened device has played so far (kept after it is closed).
  struct Played {
    WAVEFORMATEX format{};
    MixerLine line = MixerLine::WaveOut;
    bool open = true;
    std::vector<BYTE> bytes;      // played, in order; dropped bytes are not here
    std::uint64_t written = 0;    // bytes written
    std::uint64_t consumed = 0;   // bytes played or dropped by a reset
    std::uint64_t dropped = 0;    // bytes dropped by resets
  };

  explicit HeadlessAudioOutput(UINT devices = 1) : devices_(devices) {}

  // The next `times` calls of that kind answer `error` and do nothing
  // (times < 0: every call until cleared).
  void FailNext(WaveCall call, MMRESULT error, int times = 1);
  void ClearFailures();

  // Every device opened, in order of opening, brought up to the clock.
  std::size_t StreamCount() const { return channels_.size(); }
  const Played& Stream(std::size_t index);

  UINT DeviceCount() override { return devices_; }
  std::unique_ptr<AudioStream> Open(const WAVEFORMATEX& format, MixerLine line, MMRESULT* error) override;
  MMRESULT Fault(WaveCall call) override;

 private:
  struct Failure {
    MMRESULT error = MMSYSERR_NOERROR;
    int remaining = 0;
  };
  struct Channel;
  class StreamImpl;

  UINT devices_;
  std::array<Failure, 7> failures_{};
  std::vector<std::shared_ptr<Channel>> channels_;
};

}  // namespace plat
