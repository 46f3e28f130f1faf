/*
 * Checks the path from wave data to mixed output: samples are converted to float stereo at the
 * device rate, queued on streams, summed under the mixer's gains and clipped. No sound device
 * takes part, since the tests call Render themselves, in one case from a second thread. Streams
 * count progress in source bytes, and PumpAudio turns that progress into done notices for the wave
 * headers. The audio output, the notice poster and the mixer levels are shared by the whole
 * process, so the fixture resets them after each test.
 */
#include "platform/media/audio_mix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/media/mixer.h"
#include "platform/media/wave_out.h"

namespace plat {
namespace {

// The block and byte rates are derived from the other fields: 8000 Hz, 2 channels and 16 bits give
// 4 bytes a frame and 32000 a second.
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

template <class T>
std::vector<BYTE> Bytes(const std::vector<T>& samples) {
  // Copies the samples in the machine's own byte order, which matches wave data on a little-endian
  // machine.
  std::vector<BYTE> b(samples.size() * sizeof(T));
  std::memcpy(b.data(), samples.data(), b.size());
  return b;
}

// Levels run from 0 to 65535, so 32768 is about half. A failed assertion in here ends only this
// helper, not the test that called it.
void SetWaveVolume(DWORD left, DWORD right) {
  MIXERCONTROLDETAILS_UNSIGNED v[2] = {{left}, {right}};
  MIXERCONTROLDETAILS cd;
  cd.cbStruct = sizeof cd;
  cd.dwControlID = 1;  // the wave line's volume
  cd.cChannels = 2;
  // The size of one channel's entry, not of the whole array.
  cd.cbDetails = sizeof v[0];
  cd.paDetails = v;
  ASSERT_EQ(mixerSetControlDetails(HMIXEROBJ(0), &cd, 0), MMSYSERR_NOERROR);
}

class MediaAudioMix : public ::testing::Test {
 protected:
  void TearDown() override {
    // Restores default levels, so a volume set in one test does not scale the samples of the next.
    SetMixerSetup(MixerSetup{});
    SetAudioOutput(nullptr);
    SetNoticePoster(nullptr);
  }
};

TEST_F(MediaAudioMix, ConvertsEveryPlayableSampleFormatToFloatStereo) {
  // Full scale maps to 1.0: 16384 / 32768 = 0.5, and 8-bit samples are centred on 0x80, so 0xC0
  // gives 64 / 128 = 0.5. Mono input appears twice in the expected values, once for each side.
  struct Case {
    const char* name;
    WAVEFORMATEX format;
    std::vector<BYTE> bytes;
    std::vector<float> expected;  // interleaved stereo
  } cases[] = {
      {"16-bit stereo", Pcm(8000, 2, 16), Bytes(std::vector<std::int16_t>{16384, -32768}), {0.5f, -1.0f}},
      {"8-bit mono on both sides", Pcm(8000, 1, 8), {0x80, 0xC0}, {0.0f, 0.0f, 0.5f, 0.5f}},
      {"24-bit", Pcm(8000, 1, 24), {0x00, 0x00, 0x40}, {0.5f, 0.5f}},
      {"32-bit", Pcm(8000, 2, 32), Bytes(std::vector<std::int32_t>{-0x40000000, 0x20000000}), {-0.5f, 0.25f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Source and device rate are equal, so nothing is resampled and the output can be compared
    // value by value.
    auto conv = AudioConverter::Make(c.format, 8000);
    ASSERT_TRUE(conv);
    std::vector<float> out;
    conv->Convert(c.bytes, out);
    ASSERT_EQ(out.size(), c.expected.size());
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], c.expected[i], 1e-6) << i;
  }
  WAVEFORMATEX f = Pcm(8000, 1, 32);
  f.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
  auto conv = AudioConverter::Make(f, 8000);
  ASSERT_TRUE(conv);
  std::vector<float> out;
  conv->Convert(Bytes(std::vector<float>{0.25f}), out);
  EXPECT_EQ(out, (std::vector<float>{0.25f, 0.25f}));

  WAVEFORMATEX adpcm = Pcm(8000, 1, 4);
  adpcm.wFormatTag = 2;
  // A format that cannot be converted gives an empty result, so callers have to test it before
  // use.
  EXPECT_FALSE(AudioConverter::Make(adpcm, 8000));
}

TEST_F(MediaAudioMix, APartBlockWaitsForTheNextWrite) {
  auto conv = AudioConverter::Make(Pcm(8000, 2, 16), 8000);
  std::vector<BYTE> all = Bytes(std::vector<std::int16_t>{100, 200, 300, 400});
  std::vector<float> out;
  // Five bytes hold one 4-byte frame and one byte of the next. Only the whole frame comes out, as
  // two floats.
  conv->Convert(std::span<const BYTE>(all).subspan(0, 5), out);
  EXPECT_EQ(out.size(), 2u);
  // The three remaining bytes complete the frame only if the converter kept the odd one. The new
  // frame is appended to out.
  conv->Convert(std::span<const BYTE>(all).subspan(5), out);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_NEAR(out[3], 400.0f / 32768, 1e-6);
}

TEST_F(MediaAudioMix, ResamplesToTheDeviceRate) {
  auto conv = AudioConverter::Make(Pcm(22050, 1, 16), 48000);
  ASSERT_TRUE(conv);
  std::vector<std::int16_t> tone(22050);
  for (std::size_t i = 0; i < tone.size(); ++i)
    tone[i] = static_cast<std::int16_t>(10000 * std::sin(2 * M_PI * 441 * static_cast<double>(i) / 22050));
  std::vector<float> out;
  conv->Convert(Bytes(tone), out);
  // One second in, nearly one second out (the filter holds a few frames back).
  std::size_t frames = out.size() / 2;
  EXPECT_GT(frames, 47900u);
  EXPECT_LE(frames, 48000u);
  float peak = 0;
  for (float s : out) peak = std::max(peak, std::fabs(s));
  // Interpolation may shift the peak slightly, but a wrong gain in the filter would leave this
  // range.
  EXPECT_NEAR(peak, 10000.0f / 32768, 0.01);
}

TEST_F(MediaAudioMix, GainsApplyToQueuedAudioAtTheNextRender) {
  int played = 0;
  AudioMix mix(8000, [&] { ++played; });
  auto a = mix.Add(MixerLine::WaveOut);
  auto b = mix.Add(MixerLine::CompactDisc);
  // The last argument is the size of the source in bytes, the unit that Consumed reports; the mix
  // cannot derive it from the floats.
  mix.Queue(*a, std::vector<float>(2 * 400, 0.5f), 800);  // 400 frames of 16-bit mono
  mix.Queue(*b, std::vector<float>(2 * 100, 0.25f), 400);

  std::vector<float> out(2 * 100);
  mix.Render(out.data(), 100);
  EXPECT_FLOAT_EQ(out[0], 0.75f);
  // 100 of 400 frames are played, so 200 of the 800 bytes. The second stream had just 100 frames
  // and is used up, which triggers the one callback.
  EXPECT_EQ(mix.Consumed(*a), 200u);
  EXPECT_EQ(mix.Consumed(*b), 400u);
  EXPECT_EQ(played, 1);

  // A level set now is heard in the next render, ramping over it.
  SetWaveVolume(0, 32768);
  mix.Render(out.data(), 100);
  EXPECT_NEAR(out[0], 0.5f * 99 / 100, 1e-3);  // first frame, still near the old gain
  EXPECT_NEAR(out[2 * 99], 0.0f, 1e-6);        // reaches it at the end
  EXPECT_NEAR(out[2 * 99 + 1], 0.25f, 1e-3);
  mix.Render(out.data(), 100);
  EXPECT_NEAR(out[0], 0.0f, 1e-6);
  EXPECT_NEAR(out[1], 0.25f, 1e-3);
  // Three renders have used 300 of the first stream's 400 frames, so it has not finished and the
  // count stays at 1.
  EXPECT_EQ(played, 1);

  // Past the end, silence; a drop counts what was queued as consumed.
  mix.Queue(*a, std::vector<float>(2 * 50, 0.5f), 100);
  mix.Drop(*a);
  // 800 bytes from the first queue and 100 from the second. The drop counts them all at once but
  // does not run the callback.
  EXPECT_EQ(mix.Consumed(*a), 900u);
  mix.Render(out.data(), 100);
  EXPECT_EQ(played, 1);
  EXPECT_EQ(out[0], 0.0f);
}

TEST_F(MediaAudioMix, TheSumIsClipped) {
  AudioMix mix(8000);
  auto a = mix.Add(MixerLine::WaveOut);
  auto b = mix.Add(MixerLine::WaveOut);
  mix.Queue(*a, {0.75f, -0.75f}, 4);
  mix.Queue(*b, {0.75f, -0.75f}, 4);
  float out[2];
  mix.Render(out, 1);
  // 0.75 + 0.75 = 1.5 is held at 1.0, and the negative side at -1.0.
  EXPECT_EQ(out[0], 1.0f);
  EXPECT_EQ(out[1], -1.0f);
}

// Filled in the order the notices arrive. It has no lock, so it depends on them being posted on
// the test's own thread, from PumpAudio or waveOutReset. Tests clear it before they start.
std::vector<LPARAM> g_done;
// Stands in for posting to a window. lParam of a done message is the address of the finished
// header; other messages are dropped.
BOOL RecordDone(HWND, UINT message, WPARAM, LPARAM lParam) {
  if (message == MM_WOM_DONE) g_done.push_back(lParam);
  return TRUE;
}

// The desktop path without a device: the test renders as the audio thread would.
TEST_F(MediaAudioMix, WaveDevicesPlayThroughTheMix) {
  // Shared with the output, so the test can go on rendering from the same mix.
  auto mix = std::make_shared<AudioMix>(8000);
  SetAudioOutput(std::make_unique<MixedAudioOutput>(mix));
  g_done.clear();
  SetNoticePoster(&RecordDone);
  EXPECT_EQ(waveOutGetNumDevs(), 1u);

  WAVEFORMATEX f = Pcm(8000, 1, 16);
  HWAVEOUT h;
  ASSERT_EQ(waveOutOpen(&h, WAVE_MAPPER, &f, 0x10001, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
  std::vector<std::int16_t> samples(800, 8192);
  WAVEHDR first, second;
  first.lpData = reinterpret_cast<char*>(samples.data());
  first.dwBufferLength = 800;  // 400 frames
  // Copied before the first header is prepared, so the second starts without its flags. It then
  // moves 800 bytes on, to the other half of the samples.
  second = first;
  second.lpData += 800;
  for (WAVEHDR* hdr : {&first, &second}) {
    ASSERT_EQ(waveOutPrepareHeader(h, hdr, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(h, hdr, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  }
  std::vector<float> out(2 * 300);
  mix->Render(out.data(), 300);
  EXPECT_NEAR(out[0], 0.25f, 1e-6);
  PumpAudio();
  // 300 of the first header's 400 frames are played, so no header is finished yet.
  EXPECT_TRUE(g_done.empty());
  MMTIME t;
  t.wType = TIME_MS;
  ASSERT_EQ(waveOutGetPosition(h, &t, sizeof t), MMSYSERR_NOERROR);
  EXPECT_EQ(t.u.ms, 38u);  // 300 frames at 8 kHz: 37.5 ms
  mix->Render(out.data(), 300);
  PumpAudio();
  // 600 frames in total pass the end of the first header at 400 but not that of the second at 800.
  ASSERT_EQ(g_done.size(), 1u);
  EXPECT_EQ(g_done[0], reinterpret_cast<LPARAM>(&first));
  // Comparing the whole value also checks that the queued flag is gone.
  EXPECT_EQ(first.dwFlags, WHDR_PREPARED | WHDR_DONE);

  ASSERT_EQ(waveOutReset(h), MMSYSERR_NOERROR);
  // The reset hands the unfinished header back by itself, without a PumpAudio.
  ASSERT_EQ(g_done.size(), 2u);
  EXPECT_EQ(second.dwFlags, WHDR_PREPARED | WHDR_DONE);
  mix->Render(out.data(), 300);
  EXPECT_EQ(out[0], 0.0f);
  for (WAVEHDR* hdr : {&first, &second}) EXPECT_EQ(waveOutUnprepareHeader(h, hdr, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);

  // An output without a mix offers no device.
  SetAudioOutput(std::make_unique<MixedAudioOutput>(nullptr));
  EXPECT_EQ(waveOutGetNumDevs(), 0u);
}

// The audio thread renders while the engine thread writes, pumps and resets.
TEST_F(MediaAudioMix, RendersOnAnotherThreadWhileTheEngineWrites) {
  // Atomic because the callback may run on the rendering thread while the test reads the count.
  std::atomic<int> wakes{0};
  auto mix = std::make_shared<AudioMix>(8000, [&] { ++wakes; });
  SetAudioOutput(std::make_unique<MixedAudioOutput>(mix));
  g_done.clear();
  SetNoticePoster(&RecordDone);
  std::atomic<bool> stop{false};
  std::thread audio([&] {
    std::vector<float> out(2 * 64);
    while (!stop) mix->Render(out.data(), 64);
  });

  WAVEFORMATEX f = Pcm(11025, 1, 8);  // resampled to 8 kHz
  HWAVEOUT h;
  ASSERT_EQ(waveOutOpen(&h, WAVE_MAPPER, &f, 0x10001, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
  std::vector<char> bytes(200, 0x40);
  // Sized once and never grown: the headers are known by their addresses, which must stay put
  // while they are queued.
  std::vector<WAVEHDR> headers(40);
  for (WAVEHDR& hdr : headers) {
    // The headers share one buffer. 40 times 200 bytes at 11025 Hz make about 0.73 seconds of
    // sound.
    hdr.lpData = bytes.data();
    hdr.dwBufferLength = static_cast<DWORD>(bytes.size());
    ASSERT_EQ(waveOutPrepareHeader(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
  }
  // The deadline keeps the test from hanging if notices stop coming.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (g_done.size() < 30 && std::chrono::steady_clock::now() < until) PumpAudio();
  ASSERT_GE(g_done.size(), 30u);
  // Called while the other thread still renders. Stopping at 30 usually leaves headers queued, so
  // the reset has something to return.
  ASSERT_EQ(waveOutReset(h), MMSYSERR_NOERROR);
  stop = true;
  audio.join();

  ASSERT_EQ(g_done.size(), headers.size());
  // The notices must follow the order of writing, whether a header was played out or returned by
  // the reset.
  for (std::size_t i = 0; i < headers.size(); ++i) EXPECT_EQ(g_done[i], reinterpret_cast<LPARAM>(&headers[i]));
  EXPECT_GE(wakes.load(), 1);
  for (WAVEHDR& hdr : headers) EXPECT_EQ(waveOutUnprepareHeader(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
}

}  // namespace
}  // namespace plat
