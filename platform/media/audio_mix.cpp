#include "platform/media/audio_mix.h"

#include <algorithm>
#include <cstring>

#include "platform/media/mixer.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace plat {

// ---------------------------------------------------------------- converter

std::unique_ptr<AudioConverter> AudioConverter::Make(const WAVEFORMATEX& in, int outRate) {
  if (CheckPlayableFormat(in) != MMSYSERR_NOERROR || outRate <= 0) return nullptr;
  AVSampleFormat fmt = AV_SAMPLE_FMT_NONE;
  if (in.wFormatTag == WAVE_FORMAT_IEEE_FLOAT) {
    fmt = AV_SAMPLE_FMT_FLT;
  } else {
    switch (in.wBitsPerSample) {
      case 8: fmt = AV_SAMPLE_FMT_U8; break;
      case 16: fmt = AV_SAMPLE_FMT_S16; break;
      case 24:  // widened to 32 bits first: the resampler has no packed 24-bit input
      case 32: fmt = AV_SAMPLE_FMT_S32; break;
      default: return nullptr;
    }
  }
  std::unique_ptr<AudioConverter> c(new AudioConverter);
  c->in_ = in;
  c->outRate_ = outRate;
  // Mono stays mono through the resampler and is copied to both sides after,
  // so it plays at full level on each, not mixed down by 3 dB.
  AVChannelLayout layout;
  av_channel_layout_default(&layout, in.nChannels);
  int r = swr_alloc_set_opts2(&c->swr_, &layout, AV_SAMPLE_FMT_FLT, outRate, &layout, fmt,
                              static_cast<int>(in.nSamplesPerSec), 0, nullptr);
  av_channel_layout_uninit(&layout);
  if (r < 0 || !c->swr_ || swr_init(c->swr_) < 0) return nullptr;
  return c;
}

AudioConverter::~AudioConverter() { swr_free(&swr_); }

void AudioConverter::Convert(std::span<const BYTE> bytes, std::vector<float>& out) {
  const std::size_t block = in_.nBlockAlign;
  // Finish a part block left over from the last call.
  std::vector<BYTE> joined;
  if (!carry_.empty()) {
    joined = carry_;
    joined.insert(joined.end(), bytes.begin(), bytes.end());
    bytes = joined;
    carry_.clear();
  }
  std::size_t frames = bytes.size() / block;
  carry_.assign(bytes.begin() + static_cast<std::ptrdiff_t>(frames * block), bytes.end());
  if (frames == 0) return;

  const BYTE* input = bytes.data();
  if (in_.wFormatTag == WAVE_FORMAT_PCM && in_.wBitsPerSample == 24) {
    std::size_t samples = frames * in_.nChannels;
    wide_.resize(samples);
    for (std::size_t i = 0; i < samples; ++i) {
      const BYTE* p = bytes.data() + i * 3;
      wide_[i] = static_cast<std::int32_t>((static_cast<std::uint32_t>(p[0]) << 8) |
                                           (static_cast<std::uint32_t>(p[1]) << 16) |
                                           (static_cast<std::uint32_t>(p[2]) << 24));
    }
    input = reinterpret_cast<const BYTE*>(wide_.data());
  }

  int room = swr_get_out_samples(swr_, static_cast<int>(frames));
  if (room <= 0) return;
  const bool mono = in_.nChannels == 1;
  std::vector<float>& target = mono ? mono_ : out;
  std::size_t base = mono ? 0 : out.size();
  target.resize(base + static_cast<std::size_t>(room) * in_.nChannels);
  auto* dst = reinterpret_cast<std::uint8_t*>(target.data() + base);
  const std::uint8_t* src = input;
  int made = swr_convert(swr_, &dst, room, &src, static_cast<int>(frames));
  if (made < 0) made = 0;
  target.resize(base + static_cast<std::size_t>(made) * in_.nChannels);
  if (mono) {
    std::size_t at = out.size();
    out.resize(at + mono_.size() * 2);
    float* o = out.data() + at;
    for (float s : mono_) {
      *o++ = s;
      *o++ = s;
    }
  }
}

// ---------------------------------------------------------------------- mix

namespace {

struct Chunk {
  std::vector<float> frames;  // interleaved stereo
  std::uint64_t sourceStart;
  std::uint64_t sourceBytes;
};

}  // namespace

struct AudioMix::Source {
  MixerLine line;
  std::deque<Chunk> chunks;
  std::size_t pos = 0;  // frames of the front chunk already played
  std::uint64_t written = 0;
  std::atomic<std::uint64_t> consumed{0};
  float gainLeft = -1;  // the gains of the last render; -1 before the first
  float gainRight = -1;
};

AudioMix::AudioMix(int rate, std::function<void()> played) : rate_(rate), played_(std::move(played)) {}

AudioMix::~AudioMix() = default;

std::shared_ptr<AudioMix::Source> AudioMix::Add(MixerLine line) {
  auto s = std::make_shared<Source>();
  s->line = line;
  std::lock_guard<std::mutex> g(lock_);
  sources_.push_back(s);
  return s;
}

void AudioMix::Remove(const std::shared_ptr<Source>& source) {
  std::lock_guard<std::mutex> g(lock_);
  sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
}

void AudioMix::Queue(Source& s, std::vector<float> frames, std::uint64_t sourceBytes) {
  std::lock_guard<std::mutex> g(lock_);
  s.chunks.push_back({std::move(frames), s.written, sourceBytes});
  s.written += sourceBytes;
}

void AudioMix::Drop(Source& s) {
  std::lock_guard<std::mutex> g(lock_);
  s.chunks.clear();
  s.pos = 0;
  s.consumed.store(s.written, std::memory_order_release);
}

std::uint64_t AudioMix::Consumed(const Source& s) const { return s.consumed.load(std::memory_order_acquire); }

void AudioMix::Render(float* out, std::size_t frames) {
  if (frames == 0) return;
  std::fill(out, out + frames * 2, 0.0f);
  bool finished = false;
  {
    std::lock_guard<std::mutex> g(lock_);
    for (const std::shared_ptr<Source>& sp : sources_) {
      Source& s = *sp;
      // The gain moves to the line's value across this render, so a change
      // never clicks.
      MixerGain target = LineGain(s.line);
      float toLeft = static_cast<float>(target.left) * (1.0f / 65535.0f);
      float toRight = static_cast<float>(target.right) * (1.0f / 65535.0f);
      if (s.gainLeft < 0) {
        s.gainLeft = toLeft;
        s.gainRight = toRight;
      }
      float gl = s.gainLeft, gr = s.gainRight;
      const float stepLeft = (toLeft - gl) / static_cast<float>(frames);
      const float stepRight = (toRight - gr) / static_cast<float>(frames);
      std::size_t done = 0;
      while (!s.chunks.empty()) {
        Chunk& c = s.chunks.front();
        std::size_t have = c.frames.size() / 2 - s.pos;
        std::size_t n = std::min(have, frames - done);
        const float* in = c.frames.data() + s.pos * 2;
        float* o = out + done * 2;
        for (std::size_t i = 0; i < n; ++i) {
          gl += stepLeft;
          gr += stepRight;
          o[2 * i] += in[2 * i] * gl;
          o[2 * i + 1] += in[2 * i + 1] * gr;
        }
        done += n;
        s.pos += n;
        if (s.pos * 2 < c.frames.size()) {
          std::uint64_t part = c.sourceBytes * s.pos / (c.frames.size() / 2);
          s.consumed.store(c.sourceStart + part, std::memory_order_release);
          break;
        }
        s.consumed.store(c.sourceStart + c.sourceBytes, std::memory_order_release);
        s.chunks.pop_front();
        s.pos = 0;
        finished = true;
        if (done == frames) {
          // Chunks that made no frames finish as soon as they are reached.
          while (!s.chunks.empty() && s.chunks.front().frames.empty()) {
            s.consumed.store(s.chunks.front().sourceStart + s.chunks.front().sourceBytes, std::memory_order_release);
            s.chunks.pop_front();
          }
          break;
        }
      }
      s.gainLeft = toLeft;
      s.gainRight = toRight;
    }
  }
  for (std::size_t i = 0; i < frames * 2; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
  if (finished && played_) played_();
}

// ---------------------------------------------------------- mixed output

namespace {

class MixedStream : public AudioStream {
 public:
  MixedStream(std::shared_ptr<AudioMix> mix, const WAVEFORMATEX& format, std::unique_ptr<AudioConverter> converter,
              MixerLine line)
      : mix_(std::move(mix)), format_(format), converter_(std::move(converter)), source_(mix_->Add(line)) {}
  ~MixedStream() override { mix_->Remove(source_); }

  MMRESULT Write(std::span<const BYTE> bytes) override {
    std::vector<float> frames;
    converter_->Convert(bytes, frames);
    mix_->Queue(*source_, std::move(frames), bytes.size());
    return MMSYSERR_NOERROR;
  }
  std::uint64_t Consumed() override { return mix_->Consumed(*source_); }
  MMRESULT Reset() override {
    mix_->Drop(*source_);
    // A fresh resampler: what it held back belongs to the dropped sound.
    if (auto fresh = AudioConverter::Make(format_, mix_->Rate())) converter_ = std::move(fresh);
    return MMSYSERR_NOERROR;
  }

 private:
  std::shared_ptr<AudioMix> mix_;
  WAVEFORMATEX format_;
  std::unique_ptr<AudioConverter> converter_;
  std::shared_ptr<AudioMix::Source> source_;
};

}  // namespace

std::unique_ptr<AudioStream> MixedAudioOutput::Open(const WAVEFORMATEX& format, MixerLine line, MMRESULT* error) {
  if (!mix_) {
    if (error) *error = MMSYSERR_NODRIVER;
    return nullptr;
  }
  auto converter = AudioConverter::Make(format, mix_->Rate());
  if (!converter) {
    if (error) *error = WAVERR_BADFORMAT;
    return nullptr;
  }
  return std::make_unique<MixedStream>(mix_, format, std::move(converter), line);
}

}  // namespace plat
