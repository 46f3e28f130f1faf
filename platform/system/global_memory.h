#pragma once
// Movable global memory blocks, named by 32-bit handles. The engine hands
// pictures around as packed bitmaps in such blocks and stores handles in
// 32-bit fields. A handle indexes the layer's table and carries a generation
// count, so a stale or foreign handle is refused, never dereferenced. The
// calls may be made from any thread.

#include <cstddef>

#include "platform/types.h"

namespace plat {

inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GMEM_DDESHARE = 0x2000;
inline constexpr UINT GMEM_SHARE = GMEM_DDESHARE;
inline constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
inline constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

// A null handle when the size cannot be had; never throws. A block of 0
// bytes is valid (GlobalLock gives nullptr for it).
HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes);
// The block's address, counting the lock; nullptr for a bad handle.
void* GlobalLock(HGLOBAL h);
// TRUE while locks remain; FALSE when the count reaches 0 (GetLastError
// ERROR_SUCCESS), the block was not locked (ERROR_NOT_LOCKED) or the handle
// is bad (ERROR_INVALID_HANDLE).
BOOL GlobalUnlock(HGLOBAL h);
// Null on success, the handle itself on failure (a bad handle).
HGLOBAL GlobalFree(HGLOBAL h);
// 0 for a bad handle.
std::size_t GlobalSize(HGLOBAL h);
// Resizes, keeping the content (new bytes zeroed with GMEM_ZEROINIT). The
// handle stays the same; null on failure, and the old block is kept.
HGLOBAL GlobalReAlloc(HGLOBAL h, std::size_t bytes, UINT flags);
// The lock count (tests and leak checks).
UINT GlobalLockCount(HGLOBAL h);
// Blocks allocated and not yet freed.
std::size_t GlobalBlockCount();

}  // namespace plat
