/*
 * Keeps one colour table in several forms and reduces 24-bit pictures to it. The colours come from
 * the caller, the built-in table or a file record, and the logical palette, GDI handle, 15-bit
 * lookup table and ditherer are each built from them on first request and kept. Drop discards the
 * colours and all these derived forms together, so none outlives the colours it was made from. The
 * ditherer takes its own copy of the colours but asks the palette for the lookup table, so it
 * works only while the palette exists and is unchanged.
 */
#include "display/kst_palette.h"

#include <algorithm>
#include <cstring>

#include "foundation/exceptions.h"
#include "kstfile/kst_file.h"

namespace {

struct Rgb {
  std::uint8_t r, g, b;
};

// The default table: the twenty static colours at both ends, ramps between.
// The ramps' exact values are ours; their layout follows the classic table.
std::array<Rgb, 256> BuildDefaultTable() {
  // The blocks below fill indices 0 to 255 without a gap: greys at 10 to 29, hue ramps at 30 to
  // 173, three blends at 174 to 244 and a single orange at 245. Moving one boundary means moving
  // its neighbour too, or entries stay black or get overwritten.
  std::array<Rgb, 256> t{};
  const Rgb low[10] = {{0, 0, 0},     {128, 0, 0},   {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
                       {128, 0, 128}, {0, 128, 128}, {192, 192, 192}, {192, 220, 192}, {164, 200, 240}};
  const Rgb high[10] = {{255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},   {0, 255, 0},
                        {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255}, {255, 255, 255}};
  for (int i = 0; i < 10; ++i) {
    t[i] = low[i];
    t[246 + i] = high[i];
  }
  for (int i = 0; i < 20; ++i) {
    // The 9 rounds the division by 19 to nearest, so the greys run from 16 at i = 0 to exactly 240
    // at i = 19.
    const auto v = static_cast<std::uint8_t>(16 + (i * 224 + 9) / 19);
    t[10 + i] = {v, v, v};
  }
  // Six hue ramps, each headed by its pure colour at 192, running from dark
  // tints up through full intensity to pale tints.
  struct Ramp {
    int first, last;
    bool r, g, b;
  } ramps[] = {{30, 54, true, false, false},  {55, 79, false, true, false},  {80, 106, false, false, true},
               {107, 128, true, true, false}, {129, 151, true, false, true}, {152, 173, false, true, true}};
  for (const Ramp& ramp : ramps) {
    t[ramp.first] = {static_cast<std::uint8_t>(ramp.r ? 192 : 0), static_cast<std::uint8_t>(ramp.g ? 192 : 0),
                     static_cast<std::uint8_t>(ramp.b ? 192 : 0)};
    const int steps = ramp.last - ramp.first;
    for (int k = 1; k <= steps; ++k) {
      // Positions 0..1 are dark to full (on 24..255, off 8), then full to pale.
      const double f = static_cast<double>(k - 1) / (steps - 1);
      int on, off;
      if (f < 0.6) {
        on = static_cast<int>(24 + (255 - 24) * (f / 0.6));
        off = 8 - static_cast<int>(8 * (f / 0.6));
      } else {
        on = 255;
        off = static_cast<int>(240 * ((f - 0.6) / 0.4));
      }
      const auto onByte = static_cast<std::uint8_t>(on);
      const auto offByte = static_cast<std::uint8_t>(off);
      t[ramp.first + k] = {ramp.r ? onByte : offByte, ramp.g ? onByte : offByte, ramp.b ? onByte : offByte};
    }
  }
  for (int i = 174; i <= 221; ++i) {  // blue to sky
    const int k = i - 174;
    // k ends at 47, giving (188, 252, 254), so no channel wraps; a longer run or steeper slope
    // would overflow the byte.
    t[i] = {static_cast<std::uint8_t>(k * 4), static_cast<std::uint8_t>(64 + k * 4), static_cast<std::uint8_t>(160 + k * 2)};
  }
  for (int i = 222; i <= 232; ++i) {  // brownish reds
    const int k = i - 222;
    t[i] = {static_cast<std::uint8_t>(128 + k * 10), static_cast<std::uint8_t>(48 + k * 6), static_cast<std::uint8_t>(32 + k * 4)};
  }
  for (int i = 233; i <= 244; ++i) {  // muted greens
    const int k = i - 233;
    t[i] = {static_cast<std::uint8_t>(64 + k * 8), static_cast<std::uint8_t>(96 + k * 10), static_cast<std::uint8_t>(64 + k * 6)};
  }
  t[245] = {240, 128, 0};
  return t;
}

int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

}  // namespace

KSTPalette::KSTPalette() = default;

// Bad arguments leave the palette invalid rather than throwing. A count of 0 is accepted, even
// with a null pointer, and gives a valid palette without colours.
KSTPalette::KSTPalette(const plat::RGBQUAD* colours, int n) {
  if (n < 0 || n > kMaxColours || (n > 0 && colours == nullptr)) return;
  colours_.assign(colours, colours + n);
  count_ = n;
  valid_ = true;
}

KSTPalette::~KSTPalette() { Drop(); }

// Pointers handed out earlier by GetColours, GetLogPalette, GetLookup and GetDitherer, and the GDI
// handle, must not be used after this.
void KSTPalette::Drop() {
  colours_.clear();
  logPalette_.clear();
  if (handle_) plat::DeleteObject(handle_);
  handle_ = plat::HPALETTE();
  lookup_.reset();
  ditherer_.reset();
  count_ = 0;
  valid_ = false;
}

void KSTPalette::SetDefault() {
  Drop();
  static const std::array<Rgb, 256> table = BuildDefaultTable();
  colours_.resize(256);
  // RGBQUAD stores blue first, so the channels are swapped here.
  for (int i = 0; i < 256; ++i) colours_[i] = {table[i].b, table[i].g, table[i].r, 0};
  count_ = 256;
  valid_ = true;
}

void KSTPalette::Read(KSTFile& file) {
  file.OpenFolder(nullptr, 0, false, false, true);
  // Closes the folder on every way out, including the corrupt-file throws below.
  struct CloseOnExit {
    KSTFile& file;
    ~CloseOnExit() { file.CloseFolder(); }
  } closer{file};

  // Dropping before the first read means a failed read leaves the palette invalid instead of still
  // showing the old colours.
  Drop();
  std::int32_t count = 0;
  try {
    count = file.ReadI32();
  } catch (const KSTFileNonFatalException&) {
    // A count that can't be read for a non-fatal reason is taken as 0, which ends in a valid,
    // empty palette; other exceptions pass to the caller.
    count = 0;
  }
  // The count is outside input: a negative one, or more entries than the
  // record still holds, is a corrupt record rather than an allocation size.
  if (count < 0) throw KSTFileCorruptFileException();
  // The limit is applied before the size check, so only the entries that will be kept have to be
  // present in the record.
  if (count > kMaxColours) count = kMaxColours;
  if (count > 0) {
    if (file.GetDataLeft() < std::int64_t{count} * 4) throw KSTFileCorruptFileException();
    colours_.assign(static_cast<std::size_t>(count), plat::RGBQUAD{});
    for (plat::RGBQUAD& c : colours_) {
      std::uint8_t entry[4];
      file.ReadExact(entry, 4);
      // The four file bytes are in RGBQUAD order: blue, green, red, reserved.
      c = {entry[0], entry[1], entry[2], entry[3]};
    }
  }
  count_ = count;
  valid_ = true;
}

const plat::RGBQUAD* KSTPalette::GetColours() {
  if (!valid_) return nullptr;
  // Rebuilds the colours when only the logical palette is present. count_ must match that
  // palette's entries, as it bounds the loop.
  if (colours_.empty() && !logPalette_.empty()) {
    const auto* lp = reinterpret_cast<const plat::LOGPALETTE*>(logPalette_.data());
    colours_.resize(static_cast<std::size_t>(count_));
    for (int i = 0; i < count_; ++i) {
      const plat::PALETTEENTRY& e = lp->palPalEntry[i];
      colours_[i] = {e.peBlue, e.peGreen, e.peRed, 0};
    }
  }
  return colours_.data();
}

const plat::LOGPALETTE* KSTPalette::GetLogPalette() {
  if (logPalette_.empty()) {
    // LOGPALETTE already contains one entry, so 256 colours need 255 more, and an empty palette
    // still gets a full structure.
    const std::size_t entries = count_ > 0 ? static_cast<std::size_t>(count_) : 1;
    logPalette_.assign(sizeof(plat::LOGPALETTE) + (entries - 1) * sizeof(plat::PALETTEENTRY), 0);
    auto* lp = reinterpret_cast<plat::LOGPALETTE*>(logPalette_.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = static_cast<plat::WORD>(count_);
    for (int i = 0; i < count_; ++i) {
      lp->palPalEntry[i] = {colours_[i].rgbRed, colours_[i].rgbGreen, colours_[i].rgbBlue, 0};
    }
  }
  return reinterpret_cast<const plat::LOGPALETTE*>(logPalette_.data());
}

plat::HPALETTE KSTPalette::GetHPalette() {
  // Invalid and empty palettes yield a null handle without calling GDI. The handle stays owned by
  // this object, so callers must not delete it.
  if (!valid_ || count_ == 0) return plat::HPALETTE();
  if (!handle_) handle_ = plat::CreatePalette(GetLogPalette());
  return handle_;
}

// Returns the index with the smallest squared RGB distance, or -1 without colours. A value
// carrying kPaletteIndexBit returns its low byte as it is, without comparing it with count_.
int KSTPalette::FindNearest(plat::COLORREF colour) const {
  if (colour & kPaletteIndexBit) return static_cast<int>(colour & 0xFF);
  const int red = plat::GetRValue(colour);
  const int green = plat::GetGValue(colour);
  const int blue = plat::GetBValue(colour);
  int best = -1;
  int bestDistance = 0;
  for (int i = 0; i < count_ && i < static_cast<int>(colours_.size()); ++i) {
    const int dr = red - colours_[i].rgbRed;
    const int dg = green - colours_[i].rgbGreen;
    const int db = blue - colours_[i].rgbBlue;
    const int distance = dr * dr + dg * dg + db * db;
    // With <= the later entry wins a tie: if entries 3 and 9 are equally close, the result is 9.
    if (best < 0 || distance <= bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

const std::uint8_t* KSTPalette::GetLookup() {
  if (!lookup_) {
    // FindNearest is const and scans colours_ directly, so the colours have to be filled in first.
    GetColours();
    lookup_ = std::make_unique<std::array<std::uint8_t, kLookupSize>>();
    auto& table = *lookup_;
    // Without colours every entry is 0, so nothing indexes past the palette.
    for (int i = 0; i < kLookupSize - 1; ++i) {
      // Red sits in the low five bits, green in the next five, blue above; this must agree with
      // FifteenBitIndex. Index 1027 is red 3, green 0, blue 1, so it is matched as (24, 0, 8).
      const auto r = static_cast<plat::BYTE>((i & 31) << 3);
      const auto g = static_cast<plat::BYTE>(((i >> 5) & 31) << 3);
      const auto b = static_cast<plat::BYTE>(((i >> 10) & 31) << 3);
      table[i] = static_cast<std::uint8_t>(std::max(0, FindNearest(plat::RGB(r, g, b))));
    }
    // Shifting 31 left by 3 gives only 248, so the last cell is matched against full white
    // instead, letting white map to a true white entry.
    table[kLookupSize - 1] = static_cast<std::uint8_t>(std::max(0, FindNearest(plat::RGB(255, 255, 255))));
  }
  return lookup_->data();
}

// Faster but coarser than FindNearest: colours sharing a lookup cell get the same index.
std::uint8_t KSTPalette::LookupColour(plat::COLORREF colour) {
  return GetLookup()[FifteenBitIndex(plat::GetRValue(colour), plat::GetGValue(colour), plat::GetBValue(colour))];
}

// The palette owns the ditherer, which stays usable until the next Drop.
KSTPaletteDitherer* KSTPalette::GetDitherer() {
  if (!ditherer_) ditherer_ = std::make_unique<KSTPaletteDitherer>(*this);
  return ditherer_.get();
}

KSTPaletteDitherer::KSTPaletteDitherer(KSTPalette& palette) : palette_(palette) {
  const plat::RGBQUAD* colours = palette.GetColours();
  count_ = colours ? palette.GetCount() : 0;
  colours_.resize(static_cast<std::size_t>(count_));
  for (int i = 0; i < count_; ++i) colours_[i] = {colours[i].rgbBlue, colours[i].rgbGreen, colours[i].rgbRed};
}

namespace {

// An explicit biClrUsed wins at any depth; otherwise 8 bits imply 256 entries and 24 bits none.
std::int64_t ColourTableEntries(const plat::BITMAPINFOHEADER& h) {
  if (h.biClrUsed != 0) return h.biClrUsed;
  return h.biBitCount <= 8 ? (std::int64_t{1} << h.biBitCount) : 0;
}

std::int64_t Stride(const plat::BITMAPINFOHEADER& h) {
  const std::int64_t width = h.biWidth < 0 ? 0 : h.biWidth;
  // Rows are padded to whole 32-bit words: 5 pixels at 24 bits are 15 bytes and take 16.
  return (h.biBitCount * width + 31) / 32 * 4;
}

std::int64_t AbsHeight(const plat::BITMAPINFOHEADER& h) {
  // Widened before negating, because the lowest 32-bit height has no positive 32-bit counterpart.
  return h.biHeight < 0 ? -std::int64_t{h.biHeight} : std::int64_t{h.biHeight};
}

// Right and bottom are exclusive, so they may equal the width and height; empty rectangles pass.
bool Inside(const plat::RECT& r, const plat::BITMAPINFOHEADER& h) {
  return r.left >= 0 && r.top >= 0 && r.left <= r.right && r.top <= r.bottom && r.right <= h.biWidth &&
         r.bottom <= AbsHeight(h);
}

}  // namespace

// Returns 1 when done, or 0 with nothing written when the formats, sizes or rectangles don't fit.
// Rectangle rows count in storage order, from the first row in memory, whichever way up the image
// is.
int KSTPaletteDitherer::DitherRows(const plat::BITMAPINFOHEADER* source, plat::BITMAPINFOHEADER* destination,
                                   const std::uint8_t* sourceBits, std::uint8_t* destinationBits,
                                   const plat::RECT* sourceRect, const plat::RECT* destinationRect) {
  if (source == nullptr || destination == nullptr) return 0;
  if (source->biBitCount != 24 || destination->biBitCount != 8 || count_ == 0) return 0;
  // A missing rectangle stands for the whole source picture, on the destination side as well.
  const plat::RECT whole{0, 0, source->biWidth, static_cast<plat::LONG>(AbsHeight(*source))};
  const plat::RECT src = sourceRect ? *sourceRect : whole;
  const plat::RECT dst = destinationRect ? *destinationRect : whole;
  if (sourceRect && destinationRect) {
    if (src.right - src.left != dst.right - dst.left || src.bottom - src.top != dst.bottom - dst.top) return 0;
  } else if (!sourceRect && !destinationRect) {
    if (source->biWidth != destination->biWidth || AbsHeight(*source) != AbsHeight(*destination)) return 0;
  } else if (src.right - src.left != dst.right - dst.left || src.bottom - src.top != dst.bottom - dst.top) {
    return 0;
  }
  // Both rectangles must lie within their own images.
  if (!Inside(src, *source) || !Inside(dst, *destination)) return 0;

  // The table is written right after the destination header even when the pixels are passed
  // separately, so there must be room for these entries there.
  auto* table = reinterpret_cast<plat::RGBQUAD*>(reinterpret_cast<std::uint8_t*>(destination) + destination->biSize);
  const std::int64_t tableEntries = std::min<std::int64_t>(count_, std::int64_t{1} << destination->biBitCount);
  for (std::int64_t i = 0; i < tableEntries; ++i) {
    table[i] = {colours_[i].blue, colours_[i].green, colours_[i].red, 0};
  }
  // Null bits mean a packed bitmap, whose rows follow its colour table.
  if (sourceBits == nullptr) {
    sourceBits = reinterpret_cast<const std::uint8_t*>(source) + source->biSize + ColourTableEntries(*source) * 4;
  }
  if (destinationBits == nullptr) {
    destinationBits = reinterpret_cast<std::uint8_t*>(destination) + destination->biSize + ColourTableEntries(*destination) * 4;
  }

  const std::uint8_t* lookup = palette_.GetLookup();
  const std::int64_t srcStride = Stride(*source);
  const std::int64_t dstStride = Stride(*destination);
  const bool opposite = (source->biHeight < 0) != (destination->biHeight < 0);
  const std::int64_t dstHeight = AbsHeight(*destination);
  const int width = src.right - src.left;
  for (std::int64_t r = std::int64_t{src.bottom} - 1; r >= src.top; --r) {
    const std::int64_t sameRow = r - src.top + dst.top;
    // Images with opposite row orders need the row mirrored: in a destination 10 rows high, row 2
    // goes to row 7.
    const std::int64_t d = opposite ? dstHeight - 1 - sameRow : sameRow;
    const std::uint8_t* in = sourceBits + r * srcStride + std::int64_t{src.left} * 3;
    std::uint8_t* out = destinationBits + d * dstStride + dst.left;
    // Error travels only rightwards within a row, so each row starts from zero and doesn't depend
    // on the others.
    int errB = 0, errG = 0, errR = 0;
    for (int x = 0; x < width; ++x) {
      // The carried error can reach 127 either way, so the sum must be brought back to 0..255
      // before it is used as a lookup channel.
      const int b = Clamp255(in[0] + errB);
      const int g = Clamp255(in[1] + errG);
      const int rr = Clamp255(in[2] + errR);
      in += 3;
      // The lookup only holds indices of existing colours.
      const std::uint8_t index = lookup[KSTPalette::FifteenBitIndex(rr, g, b)];
      *out++ = index;
      const Rgb& p = colours_[index];
      // Half the difference passes to the next pixel and the rest is dropped. Blue 100 drawn as
      // 128 gives 50 - 64 = -14, so a following 100 is matched as 86.
      errB = b / 2 - p.blue / 2;
      errG = g / 2 - p.green / 2;
      errR = rr / 2 - p.red / 2;
    }
  }
  return 1;
}
