#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/object_tree.h"
#include "foundation/class_registry.h"
#include "kstfile/compiled_file.h"
#include "tests/support/opened_publication.h"
#include "tests/support/publication_writer.h"

namespace {

using kst_test::ObjectCode;
using kst_test::ObjectFolder;
using kst_test::RecordBuilder;

constexpr std::int16_t kGroup = 7;  // no stored class lives in group 7
constexpr std::int16_t kValued = 1;
constexpr std::int16_t kBroken = 2;
constexpr std::int16_t kUnknown = 3;  // never registered

// Reads one 32-bit value; refuses itself when it is -1.
class ValuedObject : public KSTObject {
 public:
  class Properties : public KSTObjectObjectProperties {
   public:
    void Read(KSTFile& file) override { value = file.ReadI32(); }
    std::int32_t value = 0;
  };

  ValuedObject(KSTClassCode classCode, std::int32_t instance) : KSTObject(classCode, instance) {}
  ValuedObject(const ValuedObject&) = default;
  std::unique_ptr<KSTObject> Clone() const override { return std::make_unique<ValuedObject>(*this); }
  KSTObjectProperties* GetProperties() override { return &properties; }
  bool Validate() override { return properties.value != -1; }

  Properties properties;
};

// Fails the way a damaged file does, not the way a short record does.
class BrokenObject : public KSTObject {
 public:
  BrokenObject(KSTClassCode classCode, std::int32_t instance) : KSTObject(classCode, instance) {}
  std::unique_ptr<KSTObject> Clone() const override { return std::make_unique<BrokenObject>(*this); }
  void Read(KSTFile&) override { throw KSTFileCorruptFileException(); }
};

class ObjectTreeRead : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    KSTClassRegistry::Instance().Register(kGroup, kValued, &KSTMakeStoredObject<ValuedObject>);
    KSTClassRegistry::Instance().Register(kGroup, kBroken, &KSTMakeStoredObject<BrokenObject>);
  }

  static kst_test::Folder Valued(std::int32_t instance, std::int32_t value) {
    return ObjectFolder(ObjectCode{kGroup, kValued, instance}, RecordBuilder().I32(value)).NoEvents();
  }

  // Reads `root` (the folder of object (kGroup, kValued, 0)) from top folder 0.
  std::unique_ptr<ValuedObject> ReadRoot(kst_test::Folder root, std::int32_t* skipped = nullptr) {
    kst_test::PublicationWriter writer;
    writer.TopFolder(0).Child(std::move(root));
    kst_test::OpenedPublication pub(writer);
    auto object = std::make_unique<ValuedObject>(KSTMakeClassCode(kGroup, kValued), 0);
    pub.OpenTopFolder();
    object->Read(pub.File());
    EXPECT_EQ(pub.File().GetOpenDepth(), 1u);
    pub.CloseFolder();
    if (skipped != nullptr) *skipped = pub.File().GetSkippedObjects();
    return object;
  }

  static std::vector<std::pair<std::int32_t, std::int32_t>> ContentsOf(KSTObject& root) {
    std::vector<std::pair<std::int32_t, std::int32_t>> seen;
    KSTContainerCursor cursor(root);
    for (auto* n = cursor.First(true); n != nullptr; n = cursor.Next(true)) {
      auto* object = dynamic_cast<ValuedObject*>(n);
      seen.emplace_back(object->GetCode().instance, object->properties.value);
    }
    return seen;
  }
};

using Contents = std::vector<std::pair<std::int32_t, std::int32_t>>;

TEST_F(ObjectTreeRead, ChildrenInFileOrderWithTheirOwnChildren) {
  kst_test::Folder root = Valued(0, 100);
  root.Child(Valued(3, 30));
  kst_test::Folder middle = Valued(1, 10);
  middle.Child(Valued(11, 110)).Child(Valued(12, 120));
  root.Child(std::move(middle));
  root.Child(Valued(2, 20));
  // Two children with one code are both read, in file order.
  root.Child(Valued(2, 21));

  std::int32_t skipped = -1;
  auto object = ReadRoot(std::move(root), &skipped);
  EXPECT_EQ(object->properties.value, 100);
  EXPECT_EQ(ContentsOf(*object), (Contents{{3, 30}, {1, 10}, {11, 110}, {12, 120}, {2, 20}, {2, 21}}));
  EXPECT_EQ(skipped, 0);
  EXPECT_EQ(object->GetAt(1)->GetParent(), object.get());
}

TEST_F(ObjectTreeRead, SkipsAndCountsWhatCannotBeRead) {
  kst_test::Folder root = Valued(0, 0);
  root.Child(Valued(1, 10));
  // All bits set: passed over, not counted.
  root.Child(ObjectFolder(ObjectCode::None(), RecordBuilder().I32(5)).NoEvents());
  // Its record ends before its field: dropped and counted.
  root.Child(ObjectFolder(ObjectCode{kGroup, kValued, 2}, RecordBuilder().U16(1)).NoEvents());
  // Refuses itself: dropped and counted.
  root.Child(Valued(3, -1));
  // A class the program does not know: dropped, not counted.
  root.Child(ObjectFolder(ObjectCode{kGroup, kUnknown, 4}, RecordBuilder().I32(40)).NoEvents());
  // A readable child after all of them is still read.
  root.Child(Valued(5, 50));

  std::int32_t skipped = -1;
  auto object = ReadRoot(std::move(root), &skipped);
  EXPECT_EQ(ContentsOf(*object), (Contents{{1, 10}, {5, 50}}));
  EXPECT_EQ(skipped, 2);
}

TEST_F(ObjectTreeRead, OtherFailuresAbandonTheRead) {
  kst_test::Folder root = Valued(0, 0);
  root.Child(Valued(1, 10));
  root.Child(ObjectFolder(ObjectCode{kGroup, kBroken, 2}, RecordBuilder().I32(0)).NoEvents());
  root.Child(Valued(3, 30));
  kst_test::PublicationWriter writer;
  writer.TopFolder(0).Child(std::move(root));
  kst_test::OpenedPublication pub(writer);
  ValuedObject object(KSTMakeClassCode(kGroup, kValued), 0);
  pub.OpenTopFolder();
  EXPECT_THROW(object.Read(pub.File()), KSTFileCorruptFileException);
  // The object's folder was closed on the way out.
  EXPECT_EQ(pub.File().GetOpenDepth(), 1u);
  EXPECT_EQ(object.GetChildCount(), 1);
}

TEST_F(ObjectTreeRead, NestingBelowSixtyFourLevelsIsSkippedAndCounted) {
  // A chain: the root, then children nested 70 deep.
  kst_test::Folder chain = Valued(70, 70);
  for (std::int32_t level = 69; level >= 1; --level) {
    kst_test::Folder parent = Valued(level, level);
    parent.Child(std::move(chain));
    chain = std::move(parent);
  }
  kst_test::Folder root = Valued(0, 0);
  root.Child(std::move(chain));
  root.Child(Valued(100, 100));  // a sibling after the deep branch still reads

  std::int32_t skipped = -1;
  auto object = ReadRoot(std::move(root), &skipped);
  Contents seen = ContentsOf(*object);
  ASSERT_EQ(seen.size(), 65u);
  EXPECT_EQ(seen[63], (std::pair<std::int32_t, std::int32_t>{64, 64}));
  EXPECT_EQ(seen[64], (std::pair<std::int32_t, std::int32_t>{100, 100}));
  EXPECT_EQ(skipped, 1);

  // A new read starts counting from its own root again.
  kst_test::Folder again = Valued(0, 0);
  again.Child(Valued(1, 1));
  EXPECT_EQ(ContentsOf(*ReadRoot(std::move(again))).size(), 1u);
}

}  // namespace
