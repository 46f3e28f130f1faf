#pragma once
// The volume of one mixer line, found by its component type on the first
// mixer device that has it with a volume control. Percentages are 0..100 of
// full scale per channel; the raw form is the control's own values, kept so
// that a volume read at start-up can be written back exactly.

#include <cstdint>
#include <vector>

// Component types of the lines the sound channels play through.
inline constexpr std::uint32_t kKSTMixerWaveOutLine = 0x1008;
inline constexpr std::uint32_t kKSTMixerSynthesizerLine = 0x1004;
inline constexpr std::uint32_t kKSTMixerCompactDiscLine = 0x1005;

// left = first value * 100 / 65535; right likewise from the second value on
// a line of more than one channel, else the left. False when no device has
// the line with a readable volume; the outputs are then unchanged.
bool KSTGetMixerVolume(std::uint32_t componentType, std::uint32_t& left, std::uint32_t& right);
// Writes left * 65535 / 100 and, on a line of more than one channel, right
// likewise as the second value. False when no device took it.
bool KSTSetMixerVolume(std::uint32_t componentType, std::uint32_t left, std::uint32_t right);

// The control's values, one per channel of the line.
struct KSTMixerRawVolume {
  std::vector<std::uint32_t> values;
};
bool KSTGetMixerRawVolume(std::uint32_t componentType, KSTMixerRawVolume& out);
// Writes the values back as they are; the line must have as many channels.
bool KSTSetMixerRawVolume(std::uint32_t componentType, const KSTMixerRawVolume& volume);
