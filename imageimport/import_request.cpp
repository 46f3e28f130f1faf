/*
 * Carries pictures between image readers and a caller as packed DIBs in global memory blocks.
 * ZpRunImport builds a zeroed request, runs a reader on it, then copies entry 0 out of the list
 * the reader left, frees the list and hands the entry's handles on. A single picture is stored
 * with StoreImportedImage, several with AllocateImageList followed by AddImportedImage for each
 * index. BitmapToDIB makes such a DIB from a device bitmap. Handles travel through the records as
 * 32-bit values.
 */
#include "imageimport/import_request.h"

#include <cstring>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/system/global_memory.h"
#include "platform/window/paint.h"

using plat::HGLOBAL;

namespace {

// Holds a global block locked for the scope.
class LockedBlock {
 public:
  // A null handle or a failed lock leaves bytes() null and size() 0, so users test bytes() before
  // reading.
  explicit LockedBlock(HGLOBAL h) : h_(h), p_(h ? plat::GlobalLock(h) : nullptr) {}
  ~LockedBlock() {
    if (p_) plat::GlobalUnlock(h_);
  }
  LockedBlock(const LockedBlock&) = delete;
  LockedBlock& operator=(const LockedBlock&) = delete;
  std::uint8_t* bytes() const { return static_cast<std::uint8_t*>(p_); }
  std::size_t size() const { return p_ ? plat::GlobalSize(h_) : 0; }

 private:
  HGLOBAL h_;
  void* p_;
};

bool ReadHeader(HGLOBAL dib, plat::BITMAPINFOHEADER& header) {
  LockedBlock b(dib);
  if (!b.bytes() || b.size() < sizeof header) return false;
  std::memcpy(&header, b.bytes(), sizeof header);
  return true;
}

}  // namespace

bool ZpRequestValid(const ZpImportRequest* request) {
  return request && request->size == kZpImportRequestSize;
}

// The request must not be null, as it is not checked here. Without a callback the answer is 0,
// which means carry on.
std::int32_t ZpReportProgress(ZpImportRequest* request, std::int32_t done) {
  request->progress.done = done;
  request->progress.total = 100;
  return request->progressProc ? request->progressProc(&request->progress) : 0;
}

std::uint16_t AllocateImageList(ZpImportRequest* request, std::uint16_t count) {
  if (!ZpRequestValid(request)) return kZpBadRequest;
  // GHND zeroes the block, so entries that are never added read as null handles. An earlier
  // imageList is overwritten without being freed, so call this once per request.
  const HGLOBAL list = plat::GlobalAlloc(plat::GHND, std::size_t{count} * kZpImportImageEntrySize);
  if (!list) return kZpNoMemory;
  request->imageList = list.value;
  request->imageCount = count;
  request->listMade = 1;
  return kZpOk;
}

// All checks come before the first write, so a refused call leaves both the request and the list
// unchanged.
std::uint16_t AddImportedImage(ZpImportRequest* request, std::uint16_t index, bool first, HGLOBAL dib,
                               HGLOBAL alpha) {
  if (!ZpRequestValid(request) || !request->imageList || !dib) return kZpBadRequest;
  // An index past the list would write outside it.
  if (index >= request->imageCount) return kZpBadRequest;
  plat::BITMAPINFOHEADER header;
  if (!ReadHeader(dib, header)) return kZpBadRequest;
  LockedBlock list(HGLOBAL(request->imageList));
  // The count is only a field of the request, so the real block size is tested too: index 2 needs
  // 3 * 369 = 1107 bytes.
  if (!list.bytes() || list.size() < (std::size_t{index} + 1) * kZpImportImageEntrySize) return kZpBadRequest;
  ZpImportImageEntry entry;
  std::memset(&entry, 0, sizeof entry);
  entry.dib = dib.value;
  entry.width = static_cast<std::uint32_t>(header.biWidth);
  entry.height = static_cast<std::uint32_t>(header.biHeight);
  if (first) {
    request->width = entry.width;
    request->height = entry.height;
    request->bits = header.biBitCount;
    request->planes = header.biPlanes;
    // 8 bits in 1 plane give 256 colours; the remainder keeps the shift below 32, so 32 bits give
    // 1 << 0 = 1.
    request->colours = 1u << ((unsigned{header.biBitCount} * header.biPlanes) % 32);
    request->imageSize = header.biSizeImage;
    request->grey = static_cast<std::uint32_t>(IsGreyPaletteDIB(dib));
  }
  if (alpha) {
    plat::BITMAPINFOHEADER a;
    if (ReadHeader(alpha, a)) {
      entry.alphaDib = alpha.value;
      entry.alphaWidth = static_cast<std::uint32_t>(a.biWidth);
      entry.alphaHeight = static_cast<std::uint32_t>(a.biHeight);
    }
  }
  entry.byte292 = 255;
  entry.one284 = 1;
  std::memcpy(list.bytes() + std::size_t{index} * kZpImportImageEntrySize, &entry, sizeof entry);
  return kZpOk;
}

std::uint16_t StoreImportedImage(ZpImportRequest* request, HGLOBAL dib, HGLOBAL alpha) {
  if (!ZpRequestValid(request) || !dib) return kZpBadRequest;
  if (const std::uint16_t r = AllocateImageList(request, 1)) return r;
  request->listZero = 0;
  const std::uint16_t r = AddImportedImage(request, 0, true, dib, alpha);
  if (r) {
    // Only the list made above is freed; the DIB and alpha blocks stay with the caller. Clearing
    // the handle keeps the freed list from being used again.
    plat::GlobalFree(HGLOBAL(request->imageList));
    request->imageList = 0;
  }
  return r;
}

int IsGreyPaletteDIB(HGLOBAL dib) {
  LockedBlock b(dib);
  plat::BITMAPINFOHEADER h;
  if (!b.bytes() || b.size() < sizeof h) return 0;
  std::memcpy(&h, b.bytes(), sizeof h);
  if (h.biBitCount == 1 || h.biBitCount == 4 || h.biBitCount == 24) return 0;
  if (h.biBitCount != 8) return 1;
  // Only the entries the block really holds are looked at.
  const std::size_t held = (b.size() - sizeof h) / 4;
  // A block of 1064 bytes holds (1064 - 40) / 4 = 256 entries; a header that claims more is
  // answered 0 before the table is read.
  if (h.biClrUsed > held) return 0;
  const std::uint8_t* table = b.bytes() + sizeof h;
  for (std::uint32_t i = 0; i < h.biClrUsed; ++i) {
    const std::uint8_t* q = table + 4 * i;
    // Entry i must be the grey i in its first three bytes; the fourth is not compared.
    if (q[0] != i || q[1] != i || q[2] != i) return 0;
  }
  return 1;
}

std::uint16_t BitmapToDIB(plat::HBITMAP bitmap, plat::HPALETTE palette, HGLOBAL* outDib) {
  if (!outDib) return kZpBadRequest;
  *outDib = {};
  plat::BITMAP bm;
  if (!bitmap || !plat::GetObject(bitmap, sizeof bm, &bm)) return kZpBadRequest;
  const plat::HDC screen = plat::GetDC(plat::HWND());
  bool madePalette = false;
  if (!palette) {
    if ((plat::GetDeviceCaps(screen, plat::RASTERCAPS) & plat::RC_PALETTE) &&
        plat::GetDeviceCaps(screen, plat::SIZEPALETTE) == 256) {
      // LOGPALETTE already contains one entry, so 255 more make room for 256.
      std::vector<std::uint8_t> store(sizeof(plat::LOGPALETTE) + 255 * sizeof(plat::PALETTEENTRY));
      auto* lp = reinterpret_cast<plat::LOGPALETTE*>(store.data());
      lp->palVersion = 0x300;
      lp->palNumEntries = 256;
      plat::GetSystemPaletteEntries(screen, 0, 256, lp->palPalEntry);
      palette = plat::CreatePalette(lp);
      if (!palette) {
        plat::ReleaseDC(plat::HWND(), screen);
        return kZpNoMemory;
      }
      madePalette = true;
    } else {
      palette = plat::HPALETTE(plat::GetStockObject(plat::DEFAULT_PALETTE).value);
    }
  }
  const unsigned raw = unsigned{bm.bmPlanes} * bm.bmBitsPixel;
  // The depth becomes 1, 4, 8 or 24: 4 planes of 1 bit give 4, while 16 and 32 bits both become
  // 24.
  const unsigned bits = raw <= 1 ? 1 : raw <= 4 ? 4 : raw <= 8 ? 8 : 24;
  plat::BITMAPINFOHEADER h;
  h.biSize = sizeof h;
  h.biWidth = bm.bmWidth;
  h.biHeight = bm.bmHeight;
  h.biPlanes = 1;
  h.biBitCount = static_cast<plat::WORD>(bits);
  h.biCompression = plat::BI_RGB;
  // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 words, 16
  // bytes. 64-bit arithmetic lets the limit test below see sizes that 32 bits would wrap.
  const std::uint64_t size = std::uint64_t(bm.bmHeight) * ((std::uint64_t(bm.bmWidth) * bits + 31) / 32) * 4;
  h.biSizeImage = static_cast<plat::DWORD>(size);
  h.biClrUsed = h.biClrImportant = bits < 24 ? (1u << bits) : 0;
  // The exits below go through this, so that the screen DC and a palette made here are released; a
  // caller's or stock palette is left alone.
  auto finish = [&](std::uint16_t code) {
    if (madePalette) plat::DeleteObject(palette);
    plat::ReleaseDC(plat::HWND(), screen);
    return code;
  };
  if (bm.bmWidth <= 0 || bm.bmHeight <= 0 || size > 0x7FFFFFFF) return finish(kZpNoMemory);
  const std::size_t total = sizeof h + 4 * std::size_t{h.biClrUsed} + size;
  const HGLOBAL dib = plat::GlobalAlloc(plat::GHND, total);
  if (!dib) return finish(kZpNoMemory);
  int lines = 0;
  {
    LockedBlock b(dib);
    if (b.bytes()) {
      std::memcpy(b.bytes(), &h, sizeof h);
      const plat::HPALETTE old = plat::SelectPalette(screen, palette, plat::FALSE);
      plat::RealizePalette(screen);
      lines = plat::GetDIBits(screen, bitmap, 0, static_cast<plat::UINT>(bm.bmHeight),
                              std::span<plat::BYTE>(b.bytes() + sizeof h + 4 * h.biClrUsed, size),
                              reinterpret_cast<plat::BITMAPINFO*>(b.bytes()), plat::DIB_RGB_COLORS);
      // GetDIBits may have changed the header.
      if (lines) std::memcpy(b.bytes(), &h, sizeof h);
      // The palette has to be out of the DC before finish deletes it.
      if (old) plat::SelectPalette(screen, old, plat::FALSE);
    }
  }
  if (!lines) {
    plat::GlobalFree(dib);
    return finish(kZpNoBits);
  }
  *outDib = dib;
  return finish(kZpOk);
}

std::uint16_t ZpRunImport(ZpImportReader reader, ZpImportProgressProc progress, std::int32_t callerValue,
                          const char* path, HGLOBAL* outDib, HGLOBAL* outAlpha, std::int16_t* outTransparent) {
  ZpImportRequest request;
  std::memset(&request, 0, sizeof request);
  request.size = kZpImportRequestSize;
  request.progressProc = progress;
  request.progress.value = callerValue;
  request.constantOne = 1;
  request.constantZero = 0;
  // Without a place for the picture it could only leak.
  if (!reader || !outDib) return kZpBadRequest;
  if (path) {
    std::size_t n = 0;
    while (n < sizeof request.path && path[n]) ++n;
    // A path that fills the whole field has no terminator; cut short it
    // would name another file.
    if (n == sizeof request.path) return kZpBadRequest;
    std::memcpy(request.path, path, n + 1);
  }
  request.decode = 1;
  const std::uint16_t r = reader(&request);
  // On a reader's error the list is not touched, so a failing reader must have freed it itself, as
  // StoreImportedImage does.
  if (r) return r;
  const HGLOBAL list(request.imageList);
  ZpImportImageEntry entry;
  {
    LockedBlock b(list);
    if (!b.bytes() || b.size() < sizeof entry) {
      plat::GlobalFree(list);
      return kZpReadFailure;
    }
    std::memcpy(&entry, b.bytes(), sizeof entry);
  }
  // Freeing the list does not free the pictures: the entry copied out holds their handles, which
  // now go to the caller.
  plat::GlobalFree(list);
  if (outDib) *outDib = HGLOBAL(entry.dib);
  if (outAlpha) *outAlpha = HGLOBAL(entry.alphaDib);
  if (outTransparent) *outTransparent = request.transparentIndex;
  return kZpOk;
}

std::uint16_t ZpImportPNG(ZpImportProgressProc progress, std::int32_t callerValue, const char* path,
                          HGLOBAL* outDib, HGLOBAL* outAlpha, std::int16_t* outTransparent) {
  return ZpRunImport(ReadPNG, progress, callerValue, path, outDib, outAlpha, outTransparent);
}
