/*
 * Checks reading and writing of mixer line volumes against a simulated mixer. A test describes the
 * lines with a MixerSetup, calls the KST functions, and then looks at the returned percentages or
 * at the line gains the platform layer holds. The setup is global state, so it is put back to its
 * defaults after each test. Percentages lose precision on the way, while raw values are meant for
 * an exact save and restore.
 */
#include <gtest/gtest.h>

#include "media/mixer_volume.h"
#include "platform/media/mixer.h"

namespace {

using plat::MixerLine;
using plat::MixerLineKind;
using plat::MixerSetup;

class MixerVolume : public ::testing::Test {
 protected:
  void TearDown() override { plat::SetMixerSetup(MixerSetup{}); }

  // Replaces the whole setup, so lines other than wave-out return to their defaults, including any
  // gain written earlier.
  static void Setup(MixerLineKind kind, plat::WORD left, plat::WORD right) {
    MixerSetup s;
    s.Line(MixerLine::WaveOut) = {kind, left, right};
    plat::SetMixerSetup(s);
  }
};

TEST_F(MixerVolume, ReadsPercentagesOfFullScale) {
  struct Case {
    const char* name;
    MixerLineKind kind;
    plat::WORD left, right;
    bool ok;
    std::uint32_t wantLeft, wantRight;
  };
  // Percentages are value * 100 / 65535, rounded down: 656 gives 1 and 655 gives 0. The 7s in the
  // failing rows are the starting values, which must be left alone on failure.
  const Case cases[] = {
      {"stereo", MixerLineKind::Stereo, 0xFFFF, 0x8000, true, 100, 50},
      {"stereo, rounded down", MixerLineKind::Stereo, 656, 655, true, 1, 0},
      {"mono gives left twice", MixerLineKind::Mono, 0x4000, 0xFFFF, true, 25, 25},
      {"absent", MixerLineKind::Absent, 0xFFFF, 0xFFFF, false, 7, 7},
      {"failing", MixerLineKind::Failing, 0xFFFF, 0xFFFF, false, 7, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Setup(c.kind, c.left, c.right);
    std::uint32_t left = 7;
    std::uint32_t right = 7;
    EXPECT_EQ(KSTGetMixerVolume(kKSTMixerWaveOutLine, left, right), c.ok);
    EXPECT_EQ(left, c.wantLeft);
    EXPECT_EQ(right, c.wantRight);
  }
}

TEST_F(MixerVolume, WritesPercentagesOnTheLineOfThatComponentType) {
  plat::SetMixerSetup(MixerSetup{});
  ASSERT_TRUE(KSTSetMixerVolume(kKSTMixerSynthesizerLine, 40, 100));
  // 40 * 65535 / 100 is exactly 26214.
  EXPECT_EQ(plat::LineGain(MixerLine::Synthesizer).left, 40u * 65535 / 100);
  EXPECT_EQ(plat::LineGain(MixerLine::Synthesizer).right, 0xFFFFu);
  EXPECT_EQ(plat::LineGain(MixerLine::WaveOut).left, 0xFFFFu);  // other lines untouched

  Setup(MixerLineKind::Mono, 0xFFFF, 0xFFFF);
  ASSERT_TRUE(KSTSetMixerVolume(kKSTMixerWaveOutLine, 10, 90));  // a mono line takes left
  // 6553.5 is rounded down, and the right value of 90 is ignored, so both sides of the mono line
  // read 6553.
  EXPECT_EQ(plat::LineGain(MixerLine::WaveOut).left, 6553u);
  EXPECT_EQ(plat::LineGain(MixerLine::WaveOut).right, 6553u);

  for (MixerLineKind kind : {MixerLineKind::Absent, MixerLineKind::Failing}) {
    Setup(kind, 0x1234, 0x1234);
    EXPECT_FALSE(KSTSetMixerVolume(kKSTMixerWaveOutLine, 50, 50));
  }
  plat::SetMixerSetup(MixerSetup::All(MixerLineKind::Absent));
  EXPECT_FALSE(KSTSetMixerVolume(kKSTMixerCompactDiscLine, 50, 50));
}

TEST_F(MixerVolume, RawValuesComeBackExactly) {
  Setup(MixerLineKind::Stereo, 0x8001, 0x1235);
  KSTMixerRawVolume raw;
  ASSERT_TRUE(KSTGetMixerRawVolume(kKSTMixerWaveOutLine, raw));
  ASSERT_EQ(raw.values.size(), 2u);
  // Silences the line first, so the gains checked below can come only from the raw values.
  ASSERT_TRUE(KSTSetMixerVolume(kKSTMixerWaveOutLine, 0, 0));
  ASSERT_TRUE(KSTSetMixerRawVolume(kKSTMixerWaveOutLine, raw));
  EXPECT_EQ(plat::LineGain(MixerLine::WaveOut).left, 0x8001u);
  EXPECT_EQ(plat::LineGain(MixerLine::WaveOut).right, 0x1235u);
  // Through percentages the same volume would have come back rounded.
  std::uint32_t l = 0;
  std::uint32_t r = 0;
  ASSERT_TRUE(KSTGetMixerVolume(kKSTMixerWaveOutLine, l, r));
  ASSERT_TRUE(KSTSetMixerVolume(kKSTMixerWaveOutLine, l, r));
  // 0x8001 is 32769, which reads as 50 percent and is written back as 32767.
  EXPECT_NE(plat::LineGain(MixerLine::WaveOut).left, 0x8001u);

  // Values for a line of another channel count are refused.
  Setup(MixerLineKind::Mono, 0x2000, 0x2000);
  // The saved values are two and a mono line has one. The refusal must come before any write, so
  // the gain stays as set up.
  EXPECT_FALSE(KSTSetMixerRawVolume(kKSTMixerWaveOutLine, raw));
  EXPECT_EQ(plat::LineGain(MixerLine::WaveOut).left, 0x2000u);
}

}  // namespace
