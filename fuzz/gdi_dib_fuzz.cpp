// Outside bytes as a packed DIB (header, colour table, bits) drawn, stored
// and used as a brush pattern at every depth.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gdi/gdi.h"

using namespace plat;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < sizeof(BITMAPINFOHEADER) + 8) return 0;
  // The first 8 bytes steer the calls; the rest is the packed DIB.
  std::int16_t args[4];
  std::memcpy(args, data, sizeof args);
  data += 8;
  size -= 8;
  // An aligned copy of the header and up to 256 colours; the bits follow.
  struct {
    BITMAPINFOHEADER h;
    BYTE rest[124 - 40 + 256 * 4];
  } info{};
  std::size_t headerBytes = std::min(size, sizeof info);
  std::memcpy(&info, data, headerBytes);
  std::size_t tableBytes = info.h.biBitCount <= 8 ? (std::size_t{4} << (info.h.biBitCount & 7)) : 12;
  std::size_t bitsAt = std::min(size, std::size_t{std::min<DWORD>(info.h.biSize, 124)} + tableBytes);
  std::span<const BYTE> bits(data + bitsAt, size - bitsAt);
  const auto* bi = reinterpret_cast<const BITMAPINFO*>(&info);
  for (int bpp : {1, 8, 16, 24, 32}) {
    HDC dc = CreateCompatibleDC(HDC{});
    HBITMAP bm = CreateBitmap(9, 7, 1, static_cast<UINT>(bpp), nullptr);
    HGDIOBJ old = SelectObject(dc, bm);
    StretchDIBits(dc, args[0], args[1], args[2], args[3], args[1], args[0], args[3], args[2], bits, bi,
                  DIB_RGB_COLORS, SRCCOPY);
    SetDIBitsToDevice(dc, args[0], args[1], static_cast<DWORD>(args[2]), static_cast<DWORD>(args[3]), args[1],
                      args[0], static_cast<UINT>(args[2] & 15), static_cast<UINT>(args[3] & 31), bits, bi,
                      DIB_PAL_COLORS);
    SetDIBits(dc, bm, 0, static_cast<UINT>(args[3] & 31), bits, bi, DIB_RGB_COLORS);
    HBRUSH brush = CreateDIBPatternBrushPt(std::span<const BYTE>(data, size), DIB_RGB_COLORS);
    if (brush) {
      HGDIOBJ ob = SelectObject(dc, brush);
      PatBlt(dc, 0, 0, 9, 7, PATCOPY);
      SelectObject(dc, ob);
      DeleteObject(brush);
    }
    void* sectionBits = nullptr;
    // Sections as large as a header may ask for are allowed; the fuzzer
    // keeps to small ones to stay quick.
    long long pixels = static_cast<long long>(info.h.biWidth) * info.h.biHeight;
    HBITMAP section = (pixels > -(1 << 20) && pixels < (1 << 20))
                          ? CreateDIBSection(dc, bi, DIB_RGB_COLORS, &sectionBits)
                          : HBITMAP{};
    if (section) {
      DIBSECTION ds;
      if (GetObject(section, sizeof ds, &ds) == static_cast<int>(sizeof ds))
        std::memset(sectionBits, 0x5A, ds.dsBmih.biSizeImage);
      DeleteObject(section);
    }
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
  }
  return 0;
}
