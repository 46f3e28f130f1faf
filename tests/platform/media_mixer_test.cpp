/*
 * Exercises the Windows mixer calls and LineGain, the value they feed, against line setups chosen
 * by each test. FindVolume walks from device to line to control, Details reads or writes the
 * control it found, and the percent helpers are built on those two. The setup installed by
 * SetMixerSetup is shared by all these calls, so the fixture puts the default back after each
 * test. Replacing the setup also ends open handles, so a handle must be used before the next
 * replacement.
 */
#include "platform/media/mixer.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

namespace plat {
namespace {

// The order matters: tests index this array with MixerLine values and with source numbers of the
// default setup, so entry i must describe the same line in all three.
constexpr DWORD kTypes[3] = {MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER,
                             MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC};

// The volume control of a line found the way the engine looks for it: each
// device from 0, its capabilities, the line by component type, room for ten
// controls, the first of type volume.
struct Found {
  DWORD controlId;
  // Taken from the line, not the control: 2 for stereo, 1 for mono. Callers pass it on as the
  // number of values to transfer.
  DWORD channels;
};
// A failure at any step moves on to the next device, so the result is empty both when there is no
// device and when no device has a matching line with a volume control. The volume itself is not
// read, so a control that cannot be read is still found.
std::optional<Found> FindVolume(DWORD componentType) {
  for (UINT dev = 0; dev < mixerGetNumDevs(); ++dev) {
    MIXERCAPSA caps;
    // The calls return 0 (MMSYSERR_NOERROR) for success, so a nonzero result means this device is
    // skipped.
    if (mixerGetDevCaps(dev, &caps, sizeof caps)) continue;
    MIXERLINEA line;
    line.cbStruct = sizeof line;
    line.dwComponentType = componentType;
    if (mixerGetLineInfo(HMIXEROBJ(dev), &line, MIXER_OBJECTF_MIXER | MIXER_GETLINEINFOF_COMPONENTTYPE)) continue;
    MIXERCONTROLA controls[10];
    MIXERLINECONTROLSA lc;
    lc.cbStruct = sizeof lc;
    lc.dwLineID = line.dwLineID;
    // The count tells the call how many entries it may fill, so it is capped at the size of the
    // array.
    lc.cControls = line.cControls < 10 ? line.cControls : 10;
    lc.cbmxctrl = sizeof(MIXERCONTROLA);
    lc.pamxctrl = controls;
    // The zero test comes first so that a line without controls never reaches the call.
    if (lc.cControls == 0 || mixerGetLineControls(HMIXEROBJ(dev), &lc, MIXER_OBJECTF_MIXER | MIXER_GETLINECONTROLSF_ALL))
      continue;
    for (DWORD i = 0; i < lc.cControls; ++i)
      if (controls[i].dwControlType == MIXERCONTROL_CONTROLTYPE_VOLUME) return Found{controls[i].dwControlID, line.cChannels};
  }
  return std::nullopt;
}

// Works on device 0 whatever device the control was found on. The values array must hold one entry
// per channel passed; a channel count of 1 on a stereo control sets both sides from the single
// value.
MMRESULT Details(bool set, DWORD control, DWORD channels, MIXERCONTROLDETAILS_UNSIGNED* values) {
  MIXERCONTROLDETAILS cd;
  cd.cbStruct = sizeof cd;
  cd.dwControlID = control;
  cd.cChannels = channels;
  cd.cbDetails = sizeof(MIXERCONTROLDETAILS_UNSIGNED);
  cd.paDetails = values;
  return set ? mixerSetControlDetails(HMIXEROBJ(0), &cd, MIXER_OBJECTF_MIXER | MIXER_SETCONTROLDETAILSF_VALUE)
             : mixerGetControlDetails(HMIXEROBJ(0), &cd, MIXER_OBJECTF_MIXER | MIXER_GETCONTROLDETAILSF_VALUE);
}

class MediaMixer : public ::testing::Test {
 protected:
  // Tests leave absent, failing or uneven lines behind, and the setup outlives the fixture object.
  // Without this the next test would not start from three stereo lines.
  void TearDown() override { SetMixerSetup(MixerSetup{}); }
};

TEST_F(MediaMixer, TheDefaultHasThreeStereoLinesAtFullVolume) {
  ASSERT_EQ(mixerGetNumDevs(), 1u);
  MIXERCAPSA caps;
  ASSERT_EQ(mixerGetDevCaps(0, &caps, sizeof caps), MMSYSERR_NOERROR);
  EXPECT_EQ(caps.cDestinations, 1u);
  MIXERLINEA speakers;
  speakers.cbStruct = sizeof speakers;
  ASSERT_EQ(mixerGetLineInfo(HMIXEROBJ(0), &speakers, MIXER_GETLINEINFOF_DESTINATION), MMSYSERR_NOERROR);
  EXPECT_EQ(speakers.dwComponentType, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS);
  EXPECT_EQ(speakers.cConnections, 3u);

  // In the default setup source number i is the line of kTypes[i], so each line is reached twice,
  // by number and by type.
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    MIXERLINEA source;
    source.cbStruct = sizeof source;
    source.dwSource = static_cast<DWORD>(i);
    ASSERT_EQ(mixerGetLineInfo(HMIXEROBJ(0), &source, MIXER_GETLINEINFOF_SOURCE), MMSYSERR_NOERROR);
    EXPECT_EQ(source.dwComponentType, kTypes[i]);
    EXPECT_TRUE(source.fdwLine & MIXERLINE_LINEF_SOURCE);
    std::optional<Found> v = FindVolume(kTypes[i]);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->channels, 2u);
    MIXERCONTROLDETAILS_UNSIGNED values[2];
    ASSERT_EQ(Details(false, v->controlId, 2, values), MMSYSERR_NOERROR);
    EXPECT_EQ(values[0].dwValue, 65535u);
    EXPECT_EQ(values[1].dwValue, 65535u);
  }
}

// Writes through the control and checks both ways out: the control's own details and LineGain.
TEST_F(MediaMixer, VolumesRoundTripAndBecomeTheLinesGain) {
  for (MixerLine line : {MixerLine::WaveOut, MixerLine::Synthesizer, MixerLine::CompactDisc}) {
    SCOPED_TRACE(static_cast<int>(line));
    Found v = *FindVolume(kTypes[static_cast<int>(line)]);
    // The two sides differ so that swapped channels would show. 13107 is a fifth of 65535.
    MIXERCONTROLDETAILS_UNSIGNED set[2] = {{32767}, {13107}};
    ASSERT_EQ(Details(true, v.controlId, 2, set), MMSYSERR_NOERROR);
    MIXERCONTROLDETAILS_UNSIGNED got[2];
    ASSERT_EQ(Details(false, v.controlId, 2, got), MMSYSERR_NOERROR);
    EXPECT_EQ(got[0].dwValue, 32767u);
    EXPECT_EQ(got[1].dwValue, 13107u);
    EXPECT_EQ(LineGain(line).left, 32767);
    EXPECT_EQ(LineGain(line).right, 13107);

    // One channel stands for all of them; values past the top are held there.
    MIXERCONTROLDETAILS_UNSIGNED one = {70000};
    ASSERT_EQ(Details(true, v.controlId, 1, &one), MMSYSERR_NOERROR);
    // Cutting 70000 to 16 bits would give 4464, so 65535 here shows the value is clamped and not
    // wrapped.
    EXPECT_EQ(LineGain(line).left, 65535);
    EXPECT_EQ(LineGain(line).right, 65535);
  }
  // Lines are independent.
  Found wave = *FindVolume(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT);
  // The loop left all three lines at 65535, so the CD line still reading 65535 after this write
  // shows that it did not spread.
  MIXERCONTROLDETAILS_UNSIGNED zero[2] = {{0}, {0}};
  ASSERT_EQ(Details(true, wave.controlId, 2, zero), MMSYSERR_NOERROR);
  EXPECT_EQ(LineGain(MixerLine::WaveOut).left, 0);
  EXPECT_EQ(LineGain(MixerLine::CompactDisc).left, 65535);
}

// The engine's percentage scale over the mixer: left and right of 0..100.
std::optional<std::pair<DWORD, DWORD>> GetPercent(DWORD type) {
  // Empty when the control is missing or cannot be read. A mono line reports its one value for
  // both sides.
  std::optional<Found> v = FindVolume(type);
  if (!v) return std::nullopt;
  MIXERCONTROLDETAILS_UNSIGNED values[2];
  if (Details(false, v->controlId, v->channels, values)) return std::nullopt;
  // Integer division rounds down: 39321 * 100 / 65535 is exactly 60, but 19660 * 100 / 65535 is
  // 29. The largest product, 6553500, fits a DWORD.
  DWORD left = values[0].dwValue * 100 / 65535;
  return std::make_pair(left, v->channels > 1 ? values[1].dwValue * 100 / 65535 : left);
}
bool SetPercent(DWORD type, DWORD left, DWORD right) {
  std::optional<Found> v = FindVolume(type);
  if (!v) return false;
  MIXERCONTROLDETAILS_UNSIGNED values[2];
  // The values read here are overwritten below; the read matters for its result, which stops a
  // line whose details fail before anything is written.
  if (Details(false, v->controlId, v->channels, values)) return false;
  // Percentages are expected in 0..100. 60 becomes 39321 exactly, while 30 gives 19660.5 and is
  // cut to 19660.
  values[0].dwValue = left * 65535 / 100;
  // On a mono line the channel count passed below is 1, so this second value is filled in but not
  // used, and the left percentage decides the volume.
  values[1].dwValue = right * 65535 / 100;
  return Details(true, v->controlId, v->channels, values) == MMSYSERR_NOERROR;
}

// Runs the same set and read over four setups in which all three lines are of one kind.
TEST_F(MediaMixer, LineSetupsPerRun) {
  struct Case {
    const char* name;
    MixerSetup setup;
    bool works;
    std::pair<DWORD, DWORD> afterSet;  // set (60, 30), read back (30 truncates twice to 29)
  } cases[] = {
      {"none", MixerSetup::All(MixerLineKind::Absent), false, {}},
      {"mono", MixerSetup::All(MixerLineKind::Mono), true, {60, 60}},
      {"stereo", MixerSetup::All(MixerLineKind::Stereo), true, {60, 29}},
      {"failing", MixerSetup::All(MixerLineKind::Failing, 40000), false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case installs a whole new setup, so volumes written in the case before do not carry
    // over.
    SetMixerSetup(c.setup);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(SetPercent(kTypes[i], 60, 30), c.works);
      std::optional<std::pair<DWORD, DWORD>> got = GetPercent(kTypes[i]);
      EXPECT_EQ(got.has_value(), c.works);
      // In the cases that do not work there is no pair to compare, and afterSet is just a
      // placeholder.
      if (got) {
        EXPECT_EQ(*got, c.afterSet);
      }
    }
    // Gains are compared here for working lines alone, since an absent or failing line still has a
    // gain, checked after the loop.
    if (c.works) {
      EXPECT_EQ(LineGain(MixerLine::WaveOut).left, 39321);
      // A mono line gives both sides its one volume, 39321. The stereo line keeps its own right
      // value, 30 percent cut to 19660.
      EXPECT_EQ(LineGain(MixerLine::WaveOut).right, c.afterSet.second == 60 ? 39321 : 19660);
    }
  }
  // A failing line is found and keeps the volume it started with as its gain.
  SetMixerSetup(MixerSetup::All(MixerLineKind::Failing, 40000));
  // Finding succeeds because device, line and control list all answer; what fails is reading or
  // writing the details, as the case above showed.
  EXPECT_TRUE(FindVolume(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT));
  EXPECT_EQ(LineGain(MixerLine::WaveOut).left, 40000);
  // Without a device every call says so and the gains are full.
  SetMixerSetup(MixerSetup::All(MixerLineKind::Absent));
  // With all three lines absent the device itself is gone, unlike a single absent line, which
  // leaves a device with fewer sources.
  EXPECT_EQ(mixerGetNumDevs(), 0u);
  MIXERCAPSA caps;
  EXPECT_NE(mixerGetDevCaps(0, &caps, sizeof caps), MMSYSERR_NOERROR);
  MIXERLINEA line;
  line.cbStruct = sizeof line;
  EXPECT_EQ(mixerGetLineInfo(HMIXEROBJ(0), &line, MIXER_GETLINEINFOF_DESTINATION), MMSYSERR_BADDEVICEID);
  EXPECT_EQ(LineGain(MixerLine::Synthesizer).left, 65535);
}

TEST_F(MediaMixer, LinesMixAndStartAtTheirFirstVolumes) {
  MixerSetup s;
  // Starting volumes are raw 16-bit values: 0x8000 is 32768, or 50 percent after rounding down,
  // and 0x4000 is 25 percent.
  s.Line(MixerLine::WaveOut) = {MixerLineKind::Stereo, 0x8000, 0x4000};
  s.Line(MixerLine::Synthesizer) = {MixerLineKind::Absent};
  // Mono takes one volume: 0x2000 is 8192, which is 12.5 percent and reads back as 12 on both
  // sides.
  s.Line(MixerLine::CompactDisc) = {MixerLineKind::Mono, 0x2000};
  SetMixerSetup(s);
  EXPECT_EQ(GetPercent(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT), std::make_pair(DWORD{50}, DWORD{25}));
  EXPECT_FALSE(GetPercent(MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER));
  EXPECT_EQ(GetPercent(MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC), std::make_pair(DWORD{12}, DWORD{12}));
  EXPECT_EQ(LineGain(MixerLine::CompactDisc).right, 0x2000);

  MIXERLINEA line;
  line.cbStruct = sizeof line;
  line.dwComponentType = MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER;
  // The device exists but has no such line, so the error is about the line and not the device id.
  EXPECT_EQ(mixerGetLineInfo(HMIXEROBJ(0), &line, MIXER_GETLINEINFOF_COMPONENTTYPE), MIXERR_INVALLINE);
  ASSERT_EQ(mixerGetLineInfo(HMIXEROBJ(0), &line, MIXER_GETLINEINFOF_DESTINATION), MMSYSERR_NOERROR);
  // Absent lines are not counted as connections and take no source number, so a source number
  // cannot be used as a MixerLine value once a line is missing.
  EXPECT_EQ(line.cConnections, 2u);
  // The CD line is the second source now.
  line.dwSource = 1;
  ASSERT_EQ(mixerGetLineInfo(HMIXEROBJ(0), &line, MIXER_GETLINEINFOF_SOURCE), MMSYSERR_NOERROR);
  EXPECT_EQ(line.dwComponentType, MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC);
  EXPECT_EQ(line.cChannels, 1u);
  line.dwSource = 2;
  EXPECT_EQ(mixerGetLineInfo(HMIXEROBJ(0), &line, MIXER_GETLINEINFOF_SOURCE), MIXERR_INVALLINE);
}

// Covers the ways to name a mixer and a control, then the refusals for wrong sizes, counts, ids
// and handles.
TEST_F(MediaMixer, HandlesAndBadArguments) {
  HMIXER h;
  ASSERT_EQ(mixerOpen(&h, 0, 0, 0, MIXER_OBJECTF_MIXER), MMSYSERR_NOERROR);
  EXPECT_TRUE(h);
  MIXERLINEA line;
  line.cbStruct = sizeof line;
  line.dwComponentType = MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT;
  // The HMIXER flag says that the first argument is an open handle; the MIXER flag used elsewhere
  // takes a device number.
  EXPECT_EQ(mixerGetLineInfo(h, &line, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_COMPONENTTYPE), MMSYSERR_NOERROR);
  MIXERCAPSA caps;
  EXPECT_EQ(mixerGetDevCaps(h.value, &caps, sizeof caps), MMSYSERR_NOERROR);

  // Controls one by type and one by id name the same control.
  MIXERCONTROLA byType, byId;
  MIXERLINECONTROLSA lc;
  lc.cbStruct = sizeof lc;
  lc.dwLineID = line.dwLineID;
  lc.u.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
  lc.cControls = 1;
  lc.cbmxctrl = sizeof(MIXERCONTROLA);
  lc.pamxctrl = &byType;
  ASSERT_EQ(mixerGetLineControls(h, &lc, MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ONEBYTYPE), MMSYSERR_NOERROR);
  EXPECT_EQ(byType.Bounds.u.dwMaximum, 65535u);
  // The type and the id share a union, so storing the id overwrites the type. The type must be set
  // again before the next lookup by type.
  lc.u.dwControlID = byType.dwControlID;
  lc.pamxctrl = &byId;
  ASSERT_EQ(mixerGetLineControls(h, &lc, MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ONEBYID), MMSYSERR_NOERROR);
  EXPECT_EQ(byId.dwControlType, MIXERCONTROL_CONTROLTYPE_VOLUME);
  EXPECT_EQ(lc.dwLineID, line.dwLineID);
  lc.u.dwControlType = 0x20010002;  // a mute switch: there is none
  EXPECT_EQ(mixerGetLineControls(h, &lc, MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ONEBYTYPE), MIXERR_INVALCONTROL);
  // The stated entry size must match the structure, or the call refuses to fill the array.
  lc.cbmxctrl = sizeof(MIXERCONTROLA) - 4;
  EXPECT_EQ(mixerGetLineControls(h, &lc, MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ALL), MMSYSERR_INVALPARAM);

  MIXERCONTROLDETAILS_UNSIGNED values[3];
  // Three values are asked of a two-channel control. The array does have room for three, so the
  // refusal is about the control's channel count.
  EXPECT_EQ(Details(false, byType.dwControlID, 3, values), MMSYSERR_INVALPARAM);
  EXPECT_EQ(Details(false, 99, 2, values), MIXERR_INVALCONTROL);
  EXPECT_EQ(Details(false, byType.dwControlID, 2, nullptr), MMSYSERR_INVALPARAM);
  line.cbStruct = sizeof line - 1;
  EXPECT_EQ(mixerGetLineInfo(HMIXEROBJ(0), &line, MIXER_GETLINEINFOF_DESTINATION), MMSYSERR_INVALPARAM);
  line.cbStruct = sizeof line;
  EXPECT_EQ(mixerGetLineInfo(HMIXEROBJ(1), &line, MIXER_GETLINEINFOF_DESTINATION), MMSYSERR_BADDEVICEID);
  EXPECT_EQ(mixerOpen(&h, 0, 0x10007, 0, CALLBACK_WINDOW), MMSYSERR_NOTSUPPORTED);
  // The variable still held the handle opened at the top, so this shows that a refused open clears
  // it.
  EXPECT_FALSE(h);

  // A closed handle, or one from before the mixer was replaced, is refused.
  HMIXER a, b;
  ASSERT_EQ(mixerOpen(&a, 0, 0, 0, 0), MMSYSERR_NOERROR);
  ASSERT_EQ(mixerClose(a), MMSYSERR_NOERROR);
  EXPECT_EQ(mixerClose(a), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(mixerGetLineInfo(a, &line, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_DESTINATION), MMSYSERR_INVALHANDLE);
  ASSERT_EQ(mixerOpen(&b, 0, 0, 0, 0), MMSYSERR_NOERROR);
  // A new handle must differ from the closed one, or a stale copy of the old handle would reach
  // the new mixer.
  EXPECT_NE(a, b);
  // Installing a setup ends open handles even when it equals the one in place.
  SetMixerSetup(MixerSetup{});
  EXPECT_EQ(mixerClose(b), MMSYSERR_INVALHANDLE);
}

}  // namespace
}  // namespace plat
