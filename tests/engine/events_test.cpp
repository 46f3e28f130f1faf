/*
 * Checks how stored folders become events, conditions and action lists, and what happens when
 * those are evaluated or fired. The reading tests build folders in memory, pass them through a
 * KSTCompiledFile and compare the resulting objects, including after short, refused or unknown
 * records. The condition tests skip the file and evaluate against a variable list, given directly
 * or taken from the score manager. The firing test follows an event to the application, which
 * receives separate copies of the actions and the condition. Classes have to be registered before
 * the reading tests run, and the fixture does that once for its suite.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/events.h"
#include "engine/score_manager.h"
#include "engine/variables.h"
#include "foundation/class_registry.h"
#include "kstfile/compiled_file.h"
#include "tests/support/action_records.h"
#include "tests/support/recording_app.h"

namespace {

using kst_test::ActionCommon;
using kst_test::ConditionFolder;
using kst_test::EventFolder;
using kst_test::Folder;
using kst_test::PlainActionFolder;
using kst_test::RecordBuilder;
using kst_test::RecordFolder;

constexpr std::uint32_t kVersion = kst_test::kDefaultFormatVersion;

// An action that reads but refuses itself.
class RefusingAction : public KSTObjectAction {
 public:
  using KSTObjectAction::KSTObjectAction;
  // The record itself is complete, so this refusal is the sole reason for the reader to drop the
  // action. That separates the case from a record that is too short.
  bool Validate() override { return false; }
};
constexpr std::int16_t kTestGroup = 7;
constexpr std::int16_t kRefusingId = 1;

class Events : public ::testing::Test {
 protected:
  // Reading finds the class for a record by its group and id, so the registry must be filled
  // first. The refusing class is added under 7/1, next to the regular ones.
  static void SetUpTestSuite() {
    KSTRegisterAllClasses(KSTClassRegistry::Instance());
    KSTClassRegistry::Instance().Register(kTestGroup, kRefusingId, &KSTMakeStoredObject<RefusingAction>);
  }

  // A plain action whose target instance names it.
  static Folder Action(std::int32_t name) { return PlainActionFolder(ActionCommon{{1, 1, name}, 13}); }
  // Ten bytes are too few for the common part of an action, so reading fails partway through the
  // record.
  static Folder Truncated(std::int32_t name) {
    return RecordFolder(3, 1, kst_test::ActionCommonRecord(ActionCommon{{1, 1, name}, 13}).Truncate(10));
  }
  // Holds the same full record as Action and differs just in the class it is stored under.
  static Folder Refusing(std::int32_t name) {
    return RecordFolder(kTestGroup, kRefusingId, kst_test::ActionCommonRecord(ActionCommon{{1, 1, name}, 13}));
  }

  // Reads one event folder into a new event. The number returned by ReadFromFolders is passed on
  // through skipped when the caller asks for it; the tests use it to tell records that were
  // counted as bad from those passed over quietly.
  std::unique_ptr<KSTEvent> ReadEvent(const Folder& event, std::int32_t* skipped = nullptr,
                                      std::uint32_t version = kVersion) {
    auto e = std::make_unique<KSTEvent>(kKSTEventClass, -1);
    const std::int32_t n =
        kst_test::ReadFromFolders({event}, version, [&](KSTCompiledFile& file) { e->Read(file); });
    if (skipped != nullptr) *skipped = n;
    return e;
  }

  // (target instance, delay) of each action.
  static std::vector<std::pair<std::int32_t, std::uint32_t>> Contents(const KSTEvent& e) {
    std::vector<std::pair<std::int32_t, std::uint32_t>> out;
    // An event without actions has no list at all, so null gives the same empty result as an empty
    // list. Tests that care about the difference ask for the list themselves.
    if (KSTActionList* list = e.GetActionList()) {
      for (std::size_t i = 0; i < list->GetCount(); ++i) {
        out.emplace_back(list->GetAt(i).action->GetTarget().instance, list->GetAt(i).delay);
      }
    }
    return out;
  }
};

using Entries = std::vector<std::pair<std::int32_t, std::uint32_t>>;

// Delays are stored apart from the actions and matched by position. An action that is dropped must
// still use up its delay, or the later actions would fire at the wrong times: with delays 10, 20,
// 30 and a bad second action, the third keeps 30 and does not slide to 20.
TEST_F(Events, DelaysFollowTheActionFoldersByPosition) {
  struct Case {
    const char* what;
    std::vector<Folder> children;
    std::vector<std::int32_t> delays;
    Entries expected;
    std::int32_t skipped;
    bool hasCondition;
  };
  // The all-ones key and the unknown class are passed over with a skip count of 0, unlike the
  // truncated and refused records, which count as 1. All four still use up a delay.
  const Folder allOnes = kst_test::KeyedFolder({0xFF, 0xFF, 0xFF, 0xFF});
  const Folder unknown = RecordFolder(3, 6, kst_test::ActionCommonRecord(ActionCommon{}));
  const Case cases[] = {
      {"all read", {Action(1), Action(2), Action(3)}, {10, 20, 30}, {{1, 10}, {2, 20}, {3, 30}}, 0, false},
      {"short record in the middle", {Action(1), Truncated(2), Action(3)}, {10, 20, 30}, {{1, 10}, {3, 30}}, 1, false},
      {"refused in the middle", {Action(1), Refusing(2), Action(3)}, {10, 20, 30}, {{1, 10}, {3, 30}}, 1, false},
      {"unknown class first", {unknown, Action(2), Action(3)}, {10, 20, 30}, {{2, 20}, {3, 30}}, 0, false},
      {"all-ones key in the middle", {Action(1), allOnes, Action(3)}, {10, 20, 30}, {{1, 10}, {3, 30}}, 0, false},
      {"a condition takes no delay",
       {Action(1), ConditionFolder(2, "V", "x"), Action(2)}, {10, 20}, {{1, 10}, {2, 20}}, 0, true},
      {"fewer delays than actions", {Action(1), Action(2), Action(3)}, {10}, {{1, 10}, {2, 0}, {3, 0}}, 0, false},
      {"no delays at all", {Action(1)}, {}, {{1, 0}}, 0, false},
      {"bad last action, delays beyond", {Action(1), Truncated(2)}, {10, 20}, {{1, 10}}, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts at a value that no row expects, so a count that was not delivered shows up as a
    // failure.
    std::int32_t skipped = -1;
    auto e = ReadEvent(EventFolder(c.children, c.delays), &skipped);
    EXPECT_EQ(Contents(*e), c.expected);
    EXPECT_EQ(skipped, c.skipped);
    EXPECT_EQ(e->GetCondition() != nullptr, c.hasCondition);
  }
}

TEST_F(Events, DeeplyNestedEventsAreCutOff) {
  Folder nested = EventFolder({Action(9)}, {1});
  // Wraps the innermost event a thousand times, far past the depth the reader accepts.
  for (int i = 0; i < 1000; ++i) nested = EventFolder({nested}, {1});
  std::int32_t skipped = -1;
  auto e = ReadEvent(EventFolder({nested, Action(1)}, {5, 6}), &skipped);
  // The chain is the first child and takes delay 5 with it when it is dropped, so the action after
  // it still gets 6. The whole chain counts as one skipped record, not one per level.
  EXPECT_EQ(Contents(*e), (Entries{{1, 6}}));
  EXPECT_EQ(skipped, 1);
}

TEST_F(Events, KeepsTheFirstConditionAndMakesNoListWithoutActions) {
  auto e = ReadEvent(EventFolder({ConditionFolder(2, "FIRST", "1"), ConditionFolder(3, "SECOND", "2")}, {}));
  ASSERT_NE(e->GetCondition(), nullptr);
  EXPECT_STREQ(e->GetCondition()->GetName().CStr(), "FIRST");
  // Callers must expect null here: the list comes into being with the first action, not with the
  // event.
  EXPECT_EQ(e->GetActionList(), nullptr);
  EXPECT_EQ(e->GetCode(), (KSTObjectCode{3, 0, 0}));
}

// The operator is stored ahead of the two texts. Reading it with the wrong width would shift
// everything after it, so the name and the value are checked along with the operator.
TEST_F(Events, ConditionOperatorWidthDependsOnTheFormatVersion) {
  struct Case {
    std::uint32_t version;
    bool wide;
    std::uint32_t stored;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {0x4000002, false, 4, 4},            // one byte, no flags
      {0x4000001, false, 7, 7},
      {0x4000003, true, 0x104, 0x104},     // two bytes: operator and flags
      {0x4000003, true, 0x208, 0x208},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    KSTEventCondition condition;
    kst_test::ReadFromFolders({ConditionFolder(c.stored, "NAME", "value", c.wide)}, c.version,
                              [&](KSTCompiledFile& file) { condition.Read(file); });
    EXPECT_EQ(condition.GetOperatorWord(), c.expected);
    EXPECT_STREQ(condition.GetName().CStr(), "NAME");
    EXPECT_STREQ(condition.GetComparand().CStr(), "value");
  }
}

TEST_F(Events, ShortConditionRecordsKeepWhatTheyRead) {
  // The full record has 19 bytes: 2 for the operator, 4 for a length and 4 for NAME, then 4 for a
  // length and 5 for value. The sizes below cut at or inside these fields.
  const RecordBuilder full = kst_test::ConditionRecord(0x103, "NAME", "value");
  struct Case {
    std::size_t size;
    std::uint32_t op;
    const char* name;
    const char* comparand;
  };
  // A field counts only when it was read whole. At 16 bytes two letters of the comparand are
  // present, yet it stays empty and does not become "va"; the fields before the cut keep their
  // values.
  const Case cases[] = {
      {0, 0, "", ""},
      {1, 0, "", ""},  // half an operator word
      {2, 0x103, "", ""},
      {2 + 4 + 4, 0x103, "NAME", ""},
      {2 + 4 + 4 + 4 + 2, 0x103, "NAME", ""},  // comparand cut inside its bytes
      {full.Size(), 0x103, "NAME", "value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    KSTEventCondition condition;
    // Each row cuts a copy, so full keeps its 19 bytes for the rows that follow.
    kst_test::ReadFromFolders({RecordFolder(3, 23, RecordBuilder(full).Truncate(c.size))}, kVersion,
                              [&](KSTCompiledFile& file) {
                                condition.Read(file);
                                // Even a failed read has to close the folder it opened. Otherwise
                                // the next read would start one level too deep.
                                EXPECT_EQ(file.GetOpenDepth(), 1u);
                              });
    EXPECT_EQ(condition.GetOperatorWord(), c.op);
    EXPECT_STREQ(condition.GetName().CStr(), c.name);
    EXPECT_STREQ(condition.GetComparand().CStr(), c.comparand);
  }
}

TEST(EventCondition, Evaluation) {
  constexpr std::uint32_t kNeg = KSTEventCondition::kNegate;
  struct Case {
    std::uint32_t op;
    const char* value;
    const char* comparand;
    bool expected;
  };
  // Operator 0 holds for differing texts and 1 fails for equal ones. Two texts that both start
  // with a digit are compared as integers, so "9" is less than "10"; otherwise letter case is
  // ignored and the texts are compared. The row with "_" and "a" fixes the folding: against an
  // upper-case "A" the underscore would be the greater one.
  const Case cases[] = {
      {0, "x", "y", true},
      {1, "x", "x", false},
      {1 | kNeg, "x", "x", true},
      {2, "abc", "ABC", true},          // case is ignored
      {3, "abc", "ABC", false},
      {4, "9", "10", true},             // both start with digits: integers
      {4, "9a", "10a", true},
      {4, "10", "9", false},
      {6, "10", "9", true},
      {4, " 5", "3", true},             // a blank first: compared as text
      {6, "-5", "3", false},
      {6, "b", "A", true},
      {5, "007", "7", true},
      {7, "7", "007", true},
      {2, "7", "007", true},
      {2, "a_", "A_", true},
      {4, "_", "a", true},              // letters fold to lower case
      {8, "Hello world", "WORLD", true},
      {8, "Hello world", "planet", false},
      {8, "anything", "", true},
      {8 | kNeg, "Hello world", "WORLD", false},
      {9, "a", "b", true},              // unknown operators hold
      {9 | kNeg, "a", "b", false},
      {0xFF, "a", "b", true},
      {2, "99999999999", "99999999998", true},  // both clamp to the 32-bit range
  };
  KSTVariableList variables;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.op) + " " + c.value + " " + c.comparand);
    KSTFindOrCreateVariable(variables, "V").SetText(c.value);
    EXPECT_EQ(KSTEventCondition(c.op, "V", c.comparand).Evaluate(&variables), c.expected);
  }
}

TEST(EventCondition, ReadingAMissingVariableCreatesItEmpty) {
  KSTVariableList variables;
  // Evaluating has a side effect: a variable that is not there is added with empty text, which
  // then equals the empty comparand. The lookup after it uses another letter case and finds the
  // same variable.
  EXPECT_TRUE(KSTEventCondition(2, "NEVER_SET", "").Evaluate(&variables));
  ASSERT_NE(KSTFindVariable(variables, "never_set"), nullptr);
  EXPECT_STREQ(KSTFindVariable(variables, "NEVER_SET")->GetText(), "");
  EXPECT_FALSE(KSTEventCondition(2, "ALSO_NEW", "x").Evaluate(&variables));
}

TEST(EventCondition, LongTextsAreCutToTheComparisonBuffers) {
  KSTVariableList variables;
  KSTFindOrCreateVariable(variables, "LONG").SetText(std::string(600, 'a'));
  const std::string comparand = std::string(499, 'a') + "b";
  // Both sides are cut to 499 characters, so the final b is lost and the texts are equal. The next
  // check, with 498 letters, shows that the cut is not shorter than that.
  EXPECT_TRUE(KSTEventCondition(2, "LONG", comparand.c_str()).Evaluate(&variables));
  EXPECT_FALSE(KSTEventCondition(2, "LONG", std::string(498, 'a').c_str()).Evaluate(&variables));
}

TEST(EventCondition, ExpressionsThroughTheEvaluator) {
  constexpr std::uint32_t kExpr = KSTEventCondition::kExpression;
  KSTVariableList variables;
  KSTFindOrCreateVariable(variables, "SCORE").SetText("7");
  // With the expression flag the name field holds the whole expression, and the comparand plays no
  // part.
  EXPECT_TRUE(KSTEventCondition(kExpr, "SCORE > 5", "").Evaluate(&variables));
  EXPECT_FALSE(KSTEventCondition(kExpr, "SCORE > 9", "").Evaluate(&variables));
  // The negate flag does not apply to expressions.
  EXPECT_TRUE(KSTEventCondition(kExpr | KSTEventCondition::kNegate, "SCORE > 5", "").Evaluate(&variables));
  EXPECT_FALSE(KSTEventCondition(kExpr, "", "").Evaluate(&variables));

  // Over the score manager's variables.
  kst_test::RecordingApp app;
  KSTScoreManager manager;
  app.scoreManager = &manager;
  KSTFindOrCreateVariable(manager.GetVariables(), "SCORE").SetText("7");
  // Evaluate without an argument takes the variables of the application's score manager.
  EXPECT_TRUE(KSTEventCondition(kExpr, "SCORE = 7", "").Evaluate());
  EXPECT_TRUE(KSTEventCondition(2, "SCORE", "7").Evaluate());
  // Without a score manager evaluation still works, but SCORE now reads as empty instead of "7".
  app.scoreManager = nullptr;
  EXPECT_TRUE(KSTEventCondition(kExpr, "1 = 1", "").Evaluate());
  EXPECT_TRUE(KSTEventCondition(2, "SCORE", "").Evaluate());
}

TEST(ActionList, SetDelayKeepsAnOddBit) {
  KSTActionList list;
  list.Append(1, std::make_unique<KSTObjectAction>(kKSTObjectActionClass, 0));
  list.Append(0, std::make_unique<KSTObjectAction>(kKSTObjectActionClass, 0));
  // The lowest bit of the old delay survives: 1 becomes 101, and 0 becomes 100. The queue's due
  // time depends on whether the delay is odd, so losing the bit would move the action on the grid.
  list.SetDelay(0, 100);
  list.SetDelay(1, 100);
  list.SetDelay(2, 100);  // no such entry
  EXPECT_EQ(list.GetAt(0).delay, 101u);
  EXPECT_EQ(list.GetAt(1).delay, 100u);
}

TEST(ActionList, FiringPostsCopiesWithDelaysAndOwnConditions) {
  kst_test::RecordingApp app;
  KSTEvent event;
  KSTActionList& list = event.CreateActionList();
  for (std::int32_t i = 1; i <= 2; ++i) {
    auto action = std::make_unique<KSTObjectAction>(kKSTObjectActionClass, 0);
    action->SetTarget({1, 1, i});
    list.Append(static_cast<std::uint32_t>(i * 10 + 1), std::move(action));
  }
  // V is not set anywhere in this test, and still every action is posted. Firing hands the
  // condition on with the actions and does not test it first.
  event.SetCondition(std::make_unique<KSTEventCondition>(2, "V", "1"));

  // Fired twice to show that the event keeps its own actions and condition and can post them
  // again.
  event.Fire();
  event.Fire();
  ASSERT_EQ(app.posted.size(), 4u);
  for (std::size_t i = 0; i < app.posted.size(); ++i) {
    const auto& p = app.posted[i];
    const std::size_t entry = i % 2;
    EXPECT_EQ(p.delayMs, entry * 10 + 11);
    EXPECT_NE(p.action, list.GetAt(entry).action.get());
    EXPECT_EQ(p.action->GetTarget().instance, static_cast<std::int32_t>(entry + 1));
    ASSERT_NE(p.condition, nullptr);
    EXPECT_NE(p.condition, event.GetCondition());
    EXPECT_STREQ(p.condition->GetName().CStr(), "V");
  }
  // Two actions of one firing must not share a condition, because each posted pair is deleted on
  // its own.
  EXPECT_NE(app.posted[0].condition, app.posted[1].condition);
  // The recording application holds plain pointers, so the test frees them and then clears the
  // list, which leaves no dead pointers behind.
  for (auto& p : app.posted) {
    delete p.action;
    delete p.condition;
  }
  app.posted.clear();

  // No actions: nothing, even with a condition.
  KSTEvent empty;
  empty.SetCondition(std::make_unique<KSTEventCondition>(0, "", ""));
  empty.Fire();
  EXPECT_TRUE(app.posted.empty());
}

TEST_F(Events, EventListReadsEventsAndDropsOtherRecords) {
  const Folder list = kst_test::EventListFolder({
      EventFolder({Action(1)}, {5}),
      ConditionFolder(0, "", ""),
      kst_test::KeyedFolder({0xFF, 0xFF, 0xFF, 0xFF}),
      EventFolder({Action(2), Action(3)}, {6, 7}),
  });
  KSTEventList events;
  kst_test::ReadFromFolders({list}, kVersion, [&](KSTCompiledFile& file) { events.Read(file); });
  // Dropped records leave no gaps: the event stored fourth is found at index 1, and an index past
  // the end gives null.
  ASSERT_EQ(events.GetCount(), 2u);
  EXPECT_EQ(Contents(*events.GetAt(0)), (Entries{{1, 5}}));
  EXPECT_EQ(Contents(*events.GetAt(1)), (Entries{{2, 6}, {3, 7}}));
  EXPECT_EQ(events.GetAt(2), nullptr);

  KSTEventList copy;
  copy.CopyFrom(events);
  ASSERT_EQ(copy.GetCount(), 2u);
  // The copy has actions of its own, so either list can be changed or destroyed without touching
  // the other.
  EXPECT_NE(copy.GetAt(1)->GetActionList()->GetAt(0).action.get(),
            events.GetAt(1)->GetActionList()->GetAt(0).action.get());
  EXPECT_EQ(Contents(*copy.GetAt(1)), (Entries{{2, 6}, {3, 7}}));

  // No list folder at all: an empty list, quietly.
  KSTEventList none;
  kst_test::ReadFromFolders({}, kVersion, [&](KSTCompiledFile& file) {
    EXPECT_NO_THROW(none.Read(file));
    EXPECT_EQ(file.GetOpenDepth(), 1u);
  });
  EXPECT_EQ(none.GetCount(), 0u);
}

}  // namespace
