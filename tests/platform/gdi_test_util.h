#pragma once
// Small fixtures for the graphics tests: memory contexts over DIB sections
// whose bits the tests read directly.

#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"

namespace gdi_test {

using namespace plat;

// BITMAPINFO with room for a full colour table or three masks.
struct Info {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[256];
  const BITMAPINFO* get() const { return reinterpret_cast<const BITMAPINFO*>(this); }
  BITMAPINFO* get() { return reinterpret_cast<BITMAPINFO*>(this); }
};

inline Info MakeInfo(int width, int height, int bpp, bool topDown = true) {
  Info i{};
  i.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  i.bmiHeader.biWidth = width;
  i.bmiHeader.biHeight = topDown ? -height : height;
  i.bmiHeader.biPlanes = 1;
  i.bmiHeader.biBitCount = static_cast<WORD>(bpp);
  i.bmiHeader.biCompression = BI_RGB;
  if (bpp <= 8) {
    int n = 1 << bpp;
    for (int k = 0; k < n; ++k) {
      BYTE v = static_cast<BYTE>(n == 1 ? 0 : k * 255 / (n - 1));
      i.bmiColors[k] = {v, v, v, 0};
    }
  }
  return i;
}

// A memory context drawing into a DIB section.
class Canvas {
 public:
  Canvas(int width, int height, int bpp = 32, bool topDown = true) : w_(width), h_(height), bpp_(bpp) {
    info_ = MakeInfo(width, height, bpp, topDown);
    dc_ = CreateCompatibleDC(HDC{});
    void* bits = nullptr;
    bm_ = CreateDIBSection(dc_, info_.get(), DIB_RGB_COLORS, &bits);
    bits_ = static_cast<BYTE*>(bits);
    old_ = SelectObject(dc_, bm_);
    stride_ = ((width * bpp + 31) / 32) * 4;
    topDown_ = topDown;
  }
  ~Canvas() {
    SelectObject(dc_, old_);
    DeleteObject(bm_);
    DeleteDC(dc_);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  HDC dc() const { return dc_; }
  HBITMAP bitmap() const { return bm_; }
  BYTE* Row(int y) const { return bits_ + static_cast<std::ptrdiff_t>(topDown_ ? y : h_ - 1 - y) * stride_; }
  int stride() const { return stride_; }
  std::size_t size() const { return static_cast<std::size_t>(stride_) * h_; }
  BYTE* bits() const { return bits_; }
  const Info& info() const { return info_; }

  // 32-bit pixels as 0x00RRGGBB.
  std::uint32_t At(int x, int y) const {
    std::uint32_t v;
    std::memcpy(&v, Row(y) + 4 * x, 4);
    return v & 0x00FFFFFF;
  }
  void Fill(std::uint32_t v) const {
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) std::memcpy(Row(y) + 4 * x, &v, 4);
  }
  void FillBytes(BYTE b) const { std::memset(bits_, b, size()); }
  int width() const { return w_; }
  int height() const { return h_; }

 private:
  int w_, h_, bpp_;
  int stride_ = 0;
  bool topDown_ = true;
  Info info_;
  HDC dc_;
  HBITMAP bm_;
  HGDIOBJ old_;
  BYTE* bits_ = nullptr;
};

// 0x00RRGGBB of a COLORREF, as the 32-bit pixels store it.
constexpr std::uint32_t Px(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

// Rows of characters: '#' where pixel == on, '.' elsewhere.
inline std::vector<std::string> Picture(const Canvas& c, std::uint32_t on) {
  std::vector<std::string> out;
  for (int y = 0; y < c.height(); ++y) {
    std::string row;
    for (int x = 0; x < c.width(); ++x) row += c.At(x, y) == on ? '#' : '.';
    out.push_back(row);
  }
  return out;
}

}  // namespace gdi_test
