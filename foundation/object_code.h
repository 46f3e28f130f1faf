#pragma once
// The 8-byte identity of every stored object, in its stored form:
// group (16 bits), class id (16 bits), instance (32 bits), little-endian.
// The first four bytes are the class code. All bits set means none.
//
// The class code (class id << 16) | group is the key under which the class
// registry knows a class and under which a record's folder is keyed.

#include <cstdint>

using KSTClassCode = std::uint32_t;

constexpr KSTClassCode KSTMakeClassCode(std::int16_t group, std::int16_t classId) {
  return (static_cast<KSTClassCode>(static_cast<std::uint16_t>(classId)) << 16) |
         static_cast<std::uint16_t>(group);
}

struct KSTObjectCode {
  std::int16_t group = -1;
  std::int16_t classId = -1;
  std::int32_t instance = -1;

  static constexpr KSTObjectCode None() { return {}; }
  // All zero: ends a list of codes stored without a count; the host and page
  // code of a receiver that is not shown.
  static constexpr KSTObjectCode Zero() { return {0, 0, 0}; }
  static constexpr KSTObjectCode FromClassCode(KSTClassCode classCode, std::int32_t instance) {
    return {static_cast<std::int16_t>(classCode & 0xFFFFu), static_cast<std::int16_t>(classCode >> 16), instance};
  }
  constexpr bool IsNone() const { return group == -1 && classId == -1 && instance == -1; }
  constexpr bool IsZero() const { return group == 0 && classId == 0 && instance == 0; }
  constexpr bool Equals(const KSTObjectCode& other) const {
    return group == other.group && classId == other.classId && instance == other.instance;
  }
  friend constexpr bool operator==(const KSTObjectCode&, const KSTObjectCode&) = default;

  // (class id << 16) | group: the first four stored bytes read as one value.
  constexpr std::uint32_t GetClassCode() const {
    return (static_cast<std::uint32_t>(static_cast<std::uint16_t>(classId)) << 16) |
           static_cast<std::uint16_t>(group);
  }
  constexpr void SetClassCode(std::uint32_t classCode) {
    group = static_cast<std::int16_t>(classCode & 0xFFFFu);
    classId = static_cast<std::int16_t>(classCode >> 16);
  }

  // Stored bytes. ToBytes writes 8; FromBytes reads `count` (4: the class
  // code only, the instance keeps its value; 8: everything).
  void ToBytes(std::uint8_t* out) const {
    const std::uint32_t cls = GetClassCode();
    const auto inst = static_cast<std::uint32_t>(instance);
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(cls >> (8 * i));
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<std::uint8_t>(inst >> (8 * i));
  }
  void FromBytes(const std::uint8_t* in, int count) {
    if (count >= 4) {
      SetClassCode(static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 8 |
                   static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[3]) << 24);
    }
    if (count >= 8) {
      instance = static_cast<std::int32_t>(static_cast<std::uint32_t>(in[4]) |
                                           static_cast<std::uint32_t>(in[5]) << 8 |
                                           static_cast<std::uint32_t>(in[6]) << 16 |
                                           static_cast<std::uint32_t>(in[7]) << 24);
    }
  }
};
static_assert(sizeof(KSTObjectCode) == 8);
