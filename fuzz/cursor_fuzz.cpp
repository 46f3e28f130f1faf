// Cursor files from publications: the .cur and .ani readers must stay inside
// their input whatever it holds.

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/window/input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  plat::CursorData d;
  plat::ParseCursorFile(bytes, &d);
  plat::ParseAnimatedCursor(bytes, &d);
  return 0;
}
