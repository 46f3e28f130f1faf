// Reading stored transitions in place: the name, the properties record by
// its class code, and every failure turned into no transition.

#include <gtest/gtest.h>

#include "display/fx_manager.h"
#include "foundation/class_registry.h"
#include "kstfile/compiled_file.h"
#include "kstfile/kst_file.h"
#include "tests/support/action_records.h"
#include "tests/support/page_records.h"

namespace {

using kst_test::Folder;
using kst_test::RecordBuilder;

constexpr std::int16_t kGroup = 7;
constexpr std::int16_t kRecordId = 41;
// Registered as well, but for a class that does not derive from FXProperties.
constexpr std::int16_t kOtherId = 42;

// A transition record with one 32-bit field, enough to show that the stored data reached the
// object and that a copy carries it along.
class TestFXProperties : public KSTFXManager::FXProperties {
 public:
  TestFXProperties(KSTClassCode classCode, std::int32_t instance) : FXProperties(classCode, instance) {}
  void Read(KSTFile& file) override {
    KSTFileRecordScope scope(file);
    scope.Open(GetCode(), 4, false, false, true);
    duration = file.ReadI32();
  }
  std::unique_ptr<FXProperties> Clone() const override { return std::make_unique<TestFXProperties>(*this); }
  bool IsEqual(const FXProperties& other) const override {
    // The cast gives null for a record of another class, which then counts as unequal instead of
    // being read as this one.
    auto* o = dynamic_cast<const TestFXProperties*>(&other);
    return o != nullptr && o->duration == duration;
  }
  std::int32_t duration = 0;
};

// A stored record of a class that is no transition record.
class OtherRecord : public KSTFileDataObject {
 public:
  OtherRecord(KSTClassCode classCode, std::int32_t instance) : KSTFileDataObject(classCode, instance) {}
};

class FXParamsRead : public ::testing::Test {
 protected:
  // Runs once before the first test of the fixture. Reading a record looks up its class by group
  // and id, so both classes must be registered before any test reads a folder.
  static void SetUpTestSuite() {
    KSTClassRegistry::Instance().Register(kGroup, kRecordId, &KSTMakeStoredObject<TestFXProperties>);
    KSTClassRegistry::Instance().Register(kGroup, kOtherId, &KSTMakeStoredObject<OtherRecord>);
  }

  // Reads two parameters in a row from the owner's folders, then the
  // owner's next folder's data to see that the reads stood where they
  // should.
  void ReadTwo(const std::vector<Folder>& folders, KSTFXManager::FXParams& a, KSTFXManager::FXParams& b,
               std::string* after) {
    // A folder with a known string goes in last. If either read took one folder too many or too
    // few, the string read afterwards would not be "after".
    std::vector<Folder> all = folders;
    all.push_back(kst_test::KeylessFolder(RecordBuilder().String("after")));
    Folder owner = kst_test::KeylessFolder();
    for (const Folder& f : all) owner.Child(f);
    kst_test::ReadFromFolders({owner}, kst_test::kDefaultFormatVersion, [&](KSTCompiledFile& file) {
      // Opens the owner, so that the two reads take its children one after the other.
      file.OpenFolder(nullptr, 0, false, false, true);
      a.Read(file);
      b.Read(file);
      KSTString text;
      // Names no key, so it takes whichever child comes next, and that shows where the reads
      // stopped.
      file.OpenFolder(nullptr, 0, false, false, true);
      text.Read(file);
      file.CloseFolder();
      file.CloseFolder();
      *after = text.GetString().CStr();
      depthAfter = file.GetOpenDepth();
    });
  }

  // Folders still open once ReadTwo has closed the two it opened itself; a folder left open by a
  // failed read would raise the count above 1.
  std::size_t depthAfter = 0;
};

TEST_F(FXParamsRead, ReadsTheNameAndTheRecordFromTheNextFolders) {
  kst_test::TransitionRecord fade{"Blind", kGroup, kRecordId, RecordBuilder().I32(750)};
  kst_test::TransitionRecord none{"", std::nullopt, 0, {}};
  KSTFXManager::FXParams a, b;
  std::string after;
  ReadTwo({fade.Build(), none.Build()}, a, b, &after);
  EXPECT_STREQ(a.GetName().CStr(), "Blind");
  // The cast succeeds only if the object was made by the factory registered for the record's class
  // code.
  auto* record = dynamic_cast<TestFXProperties*>(a.GetProperties());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->duration, 750);
  EXPECT_FALSE(b.HasEffect());
  EXPECT_EQ(b.GetProperties(), nullptr);
  EXPECT_EQ(after, "after");

  // Copying must clone the record: the two pointers differ while the contents compare equal, so
  // neither parameter depends on the other's object.
  KSTFXManager::FXParams copy(a);
  ASSERT_NE(copy.GetProperties(), nullptr);
  EXPECT_NE(copy.GetProperties(), a.GetProperties());
  EXPECT_TRUE(copy.GetProperties()->IsEqual(*a.GetProperties()));
}

// In each case the name has been read and is kept; only the record is given up. The second
// parameter, "Zoom", then shows that the reader moved on to the next folder whatever the first one
// held.
TEST_F(FXParamsRead, RecordsThatAreMissingUnknownOrOfAnotherKindGiveNone) {
  struct Case {
    const char* what;
    Folder folder;
  };
  Folder allOnes = kst_test::KeylessFolder(RecordBuilder().String("Fade"));
  // The child's key is four 0xFF bytes, in the place where a class code would stand.
  allOnes.Child(kst_test::KeyedFolder(kst_test::Le32(0xFFFFFFFFu)));
  Folder unknown = kst_test::KeylessFolder(RecordBuilder().String("Fade"));
  // The fixture registers no class under id 99, so no object can be made for this record.
  unknown.Child(kst_test::RecordFolder(kGroup, 99, RecordBuilder().I32(1)));
  Folder other = kst_test::KeylessFolder(RecordBuilder().String("Fade"));
  // This class can be made, but the result is no FXProperties and must not be returned as one.
  other.Child(kst_test::RecordFolder(kGroup, kOtherId, RecordBuilder().I32(1)));
  const Case cases[] = {
      {"no child", kst_test::KeylessFolder(RecordBuilder().String("Fade"))},
      {"all ones", allOnes},
      {"unknown class", unknown},
      {"not a transition record", other},
  };
  for (const Case& c : cases) {
    KSTFXManager::FXParams a, b;
    std::string after;
    ReadTwo({c.folder, kst_test::TransitionRecord{"Zoom", std::nullopt, 0, {}}.Build()}, a, b, &after);
    EXPECT_STREQ(a.GetName().CStr(), "Fade") << c.what;
    EXPECT_EQ(a.GetProperties(), nullptr) << c.what;
    EXPECT_STREQ(b.GetName().CStr(), "Zoom") << c.what;
    EXPECT_EQ(after, "after") << c.what;
  }
}

// Unlike a missing or unknown record, a read that fails midway also takes back the name: "Blind"
// was stored, yet HasEffect is false. The record holds one byte where Read asks for a 32-bit
// value, so the failure comes while folders are open, and they must be closed again for the next
// read to find its own folder.
TEST_F(FXParamsRead, AFailureGivesNoTransitionAndLeavesNoFolderOpen) {
  // The record's data ends before its field; the next parameters are read
  // from the folder after it.
  kst_test::TransitionRecord broken{"Blind", kGroup, kRecordId, RecordBuilder().U8(1)};
  kst_test::TransitionRecord next{"Scroll", std::nullopt, 0, {}};
  KSTFXManager::FXParams a, b;
  std::string after;
  ReadTwo({broken.Build(), next.Build()}, a, b, &after);
  EXPECT_FALSE(a.HasEffect());
  EXPECT_EQ(a.GetProperties(), nullptr);
  EXPECT_STREQ(b.GetName().CStr(), "Scroll");
  EXPECT_EQ(after, "after");
  EXPECT_EQ(depthAfter, 1u);  // the top folder the helper opened
}

TEST_F(FXParamsRead, NoFolderLeftMeansNoTransition) {
  Folder owner = kst_test::KeylessFolder();
  KSTFXManager::FXParams a;
  // Set beforehand so that the final check shows the failed read clearing an old transition, not
  // merely leaving an empty one as it was.
  a.SetName("Fade");
  kst_test::ReadFromFolders({owner}, kst_test::kDefaultFormatVersion, [&](KSTCompiledFile& file) {
    file.OpenFolder(nullptr, 0, false, false, true);
    a.Read(file);
    // The helper's top folder and the owner opened above. The failed read must leave the owner
    // open, because the caller closes it itself.
    EXPECT_EQ(file.GetOpenDepth(), 2u);
    file.CloseFolder();
  });
  EXPECT_FALSE(a.HasEffect());
}

}  // namespace
