#pragma once
// Device-independent bitmaps in memory, the colour blends over 24-bit pixel
// buffers, 1-bit transparency masks, and three holders that pair a bitmap
// with a memory context and a KSTDeviceContext.
//
// Masks: a set bit (white) is opaque, a clear bit (black) transparent; the
// leftmost pixel of a byte is its most significant bit.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/gdi/gdi.h"

class KSTDeviceContext;
class KSTPalette;

class KSTDib {
 public:
  // A transparency value with this bit names a palette index (low byte);
  // without it the value is a COLORREF.
  static constexpr std::uint32_t kPaletteIndexBit = 0x1000000;
  static constexpr std::size_t kHeaderBytes = sizeof(plat::BITMAPINFOHEADER);
  // Headers asking for more pixel bytes than this are refused: sizes come
  // from files.
  static constexpr std::uint64_t kMaxImageBytes = std::uint64_t{1} << 28;

  // Selects the mask constructors.
  struct MaskForm {};
  static constexpr MaskForm kMask{};

  KSTDib();
  // Over a packed bitmap (header, colour table, rows), not owned. The
  // header is checked against the bytes given; a bitmap that does not fit
  // leaves the wrapper empty.
  explicit KSTDib(std::span<std::uint8_t> packed);
  // Owned: one zero-filled block with a copy of the header, a colour table
  // of 2^bits entries up to 8 bits (the first ones copied from the table
  // after the caller's header, as many as it implies) and the rows. Empty
  // when the header is unusable or asks for more than kMaxImageBytes.
  explicit KSTDib(const plat::BITMAPINFOHEADER* header);
  // Borrowed header and bits (a locked section); both must stay writable
  // for MakeBottomUp and BuildMask.
  KSTDib(plat::BITMAPINFOHEADER* header, void* bits);
  // Owned 1-bit mask the size of the header, all transparent.
  KSTDib(const plat::BITMAPINFOHEADER* source, MaskForm);
  // An owned mask header made from the header; the bits are borrowed.
  // Either pointer null: empty.
  KSTDib(const plat::BITMAPINFOHEADER* header, void* bits, MaskForm);
  ~KSTDib();
  KSTDib(const KSTDib&) = delete;
  KSTDib& operator=(const KSTDib&) = delete;

  // Frees an owned block first. False (and empty) when the bitmap does not
  // fit in the bytes given.
  bool Attach(std::span<std::uint8_t> packed);

  bool IsValid() const { return header_ != nullptr; }
  plat::BITMAPINFOHEADER* GetHeader() const { return header_; }
  plat::BITMAPINFO* GetInfo() const { return reinterpret_cast<plat::BITMAPINFO*>(header_); }
  std::uint8_t* GetBits() const { return bits_; }
  std::size_t GetImageSize() const { return imageSize_; }
  std::size_t GetStride() const { return stride_; }
  bool IsOwned() const { return owned_; }
  int GetWidth() const { return header_ ? header_->biWidth : 0; }
  int GetHeight() const;  // rows, whatever their order
  int GetBitCount() const { return header_ ? header_->biBitCount : 0; }
  bool IsTopDown() const { return header_ && header_->biHeight < 0; }
  // The colour table and its length as the header gives it.
  const plat::RGBQUAD* GetColours() const;
  std::size_t GetColourCount() const { return colourCount_; }
  // The rows as one span (image-size bytes).
  std::span<std::uint8_t> GetRows() const { return {bits_, bits_ ? imageSize_ : 0}; }

  // The byte holding pixel (x, y), y from the top of the picture; null
  // outside the picture. position: the pixel's place within the byte,
  // counted in pixels from the low end.
  std::uint8_t* PixelAddress(int x, int y, int* position = nullptr) const;

  // A bottom-up packed copy in a new global block (the caller's), or null.
  plat::HGLOBAL CopyToGlobal() const;
  void MakeBottomUp();
  // Copies the other's rows; nothing (false) unless both have the same
  // image size.
  bool CopyBitsFrom(const KSTDib& other);
  // Fills this mask from the source: matching pixels transparent, the rest
  // opaque. Nothing when this is not a mask of the source's size.
  void BuildMask(const KSTDib& source, std::uint32_t transparency);

  // Bytes per row for a width and depth, or 0 when it would overflow.
  static std::size_t RowStride(int width, int bitCount);
  // Colour table length the header implies.
  static std::size_t TableLength(const plat::BITMAPINFOHEADER& header);

 private:
  void Free();
  bool Setup(plat::BITMAPINFOHEADER* header, std::uint8_t* bits);
  bool Allocate(const plat::BITMAPINFOHEADER& header, std::size_t tableEntries, bool withRows);

  plat::BITMAPINFOHEADER* header_ = nullptr;
  std::uint8_t* bits_ = nullptr;
  std::size_t imageSize_ = 0;
  bool owned_ = false;
  std::size_t stride_ = 0;
  std::size_t colourCount_ = 0;
  std::unique_ptr<std::uint8_t[]> block_;
};

// Blends the colour into the w x h pixels at (x, y) of a 24-bit top-down
// buffer (blue, green, red; rows of (width * 3 + 3) / 4 * 4 bytes): each
// channel becomes (level * colour) / 256 + ((255 - level) * pixel) / 256.
// The rectangle is clipped to the buffer; level is clamped to 0..255.
int KSTBlendColourRect(std::span<std::uint8_t> bits, plat::COLORREF colour, int x, int y, int bufferWidth, int w,
                       int h, int level);
// The same, only where the 1-bit top-down mask (rows of (maskWidth + 31) /
// 32 * 4 bytes) is set; mask pixel (maskX, maskY) goes with pixel (x, y).
int KSTBlendColourMasked(std::span<const std::uint8_t> maskBits, int maskWidth, int maskX, int maskY,
                         plat::COLORREF colour, int bufferWidth, int x, int y, int w, int h,
                         std::span<std::uint8_t> bits, int level);

// A colour bitmap compatible with a context (the screen's when null) in a
// memory context, the temporary of masked copies.
class KSTOffscreenBitmap {
 public:
  KSTOffscreenBitmap(plat::HDC reference, int width, int height);
  ~KSTOffscreenBitmap();
  KSTOffscreenBitmap(const KSTOffscreenBitmap&) = delete;
  KSTOffscreenBitmap& operator=(const KSTOffscreenBitmap&) = delete;

  KSTDeviceContext& GetDeviceContext();
  plat::HBITMAP GetBitmap() const { return bitmap_; }
  plat::HDC GetDC() const { return dc_; }
  bool IsValid() const { return bitmap_ && dc_; }

 private:
  std::unique_ptr<KSTDeviceContext> context_;
  plat::HBITMAP bitmap_;
  plat::HDC dc_;
  plat::HGDIOBJ previous_;
};

// A 1-bit bitmap drawn through a mask-only context: whatever is drawn lands
// on it in white.
class KSTMaskBitmap {
 public:
  KSTMaskBitmap(int width, int height);
  ~KSTMaskBitmap();
  KSTMaskBitmap(const KSTMaskBitmap&) = delete;
  KSTMaskBitmap& operator=(const KSTMaskBitmap&) = delete;

  KSTDeviceContext& GetDeviceContext();
  plat::HBITMAP GetBitmap() const { return bitmap_; }
  plat::HDC GetDC() const { return dc_; }
  bool IsValid() const { return bitmap_ && dc_; }

 private:
  plat::HBITMAP bitmap_;
  plat::HDC dc_;
  plat::HGDIOBJ previous_;
  std::unique_ptr<KSTDeviceContext> context_;
};

// A DIB section of any depth in a memory context.
class ZpDIBSection {
 public:
  ZpDIBSection(int width, int height, int bitCount, bool topDown, KSTPalette* palette);
  ~ZpDIBSection();
  ZpDIBSection(const ZpDIBSection&) = delete;
  ZpDIBSection& operator=(const ZpDIBSection&) = delete;

  KSTDeviceContext& GetDeviceContext();
  plat::HBITMAP GetBitmap() const { return bitmap_; }
  plat::HDC GetDC() const { return dc_; }
  const plat::BITMAPINFO* GetInfo() const { return reinterpret_cast<const plat::BITMAPINFO*>(info_.data()); }
  void* GetBits() const { return bits_; }
  bool IsValid() const { return bitmap_ && dc_; }

 private:
  std::unique_ptr<KSTDeviceContext> context_;
  plat::HBITMAP bitmap_;
  plat::HDC dc_;
  plat::HGDIOBJ previous_;
  std::vector<std::uint8_t> info_;  // BITMAPINFO with its colour table
  void* bits_ = nullptr;
};
