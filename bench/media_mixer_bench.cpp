// The desktop output mix without a device: converting written wave data to
// the device's float stereo and rendering it through the line gains, per
// second of 44.1 kHz stereo output. "cpu_per_s" is the processor time one
// second of output costs (10 ms would be 1 % of a core).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/media/audio_mix.h"
#include "platform/media/mixer.h"

namespace {

using namespace plat;

WAVEFORMATEX Pcm(DWORD rate, WORD channels, WORD bits) {
  WAVEFORMATEX f;
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = channels;
  f.nSamplesPerSec = rate;
  f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  f.nAvgBytesPerSec = rate * f.nBlockAlign;
  f.wBitsPerSample = bits;
  return f;
}

// One second of a tone in the format.
std::vector<BYTE> Second(const WAVEFORMATEX& f) {
  std::vector<BYTE> bytes(f.nAvgBytesPerSec);
  for (DWORD i = 0; i < f.nSamplesPerSec * f.nChannels; ++i) {
    double v = 0.5 * std::sin(2 * M_PI * 440 * (i / f.nChannels) / f.nSamplesPerSec);
    if (f.wBitsPerSample == 8) {
      bytes[i] = static_cast<BYTE>(128 + v * 127);
    } else {
      auto s = static_cast<std::int16_t>(v * 32767);
      std::memcpy(&bytes[i * 2], &s, 2);
    }
  }
  return bytes;
}

void SetCoreShare(benchmark::State& state) {
  // Each iteration is one second of output.
  state.counters["cpu_per_s"] =
      benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Converting one second written by the engine: (source rate, channels, bits, device rate).
void BM_ConvertSecond(benchmark::State& state) {
  WAVEFORMATEX f = Pcm(static_cast<DWORD>(state.range(0)), static_cast<WORD>(state.range(1)),
                       static_cast<WORD>(state.range(2)));
  int deviceRate = static_cast<int>(state.range(3));
  auto conv = AudioConverter::Make(f, deviceRate);
  std::vector<BYTE> second = Second(f);
  std::vector<float> out;
  out.reserve(static_cast<std::size_t>(deviceRate) * 2 + 1024);
  for (auto _ : state) {
    out.clear();
    conv->Convert(second, out);
    benchmark::DoNotOptimize(out.data());
  }
  SetCoreShare(state);
}
BENCHMARK(BM_ConvertSecond)
    ->Args({44100, 2, 16, 44100})
    ->Args({44100, 2, 16, 48000})
    ->Args({22050, 1, 8, 44100})
    ->Args({11025, 1, 8, 48000});

// The audio callback: one second of 44.1 kHz output in 1024-frame renders
// from `streams` streams, with the wave line's level moving every render.
void BM_RenderSecond(benchmark::State& state) {
  const int streams = static_cast<int>(state.range(0));
  AudioMix mix(44100);
  std::vector<std::shared_ptr<AudioMix::Source>> sources;
  for (int i = 0; i < streams; ++i) sources.push_back(mix.Add(MixerLine::WaveOut));
  std::vector<float> second(44100 * 2, 0.25f);
  std::vector<float> out(1024 * 2);
  MIXERCONTROLDETAILS_UNSIGNED level[2];
  MIXERCONTROLDETAILS cd;
  cd.cbStruct = sizeof cd;
  cd.dwControlID = 1;
  cd.cChannels = 2;
  cd.cbDetails = sizeof level[0];
  cd.paDetails = level;
  for (auto _ : state) {
    state.PauseTiming();
    for (auto& s : sources) mix.Queue(*s, second, 176400);
    state.ResumeTiming();
    for (int done = 0; done < 44100; done += 1024) {
      level[0].dwValue = level[1].dwValue = static_cast<DWORD>(done & 0xFFFF);
      mixerSetControlDetails(HMIXEROBJ(0), &cd, 0);
      mix.Render(out.data(), 1024);
    }
    benchmark::DoNotOptimize(out.data());
  }
  for (auto& s : sources) mix.Drop(*s);
  SetCoreShare(state);
}
BENCHMARK(BM_RenderSecond)->Arg(1)->Arg(3);

// Both: a second of 22.05 kHz 16-bit stereo written and played at 44.1 kHz.
void BM_WriteAndRenderSecond(benchmark::State& state) {
  auto mix = std::make_shared<AudioMix>(44100);
  MixedAudioOutput output(mix);
  WAVEFORMATEX f = Pcm(22050, 2, 16);
  MMRESULT error = 0;
  auto stream = output.Open(f, MixerLine::WaveOut, &error);
  std::vector<BYTE> second = Second(f);
  std::vector<float> out(1024 * 2);
  for (auto _ : state) {
    stream->Write(second);
    for (int done = 0; done < 44100; done += 1024) mix->Render(out.data(), 1024);
    benchmark::DoNotOptimize(out.data());
  }
  stream->Reset();
  SetCoreShare(state);
}
BENCHMARK(BM_WriteAndRenderSecond);

}  // namespace
