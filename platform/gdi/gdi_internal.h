#pragma once
// Internal structures of the graphics layer: pixel formats and views, the
// region type, the object and context tables, colour mapping and the span
// painter every shape goes through. Not part of the layer's contract.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/gdi/gdi.h"

namespace plat::gdi {

// Coordinates are clamped to this range after mapping, so that every later
// product fits in 64 bits and huge inputs cost nothing.
inline constexpr std::int64_t kCoordLimit = std::int64_t{1} << 28;
inline int ClampCoord(std::int64_t v) {
  return static_cast<int>(std::clamp<std::int64_t>(v, -kCoordLimit, kCoordLimit));
}

// ---- Pixel formats ----------------------------------------------------------
struct Format {
  int bpp = 32;
  std::uint32_t masks[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};  // red, green, blue (16 and 32 bits)
  bool system = false;                  // indices into the system palette (8-bit device pixels)
  const RGBQUAD* table = nullptr;       // colour table of indexed formats
  int tableSize = 0;

  bool Indexed() const { return bpp <= 8; }
  std::uint32_t PixelMask() const { return bpp >= 32 ? 0xFFFFFFFFu : ((1u << bpp) - 1u); }
};

Format DirectFormat(int bpp);  // 16 (5-5-5), 24, 32
Format ScreenPixelFormat();
bool SameFormat(const Format& a, const Format& b);

// RGB value of a raw pixel and the raw pixel of an RGB value (nearest entry
// for indexed formats; the system format picks among all 256 entries).
COLORREF RawToRGB(const Format& f, std::uint32_t raw);
std::uint32_t RGBToRawDirect(const Format& f, COLORREF rgb);
int NearestInTable(const RGBQUAD* table, int count, COLORREF rgb);

// A view of pixel rows, addressed top-down whatever the memory order.
struct View {
  std::uint8_t* first = nullptr;  // row 0 (the top row)
  std::ptrdiff_t stride = 0;      // negative for bottom-up memory
  int width = 0;
  int height = 0;
  Format fmt;

  bool Valid() const { return first != nullptr && width > 0 && height > 0; }
  std::uint8_t* Row(int y) const { return first + y * stride; }
  std::uint32_t Get(int x, int y) const {
    const std::uint8_t* r = Row(y);
    switch (fmt.bpp) {
      case 1: return (r[x >> 3] >> (7 - (x & 7))) & 1u;
      case 4: return (x & 1) ? (r[x >> 1] & 0x0Fu) : (r[x >> 1] >> 4);
      case 8: return r[x];
      case 16: return static_cast<std::uint32_t>(r[2 * x] | (r[2 * x + 1] << 8));
      case 24: return static_cast<std::uint32_t>(r[3 * x] | (r[3 * x + 1] << 8) | (r[3 * x + 2] << 16));
      default: {
        std::uint32_t v;
        std::memcpy(&v, r + 4 * x, 4);
        return v;
      }
    }
  }
  void Set(int x, int y, std::uint32_t v) const {
    std::uint8_t* r = Row(y);
    switch (fmt.bpp) {
      case 1: {
        std::uint8_t bit = static_cast<std::uint8_t>(0x80u >> (x & 7));
        if (v & 1u) r[x >> 3] |= bit; else r[x >> 3] &= static_cast<std::uint8_t>(~bit);
        break;
      }
      case 4:
        if (x & 1) r[x >> 1] = static_cast<std::uint8_t>((r[x >> 1] & 0xF0) | (v & 0x0F));
        else r[x >> 1] = static_cast<std::uint8_t>((r[x >> 1] & 0x0F) | ((v & 0x0F) << 4));
        break;
      case 8: r[x] = static_cast<std::uint8_t>(v); break;
      case 16: r[2 * x] = static_cast<std::uint8_t>(v); r[2 * x + 1] = static_cast<std::uint8_t>(v >> 8); break;
      case 24:
        r[3 * x] = static_cast<std::uint8_t>(v);
        r[3 * x + 1] = static_cast<std::uint8_t>(v >> 8);
        r[3 * x + 2] = static_cast<std::uint8_t>(v >> 16);
        break;
      default: std::memcpy(r + 4 * x, &v, 4); break;
    }
  }
};

// ---- Regions -----------------------------------------------------------------
// Bands from the top; each band holds sorted, disjoint [left, right) spans.
// Adjacent bands with equal spans are merged, so equal regions compare equal.
struct Span {
  int left;
  int right;
  friend bool operator==(const Span&, const Span&) = default;
};
struct Band {
  int top;
  int bottom;
  std::vector<Span> spans;
};

class Region {
 public:
  Region() = default;
  static Region FromRect(int left, int top, int right, int bottom);
  static Region FromRect(const RECT& r) { return FromRect(r.left, r.top, r.right, r.bottom); }
  // Rows from top, each a list of spans (unsorted, may overlap).
  static Region FromRows(int top, const std::vector<std::vector<Span>>& rows);
  static Region Combine(const Region& a, const Region& b, int mode);

  bool Empty() const { return bands_.empty(); }
  RECT Bounds() const;
  int Type() const;  // NULLREGION, SIMPLEREGION or COMPLEXREGION
  void Offset(int dx, int dy);
  bool Contains(int x, int y) const;
  bool Intersects(const RECT& r) const;
  const std::vector<Band>& Bands() const { return bands_; }
  // The band holding row y, or null.
  const Band* BandAt(int y) const;
  std::vector<RECT> Rects() const;
  friend bool operator==(const Region& a, const Region& b);

 private:
  void Append(int top, int bottom, std::vector<Span>&& spans);
  std::vector<Band> bands_;
};

std::vector<Span> CombineSpans(const std::vector<Span>& a, const std::vector<Span>& b, int mode);
RECT Normalized(RECT r);
// Spans of rows [top, bottom) of polygons, sampled at integer points with
// left and top edges inside.
std::vector<std::vector<Span>> PolygonRows(const POINT* pts, const INT* counts, int polygons, int fillMode, int top,
                                           int bottom, int left, int right);
bool IntersectRects(const RECT& a, const RECT& b, RECT* out);

// ---- Objects -------------------------------------------------------------------
enum class ObjType { Pen = 1, Brush = 2, Palette = 5, Font = 6, Bitmap = 7, Region = 8 };

struct Object {
  explicit Object(ObjType t) : type(t) {}
  virtual ~Object() = default;
  ObjType type;
  bool stock = false;
  bool deletePending = false;
  int refs = 0;  // selections in contexts, current and saved
};

struct PenObj : Object {
  PenObj() : Object(ObjType::Pen) {}
  int style = PS_SOLID;
  int width = 1;
  COLORREF colour = 0;
};

// A copy of pixels in their own format (brush patterns keep one).
struct PixelCopy {
  Format fmt;
  std::vector<RGBQUAD> table;
  std::vector<std::uint8_t> bytes;
  int width = 0;
  int height = 0;
  int stride = 0;
  View MakeView();
};

struct BrushObj : Object {
  BrushObj() : Object(ObjType::Brush) {}
  UINT style = BS_SOLID;
  COLORREF colour = 0;
  int hatch = 0;
  bool monoPattern = false;   // 1-bit pattern: drawn in the text and background colours
  bool dibPattern = false;    // colours from its own table, not the context's
  std::shared_ptr<PixelCopy> pattern;
};

struct PaletteObj : Object {
  PaletteObj() : Object(ObjType::Palette) {}
  std::vector<PALETTEENTRY> entries;
  std::vector<std::uint8_t> sysIndex;  // system palette index of each entry at 8 bits
  std::unordered_map<COLORREF, int> nearestCache;
  int Nearest(COLORREF rgb);
};

struct FontImpl;  // gdi_font.cpp
struct FontObj : Object {
  FontObj();  // out of line: FontImpl is complete only in gdi_font.cpp
  ~FontObj() override;
  LOGFONTA log;
  std::unique_ptr<FontImpl> impl;  // resolved on first use, for one device height
  int implHeight = 0;
  std::uint32_t implGeneration = 0;
};

struct BitmapObj : Object {
  BitmapObj() : Object(ObjType::Bitmap) {}
  int width = 1;
  int height = 1;
  int bpp = 1;
  bool dib = false;      // a DIB section: caller-visible bits in its own row order
  bool topDown = false;  // DIB sections only
  std::unique_ptr<PixelSurface> device;  // device bitmaps
  PixelSurface* external = nullptr;      // a surface context's pixels (not owned)
  std::unique_ptr<std::uint8_t[]> bits;  // DIB sections
  std::size_t size = 0;
  int stride = 0;
  Format fmt;
  std::vector<RGBQUAD> table;
  BITMAPINFOHEADER header;  // DIB sections
  std::uint32_t ownerDC = 0;  // the memory context it is selected in

  View GetView();
};

struct RegionObj : Object {
  RegionObj() : Object(ObjType::Region) {}
  Region rgn;
};

// ---- Device contexts -------------------------------------------------------------
struct DCState {
  HGDIOBJ pen, brush, font, palette, bitmap;
  COLORREF text = 0;
  COLORREF bk = 0x00FFFFFF;
  int bkMode = OPAQUE;
  int rop2 = R2_COPYPEN;
  int stretchMode = BLACKONWHITE;
  int polyFill = ALTERNATE;
  int arcDirection = AD_COUNTERCLOCKWISE;
  UINT textAlign = TA_LEFT | TA_TOP;
  int charExtra = 0;
  int justExtra = 0;
  int justBreaks = 0;
  POINT brushOrg;
  POINT pos;
  int mapMode = MM_TEXT;
  POINT wOrg, vOrg;
  SIZE wExt{1, 1};
  SIZE vExt{1, 1};
  std::optional<Region> clip;  // device coordinates
};

struct DC {
  bool surface = false;
  std::unique_ptr<BitmapObj> surfaceBitmap;  // wraps the external pixels
  std::unique_ptr<PixelSurface> ownPixels;   // the screen context's empty surface
  int technology = 0;                        // set for a surface standing for another device
  int dpiX = 96;
  int dpiY = 96;
  std::optional<Region> baseClip;
  bool paletteBackground = false;
  DCState st;
  std::vector<DCState> saved;
  std::uint32_t handle = 0;

  BitmapObj* Target();
  View TargetView();
  // The clip every drawing obeys: surface bounds, base clip, own clip.
  // Cached; every change of a clip calls ClipChanged.
  const Region& EffectiveClip();
  void ClipChanged() { ++clipSerial; }
  std::uint32_t clipSerial = 1;
  std::uint32_t cacheSerial = 0;
  const std::uint8_t* cacheFirst = nullptr;
  int cacheWidth = -1;
  int cacheHeight = -1;
  Region clipCache;

  // Mapping.
  int XToDev(std::int64_t x) const;
  int YToDev(std::int64_t y) const;
  POINT ToDev(POINT p) const { return {XToDev(p.x), YToDev(p.y)}; }
  int XToLog(std::int64_t x) const;
  int YToLog(std::int64_t y) const;
  bool Identity() const;
  // A length along x or y in device units (pen widths).
  int WidthToDev(int w) const;

  // Colours in the target's pixel format.
  std::uint32_t ToRaw(COLORREF colour);
  std::uint32_t ToRaw(const Format& f, COLORREF colour);
  PaletteObj* Palette();
};

DC* GetDC(HDC dc);
Object* GetObj(HGDIOBJ h);
template <class T>
T* GetAs(HGDIOBJ h, ObjType t) {
  Object* o = GetObj(h);
  return (o && o->type == t) ? static_cast<T*>(o) : nullptr;
}
HGDIOBJ AddObject(std::unique_ptr<Object> obj);
void Ref(HGDIOBJ h);
void Unref(HGDIOBJ h);
void InitStockObjects();
BitmapObj* DefaultBitmap();  // the 1x1 mono bitmap of a fresh memory context

// The system palette of the 8-bit screen.
const PALETTEENTRY* SystemPalette();
int NearestStatic(COLORREF rgb);
int NearestSystem(COLORREF rgb);
void MapPaletteBackground(PaletteObj* pal);

// ---- Bitmaps (gdi_bitmap.cpp) ------------------------------------------------------
// Checks a caller's header (and bits length when given) and answers the
// format with its colour table filled in; false when it is unusable.
struct DibDesc {
  int width = 0;
  int height = 0;  // absolute
  bool topDown = false;
  int bpp = 0;
  int stride = 0;
  std::size_t imageSize = 0;  // uncompressed
  bool rle = false;            // BI_RLE8 or BI_RLE4 bits, expanded by Expand
  Format fmt;
  std::vector<RGBQUAD> table;
};
bool DescribeDib(const BITMAPINFO* info, UINT usage, DC* dc, DibDesc* out);
// The caller's bits as uncompressed rows: run-length bits are expanded into
// store (rows past the data stay 0); others are answered as they are.
std::span<const BYTE> ExpandedBits(const DibDesc& d, std::span<const BYTE> bits, std::vector<BYTE>& store);
std::unique_ptr<BitmapObj> MakeDeviceBitmap(int width, int height, int bpp);
std::unique_ptr<BitmapObj> MakeDibSection(const DibDesc& d);
inline constexpr std::int64_t kMaxBitmapBytes = std::int64_t{1} << 28;

// ---- Spans (gdi_shapes.cpp) ---------------------------------------------------------
// Pixels gathered row by row within a box, painted once each.
class SpanSet {
 public:
  SpanSet(const RECT& box);
  void Add(int y, std::int64_t x0, std::int64_t x1);  // [x0, x1)
  void AddPixel(int y, int x) { Add(y, x, std::int64_t{x} + 1); }
  void Normalize();
  void Subtract(SpanSet& other);
  const RECT& Box() const { return box_; }
  std::vector<std::vector<Span>>& Rows() { return rows_; }
  bool Empty() const;

 private:
  RECT box_;
  std::vector<std::vector<Span>> rows_;
  bool normalized_ = false;
};

// What a span is painted with.
struct Paint {
  // Solid raw value, or a pattern (width x height raw values with a mask of
  // the pixels it paints, for hatches in transparent mode).
  bool solid = true;
  std::uint32_t raw = 0;
  int pw = 0;
  int ph = 0;
  std::vector<std::uint32_t> pattern;
  std::vector<std::uint8_t> paints;
  POINT org;
  int rop2 = R2_COPYPEN;
  bool none = false;  // null pen or brush

  std::uint32_t At(int x, int y, bool* paint) const {
    if (solid) { *paint = true; return raw; }
    int px = static_cast<int>(((std::int64_t{x} - org.x) % pw + pw) % pw);
    int py = static_cast<int>(((std::int64_t{y} - org.y) % ph + ph) % ph);
    std::size_t i = static_cast<std::size_t>(py) * pw + px;
    *paint = paints.empty() || paints[i];
    return pattern[i];
  }
};
Paint PenPaint(DC& dc, const View& v);
Paint BrushPaint(DC& dc, const View& v, HGDIOBJ brush);
Paint SolidPaint(std::uint32_t raw, int rop2);
void PaintSpans(DC& dc, const View& v, const Region& clip, SpanSet& spans, const Paint& p);
void FillDeviceRect(DC& dc, const View& v, const Region& clip, const RECT& r, const Paint& p);

inline std::uint32_t ApplyRop2(int rop2, std::uint32_t p, std::uint32_t d) {
  unsigned t = static_cast<unsigned>(rop2 - 1) & 15u;
  std::uint32_t r = 0;
  if (t & 1u) r |= ~p & ~d;
  if (t & 2u) r |= ~p & d;
  if (t & 4u) r |= p & ~d;
  if (t & 8u) r |= p & d;
  return r;
}

// ---- Blits (gdi_blit.cpp) ---------------------------------------------------------------
// Converts source pixels into the destination's raw values.
class Converter {
 public:
  // monoRule: a 1-bit source follows the destination's text and background
  // colours and a 1-bit destination takes 1 where the source matches the
  // source context's background (copies between contexts); DIB copies use
  // the source's colour table instead.
  Converter(const Format& src, const Format& dst, DC* dstDC, bool monoRule, COLORREF srcBk);
  bool IsIdentity() const { return kind_ == Kind::Identity; }
  std::uint32_t operator()(std::uint32_t raw);
  std::uint32_t FromRGB(COLORREF rgb);

 private:
  enum class Kind { Identity, MonoToColour, ColourToMono, Table, ViaRGB };
  Kind kind_ = Kind::ViaRGB;
  Format src_;
  Format dst_;
  DC* dstDC_;
  std::uint32_t fg_ = 0, bg_ = 0, srcBk_ = 0;
  std::vector<std::uint32_t> table_;
  std::unordered_map<std::uint32_t, std::uint32_t> cache_;
};

// A device-coordinate copy from a source view into the context's target
// with a ternary raster operation. Both rectangles are normalised; the
// mirror flags flip the source within its rectangle.
struct SourceSpec {
  View view;
  int validTop = 0;  // rows outside [validTop, validBottom) are missing
  int validBottom = 0;
  bool monoRule = true;
  COLORREF bk = 0x00FFFFFF;
};
BOOL DeviceBlt(DC& dst, const RECT& dest, const SourceSpec* src, const RECT& source, bool mirrorX, bool mirrorY,
               DWORD rop);

}  // namespace plat::gdi
