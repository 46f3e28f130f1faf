/*
 * Turns the raw reads and keys of a file into typed values and object codes, and ties an open
 * folder to a block of code. Numbers are put together from little-endian bytes, each through one
 * ReadExact, so a short field ends in its exception. Keys exist in a raw and a hexadecimal form;
 * IsBinary picks the form both when child keys are listed and when a scope opens a folder, and the
 * two places must agree on the layout.
 */
#include "kstfile/kst_file.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Lower-case letters are refused. Keys written by the record scope use upper case.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Parses count hexadecimal digits; false on any other character.
bool ParseHex(const char* text, int count, std::uint32_t* out) {
  // Each digit shifts the value by 4 bits, so 8 digits fill the result and "1A2B" gives 0x1A2B.
  std::uint32_t v = 0;
  for (int i = 0; i < count; ++i) {
    const int d = HexDigit(text[i]);
    if (d < 0) return false;
    v = (v << 4) | static_cast<std::uint32_t>(d);
  }
  *out = v;
  return true;
}

}  // namespace

bool KSTFile::ChildCode(KSTObjectCode& code, std::uint32_t keyLength, bool first) {
  if (IsBinary()) {
    std::uint8_t small[8];
    std::vector<std::uint8_t> large;
    std::uint8_t* key = small;
    // The key call gets the full keyLength to fill, so a longer key needs room even though only
    // its first 8 bytes go into the code.
    if (keyLength > sizeof small) {
      large.resize(keyLength);
      key = large.data();
    }
    const bool found = first ? FirstChildKey(key, keyLength) : NextChildKey(key, keyLength);
    if (found) code.FromBytes(key, static_cast<int>(keyLength > 8 ? 8 : keyLength));
    return found;
  }
  // Two characters for each key byte, and a zero at the end.
  std::vector<char> text(static_cast<std::size_t>(keyLength) * 2 + 1, '\0');
  const bool found = first ? FirstChildKey(text.data(), keyLength * 2) : NextChildKey(text.data(), keyLength * 2);
  if (!found) return false;
  std::uint32_t group = 0, classId = 0, instance = 0;
  // Four digits each for group and class. A key length under 4 fails before any text is parsed.
  bool ok = keyLength >= 4 && ParseHex(text.data(), 4, &group) && ParseHex(text.data() + 4, 4, &classId);
  if (ok && keyLength >= 8) ok = ParseHex(text.data() + 8, 8, &instance);
  if (!ok) {
    // The child exists although its key is no code, so the answer stays true and a caller's loop
    // goes on to the next child.
    code = KSTObjectCode::None();
    return true;
  }
  // The digits are the bit pattern of a signed value: "FFFF" becomes -1.
  code.group = static_cast<std::int16_t>(group);
  code.classId = static_cast<std::int16_t>(classId);
  if (keyLength >= 8) code.instance = static_cast<std::int32_t>(instance);
  return true;
}

bool KSTFile::GetFirstChildCode(KSTObjectCode& code, std::uint32_t keyLength) {
  return ChildCode(code, keyLength, true);
}

bool KSTFile::GetNextChildCode(KSTObjectCode& code, std::uint32_t keyLength) {
  return ChildCode(code, keyLength, false);
}

std::uint8_t KSTFile::ReadU8() {
  std::uint8_t b;
  ReadExact(&b, 1);
  return b;
}

std::uint16_t KSTFile::ReadU16() {
  std::uint8_t b[2];
  ReadExact(b, 2);
  return static_cast<std::uint16_t>(b[0] | b[1] << 8);
}

std::uint32_t KSTFile::ReadU32() {
  std::uint8_t b[4];
  ReadExact(b, 4);
  return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
         static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

double KSTFile::ReadDouble() {
  std::uint8_t b[8];
  ReadExact(b, 8);
  std::uint64_t bits = 0;
  // Starts with the last byte, which ends up on top. The bits are then copied into the double
  // unchanged.
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | b[i];
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

KSTObjectCode KSTFile::ReadCode() {
  std::uint8_t b[8];
  ReadExact(b, 8);
  KSTObjectCode code;
  code.FromBytes(b, 8);
  return code;
}

void KSTFileRecordScope::Open(const KSTObjectCode& code, std::uint32_t keyLength, bool write, bool cache,
                              bool openData) {
  // A scope holds one folder at a time, so reusing it closes the previous one first.
  if (opened_) Close();
  if (file_.IsBinary()) {
    std::uint8_t key[8];
    code.ToBytes(key);
    file_.OpenFolder(key, keyLength > 8 ? 8 : keyLength, write, cache, openData);
  } else {
    char text[17];
    // The 16-bit casts keep a negative group or class at four digits; -1 would otherwise print as
    // eight and shift the rest of the key.
    std::snprintf(text, sizeof text, "%04X%04X%08X", static_cast<unsigned>(static_cast<std::uint16_t>(code.group)),
                  static_cast<unsigned>(static_cast<std::uint16_t>(code.classId)),
                  static_cast<unsigned>(code.instance));
    // Key length 4 gives 8 characters, just the group and class part of the text.
    const std::uint32_t length = keyLength > 8 ? 16 : keyLength * 2;
    file_.OpenFolder(text, length, write, cache, openData);
  }
  // Reached only when OpenFolder did not throw, so Close never closes a folder that belongs to
  // someone else.
  opened_ = true;
}

void KSTFileRecordScope::Close() {
  if (!opened_) return;
  // Cleared first, so an exception from CloseFolder cannot lead to a second close.
  opened_ = false;
  file_.CloseFolder();
}
