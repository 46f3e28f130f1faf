// Text: characters from the font's code page, metrics, extents, per-
// character extents, justification, alignment, background, escapement and
// drawing (antialiased or not) through the clip.

#include <iconv.h>

#include <array>
#include <cmath>
#include <map>
#include <string>

#include "platform/gdi/gdi_font_internal.h"

namespace plat {
namespace gdi {
namespace {

const char* CodePageOf(BYTE charset) {
  switch (charset) {
    case SHIFTJIS_CHARSET: return "CP932";
    case HANGUL_CHARSET: return "CP949";
    case JOHAB_CHARSET: return "JOHAB";
    case GB2312_CHARSET: return "CP936";
    case CHINESEBIG5_CHARSET: return "CP950";
    case GREEK_CHARSET: return "CP1253";
    case TURKISH_CHARSET: return "CP1254";
    case VIETNAMESE_CHARSET: return "CP1258";
    case HEBREW_CHARSET: return "CP1255";
    case ARABIC_CHARSET: return "CP1256";
    case BALTIC_CHARSET: return "CP1257";
    case RUSSIAN_CHARSET: return "CP1251";
    case THAI_CHARSET: return "CP874";
    case EASTEUROPE_CHARSET: return "CP1250";
    case MAC_CHARSET: return "MACINTOSH";
    case OEM_CHARSET: return "CP437";
    default: return "CP1252";
  }
}

bool IsDoubleByte(BYTE charset) {
  return charset == SHIFTJIS_CHARSET || charset == HANGUL_CHARSET || charset == GB2312_CHARSET ||
         charset == CHINESEBIG5_CHARSET || charset == JOHAB_CHARSET;
}

// Shift-JIS keeps 0xA1 to 0xDF for single-byte katakana, so its lead bytes form two ranges; the
// other double-byte charsets share one. Ask this for a charset that IsDoubleByte accepts.
bool IsLeadByte(BYTE charset, unsigned char b) {
  if (charset == SHIFTJIS_CHARSET) return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
  return b >= 0x81 && b <= 0xFE;
}

// Converts the first character in n bytes to UTF-32. The input buffer holds four bytes, so n must
// not exceed 4; the callers pass 1 or 2. An unknown code page, a bad or incomplete sequence, or no
// output returns 0 with ok false, which keeps a failure apart from a real character 0.
std::uint32_t ConvertBytes(const char* cp, const unsigned char* in, std::size_t n, bool* ok) {
  *ok = false;
  iconv_t cd = iconv_open("UTF-32LE", cp);
  if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
  char inBuf[4] = {};
  std::memcpy(inBuf, in, std::min<std::size_t>(n, 4));
  char outBuf[16] = {};
  char* ip = inBuf;
  char* op = outBuf;
  std::size_t il = n, ol = sizeof outBuf;
  std::size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  if (r == static_cast<std::size_t>(-1) || ol == sizeof outBuf) return 0;
  std::uint32_t v;
  std::memcpy(&v, outBuf, 4);
  *ok = true;
  return v;
}

// Fills a table on the first request for a code page and keeps it for the life of the process.
// Returned references stay valid as more code pages are added, because map nodes do not move.
const std::array<std::uint32_t, 256>& SingleByteTable(const char* cp) {
  static std::map<std::string, std::array<std::uint32_t, 256>> tables;
  auto it = tables.find(cp);
  if (it != tables.end()) return it->second;
  std::array<std::uint32_t, 256> t{};
  for (int b = 0; b < 256; ++b) {
    unsigned char c = static_cast<unsigned char>(b);
    bool ok;
    std::uint32_t v = ConvertBytes(cp, &c, 1, &ok);
    // Bytes the code page leaves undefined keep their own value.
    t[static_cast<std::size_t>(b)] = ok ? v : static_cast<std::uint32_t>(b);
  }
  return tables.emplace(cp, t).first->second;
}

std::uint32_t DoubleByteChar(const char* cp, unsigned char lead, unsigned char trail) {
  static std::map<std::uint64_t, std::uint32_t> cache;
  // The address of the code page name stands for the code page, so cp must come from CodePageOf
  // and not from a temporary string. The low 16 bits hold the two bytes: 0x82 and 0xA0 give
  // 0x82A0.
  std::uint64_t key = (static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(cp)) << 16) | (lead << 8) | trail;
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  unsigned char in[2] = {lead, trail};
  bool ok;
  std::uint32_t v = ConvertBytes(cp, in, 2, &ok);
  if (!ok) v = 0xFFFD;
  if (cache.size() > 65536) cache.clear();
  cache.emplace(key, v);
  return v;
}

FontObj* DCFontObj(DC& dc) {
  FontObj* fo = GetAs<FontObj>(dc.st.font, ObjType::Font);
  if (!fo) fo = GetAs<FontObj>(GetStockObject(SYSTEM_FONT), ObjType::Font);
  return fo;
}

FontImpl* DCFont(DC& dc) {
  FontObj* fo = DCFontObj(dc);
  if (!fo) return nullptr;
  int h = fo->log.lfHeight;
  int dh = h;
  if (h != 0 && dc.st.mapMode != MM_TEXT) {
    // Scaled as a distance, so the origin and the axis direction drop out. The sign is put back
    // because it tells character height (negative) from cell height (positive), and at least 1 is
    // kept since 0 would ask for the default height. At two pixels per logical unit, -12 becomes
    // -24.
    int mag = std::abs(dc.YToDev(h) - dc.YToDev(0));
    dh = h < 0 ? -std::max(1, mag) : std::max(1, mag);
  }
  return ResolveFont(*fo, dh);
}

int LogicalWidth(DC& dc, int w) { return std::abs(dc.XToLog(w) - dc.XToLog(0)); }
int LogicalHeight(DC& dc, int h) { return std::abs(dc.YToLog(h) - dc.YToLog(0)); }

// Device advances of each unit, with character extra and justification,
// or from the caller's distances (one per byte, logical units).
std::vector<int> Advances(DC& dc, FontImpl& f, const std::vector<TextUnit>& units, const INT* dx) {
  // One entry per unit, not per byte. A given dx must hold an entry for each byte of the units,
  // and then character extra and justification are left out.
  std::vector<int> adv(units.size());
  if (dx) {
    std::size_t b = 0;
    for (std::size_t i = 0; i < units.size(); ++i) {
      std::int64_t sum = 0;
      for (int k = 0; k < units[i].bytes; ++k) sum += dx[b++];
      adv[i] = static_cast<int>(std::clamp<std::int64_t>(dc.XToDev(sum) - dc.XToDev(0), -(1 << 24), 1 << 24));
    }
    return adv;
  }
  int extra = dc.WidthToDev(dc.st.charExtra);
  if (dc.st.charExtra < 0) extra = -dc.WidthToDev(-dc.st.charExtra);
  int breaks = dc.st.justBreaks, justExtra = dc.st.justExtra;
  // The extra is shared out in whole pixels: 10 over 4 breaks gives per 2 and rem 2, so the breaks
  // grow by 3, 3, 2, 2. With -10 they shrink by the same amounts. Testing breaks first avoids
  // dividing by zero.
  int per = breaks > 0 ? justExtra / breaks : 0;
  int rem = breaks > 0 ? justExtra % breaks : 0;
  int seen = 0;
  for (std::size_t i = 0; i < units.size(); ++i) {
    int a = f.Advance(units[i].ch) + extra;
    if (breaks > 0 && units[i].ch == f.tm.tmBreakChar && seen < breaks) {
      // The remainder goes one pixel at a time to the first breaks.
      a += per + (std::abs(rem) > seen ? (rem > 0 ? 1 : -1) : 0);
      ++seen;
    }
    adv[i] = a;
  }
  return adv;
}

// Mixes the text colour into one pixel by coverage a, 0 to 255; the caller has already clipped x
// and y. Surfaces below 16 bits are not mixed: they take the text value from coverage 128 upwards
// and stay unchanged below it.
void BlendPixel(const View& v, int x, int y, std::uint32_t textRaw, COLORREF text, int a) {
  if (a <= 0) return;
  if (a >= 255 || v.fmt.bpp < 16) {
    if (a >= 128 || v.fmt.bpp >= 16) v.Set(x, y, textRaw);
    return;
  }
  COLORREF d = RawToRGB(v.fmt, v.Get(x, y));
  // Adding 127 rounds to nearest: black text over a channel of 200 at coverage 128 gives (200 *
  // 127 + 127) / 255 = 100.
  auto mix = [a](int t, int c) { return static_cast<BYTE>((t * a + c * (255 - a) + 127) / 255); };
  COLORREF out = RGB(mix(GetRValue(text), GetRValue(d)), mix(GetGValue(text), GetGValue(d)),
                     mix(GetBValue(text), GetBValue(d)));
  v.Set(x, y, RGBToRawDirect(v.fmt, out));
}

// Fills a parallelogram given by four device points through the clip.
void FillQuad(DC& dc, const View& v, const Region& clip, const double* xs, const double* ys, const Paint& p) {
  POINT pts[4];
  for (int i = 0; i < 4; ++i)
    pts[i] = {static_cast<LONG>(std::lround(xs[i])), static_cast<LONG>(std::lround(ys[i]))};
  RECT box = clip.Bounds();
  INT four = 4;
  auto rows = PolygonRows(pts, &four, 1, ALTERNATE, box.top, box.bottom, box.left, box.right);
  SpanSet set(box);
  for (std::size_t i = 0; i < rows.size(); ++i)
    for (const Span& s : rows[i]) set.Add(box.top + static_cast<int>(i), s.left, s.right);
  PaintSpans(dc, v, clip, set, p);
}

// Paints in a fixed order, each part over the one before: opaque rectangle, text background,
// glyphs, underline, strikeout. A target without valid pixels counts as success, while a missing
// font fails before the rectangle is filled.
BOOL DrawText(DC& dc, int x, int y, UINT options, const RECT* rect, const char* text, UINT count, const INT* dx) {
  View v = dc.TargetView();
  if (!v.Valid()) return TRUE;
  FontImpl* f = DCFont(dc);
  if (!f) return FALSE;
  Region clip = dc.EffectiveClip();
  if (rect && (options & ETO_OPAQUE)) {
    RECT r = Normalized({dc.XToDev(rect->left), dc.YToDev(rect->top), dc.XToDev(rect->right),
                         dc.YToDev(rect->bottom)});
    FillDeviceRect(dc, v, clip, r, SolidPaint(dc.ToRaw(v.fmt, dc.st.bk), R2_COPYPEN));
  }
  if (rect && (options & ETO_CLIPPED)) {
    RECT r = Normalized({dc.XToDev(rect->left), dc.YToDev(rect->top), dc.XToDev(rect->right),
                         dc.YToDev(rect->bottom)});
    clip = Region::Combine(clip, Region::FromRect(r), RGN_AND);
  }
  if (!text || count == 0) return TRUE;
  const int n = static_cast<int>(std::min<UINT>(count, 1u << 20));
  std::vector<TextUnit> units = DecodeText(*f, text, n);
  std::vector<int> adv = Advances(dc, *f, units, dx);
  std::int64_t total = 0;
  for (int a : adv) total += a;
  const int width = static_cast<int>(std::clamp<std::int64_t>(total, -(1 << 28), 1 << 28));

  const bool updateCP = (dc.st.textAlign & TA_UPDATECP) != 0;
  POINT ref = updateCP ? dc.st.pos : POINT{x, y};
  POINT dref = dc.ToDev(ref);
  // The escapement is in tenths of a degree, anticlockwise. Device y grows downwards, hence the
  // minus in uy: 900 gives u = (0, -1), text running up, and v = (1, 0), so the side below the
  // baseline lies to the right.
  const double angle = f->escapement * M_PI / 1800.0;
  const double ux = std::cos(angle), uy = -std::sin(angle);  // along the baseline
  const double vx = -uy, vy = ux;                             // downwards across it
  UINT h = dc.st.textAlign & (TA_LEFT | TA_RIGHT | TA_CENTER);
  UINT vert = dc.st.textAlign & (TA_TOP | TA_BOTTOM | TA_BASELINE);
  double along = h == TA_CENTER ? -width / 2.0 : (h == TA_RIGHT ? -width : 0.0);
  if (h == TA_CENTER) along = -(width / 2);
  double across = vert == TA_BASELINE ? 0 : (vert == TA_BOTTOM ? -f->tm.tmDescent : f->tm.tmAscent);
  // This is the start of the baseline. In unrotated text it lies one ascent below the reference
  // point for top alignment and one descent above it for bottom alignment.
  const double ox = dref.x + ux * along + vx * across, oy = dref.y + uy * along + vy * across;

  auto quad = [&](double a0, double a1, double c0, double c1, const Paint& p) {
    double xs[4] = {ox + ux * a0 + vx * c0, ox + ux * a1 + vx * c0, ox + ux * a1 + vx * c1, ox + ux * a0 + vx * c1};
    double ys[4] = {oy + uy * a0 + vy * c0, oy + uy * a1 + vy * c0, oy + uy * a1 + vy * c1, oy + uy * a0 + vy * c1};
    FillQuad(dc, v, clip, xs, ys, p);
  };
  if (dc.st.bkMode == OPAQUE && !(rect && (options & ETO_OPAQUE)))
    quad(0, width, -f->tm.tmAscent, f->tm.tmDescent, SolidPaint(dc.ToRaw(v.fmt, dc.st.bk), R2_COPYPEN));

  const COLORREF textColour = dc.st.text;
  const std::uint32_t textRaw = dc.ToRaw(v.fmt, textColour);
  // Read back from the raw form, so that partly covered pixels blend towards the same colour that
  // fully covered ones get on this surface.
  const COLORREF textRGB = RawToRGB(v.fmt, textRaw);
  const bool aa = FontAntialiased(*f);
  const RECT cb = clip.Bounds();
  const bool trueColour = v.fmt.bpp == 24 || (v.fmt.bpp == 32 && v.fmt.masks[0] == 0xFF0000 &&
                                              v.fmt.masks[1] == 0xFF00 && v.fmt.masks[2] == 0xFF);
  const int bytesPP = v.fmt.bpp / 8;
  const std::uint8_t tr = GetRValue(textRGB), tg = GetGValue(textRGB), tb = GetBValue(textRGB);
  std::int64_t pen = 0;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const Glyph& g = f->Get(units[i].ch, aa);
    // Rounded from the exact origin plus the whole pen distance, so rounding errors do not pile up
    // along rotated text.
    long px = std::lround(ox + ux * pen), py = std::lround(oy + uy * pen);
    // The pen moves before the tests below, since blank glyphs and glyphs outside the clip still
    // take up their advance.
    pen += adv[i];
    if (g.coverage.empty()) continue;
    long gx0 = px + g.left, gy0 = py - g.top;
    if (gx0 >= cb.right || gy0 >= cb.bottom || gx0 + g.width <= cb.left || gy0 + g.height <= cb.top) continue;
    for (int gy = 0; gy < g.height; ++gy) {
      long yy = gy0 + gy;
      if (yy < cb.top || yy >= cb.bottom) continue;
      const Band* band = clip.BandAt(static_cast<int>(yy));
      if (!band) continue;
      const std::uint8_t* cov = g.coverage.data() + static_cast<std::size_t>(gy) * g.width;
      for (const Span& s : band->spans) {
        long a = std::max<long>(s.left, gx0), b = std::min<long>(s.right, gx0 + g.width);
        if (trueColour) {
          // 24 and 32 bits with red, green, blue in the usual bytes.
          std::uint8_t* p = v.Row(static_cast<int>(yy)) + a * bytesPP;
          for (long xx = a; xx < b; ++xx, p += bytesPP) {
            int c = cov[xx - gx0];
            if (c == 0) continue;
            if (c == 255 || !aa) {
              p[0] = tb;
              p[1] = tg;
              p[2] = tr;
              continue;
            }
            p[0] = static_cast<std::uint8_t>((tb * c + p[0] * (255 - c) + 127) / 255);
            p[1] = static_cast<std::uint8_t>((tg * c + p[1] * (255 - c) + 127) / 255);
            p[2] = static_cast<std::uint8_t>((tr * c + p[2] * (255 - c) + 127) / 255);
          }
          continue;
        }
        for (long xx = a; xx < b; ++xx)
          BlendPixel(v, static_cast<int>(xx), static_cast<int>(yy), textRaw, textRGB, cov[xx - gx0]);
      }
    }
  }
  if (f->tm.tmUnderlined)
    quad(0, width, f->underlinePos, f->underlinePos + f->underlineThick, SolidPaint(textRaw, R2_COPYPEN));
  if (f->tm.tmStruckOut)
    quad(0, width, -f->strikePos, -f->strikePos + f->strikeThick, SolidPaint(textRaw, R2_COPYPEN));

  if (updateCP) {
    // Right-aligned text moves the position left, left-aligned text moves it right, and centred
    // text leaves it in place. The 64-bit sum is clamped so that it cannot wrap.
    int lw = LogicalWidth(dc, width);
    if (h == TA_RIGHT) dc.st.pos.x = ClampCoord(std::int64_t{ref.x} - lw);
    else if (h != TA_CENTER) dc.st.pos.x = ClampCoord(std::int64_t{ref.x} + lw);
  }
  return TRUE;
}

}  // namespace

// Splits the bytes into units whose byte counts add up to count; Advances and the extent code rely
// on that to step through per-byte arrays. In Shift-JIS, 0x41 0x82 0xA0 becomes U+0041 with 1 byte
// and U+3042 with 2.
std::vector<TextUnit> DecodeText(const FontImpl& f, const char* text, int count) {
  std::vector<TextUnit> out;
  if (!text || count <= 0) return out;
  out.reserve(static_cast<std::size_t>(count));
  const auto* b = reinterpret_cast<const unsigned char*>(text);
  const BYTE cs = f.tm.tmCharSet;
  if (f.test || f.symbolMap || cs == SYMBOL_CHARSET) {
    for (int i = 0; i < count; ++i) out.push_back({b[i], 1});
    return out;
  }
  const char* cp = CodePageOf(cs);
  const bool dbcs = IsDoubleByte(cs);
  const auto& table = SingleByteTable(cp);
  for (int i = 0; i < count; ++i) {
    // A lead byte at the very end has no partner and goes through the single-byte table. A pair
    // that does not convert comes back as U+FFFD and still uses up both bytes.
    if (dbcs && IsLeadByte(cs, b[i]) && i + 1 < count) {
      out.push_back({DoubleByteChar(cp, b[i], b[i + 1]), 2});
      ++i;
      continue;
    }
    out.push_back({table[b[i]], 1});
  }
  return out;
}

}  // namespace gdi

using namespace gdi;

BOOL GetTextMetricsA(HDC h, TEXTMETRICA* metrics) {
  DC* dc = GetDC(h);
  if (!dc || !metrics) return FALSE;
  FontImpl* f = DCFont(*dc);
  if (!f) return FALSE;
  *metrics = f->tm;
  if (dc->st.mapMode != MM_TEXT) {
    metrics->tmHeight = LogicalHeight(*dc, f->tm.tmHeight);
    metrics->tmAscent = LogicalHeight(*dc, f->tm.tmAscent);
    // Taken as a difference so that height equals ascent plus descent after rounding; converting
    // the descent by itself could be off by one.
    metrics->tmDescent = metrics->tmHeight - metrics->tmAscent;
    metrics->tmInternalLeading = LogicalHeight(*dc, f->tm.tmInternalLeading);
    metrics->tmExternalLeading = LogicalHeight(*dc, f->tm.tmExternalLeading);
    metrics->tmAveCharWidth = LogicalWidth(*dc, f->tm.tmAveCharWidth);
    metrics->tmMaxCharWidth = LogicalWidth(*dc, f->tm.tmMaxCharWidth);
  }
  return TRUE;
}

int GetTextFaceA(HDC h, int size, char* face) {
  DC* dc = GetDC(h);
  if (!dc) return 0;
  FontImpl* f = DCFont(*dc);
  if (!f) return 0;
  const std::string& name = f->faceName;
  // A null buffer asks for the size needed, terminator included, while a filled buffer returns the
  // characters copied without it. A five-letter name gives 6 for null and 3 for a size of 4.
  if (!face) return static_cast<int>(name.size()) + 1;
  if (size <= 0) return 0;
  std::size_t n = std::min(name.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(face, name.data(), n);
  face[n] = 0;
  return static_cast<int>(n);
}

// Converts the running sum, not each advance, so rounding to logical units does not pile up. A
// given extents array needs count entries, as it is filled past maxExtent too; both bytes of a
// double-byte character get the same value.
BOOL GetTextExtentExPointA(HDC h, const char* text, int count, int maxExtent, int* fit, int* extents, SIZE* size) {
  DC* dc = GetDC(h);
  if (!dc || count < 0 || (count > 0 && !text)) return FALSE;
  FontImpl* f = DCFont(*dc);
  if (!f) return FALSE;
  std::vector<TextUnit> units = DecodeText(*f, text, count);
  std::vector<int> adv = Advances(*dc, *f, units, nullptr);
  std::int64_t x = 0;
  int fitted = 0;
  bool stopped = false;
  std::size_t byte = 0;
  for (std::size_t i = 0; i < units.size(); ++i) {
    x += adv[i];
    int lx = LogicalWidth(*dc, static_cast<int>(std::min<std::int64_t>(x, 1 << 28)));
    for (int k = 0; k < units[i].bytes; ++k) {
      if (extents) extents[byte] = lx;
      ++byte;
    }
    // Fitting ends at the first unit that goes over, even if a later negative advance brings the
    // sum back. Advances of 5, 5, 5 in MM_TEXT with a limit of 12 fit 2 single-byte characters.
    if (!stopped && lx <= maxExtent) fitted += units[i].bytes;
    else stopped = true;
  }
  if (fit) *fit = fitted;
  if (size) {
    size->cx = LogicalWidth(*dc, static_cast<int>(std::min<std::int64_t>(x, 1 << 28)));
    size->cy = LogicalHeight(*dc, f->tm.tmHeight);
  }
  return TRUE;
}

BOOL GetTextExtentPoint32A(HDC h, const char* text, int count, SIZE* size) {
  return GetTextExtentExPointA(h, text, count, 0, nullptr, nullptr, size);
}

namespace {
// A code above 0xFF is split high byte first: 0x82A0 becomes 0x82, 0xA0, which a Shift-JIS font
// decodes to one unit.
std::vector<TextUnit> UnitOfCode(FontImpl& f, UINT code) {
  char bytes[2];
  int n = 1;
  if (code > 0xFF) {
    bytes[0] = static_cast<char>(code >> 8);
    bytes[1] = static_cast<char>(code);
    n = 2;
  } else {
    bytes[0] = static_cast<char>(code);
  }
  return DecodeText(f, bytes, n);
}
}  // namespace

// Gives plain advances, without character extra or justification. The widths array needs last -
// first + 1 entries, and one call covers at most 65536 codes.
BOOL GetCharWidth32A(HDC h, UINT first, UINT last, INT* widths) {
  DC* dc = GetDC(h);
  if (!dc || !widths || last < first || last - first > 0xFFFF) return FALSE;
  FontImpl* f = DCFont(*dc);
  if (!f) return FALSE;
  for (UINT c = first; c <= last; ++c) {
    std::vector<TextUnit> u = UnitOfCode(*f, c);
    widths[c - first] = u.empty() ? 0 : LogicalWidth(*dc, f->Advance(u[0].ch));
  }
  return TRUE;
}

BOOL GetCharABCWidthsA(HDC h, UINT first, UINT last, ABC* widths) {
  DC* dc = GetDC(h);
  if (!dc || !widths || last < first || last - first > 0xFFFF) return FALSE;
  FontImpl* f = DCFont(*dc);
  if (!f) return FALSE;
  for (UINT c = first; c <= last; ++c) {
    std::vector<TextUnit> u = UnitOfCode(*f, c);
    ABC abc;
    if (!u.empty()) {
      const Glyph& g = f->Get(u[0].ch, true);
      abc.abcA = g.abcA;
      abc.abcB = static_cast<UINT>(std::max(0, g.abcB));
      // C is what remains of the advance: 10 with A 1 and B 7 leaves 2. It turns negative when the
      // glyph reaches past its advance.
      abc.abcC = g.advance - g.abcA - g.abcB;
    }
    widths[c - first] = abc;
  }
  return TRUE;
}

BOOL TextOutA(HDC h, int x, int y, const char* text, int count) {
  DC* dc = GetDC(h);
  if (!dc || count < 0 || (count > 0 && !text)) return FALSE;
  return DrawText(*dc, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}

BOOL ExtTextOutA(HDC h, int x, int y, UINT options, const RECT* rect, const char* text, UINT count, const INT* dx) {
  DC* dc = GetDC(h);
  // Null text with a count of 0 is allowed, so a caller can fill just the rectangle with
  // ETO_OPAQUE.
  if (!dc || (count > 0 && !text)) return FALSE;
  return DrawText(*dc, x, y, options, rect, text, count, dx);
}

}  // namespace plat
