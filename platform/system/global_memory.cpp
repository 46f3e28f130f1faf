/*
 * Hands out memory blocks by 32-bit handle, so a caller holds a slot number and a generation
 * count, not an address. Each public call takes the table's lock and turns the handle into its
 * slot through Find before it touches the block. Freed slots go on a free list and are used again
 * under a new generation, which makes handles from the earlier use fail the lookup.
 */
#include "platform/system/global_memory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "platform/system/file.h"

namespace plat {
namespace {

// Handle layout: low 20 bits slot index + 1, high 12 bits generation. The
// tag bit keeps these handles apart from other tables' values.
constexpr std::uint32_t kIndexBits = 20;
constexpr std::uint32_t kIndexMask = (1u << kIndexBits) - 1;
constexpr std::uint32_t kGenerationMask = 0xFFFu;

struct Block {
  void* data = nullptr;
  std::size_t size = 0;
  UINT locks = 0;
  UINT flags = 0;
  // Runs from 1 to 4095 and never 0, so a small plain number such as 5, whose high bits are 0,
  // matches no block.
  std::uint32_t generation = 1;
  bool used = false;
};

struct Table {
  // A back end's audio thread may touch blocks while the engine works.
  std::recursive_mutex lock;
  std::vector<Block> blocks;
  std::vector<std::uint32_t> free;  // slot indices
  std::size_t live = 0;
  ~Table() {
    for (auto& b : blocks) std::free(b.data);
  }
};

Table& Blocks() {
  static Table table;
  return table;
}

// The caller must hold the lock. The pointer goes stale when the slot vector grows, so it must not
// be kept past the call that asked for it.
Block* Find(HGLOBAL h) {
  std::uint32_t index = h.value & kIndexMask;
  std::uint32_t generation = h.value >> kIndexBits;
  auto& t = Blocks();
  if (index == 0 || index > t.blocks.size()) return nullptr;
  Block& b = t.blocks[index - 1];
  if (!b.used || b.generation != generation) return nullptr;
  return &b;
}

Block* FindOrFail(HGLOBAL h) {
  Block* b = Find(h);
  if (!b) SetLastError(ERROR_INVALID_HANDLE);
  return b;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes) {
  auto& t = Blocks();
  std::lock_guard guard(t.lock);
  // A limit beyond any real need keeps a corrupt size from asking the host
  // for the whole address space.
  constexpr std::size_t kLargest = std::size_t{1} << 31;
  if (bytes > kLargest) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return HGLOBAL{};
  }
  std::uint32_t index;
  if (!t.free.empty()) {
    index = t.free.back();
  } else {
    if (t.blocks.size() >= kIndexMask) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return HGLOBAL{};
    }
    try {
      t.blocks.emplace_back();
      // Room for one entry per slot is made here, so the push_back below and the one in GlobalFree
      // need no memory and cannot throw.
      t.free.reserve(t.blocks.size());
    } catch (const std::bad_alloc&) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return HGLOBAL{};
    }
    index = static_cast<std::uint32_t>(t.blocks.size() - 1);
    t.free.push_back(index);
  }
  void* data = nullptr;
  if (bytes) {
    data = (flags & GMEM_ZEROINIT) ? std::calloc(1, bytes) : std::malloc(bytes);
    if (!data) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return HGLOBAL{};
    }
  }
  // The slot leaves the free list only once the memory is there; a failed allocation above leaves
  // it ready for the next call.
  t.free.pop_back();
  Block& b = t.blocks[index];
  b.data = data;
  b.size = bytes;
  b.locks = 0;
  b.flags = flags;
  b.used = true;
  ++t.live;
  // The first slot in its first use gives (1 << 20) | 1 = 0x00100001; freed and used again it
  // gives 0x00200001. The + 1 keeps index 0 for the null handle.
  return HGLOBAL{(b.generation << kIndexBits) | (index + 1)};
}

void* GlobalLock(HGLOBAL h) {
  std::lock_guard guard(Blocks().lock);
  Block* b = FindOrFail(h);
  if (!b) return nullptr;
  if (b->locks < 0xFFFF) ++b->locks;
  return b->data;
}

BOOL GlobalUnlock(HGLOBAL h) {
  std::lock_guard guard(Blocks().lock);
  Block* b = FindOrFail(h);
  if (!b) return FALSE;
  if (b->locks == 0) {
    SetLastError(ERROR_NOT_LOCKED);
    return FALSE;
  }
  --b->locks;
  // FALSE also means failure, so the error is cleared to let callers tell the last unlock from a
  // refused one.
  SetLastError(ERROR_SUCCESS);
  return b->locks ? TRUE : FALSE;
}

// Outstanding locks do not stop the free; addresses got from GlobalLock are dead afterwards.
HGLOBAL GlobalFree(HGLOBAL h) {
  std::lock_guard guard(Blocks().lock);
  Block* b = FindOrFail(h);
  if (!b) return h;
  auto& t = Blocks();
  std::free(b->data);
  b->data = nullptr;
  b->size = 0;
  b->locks = 0;
  b->used = false;
  b->generation = (b->generation + 1) & kGenerationMask;
  if (b->generation == 0) b->generation = 1;
  t.free.push_back((h.value & kIndexMask) - 1);
  --t.live;
  return HGLOBAL{};
}

std::size_t GlobalSize(HGLOBAL h) {
  std::lock_guard guard(Blocks().lock);
  Block* b = FindOrFail(h);
  return b ? b->size : 0;
}

HGLOBAL GlobalReAlloc(HGLOBAL h, std::size_t bytes, UINT flags) {
  std::lock_guard guard(Blocks().lock);
  Block* b = FindOrFail(h);
  if (!b) return HGLOBAL{};
  constexpr std::size_t kLargest = std::size_t{1} << 31;
  if (bytes > kLargest) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return HGLOBAL{};
  }
  // A locked block keeps its address: it may shrink in place, not grow.
  if (b->locks) {
    if (bytes == 0 || bytes > b->size) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return HGLOBAL{};
    }
    // Only the recorded size changes; the memory keeps its full length until a later unlocked
    // resize.
    b->size = bytes;
    return h;
  }
  if (bytes == 0) {
    std::free(b->data);
    b->data = nullptr;
    b->size = 0;
    return h;
  }
  // A block of 0 bytes has a null address here, for which realloc acts as malloc. On failure the
  // old memory is untouched.
  void* data = std::realloc(b->data, bytes);
  if (!data) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return HGLOBAL{};
  }
  // Clearing starts at the recorded size: a block cut from 100 to 40 bytes while locked and then
  // grown to 80 has bytes 40 to 79 zeroed.
  if ((flags & GMEM_ZEROINIT) && bytes > b->size) {
    std::memset(static_cast<unsigned char*>(data) + b->size, 0, bytes - b->size);
  }
  b->data = data;
  b->size = bytes;
  return h;
}

UINT GlobalLockCount(HGLOBAL h) {
  std::lock_guard guard(Blocks().lock);
  // Find is used directly so that a query on a bad handle leaves the last error alone.
  Block* b = Find(h);
  return b ? b->locks : 0;
}

std::size_t GlobalBlockCount() {
  std::lock_guard guard(Blocks().lock);
  return Blocks().live;
}

}  // namespace plat
