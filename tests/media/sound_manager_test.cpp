/*
 * Drives KSTSoundManager through its direct calls and through delivered actions, using fake
 * players, sources and owners that write to one shared log. The tests look at play state, levels,
 * mixer gains, the notices sent to owners and the order of log entries. Fades and delayed stops
 * run as actions on the test application's queue, so they advance when a test moves the clock with
 * RunUntil. The manager takes the line volumes when it is built and restores them when destroyed,
 * so the mixer must be set up before Make is called.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "media/sound_manager.h"
#include "platform/media/mixer.h"
#include "tests/support/sound_fakes.h"

namespace {

using kst_test::FakeMidiObject;
using kst_test::FakeSoundOwner;
using kst_test::FakeSoundPlayers;
using kst_test::FakeWaveSource;
using kst_test::PcmFormat;
using kst_test::SentNotice;
using kst_test::SoundLog;
using kst_test::SoundTestApp;
using plat::MixerLine;
using plat::MixerLineKind;
using plat::MixerSetup;

// Not a multiple of 55, so rounding of due times to the queue's grid is visible from the first
// step.
constexpr std::uint32_t kStart = 10000;
constexpr std::uint32_t kBytesPerSecond = 176400;  // 44.1 kHz, 16-bit stereo
constexpr KSTObjectCode kView{0, 3, 1};
constexpr KSTObjectCode kPage{0, 4, 9};

// The gain a level should give on a line that was at full scale, rounded down as the mixer does:
// 50 gives 32767.
std::uint32_t Raw(std::int32_t percent) { return static_cast<std::uint32_t>(percent) * 65535u / 100u; }

class SoundManagerTest : public ::testing::Test {
 public:  // the cases' lambdas use the fixture
  SoundManagerTest() { plat::SetMixerSetup(MixerSetup{}); }
  // The manager goes first because its destruction writes the saved volumes to the mixer.
  // Resetting the mixer afterwards keeps those from reaching the next test.
  void TearDown() override {
    manager.reset();
    plat::SetMixerSetup(MixerSetup{});
  }

  // The manager owns the factory, and players merely points into it, so that pointer is dead once
  // the manager is reset. Reset an existing manager before calling this again: the new one is
  // built before the assignment would destroy the old one.
  void Make(bool withPlayers = true) {
    std::unique_ptr<FakeSoundPlayers> factory;
    if (withPlayers) {
      factory = std::make_unique<FakeSoundPlayers>(log);
      players = factory.get();
    }
    manager = std::make_unique<KSTSoundManager>(std::move(factory));
    app.soundManager = manager.get();
  }

  // The default size is five seconds of sound. A flag passed as destroyed reports when the source
  // has been deleted, which shows who owned it.
  std::unique_ptr<FakeWaveSource> Source(const char* name, std::uint32_t dataSize = 5 * kBytesPerSecond,
                                         bool* destroyed = nullptr) {
    auto s = std::make_unique<FakeWaveSource>(log, name, PcmFormat(44100), dataSize);
    s->destroyed = destroyed;
    return s;
  }

  // Plays the whole sound once: no repeats, from 0, with -1 meaning to the end. The play number is
  // passed out even when the play fails.
  KSTSoundPlayResult PlayWave(const char* name, const KSTObject* owner, std::int32_t* number = nullptr) {
    std::int32_t n = 0;
    KSTSoundPlayResult r = manager->PlayWave(Source(name), n, owner, 0, 0, -1);
    if (number != nullptr) *number = n;
    return r;
  }

  // Something on every channel.
  void PlayAll() {
    ASSERT_TRUE(PlayWave("a", &ownerA).started);
    ASSERT_TRUE(manager->PlayMidi(midiA, 0, 0, -1).started);
    ASSERT_TRUE(manager->PlayCDAudio(cdA, 0, 1, -1).started);
  }
  bool WavePlays() const { return players->wave->IsPlaying(); }
  bool MidiPlays() const { return players->midi->IsPlaying(); }
  // The CD player does not exist before the first CD play, so the pointer has to be tested first.
  bool CDPlays() const { return players->cd != nullptr && players->cd->IsOpen(); }

  // Channel bits are 1 for wave, 2 for MIDI and 4 for CD, so 7 names all three.
  static KSTSoundObjectAction Stop(std::int32_t fadeTime, std::uint8_t channels) {
    KSTSoundObjectAction a;
    a.SetActionCode(201);
    a.SetTarget(KSTSoundManager::kCode);
    a.fadeTime = fadeTime;
    a.channels = channels;
    return a;
  }
  static KSTSoundObjectAction Volume(bool relative, std::int16_t level, std::int32_t time, std::uint8_t channels) {
    KSTSoundObjectAction a;
    a.SetActionCode(300);
    a.SetTarget(KSTSoundManager::kCode);
    a.relative = relative ? 1 : 0;
    a.level = level;
    a.time = time;
    a.channels = channels;
    return a;
  }
  // Carries a code but none of the fade, level or channel fields, to see how the manager treats a
  // code without them.
  static KSTObjectAction Plain(std::uint32_t code) {
    KSTObjectAction a(KSTMakeClassCode(3, 1), 0);
    a.SetActionCode(code);
    a.SetTarget(KSTSoundManager::kCode);
    return a;
  }

  // Declared first because the application and the fakes made later write to it, and so it
  // outlives them.
  SoundLog log;
  SoundTestApp app{log, kStart};
  FakeSoundOwner ownerA{{2, 0, 5}, kView, kPage};
  // Differs from ownerA in view and page too, so a notice sent with the wrong play's codes is
  // caught.
  FakeSoundOwner ownerB{{2, 0, 6}, {0, 3, 2}, {0, 4, 10}};
  FakeMidiObject midiA{{2, 1, 7}, kView, kPage};
  FakeMidiObject midiB{{2, 1, 8}, kView, kPage};
  FakeSoundOwner cdA{{2, 2, 9}, kView, kPage};
  FakeSoundOwner cdB{{2, 2, 10}, kView, kPage};
  FakeSoundPlayers* players = nullptr;
  std::unique_ptr<KSTSoundManager> manager;
};

// Notices carry zero class and instance codes. Target, view and page must all come from the owner
// of the play that changed.
void ExpectNotice(const SentNotice& n, std::uint32_t code, const KSTObject& owner) {
  EXPECT_EQ(n.code, code);
  EXPECT_EQ(n.classCode, 0u);
  EXPECT_EQ(n.instance, 0);
  EXPECT_EQ(n.target, owner.GetCode());
  EXPECT_EQ(n.view, owner.GetHostCode());
  EXPECT_EQ(n.page, owner.GetPageCode());
}

TEST_F(SoundManagerTest, IsTheReceiver0_0_2AndValidWithAWavePlayer) {
  Make();
  EXPECT_EQ(manager->GetCode(), KSTSoundManager::kCode);
  EXPECT_TRUE(manager->IsRegistered());
  EXPECT_EQ(app.receiverTable.Find(KSTSoundManager::kCode, KSTObjectCode::Zero(), KSTObjectCode::Zero()),
            manager.get());
  EXPECT_TRUE(manager->IsValid());
  manager.reset();
  // Destroying the manager takes it out of the receiver table, so no action can be routed to a
  // dead object.
  EXPECT_EQ(app.receiverTable.GetCount(), 0u);

  // Without players nothing plays, and what was handed over is not kept.
  Make(false);
  EXPECT_FALSE(manager->IsValid());
  bool destroyed = false;
  std::int32_t number = 0;
  EXPECT_FALSE(manager->PlayWave(Source("a", kBytesPerSecond, &destroyed), number, &ownerA, 0, 0, -1).started);
  // The source was handed over, so the manager must delete it even though nothing could play it.
  EXPECT_TRUE(destroyed);
  // The number is used up by the attempt, not by a successful start.
  EXPECT_EQ(number, 1);
  EXPECT_FALSE(manager->PlayMidi(midiA, 0, 0, -1).started);
  EXPECT_FALSE(manager->PlayCDAudio(cdA, 0, 1, -1).started);
  KSTSoundObjectAction stop = Stop(0, 7);
  // A stop is still answered as handled when there is nothing to stop.
  EXPECT_TRUE(app.Deliver(stop));
  EXPECT_TRUE(app.notices.empty());
}

TEST_F(SoundManagerTest, NoticesGoToEachPlaysOwnerInOrder) {
  Make();
  ASSERT_TRUE(PlayWave("a", &ownerA).started);
  ASSERT_TRUE(PlayWave("b", &ownerB).started);
  manager->StopWave();
  ASSERT_TRUE(manager->PlayMidi(midiA, 0, 0, -1).started);
  manager->StopMidi();
  ASSERT_TRUE(manager->PlayCDAudio(cdA, 0, 3, -1).started);
  ASSERT_TRUE(manager->PlayCDAudio(cdB, 0, 4, -1).started);
  manager->StopCDAudio();

  // Start and end codes come in pairs: 1106 and 1107 for wave, 1108 and 1109 for MIDI, 1110 and
  // 1111 for CD. Four wave, two MIDI and four CD notices make ten.
  ASSERT_EQ(app.notices.size(), 10u);
  ExpectNotice(app.notices[0], 1106, ownerA);
  ExpectNotice(app.notices[1], 1107, ownerA);  // the old play ends before the new owner is taken
  ExpectNotice(app.notices[2], 1106, ownerB);
  ExpectNotice(app.notices[3], 1107, ownerB);
  ExpectNotice(app.notices[4], 1108, midiA);
  ExpectNotice(app.notices[5], 1109, midiA);
  ExpectNotice(app.notices[6], 1110, cdA);
  ExpectNotice(app.notices[7], 1111, cdA);
  ExpectNotice(app.notices[8], 1110, cdB);
  ExpectNotice(app.notices[9], 1111, cdB);

  // The old source is gone before the new one opens.
  const std::vector<std::string> secondPlay = {"wave.stop", "notice 1107 to 5", "wave.close", "delete a",
                                               "wave.open 0 0 -1", "wave.start", "notice 1106 to 6"};
  // Looks for the entries as one unbroken run, so anything logged between them fails the test as
  // well.
  auto at = std::search(log.begin(), log.end(), secondPlay.begin(), secondPlay.end());
  EXPECT_NE(at, log.end());

  // A play without an owner sends nothing.
  app.notices.clear();
  ASSERT_TRUE(PlayWave("c", nullptr).started);
  manager->StopWave();
  EXPECT_TRUE(app.notices.empty());
}

TEST_F(SoundManagerTest, StopCodesStopTheirChannels) {
  struct Case {
    const char* name;
    bool sound;  // a KSTSoundObjectAction 201 with these bits, else a plain action
    std::uint32_t code;
    std::uint8_t bits;
    bool wave, midi, cd;  // still playing afterwards
  };
  // Bits 5 are 1 + 4, wave and CD. A sound action with no bits stops nothing, whereas a plain 201,
  // which has no bits to read, stops everything.
  const Case cases[] = {
      {"1100", false, 1100, 0, false, true, true},
      {"1101", false, 1101, 0, true, false, true},
      {"1102", false, 1102, 0, true, true, false},
      {"201 wave and CD", true, 201, 5, false, true, false},
      {"201 MIDI", true, 201, 2, true, false, true},
      {"201 every channel", true, 201, 7, false, false, false},
      {"201 no channel", true, 201, 0, true, true, true},
      {"plain 201 stops all", false, 201, 0, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make();
    PlayAll();
    bool handled = false;
    if (c.sound) {
      KSTSoundObjectAction a = Stop(0, c.bits);
      handled = app.Deliver(a);
    } else {
      KSTObjectAction a = Plain(c.code);
      handled = app.Deliver(a);
    }
    EXPECT_TRUE(handled);
    EXPECT_EQ(WavePlays(), c.wave);
    EXPECT_EQ(MidiPlays(), c.midi);
    EXPECT_EQ(CDPlays(), c.cd);
    // A stop without fade time acts within the call and leaves nothing on the queue.
    EXPECT_EQ(app.Pending(), 0u);
    // Needed before the next Make, so that two managers never exist together.
    manager.reset();
  }
  Make();
  KSTObjectAction other = Plain(202);
  EXPECT_FALSE(app.Deliver(other));
  KSTObjectAction plainVolume = Plain(300);
  // Code 300 without the sound action's level and channels is answered as not handled.
  EXPECT_FALSE(app.Deliver(plainVolume));
}

TEST_F(SoundManagerTest, FadingStopStepsOnTheQueueGridThenStopsWaveAndMidi) {
  Make();
  PlayAll();
  manager->SetWaveLevel(100);
  manager->SetMidiLevel(100);
  manager->SetCDLevel(60);

  struct Step {
    std::uint32_t at, code;
    std::int32_t wave, midi;
  };
  std::vector<Step> steps;
  bool stoppedAt = false;
  std::uint32_t stopTime = 0;
  // Runs for actions taken from the queue, after the manager has handled them, so the levels
  // recorded are those the step produced. The stop delivered directly below does not reach it, or
  // the stop time would be 10000.
  app.onDelivered = [&](const KSTObjectAction& a) {
    // Picks out the one delayed stop. A second 201 would land among the steps and fail the code
    // checks there.
    if (a.GetActionCode() == 201 && !stoppedAt) {
      stoppedAt = true;
      stopTime = app.Now();
      EXPECT_FALSE(WavePlays());
      EXPECT_FALSE(MidiPlays());
    } else {
      steps.push_back({app.Now(), a.GetActionCode(), manager->GetWaveLevel(), manager->GetMidiLevel()});
    }
  };

  // Bits 3 are wave and MIDI, so CD has to keep both its play and its level.
  KSTSoundObjectAction stop = Stop(500, 3);
  ASSERT_TRUE(app.Deliver(stop));
  // The first step is taken at once.
  EXPECT_EQ(manager->GetWaveLevel(), 100);
  EXPECT_TRUE(WavePlays());
  app.RunUntil(kStart + 2000);

  ASSERT_TRUE(stoppedAt);
  EXPECT_EQ(stopTime, 10450u);  // ((10000 + 500) / 55) * 55
  EXPECT_FALSE(WavePlays());
  EXPECT_FALSE(MidiPlays());
  EXPECT_TRUE(CDPlays());
  EXPECT_EQ(manager->GetCDLevel(), 60);
  EXPECT_EQ(app.Pending(), 0u);

  // Wave and MIDI steps alternate; each came due 100 ms after the one
  // before it, on the grid, with the level the elapsed time gives.
  ASSERT_GE(steps.size(), 8u);
  std::uint32_t previous = kStart;
  std::int32_t lastWave = 100;
  for (std::size_t i = 0; i + 1 < steps.size(); i += 2) {
    const Step& w = steps[i];
    const Step& m = steps[i + 1];
    EXPECT_EQ(w.code, 1103u);
    EXPECT_EQ(m.code, 1104u);
    EXPECT_EQ(w.at, m.at);
    // From 10000 the first step is due at 10065, as 10100 is rounded down to the grid. The later
    // ones follow 55 ms apart, because 100 ms from a grid point rounds down to the next one.
    EXPECT_EQ(w.at, SoundTestApp::DueTime(previous, 100));
    EXPECT_EQ(w.at % 55, 0u);
    previous = w.at;
    if (w.at < stopTime) {
      // At 10065 the elapsed time is 65 ms, so the level is 100 - 100 * 65 / 500 = 87.
      const auto want = static_cast<std::int32_t>(100 - 100 * (w.at - kStart) / 500);
      EXPECT_EQ(w.wave, want);
      EXPECT_EQ(m.midi, want);
      EXPECT_LT(w.wave, lastWave);
      lastWave = w.wave;
    } else {
      // Steps that come due with or after the stop change nothing.
      EXPECT_EQ(w.wave, lastWave);
    }
  }
  // The stop at 10450 comes before the fade reaches 0, so the line is left at the level of the
  // step at 10395, which is 21. Stopping does not raise it again.
  EXPECT_EQ(plat::LineGain(MixerLine::WaveOut).left, Raw(lastWave));
  EXPECT_EQ(plat::LineGain(MixerLine::CompactDisc).left, Raw(60));
}

TEST_F(SoundManagerTest, LevelsAndVolumeActions) {
  Make();
  PlayAll();
  struct Case {
    const char* name;
    std::int32_t before;
    bool relative;
    std::int16_t level;
    std::int32_t time;
    std::int32_t after;
  };
  // Relative levels are added to the current one before clamping to 0 to 100: 90 + 20 gives 100
  // and 10 - 50 gives 0. Fades are clamped the same way.
  const Case cases[] = {
      {"absolute", 90, false, 35, 0, 35},
      {"relative up, clamped", 90, true, 20, 0, 100},
      {"relative down", 90, true, -20, 0, 70},
      {"relative below zero", 10, true, -50, 0, 0},
      {"absolute above 100", 50, false, 300, 0, 100},
      {"faded over 300 ms", 90, true, 20, 300, 100},
      {"faded down", 80, true, -60, 300, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    manager->SetWaveLevel(c.before);
    manager->SetCDLevel(c.before);
    // Wave and CD together, so one action has to change both channels.
    KSTSoundObjectAction a = Volume(c.relative, c.level, c.time, 1 | 4);
    ASSERT_TRUE(app.Deliver(a));
    if (c.time == 0) {
      EXPECT_EQ(app.Pending(), 0u);
    }
    // The extra 200 ms leaves room for the last step, which may come due after the nominal end of
    // the fade.
    app.RunUntil(app.Now() + static_cast<std::uint32_t>(c.time) + 200);
    EXPECT_EQ(manager->GetWaveLevel(), c.after);
    EXPECT_EQ(manager->GetCDLevel(), c.after);
    EXPECT_EQ(plat::LineGain(MixerLine::WaveOut).left, Raw(c.after));
    EXPECT_EQ(app.Pending(), 0u);
  }

  // A fade answers the clamped target, and one of no time posts nothing.
  EXPECT_EQ(manager->FadeWave(0, 140, nullptr), 100);
  EXPECT_EQ(manager->FadeWave(0, -3, nullptr), 0);
  EXPECT_EQ(manager->GetWaveLevel(), 0);
  EXPECT_EQ(app.Pending(), 0u);

  // A MIDI fade needs an object on the channel.
  manager->SetMidiLevel(50);
  manager->StopMidi();
  KSTSoundObjectAction midi = Volume(false, 10, 0, 2);
  // Handled, yet without effect, because the stop above left no MIDI object on the channel.
  ASSERT_TRUE(app.Deliver(midi));
  EXPECT_EQ(manager->GetMidiLevel(), 50);

  // Levels are percentages of what the line had at start-up.
  plat::SetMixerSetup(MixerSetup{});
  manager.reset();
  MixerSetup half;
  half.Line(MixerLine::WaveOut) = {MixerLineKind::Stereo, 0x8000, 0xFFFF};
  // Has to come after the old manager is gone, since its destruction writes to the lines, and
  // before Make, which reads them.
  plat::SetMixerSetup(half);
  Make();
  manager->SetWaveLevel(80);
  // 0x8000 was 50 percent, so level 80 becomes 40 percent on the left. The right side was at full
  // scale and gets 80.
  EXPECT_EQ(plat::LineGain(MixerLine::WaveOut).left, Raw(80 * 50 / 100));
  EXPECT_EQ(plat::LineGain(MixerLine::WaveOut).right, Raw(80));
}

TEST_F(SoundManagerTest, AStaleFadeNeverTouchesALaterSound) {
  Make();
  ASSERT_TRUE(PlayWave("a", &ownerA).started);
  manager->SetWaveLevel(100);

  struct Case {
    const char* name;
    // A function pointer taking the fixture: the lambdas capture nothing and reach the test's
    // members through the argument.
    void (*interrupt)(SoundManagerTest&);
    // -1 means the interruption sets no level itself, so the level it leaves behind is the one
    // that must last.
    std::int32_t level;
  };
  const Case cases[] = {
      {"stop, then a new play", [](SoundManagerTest& t) {
         t.manager->StopWave();
         ASSERT_TRUE(t.PlayWave("b", &t.ownerB).started);
         t.manager->SetWaveLevel(80);
       }, 80},
      {"a new play alone", [](SoundManagerTest& t) { ASSERT_TRUE(t.PlayWave("c", &t.ownerA).started); }, -1},
      {"a level from outside", [](SoundManagerTest& t) { t.manager->SetWaveLevel(70); }, 70},
      {"stop by number", [](SoundManagerTest& t) {
         t.manager->StopWaveByNumber(t.manager->GetWavePlayNumber());
       }, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    manager->SetWaveLevel(100);
    manager->FadeWave(1000, 0, nullptr);
    app.RunUntil(app.Now() + 250);
    const std::int32_t during = manager->GetWaveLevel();
    EXPECT_LT(during, 100);
    EXPECT_GT(app.Pending(), 0u);
    c.interrupt(*this);
    // Read after the interruption and before the clock moves again, so a later step of the old
    // fade would show as a difference.
    const std::int32_t want = c.level >= 0 ? c.level : manager->GetWaveLevel();
    // Longer than the whole 1000 ms fade, so steps still queued have all come due.
    app.RunUntil(app.Now() + 2000);
    EXPECT_EQ(manager->GetWaveLevel(), want);
    EXPECT_EQ(app.Pending(), 0u);
    // The stop by number leaves the channel silent, and the checks that follow need a running
    // play.
    if (!WavePlays()) {
      ASSERT_TRUE(PlayWave("d", &ownerA).started);
    }
  }

  // A new fade replaces the running one: one chain of steps, the new target.
  manager->SetWaveLevel(100);
  manager->FadeWave(1000, 0, nullptr);
  app.RunUntil(app.Now() + 120);
  manager->FadeWave(300, 50, nullptr);
  app.delivered.clear();
  app.RunUntil(app.Now() + 2000);
  EXPECT_EQ(manager->GetWaveLevel(), 50);
  std::size_t steps = 0;
  for (const auto& d : app.delivered) steps += d.second == 1103 ? 1 : 0;
  // At most six steps of the new chain (55 ms apart over 300 ms) and the one
  // stale step of the old chain, which posts no further one.
  EXPECT_LE(steps, 7u);

  // A step that is not the fade's own does nothing.
  manager->SetWaveLevel(100);
  manager->FadeWave(1000, 0, nullptr);
  // Moves the clock without running the queue. Halfway through the fade, an accepted step would
  // set the level to 50, so staying at 100 proves the foreign one was ignored.
  app.clock.Advance(500);
  KSTObjectAction foreign = Plain(1103);
  EXPECT_TRUE(app.Deliver(foreign));
  EXPECT_EQ(manager->GetWaveLevel(), 100);
}

TEST_F(SoundManagerTest, DelayedStopOnlyStopsThePlaysThatWereFaded) {
  Make();
  PlayAll();
  KSTSoundObjectAction stop = Stop(300, 7);
  ASSERT_TRUE(app.Deliver(stop));
  // Runs part of the fade, well before the stop, which is due at 10285.
  app.RunUntil(kStart + 100);
  // New plays on wave and MIDI before the stop comes due; CD keeps its play.
  ASSERT_TRUE(PlayWave("b", &ownerB).started);
  ASSERT_TRUE(manager->PlayMidi(midiB, 0, 0, -1).started);
  manager->SetWaveLevel(90);
  manager->SetMidiLevel(90);
  // Drops the notices of the replaced and new plays, so what remains must come from the delayed
  // stop.
  app.notices.clear();
  app.RunUntil(kStart + 1000);
  EXPECT_TRUE(WavePlays());
  EXPECT_TRUE(MidiPlays());
  EXPECT_FALSE(CDPlays());
  EXPECT_EQ(manager->GetWaveLevel(), 90);
  EXPECT_EQ(manager->GetMidiLevel(), 90);
  ASSERT_EQ(app.notices.size(), 1u);
  // Deciding per channel matters here: CD still has the faded play and ends, while wave and MIDI
  // have newer ones and keep both sound and level.
  ExpectNotice(app.notices[0], 1111, cdA);
}

TEST_F(SoundManagerTest, WaveDurations) {
  Make();
  struct Case {
    const char* name;
    std::uint32_t dataSize;
    std::int32_t loops, from, to;
    std::int32_t duration;
  };
  // The loop count is the number of repeats, so 2 gives three plays, and -1 never ends and answers
  // -1. A range is cut to the data before it is multiplied: (5000 - 1000) * 2 = 8000. The large
  // size needs more than 32 bits in between, and 101 times 22826144 passes INT32_MAX, so the
  // answer is held there. Two bytes round to 0 ms, which does not count as a failure.
  const Case cases[] = {
      {"whole", 5 * kBytesPerSecond, 0, 0, -1, 5000},
      {"three times", 5 * kBytesPerSecond, 2, 0, -1, 15000},
      {"endless", 5 * kBytesPerSecond, -1, 0, -1, -1},
      {"a range", 5 * kBytesPerSecond, 0, 1000, 3000, 2000},
      {"from to the end", 5 * kBytesPerSecond, 1, 1000, -1, 8000},
      {"to beyond the data", 5 * kBytesPerSecond, 0, 0, 9000, 5000},
      {"large data", 0xF0000000u, 0, 0, -1, 22826144},
      {"large data, many loops", 0xF0000000u, 100, 0, -1, INT32_MAX},
      {"rounds to 0 and still plays", 2, 0, 0, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::int32_t number = 0;
    const KSTSoundPlayResult r = manager->PlayWave(Source("s", c.dataSize), number, &ownerA, c.loops, c.from, c.to);
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.durationMs, c.duration);
    EXPECT_TRUE(WavePlays());
  }
  // The short play's source is the channel's until the channel stops.
  EXPECT_EQ(std::count(log.begin(), log.end(), "delete s"), 8);
  manager->StopWave();
  EXPECT_EQ(std::count(log.begin(), log.end(), "delete s"), 9);
}

TEST_F(SoundManagerTest, APlayThatCannotOpenLeavesTheChannelIdle) {
  Make();
  struct Case {
    const char* name;
    std::uint32_t bytesPerSecond;
    int sourceOpens, playerOpens;
  };
  const Case cases[] = {
      {"no bytes per second", 0, 1, 1},
      {"source fails", kBytesPerSecond, 0, 1},
      {"device fails", kBytesPerSecond, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(PlayWave("old", &ownerA).started);
    // Clears the old play's start notice, so the single notice checked below is its end.
    app.notices.clear();
    bool destroyed = false;
    plat::WAVEFORMATEX format = PcmFormat(44100);
    format.nAvgBytesPerSec = c.bytesPerSecond;
    auto source = std::make_unique<FakeWaveSource>(log, "new", format, kBytesPerSecond);
    source->destroyed = &destroyed;
    source->openResult = c.sourceOpens;
    players->wave->openResult = c.playerOpens;
    const std::int32_t before = manager->GetWavePlayNumber();
    std::int32_t number = 0;
    const KSTSoundPlayResult r = manager->PlayWave(std::move(source), number, &ownerB, 0, 0, -1);
    EXPECT_FALSE(r.started);
    EXPECT_EQ(r.durationMs, 0);
    // The number rises even though the play failed, so a caller's number never matches an earlier
    // play.
    EXPECT_EQ(number, before + 1);
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(players->wave->IsOpen());
    EXPECT_EQ(manager->GetWavePosition(), -1);
    ASSERT_EQ(app.notices.size(), 1u);  // only the old play's end
    ExpectNotice(app.notices[0], 1107, ownerA);
    // The player is shared between cases, unlike the source, so its result is restored for the
    // next old play to start.
    players->wave->openResult = 1;
  }

  // A source the caller keeps raises the number only once it opened.
  plat::WAVEFORMATEX silent = PcmFormat(44100);
  silent.nAvgBytesPerSec = 0;
  FakeWaveSource kept(log, "kept", silent, kBytesPerSecond);
  const std::int32_t before = manager->GetWavePlayNumber();
  // This source lives on the stack, so the manager must not delete it.
  EXPECT_FALSE(manager->PlayWaveSource(kept, &ownerA, 0, 0, -1).started);
  EXPECT_EQ(manager->GetWavePlayNumber(), before);
}

TEST_F(SoundManagerTest, PlayNumbersAndSourcesIdentifyTheWavePlay) {
  Make();
  std::int32_t first = 0;
  std::int32_t second = 0;
  ASSERT_TRUE(PlayWave("a", &ownerA, &first).started);
  ASSERT_TRUE(PlayWave("b", &ownerA, &second).started);
  EXPECT_EQ(second, first + 1);

  manager->SetWaveLevel(60);
  // The first play has been replaced, so its number no longer matches and the stop must leave the
  // current play alone.
  manager->StopWaveByNumber(first);
  EXPECT_TRUE(WavePlays());
  // The clamped target is returned even when the number does not match, so the return value does
  // not tell whether anything changed. The level below does.
  EXPECT_EQ(manager->FadeWaveByNumber(0, 30, first), 30);
  EXPECT_EQ(manager->GetWaveLevel(), 60);
  EXPECT_EQ(manager->FadeWaveByNumber(0, 130, second), 100);
  EXPECT_EQ(manager->GetWaveLevel(), 100);
  manager->StopWaveByNumber(second);
  EXPECT_FALSE(WavePlays());

  // A source the caller keeps: matched by identity, never deleted here.
  bool destroyed = false;
  auto kept = Source("kept", 5 * kBytesPerSecond, &destroyed);
  FakeWaveSource other(log, "other", PcmFormat(44100), kBytesPerSecond);
  // -1 means that nothing is on the channel, or that the source asked about is not the one there.
  EXPECT_EQ(manager->GetWavePosition(), -1);
  ASSERT_TRUE(manager->PlayWaveSource(*kept, &ownerA, 0, 0, -1).started);
  EXPECT_EQ(manager->GetWavePlayNumber(), second + 1);
  players->wave->position = 1234;
  EXPECT_EQ(manager->GetWavePosition(kept.get()), 1234);
  EXPECT_EQ(manager->GetWavePosition(), 1234);
  EXPECT_EQ(manager->GetWavePosition(&other), -1);
  manager->StopWave(&other);
  EXPECT_TRUE(WavePlays());
  EXPECT_EQ(manager->FadeWave(0, 20, &other), 20);
  EXPECT_EQ(manager->GetWaveLevel(), 100);
  // The sound ran out by itself, which leaves the source on the channel. -2 tells this apart from
  // -1, an idle channel or another source.
  players->wave->Finish();
  EXPECT_EQ(manager->GetWavePosition(kept.get()), -2);
  manager->ReleaseWaveSource(&other);
  EXPECT_TRUE(players->wave->IsOpen());
  // Releasing the current source closes the player even after the sound has finished, so the
  // caller may destroy the source afterwards.
  manager->ReleaseWaveSource(kept.get());
  EXPECT_FALSE(players->wave->IsOpen());
  EXPECT_EQ(manager->GetWavePosition(), -1);
  EXPECT_FALSE(destroyed);
}

TEST_F(SoundManagerTest, MidiAndCDAreMatchedByObject) {
  Make();
  // MIDI: the channel keeps a copy; the same instance stops it, another does not.
  const KSTSoundPlayResult midi = manager->PlayMidi(midiA, 1, 0, -1);
  EXPECT_TRUE(midi.started);
  EXPECT_EQ(midi.durationMs, 60000);
  // Endless repeats have no length, so -1 is returned as for wave.
  EXPECT_EQ(manager->PlayMidi(midiA, -1, 0, -1).durationMs, -1);
  // Same object code as midiA but another view: both have to agree for an object to count as the
  // one playing.
  FakeMidiObject sameCodeOtherView{{2, 1, 7}, {0, 3, 2}, kPage};
  manager->StopMidi(&midiB);
  manager->StopMidi(&sameCodeOtherView);
  EXPECT_TRUE(MidiPlays());
  manager->SetMidiLevel(40);
  manager->FadeMidi(0, 10, &midiB);
  EXPECT_EQ(manager->GetMidiLevel(), 40);
  // A clone has another address, so matching must go by the object's codes.
  std::unique_ptr<KSTObject> copy = midiA.Clone();
  manager->FadeMidi(0, 10, copy.get());
  EXPECT_EQ(manager->GetMidiLevel(), 10);
  manager->StopMidi(copy.get());
  EXPECT_FALSE(MidiPlays());

  // An object that names no file fails but stays on the channel until a stop.
  FakeMidiObject noFile{{2, 1, 11}, kView, kPage, ""};
  log.clear();
  EXPECT_FALSE(manager->PlayMidi(noFile, 0, 0, -1).started);
  EXPECT_EQ(std::count(log.begin(), log.end(), "midi.open "), 0);
  // Works because the failed object still occupies the channel. After it is stopped below, the
  // same call with 30 changes nothing.
  manager->FadeMidi(0, 20, nullptr);
  EXPECT_EQ(manager->GetMidiLevel(), 20);
  manager->StopMidi(&noFile);
  manager->FadeMidi(0, 30, nullptr);
  EXPECT_EQ(manager->GetMidiLevel(), 20);

  // CD: the player is made at the first play only.
  EXPECT_EQ(players->cdPlayersMade, 0);
  ASSERT_TRUE(manager->PlayCDAudio(cdA, 0, 3, -1).started);
  players->cd->length = 4321;
  // The answer is the length reported by the player, and this second play must reuse that player.
  EXPECT_EQ(manager->PlayCDAudio(cdA, 2, 3, 5).durationMs, 4321);
  EXPECT_EQ(players->cdPlayersMade, 1);
  manager->StopCDAudio(&cdB);
  EXPECT_TRUE(CDPlays());
  manager->SetCDLevel(50);
  manager->FadeCDAudio(0, 5, &cdB);
  EXPECT_EQ(manager->GetCDLevel(), 50);
  manager->FadeCDAudio(0, 5, &cdA);
  EXPECT_EQ(manager->GetCDLevel(), 5);
  manager->StopCDAudio(&cdA);
  EXPECT_FALSE(CDPlays());
  manager->StopAll();
  // Stopping everything does not make a new CD player either.
  EXPECT_EQ(players->cdPlayersMade, 1);
}

TEST_F(SoundManagerTest, ShutdownStopsAndRestoresTheSavedVolumesExactly) {
  MixerSetup setup;
  // In whole percent these are 50 and 75. The odd 0x8001 could not survive a restore through
  // percentages, which would give 0x7FFF.
  setup.Line(MixerLine::WaveOut) = {MixerLineKind::Stereo, 0x8001, 0xC000};
  setup.Line(MixerLine::Synthesizer) = {MixerLineKind::Mono, 0x4000, 0x4000};
  setup.Line(MixerLine::CompactDisc) = {MixerLineKind::Failing, 0x1111, 0x2222};
  plat::SetMixerSetup(setup);
  Make();
  bool destroyed = false;
  std::int32_t number = 0;
  ASSERT_TRUE(manager->PlayWave(Source("a", kBytesPerSecond, &destroyed), number, &ownerA, 0, 0, -1).started);
  ASSERT_TRUE(manager->PlayMidi(midiA, 0, 0, -1).started);
  ASSERT_TRUE(manager->PlayCDAudio(cdA, 0, 1, -1).started);

  // Levels scale the percentages saved at start-up.
  manager->SetWaveLevel(50);
  EXPECT_EQ(plat::LineGain(MixerLine::WaveOut).left, Raw(50 * 50 / 100));
  // 50 * 75 / 100 is 37.5, rounded down to 37 before it is turned into a gain.
  EXPECT_EQ(plat::LineGain(MixerLine::WaveOut).right, Raw(50 * 75 / 100));
  manager->SetMidiLevel(0);
  EXPECT_EQ(plat::LineGain(MixerLine::Synthesizer).left, 0u);
  manager->SetCDLevel(20);  // the failing line only remembers it
  EXPECT_EQ(manager->GetCDLevel(), 20);

  app.notices.clear();
  log.clear();
  manager.reset();
  EXPECT_EQ(plat::LineGain(MixerLine::WaveOut).left, 0x8001u);
  EXPECT_EQ(plat::LineGain(MixerLine::WaveOut).right, 0xC000u);
  EXPECT_EQ(plat::LineGain(MixerLine::Synthesizer).left, 0x4000u);
  EXPECT_TRUE(destroyed);
  // The end notices go out while the players are being taken down, and the wave source is deleted
  // last, after the player that was using it. The MIDI player is deleted with no separate stop or
  // notice logged.
  const std::vector<std::string> order = {"wave.stop", "notice 1107 to 5", "wave.close", "wave.delete",
                                          "midi.delete", "cd.stop", "notice 1111 to 9", "cd.delete", "delete a"};
  // Compares the whole log, so an extra entry fails as much as a missing one.
  EXPECT_EQ(log, order);

  // No mixer at all: levels are remembered and nothing else happens.
  plat::SetMixerSetup(MixerSetup::All(MixerLineKind::Absent));
  Make();
  manager->SetWaveLevel(40);
  // Nothing is on the MIDI channel and there is no line to write to, so this must simply return.
  manager->FadeMidi(0, 30, nullptr);
  EXPECT_EQ(manager->GetWaveLevel(), 40);
  manager.reset();
}

}  // namespace
