/*
 * Evaluates conditions against a list of variables and checks the result for each kind of
 * operator. The low part of the operator selects the comparison, 0x100 negates it, and 0x200 turns
 * the name argument into an expression. Names and texts are compared without regard to case, and
 * looking up a missing variable adds it to the list.
 */
#include "engine/condition_evaluation.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/variables.h"

namespace {

TEST(ConditionEvaluation, ComparesTheVariableWithTheComparand) {
  struct Row {
    std::uint32_t op;
    const char* value;
    const char* comparand;
    bool holds;
  };
  // Digits at the start of both texts decide how they compare: "9" is below "10" as an integer,
  // though as text it would sort after it. With the leading blank, " 10" isn't above "9", which it
  // would be as a number.
  const Row rows[] = {
      {0, "a", "b", true},
      {1, "a", "a", false},
      {2, "abc", "ABC", true},           // case is ignored
      {3, "abc", "ABD", true},
      {4, "9", "10", true},              // both start with digits: integers
      {4, "9a", "10a", true},
      {4, "-5", "3", true},              // a sign: texts, '-' before '3'
      {6, "-5", "3", false},
      {6, " 10", "9", false},            // a blank: texts, ' ' before '9'
      {5, "10", "10", true},
      {6, "b", "A", true},
      {7, "a", "A", true},
      {8, "Hello world", "WORLD", true},
      {8, "Hello", "", true},
      {8, "Hello", "hex", false},
      {2, "", "", true},
      {9, "a", "b", true},               // an unknown operator holds
      {0x109, "a", "b", false},          // negated
      {0x102, "abc", "abc", false},
      {0x108, "abc", "B", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.value) + " op " + std::to_string(row.op) + " " + row.comparand);
    KSTVariableList list;
    KSTFindOrCreateVariable(list, "v").SetText(row.value);
    // Stored as "v" but asked for as "V", so each row also tests the lookup of names.
    EXPECT_EQ(KSTEvaluateCondition(list, row.op, "V", row.comparand), row.holds);
  }
}

TEST(ConditionEvaluation, AMissingVariableIsCreatedEmpty) {
  KSTVariableList list;
  EXPECT_TRUE(KSTEvaluateCondition(list, 2, "answer", ""));
  // Evaluating has a side effect: the list was empty before the call.
  ASSERT_NE(KSTFindVariable(list, "ANSWER"), nullptr);
  EXPECT_STREQ(KSTFindVariable(list, "ANSWER")->GetText(), "");
}

TEST(ConditionEvaluation, ExpressionsIgnoreTheNegateFlag) {
  KSTVariableList list;
  KSTFindOrCreateVariable(list, "x").SetText("5");
  EXPECT_TRUE(KSTEvaluateCondition(list, 0x200, "x > 3", "ignored"));
  // 0x300 is 0x200 with the negate bit. If negation applied, this would be false and the empty
  // expression below true.
  EXPECT_TRUE(KSTEvaluateCondition(list, 0x300, "x > 3", ""));
  EXPECT_FALSE(KSTEvaluateCondition(list, 0x200, "x > 7", ""));
  EXPECT_FALSE(KSTEvaluateCondition(list, 0x300, "", ""));  // empty: false
}

// Texts beyond the copy buffers are cut to them, on both sides alike.
TEST(ConditionEvaluation, LongTextsAreCutNeverOverrun) {
  KSTVariableList list;
  // Must not be shorter than kKSTConditionTextLimit, or the cuts below would have no effect.
  const std::string longText(5000, 'x');
  KSTFindOrCreateVariable(list, "v").SetText(longText);
  EXPECT_TRUE(KSTEvaluateCondition(list, 2, "v", longText));
  EXPECT_TRUE(KSTEvaluateCondition(list, 2, "v", longText.substr(0, kKSTConditionTextLimit)));
  EXPECT_FALSE(KSTEvaluateCondition(list, 2, "v", longText.substr(0, kKSTConditionTextLimit - 1)));
  EXPECT_TRUE(KSTEvaluateCondition(list, 8, "v", longText + "y"));
  // Here the "y" is the last character that fits, so it survives the cut and isn't found. In the
  // longer text above it is cut off.
  EXPECT_FALSE(KSTEvaluateCondition(list, 8, "v", std::string(kKSTConditionTextLimit - 1, 'x') + "y"));
}

}  // namespace
