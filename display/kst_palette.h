#pragma once
// The publication's palette: up to 256 colours with the palette objects made
// from them on demand, a nearest-colour search and the 15-bit lookup that
// every 8-bit pixel operation uses. KSTPaletteDitherer turns true-colour
// rows into 8-bit rows of the palette.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gdi/gdi.h"

class KSTFile;
class KSTPaletteDitherer;

class KSTPalette {
 public:
  static constexpr std::uint32_t kPaletteIndexBit = 0x1000000;
  static constexpr int kMaxColours = 256;
  static constexpr int kLookupSize = 32768;

  KSTPalette();
  // More than 256 colours leave the palette empty.
  KSTPalette(const plat::RGBQUAD* colours, int n);
  ~KSTPalette();
  KSTPalette(const KSTPalette&) = delete;
  KSTPalette& operator=(const KSTPalette&) = delete;

  void SetDefault();
  void Read(KSTFile& file);

  bool IsValid() const { return valid_; }
  int GetCount() const { return count_; }

  // Null when not valid.
  const plat::RGBQUAD* GetColours();
  const plat::LOGPALETTE* GetLogPalette();
  // Null when not valid or without colours.
  plat::HPALETTE GetHPalette();

  // Palette index of the nearest colour (ties go to the highest index); a
  // value with kPaletteIndexBit answers its low byte; -1 without colours.
  int FindNearest(plat::COLORREF colour) const;
  std::uint8_t LookupColour(plat::COLORREF colour);
  const std::uint8_t* GetLookup();
  KSTPaletteDitherer* GetDitherer();

  static constexpr int FifteenBitIndex(int red, int green, int blue) {
    return (red >> 3) | ((green >> 3) << 5) | ((blue >> 3) << 10);
  }

 private:
  void Drop();

  std::vector<plat::RGBQUAD> colours_;
  std::vector<std::uint8_t> logPalette_;  // a LOGPALETTE with its entries
  plat::HPALETTE handle_;
  std::unique_ptr<std::array<std::uint8_t, kLookupSize>> lookup_;
  bool valid_ = false;
  int count_ = 0;
  std::unique_ptr<KSTPaletteDitherer> ditherer_;
};

class KSTPaletteDitherer {
 public:
  explicit KSTPaletteDitherer(KSTPalette& palette);

  // 24-bit source rows into 8-bit destination rows. Null bits mean the bits
  // of a packed bitmap after the header and its colour table; null
  // rectangles mean the whole source. Answers 0, changing nothing, when the
  // images or rectangles do not match or a rectangle leaves its image.
  int DitherRows(const plat::BITMAPINFOHEADER* source, plat::BITMAPINFOHEADER* destination,
                 const std::uint8_t* sourceBits, std::uint8_t* destinationBits, const plat::RECT* sourceRect,
                 const plat::RECT* destinationRect);

 private:
  struct Rgb {
    std::uint8_t blue, green, red;
  };
  std::vector<Rgb> colours_;
  int count_ = 0;
  KSTPalette& palette_;
};
