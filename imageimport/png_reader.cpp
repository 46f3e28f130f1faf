// PNG files into packed DIBs: chunk order kept with a small state, image
// data through the library's own inflater, rows unfiltered and converted
// pass by pass.

#include <algorithm>
#include <cstring>
#include <new>

#include "imageimport/import_request.h"
#include "imageimport/inflate.h"
#include "platform/system/global_memory.h"
#include "platform/system/runtime.h"

using plat::HGLOBAL;

namespace {

// Walks a PNG's chunks and fills a bottom-up DIB, plus an 8-bit alpha DIB when the pixels carry
// alpha. One state object passes through the whole chain: the header step sizes and allocates the
// blocks, and palette and transparency steps then fill in details. Image data runs from the input
// buffer through the inflater to the output buffer, where rows are cut out, unfiltered against the
// row before and converted. Rows and compressed data may straddle buffers and chunks, so progress
// within a row lives in the state, not in locals. Without decoding, the header alone is read and
// no block is allocated.
constexpr std::uint32_t kIoBufferSize = 0x7FFF;
constexpr std::uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

// Packs four characters in the same big-endian order as BigEndian32, so a chunk type read from the
// file compares directly with a literal.
constexpr std::uint32_t Tag(const char (&t)[5]) {
  return std::uint32_t(std::uint8_t(t[0])) << 24 | std::uint32_t(std::uint8_t(t[1])) << 16 |
         std::uint32_t(std::uint8_t(t[2])) << 8 | std::uint32_t(std::uint8_t(t[3]));
}

std::uint32_t BigEndian32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// Start and step of the pixels one interlace pass covers: pixel i of row r in the pass lands at
// column colStart + i * colStep, row rowStart + r * rowStep.
struct Adam7 {
  std::uint32_t colStart, colStep, rowStart, rowStep;
};
constexpr Adam7 kAdam7[7] = {{0, 8, 0, 8}, {4, 8, 0, 8}, {0, 4, 4, 8}, {2, 4, 0, 4},
                             {0, 2, 2, 4}, {1, 2, 0, 2}, {0, 1, 1, 2}};

// A movable zero-initialised global block, locked while held.
struct Block {
  HGLOBAL handle;
  std::uint8_t* bytes = nullptr;

  // GHND gives zeroed memory, and the reader relies on it: the 8 bytes before each row buffer must
  // be zero, and DIB rows that never receive data stay zero. On failure nothing is held.
  bool Allocate(std::size_t size) {
    handle = plat::GlobalAlloc(plat::GHND, size);
    if (!handle) return false;
    bytes = static_cast<std::uint8_t*>(plat::GlobalLock(handle));
    if (!bytes) {
      plat::GlobalFree(handle);
      handle = {};
      return false;
    }
    return true;
  }
  void Unlock() {
    if (bytes) plat::GlobalUnlock(handle);
    bytes = nullptr;
  }
  // Works on an empty or already unlocked block, so cleanup need not know how far allocation got.
  // There is no destructor: whoever holds the block must call this or hand the handle on.
  void Free() {
    Unlock();
    if (handle) plat::GlobalFree(handle);
    handle = {};
  }
};

// Size of one pass; rowBytes leaves out the filter byte that precedes each row. A non-interlaced
// picture is a single pass of full size.
struct Pass {
  std::uint32_t width = 0, rowBytes = 0, rows = 0;
};

struct ZpPngState {
  ZpImportRequest* request = nullptr;
  bool decode = false;
  bool alphaWanted = false;
  plat::HFILE file = plat::HFILE_ERROR;
  std::uint32_t fileSize = 0;

  // Image information handed back.
  std::uint16_t interlace = 0;
  std::uint32_t width = 0, height = 0;
  std::uint16_t dibBits = 0;
  std::uint32_t colours = 0;
  std::uint32_t imageSize = 0;
  // First palette index whose alpha is 0; -1 means none.
  std::int16_t transparentIndex = -1;

  // From IHDR.
  std::uint8_t depth = 0, colourType = 0, filterMethod = 0;
  // Bits per pixel in the file, which can differ from dibBits: 16-bit RGBA is 64 here but 24 in
  // the DIB.
  std::uint32_t sourceBits = 0;
  std::uint32_t sourceRowBytes = 0;

  int passes = 1;
  Pass pass[7];
  // Position in the row stream. These fields outlive a call to AssembleRows because a row may end
  // in a later buffer or a later IDAT chunk.
  int currentPass = 0;
  std::uint32_t currentRow = 0;
  std::uint32_t rowReceived = 0;
  bool atRowStart = true;
  std::uint8_t filter = 0;

  Block dib, alpha;
  std::uint8_t* dibPixels = nullptr;
  std::uint8_t* alphaPixels = nullptr;
  std::uint32_t dibStride = 0, alphaStride = 0;
  std::uint32_t tableSize = 0;     // entries the DIB's table holds
  std::uint32_t tableEntries = 0;  // entries set from PLTE
  std::uint32_t paletteEntries = 0;

  // Working buffers, needed only while chunks are read. raw holds the filtered row; current and
  // previous hold unfiltered rows and trade places after each one.
  Block input, output, raw, current, previous;
  ZpInflateState* inflate = nullptr;
};

// A short read counts as failure, the same as an error return, so callers never see a partly
// filled buffer as success.
bool ReadExact(ZpPngState& s, void* buffer, std::uint32_t n) {
  return plat::_lread(s.file, buffer, n) == n;
}

// Skips chunk data in reads of at most 1024 bytes.
bool Skip(ZpPngState& s, std::uint32_t n) {
  std::uint8_t scratch[1024];
  while (n) {
    const std::uint32_t step = std::min<std::uint32_t>(n, sizeof scratch);
    if (!ReadExact(s, scratch, step)) return false;
    n -= step;
  }
  return true;
}

void WriteHeader(std::uint8_t* p, std::uint32_t width, std::uint32_t height, unsigned bits) {
  plat::BITMAPINFOHEADER h;
  h.biSize = sizeof h;
  h.biWidth = static_cast<plat::LONG>(width);
  h.biHeight = static_cast<plat::LONG>(height);
  h.biPlanes = 1;
  h.biBitCount = static_cast<plat::WORD>(bits);
  h.biCompression = plat::BI_RGB;
  // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 words, so 16
  // bytes. ParseHeader computes dibStride by the same formula, and the two must agree.
  h.biSizeImage = height * ((width * bits + 31) / 32) * 4;
  h.biClrUsed = h.biClrImportant = bits < 24 ? (1u << bits) : 0;
  std::memcpy(p, &h, sizeof h);
}

// The step spreads the entries over 0 to 255: 16 entries with step 17 end at 15 * 17 = 255.
void WriteGreyTable(std::uint8_t* table, unsigned entries, unsigned step) {
  for (unsigned i = 0; i < entries; ++i) {
    const std::uint8_t g = static_cast<std::uint8_t>(std::min(255u, i * step));
    table[4 * i] = table[4 * i + 1] = table[4 * i + 2] = g;
    table[4 * i + 3] = 0;
  }
}

// Checks the header, derives the sizes and, when decoding, allocates what the later steps use. An
// early return can leave some blocks allocated; ReadPNGChunks frees them.
std::uint16_t ParseHeader(ZpPngState& s, std::uint32_t length) {
  if (length != 13) return kZpPngHeaderLength;
  std::uint8_t b[13];
  if (!ReadExact(s, b, 13)) return kZpReadFailure;
  const std::uint32_t width = BigEndian32(b);
  const std::uint32_t height = BigEndian32(b + 4);
  const std::uint8_t depth = b[8], type = b[9], compression = b[10], filter = b[11], interlace = b[12];
  // The upper limit also keeps imageSize within 32 bits: 32768 rows of 98304 bytes (24-bit pixels)
  // are 3,221,225,472.
  if (width < 1 || width > 32768 || height < 1 || height > 32768) return kZpPngBadHeader;
  if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16) return kZpPngBadHeader;
  if (type != 0 && type != 2 && type != 3 && type != 4 && type != 6) return kZpPngBadHeader;
  if (type == 3 && depth > 8) return kZpPngBadHeader;
  if ((type == 2 || type == 4 || type == 6) && depth < 8) return kZpPngBadHeader;
  if (compression != 0 || filter != 0 || interlace > 1) return kZpPngBadHeader;

  s.width = width;
  s.height = height;
  s.depth = depth;
  s.colourType = type;
  s.filterMethod = filter;
  s.interlace = interlace;
  switch (type) {
    case 2: s.sourceBits = 3u * depth; break;
    case 4: s.sourceBits = 2u * depth; break;
    case 6: s.sourceBits = 4u * depth; break;
    default: s.sourceBits = depth; break;
  }
  s.sourceRowBytes = static_cast<std::uint32_t>((std::uint64_t{width} * s.sourceBits + 7) / 8);
  if (type == 2 || type == 6) {
    s.dibBits = 24;
  } else if (type == 4) {
    s.dibBits = 8;
  } else {
    // A DIB depth of 2 is not used, so 2-bit samples are widened to 4 bits. 16-bit samples are cut
    // to 8.
    s.dibBits = depth == 1 ? 1 : depth <= 4 ? 4 : 8;
  }
  s.colours = 1u << s.dibBits;
  s.dibStride = (width * s.dibBits + 31) / 32 * 4;
  s.alphaStride = (width * 8 + 31) / 32 * 4;
  s.imageSize = height * s.dibStride;
  if (interlace) {
    s.passes = 7;
    for (int p = 0; p < 7; ++p) {
      const Adam7& a = kAdam7[p];
      Pass& q = s.pass[p];
      // Rounds up the pixels left after the start. For a 5 by 5 picture, pass index 1 gets (8 + 5
      // - 4 - 1) / 8 = 1 column. The test on rowStart makes the width 0 when the pass has no rows,
      // and the next line does the reverse, so AssembleRows can recognise an empty pass from
      // either value.
      q.width = a.rowStart < height ? (a.colStep + width - a.colStart - 1) / a.colStep : 0;
      q.rows = a.colStart < width ? (a.rowStep + height - a.rowStart - 1) / a.rowStep : 0;
      q.rowBytes = static_cast<std::uint32_t>((std::uint64_t{q.width} * s.sourceBits + 7) / 8);
    }
  } else {
    s.passes = 1;
    s.pass[0] = {width, s.sourceRowBytes, height};
  }
  if (!s.decode) return kZpOk;

  // A stored size is outside input: no picture may need more memory than
  // its data could fill. Deflate expands at most 1032-fold and the DIB
  // (with its alpha companion) holds at most 4 bytes per byte of rows.
  const bool hasAlpha = type == 4 || type == 6;
  const std::uint64_t pixels = std::uint64_t{s.imageSize} + (hasAlpha ? std::uint64_t{height} * s.alphaStride : 0);
  // The fixed 16 MB lets small files hold large flat pictures: a 100-byte file may ask for
  // 16,777,216 + 412,800 bytes. If the file size could not be found it is 0, and only the fixed
  // part remains.
  if (pixels > (std::uint64_t{16} << 20) + std::uint64_t{s.fileSize} * 1032 * 4) return kZpNoMemory;

  s.tableSize = s.dibBits < 24 ? (1u << s.dibBits) : 0;
  const std::size_t headerBytes = sizeof(plat::BITMAPINFOHEADER) + 4 * std::size_t{s.tableSize};
  if (!s.dib.Allocate(headerBytes + s.imageSize)) return kZpNoMemory;
  WriteHeader(s.dib.bytes, width, height, s.dibBits);
  std::uint8_t* table = s.dib.bytes + sizeof(plat::BITMAPINFOHEADER);
  if (type == 0) {
    // Depth 2 fills just the first four of the 16 entries (0, 85, 170, 255), since its samples
    // never exceed 3.
    if (depth == 1) WriteGreyTable(table, 2, 255);
    if (depth == 2) WriteGreyTable(table, 4, 85);
    if (depth == 4) WriteGreyTable(table, 16, 17);
    if (depth >= 8) WriteGreyTable(table, 256, 1);
  } else if (type == 4) {
    WriteGreyTable(table, 256, 1);
  }
  s.dibPixels = s.dib.bytes + headerBytes;
  if (hasAlpha) {
    const std::size_t alphaHeader = sizeof(plat::BITMAPINFOHEADER) + 4 * 256;
    if (!s.alpha.Allocate(alphaHeader + std::size_t{height} * s.alphaStride)) return kZpNoMemory;
    WriteHeader(s.alpha.bytes, width, height, 8);
    WriteGreyTable(s.alpha.bytes + sizeof(plat::BITMAPINFOHEADER), 256, 1);
    s.alphaPixels = s.alpha.bytes + alphaHeader;
  }
  // Eight bytes go in front of the row because the largest pixel, 16-bit RGBA, is 8 bytes, the
  // furthest that Unfilter looks left. Interlaced rows are no longer than a full row, so one size
  // serves all passes.
  const std::size_t rowBuffer = std::size_t{s.sourceRowBytes} + 9;
  if (!s.input.Allocate(kIoBufferSize) || !s.output.Allocate(kIoBufferSize) || !s.raw.Allocate(rowBuffer) ||
      !s.current.Allocate(rowBuffer) || !s.previous.Allocate(rowBuffer))
    return kZpNoMemory;
  if (InflateInit(s.inflate) != kInflateOk) return kZpNoMemory;
  s.inflate->nextIn = s.input.bytes;
  s.inflate->nextOut = s.output.bytes;
  return kZpOk;
}

// Runs only after IHDR, because it writes straight into the colour table of the DIB allocated
// there.
std::uint16_t ParsePalette(ZpPngState& s, std::uint32_t length) {
  if (length % 3 != 0 || length > 768) return kZpPngBadPalette;
  std::uint8_t b[768];
  if (!ReadExact(s, b, length)) return kZpReadFailure;
  s.paletteEntries = length / 3;
  // The file may list more colours than the DIB's table holds: 256 colours with a 4-bit DIB keep
  // 16, and a 24-bit DIB has no table, so none. paletteEntries keeps the full count for the check
  // in ParseTransparency.
  s.tableEntries = std::min(s.paletteEntries, s.tableSize);
  std::uint8_t* table = s.dib.bytes + sizeof(plat::BITMAPINFOHEADER);
  for (std::uint32_t i = 0; i < s.tableEntries; ++i) {
    // PNG stores red, green, blue; the DIB table wants blue, green, red and a zero byte.
    table[4 * i] = b[3 * i + 2];
    table[4 * i + 1] = b[3 * i + 1];
    table[4 * i + 2] = b[3 * i];
    table[4 * i + 3] = 0;
  }
  return kZpOk;
}

std::uint16_t ParseTransparency(ZpPngState& s, std::uint32_t length) {
  if (s.colourType == 4 || s.colourType == 6) return kZpPngBadHeader;
  // Without a PLTE chunk paletteEntries is 0, so for a palette picture any non-empty tRNS is
  // refused here.
  if (s.colourType == 3 && length > s.paletteEntries) return kZpPngBadPalette;
  std::uint8_t b[256];
  const std::uint32_t kept = std::min<std::uint32_t>(length, sizeof b);
  // The whole chunk is consumed even when its values go unused, so that the file stands at the
  // check bytes when the caller goes on.
  if (!ReadExact(s, b, kept) || !Skip(s, length - kept)) return kZpReadFailure;
  if (s.colourType != 3) return kZpOk;
  for (std::uint32_t i = 0; i < kept; ++i) {
    if (b[i] == 0) {
      s.transparentIndex = static_cast<std::int16_t>(i);
      break;
    }
  }
  return kZpOk;
}

// Picks whichever of left (a), up (b) and upper left (c) is nearest to a + b - c. The order of the
// tests settles ties and must stay a, b, c to match the encoder: for a = 6, b = 12, c = 10 the
// estimate is 8, a and c are both 2 away, and a wins.
std::uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  if (pb <= pc) return static_cast<std::uint8_t>(b);
  return static_cast<std::uint8_t>(c);
}

// Rebuilds the row in current from raw and previous. left points into the row being written, so
// the loops must run forward: each byte needs the finished one a pixel before it.
std::uint16_t Unfilter(ZpPngState& s, std::uint32_t n) {
  // Filters work on bytes, not samples, so the distance to the left pixel is in whole bytes: 1 for
  // depths below 8, 6 for 16-bit RGB.
  const std::uint32_t bpp = std::max<std::uint32_t>(1, (s.sourceBits + 7) / 8);
  const std::uint8_t* raw = s.raw.bytes + 8;
  std::uint8_t* cur = s.current.bytes + 8;
  const std::uint8_t* up = s.previous.bytes + 8;
  // The 8 zero bytes before each row stand in for pixels left of it.
  const std::uint8_t* left = cur - bpp;
  const std::uint8_t* upLeft = up - bpp;
  switch (s.filter) {
    case 0: std::memcpy(cur, raw, n); break;
    case 1:
      for (std::uint32_t i = 0; i < n; ++i) cur[i] = static_cast<std::uint8_t>(raw[i] + left[i]);
      break;
    case 2:
      for (std::uint32_t i = 0; i < n; ++i) cur[i] = static_cast<std::uint8_t>(raw[i] + up[i]);
      break;
    case 3:
      // The sum is taken as int, so it keeps its ninth bit: left 200 and up 100 average to 150.
      // Adding raw 120 gives 270, stored as 14, since filter arithmetic is modulo 256.
      for (std::uint32_t i = 0; i < n; ++i) cur[i] = static_cast<std::uint8_t>(raw[i] + ((left[i] + up[i]) >> 1));
      break;
    case 4:
      for (std::uint32_t i = 0; i < n; ++i)
        cur[i] = static_cast<std::uint8_t>(raw[i] + Paeth(left[i], up[i], upLeft[i]));
      break;
    default: return kZpPngBadFilter;
  }
  return kZpOk;
}

// One unfiltered row of the current pass into the DIB (bottom-up).
void ConvertRow(ZpPngState& s) {
  const Pass& pass = s.pass[s.currentPass];
  const Adam7 a = s.passes == 7 ? kAdam7[s.currentPass] : Adam7{0, 1, 0, 1};
  const std::uint32_t y = a.rowStart + s.currentRow * a.rowStep;
  if (y >= s.height) return;
  // The DIB's first row in memory is the bottom of the picture, so row 0 goes to the last stride.
  std::uint8_t* out = s.dibPixels + std::size_t{s.height - 1 - y} * s.dibStride;
  std::uint8_t* alphaOut = s.alphaPixels ? s.alphaPixels + std::size_t{s.height - 1 - y} * s.alphaStride : nullptr;
  const std::uint8_t* in = s.current.bytes + 8;
  const std::uint32_t bytesPerSample = s.depth == 16 ? 2 : 1;
  const bool plain = s.passes == 1;

  if (s.colourType == 0 || s.colourType == 3) {
    // At these depths a full row has the same packing in file and DIB, so it is copied whole.
    // Interlaced rows must be spread out pixel by pixel, and depths 2 and 16 change size.
    if (plain && (s.depth == 1 || s.depth == 4 || s.depth == 8)) {
      std::memcpy(out, in, pass.rowBytes);
      return;
    }
    for (std::uint32_t i = 0; i < pass.width; ++i) {
      const std::uint32_t x = a.colStart + i * a.colStep;
      switch (s.depth) {
        case 1: {
          // i selects the bit in the packed pass row, x the bit in the full DIB row; both count
          // from the high bit.
          const std::uint8_t mask = static_cast<std::uint8_t>(0x80 >> (x & 7));
          if (in[i >> 3] & (0x80 >> (i & 7)))
            out[x >> 3] |= mask;
          else
            out[x >> 3] &= static_cast<std::uint8_t>(~mask);
          break;
        }
        case 2:
        case 4: {
          const std::uint32_t v = s.depth == 2 ? (in[i >> 2] >> (6 - 2 * (i & 3))) & 3
                                               : (in[i >> 1] >> (i & 1 ? 0 : 4)) & 15;
          // The even pixel overwrites the byte and clears the low half, then the odd one adds
          // itself: 9 then 3 gives 0x90, then 0x93. This needs the even pixel of a pair to come
          // first, which holds in every row: even rows get their odd columns only in pass index 5,
          // after the earlier passes, and odd rows run left to right in pass index 6.
          if (x & 1)
            out[x >> 1] = static_cast<std::uint8_t>(out[x >> 1] + v);
          else
            out[x >> 1] = static_cast<std::uint8_t>(v << 4);
          break;
        }
        // A 16-bit sample is stored high byte first, so taking its first byte keeps the top 8
        // bits.
        default: out[x] = in[i * bytesPerSample]; break;
      }
    }
    return;
  }
  const std::uint32_t samples = s.colourType == 2 ? 3 : s.colourType == 4 ? 2 : 4;
  const std::uint32_t step = samples * bytesPerSample;
  for (std::uint32_t i = 0; i < pass.width; ++i) {
    const std::uint32_t x = a.colStart + i * a.colStep;
    const std::uint8_t* p = in + std::size_t{i} * step;
    if (s.colourType == 4) {
      out[x] = p[0];
      alphaOut[x] = p[bytesPerSample];
    } else {
      // Reverses red, green, blue into the DIB's blue, green, red, again using the high byte of
      // 16-bit samples.
      out[3 * x] = p[2 * bytesPerSample];
      out[3 * x + 1] = p[bytesPerSample];
      out[3 * x + 2] = p[0];
      if (s.colourType == 6) alphaOut[x] = p[3 * bytesPerSample];
    }
  }
}

// Cuts the inflated stream into rows, each a filter byte followed by rowBytes of data. It can stop
// anywhere in a row and carry on with the next buffer.
std::uint16_t AssembleRows(ZpPngState& s, const std::uint8_t* bytes, std::uint32_t n) {
  std::uint32_t i = 0;
  while (i < n) {
    if (s.atRowStart) {
      // An empty pass has no bytes in the stream, not even filter bytes, so it must be stepped
      // over before a filter byte is read. A 1 by 1 picture uses pass index 0 alone.
      while (s.currentPass < s.passes &&
             (s.pass[s.currentPass].rowBytes == 0 || s.pass[s.currentPass].rows == 0)) {
        ++s.currentPass;
        s.currentRow = 0;
      }
      if (s.currentPass >= s.passes) return kZpOk;  // bytes after the last row
      const Pass& pass = s.pass[s.currentPass];
      const int passes = std::max(s.passes, 1);
      // Each pass gets an equal share of the percentage: halfway through pass index 3 of 7 gives
      // 50 / 7 + 14 * 3 = 49.
      const std::int32_t done =
          static_cast<std::int32_t>(s.currentRow * 100 / std::max<std::uint32_t>(pass.rows, 1)) / passes +
          (100 / passes) * s.currentPass;
      if (ZpReportProgress(s.request, done)) return kZpCancelled;
      // The first row of a pass has no row above it, and filters 2 to 4 must see zeros there, not
      // the last row of the pass before.
      if (s.currentRow == 0) std::memset(s.previous.bytes + 8, 0, s.sourceRowBytes);
      s.filter = bytes[i++];
      s.rowReceived = 0;
      s.atRowStart = false;
      continue;
    }
    const Pass& pass = s.pass[s.currentPass];
    const std::uint32_t take = std::min(pass.rowBytes - s.rowReceived, n - i);
    std::memcpy(s.raw.bytes + 8 + s.rowReceived, bytes + i, take);
    s.rowReceived += take;
    i += take;
    if (s.rowReceived < pass.rowBytes) continue;
    if (const std::uint16_t r = Unfilter(s, pass.rowBytes)) return r;
    ConvertRow(s);
    // Swaps handles and pointers, not the bytes. It must follow ConvertRow, which reads current;
    // the finished row then serves as the row above.
    std::swap(s.current, s.previous);
    s.atRowStart = true;
    if (++s.currentRow == pass.rows) {
      ++s.currentPass;
      s.currentRow = 0;
    }
  }
  return kZpOk;
}

// Feeds one IDAT chunk to the inflater. The inflater's state carries over from chunk to chunk,
// because the chunks together form one compressed stream.
std::uint16_t DecodeImageData(ZpPngState& s, std::uint32_t length) {
  ZpInflateState& z = *s.inflate;
  std::uint32_t left = length;
  bool outputFilled = false;
  // Bytes still in the inflater's window when the output buffer filled
  // would otherwise be lost at the end of the last chunk.
  while (left || z.availIn || (outputFilled && z.windowPending)) {
    // Refills only when the inflater has used up the buffer, since reading earlier would overwrite
    // bytes it still needs.
    if (z.availIn == 0 && left) {
      const std::uint32_t n = std::min(kIoBufferSize, left);
      if (!ReadExact(s, s.input.bytes, n)) return kZpReadFailure;
      left -= n;
      z.nextIn = s.input.bytes;
      z.availIn = static_cast<std::uint16_t>(n);
    }
    z.nextOut = s.output.bytes;
    // The buffer size, 0x7FFF, fits the inflater's 16-bit counters. The whole output buffer is
    // offered afresh each round because AssembleRows has already consumed its contents.
    z.availOut = static_cast<std::uint16_t>(kIoBufferSize);
    const int r = Inflate(&z);
    if (r != kInflateOk && r != kInflateStreamEnd) return kZpReadFailure;
    const std::uint32_t produced = kIoBufferSize - z.availOut;
    outputFilled = z.availOut == 0;
    if (const std::uint16_t a = AssembleRows(s, s.output.bytes, produced)) return a;
  }
  return kZpOk;
}

// Information-only path: passes over any chunks ahead of IHDR, each with its 4 check bytes, and
// stops once the header is parsed.
std::uint16_t ReadPNGHeader(ZpPngState& s) {
  for (;;) {
    std::uint8_t h[8];
    if (!ReadExact(s, h, 8)) return kZpReadFailure;
    const std::uint32_t length = BigEndian32(h);
    if (BigEndian32(h + 4) == Tag("IHDR")) return ParseHeader(s, length);
    if (!Skip(s, length) || !Skip(s, 4)) return kZpReadFailure;
  }
}

std::uint16_t ReadChunkList(ZpPngState& s) {
  // Last stage reached: 0 nothing, 1 IHDR, 2 PLTE, 3 tRNS, 4 IDAT. Other chunks are skipped and
  // leave it unchanged.
  int state = 0;
  for (;;) {
    std::uint8_t h[8];
    if (!ReadExact(s, h, 8)) return state == 4 ? kZpOk : kZpReadFailure;
    const std::uint32_t length = BigEndian32(h);
    const std::uint32_t type = BigEndian32(h + 4);
    std::uint16_t r = kZpOk;
    if (type == Tag("IHDR")) {
      // A second IHDR must not reach ParseHeader, which would allocate over blocks already held
      // and lose their handles.
      if (state != 0) return kZpPngChunkOrder;
      if ((r = ParseHeader(s, length))) return r;
      state = 1;
    } else if (type == Tag("PLTE")) {
      if (state != 1) return kZpPngChunkOrder;
      if ((r = ParsePalette(s, length))) return r;
      state = 2;
    } else if (type == Tag("tRNS")) {
      if (state != 1 && state != 2) return kZpPngChunkOrder;
      if ((r = ParseTransparency(s, length))) return r;
      state = 3;
    } else if (type == Tag("IDAT")) {
      if (state == 0) return kZpPngNoHeader;
      r = DecodeImageData(s, length);
      // A read or inflate error inside the image data ends the reading but keeps the picture, with
      // the rows not reached left as zeros. Cancelling and a bad filter byte still fail.
      if (r == kZpReadFailure || r == kZpPngBadPalette) return kZpOk;
      if (r) return r;
      state = 4;
    } else if (type == Tag("IEND")) {
      if (state == 0) return kZpPngNoHeader;
      // Without any image data there is no picture to give.
      return state == 4 ? kZpOk : kZpReadFailure;
    } else if (!Skip(s, length)) {
      // A file that ends after its image data still gives its picture.
      return state == 4 ? kZpOk : kZpReadFailure;
    }
    std::uint8_t crc[4];
    if (!ReadExact(s, crc, 4)) return state > 3 ? kZpOk : kZpReadFailure;
  }
}

// Owns the inflater and all blocks while chunks are read. On success the DIB, and the alpha block
// if wanted, remain as unlocked handles for Read; on failure nothing remains.
std::uint16_t ReadPNGChunks(ZpPngState& s) {
  s.inflate = new (std::nothrow) ZpInflateState{};
  if (!s.inflate) return kZpNoMemory;
  const std::uint16_t r = ReadChunkList(s);
  InflateEnd(s.inflate);
  delete s.inflate;
  s.inflate = nullptr;
  for (Block* b : {&s.input, &s.output, &s.raw, &s.current, &s.previous}) b->Free();
  s.dib.Unlock();
  s.alpha.Unlock();
  if (r) {
    s.dib.Free();
    s.alpha.Free();
  } else if (!s.alphaWanted) {
    s.alpha.Free();
  }
  return r;
}

std::uint16_t Read(ZpPngState& s) {
  ZpImportRequest* request = s.request;
  s.file = plat::_lopen(request->path, plat::OF_READ);
  if (s.file == plat::HFILE_ERROR) return kZpCannotOpen;
  // Seeks to the end just to learn the size, which must be known before ParseHeader applies its
  // memory limit, then goes back to the start.
  const plat::LONG end = plat::_llseek(s.file, 0, 2);
  s.fileSize = end > 0 ? static_cast<std::uint32_t>(end) : 0;
  plat::_llseek(s.file, 0, 0);
  std::uint8_t signature[8];
  std::uint16_t r = kZpOk;
  if (!ReadExact(s, signature, 8))
    r = kZpReadFailure;
  else if (std::memcmp(signature, kSignature, 8) != 0)
    r = kZpPngBadHeader;
  else
    r = s.decode ? ReadPNGChunks(s) : ReadPNGHeader(s);
  plat::_lclose(s.file);
  if (r) return r;

  request->formatInfo1 = s.interlace;
  request->formatInfo2 = 1;
  request->width = s.width;
  request->height = s.height;
  request->bitsCopy = request->bits = s.dibBits;
  request->planesCopy = request->planes = 1;
  request->colours = s.colours;
  request->imageSize = s.imageSize;
  request->fileSize = s.fileSize;
  request->grey = 0;
  request->formatInfo3 = 0;
  request->transparentIndex = s.transparentIndex;
  // There is a handle only after decoding. If the store fails the blocks still belong to this
  // function and are freed here; after success they are left alone.
  if (s.dib.handle) {
    const HGLOBAL alpha = s.alphaWanted ? s.alpha.handle : HGLOBAL();
    r = StoreImportedImage(request, s.dib.handle, alpha);
    if (r) {
      s.dib.Free();
      if (alpha) s.alpha.Free();
    }
  }
  return r;
}

}  // namespace

std::uint16_t ReadPNG(ZpImportRequest* request) {
  // The path must end within its array, since it is opened as a C string. A request refused here
  // is returned without touching its fields or reporting progress.
  if (!ZpRequestValid(request) || request->path[0] == 0 ||
      !std::memchr(request->path, 0, sizeof request->path))
    return kZpBadRequest;
  ZpReportProgress(request, 0);
  // Cleared before reading, so a failed import leaves no image count or list from earlier use.
  request->imageCount = 0;
  request->imageList = 0;
  request->transparentIndex = -1;
  ZpPngState s;
  s.request = request;
  s.decode = request->decode != 0;
  s.alphaWanted = s.decode && request->alphaWanted != 0;
  const std::uint16_t r = Read(s);
  // Sent after failure and cancellation too; the return value, not the 100, tells whether the
  // import worked.
  ZpReportProgress(request, 100);
  return r;
}
