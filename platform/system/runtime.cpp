/*
 * Backs a C-style random generator, a rounding multiply-divide and small-integer file handles with
 * process-wide state. Opening or creating a file builds a File and stores it in a table that owns
 * it. Reads, writes and seeks turn the handle back into that File, and closing empties its slot
 * for a later open.
 */
#include "platform/system/runtime.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/system/file.h"

namespace plat {
namespace {

// Unsigned, so the multiply in rand wraps modulo 2^32. From seed 1 the next seed is 2745024, and
// the first result is 41.
std::uint32_t g_seed = 1;

// Handles of the 16-bit style calls: index + 1 into this table, so 0 and
// HFILE_ERROR are never handed out.
std::vector<std::unique_ptr<File>>& LFiles() {
  static std::vector<std::unique_ptr<File>> files;
  return files;
}

// Null for zero, negative or too large handles and for closed slots; the table keeps ownership.
File* LookUp(HFILE h) {
  auto& files = LFiles();
  if (h <= 0 || static_cast<std::size_t>(h) > files.size()) return nullptr;
  return files[static_cast<std::size_t>(h) - 1].get();
}

HFILE Keep(std::unique_ptr<File> f) {
  auto& files = LFiles();
  // The lowest closed slot is reused first, so a closed handle's number can come back for another
  // file.
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!files[i]) {
      files[i] = std::move(f);
      return static_cast<HFILE>(i + 1);
    }
  }
  if (files.size() >= 0x7FFF) return HFILE_ERROR;
  files.push_back(std::move(f));
  return static_cast<HFILE>(files.size());
}

}  // namespace

int rand() {
  g_seed = g_seed * 214013u + 2531011u;
  return static_cast<int>((g_seed >> 16) & 0x7FFF);
}

void srand(unsigned seed) { g_seed = seed; }

int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  std::int64_t product = static_cast<std::int64_t>(a) * b;
  std::int64_t divisor = c;
  bool negative = (product < 0) != (divisor < 0);
  // Magnitudes fit in 64 bits unsigned even for INT_MIN * INT_MIN.
  std::uint64_t p = product < 0 ? static_cast<std::uint64_t>(0) - static_cast<std::uint64_t>(product)
                                : static_cast<std::uint64_t>(product);
  std::uint64_t d = divisor < 0 ? static_cast<std::uint64_t>(-divisor) : static_cast<std::uint64_t>(divisor);
  // Adding half the divisor to the magnitude rounds halves away from zero: -7 * 1 / 2 gives (7 +
  // 1) / 2 = 4, then -4.
  std::uint64_t q = (p + d / 2) / d;
  if (negative) {
    // The negative side reaches one further, to -2147483648.
    if (q > 0x80000000ull) return -1;
    return static_cast<int>(-static_cast<std::int64_t>(q));
  }
  if (q > 0x7FFFFFFFull) return -1;
  return static_cast<int>(q);
}

HFILE _lopen(const char* storedPath, int mode) {
  DWORD access = 0;
  // Only the low two bits choose the access; the OF_SHARE_ bits are ignored.
  switch (mode & 3) {
    case OF_READ: access = GENERIC_READ; break;
    case OF_WRITE: access = GENERIC_WRITE; break;
    case OF_READWRITE: access = GENERIC_READ | GENERIC_WRITE; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return HFILE_ERROR;
  }
  auto f = std::make_unique<File>();
  if (!f->Open(storedPath, access, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING)) return HFILE_ERROR;
  return Keep(std::move(f));
}

HFILE _lcreat(const char* storedPath, int /*attribute*/) {
  auto f = std::make_unique<File>();
  if (!f->Open(storedPath, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS)) return HFILE_ERROR;
  return Keep(std::move(f));
}

UINT _lread(HFILE h, void* buf, UINT n) {
  File* f = LookUp(h);
  DWORD got = 0;
  // A null buffer is accepted only when n is 0.
  if (!f || (n && !buf) || !f->Read(buf, n, &got)) return static_cast<UINT>(HFILE_ERROR);
  return got;
}

UINT _lwrite(HFILE h, const void* buf, UINT n) {
  File* f = LookUp(h);
  DWORD done = 0;
  if (!f || (n && !buf) || !f->Write(buf, n, &done)) return static_cast<UINT>(HFILE_ERROR);
  return done;
}

LONG _llseek(HFILE h, LONG offset, int origin) {
  File* f = LookUp(h);
  std::int64_t pos = 0;
  if (!f || origin < 0 || origin > 2 || !f->Seek(offset, origin, &pos) || pos > 0x7FFFFFFF) return HFILE_ERROR;
  return static_cast<LONG>(pos);
}

HFILE _lclose(HFILE h) {
  if (!LookUp(h)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return HFILE_ERROR;
  }
  // The slot is emptied, not erased, so other handles keep their index.
  LFiles()[static_cast<std::size_t>(h) - 1].reset();
  return 0;
}

}  // namespace plat
