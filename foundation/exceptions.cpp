#include "foundation/exceptions.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/system/messagebox.h"

void KSTShowExceptionBox(const char* text, const char* caption) {
  plat::MessageBoxA(plat::HWND{}, text, caption, plat::MB_OK | plat::MB_ICONWARNING | plat::MB_TASKMODAL);
}

void KSTSEException::Report() const {
  char text[1024];
  std::snprintf(text, sizeof text, "Structured exception : %x", static_cast<unsigned>(code_));
  // Formatted for a debugger; the user is shown nothing.
  (void)text;
}

void KSTNewFailException::Report() const {
  char text[128];
  long shown = size_ > static_cast<std::size_t>(LONG_MAX) ? LONG_MAX : static_cast<long>(size_);
  std::snprintf(text, sizeof text, "New failed : %ld bytes", shown);
  KSTShowExceptionBox(text, "KSTSEEXCEPTION");
}

namespace {
void ReportDeviceError(std::int32_t error) {
  char text[64];
  std::snprintf(text, sizeof text, "WAVE ERROR : %d", static_cast<int>(error));
  KSTShowExceptionBox(text, "KSTEXCEPTION");
}
}  // namespace

void KSTWaveErrorException::Report() const { ReportDeviceError(error_); }
void KSTMidiErrorException::Report() const { ReportDeviceError(error_); }

void KSTNewFailHandler(std::size_t size) { throw KSTNewFailException(size); }

void KSTTranslateStructuredException(std::uint32_t code, void*) { throw new KSTSEException(code); }

// ---- the program's allocation functions ------------------------------------
// Replaced so that a failed allocation anywhere throws KSTNewFailException
// with the size asked for. They live in this file because every user of the
// exceptions pulls it into the link. The no-throw forms still answer null.

namespace {

void* Allocate(std::size_t size) {
  const std::size_t asked = size;
  if (size == 0) size = 1;
  for (;;) {
    if (void* p = std::malloc(size)) return p;
    std::new_handler handler = std::get_new_handler();
    if (!handler) KSTNewFailHandler(asked);
    handler();
  }
}

void* AllocateAligned(std::size_t size, std::align_val_t al) {
  const std::size_t asked = size;
  const auto alignment = static_cast<std::size_t>(al);
  if (size == 0) size = 1;
  // aligned_alloc wants a multiple of the alignment.
  if (size > SIZE_MAX - alignment) KSTNewFailHandler(asked);
  size = (size + alignment - 1) / alignment * alignment;
  for (;;) {
    if (void* p = std::aligned_alloc(alignment, size)) return p;
    std::new_handler handler = std::get_new_handler();
    if (!handler) KSTNewFailHandler(asked);
    handler();
  }
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t al) { return AllocateAligned(size, al); }
void* operator new[](std::size_t size, std::align_val_t al) { return AllocateAligned(size, al); }

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
  try {
    return AllocateAligned(size, al);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
  try {
    return AllocateAligned(size, al);
  } catch (...) {
    return nullptr;
  }
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
