/*
 * Plays buffers through the waveOut calls on a headless output driven by a virtual clock, so the
 * moment each buffer ends can be checked to the millisecond. The fixture installs the clock, the
 * output and a notice recorder; a test then opens a device, queues buffers, advances time and
 * looks at the recorded notices, the header flags and the bytes the stream received. A header must
 * be prepared before it is written, and a device with queued buffers must be reset before it will
 * close. Clock, output and recorder are shared by all open devices.
 */
#include "platform/media/wave_out.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/headless/headless_audio.h"
#include "platform/media/audio_output.h"
#include "platform/system/clock.h"

namespace plat {
namespace {

struct Notice {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
// Global because RecordNotice is a plain function with no argument that could lead back to the
// fixture. SetUp empties it so that notices do not leak between tests.
std::vector<Notice> g_notices;

// Stands in for posting a window message; TRUE reports that the message was accepted.
BOOL RecordNotice(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  g_notices.push_back({hwnd, message, wParam, lParam});
  return TRUE;
}

// Derives the dependent fields so that they agree: 44100 Hz, 2 channels, 16 bits gives a block of
// 4 bytes and 176400 bytes a second. Tests of bad formats change single fields afterwards.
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

// A buffer of n bytes counting up from `first`, in a header of its own.
struct Buffer {
  // The header points into this vector, and notices identify a buffer by the header's address. A
  // Buffer should therefore stay where it is, uncopied, and live until the device has finished
  // with it.
  std::vector<char> bytes;
  WAVEHDR hdr;
  Buffer(std::size_t n, int first) : bytes(n) {
    // The count wraps after 256 bytes. Different starting values let a test tell buffers apart in
    // the played data.
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(first + static_cast<int>(i));
    hdr.lpData = bytes.data();
    hdr.dwBufferLength = static_cast<DWORD>(n);
  }
};

class MediaWaveOut : public ::testing::Test {
 protected:
  // Passed at open as the callback window and expected back unchanged in each notice; no real
  // window is involved.
  static constexpr std::uint32_t kWindow = 0x00010007;

  void SetUp() override {
    SetClockSource(&clock_);
    auto out = std::make_unique<HeadlessAudioOutput>();
    // The plain pointer is taken before ownership moves to the audio layer. It lets tests inspect
    // streams and inject failures, and must not be used once a test installs another output.
    audio_ = out.get();
    SetAudioOutput(std::move(out));
    g_notices.clear();
    SetNoticePoster(&RecordNotice);
  }
  // The clock source is a pointer to a member of this fixture, so it has to be withdrawn before
  // the fixture is destroyed.
  void TearDown() override {
    SetAudioOutput(nullptr);
    SetNoticePoster(nullptr);
    SetClockSource(nullptr);
  }

  // 22050 bytes a second: 2205 bytes are 100 ms.
  HWAVEOUT Open(WAVEFORMATEX f = Pcm(22050, 1, 8)) {
    // Opens with a callback window so that finished buffers are recorded. The check is EXPECT
    // because a fatal ASSERT cannot be used in a function that returns a value.
    HWAVEOUT h;
    EXPECT_EQ(waveOutOpen(&h, WAVE_MAPPER, &f, kWindow, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    return h;
  }
  // Prepares and writes in one step, so the header must not be in the queue already. A fatal
  // failure here leaves this helper, not the calling test.
  void Queue(HWAVEOUT h, Buffer& b) {
    ASSERT_EQ(waveOutPrepareHeader(h, &b.hdr, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(h, &b.hdr, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  }
  // Moves time first and pumps after it, so buffers that came due during the step have been
  // finished when this returns. One pump covers the whole step, however many buffers end in it.
  void Advance(DWORD ms) {
    clock_.Advance(ms);
    PumpAudio();
  }
  DWORD PositionMs(HWAVEOUT h) {
    MMTIME t;
    t.wType = TIME_MS;
    EXPECT_EQ(waveOutGetPosition(h, &t, sizeof t), MMSYSERR_NOERROR);
    return t.u.ms;
  }

  VirtualClock clock_{50000};
  HeadlessAudioOutput* audio_ = nullptr;
};

// Goes from one device to an output with none and then to no output at all; the last two must look
// alike to a caller counting devices.
TEST_F(MediaWaveOut, DevicesAndCapabilities) {
  WAVEOUTCAPSA caps;
  EXPECT_EQ(waveOutGetNumDevs(), 1u);
  EXPECT_EQ(waveOutGetDevCaps(WAVE_MAPPER, &caps, sizeof caps), MMSYSERR_NOERROR);
  EXPECT_EQ(caps.wChannels, 2);
  EXPECT_EQ(waveOutGetDevCaps(0, &caps, sizeof caps), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutGetDevCaps(1, &caps, sizeof caps), MMSYSERR_BADDEVICEID);
  // A size one byte short of the structure is refused.
  EXPECT_EQ(waveOutGetDevCaps(0, &caps, sizeof caps - 1), MMSYSERR_INVALPARAM);

  WAVEFORMATEX f = Pcm(22050, 1, 8);
  HWAVEOUT h;
  EXPECT_EQ(waveOutOpen(&h, 1, &f, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
  EXPECT_EQ(waveOutOpen(&h, WAVE_MAPPER, &f, 0, 0, CALLBACK_FUNCTION), MMSYSERR_NOTSUPPORTED);

  // The argument is the number of devices. This call also replaces the output that audio_ points
  // to, so audio_ is not used again in this test.
  SetAudioOutput(std::make_unique<HeadlessAudioOutput>(0));
  EXPECT_EQ(waveOutGetNumDevs(), 0u);
  EXPECT_EQ(waveOutGetDevCaps(WAVE_MAPPER, &caps, sizeof caps), MMSYSERR_NODRIVER);
  EXPECT_NE(waveOutOpen(&h, WAVE_MAPPER, &f, kWindow, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
  EXPECT_FALSE(h);
  SetAudioOutput(nullptr);
  EXPECT_EQ(waveOutGetNumDevs(), 0u);
  EXPECT_NE(waveOutOpen(&h, WAVE_MAPPER, &f, kWindow, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
}

TEST_F(MediaWaveOut, PlayableFormats) {
  // Takes the format by value, so each row of the table changes its own copy.
  auto with = [](WAVEFORMATEX f, auto change) {
    change(f);
    return f;
  };
  // The average rate may be rounded, 22000 instead of 22050, but not zero. The block alignment
  // must be exact: 2 channels of 16 bits need 4, so 2 is refused.
  struct Case {
    const char* name;
    WAVEFORMATEX format;
    MMRESULT expected;
  } cases[] = {
      {"8-bit mono", Pcm(11025, 1, 8), MMSYSERR_NOERROR},
      {"16-bit stereo", Pcm(44100, 2, 16), MMSYSERR_NOERROR},
      {"24-bit", Pcm(48000, 2, 24), MMSYSERR_NOERROR},
      {"32-bit", Pcm(8000, 1, 32), MMSYSERR_NOERROR},
      {"float", with(Pcm(44100, 2, 32), [](WAVEFORMATEX& f) { f.wFormatTag = WAVE_FORMAT_IEEE_FLOAT; }),
       MMSYSERR_NOERROR},
      {"a rounded average rate", with(Pcm(11025, 1, 16), [](WAVEFORMATEX& f) { f.nAvgBytesPerSec = 22000; }),
       MMSYSERR_NOERROR},
      {"ADPCM", with(Pcm(22050, 1, 4), [](WAVEFORMATEX& f) { f.wFormatTag = 2; }), WAVERR_BADFORMAT},
      {"12 bits", Pcm(22050, 1, 12), WAVERR_BADFORMAT},
      {"three channels", Pcm(22050, 3, 16), WAVERR_BADFORMAT},
      {"no channels", Pcm(22050, 0, 16), WAVERR_BADFORMAT},
      {"no rate", Pcm(0, 1, 16), WAVERR_BADFORMAT},
      {"zero bytes a second", with(Pcm(22050, 1, 16), [](WAVEFORMATEX& f) { f.nAvgBytesPerSec = 0; }),
       WAVERR_BADFORMAT},
      {"wrong block alignment", with(Pcm(22050, 2, 16), [](WAVEFORMATEX& f) { f.nBlockAlign = 2; }),
       WAVERR_BADFORMAT},
  };
  // Query and real open must give the same answer for each row. Six rows are playable and closed
  // streams still count, so the total below is six; queries that opened streams would double it.
  for (const Case& c : cases) {
    // A query needs no place for a handle, so null is passed.
    EXPECT_EQ(waveOutOpen(nullptr, WAVE_MAPPER, &c.format, 0, 0, WAVE_FORMAT_QUERY), c.expected) << c.name;
    HWAVEOUT h;
    MMRESULT r = waveOutOpen(&h, WAVE_MAPPER, &c.format, 0, 0, CALLBACK_NULL);
    EXPECT_EQ(r, c.expected) << c.name;
    EXPECT_EQ(static_cast<bool>(h), r == MMSYSERR_NOERROR) << c.name;
    if (h) {
      EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
    }
  }
  // A query opens nothing.
  EXPECT_EQ(audio_->StreamCount(), 6u);
}

// Follows three buffers from queue to completion, one millisecond at a time around the first end.
TEST_F(MediaWaveOut, BuffersFinishInOrderOnTheClock) {
  HWAVEOUT h = Open();
  Buffer a(2205, 0), b(2205, 50), c(1000, 100);
  Queue(h, a);
  Queue(h, b);
  Queue(h, c);
  // Writing adds INQUEUE and keeps PREPARED; finishing swaps INQUEUE for DONE.
  EXPECT_EQ(a.hdr.dwFlags, WHDR_PREPARED | WHDR_INQUEUE);
  // The milliseconds until the next buffer ends, counted from now; it is empty when nothing is
  // queued.
  EXPECT_EQ(AudioDueIn(), 100u);

  Advance(99);
  EXPECT_TRUE(g_notices.empty());
  EXPECT_FALSE(a.hdr.dwFlags & WHDR_DONE);
  EXPECT_EQ(AudioDueIn(), 1u);
  Advance(1);
  ASSERT_EQ(g_notices.size(), 1u);
  EXPECT_EQ(g_notices[0].hwnd, HWND(kWindow));
  EXPECT_EQ(g_notices[0].message, MM_WOM_DONE);
  // The notice carries the device handle in wParam and the header's address in lParam, which is
  // how a receiver knows which buffer it may refill.
  EXPECT_EQ(g_notices[0].wParam, h.value);
  EXPECT_EQ(g_notices[0].lParam, reinterpret_cast<LPARAM>(&a.hdr));
  EXPECT_EQ(a.hdr.dwFlags, WHDR_PREPARED | WHDR_DONE);
  EXPECT_EQ(b.hdr.dwFlags, WHDR_PREPARED | WHDR_INQUEUE);
  EXPECT_EQ(AudioDueIn(), 100u);

  // A long jump finishes the rest, still in order; 1000 bytes end at 45.4 ms.
  Advance(146);
  // The 5410 bytes end at 245.35 ms, so the clock must reach 246 before the last buffer counts as
  // finished; 100 + 146 gets exactly there.
  ASSERT_EQ(g_notices.size(), 3u);
  EXPECT_EQ(g_notices[1].lParam, reinterpret_cast<LPARAM>(&b.hdr));
  EXPECT_EQ(g_notices[2].lParam, reinterpret_cast<LPARAM>(&c.hdr));
  EXPECT_EQ(AudioDueIn(), std::nullopt);

  // Every byte was played, in order.
  const auto& played = audio_->Stream(0);
  std::vector<BYTE> expected;
  for (Buffer* buf : {&a, &b, &c}) expected.insert(expected.end(), buf->bytes.begin(), buf->bytes.end());
  EXPECT_EQ(played.bytes, expected);
  // 5410 bytes at 22050 a second are 245.35 ms, rounded down.
  EXPECT_EQ(PositionMs(h), 245u);

  for (Buffer* buf : {&a, &b, &c}) EXPECT_EQ(waveOutUnprepareHeader(h, &buf->hdr, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  // Unpreparing removes PREPARED and leaves DONE in place.
  EXPECT_EQ(a.hdr.dwFlags, WHDR_DONE);
  EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
  // The headless output keeps the record of a closed stream, so its state and bytes can still be
  // read.
  EXPECT_FALSE(audio_->Stream(0).open);
}

TEST_F(MediaWaveOut, ADrainedStreamStartsAgainAtTheNextWrite) {
  HWAVEOUT h = Open();
  Buffer a(2205, 0), b(2205, 0);
  Queue(h, a);
  Advance(300);  // played out 200 ms ago
  ASSERT_EQ(g_notices.size(), 1u);
  Queue(h, b);
  // The new buffer is timed from its write at 300 ms. On the old timeline it would have ended at
  // 200 ms and been overdue at once.
  EXPECT_EQ(AudioDueIn(), 100u);
  Advance(99);
  EXPECT_EQ(g_notices.size(), 1u);
  Advance(1);
  EXPECT_EQ(g_notices.size(), 2u);
  // The position counts bytes played, not time passed.
  EXPECT_EQ(PositionMs(h), 200u);
}

// Reads one moment, 250 ms into a one-second buffer, in each unit.
TEST_F(MediaWaveOut, ThePositionInEachKind) {
  HWAVEOUT h = Open(Pcm(11025, 2, 16));  // 44100 bytes a second, 4 a sample
  Buffer a(44100, 0);
  Queue(h, a);
  Advance(250);
  MMTIME t;
  t.wType = TIME_BYTES;
  ASSERT_EQ(waveOutGetPosition(h, &t, sizeof t), MMSYSERR_NOERROR);
  // A quarter of 44100 bytes. At 4 bytes a sample this is 2756.25 samples, which the next check
  // expects rounded down.
  EXPECT_EQ(t.u.cb, 11025u);
  t.wType = TIME_SAMPLES;
  ASSERT_EQ(waveOutGetPosition(h, &t, sizeof t), MMSYSERR_NOERROR);
  EXPECT_EQ(t.u.sample, 2756u);
  t.wType = TIME_MS;
  ASSERT_EQ(waveOutGetPosition(h, &t, sizeof t), MMSYSERR_NOERROR);
  EXPECT_EQ(t.u.ms, 250u);
  t.wType = TIME_SMPTE;
  ASSERT_EQ(waveOutGetPosition(h, &t, sizeof t), MMSYSERR_NOERROR);
  // SMPTE is not provided, so the call succeeds with bytes and rewrites wType to say so. A caller
  // has to look at wType before choosing a union member.
  EXPECT_EQ(t.wType, TIME_BYTES);
  EXPECT_EQ(t.u.cb, 11025u);
  EXPECT_EQ(waveOutGetPosition(h, &t, sizeof t - 1), MMSYSERR_INVALPARAM);
  EXPECT_EQ(waveOutReset(h), MMSYSERR_NOERROR);
  // Reset puts the position back to zero as well as emptying the queue.
  EXPECT_EQ(PositionMs(h), 0u);
}

TEST_F(MediaWaveOut, ResetReturnsEveryQueuedBufferDone) {
  HWAVEOUT h = Open();
  Buffer a(2205, 0), b(2205, 0), c(2205, 0);
  Queue(h, a);
  Queue(h, b);
  Queue(h, c);
  // At 150 ms the first buffer is done, the second is half played and the third has not started.
  Advance(150);
  ASSERT_EQ(g_notices.size(), 1u);

  // Buffers still queued hold the header and the device.
  EXPECT_EQ(waveOutUnprepareHeader(h, &b.hdr, sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveOutClose(h), WAVERR_STILLPLAYING);

  EXPECT_EQ(waveOutReset(h), MMSYSERR_NOERROR);
  // The notices arrive during the reset itself, in queue order, without the clock moving or a
  // pump.
  ASSERT_EQ(g_notices.size(), 3u);
  EXPECT_EQ(g_notices[1].lParam, reinterpret_cast<LPARAM>(&b.hdr));
  EXPECT_EQ(g_notices[2].lParam, reinterpret_cast<LPARAM>(&c.hdr));
  for (Buffer* buf : {&a, &b, &c}) EXPECT_EQ(buf->hdr.dwFlags, WHDR_PREPARED | WHDR_DONE);
  EXPECT_EQ(AudioDueIn(), std::nullopt);

  // What had not been played is dropped, not kept, and nothing more plays.
  Advance(1000);
  EXPECT_EQ(g_notices.size(), 3u);
  // 150 ms are 3307 whole bytes: all 2205 of the first buffer and 1102 of the second. The other
  // 1103 and the whole third buffer count as dropped.
  EXPECT_EQ(audio_->Stream(0).bytes.size(), 2205u + 1102u);
  EXPECT_EQ(audio_->Stream(0).dropped, 1103u + 2205u);

  for (Buffer* buf : {&a, &b, &c}) EXPECT_EQ(waveOutUnprepareHeader(h, &buf->hdr, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutReset(h), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(waveOutClose(h), MMSYSERR_INVALHANDLE);
}

// Walks a header through its wrong states, then tries handles that no longer name an open device.
TEST_F(MediaWaveOut, HeaderStatesAndHandles) {
  HWAVEOUT h = Open();
  Buffer a(100, 0);
  EXPECT_EQ(waveOutWrite(h, &a.hdr, sizeof(WAVEHDR)), WAVERR_UNPREPARED);
  EXPECT_EQ(waveOutPrepareHeader(h, &a.hdr, sizeof(WAVEHDR) - 1), MMSYSERR_INVALPARAM);
  EXPECT_EQ(waveOutPrepareHeader(h, nullptr, sizeof(WAVEHDR)), MMSYSERR_INVALPARAM);
  // Unpreparing a header that was never prepared does nothing.
  EXPECT_EQ(waveOutUnprepareHeader(h, &a.hdr, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  Queue(h, a);
  // A queued header can be neither written nor prepared a second time until it has finished.
  EXPECT_EQ(waveOutWrite(h, &a.hdr, sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveOutPrepareHeader(h, &a.hdr, sizeof(WAVEHDR)), WAVERR_STILLPLAYING);

  // A null data pointer with a nonzero length is refused at prepare, before the buffer could be
  // queued.
  Buffer null(0, 0);
  null.hdr.lpData = nullptr;
  null.hdr.dwBufferLength = 10;
  EXPECT_EQ(waveOutPrepareHeader(h, &null.hdr, sizeof(WAVEHDR)), MMSYSERR_INVALPARAM);

  EXPECT_EQ(waveOutReset(h), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
  // A stale handle is refused, also after its slot is taken again.
  HWAVEOUT again = Open();
  EXPECT_NE(again, h);
  // The header is a good one, so the refusals come from the stale handle. Braced lists are
  // evaluated from left to right, so the calls run in the order written.
  for (MMRESULT r : {waveOutPrepareHeader(h, &a.hdr, sizeof(WAVEHDR)), waveOutWrite(h, &a.hdr, sizeof(WAVEHDR)),
                     waveOutUnprepareHeader(h, &a.hdr, sizeof(WAVEHDR)), waveOutReset(h), waveOutClose(h)})
    EXPECT_EQ(r, MMSYSERR_INVALHANDLE);
  EXPECT_EQ(waveOutClose(HWAVEOUT(0x12345678)), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(waveOutClose(again), MMSYSERR_NOERROR);
}

TEST_F(MediaWaveOut, TwoDevicesPlayIndependently) {
  HWAVEOUT one = Open();
  HWAVEOUT two = Open(Pcm(44100, 2, 16));
  Buffer a(2205, 0), b(17640, 0);  // 100 ms each
  Queue(one, a);
  Advance(40);
  Queue(two, b);
  // The time to the nearest end across both devices: the first has 60 ms left, the second its full
  // 100.
  EXPECT_EQ(AudioDueIn(), 60u);
  Advance(60);
  ASSERT_EQ(g_notices.size(), 1u);
  EXPECT_EQ(g_notices[0].wParam, one.value);
  // The second buffer was written at 40 ms, so it ends at 140 ms.
  Advance(40);
  ASSERT_EQ(g_notices.size(), 2u);
  EXPECT_EQ(g_notices[1].wParam, two.value);
}

// Finishing a buffer sets its flags whether or not anyone is notified, so a caller without a
// window can poll for DONE.
TEST_F(MediaWaveOut, WithoutACallbackWindowBuffersStillFinish) {
  WAVEFORMATEX f = Pcm(22050, 1, 8);
  HWAVEOUT h;
  ASSERT_EQ(waveOutOpen(&h, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  Buffer a(2205, 0);
  Queue(h, a);
  Advance(100);
  EXPECT_TRUE(g_notices.empty());
  EXPECT_EQ(a.hdr.dwFlags, WHDR_PREPARED | WHDR_DONE);
}

TEST_F(MediaWaveOut, PlaysAcrossTheClockWrap) {
  // The 32-bit millisecond count passes its top during the first buffer: 100 ms later it reads 49.
  // Comparing plain end times would go wrong here, so elapsed time has to be worked out modulo
  // 2^32.
  clock_.Set(0xFFFFFFFFu - 50);
  HWAVEOUT h = Open();
  Buffer a(2205, 0), b(2205, 0);
  Queue(h, a);
  Queue(h, b);
  Advance(100);
  EXPECT_EQ(g_notices.size(), 1u);
  EXPECT_EQ(AudioDueIn(), 100u);
  Advance(100);
  EXPECT_EQ(g_notices.size(), 2u);
  EXPECT_EQ(PositionMs(h), 200u);
}

// Each case runs a full life from open to close and makes one call fail on the way. The same call
// is then repeated and must succeed, which shows both that the failure was used up and that it
// left the state as it was.
TEST_F(MediaWaveOut, InjectedFailuresAnswerOnceAndChangeNothing) {
  struct Case {
    WaveCall call;
    MMRESULT error;
  } cases[] = {
      {WaveCall::Open, MMSYSERR_ALLOCATED}, {WaveCall::Prepare, MMSYSERR_NOMEM},
      {WaveCall::Write, MMSYSERR_ERROR},    {WaveCall::Unprepare, MMSYSERR_ERROR},
      {WaveCall::Reset, MMSYSERR_NODRIVER}, {WaveCall::GetPosition, MMSYSERR_ERROR},
      {WaveCall::Close, MMSYSERR_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.call));
    // One device's notices would otherwise be counted in the next case.
    g_notices.clear();
    WAVEFORMATEX f = Pcm(22050, 1, 8);
    HWAVEOUT h;
    if (c.call == WaveCall::Open) {
      audio_->FailNext(c.call, c.error);
      EXPECT_EQ(waveOutOpen(&h, WAVE_MAPPER, &f, kWindow, 0, CALLBACK_WINDOW), c.error);
      EXPECT_FALSE(h);
    }
    ASSERT_EQ(waveOutOpen(&h, WAVE_MAPPER, &f, kWindow, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    Buffer a(2205, 0);
    if (c.call == WaveCall::Prepare) {
      audio_->FailNext(c.call, c.error);
      EXPECT_EQ(waveOutPrepareHeader(h, &a.hdr, sizeof(WAVEHDR)), c.error);
      EXPECT_EQ(a.hdr.dwFlags, 0u);
    }
    ASSERT_EQ(waveOutPrepareHeader(h, &a.hdr, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    if (c.call == WaveCall::Write) {
      audio_->FailNext(c.call, c.error);
      EXPECT_EQ(waveOutWrite(h, &a.hdr, sizeof(WAVEHDR)), c.error);
      // The failed write leaves the header prepared but not queued, so the write below needs no
      // new prepare.
      EXPECT_EQ(a.hdr.dwFlags, WHDR_PREPARED);
      EXPECT_EQ(AudioDueIn(), std::nullopt);
    }
    ASSERT_EQ(waveOutWrite(h, &a.hdr, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    Advance(50);
    if (c.call == WaveCall::GetPosition) {
      audio_->FailNext(c.call, c.error);
      MMTIME t;
      t.wType = TIME_MS;
      EXPECT_EQ(waveOutGetPosition(h, &t, sizeof t), c.error);
    }
    EXPECT_EQ(PositionMs(h), 50u);
    if (c.call == WaveCall::Reset) {
      audio_->FailNext(c.call, c.error);
      EXPECT_EQ(waveOutReset(h), c.error);
      // After a failed reset the buffer is still in the queue and nothing has been announced; its
      // single notice comes from the successful reset below.
      EXPECT_EQ(a.hdr.dwFlags, WHDR_PREPARED | WHDR_INQUEUE);
      EXPECT_TRUE(g_notices.empty());
    }
    ASSERT_EQ(waveOutReset(h), MMSYSERR_NOERROR);
    EXPECT_EQ(g_notices.size(), 1u);
    if (c.call == WaveCall::Unprepare) {
      audio_->FailNext(c.call, c.error);
      EXPECT_EQ(waveOutUnprepareHeader(h, &a.hdr, sizeof(WAVEHDR)), c.error);
      EXPECT_EQ(a.hdr.dwFlags, WHDR_PREPARED | WHDR_DONE);
    }
    ASSERT_EQ(waveOutUnprepareHeader(h, &a.hdr, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    if (c.call == WaveCall::Close) {
      audio_->FailNext(c.call, c.error);
      EXPECT_EQ(waveOutClose(h), c.error);
    }
    // In the Close case this works because the failed close left the device open and its handle
    // valid.
    ASSERT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
  }
}

TEST_F(MediaWaveOut, AFailureCanLastUntilCleared) {
  // A count of -1 keeps the failure in force until ClearFailures. It applies to Write alone, so
  // the open and prepare that follow succeed.
  audio_->FailNext(WaveCall::Write, MMSYSERR_ERROR, -1);
  HWAVEOUT h = Open();
  Buffer a(10, 0);
  ASSERT_EQ(waveOutPrepareHeader(h, &a.hdr, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(waveOutWrite(h, &a.hdr, sizeof(WAVEHDR)), MMSYSERR_ERROR);
  audio_->ClearFailures();
  EXPECT_EQ(waveOutWrite(h, &a.hdr, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutReset(h), MMSYSERR_NOERROR);
}

TEST_F(MediaWaveOut, NoticesOfAClosedDeviceAreNotPosted) {
  // Replacing the device closes every open one; nothing it held is touched later.
  HWAVEOUT h = Open();
  Buffer a(2205, 0);
  Queue(h, a);
  SetAudioOutput(std::make_unique<HeadlessAudioOutput>());
  // Well past the buffer's end at 100 ms, so a notice would have been recorded if the replaced
  // output were still being played.
  Advance(1000);
  EXPECT_TRUE(g_notices.empty());
  EXPECT_EQ(waveOutReset(h), MMSYSERR_INVALHANDLE);
}

}  // namespace
}  // namespace plat
