/*
 * Follows triggers from matching, through reading, to the actions they cause. A trigger stored in
 * a publication is compared with a live one by Matches; an event map pairs each stored trigger
 * with an index into the object's event list; FireTrigger walks that map and posts the actions of
 * the matching events, which the test application records. The input is built in memory as
 * folders, and ReadFromFolders lends an open file to a callback that does the reading. Classes
 * have to be registered before a map or an object is read, because their records are turned into
 * objects through the class registry.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/object_tree.h"
#include "engine/page_instance.h"
#include "engine/triggers.h"
#include "foundation/class_registry.h"
#include "kstfile/compiled_file.h"
#include "tests/support/action_records.h"
#include "tests/support/recording_app.h"

namespace {

using kst_test::ActionCommon;
using kst_test::EventFolder;
using kst_test::Folder;
using kst_test::ObjectCode;
using kst_test::RecordBuilder;
using kst_test::RecordFolder;

constexpr std::uint32_t kVersion = kst_test::kDefaultFormatVersion;

TEST(Triggers, Matching) {
  // The stored trigger is the one asked and the live one is its argument, so swapped pairs such as
  // mouse against key and key against mouse are separate cases.
  struct Case {
    const char* what;
    std::shared_ptr<KSTTrigger> stored;
    std::shared_ptr<KSTTrigger> live;
    bool matches;
  };
  auto mouse = [](std::uint16_t c) { return std::make_shared<KSTMouseTrigger>(c); };
  auto key = [](std::uint16_t c) { return std::make_shared<KSTKeyboardTrigger>(c); };
  auto drop = [](KSTObjectCode c) { return std::make_shared<KSTDropTrigger>(c); };
  auto sync = [](std::uint32_t a, KSTObjectCode c) { return std::make_shared<KSTSynchronizationTrigger>(a, c); };
  auto autoStart = [] { return std::make_shared<KSTAutoStartTrigger>(); };
  // Modifiers are bits of the mouse code, and the whole code is compared: 0x42 is 2 with 0x40 for
  // Shift, and 0x34 is 4 with 0x10 for Ctrl and 0x20 for Alt. Key codes ignore case only for the
  // letters A to Z. The pairs [ and {, @ and `, and 0x141 and 0x161 also differ by just 0x20, as A
  // and a do, yet must stay apart.
  const Case cases[] = {
      {"left up", mouse(2), mouse(2), true},
      {"left up with Ctrl is another code", mouse(2), mouse(2 | KSTMouseTrigger::kCtrl), false},
      {"Shift left up", mouse(0x42), mouse(0x42), true},
      {"Shift left up against plain", mouse(0x42), mouse(2), false},
      {"Ctrl+Alt right down", mouse(0x34), mouse(0x34), true},
      {"Ctrl+Alt against Ctrl", mouse(0x34), mouse(0x14), false},
      {"enter against leave", mouse(7), mouse(8), false},
      {"mouse against key with the same code", mouse(2), key(2), false},
      {"key A against a", key('A'), key('a'), true},
      {"key a against A", key('a'), key('A'), true},
      {"key z against Z", key('z'), key('Z'), true},
      {"digits", key('1'), key('1'), true},
      {"[ and { are no letters", key('['), key('{'), false},
      {"@ and ` are no letters", key('@'), key('`'), false},
      {"only the low letters fold", key(0x141), key(0x161), false},
      {"key against mouse", key(2), mouse(2), false},
      {"drop same object", drop({1, 2, 3}), drop({1, 2, 3}), true},
      {"drop other instance", drop({1, 2, 3}), drop({1, 2, 4}), false},
      {"drop other group", drop({1, 2, 3}), drop({2, 2, 3}), false},
      {"sync same", sync(701, {1, 5, 7}), sync(701, {1, 5, 7}), true},
      {"sync other code", sync(701, {1, 5, 7}), sync(700, {1, 5, 7}), false},
      {"sync other sender", sync(700, {1, 5, 7}), sync(700, {1, 5, 8}), false},
      {"auto-start", autoStart(), autoStart(), true},
      {"auto-start against mouse", autoStart(), mouse(0xFFFF), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.stored->Matches(*c.live), c.matches);
    // A clone has to give the same answer, which fails if Clone loses the code or the concrete
    // class.
    EXPECT_EQ(c.stored->Clone()->Matches(*c.live), c.matches);
  }
}

TEST(Triggers, ReadFromTheirRecords) {
  KSTClassRegistry registry;
  KSTRegisterAllClasses(registry);
  // Makes a trigger of group 3 by its class id, the way a reader would. The result is null when
  // the registry yields nothing or something that is no trigger.
  auto make = [&](std::int16_t id) {
    std::unique_ptr<KSTCodedObject> made = registry.Create(KSTMakeClassCode(3, id), -1);
    return std::unique_ptr<KSTTrigger>(dynamic_cast<KSTTrigger*>(made.release()));
  };
  auto mouse = make(14);
  auto key = make(15);
  auto drop = make(16);
  auto sync = make(17);
  auto autoStart = make(22);
  // Stops the test here if one is missing, since everything below dereferences them.
  ASSERT_TRUE(mouse && key && drop && sync && autoStart);
  // What the registry makes before anything is read.
  EXPECT_EQ(dynamic_cast<KSTMouseTrigger&>(*mouse).GetMouseCode(), 0xFFFF);
  EXPECT_EQ(dynamic_cast<KSTKeyboardTrigger&>(*key).GetKeyCode(), 0xFFFF);
  EXPECT_TRUE(dynamic_cast<KSTDropTrigger&>(*drop).GetDroppedCode().IsZero());
  // The instance is 0 although -1 was passed to Create.
  EXPECT_EQ(autoStart->GetCode(), (KSTObjectCode{3, 22, 0}));

  kst_test::ReadFromFolders(
      {kst_test::MouseTriggerFolder(0x12), kst_test::KeyboardTriggerFolder('q'),
       kst_test::DropTriggerFolder({1, 3, 9}), kst_test::SynchronizationTriggerFolder(700, {2, 0, 4}),
       kst_test::AutoStartTriggerFolder()},
      kVersion, [&](KSTCompiledFile& file) {
        // The triggers read one after another from the same file, so this order has to be that of
        // the folders above.
        for (KSTTrigger* t : {mouse.get(), key.get(), drop.get(), sync.get(), autoStart.get()}) t->Read(file);
        // The depth is back at one after five reads, so each trigger closed the folder it opened.
        EXPECT_EQ(file.GetOpenDepth(), 1u);
      });
  EXPECT_TRUE(mouse->Matches(KSTMouseTrigger(0x12)));
  // The record holds a small q, so the case folding works on a code that was read as well.
  EXPECT_TRUE(key->Matches(KSTKeyboardTrigger('Q')));
  EXPECT_TRUE(drop->Matches(KSTDropTrigger(KSTObjectCode{1, 3, 9})));
  EXPECT_TRUE(sync->Matches(KSTSynchronizationTrigger(700, KSTObjectCode{2, 0, 4})));
  EXPECT_TRUE(autoStart->Matches(KSTAutoStartTrigger()));
}

class EventMaps : public ::testing::Test {
 protected:
  // Runs once before the suite's tests and fills the shared registry, from which a map being read
  // creates its triggers.
  static void SetUpTestSuite() { KSTRegisterAllClasses(KSTClassRegistry::Instance()); }

  // Flattens a map into pairs of mouse code and event index, in map order, so that it can be
  // compared in one step. A trigger of another class shows as code 0.
  static std::vector<std::pair<std::uint16_t, std::uint16_t>> Contents(const KSTEventMap& map) {
    std::vector<std::pair<std::uint16_t, std::uint16_t>> out;
    for (std::size_t i = 0; i < map.GetCount(); ++i) {
      auto* mouse = dynamic_cast<KSTMouseTrigger*>(map.GetAt(i).trigger.get());
      out.emplace_back(mouse != nullptr ? mouse->GetMouseCode() : 0, map.GetAt(i).eventIndex);
    }
    return out;
  }
};

using MapEntries = std::vector<std::pair<std::uint16_t, std::uint16_t>>;

TEST_F(EventMaps, IndexesFollowTheTriggerFoldersByPosition) {
  // The skipped field is the number of records that ReadFromFolders reports as passed over, apart
  // from what ends up in the map.
  struct Case {
    const char* what;
    std::vector<Folder> triggers;
    std::vector<std::uint16_t> indexes;
    MapEntries expected;
    std::int32_t skipped;
  };
  // A mouse code takes two bytes and this record has one, so reading it fails partway.
  const Folder shortMouse = RecordFolder(3, 14, RecordBuilder().U8(1));
  const Folder unknown = RecordFolder(3, 12, RecordBuilder().U16(1));
  const Folder notATrigger = kst_test::ConditionFolder(0, "", "");
  const Folder allOnes = kst_test::KeyedFolder({0xFF, 0xFF, 0xFF, 0xFF});
  using kst_test::MouseTriggerFolder;
  // An index belongs to the position of a trigger folder, even when that folder yields no trigger.
  // With a short record first and indexes 4, 5, 6, the 4 is dropped with it and the others keep 5
  // and 6; closing the gap would fire the wrong events. Triggers left without an index get 0xFFFF.
  // Only the short record raises the skipped count; an unknown class, a record of another kind and
  // an all-ones key do not.
  const Case cases[] = {
      {"all read", {MouseTriggerFolder(1), MouseTriggerFolder(2)}, {4, 5}, {{1, 4}, {2, 5}}, 0},
      {"short trigger first", {shortMouse, MouseTriggerFolder(2), MouseTriggerFolder(3)}, {4, 5, 6},
       {{2, 5}, {3, 6}}, 1},
      {"unknown class in the middle", {MouseTriggerFolder(1), unknown, MouseTriggerFolder(3)}, {4, 5, 6},
       {{1, 4}, {3, 6}}, 0},
      {"a record that is no trigger", {notATrigger, MouseTriggerFolder(2)}, {4, 5}, {{2, 5}}, 0},
      {"all-ones key", {MouseTriggerFolder(1), allOnes, MouseTriggerFolder(3)}, {4, 5, 6}, {{1, 4}, {3, 6}}, 0},
      {"fewer indexes than triggers", {MouseTriggerFolder(1), MouseTriggerFolder(2), MouseTriggerFolder(3)}, {4},
       {{1, 4}, {2, 0xFFFF}, {3, 0xFFFF}}, 0},
      {"bad trigger, indexes run out after it", {MouseTriggerFolder(1), shortMouse, MouseTriggerFolder(3)}, {4, 5},
       {{1, 4}, {3, 0xFFFF}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KSTEventMap map;
    const std::int32_t skipped = kst_test::ReadFromFolders(
        {kst_test::EventMapFolder(c.triggers, c.indexes)}, kVersion, [&](KSTCompiledFile& file) {
          map.Read(file);
          // Holds for the bad records too: a trigger that fails to read must not leave its folder
          // open, or the reads after it would start at the wrong level.
          EXPECT_EQ(file.GetOpenDepth(), 1u);
        });
    EXPECT_EQ(Contents(map), c.expected);
    EXPECT_EQ(skipped, c.skipped);
  }
}

TEST_F(EventMaps, AMissingMapFolderIsNonFatal) {
  KSTEventMap map;
  kst_test::ReadFromFolders({}, kVersion, [&](KSTCompiledFile& file) {
    // The exception is the non-fatal kind, and the file is left at the depth it had, so a caller
    // can catch it and read on.
    EXPECT_THROW(map.Read(file), KSTFileNonFatalException);
    EXPECT_EQ(file.GetOpenDepth(), 1u);
  });
}

// A page object with nothing but the common properties.
class PlainObject : public KSTObject {
 public:
  PlainObject(KSTClassCode classCode, std::int32_t instance) : KSTObject(classCode, instance) {}
  // Copies the properties along with the base, which Clone relies on to give the copy its own
  // events and map.
  PlainObject(const PlainObject& other) : KSTObject(other), properties(other.properties) {}
  std::unique_ptr<KSTObject> Clone() const override { return std::make_unique<PlainObject>(*this); }
  // The base class gets at the event list and the map through this pointer, both when reading and
  // when firing.
  KSTObjectProperties* GetProperties() override { return &properties; }

  KSTObjectObjectProperties properties;
};
constexpr ObjectCode kPlainCode{7, 5, 1};

// Reads an object from built folders, fires triggers at it and looks at what was posted to the
// application. Each event carries a number as its name, so a test can state which events fired and
// in what order.
class FiringTriggers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { KSTRegisterAllClasses(KSTClassRegistry::Instance()); }

  // The recorded actions and conditions are raw pointers that the fixture has to delete. This
  // frees those that no call to Fired has collected.
  void TearDown() override {
    for (auto& p : app.posted) {
      delete p.action;
      delete p.condition;
    }
  }

  // An event whose one action's target instance is `name`.
  static Folder NamedEvent(std::int32_t name) {
    // The target instance serves as the name because it is still readable on the posted action,
    // where Fired picks it up.
    return EventFolder({kst_test::PlainActionFolder(ActionCommon{{1, 1, name}, 12})}, {0});
  }

  // Reads the object with `events` named 0, 1, ... and the map.
  std::unique_ptr<PlainObject> ReadObject(std::size_t events, const std::vector<Folder>& triggers,
                                          const std::vector<std::uint16_t>& indexes) {
    std::vector<Folder> list;
    // Event i is named i, so an index in the map and the name it fires are the same number.
    for (std::size_t i = 0; i < events; ++i) list.push_back(NamedEvent(static_cast<std::int32_t>(i)));
    Folder folder = kst_test::ObjectFolder(kPlainCode, RecordBuilder());
    folder.EventList(kst_test::EventListFolder(list)).EventMap(kst_test::EventMapFolder(triggers, indexes));
    auto object = std::make_unique<PlainObject>(KSTMakeClassCode(kPlainCode.group, kPlainCode.classId),
                                                kPlainCode.instance);
    // The file is open only inside the callback; the object keeps what it read and is used after
    // it closes.
    kst_test::ReadFromFolders({folder}, kVersion, [&](KSTCompiledFile& file) { object->Read(file); });
    return object;
  }

  // The names of the events posted since the last call.
  std::vector<std::int32_t> Fired() {
    std::vector<std::int32_t> names;
    for (auto& p : app.posted) {
      // The name has to be taken before the action is deleted.
      names.push_back(p.action->GetTarget().instance);
      delete p.action;
      delete p.condition;
    }
    // Emptying the list keeps TearDown from deleting the same pointers again and lets the next
    // call see new posts alone.
    app.posted.clear();
    return names;
  }

  kst_test::RecordingApp app;
};

using Names = std::vector<std::int32_t>;

TEST_F(FiringTriggers, EveryMatchingEntryFiresItsEvent) {
  using kst_test::KeyboardTriggerFolder;
  using kst_test::MouseTriggerFolder;
  // Entries 0 and 1 share mouse code 2 and lead to events 0 and 3, and the key leads to event 1.
  // Event 2 has no trigger, so it must not show up.
  auto object = ReadObject(4, {MouseTriggerFolder(2), MouseTriggerFolder(2), KeyboardTriggerFolder('A')}, {0, 3, 1});
  ASSERT_EQ(object->properties.GetEventList().GetCount(), 4u);
  object->FireTrigger(KSTMouseTrigger(2));
  EXPECT_EQ(Fired(), (Names{0, 3}));
  object->FireTrigger(KSTKeyboardTrigger('a'));
  EXPECT_EQ(Fired(), (Names{1}));
  // The Shift bit makes this a different code, so neither entry for plain 2 matches.
  object->FireTrigger(KSTMouseTrigger(2 | KSTMouseTrigger::kShift));
  EXPECT_EQ(Fired(), Names{});
  EXPECT_TRUE(object->HasEventFor(KSTKeyboardTrigger('A')));
  EXPECT_FALSE(object->HasEventFor(KSTKeyboardTrigger('B')));
}

TEST_F(FiringTriggers, EdgesOfTheWalk) {
  using kst_test::MouseTriggerFolder;
  // Two entries naming event 0 fire it twice; an index past the list is
  // passed over; an entry without an event ends the walk.
  auto object = ReadObject(
      2, {MouseTriggerFolder(1), MouseTriggerFolder(1), MouseTriggerFolder(1), MouseTriggerFolder(1),
          MouseTriggerFolder(1), MouseTriggerFolder(3)},
      {0, 0, 9, 1, 0xFFFF, 9});
  // The list holds events 0 and 1. The matching entries carry 0, 0, 9, 1 and 0xFFFF, so 9 names no
  // event but the walk goes on to 1 before it ends.
  object->FireTrigger(KSTMouseTrigger(1));
  EXPECT_EQ(Fired(), (Names{0, 0, 1}));
  // Only an index past the end: nothing to fire, and no event for it.
  object->FireTrigger(KSTMouseTrigger(3));
  EXPECT_EQ(Fired(), Names{});
  // A matching trigger is not enough: its index must also name an event that exists.
  EXPECT_FALSE(object->HasEventFor(KSTMouseTrigger(3)));
}

TEST_F(FiringTriggers, AttachingBindsTheActionsAndCopiesAreDeep) {
  auto object = ReadObject(1, {kst_test::AutoStartTriggerFolder()}, {0});
  KSTPageInstance instance;
  // No view object is needed, as the actions take only its code.
  instance.SetView(nullptr, KSTObjectCode{0, 3, 1});
  instance.SetPageCode(KSTObjectCode{0, 4, 6});
  // Attaching has to come before firing, since it gives the object's actions the view and page
  // codes checked below.
  object->Attach(&instance, 0);
  object->FireTrigger(KSTAutoStartTrigger());
  // Has to hold before the first element is used.
  ASSERT_EQ(app.posted.size(), 1u);
  EXPECT_EQ(app.posted[0].action->GetViewCode(), (KSTObjectCode{0, 3, 1}));
  EXPECT_EQ(app.posted[0].action->GetPageCode(), (KSTObjectCode{0, 4, 6}));
  // Called just to free and drop the recorded action, so that the next result is the copy's alone.
  Fired();

  std::unique_ptr<KSTObject> copy = object->Clone();
  object->Detach(0);
  // The original goes before the copy fires, so a copy that shared its events or map would be
  // using freed memory.
  object.reset();
  auto* plain = dynamic_cast<PlainObject*>(copy.get());
  ASSERT_NE(plain, nullptr);
  plain->FireTrigger(KSTAutoStartTrigger());
  EXPECT_EQ(Fired(), (Names{0}));

  PlainObject other(KSTMakeClassCode(7, 5), 2);
  // The second way of copying, into the properties of an object that already exists, must carry
  // the events and the map as well.
  other.properties.CopyFrom(plain->properties);
  other.FireTrigger(KSTAutoStartTrigger());
  EXPECT_EQ(Fired(), (Names{0}));
}

TEST_F(FiringTriggers, SynchronisationActionsFireSynchronisationTriggers) {
  auto object = ReadObject(2,
                           {kst_test::SynchronizationTriggerFolder(700, {1, 5, 7}),
                            kst_test::SynchronizationTriggerFolder(701, {1, 5, 7})},
                           {0, 1});
  // Left without an application, yet the posted action still arrives in the fixture's app.
  KSTActionContext context;
  KSTSynchronizationObjectAction stopped(701, KSTObjectCode{1, 5, 7});
  // The action's code and sender are matched like a synchronization trigger. Both entries name the
  // same sender, so 701 alone selects the second one, event 1.
  EXPECT_TRUE(object->ReceiveAction(stopped, context));
  EXPECT_EQ(Fired(), (Names{1}));

  // 700 in another class is consumed without effect; other codes pass.
  KSTObjectAction plain(kKSTObjectActionClass, 0);
  plain.SetActionCode(700);
  // Returns true although nothing fires, so the result says that the action was consumed and not
  // that an event ran.
  EXPECT_TRUE(object->ReceiveAction(plain, context));
  plain.SetActionCode(12);
  EXPECT_FALSE(object->ReceiveAction(plain, context));
  EXPECT_EQ(Fired(), Names{});
}

}  // namespace
