/*
 * Decodes the PngSuite pictures through ReadPNG and compares the results with what the file names
 * say, with known pixel values and with sibling pictures. ReadFile fills a request, runs the
 * reader and hands back a Read that owns the resulting bitmaps. Dib then copies a bitmap out of
 * its block and turns any supported depth into plain colours, so pictures stored differently can
 * be compared. The block count is compared before and after the long runs, once every Read has
 * been destroyed. The suite folder must be in the test data.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "imageimport/import_request.h"
#include "platform/gdi/gdi_defs.h"
#include "platform/system/global_memory.h"
#include "tests/support/deflate_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using plat::HGLOBAL;

// The two literals are joined by the preprocessor's output, so KST_TESTDATA has to be defined as a
// quoted string.
const std::string kSuite = KST_TESTDATA "/pngsuite/png/";

// A packed DIB copied out of its block, with pixel access by image row.
struct Dib {
  plat::BITMAPINFOHEADER header;
  Bytes bytes;
  bool ok = false;

  // The whole block is copied so that it can be unlocked at once and the Dib stays usable after
  // the handle is freed. If locking fails, ok stays false and the header is left unset, so nothing
  // else may be called.
  explicit Dib(HGLOBAL h) {
    void* p = plat::GlobalLock(h);
    if (!p) return;
    const std::size_t n = plat::GlobalSize(h);
    bytes.assign(static_cast<std::uint8_t*>(p), static_cast<std::uint8_t*>(p) + n);
    plat::GlobalUnlock(h);
    std::memcpy(&header, bytes.data(), sizeof header);
    ok = true;
  }
  // Rows are padded to four bytes: 32 pixels take 96 bytes at 24 bits and 4 bytes at 1 bit.
  std::size_t Stride() const { return (header.biWidth * header.biBitCount + 31) / 32 * 4; }
  // The table is taken as full, 2, 16 or 256 entries, and is absent at 24 bits.
  std::size_t TableEntries() const { return header.biBitCount < 24 ? 1u << header.biBitCount : 0; }
  const std::uint8_t* Table() const { return bytes.data() + sizeof header; }
  // Rows are stored from the bottom up, so image row 0 is the last one in memory.
  const std::uint8_t* Row(int y) const {
    return Table() + 4 * TableEntries() + (header.biHeight - 1 - y) * Stride();
  }
  // The colour of pixel (x, y) as 0xRRGGBB, through the table when there is one.
  std::uint32_t Colour(int x, int y) const {
    const std::uint8_t* r = Row(y);
    unsigned index = 0;
    // In packed depths the leftmost pixel is in the high bits. At 4 bits pixel 5 is the low half
    // of byte 2, and at 1 bit pixel 0 is bit 7 of byte 0.
    switch (header.biBitCount) {
      case 24: return std::uint32_t(r[3 * x + 2]) << 16 | r[3 * x + 1] << 8 | r[3 * x];
      case 8: index = r[x]; break;
      case 4: index = (r[x / 2] >> (x % 2 ? 0 : 4)) & 15; break;
      case 1: index = (r[x / 8] >> (7 - x % 8)) & 1; break;
    }
    const std::uint8_t* q = Table() + 4 * index;
    return std::uint32_t(q[2]) << 16 | q[1] << 8 | q[0];
  }
};

// Owns both bitmaps and frees them when it goes. A copy would free them a second time, which is
// why it is passed around by unique_ptr.
struct Read {
  std::uint16_t code = 0;
  ZpImportRequest request;
  HGLOBAL dib, alpha;

  ~Read() {
    if (dib) plat::GlobalFree(dib);
    if (alpha) plat::GlobalFree(alpha);
  }
};

std::unique_ptr<Read> ReadFile(const std::string& path, bool decode = true, bool alpha = false,
                               ZpImportProgressProc progress = nullptr) {
  // The empty parentheses of make_unique value-initialise the object, so the handles start out
  // zeroed and the destructor has nothing to free when the read fails.
  auto r = std::make_unique<Read>();
  std::memset(&r->request, 0, sizeof r->request);
  r->request.size = kZpImportRequestSize;
  r->request.progressProc = progress;
  std::snprintf(r->request.path, sizeof r->request.path, "%s", path.c_str());
  r->request.decode = decode;
  r->request.alphaWanted = alpha;
  r->code = ReadPNG(&r->request);
  // A list exists only after a decoding read that succeeded. Its entry is copied before the list
  // block is freed, and the handles in it then belong to the Read.
  if (r->code == 0 && r->request.imageList) {
    void* p = plat::GlobalLock(HGLOBAL(r->request.imageList));
    ZpImportImageEntry e;
    std::memcpy(&e, p, sizeof e);
    plat::GlobalUnlock(HGLOBAL(r->request.imageList));
    plat::GlobalFree(HGLOBAL(r->request.imageList));
    r->dib = HGLOBAL(e.dib);
    r->alpha = HGLOBAL(e.alphaDib);
  }
  return r;
}

std::vector<std::string> SuiteFiles() {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(kSuite)) names.push_back(e.path().filename().string());
  // Directory order is not specified. Sorting makes failures come in the same order on every
  // machine.
  std::sort(names.begin(), names.end());
  return names;
}

// Side lengths as the file names tell them.
std::pair<int, int> NamedSize(const std::string& name) {
  // The two digits after the s are the side of a square picture: s05 is 5 by 5. Other names
  // starting with s but without a digit fall through to the later rules.
  if (name[0] == 's' && std::isdigit(static_cast<unsigned char>(name[1]))) {
    const int n = std::stoi(name.substr(1, 2));
    return {n, n};
  }
  if (name.rfind("cdf", 0) == 0) return {8, 32};
  if (name.rfind("cdh", 0) == 0) return {32, 8};
  if (name.rfind("cds", 0) == 0) return {8, 8};
  return {32, 32};
}

TEST(PngSuite, EveryValidFileDecodesToItsNamedSizeAndDepth) {
  const std::size_t blocksBefore = plat::GlobalBlockCount();
  int files = 0;
  for (const std::string& name : SuiteFiles()) {
    // Names starting with x are the corrupt pictures, which have a test of their own below.
    if (name[0] == 'x') continue;
    SCOPED_TRACE(name);
    ++files;
    auto r = ReadFile(kSuite + name);
    ASSERT_EQ(r->code, 0);
    ASSERT_TRUE(r->dib);
    EXPECT_FALSE(r->alpha);  // not asked for
    const auto [w, h] = NamedSize(name);
    EXPECT_EQ(+r->request.width, unsigned(w));
    EXPECT_EQ(+r->request.height, unsigned(h));
    // Colour type and depth are in the name: "...n2c08" and the like.
    const char type = name[name.size() - 8];
    const int depth = std::stoi(name.substr(name.size() - 6, 2));
    int bits = 24;
    // Grey and palette pictures keep 1 bit, widen 2 bits to 4 and reduce 16 to 8. Grey with alpha
    // becomes 8 bits, and the RGB types stay at 24.
    if (type == '0' || type == '3') bits = depth == 1 ? 1 : depth <= 4 ? 4 : 8;
    if (type == '4') bits = 8;
    const Dib d(r->dib);
    EXPECT_EQ(d.header.biBitCount, bits);
    EXPECT_EQ(+r->request.bits, bits);
    EXPECT_EQ(d.header.biSizeImage, d.Stride() * h);
    EXPECT_EQ(d.bytes.size(), sizeof d.header + 4 * d.TableEntries() + d.Stride() * h);
    EXPECT_EQ(+r->request.formatInfo1, name[3] == 'i' ? 1 : 0);
  }
  // Without this, an empty or incomplete folder would let the loop pass with little or nothing
  // checked.
  EXPECT_GT(files, 150);
  EXPECT_EQ(plat::GlobalBlockCount(), blocksBefore);
}


TEST(PngSuite, KnownPixels) {
  struct Case {
    const char* file;
    int x, y;
    std::uint32_t rgb;
  };
  // Colours are written as 0xRRGGBB after conversion. A 2-bit grey sample is spread over the full
  // range, so 1 is 255 / 3 = 85, or 0x55.
  const Case cases[] = {
      {"basn0g08.png", 0, 0, 0x000000},   {"basn0g08.png", 31, 0, 0x1F1F1F}, {"basn0g08.png", 5, 3, 0x656565},
      {"basn0g08.png", 31, 31, 0x030303}, {"basn0g16.png", 10, 7, 0x686868}, {"basn2c08.png", 0, 0, 0xFFFFFF},
      {"basn2c08.png", 31, 0, 0xFFFFE0},  {"basn2c08.png", 0, 31, 0x1F1F1F}, {"basn2c08.png", 15, 16, 0xF0FFFF},
      {"basn2c16.png", 0, 0, 0xFFFF00},   {"basn2c16.png", 31, 31, 0x0000FF}, {"basn3p08.png", 0, 0, 0x010000},
      {"basn3p08.png", 7, 9, 0x994A00},   {"basn6a08.png", 0, 0, 0xFF0008}, {"basn6a08.png", 31, 31, 0x0020FF},
      {"f01n2c08.png", 13, 17, 0x03C117}, {"f04n2c08.png", 13, 17, 0x03C117}, {"f00n2c08.png", 31, 31, 0x0020FF},
      {"basn4a08.png", 0, 0, 0xFFFFFF},   {"basn4a08.png", 31, 31, 0x000000},
      // 1 bit: a row of white with one black pixel at its end; the last row black.
      {"basn0g01.png", 0, 0, 0xFFFFFF},   {"basn0g01.png", 31, 0, 0x000000}, {"basn0g01.png", 30, 0, 0xFFFFFF},
      {"basn0g01.png", 4, 31, 0x000000},
      // 2 bits: bands of four pixels of 0, 85, 170 and 255.
      {"basn0g02.png", 3, 0, 0x000000},   {"basn0g02.png", 4, 0, 0x555555}, {"basn0g02.png", 8, 0, 0xAAAAAA},
      {"basn0g02.png", 15, 0, 0xFFFFFF},  {"basn0g02.png", 0, 31, 0xFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.file << " " << c.x << "," << c.y);
    auto r = ReadFile(kSuite + c.file);
    ASSERT_EQ(r->code, 0);
    EXPECT_EQ(Dib(r->dib).Colour(c.x, c.y), c.rgb);
  }
}

TEST(PngSuite, AlphaGoesToItsOwnBitmap) {
  struct Case {
    const char* file;
    int x, y;
    std::uint8_t alpha;
  };
  const Case cases[] = {
      {"basn6a08.png", 0, 0, 0x00}, {"basn6a08.png", 31, 0, 0xFF}, {"basn6a08.png", 31, 31, 0xFF},
      {"basn4a08.png", 0, 0, 0x00}, {"basn4a08.png", 31, 31, 0xFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto r = ReadFile(kSuite + c.file, true, true);
    ASSERT_EQ(r->code, 0);
    ASSERT_TRUE(r->alpha);
    const Dib a(r->alpha);
    EXPECT_EQ(a.header.biBitCount, 8);
    EXPECT_EQ(a.header.biWidth, 32);
    // At 8 bits a pixel is one byte, so the alpha value is read directly without going through the
    // table.
    EXPECT_EQ(a.Row(c.y)[c.x], c.alpha);
    // Entry 200 holds 200 in its blue and red bytes, so the bitmap also displays as grey.
    EXPECT_EQ(a.Table()[4 * 200], 200);  // grey table
    EXPECT_EQ(a.Table()[4 * 200 + 2], 200);
  }
}

// Every colour of the image, by pixel.
std::vector<std::uint32_t> Pixels(const std::string& file) {
  auto r = ReadFile(kSuite + file);
  std::vector<std::uint32_t> out;
  // An empty list stands for a failed read. The caller has to test for it, as two failures would
  // otherwise compare equal.
  if (r->code != 0 || !r->dib) return out;
  const Dib d(r->dib);
  for (int y = 0; y < d.header.biHeight; ++y)
    for (int x = 0; x < d.header.biWidth; ++x) out.push_back(d.Colour(x, y));
  return out;
}

TEST(PngSuite, VariantsAgreeWithTheirSiblingsPixelForPixel) {
  // The first of each pair is the variant, the second the picture it must match. In both name
  // patterns the fourth letter tells interlaced from plain, so s05i3p02 pairs with s05n3p02.
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const std::string& name : SuiteFiles()) {
    // Interlaced against plain, for every size and colour type.
    if ((name.rfind("basi", 0) == 0 || (name[0] == 's' && name[3] == 'i')))
      pairs.push_back({name, std::string(name).replace(3, 1, "n")});
  }
  // Image data split over 1, 2, 4 and all-byte IDAT chunks, and compression levels.
  for (const char* t : {"0g16", "2c16"})
    for (const char* o : {"oi1n", "oi2n", "oi4n", "oi9n"})
      pairs.push_back({std::string(o) + t + ".png", std::string("basn") + t + ".png"});
  for (const char* z : {"z03n2c08.png", "z06n2c08.png", "z09n2c08.png"}) pairs.push_back({z, "z00n2c08.png"});
  // Guards against a renamed or missing set of files, which would leave few pairs to compare.
  ASSERT_GT(pairs.size(), 40u);
  for (const auto& [a, b] : pairs) {
    SCOPED_TRACE(a + " against " + b);
    const auto pa = Pixels(a);
    ASSERT_FALSE(pa.empty());
    EXPECT_TRUE(pa == Pixels(b));
  }
}

TEST(PngSuite, CorruptFilesAreRefusedWithTheirCode) {
  struct Case {
    const char* file;
    std::uint16_t code;
  };
  // The signature and header cases give 551, and the picture without image data gives 202, as in
  // the tests on small files.
  const Case cases[] = {
      {"xc1n0g08.png", 551}, {"xc9n2c08.png", 551}, {"xcrn0g04.png", 551}, {"xlfn0g04.png", 551},
      {"xs1n0g01.png", 551}, {"xs2n0g01.png", 551}, {"xs4n0g01.png", 551}, {"xs7n0g01.png", 551},
      {"xd0n2c08.png", 551}, {"xd3n2c08.png", 551}, {"xd9n2c08.png", 551}, {"xdtn0g01.png", 202},
      // Chunk checksums are not compared: these two decode.
      {"xcsn0g01.png", 0},   {"xhdn0g08.png", 0},
  };
  const std::size_t blocksBefore = plat::GlobalBlockCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto r = ReadFile(kSuite + c.file);
    EXPECT_EQ(r->code, c.code);
    // A refused file must leave neither a bitmap nor a list behind for the caller to free.
    if (c.code) {
      EXPECT_FALSE(r->dib);
      EXPECT_EQ(+r->request.imageList, 0u);
    }
  }
  EXPECT_EQ(plat::GlobalBlockCount(), blocksBefore);
}

}  // namespace
