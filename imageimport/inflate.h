#pragma once
// Streaming zlib/DEFLATE decoder for the PNG reader. The caller sets the
// input and output buffers and calls Inflate again and again; each call does
// what both buffers allow and returns. Decoded bytes pass through a 32 KB
// window (one movable global block per stream) on their way to the output.

#include <cstdint>
#include <vector>

#include "platform/types.h"

inline constexpr int kInflateOk = 0;
inline constexpr int kInflateStreamEnd = 1;
inline constexpr int kInflateStreamError = -2;
inline constexpr int kInflateDataError = -3;
inline constexpr int kInflateMemError = -4;
inline constexpr int kInflateBufError = -5;

// A decode table: a first-level table indexed by `rootBits` bits, with
// sub-tables for longer codes appended behind it.
struct ZpInflateTable {
  std::vector<std::uint32_t> entries;
  int rootBits = 0;
};

struct ZpInflateState {
  // Set by the caller.
  const std::uint8_t* nextIn = nullptr;
  std::uint16_t availIn = 0;
  std::uint8_t* nextOut = nullptr;
  std::uint16_t availOut = 0;
  // Counted by the inflater.
  std::uint32_t totalIn = 0;
  std::uint32_t totalOut = 0;

  // 0 method byte, 1 flag byte, 2 blocks, 3 to 6 check bytes, 7 done.
  int mode = 0;

  // Block decoder.
  int blockMode = 0;
  std::uint64_t bitBuf = 0;
  unsigned bitCount = 0;
  bool lastBlock = false;
  std::uint32_t storedLeft = 0;
  unsigned lenCodes = 0, distCodes = 0, codeLenCodes = 0, lensRead = 0;
  std::uint8_t lens[19 + 286 + 30] = {};
  unsigned copyLen = 0, copyDist = 0;
  ZpInflateTable codeLenTable, dynLit, dynDist, fixedLit, fixedDist;
  const ZpInflateTable* lit = nullptr;
  const ZpInflateTable* dist = nullptr;
  bool fixedBuilt = false;

  // Window: a power of two, so positions wrap with a mask.
  plat::HGLOBAL windowHandle;
  std::uint8_t* window = nullptr;
  std::uint32_t windowWrite = 0;    // next byte written
  std::uint32_t windowPending = 0;  // written, not yet copied out
  std::uint32_t windowFilled = 0;   // bytes of history, at most the window size
};

inline constexpr std::uint32_t kInflateWindowSize = 0x8000;

// 0, or -4 when the window cannot be had (nothing is then held).
int InflateInit(ZpInflateState* state);
int Inflate(ZpInflateState* state);
int InflateEnd(ZpInflateState* state);
