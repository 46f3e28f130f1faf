#pragma once
// The 8-byte identity of everything stored in a publication file. Stored
// little-endian as group (16 bits), class id (16 bits), instance (32 bits);
// the first four bytes are the class code under which the class registry
// knows the class and under which a record's folder is keyed.

#include <cstdint>
#include <cstring>
#include <span>

using KSTClassCode = std::uint32_t;

// The class code of (group, class id) as a stored code's first four bytes
// read as one little-endian value: (class id << 16) | group.
constexpr KSTClassCode KSTMakeClassCode(std::int16_t group, std::int16_t classId) {
  return (static_cast<KSTClassCode>(static_cast<std::uint16_t>(classId)) << 16) |
         static_cast<std::uint16_t>(group);
}

struct KSTObjectCode {
  std::int16_t group = -1;
  std::int16_t classId = -1;
  std::int32_t instance = -1;

  constexpr KSTObjectCode() = default;
  constexpr KSTObjectCode(std::int16_t g, std::int16_t c, std::int32_t i)
      : group(g), classId(c), instance(i) {}

  // Every bit set: a code not yet given, an object not found, a child to skip.
  static constexpr KSTObjectCode None() { return {-1, -1, -1}; }
  // All zero: ends a list of codes stored without a count; the host and page
  // code of a receiver that is not shown.
  static constexpr KSTObjectCode Zero() { return {0, 0, 0}; }
  static constexpr KSTObjectCode FromClassCode(KSTClassCode classCode, std::int32_t instance) {
    return {static_cast<std::int16_t>(classCode & 0xFFFF),
            static_cast<std::int16_t>(classCode >> 16), instance};
  }

  constexpr KSTClassCode ClassCode() const { return KSTMakeClassCode(group, classId); }
  constexpr void SetClassCode(KSTClassCode classCode) {
    group = static_cast<std::int16_t>(classCode & 0xFFFF);
    classId = static_cast<std::int16_t>(classCode >> 16);
  }
  constexpr bool IsNone() const { return group == -1 && classId == -1 && instance == -1; }
  constexpr bool IsZero() const { return group == 0 && classId == 0 && instance == 0; }
  constexpr bool Equals(const KSTObjectCode& other) const {
    return group == other.group && classId == other.classId && instance == other.instance;
  }
  friend constexpr bool operator==(const KSTObjectCode&, const KSTObjectCode&) = default;

  // The stored form: 8 bytes, little-endian.
  static KSTObjectCode FromBytes(std::span<const std::uint8_t, 8> bytes) {
    auto u16 = [&](int at) {
      return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
    };
    std::uint32_t inst = static_cast<std::uint32_t>(bytes[4]) | (static_cast<std::uint32_t>(bytes[5]) << 8) |
                         (static_cast<std::uint32_t>(bytes[6]) << 16) | (static_cast<std::uint32_t>(bytes[7]) << 24);
    return {static_cast<std::int16_t>(u16(0)), static_cast<std::int16_t>(u16(2)),
            static_cast<std::int32_t>(inst)};
  }
  void ToBytes(std::span<std::uint8_t, 8> out) const {
    auto g = static_cast<std::uint16_t>(group);
    auto c = static_cast<std::uint16_t>(classId);
    auto i = static_cast<std::uint32_t>(instance);
    out[0] = static_cast<std::uint8_t>(g);
    out[1] = static_cast<std::uint8_t>(g >> 8);
    out[2] = static_cast<std::uint8_t>(c);
    out[3] = static_cast<std::uint8_t>(c >> 8);
    out[4] = static_cast<std::uint8_t>(i);
    out[5] = static_cast<std::uint8_t>(i >> 8);
    out[6] = static_cast<std::uint8_t>(i >> 16);
    out[7] = static_cast<std::uint8_t>(i >> 24);
  }
};
static_assert(sizeof(KSTObjectCode) == 8, "KSTObjectCode is stored as 8 bytes");
