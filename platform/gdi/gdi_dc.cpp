// Device contexts: the table of contexts, their state, SaveDC/RestoreDC,
// mapping modes, device capabilities and colour mapping into a target.

#include <cmath>

#include "platform/gdi/gdi_internal.h"

namespace plat {
namespace gdi {
namespace {

// Keeps the table of device contexts and the drawing state that each one carries. Callers hold
// numeric handles, which GetDC resolves and checks before the public calls touch a context. A
// DCState holds counted references to its selected objects, so creating, saving, restoring and
// deleting contexts must keep those counts balanced. The mapping functions turn logical units into
// device units from the origins and extents in that state. EffectiveClip caches the drawable area,
// so changes to a clip must be announced through ClipChanged. The screen format held here supplies
// the depth of screen contexts and many device capabilities.
ScreenFormat g_screen;

// A free slot has a null dc but keeps its generation, which is how handles to an earlier occupant
// are told apart from current ones.
struct DCSlot {
  std::uint16_t gen = 0;
  std::unique_ptr<DC> dc;
};
// Growing this vector moves the slots but not the contexts, which are separately allocated, so DC
// pointers survive the creation of others.
std::vector<DCSlot> g_dcs;
// Zero-based indices of empty slots; the one freed last is reused first.
std::vector<std::uint32_t> g_freeDCs;

// A handle holds the slot index plus one in its low 20 bits and the generation in the bits above.
constexpr std::uint32_t kIndexBits = 20;
constexpr std::uint32_t kIndexMask = (1u << kIndexBits) - 1;

// Takes ownership of the context and returns its handle, or a null handle when the table is full.
// The first slot with generation 1 gives 0x100001.
HDC AddDC(std::unique_ptr<DC> dc) {
  std::uint32_t index;
  if (!g_freeDCs.empty()) {
    index = g_freeDCs.back();
    g_freeDCs.pop_back();
  } else {
    // The stored index is one higher than the slot's, so the table stops growing while index + 1
    // still fits in the mask.
    if (g_dcs.size() >= kIndexMask) return HDC{};
    index = static_cast<std::uint32_t>(g_dcs.size());
    g_dcs.emplace_back();
  }
  DCSlot& s = g_dcs[index];
  // The generation is 12 bits wide and changes each time the slot is filled. It wraps from 0xFFF
  // to 1, as 0 marks a slot not yet used.
  s.gen = static_cast<std::uint16_t>((s.gen + 1) & 0xFFF);
  if (s.gen == 0) s.gen = 1;
  std::uint32_t value = (static_cast<std::uint32_t>(s.gen) << kIndexBits) | (index + 1);
  // The context keeps its own handle value so that bitmaps can record which context they are
  // selected into.
  dc->handle = value;
  s.dc = std::move(dc);
  return HDC{value};
}

// Overwrites the state without releasing anything, so it suits only a new context. The stock
// objects must exist beforehand, which is why the creators call InitStockObjects first.
void InitState(DCState& st) {
  st = DCState{};
  st.pen = GetStockObject(BLACK_PEN);
  st.brush = GetStockObject(WHITE_BRUSH);
  st.font = GetStockObject(SYSTEM_FONT);
  st.palette = GetStockObject(DEFAULT_PALETTE);
  Ref(st.pen);
  Ref(st.brush);
  Ref(st.font);
  Ref(st.palette);
}

// Takes one reference on each selected object, for a state that has just been duplicated. Each
// live copy of a state, current or saved, owns its own set.
void RefState(const DCState& st) {
  Ref(st.pen);
  Ref(st.brush);
  Ref(st.font);
  Ref(st.palette);
  Ref(st.bitmap);
}

// The counterpart of RefState, called once for each state that goes away.
void UnrefState(const DCState& st) {
  Unref(st.pen);
  Unref(st.brush);
  Unref(st.font);
  Unref(st.palette);
  Unref(st.bitmap);
}

// Computes a * b / c rounded to nearest, halves away from zero: 7 / 2 gives 4 and -7 / 2 gives -4.
// A zero divisor yields 0.
std::int64_t MulDivRound(std::int64_t a, std::int64_t b, std::int64_t c) {
  if (c == 0) return 0;
  std::int64_t n = a * b;
  // Division truncates towards zero, so half the divisor is added or subtracted according to the
  // sign of the quotient.
  if ((n < 0) != (c < 0)) return (n - c / 2) / c;
  return (n + c / 2) / c;
}

// The fixed metric modes measure in units of 0.1 mm, 0.01 mm, 0.01 in,
// 0.001 in and 1/1440 in, with y growing upwards.
void FixedModeExtents(int mode, SIZE* wExt, SIZE* vExt) {
  // Window extents are the screen size in the mode's units and viewport extents are its size in
  // pixels. A screen 1024 pixels wide in MM_LOMETRIC gives 1024 * 254 / 96, rounded to 2709 units.
  const int dpi = 96;
  const int w = g_screen.width, h = g_screen.height;
  // Window extents in the mode's units for the whole screen.
  double perInch = 0;
  switch (mode) {
    case MM_LOMETRIC: perInch = 254; break;
    case MM_HIMETRIC: perInch = 2540; break;
    case MM_LOENGLISH: perInch = 100; break;
    case MM_HIENGLISH: perInch = 1000; break;
    case MM_TWIPS: perInch = 1440; break;
    default: *wExt = {1, 1}; *vExt = {1, 1}; return;
  }
  wExt->cx = static_cast<LONG>(std::lround(w * perInch / dpi));
  wExt->cy = static_cast<LONG>(std::lround(h * perInch / dpi));
  vExt->cx = w;
  // The negative extent makes y grow upwards while device rows still grow downwards.
  vExt->cy = -h;
}

void FixIsotropic(DCState& st) {
  // Other modes keep independent scales, and a zero extent would mean dividing by zero.
  if (st.mapMode != MM_ISOTROPIC || st.wExt.cx == 0 || st.wExt.cy == 0 || st.vExt.cx == 0 || st.vExt.cy == 0)
    return;
  // Both axes take the smaller of the two scales, keeping the signs.
  double sx = std::fabs(static_cast<double>(st.vExt.cx) / st.wExt.cx);
  double sy = std::fabs(static_cast<double>(st.vExt.cy) / st.wExt.cy);
  // Only the viewport is adjusted, and only on the axis with the larger scale. A 100 by 100 window
  // with a 200 by 100 viewport has scales 2 and 1, so the viewport becomes 100 by 100.
  if (sx > sy) {
    long v = std::lround(std::fabs(static_cast<double>(st.wExt.cx)) * sy);
    st.vExt.cx = static_cast<LONG>(st.vExt.cx < 0 ? -v : v);
  } else if (sy > sx) {
    long v = std::lround(std::fabs(static_cast<double>(st.wExt.cy)) * sx);
    st.vExt.cy = static_cast<LONG>(st.vExt.cy < 0 ? -v : v);
  }
}

}  // namespace

// Turns a handle into its context, or nullptr for a null, out-of-range, freed or outdated handle.
// The index in the handle starts at 1, so 0 can mean no context.
DC* GetDC(HDC h) {
  std::uint32_t index = (h.value & kIndexMask);
  if (index == 0 || index > g_dcs.size()) return nullptr;
  DCSlot& s = g_dcs[index - 1];
  // The generation check stops an old handle from reaching a newer context that reuses the slot.
  if (!s.dc || s.gen != (h.value >> kIndexBits)) return nullptr;
  return s.dc.get();
}

// A surface context draws on its own wrapper bitmap. A memory context draws on the selected
// bitmap, or on the default one when none is selected.
BitmapObj* DC::Target() {
  if (surface) return surfaceBitmap.get();
  BitmapObj* b = GetAs<BitmapObj>(st.bitmap, ObjType::Bitmap);
  return b ? b : DefaultBitmap();
}

View DC::TargetView() {
  BitmapObj* b = Target();
  // Without a bitmap the result is a default view, which callers such as DeviceBlt test with
  // Valid.
  return b ? b->GetView() : View{};
}

// Returns a reference to the cached region, which a later call may replace, so it should not be
// kept across changes of clip or target.
const Region& DC::EffectiveClip() {
  View v = TargetView();
  // The cache holds only while the clip serial, the first-row address and the size are unchanged.
  // Comparing the view catches a target that was swapped or resized without any clip call.
  if (cacheSerial == clipSerial && cacheFirst == v.first && cacheWidth == v.width && cacheHeight == v.height)
    return clipCache;
  // Starting from the bitmap's bounds keeps the result inside the pixels, however large the other
  // clips are.
  Region r = Region::FromRect(0, 0, v.width, v.height);
  if (baseClip) r = Region::Combine(r, *baseClip, RGN_AND);
  if (st.clip) r = Region::Combine(r, *st.clip, RGN_AND);
  clipCache = std::move(r);
  cacheSerial = clipSerial;
  cacheFirst = v.first;
  cacheWidth = v.width;
  cacheHeight = v.height;
  return clipCache;
}

bool DC::Identity() const {
  // True when neither axis shifts or scales. Equal extents suffice, so 5 over 5 counts as well as
  // 1 over 1; the mapping mode itself is not looked at.
  return st.wOrg.x == 0 && st.wOrg.y == 0 && st.vOrg.x == 0 && st.vOrg.y == 0 && st.wExt.cx == st.vExt.cx &&
         st.wExt.cy == st.vExt.cy;
}

int DC::XToDev(std::int64_t x) const {
  // MM_TEXT only shifts by the origins, and the same route avoids dividing by a zero extent.
  if (st.mapMode == MM_TEXT || st.wExt.cx == 0) return ClampCoord(x - st.wOrg.x + st.vOrg.x);
  // With window origin 10, extents 100 to 200 and viewport origin 5, x 60 gives 50 * 200 / 100 + 5
  // = 105. Clamping the offset before multiplying keeps the product within 64 bits.
  return ClampCoord(MulDivRound(ClampCoord(x - st.wOrg.x), st.vExt.cx, st.wExt.cx) + st.vOrg.x);
}
// The vertical twin of XToDev; in the fixed metric modes the negative viewport extent turns the
// axis over here.
int DC::YToDev(std::int64_t y) const {
  if (st.mapMode == MM_TEXT || st.wExt.cy == 0) return ClampCoord(y - st.wOrg.y + st.vOrg.y);
  return ClampCoord(MulDivRound(ClampCoord(y - st.wOrg.y), st.vExt.cy, st.wExt.cy) + st.vOrg.y);
}
// Reverses XToDev by swapping the roles of the extents: 105 in the example there gives 100 * 100 /
// 200 + 10 = 60. Rounding means a round trip may not return the exact start when scales differ.
int DC::XToLog(std::int64_t x) const {
  if (st.mapMode == MM_TEXT || st.vExt.cx == 0) return ClampCoord(x - st.vOrg.x + st.wOrg.x);
  return ClampCoord(MulDivRound(ClampCoord(x - st.vOrg.x), st.wExt.cx, st.vExt.cx) + st.wOrg.x);
}
int DC::YToLog(std::int64_t y) const {
  if (st.mapMode == MM_TEXT || st.vExt.cy == 0) return ClampCoord(y - st.vOrg.y + st.wOrg.y);
  return ClampCoord(MulDivRound(ClampCoord(y - st.vOrg.y), st.wExt.cy, st.vExt.cy) + st.wOrg.y);
}
// Scales a length, so the origins play no part. Scaled modes return the magnitude, while MM_TEXT
// passes the sign through.
int DC::WidthToDev(int w) const {
  if (st.mapMode == MM_TEXT || st.wExt.cx == 0) return ClampCoord(w);
  return static_cast<int>(std::min<std::int64_t>(
      kCoordLimit, std::llabs(MulDivRound(ClampCoord(w), st.vExt.cx, st.wExt.cx))));
}

// Null when the selected handle does not resolve to a palette, which the callers here check.
PaletteObj* DC::Palette() { return GetAs<PaletteObj>(st.palette, ObjType::Palette); }

// Resolves the colour for whatever bitmap the context draws on at the moment, so the result should
// not be reused after another target is selected.
std::uint32_t DC::ToRaw(COLORREF colour) { return ToRaw(TargetView().fmt, colour); }

std::uint32_t DC::ToRaw(const Format& f, COLORREF colour) {
  // The top byte of a colour says how to read the rest: as an index into the palette, as a colour
  // to match in the palette, or as plain RGB.
  const std::uint32_t kind = colour >> 24;
  PaletteObj* pal = Palette();
  COLORREF rgb = colour & 0x00FFFFFF;
  if (kind == 1 || (kind & 1)) {
    // An index into the selected logical palette.
    std::size_t i = colour & 0xFFFF;
    // With no palette entries to index, the result is index 0 on a system-palette target and black
    // elsewhere.
    if (!pal || pal->entries.empty()) return f.system ? 0 : RGBToRawDirect(f, 0);
    // An index past the end falls back to the first entry.
    if (i >= pal->entries.size()) i = 0;
    if (f.system) {
      // The mapping to system indices is built on first need, when its size does not match the
      // entries.
      if (pal->sysIndex.size() != pal->entries.size()) MapPaletteBackground(pal);
      return pal->sysIndex[i];
    }
    const PALETTEENTRY& e = pal->entries[i];
    rgb = RGB(e.peRed, e.peGreen, e.peBlue);
  } else if (kind == 2 && f.system) {
    // Palette-relative: the nearest colour of the logical palette.
    if (!pal || pal->entries.empty()) return static_cast<std::uint32_t>(NearestStatic(rgb));
    int i = pal->Nearest(rgb);
    if (pal->sysIndex.size() != pal->entries.size()) MapPaletteBackground(pal);
    return pal->sysIndex[static_cast<std::size_t>(i)];
  }
  // Plain colours arrive here. An index on a direct target has been replaced by its entry's
  // colour, and a palette-relative colour on such a target is used as plain RGB.
  if (f.system) return static_cast<std::uint32_t>(NearestStatic(rgb));
  return RGBToRawDirect(f, rgb);
}

}  // namespace gdi

using namespace gdi;

void SetScreenFormat(int width, int height, int bitsPerPixel) {
  // A size of at least one pixel keeps the fixed mapping modes from getting a zero viewport
  // extent.
  g_screen.width = std::max(1, width);
  g_screen.height = std::max(1, height);
  // Depths other than 8, 16 and 24 are treated as 32.
  if (bitsPerPixel != 8 && bitsPerPixel != 16 && bitsPerPixel != 24) bitsPerPixel = 32;
  g_screen.bitsPerPixel = bitsPerPixel;
}

ScreenFormat GetScreenFormat() { return g_screen; }

namespace gdi {
// At 8 bits the pixels are indices into the system palette, which the system flag tells the colour
// conversions; other depths store colours directly.
Format ScreenPixelFormat() {
  if (g_screen.bitsPerPixel == 8) {
    Format f;
    f.bpp = 8;
    f.system = true;
    return f;
  }
  return DirectFormat(g_screen.bitsPerPixel);
}
}  // namespace gdi

// The context refers to the caller's pixels and does not own them, so the surface must outlive the
// context. A null surface gives a null handle.
HDC CreateSurfaceDC(PixelSurface* pixels) {
  if (!pixels) return HDC{};
  InitStockObjects();
  auto dc = std::make_unique<DC>();
  dc->surface = true;
  dc->surfaceBitmap = std::make_unique<BitmapObj>();
  dc->surfaceBitmap->external = pixels;
  InitState(dc->st);
  return AddDC(std::move(dc));
}

HDC CreateScreenDC() {
  InitStockObjects();
  auto dc = std::make_unique<DC>();
  dc->surface = true;
  // The surface has no pixels, so drawing is clipped away, but it has the screen's depth for
  // queries. The depth is read once, at creation.
  dc->ownPixels = std::make_unique<PixelSurface>(0, 0, GetScreenFormat().bitsPerPixel);
  dc->surfaceBitmap = std::make_unique<BitmapObj>();
  dc->surfaceBitmap->external = dc->ownPixels.get();
  InitState(dc->st);
  return AddDC(std::move(dc));
}

// The base clip limits drawing in addition to the clip in the state, and SaveDC and RestoreDC do
// not touch it. Memory contexts are refused.
BOOL SetSurfaceDCBaseClip(HDC h, const RECT& rect) {
  DC* dc = GetDC(h);
  if (!dc || !dc->surface) return FALSE;
  dc->baseClip = Region::FromRect(Normalized(rect));
  // Without this, EffectiveClip could go on returning the region cached for the old clip.
  dc->ClipChanged();
  return TRUE;
}

BOOL SetSurfaceDCBaseClipRgn(HDC h, HRGN region) {
  DC* dc = GetDC(h);
  RegionObj* r = GetAs<RegionObj>(region, ObjType::Region);
  // An invalid region handle is refused and the previous base clip stays; removing the clip is
  // left to ResetSurfaceDCBaseClip.
  if (!dc || !dc->surface || !r) return FALSE;
  dc->baseClip = r->rgn;
  dc->ClipChanged();
  return TRUE;
}

BOOL ResetSurfaceDCBaseClip(HDC h) {
  DC* dc = GetDC(h);
  if (!dc || !dc->surface) return FALSE;
  // Drawing is then limited only by the bitmap's bounds and the clip in the state.
  dc->baseClip.reset();
  dc->ClipChanged();
  return TRUE;
}

BOOL SetSurfaceDCDevice(HDC h, int technology, int dpiX, int dpiY) {
  DC* dc = GetDC(h);
  // Zero is refused because GetDeviceCaps divides by these resolutions.
  if (!dc || !dc->surface || dpiX <= 0 || dpiY <= 0) return FALSE;
  // A non-zero technology makes GetDeviceCaps answer page queries from the surface; zero brings
  // back the screen's answers.
  dc->technology = technology;
  dc->dpiX = std::min(dpiX, 1 << 16);
  dc->dpiY = std::min(dpiY, 1 << 16);
  return TRUE;
}

HDC CreateCompatibleDC(HDC reference) {
  // The reference is only checked for validity; none of its settings are taken over, and a null
  // one is fine.
  if (reference && !GetDC(reference)) return HDC{};
  InitStockObjects();
  auto dc = std::make_unique<DC>();
  InitState(dc->st);
  // With no bitmap selected, Target falls back to the default bitmap.
  dc->st.bitmap = HGDIOBJ{};
  return AddDC(std::move(dc));
}

BOOL DeleteDC(HDC h) {
  DC* dc = GetDC(h);
  if (!dc) return FALSE;
  std::uint32_t index = (h.value & kIndexMask) - 1;
  // Take the context out of the table first, so that objects freed below
  // cannot find it.
  std::unique_ptr<DC> owned = std::move(g_dcs[index].dc);
  // The slot is free for reuse from here. AddDC will change its generation, so the handle being
  // deleted stays invalid.
  g_freeDCs.push_back(index);
  // Clears a bitmap's owner mark if it names this context, then drops the references of that
  // state. The mark goes first, because the bitmap may be freed by the release.
  auto release = [&](const DCState& st) {
    if (BitmapObj* b = GetAs<BitmapObj>(st.bitmap, ObjType::Bitmap)) {
      if (b->ownerDC == owned->handle) b->ownerDC = 0;
    }
    UnrefState(st);
  };
  // Each saved level holds references of its own, so all of them are released along with the
  // current state.
  for (const DCState& s : owned->saved) release(s);
  release(owned->st);
  return TRUE;
}

int SaveDC(HDC h) {
  DC* dc = GetDC(h);
  if (!dc) return 0;
  // The copy is followed by a RefState, since two states now hold the same objects. The new depth
  // is returned as the level for RestoreDC, starting at 1.
  dc->saved.push_back(dc->st);
  RefState(dc->st);
  return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC h, int saved) {
  DC* dc = GetDC(h);
  if (!dc) return FALSE;
  int level = static_cast<int>(dc->saved.size());
  // A positive value names a level and a negative one counts back from the latest: with three
  // levels saved, -1 means 3 and -3 means 1. Zero is refused.
  int target = saved < 0 ? level + saved + 1 : saved;
  if (target < 1 || target > level) return FALSE;
  // Levels above the target are dropped for good, together with their references.
  while (static_cast<int>(dc->saved.size()) > target) {
    UnrefState(dc->saved.back());
    dc->saved.pop_back();
  }
  DCState restored = std::move(dc->saved.back());
  dc->saved.pop_back();
  // The restored state's references move into the current one.
  if (BitmapObj* b = GetAs<BitmapObj>(dc->st.bitmap, ObjType::Bitmap)) {
    // The bitmap being deselected loses its owner mark only when this state holds the last
    // reference. A higher count means something else still holds it, such as a remaining saved
    // state.
    if (restored.bitmap != dc->st.bitmap && b->ownerDC == dc->handle && b->refs <= 1) b->ownerDC = 0;
  }
  DCState old = std::move(dc->st);
  dc->st = std::move(restored);
  // Called after the swap, because both the clip and the target may have come from the restored
  // state.
  dc->ClipChanged();
  if (BitmapObj* b = GetAs<BitmapObj>(dc->st.bitmap, ObjType::Bitmap)) b->ownerDC = dc->handle;
  // The old references go last, so an object shared by both states is not freed in between and the
  // context already has its new state when others are.
  UnrefState(old);
  return TRUE;
}

int GetDeviceCaps(HDC h, int index) {
  DC* dc = GetDC(h);
  if (!dc) return 0;
  const int screenBpp = g_screen.bitsPerPixel;
  int bpp = screenBpp;
  if (!dc->surface) {
    BitmapObj* b = GetAs<BitmapObj>(dc->st.bitmap, ObjType::Bitmap);
    // A memory context reports the depth of its selected bitmap, and the screen's depth when none
    // is selected.
    if (b) bpp = b->bpp;
  }
  // Only surface contexts can have a technology set, so the surface may be used without a check
  // here. Queries not listed fall through to the screen's answers.
  if (dc->technology != 0) {
    // A page of another device: its size is the surface's.
    View v = dc->TargetView();
    switch (index) {
      case TECHNOLOGY: return dc->technology;
      case HORZRES:
      case PHYSICALWIDTH: return v.width;
      case VERTRES:
      case PHYSICALHEIGHT: return v.height;
      case PHYSICALOFFSETX:
      case PHYSICALOFFSETY: return 0;
      case LOGPIXELSX: return dc->dpiX;
      case LOGPIXELSY: return dc->dpiY;
      // Millimetres from pixels: 2480 pixels at 300 dpi give 209.97, rounded to 210.
      case HORZSIZE: return static_cast<int>(std::lround(v.width * 25.4 / dc->dpiX));
      case VERTSIZE: return static_cast<int>(std::lround(v.height * 25.4 / dc->dpiY));
      case RASTERCAPS: return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
      case SIZEPALETTE:
      case NUMRESERVED: return 0;
      case BITSPIXEL: return dc->surfaceBitmap->external->BitsPerPixel();
      default: break;
    }
  }
  switch (index) {
    case DRIVERVERSION: return 0x4000;
    case TECHNOLOGY: return DT_RASDISPLAY;
    // The screen counts as 96 dpi, so 1920 pixels are 508 mm.
    case HORZSIZE: return static_cast<int>(std::lround(g_screen.width * 25.4 / 96));
    case VERTSIZE: return static_cast<int>(std::lround(g_screen.height * 25.4 / 96));
    case HORZRES:
    case DESKTOPHORZRES: return g_screen.width;
    case VERTRES:
    case DESKTOPVERTRES: return g_screen.height;
    case BITSPIXEL: return bpp;
    case PLANES: return 1;
    case NUMBRUSHES: return -1;
    case NUMPENS: return -1;
    case NUMFONTS: return 0;
    // An 8-bit target on an 8-bit screen reports 20 colours; otherwise depths up to 8 give 2 to
    // the power of the depth, and deeper ones give -1.
    case NUMCOLORS: return bpp <= 8 ? (bpp == 8 && screenBpp == 8 ? 20 : (1 << bpp)) : -1;
    case ASPECTX: return 36;
    case ASPECTY: return 36;
    // The diagonal of the two values above: the root of 36 squared twice is 50.9, rounded to 51.
    case ASPECTXY: return 51;
    case RASTERCAPS: {
      int caps = RC_BITBLT | RC_BITMAP64 | RC_GDI20_OUTPUT | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT |
                 RC_FLOODFILL | RC_STRETCHDIB;
      // Palette support depends on the screen's depth, not on that of a selected bitmap.
      if (screenBpp == 8) caps |= RC_PALETTE;
      return caps;
    }
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case SIZEPALETTE: return screenBpp == 8 ? 256 : 0;
    case NUMRESERVED: return screenBpp == 8 ? 20 : 0;
    case COLORRES: return screenBpp == 8 ? 18 : 24;
    case VREFRESH: return 60;
    default: return 0;
  }
}

BOOL GdiFlush() { return TRUE; }

DWORD GetDCObjectType(HDC h) {
  DC* dc = GetDC(h);
  if (!dc) return 0;
  return dc->surface ? OBJ_DC : OBJ_MEMDC;
}

// The colour is stored as given, including its top byte, and is resolved later by ToRaw. It also
// colours the 0 bits when a monochrome bitmap is copied to this context.
COLORREF SetTextColor(HDC h, COLORREF c) {
  DC* dc = GetDC(h);
  if (!dc) return CLR_INVALID;
  COLORREF old = dc->st.text;
  dc->st.text = c;
  return old;
}
COLORREF GetTextColor(HDC h) {
  DC* dc = GetDC(h);
  return dc ? dc->st.text : CLR_INVALID;
}
// Besides filling behind text, this colour serves monochrome copies: 1 bits take it in the
// destination, and source pixels equal to it become 1.
COLORREF SetBkColor(HDC h, COLORREF c) {
  DC* dc = GetDC(h);
  if (!dc) return CLR_INVALID;
  COLORREF old = dc->st.bk;
  dc->st.bk = c;
  return old;
}
COLORREF GetBkColor(HDC h) {
  DC* dc = GetDC(h);
  return dc ? dc->st.bk : CLR_INVALID;
}

int SetBkMode(HDC h, int mode) {
  DC* dc = GetDC(h);
  // An unknown mode returns 0 and leaves the state as it was; the other mode setters below follow
  // the same pattern.
  if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  int old = dc->st.bkMode;
  dc->st.bkMode = mode;
  return old;
}
int GetBkMode(HDC h) {
  DC* dc = GetDC(h);
  return dc ? dc->st.bkMode : 0;
}
int SetROP2(HDC h, int rop2) {
  DC* dc = GetDC(h);
  if (!dc || rop2 < R2_BLACK || rop2 > R2_WHITE) return 0;
  int old = dc->st.rop2;
  dc->st.rop2 = rop2;
  return old;
}
int GetROP2(HDC h) {
  DC* dc = GetDC(h);
  return dc ? dc->st.rop2 : 0;
}
int SetStretchBltMode(HDC h, int mode) {
  DC* dc = GetDC(h);
  // The mode matters to DeviceBlt when a source shrinks, where it selects how the covered pixels
  // are merged.
  if (!dc || mode < BLACKONWHITE || mode > HALFTONE) return 0;
  int old = dc->st.stretchMode;
  dc->st.stretchMode = mode;
  return old;
}
int GetStretchBltMode(HDC h) {
  DC* dc = GetDC(h);
  return dc ? dc->st.stretchMode : 0;
}
int SetPolyFillMode(HDC h, int mode) {
  DC* dc = GetDC(h);
  if (!dc || (mode != ALTERNATE && mode != WINDING)) return 0;
  int old = dc->st.polyFill;
  dc->st.polyFill = mode;
  return old;
}
int GetPolyFillMode(HDC h) {
  DC* dc = GetDC(h);
  return dc ? dc->st.polyFill : 0;
}
int SetArcDirection(HDC h, int direction) {
  DC* dc = GetDC(h);
  if (!dc || (direction != AD_COUNTERCLOCKWISE && direction != AD_CLOCKWISE)) return 0;
  int old = dc->st.arcDirection;
  dc->st.arcDirection = direction;
  return old;
}
int GetArcDirection(HDC h) {
  DC* dc = GetDC(h);
  return dc ? dc->st.arcDirection : 0;
}
UINT SetTextAlign(HDC h, UINT align) {
  DC* dc = GetDC(h);
  if (!dc) return GDI_ERROR;
  UINT old = dc->st.textAlign;
  // The flags are stored unchecked, so code that reads them has to cope with any combination.
  dc->st.textAlign = align;
  return old;
}
UINT GetTextAlign(HDC h) {
  DC* dc = GetDC(h);
  return dc ? dc->st.textAlign : GDI_ERROR;
}
int SetTextCharacterExtra(HDC h, int extra) {
  DC* dc = GetDC(h);
  // Zero is a valid spacing, so failure is reported as the most negative int, which the clamp
  // below keeps from ever being stored.
  if (!dc) return static_cast<int>(0x80000000u);
  int old = dc->st.charExtra;
  dc->st.charExtra = std::clamp(extra, -(1 << 20), 1 << 20);
  return old;
}
int GetTextCharacterExtra(HDC h) {
  DC* dc = GetDC(h);
  return dc ? dc->st.charExtra : static_cast<int>(0x80000000u);
}
BOOL SetTextJustification(HDC h, int extra, int breaks) {
  DC* dc = GetDC(h);
  if (!dc) return FALSE;
  // A break count of zero or less switches justification off by clearing both values, so a stored
  // extra comes with a positive count.
  dc->st.justExtra = breaks > 0 ? std::clamp(extra, -(1 << 20), 1 << 20) : 0;
  dc->st.justBreaks = breaks > 0 ? breaks : 0;
  return TRUE;
}

BOOL SetBrushOrgEx(HDC h, int x, int y, POINT* previous) {
  DC* dc = GetDC(h);
  if (!dc) return FALSE;
  if (previous) *previous = dc->st.brushOrg;
  // Kept in device units with no mapping applied, and clamped like other coordinates.
  dc->st.brushOrg = {ClampCoord(x), ClampCoord(y)};
  return TRUE;
}
BOOL GetBrushOrgEx(HDC h, POINT* origin) {
  DC* dc = GetDC(h);
  if (!dc || !origin) return FALSE;
  *origin = dc->st.brushOrg;
  return TRUE;
}

int SetMapMode(HDC h, int mode) {
  DC* dc = GetDC(h);
  if (!dc || mode < MM_TEXT || mode > MM_ANISOTROPIC) return 0;
  int old = dc->st.mapMode;
  // Selecting the current scalable mode again keeps the extents the caller has set. A fixed mode
  // selected again is recomputed, which picks up a changed screen size.
  if (mode == old && mode >= MM_ISOTROPIC) return old;
  dc->st.mapMode = mode;
  if (mode == MM_TEXT) {
    // Only the extents are reset; the origins survive changes of mode.
    dc->st.wExt = {1, 1};
    dc->st.vExt = {1, 1};
  } else if (mode >= MM_ISOTROPIC) {
    // Switching in from a fixed mode keeps its extents, as the interface does.
    if (old == MM_TEXT) {
      dc->st.wExt = {1, 1};
      dc->st.vExt = {1, 1};
    }
  } else {
    // Fixed modes take their scale from the screen size at this moment and do not follow later
    // changes to it.
    FixedModeExtents(mode, &dc->st.wExt, &dc->st.vExt);
  }
  return old;
}
int GetMapMode(HDC h) {
  DC* dc = GetDC(h);
  return dc ? dc->st.mapMode : 0;
}

BOOL SetWindowOrgEx(HDC h, int x, int y, POINT* previous) {
  DC* dc = GetDC(h);
  if (!dc) return FALSE;
  if (previous) *previous = dc->st.wOrg;
  // Stored without clamping; the conversions subtract it in 64 bits and clamp the result.
  dc->st.wOrg = {x, y};
  return TRUE;
}
BOOL GetWindowOrgEx(HDC h, POINT* origin) {
  DC* dc = GetDC(h);
  if (!dc || !origin) return FALSE;
  *origin = dc->st.wOrg;
  return TRUE;
}
BOOL SetViewportOrgEx(HDC h, int x, int y, POINT* previous) {
  DC* dc = GetDC(h);
  if (!dc) return FALSE;
  if (previous) *previous = dc->st.vOrg;
  dc->st.vOrg = {x, y};
  return TRUE;
}
BOOL GetViewportOrgEx(HDC h, POINT* origin) {
  DC* dc = GetDC(h);
  if (!dc || !origin) return FALSE;
  *origin = dc->st.vOrg;
  return TRUE;
}
BOOL OffsetWindowOrgEx(HDC h, int dx, int dy, POINT* previous) {
  DC* dc = GetDC(h);
  if (!dc) return FALSE;
  if (previous) *previous = dc->st.wOrg;
  // The sum is formed in 64 bits and clamped, so repeated offsets stop at the coordinate limit
  // instead of overflowing.
  dc->st.wOrg = {ClampCoord(std::int64_t{dc->st.wOrg.x} + dx), ClampCoord(std::int64_t{dc->st.wOrg.y} + dy)};
  return TRUE;
}
BOOL OffsetViewportOrgEx(HDC h, int dx, int dy, POINT* previous) {
  DC* dc = GetDC(h);
  if (!dc) return FALSE;
  if (previous) *previous = dc->st.vOrg;
  dc->st.vOrg = {ClampCoord(std::int64_t{dc->st.vOrg.x} + dx), ClampCoord(std::int64_t{dc->st.vOrg.y} + dy)};
  return TRUE;
}
BOOL SetWindowExtEx(HDC h, int cx, int cy, SIZE* previous) {
  DC* dc = GetDC(h);
  if (!dc) return FALSE;
  if (previous) *previous = dc->st.wExt;
  if (dc->st.mapMode < MM_ISOTROPIC) return TRUE;  // fixed modes ignore it
  // A zero extent is refused as it would be a divisor; previous has been filled in by then.
  if (cx == 0 || cy == 0) return FALSE;
  dc->st.wExt = {cx, cy};
  // In the isotropic mode this may shrink the viewport, which is not enlarged again later, so
  // callers set the window extents first and the viewport extents second.
  FixIsotropic(dc->st);
  return TRUE;
}
BOOL GetWindowExtEx(HDC h, SIZE* extent) {
  DC* dc = GetDC(h);
  if (!dc || !extent) return FALSE;
  *extent = dc->st.wExt;
  return TRUE;
}
BOOL SetViewportExtEx(HDC h, int cx, int cy, SIZE* previous) {
  DC* dc = GetDC(h);
  if (!dc) return FALSE;
  if (previous) *previous = dc->st.vExt;
  if (dc->st.mapMode < MM_ISOTROPIC) return TRUE;
  if (cx == 0 || cy == 0) return FALSE;
  dc->st.vExt = {cx, cy};
  // The stored viewport can be smaller than requested: 200 by 100 over a 1 by 1 window becomes 100
  // by 100 in the isotropic mode.
  FixIsotropic(dc->st);
  return TRUE;
}
BOOL GetViewportExtEx(HDC h, SIZE* extent) {
  DC* dc = GetDC(h);
  if (!dc || !extent) return FALSE;
  *extent = dc->st.vExt;
  return TRUE;
}
BOOL ScaleViewportExtEx(HDC h, int xNum, int xDenom, int yNum, int yDenom, SIZE* previous) {
  DC* dc = GetDC(h);
  if (!dc || xDenom == 0 || yDenom == 0) return FALSE;
  if (previous) *previous = dc->st.vExt;
  if (dc->st.mapMode < MM_ISOTROPIC) return TRUE;
  // Multiplies before dividing to keep precision, in 64 bits: 100 * 3 / 2 gives 150.
  LONG cx = static_cast<LONG>(ClampCoord(std::int64_t{dc->st.vExt.cx} * xNum / xDenom));
  LONG cy = static_cast<LONG>(ClampCoord(std::int64_t{dc->st.vExt.cy} * yNum / yDenom));
  // Division truncates, so 1 * 1 / 2 becomes 0 and the call fails with the extents unchanged.
  if (cx == 0 || cy == 0) return FALSE;
  dc->st.vExt = {cx, cy};
  FixIsotropic(dc->st);
  return TRUE;
}
BOOL ScaleWindowExtEx(HDC h, int xNum, int xDenom, int yNum, int yDenom, SIZE* previous) {
  DC* dc = GetDC(h);
  if (!dc || xDenom == 0 || yDenom == 0) return FALSE;
  if (previous) *previous = dc->st.wExt;
  if (dc->st.mapMode < MM_ISOTROPIC) return TRUE;
  LONG cx = static_cast<LONG>(ClampCoord(std::int64_t{dc->st.wExt.cx} * xNum / xDenom));
  LONG cy = static_cast<LONG>(ClampCoord(std::int64_t{dc->st.wExt.cy} * yNum / yDenom));
  if (cx == 0 || cy == 0) return FALSE;
  dc->st.wExt = {cx, cy};
  // A new window extent changes the scale, so the viewport has to be evened out again in the
  // isotropic mode.
  FixIsotropic(dc->st);
  return TRUE;
}

BOOL LPtoDP(HDC h, POINT* points, int count) {
  DC* dc = GetDC(h);
  // A null array is accepted when count is zero or less, and the call then succeeds without doing
  // anything.
  if (!dc || (count > 0 && !points)) return FALSE;
  for (int i = 0; i < count; ++i) points[i] = dc->ToDev(points[i]);
  return TRUE;
}
BOOL DPtoLP(HDC h, POINT* points, int count) {
  DC* dc = GetDC(h);
  if (!dc || (count > 0 && !points)) return FALSE;
  // Converts in place; both fields are computed from the old point before it is replaced.
  for (int i = 0; i < count; ++i) points[i] = {dc->XToLog(points[i].x), dc->YToLog(points[i].y)};
  return TRUE;
}

}  // namespace plat
