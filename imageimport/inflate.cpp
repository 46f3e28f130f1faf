/*
 * Decompresses a zlib stream in pieces: Inflate takes what input and output space the state
 * offers, goes as far as it can and returns, and the next call resumes at the same spot. Run steps
 * through the two header bytes, the blocks, four check bytes and the end; Blocks does the same
 * within the deflate data, building decode tables with BuildTable. Decoded bytes go into a
 * circular window, which also serves back references, and Flush copies them on to the output.
 * InflateInit must come first, since it provides the window, and InflateEnd releases it.
 */
#include "imageimport/inflate.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/system/global_memory.h"

namespace {

// Table entries: bits 0-7 the bits this level consumes (for a link: the
// sub-table's index bits), bits 8-15 the kind, bits 16-31 the value.
enum : std::uint32_t {
  kLiteral = 0x00,
  kBase = 0x10,  // plus the extra bits, at most 13
  kEndOfBlock = 0x40,
  kLink = 0x80,
  kInvalid = 0xC0,
};

constexpr std::uint32_t Entry(std::uint32_t kind, std::uint32_t bits, std::uint32_t value) {
  return (value << 16) | (kind << 8) | bits;
}
constexpr unsigned EntryBits(std::uint32_t e) { return e & 0xFF; }
constexpr std::uint32_t EntryKind(std::uint32_t e) { return (e >> 8) & 0xFF; }
constexpr unsigned EntryValue(std::uint32_t e) { return e >> 16; }

// Length symbols 257 to 285 index these from 0: symbol 266 has index 9, base 13 and 1 extra bit,
// so it means length 13 or 14.
constexpr std::uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                           31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t kDistBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                         33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                         1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr std::uint8_t kCodeLenOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

enum class TableKind { CodeLen, Lit, Dist };

std::uint32_t SymbolEntry(TableKind kind, unsigned sym, unsigned bits) {
  switch (kind) {
    case TableKind::CodeLen: return Entry(kLiteral, bits, sym);
    case TableKind::Lit:
      if (sym < 256) return Entry(kLiteral, bits, sym);
      if (sym == 256) return Entry(kEndOfBlock, bits, 0);
      // The kind carries the number of extra bits on top of kBase, so one entry gives the decoder
      // all it needs; with at most 13 it stays clear of the other kinds.
      if (sym < 286) return Entry(kBase + kLengthExtra[sym - 257], bits, kLengthBase[sym - 257]);
      return Entry(kInvalid, bits, 0);
    case TableKind::Dist:
      if (sym < 30) return Entry(kBase + kDistExtra[sym], bits, kDistBase[sym]);
      return Entry(kInvalid, bits, 0);
  }
  return Entry(kInvalid, bits, 0);
}

// Deflate sends Huffman codes from their top bit while the bit buffer fills from the bottom, so
// tables are indexed by reversed codes: 110 in 3 bits becomes 011.
unsigned Reverse(unsigned code, unsigned bits) {
  unsigned r = 0;
  for (unsigned i = 0; i < bits; ++i) {
    r = (r << 1) | (code & 1);
    code >>= 1;
  }
  return r;
}

// Builds a canonical Huffman table. Over-subscribed sets fail, and so do
// incomplete ones, except a set of one single code (or none at all).
// Answers 0, -3 or -4.
int BuildTable(ZpInflateTable& table, TableKind kind, const std::uint8_t* lens, unsigned n, int rootBits) {
  unsigned count[16] = {};
  for (unsigned i = 0; i < n; ++i) ++count[lens[i]];
  count[0] = 0;
  int left = 1;
  for (int len = 1; len <= 15; ++len) {
    // left counts the codes still free at this length: lengths 1, 2, 2 give 2 - 1 = 1, then 2 - 2
    // = 0, a complete set. Below 0 there are more codes than bit patterns; above 0 at the end some
    // patterns mean nothing.
    left = (left << 1) - static_cast<int>(count[len]);
    if (left < 0) return kInflateDataError;
  }
  unsigned used = 0;
  for (int len = 1; len <= 15; ++len) used += count[len];
  if (left > 0 && !(used == 0 || (used == 1 && count[1] == 1))) return kInflateDataError;

  unsigned offsets[17] = {};
  // Sorts the symbols by code length and, within a length, by number, the order in which canonical
  // codes are handed out; length 0 means the symbol is unused.
  for (int len = 1; len <= 15; ++len) offsets[len + 1] = offsets[len] + count[len];
  unsigned sorted[288];
  for (unsigned i = 0; i < n; ++i)
    if (lens[i]) sorted[offsets[lens[i]]++] = i;

  const unsigned root = static_cast<unsigned>(rootBits);
  const unsigned rootSize = 1u << root;
  try {
    table.entries.assign(rootSize, Entry(kInvalid, root, 0));
  } catch (const std::bad_alloc&) {
    return kInflateMemError;
  }
  table.rootBits = rootBits;

  unsigned code = 0;  // canonical code of the current symbol, MSB first
  unsigned prevLen = 0;
  unsigned subPrefix = ~0u, subStart = 0, subBits = 0;
  unsigned remaining[16];
  std::copy(count, count + 16, remaining);
  for (unsigned k = 0; k < used; ++k) {
    const unsigned sym = sorted[k];
    const unsigned len = lens[sym];
    // Lengths 1, 2, 2 give the codes 0, 10 and 11: adding 1 steps to the next code, and the shift
    // appends zeros when the length grows.
    if (k > 0) code = (code + 1) << (len - prevLen);
    prevLen = len;
    const unsigned rev = Reverse(code, len);
    if (len <= root) {
      const std::uint32_t e = SymbolEntry(kind, sym, len);
      // A code shorter than the index is repeated for every value of the bits above it: with 9
      // root bits a 2-bit code fills 512 / 4 = 128 slots, 4 apart.
      for (unsigned i = rev; i < rootSize; i += 1u << len) table.entries[i] = e;
    } else {
      const unsigned prefix = rev & (rootSize - 1);
      // Codes come in ascending order, so those sharing a root prefix are neighbours and one open
      // sub-table is enough.
      if (prefix != subPrefix) {
        // Size the sub-table to hold every remaining code with this prefix.
        unsigned bits = len - root;
        int room = 1 << bits;
        // For root 9 and length 11, bits starts at 2 with room 4; two codes of 11 bits leave 2,
        // doubled to 4 for 12 bits, and four codes there use it up, so the result is 3 bits, 8
        // slots.
        while (bits + root < 15) {
          room -= static_cast<int>(remaining[bits + root]);
          if (room <= 0) break;
          ++bits;
          room <<= 1;
        }
        subPrefix = prefix;
        subStart = static_cast<unsigned>(table.entries.size());
        subBits = bits;
        try {
          table.entries.resize(subStart + (1u << bits), Entry(kInvalid, bits, 0));
        } catch (const std::bad_alloc&) {
          return kInflateMemError;
        }
        table.entries[prefix] = Entry(kLink, bits, subStart);
      }
      const std::uint32_t e = SymbolEntry(kind, sym, len - root);
      for (unsigned i = rev >> root; i < (1u << subBits); i += 1u << (len - root)) table.entries[subStart + i] = e;
    }
    // Codes already placed must not count towards the size of later sub-tables.
    --remaining[len];
  }
  return kInflateOk;
}

// These modes are stored in the state, so each names a point at which decoding can stop for lack
// of input or room and be resumed.
enum BlockMode { kType, kStoredHeader, kStoredCopy, kTableHeader, kCodeLens, kLens, kCodes, kDist, kCopy };

constexpr std::uint64_t LowMask(unsigned bits) { return bits >= 64 ? ~0ull : (1ull << bits) - 1; }

// Keeps nothing of its own but the reference: all progress lives in the state, so a fresh Decoder
// per call is enough. Steps test that a symbol's bits are all there before taking them, so a stop
// never loses part of a symbol.
class Decoder {
 public:
  explicit Decoder(ZpInflateState& s) : s_(s) {}

  int Run();

 private:
  bool Pull() {
    if (s_.availIn == 0 || s_.bitCount > 56) return false;
    s_.bitBuf |= std::uint64_t{*s_.nextIn++} << s_.bitCount;
    --s_.availIn;
    ++s_.totalIn;
    s_.bitCount += 8;
    return true;
  }
  bool Need(unsigned bits) {
    while (s_.bitCount < bits)
      if (!Pull()) return false;
    return true;
  }
  // Needs bits no larger than bitCount, or the count wraps; Need or Peek has to have succeeded
  // first.
  unsigned Take(unsigned bits) {
    const unsigned v = static_cast<unsigned>(s_.bitBuf & LowMask(bits));
    s_.bitBuf >>= bits;
    s_.bitCount -= bits;
    return v;
  }
  // The entry the next bits select and the bits it takes in all; false when
  // the bits held do not reach that far yet.
  bool Peek(const ZpInflateTable& t, std::uint32_t& entry, unsigned& bits) {
    const unsigned root = static_cast<unsigned>(t.rootBits);
    for (;;) {
      // Bits not yet held read as zero here. An entry no longer than the bits held is still right,
      // as it depends on those bits only; a longer one leads to another Pull and a new lookup.
      std::uint32_t e = t.entries[s_.bitBuf & LowMask(root)];
      bits = EntryBits(e);
      if (EntryKind(e) == kLink) {
        const std::uint32_t sub = t.entries[EntryValue(e) + ((s_.bitBuf >> root) & LowMask(bits))];
        bits = root + EntryBits(sub);
        e = sub;
      }
      entry = e;
      if (bits <= s_.bitCount) return true;
      if (!Pull()) return false;
    }
  }
  // Pending bytes have not been output yet, so only the rest of the window may be overwritten.
  std::uint32_t WindowRoom() const { return kInflateWindowSize - s_.windowPending; }
  void Put(std::uint8_t b) {
    s_.window[s_.windowWrite] = b;
    s_.windowWrite = (s_.windowWrite + 1) & (kInflateWindowSize - 1);
    ++s_.windowPending;
    if (s_.windowFilled < kInflateWindowSize) ++s_.windowFilled;
  }
  // The caller checks that len fits WindowRoom and that dist does not exceed windowFilled.
  void CopyMatch(unsigned len, unsigned dist) {
    std::uint32_t from = (s_.windowWrite - dist) & (kInflateWindowSize - 1);
    std::uint32_t to = s_.windowWrite;
    if (from + len <= kInflateWindowSize && to + len <= kInflateWindowSize && (from + len <= to || to + len <= from)) {
      std::memcpy(s_.window + to, s_.window + from, len);
    } else if (dist >= 8 && from < to && to + len <= kInflateWindowSize) {
      // Overlapping forwards: every 8-byte step reads bytes already final.
      std::uint8_t* d = s_.window + to;
      const std::uint8_t* f = s_.window + from;
      unsigned i = 0;
      for (; i + 8 <= len; i += 8) std::memcpy(d + i, f + i, 8);
      for (; i < len; ++i) d[i] = f[i];
    } else {
      // Byte by byte, so that a match may read what it has just written: distance 1 and length 5
      // repeat the last byte five times. This also handles wrapping at the window's end.
      for (unsigned i = 0; i < len; ++i) {
        s_.window[to] = s_.window[from];
        to = (to + 1) & (kInflateWindowSize - 1);
        from = (from + 1) & (kInflateWindowSize - 1);
      }
    }
    s_.windowWrite = (s_.windowWrite + len) & (kInflateWindowSize - 1);
    s_.windowPending += len;
    s_.windowFilled = std::min<std::uint32_t>(kInflateWindowSize, s_.windowFilled + len);
  }
  // Copies pending window bytes to the output; true when none is left.
  bool Flush() {
    while (s_.windowPending && s_.availOut) {
      // The oldest pending byte lies windowPending behind the write position; the mask wraps it,
      // which needs a window size that is a power of two. Pending bytes that cross the end take
      // two rounds.
      const std::uint32_t start = (s_.windowWrite - s_.windowPending) & (kInflateWindowSize - 1);
      std::uint32_t n = std::min<std::uint32_t>(s_.windowPending, kInflateWindowSize - start);
      n = std::min<std::uint32_t>(n, s_.availOut);
      std::memcpy(s_.nextOut, s_.window + start, n);
      s_.nextOut += n;
      s_.availOut = static_cast<std::uint16_t>(s_.availOut - n);
      s_.totalOut += n;
      s_.windowPending -= n;
    }
    return s_.windowPending == 0;
  }
  // Whole bytes held in the bit buffer go first, then the input.
  bool NextByte(std::uint8_t& b) {
    if (s_.bitCount >= 8) {
      b = static_cast<std::uint8_t>(Take(8));
      return true;
    }
    if (s_.availIn == 0) return false;
    b = *s_.nextIn++;
    --s_.availIn;
    ++s_.totalIn;
    return true;
  }
  int Blocks();
  int FastCodes();

  ZpInflateState& s_;
};

// The hot loop: while at least 8 input bytes and a longest match of window
// room remain, one refill covers a whole literal or length/distance pair.
int Decoder::FastCodes() {
  const ZpInflateTable& lt = *s_.lit;
  const ZpInflateTable& dt = *s_.dist;
  const std::uint64_t litMask = LowMask(static_cast<unsigned>(lt.rootBits));
  const std::uint64_t distMask = LowMask(static_cast<unsigned>(dt.rootBits));
  std::uint64_t buf = s_.bitBuf;
  unsigned count = s_.bitCount;
  int result = kInflateOk;
  while (s_.availIn >= 8 && WindowRoom() >= 258) {
    std::uint64_t word;
    std::memcpy(&word, s_.nextIn, 8);  // little-endian hosts only, as the platform
    buf |= word << count;
    // With 10 bits held, (63 - 10) >> 3 = 6 bytes are counted and 10 | 56 = 58 = 10 + 48. The bits
    // loaded beyond that are the start of the next byte, and the next refill ors the same values
    // over them.
    const unsigned consumed = (63 - count) >> 3;
    s_.nextIn += consumed;
    s_.availIn = static_cast<std::uint16_t>(s_.availIn - consumed);
    s_.totalIn += consumed;
    // At least 56 bits are now held, and a pair needs at most 15 + 5 + 15 + 13 = 48.
    count |= 56;

    std::uint32_t e = lt.entries[buf & litMask];
    if (EntryKind(e) == kLink) {
      buf >>= lt.rootBits;
      count -= static_cast<unsigned>(lt.rootBits);
      e = lt.entries[EntryValue(e) + (buf & LowMask(EntryBits(e)))];
    }
    buf >>= EntryBits(e);
    count -= EntryBits(e);
    const std::uint32_t kind = EntryKind(e);
    if (kind == kLiteral) {
      Put(static_cast<std::uint8_t>(EntryValue(e)));
      // A second literal from the same refill when it is there.
      if (count >= 15) {
        const std::uint32_t e2 = lt.entries[buf & litMask];
        if (EntryKind(e2) == kLiteral) {
          buf >>= EntryBits(e2);
          count -= EntryBits(e2);
          Put(static_cast<std::uint8_t>(EntryValue(e2)));
        }
      }
      continue;
    }
    if (kind == kEndOfBlock) {
      s_.blockMode = kType;
      result = kInflateStreamEnd;  // the block ended
      break;
    }
    if (kind == kInvalid) {
      result = kInflateDataError;
      break;
    }
    unsigned extra = kind - kBase;
    const unsigned len = EntryValue(e) + static_cast<unsigned>(buf & LowMask(extra));
    buf >>= extra;
    count -= extra;

    e = dt.entries[buf & distMask];
    if (EntryKind(e) == kLink) {
      buf >>= dt.rootBits;
      count -= static_cast<unsigned>(dt.rootBits);
      e = dt.entries[EntryValue(e) + (buf & LowMask(EntryBits(e)))];
    }
    buf >>= EntryBits(e);
    count -= EntryBits(e);
    if (EntryKind(e) == kInvalid) {
      result = kInflateDataError;
      break;
    }
    extra = EntryKind(e) - kBase;
    const unsigned d = EntryValue(e) + static_cast<unsigned>(buf & LowMask(extra));
    buf >>= extra;
    count -= extra;
    // A distance beyond the bytes written so far would read window memory that was never filled.
    if (d > s_.windowFilled) {
      result = kInflateDataError;
      break;
    }
    CopyMatch(len, d);
  }
  // The bits above the count are input bytes not yet taken; drop them so
  // that single-byte pulls stay correct.
  s_.bitBuf = buf & LowMask(count);
  s_.bitCount = count;
  return result;
}

// Runs the blocks until the last one ends (1), or nothing more can be done
// now (0), or an error.
int Decoder::Blocks() {
  for (;;) {
    switch (s_.blockMode) {
      case kType: {
        if (!Need(3)) return kInflateOk;
        s_.lastBlock = Take(1) != 0;
        const unsigned type = Take(2);
        if (type == 0) {
          s_.blockMode = kStoredHeader;
        } else if (type == 1) {
          if (!s_.fixedBuilt) {
            // The fixed code covers 288 and 32 symbols although 286, 287 and distances 30, 31 are
            // invalid: without them the sets would be incomplete and BuildTable would refuse them.
            std::uint8_t l[288];
            std::fill(l, l + 144, 8);
            std::fill(l + 144, l + 256, 9);
            std::fill(l + 256, l + 280, 7);
            std::fill(l + 280, l + 288, 8);
            int r = BuildTable(s_.fixedLit, TableKind::Lit, l, 288, 9);
            if (r) return r;
            std::fill(l, l + 32, 5);
            r = BuildTable(s_.fixedDist, TableKind::Dist, l, 32, 6);
            if (r) return r;
            s_.fixedBuilt = true;
          }
          // lit and dist point into the state itself, so the state must not be moved or copied
          // while a block is open.
          s_.lit = &s_.fixedLit;
          s_.dist = &s_.fixedDist;
          s_.blockMode = kCodes;
        } else if (type == 2) {
          s_.blockMode = kTableHeader;
        } else {
          return kInflateDataError;
        }
        break;
      }
      case kStoredHeader: {
        // Drops the rest of the current byte. If Need then fails, whole bytes are held, so doing
        // this again on resuming drops nothing.
        Take(s_.bitCount & 7);
        if (!Need(32)) return kInflateOk;
        const unsigned len = Take(16);
        const unsigned check = Take(16);
        if (len != (~check & 0xFFFF)) return kInflateDataError;
        s_.storedLeft = len;
        s_.blockMode = kStoredCopy;
        break;
      }
      case kStoredCopy: {
        while (s_.storedLeft) {
          if (WindowRoom() == 0 && !Flush()) return kInflateOk;
          if (s_.bitCount < 8 && s_.availIn) {
            // Straight from the input once the bit buffer is empty.
            std::uint32_t n = std::min<std::uint32_t>(s_.storedLeft, s_.availIn);
            n = std::min(n, WindowRoom());
            // Limits the copy to the stretch before the window wraps. None of the limits is 0
            // here, so each pass moves on.
            n = std::min(n, kInflateWindowSize - s_.windowWrite);
            std::memcpy(s_.window + s_.windowWrite, s_.nextIn, n);
            s_.nextIn += n;
            s_.availIn = static_cast<std::uint16_t>(s_.availIn - n);
            s_.totalIn += n;
            s_.windowWrite = (s_.windowWrite + n) & (kInflateWindowSize - 1);
            s_.windowPending += n;
            s_.windowFilled = std::min(kInflateWindowSize, s_.windowFilled + n);
            s_.storedLeft -= n;
            continue;
          }
          std::uint8_t b;
          if (!NextByte(b)) return kInflateOk;
          Put(b);
          --s_.storedLeft;
        }
        s_.blockMode = kType;
        if (s_.lastBlock) return kInflateStreamEnd;
        break;
      }
      case kTableHeader: {
        if (!Need(14)) return kInflateOk;
        s_.lenCodes = Take(5) + 257;
        s_.distCodes = Take(5) + 1;
        s_.codeLenCodes = Take(4) + 4;
        if (s_.lenCodes > 286 || s_.distCodes > 30) return kInflateDataError;
        std::fill(std::begin(s_.lens), std::end(s_.lens), 0);
        s_.lensRead = 0;
        s_.blockMode = kCodeLens;
        break;
      }
      case kCodeLens: {
        while (s_.lensRead < s_.codeLenCodes) {
          if (!Need(3)) return kInflateOk;
          s_.lens[kCodeLenOrder[s_.lensRead++]] = static_cast<std::uint8_t>(Take(3));
        }
        if (const int r = BuildTable(s_.codeLenTable, TableKind::CodeLen, s_.lens, 19, 7)) return r;
        std::fill(std::begin(s_.lens), std::end(s_.lens), 0);
        s_.lensRead = 0;
        s_.blockMode = kLens;
        break;
      }
      case kLens: {
        const unsigned total = s_.lenCodes + s_.distCodes;
        while (s_.lensRead < total) {
          std::uint32_t e;
          unsigned bits;
          if (!Peek(s_.codeLenTable, e, bits)) return kInflateOk;
          const unsigned sym = EntryValue(e);
          if (EntryKind(e) == kInvalid) return kInflateDataError;
          if (sym < 16) {
            Take(bits);
            s_.lens[s_.lensRead++] = static_cast<std::uint8_t>(sym);
            continue;
          }
          const unsigned extra = sym == 16 ? 2 : sym == 17 ? 3 : 7;
          // The symbol is taken only with its extra bits, so that after a stop it is decoded again
          // from the start.
          if (!Need(bits + extra)) return kInflateOk;
          Take(bits);
          // Symbol 18 with extra value 5 gives 5 + 11 = 16 zeros. A repeat may run from the
          // literal lengths into the distance lengths, as both are read as one list.
          unsigned repeat = Take(extra) + (sym == 16 ? 3 : sym == 17 ? 3 : 11);
          std::uint8_t value = 0;
          if (sym == 16) {
            if (s_.lensRead == 0) return kInflateDataError;
            value = s_.lens[s_.lensRead - 1];
          }
          if (s_.lensRead + repeat > total) return kInflateDataError;
          while (repeat--) s_.lens[s_.lensRead++] = value;
        }
        if (int r = BuildTable(s_.dynLit, TableKind::Lit, s_.lens, s_.lenCodes, 9)) return r;
        if (int r = BuildTable(s_.dynDist, TableKind::Dist, s_.lens + s_.lenCodes, s_.distCodes, 6)) return r;
        s_.lit = &s_.dynLit;
        s_.dist = &s_.dynDist;
        s_.blockMode = kCodes;
        break;
      }
      case kCodes: {
        // The fast loop answers kInflateOk when input or window room runs low; the steps below
        // then decode one symbol with a check at each stage before trying it again.
        const int fast = FastCodes();
        if (fast == kInflateDataError) return fast;
        if (fast == kInflateStreamEnd) goto blockEnd;
        if (WindowRoom() == 0 && !Flush()) return kInflateOk;
        std::uint32_t e;
        unsigned bits;
        if (!Peek(*s_.lit, e, bits)) return kInflateOk;
        const std::uint32_t kind = EntryKind(e);
        if (kind == kInvalid) return kInflateDataError;
        if (kind == kLiteral) {
          Take(bits);
          Put(static_cast<std::uint8_t>(EntryValue(e)));
          break;
        }
        if (kind == kEndOfBlock) {
          Take(bits);
          goto blockEnd;
        }
        const unsigned extra = kind - kBase;
        if (!Need(bits + extra)) return kInflateOk;
        Take(bits);
        s_.copyLen = EntryValue(e) + Take(extra);
        s_.blockMode = kDist;
        break;
      }
      case kDist: {
        std::uint32_t e;
        unsigned bits;
        if (!Peek(*s_.dist, e, bits)) return kInflateOk;
        if (EntryKind(e) == kInvalid) return kInflateDataError;
        const unsigned extra = EntryKind(e) - kBase;
        if (!Need(bits + extra)) return kInflateOk;
        Take(bits);
        s_.copyDist = EntryValue(e) + Take(extra);
        if (s_.copyDist > s_.windowFilled) return kInflateDataError;
        s_.blockMode = kCopy;
        break;
      }
      case kCopy: {
        // A match larger than the room is split; the distance holds for the rest because the write
        // position moves along with the source.
        while (s_.copyLen) {
          if (WindowRoom() == 0 && !Flush()) return kInflateOk;
          const unsigned n = std::min<unsigned>(s_.copyLen, WindowRoom());
          CopyMatch(n, s_.copyDist);
          s_.copyLen -= n;
        }
        s_.blockMode = kCodes;
        break;
      }
      default: return kInflateStreamError;
    }
    continue;
  blockEnd:
    // A dynamic block's tables go with it.
    if (s_.lit == &s_.dynLit) {
      s_.dynLit.entries = {};
      s_.dynDist.entries = {};
      s_.codeLenTable.entries = {};
    }
    s_.lit = s_.dist = nullptr;
    s_.blockMode = kType;
    if (s_.lastBlock) return kInflateStreamEnd;
  }
}

int Decoder::Run() {
  if (!s_.nextIn || !s_.window || s_.mode < 0 || s_.mode > 7) return kInflateStreamError;
  if (s_.availOut && !s_.nextOut) return kInflateStreamError;
  const std::uint32_t inBefore = s_.totalIn;
  const std::uint32_t outBefore = s_.totalOut;
  // Peek and Pull rely on the bits above bitCount being zero.
  s_.bitBuf &= LowMask(s_.bitCount);
  for (;;) {
    switch (s_.mode) {
      case 0:
      case 1: {
        if (s_.availIn == 0) goto out;
        const std::uint8_t b = *s_.nextIn++;
        --s_.availIn;
        ++s_.totalIn;
        if (s_.mode == 0) {
          if ((b & 0x0F) != 8 || (b >> 4) > 7) return kInflateDataError;
          s_.lens[0] = b;  // kept until the flag byte arrives
          s_.mode = 1;
        } else {
          // The two bytes as one number must divide by 31: 0x78 and 0x9C make 30876 = 31 * 996.
          // Bit 0x20 announces a preset dictionary, which is refused.
          if ((b & 0x20) || ((s_.lens[0] << 8) | b) % 31 != 0) return kInflateDataError;
          s_.lens[0] = 0;
          s_.mode = 2;
        }
        break;
      }
      case 2: {
        const int r = Blocks();
        // Comes before the error test, so that bytes decoded ahead of an error are still handed
        // out.
        Flush();
        if (r < 0) return r;
        if (r == kInflateOk) goto out;
        // The check bytes start at a byte boundary; whole bytes read ahead stay in the buffer for
        // NextByte.
        Take(s_.bitCount & 7);
        s_.mode = 3;
        break;
      }
      case 3:
      case 4:
      case 5:
      case 6: {
        // The check bytes are taken, not compared.
        if (!Flush()) goto out;
        std::uint8_t b;
        if (!NextByte(b)) goto out;
        ++s_.mode;
        break;
      }
      case 7: {
        if (!Flush()) goto out;
        std::uint8_t b;
        // The call that finishes the stream has moved a total and answers the end. A later call
        // answers it again only if there is another byte to take, else kInflateBufError.
        if (s_.totalIn == inBefore && NextByte(b)) return kInflateStreamEnd;
        if (s_.totalIn != inBefore || s_.totalOut != outBefore) return kInflateStreamEnd;
        return kInflateBufError;
      }
    }
  }
out:
  // Tells the caller that a repeat with the same buffers would achieve nothing.
  if (s_.totalIn == inBefore && s_.totalOut == outBefore) return kInflateBufError;
  return kInflateOk;
}

}  // namespace

int InflateInit(ZpInflateState* state) {
  if (!state) return kInflateStreamError;
  // The window is not zeroed; windowFilled keeps matches from reaching bytes not yet written. The
  // block stays locked until InflateEnd, so the pointer holds between calls.
  const plat::HGLOBAL h = plat::GlobalAlloc(plat::GMEM_MOVEABLE, kInflateWindowSize);
  void* p = h ? plat::GlobalLock(h) : nullptr;
  if (!p) {
    if (h) plat::GlobalFree(h);
    state->windowHandle = {};
    state->window = nullptr;
    return kInflateMemError;
  }
  state->windowHandle = h;
  state->window = static_cast<std::uint8_t*>(p);
  state->mode = 0;
  state->blockMode = kType;
  state->bitBuf = 0;
  state->bitCount = 0;
  state->lastBlock = false;
  state->lit = state->dist = nullptr;
  state->windowWrite = state->windowPending = state->windowFilled = 0;
  state->totalIn = state->totalOut = 0;
  return kInflateOk;
}

int Inflate(ZpInflateState* state) {
  if (!state) return kInflateStreamError;
  return Decoder(*state).Run();
}

int InflateEnd(ZpInflateState* state) {
  if (!state) return kInflateOk;
  if (state->windowHandle) {
    plat::GlobalUnlock(state->windowHandle);
    plat::GlobalFree(state->windowHandle);
  }
  // With the handle cleared, a second call frees nothing twice.
  state->windowHandle = {};
  state->window = nullptr;
  for (ZpInflateTable* t : {&state->codeLenTable, &state->dynLit, &state->dynDist, &state->fixedLit, &state->fixedDist})
    t->entries = {};
  // The fixed tables were emptied above, so they must be built again before use.
  state->fixedBuilt = false;
  state->lit = state->dist = nullptr;
  return kInflateOk;
}
