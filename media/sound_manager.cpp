/*
 * Runs three sound channels, wave, MIDI and CD, each with one current sound, an owner to notify, a
 * level and at most one running fade. Requests arrive as direct calls or through ReceiveAction,
 * and fades move on by posting step actions back to this receiver. Queued actions cannot be
 * recalled, so they carry a fade generation or play serial that is compared with the channel's
 * current one when they arrive. Levels are percentages of the mixer volume read at construction,
 * which the destructor writes back.
 */
#include "media/sound_manager.h"

#include <algorithm>

#include "engine/app.h"
#include "media/midi_object.h"
#include "platform/system/clock.h"

namespace {

constexpr std::uint32_t kFadeStepMs = 100;
constexpr std::uint32_t kFirstStepCode = 1103;  // wave; then MIDI, CD

std::int32_t ClampLevel(std::int32_t level) { return std::clamp(level, 0, 100); }

}  // namespace

// Addressed to the manager itself, so the posted step comes back through ReceiveAction. The
// generation names the fade it belongs to.
KSTSoundFadeStepAction::KSTSoundFadeStepAction(std::uint32_t actionCode, std::uint32_t fadeGeneration)
    : KSTObjectAction(0, 0), generation(fadeGeneration) {
  SetActionCode(actionCode);
  SetTarget(KSTSoundManager::kCode);
}

// Copies the stop request with its channel bits. The fade time is cleared because the fade has
// been started by the time this action is posted.
KSTSoundDelayedStopAction::KSTSoundDelayedStopAction(const KSTSoundObjectAction& fading)
    : KSTSoundObjectAction(fading) {
  fadeTime = 0;
}

KSTSoundManager::KSTSoundManager() : KSTSoundManager(KSTMakeSoundPlayers()) {}

KSTSoundManager::KSTSoundManager(std::unique_ptr<KSTSoundPlayerFactory> players)
    : KSTActionReceiver(KSTSoundManager::kCode.GetClassCode(), KSTSoundManager::kCode.instance),
      mFactory(std::move(players)) {
  Register();
  // Without a factory there are no players, and the play methods return an empty result. The CD
  // player is not made here but on the first PlayCDAudio.
  if (mFactory) {
    mWavePlayer = mFactory->MakeWavePlayer(*this);
    mMidiPlayer = mFactory->MakeMidiPlayer(*this);
  }
  State(Channel::Wave).line = kKSTMixerWaveOutLine;
  State(Channel::Midi).line = kKSTMixerSynthesizerLine;
  State(Channel::CD).line = kKSTMixerCompactDiscLine;
  for (ChannelState& c : mChannels) {
    // The percentages are what levels scale; the raw values are what the
    // restore writes, so that the user's volume comes back unrounded. A
    // line that cannot be read is scaled from full volume and not restored.
    std::uint32_t left = 0;
    std::uint32_t right = 0;
    // Left percentage in the low 16 bits, right in the high 16, the layout SetLevel unpacks.
    if (KSTGetMixerVolume(c.line, left, right)) c.saved = (right << 16) | left;
    c.savedRaw = KSTGetMixerRawVolume(c.line, c.raw);
  }
}

KSTSoundManager::~KSTSoundManager() {
  // The wave player was opened on a pointer to the source, so it is stopped, closed and destroyed
  // before mOwnedWaveSource is freed.
  if (mWavePlayer && mWavePlayer->IsOpen()) {
    if (mWavePlayer->IsPlaying()) mWavePlayer->Stop();
    mWavePlayer->Close();
  }
  mWaveSource = nullptr;
  mWavePlayer.reset();
  mMidiPlayer.reset();
  mCDPlayer.reset();
  mMidiObject.reset();
  mOwnedWaveSource.reset();
  for (const ChannelState& c : mChannels) {
    // Done after the players are gone, so the restored volume does not affect a sound that is
    // still playing.
    if (c.savedRaw) KSTSetMixerRawVolume(c.line, c.raw);
  }
  Unregister();
}

// ---------------------------------------------------------------------------
// Actions

bool KSTSoundManager::ReceiveAction(KSTObjectAction& action, KSTActionContext& /*context*/) {
  const std::uint32_t code = action.GetActionCode();
  switch (code) {
    case 201:
      // A sound action names its channels and may ask for a fade; any other action with this code
      // silences all three channels.
      if (const auto* sound = dynamic_cast<const KSTSoundObjectAction*>(&action)) {
        ReceiveStop(*sound);
      } else {
        StopAll();
      }
      return true;
    case 300: {
      const auto* sound = dynamic_cast<const KSTSoundObjectAction*>(&action);
      if (sound == nullptr) return false;
      // A relative request adds to the level as it stands, even in the middle of a fade: level 80
      // with -30 aims at 50. StartFade clamps the sum to 0..100.
      auto target = [&](Channel c) { return sound->level + (sound->relative != 0 ? State(c).level : 0); };
      if (sound->channels & kKSTWaveChannelBit) FadeWave(sound->time, target(Channel::Wave), nullptr);
      if (sound->channels & kKSTMidiChannelBit) FadeMidi(sound->time, target(Channel::Midi), nullptr);
      if (sound->channels & kKSTCDChannelBit) FadeCDAudio(sound->time, target(Channel::CD), nullptr);
      return true;
    }
    case 1100:
      StopWave(nullptr);
      return true;
    case 1101:
      StopMidi(nullptr);
      return true;
    case 1102:
      StopCDAudio(nullptr);
      return true;
    case 1103:
    case 1104:
    case 1105: {
      // 1104 - 1103 = 1 selects MIDI, so the Channel enumerators must stay in the order of the
      // step codes.
      const auto channel = static_cast<Channel>(code - kFirstStepCode);
      // Only the running fade's own steps count.
      const auto* step = dynamic_cast<const KSTSoundFadeStepAction*>(&action);
      if (step != nullptr && step->generation == State(channel).fade.generation) FadeStep(channel);
      // An outdated step is still reported as handled; it is merely without effect.
      return true;
    }
    default:
      return false;
  }
}

void KSTSoundManager::ReceiveStop(const KSTSoundObjectAction& action) {
  const std::uint8_t bits = action.channels;
  // Tested first because a delayed stop is also a KSTSoundObjectAction with fade time 0, and would
  // otherwise stop its channels below without the serial check.
  if (const auto* delayed = dynamic_cast<const KSTSoundDelayedStopAction*>(&action)) {
    // Only the play that was being faded is stopped. If the serial was 7 when the stop was posted
    // and a new sound has made it 8, the new sound plays on. The fade generation is not consulted,
    // so another fade of the same play does not cancel the stop.
    auto current = [&](Channel c) { return State(c).playSerial == delayed->plays[static_cast<int>(c)]; };
    if ((bits & kKSTWaveChannelBit) && current(Channel::Wave)) StopWave(nullptr);
    if ((bits & kKSTMidiChannelBit) && current(Channel::Midi)) StopMidi(nullptr);
    if ((bits & kKSTCDChannelBit) && current(Channel::CD)) StopCDAudio(nullptr);
    return;
  }
  // A negative fade time would come due at once on the queue's clock: it
  // stops at once.
  if (action.fadeTime <= 0) {
    if (bits & kKSTWaveChannelBit) StopWave(nullptr);
    if (bits & kKSTMidiChannelBit) StopMidi(nullptr);
    if (bits & kKSTCDChannelBit) StopCDAudio(nullptr);
    return;
  }
  if (bits & kKSTWaveChannelBit) FadeWave(action.fadeTime, 0, nullptr);
  if (bits & kKSTMidiChannelBit) FadeMidi(action.fadeTime, 0, nullptr);
  if (bits & kKSTCDChannelBit) FadeCDAudio(action.fadeTime, 0, nullptr);
  // The fades only lower the level to 0; this second action, due when they end, does the actual
  // stopping. It records the serials as they are now.
  auto stop = std::make_unique<KSTSoundDelayedStopAction>(action);
  for (int c = 0; c < 3; ++c) stop->plays[c] = mChannels[c].playSerial;
  // release() passes the action to the queue. With no app nothing is posted and the unique_ptr
  // frees it.
  if (KSTApp* app = KSTGetApp()) app->PostAction(static_cast<std::uint32_t>(action.fadeTime), stop.release(), nullptr);
}

// ---------------------------------------------------------------------------
// Owners and notices

void KSTSoundManager::RecordOwner(Channel channel, const KSTObject* owner) {
  // Codes are stored instead of the pointer, so a notice can still be addressed after the owning
  // object is gone.
  Owner& o = State(channel).owner;
  if (owner != nullptr) {
    o.object = owner->GetCode();
    o.page = owner->GetPageCode();
    o.host = owner->GetHostCode();
  } else {
    o = Owner{};
  }
}

void KSTSoundManager::SendNotice(Channel channel, std::uint32_t code) {
  const Owner o = State(channel).owner;
  // A zero object code means that nobody asked to be told.
  if (o.object.IsZero()) return;
  KSTApp* app = KSTGetApp();
  if (app == nullptr) return;
  KSTObjectAction notice(0, 0);
  notice.SetActionCode(code);
  notice.SetTarget(o.object);
  notice.SetViewCode(o.host);
  notice.SetPageCode(o.page);
  app->SendAction(notice);
}

// ---------------------------------------------------------------------------
// Wave channel

void KSTSoundManager::DropWaveSource() {
  // Forgotten before the player lets go of it, so that a source whose
  // destruction reports itself finds the channel already clear.
  std::unique_ptr<KSTWaveSource> owned = std::move(mOwnedWaveSource);
  mWaveSource = nullptr;
  // The local `owned` is destroyed only when this function returns, so the player stops and closes
  // while an owned source still exists.
  if (mWavePlayer && mWavePlayer->IsOpen()) {
    if (mWavePlayer->IsPlaying()) mWavePlayer->Stop();
    mWavePlayer->Close();
  }
}

KSTSoundPlayResult KSTSoundManager::PlayWave(std::unique_ptr<KSTWaveSource> source, std::int32_t& playNumber,
                                             const KSTObject* owner, std::int32_t loops, std::int32_t fromMs,
                                             std::int32_t toMs) {
  // The old fade and source go before the new owner is recorded; until then SendNotice would still
  // address the previous owner.
  EndFade(Channel::Wave);
  if (mWaveSource != nullptr) DropWaveSource();
  RecordOwner(Channel::Wave, owner);
  playNumber = ++mWavePlayNumber;
  // Counted even if the play then fails, which makes any delayed stop still queued for the earlier
  // sound outdated.
  ++State(Channel::Wave).playSerial;
  if (!source || !mWavePlayer) return {};
  // Until ownership is taken below, an early return destroys the source along with the parameter.
  if (mWavePlayer->Open(source.get(), loops, fromMs, toMs) != 1) return {};
  const plat::WAVEFORMATEX* format = source->GetFormat();
  // Without a byte rate, bytes cannot be turned into milliseconds. The player is closed first
  // because it still refers to the source about to be freed.
  if (format == nullptr || format->nAvgBytesPerSec == 0) {
    mWavePlayer->Close();
    return {};
  }
  const KSTWaveRange range = KSTComputeWaveRange(*format, source->GetDataSize(), fromMs, toMs);
  // Loops count repeats after the first pass: a 2000 ms range with 2 loops lasts 6000 ms. Negative
  // loops give -1, for no known end, and a longer total is capped at INT32_MAX.
  const std::int32_t duration = loops < 0 ? -1 : [&] {
    const std::int64_t once = KSTWaveBytesToMs(*format, range.end - range.start);
    return static_cast<std::int32_t>(std::min<std::int64_t>(once * (std::int64_t{loops} + 1), INT32_MAX));
  }();
  mOwnedWaveSource = std::move(source);
  // Recorded before Start, so a call back into the manager while the player starts already finds
  // this source as the current one.
  mWaveSource = mOwnedWaveSource.get();
  mWavePlayer->Start();
  return {true, duration};
}

// Plays a source that stays the caller's. It must remain alive until the channel lets go of it,
// which ReleaseWaveSource brings about.
KSTSoundPlayResult KSTSoundManager::PlayWaveSource(KSTWaveSource& source, const KSTObject* owner, std::int32_t loops,
                                                   std::int32_t fromMs, std::int32_t toMs) {
  EndFade(Channel::Wave);
  if (mWaveSource != nullptr) DropWaveSource();
  RecordOwner(Channel::Wave, owner);
  ++State(Channel::Wave).playSerial;
  if (!mWavePlayer) return {};
  if (mWavePlayer->Open(&source, loops, fromMs, toMs) != 1) return {};
  const plat::WAVEFORMATEX* format = source.GetFormat();
  if (format == nullptr || format->nAvgBytesPerSec == 0) {
    mWavePlayer->Close();
    return {};
  }
  // Raised here too, so that a number handed out earlier by PlayWave cannot stop this source.
  ++mWavePlayNumber;
  const KSTWaveRange range = KSTComputeWaveRange(*format, source.GetDataSize(), fromMs, toMs);
  const std::int32_t duration = loops < 0 ? -1 : [&] {
    const std::int64_t once = KSTWaveBytesToMs(*format, range.end - range.start);
    return static_cast<std::int32_t>(std::min<std::int64_t>(once * (std::int64_t{loops} + 1), INT32_MAX));
  }();
  mWaveSource = &source;
  mWavePlayer->Start();
  return {true, duration};
}

// Null stops whatever is playing; a given source is stopped only if it is the current one.
void KSTSoundManager::StopWave(const KSTWaveSource* source) {
  if (mWaveSource == nullptr || (source != nullptr && source != mWaveSource)) return;
  EndFade(Channel::Wave);
  DropWaveSource();
}

void KSTSoundManager::StopWaveByNumber(std::int32_t playNumber) {
  // Only the latest number matches, so a caller holding an older one cannot stop its successor.
  if (mWaveSource == nullptr || playNumber != mWavePlayNumber) return;
  EndFade(Channel::Wave);
  DropWaveSource();
}

void KSTSoundManager::ReleaseWaveSource(const KSTWaveSource* source) {
  // Unlike in StopWave, null does nothing here: the call concerns one particular source.
  if (source == nullptr || source != mWaveSource) return;
  EndFade(Channel::Wave);
  DropWaveSource();
}

std::int32_t KSTSoundManager::GetWavePosition(const KSTWaveSource* source) {
  // -1 means no matching sound, or one neither playing nor finished; -2 means that it has played
  // to its end.
  if (mWaveSource == nullptr || (source != nullptr && source != mWaveSource) || !mWavePlayer) return -1;
  if (mWavePlayer->IsPlaying()) return static_cast<std::int32_t>(mWavePlayer->GetPosition());
  return mWavePlayer->IsFinished() ? -2 : -1;
}

// ---------------------------------------------------------------------------
// MIDI and CD channels

KSTSoundPlayResult KSTSoundManager::PlayMidi(const KSTMidiObject& object, std::int32_t loops, std::int32_t fromMs,
                                             std::int32_t toMs) {
  EndFade(Channel::Midi);
  if (mMidiObject) {
    // Held locally so that the old copy outlives the player's use of it while mMidiObject already
    // reads as empty.
    std::unique_ptr<KSTMidiObject> old = std::move(mMidiObject);
    if (mMidiPlayer) {
      if (mMidiPlayer->IsPlaying()) mMidiPlayer->Stop();
      if (mMidiPlayer->IsOpen()) mMidiPlayer->Close();
    }
  }
  RecordOwner(Channel::Midi, &object);
  ++State(Channel::Midi).playSerial;
  // The channel keeps its own clone, so the caller's object may go away during play. If the clone
  // is not a KSTMidiObject, it is freed and the play fails at the check below.
  std::unique_ptr<KSTObject> copy = object.Clone();
  if (auto* midi = dynamic_cast<KSTMidiObject*>(copy.get())) {
    copy.release();
    mMidiObject.reset(midi);
  }
  ZpString path;
  if (!mMidiObject || !mMidiObject->GetFilePath(path)) return {};
  if (!mMidiPlayer || mMidiPlayer->Open(path) != 1) return {};
  if (mMidiPlayer->Play(loops, fromMs, toMs) != 1) return {};
  return {true, mMidiPlayer->GetLength()};
}

void KSTSoundManager::StopMidi(const KSTObject* object) {
  // The channel holds a clone, so addresses would never match; IsSameInstance does the comparison
  // instead.
  if (!mMidiObject || (object != nullptr && !object->IsSameInstance(*mMidiObject))) return;
  EndFade(Channel::Midi);
  std::unique_ptr<KSTMidiObject> copy = std::move(mMidiObject);
  if (mMidiPlayer) {
    if (mMidiPlayer->IsPlaying()) mMidiPlayer->Stop();
    if (mMidiPlayer->IsOpen()) mMidiPlayer->Close();
  }
}

KSTSoundPlayResult KSTSoundManager::PlayCDAudio(const KSTObject& object, std::int32_t loops, std::int32_t from,
                                                std::int32_t to) {
  EndFade(Channel::CD);
  // The player is created once and reused, so a later play has to stop the earlier one first.
  if (mCDPlayer) {
    mCDPlayer->Stop();
  } else if (mFactory) {
    mCDPlayer = mFactory->MakeCDAudioPlayer(*this);
  }
  // Only the address is kept, not a copy; StopCDAudio and FadeCDAudio compare it with the object
  // they are given.
  mCDObject = &object;
  RecordOwner(Channel::CD, &object);
  ++State(Channel::CD).playSerial;
  if (!mCDPlayer) return {};
  const bool started = mCDPlayer->Play(loops, from, to) == 1;
  return {started, mCDPlayer->GetLength()};
}

void KSTSoundManager::StopCDAudio(const KSTObject* object) {
  if (object != nullptr && object != mCDObject) return;
  EndFade(Channel::CD);
  if (mCDPlayer) {
    mCDObject = nullptr;
    mCDPlayer->Stop();
  }
}

void KSTSoundManager::StopAll() {
  StopWave(nullptr);
  StopMidi(nullptr);
  StopCDAudio(nullptr);
}

// ---------------------------------------------------------------------------
// Fades and levels

std::int32_t KSTSoundManager::FadeWave(std::int32_t timeMs, std::int32_t target, const KSTWaveSource* source) {
  // A null source matches even on an idle channel, so the level can change with nothing playing.
  // FadeMidi, in contrast, needs a held object.
  return StartFade(Channel::Wave, timeMs, target, source == nullptr || source == mWaveSource);
}

std::int32_t KSTSoundManager::FadeWaveByNumber(std::int32_t timeMs, std::int32_t target, std::int32_t playNumber) {
  return StartFade(Channel::Wave, timeMs, target, playNumber == mWavePlayNumber);
}

std::int32_t KSTSoundManager::FadeMidi(std::int32_t timeMs, std::int32_t target, const KSTObject* object) {
  const bool matches = mMidiObject && (object == nullptr || object->IsSameInstance(*mMidiObject));
  return StartFade(Channel::Midi, timeMs, target, matches);
}

std::int32_t KSTSoundManager::FadeCDAudio(std::int32_t timeMs, std::int32_t target, const KSTObject* object) {
  return StartFade(Channel::CD, timeMs, target, object == nullptr || object == mCDObject);
}

std::int32_t KSTSoundManager::StartFade(Channel channel, std::int32_t timeMs, std::int32_t target, bool matches) {
  const std::int32_t clamped = ClampLevel(target);
  // The caller gets the clamped target even when its sound is not the current one; the channel is
  // then left untouched.
  if (!matches) return clamped;
  ChannelState& c = State(channel);
  // A new generation turns the steps still queued for an earlier fade into outdated ones, so two
  // fades never drive one channel together.
  c.fade.generation++;
  c.fade.running = true;
  c.fade.start = plat::timeGetTime();
  // A negative time would never end: it sets the level at once.
  c.fade.duration = static_cast<std::uint32_t>(std::max(timeMs, 0));
  c.fade.startLevel = c.level;
  c.fade.target = clamped;
  // The first step runs at once. With duration 0 it already sets the target and posts nothing.
  FadeStep(channel);
  return clamped;
}

void KSTSoundManager::FadeStep(Channel channel) {
  Fade& f = State(channel).fade;
  if (!f.running) return;
  // Unsigned subtraction stays right when the millisecond clock wraps: from 0xFFFFFFF0 to 0x10
  // gives 32.
  const std::uint32_t elapsed = plat::timeGetTime() - f.start;
  if (elapsed >= f.duration) {
    f.running = false;
    SetLevel(channel, f.target, false);
    return;
  }
  // 64 bits: a long fade's elapsed time times the level span overflows 32.
  const std::int64_t level =
      f.startLevel + std::int64_t{f.target - f.startLevel} * std::int64_t{elapsed} / std::int64_t{f.duration};
  SetLevel(channel, static_cast<std::int32_t>(level), false);
  if (KSTApp* app = KSTGetApp()) {
    const auto code = kFirstStepCode + static_cast<std::uint32_t>(channel);
    app->PostAction(kFadeStepMs, new KSTSoundFadeStepAction(code, f.generation), nullptr);
  }
}

// Leaves the level where the fade had brought it; only the steps still to come are cancelled.
void KSTSoundManager::EndFade(Channel channel) {
  Fade& f = State(channel).fade;
  f.generation++;
  f.running = false;
}

void KSTSoundManager::SetLevel(Channel channel, std::int32_t level, bool fromOutside) {
  // Fade steps pass false, since ending the fade here would make the step they post next outdated.
  if (fromOutside) EndFade(channel);
  ChannelState& c = State(channel);
  const std::int32_t clamped = ClampLevel(level);
  const auto value = static_cast<std::uint32_t>(clamped);
  // Level 100 gives back the start-up volume, not the mixer's full scale: with 80 saved, level 50
  // writes 40.
  const std::uint32_t left = value * (c.saved & 0xFFFFu) / 100;
  const std::uint32_t right = value * (c.saved >> 16) / 100;
  // A mixer that fails is ignored; the level is still the channel's.
  KSTSetMixerVolume(c.line, left, right);
  c.level = clamped;
}
