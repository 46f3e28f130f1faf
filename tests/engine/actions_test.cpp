/*
 * Builds action records byte by byte, reads them back through the class registry and a compiled
 * file, and compares each field with what was written. A record is a common part followed by the
 * fields of its class, and the tests cut records short to show which trailing fields may be
 * missing and which make the read fail. ReadAction carries most tests from bytes to a typed
 * object, and ExpectCommon checks the shared part. The last tests need no file: they cover cloning
 * and binding an action to a page instance.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "engine/actions.h"
#include "engine/page_instance.h"
#include "foundation/class_registry.h"
#include "foundation/exceptions.h"
#include "kstfile/compiled_file.h"
#include "tests/support/action_records.h"

namespace {

using kst_test::ActionCommon;
using kst_test::ActionCommonRecord;
using kst_test::ObjectCode;
using kst_test::RecordBuilder;
using kst_test::RecordFolder;

// The boundary is exclusive: a file of exactly this version has no extra value, and the next
// version up is the first that has one.
constexpr std::uint32_t kOldVersion = 0x4000000;  // no extra value
constexpr std::uint32_t kNewVersion = 0x4000001;

// Every field differs from the others, so two fields read in the wrong order can't pass
// ExpectCommon.
const ActionCommon kCommon{{1, 2, 3}, 777, {0, 3, 1}, {0, 4, 9}, 0x55AA};

// Makes the record's class through the registry, as an event's reader does,
// and reads it from a file holding `data` in the class's folder.
template <class T>
std::unique_ptr<T> ReadAction(std::int16_t classId, const RecordBuilder& data, std::uint32_t version = kNewVersion) {
  KSTClassRegistry registry;
  KSTRegisterAllClasses(registry);
  std::unique_ptr<KSTCodedObject> made = registry.Create(KSTMakeClassCode(3, classId), -1);
  // The cast comes before release(), so an object of the wrong class is still owned by made and
  // gets deleted on the early return. Past the check, ownership passes to the typed pointer.
  auto* typed = dynamic_cast<T*>(made.get());
  EXPECT_NE(typed, nullptr);
  if (typed == nullptr) return nullptr;
  made.release();
  std::unique_ptr<T> action(typed);
  // An exception from Read passes through to the caller, which the launch test relies on; the
  // unique_ptr frees the half-read action on the way.
  kst_test::ReadFromFolders({RecordFolder(3, classId, data)}, version,
                            [&](KSTCompiledFile& file) { action->Read(file); });
  return action;
}

// Adds the extra value under the same rule that the reader follows, so the record and the file
// version agree as long as both get the same version argument.
RecordBuilder Common(std::uint32_t version = kNewVersion) {
  return ActionCommonRecord(kCommon, version > kOldVersion);
}

// The extra value is a parameter because it depends on the version and length of the record, while
// the other four fields are expected from every readable record.
void ExpectCommon(const KSTObjectAction& a, std::int32_t extra) {
  EXPECT_EQ(a.GetTarget(), (KSTObjectCode{1, 2, 3}));
  EXPECT_EQ(a.GetActionCode(), 777u);
  EXPECT_EQ(a.GetViewCode(), (KSTObjectCode{0, 3, 1}));
  EXPECT_EQ(a.GetPageCode(), (KSTObjectCode{0, 4, 9}));
  EXPECT_EQ(a.GetExtraValue(), extra);
}

TEST(ActionRecords, ExtraValueOnlyAfterFormatVersion0x4000000) {
  // The subclass fields start 28 bytes in at version 0x4000000, 32 after it.
  for (std::uint32_t version : {kOldVersion, kNewVersion, 0x5000000u}) {
    SCOPED_TRACE(version);
    RecordBuilder data = Common(version);
    EXPECT_EQ(data.Size(), version > kOldVersion ? 32u : 28u);
    // This field shows where the reader stands after the common part. If it took an extra value at
    // version 0x4000000, it would swallow the 42 and slide would be 0.
    data.I32(42);
    auto action = ReadAction<KSTFrameStreamObjectAction>(26, data, version);
    ASSERT_NE(action, nullptr);
    ExpectCommon(*action, version > kOldVersion ? 0x55AA : 0);
    EXPECT_EQ(action->slide, 42);
  }
  // A newer file whose record ends before the extra value reads it as 0.
  auto plain = ReadAction<KSTObjectAction>(1, ActionCommonRecord(kCommon, false));
  ASSERT_NE(plain, nullptr);
  ExpectCommon(*plain, 0);
}

TEST(ActionRecords, MissingCommonFieldRaisesTheNonFatalException) {
  // Lengths inside the mandatory 28 bytes, from an empty record up to one byte short. A length of
  // 28 would be accepted, with the extra value read as 0.
  for (std::size_t size : {0u, 7u, 12u, 27u}) {
    SCOPED_TRACE(size);
    RecordBuilder data = Common();
    data.Truncate(size);
    auto action = std::make_unique<KSTObjectAction>(KSTMakeClassCode(3, 1), -1);
    bool threw = false;
    kst_test::ReadFromFolders({RecordFolder(3, 1, data)}, kNewVersion, [&](KSTCompiledFile& file) {
      // Caught inside the callback, while the file is still open, so that the folder depth can be
      // checked after the failure.
      try {
        action->Read(file);
      } catch (const KSTFileNonFatalException&) {
        threw = true;
      }
      // The test's own folder is the one level left. A reader that threw without closing the
      // record's folder would leave a depth of 2, and later reads would start in the wrong place.
      EXPECT_EQ(file.GetOpenDepth(), 1u) << "the record's folder is closed on failure";
    });
    EXPECT_TRUE(threw);
  }
}

TEST(ActionRecords, GotoPage) {
  auto a = ReadAction<KSTPlayerGotoPageAction>(3, Common().Code(0, 3, 2).Code(0, 4, 17));
  ASSERT_NE(a, nullptr);
  ExpectCommon(*a, 0x55AA);
  EXPECT_EQ(a->secondCode, (KSTObjectCode{0, 3, 2}));
  EXPECT_EQ(a->targetPage, (KSTObjectCode{0, 4, 17}));

  // An action that was never read: its two own codes start as "none", while the inherited target
  // starts as zero. These are separate states with separate tests, so code that checks for an
  // unset page has to use IsNone.
  KSTPlayerGotoPageAction fresh;
  EXPECT_TRUE(fresh.secondCode.IsNone());
  EXPECT_TRUE(fresh.targetPage.IsNone());
  EXPECT_TRUE(fresh.GetTarget().IsZero());
  EXPECT_EQ(fresh.GetCode(), (KSTObjectCode{3, 3, 0}));
}

TEST(ActionRecords, PrinterFileOrderAndOptionalBytes) {
  // Both trailing bytes are 1, so a 0 in the shortened records below can come only from the
  // default for a missing byte.
  RecordBuilder full = Common().Code(0, 4, 5).U32(KSTPrinterAction::kPrintTextFile).String("notes.txt").U8(1).U8(1);
  auto a = ReadAction<KSTPrinterAction>(20, full);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->code, (KSTObjectCode{0, 4, 5}));
  EXPECT_EQ(a->flags, KSTPrinterAction::kPrintTextFile);
  EXPECT_STREQ(a->path.GetString().CStr(), "notes.txt");
  EXPECT_EQ(a->nameOnly, 1);
  EXPECT_EQ(a->temporaryFolder, 1);

  // Ends after the path: both bytes 0; after the first byte: only the second.
  auto shortest = ReadAction<KSTPrinterAction>(20, RecordBuilder(full).TruncateBy(2));
  ASSERT_NE(shortest, nullptr);
  EXPECT_STREQ(shortest->path.GetString().CStr(), "notes.txt");
  EXPECT_EQ(shortest->nameOnly, 0);
  EXPECT_EQ(shortest->temporaryFolder, 0);
  auto oneByte = ReadAction<KSTPrinterAction>(20, RecordBuilder(full).TruncateBy(1));
  ASSERT_NE(oneByte, nullptr);
  EXPECT_EQ(oneByte->nameOnly, 1);
  EXPECT_EQ(oneByte->temporaryFolder, 0);
}

TEST(ActionRecords, LaunchTextsAndBytesAndDeepCopies) {
  RecordBuilder data = Common();
  // Six different texts in file order. They don't follow an order that the names would suggest,
  // and a swap of two would show in the comparisons.
  for (const char* t : {"doc.pdf", "two", "docs", "-x", "five", "PUBDIR"}) data.String(t);
  data.U8(7).U8(1);
  auto a = ReadAction<KSTLaunchAction>(21, data);
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a->fileName.GetString().CStr(), "doc.pdf");
  EXPECT_STREQ(a->secondText.GetString().CStr(), "two");
  EXPECT_STREQ(a->folder.GetString().CStr(), "docs");
  EXPECT_STREQ(a->parameters.GetString().CStr(), "-x");
  EXPECT_STREQ(a->fifthText.GetString().CStr(), "five");
  EXPECT_STREQ(a->location.GetString().CStr(), "PUBDIR");
  EXPECT_EQ(a->unusedByte, 7);
  EXPECT_EQ(a->quitAfterLaunch, 1);

  // Clone returns the base type, so the cast also proves that the copy is a whole launch action
  // and not just its common part.
  std::unique_ptr<KSTObjectAction> copy = a->Clone();
  auto* launch = dynamic_cast<KSTLaunchAction*>(copy.get());
  ASSERT_NE(launch, nullptr);
  ExpectCommon(*launch, 0x55AA);
  // Writing to the copy and then reading the original shows that the texts aren't shared between
  // them.
  launch->fileName.GetString() = "other";
  launch->location.GetString() = "CDROM";
  EXPECT_STREQ(a->fileName.GetString().CStr(), "doc.pdf");
  EXPECT_STREQ(a->location.GetString().CStr(), "PUBDIR");
  EXPECT_STREQ(launch->parameters.GetString().CStr(), "-x");

  // No field is optional: a record without the quit byte is not read.
  EXPECT_THROW(ReadAction<KSTLaunchAction>(21, RecordBuilder(data).TruncateBy(1)), KSTFileNonFatalException);
}

TEST(ActionRecords, BrowserCommandIsOneByteIntoAWiderField) {
  // 0xFE has its top bit set: the byte has to widen to 254. Read as a signed char it would become
  // -2.
  auto a = ReadAction<KSTBrowserAction>(25, Common().U8(0xFE).String("VAR").U8(2));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->command, 0xFE);
  EXPECT_STREQ(a->text.GetString().CStr(), "VAR");
  EXPECT_EQ(a->locationKind, 2);
  auto noKind = ReadAction<KSTBrowserAction>(25, Common().U8(1).String("VAR"));
  ASSERT_NE(noKind, nullptr);
  EXPECT_EQ(noKind->locationKind, 0);
  EXPECT_EQ(KSTBrowserAction().GetCode(), (KSTObjectCode{3, 25, 0}));
}

TEST(ActionRecords, FrameStreamSlideIsOptional) {
  // The record ends right after the common part, so the missing slide reads as 0 and not as an
  // error.
  auto a = ReadAction<KSTFrameStreamObjectAction>(26, Common());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->slide, 0);
}

TEST(ActionRecords, Bookmark) {
  auto a = ReadAction<KSTBookmarkAction>(24, Common().Code(0, 4, 3));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->page, (KSTObjectCode{0, 4, 3}));
}

TEST(ActionRecords, ScoreAlwaysTakesItsOwnCode) {
  auto a = ReadAction<KSTScoreObjectAction>(18, Common().U8(1).I32(-25).String("Q1"));
  ASSERT_NE(a, nullptr);
  // ReadAction creates the object with -1 as the second argument, yet its code ends in 0: the
  // class sets its own code and doesn't keep the one asked for.
  EXPECT_EQ(a->GetCode(), (KSTObjectCode{3, 18, 0}));
  EXPECT_EQ(a->flag, 1);
  EXPECT_EQ(a->points, -25);
  EXPECT_STREQ(a->questionName.GetString().CStr(), "Q1");
}

TEST(ActionRecords, StoreInfoWithAndWithoutTheOptionalBytes) {
  // Ends with the replace byte, the last mandatory field tested here. The four bytes added to a
  // copy below are the optional ones.
  RecordBuilder upToReplace = Common().U8(3).String("1 + 1").String("out.txt").U8(1).String("NAME").U8(1);
  auto full = ReadAction<KSTStoreInfoObjectAction>(19, RecordBuilder(upToReplace).U8(1).U8(1).U8(1).U8(1));
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->GetCode(), (KSTObjectCode{3, 19, 0}));
  EXPECT_EQ(full->sourceKind, 3);
  EXPECT_STREQ(full->sourceText.GetString().CStr(), "1 + 1");
  EXPECT_STREQ(full->fileName.GetString().CStr(), "out.txt");
  EXPECT_EQ(full->askForFile, 1);
  EXPECT_STREQ(full->variableName.GetString().CStr(), "NAME");
  EXPECT_EQ(full->replace, 1);
  EXPECT_EQ(full->sourceInTemporaryFolder, 1);
  EXPECT_EQ(full->targetInTemporaryFolder, 1);
  EXPECT_EQ(full->sourceNameFromVariable, 1);
  EXPECT_EQ(full->targetNameFromVariable, 1);

  auto older = ReadAction<KSTStoreInfoObjectAction>(19, upToReplace);
  ASSERT_NE(older, nullptr);
  EXPECT_EQ(older->replace, 1);
  EXPECT_EQ(older->sourceInTemporaryFolder, 0);
  EXPECT_EQ(older->targetInTemporaryFolder, 0);
  EXPECT_EQ(older->sourceNameFromVariable, 0);
  EXPECT_EQ(older->targetNameFromVariable, 0);

  // Optional bytes fill up from the front: with two of the four present, the first two fields are
  // read and the rest stay 0.
  auto twoOf = ReadAction<KSTStoreInfoObjectAction>(19, RecordBuilder(upToReplace).U8(1).U8(1));
  ASSERT_NE(twoOf, nullptr);
  EXPECT_EQ(twoOf->targetInTemporaryFolder, 1);
  EXPECT_EQ(twoOf->sourceNameFromVariable, 0);
}

TEST(ActionRecords, ClonesKeepTheirClassAndFields) {
  KSTSynchronizationObjectAction sync(701, KSTObjectCode{1, 5, 7});
  sync.SetTarget({2, 2, 2});
  std::unique_ptr<KSTObjectAction> copy = sync.Clone();
  auto* s = dynamic_cast<KSTSynchronizationObjectAction*>(copy.get());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetActionCode(), 701u);
  EXPECT_EQ(s->senderCode, (KSTObjectCode{1, 5, 7}));
  EXPECT_EQ(s->GetTarget(), (KSTObjectCode{2, 2, 2}));
  // Without a sender the code is "none".
  EXPECT_TRUE(KSTSynchronizationObjectAction().senderCode.IsNone());

  KSTVariableChangedAction changed("SCORE");
  // The assignment deletes the previous clone, so s must not be used after this point. The same
  // holds for c after the next one.
  copy = changed.Clone();
  auto* c = dynamic_cast<KSTVariableChangedAction*>(copy.get());
  ASSERT_NE(c, nullptr);
  // The constructor took just a variable name; the class supplies action code 803 itself.
  EXPECT_EQ(c->GetActionCode(), 803u);
  EXPECT_STREQ(c->variableName.CStr(), "SCORE");

  KSTScoreObjectAction score;
  score.flag = 1;
  score.points = 9;
  score.questionName.GetString() = "Q";
  copy = score.Clone();
  auto* sc = dynamic_cast<KSTScoreObjectAction*>(copy.get());
  ASSERT_NE(sc, nullptr);
  EXPECT_EQ(sc->points, 9);
  EXPECT_STREQ(sc->questionName.GetString().CStr(), "Q");
}

TEST(ActionRecords, BindingTakesTheShowingsViewAndPage) {
  KSTPageInstance instance;
  // A null view pointer is enough here, because binding is checked through the code that is passed
  // beside it.
  instance.SetView(nullptr, KSTObjectCode{0, 3, 2});
  instance.SetPageCode(KSTObjectCode{0, 4, 8});
  KSTObjectAction action(KSTMakeClassCode(3, 1), 0);
  action.SetTarget({1, 1, 1});
  EXPECT_TRUE(action.BindToInstance(instance));
  EXPECT_EQ(action.GetViewCode(), (KSTObjectCode{0, 3, 2}));
  EXPECT_EQ(action.GetPageCode(), (KSTObjectCode{0, 4, 8}));
  // Binding replaces the view and page codes but leaves the target as it was set.
  EXPECT_EQ(action.GetTarget(), (KSTObjectCode{1, 1, 1}));
}

}  // namespace
