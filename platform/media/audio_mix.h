#pragma once
// The desktop's output mix, kept free of SDL so it can be measured alone.
// Each stream's bytes are converted when written (libswresample) into float
// stereo at the device's rate and queued; the audio thread renders the
// queues summed, each through the gain its mixer line has at that moment, so
// a level change is heard at once however much audio is queued. The engine
// thread writes and resets; the audio thread renders; they share one lock.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "platform/media/audio_output.h"

struct SwrContext;

namespace plat {

// A playable wave format to interleaved float stereo at `outRate`.
class AudioConverter {
 public:
  // Null when the format is not playable or libswresample refuses it.
  static std::unique_ptr<AudioConverter> Make(const WAVEFORMATEX& in, int outRate);
  ~AudioConverter();
  AudioConverter(const AudioConverter&) = delete;
  AudioConverter& operator=(const AudioConverter&) = delete;

  // Appends the frames made from `bytes` to `out`. A part block at the end
  // is kept for the next call; the resampler may hold a few frames back.
  void Convert(std::span<const BYTE> bytes, std::vector<float>& out);

 private:
  AudioConverter() = default;
  SwrContext* swr_ = nullptr;
  WAVEFORMATEX in_{};
  int outRate_ = 0;
  std::vector<BYTE> carry_;         // a part block from the last call
  std::vector<std::int32_t> wide_;  // 24-bit samples widened for the resampler
  std::vector<float> mono_;
};

class AudioMix {
 public:
  struct Source;

  // `played` runs on the audio thread, outside the lock, after a render that
  // finished a queued chunk (the desktop wakes the engine with it).
  explicit AudioMix(int rate, std::function<void()> played = {});
  ~AudioMix();
  int Rate() const { return rate_; }

  std::shared_ptr<Source> Add(MixerLine line);
  void Remove(const std::shared_ptr<Source>& source);
  // Queues frames (interleaved stereo) that stand for `sourceBytes` bytes of
  // the stream's own data.
  void Queue(Source& source, std::vector<float> frames, std::uint64_t sourceBytes);
  // Drops everything queued; Consumed then counts it as played.
  void Drop(Source& source);
  // Bytes of the stream's own data played or dropped so far. Any thread.
  std::uint64_t Consumed(const Source& source) const;

  // Audio thread: `frames` frames of interleaved stereo float into `out`.
  void Render(float* out, std::size_t frames);

 private:
  int rate_;
  std::function<void()> played_;
  std::mutex lock_;
  std::vector<std::shared_ptr<Source>> sources_;
};

// An AudioOutput of one device that plays every stream through the mix.
// Without a mix (the device could not be opened) it has no device.
class MixedAudioOutput : public AudioOutput {
 public:
  explicit MixedAudioOutput(std::shared_ptr<AudioMix> mix) : mix_(std::move(mix)) {}
  UINT DeviceCount() override { return mix_ ? 1 : 0; }
  std::unique_ptr<AudioStream> Open(const WAVEFORMATEX& format, MixerLine line, MMRESULT* error) override;

 protected:
  std::shared_ptr<AudioMix> mix_;
};

}  // namespace plat
