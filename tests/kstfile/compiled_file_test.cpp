// The compiled publication file read through KSTCompiledFile: the header
// and folder table, top folders, the child search and the key listing, data
// items, stored strings, and files that are truncated, oversized or
// inconsistent.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/zp_string.h"
#include "kstfile/compiled_file.h"
#include "platform/system/path.h"
#include "tests/support/folder_walk.h"
#include "tests/support/memory_file.h"
#include "tests/support/object_tree.h"
#include "tests/support/publication_writer.h"

namespace kst_test {
namespace {

// The key of a top folder is its number in four bytes, low byte first. The buffer is static and is
// overwritten by the next call, so the pointer has to be used before then.
const std::uint8_t* Top(std::uint32_t n) {
  static std::uint8_t key[4];
  for (int i = 0; i < 4; ++i) key[i] = static_cast<std::uint8_t>(n >> (8 * i));
  return key;
}

// With data true, opening also looks for the folder's data item and fails if an item on the way is
// damaged. With data false that scan is left out, and several tests below depend on this.
void OpenTop(KSTCompiledFile& f, std::uint32_t n, bool cache = true, bool data = true) {
  f.OpenFolder(Top(n), 4, false, cache, data);
}

// The key vector lives only until this function returns, so it can serve for the opening alone.
// The length 8 selects a match on the full object code.
void OpenCode(KSTFile& f, const ObjectCode& code, bool cache = true, bool data = true) {
  const ByteVector key = ObjectKey(code);
  f.OpenFolder(key.data(), 8, false, cache, data);
}

// ReadExact throws when fewer than n bytes are left, so a short string is never returned.
std::string ReadText(KSTFile& f, std::uint32_t n) {
  std::string s(n, '\0');
  f.ReadExact(s.data(), n);
  return s;
}

// Every test that does not depend on the window runs with and without it.
class CompiledFile : public ::testing::TestWithParam<bool> {
 protected:
  // The test parameter is handed to each opening as its cache argument, so both ways of reading
  // must give the same results.
  bool cache() const { return GetParam(); }
};
INSTANTIATE_TEST_SUITE_P(Cache, CompiledFile, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "cached" : "direct"; });

// The smallest file with a folder, written out by hand. The table follows two header words, so
// with one slot it ends at 8 + 4 = 12, where offset 0 points. L counts what follows it: 4 bytes of
// key, 4 of item header and 4 of data make 12. The top bit of the item header marks the data item,
// and the rest is its length.
TEST_P(CompiledFile, OneFolderStartsAtByteTwelve) {
  const ByteVector bytes = Concat({Le32(0x01020304), Le32(1), Le32(0),          // header, N = 1, offset 0
                                   Le32(12), Le32(0),                          // L, key 0
                                   Le32(0x80000004), {'A', 'B', 'C', 'D'}});  // data item
  auto f = OpenCompiled(bytes);
  EXPECT_EQ(f->GetFormatVersion(), 0x01020304u);
  EXPECT_EQ(f->GetFolderCount(), 1u);
  OpenTop(*f, 0, cache());
  std::uint32_t size = 0;
  f->GetDataSize(size);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(ReadText(*f, 4), "ABCD");
}

// Each damaged or missing slot must end in the same exception, so a caller needs to handle only
// one kind of failure for a top folder.
TEST_P(CompiledFile, TopFoldersThatDoNotOpen) {
  struct Case {
    const char* name;
    PublicationWriter writer;
    std::uint32_t number;
  };
  // Makes a new writer for every case, because the calls that damage the file change the writer
  // they are made on.
  auto two = [] {
    PublicationWriter w;
    w.TopFolder(0).Data(RecordBuilder().U32(1));
    w.TopFolder(1).Data(RecordBuilder().U32(2));
    return w;
  };
  std::vector<Case> cases;
  cases.push_back({"number beyond N", two(), 2});
  cases.push_back({"huge number", two(), 0xFFFFFFFF});
  cases.push_back({"absent slot", two().AbsentSlot(3), 3});
  cases.push_back({"stored key is not the number", two().SetTopFolderKey(1, 7), 1});
  cases.push_back({"offset past the end of the file", two().SetStoredOffset(1, 0x7FFFFFF0), 1});
  cases.push_back({"length shorter than the key", two().SetTopFolderLength(1, 2), 1});
  // Counted from the end of the file, the cut takes the 4 bytes of data, the 4 of item header and
  // 2 of the key's 4 bytes.
  cases.push_back({"key cut off by the end of the file", two().TruncateFileBy(4 + 4 + 2), 1});
  cases.push_back({"slot count the file cannot hold", two().SetStoredSlotCount(0x20000000), 0});
  cases.push_back({"slot count just beyond the file", two().SetStoredSlotCount(0x10), 0});
  cases.push_back({"header cut", two().TruncateFileTo(6), 0});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto f = OpenCompiled(c.writer.Bytes());
    // Even a file with a cut header opens. The damage shows only when a folder is asked for.
    EXPECT_TRUE(f->IsOpen());
    EXPECT_THROW(OpenTop(*f, c.number, cache()), KSTFileFolderNotFoundException);
    // A failed opening must leave nothing on the stack of open folders, or a later CloseFolder
    // would close the wrong one.
    EXPECT_EQ(f->GetOpenDepth(), 0u);
  }
}

TEST(CompiledFileHeader, ATableTheFileCannotHoldGivesNoFolders) {
  PublicationWriter w;
  w.TopFolder(0).Data(RecordBuilder().U32(1));
  // The first two counts overflow when multiplied by 4 in 32 bits: 0x40000000 slots would come out
  // as a table of 0 bytes. The third is an ordinary number, but its 160 bytes of table are more
  // than this small file has.
  for (std::uint32_t n : {0xFFFFFFFFu, 0x40000000u, 40u}) {
    // The writer is copied for each count, so w stays intact for the check after the loop.
    auto f = OpenCompiled(PublicationWriter(w).SetStoredSlotCount(n).Bytes());
    EXPECT_EQ(f->GetFolderCount(), 0u) << n;
  }
  auto ok = OpenCompiled(w.Bytes());
  EXPECT_EQ(ok->GetFolderCount(), 1u);
}

TEST_P(CompiledFile, ChildFolderIsNotTheData) {
  PublicationWriter w;
  // The child is stored before the data item, so finding the data means stepping over a child
  // whose own data must not be taken for it.
  w.TopFolder(0).Child(ObjectFolder({1, 2, 3}, RecordBuilder().U32(0xAAAAAAAA))).Data(RecordBuilder().U32(0x11223344));
  auto f = OpenCompiled(w.Bytes());
  OpenTop(*f, 0, cache());
  std::uint32_t size = 0;
  f->GetDataSize(size);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(f->ReadU32(), 0x11223344u);
  // Having read the parent's data does not disturb the search for children. The child becomes the
  // current folder until it is closed.
  OpenCode(*f, {1, 2, 3}, cache());
  EXPECT_EQ(f->ReadU32(), 0xAAAAAAAAu);
  f->CloseFolder();
  EXPECT_EQ(f->GetOpenDepth(), 1u);
}

// The search for a child goes on from the last one found instead of starting over. That is how
// several children with the same key can be read one after another with the same call.
TEST_P(CompiledFile, ChildrenWithOneKeyAreMetInFileOrder) {
  PublicationWriter w;
  Folder& top = w.TopFolder(0);
  top.Child(RecordFolder(3, 1, RecordBuilder().U32(1)));
  // The child with key (3, 2) lies between the two wanted ones, and its 99 must never turn up.
  top.Child(RecordFolder(3, 2, RecordBuilder().U32(99)));
  top.Child(RecordFolder(3, 1, RecordBuilder().U32(2)));
  auto f = OpenCompiled(w.Bytes());
  OpenTop(*f, 0, cache());
  const ByteVector key = ClassKey(3, 1);
  for (std::uint32_t expected : {1u, 2u}) {
    f->OpenFolder(key.data(), 4, false, false, true);
    EXPECT_EQ(f->ReadU32(), expected);
    f->CloseFolder();
  }
  // Both matches have been passed, so a third search with the same key runs to the end of the
  // folder and fails.
  EXPECT_THROW(f->OpenFolder(key.data(), 4, false, false, true), KSTFileFolderNotFoundException);
}

// Since the search only moves forward, children have to be asked for in file order. A search that
// finds nothing leaves the position at the end, and nothing later in the same folder can then be
// found by key.
TEST_P(CompiledFile, AFailedSearchEndsEveryLaterOne) {
  PublicationWriter w;
  Folder& top = w.TopFolder(0);
  top.Child(ObjectFolder({1, 1, 2}));
  top.Child(ObjectFolder({1, 1, 1}));
  auto f = OpenCompiled(w.Bytes());
  OpenTop(*f, 0, cache());
  OpenCode(*f, {1, 1, 1}, cache(), false);  // passes over (1,1,2)
  f->CloseFolder();
  // This child exists, but the search above has already gone past it.
  EXPECT_THROW(OpenCode(*f, {1, 1, 2}, cache()), KSTFileFolderNotFoundException);
  EXPECT_THROW(OpenCode(*f, {1, 1, 1}, cache()), KSTFileFolderNotFoundException);
  // A key length of 0 would take any child at all, and it fails too, which shows the position is
  // at the end and not merely beyond one key.
  EXPECT_THROW(f->OpenFolder(nullptr, 0, false, cache(), false), KSTFileFolderNotFoundException);
}

TEST_P(CompiledFile, KeylessChildrenAreNotListedAndOnlyMatchAnyKey) {
  PublicationWriter w;
  Folder& top = w.TopFolder(0);
  top.Child(KeylessFolder(RecordBuilder().U32(10)));
  top.Child(ObjectFolder({1, 5, 6}, RecordBuilder().U32(20)));
  top.Child(KeylessFolder(RecordBuilder().U32(30)));
  auto f = OpenCompiled(w.Bytes());
  OpenTop(*f, 0, cache());

  // The listing keeps a position apart from that of the search. After it has run to its end, the
  // openings below still begin at the first child.
  KSTObjectCode code;
  ASSERT_TRUE(f->GetFirstChildCode(code, 8));
  EXPECT_EQ(code, (KSTObjectCode{1, 5, 6}));
  EXPECT_FALSE(f->GetNextChildCode(code, 8));

  // A key length of 0 takes the next child of any kind, keyless or keyed;
  // the keyed one's body then starts with its key, which reads as an item
  // running past the folder.
  f->OpenFolder(nullptr, 0, false, cache(), true);
  EXPECT_EQ(f->ReadU32(), 10u);
  f->CloseFolder();
  EXPECT_THROW(f->OpenFolder(nullptr, 0, false, cache(), true), KSTFileCorruptFileException);
  // The failed opening has still used up the keyed child, so the search goes on with the third
  // one.
  f->OpenFolder(nullptr, 0, false, cache(), true);
  EXPECT_EQ(f->ReadU32(), 30u);
  f->CloseFolder();
}

TEST_P(CompiledFile, ClassCodeKeysLeaveTheInstance) {
  PublicationWriter w;
  w.TopFolder(0).Child(RecordFolder(3, 9)).Child(ObjectFolder({2, 7, 5}));
  auto f = OpenCompiled(w.Bytes());
  OpenTop(*f, 0, cache());
  // The instance starts at 1234 to show what the listing writes. With 4-byte keys only the first
  // two parts of the code are filled in and the last keeps its old value.
  KSTObjectCode code{0, 0, 1234};
  ASSERT_TRUE(f->GetFirstChildCode(code, 4));
  EXPECT_EQ(code, (KSTObjectCode{3, 9, 1234}));
  ASSERT_TRUE(f->GetNextChildCode(code, 4));
  EXPECT_EQ(code, (KSTObjectCode{2, 7, 1234}));
  // The second part is in the upper 16 bits and the first in the lower: 7 << 16 | 2.
  EXPECT_EQ(code.GetClassCode(), 0x00070002u);
  // With 8-byte keys the first item is shorter than its key: the listing
  // ends there.
  EXPECT_FALSE(f->GetFirstChildCode(code, 8));
}

TEST_P(CompiledFile, ReadingPastTheDataItem) {
  PublicationWriter w;
  w.TopFolder(0).Data(RecordBuilder().U32(7).U16(8));
  w.TopFolder(1);  // no data item
  auto f = OpenCompiled(w.Bytes());
  OpenTop(*f, 0, cache());
  std::uint8_t b[8];
  // The item has 6 bytes and 8 are asked for. The failed read still consumes what was there, so a
  // caller cannot try again with a smaller size.
  EXPECT_THROW(f->ReadExact(b, 8), KSTFileIncompleteReadException);
  EXPECT_THROW(f->ReadU32(), KSTFileIncompleteReadException);  // the item is used up
  std::uint32_t got = 5;
  // Read does not throw at the end of the item. It reports the number of bytes it got, and the 5
  // set before shows that the 0 was really written.
  f->Read(b, 8, &got);
  EXPECT_EQ(got, 0u);
  f->CloseFolder();

  OpenTop(*f, 1, cache());
  // An open folder without a data item sets the size to 0, unlike the call without any folder
  // further down. The starting value 77 tells the two apart.
  std::uint32_t size = 77;
  f->GetDataSize(size);
  EXPECT_EQ(size, 0u);
  EXPECT_THROW(f->ReadU8(), KSTFileIncompleteReadException);
  // Even a move to offset 0 fails here, and with a different exception from that of a read, as
  // there is no item to move in.
  EXPECT_THROW(f->SeekData(0, 0), KSTFileCorruptFileException);
  f->CloseFolder();

  size = 77;
  f->GetDataSize(size);  // no folder open: left as it was
  EXPECT_EQ(size, 77u);
  EXPECT_THROW(f->ReadU8(), KSTFileIncompleteReadException);
}

// Older or shorter records are read by giving a field its default first and reading over it. The
// record is cut to 6 bytes, so the first two fields are whole and the third is gone.
TEST_P(CompiledFile, ReaderGivesMissingTrailingFieldsTheirDefaults) {
  PublicationWriter w;
  w.TopFolder(0).Data(RecordBuilder().U32(1).U16(2).U32(3).Truncate(6));
  auto f = OpenCompiled(w.Bytes());
  OpenTop(*f, 0, cache());
  std::uint32_t a = f->ReadU32();
  std::uint16_t b = f->ReadU16();
  // The exception leaves before the assignment takes place, so c still holds 42 afterwards.
  std::uint32_t c = 42;
  try {
    c = f->ReadU32();
  } catch (const KSTFileNonFatalException&) {
  }
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 2u);
  EXPECT_EQ(c, 42u);
}

// The item has 6 bytes, each equal to its own offset, and the position is 4 after the first read.
// A move is accepted anywhere from 0 to 6, the end included. Current -1 gives 3, and end -2 gives
// 4.
TEST_P(CompiledFile, SeekData) {
  struct Case {
    const char* name;
    std::int64_t offset;
    int origin;
    bool accepted;
    int nextByte;  // the byte a read then gets, -1 for none
  };
  const Case cases[] = {
      {"start +2", 2, 0, true, 2},
      {"start +6 is the end", 6, 0, true, -1},
      {"start +7", 7, 0, false, 4},
      {"start -1", -1, 0, false, 4},
      {"current -1", -1, 1, true, 3},
      {"current +2", 2, 1, true, -1},
      {"current +3", 3, 1, false, 4},
      {"current -5", -5, 1, false, 4},
      {"end -2", -2, 2, true, 4},
      {"end 0", 0, 2, true, -1},
      {"end +1", 1, 2, false, 4},
      {"end -7", -7, 2, false, 4},
      {"bad origin", 0, 3, false, 4},
  };
  PublicationWriter w;
  w.TopFolder(0).Data(RecordBuilder().Raw({0, 1, 2, 3, 4, 5}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto f = OpenCompiled(w.Bytes());
    OpenTop(*f, 0, cache());
    (void)f->ReadU32();
    // A refused move must leave the position alone, so the byte read next in those cases is 4.
    EXPECT_EQ(f->SeekData(c.offset, c.origin), c.accepted);
    std::uint8_t b = 0xEE;
    std::uint32_t got = 0;
    f->Read(&b, 1, &got);
    EXPECT_EQ(got == 1 ? b : -1, c.nextByte);
  }
}

TEST_P(CompiledFile, ItemsRunningPastTheirFolder) {
  // An item before the data item claims more than its folder holds.
  PublicationWriter w;
  Folder& top = w.TopFolder(0);
  top.Child(ObjectFolder({1, 1, 1}, RecordBuilder().U32(1)));
  top.Data(RecordBuilder().U32(2));
  // Overwrites only the stored length of the child, so its header claims about a gigabyte while
  // the bytes after it stay as they were.
  top.SetItemLength(0, 0x3FFFFFF0);
  auto f = OpenCompiled(w.Bytes());
  // Looking for the data item means stepping from one item to the next, and the first step already
  // leads out of the folder.
  EXPECT_THROW(OpenTop(*f, 0, cache()), KSTFileCorruptFileException);
  EXPECT_EQ(f->GetOpenDepth(), 0u);

  // Without the data the folder opens; the search and the listing stop at
  // that item and raise nothing else.
  OpenTop(*f, 0, cache(), false);
  KSTObjectCode code;
  EXPECT_FALSE(f->GetFirstChildCode(code, 8));
  EXPECT_THROW(OpenCode(*f, {1, 1, 1}, cache()), KSTFileFolderNotFoundException);
  f->CloseFolder();

  // A data item longer than what is left of its folder.
  PublicationWriter d;
  // Four bytes are left for an item that claims five, so a single byte too many is enough for a
  // refusal.
  d.TopFolder(0).Data(RecordBuilder().U32(2)).SetLastItemLength(5);
  auto g = OpenCompiled(d.Bytes());
  EXPECT_THROW(OpenTop(*g, 0, cache()), KSTFileCorruptFileException);
}

// Listing and search must agree on where a damaged folder ends. Both give the children before the
// bad item, and neither tries to find its way again after it.
TEST_P(CompiledFile, SearchAndListingStopAtItemsTheyCannotUse) {
  struct Case {
    const char* name;
    void (*addBadItem)(Folder&);
    bool secondChildWritten;  // whether (1,1,2) follows the bad item
  };
  // An item of 6 bytes cannot hold the 8-byte key, one that claims 40 has only 8 written for it,
  // and 2 bytes are not enough for a 4-byte item header.
  const Case cases[] = {
      {"shorter than its key", [](Folder& f) { f.RawItem(6, ByteVector{1, 0, 1, 0, 9, 0}); }, true},
      {"running past the folder", [](Folder& f) { f.RawItem(40, ObjectKey({1, 1, 9})); }, true},
      {"header cut by the folder's end", [](Folder& f) { f.Garbage({0x0C, 0}); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PublicationWriter w;
    Folder& top = w.TopFolder(0);
    top.Child(ObjectFolder({1, 1, 1}));
    c.addBadItem(top);
    if (c.secondChildWritten) top.Child(ObjectFolder({1, 1, 2}));
    auto f = OpenCompiled(w.Bytes());
    OpenTop(*f, 0, cache(), false);  // the data scan would call the folder corrupt
    std::vector<KSTObjectCode> listed;
    KSTObjectCode code;
    for (bool more = f->GetFirstChildCode(code, 8); more; more = f->GetNextChildCode(code, 8)) listed.push_back(code);
    EXPECT_EQ(listed, (std::vector<KSTObjectCode>{{1, 1, 1}}));
    // Asking again after the end still gives false, so an extra call does no harm.
    EXPECT_FALSE(f->GetNextChildCode(code, 8));
    // The search has its own position and still finds the good child after the listing has ended.
    OpenCode(*f, {1, 1, 1}, cache());
    f->CloseFolder();
    EXPECT_THROW(OpenCode(*f, {1, 1, 2}, cache()), KSTFileFolderNotFoundException);
  }
}

// A stored string is a 32-bit length and then that many bytes. A record that ends before or within
// the length gives an empty string quietly, as for a missing trailing field, while a length larger
// than what is left is an error.
TEST_P(CompiledFile, StoredStrings) {
  struct Case {
    const char* name;
    RecordBuilder record;
    const char* text;          // nullptr: empty
    bool incomplete;           // the read raises KSTFileIncompleteReadException
    bool nextFieldThere;       // a 16-bit field after it still reads
  };
  // In the case with length 9 the item still has 7 bytes: three of text and two 16-bit fields. The
  // failed read consumes them, so the next field is not there either. With the NUL inside, all
  // three bytes are consumed but the text ends after the a.
  const Case cases[] = {
      {"whole", RecordBuilder().String("hello").U16(5), "hello", false, true},
      {"zero length", RecordBuilder().U32(0).U16(5), nullptr, false, true},
      {"record ends before the length", RecordBuilder().U16(1).Truncate(0), nullptr, false, false},
      {"length cut in half", RecordBuilder().U16(3), nullptr, false, false},
      {"length 5, three bytes", RecordBuilder().StringWithLength(5, "abc"), nullptr, true, false},
      {"length beyond the item, bytes after", RecordBuilder().StringWithLength(9, "abc").U16(5).U16(6), nullptr, true,
       false},
      {"huge length", RecordBuilder().StringWithLength(0xFFFFFFF0u, "abc").U16(5), nullptr, true, false},
      {"length with a NUL inside", RecordBuilder().StringWithLength(3, std::string_view("a\0b", 3)).U16(5), "a",
       false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PublicationWriter w;
    w.TopFolder(0).Data(c.record);
    auto f = OpenCompiled(w.Bytes());
    OpenTop(*f, 0, cache());
    KSTString s;
    // Old contents show that the read replaces them in every case, even when it throws.
    s.GetString() = "old";
    if (c.incomplete) {
      EXPECT_THROW(s.Read(*f), KSTFileIncompleteReadException);
    } else {
      EXPECT_NO_THROW(s.Read(*f));
    }
    if (c.text) {
      EXPECT_STREQ(s.GetText(), c.text);
    } else {
      EXPECT_EQ(s.GetLength(), 0);
      // An empty string gives a null pointer and not a pointer to an empty text, so callers have
      // to test for it.
      EXPECT_EQ(s.GetText(), nullptr);
    }
    if (c.nextFieldThere) {
      EXPECT_EQ(f->ReadU16(), 5u);
    } else {
      EXPECT_THROW(f->ReadU16(), KSTFileIncompleteReadException);
    }
  }
}

TEST_P(CompiledFile, StringLongerThanTheFileHolds) {
  // The folders claim far more than the file has: the string's length fits
  // its item but not the file, and is refused without being allocated.
  PublicationWriter w;
  // Item and folder lengths are both raised so that they agree with each other. Only the size of
  // the file is then left to show that the string cannot be there.
  w.TopFolder(0).Data(RecordBuilder().StringWithLength(0x3FFFFF00u, "abc")).SetLastItemLength(0x3FFFFFF0u);
  w.SetTopFolderLength(0, 0xFFFFFFF0u);
  auto f = OpenCompiled(w.Bytes());
  OpenTop(*f, 0, cache());
  // What is left is limited by the real end of the file and not by the length in the item's
  // header.
  EXPECT_LE(f->GetDataLeft(), 16);
  KSTString s;
  EXPECT_THROW(s.Read(*f), KSTFileIncompleteReadException);
  EXPECT_EQ(s.GetLength(), 0);
}

TEST_P(CompiledFile, TruncatedFileReadsUpToTheCut) {
  PublicationWriter w;
  w.TopFolder(0).Data(RecordBuilder().U32(1).U32(2).U32(3));
  // Six of the 12 data bytes remain: the first number and half of the second. The folder still
  // opens, since a cut inside the data item is noticed only when reading reaches it.
  w.TruncateFileBy(6);
  auto f = OpenCompiled(w.Bytes());
  OpenTop(*f, 0, cache());
  EXPECT_EQ(f->ReadU32(), 1u);
  EXPECT_THROW(f->ReadU32(), KSTFileIncompleteReadException);
}

TEST_P(CompiledFile, NestedFoldersAndTheChain) {
  PublicationWriter w;
  Folder page = ObjectFolder({0, 4, 1}, RecordBuilder().U32(41));
  Folder obj = ObjectFolder({1, 1, 1}, RecordBuilder().U32(11));
  // The tree is built from the inside out, because each folder is moved into its parent and can no
  // longer be added to through its old name.
  obj.Child(ObjectFolder({1, 1, 2}, RecordBuilder().U32(12)));
  page.Child(std::move(obj));
  w.TopFolder(0).Child(std::move(page));
  auto f = OpenCompiled(w.Bytes());
  OpenTop(*f, 0, cache(), false);
  OpenCode(*f, {0, 4, 1}, cache());
  OpenCode(*f, {1, 1, 1}, cache());
  OpenCode(*f, {1, 1, 2}, cache());
  EXPECT_EQ(f->GetOpenDepth(), 4u);
  EXPECT_EQ(f->ReadU32(), 12u);
  f->CloseFolder();
  // Closing a child makes its parent current again with its data item ready to read, although the
  // child was opened before any of that data had been read.
  EXPECT_EQ(f->ReadU32(), 11u);
  f->CloseFolder();
  EXPECT_EQ(f->ReadU32(), 41u);
  // Two folders are still open at this point. Close has to deal with them itself.
  f->Close();
  EXPECT_FALSE(f->IsOpen());
  EXPECT_FALSE(f->Open(false, false));  // closed for good
}

TEST_P(CompiledFile, RecordScopeClosesWhatItOpened) {
  PublicationWriter w;
  w.TopFolder(0).Child(ObjectFolder({1, 1, 1}, RecordBuilder().U16(1))).Child(RecordFolder(3, 4, RecordBuilder().U8(9)));
  auto f = OpenCompiled(w.Bytes());
  OpenTop(*f, 0, cache());
  {
    // The inner block ends the scope's life. Its destructor closes the folder, also when a read in
    // between has thrown, and the depth is back at 1 afterwards.
    KSTFileRecordScope scope(*f);
    try {
      scope.Open(KSTObjectCode{1, 1, 1}, 8, false, true, true);
      EXPECT_EQ(f->GetOpenDepth(), 2u);
      (void)f->ReadU32();  // the record is too short
    } catch (const KSTFileIncompleteReadException&) {
    }
  }
  EXPECT_EQ(f->GetOpenDepth(), 1u);
  {
    KSTFileRecordScope scope(*f);
    // When the opening fails the scope holds nothing. If it closed a folder all the same, it would
    // be the parent, and the depth below would be 0.
    EXPECT_THROW(scope.Open(KSTObjectCode{1, 1, 7}, 8, false, true, true), KSTFileFolderNotFoundException);
    EXPECT_FALSE(scope.IsOpen());
  }
  EXPECT_EQ(f->GetOpenDepth(), 1u);
}

TEST_P(CompiledFile, RecordScopeWithClassCodeKey) {
  PublicationWriter w;
  w.TopFolder(0).Child(RecordFolder(3, 4, RecordBuilder().U8(9)));
  auto f = OpenCompiled(w.Bytes());
  OpenTop(*f, 0, cache());
  KSTFileRecordScope scope(*f);
  // With a key length of 4 the instance 12345 plays no part in the match, so the record is found
  // by its class code.
  scope.Open(KSTObjectCode{3, 4, 12345}, 4, false, false, true);
  EXPECT_EQ(f->ReadU8(), 9);
}

TEST(CompiledFileErrors, AFailingFileReadIsAnError) {
  PublicationWriter w;
  w.TopFolder(0).Data(RecordBuilder().Zeros(64));
  const ByteVector bytes = w.Bytes();
  auto file = std::make_unique<MemoryFile>(bytes);
  // The reader takes over the file, so a plain pointer is kept to reach it later. It is valid only
  // as long as f is.
  MemoryFile* raw = file.get();
  KSTCompiledFile f(std::move(file));
  ASSERT_TRUE(f.Open(false, false));
  OpenTop(f, 0, false);
  // Set after the folder is open, so that the failure falls in the data. The last 8 of the 64
  // bytes cannot be read, and this must be told apart from an item that is merely too short.
  raw->FailReadsFrom(static_cast<std::int64_t>(bytes.size()) - 8);
  std::uint8_t b[64];
  EXPECT_THROW(f.ReadExact(b, 64), KSTFileErrorException);
}

TEST(CompiledFileWalk, EveryFolderOfAnObjectTreeIsMet) {
  ObjectTreeOptions o;
  o.objects = 60;
  o.pages = 4;
  o.chapters = 2;
  o.childrenPerObject = 3;
  o.objectDataBytes = 40;
  o.resources = 3;
  o.resourceBytes = 100;
  ObjectTree tree = MakeObjectTree(o);
  const ByteVector bytes = tree.writer.Bytes();
  // Publication folder with 3 keyless children, chapters with one keyless
  // child each, pages, objects with an event list and map each, resources.
  const std::uint64_t expected = 1 + 1 + 3 + 2 * 2 + 4 + 60 * 3 + 3;
  for (bool cache : {true, false}) {
    auto f = OpenCompiled(bytes);
    WalkStats s = WalkObjectTree(*f, f->GetFolderCount(), cache);
    EXPECT_EQ(s.topFolders, 4u);
    EXPECT_EQ(s.folders, expected);
    EXPECT_EQ(s.corrupt, 0u);
    // Objects give 60 * 40 = 2400 bytes and resources 300, and with the 9 bytes of the other
    // records the total is 2709. A folder met twice or left out would change it.
    EXPECT_EQ(s.dataBytes, 4u + 4 + 1 + 60u * 40 + 3 * 100);
    EXPECT_EQ(f->GetOpenDepth(), 0u);
  }
}

TEST(CompiledFileWalk, OpensAPublicationFromDisk) {
  ObjectTreeOptions o;
  o.objects = 10;
  o.pages = 2;
  o.objectDataBytes = 8;
  ObjectTree tree = MakeObjectTree(o);
  const auto host = std::filesystem::temp_directory_path() / "kst_compiled_file_disk.kst";
  ASSERT_TRUE(tree.writer.WriteFile(host.string()));
  // ZpWin32File is given the stored form of a path, so the host's path has to be converted first.
  const std::string stored = plat::StoredPathFromHost(host.string());
  KSTCompiledFile f(std::make_unique<ZpWin32File>(stored.c_str()));
  ASSERT_TRUE(f.Open(false, false));
  WalkStats s = WalkObjectTree(f, f.GetFolderCount(), true);
  EXPECT_EQ(s.dataBytes, 4u + 4 + 1 + 10 * 8);
  // The file is closed before it is removed, since some systems do not delete an open file.
  f.Close();
  std::filesystem::remove(host);

  // The path is now that of a file just removed. Open reports this by returning false and does not
  // throw.
  KSTCompiledFile missing(std::make_unique<ZpWin32File>(stored.c_str()));
  EXPECT_FALSE(missing.Open(false, false));
}

}  // namespace
}  // namespace kst_test

namespace kst_test {
namespace {

// Every cut and every stored word made wrong, in a small but complete
// publication: each walk ends in a file exception or runs to its end, and
// nothing else escapes (the sanitizers watch the reads).
ObjectTree SmallTree() {
  // Kept small because the tests below walk it again for every cut and every overwritten position,
  // so their running time grows quickly with its size.
  ObjectTreeOptions o;
  o.objects = 6;
  o.pages = 2;
  o.chapters = 1;
  o.childrenPerObject = 2;
  o.objectDataBytes = 6;
  o.resources = 1;
  o.resourceBytes = 8;
  // This function decides the contents of the objects in place of objectDataBytes. Each record
  // takes 4 + 2 bytes for the string and 4 for the number, so 10 bytes and not 6.
  o.objectData = [](const ObjectCode& c) { return RecordBuilder().String("ab").I32(c.instance); };
  return MakeObjectTree(o);
}

// The three walks share one open file, so each has to leave the depth at 0 for the next. The first
// two must do so without throwing, whatever the bytes are. The last may throw a file exception,
// and its open folders are then closed here.
void WalkEveryWay(const ByteVector& bytes) {
  for (bool cache : {true, false}) {
    auto f = OpenCompiled(bytes);
    // A damaged header can give a large folder count. Eight slots are more than the intact tree
    // needs and keep each walk short.
    const std::uint32_t slots = f->GetFolderCount() < 8 ? f->GetFolderCount() : 8;
    WalkAllFolders(*f, slots, cache);
    EXPECT_EQ(f->GetOpenDepth(), 0u);
    WalkByKeys(*f, 0, cache, 16);
    EXPECT_EQ(f->GetOpenDepth(), 0u);
    try {
      WalkObjectTree(*f, slots, cache);
    } catch (const KSTFileException&) {
      while (f->GetOpenDepth() > 0) f->CloseFolder();
    }
  }
}

TEST(CompiledFileBadInput, EveryTruncation) {
  const ByteVector bytes = SmallTree().writer.Bytes();
  // Runs from an empty file up to and including the whole one, so the intact bytes go through the
  // same walks.
  for (std::size_t size = 0; size <= bytes.size(); ++size) {
    SCOPED_TRACE(size);
    WalkEveryWay(ByteVector(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size)));
  }
}

TEST(CompiledFileBadInput, EveryWordOverwritten) {
  const ByteVector bytes = SmallTree().writer.Bytes();
  // Chosen to act as lengths, offsets, counts and item headers: zero, a length shorter than any
  // key, the largest values, and lengths combined with the top bits that mark the kind of item.
  const std::uint32_t words[] = {0, 3, 0xFFFFFFFFu, 0x3FFFFFFFu, 0x80000000u | 0x3FFFFFF0u, 0x40000000u | 0x100u, 0x7FFFFFFFu};
  // Moves on by single bytes and not by words, so the value also lands across two neighbouring
  // fields and damages both.
  for (std::size_t at = 0; at + 4 <= bytes.size(); ++at) {
    for (std::uint32_t w : words) {
      SCOPED_TRACE(testing::Message() << "at " << at << " word " << w);
      ByteVector broken = bytes;
      for (int i = 0; i < 4; ++i) broken[at + i] = static_cast<std::uint8_t>(w >> (8 * i));
      WalkEveryWay(broken);
    }
  }
}

// Without this check the tests on damaged files could pass because the walk gives up early even on
// good input.
TEST(CompiledFileBadInput, TheWalkReadsTheWholeIntactTree) {
  ObjectTree tree = SmallTree();
  auto f = OpenCompiled(tree.writer.Bytes());
  WalkStats s = WalkObjectTree(*f, f->GetFolderCount(), true);
  // The terms add up to 28 folders, 18 of them from the six objects, each with two children.
  EXPECT_EQ(s.folders, 1u + 1 + 3 + 2 + 2 + 6 * 3 + 1);
  // Six records of 10 bytes, the 8 bytes of the resource and 9 bytes of other records make 77.
  EXPECT_EQ(s.dataBytes, 4u + 4 + 1 + 6 * 10 + 8);
}

}  // namespace
}  // namespace kst_test

namespace kst_test {
namespace {

TEST(CompiledFileBadInput, DeepNestingIsWalkedWithoutRecursion) {
  constexpr std::uint32_t kDepth = 20000;
  // Keyless folders inside one another, a 4-byte data item innermost.
  ByteVector body;
  for (std::uint32_t level = 0; level < kDepth; ++level) {
    // Each deeper level adds a 4-byte header, and the data item at the bottom takes 8 bytes. The
    // outermost folder therefore holds 4 * 19999 + 8 = 80004 bytes and the innermost 8.
    const std::uint32_t inner = 4 * (kDepth - level - 1) + 8;  // what follows this header
    const ByteVector h = Le32(kKeylessBit | inner);
    body.insert(body.end(), h.begin(), h.end());
  }
  for (const ByteVector& part : {Le32(kDataItemBit | 4), Le32(0xC0FFEE)}) body.insert(body.end(), part.begin(), part.end());
  // Laid out as in the first test: version, one slot, offset 0, then the folder's length and key.
  // The length is 4 for the key and 80008 for the body.
  const ByteVector bytes = Concat({Le32(1), Le32(1), Le32(0), Le32(static_cast<std::uint32_t>(4 + body.size())), Le32(0), body});
  for (bool cache : {true, false}) {
    auto f = OpenCompiled(bytes);
    WalkStats s = WalkAllFolders(*f, 1, cache);
    // The top folder is counted along with the 20000 inside it.
    EXPECT_EQ(s.folders, kDepth + 1u);
    EXPECT_EQ(s.dataBytes, 4u);
    EXPECT_EQ(s.corrupt, 0u);
    // Left open at depth, then closed all at once.
    OpenTop(*f, 0, cache);
    // Only the innermost folder has a data item, so the data is asked for in the last step alone.
    // The key length of 0 is needed because keyless folders match nothing else.
    for (std::uint32_t i = 0; i < kDepth; ++i) f->OpenFolder(nullptr, 0, false, cache, i + 1 == kDepth);
    EXPECT_EQ(f->ReadU32(), 0xC0FFEEu);
    // Unwinds all 20001 open folders in one call, which must not use up the stack either.
    f->Close();
    EXPECT_EQ(f->GetOpenDepth(), 0u);
  }
}

}  // namespace
}  // namespace kst_test
