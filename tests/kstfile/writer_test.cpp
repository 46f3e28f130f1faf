// The test writer's bytes against the file format, checked byte by byte.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/object_tree.h"
#include "tests/support/publication_writer.h"

namespace kst_test {
namespace {

using ::testing::ElementsAreArray;

// Checks that the test writer lays out records, folders, whole files and generated object trees
// byte for byte. Records are the innermost layer: a RecordBuilder's bytes become the data item of
// a Folder, folders nest, and a PublicationWriter places numbered top folders behind a version
// word, a slot count and a table of offsets. Expected values are spelled out as literal bytes,
// joined from small helpers, or read back at computed offsets through ReadLe32. The corruption
// tests damage one stored value at a time and check that the bytes around it keep their places.
// WalkItems goes the other way and parses written bytes back into items for the object tree test.
std::uint32_t ReadLe32(const ByteVector& b, std::size_t at) {
  // Each byte is widened to 32 bits before its shift, so a top byte of 0x80 or more never lands in
  // the sign bit of an int. Using at() makes an offset past the end throw instead of reading stray
  // memory.
  return static_cast<std::uint32_t>(b.at(at)) | (static_cast<std::uint32_t>(b.at(at + 1)) << 8) |
         (static_cast<std::uint32_t>(b.at(at + 2)) << 16) |
         (static_cast<std::uint32_t>(b.at(at + 3)) << 24);
}

TEST(WriterRecord, FieldsAreLittleEndianInOrder) {
  struct Case {
    const char* name;
    RecordBuilder record;
    ByteVector expected;
  };
  // Negative values are stored in two's complement, so the 16-bit -2 is 0xFFFE and comes out as FE
  // FF. In Rect, 640 is 0x280 and gives 80 02 00 00, while 480 is 0x1E0 and gives E0 01 00 00.
  // Strings carry a 32-bit length in front and no terminator, so an empty one is four zero bytes.
  const Case cases[] = {
      {"U8", RecordBuilder().U8(0xAB), {0xAB}},
      {"U16", RecordBuilder().U16(0x1234), {0x34, 0x12}},
      {"I16", RecordBuilder().I16(-2), {0xFE, 0xFF}},
      {"U32", RecordBuilder().U32(0x11223344), {0x44, 0x33, 0x22, 0x11}},
      {"I32", RecordBuilder().I32(-1), {0xFF, 0xFF, 0xFF, 0xFF}},
      {"U64", RecordBuilder().U64(0x0102030405060708ull), {8, 7, 6, 5, 4, 3, 2, 1}},
      {"Double", RecordBuilder().Double(1.0), {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
      {"String", RecordBuilder().String("abc"), {3, 0, 0, 0, 'a', 'b', 'c'}},
      {"EmptyString", RecordBuilder().String(""), {0, 0, 0, 0}},
      {"Code", RecordBuilder().Code(3, 1, 7), {3, 0, 1, 0, 7, 0, 0, 0}},
      {"NoneCode", RecordBuilder().Code(ObjectCode::None()), ByteVector(8, 0xFF)},
      {"ClassCode", RecordBuilder().ClassCode(3, 23), {3, 0, 23, 0}},
      {"Rect",
       RecordBuilder().Rect(-1, 2, 640, 480),
       {0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 0x80, 2, 0, 0, 0xE0, 1, 0, 0}},
      {"Point", RecordBuilder().Point(-2, 3), {0xFE, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0}},
      {"ColourRgb", RecordBuilder().Colour(0x11, 0x22, 0x33), {0x11, 0x22, 0x33, 0x00}},
      {"Sequence", RecordBuilder().U8(1).U16(2).U32(3), {1, 2, 0, 3, 0, 0, 0}},
      {"Append", RecordBuilder().U8(9).Append(RecordBuilder().U16(0x0A0B)), {9, 0x0B, 0x0A}},
  };
  for (const Case& c : cases) {
    // The case name is streamed into the failure message because all rows share this one
    // assertion.
    EXPECT_THAT(c.record.Bytes(), ElementsAreArray(c.expected)) << c.name;
  }
}

// The class code packs the first two 16-bit fields, the first in the low half: 3 and 1 give 3 + (1
// << 16) = 0x00010003. The third field, 7, plays no part, so the value can be compared with the
// first word of a stored key.
TEST(WriterRecord, ClassCodeValueIsTheFirstFourBytes) {
  const ObjectCode code{3, 1, 7};
  EXPECT_EQ(code.ClassCode(), 0x00010003u);
  EXPECT_EQ(ReadLe32(ObjectKey(code), 0), code.ClassCode());
  EXPECT_EQ(ObjectCode::None().ClassCode(), 0xFFFFFFFFu);
}

TEST(WriterRecord, TruncationAndPatchesCutAndOverwrite) {
  // Ten bytes: 4 + 4 + 2. Each check below works on its own copy, so one cut or patch can't leak
  // into the next.
  RecordBuilder full = RecordBuilder().U32(1).U32(2).U16(3);
  // Six bytes end in the middle of the second U32; cuts need not fall on field borders.
  EXPECT_EQ(RecordBuilder(full).Truncate(6).Bytes(), (ByteVector{1, 0, 0, 0, 2, 0}));
  EXPECT_EQ(RecordBuilder(full).TruncateBy(6).Bytes(), (ByteVector{1, 0, 0, 0}));
  // Cutting more than there is leaves an empty record; the size does not wrap below zero.
  EXPECT_TRUE(RecordBuilder(full).TruncateBy(100).Bytes().empty());
  EXPECT_EQ(RecordBuilder(full).Truncate(100).Size(), 10u);  // never grows
  EXPECT_EQ(RecordBuilder(full).PatchU32(4, 0xAABBCCDD).PatchU8(0, 7).Bytes(),
            (ByteVector{7, 0, 0, 0, 0xDD, 0xCC, 0xBB, 0xAA, 3, 0}));
  // A patch must fit entirely inside the record: four bytes at offset 7 would need bytes 7 to 10,
  // and the last one is 9.
  EXPECT_THROW(RecordBuilder(full).PatchU32(7, 0), std::out_of_range);
  // A string claiming 5 bytes with only 3 behind it.
  EXPECT_EQ(RecordBuilder().StringWithLength(5, "abc").Bytes(),
            (ByteVector{5, 0, 0, 0, 'a', 'b', 'c'}));
}

TEST(WriterFolder, ChildThenDataItemHaveTheDocumentedHeaders) {
  // A child with an 8-byte key and 4 body bytes (an empty data item), then a
  // data item of 4 bytes.
  Folder f;
  f.Child(ObjectFolder({1, 2, 3}, RecordBuilder()));
  f.Data(RecordBuilder().U32(0xDEADBEEF));
  // A header word counts what follows it, not itself. The child's 12 is its 8-byte key plus the
  // 4-byte header of its empty data item; the data item's word is bit 31 plus its 4 content bytes.
  const ByteVector expected = Concat({
      Le32(12), {1, 0, 2, 0, 3, 0, 0, 0}, Le32(0x80000000u),
      Le32(0x80000004u), {0xEF, 0xBE, 0xAD, 0xDE},
  });
  EXPECT_EQ(f.Body(), expected);
  EXPECT_EQ(f.BodySize(), expected.size());
}

TEST(WriterFolder, KeylessChildrenSetBit30AndHaveNoKey) {
  Folder object = ObjectFolder({1, 5, 9}, RecordBuilder().U8(1));
  // Adds the two empty keyless folders that are checked at offsets 17 and 21.
  object.NoEvents();
  // Item: key (8) + data item (4 + 1) + two empty keyless folders (4 each).
  const ByteVector item = object.Item();
  // The offsets below follow from these parts: length at 0, key at 4, data header at 12, its byte
  // at 16, then the two keyless headers at 17 and 21, ending at 25.
  EXPECT_EQ(ReadLe32(item, 0), 8u + 5u + 4u + 4u);
  EXPECT_EQ(ByteVector(item.begin() + 4, item.begin() + 12), ObjectKey({1, 5, 9}));
  EXPECT_EQ(ReadLe32(item, 12), 0x80000001u);
  EXPECT_EQ(item.at(16), 1);
  EXPECT_EQ(ReadLe32(item, 17), kKeylessBit);
  EXPECT_EQ(ReadLe32(item, 21), kKeylessBit);
  EXPECT_EQ(item.size(), 25u);

  // A keyless folder with content: its length counts no key.
  Folder list = KeylessFolder();
  list.Child(RecordFolder(3, 0, RecordBuilder().I32(100)));
  Folder holder;
  holder.EventList(list);
  // The inner child takes 4 (header) + 4 (class key) + 4 (data header) + 4 (value) = 16 bytes,
  // which is the list's length. The child's own word says 12 because it leaves out its header.
  EXPECT_EQ(holder.Body(), Concat({Le32(kKeylessBit | 16u), Le32(12u), ClassKey(3, 0),
                                   Le32(0x80000004u), Le32(100)}));
}

TEST(WriterFolder, EventListForcesAKeyedFolderKeyless) {
  Folder f;
  // RecordFolder makes a folder with a class key. Storing it as the event map drops that key, so
  // only a header with length zero remains.
  f.EventMap(RecordFolder(3, 14));
  EXPECT_EQ(f.Body(), Le32(kKeylessBit));
}

TEST(WriterFolder, NestingSumsLengthsAtEveryLevel) {
  Folder page = ObjectFolder({0, 4, 1}, RecordBuilder().Rect(0, 0, 640, 480));
  Folder& object = page.AddChild(ObjectFolder({1, 1, 1}, RecordBuilder().U16(7)));
  // Built further through the reference: the page's length follows.
  object.Child(ObjectFolder({1, 1, 2}, RecordBuilder().U8(1)));
  // Each level adds its key, its own data item with header, and the 4-byte header of the child
  // below: inner 13, middle 8 + 6 + 4 + 13 = 31, outer 8 + 20 + 4 + 31 = 63.
  const std::uint32_t inner = 8 + 5;
  const std::uint32_t middle = 8 + 6 + 4 + inner;
  const std::uint32_t outer = 8 + 20 + 4 + middle;
  const ByteVector item = page.Item();
  EXPECT_EQ(ReadLe32(item, 0), outer);
  EXPECT_EQ(item.size(), 4u + outer);
  // Skips the page's header, key and 20-byte data item (4 + 16) to reach the object's header at
  // 32. The next line goes on over the object's header, key and 6-byte item to 50.
  EXPECT_EQ(ReadLe32(item, 4 + 8 + 20), middle);
  EXPECT_EQ(ReadLe32(item, 4 + 8 + 20 + 4 + 8 + 6), inner);
}

TEST(WriterFolder, CopiesAreDeep) {
  Folder a = ObjectFolder({1, 1, 1});
  a.AddChild(ObjectFolder({1, 1, 2}));
  Folder b = a;
  // Changes a child, not the folder itself: a copy that shared its children would make both sizes
  // 17. The added item is 4 + 1 bytes on top of the 12 for header and key.
  b.ChildAt(0)->Data(RecordBuilder().U8(1));
  EXPECT_EQ(a.BodySize(), 12u);
  EXPECT_EQ(b.BodySize(), 17u);
}

TEST(WriterFolder, CorruptionSwitchesChangeOnlyTheStoredWord) {
  struct Case {
    const char* name;
    std::function<void(Folder&)> corrupt;
    std::uint32_t childHeader;
    std::uint32_t dataHeader;
  };
  // The length switches replace only the length and keep the flag bits, so 9 on the data item is
  // stored as 0x80000009. The header switches replace the whole word, so a plain 2 clears bit 31
  // and the item reads as a child.
  const Case cases[] = {
      {"none", [](Folder&) {}, 12u, 0x80000002u},
      {"child too long", [](Folder& f) { f.SetItemLength(0, 100); }, 100u, 0x80000002u},
      {"child too short", [](Folder& f) { f.SetItemLength(0, 3); }, 3u, 0x80000002u},
      {"data length keeps bit 31", [](Folder& f) { f.SetLastItemLength(9); }, 12u, 0x80000009u},
      {"child made keyless", [](Folder& f) { f.SetItemHeader(0, kKeylessBit | 12u); },
       kKeylessBit | 12u, 0x80000002u},
      {"data made a child", [](Folder& f) { f.SetLastItemHeader(2); }, 12u, 2u},
  };
  for (const Case& c : cases) {
    Folder f;
    f.Child(ObjectFolder({1, 1, 1}, RecordBuilder()));
    f.Data(RecordBuilder().U16(0xBEEF));
    c.corrupt(f);
    const ByteVector body = f.Body();
    // The real layout stays 16 bytes for the child (4 + 8 + 4) and 6 for the data item (4 + 2),
    // whatever the headers claim. That is why the fixed offsets below hold for every case, and why
    // a wrong size stops the test before they are used.
    ASSERT_EQ(body.size(), 16u + 6u) << c.name;
    EXPECT_EQ(ReadLe32(body, 0), c.childHeader) << c.name;
    EXPECT_EQ(ReadLe32(body, 12), 0x80000000u) << c.name;  // the child's own content
    EXPECT_EQ(ReadLe32(body, 16), c.dataHeader) << c.name;
    EXPECT_EQ(body[20], 0xEF) << c.name;
  }
}

TEST(WriterFolder, RawItemsAndGarbageAreWrittenVerbatim) {
  Folder f = ObjectFolder({1, 1, 1});
  // The given header is stored as it stands, here with bits 31 and 30 both set, a combination the
  // other folder calls in these tests don't produce.
  f.RawItem(0xC0000003u, {1, 2, 3});
  f.Garbage({0xAA, 0xBB});
  EXPECT_EQ(f.Body(), (ByteVector{3, 0, 0, 0xC0, 1, 2, 3, 0xAA, 0xBB}));
  // Garbage counts in the folder's own length.
  EXPECT_EQ(ReadLe32(f.Item(), 0), 8u + 9u);
  // The last thing added is garbage, which was written without a header word, and asking to change
  // its length throws.
  EXPECT_THROW(f.SetLastItemLength(1), std::invalid_argument);
  // A key of any width.
  EXPECT_EQ(KeyedFolder({1, 2}).Item(), (ByteVector{2, 0, 0, 0, 1, 2}));
}

TEST(WriterFile, OneFolderStartsAtByteTwelve) {
  PublicationWriter w;
  w.TopFolder(0).Data(RecordBuilder().U8(0x5A));
  const ByteVector bytes = w.Bytes();
  // Version, slot count and one slot make 12 bytes. The slot holds 0 because offsets count from
  // the start of the folder area, not of the file. The folder's length 9 covers its 4-byte key and
  // the 5-byte data item, but not the length word.
  const ByteVector expected = Concat({
      Le32(kDefaultFormatVersion), Le32(1), Le32(0),
      Le32(4 + 5), Le32(0), Le32(0x80000001u), {0x5A},
  });
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(w.FolderAreaStart(), 12u);
  EXPECT_EQ(ReadLe32(bytes, 12), 9u);  // L of top folder 0
}

TEST(WriterFile, SlotsOffsetsAndKeysFollowTheFolderNumbers) {
  PublicationWriter w(0x04000000u);
  w.TopFolder(0).Data(RecordBuilder().U32(1));  // 4 + 4 + 8 bytes
  // Using number 3 stretches the table to four slots, so the header is 8 + 4 * 4 = 24 bytes.
  // Absent slots take up table space but no room in the folder area.
  w.Resource(3, {9, 9});                       // slot 3, slots 1 and 2 absent
  const ByteVector b = w.Bytes();
  EXPECT_EQ(ReadLe32(b, 0), 0x04000000u);
  ASSERT_EQ(ReadLe32(b, 4), 4u);
  EXPECT_EQ(ReadLe32(b, 8), 0u);
  EXPECT_EQ(ReadLe32(b, 12), kAbsentSlot);
  EXPECT_EQ(ReadLe32(b, 16), kAbsentSlot);
  EXPECT_EQ(ReadLe32(b, 20), 16u);
  EXPECT_EQ(w.LaidOutOffset(3), 16u);
  EXPECT_EQ(w.LaidOutOffset(1), std::nullopt);
  const std::size_t area = w.FolderAreaStart();
  EXPECT_EQ(area, 24u);
  EXPECT_EQ(ReadLe32(b, area + 4), 0u);        // key of folder 0
  // Folder 3 follows folder 0 directly, with no padding: 24 + 16 = 40.
  const std::size_t f3 = area + 16;
  EXPECT_EQ(ReadLe32(b, f3), 4u + 6u);          // L: key + one data item of 2
  EXPECT_EQ(ReadLe32(b, f3 + 4), 3u);           // key of folder 3
  EXPECT_EQ(ReadLe32(b, f3 + 8), 0x80000002u);
  EXPECT_EQ(b.size(), f3 + 14);
}

TEST(WriterFile, AbsentSlotsAndSlotCount) {
  PublicationWriter w;
  w.TopFolder(0);
  w.TopFolder(1);
  // Slot 1 had a folder, and marking it absent drops that folder from the output too. The count of
  // 3 adds a third slot that never had one, and it is stored as absent as well.
  w.AbsentSlot(1).SetSlotCount(3);
  const ByteVector b = w.Bytes();
  EXPECT_EQ(ReadLe32(b, 4), 3u);
  EXPECT_EQ(ReadLe32(b, 8), 0u);
  EXPECT_EQ(ReadLe32(b, 12), kAbsentSlot);
  EXPECT_EQ(ReadLe32(b, 16), kAbsentSlot);
  EXPECT_EQ(b.size(), 20u + 8u);  // one empty folder: L and key
  EXPECT_EQ(PublicationWriter().Bytes(), Concat({Le32(kDefaultFormatVersion), Le32(0)}));
  // A top folder written without a key.
  PublicationWriter k;
  // With no key, the length is just the 5 bytes of the data item, and the item's header comes
  // straight after the length word.
  k.SetTopFolder(0, KeylessFolder(RecordBuilder().U8(1)));
  EXPECT_EQ(k.Bytes(), Concat({Le32(kDefaultFormatVersion), Le32(1), Le32(0), Le32(5),
                               Le32(0x80000001u), {1}}));
}

TEST(WriterFile, CorruptionSwitchesDoWhatTheySay) {
  // Returns a fresh writer on each call, so every switch is tried alone against the same 28-byte
  // file. In it, the slot is at 8, the folder's length at 12, its key at 16 and the data item at
  // 20.
  auto base = [] {
    PublicationWriter w;
    w.TopFolder(0).Data(RecordBuilder().U32(0x01020304));
    return w;
  };
  const ByteVector good = base().Bytes();  // 12 header + 4 L + 4 key + 8 item = 28
  ASSERT_EQ(good.size(), 28u);

  ByteVector b = base().SetStoredSlotCount(7).Bytes();
  EXPECT_EQ(ReadLe32(b, 4), 7u);
  EXPECT_EQ(b.size(), good.size());  // only N changes, the table stays one slot

  b = base().SetStoredOffset(0, 1000).Bytes();
  EXPECT_EQ(ReadLe32(b, 8), 1000u);
  EXPECT_EQ(ReadLe32(b, 12), 12u);  // the folder is still laid out at 0

  b = base().SetTopFolderKey(0, 5).Bytes();
  EXPECT_EQ(ReadLe32(b, 16), 5u);
  EXPECT_EQ(ReadLe32(b, 12), 12u);

  // The false length is only stored. The file keeps its size and nothing is padded or allocated to
  // match it.
  b = base().SetTopFolderLength(0, 0x7FFFFFFF).Bytes();
  EXPECT_EQ(ReadLe32(b, 12), 0x7FFFFFFFu);
  EXPECT_EQ(b.size(), good.size());

  EXPECT_EQ(base().TruncateFileTo(10).Bytes(), ByteVector(good.begin(), good.begin() + 10));
  EXPECT_EQ(base().TruncateFileBy(3).Bytes(), ByteVector(good.begin(), good.end() - 3));
  // The two cuts add up: 10 bytes first, then 2 fewer.
  EXPECT_EQ(base().TruncateFileTo(10).TruncateFileBy(2).Bytes().size(), 8u);
  EXPECT_EQ(base().AppendGarbage({1, 2}).Bytes(), Concat({good, {1, 2}}));

  // A slot given an offset without a folder becomes a slot of the table.
  b = base().SetStoredOffset(2, 0).Bytes();
  EXPECT_EQ(ReadLe32(b, 4), 3u);
  EXPECT_EQ(ReadLe32(b, 12), kAbsentSlot);
  EXPECT_EQ(ReadLe32(b, 16), 0u);
}

TEST(WriterFile, WriteFileWritesTheBytes) {
  PublicationWriter w;
  w.TopFolder(0).Child(RecordFolder(0, 1, RecordBuilder().U32(24)));
  const std::string path = ::testing::TempDir() + "writer_test.kst";
  ASSERT_TRUE(w.WriteFile(path));
  // Binary mode matters here: text mode on Windows would translate line ends and stop at some
  // control bytes, making the comparison fail on a correct file.
  std::ifstream in(path, std::ios::binary);
  const ByteVector read{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(read, w.Bytes());
  std::remove(path.c_str());
  // A path in a directory that does not exist must be reported through the return value.
  EXPECT_FALSE(w.WriteFile(::testing::TempDir() + "no-such-dir/x.kst"));
}

// Walks a body's items: calls `visit(header, keyBytes, contentStart, contentLength)`.
// Keyed child folders are taken to have `keyLength`-byte keys.
template <typename Visit>
void WalkItems(const ByteVector& b, std::size_t start, std::size_t length, std::size_t keyLength,
               Visit visit) {
  std::size_t at = start;
  while (at < start + length) {
    const std::uint32_t header = ReadLe32(b, at);
    const std::uint32_t n = header & kLengthMask;
    // Only a header with both flag bits clear carries a key; data items and keyless folders start
    // their content right after the header.
    const bool keyed = (header & (kDataItemBit | kKeylessBit)) == 0;
    const std::size_t k = keyed ? keyLength : 0;
    // Checked before the visit, so a callback never gets an item that runs past the body. A failed
    // ASSERT returns from this function only, and the calling test goes on.
    ASSERT_LE(at + 4 + n, start + length);
    // Passes five values: the header, the key's offset, the key's length, the content's offset and
    // the content's length. Offsets count from the start of b, so a callback can hand them
    // straight to a nested walk.
    visit(header, at + 4, k, at + 4 + k, n - k);
    at += 4 + n;
  }
  ASSERT_EQ(at, start + length);
}

TEST(WriterObjectTree, LayoutMatchesItsDescription) {
  ObjectTreeOptions o;
  o.objects = 7;
  o.pages = 2;
  o.chapters = 1;
  o.childrenPerObject = 2;
  o.objectDataBytes = 10;
  o.resources = 2;
  o.resourceBytes = 5;
  ObjectTree tree = MakeObjectTree(o);
  ASSERT_EQ(tree.pages.size(), 2u);
  ASSERT_EQ(tree.objects.size(), 7u);
  // Page 1 holds objects 1-4: roots 1, 2; 3 and 4 are children of 1.
  EXPECT_EQ(tree.objects[0].instance, 1);
  EXPECT_EQ(tree.objects[1].instance, 3);
  EXPECT_EQ(tree.objects[2].instance, 4);
  EXPECT_EQ(tree.objects[3].instance, 2);

  const ByteVector b = tree.writer.Bytes();
  EXPECT_EQ(ReadLe32(b, 4), 3u);
  // The table has three slots, one for top folder 0 and two for the resources, so the folder area
  // starts at 8 + 12 = 20. The stored offset is added to that.
  const std::size_t top0 = 8 + 12 + ReadLe32(b, 8);
  const std::uint32_t l0 = ReadLe32(b, top0);
  // Top folder 0 holds the publication record folder (4-byte key) only.
  int publications = 0;
  // The body starts after the length and key words (8 bytes), and the stored length counts the
  // key, hence the 4 taken off.
  WalkItems(b, top0 + 8, l0 - 4, 4, [&](std::uint32_t h, std::size_t key, std::size_t, std::size_t start,
                                        std::size_t len) {
    ++publications;
    EXPECT_EQ(h & ~kLengthMask, 0u);
    // Read as one word, the class key has its first field in the low half, so 0x00010000 is the
    // pair 0, 1. The chapters below carry 0, 2 in the same way, at the front of an 8-byte key.
    EXPECT_EQ(ReadLe32(b, key), 0x00010000u);
    int keyless = 0, chapters = 0, data = 0;
    WalkItems(b, start, len, 8, [&](std::uint32_t h2, std::size_t key2, std::size_t, std::size_t,
                                    std::size_t) {
      if (h2 & kDataItemBit) ++data;
      else if (h2 & kKeylessBit) ++keyless;
      else {
        ++chapters;
        EXPECT_EQ(ReadLe32(b, key2), 0x00020000u);
      }
    });
    EXPECT_EQ(data, 1);
    EXPECT_EQ(keyless, 3);
    EXPECT_EQ(chapters, 1);
  });
  // The checks above run only inside the callback, so without this count an empty top folder would
  // pass.
  EXPECT_EQ(publications, 1);
  // Resources: data items of 5 bytes in top folders 1 and 2.
  const std::size_t top2 = 8 + 12 + ReadLe32(b, 16);
  EXPECT_EQ(ReadLe32(b, top2), 4u + 9u);
  EXPECT_EQ(ReadLe32(b, top2 + 4), 2u);
  EXPECT_EQ(ReadLe32(b, top2 + 8), 0x80000005u);
}

TEST(WriterObjectTree, DefaultTreeIsAboutTwentyMegabytesAndDeterministic) {
  const ByteVector a = MakeObjectTree().writer.Bytes();
  EXPECT_GT(a.size(), 20'000'000u);
  EXPECT_LT(a.size(), 21'000'000u);
  // Two separate calls with the same options must give identical bytes. The seed alone is enough
  // to change them, as the last check shows.
  EXPECT_EQ(a, MakeObjectTree().writer.Bytes());
  ObjectTreeOptions other;
  other.seed = 2;
  EXPECT_NE(a, MakeObjectTree(other).writer.Bytes());
}

TEST(WriterObjectTree, RecordMakersReplaceTheFiller) {
  ObjectTreeOptions o;
  o.objects = 1;
  o.pages = 1;
  // The object's own code becomes its record, so the 8 data bytes can be predicted and equal its
  // key.
  o.objectData = [](const ObjectCode& code) { return RecordBuilder().Code(code); };
  const ByteVector b = MakeObjectTree(o).writer.Bytes();
  // The object's folder ends the file: key, data item with its code, two
  // empty keyless children.
  const ByteVector tail = Concat({ObjectKey({1, 1, 1}), Le32(0x80000008u), ObjectKey({1, 1, 1}),
                                  Le32(kKeylessBit), Le32(kKeylessBit)});
  // Stops here if the file is shorter than the 28-byte tail; the iterator below would otherwise
  // point before the start of b.
  ASSERT_GE(b.size(), tail.size());
  EXPECT_EQ(ByteVector(b.end() - static_cast<std::ptrdiff_t>(tail.size()), b.end()), tail);
}

}  // namespace
}  // namespace kst_test
