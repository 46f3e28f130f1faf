// The PNG reader over small files made here: chunk order, refusals, the
// request's information, progress and what is left allocated.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "imageimport/import_request.h"
#include "platform/gdi/gdi_defs.h"
#include "platform/system/global_memory.h"
#include "tests/support/deflate_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using plat::HGLOBAL;

// Works bit by bit with the reflected CRC-32 polynomial, so no table is needed. The from offset
// lets the caller leave out bytes that come before the checksummed part: the signature, earlier
// chunks and the chunk's own length.
std::uint32_t Crc32(const Bytes& b, std::size_t from) {
  std::uint32_t c = 0xFFFFFFFF;
  for (std::size_t i = from; i < b.size(); ++i) {
    c ^= b[i];
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >> 1) : c >> 1;
  }
  return ~c;
}

// PNG stores its integers with the high byte first, so the shift runs from 24 down to 0: the value
// 4 becomes 0, 0, 0, 4.
void Put32(Bytes& b, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}

// Builds a PNG in memory, starting with the eight signature bytes. Each method appends one chunk
// and returns the object, so calls chain in file order. Nothing checks that order or the values,
// so a test can build a file that breaks the rules, or take bytes early to leave out the end
// chunk.
struct Png {
  Bytes bytes = {137, 80, 78, 71, 13, 10, 26, 10};

  // The stored length counts the data alone, while the checksum covers type and data. That is why
  // start is taken after the length has been written. A chunk adds 12 bytes to its data, and type
  // must point to at least four characters.
  Png& Chunk(const char* type, const Bytes& data) {
    Put32(bytes, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = bytes.size();
    bytes.insert(bytes.end(), type, type + 4);
    bytes.insert(bytes.end(), data.begin(), data.end());
    Put32(bytes, Crc32(bytes, start));
    return *this;
  }
  // The data is 13 bytes: two 4-byte sides and five single bytes, of which the two fixed zeros are
  // the compression and filter methods. Depth and type are not checked against each other, so
  // unsupported pairs can be written too.
  Png& Header(std::uint32_t w, std::uint32_t h, int depth, int type, int interlace = 0) {
    Bytes d;
    Put32(d, w);
    Put32(d, h);
    d.insert(d.end(), {static_cast<std::uint8_t>(depth), static_cast<std::uint8_t>(type), 0, 0,
                       static_cast<std::uint8_t>(interlace)});
    return Chunk("IHDR", d);
  }
  // Rows as stored: each with its filter byte first.
  Png& Data(const Bytes& rows) { return Chunk("IDAT", kst_test::ZlibCompress(rows, kst_test::DeflateBlocks::Fixed)); }
  Png& End() { return Chunk("IEND", {}); }
};

// Gives each test a request, the handles it got back and the files it wrote. The count of global
// blocks is taken before the test and compared after it, so a block the reader leaves allocated
// fails whichever test caused it.
class PngChunks : public ::testing::Test {
 protected:
  void SetUp() override { blocksBefore_ = plat::GlobalBlockCount(); }
  void TearDown() override {
    for (const auto& f : files_) std::filesystem::remove(f);
    // The handles the fixture still holds have to go before the count is compared, or a DIB kept
    // from the last Read would look like a leak.
    Release();
    EXPECT_EQ(plat::GlobalBlockCount(), blocksBefore_);
  }

  std::string Save(const Bytes& bytes) {
    // Test programs run side by side: each file name is drawn at random.
    static std::random_device device;
    const std::string path =
        (std::filesystem::temp_directory_path() /
         ("kst_png_" + std::to_string(device()) + "_" + std::to_string(device()) + ".png"))
            .string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    files_.push_back(path);
    return path;
  }

  // Reads through ReadPNG; the list's handles are kept in dib_ and alpha_.
  std::uint16_t Read(const Bytes& bytes, bool decode = true, bool alpha = false) {
    // A test may call Read several times. The bitmaps of the previous call are freed here, so only
    // those of the last call are held.
    Release();
    // Clearing comes first because it wipes the whole request, progress.value included. The fields
    // set below would be lost if the order were reversed.
    std::memset(&request_, 0, sizeof request_);
    request_.size = kZpImportRequestSize;
    request_.progressProc = progress_;
    std::snprintf(request_.path, sizeof request_.path, "%s", Save(bytes).c_str());
    request_.decode = decode;
    request_.alphaWanted = alpha;
    const std::uint16_t r = ReadPNG(&request_);
    if (r == 0 && request_.imageList) {
      ZpImportImageEntry e;
      void* p = plat::GlobalLock(HGLOBAL(request_.imageList));
      // The entry is copied out because the list block is freed just below. The DIB handles named
      // in the entry are blocks of their own and outlive the list, so the fixture takes them over.
      std::memcpy(&e, p, sizeof e);
      plat::GlobalUnlock(HGLOBAL(request_.imageList));
      plat::GlobalFree(HGLOBAL(request_.imageList));
      dib_ = HGLOBAL(e.dib);
      alpha_ = HGLOBAL(e.alphaDib);
    }
    return r;
  }
  void Release() {
    if (dib_) plat::GlobalFree(dib_);
    if (alpha_) plat::GlobalFree(alpha_);
    dib_ = alpha_ = {};
  }
  // Byte i of the pixels of image row y of a DIB.
  static std::uint8_t Pixel(HGLOBAL dib, int y, int i) {
    // Works on a packed DIB: header, colour table, then rows from the bottom up, each padded to
    // four bytes. A row of 3 pixels at 8 bits takes (24 + 31) / 32 * 4 = 4 bytes, and its table
    // takes 4 << 8 = 1024 bytes. At 24 bits there is no table.
    const auto* p = static_cast<const std::uint8_t*>(plat::GlobalLock(dib));
    plat::BITMAPINFOHEADER h;
    std::memcpy(&h, p, sizeof h);
    const std::size_t stride = (h.biWidth * h.biBitCount + 31) / 32 * 4;
    const std::size_t table = h.biBitCount < 24 ? 4u << h.biBitCount : 0;
    const std::uint8_t v = p[sizeof h + table + (h.biHeight - 1 - y) * stride + i];
    plat::GlobalUnlock(dib);
    return v;
  }
  static plat::BITMAPINFOHEADER HeaderOf(HGLOBAL dib) {
    plat::BITMAPINFOHEADER h;
    std::memcpy(&h, plat::GlobalLock(dib), sizeof h);
    plat::GlobalUnlock(dib);
    return h;
  }

  ZpImportRequest request_;
  ZpImportProgressProc progress_ = nullptr;
  HGLOBAL dib_, alpha_;
  std::vector<std::string> files_;
  std::size_t blocksBefore_ = 0;
};

// Each sample holds x + 16 * y, so up to 16 by 16 its value tells where it came from: pixel (3, 2)
// is 35. The same filter byte goes before every row, but the samples are not filtered to match it.
Bytes GreyRows(int w, int h, std::uint8_t filter = 0) {
  Bytes rows;
  for (int y = 0; y < h; ++y) {
    rows.push_back(filter);
    for (int x = 0; x < w; ++x) rows.push_back(static_cast<std::uint8_t>(x + 16 * y));
  }
  return rows;
}

TEST_F(PngChunks, RefusesWithTheCodeOfEachFault) {
  const Bytes grey = GreyRows(4, 4);
  Bytes longHeader;
  Put32(longHeader, 4);
  Put32(longHeader, 4);
  // Six bytes after the two sides make 14, one more than a header has.
  longHeader.insert(longHeader.end(), {8, 0, 0, 0, 0, 0});
  struct Case {
    const char* name;
    Bytes file;
    std::uint16_t code;
  };
  // Many files stop at the chunk that should be refused, so the code cannot come from anything
  // later. The palette sizes test separate rules: 4 is not a multiple of 3, while 771 is, but
  // means 257 entries. Two palette entries with three transparency bytes break the rule that there
  // may not be more of the latter.
  const Case cases[] = {
      {"image data first", Png().Data(grey).End().bytes, 555},
      {"end first", Png().End().bytes, 555},
      {"two headers", Png().Header(4, 4, 8, 0).Header(4, 4, 8, 0).Data(grey).End().bytes, 552},
      {"palette after data", Png().Header(4, 4, 8, 3).Data(grey).Chunk("PLTE", Bytes(6)).End().bytes, 552},
      {"transparency after data", Png().Header(4, 4, 8, 3).Data(grey).Chunk("tRNS", Bytes(1)).End().bytes, 552},
      {"header of 14 bytes", Png().Chunk("IHDR", longHeader).bytes, 553},
      {"palette of 4 bytes", Png().Header(4, 4, 8, 3).Chunk("PLTE", Bytes(4)).bytes, 554},
      {"palette of 771 bytes", Png().Header(4, 4, 8, 3).Chunk("PLTE", Bytes(771)).bytes, 554},
      {"transparency past the palette", Png().Header(4, 4, 8, 3).Chunk("PLTE", Bytes(6)).Chunk("tRNS", Bytes(3)).bytes,
       554},
      {"transparency with alpha", Png().Header(4, 4, 8, 6).Chunk("tRNS", Bytes(6)).bytes, 551},
      {"width 32769", Png().Header(32769, 1, 8, 0).bytes, 551},
      {"height 0", Png().Header(1, 0, 8, 0).bytes, 551},
      {"palette of 16 bits", Png().Header(4, 4, 16, 3).bytes, 551},
      {"RGB of 4 bits", Png().Header(4, 4, 4, 2).bytes, 551},
      {"interlace 2", Png().Header(4, 4, 8, 0, 2).bytes, 551},
      {"filter type 5", Png().Header(4, 4, 8, 0).Data(GreyRows(4, 4, 5)).End().bytes, 556},
      {"no image data", Png().Header(4, 4, 8, 0).End().bytes, 202},
      {"nothing after the header", Png().Header(4, 4, 8, 0).bytes, 202},
      {"short signature", Bytes{137, 80, 78}, 202},
      {"bad signature", Bytes{137, 80, 78, 71, 13, 10, 26, 11}, 551},
      // A tiny file cannot fill 3 GB of pixels.
      {"huge picture", Png().Header(32768, 32768, 8, 6).Data(grey).End().bytes, 102},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Read(c.file), c.code);
    // The unary plus hands the macro a plain value instead of a reference to the struct's field.
    EXPECT_EQ(+request_.imageList, 0u);
  }
}

TEST_F(PngChunks, RefusesBadRequests) {
  ZpImportRequest r;
  std::memset(&r, 0, sizeof r);
  // The path is already filled in, so the 101 that follows comes from the size and not from a
  // missing name.
  r.size = 4156;
  std::snprintf(r.path, sizeof r.path, "x.png");
  EXPECT_EQ(ReadPNG(&r), 101);
  EXPECT_EQ(ReadPNG(nullptr), 101);
  // With the size now right, the empty path alone accounts for the refusal.
  r.size = kZpImportRequestSize;
  r.path[0] = 0;
  EXPECT_EQ(ReadPNG(&r), 101);
  // A well-formed request whose file cannot be opened gets a code of its own, 201.
  std::snprintf(r.path, sizeof r.path, "/nonexistent/folder/x.png");
  EXPECT_EQ(ReadPNG(&r), 201);
}

// There is no image data and no end chunk, which is enough when decode is false. The text chunk
// before the header is passed over rather than refused, unlike image data in that place.
TEST_F(PngChunks, InformationWithoutDecodingMakesNoList) {
  ASSERT_EQ(Read(Png().Chunk("tEXt", Bytes(2000, 'a')).Header(32768, 3, 2, 0, 1).bytes, false), 0);
  EXPECT_EQ(+request_.imageList, 0u);
  EXPECT_EQ(+request_.width, 32768u);
  EXPECT_EQ(+request_.height, 3u);
  // The file has 2-bit samples, but the request describes the bitmap they would become: 4 bits per
  // pixel and therefore 16 colours.
  EXPECT_EQ(+request_.bits, 4);
  EXPECT_EQ(+request_.bitsCopy, 4);
  EXPECT_EQ(+request_.planes, 1);
  EXPECT_EQ(+request_.colours, 16u);
  // A row of 32768 pixels at 4 bits takes 16384 bytes, already a multiple of four.
  EXPECT_EQ(+request_.imageSize, 3u * 16384);
  EXPECT_EQ(+request_.formatInfo1, 1);
  EXPECT_EQ(+request_.formatInfo2, 1);
  // The signature is 8 bytes, the text chunk 2000 + 12 and the header chunk 13 + 12.
  EXPECT_EQ(+request_.fileSize, 8u + 2012 + 25);
  EXPECT_EQ(+request_.transparentIndex, -1);
}

TEST_F(PngChunks, WidestPictureIsAccepted) {
  // At 1 bit, 32768 pixels fill 4096 bytes, and the filter byte comes before them. One pixel more
  // is refused with 551 in the first test.
  Bytes rows(1 + 4096, 0);
  // The top bit is the leftmost pixel, so a value that survives shows the row was not shifted.
  rows[1] = 0x80;
  ASSERT_EQ(Read(Png().Header(32768, 1, 1, 0).Data(rows).End().bytes), 0);
  EXPECT_EQ(HeaderOf(dib_).biWidth, 32768);
  EXPECT_EQ(Pixel(dib_, 0, 0), 0x80);
}

TEST_F(PngChunks, TransparentPaletteIndexIsTheFirstZero) {
  // Transparency is given per palette entry: entries 0 and 1 are opaque and entry 2 is the first
  // with 0. In the image row the first byte is the filter, so the pixels are 2 and 1.
  const Bytes file = Png()
                         .Header(2, 1, 8, 3)
                         .Chunk("PLTE", {10, 20, 30, 40, 50, 60, 70, 80, 90})
                         .Chunk("tRNS", {255, 255, 0})
                         .Data({0, 2, 1})
                         .End()
                         .bytes;
  ASSERT_EQ(Read(file), 0);
  EXPECT_EQ(+request_.transparentIndex, 2);
  EXPECT_EQ(Pixel(dib_, 0, 0), 2);
  // The palette comes in as blue, green, red.
  const auto* p = static_cast<const std::uint8_t*>(plat::GlobalLock(dib_));
  // The table starts after the 40-byte header and has four bytes per entry. Entry 2 was written as
  // 70, 80, 90, so 90 comes first and 70 third.
  EXPECT_EQ(p[40 + 4 * 2], 90);
  EXPECT_EQ(p[40 + 4 * 2 + 2], 70);
  plat::GlobalUnlock(dib_);
}

TEST_F(PngChunks, ConvertsSamples) {
  struct Case {
    const char* name;
    Png png;
    int y, i;
    std::uint8_t want;
  };
  // The 2-bit byte 0x1B holds 0, 1, 2, 3, which become the bytes 0x01 and 0x23. Sub adds the left
  // neighbour: 5, 6, 7. Up on the first row adds zero, giving 5, then 1 + 5 = 6. For Average the
  // left pixel is 1 + 10 / 2 = 6, hence the 6 in the expected sum. For Paeth the left pixel is 11,
  // and of 11, 20 and 10 the predictor picks 20.
  const Case cases[] = {
      {"16-bit grey keeps its high byte", Png().Header(1, 1, 16, 0).Data({0, 0x12, 0x34}).End(), 0, 0, 0x12},
      {"RGB becomes BGR", Png().Header(1, 1, 8, 2).Data({0, 1, 2, 3}).End(), 0, 0, 3},
      {"16-bit RGB high bytes", Png().Header(1, 1, 16, 2).Data({0, 1, 9, 2, 9, 3, 9}).End(), 0, 2, 1},
      {"2-bit grey to nibbles", Png().Header(4, 1, 2, 0).Data({0, 0x1B}).End(), 0, 1, 0x23},
      {"interlaced 1x1", Png().Header(1, 1, 8, 0, 1).Data({0, 77}).End(), 0, 0, 77},
      // Interlaced 2x2 of 4 bits: pass 1 (0,0), pass 6 (1,0), pass 7 row 1.
      {"interlaced nibbles", Png().Header(2, 2, 4, 0, 1).Data({0, 0xA0, 0, 0xB0, 0, 0xCD}).End(), 0, 0, 0xAB},
      {"interlaced nibbles, second row", Png().Header(2, 2, 4, 0, 1).Data({0, 0xA0, 0, 0xB0, 0, 0xCD}).End(), 1, 0,
       0xCD},
      {"Sub filter", Png().Header(3, 1, 8, 0).Data({1, 5, 1, 1}).End(), 0, 2, 7},
      {"Up filter on the first row", Png().Header(1, 2, 8, 0).Data({2, 5, 2, 1}).End(), 1, 0, 6},
      {"Average filter", Png().Header(2, 2, 8, 0).Data({0, 10, 20, 3, 1, 1}).End(), 1, 1, 1 + (6 + 20) / 2},
      {"Paeth filter", Png().Header(2, 2, 8, 0).Data({0, 10, 20, 4, 1, 1}).End(), 1, 1, 1 + 20},
      {"bytes past the last row", Png().Header(1, 1, 8, 0).Data({0, 42, 0, 99, 99}).End(), 0, 0, 42},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Read(c.png.bytes), 0);
    EXPECT_EQ(Pixel(dib_, c.y, c.i), c.want);
  }
}

TEST_F(PngChunks, TruncatedDataGivesTheRowsDecoded) {
  const Bytes rows = GreyRows(8, 8);
  const Bytes z = kst_test::ZlibCompress(rows, kst_test::DeflateBlocks::Stored);
  Png png;
  // With stored blocks the cut can be counted out: 2 bytes of zlib header, 5 of block header,
  // three rows of 9 bytes and 4 bytes of the fourth row. The read still succeeds, though there is
  // no end chunk either.
  png.Header(8, 8, 8, 0).Chunk("IDAT", Bytes(z.begin(), z.begin() + 2 + 5 + 9 * 3 + 4));
  ASSERT_EQ(Read(png.bytes), 0);
  EXPECT_EQ(Pixel(dib_, 2, 3), 3 + 32);
  EXPECT_EQ(Pixel(dib_, 5, 3), 0);  // never decoded
  // Image data split over chunks, with a chunk to skip between them.
  Png split;
  // Byte 20 lies inside the second row, as 7 + 9 + 4 = 20, so the decoder has to carry a half-read
  // row from one chunk into the next.
  split.Header(8, 8, 8, 0)
      .Chunk("IDAT", Bytes(z.begin(), z.begin() + 20))
      .Chunk("IDAT", Bytes(z.begin() + 20, z.end()))
      .Chunk("zzZz", Bytes(100))
      .End();
  ASSERT_EQ(Read(split.bytes), 0);
  EXPECT_EQ(Pixel(dib_, 7, 7), 7 + 16 * 7);
}

TEST_F(PngChunks, AlphaBitmapOnlyWhenAsked) {
  const Bytes file = Png().Header(1, 1, 8, 6).Data({0, 1, 2, 3, 200}).End().bytes;
  ASSERT_EQ(Read(file, true, true), 0);
  ASSERT_TRUE(alpha_);
  EXPECT_EQ(Pixel(alpha_, 0, 0), 200);
  EXPECT_EQ(HeaderOf(alpha_).biBitCount, 8);
  ASSERT_EQ(Read(file, true, false), 0);
  EXPECT_FALSE(alpha_);
  EXPECT_EQ(HeaderOf(dib_).biBitCount, 24);
  // The entry point never asks for it either; the caller owns the DIB.
  const std::size_t before = plat::GlobalBlockCount();
  HGLOBAL dib, alpha;
  // Starts at a value that is not the expected answer, so the -1 below must have been written by
  // the call.
  std::int16_t transparent = 5;
  ASSERT_EQ(ZpImportPNG(nullptr, 0, Save(file).c_str(), &dib, &alpha, &transparent), 0);
  EXPECT_TRUE(dib);
  EXPECT_FALSE(alpha);
  EXPECT_EQ(transparent, -1);
  EXPECT_EQ(plat::GlobalBlockCount(), before + 1);
  plat::GlobalFree(dib);
}

// The progress procedure is a plain function pointer and cannot carry state, so its calls are
// collected in a global. A test has to clear it before each run it wants to count.
std::vector<std::pair<int, int>> gCalls;
// Answers with the value found in the progress record. Read leaves that at 0, which lets the
// import go on, while 1 stops it.
std::int32_t Cancel(ZpImportProgress* p) {
  gCalls.push_back({p->done, p->total});
  return p->value;
}

TEST_F(PngChunks, ProgressPerRowAndCancel) {
  progress_ = Cancel;
  gCalls.clear();
  const Bytes file = Png().Header(4, 4, 8, 0).Data(GreyRows(4, 4)).End().bytes;
  ASSERT_EQ(Read(file), 0);
  // Four rows give steps of 25, after two calls that both report 0.
  const std::vector<std::pair<int, int>> want = {{0, 100}, {0, 100}, {25, 100}, {50, 100}, {75, 100}, {100, 100}};
  EXPECT_EQ(gCalls, want);
  // The caller's value answers: 1 cancels at the first row.
  gCalls.clear();
  // The request is filled in by hand here because Read clears it, and the 1 in progress.value
  // would be lost.
  std::memset(&request_, 0, sizeof request_);
  request_.size = kZpImportRequestSize;
  request_.progressProc = Cancel;
  request_.progress.value = 1;
  request_.decode = 1;
  std::snprintf(request_.path, sizeof request_.path, "%s", Save(file).c_str());
  EXPECT_EQ(ReadPNG(&request_), 100);
  EXPECT_EQ(+request_.imageList, 0u);
  // Three of the six calls of a full run are made, although Cancel answers 1 from the first one
  // on.
  EXPECT_EQ(gCalls.size(), 3u);
}

}  // namespace
