#pragma once
// The sound manager: the player's wave, MIDI and CD-audio channels. Each
// channel plays one thing at a time, and a new play on it ends the old one.
// The manager tells the object that started a sound when it starts and ends
// (1106/1107 wave, 1108/1109 MIDI, 1110/1111 CD, sent at once), fades
// channel levels in steps that it posts to itself every 100 ms, and sets
// each channel's mixer line to a percentage of the volume the line had when
// the manager was made, which it writes back when it goes.
//
// The receiver (0,0,2). Actions it takes (channel bits 1 wave, 2 MIDI, 4 CD):
//   201  stop: fade time 0 stops the named channels; otherwise they fade to
//        0 and a stop of the plays current now follows after the fade time.
//        A 201 that is not a KSTSoundObjectAction stops all three.
//   300  fade the named channels to a level (relative: plus the current one).
//   1100, 1101, 1102  stop the wave, MIDI, CD channel.
//   1103, 1104, 1105  the next step of the wave, MIDI, CD fade.
//
// Every fade carries a generation: a stop, a new play or a level set from
// outside ends it, and steps of an ended fade do nothing, so a stale chain
// of steps never changes a later sound's level.

#include <array>
#include <cstdint>
#include <memory>

#include "foundation/coded_object.h"
#include "media/mixer_volume.h"
#include "media/sound_object_action.h"
#include "media/sound_players.h"

class KSTMidiObject;
class KSTObject;

// A play's answer. The duration is in ms, -1 for endless; it may be 0 for a
// play that started.
struct KSTSoundPlayResult {
  bool started = false;
  std::int32_t durationMs = 0;
};

// The step action a fade posts to the manager (made at run time only).
class KSTSoundFadeStepAction : public KSTObjectAction {
 public:
  KSTSoundFadeStepAction(std::uint32_t actionCode, std::uint32_t fadeGeneration);
  std::unique_ptr<KSTObjectAction> Clone() const override { return std::make_unique<KSTSoundFadeStepAction>(*this); }

  std::uint32_t generation;
};

// The stop that a fading 201 posts: a copy of the action with fade time 0
// that stops each named channel only while the play it faded is still on it.
class KSTSoundDelayedStopAction : public KSTSoundObjectAction {
 public:
  explicit KSTSoundDelayedStopAction(const KSTSoundObjectAction& fading);
  std::unique_ptr<KSTObjectAction> Clone() const override {
    return std::make_unique<KSTSoundDelayedStopAction>(*this);
  }

  std::array<std::uint32_t, 3> plays{};  // the channels' play serials
};

class KSTSoundManager : public KSTActionReceiver {
 public:
  static constexpr KSTObjectCode kCode{0, 0, 2};

  // Registers as (0,0,2), makes the wave and MIDI players, and saves the
  // mixer volumes. The first form takes the program's players
  // (KSTMakeSoundPlayers); with a null factory there are no players (every
  // play fails; IsValid answers false).
  KSTSoundManager();
  explicit KSTSoundManager(std::unique_ptr<KSTSoundPlayerFactory> players);
  KSTSoundManager(const KSTSoundManager&) = delete;
  KSTSoundManager& operator=(const KSTSoundManager&) = delete;
  // Stops and closes the wave player, deletes the players, the MIDI copy and
  // an owned source, writes the saved volumes back and unregisters.
  ~KSTSoundManager() override;

  bool ReceiveAction(KSTObjectAction& action, KSTActionContext& context) override;
  // Whether the wave player exists.
  bool IsValid() const { return mWavePlayer != nullptr; }

  // Wave channel. PlayWave owns the source from the call on (a play that
  // fails destroys it); `playNumber` is raised for every call, also when the
  // play then fails. PlayWaveSource leaves the source with the caller and
  // raises the number only once the player opened.
  KSTSoundPlayResult PlayWave(std::unique_ptr<KSTWaveSource> source, std::int32_t& playNumber, const KSTObject* owner,
                              std::int32_t loops, std::int32_t fromMs, std::int32_t toMs);
  KSTSoundPlayResult PlayWaveSource(KSTWaveSource& source, const KSTObject* owner, std::int32_t loops,
                                    std::int32_t fromMs, std::int32_t toMs);
  // Null: whatever plays.
  void StopWave(const KSTWaveSource* source = nullptr);
  void StopWaveByNumber(std::int32_t playNumber);
  // A source being destroyed calls this so the channel never keeps it.
  void ReleaseWaveSource(const KSTWaveSource* source);
  // Position in ms while that source (null: any) plays; -2 when the player
  // finished its play; -1 otherwise.
  std::int32_t GetWavePosition(const KSTWaveSource* source = nullptr);
  std::int32_t GetWavePlayNumber() const { return mWavePlayNumber; }

  // MIDI channel: keeps a copy of the object while its file plays.
  KSTSoundPlayResult PlayMidi(const KSTMidiObject& object, std::int32_t loops, std::int32_t fromMs, std::int32_t toMs);
  // Null: whatever plays; otherwise only the same instance.
  void StopMidi(const KSTObject* object = nullptr);

  // CD channel: TMSF positions. The object is only compared, never used.
  KSTSoundPlayResult PlayCDAudio(const KSTObject& object, std::int32_t loops, std::int32_t from, std::int32_t to);
  void StopCDAudio(const KSTObject* object = nullptr);

  void StopAll();

  // Fades answer the target clamped to 0..100; the fade starts only when the
  // given source, number or object is the channel's current one (null: any;
  // MIDI also needs an object on the channel).
  std::int32_t FadeWave(std::int32_t timeMs, std::int32_t target, const KSTWaveSource* source);
  std::int32_t FadeWaveByNumber(std::int32_t timeMs, std::int32_t target, std::int32_t playNumber);
  std::int32_t FadeMidi(std::int32_t timeMs, std::int32_t target, const KSTObject* object);
  std::int32_t FadeCDAudio(std::int32_t timeMs, std::int32_t target, const KSTObject* object);

  // 0..100; ends a running fade of the channel.
  void SetWaveLevel(std::int32_t level) { SetLevel(Channel::Wave, level, true); }
  void SetMidiLevel(std::int32_t level) { SetLevel(Channel::Midi, level, true); }
  void SetCDLevel(std::int32_t level) { SetLevel(Channel::CD, level, true); }
  std::int32_t GetWaveLevel() const { return mChannels[0].level; }
  std::int32_t GetMidiLevel() const { return mChannels[1].level; }
  std::int32_t GetCDLevel() const { return mChannels[2].level; }

  // Raised by the players.
  void NotifyWaveStarted() { SendNotice(Channel::Wave, 1106); }
  void NotifyWaveEnded() { SendNotice(Channel::Wave, 1107); }
  void NotifyMidiStarted() { SendNotice(Channel::Midi, 1108); }
  void NotifyMidiEnded() { SendNotice(Channel::Midi, 1109); }
  void NotifyCDStarted() { SendNotice(Channel::CD, 1110); }
  void NotifyCDEnded() { SendNotice(Channel::CD, 1111); }

 private:
  enum class Channel { Wave = 0, Midi = 1, CD = 2 };

  struct Owner {
    KSTObjectCode object = KSTObjectCode::Zero();
    KSTObjectCode page = KSTObjectCode::Zero();
    KSTObjectCode host = KSTObjectCode::Zero();
  };
  struct Fade {
    std::uint32_t start = 0;
    std::uint32_t duration = 0;
    std::int32_t startLevel = 0;
    std::int32_t target = 0;
    std::uint32_t generation = 0;
    bool running = false;
  };
  struct ChannelState {
    std::uint32_t line = 0;  // mixer component type
    std::uint32_t saved = (100u << 16) | 100u;
    bool savedRaw = false;
    KSTMixerRawVolume raw;
    std::int32_t level = 100;
    Fade fade;
    Owner owner;
    // Raised by every play; what a delayed stop compares.
    std::uint32_t playSerial = 0;
  };

  ChannelState& State(Channel c) { return mChannels[static_cast<int>(c)]; }
  void RecordOwner(Channel channel, const KSTObject* owner);
  void SendNotice(Channel channel, std::uint32_t code);
  void SetLevel(Channel channel, std::int32_t level, bool fromOutside);
  void EndFade(Channel channel);
  std::int32_t StartFade(Channel channel, std::int32_t timeMs, std::int32_t target, bool matches);
  void FadeStep(Channel channel);
  // Stops the wave player and forgets the source (deleted when owned).
  void DropWaveSource();
  void ReceiveStop(const KSTSoundObjectAction& action);

  std::unique_ptr<KSTSoundPlayerFactory> mFactory;
  std::unique_ptr<KSTWavePlayer> mWavePlayer;
  std::unique_ptr<KSTMidiPlayer> mMidiPlayer;
  std::unique_ptr<KSTCDAudioPlayer> mCDPlayer;
  KSTWaveSource* mWaveSource = nullptr;
  std::unique_ptr<KSTWaveSource> mOwnedWaveSource;  // mWaveSource when owned
  std::int32_t mWavePlayNumber = 0;
  std::unique_ptr<KSTMidiObject> mMidiObject;
  const KSTObject* mCDObject = nullptr;
  std::array<ChannelState, 3> mChannels;
};
