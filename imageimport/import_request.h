#pragma once
// The image import library: plain functions over packed records. A caller
// fills a ZpImportRequest, a reader fills its image information and a list
// of ZpImportImageEntry records holding packed DIBs in movable global
// blocks, and every function answers a 16-bit code, 0 for success. Callers
// fill the records by offset, so their layouts are fixed to the byte.

#include <cstddef>
#include <cstdint>

#include "platform/gdi/gdi_defs.h"
#include "platform/types.h"

// Codes of the library.
inline constexpr std::uint16_t kZpOk = 0;
inline constexpr std::uint16_t kZpCancelled = 100;
inline constexpr std::uint16_t kZpBadRequest = 101;
inline constexpr std::uint16_t kZpNoMemory = 102;
inline constexpr std::uint16_t kZpCannotOpen = 201;
inline constexpr std::uint16_t kZpReadFailure = 202;
inline constexpr std::uint16_t kZpJpegError = 309;
inline constexpr std::uint16_t kZpNotPcx = 314;
inline constexpr std::uint16_t kZpBadTarga = 317;
inline constexpr std::uint16_t kZpBadCgm = 332;
inline constexpr std::uint16_t kZpJpegTooManyStarts = 512;
inline constexpr std::uint16_t kZpPngBadHeader = 551;
inline constexpr std::uint16_t kZpPngChunkOrder = 552;
inline constexpr std::uint16_t kZpPngHeaderLength = 553;
inline constexpr std::uint16_t kZpPngBadPalette = 554;
inline constexpr std::uint16_t kZpPngNoHeader = 555;
inline constexpr std::uint16_t kZpPngBadFilter = 556;
inline constexpr std::uint16_t kZpTooLarge = 602;
inline constexpr std::uint16_t kZpNoBits = 801;

inline constexpr std::uint32_t kZpImportRequestSize = 4157;
inline constexpr std::size_t kZpImportImageEntrySize = 369;

#pragma pack(push, 1)

struct ZpImportProgress {
  std::int32_t value;  // the caller's
  std::int32_t done;
  std::int32_t total;
};

// Nonzero cancels the reading.
using ZpImportProgressProc = std::int32_t (*)(ZpImportProgress* progress);

struct ZpImportRequest {
  std::uint32_t size;  // kZpImportRequestSize
  std::uint32_t ownerWindow;
  std::uint32_t moduleInstance;
  // The stored field is 32 bits wide with 4 reserved bytes behind it; a
  // host code pointer takes both.
  ZpImportProgressProc progressProc;
  ZpImportProgress progress;
  std::uint32_t constantOne;
  std::uint32_t constantZero;
  std::uint8_t reserved40[68];
  char path[512];
  std::uint8_t reserved620[516];
  std::uint32_t decode;
  std::uint32_t alphaWanted;
  std::uint8_t reserved1144[4];
  std::uint32_t jpegFit;
  std::uint32_t jpegFitWidth;
  std::uint32_t jpegFitHeight;
  std::uint32_t jpegFlags;
  std::uint8_t reserved1164[10];
  std::uint32_t askSize;
  std::uint8_t reserved1178[48];
  std::uint16_t formatInfo1;
  std::uint16_t formatInfo2;
  std::uint32_t width;
  std::uint32_t height;
  std::uint8_t reserved1238[9];
  std::uint16_t bitsCopy;
  std::uint16_t bits;
  std::uint16_t planesCopy;
  std::uint16_t planes;
  std::uint32_t colours;
  std::uint32_t imageSize;
  std::uint32_t fileSize;
  std::uint32_t grey;
  std::uint16_t formatInfo3;
  std::uint8_t reserved1273[2852];
  std::uint32_t severalImages;
  std::uint32_t listMade;
  std::int16_t transparentIndex;
  std::uint16_t imageCount;
  std::uint32_t listZero;
  std::uint32_t imageList;  // HGLOBAL of the entries
  std::uint8_t reserved4145[12];
};

struct ZpImportImageEntry {
  std::uint8_t reserved0[260];
  std::uint32_t dib;
  std::uint32_t reserved264;
  std::uint32_t zero268;
  std::uint32_t zero272;
  std::uint32_t width;
  std::uint32_t height;
  std::uint32_t one284;
  std::uint32_t zero288;
  std::uint8_t byte292;
  std::uint8_t byte293;
  std::uint8_t reserved294;
  std::uint32_t alphaDib;
  std::uint32_t zero299;
  std::uint32_t zero303;
  std::uint32_t alphaWidth;
  std::uint32_t alphaHeight;
  std::uint8_t reserved315[54];
};

#pragma pack(pop)

static_assert(sizeof(ZpImportProgressProc) <= 8);
static_assert(sizeof(ZpImportRequest) == kZpImportRequestSize);
static_assert(offsetof(ZpImportRequest, progressProc) == 12);
static_assert(offsetof(ZpImportRequest, progress) == 20);
static_assert(offsetof(ZpImportRequest, constantOne) == 32);
static_assert(offsetof(ZpImportRequest, constantZero) == 36);
static_assert(offsetof(ZpImportRequest, path) == 108);
static_assert(offsetof(ZpImportRequest, decode) == 1136);
static_assert(offsetof(ZpImportRequest, alphaWanted) == 1140);
static_assert(offsetof(ZpImportRequest, jpegFit) == 1148);
static_assert(offsetof(ZpImportRequest, jpegFlags) == 1160);
static_assert(offsetof(ZpImportRequest, askSize) == 1174);
static_assert(offsetof(ZpImportRequest, formatInfo1) == 1226);
static_assert(offsetof(ZpImportRequest, width) == 1230);
static_assert(offsetof(ZpImportRequest, height) == 1234);
static_assert(offsetof(ZpImportRequest, bitsCopy) == 1247);
static_assert(offsetof(ZpImportRequest, bits) == 1249);
static_assert(offsetof(ZpImportRequest, planes) == 1253);
static_assert(offsetof(ZpImportRequest, colours) == 1255);
static_assert(offsetof(ZpImportRequest, imageSize) == 1259);
static_assert(offsetof(ZpImportRequest, fileSize) == 1263);
static_assert(offsetof(ZpImportRequest, grey) == 1267);
static_assert(offsetof(ZpImportRequest, formatInfo3) == 1271);
static_assert(offsetof(ZpImportRequest, severalImages) == 4125);
static_assert(offsetof(ZpImportRequest, listMade) == 4129);
static_assert(offsetof(ZpImportRequest, transparentIndex) == 4133);
static_assert(offsetof(ZpImportRequest, imageCount) == 4135);
static_assert(offsetof(ZpImportRequest, listZero) == 4137);
static_assert(offsetof(ZpImportRequest, imageList) == 4141);
static_assert(sizeof(ZpImportImageEntry) == kZpImportImageEntrySize);
static_assert(offsetof(ZpImportImageEntry, dib) == 260);
static_assert(offsetof(ZpImportImageEntry, width) == 276);
static_assert(offsetof(ZpImportImageEntry, one284) == 284);
static_assert(offsetof(ZpImportImageEntry, byte292) == 292);
static_assert(offsetof(ZpImportImageEntry, alphaDib) == 295);
static_assert(offsetof(ZpImportImageEntry, alphaWidth) == 307);
static_assert(offsetof(ZpImportImageEntry, alphaHeight) == 311);

// True when the request may be used: not null, size 4157.
bool ZpRequestValid(const ZpImportRequest* request);
// The progress call of every reader: done of 100; the callback's answer.
std::int32_t ZpReportProgress(ZpImportRequest* request, std::int32_t done);

// Output functions.
std::uint16_t StoreImportedImage(ZpImportRequest* request, plat::HGLOBAL dib, plat::HGLOBAL alpha);
std::uint16_t AllocateImageList(ZpImportRequest* request, std::uint16_t count);
std::uint16_t AddImportedImage(ZpImportRequest* request, std::uint16_t index, bool first, plat::HGLOBAL dib,
                               plat::HGLOBAL alpha);
int IsGreyPaletteDIB(plat::HGLOBAL dib);
std::uint16_t BitmapToDIB(plat::HBITMAP bitmap, plat::HPALETTE palette, plat::HGLOBAL* outDib);

// Readers.
std::uint16_t ReadPNG(ZpImportRequest* request);

// What every entry point does around its reader: a zeroed request with the
// callback, the caller's value, the path and decode set; on success entry
// 0's handles (and the transparent index) are taken and the list freed.
// outAlpha and outTransparent may be null. The other readers' entry points
// (ZpImportCGM, ZpImportJPEG, ZpImportPCX, ZpImportTGA) are this call with
// their reader.
using ZpImportReader = std::uint16_t (*)(ZpImportRequest* request);
std::uint16_t ZpRunImport(ZpImportReader reader, ZpImportProgressProc progress, std::int32_t callerValue,
                          const char* path, plat::HGLOBAL* outDib, plat::HGLOBAL* outAlpha,
                          std::int16_t* outTransparent);

// Entry points: the player's way into the library. The caller owns the
// handles returned; on failure they are not written.
std::uint16_t ZpImportPNG(ZpImportProgressProc progress, std::int32_t callerValue, const char* path,
                          plat::HGLOBAL* outDib, plat::HGLOBAL* outAlpha, std::int16_t* outTransparent);
