/*
 * Checks named text variables kept in lists: lookup without regard to ASCII case, number
 * conversion, removal by identity and the announcement of each set. The notifier is one global
 * hook shared by all lists, so a test that installs one has to take it out before the objects it
 * captured are gone. The later tests drive the built-in time variables through a virtual clock and
 * a fixed local time. Those are global as well, and the fixture restores them after each test.
 */
#include "engine/variables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/system/clock.h"

namespace {

// Records every announcement while it lives.
class Announcements {
 public:
  // The notifier captures this object's address, so the object must stay where it was built. Only
  // one can be active at a time, since there is a single hook and the destructor clears it whoever
  // set it. Recording the text along with the name shows that the new value is already in place
  // when the announcement goes out.
  Announcements() {
    KSTSetVariableChangedNotifier([this](const KSTVariable& v) {
      seen.push_back(std::string(v.GetName()) + "=" + v.GetText());
    });
  }
  ~Announcements() { KSTSetVariableChangedNotifier(nullptr); }
  std::vector<std::string> seen;
};

// Walks the list with First and Next, which give the order of creation.
std::vector<std::string> Names(const KSTVariableList& list) {
  std::vector<std::string> names;
  for (const KSTVariable* v = list.First(); v; v = list.Next(*v)) names.push_back(v->GetName());
  return names;
}

TEST(Variables, NamesCompareWithoutRegardToCase) {
  KSTVariableList list;
  KSTVariable& score = KSTFindOrCreateVariable(list, "score");
  score.SetText("3");
  EXPECT_EQ(KSTFindVariable(list, "SCORE"), &score);
  EXPECT_EQ(&KSTFindOrCreateVariable(list, "Score"), &score);
  EXPECT_STREQ(score.GetName(), "score");  // the first spelling stays
  EXPECT_EQ(list.GetCount(), 1u);
  // Only ASCII letters fold, in names of any length.
  KSTFindOrCreateVariable(list, "\xc9t\xc9");
  // 0xC9 and 0xE9 differ by 0x20, just as an ASCII capital and its small letter do, but they lie
  // outside ASCII and must stay distinct.
  EXPECT_EQ(KSTFindVariable(list, "\xe9T\xe9"), nullptr);
  EXPECT_EQ(KSTFindVariable(list, "score_"), nullptr);
  // The brackets and the at sign are traps for a fold that simply sets bit 0x20: it would turn [
  // (0x5B) into { (0x7B) and @ (0x40) into ` (0x60). Only the letters may match across case, so
  // the first lookup succeeds and the next two fail. The last one has an extra byte at the end,
  // which must count as well.
  KSTVariable& longName = KSTFindOrCreateVariable(list, "Question_Number_Twelve[A]@Z");
  EXPECT_EQ(KSTFindVariable(list, "qUESTION_nUMBER_tWELVE[a]@z"), &longName);
  EXPECT_EQ(KSTFindVariable(list, "Question_Number_Twelve{A}@Z"), nullptr);
  EXPECT_EQ(KSTFindVariable(list, "Question_Number_Twelve[A]`Z"), nullptr);
  EXPECT_EQ(KSTFindVariable(list, "Question_Number_Twelve[A]@Z\xe0"), nullptr);
}

TEST(Variables, FindCreatesNothingFindOrCreateAppendsEmpty) {
  KSTVariableList list;
  EXPECT_EQ(KSTFindVariable(list, "x"), nullptr);
  EXPECT_EQ(list.GetCount(), 0u);
  KSTVariable& x = KSTFindOrCreateVariable(list, "x");
  EXPECT_STREQ(x.GetText(), "");
  EXPECT_EQ(x.GetInt(), 0);
  for (const char* name : {"b", "A", "c"}) KSTFindOrCreateVariable(list, name);
  // Finds the variable created as "A", so the count stays at 4 and the order of the names does not
  // change.
  KSTFindOrCreateVariable(list, "a");
  EXPECT_EQ(list.GetCount(), 4u);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"x", "b", "A", "c"}));
}

TEST(Variables, NumbersAreText) {
  struct Row {
    const char* text;
    int value;
  };
  // Reading skips leading blanks, takes one sign and then digits up to the first other character,
  // so "3.9" gives 3 and "0x10" gives 0. A sign must touch its digits, hence 0 for "- 5". Values
  // out of range stop at the limits of int. The lowest int is written as a subtraction because
  // 2147483648 does not fit an int.
  const Row rows[] = {{"", 0},      {"abc", 0},          {"12abc", 12},          {" -5", -5},
                      {"+7", 7},    {"3.9", 3},          {"99999999999", 2147483647}, {"-99999999999", -2147483647 - 1},
                      {"- 5", 0},   {"0x10", 0}};
  KSTVariableList list;
  KSTVariable& v = KSTFindOrCreateVariable(list, "v");
  for (const Row& row : rows) {
    v.SetText(row.text);
    EXPECT_EQ(v.GetInt(), row.value) << row.text;
  }
  v.SetInt(-42);
  EXPECT_STREQ(v.GetText(), "-42");
  v.SetInt(-2147483647 - 1);
  EXPECT_STREQ(v.GetText(), "-2147483648");
}

// Names and values are C texts: a zero byte ends them.
TEST(Variables, TextsEndAtAZeroByte) {
  using namespace std::string_literals;
  KSTVariableList list;
  // The s suffix keeps the zero byte and what follows in the std::string, so the cut has to happen
  // inside the variable code. Both "ab" followed by cd and "ab" followed by xy name the same
  // variable.
  KSTVariable& v = KSTFindOrCreateVariable(list, "ab\0cd"s);
  EXPECT_EQ(&KSTFindOrCreateVariable(list, "AB"), &v);
  EXPECT_EQ(KSTFindVariable(list, "ab\0xy"s), &v);
  // The blank after \0 is needed: without it \034 would be read as a single octal escape. The
  // value ends as "12", so the append below starts right after the 2 and gives "125".
  v.SetText("12\0 34"s);
  EXPECT_EQ(v.GetTextView(), "12");
  v.AppendText("5\0 6"s);
  EXPECT_EQ(v.GetTextView(), "125");
  EXPECT_EQ(list.GetCount(), 1u);
}

TEST(Variables, EverySetIsAnnouncedEvenWithoutChange) {
  KSTVariableList list;
  Announcements log;
  KSTVariable& v = KSTFindOrCreateVariable(list, "Name");
  EXPECT_TRUE(log.seen.empty());  // creating announces nothing
  v.SetText("a");
  v.SetText("a");
  // An append announces the whole resulting text, not the added part, and an empty append is
  // announced too.
  v.AppendText("bc");
  v.AppendText("");
  v.SetInt(5);
  EXPECT_EQ(log.seen, (std::vector<std::string>{"Name=a", "Name=a", "Name=abc", "Name=abc", "Name=5"}));
}

TEST(Variables, WithoutNotifierNothingIsAnnounced) {
  // Cleared explicitly, so the test does not depend on what ran before it.
  KSTSetVariableChangedNotifier(nullptr);
  KSTVariableList list;
  KSTFindOrCreateVariable(list, "x").SetText("1");
  EXPECT_STREQ(KSTFindVariable(list, "x")->GetText(), "1");
}

TEST(Variables, RemoveTakesOutThatVariableOnly) {
  KSTVariableList list;
  KSTVariable& a = KSTFindOrCreateVariable(list, "a");
  KSTVariable& b = KSTFindOrCreateVariable(list, "b");
  KSTFindOrCreateVariable(list, "c");
  // Shares its name with a listed variable but was never in the list. Together with foreign, which
  // sits in another list and matches b by name, it shows that Remove compares addresses, not
  // names.
  KSTVariable loose("a");
  EXPECT_FALSE(list.Remove(&loose));
  KSTVariableList other;
  KSTVariable& foreign = KSTFindOrCreateVariable(other, "B");
  EXPECT_FALSE(list.Remove(&foreign));
  EXPECT_EQ(list.GetCount(), 3u);
  EXPECT_FALSE(list.Remove(nullptr));
  EXPECT_TRUE(list.Remove(&b));
  EXPECT_EQ(KSTFindVariable(list, "B"), nullptr);
  EXPECT_EQ(list.GetCount(), 2u);
  EXPECT_EQ(list.First(), &a);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "c"}));
  // With b gone, the variable after a is c.
  EXPECT_TRUE(list.Remove(list.Next(a)));
  EXPECT_TRUE(list.Remove(&a));
  EXPECT_EQ(list.First(), nullptr);
  EXPECT_EQ(list.GetCount(), 0u);
  // A new variable of the removed name is a fresh, empty one.
  EXPECT_STREQ(KSTFindOrCreateVariable(list, "b").GetText(), "");
}

// What clearing every variable needs: a walk from the first variable that
// empties each (announced), then removes it by identity, while receivers of
// the announcement may create variables, which the walk then reaches too.
TEST(Variables, ClearingAllWhileAnnouncementsCreateVariables) {
  KSTVariableList list;
  // These sets happen before the notifier is installed, so they do not appear in seen.
  for (const char* name : {"a", "b", "c"}) KSTFindOrCreateVariable(list, name).SetText("1");
  std::vector<std::string> seen;
  KSTSetVariableChangedNotifier([&](const KSTVariable& v) {
    seen.push_back(v.GetName());
    // A field bound to "field" reloads itself when "b" changes.
    if (std::string(v.GetName()) == "b") KSTFindOrCreateVariable(list, "field");
  });
  // Starting again from First on each pass means no saved successor can go stale. Emptying b
  // appends field behind c, so the order is a, b, c, field. The pointer first must stay valid
  // while its own announcement adds a variable, because it is passed to Remove right after.
  while (KSTVariable* first = list.First()) {
    first->SetText("");
    EXPECT_TRUE(list.Remove(first));
  }
  EXPECT_EQ(list.GetCount(), 0u);
  // The hook refers to the local seen and list, so it must go before they do.
  KSTSetVariableChangedNotifier(nullptr);
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c", "field"}));
}

TEST(Variables, ManyVariablesStayFindable) {
  KSTVariableList list;
  for (int i = 0; i < 5000; ++i) KSTFindOrCreateVariable(list, "Var" + std::to_string(i)).SetInt(i);
  for (int i = 0; i < 5000; i += 7) {
    // Creation, lookup and removal each spell the prefix differently, so every access depends on
    // the case fold.
    KSTVariable* v = KSTFindVariable(list, "VAR" + std::to_string(i));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->GetInt(), i);
  }
  // Takes out the 2500 even numbers, scattered through the whole list, Var0 among them. That is
  // why Var1 is first at the end.
  for (int i = 0; i < 5000; i += 2) list.Remove(KSTFindVariable(list, "var" + std::to_string(i)));
  EXPECT_EQ(list.GetCount(), 2500u);
  // Removal keeps every other variable reachable.
  for (int i = 0; i < 5000; ++i) {
    KSTVariable* v = KSTFindVariable(list, "vAR" + std::to_string(i));
    if (i % 2 == 0) {
      EXPECT_EQ(v, nullptr) << i;
    } else {
      ASSERT_NE(v, nullptr) << i;
      EXPECT_EQ(v->GetInt(), i);
    }
  }
  EXPECT_STREQ(list.First()->GetName(), "Var1");
}

class BuiltInVariables : public ::testing::Test {
 protected:
  // The clock member is already built when the body hands out its address, and the destructor body
  // runs before the member is destroyed, so the global source never points to a dead clock.
  BuiltInVariables() : clock_(50000) { plat::SetClockSource(&clock_); }
  ~BuiltInVariables() override {
    plat::SetClockSource(nullptr);
    plat::SetLocalTimeOverride(std::nullopt);
  }

  // The weekday counts from 0 for Sunday and the month from 1 for January, as the texts expected
  // below show.
  static plat::SYSTEMTIME Time(int year, int month, int weekday, int day, int hour, int minute, int second) {
    plat::SYSTEMTIME t;
    t.wYear = static_cast<plat::WORD>(year);
    t.wMonth = static_cast<plat::WORD>(month);
    t.wDayOfWeek = static_cast<plat::WORD>(weekday);
    t.wDay = static_cast<plat::WORD>(day);
    t.wHour = static_cast<plat::WORD>(hour);
    t.wMinute = static_cast<plat::WORD>(minute);
    t.wSecond = static_cast<plat::WORD>(second);
    return t;
  }

  // A missing variable gives a marker instead of an empty text, because PUBLICATION_TIME exists
  // with an empty text during the first second.
  std::string Text(const char* name) {
    const KSTVariable* v = KSTFindVariable(list_, name);
    return v ? v->GetText() : "<none>";
  }

  plat::VirtualClock clock_;
  KSTVariableList list_;
};

TEST_F(BuiltInVariables, TimeTextsHaveTwoDigitsAndEnglishNames) {
  plat::SetLocalTimeOverride(Time(2026, 12, 2, 8, 9, 5, 3));  // Tue Dec 08 09:05:03 2026
  KSTUpdateBuiltInVariables(list_, clock_.Now());
  EXPECT_EQ(Text("SYSTEM_TIME_DAY"), "Tue");
  EXPECT_EQ(Text("SYSTEM_TIME_MONTH"), "Dec");
  EXPECT_EQ(Text("SYSTEM_TIME_DATE"), "08");
  EXPECT_EQ(Text("SYSTEM_TIME_HOUR"), "09");
  EXPECT_EQ(Text("SYSTEM_TIME_MINUTE"), "05");
  EXPECT_EQ(Text("SYSTEM_TIME_SECOND"), "03");
  EXPECT_EQ(Text("SYSTEM_TIME_YEAR"), "2026");

  // The other ends of the ranges: weekday 0, month 1, an hour past noon, which stays 23, and a
  // zero second, which still fills two digits.
  plat::SetLocalTimeOverride(Time(2027, 1, 0, 31, 23, 59, 0));
  KSTUpdateBuiltInVariables(list_, clock_.Now());
  EXPECT_EQ(Text("SYSTEM_TIME_DAY"), "Sun");
  EXPECT_EQ(Text("SYSTEM_TIME_MONTH"), "Jan");
  EXPECT_EQ(Text("SYSTEM_TIME_DATE"), "31");
  EXPECT_EQ(Text("SYSTEM_TIME_HOUR"), "23");
  EXPECT_EQ(Text("SYSTEM_TIME_SECOND"), "00");
}

TEST_F(BuiltInVariables, EachIsSetOnlyWhenItsTextChanges) {
  plat::SetLocalTimeOverride(Time(2026, 12, 2, 8, 9, 5, 3));
  const plat::DWORD start = clock_.Now();
  // The first update creates and fills the variables before the log starts, so whatever is
  // announced later comes from a change.
  KSTUpdateBuiltInVariables(list_, start);
  Announcements log;
  KSTUpdateBuiltInVariables(list_, start);
  EXPECT_TRUE(log.seen.empty());

  plat::SetLocalTimeOverride(Time(2026, 12, 2, 8, 9, 5, 4));
  KSTUpdateBuiltInVariables(list_, start);
  EXPECT_EQ(log.seen, (std::vector<std::string>{"SYSTEM_TIME_SECOND=04"}));

  // A text set by someone else is put right, compared with regard to case.
  KSTFindVariable(list_, "SYSTEM_TIME_DAY")->SetText("tue");
  // The SetText above announced itself, so that entry is dropped before the update is checked.
  log.seen.clear();
  KSTUpdateBuiltInVariables(list_, start);
  EXPECT_EQ(log.seen, (std::vector<std::string>{"SYSTEM_TIME_DAY=Tue"}));
}

TEST_F(BuiltInVariables, PublicationTimeCountsWholeSecondsAndChangesOncePerSecond) {
  plat::SetLocalTimeOverride(Time(2026, 12, 2, 8, 9, 5, 3));
  const plat::DWORD start = clock_.Now();
  KSTUpdateBuiltInVariables(list_, start);
  Announcements log;
  struct Step {
    plat::DWORD advance;
    const char* text;
    bool announced;
  };
  // The elapsed times add up to 999, 1000, 1500, 1999, 2000 and 12000 ms. The text is empty until
  // a full second has passed, then holds the whole seconds. A jump of ten seconds is announced
  // once. The local time stands still, so nothing else can show up in the log.
  const Step steps[] = {{999, "", false}, {1, "1", true}, {500, "1", false}, {499, "1", false},
                        {1, "2", true},   {10000, "12", true}};
  for (const Step& step : steps) {
    log.seen.clear();
    clock_.Advance(step.advance);
    KSTUpdateBuiltInVariables(list_, start);
    EXPECT_EQ(Text("PUBLICATION_TIME"), step.text);
    EXPECT_EQ(log.seen.size(), step.announced ? 1u : 0u);
  }
}

TEST_F(BuiltInVariables, PublicationTimeSurvivesTheClockWrapping) {
  plat::SetLocalTimeOverride(Time(2026, 12, 2, 8, 9, 5, 3));
  clock_.Set(0xFFFFFC18u);  // 1000 ms before the wrap
  // The start is 1000 ms before the wrap, so after 3500 ms the clock reads 2500. The unsigned
  // difference is still 3500, which gives 3 whole seconds; comparing the two readings directly
  // would put the start in the future.
  const plat::DWORD start = clock_.Now();
  clock_.Advance(3500);
  KSTUpdateBuiltInVariables(list_, start);
  EXPECT_EQ(Text("PUBLICATION_TIME"), "3");
}

}  // namespace
