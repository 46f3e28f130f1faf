// Graphics objects: the handle table, stock objects, pens and brushes,
// selection into contexts and deferred deletion.

#include <cstdio>

#include "platform/gdi/gdi_internal.h"

namespace plat {
namespace gdi {
namespace {

// Keeps every graphics object in one slot table and hands out numeric handles that stop resolving
// once the object is gone. Creation functions build an object and pass it to AddObject; other
// calls turn a handle back into a pointer through GetObj, so a stale or null handle fails there.
// SelectObject and the Ref and Unref pair count the contexts holding an object, and DeleteObject
// waits for that count to reach zero. PenPaint and BrushPaint turn the selected objects into raw
// pixel values for the span painter. The table, free list and stock handles are shared by the
// whole process.
struct Slot {
  // Counts the uses of this slot, from 1 to 4095. It survives the object, so a handle to an
  // earlier occupant no longer matches after reuse.
  std::uint16_t gen = 0;
  std::unique_ptr<Object> obj;
};
// Growth moves the slots but not the heap objects they own: an Object pointer stays good across
// AddObject, a Slot reference does not.
std::vector<Slot> g_objects;
std::vector<std::uint32_t> g_free;
// A handle holds the slot number plus one in its low 20 bits and the generation in the 12 above.
// Slot 0 in generation 1 gives 0x00100001; the plus one keeps a low part of zero free to mean no
// object.
constexpr std::uint32_t kIndexBits = 20;
constexpr std::uint32_t kIndexMask = (1u << kIndexBits) - 1;

bool g_stockReady = false;
// Indexed by the stock constants. Entries InitStockObjects doesn't fill stay null handles.
HGDIOBJ g_stock[20];
HGDIOBJ g_defaultBitmap;

// Needs a handle GetObj has just accepted, since the index is not checked here. The generation
// stays as it is: the empty slot already makes old handles fail, and AddObject advances it on
// reuse.
void Destroy(HGDIOBJ h) {
  std::uint32_t index = (h.value & kIndexMask) - 1;
  // Move out first: a destructor must never see its own slot half-dead.
  std::unique_ptr<Object> dead = std::move(g_objects[index].obj);
  g_free.push_back(index);
}

HGDIOBJ MakeStockBrush(COLORREF c, UINT style) {
  auto b = std::make_unique<BrushObj>();
  b->style = style;
  b->colour = c;
  b->stock = true;
  return AddObject(std::move(b));
}
HGDIOBJ MakeStockPen(COLORREF c, int style) {
  auto p = std::make_unique<PenObj>();
  p->style = style;
  p->colour = c;
  p->width = 0;
  p->stock = true;
  return AddObject(std::move(p));
}
HGDIOBJ MakeStockFont(int height, LONG weight, BYTE pitchFamily, const char* face) {
  auto f = std::make_unique<FontObj>();
  f->log.lfHeight = height;
  f->log.lfWeight = weight;
  f->log.lfPitchAndFamily = pitchFamily;
  // Cuts a long name to the field and still ends it with a zero.
  std::snprintf(f->log.lfFaceName, sizeof f->log.lfFaceName, "%s", face);
  f->stock = true;
  return AddObject(std::move(f));
}

}  // namespace

// Takes ownership. When the table is full the answer is a null handle and the object is destroyed
// on return.
HGDIOBJ AddObject(std::unique_ptr<Object> obj) {
  std::uint32_t index;
  if (!g_free.empty()) {
    index = g_free.back();
    g_free.pop_back();
  } else {
    if (g_objects.size() >= kIndexMask) return HGDIOBJ{};
    index = static_cast<std::uint32_t>(g_objects.size());
    g_objects.emplace_back();
  }
  Slot& s = g_objects[index];
  // Wraps within 12 bits and skips 0: after 4095 comes 1. An old handle could match again only
  // after its slot has gone through all 4095 values.
  s.gen = static_cast<std::uint16_t>((s.gen + 1) & 0xFFF);
  if (s.gen == 0) s.gen = 1;
  s.obj = std::move(obj);
  return HGDIOBJ{(static_cast<std::uint32_t>(s.gen) << kIndexBits) | (index + 1)};
}

Object* GetObj(HGDIOBJ h) {
  std::uint32_t index = h.value & kIndexMask;
  // The low part is one-based, so a value equal to the table size is still the last slot.
  if (index == 0 || index > g_objects.size()) return nullptr;
  Slot& s = g_objects[index - 1];
  if (!s.obj || s.gen != (h.value >> kIndexBits)) return nullptr;
  return s.obj.get();
}

void Ref(HGDIOBJ h) {
  if (Object* o = GetObj(h)) ++o->refs;
}

// Ends one selection. If DeleteObject was called meanwhile, the last release destroys the object,
// so the caller must not use its pointer afterwards.
void Unref(HGDIOBJ h) {
  Object* o = GetObj(h);
  if (!o) return;
  if (o->refs > 0) --o->refs;
  if (o->refs == 0 && o->deletePending && !o->stock) Destroy(h);
}

void InitStockObjects() {
  if (g_stockReady) return;
  // Set before the work, so a call made from inside it returns at once.
  g_stockReady = true;
  g_stock[WHITE_BRUSH] = MakeStockBrush(RGB(255, 255, 255), BS_SOLID);
  g_stock[LTGRAY_BRUSH] = MakeStockBrush(RGB(192, 192, 192), BS_SOLID);
  g_stock[GRAY_BRUSH] = MakeStockBrush(RGB(128, 128, 128), BS_SOLID);
  g_stock[DKGRAY_BRUSH] = MakeStockBrush(RGB(64, 64, 64), BS_SOLID);
  g_stock[BLACK_BRUSH] = MakeStockBrush(RGB(0, 0, 0), BS_SOLID);
  g_stock[NULL_BRUSH] = MakeStockBrush(0, BS_NULL);
  g_stock[WHITE_PEN] = MakeStockPen(RGB(255, 255, 255), PS_SOLID);
  g_stock[BLACK_PEN] = MakeStockPen(RGB(0, 0, 0), PS_SOLID);
  g_stock[NULL_PEN] = MakeStockPen(0, PS_NULL);
  // A positive height asks for a cell height, a negative one, as for DEFAULT_GUI_FONT, for a
  // character height.
  g_stock[OEM_FIXED_FONT] = MakeStockFont(12, FW_NORMAL, FIXED_PITCH | FF_MODERN, "Terminal");
  g_stock[ANSI_FIXED_FONT] = MakeStockFont(12, FW_NORMAL, FIXED_PITCH | FF_MODERN, "Courier");
  g_stock[ANSI_VAR_FONT] = MakeStockFont(12, FW_NORMAL, VARIABLE_PITCH | FF_SWISS, "MS Sans Serif");
  g_stock[SYSTEM_FONT] = MakeStockFont(16, FW_BOLD, VARIABLE_PITCH | FF_SWISS, "System");
  g_stock[DEVICE_DEFAULT_FONT] = MakeStockFont(16, FW_BOLD, VARIABLE_PITCH | FF_SWISS, "System");
  g_stock[SYSTEM_FIXED_FONT] = MakeStockFont(15, FW_NORMAL, FIXED_PITCH | FF_MODERN, "Fixedsys");
  g_stock[DEFAULT_GUI_FONT] = MakeStockFont(-11, FW_NORMAL, VARIABLE_PITCH | FF_SWISS, "MS Shell Dlg");
  {
    auto pal = std::make_unique<PaletteObj>();
    const PALETTEENTRY* sys = SystemPalette();
    // The 20 entries are the first ten and last ten of the 256 system colours.
    for (int i = 0; i < 10; ++i) pal->entries.push_back(sys[i]);
    for (int i = 246; i < 256; ++i) pal->entries.push_back(sys[i]);
    for (std::size_t i = 0; i < pal->entries.size(); ++i) pal->entries[i].peFlags = 0;
    pal->sysIndex.resize(20);
    for (int i = 0; i < 10; ++i) pal->sysIndex[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    // Entries 10 to 19 stand for system indices 246 to 255, hence the offset of 236.
    for (int i = 10; i < 20; ++i) pal->sysIndex[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(236 + i);
    pal->stock = true;
    g_stock[DEFAULT_PALETTE] = AddObject(std::move(pal));
  }
  {
    auto bm = MakeDeviceBitmap(1, 1, 1);
    bm->stock = true;
    g_defaultBitmap = AddObject(std::move(bm));
  }
}

BitmapObj* DefaultBitmap() {
  InitStockObjects();
  return GetAs<BitmapObj>(g_defaultBitmap, ObjType::Bitmap);
}

// The view borrows this copy's bytes and table, so it holds only while the copy lives and its
// vectors aren't resized. The table pointer is set here because the stored format keeps it null.
View PixelCopy::MakeView() {
  View v;
  v.first = bytes.data();
  v.stride = stride;
  v.width = width;
  v.height = height;
  v.fmt = fmt;
  if (!table.empty()) {
    v.fmt.table = table.data();
    v.fmt.tableSize = static_cast<int>(table.size());
  }
  return v;
}

Paint SolidPaint(std::uint32_t raw, int rop2) {
  Paint p;
  p.raw = raw;
  p.rop2 = rop2;
  return p;
}

// Settles only colour and raster operation; width and dash style are left to the caller. The raw
// value suits the format of v alone.
Paint PenPaint(DC& dc, const View& v) {
  Paint p;
  p.rop2 = dc.st.rop2;
  PenObj* pen = GetAs<PenObj>(dc.st.pen, ObjType::Pen);
  if (!pen || pen->style == PS_NULL) {
    p.none = true;
    return p;
  }
  p.raw = dc.ToRaw(v.fmt, pen->colour);
  return p;
}

// Patterns are converted to v's format with the context's present colours, so the result goes
// stale when either changes.
Paint BrushPaint(DC& dc, const View& v, HGDIOBJ brushHandle) {
  Paint p;
  p.rop2 = dc.st.rop2;
  BrushObj* b = GetAs<BrushObj>(brushHandle, ObjType::Brush);
  if (!b || b->style == BS_NULL) {
    p.none = true;
    return p;
  }
  p.org = dc.st.brushOrg;  // device units
  if (b->style == BS_SOLID) {
    p.raw = dc.ToRaw(v.fmt, b->colour);
    return p;
  }
  p.solid = false;
  if (b->style == BS_HATCHED) {
    static constexpr std::uint8_t kHatch[6][8] = {
        {0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00},  // horizontal
        {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08},  // vertical
        {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // forward diagonal
        {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // backward diagonal
        {0x08, 0x08, 0x08, 0xFF, 0x08, 0x08, 0x08, 0x08},  // cross
        {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // diagonal cross
    };
    int hatch = std::clamp(b->hatch, 0, 5);
    p.pw = p.ph = 8;
    std::uint32_t fg = dc.ToRaw(v.fmt, b->colour);
    std::uint32_t bg = dc.ToRaw(v.fmt, dc.st.bk);
    bool opaque = dc.st.bkMode == OPAQUE;
    p.pattern.resize(64);
    // The mask exists only in transparent mode, where the gaps must keep what lies beneath. Left
    // empty, it makes Paint::At paint every pixel.
    if (!opaque) p.paints.resize(64);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        // Bit 7 is the leftmost pixel. In the forward diagonal's row 0, 0x80 shifted by 7 gives 1
        // at x = 0, and shifted by 6 gives 2, whose low bit is 0, at x = 1.
        bool on = (kHatch[hatch][y] >> (7 - x)) & 1;
        std::size_t i = static_cast<std::size_t>(y * 8 + x);
        p.pattern[i] = on ? fg : bg;
        if (!opaque) p.paints[i] = on;
      }
    }
    return p;
  }
  if (!b->pattern || b->pattern->width <= 0 || b->pattern->height <= 0) {
    p.none = true;
    return p;
  }
  View pv = b->pattern->MakeView();
  // A DIB pattern keeps its own colour table; one made from a bitmap follows the mono rule, so its
  // 1-bit pixels take the context's text and background colours.
  Converter conv(pv.fmt, v.fmt, &dc, !b->dibPattern, dc.st.bk);
  p.pw = pv.width;
  p.ph = pv.height;
  p.pattern.resize(static_cast<std::size_t>(p.pw) * p.ph);
  for (int y = 0; y < p.ph; ++y)
    for (int x = 0; x < p.pw; ++x)
      p.pattern[static_cast<std::size_t>(y) * p.pw + x] = conv(pv.Get(x, y));
  return p;
}

}  // namespace gdi

using namespace gdi;

HGDIOBJ GetStockObject(int index) {
  InitStockObjects();
  if (index < 0 || index >= 20) return HGDIOBJ{};
  return g_stock[index];
}

// Returns the handle replaced, or null on failure. A replaced object awaiting deletion may be
// destroyed here, and its returned handle then no longer resolves.
HGDIOBJ SelectObject(HDC h, HGDIOBJ object) {
  DC* dc = GetDC(h);
  Object* o = GetObj(object);
  if (!dc || !o) return HGDIOBJ{};
  HGDIOBJ* slot = nullptr;
  switch (o->type) {
    case ObjType::Pen: slot = &dc->st.pen; break;
    case ObjType::Brush: slot = &dc->st.brush; break;
    case ObjType::Font: slot = &dc->st.font; break;
    // The answer is the region type from SelectClipRgn dressed as a handle, not an object to
    // select back.
    case ObjType::Region: return HGDIOBJ{static_cast<std::uint32_t>(SelectClipRgn(h, HRGN{object}))};
    case ObjType::Bitmap: {
      if (dc->surface) return HGDIOBJ{};
      auto* bm = static_cast<BitmapObj*>(o);
      // A bitmap can be selected in one memory context at a time.
      if (bm->ownerDC != 0 && bm->ownerDC != dc->handle) return HGDIOBJ{};
      // A device bitmap of the screen's depth, a 1-bit one or a section.
      HGDIOBJ old = dc->st.bitmap ? dc->st.bitmap : g_defaultBitmap;
      if (old == object) return old;
      if (BitmapObj* ob = GetAs<BitmapObj>(dc->st.bitmap, ObjType::Bitmap)) {
        if (ob->ownerDC == dc->handle) ob->ownerDC = 0;
      }
      Ref(object);
      // The stock bitmap gets no owner, so many contexts can hold it at once.
      bm->ownerDC = o->stock ? 0 : dc->handle;
      HGDIOBJ prev = dc->st.bitmap;
      dc->st.bitmap = object;
      Unref(prev);
      // The effective clip includes the surface bounds, which the new bitmap may change.
      dc->ClipChanged();
      return old;
    }
    case ObjType::Palette: return HGDIOBJ{};
  }
  if (!slot) return HGDIOBJ{};
  HGDIOBJ old = *slot;
  // Selecting the same object again must not add a reference, since only one would be released
  // later.
  if (old == object) return old;
  Ref(object);
  *slot = object;
  Unref(old);
  return old;
}

// A selected object is only marked: its handle keeps working until the last Unref destroys it.
// Stock objects report success and stay.
BOOL DeleteObject(HGDIOBJ h) {
  Object* o = GetObj(h);
  if (!o) return FALSE;
  if (o->stock) return TRUE;
  if (o->refs > 0) {
    o->deletePending = true;
    return TRUE;
  }
  Destroy(h);
  return TRUE;
}

DWORD GetObjectType(HGDIOBJ h) {
  Object* o = GetObj(h);
  // The ObjType values equal the public OBJ_ constants, so they can't be renumbered freely.
  return o ? static_cast<DWORD>(o->type) : 0;
}

HGDIOBJ GetCurrentObject(HDC h, UINT type) {
  DC* dc = GetDC(h);
  if (!dc) return HGDIOBJ{};
  switch (type) {
    case OBJ_PEN: return dc->st.pen;
    case OBJ_BRUSH: return dc->st.brush;
    case OBJ_FONT: return dc->st.font;
    case OBJ_PAL: return dc->st.palette;
    // A memory context with no bitmap of its own reports the shared 1x1 one; a surface context
    // reports none.
    case OBJ_BITMAP: return dc->st.bitmap ? dc->st.bitmap : (dc->surface ? HGDIOBJ{} : g_defaultBitmap);
    default: return HGDIOBJ{};
  }
}

int GetObjectA(HGDIOBJ h, int size, void* out) {
  Object* o = GetObj(h);
  if (!o) return 0;
  // With no buffer the answer is the size needed; otherwise as much as fits is copied and counted.
  // A 16-byte record with size 8 gives 8 bytes and returns 8.
  auto give = [&](const void* data, int n) {
    if (!out) return n;
    if (size < n) n = size;
    if (n <= 0) return 0;
    std::memcpy(out, data, static_cast<std::size_t>(n));
    return n;
  };
  switch (o->type) {
    case ObjType::Pen: {
      auto* p = static_cast<PenObj*>(o);
      LOGPEN lp;
      lp.lopnStyle = static_cast<UINT>(p->style);
      lp.lopnWidth = {p->width, 0};
      lp.lopnColor = p->colour;
      return give(&lp, sizeof lp);
    }
    case ObjType::Brush: {
      auto* b = static_cast<BrushObj*>(o);
      LOGBRUSH lb;
      lb.lbStyle = b->style;
      lb.lbColor = b->colour;
      lb.lbHatch = static_cast<ULONG_PTR>(b->hatch);
      return give(&lb, sizeof lb);
    }
    case ObjType::Font: return give(&static_cast<FontObj*>(o)->log, sizeof(LOGFONTA));
    case ObjType::Palette: {
      WORD n = static_cast<WORD>(static_cast<PaletteObj*>(o)->entries.size());
      return give(&n, sizeof n);
    }
    case ObjType::Bitmap: {
      auto* b = static_cast<BitmapObj*>(o);
      DIBSECTION ds;
      ds.dsBm.bmType = 0;
      ds.dsBm.bmWidth = b->width;
      ds.dsBm.bmHeight = b->height;
      ds.dsBm.bmPlanes = 1;
      ds.dsBm.bmBitsPixel = static_cast<WORD>(b->bpp);
      if (b->dib) {
        ds.dsBm.bmWidthBytes = b->stride;
        ds.dsBm.bmBits = b->bits.get();
        ds.dsBmih = b->header;
        ds.dsBitfields[0] = b->fmt.masks[0];
        ds.dsBitfields[1] = b->fmt.masks[1];
        ds.dsBitfields[2] = b->fmt.masks[2];
        // The full record goes only to a buffer that can hold it. A smaller buffer, or a size
        // query, gets the plain BITMAP even for a section.
        if (out && size >= static_cast<int>(sizeof(DIBSECTION))) return give(&ds, sizeof ds);
      } else {
        // Device bitmap rows are counted in 16-bit words.
        ds.dsBm.bmWidthBytes = ((b->width * b->bpp + 15) / 16) * 2;
      }
      return give(&ds.dsBm, sizeof(BITMAP));
    }
    case ObjType::Region: return 0;
  }
  return 0;
}

BOOL UnrealizeObject(HGDIOBJ h) {
  Object* o = GetObj(h);
  if (!o) return FALSE;
  // Drops the mapping to system indices; the palette's colours stay.
  if (o->type == ObjType::Palette) static_cast<PaletteObj*>(o)->sysIndex.clear();
  return TRUE;
}

HPEN CreatePen(int style, int width, COLORREF colour) {
  InitStockObjects();
  auto p = std::make_unique<PenObj>();
  int s = style & PS_STYLE_MASK;
  // Styles past PS_INSIDEFRAME fall back to solid instead of failing.
  p->style = (s <= PS_INSIDEFRAME) ? s : PS_SOLID;
  p->width = std::clamp(width, 0, 1 << 16);
  p->colour = colour;
  return HPEN{AddObject(std::move(p))};
}

HPEN CreatePenIndirect(const LOGPEN* pen) {
  if (!pen) return HPEN{};
  return CreatePen(static_cast<int>(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor);
}

HBRUSH CreateSolidBrush(COLORREF colour) {
  InitStockObjects();
  auto b = std::make_unique<BrushObj>();
  b->colour = colour;
  return HBRUSH{AddObject(std::move(b))};
}

HBRUSH CreateHatchBrush(int hatch, COLORREF colour) {
  if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return HBRUSH{};
  InitStockObjects();
  auto b = std::make_unique<BrushObj>();
  b->style = BS_HATCHED;
  b->hatch = hatch;
  b->colour = colour;
  return HBRUSH{AddObject(std::move(b))};
}

// Takes a snapshot, so the bitmap can be redrawn or deleted without affecting the brush.
HBRUSH CreatePatternBrush(HBITMAP pattern) {
  BitmapObj* bm = GetAs<BitmapObj>(pattern, ObjType::Bitmap);
  if (!bm) return HBRUSH{};
  View v = bm->GetView();
  if (!v.Valid()) return HBRUSH{};
  auto copy = std::make_shared<PixelCopy>();
  copy->fmt = v.fmt;
  if (v.fmt.table && v.fmt.tableSize > 0) copy->table.assign(v.fmt.table, v.fmt.table + v.fmt.tableSize);
  // Would otherwise still point into the bitmap's own table; MakeView points it at the copy.
  copy->fmt.table = nullptr;
  copy->width = v.width;
  copy->height = v.height;
  copy->stride = PixelSurface::StrideFor(v.width, v.fmt.bpp);
  copy->bytes.resize(static_cast<std::size_t>(copy->stride) * v.height);
  // Row steps by the view's signed stride, so a bottom-up bitmap is also stored top row first.
  for (int y = 0; y < v.height; ++y)
    std::memcpy(copy->bytes.data() + static_cast<std::size_t>(y) * copy->stride, v.Row(y),
                static_cast<std::size_t>(copy->stride));
  auto b = std::make_unique<BrushObj>();
  b->style = BS_PATTERN;
  b->monoPattern = v.fmt.bpp == 1;
  b->pattern = std::move(copy);
  return HBRUSH{AddObject(std::move(b))};
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
  if (!brush) return HBRUSH{};
  // lbHatch changes meaning with the style: a hatch number for BS_HATCHED, a bitmap handle for
  // BS_PATTERN.
  switch (brush->lbStyle) {
    case BS_SOLID: return CreateSolidBrush(brush->lbColor);
    case BS_NULL: {
      InitStockObjects();
      auto b = std::make_unique<BrushObj>();
      b->style = BS_NULL;
      return HBRUSH{AddObject(std::move(b))};
    }
    case BS_HATCHED: return CreateHatchBrush(static_cast<int>(brush->lbHatch), brush->lbColor);
    case BS_PATTERN: return CreatePatternBrush(HBITMAP{static_cast<std::uint32_t>(brush->lbHatch)});
    default:
      // DIB patterns given by address carry no length: CreateDIBPatternBrushPt.
      return HBRUSH{};
  }
}

HBRUSH CreateDIBPatternBrushPt(std::span<const BYTE> packed, UINT usage) {
  // No pattern comes near 1 GB; the bound also keeps the sizes below from wrapping.
  if (packed.size() < sizeof(BITMAPINFOHEADER) || packed.size() > (std::size_t{1} << 30)) return HBRUSH{};
  // Copy into aligned storage: the record may sit anywhere in a file.
  std::vector<std::uint32_t> aligned(packed.size() / 4 + 1);
  std::memcpy(aligned.data(), packed.data(), packed.size());
  const auto* info = reinterpret_cast<const BITMAPINFO*>(aligned.data());
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > 124 || h.biSize > packed.size()) return HBRUSH{};
  std::size_t tableBytes = 0;
  if (h.biBitCount <= 8) {
    // A zero biClrUsed means a full table: at 8 bits, 256 entries, so 1024 bytes of colours or 512
    // of palette indices.
    std::size_t n = h.biClrUsed ? h.biClrUsed : (std::size_t{1} << (h.biBitCount & 15));
    tableBytes = n * (usage == DIB_PAL_COLORS ? 2 : 4);
  } else if (h.biCompression == BI_BITFIELDS && h.biSize == sizeof(BITMAPINFOHEADER)) {
    tableBytes = 12;
  }
  // Must come before DescribeDib, which is given no length and reads the table behind the header.
  // It also keeps the subtraction below from wrapping.
  if (h.biSize + tableBytes > packed.size()) return HBRUSH{};
  DibDesc d;
  // Run-length bits are refused because the rows are copied below at a fixed stride.
  if (!DescribeDib(info, usage, nullptr, &d) || d.rle) return HBRUSH{};
  std::size_t offset = h.biSize + tableBytes;
  if (packed.size() - offset < d.imageSize) return HBRUSH{};
  auto copy = std::make_shared<PixelCopy>();
  copy->fmt = d.fmt;
  copy->table = d.table;
  copy->fmt.table = nullptr;
  copy->width = d.width;
  copy->height = d.height;
  copy->stride = d.stride;
  copy->bytes.resize(d.imageSize);
  // Stored top-down so the pattern's row 0 is its top row.
  for (int y = 0; y < d.height; ++y) {
    // In a bottom-up pattern of height 8, row 0 comes from stored row 7.
    int src = d.topDown ? y : d.height - 1 - y;
    std::memcpy(copy->bytes.data() + static_cast<std::size_t>(y) * d.stride,
                packed.data() + offset + static_cast<std::size_t>(src) * d.stride, static_cast<std::size_t>(d.stride));
  }
  auto b = std::make_unique<BrushObj>();
  b->style = BS_DIBPATTERNPT;
  b->dibPattern = true;
  b->pattern = std::move(copy);
  return HBRUSH{AddObject(std::move(b))};
}

}  // namespace plat
