#pragma once
// The action record of the sound objects and the sound manager (3/4). Its
// fields after the common part depend on the action code, each optional in
// the stored form:
//   200 play:   start (4 bytes, 0), end (4, -1), repeat (2, 0)
//   201 stop:   fade time in ms (4, 0), channel bits (1, 7)
//   300 volume: relative (1, 0), level (2, signed, 100), time in ms (4, 0),
//               channel bits (1, 7)
// 202 and 203 carry nothing. Channel bits: 1 wave, 2 MIDI, 4 CD.

#include <cstdint>
#include <memory>

#include "engine/actions.h"

inline constexpr KSTClassCode kKSTSoundActionClass = KSTMakeClassCode(3, 4);

inline constexpr std::uint8_t kKSTWaveChannelBit = 1;
inline constexpr std::uint8_t kKSTMidiChannelBit = 2;
inline constexpr std::uint8_t kKSTCDChannelBit = 4;
inline constexpr std::uint8_t kKSTAllChannelBits = 7;

class KSTSoundObjectAction : public KSTObjectAction {
 public:
  KSTSoundObjectAction() : KSTObjectAction(kKSTSoundActionClass, 0) {}
  KSTSoundObjectAction(KSTClassCode classCode, std::int32_t instance) : KSTObjectAction(classCode, instance) {}
  // The common part and the fields of the action's own code; the others keep
  // their defaults.
  KSTSoundObjectAction(const KSTSoundObjectAction& other);
  std::unique_ptr<KSTObjectAction> Clone() const override { return std::make_unique<KSTSoundObjectAction>(*this); }

  // The repeat count as loops for the players: 0xFFFF plays forever (-1).
  std::int32_t GetLoops() const { return repeat == 0xFFFF ? -1 : repeat; }

  // 200: start and end in ms (CD: TMSF positions), end -1 for the end.
  std::int32_t start = 0;
  std::int32_t end = -1;
  std::uint16_t repeat = 0;
  // 201.
  std::int32_t fadeTime = 0;
  // 300: the level, added to the channel's current level when relative;
  // signed, so a relative change can lower the volume.
  std::uint8_t relative = 0;
  std::int16_t level = 100;
  std::int32_t time = 0;
  // 201 and 300.
  std::uint8_t channels = kKSTAllChannelBits;

 protected:
  void ReadFields(KSTFile& file) override;
};
