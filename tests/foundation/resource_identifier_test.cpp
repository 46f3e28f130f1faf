/*
 * Checks how resource identifiers are read from a publication, compared and copied. External
 * identifiers sit in keyless child folders, one record to a folder, and internal ones lie back to
 * back in the data of one folder. Test publications are built in memory by a writer and opened for
 * reading, and successive reads advance through the records, so the order of Read calls has to
 * match the order in which the records were written.
 */
#include "foundation/resource_identifier.h"

#include <gtest/gtest.h>

#include "kstfile/compiled_file.h"
#include "tests/support/opened_publication.h"
#include "tests/support/publication_writer.h"

namespace {

using kst_test::KeylessFolder;
using kst_test::RecordBuilder;

// The file stands in top folder 0, whose children are the stored records.
class StoredRecords {
 public:
  // The publication must be written and opened before its top folder can be entered, hence the
  // initializer first and the body second.
  explicit StoredRecords(std::initializer_list<kst_test::Folder> children) : pub_(Write(children)) {
    pub_.OpenTopFolder();
  }
  KSTCompiledFile& File() { return pub_.File(); }

 private:
  // Static because it runs while pub_ is still being initialized and so may not touch the object.
  static kst_test::PublicationWriter Write(std::initializer_list<kst_test::Folder> children) {
    kst_test::PublicationWriter writer;
    for (const kst_test::Folder& c : children) writer.TopFolder(0).Child(c);
    return writer;
  }
  kst_test::OpenedPublication pub_;
};

TEST(ExternalResourceIdentifier, ReadsItsKeylessFolder) {
  StoredRecords stored({
      KeylessFolder(RecordBuilder().String("pics\\Logo.bmp").I16(1).I8(2)),
      KeylessFolder(RecordBuilder().String("movies\\a.avi").I16(2)),  // older: no kind
      KeylessFolder(RecordBuilder().String("x").I16(-1).U8(0xFE)),
      KeylessFolder(RecordBuilder().String("").I16(1).I8(9)),
  });
  KSTExternalResourceIdentifier a, b, c, d;
  a.Read(stored.File());
  EXPECT_TRUE(a.Equals(KSTExternalResourceIdentifier(1, "pics\\Logo.bmp", 2)));
  EXPECT_EQ(a.GetKind(), 2);
  b.Read(stored.File());
  EXPECT_EQ(b.GetKind(), 0);  // a missing kind is 0, not the default 1
  EXPECT_EQ(b.GetLocation(), 2);
  c.Read(stored.File());
  EXPECT_EQ(c.GetKind(), -2);  // the byte is signed
  d.Read(stored.File());
  EXPECT_EQ(d.GetPath().GetLength(), 0);
  EXPECT_EQ(d.GetKind(), 9);
  EXPECT_EQ(stored.File().GetOpenDepth(), 1u);  // each folder closed again
}

// After the string only one byte is left, while the location needs two. The depth of 1 afterwards
// shows that the child folder was closed on the way out of the exception, leaving just the top
// folder open.
TEST(ExternalResourceIdentifier, ARecordWithoutItsLocationFailsAndClosesItsFolder) {
  StoredRecords stored({KeylessFolder(RecordBuilder().String("a.wav").U8(1))});
  KSTExternalResourceIdentifier id;
  EXPECT_THROW(id.Read(stored.File()), KSTFileIncompleteReadException);
  EXPECT_EQ(stored.File().GetOpenDepth(), 1u);
}

TEST(ExternalResourceIdentifier, DefaultsEqualityAndCopies) {
  KSTExternalResourceIdentifier fresh;
  EXPECT_EQ(fresh.GetLocation(), -1);
  EXPECT_EQ(fresh.GetKind(), 1);
  EXPECT_EQ(fresh.GetPath().GetLength(), 0);

  KSTExternalResourceIdentifier a(1, "Pics\\a.bmp", 2);
  EXPECT_FALSE(a.Equals(KSTExternalResourceIdentifier(1, "pics\\a.bmp", 2)));  // case counts
  EXPECT_FALSE(a.Equals(KSTExternalResourceIdentifier(2, "Pics\\a.bmp", 2)));
  EXPECT_FALSE(a.Equals(KSTExternalResourceIdentifier(1, "Pics\\a.bmp", 1)));
  KSTExternalResourceIdentifier copy(a);
  EXPECT_TRUE(copy.Equals(a));
  fresh.Assign(a);
  EXPECT_TRUE(fresh.Equals(a));
  // Changing the source after both a copy construction and an Assign shows that neither shares its
  // path with it.
  a.SetPath("other");
  EXPECT_TRUE(copy.Equals(fresh));
  EXPECT_FALSE(copy.Equals(a));
}

// A record takes five bytes, a four-byte key and one kind byte. The data holds two full records
// and then a lone key, on which the third read has to fail.
TEST(InternalResourceIdentifier, ReadsKeyAndKindByte) {
  kst_test::PublicationWriter writer;
  writer.TopFolder(0).Data(RecordBuilder().I32(12).U8(0xFF).I32(3).U8(12).I32(4));
  kst_test::OpenedPublication pub(writer);
  const std::uint8_t key[4] = {0, 0, 0, 0};
  pub.File().OpenFolder(key, 4, false, false, true);

  KSTInternalResourceIdentifier a;
  a.Read(pub.File());
  EXPECT_EQ(a.key, 12);
  EXPECT_EQ(a.kind, 255);
  KSTInternalResourceIdentifier b{-1, 0x100};  // upper bytes of the kind stay
  b.Read(pub.File());
  EXPECT_EQ(b.key, 3);
  // The byte read, 12 or 0x0C, replaces the low byte of 0x100 and gives 0x10C.
  EXPECT_EQ(b.kind, 0x10C);
  EXPECT_TRUE(a.Equals(KSTInternalResourceIdentifier{12, 255}));
  EXPECT_FALSE(a.Equals(b));
  KSTInternalResourceIdentifier c;
  EXPECT_THROW(c.Read(pub.File()), KSTFileIncompleteReadException);
}

}  // namespace
