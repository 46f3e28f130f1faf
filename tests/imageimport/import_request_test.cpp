/*
 * Checks how DIB memory blocks are turned into an import request and its list of image entries,
 * along with the palette test, the bitmap conversion and the PNG entry point around them. A test
 * takes a zeroed request from Request and source blocks from MakeDib, makes the call and reads
 * back the request fields and the locked list. A list must be allocated before an image can be
 * added to it. Calls answer 0 on success, 101 for arguments they refuse and 201 for a file that
 * does not exist. The fixture compares global block counts, so a leaked block fails the test.
 */
#include "imageimport/import_request.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/system/global_memory.h"
#include "platform/window/paint.h"

namespace {

using plat::HGLOBAL;

// The request is valid but empty: everything is zero except the size, which the functions check
// before they accept it. Tests then spoil or fill single fields.
ZpImportRequest Request() {
  ZpImportRequest r;
  std::memset(&r, 0, sizeof r);
  r.size = kZpImportRequestSize;
  return r;
}

// A packed DIB: header, table of `entries` (colour i from `colour`), zeroed pixels.
HGLOBAL MakeDib(int w, int h, int bits, unsigned entries, unsigned clrUsed,
                std::uint8_t (*colour)(unsigned i, int c) = nullptr) {
  plat::BITMAPINFOHEADER hd;
  hd.biSize = 40;
  hd.biWidth = w;
  hd.biHeight = h;
  hd.biPlanes = 1;
  hd.biBitCount = static_cast<plat::WORD>(bits);
  // Rows are padded to whole 32-bit units. Five pixels of 24 bits are 120 bits, rounded up to 4
  // units or 16 bytes, so three rows take 48 bytes.
  hd.biSizeImage = static_cast<plat::DWORD>(h * ((w * bits + 31) / 32) * 4);
  hd.biClrUsed = clrUsed;
  const HGLOBAL g = plat::GlobalAlloc(plat::GHND, 40 + 4 * entries + hd.biSizeImage);
  auto* p = static_cast<std::uint8_t*>(plat::GlobalLock(g));
  std::memcpy(p, &hd, 40);
  // The table is written with `entries` colours while the header claims clrUsed, so a test can
  // make the two disagree. Without a colour function entry i is the grey (i, i, i); the fourth
  // byte keeps the zero from the allocation.
  for (unsigned i = 0; i < entries; ++i)
    for (int c = 0; c < 3; ++c) p[40 + 4 * i + c] = colour ? colour(i, c) : static_cast<std::uint8_t>(i);
  plat::GlobalUnlock(g);
  return g;
}

class ImportOutput : public ::testing::Test {
 protected:
  void SetUp() override { before_ = plat::GlobalBlockCount(); }
  // Registered blocks are freed first, so any difference left in the count is a block nobody
  // owned. A block that a test frees itself must not be registered, or it would be freed twice.
  void TearDown() override {
    for (HGLOBAL h : owned_) plat::GlobalFree(h);
    EXPECT_EQ(plat::GlobalBlockCount(), before_);
  }
  HGLOBAL Own(HGLOBAL h) {
    owned_.push_back(h);
    return h;
  }
  std::vector<HGLOBAL> owned_;
  std::size_t before_ = 0;
};

TEST_F(ImportOutput, EveryFunctionRefusesABadRequest) {
  ZpImportRequest r = Request();
  r.size = 4156;
  const HGLOBAL dib = Own(MakeDib(2, 2, 24, 0, 0));
  EXPECT_EQ(StoreImportedImage(&r, dib, {}), 101);
  EXPECT_EQ(AllocateImageList(&r, 1), 101);
  EXPECT_EQ(AddImportedImage(&r, 0, true, dib, {}), 101);
  EXPECT_EQ(StoreImportedImage(nullptr, dib, {}), 101);
  EXPECT_EQ(AllocateImageList(nullptr, 1), 101);
  // An empty path is refused with 101 too, so one is filled in to leave the wrong size as the
  // reason.
  std::snprintf(r.path, sizeof r.path, "some.png");
  EXPECT_EQ(ReadPNG(&r), 101);
  // The unary plus passes the macro a plain value instead of a reference to the field.
  EXPECT_EQ(+r.imageList, 0u);
  r = Request();
  EXPECT_EQ(StoreImportedImage(&r, {}, {}), 101);  // no DIB
  EXPECT_EQ(AddImportedImage(&r, 0, true, dib, {}), 101);  // no list
}

TEST_F(ImportOutput, StoresOneImageWithItsInformation) {
  ZpImportRequest r = Request();
  // A nonzero start value shows that storing an image clears this field and does not merely leave
  // it alone.
  r.listZero = 7;
  const HGLOBAL dib = Own(MakeDib(5, 3, 24, 0, 0));
  const HGLOBAL alpha = Own(MakeDib(5, 3, 8, 256, 256));
  ASSERT_EQ(StoreImportedImage(&r, dib, alpha), 0);
  // The list block now belongs to the caller. Its entry refers to the DIBs by handle, so the list
  // and both DIBs are freed separately.
  const HGLOBAL list = Own(HGLOBAL(r.imageList));
  EXPECT_EQ(plat::GlobalSize(list), kZpImportImageEntrySize);
  EXPECT_EQ(+r.imageCount, 1);
  EXPECT_EQ(+r.listMade, 1u);
  EXPECT_EQ(+r.listZero, 0u);
  EXPECT_EQ(+r.width, 5u);
  EXPECT_EQ(+r.height, 3u);
  EXPECT_EQ(+r.bits, 24);
  EXPECT_EQ(+r.planes, 1);
  EXPECT_EQ(+r.colours, 16777216u);
  EXPECT_EQ(+r.imageSize, 3u * 16);
  EXPECT_EQ(+r.grey, 0u);
  ZpImportImageEntry e;
  std::memcpy(&e, plat::GlobalLock(list), sizeof e);
  plat::GlobalUnlock(list);
  EXPECT_EQ(+e.dib, dib.value);
  EXPECT_EQ(+e.width, 5u);
  EXPECT_EQ(+e.height, 3u);
  EXPECT_EQ(+e.one284, 1u);
  EXPECT_EQ(+e.byte292, 255);
  EXPECT_EQ(+e.byte293, 0);
  EXPECT_EQ(+e.alphaDib, alpha.value);
  EXPECT_EQ(+e.alphaWidth, 5u);
  EXPECT_EQ(+e.alphaHeight, 3u);
}

TEST_F(ImportOutput, ListsHoldTheirCountAndNoMore) {
  ZpImportRequest r = Request();
  ASSERT_EQ(AllocateImageList(&r, 3), 0);
  const HGLOBAL list = Own(HGLOBAL(r.imageList));
  EXPECT_EQ(plat::GlobalSize(list), 3 * kZpImportImageEntrySize);
  EXPECT_EQ(+r.imageCount, 3);
  const HGLOBAL dib = Own(MakeDib(4, 4, 8, 256, 256));
  // Index 2 is the last of three entries; index 3 below is one past the end and is refused.
  EXPECT_EQ(AddImportedImage(&r, 2, false, dib, {}), 0);
  EXPECT_EQ(+r.width, 0u);  // only the first image fills the request
  EXPECT_EQ(AddImportedImage(&r, 3, false, dib, {}), 101);
}

TEST_F(ImportOutput, GreyPaletteTest) {
  struct Case {
    const char* name;
    int bits;
    unsigned entries, clrUsed;
    std::uint8_t (*colour)(unsigned, int);
    int want;
  };
  const Case cases[] = {
      {"8-bit identity", 8, 256, 256, nullptr, 1},
      {"8-bit, first 10 used", 8, 10, 10, nullptr, 1},
      {"8-bit without a count", 8, 256, 0, [](unsigned, int) -> std::uint8_t { return 9; }, 1},
      {"8-bit tinted", 8, 256, 256, [](unsigned i, int c) -> std::uint8_t { return c == 2 ? 0 : i & 0xFF; }, 0},
      {"4-bit", 4, 16, 16, nullptr, 0},
      {"1-bit", 1, 2, 2, nullptr, 0},
      {"24-bit", 24, 0, 0, nullptr, 0},
      {"16-bit", 16, 0, 0, nullptr, 1},
      {"count past the block", 8, 4, 256, nullptr, 0},
  };
  // The answer depends on depth as well as colours: grey tables at 4 and 1 bits give 0, while 16
  // bits without a table gives 1. In the last row the block has 40 + 16 + 8 = 64 bytes, but 256
  // colours would need 1064 before any pixels, so the answer is 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HGLOBAL dib = MakeDib(4, 2, c.bits, c.entries, c.clrUsed, c.colour);
    EXPECT_EQ(IsGreyPaletteDIB(dib), c.want);
    plat::GlobalFree(dib);
  }
  EXPECT_EQ(IsGreyPaletteDIB({}), 0);
}

TEST_F(ImportOutput, BitmapToDibRaisesTheDepth) {
  struct Case {
    int screenBits;
    int wantBits;
    unsigned wantEntries;
  };
  const Case cases[] = {{16, 24, 0}, {32, 24, 0}, {8, 8, 256}};
  // The screen format is shared by the whole process, so it is put back after the loop for later
  // tests.
  const plat::ScreenFormat saved = plat::GetScreenFormat();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screenBits);
    // Set before the bitmap is made, because a compatible bitmap takes its depth from the screen.
    plat::SetScreenFormat(640, 480, c.screenBits);
    const plat::HDC screen = plat::GetDC(plat::HWND());
    const plat::HBITMAP bitmap = plat::CreateCompatibleBitmap(screen, 7, 3);
    plat::ReleaseDC(plat::HWND(), screen);
    HGLOBAL dib;
    ASSERT_EQ(BitmapToDIB(bitmap, {}, &dib), 0);
    plat::BITMAPINFOHEADER h;
    std::memcpy(&h, plat::GlobalLock(dib), sizeof h);
    plat::GlobalUnlock(dib);
    EXPECT_EQ(h.biBitCount, c.wantBits);
    EXPECT_EQ(h.biClrUsed, c.wantEntries);
    EXPECT_EQ(h.biWidth, 7);
    // Seven pixels at 24 bits are 168 bits, padded to 24 bytes a row and 72 in all, which makes a
    // block of 112 bytes. At 8 bits a row is 8 bytes, and with the 1024-byte table the block is
    // 1088.
    EXPECT_EQ(h.biSizeImage, 3u * ((7u * c.wantBits + 31) / 32 * 4));
    EXPECT_EQ(plat::GlobalSize(dib), 40 + 4 * c.wantEntries + h.biSizeImage);
    plat::GlobalFree(dib);
    plat::DeleteObject(bitmap);
  }
  plat::SetScreenFormat(saved.width, saved.height, saved.bitsPerPixel);
  EXPECT_EQ(BitmapToDIB({}, {}, nullptr), 101);
}

TEST_F(ImportOutput, EntryPointWritesNothingOnFailure) {
  // Marker values, not real handles: finding them unchanged proves that a failed call did not
  // write to its outputs.
  HGLOBAL dib(77), alpha(78);
  std::int16_t t = 5;
  EXPECT_EQ(ZpImportPNG(nullptr, 0, "/nonexistent/x.png", &dib, &alpha, &t), 201);
  EXPECT_EQ(dib.value, 77u);
  EXPECT_EQ(alpha.value, 78u);
  EXPECT_EQ(t, 5);
  EXPECT_EQ(ZpImportPNG(nullptr, 0, "", &dib, &alpha, &t), 101);
  EXPECT_EQ(ZpImportPNG(nullptr, 0, "/nonexistent/x.png", nullptr, &alpha, &t), 101);
  // A path that fills the whole field would be cut short.
  const std::string longPath(512, 'a');
  EXPECT_EQ(ZpImportPNG(nullptr, 0, longPath.c_str(), &dib, &alpha, &t), 101);
}

}  // namespace
