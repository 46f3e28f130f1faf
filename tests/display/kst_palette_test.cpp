/*
 * Checks a colour palette through each of its sources: an array handed to the constructor, the
 * built-in default table and a record read from a compiled file. The first tests pin how a colour
 * becomes an index, by nearest match and by a 15-bit lookup table. The record tests build a small
 * file in memory, open its top folder and let Read find the palette below it. The last group runs
 * the ditherer over hand-built packed bitmaps and reads the resulting index bytes back from
 * memory. An RGBQUAD initialiser here runs blue, green, red, reserved, so {0, 0, 128, 0} is red
 * 128.
 */
#include "display/kst_palette.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/exceptions.h"
#include "tests/support/memory_file.h"
#include "tests/support/publication_writer.h"

namespace {

using plat::RGB;
using plat::RGBQUAD;

KSTPalette Make(std::vector<RGBQUAD> colours) { return KSTPalette(colours.data(), static_cast<int>(colours.size())); }

TEST(KSTPalette, FindNearest) {
  const std::vector<RGBQUAD> colours = {
      {0, 0, 0, 0},        // 0 black
      {0, 0, 200, 0},      // 1 red 200
      {0, 0, 100, 0},      // 2 red 100
      {0, 0, 100, 0},      // 3 the same red again
      {255, 255, 255, 0},  // 4 white
  };
  KSTPalette palette(colours.data(), static_cast<int>(colours.size()));
  struct Case {
    plat::COLORREF colour;
    int want;
  } cases[] = {
      {RGB(0, 0, 0), 0},
      {RGB(190, 0, 0), 1},
      {RGB(100, 0, 0), 3},  // equal distance: the highest index wins
      {RGB(150, 0, 0), 3},  // 50 from both 1 and 3: the later index
      {RGB(250, 250, 250), 4},
      {KSTPalette::kPaletteIndexBit | 5, 5},  // an index is answered as is
      {KSTPalette::kPaletteIndexBit | 0x1234, 0x34},
  };
  // The colour is printed in hex so that the index flag and the low byte stay readable in a
  // failure. The 0x1234 case shows that only that low byte counts: 0x34 comes back, although the
  // palette has just five entries.
  for (const Case& c : cases) EXPECT_EQ(palette.FindNearest(c.colour), c.want) << std::hex << c.colour;
  // With no entries there is no index to give, so the answer is -1 and callers must check it
  // before indexing.
  EXPECT_EQ(KSTPalette().FindNearest(RGB(1, 2, 3)), -1);
}

TEST(KSTPalette, MoreThan256ColoursLeaveItEmpty) {
  // One entry over the limit of 256. An array that is too long is refused whole, unlike a stored
  // record, which Read cuts to its first 256 entries.
  std::vector<RGBQUAD> colours(257);
  KSTPalette palette(colours.data(), 257);
  EXPECT_FALSE(palette.IsValid());
  EXPECT_EQ(palette.GetCount(), 0);
  EXPECT_EQ(palette.GetColours(), nullptr);
}

TEST(KSTPalette, LookupUsesFiveBitsAndWhiteForTheLastEntry) {
  // 248 is nearer to the grey than to white; the last entry is still white.
  KSTPalette palette = Make({{0, 0, 0, 0}, {244, 244, 244, 0}, {255, 255, 255, 0}});
  const std::uint8_t* lookup = palette.GetLookup();
  EXPECT_EQ(lookup[0], 0);
  // One cell below the last, so one channel is a step darker than 31. The ordinary nearest search
  // applies here and picks the grey 244, which shows that the white rule covers a single cell.
  EXPECT_EQ(lookup[KSTPalette::FifteenBitIndex(248, 248, 248) - 1], 1);
  EXPECT_EQ(lookup[32767], 2);
  EXPECT_EQ(palette.LookupColour(RGB(255, 255, 255)), 2);
  // Five bits per channel drop the low three: 250 / 8 and 255 / 8 are both 31, so both colours
  // share cell 32767.
  EXPECT_EQ(palette.LookupColour(RGB(250, 250, 250)), 2);
  // 5, 3 and 7 are all below 8, so every channel becomes 0 and the colour falls into cell 0.
  EXPECT_EQ(palette.LookupColour(RGB(5, 3, 7)), 0);
}

TEST(KSTPalette, DefaultTableHasTheStaticColoursAtBothEnds) {
  KSTPalette palette;
  palette.SetDefault();
  ASSERT_EQ(palette.GetCount(), 256);
  const RGBQUAD* c = palette.GetColours();
  // RGBQUAD stores blue first. Going through RGB gives one COLORREF per entry, so each expectation
  // below compares all three channels at once.
  auto rgb = [&](int i) { return RGB(c[i].rgbRed, c[i].rgbGreen, c[i].rgbBlue); };
  EXPECT_EQ(rgb(0), RGB(0, 0, 0));
  EXPECT_EQ(rgb(8), RGB(192, 220, 192));
  EXPECT_EQ(rgb(9), RGB(164, 200, 240));
  EXPECT_EQ(rgb(10), RGB(16, 16, 16));
  EXPECT_EQ(rgb(29), RGB(240, 240, 240));
  EXPECT_EQ(rgb(30), RGB(192, 0, 0));
  EXPECT_EQ(rgb(55), RGB(0, 192, 0));
  EXPECT_EQ(rgb(80), RGB(0, 0, 192));
  EXPECT_EQ(rgb(107), RGB(192, 192, 0));
  EXPECT_EQ(rgb(129), RGB(192, 0, 192));
  EXPECT_EQ(rgb(152), RGB(0, 192, 192));
  EXPECT_EQ(rgb(245), RGB(240, 128, 0));
  EXPECT_EQ(rgb(246), RGB(255, 251, 240));
  EXPECT_EQ(rgb(255), RGB(255, 255, 255));
  const plat::LOGPALETTE* lp = palette.GetLogPalette();
  EXPECT_EQ(lp->palVersion, 0x300);
  EXPECT_EQ(lp->palNumEntries, 256);
  // PALETTEENTRY starts with red where RGBQUAD starts with blue. Entry 9 is (164, 200, 240), so
  // copying the bytes across unconverted would give 164 here.
  EXPECT_EQ(lp->palPalEntry[9].peBlue, 240);
  EXPECT_TRUE(palette.GetHPalette());
}

// The palette record lives in a keyless child of the open record.
std::unique_ptr<KSTCompiledFile> FileWithPaletteRecord(const kst_test::RecordBuilder& record) {
  kst_test::PublicationWriter writer;
  writer.TopFolder(0).Child(kst_test::KeylessFolder(record));
  auto file = kst_test::OpenCompiled(writer.Bytes());
  const std::uint32_t key = 0;
  // The key is the 32-bit number 0, passed as its 4 bytes. The top folder stays open on return,
  // because Read starts from the open folder and goes down to the child itself.
  file->OpenFolder(&key, 4, false, true, true);
  return file;
}

TEST(KSTPalette, ReadStoredRecord) {
  kst_test::RecordBuilder record;
  // The record is a 32-bit count, then four bytes per colour in the order blue, green, red, zero.
  // The second colour is 4, 5, 6, hence blue 4 and red 6 below.
  record.I32(2).U8(1).U8(2).U8(3).U8(0).U8(4).U8(5).U8(6).U8(0);
  auto file = FileWithPaletteRecord(record);
  KSTPalette palette;
  palette.Read(*file);
  ASSERT_TRUE(palette.IsValid());
  ASSERT_EQ(palette.GetCount(), 2);
  EXPECT_EQ(palette.GetColours()[1].rgbBlue, 4);
  EXPECT_EQ(palette.GetColours()[1].rgbRed, 6);
}

TEST(KSTPalette, ReadClampsToTheFirst256) {
  kst_test::RecordBuilder record;
  record.I32(300);
  // All 300 entries are really present, so the count is honest and merely too large. The blue byte
  // wraps after 255, so entry 299 holds 43; keeping the last 256 entries instead of the first
  // would put that 43 at index 255.
  for (int i = 0; i < 300; ++i) record.U8(static_cast<std::uint8_t>(i)).U8(0).U8(0).U8(0);
  auto file = FileWithPaletteRecord(record);
  KSTPalette palette;
  palette.Read(*file);
  EXPECT_EQ(palette.GetCount(), 256);
  EXPECT_EQ(palette.GetColours()[255].rgbBlue, 255);
}

TEST(KSTPalette, ReadOfAnEmptyRecordIsValidWithoutHandle) {
  // A count of zero and a record with no bytes at all, not even a count, must come out the same.
  // Valid therefore does not mean that there are colours or a handle.
  for (const kst_test::RecordBuilder& record : {kst_test::RecordBuilder().I32(0), kst_test::RecordBuilder()}) {
    auto file = FileWithPaletteRecord(record);
    KSTPalette palette;
    palette.Read(*file);
    EXPECT_TRUE(palette.IsValid());
    EXPECT_EQ(palette.GetCount(), 0);
    EXPECT_FALSE(palette.GetHPalette());
  }
}

TEST(KSTPalette, CorruptCountsAreRefused) {
  for (int count : {-1, 3}) {  // negative, or more entries than the record holds
    kst_test::RecordBuilder record;
    // The count is followed by 4 bytes, room for one entry, while a count of 3 would need 12.
    record.I32(count).U32(0);
    auto file = FileWithPaletteRecord(record);
    KSTPalette palette;
    EXPECT_THROW(palette.Read(*file), KSTFileCorruptFileException) << count;
    // The palette's own folder was closed again: the open record reads on.
    std::uint32_t size = 99;
    // The open top folder has no data of its own, so its size is 0, while the palette's child
    // holds 8 bytes. Starting from 99 shows that the 0 was written by this call.
    file->GetDataSize(size);
    EXPECT_EQ(size, 0u);
  }
}

// A 24-bit packed bitmap of w x h (bottom-up unless topDown).
struct Packed {
  std::vector<std::uint8_t> bytes;
  Packed(int w, int h, int bits, bool topDown) {
    // Rows are padded to whole 32-bit words: two 24-bit pixels are 48 bits, (48 + 31) / 32 * 4 = 8
    // bytes. A one-pixel row takes 4 bytes at 8 or 24 bits.
    const int stride = (bits * w + 31) / 32 * 4;
    const int table = bits <= 8 ? (1 << bits) * 4 : 0;
    bytes.assign(sizeof(plat::BITMAPINFOHEADER) + table + stride * h, 0);
    auto* hdr = header();
    hdr->biSize = sizeof(plat::BITMAPINFOHEADER);
    hdr->biWidth = w;
    // A negative height marks a top-down bitmap. The storage above is sized from the positive h,
    // so both row orders take the same space.
    hdr->biHeight = topDown ? -h : h;
    hdr->biPlanes = 1;
    hdr->biBitCount = static_cast<plat::WORD>(bits);
  }
  plat::BITMAPINFOHEADER* header() { return reinterpret_cast<plat::BITMAPINFOHEADER*>(bytes.data()); }
  // Answers the first row in memory, which is the bottom row of a bottom-up bitmap. It reads the
  // depth from the header, so the header must be filled in first.
  std::uint8_t* bits() {
    auto* h = header();
    return bytes.data() + h->biSize + (h->biBitCount <= 8 ? (1 << h->biBitCount) * 4 : 0);
  }
};

TEST(KSTPaletteDitherer, ExactColourPassesNoError) {
  KSTPalette palette = Make({{0, 0, 0, 0}, {0, 0, 128, 0}, {0, 0, 160, 0}});
  Packed src(2, 1, 24, false), dst(2, 1, 8, false);
  // Pixel 0 is exactly red 128; pixel 1 is red 140, nearer to 128 than 160.
  src.bits()[2] = 128;
  // Pixel 1 starts at byte 3 and red is its third byte, hence 5. Red 140 is 12 away from 128 and
  // 20 away from 160.
  src.bits()[5] = 140;
  // The last two arguments are the source and target rectangles; null for both takes the whole
  // image.
  ASSERT_EQ(palette.GetDitherer()->DitherRows(src.header(), dst.header(), nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(dst.bits()[0], 1);
  EXPECT_EQ(dst.bits()[1], 1);
}

TEST(KSTPaletteDitherer, CarriesHalfTheErrorToTheRight) {
  KSTPalette palette = Make({{0, 0, 0, 0}, {0, 0, 128, 0}, {0, 0, 160, 0}});
  Packed src(2, 1, 24, false), dst(2, 1, 8, false);
  // Red 100 maps to 128 (index 1) and carries 100/2 - 128/2 = -14; red 150
  // becomes 136, which still maps to 128; without the error it would be 160.
  src.bits()[2] = 100;
  src.bits()[5] = 150;
  ASSERT_EQ(palette.GetDitherer()->DitherRows(src.header(), dst.header(), nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(dst.bits()[0], 1);
  EXPECT_EQ(dst.bits()[1], 1);
  // The colour table was written.
  auto* table = reinterpret_cast<RGBQUAD*>(dst.bytes.data() + sizeof(plat::BITMAPINFOHEADER));
  EXPECT_EQ(table[2].rgbRed, 160);
}

TEST(KSTPaletteDitherer, OppositeRowOrdersFlip) {
  KSTPalette palette = Make({{0, 0, 0, 0}, {255, 255, 255, 0}});
  Packed src(1, 2, 24, false), dst(1, 2, 8, true);
  std::fill_n(src.bits(), 3, 255);  // memory row 0 white
  ASSERT_EQ(palette.GetDitherer()->DitherRows(src.header(), dst.header(), nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(dst.bits()[0], 0);
  // The source is bottom-up, so its white memory row 0 is the bottom of the picture. In the
  // top-down target the bottom is memory row 1, which starts at byte 4 because of the padding.
  EXPECT_EQ(dst.bits()[4], 1);
}

TEST(KSTPaletteDitherer, MismatchedImagesAndRectanglesAreRefused) {
  KSTPalette palette = Make({{0, 0, 0, 0}});
  Packed src(4, 2, 24, false), narrow(3, 2, 8, false), dst(4, 2, 8, false);
  auto* d = palette.GetDitherer();
  EXPECT_EQ(d->DitherRows(src.header(), narrow.header(), nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(d->DitherRows(nullptr, dst.header(), nullptr, nullptr, nullptr, nullptr), 0);
  // a and outside are both 2 x 2, so the size comparison lets them through; outside ends at column
  // 5 of an image 4 wide. b is 3 wide and fails against a on size alone.
  const plat::RECT a{0, 0, 2, 2}, b{0, 0, 3, 2}, outside{3, 0, 5, 2};
  EXPECT_EQ(d->DitherRows(src.header(), dst.header(), nullptr, nullptr, &a, &b), 0);
  // Equal sizes, but the rectangle leaves its image.
  EXPECT_EQ(d->DitherRows(src.header(), dst.header(), nullptr, nullptr, &a, &outside), 0);
  EXPECT_EQ(d->DitherRows(src.header(), dst.header(), nullptr, nullptr, &outside, &a), 0);
  // The same two images with a rectangle that fits are accepted, so the refusals above come from
  // the rectangles.
  EXPECT_EQ(d->DitherRows(src.header(), dst.header(), nullptr, nullptr, &a, &a), 1);
}

}  // namespace
