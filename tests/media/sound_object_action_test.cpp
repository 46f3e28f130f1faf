/*
 * Builds action records in memory, reads them into KSTSoundObjectAction objects and checks the
 * resulting fields, then checks what a copy of such an action carries over. Read makes the object
 * through the class registry, appends a case's own fields to the common action part, and wraps the
 * result in a record of class 3, 4 for the action to read. The table test sends codes 200, 201,
 * 202 and 300 down that path. The copy test skips the file, sets the fields directly and copies by
 * Clone and by the copy constructor.
 */
#include <gtest/gtest.h>

#include <memory>

#include "foundation/class_registry.h"
#include "kstfile/compiled_file.h"
#include "media/sound_object_action.h"
#include "tests/support/action_records.h"

namespace {

using kst_test::ActionCommon;
using kst_test::RecordBuilder;

constexpr std::uint32_t kVersion = 0x4000001;

// Made through the registry and read as an event's reader does.
std::unique_ptr<KSTSoundObjectAction> Read(std::uint32_t code, const RecordBuilder& fields) {
  KSTClassRegistry registry;
  KSTRegisterAllClasses(registry);
  std::unique_ptr<KSTCodedObject> made = registry.Create(kKSTSoundActionClass, 5);
  auto* typed = dynamic_cast<KSTSoundObjectAction*>(made.get());
  EXPECT_NE(typed, nullptr);
  // EXPECT_NE lets the function go on after a failure, and ASSERT_NE cannot be used where a value
  // is returned, so null needs its own exit. On this path made still owns the object and frees it.
  if (typed == nullptr) return nullptr;
  // Ownership leaves made only once the cast has succeeded, and passes straight to action, so the
  // object has one owner throughout.
  made.release();
  std::unique_ptr<KSTSoundObjectAction> action(typed);
  // The common part must precede the code's own fields. Its {0, 0, 2} and {0, 4, 7} are what
  // GetTarget and GetPageCode return in the table test.
  RecordBuilder data = kst_test::ActionCommonRecord(ActionCommon{{0, 0, 2}, code, {0, 3, 1}, {0, 4, 7}, 0});
  data.Append(fields);
  kst_test::ReadFromFolders({kst_test::RecordFolder(3, 4, data)}, kVersion,
                            [&](KSTCompiledFile& file) { action->Read(file); });
  return action;
}

TEST(SoundObjectAction, RegisteredAsClass3_4) {
  KSTClassRegistry registry;
  KSTRegisterAllClasses(registry);
  std::unique_ptr<KSTCodedObject> made = registry.Create(KSTMakeClassCode(3, 4), 9);
  ASSERT_NE(dynamic_cast<KSTSoundObjectAction*>(made.get()), nullptr);
  EXPECT_EQ(made->GetCode(), (KSTObjectCode{3, 4, 9}));
}

TEST(SoundObjectAction, FieldsOfEachCodeEachOptional) {
  struct Case {
    const char* name;
    std::uint32_t code;
    RecordBuilder fields;
    std::int32_t start, end, loops, fadeTime;
    std::uint8_t relative;
    std::int16_t level;
    std::int32_t time;
    std::uint8_t channels;
  };
  // A record may stop after any field, and what is missing keeps its default: end -1, level 100,
  // channels 7 and 0 for the others. So 200 with just I32(250) gives start 250 and end -1. A loop
  // count of 0xFFFF comes back as -1, and bytes after a code without fields, such as 202, change
  // nothing.
  const Case cases[] = {
      {"play, all fields", 200, RecordBuilder().I32(1500).I32(4000).U16(2), 1500, 4000, 2, 0, 0, 100, 0, 7},
      {"play forever", 200, RecordBuilder().I32(0).I32(-1).U16(0xFFFF), 0, -1, -1, 0, 0, 100, 0, 7},
      {"play, start only", 200, RecordBuilder().I32(250), 250, -1, 0, 0, 0, 100, 0, 7},
      {"play, nothing", 200, RecordBuilder(), 0, -1, 0, 0, 0, 100, 0, 7},
      {"stop, all fields", 201, RecordBuilder().I32(750).U8(3), 0, -1, 0, 750, 0, 100, 0, 3},
      {"stop, fade only", 201, RecordBuilder().I32(500), 0, -1, 0, 500, 0, 100, 0, 7},
      {"volume, all fields", 300, RecordBuilder().U8(1).I16(-20).I32(400).U8(4), 0, -1, 0, 0, 1, -20, 400, 4},
      {"volume, up to the level", 300, RecordBuilder().U8(0).I16(35), 0, -1, 0, 0, 0, 35, 0, 7},
      {"volume, nothing", 300, RecordBuilder(), 0, -1, 0, 0, 0, 100, 0, 7},
      {"no fields for 202", 202, RecordBuilder().I32(99).U8(1), 0, -1, 0, 0, 0, 100, 0, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto a = Read(c.code, c.fields);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetActionCode(), c.code);
    EXPECT_EQ(a->GetTarget(), (KSTObjectCode{0, 0, 2}));
    EXPECT_EQ(a->GetPageCode(), (KSTObjectCode{0, 4, 7}));
    EXPECT_EQ(a->start, c.start);
    EXPECT_EQ(a->end, c.end);
    EXPECT_EQ(a->GetLoops(), c.loops);
    EXPECT_EQ(a->fadeTime, c.fadeTime);
    EXPECT_EQ(a->relative, c.relative);
    EXPECT_EQ(a->level, c.level);
    EXPECT_EQ(a->time, c.time);
    EXPECT_EQ(a->channels, c.channels);
  }
}

TEST(SoundObjectAction, CopyTakesTheFieldsOfItsOwnCode) {
  KSTSoundObjectAction stop;
  stop.SetActionCode(201);
  stop.SetTarget({2, 0, 4});
  stop.fadeTime = 900;
  stop.channels = 2;
  stop.start = 1234;  // not a field of 201
  stop.level = -5;
  std::unique_ptr<KSTObjectAction> copy = stop.Clone();
  auto* typed = dynamic_cast<KSTSoundObjectAction*>(copy.get());
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(typed->GetCode(), stop.GetCode());
  EXPECT_EQ(typed->GetTarget(), (KSTObjectCode{2, 0, 4}));
  EXPECT_EQ(typed->fadeTime, 900);
  EXPECT_EQ(typed->channels, 2);
  // The source held start 1234 and level -5, but neither belongs to code 201, so the copy shows
  // the defaults 0 and 100.
  EXPECT_EQ(typed->start, 0);
  EXPECT_EQ(typed->level, 100);

  KSTSoundObjectAction volume;
  volume.SetActionCode(300);
  volume.relative = 1;
  volume.level = -30;
  volume.time = 200;
  volume.channels = 5;
  // Uses the copy constructor directly, where the first part went through Clone.
  const KSTSoundObjectAction volumeCopy(volume);
  EXPECT_EQ(volumeCopy.relative, 1);
  EXPECT_EQ(volumeCopy.level, -30);
  EXPECT_EQ(volumeCopy.time, 200);
  EXPECT_EQ(volumeCopy.channels, 5);

  KSTSoundObjectAction play;
  play.SetActionCode(200);
  play.start = 10;
  play.end = 20;
  play.repeat = 3;
  const KSTSoundObjectAction playCopy(play);
  EXPECT_EQ(playCopy.start, 10);
  EXPECT_EQ(playCopy.end, 20);
  EXPECT_EQ(playCopy.repeat, 3);
}

}  // namespace
