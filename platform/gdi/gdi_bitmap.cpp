// Bitmaps: pixel formats, device bitmaps, DIB sections and the DIB calls
// that read and write a bitmap's bits in another format.

#include <bit>

#include "platform/gdi/gdi_internal.h"

namespace plat {
namespace gdi {
namespace {

// RGBQUAD initialisers run blue, green, red, reserved. In a 1-bit bitmap index 0 is therefore
// black and index 1 white.
constexpr RGBQUAD kMono[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};

// The sixteen colours of the classic 4-bit display.
constexpr RGBQUAD kVga[16] = {
    {0, 0, 0, 0},       {0, 0, 128, 0},   {0, 128, 0, 0},   {0, 128, 128, 0}, {128, 0, 0, 0},   {128, 0, 128, 0},
    {128, 128, 0, 0},   {192, 192, 192, 0}, {128, 128, 128, 0}, {0, 0, 255, 0}, {0, 255, 0, 0},   {0, 255, 255, 0},
    {255, 0, 0, 0},     {255, 0, 255, 0}, {255, 255, 0, 0}, {255, 255, 255, 0}};

// Position and width of one colour mask: 0x03E0 gives shift 5 and bits 5.
struct Channel {
  int shift;
  int bits;
};
Channel ChannelOf(std::uint32_t mask) {
  // countr_zero(0) is 32, and shifting a 32-bit value by 32 is undefined, so an empty mask gets
  // shift 0 and no bits.
  if (mask == 0) return {0, 0};
  // Counting the set bits gives the width only for a contiguous mask, which is what ValidMask
  // demands of masks read from a header.
  return {std::countr_zero(mask), std::popcount(mask)};
}

// Widens or narrows a channel of the given width to 8 bits. Repeating the bit pattern, instead of
// shifting in zeros, maps full scale to full scale: 5-bit 31 becomes 255, and 5-bit 16 (10000)
// becomes 10000100, or 132.
std::uint32_t Expand(std::uint32_t v, int bits) {
  if (bits <= 0) return 0;
  if (bits >= 8) return (v >> (bits - 8)) & 0xFF;
  std::uint32_t out = 0;
  int have = 0;
  // A 5-bit value is appended twice, giving 10 bits, and the return then drops the lowest 2. A
  // 1-bit value goes round eight times.
  while (have < 8) {
    out = (out << bits) | v;
    have += bits;
  }
  return (out >> (have - 8)) & 0xFF;
}

bool ValidMask(std::uint32_t m, int bpp) {
  if (m == 0) return false;
  // The bpp test comes first because a 32-bit shift of a 32-bit value is undefined. At 16 bpp this
  // turns down a mask that reaches above bit 15.
  if (bpp < 32 && (m >> bpp) != 0) return false;
  std::uint32_t shifted = m >> std::countr_zero(m);
  // A run of ones plus one shares no bit with the run: 0x1F & 0x20 is 0. A gap leaves a common
  // bit: 0x1D & 0x1E is 0x1C.
  return (shifted & (shifted + 1)) == 0;  // contiguous
}

// The table GetDIBits gives an indexed DIB made from a direct-colour bitmap.
std::vector<RGBQUAD> DefaultTable(int bpp) {
  if (bpp == 1) return {kMono[0], kMono[1]};
  if (bpp == 4) return {std::begin(kVga), std::end(kVga)};
  // The 256-entry table starts as a full copy of the system palette. The cube and ramp below then
  // overwrite entries 10 to 245, so the first ten and last ten system colours keep their places.
  std::vector<RGBQUAD> t(256);
  const PALETTEENTRY* sys = SystemPalette();
  for (int i = 0; i < 256; ++i) t[static_cast<std::size_t>(i)] = {sys[i].peBlue, sys[i].peGreen, sys[i].peRed, 0};
  // The free entries hold a colour cube and a grey ramp.
  int i = 10;
  // Six levels per channel in steps of 51 give 216 colours in entries 10 to 225, with blue
  // changing fastest.
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b)
        t[static_cast<std::size_t>(i++)] = {static_cast<BYTE>(b * 51), static_cast<BYTE>(g * 51),
                                            static_cast<BYTE>(r * 51), 0};
  // The remaining 20 entries, 226 to 245, take greys from 8 to 8 + 19 * 12 = 236, so the value
  // stays within a byte.
  for (int k = 0; i < 246; ++k, ++i) {
    BYTE v = static_cast<BYTE>(8 + k * 12);
    t[static_cast<std::size_t>(i)] = {v, v, v, 0};
  }
  return t;
}

// Builds a view in which row 0 is the top of the rows held in bits. The count in rows is what the
// buffer holds and may be less than d.height, which still goes into v.height. The view borrows
// both the bits and d.table, so the buffer and d must outlive it.
View ViewOverBits(std::uint8_t* bits, const DibDesc& d, int rows) {
  View v;
  v.width = d.width;
  v.height = d.height;
  v.fmt = d.fmt;
  if (!d.table.empty()) {
    v.fmt.table = d.table.data();
    v.fmt.tableSize = static_cast<int>(d.table.size());
  }
  if (d.topDown) {
    v.first = bits;
    v.stride = d.stride;
  } else {
    // A bottom-up buffer has its top row last in memory, so the view starts there and steps
    // backwards. With 3 rows and a stride of 8, row 0 is at offset 16 and row 2 at offset 0.
    v.first = bits + static_cast<std::ptrdiff_t>(rows - 1) * d.stride;
    v.stride = -d.stride;
  }
  return v;
}

}  // namespace

Format DirectFormat(int bpp) {
  Format f;
  f.bpp = bpp;
  // A 16-bit format without explicit masks is 5-5-5, with the top bit unused. Other depths keep
  // the masks a new Format has.
  if (bpp == 16) {
    f.masks[0] = 0x7C00;
    f.masks[1] = 0x03E0;
    f.masks[2] = 0x001F;
  }
  return f;
}

// Tells whether raw pixel values mean the same colours in both formats. Indexed formats must agree
// on their colour source as well as their depth. Direct formats of 16 and 32 bits must agree on
// all three masks.
bool SameFormat(const Format& a, const Format& b) {
  if (a.bpp != b.bpp) return false;
  if (a.bpp == 1) return true;  // 1-bit copies move bits
  if (a.bpp <= 8) {
    if (a.system || b.system) return a.system == b.system;
    if (a.tableSize != b.tableSize) return false;
    // The same pointer settles it at once. Otherwise the entries are compared byte for byte,
    // reserved byte included; DescribeDib zeroes that byte so it cannot make equal colours differ.
    return a.table == b.table ||
           (a.table && b.table && std::memcmp(a.table, b.table, static_cast<std::size_t>(a.tableSize) * 4) == 0);
  }
  if (a.bpp == 24) return true;
  return a.masks[0] == b.masks[0] && a.masks[1] == b.masks[1] && a.masks[2] == b.masks[2];
}

// Finds the entry with the smallest squared RGB distance. On a tie the lowest index wins, and an
// empty table gives 0, so a caller that needs a real entry must check the count first.
int NearestInTable(const RGBQUAD* table, int count, COLORREF rgb) {
  int best = 0;
  long bestD = -1;
  int r = GetRValue(rgb), g = GetGValue(rgb), b = GetBValue(rgb);
  for (int i = 0; i < count; ++i) {
    long dr = table[i].rgbRed - r, dg = table[i].rgbGreen - g, db = table[i].rgbBlue - b;
    long d = dr * dr + dg * dg + db * db;
    // A negative bestD means no entry has been measured yet, so the first one is taken whatever
    // its distance.
    if (bestD < 0 || d < bestD) {
      bestD = d;
      best = i;
      if (d == 0) break;
    }
  }
  return best;
}

COLORREF RawToRGB(const Format& f, std::uint32_t raw) {
  if (f.bpp <= 8) {
    // Drops bits above the pixel's depth before the value is used as an index.
    raw &= f.PixelMask();
    if (f.system) {
      const PALETTEENTRY& e = SystemPalette()[raw & 0xFF];
      return RGB(e.peRed, e.peGreen, e.peBlue);
    }
    // A table may be shorter than the depth allows, for instance when biClrUsed is 16 in an 8-bit
    // DIB. Indexes past its end read as black.
    if (f.table && static_cast<int>(raw) < f.tableSize) {
      const RGBQUAD& q = f.table[raw];
      return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
    }
    return 0;
  }
  // With 8 bits per channel in this order the bytes can be picked out directly, with the same
  // result as the mask path below.
  if (f.bpp == 24 || (f.bpp == 32 && f.masks[0] == 0xFF0000 && f.masks[1] == 0xFF00 && f.masks[2] == 0xFF))
    return RGB(static_cast<BYTE>(raw >> 16), static_cast<BYTE>(raw >> 8), static_cast<BYTE>(raw));
  Channel r = ChannelOf(f.masks[0]), g = ChannelOf(f.masks[1]), b = ChannelOf(f.masks[2]);
  return RGB(static_cast<BYTE>(Expand((raw & f.masks[0]) >> r.shift, r.bits)),
             static_cast<BYTE>(Expand((raw & f.masks[1]) >> g.shift, g.bits)),
             static_cast<BYTE>(Expand((raw & f.masks[2]) >> b.shift, b.bits)));
}

// The reverse of RawToRGB for a single colour. Indexed formats search for the nearest entry;
// direct formats pack the channels under their masks, cutting off low bits without rounding.
std::uint32_t RGBToRawDirect(const Format& f, COLORREF rgb) {
  // Clears the top byte of the COLORREF so that the comparison with white below looks at colour
  // alone.
  rgb &= 0x00FFFFFF;
  if (f.bpp <= 8) {
    if (f.system) return static_cast<std::uint32_t>(NearestSystem(rgb));
    if (f.table && f.tableSize > 0) return static_cast<std::uint32_t>(NearestInTable(f.table, f.tableSize, rgb));
    // With no table to search, pure white at 1 bpp gives 1 and everything else gives 0.
    return (rgb == 0x00FFFFFF && f.bpp == 1) ? 1u : 0u;
  }
  std::uint32_t r = GetRValue(rgb), g = GetGValue(rgb), b = GetBValue(rgb);
  if (f.bpp == 24 || (f.bpp == 32 && f.masks[0] == 0xFF0000 && f.masks[1] == 0xFF00 && f.masks[2] == 0xFF))
    return (r << 16) | (g << 8) | b;
  auto pack = [](std::uint32_t v, std::uint32_t mask) {
    Channel c = ChannelOf(mask);
    if (c.bits == 0) return 0u;
    // For a 5-bit channel 200 becomes 200 >> 3 = 25, which RawToRGB widens to 206, so a round trip
    // may change a colour. A channel wider than 8 bits is shifted up instead, and Expand gets the
    // exact value back.
    std::uint32_t q = c.bits >= 8 ? (v << (c.bits - 8)) : (v >> (8 - c.bits));
    return (q << c.shift) & mask;
  };
  return pack(r, f.masks[0]) | pack(g, f.masks[1]) | pack(b, f.masks[2]);
}

// Gives the other calls one way to reach pixels, whether they lie in an external surface, the
// bitmap's own device surface or a DIB section's memory. The view owns nothing: its row and table
// pointers hold only while the bitmap and its storage stay as they are. With no storage a default
// view comes back, which is why callers test Valid() before touching rows.
View BitmapObj::GetView() {
  View v;
  // An external surface takes precedence over the bitmap's own, and its size and depth are used in
  // place of the fields stored here.
  PixelSurface* s = external ? external : device.get();
  if (s) {
    if (s->Bytes().empty()) return v;
    v.first = s->Bytes().data();
    v.stride = s->Stride();
    v.width = s->Width();
    v.height = s->Height();
    if (external) {
      v.fmt = s->BitsPerPixel() == 8 ? ScreenPixelFormat() : DirectFormat(s->BitsPerPixel());
      v.fmt.bpp = s->BitsPerPixel();
      // 8-bit pixels of an external surface are treated as system palette indexes, so RawToRGB
      // looks them up there.
      if (v.fmt.bpp == 8) v.fmt.system = true;
    } else {
      v.fmt = fmt;
    }
  } else if (bits) {
    v.width = width;
    v.height = height;
    v.fmt = fmt;
    if (topDown) {
      v.first = bits.get();
      v.stride = stride;
    } else {
      v.first = bits.get() + static_cast<std::ptrdiff_t>(height - 1) * stride;
      v.stride = -stride;
    }
  }
  // The table is attached here and not kept in fmt, so the view points at this object's current
  // entries and SetDIBColorTable takes effect in the next view.
  if (!table.empty()) {
    v.fmt.table = table.data();
    v.fmt.tableSize = static_cast<int>(table.size());
  }
  return v;
}

// Makes a bitmap backed by its own PixelSurface. The caller must already have checked the
// dimensions and rounded bpp to a supported depth, as CreateBitmap does.
std::unique_ptr<BitmapObj> MakeDeviceBitmap(int width, int height, int bpp) {
  auto b = std::make_unique<BitmapObj>();
  b->width = width;
  b->height = height;
  b->bpp = bpp;
  b->device = std::make_unique<PixelSurface>(width, height, bpp);
  b->stride = b->device->Stride();
  if (bpp == 1) {
    b->fmt.bpp = 1;
    b->table = {kMono[0], kMono[1]};
  } else if (bpp == 4) {
    b->fmt.bpp = 4;
    b->table.assign(std::begin(kVga), std::end(kVga));
  } else if (bpp == 8) {
    b->fmt.bpp = 8;
    // No table is stored at this depth: the pixels index the system palette. GetDIBColorTable also
    // needs a section, so it returns 0 here.
    b->fmt.system = true;
  } else {
    b->fmt = DirectFormat(bpp);
  }
  return b;
}

// Makes a section from a description whose sizes have already been checked, and builds a header
// that matches it. Only uncompressed layouts belong here; CreateDIBSection turns run-length
// descriptions away first.
std::unique_ptr<BitmapObj> MakeDibSection(const DibDesc& d) {
  auto b = std::make_unique<BitmapObj>();
  b->dib = true;
  b->width = d.width;
  b->height = d.height;
  b->bpp = d.bpp;
  b->topDown = d.topDown;
  b->stride = d.stride;
  b->size = d.imageSize;
  // The trailing parentheses zero the array, so a new section starts with all pixel values 0.
  b->bits.reset(new std::uint8_t[d.imageSize]());
  b->fmt = d.fmt;
  // A table pointer in d.fmt would refer to storage this bitmap does not own. The entries are
  // copied into b->table, and GetView points at those.
  b->fmt.table = nullptr;
  b->table = d.table;
  BITMAPINFOHEADER& h = b->header;
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = d.width;
  h.biHeight = d.topDown ? -d.height : d.height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(d.bpp);
  // Masks are announced only when they differ from the default of the depth: 5-6-5 gives
  // BI_BITFIELDS, while 5-5-5 stays BI_RGB.
  h.biCompression = (d.bpp == 16 || d.bpp == 32) && !SameFormat(d.fmt, DirectFormat(d.bpp)) ? BI_BITFIELDS : BI_RGB;
  h.biSizeImage = static_cast<DWORD>(d.imageSize);
  h.biClrUsed = static_cast<DWORD>(d.table.size());
  return b;
}

// Checks a caller's header and turns it into a DibDesc with a positive height, a direction flag, a
// row stride and a table of real colours. On failure *out may be partly filled and must not be
// used. For run-length input the stride and image size describe the expanded picture, which is
// what ExpandedBits allocates.
bool DescribeDib(const BITMAPINFO* info, UINT usage, DC* dc, DibDesc* out) {
  if (!info || !out) return false;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  // The known header sizes: 40, with masks 52 and 56, and the two later forms.
  if (h.biSize != 40 && h.biSize != 52 && h.biSize != 56 && h.biSize != 108 && h.biSize != 124) return false;
  if (h.biPlanes != 1) return false;
  const int bpp = h.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
  // The limits keep later arithmetic in range: the height can be negated without overflow, and the
  // stride fits in an int.
  if (h.biWidth <= 0 || h.biWidth > (1 << 16) || h.biHeight == 0 || h.biHeight < -(1 << 16) ||
      h.biHeight > (1 << 16))
    return false;
  const bool rle = (h.biCompression == BI_RLE8 && bpp == 8) || (h.biCompression == BI_RLE4 && bpp == 4);
  if (rle && h.biHeight < 0) return false;  // run-length bitmaps are bottom-up
  if (h.biCompression != BI_RGB && !rle && !(h.biCompression == BI_BITFIELDS && (bpp == 16 || bpp == 32)))
    return false;
  out->rle = rle;
  out->width = h.biWidth;
  out->height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  out->topDown = h.biHeight < 0;
  out->bpp = bpp;
  out->stride = PixelSurface::StrideFor(out->width, bpp);
  // The product needs 64 bits: 65536 by 65536 at 32 bpp is 2^34 bytes. It is compared with the
  // limit before being narrowed.
  std::int64_t size = std::int64_t{out->stride} * out->height;
  if (size > kMaxBitmapBytes) return false;
  out->imageSize = static_cast<std::size_t>(size);
  out->table.clear();
  out->fmt = Format{};
  out->fmt.bpp = bpp;
  if (bpp <= 8) {
    std::uint32_t max = 1u << bpp;
    if (h.biClrUsed > max) return false;
    // Zero in biClrUsed means a full table, 256 entries at 8 bpp.
    std::uint32_t n = h.biClrUsed ? h.biClrUsed : max;
    // The table follows the whole header, so its offset depends on biSize.
    const auto* base = reinterpret_cast<const std::uint8_t*>(info) + h.biSize;
    out->table.resize(n);
    // Here the table holds 16-bit indexes into the context's palette. They are resolved to colours
    // now, so a later palette change does not affect this description. Without a context or
    // palette, or with an index out of range, the entry is black.
    if (usage == DIB_PAL_COLORS) {
      PaletteObj* pal = dc ? dc->Palette() : nullptr;
      for (std::uint32_t i = 0; i < n; ++i) {
        WORD idx;
        std::memcpy(&idx, base + 2 * i, 2);
        PALETTEENTRY e{};
        if (pal && idx < pal->entries.size()) e = pal->entries[idx];
        out->table[i] = {e.peBlue, e.peGreen, e.peRed, 0};
      }
    } else if (usage == DIB_RGB_COLORS) {
      std::memcpy(out->table.data(), base, n * sizeof(RGBQUAD));
      for (RGBQUAD& q : out->table) q.rgbReserved = 0;
    } else {
      return false;
    }
  } else if (bpp == 24) {
    out->fmt = DirectFormat(24);
  } else if (h.biCompression == BI_BITFIELDS) {
    // The masks follow a 40-byte header and sit at the same place inside
    // the longer headers.
    std::uint32_t m[3];
    std::memcpy(m, reinterpret_cast<const std::uint8_t*>(info) + sizeof(BITMAPINFOHEADER), sizeof m);
    for (std::uint32_t mask : m)
      if (!ValidMask(mask, bpp)) return false;
    // Overlapping masks would make two channels share bits, and a packed colour could not be read
    // back.
    if ((m[0] & m[1]) || (m[1] & m[2]) || (m[0] & m[2])) return false;
    out->fmt.bpp = bpp;
    std::memcpy(out->fmt.masks, m, sizeof m);
  } else {
    out->fmt = DirectFormat(bpp);
  }
  return true;
}

// Passes uncompressed bits straight through and decodes run-length bits into store. The returned
// span may point into store, so the caller must keep store alive and unchanged while using it.
std::span<const BYTE> ExpandedBits(const DibDesc& d, std::span<const BYTE> bits, std::vector<BYTE>& store) {
  if (!d.rle) return bits;
  // Pixels skipped by a jump, an early row end or truncated data keep index 0.
  store.assign(d.imageSize, 0);
  const bool four = d.bpp == 4;
  std::size_t i = 0;
  int x = 0, row = 0;  // row counts from the bottom
  auto put = [&](int value) {
    // Pixels outside the picture are dropped but x still advances, so an overlong run is clipped
    // and does not wrap into the next row.
    if (x < d.width && row < d.height) {
      // Memory rows are bottom-up, so row r is memory row r.
      std::uint8_t* p = store.data() + static_cast<std::size_t>(row) * d.stride;
      if (four) {
        // Two 4-bit pixels share a byte, with the even x in the high half. The other half is kept.
        std::uint8_t& b = p[x >> 1];
        b = (x & 1) ? static_cast<std::uint8_t>((b & 0xF0) | (value & 0x0F))
                    : static_cast<std::uint8_t>((b & 0x0F) | ((value & 0x0F) << 4));
      } else {
        p[x] = static_cast<std::uint8_t>(value);
      }
    }
    ++x;
  };
  while (i + 1 < bits.size() && row < d.height) {
    int count = bits[i], value = bits[i + 1];
    i += 2;
    if (count > 0) {
      // A 4-bit run alternates the two halves of the value, high half first: count 3 with 0x1A
      // writes 1, A, 1.
      for (int k = 0; k < count; ++k) put(four ? ((k & 1) ? value & 0x0F : value >> 4) : value);
      continue;
    }
    // A zero count is an escape: 0 ends the row, 1 ends the picture, 2 moves the position by the
    // next two bytes, and larger values introduce literal pixels.
    if (value == 0) {
      x = 0;
      ++row;
    } else if (value == 1) {
      break;
    } else if (value == 2) {
      if (i + 1 >= bits.size()) break;
      x += bits[i];
      row += bits[i + 1];
      i += 2;
    } else {
      // Absolute run of `value` pixels, padded to a 16-bit boundary.
      int n = value;
      std::size_t bytes = four ? static_cast<std::size_t>((n + 1) / 2) : static_cast<std::size_t>(n);
      // Truncated data shortens the run to the bytes that are left, and the loop below stops
      // there.
      if (i + bytes > bits.size()) bytes = bits.size() - i;
      for (int k = 0; k < n; ++k) {
        std::size_t at = i + (four ? static_cast<std::size_t>(k / 2) : static_cast<std::size_t>(k));
        if (at >= i + bytes) break;
        int b = bits[at];
        put(four ? ((k & 1) ? b & 0x0F : b >> 4) : b);
      }
      // Five 4-bit pixels take 3 bytes plus 1 of padding, so the next pair starts 4 bytes on.
      i += bytes + (bytes & 1);
    }
  }
  return store;
}

}  // namespace gdi

using namespace gdi;

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  InitStockObjects();
  if (width < 0 || height < 0 || planes == 0 || planes > 32) return HBITMAP{};
  UINT depth = planes * bitsPerPixel;
  // An empty size yields a 1 by 1 monochrome bitmap, not a failure.
  if (width == 0 || height == 0) {
    width = height = 1;
    depth = 1;
  }
  // Depths round up to the next supported one: 3 planes of 1 bit become 4 bpp.
  int bpp = depth <= 1 ? 1 : depth <= 4 ? 4 : depth <= 8 ? 8 : depth <= 16 ? 16 : depth <= 24 ? 24 : 32;
  if (depth > 32) return HBITMAP{};
  if (std::int64_t{PixelSurface::StrideFor(width, bpp)} * height > kMaxBitmapBytes) return HBITMAP{};
  auto b = MakeDeviceBitmap(width, height, bpp);
  HBITMAP h{AddObject(std::move(b))};
  if (bits && h) {
    // Input rows are padded to 16 bits, unlike the 32-bit padding of DIB rows: 3 pixels at 24 bpp
    // take 10 bytes here and 12 in a DIB. SetBitmapBits uses the same formula.
    LONG rowBytes = ((width * bpp + 15) / 16) * 2;
    SetBitmapBits(h, static_cast<DWORD>(rowBytes * height), bits);
  }
  return h;
}

HBITMAP CreateBitmapIndirect(const BITMAP* bm) {
  if (!bm) return HBITMAP{};
  return CreateBitmap(bm->bmWidth, bm->bmHeight, bm->bmPlanes, bm->bmBitsPixel, bm->bmBits);
}

// Picks the new bitmap's format from what the context draws on: a selected section passes on its
// layout and colour table, another selected bitmap its depth. Without a context, or with one that
// has a surface, the screen's depth is used.
HBITMAP CreateCompatibleBitmap(HDC h, int width, int height) {
  InitStockObjects();
  DC* dc = h ? GetDC(h) : nullptr;
  if (h && !dc) return HBITMAP{};
  if (width < 0 || height < 0) return HBITMAP{};
  if (width == 0 || height == 0) return CreateBitmap(1, 1, 1, 1, nullptr);
  int bpp = GetScreenFormat().bitsPerPixel;
  BitmapObj* sel = (dc && !dc->surface) ? dc->Target() : nullptr;
  if (sel && sel->dib) {
    // A section's context makes sections of the same format.
    DibDesc d;
    d.width = width;
    d.height = height;
    d.topDown = sel->topDown;
    d.bpp = sel->bpp;
    d.stride = PixelSurface::StrideFor(width, d.bpp);
    std::int64_t size = std::int64_t{d.stride} * height;
    if (size > kMaxBitmapBytes) return HBITMAP{};
    d.imageSize = static_cast<std::size_t>(size);
    d.fmt = sel->fmt;
    d.fmt.table = nullptr;
    d.table = sel->table;
    return HBITMAP{AddObject(MakeDibSection(d))};
  }
  if (sel) bpp = sel->bpp;  // the default 1-bit bitmap makes 1-bit bitmaps
  return CreateBitmap(width, height, 1, static_cast<UINT>(bpp), nullptr);
}

HBITMAP CreateDIBSection(HDC h, const BITMAPINFO* info, UINT usage, void** bits, void* section, DWORD offset) {
  InitStockObjects();
  // Cleared before any check, so the caller finds null after a failure.
  if (bits) *bits = nullptr;
  if (section || offset) return HBITMAP{};
  DC* dc = h ? GetDC(h) : nullptr;
  DibDesc d;
  // Run-length data is refused because the caller writes pixels straight into the section's
  // memory.
  if (!DescribeDib(info, usage, dc, &d) || d.rle) return HBITMAP{};
  auto b = MakeDibSection(d);
  // Taken before b is moved from. The memory belongs to the bitmap, so the pointer handed to the
  // caller ends with it.
  void* p = b->bits.get();
  HBITMAP hb{AddObject(std::move(b))};
  if (hb && bits) *bits = p;
  return hb;
}

// The header sets the new bitmap's size, while info describes the initial bits and may differ in
// size and format. The bitmap itself gets the context's compatible format, and SetDIBits converts.
HBITMAP CreateDIBitmap(HDC h, const BITMAPINFOHEADER* header, DWORD init, std::span<const BYTE> bits,
                       const BITMAPINFO* info, UINT usage) {
  if (!header) return HBITMAP{};
  LONG w = header->biWidth;
  LONG ht = header->biHeight < 0 ? -header->biHeight : header->biHeight;
  if (w <= 0 || ht <= 0 || w > (1 << 16) || ht > (1 << 16)) return HBITMAP{};
  HBITMAP bm = CreateCompatibleBitmap(h, w, ht);
  if (!bm) return bm;
  if ((init & CBM_INIT) && info) {
    LONG lines = info->bmiHeader.biHeight < 0 ? -info->bmiHeader.biHeight : info->bmiHeader.biHeight;
    if (SetDIBits(h, bm, 0, static_cast<UINT>(lines), bits, info, usage) == 0) {
      // Nobody else has the handle yet, so a failed initialisation must delete the bitmap here or
      // it would leak.
      DeleteObject(bm);
      return HBITMAP{};
    }
  }
  return bm;
}

// Works in three ways. A zero biBitCount only fills in the header; empty bits fill in the header
// and colour table and return the height; otherwise rows are converted into the buffer and their
// number returned. Rows are counted from the DIB's first row in memory, which is the bottom one
// for a positive biHeight.
int GetDIBits(HDC h, HBITMAP hbm, UINT start, UINT lines, std::span<BYTE> bits, BITMAPINFO* info, UINT usage) {
  DC* dc = GetDC(h);
  BitmapObj* bm = GetAs<BitmapObj>(hbm, ObjType::Bitmap);
  if (!dc || !bm || !info) return 0;
  View src = bm->GetView();
  if (!src.Valid()) return 0;
  BITMAPINFOHEADER& hd = info->bmiHeader;
  if (hd.biSize < sizeof(BITMAPINFOHEADER)) return 0;
  if (hd.biBitCount == 0) {
    // Describe the bitmap only.
    hd.biWidth = bm->width;
    hd.biHeight = bm->dib && bm->topDown ? -bm->height : bm->height;
    hd.biPlanes = 1;
    hd.biBitCount = static_cast<WORD>(bm->bpp);
    hd.biCompression = bm->dib ? bm->header.biCompression : BI_RGB;
    hd.biSizeImage = static_cast<DWORD>(PixelSurface::StrideFor(bm->width, bm->bpp) * bm->height);
    hd.biClrUsed = 0;
    hd.biClrImportant = 0;
    return bm->height;
  }
  if (hd.biWidth <= 0) hd.biWidth = bm->width;
  if (hd.biHeight == 0) hd.biHeight = bm->height;
  if (hd.biPlanes == 0) hd.biPlanes = 1;
  // Saved after the defaults are filled in, so a rejected request undoes the changes to
  // compression and colour count but keeps the default width, height and planes.
  BITMAPINFOHEADER saved = hd;
  std::vector<RGBQUAD> table;
  if (hd.biBitCount <= 8) {
    // At equal indexed depth the bitmap's own colours are handed out, so indexes can keep their
    // meaning. Any other source gets the default table.
    if (bm->bpp == hd.biBitCount && src.fmt.Indexed()) {
      table.resize(std::size_t{1} << hd.biBitCount);
      for (std::size_t i = 0; i < table.size(); ++i) {
        COLORREF c = RawToRGB(src.fmt, static_cast<std::uint32_t>(i));
        table[i] = {GetBValue(c), GetGValue(c), GetRValue(c), 0};
      }
    } else {
      table = DefaultTable(hd.biBitCount);
    }
    hd.biClrUsed = 0;
    hd.biCompression = BI_RGB;
  }
  // Describe what the caller asked for, with the table just made.
  if (hd.biBitCount <= 8 && usage == DIB_RGB_COLORS) {
    for (std::size_t i = 0; i < table.size(); ++i) info->bmiColors[i] = table[i];
  }
  DibDesc d;
  UINT describeUsage = DIB_RGB_COLORS;
  if (!DescribeDib(info, describeUsage, dc, &d) || d.rle) {
    hd = saved;
    return 0;
  }
  // Conversion must match the table built above, whatever DescribeDib read from behind the header.
  if (hd.biBitCount <= 8) d.table = table;
  hd.biSizeImage = static_cast<DWORD>(d.imageSize);
  if (usage == DIB_PAL_COLORS && hd.biBitCount <= 8) {
    auto* idx = reinterpret_cast<WORD*>(info->bmiColors);
    // For palette usage the caller receives the indexes 0, 1, 2 and so on in place of colours.
    for (std::size_t i = 0; i < table.size(); ++i) idx[i] = static_cast<WORD>(i);
  }
  if (bits.empty()) return d.height;
  if (start >= static_cast<UINT>(d.height)) return 0;
  // start was checked against the height first, so this subtraction cannot wrap.
  lines = std::min<UINT>(lines, static_cast<UINT>(d.height) - start);
  if (std::size_t{lines} * static_cast<std::size_t>(d.stride) > bits.size()) return 0;
  DibDesc rows = d;
  View dst = ViewOverBits(bits.data(), rows, static_cast<int>(lines));
  // dst row r (top-down within the copied lines) is picture row:
  Converter conv(src.fmt, dst.fmt, dc, false, dc->st.bk);
  for (UINT k = 0; k < lines; ++k) {
    int scan = static_cast<int>(start + k);              // memory row from the DIB's first row
    // For a bottom-up DIB of height 10 with start 2 and 3 lines, k = 0 is scan 2 and picture row
    // 7. Its view row is 2, the first row in the buffer.
    int pictureRow = d.topDown ? scan : d.height - 1 - scan;
    int viewRow = d.topDown ? static_cast<int>(k) : static_cast<int>(lines - 1 - k);
    std::uint8_t* rowp = dst.Row(viewRow);
    // Clears the padding and the pixels to the right of a narrower source. A row outside the
    // source stays zero and still counts in the result.
    std::memset(rowp, 0, static_cast<std::size_t>(d.stride));
    if (pictureRow < 0 || pictureRow >= src.height) continue;
    int w = std::min(d.width, src.width);
    for (int x = 0; x < w; ++x) dst.Set(x, viewRow, conv(src.Get(x, pictureRow)));
  }
  return static_cast<int>(lines);
}

// Converts DIB rows into the bitmap, using the same row numbering as GetDIBits. Both pictures are
// aligned at their top left corner, and what falls outside the bitmap is skipped, yet the result
// counts the rows processed, not those stored.
int SetDIBits(HDC h, HBITMAP hbm, UINT start, UINT lines, std::span<const BYTE> bits, const BITMAPINFO* info,
              UINT usage) {
  DC* dc = h ? GetDC(h) : nullptr;
  BitmapObj* bm = GetAs<BitmapObj>(hbm, ObjType::Bitmap);
  if (!bm) return 0;
  DibDesc d;
  if (!DescribeDib(info, usage, dc, &d)) return 0;
  View dst = bm->GetView();
  if (!dst.Valid()) return 0;
  // Declared at this level because bits may point into it until the last row is converted.
  std::vector<BYTE> expanded;
  if (d.rle) {
    bits = ExpandedBits(d, bits, expanded);
    // A run-length stream cannot be entered in the middle, so the whole picture is decoded and the
    // caller's start and lines are ignored.
    start = 0;
    lines = static_cast<UINT>(d.height);
  }
  if (start >= static_cast<UINT>(d.height)) return 0;
  lines = std::min<UINT>(lines, static_cast<UINT>(d.height) - start);
  // Checked against the expanded size for run-length input, and before a view is laid over the
  // buffer.
  if (std::size_t{lines} * static_cast<std::size_t>(d.stride) > bits.size()) return 0;
  // The cast only satisfies View's pointer type; this view is read and not written.
  View src = ViewOverBits(const_cast<std::uint8_t*>(bits.data()), d, static_cast<int>(lines));
  Converter conv(src.fmt, dst.fmt, dc, false, 0x00FFFFFF);
  for (UINT k = 0; k < lines; ++k) {
    int scan = static_cast<int>(start + k);
    int pictureRow = d.topDown ? scan : d.height - 1 - scan;
    int viewRow = d.topDown ? static_cast<int>(k) : static_cast<int>(lines - 1 - k);
    if (pictureRow < 0 || pictureRow >= dst.height) continue;
    int w = std::min(d.width, dst.width);
    for (int x = 0; x < w; ++x) dst.Set(x, pictureRow, conv(src.Get(x, viewRow)));
  }
  return static_cast<int>(lines);
}

UINT GetDIBColorTable(HDC h, UINT start, UINT count, RGBQUAD* colours) {
  DC* dc = GetDC(h);
  if (!dc || !colours) return 0;
  BitmapObj* bm = dc->Target();
  // Only sections with a table qualify. Refusing a start past the end also keeps the subtraction
  // below from wrapping.
  if (!bm || !bm->dib || bm->table.empty() || start >= bm->table.size()) return 0;
  UINT n = std::min<UINT>(count, static_cast<UINT>(bm->table.size()) - start);
  std::memcpy(colours, bm->table.data() + start, n * sizeof(RGBQUAD));
  return n;
}

UINT SetDIBColorTable(HDC h, UINT start, UINT count, const RGBQUAD* colours) {
  DC* dc = GetDC(h);
  if (!dc || !colours) return 0;
  BitmapObj* bm = dc->Target();
  if (!bm || !bm->dib || bm->table.empty() || start >= bm->table.size()) return 0;
  UINT n = std::min<UINT>(count, static_cast<UINT>(bm->table.size()) - start);
  // Entries are overwritten in place, so the table keeps its size. Pixels are untouched and take
  // on the new colours when next looked up.
  std::memcpy(bm->table.data() + start, colours, n * sizeof(RGBQUAD));
  return n;
}

// Copies raw rows from the top down without converting colours, whatever the memory order, because
// it goes through the view. A null out asks for the size needed.
LONG GetBitmapBits(HBITMAP hbm, LONG size, void* out) {
  BitmapObj* bm = GetAs<BitmapObj>(hbm, ObjType::Bitmap);
  if (!bm || size < 0) return 0;
  View v = bm->GetView();
  if (!v.Valid()) return 0;
  LONG rowBytes = ((v.width * v.fmt.bpp + 15) / 16) * 2;
  if (!out) return rowBytes * v.height;
  LONG done = 0;
  auto* dst = static_cast<std::uint8_t*>(out);
  for (int y = 0; y < v.height && done < size; ++y) {
    // The last piece may be part of a row when size is not a multiple of rowBytes.
    LONG n = std::min(rowBytes, size - done);
    std::memcpy(dst + done, v.Row(y), static_cast<std::size_t>(n));
    done += n;
  }
  return done;
}

// The counterpart of GetBitmapBits: raw rows, top first, padded to 16 bits. Short input leaves the
// remaining pixels as they were, and the result is the number of bytes taken.
LONG SetBitmapBits(HBITMAP hbm, DWORD size, const void* in) {
  BitmapObj* bm = GetAs<BitmapObj>(hbm, ObjType::Bitmap);
  if (!bm || !in) return 0;
  View v = bm->GetView();
  if (!v.Valid()) return 0;
  LONG rowBytes = ((v.width * v.fmt.bpp + 15) / 16) * 2;
  // The size is unsigned but the counters are signed, so it is capped before the conversion.
  LONG total = static_cast<LONG>(std::min<DWORD>(size, 0x7FFFFFFF));
  LONG done = 0;
  const auto* src = static_cast<const std::uint8_t*>(in);
  for (int y = 0; y < v.height && done < total; ++y) {
    LONG n = std::min(rowBytes, total - done);
    std::memcpy(v.Row(y), src + done, static_cast<std::size_t>(n));
    done += n;
  }
  return done;
}

}  // namespace plat
