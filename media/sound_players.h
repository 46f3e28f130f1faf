#pragma once
// What the sound manager drives on its three channels: the wave player with
// the wave source it plays, the MIDI player and the CD-audio player. The
// manager owns its players and calls only what is declared here; the device
// classes behind these interfaces come with the players themselves.
//
// Every player tells the manager when its play starts and ends through the
// manager's Notify operations (the wave player from Start and Stop, the MIDI
// player from Play and Stop, the CD player from Play and Stop), on the one
// engine thread.

#include <cstdint>
#include <memory>

#include "foundation/zp_string.h"
#include "platform/media/wave_out.h"

class KSTSoundManager;

// A supplier of wave data: lends the player one buffer's worth of bytes at
// a time and takes them back once the device has played them.
class KSTWaveSource {
 public:
  KSTWaveSource() = default;
  KSTWaveSource(const KSTWaveSource&) = delete;
  KSTWaveSource& operator=(const KSTWaveSource&) = delete;
  virtual ~KSTWaveSource() = default;

  // Nonzero on success.
  virtual int Open() = 0;
  virtual void Close() = 0;
  virtual void GetBufferLayout(std::uint32_t& bufferCount, std::uint32_t& bytesPerBuffer) = 0;
  // The data's format, valid while open; may be longer than the plain
  // header (cbSize bytes follow it).
  virtual const plat::WAVEFORMATEX* GetFormat() = 0;
  // Bytes of sound data.
  virtual std::uint32_t GetDataSize() = 0;
  // Lends the bytes from `position` on; `count` may come back shorter. The
  // answer is a token for ReleaseBlock, -1 when nothing can be lent.
  virtual std::int32_t GetBlock(std::uint32_t position, std::uint8_t*& data, std::uint32_t& count) = 0;
  virtual void ReleaseBlock(std::int32_t token) = 0;
  // A new, unopened source over the same content.
  virtual std::unique_ptr<KSTWaveSource> Clone() const = 0;
};

// The byte range of a source's data that a play from `fromMs` to `toMs`
// (-1: the end) covers, as the wave player works it out: both ends on the
// block alignment, the end never past the data. Computed in 64 bits.
struct KSTWaveRange {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  bool valid = false;  // false: from lies beyond the data, or from >= to
};
KSTWaveRange KSTComputeWaveRange(const plat::WAVEFORMATEX& format, std::uint32_t dataSize, std::int32_t fromMs,
                                 std::int32_t toMs);
// The milliseconds that `bytes` of that format last, rounded; 0 for a
// format without bytes per second.
std::int64_t KSTWaveBytesToMs(const plat::WAVEFORMATEX& format, std::uint64_t bytes);

// Streams a wave source to the wave mapper. Closed -> open (Open) ->
// playing (Start) -> open and finished, or open (Stop) -> closed (Close).
class KSTWavePlayer {
 public:
  KSTWavePlayer() = default;
  KSTWavePlayer(const KSTWavePlayer&) = delete;
  KSTWavePlayer& operator=(const KSTWavePlayer&) = delete;
  virtual ~KSTWavePlayer() = default;

  // Opens the source and the device for the range (to -1: the end); 1 on
  // success. A failed open leaves the player closed, holding nothing of the
  // source, and refuses a format without bytes per second.
  virtual int Open(KSTWaveSource* source, std::int32_t loops, std::int32_t fromMs, std::int32_t toMs) = 0;
  // Sends the started notice, then writes the prepared buffers.
  virtual void Start() = 0;
  // When playing: resets the device and sends the ended notice.
  virtual void Stop() = 0;
  // Stops when playing, closes the source and forgets it.
  virtual void Close() = 0;
  // Milliseconds played since the start, 0 when not playing.
  virtual std::uint32_t GetPosition() = 0;
  virtual bool IsOpen() const = 0;
  virtual bool IsPlaying() const = 0;
  // The last play ran to its end by itself.
  virtual bool IsFinished() const = 0;
};

// Plays a MIDI file on the sequencer.
class KSTMidiPlayer {
 public:
  KSTMidiPlayer() = default;
  KSTMidiPlayer(const KSTMidiPlayer&) = delete;
  KSTMidiPlayer& operator=(const KSTMidiPlayer&) = delete;
  virtual ~KSTMidiPlayer() = default;

  // 1 on success.
  virtual int Open(const ZpString& path) = 0;
  // Sends the started notice; 1 on success.
  virtual int Play(std::int32_t loops, std::int32_t fromMs, std::int32_t toMs) = 0;
  // When playing: stops and sends the ended notice.
  virtual void Stop() = 0;
  virtual void Close() = 0;
  // After Open the file's length; after Play the play's total (-1 endless).
  virtual std::int32_t GetLength() const = 0;
  virtual bool IsOpen() const = 0;
  virtual bool IsPlaying() const = 0;
};

// Plays a range of audio-CD tracks; positions are TMSF (track, minutes,
// seconds, frames from the low byte up), to -1 for none.
class KSTCDAudioPlayer {
 public:
  KSTCDAudioPlayer() = default;
  KSTCDAudioPlayer(const KSTCDAudioPlayer&) = delete;
  KSTCDAudioPlayer& operator=(const KSTCDAudioPlayer&) = delete;
  virtual ~KSTCDAudioPlayer() = default;

  // Sends the started notice once the device is open; 1 on success.
  virtual int Play(std::int32_t loops, std::int32_t from, std::int32_t to) = 0;
  // When a device is open: closes it and sends the ended notice.
  virtual void Stop() = 0;
  virtual std::int32_t GetLength() const = 0;
};

// Makes the channels' players for a manager; the players report to it.
class KSTSoundPlayerFactory {
 public:
  virtual ~KSTSoundPlayerFactory() = default;
  virtual std::unique_ptr<KSTWavePlayer> MakeWavePlayer(KSTSoundManager& manager) = 0;
  virtual std::unique_ptr<KSTMidiPlayer> MakeMidiPlayer(KSTSoundManager& manager) = 0;
  virtual std::unique_ptr<KSTCDAudioPlayer> MakeCDAudioPlayer(KSTSoundManager& manager) = 0;
};

// The program's players on the platform's devices; null while the device
// players are not built, which leaves every channel silent.
std::unique_ptr<KSTSoundPlayerFactory> KSTMakeSoundPlayers();
