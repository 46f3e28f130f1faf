/*
 * Keeps device-independent bitmaps in memory and makes graphics-layer bitmaps to draw into. A
 * KSTDib owns a zeroed block, points at the caller's memory, or owns the header while the caller
 * owns the rows; Geometry has to accept a header before header_ is set, and a refused one leaves
 * the object empty. BuildMask derives a 1-bit mask in which 1 means opaque, and the two blend
 * functions tint 24-bit rows through lookup tables. The three holders at the end each select a
 * bitmap into a memory context when constructed, and Release undoes that in reverse.
 */
#include "display/kst_dib.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <new>

#include "display/device_context.h"
#include "display/kst_palette.h"
#include "engine/app.h"
#include "platform/system/global_memory.h"
#include "platform/window/paint.h"

using namespace plat;

namespace {

bool KnownDepth(int bits) {
  return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Table entries to make room for, whatever the header says it uses: 16 for 4 bits, 256 for 8 bits,
// none above that.
std::size_t ReservedEntries(int bits) { return bits <= 8 ? std::size_t{1} << bits : 0; }

// Widening before the negation keeps the lowest 32-bit height from overflowing.
std::uint64_t Rows(LONG height) { return height < 0 ? std::uint64_t(-std::int64_t(height)) : std::uint64_t(height); }

// Stride and image size for a header, or false when the header is unusable
// or asks for too much.
bool Geometry(const BITMAPINFOHEADER& h, std::size_t& stride, std::size_t& image) {
  // The lowest 32-bit height is refused because its positive form does not fit the int that
  // GetHeight returns.
  if (!KnownDepth(h.biBitCount) || h.biWidth < 0 || h.biHeight == LONG(INT_MIN)) return false;
  // Rows are padded to 4 bytes: 33 pixels at 1 bit give (33 + 31) / 32 * 4 = 8 bytes, and 5 pixels
  // at 24 bits give 16.
  const std::uint64_t s = (std::uint64_t(h.biBitCount) * std::uint64_t(h.biWidth) + 31) / 32 * 4;
  const std::uint64_t rows = Rows(h.biHeight);
  // The stride is tested first, so an oversized one is refused before it is multiplied by the row
  // count.
  if (s > KSTDib::kMaxImageBytes || (rows && s * rows > KSTDib::kMaxImageBytes)) return false;
  stride = static_cast<std::size_t>(s);
  image = static_cast<std::size_t>(s * rows);
  return true;
}

// The height keeps its sign, so the mask stores its rows in the same order as the source. The
// colour count stays zero, which TableLength reads as the full two entries.
BITMAPINFOHEADER MaskHeader(const BITMAPINFOHEADER& source) {
  BITMAPINFOHEADER h{};
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = source.biWidth;
  h.biHeight = source.biHeight;
  h.biPlanes = 1;
  h.biBitCount = 1;
  h.biCompression = BI_RGB;
  return h;
}

// Index 0 is black and index 1 is white, so the set bits that BuildMask writes for opaque pixels
// show as white.
void WriteMaskTable(RGBQUAD* table) {
  table[0] = {0, 0, 0, 0};
  table[1] = {255, 255, 255, 0};
}

// One mask row from a per-pixel opacity test; padding bits stay clear.
template <typename Opaque>
void MaskRow(std::uint8_t* out, std::size_t stride, int width, Opaque opaque) {
  // The leftmost pixel goes into the highest bit, and opaque must answer exactly 0 or 1 because
  // its result is shifted in as one bit.
  std::size_t b = 0;
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    unsigned v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 1) | opaque(x + i);
    out[b++] = static_cast<std::uint8_t>(v);
  }
  // A last group of fewer than 8 pixels is packed from the high end: at width 10, pixels 8 and 9
  // land in bits 7 and 6 of the second byte.
  if (x < width) {
    unsigned v = 0;
    for (int i = 0; x < width; ++x, ++i) v |= unsigned(opaque(x)) << (7 - i);
    out[b++] = static_cast<std::uint8_t>(v);
  }
  std::fill(out + b, out + stride, std::uint8_t{0});
}

// Per channel (blue, green, red) the blended value of every pixel value.
struct BlendTables {
  std::array<std::array<std::uint8_t, 256>, 3> channel;
};

// Works out the blend once for each of the 256 values per channel, so the pixel loops need only
// lookups. Level 0 gives the colour no weight and 255 gives it full weight; levels outside that
// range are clamped.
BlendTables MakeBlendTables(COLORREF colour, int level) {
  level = std::clamp(level, 0, 255);
  const int inverse = 255 - level;
  const int c[3] = {GetBValue(colour), GetGValue(colour), GetRValue(colour)};
  BlendTables t;
  for (int ch = 0; ch < 3; ++ch) {
    // Both products are divided by 256 and truncated, so the sum stays within a byte. At level 128
    // with colour value 200, fixed is 100, and a pixel value of 100 adds 127 * 100 / 256 = 49,
    // giving 149.
    const int fixed = level * c[ch] / 256;
    for (int p = 0; p < 256; ++p) t.channel[ch][p] = static_cast<std::uint8_t>(fixed + inverse * p / 256);
  }
  return t;
}

// Whole rows available in a buffer of `bytes` with this stride and row width.
std::int64_t AvailableRows(std::size_t bytes, std::int64_t stride, std::int64_t rowBytes) {
  // The last row may lack its padding. With stride 16 and 15 bytes of pixels per row, 31 bytes
  // hold (31 - 15) / 16 + 1 = 2 rows, while 30 bytes hold one.
  if (stride <= 0 || std::int64_t(bytes) < rowBytes) return 0;
  return (std::int64_t(bytes) - rowBytes) / stride + 1;
}

}  // namespace

// KSTDib ---------------------------------------------------------------------

KSTDib::KSTDib() = default;

// Attach's answer is dropped here; a span it refuses leaves the object empty.
KSTDib::KSTDib(std::span<std::uint8_t> packed) { Attach(packed); }

KSTDib::KSTDib(const BITMAPINFOHEADER* header) {
  if (!header) return;
  const std::size_t entries = ReservedEntries(header->biBitCount);
  if (!Allocate(*header, entries, true)) return;
  // The caller's table is only as long as its header says.
  const std::size_t given = std::min(TableLength(*header), entries);
  // Entries past the given ones stay zero from the allocation. An 8-bit header that declares 16
  // colours gets 16 copied and 240 black ones.
  if (given)
    std::memcpy(block_.get() + kHeaderBytes, reinterpret_cast<const std::uint8_t*>(header) + kHeaderBytes,
                given * sizeof(RGBQUAD));
}

// A view: header and rows remain the caller's and must outlive this object. The colour table has
// to follow the header directly, since GetColours looks for it there.
KSTDib::KSTDib(BITMAPINFOHEADER* header, void* bits) {
  if (header && bits) Setup(header, static_cast<std::uint8_t*>(bits));
}

KSTDib::KSTDib(const BITMAPINFOHEADER* source, MaskForm) {
  if (!source) return;
  if (Allocate(MaskHeader(*source), 2, true)) WriteMaskTable(reinterpret_cast<RGBQUAD*>(block_.get() + kHeaderBytes));
}

// Only the header and the two-entry table are allocated. The rows are the caller's, must outlive
// the object and need the size of a 1-bit image of these dimensions, because nothing here can
// check their length.
KSTDib::KSTDib(const BITMAPINFOHEADER* header, void* bits, MaskForm) {
  if (!header || !bits) return;
  if (!Allocate(MaskHeader(*header), 2, false)) return;
  WriteMaskTable(reinterpret_cast<RGBQUAD*>(block_.get() + kHeaderBytes));
  bits_ = static_cast<std::uint8_t*>(bits);
}

KSTDib::~KSTDib() = default;

// header_ and bits_ may point into block_, so they are cleared together with it.
void KSTDib::Free() {
  block_.reset();
  header_ = nullptr;
  bits_ = nullptr;
  imageSize_ = stride_ = colourCount_ = 0;
  owned_ = false;
}

// Fields change only after the header has passed, so a refusal leaves the object as it was.
// Nothing is copied and owned_ is not touched.
bool KSTDib::Setup(BITMAPINFOHEADER* header, std::uint8_t* bits) {
  std::size_t stride = 0, image = 0;
  if (!Geometry(*header, stride, image)) return false;
  header_ = header;
  bits_ = bits;
  stride_ = stride;
  imageSize_ = image;
  colourCount_ = TableLength(*header);
  return true;
}

// Drops the old content first, so a failure leaves the object empty. Without rows, bits_ stays
// null although imageSize_ and stride_ are set, and the caller has to supply the rows.
bool KSTDib::Allocate(const BITMAPINFOHEADER& header, std::size_t tableEntries, bool withRows) {
  Free();
  std::size_t stride = 0, image = 0;
  if (!Geometry(header, stride, image)) return false;
  const std::size_t table = kHeaderBytes + tableEntries * sizeof(RGBQUAD);
  const std::size_t total = table + (withRows ? image : 0);
  // The trailing parentheses zero the block, so unfilled table entries and all pixels start at 0.
  // A failed allocation gives null here and does not throw.
  block_.reset(new (std::nothrow) std::uint8_t[total]());
  if (!block_) return false;
  std::memcpy(block_.get(), &header, kHeaderBytes);
  header_ = reinterpret_cast<BITMAPINFOHEADER*>(block_.get());
  bits_ = withRows ? block_.get() + table : nullptr;
  stride_ = stride;
  imageSize_ = image;
  colourCount_ = std::min(TableLength(header), tableEntries);
  owned_ = true;
  return true;
}

// Takes a header, table and rows lying back to back in the caller's memory, without copying. The
// start must be aligned for the header, because the fields are read in place.
bool KSTDib::Attach(std::span<std::uint8_t> packed) {
  Free();
  if (packed.size() < kHeaderBytes || reinterpret_cast<std::uintptr_t>(packed.data()) % alignof(BITMAPINFOHEADER))
    return false;
  auto* header = reinterpret_cast<BITMAPINFOHEADER*>(packed.data());
  std::size_t stride = 0, image = 0;
  if (!Geometry(*header, stride, image)) return false;
  const std::uint64_t table = std::uint64_t(TableLength(*header)) * sizeof(RGBQUAD);
  // Checked in 64 bits, since the colour count comes from the data and can be huge. An 8-bit image
  // of 3 by 2 with a zero count needs the header plus 1024 table bytes and 8 row bytes.
  if (kHeaderBytes + table + image > packed.size()) return false;
  return Setup(header, packed.data() + kHeaderBytes + table);
}

int KSTDib::GetHeight() const { return header_ ? static_cast<int>(Rows(header_->biHeight)) : 0; }

const RGBQUAD* KSTDib::GetColours() const {
  return header_ ? reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const std::uint8_t*>(header_) + kHeaderBytes)
                 : nullptr;
}

// Answers 0 both for arguments it cannot use and for a row over the size limit, so a caller has to
// treat 0 as no usable stride.
std::size_t KSTDib::RowStride(int width, int bitCount) {
  if (width < 0 || bitCount <= 0 || bitCount > 32) return 0;
  const std::uint64_t s = (std::uint64_t(bitCount) * std::uint64_t(width) + 31) / 32 * 4;
  return s > kMaxImageBytes ? 0 : static_cast<std::size_t>(s);
}

// A nonzero count wins at every depth, so a 24-bit image that carries a table has its rows found
// behind that table. Zero means the full table up to 8 bits and none above.
std::size_t KSTDib::TableLength(const BITMAPINFOHEADER& header) {
  if (header.biClrUsed) return header.biClrUsed;
  return header.biBitCount <= 8 ? ReservedEntries(header.biBitCount) : 0;
}

// Takes y from the top of the picture whichever way the rows are stored. position counts pixels
// from the low end of the byte, so position times the depth is the shift: at 4 bits, x = 5 gives
// byte 2 and position 0, the low half.
std::uint8_t* KSTDib::PixelAddress(int x, int y, int* position) const {
  if (position) *position = 0;
  if (!header_ || !bits_ || x < 0 || y < 0 || x >= header_->biWidth || y >= GetHeight()) return nullptr;
  const std::size_t row = header_->biHeight < 0 ? std::size_t(y) : std::size_t(GetHeight() - 1 - y);
  const int bpp = header_->biBitCount;
  if (position) {
    switch (bpp) {
      case 1: *position = 7 - x % 8; break;
      case 2: *position = 3 - x % 4; break;
      case 4: *position = 1 - x % 2; break;
      default: break;
    }
  }
  return bits_ + row * stride_ + std::size_t(x) * std::size_t(bpp) / 8;
}

// Builds a packed bottom-up copy in a global block that the caller then owns. A null handle means
// there were no pixels or the memory could not be had or locked.
HGLOBAL KSTDib::CopyToGlobal() const {
  if (!header_ || !bits_) return HGLOBAL();
  const int bpp = header_->biBitCount;
  const std::size_t entries = ReservedEntries(bpp);
  const std::size_t table = entries * sizeof(RGBQUAD);
  HGLOBAL block = GlobalAlloc(GMEM_DDESHARE, kHeaderBytes + table + imageSize_);
  if (!block) return HGLOBAL();
  auto* out = static_cast<std::uint8_t*>(GlobalLock(block));
  if (!out) {
    GlobalFree(block);
    return HGLOBAL();
  }
  BITMAPINFOHEADER h = *header_;
  // The written table always has 2^bits entries (none above 8 bits): a
  // colour count would make readers look for the rows elsewhere.
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biClrUsed = 0;
  // The height is made positive because the rows below are written bottom-up even when this bitmap
  // is top-down.
  h.biHeight = GetHeight();
  std::memcpy(out, &h, kHeaderBytes);
  std::memset(out + kHeaderBytes, 0, table);
  if (const std::size_t given = std::min(colourCount_, entries))
    std::memcpy(out + kHeaderBytes, GetColours(), given * sizeof(RGBQUAD));
  std::uint8_t* rows = out + kHeaderBytes + table;
  if (IsTopDown()) {
    const std::size_t n = static_cast<std::size_t>(GetHeight());
    // The first stored row goes last: of three rows, row 0 lands in place 2 and row 1 stays in the
    // middle.
    for (std::size_t r = 0; r < n; ++r) std::memcpy(rows + (n - 1 - r) * stride_, bits_ + r * stride_, stride_);
  } else {
    std::memcpy(rows, bits_, imageSize_);
  }
  GlobalUnlock(block);
  return block;
}

// Flips the rows in place. For a view this changes the caller's own header and pixels.
void KSTDib::MakeBottomUp() {
  if (!header_ || header_->biHeight >= 0) return;
  header_->biHeight = GetHeight();
  if (!bits_) return;
  std::uint8_t* top = bits_;
  std::uint8_t* bottom = bits_ + imageSize_;
  // The loop stops once at most one row lies between the pointers: with three rows the outer two
  // are swapped and the middle one is left alone.
  while (bottom - top > std::ptrdiff_t(stride_)) {
    bottom -= stride_;
    std::swap_ranges(top, top + stride_, bottom);
    top += stride_;
  }
}

// Only the byte totals are compared, so the caller must see to it that depth, width and row order
// agree. The two may be views of overlapping memory, which memmove allows.
bool KSTDib::CopyBitsFrom(const KSTDib& other) {
  if (!bits_ || !other.bits_ || imageSize_ != other.imageSize_) return false;
  std::memmove(bits_, other.bits_, imageSize_);
  return true;
}

// Sets a bit for every pixel that differs from the transparent colour and clears it for those that
// match. This bitmap must already be 1-bit and of the source's size; otherwise it is left
// unchanged.
void KSTDib::BuildMask(const KSTDib& source, std::uint32_t transparency) {
  if (!bits_ || !source.bits_ || header_->biBitCount != 1 || header_->biWidth != source.header_->biWidth ||
      GetHeight() != source.GetHeight())
    return;
  const int bpp = source.header_->biBitCount;
  const int width = source.header_->biWidth;
  const std::size_t rows = static_cast<std::size_t>(source.GetHeight());
  const bool sameOrder = IsTopDown() == source.IsTopDown();
  const std::uint8_t red = GetRValue(transparency), green = GetGValue(transparency), blue = GetBValue(transparency);
  // When one bitmap is top-down and the other bottom-up, the rows are mirrored so that the mask
  // still lies over the same picture lines.
  auto maskRow = [&](std::size_t r) { return bits_ + (sameOrder ? r : rows - 1 - r) * stride_; };

  if (bpp == 1 || bpp == 4 || bpp == 8) {
    // Opacity of every index; indices past the colour table never match a
    // colour.
    std::array<std::uint8_t, 256> opaque;
    opaque.fill(1);
    // With the flag set, the low byte names one index, so another index of the same colour stays
    // opaque. Without it, every table entry of that colour becomes transparent.
    if (transparency & kPaletteIndexBit) {
      opaque[transparency & 0xFF] = 0;
    } else {
      const RGBQUAD* table = source.GetColours();
      const std::size_t n = std::min<std::size_t>(source.colourCount_, 256);
      for (std::size_t i = 0; i < n; ++i)
        if (table[i].rgbRed == red && table[i].rgbGreen == green && table[i].rgbBlue == blue) opaque[i] = 0;
    }
    const int shift = bpp == 1 ? 3 : bpp == 4 ? 1 : 0;  // log2 of pixels per byte
    const unsigned low = (1u << bpp) - 1;
    const int perByte = 1 << shift;
    for (std::size_t r = 0; r < rows; ++r) {
      const std::uint8_t* in = source.bits_ + r * source.stride_;
      MaskRow(maskRow(r), stride_, width, [&](int x) {
        // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 reads byte 1 with place 0,
        // the low half; x = 2 reads the same byte with place 1.
        const int place = perByte - 1 - (x & (perByte - 1));
        return unsigned(opaque[(in[x >> shift] >> (place * bpp)) & low]);
      });
    }
  } else if (bpp == 16) {
    for (std::size_t r = 0; r < rows; ++r) {
      const std::uint8_t* in = source.bits_ + r * source.stride_;
      MaskRow(maskRow(r), stride_, width, [&](int x) {
        const unsigned v = unsigned(in[2 * x]) | unsigned(in[2 * x + 1]) << 8;
        // Each 5-bit channel is widened by a shift of 3 without filling the low bits, so 31
        // becomes 248. A transparent colour matches only if its channels are multiples of 8.
        const bool match = ((v >> 10 & 31) << 3) == red && ((v >> 5 & 31) << 3) == green && ((v & 31) << 3) == blue;
        return unsigned(!match);
      });
    }
  } else if (bpp == 24 || bpp == 32) {
    const int step = bpp / 8;
    for (std::size_t r = 0; r < rows; ++r) {
      const std::uint8_t* in = source.bits_ + r * source.stride_;
      MaskRow(maskRow(r), stride_, width, [&](int x) {
        const std::uint8_t* p = in + x * step;
        // Bytes lie in blue, green, red order; the fourth byte of a 32-bit pixel takes no part in
        // the comparison.
        return unsigned(!(p[0] == blue && p[1] == green && p[2] == red));
      });
    }
  }
  // 2 bits per pixel: the mask stays as it is.
}

// Blends -----------------------------------------------------------------------

int KSTBlendColourRect(std::span<std::uint8_t> bits, COLORREF colour, int x, int y, int bufferWidth, int w, int h,
                       int level) {
  // The result is 1 on every path, also when there is nothing to paint, so it tells the caller
  // nothing about success.
  if (bufferWidth <= 0 || w <= 0 || h <= 0) return 1;
  const std::int64_t stride = (std::int64_t(bufferWidth) * 3 + 3) / 4 * 4;
  // The span's length sets the number of rows, so a short buffer shrinks the painted area. Row 0
  // is the first in memory, whether that is the picture's top or bottom.
  const std::int64_t rows = AvailableRows(bits.size(), stride, std::int64_t(bufferWidth) * 3);
  // Sums are formed in 64 bits, so a large x plus w cannot wrap before it is clipped to the
  // buffer.
  const std::int64_t x0 = std::max<std::int64_t>(x, 0), x1 = std::min<std::int64_t>(std::int64_t(x) + w, bufferWidth);
  const std::int64_t y0 = std::max<std::int64_t>(y, 0), y1 = std::min<std::int64_t>(std::int64_t(y) + h, rows);
  if (x0 >= x1 || y0 >= y1) return 1;
  const BlendTables t = MakeBlendTables(colour, level);
  const std::uint8_t* tb = t.channel[0].data();
  const std::uint8_t* tg = t.channel[1].data();
  const std::uint8_t* tr = t.channel[2].data();
  const std::size_t span = static_cast<std::size_t>(x1 - x0) * 3;
  for (std::int64_t row = y0; row < y1; ++row) {
    std::uint8_t* p = bits.data() + row * stride + x0 * 3;
    std::uint8_t* const end = p + span;
    for (; p != end; p += 3) {
      p[0] = tb[p[0]];
      p[1] = tg[p[1]];
      p[2] = tr[p[2]];
    }
  }
  return 1;
}

int KSTBlendColourMasked(std::span<const std::uint8_t> maskBits, int maskWidth, int maskX, int maskY,
                         COLORREF colour, int bufferWidth, int x, int y, int w, int h, std::span<std::uint8_t> bits,
                         int level) {
  if (bufferWidth <= 0 || maskWidth <= 0 || w <= 0 || h <= 0) return 1;
  const std::int64_t stride = (std::int64_t(bufferWidth) * 3 + 3) / 4 * 4;
  const std::int64_t rows = AvailableRows(bits.size(), stride, std::int64_t(bufferWidth) * 3);
  const std::int64_t maskStride = (std::int64_t(maskWidth) + 31) / 32 * 4;
  const std::int64_t maskRows = AvailableRows(maskBits.size(), maskStride, (std::int64_t(maskWidth) + 7) / 8);
  // Offsets k (across) and j (down) that stay inside both the buffer and
  // the mask.
  const std::int64_t k0 = std::max<std::int64_t>({0, -std::int64_t(x), -std::int64_t(maskX)});
  const std::int64_t k1 = std::min<std::int64_t>({w, std::int64_t(bufferWidth) - x, std::int64_t(maskWidth) - maskX});
  const std::int64_t j0 = std::max<std::int64_t>({0, -std::int64_t(y), -std::int64_t(maskY)});
  const std::int64_t j1 = std::min<std::int64_t>({h, rows - y, maskRows - maskY});
  if (k0 >= k1 || j0 >= j1) return 1;
  const BlendTables t = MakeBlendTables(colour, level);
  const std::uint8_t* tb = t.channel[0].data();
  const std::uint8_t* tg = t.channel[1].data();
  const std::uint8_t* tr = t.channel[2].data();
  for (std::int64_t j = j0; j < j1; ++j) {
    // Mask and buffer rows both advance in memory order, so the two must be stored the same way
    // up.
    const std::uint8_t* m = maskBits.data() + (maskY + j) * maskStride;
    std::uint8_t* p = bits.data() + (y + j) * stride + (x + k0) * 3;
    for (std::int64_t mx = maskX + k0, end = maskX + k1; mx != end; ++mx, p += 3) {
      // The highest bit is the leftmost pixel, the packing MaskRow writes. Pixels under a clear
      // bit keep their value.
      if (m[mx >> 3] & (0x80u >> (mx & 7))) {
        p[0] = tb[p[0]];
        p[1] = tg[p[1]];
        p[2] = tr[p[2]];
      }
    }
  }
  return 1;
}

// Holders ----------------------------------------------------------------------

namespace {

// Selects the publication's palette into a fresh context over dc.
std::unique_ptr<KSTDeviceContext> MakeContext(HDC dc) {
  auto context = std::make_unique<KSTDeviceContext>(dc);
  KSTApp* app = KSTGetApp();
  // Without an application or a palette the context is still made, with no palette selected into
  // it.
  KSTPalette* palette = app ? app->GetPalette() : nullptr;
  if (HPALETTE handle = palette ? palette->GetHPalette() : HPALETTE()) context->SelectPalette(handle);
  return context;
}

// Selects the bitmap into dc and answers what it replaced.
HGDIOBJ SelectInto(HDC dc, HGDIOBJ bitmap) {
  // A missing context or bitmap has already been reported by the constructors, so it yields an
  // empty handle quietly, and Release then has nothing to put back.
  if (!dc || !bitmap) return HGDIOBJ();
  HGDIOBJ previous = SelectObject(dc, bitmap);
  if (!previous) KSTReportWindowError(KSTWindowError::SelectObject);
  return previous;
}

// The order matters: the wrapper goes while its device context still exists, and the old bitmap is
// selected back before the deletion, because a bitmap still selected into a context cannot be
// deleted.
void Release(std::unique_ptr<KSTDeviceContext>& context, HDC dc, HGDIOBJ previous, HGDIOBJ bitmap) {
  context.reset();
  if (dc) {
    if (previous) SelectObject(dc, previous);
    DeleteDC(dc);
  }
  if (bitmap) DeleteObject(bitmap);
}

}  // namespace

KSTOffscreenBitmap::KSTOffscreenBitmap(HDC reference, int width, int height) {
  HDC screen = reference ? HDC() : plat::GetDC(HWND());
  HDC ref = reference ? reference : screen;
  // Made from the reference or the screen and not from the new memory context, which starts with a
  // monochrome bitmap and would yield a monochrome one.
  bitmap_ = CreateCompatibleBitmap(ref, width, height);
  if (!bitmap_) KSTReportWindowError(KSTWindowError::CreateBitmap);
  dc_ = CreateCompatibleDC(reference);
  if (!dc_) KSTReportWindowError(KSTWindowError::CreateCompatibleDC);
  // Only a screen context fetched here is released; the caller's reference is left alone.
  if (screen) ReleaseDC(HWND(), screen);
  previous_ = SelectInto(dc_, bitmap_);
  context_ = MakeContext(dc_);
}

KSTOffscreenBitmap::~KSTOffscreenBitmap() { Release(context_, dc_, previous_, bitmap_); }

KSTDeviceContext& KSTOffscreenBitmap::GetDeviceContext() {
  if (!context_) context_ = MakeContext(dc_);
  return *context_;
}

KSTMaskBitmap::KSTMaskBitmap(int width, int height) {
  bitmap_ = CreateBitmap(width, height, 1, 1, nullptr);
  if (!bitmap_) KSTReportWindowError(KSTWindowError::CreateBitmap);
  dc_ = CreateCompatibleDC(HDC());
  if (!dc_) KSTReportWindowError(KSTWindowError::CreateCompatibleDC);
  previous_ = SelectInto(dc_, bitmap_);
}

KSTMaskBitmap::~KSTMaskBitmap() { Release(context_, dc_, previous_, bitmap_); }

KSTDeviceContext& KSTMaskBitmap::GetDeviceContext() {
  if (!context_) {
    // The target is null and the bitmap serves as the mask, so shapes drawn through this context
    // reach the mask side only.
    context_ = std::make_unique<KSTDeviceContext>(HDC());
    if (dc_) {
      context_->SetMaskDC(dc_);
      // Shrinking in this mode drops surplus rows and columns; the default mode would combine them
      // with AND and let black win over white.
      SetStretchBltMode(dc_, COLORONCOLOR);
    }
  }
  return *context_;
}

ZpDIBSection::ZpDIBSection(int width, int height, int bitCount, bool topDown, KSTPalette* palette) {
  const std::size_t entries = bitCount >= 1 && bitCount <= 8 ? std::size_t{1} << bitCount : 0;
  // The zeroed buffer leaves the colour count at 0, which stands for the full table at this depth,
  // so all of its entries must be present.
  info_.assign(sizeof(BITMAPINFOHEADER) + entries * sizeof(RGBQUAD), 0);
  auto* info = reinterpret_cast<BITMAPINFO*>(info_.data());
  info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info->bmiHeader.biWidth = width;
  // A negative height makes the first row in memory the top one.
  info->bmiHeader.biHeight = topDown ? -height : height;
  info->bmiHeader.biPlanes = 1;
  info->bmiHeader.biBitCount = static_cast<WORD>(bitCount);
  info->bmiHeader.biCompression = BI_RGB;
  RGBQUAD* table = info->bmiColors;
  if (bitCount == 8) {
    if (!palette) {
      KSTApp* app = KSTGetApp();
      palette = app ? app->GetPalette() : nullptr;
    }
    // The count is clamped to the 256 entries reserved above. If no palette is found, the table
    // stays black.
    if (const RGBQUAD* colours = palette ? palette->GetColours() : nullptr)
      std::copy_n(colours, std::clamp(palette->GetCount(), 0, 256), table);
  } else if (bitCount == 1) {
    WriteMaskTable(table);
  }
  HDC screen = plat::GetDC(HWND());
  // The pixel memory belongs to the bitmap, so bits_ is valid only until the destructor deletes
  // it.
  bitmap_ = CreateDIBSection(screen, info, DIB_RGB_COLORS, &bits_);
  if (!bitmap_) {
    bits_ = nullptr;
    KSTReportWindowError(KSTWindowError::CreateBitmap);
  }
  if (screen) ReleaseDC(HWND(), screen);
  dc_ = CreateCompatibleDC(HDC());
  if (!dc_) KSTReportWindowError(KSTWindowError::CreateCompatibleDC);
  previous_ = SelectInto(dc_, bitmap_);
  context_ = MakeContext(dc_);
}

ZpDIBSection::~ZpDIBSection() { Release(context_, dc_, previous_, bitmap_); }

KSTDeviceContext& ZpDIBSection::GetDeviceContext() {
  if (!context_) context_ = MakeContext(dc_);
  return *context_;
}
