#include "platform/headless/png_writer.h"

#include <array>
#include <cstdio>

namespace plat {
namespace {

const std::array<std::uint32_t, 256>& CrcTable() {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  return table;
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

void Chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
  Put32(out, static_cast<std::uint32_t>(data.size()));
  std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  Put32(out, Crc32(std::span<const std::uint8_t>(out.data() + start, out.size() - start)));
}

void Rgb(const PixelSurface& p, std::span<const std::uint32_t> palette, int x, int y, std::uint8_t* out) {
  auto row = p.Row(y);
  switch (p.BitsPerPixel()) {
    case 8: {
      std::uint8_t i = row[static_cast<std::size_t>(x)];
      std::uint32_t c = i < palette.size() ? palette[i] : (static_cast<std::uint32_t>(i) * 0x010101u);
      out[0] = static_cast<std::uint8_t>(c >> 16);
      out[1] = static_cast<std::uint8_t>(c >> 8);
      out[2] = static_cast<std::uint8_t>(c);
      return;
    }
    case 16: {
      unsigned v = row[static_cast<std::size_t>(x) * 2] | (row[static_cast<std::size_t>(x) * 2 + 1] << 8);
      auto five = [](unsigned f) { return static_cast<std::uint8_t>((f << 3) | (f >> 2)); };
      out[0] = five((v >> 10) & 31);
      out[1] = five((v >> 5) & 31);
      out[2] = five(v & 31);
      return;
    }
    default: {
      std::size_t bpp = p.BitsPerPixel() == 24 ? 3 : 4;
      const std::uint8_t* px = row.data() + static_cast<std::size_t>(x) * bpp;
      out[0] = px[2];
      out[1] = px[1];
      out[2] = px[0];
      return;
    }
  }
}

}  // namespace

std::uint32_t Crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
  const auto& t = CrcTable();
  crc = ~crc;
  for (std::uint8_t b : bytes) crc = t[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

std::uint32_t Adler32(std::span<const std::uint8_t> bytes, std::uint32_t adler) {
  std::uint32_t a = adler & 0xFFFF;
  std::uint32_t b = adler >> 16;
  for (std::uint8_t v : bytes) {
    a = (a + v) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

std::vector<std::uint8_t> EncodePng(const PixelSurface& pixels, std::span<const std::uint32_t> palette) {
  int w = pixels.Width();
  int h = pixels.Height();
  std::vector<std::uint8_t> raw;
  raw.reserve(static_cast<std::size_t>(h) * (static_cast<std::size_t>(w) * 3 + 1));
  for (int y = 0; y < h; ++y) {
    raw.push_back(0);  // filter: none
    for (int x = 0; x < w; ++x) {
      std::uint8_t rgb[3];
      Rgb(pixels, palette, x, y, rgb);
      raw.insert(raw.end(), rgb, rgb + 3);
    }
  }
  std::vector<std::uint8_t> z;
  z.push_back(0x78);
  z.push_back(0x01);
  std::size_t at = 0;
  do {
    std::size_t n = std::min<std::size_t>(raw.size() - at, 65535);
    bool last = at + n == raw.size();
    z.push_back(last ? 1 : 0);
    z.push_back(static_cast<std::uint8_t>(n));
    z.push_back(static_cast<std::uint8_t>(n >> 8));
    z.push_back(static_cast<std::uint8_t>(~n));
    z.push_back(static_cast<std::uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at), raw.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  } while (at < raw.size());
  Put32(z, Adler32(raw));

  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> ihdr;
  Put32(ihdr, static_cast<std::uint32_t>(w));
  Put32(ihdr, static_cast<std::uint32_t>(h));
  ihdr.push_back(8);  // bit depth
  ihdr.push_back(2);  // colour type: RGB
  ihdr.push_back(0);
  ihdr.push_back(0);
  ihdr.push_back(0);
  Chunk(out, "IHDR", ihdr);
  Chunk(out, "IDAT", z);
  Chunk(out, "IEND", {});
  return out;
}

bool WritePng(const std::string& path, const PixelSurface& pixels, std::span<const std::uint32_t> palette) {
  std::vector<std::uint8_t> bytes = EncodePng(pixels, palette);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

}  // namespace plat
