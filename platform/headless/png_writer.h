#pragma once
// A plain PNG writer for captures: 8-bit RGB, no filtering, zlib stored
// (uncompressed) blocks. Captures are compared by their pixels, not size.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/gdi/pixel_surface.h"

namespace plat {

// Pixels in the screen's format: 8 bits index `palette` (0x00RRGGBB; a grey
// ramp without one), 16 bits are 5-5-5, 24 and 32 bits are B, G, R (, x).
std::vector<std::uint8_t> EncodePng(const PixelSurface& pixels, std::span<const std::uint32_t> palette = {});
bool WritePng(const std::string& path, const PixelSurface& pixels, std::span<const std::uint32_t> palette = {});

// Checksums the format needs, exposed for tests.
std::uint32_t Crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);
std::uint32_t Adler32(std::span<const std::uint8_t> bytes, std::uint32_t adler = 1);

}  // namespace plat
