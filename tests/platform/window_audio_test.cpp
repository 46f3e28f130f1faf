// Wave output under the headless back end: a finished buffer's notice comes
// through the message queue, on time on the virtual clock.
#include <gtest/gtest.h>

#include <vector>

#include "platform/media/wave_out.h"
#include "tests/platform/window_fixture.h"

namespace plat {
namespace {

class HeadlessAudioTest : public plat::testing::HeadlessTest {};

TEST_F(HeadlessAudioTest, BufferDoneArrivesAsAMessageWhenItsTimeHasCome) {
  RegisterRecordingClass("AUDIO_SINK");
  HWND sink = Make("AUDIO_SINK", 0, 0, 0, 10, 10);
  ASSERT_TRUE(sink);

  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = 1;
  f.nSamplesPerSec = 8000;
  f.wBitsPerSample = 8;
  f.nBlockAlign = 1;
  f.nAvgBytesPerSec = 8000;
  HWAVEOUT out;
  // With CALLBACK_WINDOW the callback argument is read as a window handle, so the done notice is
  // addressed to the sink.
  ASSERT_EQ(waveOutOpen(&out, WAVE_MAPPER, &f, static_cast<DWORD_PTR>(sink.value), 0, CALLBACK_WINDOW),
            MMSYSERR_NOERROR);
  // 800 one-byte samples at 8000 a second last 800 / 8000 = 0.1 s.
  std::vector<char> samples(800, 0);  // 100 ms
  // The header and the samples are used by reference, so both must live until the done notice
  // arrives.
  WAVEHDR header{};
  header.lpData = samples.data();
  header.dwBufferLength = static_cast<DWORD>(samples.size());
  ASSERT_EQ(waveOutPrepareHeader(out, &header, sizeof header), MMSYSERR_NOERROR);
  // Taken before the write, so the measured wait covers the whole playing time.
  const DWORD start = timeGetTime();
  ASSERT_EQ(waveOutWrite(out, &header, sizeof header), MMSYSERR_NOERROR);

  MSG msg;
  ASSERT_GT(GetMessageA(&msg, HWND(), 0, 0), 0);
  EXPECT_EQ(msg.message, static_cast<UINT>(MM_WOM_DONE));
  EXPECT_EQ(msg.hwnd, sink);
  EXPECT_TRUE(header.dwFlags & WHDR_DONE);
  const DWORD waited = timeGetTime() - start;
  EXPECT_GE(waited, 100u);
  // Allows less than 10 ms of lateness over the exact 100 ms.
  EXPECT_LT(waited, 110u);

  waveOutUnprepareHeader(out, &header, sizeof header);
  waveOutClose(out);
  DestroyWindow(sink);
}

}  // namespace
}  // namespace plat
