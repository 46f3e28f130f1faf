// Stand-ins for the sound manager's players and their sources, an
// application that keeps the notices it is sent and queues posted actions on
// the event queue's 55 ms grid, and page objects to own sounds. Every fake
// writes what it is asked to do into one shared log, so tests can check the
// order of device calls and notices together.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/event_queue.h"
#include "engine/object_tree.h"
#include "media/midi_object.h"
#include "media/sound_manager.h"
#include "platform/system/clock.h"
#include "tests/support/recording_app.h"

namespace kst_test {

using SoundLog = std::vector<std::string>;

class FakeWaveSource : public KSTWaveSource {
 public:
  FakeWaveSource(SoundLog& log, std::string name, const plat::WAVEFORMATEX& format, std::uint32_t dataSize);
  ~FakeWaveSource() override;

  int Open() override;
  void Close() override;
  void GetBufferLayout(std::uint32_t& bufferCount, std::uint32_t& bytesPerBuffer) override;
  const plat::WAVEFORMATEX* GetFormat() override { return &format_; }
  std::uint32_t GetDataSize() override { return dataSize_; }
  std::int32_t GetBlock(std::uint32_t position, std::uint8_t*& data, std::uint32_t& count) override;
  void ReleaseBlock(std::int32_t token) override;
  std::unique_ptr<KSTWaveSource> Clone() const override;

  bool isOpen = false;
  int openResult = 1;
  // Set on destruction when not null.
  bool* destroyed = nullptr;

 private:
  SoundLog& log_;
  std::string name_;
  plat::WAVEFORMATEX format_;
  std::uint32_t dataSize_;
};

// 16-bit stereo at that rate.
plat::WAVEFORMATEX PcmFormat(std::uint32_t samplesPerSecond, std::uint16_t channels = 2, std::uint16_t bits = 16);

class FakeWavePlayer : public KSTWavePlayer {
 public:
  FakeWavePlayer(KSTSoundManager& manager, SoundLog& log) : manager_(manager), log_(log) {}
  ~FakeWavePlayer() override;

  int Open(KSTWaveSource* source, std::int32_t loops, std::int32_t fromMs, std::int32_t toMs) override;
  void Start() override;
  void Stop() override;
  void Close() override;
  std::uint32_t GetPosition() override { return playing_ ? position : 0; }
  bool IsOpen() const override { return source_ != nullptr; }
  bool IsPlaying() const override { return playing_; }
  bool IsFinished() const override { return finished_; }

  // The play runs to its end by itself.
  void Finish();
  KSTWaveSource* GetSource() const { return source_; }

  int openResult = 1;  // what Open answers when the source opens
  std::uint32_t position = 0;

 private:
  KSTSoundManager& manager_;
  SoundLog& log_;
  KSTWaveSource* source_ = nullptr;
  bool playing_ = false;
  bool finished_ = false;
};

class FakeMidiPlayer : public KSTMidiPlayer {
 public:
  FakeMidiPlayer(KSTSoundManager& manager, SoundLog& log) : manager_(manager), log_(log) {}
  ~FakeMidiPlayer() override;

  int Open(const ZpString& path) override;
  int Play(std::int32_t loops, std::int32_t fromMs, std::int32_t toMs) override;
  void Stop() override;
  void Close() override;
  std::int32_t GetLength() const override { return length_; }
  bool IsOpen() const override { return open_; }
  bool IsPlaying() const override { return playing_; }

  int openResult = 1;
  int playResult = 1;
  std::int32_t fileLength = 30000;

 private:
  KSTSoundManager& manager_;
  SoundLog& log_;
  bool open_ = false;
  bool playing_ = false;
  std::int32_t length_ = 0;
};

class FakeCDAudioPlayer : public KSTCDAudioPlayer {
 public:
  FakeCDAudioPlayer(KSTSoundManager& manager, SoundLog& log) : manager_(manager), log_(log) {}
  ~FakeCDAudioPlayer() override;

  int Play(std::int32_t loops, std::int32_t from, std::int32_t to) override;
  void Stop() override;
  std::int32_t GetLength() const override { return length; }

  bool IsOpen() const { return open_; }
  int playResult = 1;
  std::int32_t length = 0;

 private:
  KSTSoundManager& manager_;
  SoundLog& log_;
  bool open_ = false;
};

// Makes the fakes and keeps pointers to them (the manager owns them).
class FakeSoundPlayers : public KSTSoundPlayerFactory {
 public:
  explicit FakeSoundPlayers(SoundLog& log) : log_(log) {}

  std::unique_ptr<KSTWavePlayer> MakeWavePlayer(KSTSoundManager& manager) override;
  std::unique_ptr<KSTMidiPlayer> MakeMidiPlayer(KSTSoundManager& manager) override;
  std::unique_ptr<KSTCDAudioPlayer> MakeCDAudioPlayer(KSTSoundManager& manager) override;

  FakeWavePlayer* wave = nullptr;
  FakeMidiPlayer* midi = nullptr;
  FakeCDAudioPlayer* cd = nullptr;
  int cdPlayersMade = 0;

 private:
  SoundLog& log_;
};

// A page object shown in a view: it only owns sounds.
class FakeSoundOwner : public KSTObject {
 public:
  FakeSoundOwner(const KSTObjectCode& code, const KSTObjectCode& host, const KSTObjectCode& page);
  std::unique_ptr<KSTObject> Clone() const override { return std::make_unique<FakeSoundOwner>(*this); }
};

class FakeMidiObject : public KSTMidiObject {
 public:
  FakeMidiObject(const KSTObjectCode& code, const KSTObjectCode& host, const KSTObjectCode& page,
                 const char* path = "music.mid");
  std::unique_ptr<KSTObject> Clone() const override { return std::make_unique<FakeMidiObject>(*this); }
  bool GetFilePath(ZpString& path) const override;

  ZpString filePath;  // empty: the object names no file
};

// What a notice looked like when it was sent.
struct SentNotice {
  std::uint32_t code = 0;
  KSTClassCode classCode = 0xFFFFFFFF;
  std::int32_t instance = -1;
  KSTObjectCode target, view, page;
};

// Posted actions wait on the player's event queue, on its 55 ms grid.
// Actions to (0,0,2) go to the sound manager. Time is a virtual clock
// installed for the app's life.
class SoundTestApp : public RecordingApp {
 public:
  explicit SoundTestApp(SoundLog& log, plat::DWORD start = 10000);
  ~SoundTestApp();

  void SendAction(KSTObjectAction& action) override;
  void PostAction(std::uint32_t delayMs, KSTObjectAction* action, KSTEventCondition* condition) override;

  static std::uint32_t DueTime(std::uint32_t now, std::uint32_t delay) { return KSTEventQ::DueTime(now, delay); }
  // Delivers what comes due up to `until`, each at its due time (the clock
  // is moved there), then leaves the clock at `until`.
  void RunUntil(std::uint32_t until);
  // Delivers one action now, as the queue's tick does.
  bool Deliver(KSTObjectAction& action);
  std::size_t Pending() const { return queue_.GetCount(); }
  std::uint32_t Now() { return clock.Now(); }

  plat::VirtualClock clock;
  std::vector<SentNotice> notices;
  // Delivery times and codes of the queued actions as they were delivered.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> delivered;
  // Called after each queued action is delivered.
  std::function<void(const KSTObjectAction&)> onDelivered;

 private:
  SoundLog& log_;
  KSTEventQ queue_;
};

}  // namespace kst_test
