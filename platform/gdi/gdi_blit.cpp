// Copies: BitBlt, StretchBlt, PatBlt and the DIB copies, with every
// ternary raster operation, stretch modes and format conversion.

#include "platform/gdi/gdi_internal.h"

namespace plat {
namespace gdi {
namespace {

// Carries out raster-operation copies between pixel views that may differ in depth, scale and
// orientation. The public calls turn logical coordinates into device rectangles, describe any
// source as a SourceSpec and hand both to DeviceBlt. DeviceBlt clips the destination, maps its
// columns and rows back to the source, cuts the work into row segments and applies the operation
// to them. Converter turns source pixel values into destination ones on the way. Byte-aligned
// depths go through RopBytes a row at a time, while smaller depths and brushes with unpainted
// pixels go through EvalRop pixel by pixel. The truth table of the operation decides whether a
// source or a brush is needed at all.
inline bool UsesSrc(unsigned r) { return (((r >> 2) ^ r) & 0x33) != 0; }
// Compares the half of the truth table where P is 1 with the half where P is 0; the pattern
// matters only if they differ. For 0xCC both halves are 0xC, so no brush is needed; for 0xF0 they
// are 0xF and 0x0, so one is.
inline bool UsesPat(unsigned r) { return (((r >> 4) ^ r) & 0x0F) != 0; }

// A ternary operation's index is its truth table: bit (P*4 + S*2 + D).
template <class T>
inline T EvalRop(unsigned rop, T p, T s, T d) {
  // ORs together the minterms whose bits are set in rop, so each bit position of the operands is
  // looked up in the table independently. For 0x66 the terms for bits 1, 2, 5 and 6 remain, which
  // is s ^ d whatever p holds.
  T r = 0;
  if (rop & 0x01) r |= ~p & ~s & ~d;
  if (rop & 0x02) r |= ~p & ~s & d;
  if (rop & 0x04) r |= ~p & s & ~d;
  if (rop & 0x08) r |= ~p & s & d;
  if (rop & 0x10) r |= p & ~s & ~d;
  if (rop & 0x20) r |= p & ~s & d;
  if (rop & 0x40) r |= p & s & ~d;
  if (rop & 0x80) r |= p & s & d;
  return r;
}

// d = op(d, s) over n bytes, eight at a time (the masked-copy pair).
template <class Op>
inline void Combine(std::uint8_t* d, const std::uint8_t* s, std::size_t n, Op op) {
  // The memcpy calls allow rows that start at any address. The operands must not partly overlap,
  // since later blocks would read bytes already changed; DeviceBlt copies the source aside first
  // when both sides share a surface.
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t a, b;
    std::memcpy(&a, d + i, 8);
    std::memcpy(&b, s + i, 8);
    a = op(a, b);
    std::memcpy(d + i, &a, 8);
  }
  // The last n % 8 bytes are widened for op, and the cast drops the upper bits again.
  for (; i < n; ++i) d[i] = static_cast<std::uint8_t>(op(d[i], s[i]));
}

// Applies an operation to n bytes of a row: raster operations are bitwise,
// so packed pixels of any byte-aligned depth take them byte by byte.
void RopBytes(unsigned rop, std::uint8_t* d, const std::uint8_t* s, const std::uint8_t* p, std::size_t n) {
  // The common operations get their own loops and read s or p without a null check, so the caller
  // must supply each operand that the operation depends on.
  switch (rop) {
    // memmove, because a copy within one row may have overlapping source and destination.
    case 0xCC: std::memmove(d, s, n); return;
    case 0xF0: std::memcpy(d, p, n); return;
    case 0x88: Combine(d, s, n, [](std::uint64_t a, std::uint64_t b) { return a & b; }); return;
    case 0xEE: Combine(d, s, n, [](std::uint64_t a, std::uint64_t b) { return a | b; }); return;
    case 0x66: Combine(d, s, n, [](std::uint64_t a, std::uint64_t b) { return a ^ b; }); return;
    case 0x44: for (std::size_t i = 0; i < n; ++i) d[i] = static_cast<std::uint8_t>(s[i] & ~d[i]); return;
    case 0x22: for (std::size_t i = 0; i < n; ++i) d[i] = static_cast<std::uint8_t>(~s[i] & d[i]); return;
    case 0x33: for (std::size_t i = 0; i < n; ++i) d[i] = static_cast<std::uint8_t>(~s[i]); return;
    case 0x11: for (std::size_t i = 0; i < n; ++i) d[i] = static_cast<std::uint8_t>(~(s[i] | d[i])); return;
    case 0xBB: for (std::size_t i = 0; i < n; ++i) d[i] = static_cast<std::uint8_t>(~s[i] | d[i]); return;
    case 0xC0: for (std::size_t i = 0; i < n; ++i) d[i] = static_cast<std::uint8_t>(p[i] & s[i]); return;
    case 0x5A: for (std::size_t i = 0; i < n; ++i) d[i] ^= p[i]; return;
    case 0x55: for (std::size_t i = 0; i < n; ++i) d[i] = static_cast<std::uint8_t>(~d[i]); return;
    case 0x00: std::memset(d, 0, n); return;
    case 0xFF: std::memset(d, 0xFF, n); return;
    case 0xAA: return;
    default: break;
  }
  // Stands in for an operand the operation does not use, so the general loop can load eight bytes
  // without a branch on the operation.
  static const std::uint8_t zeros[8] = {};
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t dv, sv = 0, pv = 0;
    std::memcpy(&dv, d + i, 8);
    std::memcpy(&sv, s ? s + i : zeros, 8);
    std::memcpy(&pv, p ? p + i : zeros, 8);
    dv = EvalRop<std::uint64_t>(rop, pv, sv, dv);
    std::memcpy(d + i, &dv, 8);
  }
  // Finishes the bytes that do not fill a block of eight, again with zero for an absent operand.
  for (; i < n; ++i)
    d[i] = EvalRop<std::uint8_t>(rop, p ? p[i] : 0, s ? s[i] : 0, d[i]);
}

// Writes n pixel values in the memory layout of a byte-aligned depth, lowest byte first. The
// 16-bit value 0x1234 becomes the bytes 0x34, 0x12. Depths other than 8, 16 and 24 are stored as
// four bytes per pixel.
void PackRow(int bpp, const std::uint32_t* vals, std::size_t n, std::uint8_t* out) {
  switch (bpp) {
    case 8: for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(vals[i]); break;
    case 16:
      for (std::size_t i = 0; i < n; ++i) {
        out[2 * i] = static_cast<std::uint8_t>(vals[i]);
        out[2 * i + 1] = static_cast<std::uint8_t>(vals[i] >> 8);
      }
      break;
    case 24:
      for (std::size_t i = 0; i < n; ++i) {
        out[3 * i] = static_cast<std::uint8_t>(vals[i]);
        out[3 * i + 1] = static_cast<std::uint8_t>(vals[i] >> 8);
        out[3 * i + 2] = static_cast<std::uint8_t>(vals[i] >> 16);
      }
      break;
    default: std::memcpy(out, vals, n * 4); break;
  }
}

// Copies pixels of a byte-aligned depth picked by a column map.
void GatherRow(int bytesPP, const std::uint8_t* src, const int* cols, std::size_t n, std::uint8_t* out) {
  // The entries of cols are source columns counted from src, not from the start of the segment,
  // and must already lie inside the row because nothing is checked here.
  switch (bytesPP) {
    case 1: for (std::size_t i = 0; i < n; ++i) out[i] = src[cols[i]]; break;
    case 2:
      for (std::size_t i = 0; i < n; ++i) std::memcpy(out + 2 * i, src + 2 * static_cast<std::size_t>(cols[i]), 2);
      break;
    case 3:
      for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* q = src + 3 * static_cast<std::size_t>(cols[i]);
        out[3 * i] = q[0];
        out[3 * i + 1] = q[1];
        out[3 * i + 2] = q[2];
      }
      break;
    default:
      for (std::size_t i = 0; i < n; ++i) std::memcpy(out + 4 * i, src + 4 * static_cast<std::size_t>(cols[i]), 4);
      break;
  }
}

// One run of destination pixels on row y, from x0 up to but not including x1. DeviceBlt builds
// these already clipped to the box and to the columns that have a source.
struct Seg {
  int y;
  int x0;
  int x1;
};

}  // namespace

Converter::Converter(const Format& src, const Format& dst, DC* dstDC, bool monoRule, COLORREF srcBk)
    : src_(src), dst_(dst), dstDC_(dstDC) {
  // The order of these tests matters: equal formats are copied untouched even when both are
  // monochrome, and the monochrome rules come before the colour table that a 1-bit source would
  // otherwise use.
  if (SameFormat(src, dst)) {
    kind_ = Kind::Identity;
  } else if (monoRule && src.bpp == 1) {
    kind_ = Kind::MonoToColour;
    // A 0 bit takes the destination's text colour and a 1 bit its background colour; with no
    // context they become black and white.
    fg_ = dstDC ? dstDC->ToRaw(dst, dstDC->st.text) : RGBToRawDirect(dst, 0);
    bg_ = dstDC ? dstDC->ToRaw(dst, dstDC->st.bk) : RGBToRawDirect(dst, 0xFFFFFF);
  } else if (monoRule && dst.bpp == 1) {
    kind_ = Kind::ColourToMono;
    // The source background is turned into a raw source value once, so that each pixel needs just
    // one comparison: equal gives 1, different gives 0.
    srcBk_ = src.system ? static_cast<std::uint32_t>(NearestStatic(srcBk & 0xFFFFFF))
                        : RGBToRawDirect(src, srcBk & 0xFFFFFF);
  } else if (src.Indexed()) {
    kind_ = Kind::Table;
    // An indexed source has few distinct values, so each is converted up front; an 8-bit source
    // needs 256 entries.
    table_.resize(std::size_t{1} << src.bpp);
    for (std::size_t i = 0; i < table_.size(); ++i)
      table_[i] = FromRGB(RawToRGB(src, static_cast<std::uint32_t>(i)));
  } else {
    kind_ = Kind::ViaRGB;
  }
}

std::uint32_t Converter::FromRGB(COLORREF rgb) {
  // Drops the top byte so that colours differing only there share one cache entry.
  rgb &= 0x00FFFFFF;
  if (!dst_.Indexed()) return RGBToRawDirect(dst_, rgb);
  // Finding an indexed match can mean a palette search, so results are remembered per colour.
  // Direct formats have returned above and never fill the cache.
  auto it = cache_.find(rgb);
  if (it != cache_.end()) return it->second;
  std::uint32_t v;
  if (dst_.system) {
    // Pictures are matched against the context's logical palette.
    PaletteObj* pal = dstDC_ ? dstDC_->Palette() : nullptr;
    if (pal && !pal->entries.empty()) {
      int i = pal->Nearest(rgb);
      // A size mismatch means the logical palette has no current mapping to system indices, so it
      // is built before the lookup.
      if (pal->sysIndex.size() != pal->entries.size()) MapPaletteBackground(pal);
      v = pal->sysIndex[static_cast<std::size_t>(i)];
    } else {
      v = static_cast<std::uint32_t>(NearestStatic(rgb));
    }
  } else {
    v = RGBToRawDirect(dst_, rgb);
  }
  // Limits memory on pictures with very many colours; dropping entries only costs repeated
  // searches.
  if (cache_.size() > 65536) cache_.clear();
  cache_.emplace(rgb, v);
  return v;
}

std::uint32_t Converter::operator()(std::uint32_t raw) {
  switch (kind_) {
    case Kind::Identity: return raw;
    case Kind::MonoToColour: return (raw & 1u) ? bg_ : fg_;
    case Kind::ColourToMono: return raw == srcBk_ ? 1u : 0u;
    // The table size is a power of two, so the mask keeps a raw value with stray upper bits inside
    // the table.
    case Kind::Table: return table_[raw & (table_.size() - 1)];
    case Kind::ViaRGB: return FromRGB(RawToRGB(src_, raw));
  }
  return raw;
}

BOOL DeviceBlt(DC& dst, const RECT& dest, const SourceSpec* src, const RECT& source, bool mirrorX, bool mirrorY,
               DWORD ropCode) {
  // The truth table sits in bits 16 to 23 of the code: SRCCOPY, 0x00CC0020, gives 0xCC.
  const unsigned rop = (ropCode >> 16) & 0xFF;
  const bool useS = UsesSrc(rop);
  const bool useP = UsesPat(rop);
  // A missing or invalid source is the failure reported here. An empty target, an empty rectangle
  // or a fully clipped one returns TRUE with nothing drawn.
  if (useS && (!src || !src->view.Valid())) return FALSE;
  View dv = dst.TargetView();
  if (!dv.Valid()) return TRUE;
  // Widths are taken in 64 bits because the difference of two int edges can exceed int.
  const std::int64_t w = std::int64_t{dest.right} - dest.left, h = std::int64_t{dest.bottom} - dest.top;
  if (w <= 0 || h <= 0) return TRUE;
  // Without a source the extents equal the destination's, so none of the stretching tests below
  // can apply.
  const std::int64_t sw = useS ? std::int64_t{source.right} - source.left : w;
  const std::int64_t sh = useS ? std::int64_t{source.bottom} - source.top : h;
  if (sw <= 0 || sh <= 0) return TRUE;

  const Region& clip = dst.EffectiveClip();
  RECT box;
  if (!IntersectRects(dest, clip.Bounds(), &box)) return TRUE;

  Paint pat;
  if (useP) {
    pat = BrushPaint(dst, dv, dst.st.brush);
    // A brush that paints nothing leaves the destination alone, and that counts as success.
    if (pat.none) return TRUE;
  }
  // Such a brush leaves some pixels unpainted. RopBytes cannot skip pixels, so this forces the
  // pixel-by-pixel path.
  const bool patMasked = useP && !pat.paints.empty();

  // Mirroring at equal size also needs the column and row maps, so it counts as stretching.
  const bool stretch = useS && (w != sw || h != sh || mirrorX || mirrorY);
  const int mode = dst.st.stretchMode;
  // Several source pixels are merged into one only when an axis shrinks and the mode is not
  // COLORONCOLOR, which picks a single pixel instead. Either flag being set implies stretch.
  const bool combineX = useS && sw > w && mode != COLORONCOLOR;
  const bool combineY = useS && sh > h && mode != COLORONCOLOR;
  const bool combine = combineX || combineY;

  const View* sv = useS ? &src->view : nullptr;
  std::optional<Converter> conv;
  if (useS) conv.emplace(sv->fmt, dv.fmt, &dst, src->monoRule, src->bk);

  // Source column and row of each destination column and row of the box.
  auto srcIndex = [](std::int64_t i, std::int64_t n, std::int64_t sn, bool mirror, std::int64_t s0) {
    // Samples at the centre of the destination pixel. Shrinking 4 columns to 2 gives 4 / 4 = 1 and
    // 12 / 4 = 3; growing 2 to 4 gives 0, 0, 1, 1.
    std::int64_t off = ((2 * i + 1) * sn) / (2 * n);
    return mirror ? s0 + sn - 1 - off : s0 + off;
  };
  const int bw = box.right - box.left;
  std::vector<int> xmap, ymapLo, ymapHi, xmapLo, xmapHi;
  int vx0 = box.left, vx1 = box.right;  // destination columns with a source
  if (useS && !stretch) {
    // One to one: the columns with a source follow from the offsets.
    std::int64_t lo = std::max<std::int64_t>(box.left, std::int64_t{dest.left} - source.left);
    // Destination column x reads source.left + x - dest.left, which must lie in [0, width). With
    // dest.left 10 and source.left -3, the first usable column is 13, and columns 10 to 12 stay
    // unchanged.
    std::int64_t hi = std::min<std::int64_t>(box.right, std::int64_t{dest.left} - source.left + sv->width);
    if (lo >= hi) return TRUE;
    vx0 = static_cast<int>(lo);
    vx1 = static_cast<int>(hi);
  } else if (useS) {
    // Indexed from box.left rather than dest.left, so a small visible part of a huge stretch needs
    // only a small map.
    xmap.resize(static_cast<std::size_t>(bw));
    int first = -1, last = -1;
    for (int i = 0; i < bw; ++i) {
      std::int64_t c = srcIndex(box.left + i - dest.left, w, sw, mirrorX, source.left);
      bool ok = c >= 0 && c < sv->width;
      // The 0 is a filler. The mapping runs in one direction, so the valid columns are contiguous,
      // and segments are cut to [vx0, vx1) so fillers are not read.
      xmap[static_cast<std::size_t>(i)] = ok ? static_cast<int>(c) : 0;
      if (ok) {
        if (first < 0) first = i;
        last = i;
      }
    }
    if (first < 0) return TRUE;
    vx0 = box.left + first;
    vx1 = box.left + last + 1;
    if (combineX) {
      xmapLo.resize(static_cast<std::size_t>(bw));
      xmapHi.resize(static_cast<std::size_t>(bw));
      for (int i = 0; i < bw; ++i) {
        std::int64_t k = box.left + i - dest.left;
        // The source columns covered by destination column k, at least one. Shrinking 5 to 2 gives
        // [0, 2) and [2, 5).
        std::int64_t lo = k * sw / w, hi = std::max(lo + 1, (k + 1) * sw / w);
        if (mirrorX) {
          // Reflects the half-open range within the source width: [0, 2) of 5 becomes [3, 5).
          std::int64_t nlo = sw - hi, nhi = sw - lo;
          lo = nlo;
          hi = nhi;
        }
        // Clamping keeps the range inside the bitmap and never empty, so the averaging later has
        // at least one pixel to divide by.
        lo = std::clamp<std::int64_t>(source.left + lo, 0, sv->width - 1);
        hi = std::clamp<std::int64_t>(source.left + hi, lo + 1, sv->width);
        xmapLo[static_cast<std::size_t>(i)] = static_cast<int>(lo);
        xmapHi[static_cast<std::size_t>(i)] = static_cast<int>(hi);
      }
    }
  }
  auto srcRowOf = [&](int y, int* lo, int* hi) -> int {
    // Finds the source row for destination row y and the range [lo, hi) to merge. It returns -1
    // when the row lies outside the view or outside [validTop, validBottom), and the main loop
    // then leaves that destination row alone.
    std::int64_t k = y - dest.top;
    if (!stretch) {
      std::int64_t r = source.top + k;
      if (r < 0 || r >= sv->height || r < src->validTop || r >= src->validBottom) return -1;
      *lo = static_cast<int>(r);
      *hi = *lo + 1;
      return *lo;
    }
    std::int64_t r = srcIndex(k, h, sh, mirrorY, source.top);
    if (r < 0 || r >= sv->height || r < src->validTop || r >= src->validBottom) return -1;
    if (combineY) {
      // The same covering range as for columns, here worked out row by row. With h 2 and sh 5, row
      // 1 covers source rows 2 to 4.
      std::int64_t a = k * sh / h, b = std::max(a + 1, (k + 1) * sh / h);
      if (mirrorY) {
        std::int64_t na = sh - b, nb = sh - a;
        a = na;
        b = nb;
      }
      std::int64_t top = std::max<std::int64_t>(std::max(0, src->validTop), 0);
      std::int64_t bottom = std::min<std::int64_t>(sv->height, src->validBottom);
      // Row r passed the check above, so top is below bottom and both clamps have a valid
      // interval.
      a = std::clamp<std::int64_t>(source.top + a, top, bottom - 1);
      b = std::clamp<std::int64_t>(source.top + b, a + 1, bottom);
      *lo = static_cast<int>(a);
      *hi = static_cast<int>(b);
    } else {
      *lo = static_cast<int>(r);
      *hi = static_cast<int>(r) + 1;
    }
    return static_cast<int>(r);
  };

  // Segments of the clip, rows in the order that keeps overlapping copies
  // within one bitmap correct.
  std::vector<Seg> segs;
  // Cuts each clip span to the box and to the columns with a source, then repeats it for each row
  // of its band.
  for (const Band& band : clip.Bands()) {
    int y0 = std::max(band.top, box.top), y1 = std::min(band.bottom, box.bottom);
    if (y0 >= y1) continue;
    for (const Span& sp : band.spans) {
      int a = std::max({sp.left, box.left, vx0}), b = std::min({sp.right, box.right, vx1});
      if (a >= b) continue;
      for (int y = y0; y < y1; ++y) segs.push_back({y, a, b});
    }
  }
  if (segs.empty()) return TRUE;
  // Two views that start at the same first row are treated as one bitmap, where writing a row may
  // destroy source pixels still needed.
  const bool sameSurface = useS && sv->first == dv.first;
  if (sameSurface && source.top < dest.top) {
    // When copying downwards, the lowest rows go first so each source row is read before it is
    // overwritten. Moving rows 0 to 9 down by two begins with row 11 reading row 9.
    std::stable_sort(segs.begin(), segs.end(), [](const Seg& p, const Seg& q) { return p.y > q.y; });
  }

  // Whole rows of two bitmaps with the same layout are one block of memory.
  if (rop == 0xCC && useS && !stretch && !combine && conv->IsIdentity() && sv->stride == dv.stride &&
      sv->width == dv.width && source.left == dest.left && vx0 == 0 && vx1 == dv.width && dv.fmt.bpp >= 8) {
    const Seg& first = segs.front();
    bool block = true;
    int minY = first.y, maxY = first.y;
    for (const Seg& sg : segs) {
      if (sg.x0 != 0 || sg.x1 != dv.width) {
        block = false;
        break;
      }
      minY = std::min(minY, sg.y);
      maxY = std::max(maxY, sg.y);
    }
    // With each segment spanning the full width, a row range as long as the segment count means no
    // gaps: rows 3 to 5 need three segments. A gap would make the block overwrite clipped rows.
    block = block && static_cast<std::size_t>(maxY - minY + 1) == segs.size();
    std::int64_t sy0 = source.top + (minY - dest.top), sy1 = source.top + (maxY - dest.top);
    // The entire block must have valid source rows; otherwise the loop below handles the copy and
    // skips the missing rows.
    if (block && sy0 >= 0 && sy1 < sv->height && sy0 >= src->validTop && sy1 < src->validBottom) {
      const std::ptrdiff_t stride = dv.stride;
      // With a negative stride the last row has the lowest address, so the block starts there on
      // both sides.
      std::uint8_t* d0 = stride > 0 ? dv.Row(minY) : dv.Row(maxY);
      const std::uint8_t* s0 = stride > 0 ? sv->Row(static_cast<int>(sy0)) : sv->Row(static_cast<int>(sy1));
      std::size_t rowBytes = static_cast<std::size_t>(stride > 0 ? stride : -stride);
      std::memmove(d0, s0, rowBytes * segs.size());
      return TRUE;
    }
  }

  const int dbpp = dv.fmt.bpp;
  // Whole-byte pixels can be treated as plain bytes, provided no pixel has to be skipped.
  const bool bytewise = dbpp >= 8 && !patMasked;
  const int bpp8 = dbpp / 8;
  std::vector<std::uint32_t> vals(static_cast<std::size_t>(bw));
  // Sized for the widest possible segment at four bytes per pixel, the largest size PackRow
  // writes.
  std::vector<std::uint8_t> tmpS(static_cast<std::size_t>(bw) * 4 + 8);
  std::vector<std::uint8_t> tmpP(static_cast<std::size_t>(bw) * 4 + 8);
  // A solid brush is the same at each column, so one packed row serves all segments from its
  // beginning.
  if (useP && pat.solid && bytewise) {
    std::fill(vals.begin(), vals.end(), pat.raw);
    PackRow(dbpp, vals.data(), vals.size(), tmpP.data());
  }
  // Complements in EvalRop set bits above the pixel's depth, so results are cut to this mask
  // before being stored.
  const std::uint32_t pixMask = dv.fmt.PixelMask();

  // The source value for destination column x of row y (after conversion).
  auto sourceValue = [&](int x, int srow, int rlo, int rhi) -> std::uint32_t {
    std::size_t i = static_cast<std::size_t>(x - box.left);
    if (!stretch) return (*conv)(sv->Get(static_cast<int>(source.left + (x - dest.left)), srow));
    if (!combine) return (*conv)(sv->Get(xmap[i], srow));
    // An axis that is not merged contributes the single column from xmap, so one pair of loops
    // serves either axis or both.
    int clo = combineX ? xmapLo[i] : xmap[i];
    int chi = combineX ? xmapHi[i] : xmap[i] + 1;
    // Halftoning averages the colours of the covered pixels. A monochrome source under the mono
    // rule is excluded, as its bits stand for context colours, not for colours of its own.
    if (mode == HALFTONE && !(src->monoRule && sv->fmt.bpp == 1)) {
      std::uint64_t r = 0, g = 0, b = 0, n = 0;
      for (int yy = rlo; yy < rhi; ++yy)
        for (int xx = clo; xx < chi; ++xx) {
          COLORREF c = RawToRGB(sv->fmt, sv->Get(xx, yy));
          r += GetRValue(c);
          g += GetGValue(c);
          b += GetBValue(c);
          ++n;
        }
      // Averages round down: 10, 20 and 31 give 20. The result is already a colour, so it goes to
      // FromRGB and skips the raw-value step.
      return conv->FromRGB(RGB(static_cast<BYTE>(r / n), static_cast<BYTE>(g / n), static_cast<BYTE>(b / n)));
    }
    // BLACKONWHITE ANDs the raw source values and WHITEONBLACK ORs them. For bits 1, 1, 0 the AND
    // gives 0 and the OR gives 1. The merge happens before conversion, in the source's own format.
    bool andScans = mode == BLACKONWHITE;
    if (mode == HALFTONE) andScans = true;
    std::uint32_t acc = andScans ? 0xFFFFFFFFu : 0u;
    for (int yy = rlo; yy < rhi; ++yy)
      for (int xx = clo; xx < chi; ++xx) {
        std::uint32_t v = sv->Get(xx, yy);
        acc = andScans ? (acc & v) : (acc | v);
      }
    return (*conv)(acc & sv->fmt.PixelMask());
  };

  for (const Seg& sg : segs) {
    const int y = sg.y;
    int srow = -1, rlo = 0, rhi = 0;
    if (useS) {
      srow = srcRowOf(y, &rlo, &rhi);
      if (srow < 0) continue;
    }
    const std::size_t n = static_cast<std::size_t>(sg.x1 - sg.x0);
    if (bytewise) {
      // Points at the first destination pixel of the segment; the offset in bytes works because
      // depths here are whole bytes.
      std::uint8_t* dptr = dv.Row(y) + static_cast<std::size_t>(sg.x0) * bpp8;
      const std::uint8_t* sptr = nullptr;
      const std::uint8_t* pptr = nullptr;
      if (useS) {
        const std::uint8_t* srowp = sv->Row(srow);
        if (conv->IsIdentity() && !combine && !stretch) {
          std::int64_t sx = source.left + (sg.x0 - dest.left);
          // Formats match and nothing is scaled, so the source bytes are used in place and the
          // destination's pixel size applies to them too.
          sptr = srowp + sx * bpp8;
          // Other operations work forwards in blocks and would read bytes they had just changed,
          // so the source is copied aside. The plain copy needs no such step because it uses
          // memmove.
          if (sameSurface && rop != 0xCC) {
            std::memcpy(tmpS.data(), sptr, n * bpp8);
            sptr = tmpS.data();
          }
        } else if (conv->IsIdentity() && !combine) {
          // Equal formats need no conversion when stretched, so pixels are copied by the column
          // map without being unpacked.
          GatherRow(bpp8, srowp, xmap.data() + (sg.x0 - box.left), n, tmpS.data());
          sptr = tmpS.data();
        } else {
          // The general case converts to destination values and packs them, so that RopBytes sees
          // both sides in one layout.
          for (std::size_t i = 0; i < n; ++i) vals[i] = sourceValue(sg.x0 + static_cast<int>(i), srow, rlo, rhi);
          PackRow(dbpp, vals.data(), n, tmpS.data());
          sptr = tmpS.data();
        }
      }
      if (useP) {
        if (!pat.solid) {
          bool paint;
          // The source has already been packed into tmpS, so vals is free for the brush; filling
          // it earlier would destroy the source values. The paint flag can be ignored because
          // brushes with unpainted pixels do not take this path.
          for (std::size_t i = 0; i < n; ++i) vals[i] = pat.At(sg.x0 + static_cast<int>(i), y, &paint);
          PackRow(dbpp, vals.data(), n, tmpP.data());
        }
        pptr = tmpP.data();
      }
      RopBytes(rop, dptr, sptr, pptr, n * bpp8);
    } else {
      // Handles depths below 8 bits and brushes with gaps, reading and writing one pixel at a
      // time.
      for (std::size_t i = 0; i < n; ++i) {
        int x = sg.x0 + static_cast<int>(i);
        std::uint32_t s = useS ? sourceValue(x, srow, rlo, rhi) : 0;
        std::uint32_t p = 0;
        if (useP) {
          bool paint;
          p = pat.At(x, y, &paint);
          // A gap in the brush leaves the destination pixel as it was, whatever the operation.
          if (!paint) continue;
        }
        std::uint32_t d = dv.Get(x, y);
        dv.Set(x, y, EvalRop<std::uint32_t>(rop, p, s, d) & pixMask);
      }
    }
  }
  return TRUE;
}

namespace {

// A caller's logical rectangle at (x, y) with extents (w, h) in device
// units, normalised; a negative extent mirrors and, as the interface does,
// includes its starting coordinate.
RECT DeviceRect(DC& dc, int x, int y, int w, int h, bool* mirrorX, bool* mirrorY) {
  // Both ends are computed in 64 bits before mapping. With x 10 and w -4 the range is [7, 11),
  // which is columns 7 to 10 including the start.
  std::int64_t lx0 = x, lx1 = std::int64_t{x} + w, ly0 = y, ly1 = std::int64_t{y} + h;
  if (w < 0) {
    lx0 = std::int64_t{x} + w + 1;
    lx1 = std::int64_t{x} + 1;
    *mirrorX = !*mirrorX;
  }
  if (h < 0) {
    ly0 = std::int64_t{y} + h + 1;
    ly1 = std::int64_t{y} + 1;
    *mirrorY = !*mirrorY;
  }
  int dx0 = dc.XToDev(lx0), dx1 = dc.XToDev(lx1), dy0 = dc.YToDev(ly0), dy1 = dc.YToDev(ly1);
  // A mapping whose axis runs backwards swaps the edges. The flag is toggled, not set, so two
  // reversals cancel out.
  if (dx1 < dx0) {
    std::swap(dx0, dx1);
    *mirrorX = !*mirrorX;
  }
  if (dy1 < dy0) {
    std::swap(dy0, dy1);
    *mirrorY = !*mirrorY;
  }
  return {dx0, dy0, dx1, dy1};
}

// Describes a context's bitmap as a source in which all rows are valid. Its background colour goes
// along because conversion to monochrome compares pixels with it.
SourceSpec SpecOf(DC& dc) {
  SourceSpec s;
  s.view = dc.TargetView();
  s.validTop = 0;
  s.validBottom = s.view.height;
  s.monoRule = true;
  s.bk = dc.st.bk;
  return s;
}

}  // namespace
}  // namespace gdi

using namespace gdi;

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, int srcWidth,
                int srcHeight, DWORD rop) {
  DC* d = GetDC(dest);
  if (!d) return FALSE;
  // One pair of flags passes through both DeviceRect calls, so mirroring the destination and the
  // source alike gives an unmirrored copy.
  bool mx = false, my = false;
  RECT dr = DeviceRect(*d, x, y, width, height, &mx, &my);
  const unsigned r = (rop >> 16) & 0xFF;
  // Without a source term the src handle is not even looked up, so a null one is acceptable.
  if (!UsesSrc(r)) return DeviceBlt(*d, dr, nullptr, dr, false, false, rop);
  DC* s = GetDC(src);
  if (!s) return FALSE;
  RECT sr = DeviceRect(*s, xSrc, ySrc, srcWidth, srcHeight, &mx, &my);
  SourceSpec spec = SpecOf(*s);
  return DeviceBlt(*d, dr, &spec, sr, mx, my, rop);
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop) {
  DC* d = GetDC(dest);
  if (!d) return FALSE;
  const unsigned r = (rop >> 16) & 0xFF;
  if (!UsesSrc(r)) return PatBlt(dest, x, y, width, height, rop);
  DC* s = GetDC(src);
  if (!s) return FALSE;
  // Plain copies between contexts in the identity mapping skip the rest.
  if (d->Identity() && s->Identity() && d->st.mapMode == MM_TEXT && s->st.mapMode == MM_TEXT) {
    x = ClampCoord(x);
    y = ClampCoord(y);
    xSrc = ClampCoord(xSrc);
    ySrc = ClampCoord(ySrc);
    width = ClampCoord(width);
    height = ClampCoord(height);
    if (width < 0 || height < 0) {
      // Negative extents here move both rectangles by the same amount and do not mirror. With x 10
      // and width -4 the destination starts at 6, and xSrc drops by 4.
      RECT n = Normalized({x, y, x + width, y + height});
      xSrc += n.left - x;
      ySrc += n.top - y;
      x = n.left;
      y = n.top;
      width = n.right - n.left;
      height = n.bottom - n.top;
    }
    RECT dr{x, y, ClampCoord(std::int64_t{x} + width), ClampCoord(std::int64_t{y} + height)};
    // The source size follows the clamped destination size, so the copy normally stays one to one.
    RECT sr{xSrc, ySrc, ClampCoord(std::int64_t{xSrc} + (dr.right - dr.left)),
            ClampCoord(std::int64_t{ySrc} + (dr.bottom - dr.top))};
    SourceSpec spec = SpecOf(*s);
    return DeviceBlt(*d, dr, &spec, sr, false, false, rop);
  }
  // The same logical size is mapped through each context separately, so different mappings can
  // turn this into a scaled copy.
  return StretchBlt(dest, x, y, width, height, src, xSrc, ySrc, width, height, rop);
}

BOOL PatBlt(HDC dest, int x, int y, int width, int height, DWORD rop) {
  DC* d = GetDC(dest);
  if (!d) return FALSE;
  // Normalising only orders the edges, so a negative extent excludes the starting coordinate,
  // unlike in DeviceRect. DeviceBlt gets no source and returns FALSE if the operation needs one.
  RECT dr = Normalized({d->XToDev(x), d->YToDev(y), d->XToDev(std::int64_t{x} + width),
                        d->YToDev(std::int64_t{y} + height)});
  return DeviceBlt(*d, dr, nullptr, dr, false, false, rop);
}

int StretchDIBits(HDC h, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                  int srcHeight, std::span<const BYTE> bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
  DC* d = GetDC(h);
  if (!d) return 0;
  DibDesc desc;
  if (!DescribeDib(info, usage, d, &desc)) return 0;
  std::vector<BYTE> expanded;
  // The expanded buffer must live until the copy is done, because bits may refer to it from here
  // on.
  bits = ExpandedBits(desc, bits, expanded);
  // The view below addresses rows from the header's dimensions, so a shorter buffer is refused
  // before any pointer is formed.
  if (bits.size() < desc.imageSize) return 0;
  bool mx = false, my = false;
  RECT dr = DeviceRect(*d, xDest, yDest, destWidth, destHeight, &mx, &my);
  // The source rectangle in picture rows from the top; a bottom-up DIB
  // counts its y from the bottom row.
  std::int64_t sx0 = xSrc, sx1 = std::int64_t{xSrc} + srcWidth, sy0 = ySrc, sy1 = std::int64_t{ySrc} + srcHeight;
  // Follows the rule of DeviceRect for negative extents, but without mapping, because DIB
  // coordinates are already in pixels.
  if (srcWidth < 0) {
    sx0 = std::int64_t{xSrc} + srcWidth + 1;
    sx1 = std::int64_t{xSrc} + 1;
    mx = !mx;
  }
  if (srcHeight < 0) {
    sy0 = std::int64_t{ySrc} + srcHeight + 1;
    sy1 = std::int64_t{ySrc} + 1;
    my = !my;
  }
  if (!desc.topDown) {
    // Flips the range into rows from the top: with height 100, rows 10 to 30 from the bottom
    // become 70 to 90.
    std::int64_t t = desc.height - sy1, b = desc.height - sy0;
    sy0 = t;
    sy1 = b;
  }
  RECT sr{ClampCoord(sx0), ClampCoord(sy0), ClampCoord(sx1), ClampCoord(sy1)};
  SourceSpec spec;
  spec.view.width = desc.width;
  spec.view.height = desc.height;
  spec.view.fmt = desc.fmt;
  if (!desc.table.empty()) {
    // The format only points at the colour table, so desc must outlive the copy.
    spec.view.fmt.table = desc.table.data();
    spec.view.fmt.tableSize = static_cast<int>(desc.table.size());
  }
  auto* base = const_cast<std::uint8_t*>(bits.data());
  if (desc.topDown) {
    spec.view.first = base;
    spec.view.stride = desc.stride;
  } else {
    // A bottom-up DIB stores its top row last. Starting there with a negative stride makes view
    // row 0 the top row in both layouts.
    spec.view.first = base + static_cast<std::ptrdiff_t>(desc.height - 1) * desc.stride;
    spec.view.stride = -desc.stride;
  }
  spec.validTop = 0;
  spec.validBottom = desc.height;
  // A 1-bit DIB is coloured from its own table, not from the context's text and background
  // colours.
  spec.monoRule = false;
  const unsigned r = (rop >> 16) & 0xFF;
  BOOL ok = UsesSrc(r) ? DeviceBlt(*d, dr, &spec, sr, mx, my, rop) : DeviceBlt(*d, dr, nullptr, dr, false, false, rop);
  // Reports the requested source height even if clipping hid everything. The cap covers the most
  // negative int, whose magnitude does not fit in int.
  return ok ? static_cast<int>(std::min<std::int64_t>(std::llabs(std::int64_t{srcHeight}), INT32_MAX)) : 0;
}

int SetDIBitsToDevice(HDC h, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc, UINT startScan,
                      UINT lines, std::span<const BYTE> bits, const BITMAPINFO* info, UINT usage) {
  DC* d = GetDC(h);
  if (!d) return 0;
  DibDesc desc;
  if (!DescribeDib(info, usage, d, &desc)) return 0;
  std::vector<BYTE> expanded;
  // Compressed data cannot be addressed by scan, so the whole picture is expanded and the caller's
  // scan range is replaced by all of its rows.
  if (desc.rle) {
    bits = ExpandedBits(desc, bits, expanded);
    startScan = 0;
    lines = static_cast<UINT>(desc.height);
  }
  if (startScan >= static_cast<UINT>(desc.height) || lines == 0) return 0;
  // Trims the count to the scans left in the picture, after startScan is known to be inside it, so
  // the subtraction cannot wrap.
  lines = std::min<UINT>(lines, static_cast<UINT>(desc.height) - startScan);
  if (std::size_t{lines} * static_cast<std::size_t>(desc.stride) > bits.size()) return 0;
  // Caps the unsigned sizes so they stay positive as int.
  int w = static_cast<int>(std::min<DWORD>(width, 1u << 28));
  int ht = static_cast<int>(std::min<DWORD>(height, 1u << 28));
  bool mx = false, my = false;
  RECT dr = DeviceRect(*d, xDest, yDest, w, ht, &mx, &my);
  // The bits hold scans [startScan, startScan + lines): view row 0 is the
  // topmost of them, which is picture row rowOffset.
  std::int64_t rowOffset = desc.topDown ? startScan : std::int64_t{desc.height} - startScan - lines;
  std::int64_t top = desc.topDown ? ySrc : std::int64_t{desc.height} - ySrc - ht;
  // Rows are made relative to the supplied scans. In that example a full-height copy starts at
  // source row -50, so DeviceBlt skips destination rows until the band begins. The size comes from
  // the device rectangle, which keeps the copy unscaled under any mapping.
  RECT sr{xSrc, ClampCoord(top - rowOffset), ClampCoord(std::int64_t{xSrc} + (dr.right - dr.left)),
          ClampCoord(top - rowOffset + (dr.bottom - dr.top))};
  SourceSpec spec;
  spec.view.width = desc.width;
  spec.view.height = static_cast<int>(lines);
  spec.view.fmt = desc.fmt;
  if (!desc.table.empty()) {
    spec.view.fmt.table = desc.table.data();
    spec.view.fmt.tableSize = static_cast<int>(desc.table.size());
  }
  auto* base = const_cast<std::uint8_t*>(bits.data());
  if (desc.topDown) {
    spec.view.first = base;
    spec.view.stride = desc.stride;
  } else {
    // Only the supplied scans are in the buffer, so the topmost one is at lines - 1, not at height
    // - 1.
    spec.view.first = base + static_cast<std::ptrdiff_t>(lines - 1) * desc.stride;
    spec.view.stride = -desc.stride;
  }
  spec.validTop = 0;
  spec.validBottom = static_cast<int>(lines);
  spec.monoRule = false;
  if (!DeviceBlt(*d, dr, &spec, sr, mx, my, SRCCOPY)) return 0;
  return static_cast<int>(lines);
}

}  // namespace plat
