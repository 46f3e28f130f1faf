/*
 * Turns play times in milliseconds into byte positions in wave data and back, in 64 bits because
 * the product of two 32-bit values may not fit in 32.
 */
#include "media/sound_players.h"

#include <algorithm>

namespace {

// Multiply then divide, rounded to nearest.
std::uint64_t MulDivRounded(std::uint64_t value, std::uint64_t multiplier, std::uint64_t divisor) {
  // Half the divisor is added first: 13 ms at 22050 bytes per second is 286650 + 500, over 1000,
  // giving 287.
  return (value * multiplier + divisor / 2) / divisor;
}

std::uint64_t AlignDown(std::uint64_t value, std::uint32_t alignment) {
  return alignment > 1 ? value - value % alignment : value;
}

}  // namespace

KSTWaveRange KSTComputeWaveRange(const plat::WAVEFORMATEX& format, std::uint32_t dataSize, std::int32_t fromMs,
                                 std::int32_t toMs) {
  KSTWaveRange range;
  // As unsigned, a negative start becomes a huge one, which the tests below normally refuse.
  const auto from = static_cast<std::uint32_t>(fromMs);
  const auto to = static_cast<std::uint32_t>(toMs);
  if (toMs != -1 && from >= to) return range;
  const std::uint64_t rate = format.nAvgBytesPerSec;
  const std::uint64_t startByte = MulDivRounded(from, rate, 1000);
  if (startByte > dataSize) return range;
  range.start = static_cast<std::uint32_t>(AlignDown(startByte, format.nBlockAlign));
  range.end = dataSize;
  if (toMs != -1) {
    const std::uint64_t endByte = std::min<std::uint64_t>(dataSize, MulDivRounded(to, rate, 1000));
    // At 176400 bytes per second and alignment 4, 1 to 3 ms gives start 176 and end 529, cut to
    // 528.
    range.end = static_cast<std::uint32_t>(AlignDown(endByte, format.nBlockAlign));
  }
  range.valid = true;
  return range;
}

std::int64_t KSTWaveBytesToMs(const plat::WAVEFORMATEX& format, std::uint64_t bytes) {
  if (format.nAvgBytesPerSec == 0) return 0;
  return static_cast<std::int64_t>(MulDivRounded(bytes, 1000, format.nAvgBytesPerSec));
}

std::unique_ptr<KSTSoundPlayerFactory> KSTMakeSoundPlayers() { return nullptr; }
