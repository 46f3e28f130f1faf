/*
 * Checks the registry that maps a class code, made of a group and a class id, to a factory, and
 * the object codes that add an instance number. Small registries show lookup, a shared factory and
 * replacement. The program's full registration is then compared with a table of expected classes,
 * each registered one being created and its code and base type checked. The last test covers the
 * eight-byte stored form and how the two halves are packed.
 */
#include "foundation/class_registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

// Passes code and instance straight to the base, which is the constructor the KSTMakeStoredObject
// factory calls.
class Stored : public KSTFileObject {
 public:
  Stored(KSTClassCode classCode, std::int32_t instance) : KSTFileObject(classCode, instance) {}
};
// Differs from Stored in type alone, so a dynamic_cast can tell which factory built an object.
class Other : public KSTFileObject {
 public:
  Other(KSTClassCode classCode, std::int32_t instance) : KSTFileObject(classCode, instance) {}
};

TEST(ClassRegistry, CreatesByClassCodeAndAnswersNullForUnknownCodes) {
  KSTClassRegistry registry;
  // The rows are chosen so that group 3 and class id 6 both occur, but not together. A lookup that
  // matched the halves separately would wrongly find 3/6 below.
  registry.Register(3, 1, &KSTMakeStoredObject<Stored>);
  registry.Register(1, 3, &KSTMakeStoredObject<Stored>);
  registry.Register(1, 6, &KSTMakeStoredObject<Stored>);

  auto made = registry.Create(KSTMakeClassCode(3, 1), 7);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetCode(), (KSTObjectCode{3, 1, 7}));
  // Two codes sharing a factory: the object keeps the code asked for.
  EXPECT_EQ(registry.Create(KSTMakeClassCode(1, 6), 2)->GetCode(), (KSTObjectCode{1, 6, 2}));
  // Group matches a row, class id does not; and the other way round.
  EXPECT_EQ(registry.Create(KSTMakeClassCode(3, 6), 0), nullptr);
  EXPECT_EQ(registry.Create(KSTMakeClassCode(3, 12), 0), nullptr);
  EXPECT_EQ(registry.Create(KSTMakeClassCode(2, 1), 0), nullptr);
}

TEST(ClassRegistry, RegisteringACodeAgainKeepsOneRowWithTheNewerFactory) {
  KSTClassRegistry registry;
  registry.Register(1, 2, &KSTMakeStoredObject<Stored>);
  registry.Register(1, 2, &KSTMakeStoredObject<Other>);
  EXPECT_EQ(registry.GetEntries().size(), 1u);
  auto made = registry.Create(KSTMakeClassCode(1, 2), 0);
  EXPECT_NE(dynamic_cast<Other*>(made.get()), nullptr);
}

// One expected class. Where ownCode is set, the factory ignores the requested instance, so the
// object comes back with 0.
struct Listed {
  std::int16_t group, classId;
  bool ownCode;  // the factory gives the class's own code with instance 0
};

// The stored classes of the program.
constexpr Listed kListed[] = {
    {0, 1, true},   {0, 2, false},  {0, 4, false},  {0, 9, false},  {1, 0, false},  {1, 1, false},
    {1, 2, false},  {1, 3, false},  {1, 4, false},  {1, 5, false},  {1, 6, false},  {1, 7, false},
    {1, 8, false},  {1, 9, false},  {1, 16, false}, {1, 17, false}, {2, 0, false},  {2, 1, false},
    {2, 2, false},  {3, 0, true},   {3, 1, false},  {3, 2, false},  {3, 3, false},  {3, 4, false},
    {3, 5, false},  {3, 7, true},   {3, 8, true},   {3, 9, true},   {3, 10, true},  {3, 11, true},
    {3, 13, false}, {3, 14, false}, {3, 15, false}, {3, 16, false}, {3, 17, false}, {3, 18, true},
    {3, 19, true},  {3, 20, false}, {3, 21, false}, {3, 22, true},  {3, 23, true},  {3, 24, false},
    {3, 25, false}, {3, 26, false}, {3, 27, true},  {3, 28, true},  {3, 29, true},  {4, 0, false},
    {4, 1, false},
};

TEST(ClassRegistry, EveryRegisteredClassIsListedAndCreatesItsObject) {
  KSTClassRegistry registry;
  KSTRegisterAllClasses(registry);

  std::set<KSTClassCode> listed;
  for (const Listed& l : kListed) listed.insert(KSTMakeClassCode(l.group, l.classId));
  // The set drops duplicates, so 49 entries also prove that no pair is listed twice.
  ASSERT_EQ(listed.size(), 49u);
  // This direction catches a registered class that the table does not know. The loop after it goes
  // through the table and passes over codes that are not registered.
  for (const KSTClassRegistry::Entry& e : registry.GetEntries()) {
    EXPECT_TRUE(listed.count(KSTMakeClassCode(e.group, e.classId)))
        << "registered but not a stored class: " << e.group << "/" << e.classId;
  }

  for (const Listed& l : kListed) {
    const KSTClassCode code = KSTMakeClassCode(l.group, l.classId);
    if (!registry.IsRegistered(code)) continue;  // its class has not been built yet
    // Instance 3 is neither 0 nor a default, so a factory that keeps it can be told from one that
    // resets it to 0.
    auto made = registry.Create(code, 3);
    ASSERT_NE(made, nullptr) << l.group << "/" << l.classId;
    EXPECT_EQ(made->GetCode().group, l.group);
    EXPECT_EQ(made->GetCode().classId, l.classId);
    EXPECT_EQ(made->GetCode().instance, l.ownCode ? 0 : 3) << l.group << "/" << l.classId;
    // Records are read as records, everything else as stored objects.
    if (l.group == 3) {
      EXPECT_NE(dynamic_cast<KSTFileDataObject*>(made.get()), nullptr) << l.group << "/" << l.classId;
    } else {
      EXPECT_NE(dynamic_cast<KSTFileObject*>(made.get()), nullptr) << l.group << "/" << l.classId;
    }
  }
  // Codes in the gaps of groups 0 and 3, and the pair of -1 values that the none code uses, must
  // have no factory even after full registration.
  for (KSTClassCode unknown : {KSTMakeClassCode(3, 6), KSTMakeClassCode(3, 12), KSTMakeClassCode(0, 0),
                               KSTMakeClassCode(0, 3), KSTMakeClassCode(-1, -1)}) {
    EXPECT_EQ(registry.Create(unknown, 0), nullptr);
  }
}

TEST(ObjectCode, StoredFormAndClassCode) {
  // Little-endian: two bytes of group (3), two of class id (1), four of instance (7). The class
  // code holds the class id in the upper 16 bits and the group in the lower, hence 0x00010003.
  const std::uint8_t bytes[8] = {0x03, 0x00, 0x01, 0x00, 0x07, 0x00, 0x00, 0x00};
  KSTObjectCode code;
  code.FromBytes(bytes, 8);
  EXPECT_EQ(code, (KSTObjectCode{3, 1, 7}));
  EXPECT_EQ(code.GetClassCode(), 0x00010003u);
  std::uint8_t back[8];
  code.ToBytes(back);
  EXPECT_TRUE(std::equal(back, back + 8, bytes));

  const std::uint8_t none[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  // Starts with other values, so IsNone can only hold if FromBytes overwrites all three fields.
  // All bits set reads as -1 in each of them.
  KSTObjectCode fromNone{1, 2, 3};
  fromNone.FromBytes(none, 8);
  EXPECT_TRUE(fromNone.IsNone());
  EXPECT_TRUE(KSTObjectCode().IsNone());
  EXPECT_TRUE(KSTObjectCode::Zero().IsZero());
  EXPECT_FALSE((KSTObjectCode{3, 1, 7}).Equals({3, 1, 8}));

  KSTCodedObject coded(0x00040000, 5);
  EXPECT_EQ(coded.GetCode(), (KSTObjectCode{0, 4, 5}));
  // The negative group must not spill its sign into the upper half: -2 is 0xFFFE and 300 is
  // 0x012C, so the packed code is 0x012CFFFE and both halves come back intact.
  EXPECT_EQ(KSTCodedObject(KSTMakeClassCode(-2, 300), -9).GetCode(), (KSTObjectCode{-2, 300, -9}));
}

}  // namespace
