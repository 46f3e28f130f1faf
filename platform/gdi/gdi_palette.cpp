// Palettes: logical palettes, selection and realisation into the system
// palette of the emulated 8-bit screen, nearest colours.

#include "platform/gdi/gdi_internal.h"

namespace plat {
namespace gdi {
namespace {

// The twenty static colours: ten at the bottom, ten at the top.
constexpr PALETTEENTRY kStaticLow[10] = {{0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},
                                         {128, 128, 0, 0},   {0, 0, 128, 0},     {128, 0, 128, 0},
                                         {0, 128, 128, 0},   {192, 192, 192, 0}, {192, 220, 192, 0},
                                         {164, 200, 240, 0}};
constexpr PALETTEENTRY kStaticHigh[10] = {{255, 251, 240, 0}, {160, 160, 164, 0}, {128, 128, 128, 0},
                                          {255, 0, 0, 0},     {0, 255, 0, 0},     {255, 255, 0, 0},
                                          {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},
                                          {255, 255, 255, 0}};

// One instance stands for the whole emulated screen palette. `used` marks slots 10 to 245 claimed
// by a realised palette. Static slots are not marked there, so lookups must test IsStatic as well.
// `serial` rises when a realisation alters the colours.
struct SystemPal {
  PALETTEENTRY entries[256];
  bool used[256] = {};
  std::uint32_t serial = 0;
  SystemPal() {
    for (int i = 0; i < 256; ++i) entries[i] = {0, 0, 0, 0};
    for (int i = 0; i < 10; ++i) {
      entries[i] = kStaticLow[i];
      // The high statics land in slots 246 to 255, which matches the range IsStatic tests.
      entries[246 + i] = kStaticHigh[i];
    }
  }
};
SystemPal& Sys() {
  static SystemPal s;
  return s;
}

bool IsStatic(int i) { return i < 10 || i >= 246; }

// Squared distance is enough to rank candidates, so no root is taken. The channel bytes promote to
// int before subtracting, so differences may be negative; the largest result is 3 * 255 * 255 =
// 195075.
long Dist(const PALETTEENTRY& e, COLORREF c) {
  long dr = e.peRed - GetRValue(c), dg = e.peGreen - GetGValue(c), db = e.peBlue - GetBValue(c);
  return dr * dr + dg * dg + db * db;
}

// Flags are left out on purpose: slots are stored with flags 0, while the entries compared with
// them may carry PC_ bits.
bool Equal(const PALETTEENTRY& a, const PALETTEENTRY& b) {
  return a.peRed == b.peRed && a.peGreen == b.peGreen && a.peBlue == b.peBlue;
}

}  // namespace

const PALETTEENTRY* SystemPalette() { return Sys().entries; }

int NearestStatic(COLORREF rgb) {
  const PALETTEENTRY* e = Sys().entries;
  int best = 0;
  long bestD = -1;
  for (int k = 0; k < 20; ++k) {
    // k from 10 to 19 jumps over the middle of the palette: 10 becomes slot 246 and 19 becomes
    // slot 255.
    int i = k < 10 ? k : 236 + k;
    long d = Dist(e[i], rgb);
    if (bestD < 0 || d < bestD) {
      bestD = d;
      best = i;
    }
  }
  return best;
}

int NearestSystem(COLORREF rgb) {
  const SystemPal& s = Sys();
  int best = 0;
  long bestD = -1;
  for (int i = 0; i < 256; ++i) {
    // An unclaimed slot may still hold the colour of an earlier palette, so it must not be offered
    // as a match. The statics stay eligible, so there is a valid answer even before anything is
    // realised.
    if (!IsStatic(i) && !s.used[i]) continue;
    long d = Dist(s.entries[i], rgb);
    if (bestD < 0 || d < bestD) {
      bestD = d;
      best = i;
    }
  }
  return best;
}

// Returns an index into this palette, not a system slot. On a tie the lowest index wins, because a
// later entry must be strictly closer. An empty palette yields 0, so callers that care have to
// check first, as GetNearestPaletteIndex does.
int PaletteObj::Nearest(COLORREF rgb) {
  // Dropping the top byte lets 0x02FF0000 and 0x00FF0000 share one cache key.
  rgb &= 0x00FFFFFF;
  auto it = nearestCache.find(rgb);
  if (it != nearestCache.end()) return it->second;
  int best = 0;
  long bestD = -1;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    long d = Dist(entries[i], rgb);
    if (bestD < 0 || d < bestD) {
      bestD = d;
      best = static_cast<int>(i);
    }
  }
  // The cache is emptied whole once it has grown past 65536 colours, which bounds its memory
  // without tracking age.
  if (nearestCache.size() > 65536) nearestCache.clear();
  nearestCache.emplace(rgb, best);
  return best;
}

// Fills sysIndex from the system palette as it stands. Unlike RealizeBackground it claims no slot
// and leaves the serial alone.
void MapPaletteBackground(PaletteObj* pal) {
  pal->sysIndex.resize(pal->entries.size());
  for (std::size_t i = 0; i < pal->entries.size(); ++i) {
    const PALETTEENTRY& e = pal->entries[i];
    // An explicit entry names a system slot rather than a colour: peRed 37 maps straight to slot
    // 37.
    if (e.peFlags & PC_EXPLICIT) {
      pal->sysIndex[i] = e.peRed;
      continue;
    }
    pal->sysIndex[i] = static_cast<std::uint8_t>(NearestSystem(RGB(e.peRed, e.peGreen, e.peBlue)));
  }
}

namespace {

// Foreground realisation takes over every free entry of the system palette.
UINT RealizeForeground(PaletteObj* pal) {
  SystemPal& s = Sys();
  // Claims are released but the colours stay. Realising the same palette again therefore writes
  // equal colours into the same slots, and the serial does not move.
  for (int i = 10; i < 246; ++i) s.used[i] = false;
  bool changed = false;
  int next = 10;
  pal->sysIndex.assign(pal->entries.size(), 0);
  for (std::size_t i = 0; i < pal->entries.size(); ++i) {
    const PALETTEENTRY& e = pal->entries[i];
    if (e.peFlags & PC_EXPLICIT) {
      pal->sysIndex[i] = e.peRed;
      continue;
    }
    int found = -1;
    // Entries with these flags skip the search for an equal colour and go straight to the next
    // free slot.
    if (!(e.peFlags & (PC_RESERVED | PC_NOCOLLAPSE))) {
      for (int k = 0; k < 256 && found < 0; ++k) {
        if ((IsStatic(k) || s.used[k]) && Equal(s.entries[k], e)) found = k;
      }
    }
    // `next` hands out slots 10 to 245, so at most 236 entries get one. Later entries without an
    // exact match fall through to the nearest colour.
    if (found < 0 && next < 246) {
      found = next++;
      // The comparison has to come before the slot is overwritten, or no change would be seen.
      if (!Equal(s.entries[found], e)) changed = true;
      s.entries[found] = {e.peRed, e.peGreen, e.peBlue, 0};
      s.used[found] = true;
    }
    if (found < 0) found = NearestSystem(RGB(e.peRed, e.peGreen, e.peBlue));
    pal->sysIndex[i] = static_cast<std::uint8_t>(found);
  }
  if (changed) ++s.serial;
  return static_cast<UINT>(pal->entries.size());
}

// Background realisation uses exact matches and entries still free.
UINT RealizeBackground(PaletteObj* pal) {
  // Existing claims are kept here, unlike in the foreground case, so colours of palettes realised
  // earlier survive.
  SystemPal& s = Sys();
  bool changed = false;
  pal->sysIndex.assign(pal->entries.size(), 0);
  for (std::size_t i = 0; i < pal->entries.size(); ++i) {
    const PALETTEENTRY& e = pal->entries[i];
    if (e.peFlags & PC_EXPLICIT) {
      pal->sysIndex[i] = e.peRed;
      continue;
    }
    int found = -1;
    for (int k = 0; k < 256 && found < 0; ++k)
      if ((IsStatic(k) || s.used[k]) && Equal(s.entries[k], e)) found = k;
    for (int k = 10; k < 246 && found < 0; ++k) {
      if (!s.used[k]) {
        s.entries[k] = {e.peRed, e.peGreen, e.peBlue, 0};
        s.used[k] = true;
        // Claiming a slot counts as a change even if it already held this colour.
        changed = true;
        found = k;
      }
    }
    if (found < 0) found = NearestSystem(RGB(e.peRed, e.peGreen, e.peBlue));
    pal->sysIndex[i] = static_cast<std::uint8_t>(found);
  }
  if (changed) ++s.serial;
  return static_cast<UINT>(pal->entries.size());
}

}  // namespace
}  // namespace gdi

using namespace gdi;

HPALETTE CreatePalette(const LOGPALETTE* lp) {
  if (!lp || lp->palVersion != 0x300 || lp->palNumEntries == 0) return HPALETTE{};
  InitStockObjects();
  auto pal = std::make_unique<PaletteObj>();
  // The entries are copied, so the caller may free its LOGPALETTE afterwards; palPalEntry must
  // really hold palNumEntries items.
  pal->entries.assign(lp->palPalEntry, lp->palPalEntry + lp->palNumEntries);
  return HPALETTE{AddObject(std::move(pal))};
}

HPALETTE SelectPalette(HDC h, HPALETTE palette, BOOL forceBackground) {
  DC* dc = GetDC(h);
  if (!dc || !GetAs<PaletteObj>(palette, ObjType::Palette)) return HPALETTE{};
  HGDIOBJ old = dc->st.palette;
  // Set before the early return, so selecting the same palette again can still switch between
  // foreground and background.
  dc->paletteBackground = forceBackground != FALSE;
  if (old == palette) return HPALETTE{old};
  // The new palette is referenced before it is stored and the old one released after it is
  // replaced, so st.palette names a referenced object throughout.
  Ref(palette);
  dc->st.palette = palette;
  Unref(old);
  return HPALETTE{old};
}

UINT RealizePalette(HDC h) {
  DC* dc = GetDC(h);
  if (!dc) return GDI_ERROR;
  PaletteObj* pal = dc->Palette();
  if (!pal) return GDI_ERROR;
  if (pal->stock || GetScreenFormat().bitsPerPixel != 8) return 0;
  return dc->paletteBackground ? RealizeBackground(pal) : RealizeForeground(pal);
}

COLORREF GetNearestColor(HDC h, COLORREF colour) {
  DC* dc = GetDC(h);
  if (!dc) return CLR_INVALID;
  View v = dc->TargetView();
  Format f = v.Valid() ? v.fmt : ScreenPixelFormat();
  // The round trip through a raw pixel value gives the colour the target format can really show.
  // Without a valid target the screen format decides.
  return RawToRGB(f, dc->ToRaw(f, colour));
}

UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF colour) {
  PaletteObj* pal = GetAs<PaletteObj>(palette, ObjType::Palette);
  if (!pal || pal->entries.empty()) return CLR_INVALID;
  return static_cast<UINT>(pal->Nearest(colour & 0x00FFFFFF));
}

UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries) {
  PaletteObj* pal = GetAs<PaletteObj>(palette, ObjType::Palette);
  if (!pal) return 0;
  UINT size = static_cast<UINT>(pal->entries.size());
  // A null buffer asks for the size, whatever `start` and `count` are.
  if (!entries) return size;
  if (start >= size) return 0;
  // `start` is below `size` here, so the subtraction cannot wrap: size 16, start 10, count 20
  // copies 6 entries.
  UINT n = std::min(count, size - start);
  std::memcpy(entries, pal->entries.data() + start, n * sizeof(PALETTEENTRY));
  return n;
}

UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries) {
  PaletteObj* pal = GetAs<PaletteObj>(palette, ObjType::Palette);
  if (!pal || pal->stock || !entries) return 0;
  UINT size = static_cast<UINT>(pal->entries.size());
  if (start >= size) return 0;
  UINT n = std::min(count, size - start);
  std::memcpy(pal->entries.data() + start, entries, n * sizeof(PALETTEENTRY));
  // Both tables derive from the entries and would give stale indices. sysIndex stays empty until
  // the palette is realised or mapped again; the system palette is not touched here.
  pal->nearestCache.clear();
  pal->sysIndex.clear();
  return n;
}

UINT GetSystemPaletteEntries(HDC h, UINT start, UINT count, PALETTEENTRY* entries) {
  if (!GetDC(h)) return 0;
  if (GetScreenFormat().bitsPerPixel != 8) return 0;
  if (!entries) return 256;
  if (start >= 256) return 0;
  UINT n = std::min<UINT>(count, 256 - start);
  std::memcpy(entries, Sys().entries + start, n * sizeof(PALETTEENTRY));
  return n;
}

std::uint32_t GetSystemPaletteSerial() { return Sys().serial; }

}  // namespace plat
