/*
 * Compresses bytes into a zlib stream whose deflate blocks are stored, fixed Huffman or dynamic
 * Huffman, as the caller picks. ZlibCompress cuts the input into blocks; for the Huffman kinds,
 * Match turns a block into literals and back-references, and WriteSymbols emits them with
 * canonical codes built from code lengths. DynamicBlock derives those lengths from symbol counts
 * and writes them ahead of the symbols. One BitWriter and one pair of match tables last for the
 * whole stream, so blocks may share a byte and matches may reach into earlier blocks.
 */
#include "tests/support/deflate_writer.h"

#include <algorithm>
#include <queue>

namespace kst_test {
namespace {

// Entry i is the shortest length for symbol 257 + i, and kLengthExtra[i] is how many extra bits
// add to it. Length 20 falls in entry 12: base 19, extra value 1 in two bits.
constexpr std::uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                           31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t kDistBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                         33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                         1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic header stores the code-length code's own lengths; zeros at its tail
// can be dropped.
constexpr std::uint8_t kCodeLenOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

class BitWriter {
 public:
  explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}
  // Fills bytes from the lowest bit up, lowest bit of `value` first. Bits of `value` at or above
  // `count` are ignored.
  void Bits(std::uint32_t value, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
      if (value >> i & 1) byte_ |= static_cast<std::uint8_t>(1u << used_);
      if (++used_ == 8) FlushByte();
    }
  }
  // A Huffman code goes out most significant bit first.
  void Code(std::uint32_t code, unsigned length) {
    for (unsigned i = length; i-- > 0;) Bits(code >> i & 1, 1);
  }
  // Pads a partial byte with zero bits and does nothing on a byte boundary.
  void Align() {
    if (used_) FlushByte();
  }

 private:
  void FlushByte() {
    out_.push_back(byte_);
    byte_ = 0;
    used_ = 0;
  }
  // Shared with ZlibCompress, which also appends to it directly; that keeps the order right only
  // while no bits are pending here.
  std::vector<std::uint8_t>& out_;
  std::uint8_t byte_ = 0;
  unsigned used_ = 0;
};

struct Symbol {
  std::uint16_t litLen;  // 0-255 literal, 257+ length code
  std::uint16_t lengthExtra = 0;
  std::uint16_t dist = 0xFFFF;  // distance code, or none
  std::uint16_t distExtra = 0;
};

int LengthCode(unsigned len) {
  // Searches down from the largest base, so `len` must be at least 3 or the index would pass below
  // zero. Length 258 stops at once on entry 28, which has no extra bits.
  int c = 28;
  while (kLengthBase[c] > len) --c;
  return c;
}
int DistCode(unsigned d) {
  int c = 29;
  while (kDistBase[c] > d) --c;
  return c;
}

// Greedy matching over data[begin, end). `head` holds the latest position for a hash, and `prev`,
// indexed by position modulo 32768, the one before it with the same hash. Positions count from the
// start of `data`, so the tables stay valid from one block to the next.
std::vector<Symbol> Match(std::span<const std::uint8_t> data, std::size_t begin, std::size_t end,
                          std::vector<std::int32_t>& head, std::vector<std::int32_t>& prev) {
  std::vector<Symbol> out;
  auto hash = [&](std::size_t i) {
    return ((data[i] << 10) ^ (data[i + 1] << 5) ^ data[i + 2]) & 0x7FFF;
  };
  std::size_t i = begin;
  while (i < end) {
    unsigned bestLen = 0, bestDist = 0;
    if (i + 3 <= data.size() && i + 3 <= end) {
      const int h = hash(i);
      std::int32_t cand = head[h];
      for (int tries = 0; cand >= 0 && tries < 32; ++tries) {
        const std::size_t d = i - static_cast<std::size_t>(cand);
        // Candidates get older along the chain, so the first one beyond the window ends the
        // search. One within 32768 still owns its `prev` slot, because position i is inserted only
        // after the search.
        if (d > 32768) break;
        // The source may run into the bytes being matched: for "aaaaa" a literal is followed by
        // length 4 at distance 1. The length stops at the block's end.
        unsigned l = 0;
        while (l < 258 && i + l < end && data[cand + l] == data[i + l]) ++l;
        // A tie keeps the earlier candidate, which is nearer and so needs no more distance bits.
        if (l > bestLen) {
          bestLen = l;
          bestDist = static_cast<unsigned>(d);
        }
        cand = prev[static_cast<std::size_t>(cand) & 0x7FFF];
      }
    }
    const std::size_t step = bestLen >= 3 ? bestLen : 1;
    for (std::size_t k = 0; k < step; ++k) {
      // Positions inside a match are inserted too. The bound is the whole input, not `end`, so the
      // last positions of a block can be found from the next one.
      if (i + k + 3 <= data.size()) {
        const int h = hash(i + k);
        prev[(i + k) & 0x7FFF] = head[h];
        head[h] = static_cast<std::int32_t>(i + k);
      }
    }
    if (bestLen >= 3) {
      const int lc = LengthCode(bestLen);
      const int dc = DistCode(bestDist);
      out.push_back({static_cast<std::uint16_t>(257 + lc), static_cast<std::uint16_t>(bestLen - kLengthBase[lc]),
                     static_cast<std::uint16_t>(dc), static_cast<std::uint16_t>(bestDist - kDistBase[dc])});
    } else {
      out.push_back({data[i]});
    }
    i += step;
  }
  return out;
}

// Huffman code lengths of at most `limit` bits; rare symbols' counts are
// halved until the tree fits.
std::vector<std::uint8_t> CodeLengths(std::vector<std::uint32_t> freq, unsigned limit) {
  const std::size_t n = freq.size();
  for (;;) {
    std::vector<std::uint8_t> lens(n, 0);
    using Node = std::pair<std::uint64_t, int>;
    std::priority_queue<Node, std::vector<Node>, std::greater<Node>> q;
    std::vector<int> parent;
    for (std::size_t s = 0; s < n; ++s)
      if (freq[s]) {
        // Leaves take node ids 0, 1, 2 and so on in symbol order, the same order as `leafOf`
        // below, so leafOf[k] is the symbol of node k.
        q.push({freq[s], static_cast<int>(parent.size())});
        parent.push_back(-1);
      }
    std::vector<int> leafOf;
    for (std::size_t s = 0; s < n; ++s)
      if (freq[s]) leafOf.push_back(static_cast<int>(s));
    if (leafOf.empty()) return lens;
    if (leafOf.size() == 1) {
      // A lone leaf is its own root and would get depth 0, so it is given one bit.
      lens[leafOf[0]] = 1;
      return lens;
    }
    // Joins the two lightest nodes until one root is left. Counts 1, 1, 2 end up with lengths 2,
    // 2, 1.
    while (q.size() > 1) {
      const Node a = q.top();
      q.pop();
      const Node b = q.top();
      q.pop();
      const int id = static_cast<int>(parent.size());
      parent.push_back(-1);
      parent[a.second] = id;
      parent[b.second] = id;
      q.push({a.first + b.first, id});
    }
    unsigned longest = 0;
    for (std::size_t k = 0; k < leafOf.size(); ++k) {
      unsigned depth = 0;
      for (int p = static_cast<int>(k); parent[p] >= 0; p = parent[p]) ++depth;
      lens[leafOf[k]] = static_cast<std::uint8_t>(depth);
      longest = std::max(longest, depth);
    }
    if (longest <= limit) return lens;
    // Rounding up keeps a used symbol from dropping to zero and losing its code. Repeated halving
    // brings the counts to 1, where the tree is balanced: 286 symbols then need at most 9 bits.
    for (auto& f : freq)
      if (f) f = (f + 1) / 2;
  }
}

// Codes of equal length are consecutive in symbol order, so a decoder can rebuild them from the
// lengths alone. Lengths 2, 1, 3, 3 give 10, 0, 110, 111. Lengths must stay below 16 to fit the
// tables.
std::vector<std::uint32_t> CanonicalCodes(const std::vector<std::uint8_t>& lens) {
  unsigned count[16] = {};
  for (auto l : lens) ++count[l];
  // Length 0 marks an absent symbol and must not push the first codes up.
  count[0] = 0;
  std::uint32_t next[16] = {};
  std::uint32_t code = 0;
  for (int b = 1; b < 16; ++b) {
    code = (code + count[b - 1]) << 1;
    next[b] = code;
  }
  std::vector<std::uint32_t> codes(lens.size(), 0);
  for (std::size_t s = 0; s < lens.size(); ++s)
    if (lens[s]) codes[s] = next[lens[s]]++;
  return codes;
}

void WriteSymbols(BitWriter& w, const std::vector<Symbol>& symbols, const std::vector<std::uint8_t>& litLens,
                  const std::vector<std::uint8_t>& distLens) {
  const auto lit = CanonicalCodes(litLens);
  const auto dist = CanonicalCodes(distLens);
  for (const Symbol& s : symbols) {
    w.Code(lit[s.litLen], litLens[s.litLen]);
    if (s.litLen > 256) {
      w.Bits(s.lengthExtra, kLengthExtra[s.litLen - 257]);
      w.Code(dist[s.dist], distLens[s.dist]);
      w.Bits(s.distExtra, kDistExtra[s.dist]);
    }
  }
  // Symbol 256 ends the block, so `litLens` must give it a code.
  w.Code(lit[256], litLens[256]);
}

void DynamicBlock(BitWriter& w, std::vector<Symbol> symbols, bool last) {
  std::vector<std::uint32_t> litFreq(286, 0), distFreq(30, 0);
  for (const Symbol& s : symbols) {
    ++litFreq[s.litLen];
    if (s.litLen > 256) ++distFreq[s.dist];
  }
  // Match does not emit the end-of-block symbol, so it is counted here to get a code.
  litFreq[256] = 1;
  auto litLens = CodeLengths(litFreq, 15);
  auto distLens = CodeLengths(distFreq, 15);
  // Two distance codes at least, so the set is never a lone short code.
  if (std::count_if(distLens.begin(), distLens.end(), [](auto l) { return l != 0; }) < 2) {
    for (auto& l : distLens)
      if (l) l = 1;
    // A block without matches gets distance codes 0 and 1; one that uses only code 7 gets code 0
    // beside it.
    for (int s = 0, n = static_cast<int>(std::count(distLens.begin(), distLens.end(), 1)); n < 2; ++s)
      if (!distLens[s]) {
        distLens[s] = 1;
        ++n;
      }
  }
  unsigned nlit = 286, ndist = 30;
  while (nlit > 257 && litLens[nlit - 1] == 0) --nlit;
  while (ndist > 1 && distLens[ndist - 1] == 0) --ndist;
  // Both sets of lengths form one sequence, so a run may cross from the literals into the
  // distances.
  std::vector<std::uint8_t> all(litLens.begin(), litLens.begin() + nlit);
  all.insert(all.end(), distLens.begin(), distLens.begin() + ndist);
  // Run-length code the lengths with 16, 17 and 18.
  struct Rle {
    std::uint8_t sym, extra;
  };
  std::vector<Rle> rle;
  for (std::size_t i = 0; i < all.size();) {
    std::size_t run = 1;
    while (i + run < all.size() && all[i + run] == all[i]) ++run;
    if (all[i] == 0 && run >= 3) {
      // Symbol 18 covers 11 to 138 zeros and 17 covers 3 to 10. A run of 140 gives one 18 with
      // extra 127, then two plain zeros.
      const std::size_t r = std::min<std::size_t>(run, 138);
      if (r >= 11)
        rle.push_back({18, static_cast<std::uint8_t>(r - 11)});
      else
        rle.push_back({17, static_cast<std::uint8_t>(r - 3)});
      i += r;
    } else if (all[i] != 0 && run >= 4) {
      // Symbol 16 repeats the previous length 3 to 6 times, so the length itself goes first. Nine
      // 8s become an 8, a 16 with extra 3, and two plain 8s.
      rle.push_back({all[i], 0});
      const std::size_t r = std::min<std::size_t>(run - 1, 6);
      rle.push_back({16, static_cast<std::uint8_t>(r - 3)});
      i += 1 + r;
    } else {
      rle.push_back({all[i], 0});
      ++i;
    }
  }
  std::vector<std::uint32_t> clFreq(19, 0);
  for (const Rle& r : rle) ++clFreq[r.sym];
  // The limit is 7 because these lengths are stored in three bits.
  auto clLens = CodeLengths(clFreq, 7);
  if (std::count_if(clLens.begin(), clLens.end(), [](auto l) { return l != 0; }) < 2) {
    // A lone code-length code: give it a partner so the set is complete.
    for (int s = 0; s < 19; ++s)
      if (!clLens[s]) {
        clLens[s] = 1;
        break;
      }
    for (auto& l : clLens)
      if (l) l = 1;
  }
  const auto clCodes = CanonicalCodes(clLens);
  unsigned ncl = 19;
  while (ncl > 4 && clLens[kCodeLenOrder[ncl - 1]] == 0) --ncl;
  w.Bits(last ? 1 : 0, 1);
  w.Bits(2, 2);
  w.Bits(nlit - 257, 5);
  w.Bits(ndist - 1, 5);
  w.Bits(ncl - 4, 4);
  for (unsigned i = 0; i < ncl; ++i) w.Bits(clLens[kCodeLenOrder[i]], 3);
  for (const Rle& r : rle) {
    w.Code(clCodes[r.sym], clLens[r.sym]);
    if (r.sym == 16) w.Bits(r.extra, 2);
    if (r.sym == 17) w.Bits(r.extra, 3);
    if (r.sym == 18) w.Bits(r.extra, 7);
  }
  WriteSymbols(w, symbols, litLens, distLens);
}

}  // namespace

std::uint32_t Adler32(std::span<const std::uint8_t> data) {
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t c : data) {
    // Reducing at every byte keeps both sums within 32 bits. Empty input gives 1; the single byte
    // 97 gives 0x00620062.
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  return b << 16 | a;
}

// With non-empty data `blockSize` must be above zero, since `pos` advances by it.
std::vector<std::uint8_t> ZlibCompress(std::span<const std::uint8_t> data, DeflateBlocks kind,
                                       std::size_t blockSize) {
  std::vector<std::uint8_t> out = {0x78, 0x9C};
  BitWriter w(out);
  std::vector<std::int32_t> head(0x8000, -1), prev(0x8000, -1);
  // A stored block's length field has 16 bits.
  if (kind == DeflateBlocks::Stored) blockSize = std::min<std::size_t>(blockSize, 0xFFFF);
  std::size_t pos = 0;
  // The body runs once even for empty input, because the stream needs a final block.
  do {
    const std::size_t end = std::min(data.size(), pos + blockSize);
    const bool last = end == data.size();
    if (kind == DeflateBlocks::Stored) {
      w.Bits(last ? 1 : 0, 1);
      w.Bits(0, 2);
      // The length and its complement start on a byte boundary and fill four whole bytes, so the
      // raw data can be appended to `out` directly.
      w.Align();
      const auto len = static_cast<std::uint16_t>(end - pos);
      w.Bits(len, 16);
      w.Bits(static_cast<std::uint16_t>(~len), 16);
      out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(pos),
                 data.begin() + static_cast<std::ptrdiff_t>(end));
    } else if (kind == DeflateBlocks::Fixed) {
      // All 288 lengths are needed, even for symbols that are not emitted, because canonical codes
      // depend on the count of each length.
      std::vector<std::uint8_t> litLens(288, 8), distLens(30, 5);
      std::fill(litLens.begin() + 144, litLens.begin() + 256, 9);
      std::fill(litLens.begin() + 256, litLens.begin() + 280, 7);
      w.Bits(last ? 1 : 0, 1);
      w.Bits(1, 2);
      WriteSymbols(w, Match(data, pos, end, head, prev), litLens, distLens);
    } else {
      DynamicBlock(w, Match(data, pos, end, head, prev), last);
    }
    pos = end;
  } while (pos < data.size());
  // Flushes the last partial byte, so the checksum follows the data on a byte boundary, high byte
  // first.
  w.Align();
  const std::uint32_t adler = Adler32(data);
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(adler >> s));
  return out;
}

}  // namespace kst_test
