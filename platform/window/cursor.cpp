// Cursors: the shared system cursors, cursor files (.cur, .ani) and the
// cursor shown.

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "platform/backend.h"
#include "platform/headless/transcript.h"
#include "platform/system/path.h"
#include "platform/window/input.h"
#include "platform/window/window_internal.h"

namespace plat {
namespace detail {
namespace {

// One loaded cursor. Shared entries are the system cursors: LoadCursorA hands the same one out
// again, and DestroyCursor leaves them in place.
struct CursorEntry {
  CursorData data;
  bool shared = false;
  std::string name;  // the system name or the file's name, for the transcript
};

// Slots and generations run in parallel, one generation per slot. A handle holds the slot number
// plus one in its low 16 bits and the slot's generation in its high 16 bits.
struct CursorTable {
  // Entries are held by pointer, so a CursorData address stays good when the vector grows.
  std::vector<std::unique_ptr<CursorEntry>> slots;
  std::vector<std::uint16_t> generations;
  // The cursor last set, kept even while showCount hides it.
  HCURSOR current;
  // Shown while this is 0 or more, so one ShowCursor(FALSE) from the start hides the cursor.
  int showCount = 0;
};

CursorTable& C() {
  static CursorTable t;
  return t;
}

struct SystemCursorName {
  WORD id;
  const char* name;
};
constexpr SystemCursorName kSystemCursors[] = {
    {IDC_ARROW, "IDC_ARROW"},       {IDC_IBEAM, "IDC_IBEAM"},       {IDC_WAIT, "IDC_WAIT"},
    {IDC_CROSS, "IDC_CROSS"},       {IDC_UPARROW, "IDC_UPARROW"},   {IDC_SIZE, "IDC_SIZE"},
    {IDC_ICON, "IDC_ICON"},         {IDC_SIZENWSE, "IDC_SIZENWSE"}, {IDC_SIZENESW, "IDC_SIZENESW"},
    {IDC_SIZEWE, "IDC_SIZEWE"},     {IDC_SIZENS, "IDC_SIZENS"},     {IDC_SIZEALL, "IDC_SIZEALL"},
    {IDC_NO, "IDC_NO"},             {IDC_HAND, "IDC_HAND"},         {IDC_APPSTARTING, "IDC_APPSTARTING"},
    {IDC_HELP, "IDC_HELP"},
};

// Handle 0x00020003 means slot 2 at generation 2. It resolves only while that slot is filled and
// its generation still matches, so a handle kept after DestroyCursor gives null even when the slot
// has been reused.
CursorEntry* Lookup(HCURSOR h) {
  CursorTable& t = C();
  std::uint32_t index = h.value & 0xFFFF;
  if (!h || index == 0 || index > t.slots.size()) return nullptr;
  if (t.generations[index - 1] != (h.value >> 16) || !t.slots[index - 1]) return nullptr;
  return t.slots[index - 1].get();
}

// Takes ownership and fills the first empty slot, keeping the generation DestroyCursor left there.
// A new slot starts at generation 1.
HCURSOR Add(std::unique_ptr<CursorEntry> e) {
  CursorTable& t = C();
  std::size_t i = 0;
  while (i < t.slots.size() && t.slots[i]) ++i;
  if (i == t.slots.size()) {
    // Keeps slot number plus one within the handle's low 16 bits; a full table gives the null
    // handle.
    if (t.slots.size() >= 0xFFFE) return HCURSOR();
    t.slots.emplace_back();
    t.generations.push_back(1);
  }
  t.slots[i] = std::move(e);
  return HCURSOR((static_cast<std::uint32_t>(t.generations[i]) << 16) | static_cast<std::uint32_t>(i + 1));
}

// A bounds-checked little-endian reader.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> b) : b_(b) {}
  // Comparing n with the bytes left, rather than adding at and n, means a huge n from a file can't
  // wrap round and pass.
  bool Has(std::size_t at, std::size_t n) const { return at <= b_.size() && n <= b_.size() - at; }
  // The read methods and Sub do no checking of their own; callers must first have covered the
  // range with Has.
  std::uint16_t U16(std::size_t at) const { return static_cast<std::uint16_t>(b_[at] | (b_[at + 1] << 8)); }
  std::uint32_t U32(std::size_t at) const {
    return static_cast<std::uint32_t>(b_[at]) | (static_cast<std::uint32_t>(b_[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b_[at + 2]) << 16) | (static_cast<std::uint32_t>(b_[at + 3]) << 24);
  }
  std::uint8_t U8(std::size_t at) const { return b_[at]; }
  std::span<const std::uint8_t> Sub(std::size_t at, std::size_t n) const { return b_.subspan(at, n); }
  std::size_t Size() const { return b_.size(); }

 private:
  std::span<const std::uint8_t> b_;
};

// Rows are padded to whole 32-bit words: 33 pixels at 1 bit need 64 bits, so 8 bytes, and 32
// pixels at 24 bits need 96.
std::size_t RowBytes(std::uint32_t width, std::uint32_t bpp) { return ((static_cast<std::size_t>(width) * bpp + 31) / 32) * 4; }

// One device-independent image of an icon or cursor resource.
bool ParseDibImage(std::span<const std::uint8_t> bytes, CursorImage* out) {
  // The data lies in the order header, palette, colour rows, mask rows, and each offset below is
  // built from the sizes before it.
  Reader r(bytes);
  if (!r.Has(0, 40)) return false;
  std::uint32_t headerSize = r.U32(0);
  // Longer headers are accepted; the palette then starts after the stated header size, not after
  // 40 bytes.
  if (headerSize < 40 || !r.Has(0, headerSize)) return false;
  auto width = static_cast<std::int32_t>(r.U32(4));
  auto height2 = static_cast<std::int32_t>(r.U32(8));
  std::uint16_t bpp = r.U16(14);
  std::uint32_t compression = r.U32(16);
  std::uint32_t colorsUsed = r.U32(32);
  if (compression != 0) return false;
  // These limits also keep the later size calculations and the pixel buffer small, at most 256 by
  // 256 pixels.
  if (width <= 0 || width > 256 || height2 <= 0 || height2 > 512) return false;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return false;
  // The stored height counts the colour rows and the mask rows together, so a 32-pixel cursor
  // stores 64. A stored height of 1 halves to 0 and is refused.
  int height = height2 / 2;
  if (height <= 0) return false;
  // A zero colour count means the full palette for the depth, such as 16 entries at 4 bits. Depths
  // above 8 bits have none here.
  std::size_t paletteCount = bpp <= 8 ? (colorsUsed ? colorsUsed : (1u << bpp)) : 0;
  if (paletteCount > 256) return false;
  std::size_t palette = headerSize;
  std::size_t xorAt = palette + paletteCount * 4;
  std::size_t xorRow = RowBytes(static_cast<std::uint32_t>(width), bpp);
  std::size_t andAt = xorAt + xorRow * static_cast<std::size_t>(height);
  std::size_t andRow = RowBytes(static_cast<std::uint32_t>(width), 1);
  // The palette lies before the colour rows, so this one check covers the palette reads too.
  if (!r.Has(xorAt, xorRow * static_cast<std::size_t>(height))) return false;
  // A missing or cut-off mask is not an error; the image is then treated as having no transparent
  // mask bits.
  bool haveMask = r.Has(andAt, andRow * static_cast<std::size_t>(height));
  out->width = width;
  out->height = height;
  out->argb.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  // Needs a full pass to settle: a 32-bit image whose alpha bytes are all zero carries no alpha,
  // and must take its transparency from the mask instead.
  bool anyAlpha = false;
  for (int y = 0; y < height; ++y) {
    std::size_t row = xorAt + xorRow * static_cast<std::size_t>(height - 1 - y);  // bottom-up rows
    for (int x = 0; x < width; ++x) {
      std::uint32_t px = 0;
      if (bpp == 32) {
        std::size_t at = row + static_cast<std::size_t>(x) * 4;
        px = r.U32(at);
        if (px >> 24) anyAlpha = true;
      } else if (bpp == 24) {
        std::size_t at = row + static_cast<std::size_t>(x) * 3;
        px = static_cast<std::uint32_t>(r.U8(at)) | (static_cast<std::uint32_t>(r.U8(at + 1)) << 8) |
             (static_cast<std::uint32_t>(r.U8(at + 2)) << 16);
      } else {
        std::size_t bitIndex = static_cast<std::size_t>(x) * bpp;
        std::uint8_t byte = r.U8(row + bitIndex / 8);
        // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 gives bit 12, so byte 1
        // and shift 0, the low half.
        unsigned shift = 8 - bpp - static_cast<unsigned>(bitIndex % 8);
        unsigned index = (byte >> shift) & ((1u << bpp) - 1);
        // An index beyond a short palette stays black instead of reading into the pixel rows.
        if (index < paletteCount) px = r.U32(palette + index * 4) & 0xFFFFFF;
      }
      out->argb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] = px;
    }
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint32_t& px = out->argb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
      // With real alpha present the pixels stay as stored and the mask is ignored.
      if (bpp == 32 && anyAlpha) continue;
      bool transparent = false;
      if (haveMask) {
        std::size_t row = andAt + andRow * static_cast<std::size_t>(height - 1 - y);
        transparent = (r.U8(row + static_cast<std::size_t>(x) / 8) >> (7 - x % 8)) & 1;
      }
      // A set mask bit clears the pixel whatever its colour; the others become fully opaque.
      px = transparent ? 0 : (px & 0xFFFFFF) | 0xFF000000u;
    }
  }
  return true;
}

}  // namespace

// Drop all handles from before this call: generations restart too, so the first new cursor gets
// 0x00010001 again. The backend is not told.
void ResetCursors() {
  CursorTable& t = C();
  t.slots.clear();
  t.generations.clear();
  t.current = HCURSOR();
  t.showCount = 0;
}

bool CursorShown() { return C().showCount >= 0; }

}  // namespace detail

using namespace detail;

// Reads a still cursor or icon: a 6-byte header, 16-byte directory entries, then the images they
// point to. out is written only on success.
bool ParseCursorFile(std::span<const std::uint8_t> bytes, CursorData* out) {
  if (!out) return false;
  Reader r(bytes);
  if (!r.Has(0, 6) || r.U16(0) != 0) return false;
  std::uint16_t type = r.U16(2);
  std::uint16_t count = r.U16(4);
  if ((type != 1 && type != 2) || count == 0 || !r.Has(6, static_cast<std::size_t>(count) * 16)) return false;
  // The 32x32 image when there is one, else the first.
  std::size_t pick = 0;
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t e = 6 + i * 16;
    if (r.U8(e) == 32 && r.U8(e + 1) == 32) {
      pick = i;
      break;
    }
  }
  std::size_t e = 6 + pick * 16;
  std::uint32_t size = r.U32(e + 8);
  std::uint32_t offset = r.U32(e + 12);
  if (!r.Has(offset, size)) return false;
  CursorImage img;
  if (!ParseDibImage(r.Sub(offset, size), &img)) return false;
  if (type == 2) {
    // Cursor entries store the hotspot, clamped here to lie inside the image: x = 40 in a 32-pixel
    // image becomes 31.
    img.hotspot = POINT{std::min<LONG>(r.U16(e + 4), img.width - 1), std::min<LONG>(r.U16(e + 6), img.height - 1)};
  } else {
    // Icon entries have no hotspot, so the centre is used.
    img.hotspot = POINT{img.width / 2, img.height / 2};
  }
  *out = CursorData{};
  out->frames.push_back(std::move(img));
  out->frameMs.push_back(0);
  return true;
}

// Collects header, rates, sequence and frames in one walk over the chunks, then expands them into
// one image and one duration per step. Chunks may come in any order, since nothing is combined
// until the walk ends. Use out only when the result is true.
bool ParseAnimatedCursor(std::span<const std::uint8_t> bytes, CursorData* out) {
  if (!out) return false;
  Reader r(bytes);
  if (!r.Has(0, 12) || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "ACON", 4) != 0)
    return false;
  // The RIFF size leaves out its own 8-byte prefix; the smaller of that end and the real data
  // length bounds the walk.
  std::size_t end = std::min<std::size_t>(r.Size(), static_cast<std::size_t>(r.U32(4)) + 8);
  constexpr std::uint32_t kMaxFrames = 1024;
  std::uint32_t frameCount = 0;
  std::uint32_t stepCount = 0;
  std::uint32_t defaultRate = 10;
  bool haveHeader = false;
  std::vector<CursorImage> frames;
  std::vector<std::uint32_t> rates;
  std::vector<std::uint32_t> sequence;

  // Takes itself as a parameter so that it can recurse into LIST chunks. Icons count only directly
  // inside a "fram" list, and unknown chunks are stepped over. A chunk that runs past its parent
  // fails the whole file.
  auto walk = [&](auto&& self, std::size_t at, std::size_t stop, bool inFrames) -> bool {
    while (at + 8 <= stop && r.Has(at, 8)) {
      const std::uint8_t* id = bytes.data() + at;
      std::uint32_t size = r.U32(at + 4);
      std::size_t body = at + 8;
      if (!r.Has(body, size) || body + size > stop) return false;
      if (std::memcmp(id, "anih", 4) == 0 && size >= 36) {
        frameCount = r.U32(body + 4);
        stepCount = r.U32(body + 8);
        defaultRate = r.U32(body + 28);
        haveHeader = true;
        if (frameCount == 0 || frameCount > kMaxFrames || stepCount > kMaxFrames) return false;
      } else if (std::memcmp(id, "rate", 4) == 0) {
        for (std::size_t i = 0; i + 4 <= size && rates.size() < kMaxFrames; i += 4) rates.push_back(r.U32(body + i));
      } else if (std::memcmp(id, "seq ", 4) == 0) {
        for (std::size_t i = 0; i + 4 <= size && sequence.size() < kMaxFrames; i += 4) sequence.push_back(r.U32(body + i));
      } else if (std::memcmp(id, "LIST", 4) == 0 && size >= 4) {
        bool fram = std::memcmp(bytes.data() + body, "fram", 4) == 0;
        if (!self(self, body + 4, body + size, fram)) return false;
      } else if (inFrames && std::memcmp(id, "icon", 4) == 0) {
        if (frames.size() >= kMaxFrames) return false;
        CursorData one;
        // Each frame is a complete cursor or icon file of its own, so it brings its own hotspot.
        if (!ParseCursorFile(r.Sub(body, size), &one)) return false;
        frames.push_back(std::move(one.frames.front()));
      }
      // Chunks are padded to even length: a 5-byte body moves on by 6.
      at = body + size + (size & 1);
    }
    return true;
  };
  if (!walk(walk, 12, end, false)) return false;
  if (!haveHeader || frames.empty()) return false;
  // A header without a step count plays each frame once.
  if (stepCount == 0) stepCount = static_cast<std::uint32_t>(frames.size());
  *out = CursorData{};
  for (std::uint32_t step = 0; step < stepCount; ++step) {
    // The sequence maps steps to frames: with four steps, 0, 1, 2, 1 plays three frames there and
    // back, copying frame 1 twice. Steps beyond its end use their own number as the frame.
    std::uint32_t index = step < sequence.size() ? sequence[step] : step;
    if (index >= frames.size()) return false;
    std::uint32_t jiffies = step < rates.size() ? rates[step] : defaultRate;
    out->frames.push_back(frames[index]);
    // The default of 10 jiffies gives 166 ms, rounded down.
    out->frameMs.push_back(jiffies * 1000 / 60);  // jiffies are 1/60 s
  }
  return true;
}

// The table owns the result; don't keep the pointer past DestroyCursor or ResetCursors.
const CursorData* GetCursorData(HCURSOR cursor) {
  CursorEntry* e = Lookup(cursor);
  return e ? &e->data : nullptr;
}

HCURSOR LoadCursorA(HINSTANCE instance, WORD id) {
  if (instance) return HCURSOR();  // the program carries no cursor resources
  const char* name = nullptr;
  for (const SystemCursorName& s : kSystemCursors) {
    if (s.id == id) name = s.name;
  }
  if (!name) return HCURSOR();
  CursorTable& t = C();
  // A system cursor is created at its first request and found here afterwards, so repeated loads
  // give equal handles and use one slot.
  for (std::size_t i = 0; i < t.slots.size(); ++i) {
    if (t.slots[i] && t.slots[i]->shared && t.slots[i]->data.systemId == id)
      return HCURSOR((static_cast<std::uint32_t>(t.generations[i]) << 16) | static_cast<std::uint32_t>(i + 1));
  }
  auto e = std::make_unique<CursorEntry>();
  e->shared = true;
  e->data.systemId = id;
  e->name = name;
  return Add(std::move(e));
}

HCURSOR LoadCursorFromFileA(const char* path) {
  if (!path || !*path) return HCURSOR();
  // The engine names files as publications store them; host paths pass as they are.
  std::string host = path[0] == '/' ? std::string(path) : HostPathFromStored(path);
  std::ifstream in(host, std::ios::binary);
  if (!in) return HCURSOR();
  std::vector<std::uint8_t> bytes;
  constexpr std::size_t kMaxFile = 4 << 20;
  char buf[65536];
  // Stops once the limit is passed, so an oversized file is refused after at most one extra 64 KB
  // block.
  while (in && bytes.size() <= kMaxFile) {
    in.read(buf, sizeof buf);
    bytes.insert(bytes.end(), buf, buf + in.gcount());
  }
  if (bytes.size() > kMaxFile) return HCURSOR();
  auto e = std::make_unique<CursorEntry>();
  // The RIFF form is tried first; a file that is neither form adds nothing to the table.
  if (!ParseAnimatedCursor(bytes, &e->data) && !ParseCursorFile(bytes, &e->data)) return HCURSOR();
  std::string p = path;
  // Either kind of slash may appear, as stored and host paths both arrive here.
  std::size_t slash = p.find_last_of("/\\");
  e->name = slash == std::string::npos ? p : p.substr(slash + 1);
  return Add(std::move(e));
}

HCURSOR SetCursor(HCURSOR cursor) {
  CursorTable& t = C();
  HCURSOR old = t.current;
  // An unknown or destroyed handle counts as no cursor.
  if (cursor && !Lookup(cursor)) cursor = HCURSOR();
  // Setting the same cursor again reaches neither the backend nor the transcript.
  if (cursor == old) return old;
  t.current = cursor;
  GetBackend().OnCursorChanged(cursor);
  if (TranscriptActive()) {
    CursorEntry* e = Lookup(cursor);
    TranscriptEvent ev("cursor");
    if (!e) ev.Field("cursor", "none");
    else if (e->shared) ev.Field("cursor", e->name);
    else ev.Field("cursor", "file").Field("file", e->name);
    ev.Write();
  }
  return old;
}

HCURSOR GetCursor() {
  CursorTable& t = C();
  if (t.current && !Lookup(t.current)) t.current = HCURSOR();
  return t.current;
}

BOOL DestroyCursor(HCURSOR cursor) {
  // Fails for null and for handles already destroyed, so a second call returns FALSE.
  CursorEntry* e = Lookup(cursor);
  if (!e) return FALSE;
  if (e->shared) return TRUE;  // system cursors are shared: destroying one does nothing
  CursorTable& t = C();
  std::size_t i = (cursor.value & 0xFFFF) - 1;
  t.slots[i].reset();
  // Raised before the slot can be reused, which is what makes old handles fail in Lookup. After
  // 65535 it wraps to 1, skipping 0.
  t.generations[i] = static_cast<std::uint16_t>(t.generations[i] + 1);
  if (t.generations[i] == 0) t.generations[i] = 1;
  // The table must not go on naming a destroyed cursor, so the backend is told there is none.
  if (t.current == cursor) {
    t.current = HCURSOR();
    GetBackend().OnCursorChanged(HCURSOR());
  }
  return TRUE;
}

int ShowCursor(BOOL show) {
  CursorTable& t = C();
  bool before = t.showCount >= 0;
  t.showCount += show ? 1 : -1;
  // Calls nest, and the backend hears only when the count crosses between -1 and 0. Two hides need
  // two shows.
  if (before != (t.showCount >= 0)) GetBackend().OnCursorChanged(t.current);
  return t.showCount;
}

// The 0x10000 bit keeps the handle non-null even for id 0, and 0x20000 separates ids loaded with
// an instance: id 5 gives 0x10005 or 0x30005.
HICON LoadIconA(HINSTANCE instance, WORD id) {
  // Icons are only handed back to the layer (window classes); a handle that
  // names the resource is enough.
  return HICON(0x10000u | id | (instance ? 0x20000u : 0u));
}

// Icons own no table entry, so there is nothing to release and only null fails.
BOOL DestroyIcon(HICON icon) { return icon ? TRUE : FALSE; }

}  // namespace plat
