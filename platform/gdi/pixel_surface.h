#pragma once
// The pixels of a window or of a device bitmap: what platform/gdi draws into
// and what a back end presents. Rows are top-down and padded to four bytes,
// in the screen's format: 8 bits (indices into the system palette), 16 bits
// (5-5-5), 24 bits (B, G, R) or 32 bits (B, G, R, unused).

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace plat {

class PixelSurface {
 public:
  PixelSurface() = default;
  PixelSurface(int width, int height, int bitsPerPixel) { Resize(width, height, bitsPerPixel); }

  // Negative sizes become 0; the contents are cleared to zero bytes.
  void Resize(int width, int height, int bitsPerPixel) {
    width_ = width > 0 ? width : 0;
    height_ = height > 0 ? height : 0;
    bitsPerPixel_ = bitsPerPixel;
    stride_ = StrideFor(width_, bitsPerPixel_);
    bits_.assign(static_cast<std::size_t>(stride_) * static_cast<std::size_t>(height_), 0);
  }

  static int StrideFor(int width, int bitsPerPixel) {
    return static_cast<int>(((static_cast<std::int64_t>(width) * bitsPerPixel + 31) / 32) * 4);
  }

  int Width() const { return width_; }
  int Height() const { return height_; }
  int BitsPerPixel() const { return bitsPerPixel_; }
  int Stride() const { return stride_; }

  std::span<std::uint8_t> Row(int y) { return {bits_.data() + static_cast<std::size_t>(y) * stride_, static_cast<std::size_t>(stride_)}; }
  std::span<const std::uint8_t> Row(int y) const { return {bits_.data() + static_cast<std::size_t>(y) * stride_, static_cast<std::size_t>(stride_)}; }
  std::span<std::uint8_t> Bytes() { return bits_; }
  std::span<const std::uint8_t> Bytes() const { return bits_; }

 private:
  int width_ = 0;
  int height_ = 0;
  int bitsPerPixel_ = 32;
  int stride_ = 0;
  std::vector<std::uint8_t> bits_;
};

}  // namespace plat
