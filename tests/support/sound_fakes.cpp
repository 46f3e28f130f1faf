/*
 * Simulates sound playback without devices: the players only change flags, write to a shared log
 * and notify the sound manager, so a test can check the exact order of calls. Result fields such
 * as openResult and playResult make a step fail on demand. The application part supplies a manual
 * clock and an event queue. Posted actions wait in that queue until RunUntil moves the clock to
 * their due times and hands them to their receivers.
 */
#include "tests/support/sound_fakes.h"

namespace kst_test {

// ---------------------------------------------------------------------------
// Wave source

FakeWaveSource::FakeWaveSource(SoundLog& log, std::string name, const plat::WAVEFORMATEX& format,
                               std::uint32_t dataSize)
    : log_(log), name_(std::move(name)), format_(format), dataSize_(dataSize) {}

FakeWaveSource::~FakeWaveSource() {
  log_.push_back("delete " + name_);
  if (destroyed != nullptr) *destroyed = true;
}

int FakeWaveSource::Open() {
  isOpen = openResult != 0;
  return openResult;
}

void FakeWaveSource::Close() { isOpen = false; }

void FakeWaveSource::GetBufferLayout(std::uint32_t& bufferCount, std::uint32_t& bytesPerBuffer) {
  bufferCount = 8;
  bytesPerBuffer = format_.nAvgBytesPerSec;
}

std::int32_t FakeWaveSource::GetBlock(std::uint32_t /*position*/, std::uint8_t*& data, std::uint32_t& count) {
  data = nullptr;
  count = 0;
  return -1;
}

void FakeWaveSource::ReleaseBlock(std::int32_t /*token*/) {}

// Only the constructor arguments carry over; results or flags set on this source do not. The added
// apostrophe tells the copy's log lines from the original's.
std::unique_ptr<KSTWaveSource> FakeWaveSource::Clone() const {
  return std::make_unique<FakeWaveSource>(log_, name_ + "'", format_, dataSize_);
}

plat::WAVEFORMATEX PcmFormat(std::uint32_t samplesPerSecond, std::uint16_t channels, std::uint16_t bits) {
  plat::WAVEFORMATEX f;
  f.wFormatTag = 1;
  f.nChannels = channels;
  f.nSamplesPerSec = samplesPerSecond;
  // 16-bit stereo gives 2 * 16 / 8 = 4 bytes per frame, so 22050 frames per second need 88200
  // bytes.
  f.nBlockAlign = static_cast<std::uint16_t>(channels * bits / 8);
  f.nAvgBytesPerSec = samplesPerSecond * f.nBlockAlign;
  f.wBitsPerSample = bits;
  return f;
}

// ---------------------------------------------------------------------------
// Players

FakeWavePlayer::~FakeWavePlayer() { log_.push_back("wave.delete"); }

int FakeWavePlayer::Open(KSTWaveSource* source, std::int32_t loops, std::int32_t fromMs, std::int32_t toMs) {
  log_.push_back("wave.open " + std::to_string(loops) + " " + std::to_string(fromMs) + " " + std::to_string(toMs));
  // A source still held is closed first, so the log shows the new open line before the old
  // source's close line.
  if (source_ != nullptr) Close();
  finished_ = false;
  if (source == nullptr || source->Open() == 0) return 0;
  // The source did open here, so it is closed again before failure is reported, and source_ stays
  // null.
  if (openResult != 1) {
    source->Close();
    return 0;
  }
  source_ = source;
  return 1;
}

void FakeWavePlayer::Start() {
  log_.push_back("wave.start");
  manager_.NotifyWaveStarted();
  playing_ = true;
}

void FakeWavePlayer::Stop() {
  // Without this guard, stopping twice would send the manager a second end notice for one start.
  if (source_ == nullptr || !playing_) return;
  log_.push_back("wave.stop");
  manager_.NotifyWaveEnded();
  playing_ = false;
}

void FakeWavePlayer::Close() {
  if (playing_) Stop();
  log_.push_back("wave.close");
  if (source_ != nullptr) source_->Close();
  source_ = nullptr;
}

// Plays the part of a wave reaching its end: the manager gets its notice from Stop before
// finished_ becomes true, and the next Open clears it.
void FakeWavePlayer::Finish() {
  Stop();
  finished_ = true;
}

FakeMidiPlayer::~FakeMidiPlayer() { log_.push_back("midi.delete"); }

int FakeMidiPlayer::Open(const ZpString& path) {
  log_.push_back(std::string("midi.open ") + path.CStr());
  // Playback is dropped without a stop line or an end notice to the manager.
  if (playing_) playing_ = false;
  open_ = openResult == 1;
  if (open_) length_ = fileLength;
  return open_ ? 1 : 0;
}

int FakeMidiPlayer::Play(std::int32_t loops, std::int32_t fromMs, std::int32_t toMs) {
  log_.push_back("midi.play " + std::to_string(loops) + " " + std::to_string(fromMs) + " " + std::to_string(toMs));
  Stop();
  // The start is announced before playResult is looked at, so even a failing Play notifies the
  // manager; the CD player announces only success.
  manager_.NotifyMidiStarted();
  if (playResult != 1) {
    open_ = false;
    return 0;
  }
  playing_ = true;
  // A toMs of -1 means the end of the file. With length_ 5000, fromMs 1000 and loops 2, one pass
  // is 4000 and the total 12000; endless looping stores -1.
  const std::int32_t once = (toMs == -1 ? length_ : toMs) - fromMs;
  length_ = loops == -1 ? -1 : once * (loops + 1);
  return 1;
}

void FakeMidiPlayer::Stop() {
  if (!playing_) return;
  log_.push_back("midi.stop");
  // Cleared before the notice, so a Stop called from within it returns at once.
  playing_ = false;
  manager_.NotifyMidiEnded();
}

void FakeMidiPlayer::Close() {
  log_.push_back("midi.close");
  playing_ = false;
  open_ = false;
}

FakeCDAudioPlayer::~FakeCDAudioPlayer() {
  // A disc still playing notifies the manager from here, so the manager must still be alive.
  if (open_) Stop();
  log_.push_back("cd.delete");
}

int FakeCDAudioPlayer::Play(std::int32_t loops, std::int32_t from, std::int32_t to) {
  log_.push_back("cd.play " + std::to_string(loops) + " " + std::to_string(from) + " " + std::to_string(to));
  if (open_) Stop();
  if (playResult != 1) return 0;
  open_ = true;
  manager_.NotifyCDStarted();
  return 1;
}

void FakeCDAudioPlayer::Stop() {
  if (!open_) return;
  log_.push_back("cd.stop");
  open_ = false;
  manager_.NotifyCDEnded();
}

std::unique_ptr<KSTWavePlayer> FakeSoundPlayers::MakeWavePlayer(KSTSoundManager& manager) {
  auto p = std::make_unique<FakeWavePlayer>(manager, log_);
  // The caller owns the player; this raw pointer lets the test reach the latest one and is valid
  // only while that player lives.
  wave = p.get();
  return p;
}

std::unique_ptr<KSTMidiPlayer> FakeSoundPlayers::MakeMidiPlayer(KSTSoundManager& manager) {
  auto p = std::make_unique<FakeMidiPlayer>(manager, log_);
  midi = p.get();
  return p;
}

std::unique_ptr<KSTCDAudioPlayer> FakeSoundPlayers::MakeCDAudioPlayer(KSTSoundManager& manager) {
  log_.push_back("cd.make");
  ++cdPlayersMade;
  auto p = std::make_unique<FakeCDAudioPlayer>(manager, log_);
  cd = p.get();
  return p;
}

// ---------------------------------------------------------------------------
// Objects

FakeSoundOwner::FakeSoundOwner(const KSTObjectCode& code, const KSTObjectCode& host, const KSTObjectCode& page)
    : KSTObject(code.GetClassCode(), code.instance) {
  mHostCode = host;
  mPageCode = page;
}

FakeMidiObject::FakeMidiObject(const KSTObjectCode& code, const KSTObjectCode& host, const KSTObjectCode& page,
                               const char* path)
    : KSTMidiObject(code.GetClassCode(), code.instance), filePath(path) {
  mHostCode = host;
  mPageCode = page;
}

bool FakeMidiObject::GetFilePath(ZpString& path) const {
  // An empty path counts as no file, and the caller's string is left untouched.
  if (filePath.GetLength() == 0) return false;
  path = filePath;
  return true;
}

// ---------------------------------------------------------------------------
// Application

SoundTestApp::SoundTestApp(SoundLog& log, plat::DWORD start) : clock(start), log_(log) {
  plat::SetClockSource(&clock);
}

// The clock is a member, so the platform must let go of it before it is destroyed.
SoundTestApp::~SoundTestApp() { plat::SetClockSource(nullptr); }

void SoundTestApp::SendAction(KSTObjectAction& action) {
  const KSTObjectCode own = action.GetCode();
  // The fields are copied, so a notice stays readable after the action itself is gone.
  notices.push_back({action.GetActionCode(), own.GetClassCode(), own.instance, action.GetTarget(),
                     action.GetViewCode(), action.GetPageCode()});
  log_.push_back("notice " + std::to_string(action.GetActionCode()) + " to " +
                 std::to_string(action.GetTarget().instance));
}

void SoundTestApp::PostAction(std::uint32_t delayMs, KSTObjectAction* action, KSTEventCondition* condition) {
  const std::uint32_t now = clock.Now();
  // The queue takes ownership of both pointers, so the poster must not delete them.
  queue_.Add(KSTEventQ::DueTime(now, delayMs), now, std::unique_ptr<KSTObjectAction>(action),
             std::unique_ptr<KSTEventCondition>(condition));
}

bool SoundTestApp::Deliver(KSTObjectAction& action) {
  KSTActionReceiver* receiver = nullptr;
  // The sound manager is reached directly by its code, not through the receiver table.
  if (action.GetTarget() == KSTSoundManager::kCode) {
    receiver = soundManager;
  } else {
    receiver = FindReceiver(action.GetTarget(), action.GetViewCode(), action.GetPageCode());
  }
  if (receiver == nullptr) return false;
  KSTActionContext context;
  context.app = this;
  context.soundManager = soundManager;
  return receiver->ReceiveAction(action, context);
}

void SoundTestApp::RunUntil(std::uint32_t until) {
  std::uint32_t due = 0;
  // The signed difference keeps the order right when the 32-bit clock wraps: due 0xFFFFFFF0
  // against until 0x10 gives -32, so it is due. Actions posted during delivery also run in this
  // call if they fall due in time.
  while (queue_.PeekDue(due) && static_cast<std::int32_t>(due - until) <= 0) {
    // The clock only moves forward; an overdue entry is delivered at the current time.
    if (static_cast<std::int32_t>(due - clock.Now()) > 0) clock.Set(due);
    KSTEventQ::Popped entry;
    if (!queue_.PopDue(clock.Now(), entry)) break;
    // Recorded before delivery, so actions that find no receiver are listed too.
    delivered.emplace_back(clock.Now(), entry.action->GetActionCode());
    Deliver(*entry.action);
    if (onDelivered) onDelivered(*entry.action);
  }
  if (static_cast<std::int32_t>(until - clock.Now()) > 0) clock.Set(until);
}

}  // namespace kst_test
