#pragma once
// The pieces of the C runtime whose exact results the engine depends on.

#include "platform/types.h"

namespace plat {

// The runtime's generator: seed = seed * 214013 + 2531011, result
// (seed >> 16) & 0x7FFF. The seed is 1 at start. Shuffled orders and pixel
// effects depend on this exact sequence.
// (Not RAND_MAX: that is the host runtime's macro.)
inline constexpr int kRandMax = 0x7FFF;
int rand();
void srand(unsigned seed);

// a * b / c on a 64-bit product, rounded to nearest (halves away from zero);
// -1 when c is 0 or the result does not fit in 32 bits.
int MulDiv(int a, int b, int c);

// 16-bit style file calls: a small integer handle, HFILE_ERROR on failure.
using HFILE = int;
inline constexpr HFILE HFILE_ERROR = -1;
inline constexpr int OF_READ = 0x0000;
inline constexpr int OF_WRITE = 0x0001;
inline constexpr int OF_READWRITE = 0x0002;
inline constexpr int OF_SHARE_COMPAT = 0x0000;
inline constexpr int OF_SHARE_EXCLUSIVE = 0x0010;
inline constexpr int OF_SHARE_DENY_WRITE = 0x0020;
inline constexpr int OF_SHARE_DENY_READ = 0x0030;
inline constexpr int OF_SHARE_DENY_NONE = 0x0040;

HFILE _lopen(const char* storedPath, int mode);
HFILE _lcreat(const char* storedPath, int attribute);
// Bytes read, HFILE_ERROR (as UINT) on failure.
UINT _lread(HFILE f, void* buf, UINT n);
UINT _lwrite(HFILE f, const void* buf, UINT n);
// origin 0 start, 1 current, 2 end; the new position, or HFILE_ERROR.
LONG _llseek(HFILE f, LONG offset, int origin);
HFILE _lclose(HFILE f);

}  // namespace plat
