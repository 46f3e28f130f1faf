/*
 * Runs small programs and expressions through KSTExpressionEvaluator and checks the values, the
 * variables left behind and the error text. Most tests are tables: each row gets a new variable
 * list, which is seeded, handed to an evaluator and then compared by name. Execute runs a list of
 * assignments, while Evaluate computes a value, so the same "a = 2" assigns in one and compares in
 * the other. Variables hold text, and values take on a type when they are read, which is why many
 * rows look at the formatted result. The last tests cover error messages, change notices and very
 * deep nesting.
 */
#include "engine/expression_evaluator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/variables.h"

namespace {

using Type = KSTExpressionValue::Type;

// A variable before or after a run; a null value: it must not exist.
struct Var {
  const char* name;
  const char* value;
};

// Null values belong in the lists given to Check; the rows seed with real texts.
void Seed(KSTVariableList& list, const std::vector<Var>& vars) {
  for (const Var& v : vars) KSTFindOrCreateVariable(list, v.name).SetText(v.value);
}

// Looks just at the variables a row names, so an unexpected extra variable goes unnoticed unless
// the row lists it with null.
void Check(const KSTVariableList& list, const std::vector<Var>& vars) {
  for (const Var& v : vars) {
    const KSTVariable* found = KSTFindVariable(list, v.name);
    if (!v.value) {
      EXPECT_EQ(found, nullptr) << "variable " << v.name << " exists";
      continue;
    }
    // A failed ASSERT leaves this function but not its caller, so the remaining names of the row
    // are skipped and the next row still runs.
    ASSERT_NE(found, nullptr) << "variable " << v.name << " missing";
    EXPECT_EQ(std::string(found->GetText()), v.value) << "variable " << v.name;
  }
}

struct ExecuteCase {
  const char* program;
  std::vector<Var> after;
  // Stands ahead of before, so a row that seeds variables has to write this flag out even when it
  // is false.
  bool syntaxError = false;
  std::vector<Var> before = {};
};

void RunExecuteTable(const std::vector<ExecuteCase>& table) {
  for (const ExecuteCase& row : table) {
    SCOPED_TRACE(std::string("program: ") + row.program);
    KSTVariableList list;
    Seed(list, row.before);
    KSTExpressionEvaluator evaluator(list);
    evaluator.Execute(row.program);
    Check(list, row.after);
    // The flag says whether there is any error text at all; the exact wording is checked in a
    // separate test. Assignments made ahead of an error are compared above in the same way as
    // those of a correct program.
    EXPECT_EQ(!evaluator.GetErrorText().empty(), row.syntaxError) << evaluator.GetErrorText();
  }
}

TEST(ExpressionScanner, Tokens) {
  // Many rows follow from characters being skipped. In ".5" the point is dropped and 5 remains; an
  // unclosed quote is dropped and abc becomes a variable name. "1.5E3" has no sign in its
  // exponent, so it scans as 1.5 and the name E3: x receives 1.5 before the error. "x = True"
  // reads a variable called True, which is created empty.
  RunExecuteTable({
      {"x = true", {{"x", "True"}}},
      {"x = false", {{"x", "False"}}},
      // Keywords are case-sensitive: these are variables.
      {"x = True", {{"x", ""}, {"True", ""}}},
      {"x = AND", {{"x", "7"}}, false, {{"AND", "7"}}},
      {"x = Not & nothing", {{"x", "ab"}}, false, {{"Not", "a"}, {"nothing", "b"}}},
      {"x = trueish", {{"x", "1"}}, false, {{"trueish", "1"}}},
      // A name in angle brackets, keywords included.
      {"x = <y>", {{"x", "5"}}, false, {{"y", "5"}}},
      {"x = <true>", {{"x", "t"}}, false, {{"true", "t"}}},
      {"x = <_a1>+1", {{"x", "3"}}, false, {{"_a1", "2"}}},
      {"x = a<b", {{"x", "True"}}, false, {{"a", "1"}, {"b", "2"}}},
      {"x = a<=b", {{"x", "True"}}, false, {{"a", "1"}, {"b", "2"}}},
      // a, then the name b, then c: the statement ends after a.
      {"x = a<b>c", {{"x", "A"}, {"c", nullptr}}, true, {{"a", "A"}}},
      // Three ways to write not-equal; a lone ! or ~ is skipped.
      {"x = 1 != 2", {{"x", "True"}}},
      {"x = 1 ~= 1", {{"x", "False"}}},
      {"x = 1 /= 2", {{"x", "True"}}},
      {"x = !y", {{"x", "3"}}, false, {{"y", "3"}}},
      {"x = ~y", {{"x", "3"}}, false, {{"y", "3"}}},
      {"x = 6/2", {{"x", "3"}}},
      // There is no == and no <>.
      {"x = a == b", {{"x", nullptr}}, true},
      {"x = a <> b", {{"x", nullptr}}, true},
      // Numbers: a float needs digits on both sides and a signed exponent.
      {"x = .5", {{"x", "5"}}},
      {"x = 1.", {{"x", "1"}}},
      {"x = 1.5E+3", {{"x", "1500.0"}}},
      {"x = 1.5e-1", {{"x", "0.15"}}},
      {"x = 1.5E3", {{"x", "1.5"}}, true},
      {"x = 1.5e+", {{"x", "1.5"}}, true},
      {"x = 12abc", {{"x", "12"}}, true},
      {"x = 99999999999", {{"x", "2147483647"}}},
      {"x = 007", {{"x", "7"}}},
      {"x = 1.0e+999", {{"x", "inf"}}},
      {"x = 1.0e-999", {{"x", "0.0"}}},
      // Strings and their escapes.
      {"x = \"a\"\"b\"", {{"x", "a\"b"}}},
      {"x = \"a\\\"b\"", {{"x", "a\"b"}}},
      {"x = \"a\\nb\\tc\"", {{"x", "a\nb\tc"}}},
      {"x = \"a\\\\b\"", {{"x", "a\\b"}}},
      {"x = \"\\q\"", {{"x", "q"}}},
      {"x = \"\"", {{"x", ""}}},
      {"x = \"\"\"\"", {{"x", "\""}}},
      {"x = \"a\"\"nb\"", {{"x", "a\"nb"}}},
      {"x = \"a\" & \"b\"", {{"x", "ab"}}},
      // A quote that starts no complete string is skipped.
      {"x = \"abc", {{"x", "v"}}, false, {{"abc", "v"}}},
      {"x = \"abc\\\"", {{"x", "v"}}, false, {{"abc", "v"}}},
      {"x = \"a\nb\"", {{"x", "1"}, {"b", nullptr}}, true, {{"a", "1"}}},
      {"x = \"a\" \"", {{"x", "a"}}},
      // Blanks, control characters and bytes above 127 are skipped.
      {"x\t=\r\n1 +\x01 2", {{"x", "3"}}},
      {"x = 1 \xe9+ 2", {{"x", "3"}}},
      {"x = 1 # 2", {{"x", "1"}}, true},
      {"x = $1 + ?2:", {{"x", "3"}}},
  });
}

// The point at which an error is found decides what is stored. In "a = 1)" the statement is
// complete when the parenthesis turns up, so a is set; in "a = (1" it is not, and a does not exist
// afterwards.
TEST(ExpressionParser, Statements) {
  // A semicolon separates statements and does not close them, so "a = 1;" sets a and then fails
  // for want of another statement. In "a = x + " the operand x is read, and so created empty,
  // before the missing operand is noticed.
  RunExecuteTable({
      {"a = 1; b = a + 1", {{"a", "1"}, {"b", "2"}}},
      {"a = 2 ; b = a * a ; c = b - a", {{"c", "2"}}},
      {"A = 1; a = 2", {{"A", "2"}}},
      // The statements before an error have taken effect.
      {"a = 1; b =", {{"a", "1"}, {"b", nullptr}}, true},
      {"a = 1; b = 2 +", {{"a", "1"}, {"b", nullptr}}, true},
      // A statement ends at a token that cannot continue it.
      {"a = 1 b", {{"a", "1"}}, true},
      {"a = 1 b = 2", {{"a", "1"}, {"b", nullptr}}, true},
      {"a = 1)", {{"a", "1"}}, true},
      {"a = (1))", {{"a", "1"}}, true},
      {"a = 1 (2)", {{"a", "1"}}, true},
      {"a = 1, 2", {{"a", "1"}}, true},
      {"a = 1 }", {{"a", "1"}}, true},
      {"a = x [", {{"a", "v"}}, true, {{"x", "v"}}},
      {"a = left(\"abc\", 2), b = 1", {{"a", "ab"}, {"b", nullptr}}, true},
      // Inside parentheses or a call nothing ends the statement.
      {"a = (1", {{"a", nullptr}}, true},
      {"a = (1 b)", {{"a", nullptr}}, true},
      {"a = (1, 2)", {{"a", nullptr}}, true},
      {"a = left(\"abc\" 2)", {{"a", nullptr}}, true},
      {"a = left(\"abc\", 2", {{"a", nullptr}}, true},
      // Programs that are not lists of assignments.
      {"", {}, true},
      {";", {}, true},
      {"1", {}, true},
      {"a", {{"a", nullptr}}, true},
      {"a = ", {{"a", nullptr}}, true},
      {"a = 1;", {{"a", "1"}}, true},
      {"a = 1;; b = 2", {{"a", "1"}, {"b", nullptr}}, true},
      {"true = 1", {}, true},
      {"a b = 1", {{"a", nullptr}, {"b", nullptr}}, true},
      {"a = f()", {{"a", nullptr}}, true},
      {"a = 1 = ", {{"a", nullptr}}, true},
      {"a = [1]", {{"a", nullptr}}, true},
      {"a = { 1 }", {{"a", nullptr}}, true},
      {"a = - ", {{"a", nullptr}}, true},
      {"a = not", {{"a", nullptr}}, true},
      // A name followed by a parenthesis is a call, here of no function.
      {"a = x (2)", {{"a", "False"}, {"x", nullptr}}},
      // Operands are read before the error that follows them.
      {"a = x + ", {{"a", nullptr}, {"x", ""}}, true},
  });
}

// The operands are chosen so that another grouping would give another result. "1 or 1 and 0" is
// True because and binds more strongly; from left to right it would be False.
TEST(ExpressionParser, Precedence) {
  // From weak to strong the levels are or, and, not, the comparisons, &, then + and -, then * and
  // /. "1 + 2 & 3" joins 3 and 3 to "33". "2 > 1 <= 0" works out 1 <= 0 first and then tests 2 >
  // False, which is True; from left to right it would be False.
  RunExecuteTable({
      {"x = 2 + 3 * 4", {{"x", "14"}}},
      {"x = (2 + 3) * 4", {{"x", "20"}}},
      {"x = 10 - 4 - 3", {{"x", "3"}}},
      {"x = 100 / 10 / 5", {{"x", "2"}}},
      {"x = 2 * 3 & 4", {{"x", "64"}}},
      {"x = 1 + 2 & 3", {{"x", "33"}}},
      {"x = 1 & 2 + 3", {{"x", "15"}}},
      {"x = -2 * 3", {{"x", "-6"}}},
      {"x = - 2 - 3", {{"x", "-5"}}},
      {"x = - - 3", {{"x", "3"}}},
      {"x = 2 - - 3", {{"x", "5"}}},
      {"x = 2 * -3 + 1", {{"x", "-5"}}},
      {"x = not 1 = 2", {{"x", "True"}}},
      {"x = not 0 and 0", {{"x", "False"}}},
      {"x = not not 0", {{"x", "False"}}},
      {"x = 1 or 1 and 0", {{"x", "True"}}},
      {"x = 0 and 1 or 1", {{"x", "True"}}},
      // not takes everything that binds more strongly than and.
      {"x = 1 & not 0 + 1", {{"x", "1False"}}},
      {"x = 1 & not 0 or 1", {{"x", "True"}}},
      {"x = 1 + not 0", {{"x", "2"}}},
      // Each comparison has its own level: = < != < < < > < <= < >=.
      {"x = 1 < 2 = true", {{"x", "True"}}},
      {"x = 1 = 1 != 0", {{"x", "False"}}},
      {"x = 1 < 2 > 0", {{"x", "False"}}},
      {"x = 0 <= 2 >= 3", {{"x", "True"}}},
      {"x = 2 > 1 <= 0", {{"x", "True"}}},
      {"x = 1 != 2 < 3", {{"x", "True"}}},
      {"x = 1 = 2 or 3 = 3", {{"x", "True"}}},
      {"x = ((((1))))", {{"x", "1"}}},
  });
}

// Integers are 32 bits wide and wrap, so 2147483647 + 1 gives the lowest value. Division by zero
// does not stop the program: it yields the largest integer, or the largest float when an operand
// is a float, whatever the sign of the dividend.
TEST(ExpressionOperators, Arithmetic) {
  // The other operand decides how a string is read. "1.5" + 1 takes the string as integer 1 and
  // gives 2, while "1.5" + 1.0 takes it as a float and gives 2.5. Text without a leading number
  // counts as 0.
  RunExecuteTable({
      {"a = 2.0", {{"a", "2.0"}}},
      {"a = 7 / 2", {{"a", "3"}}},
      {"a = -7 / 2", {{"a", "-3"}}},
      {"a = 7 / 2.0", {{"a", "3.5"}}},
      {"a = 1 / 0", {{"a", "2147483647"}}},
      {"a = -1 / 0", {{"a", "2147483647"}}},
      {"a = 0 / 0", {{"a", "2147483647"}}},
      {"a = 1.0 / 0", {{"a", "1.79769e+308"}}},
      {"a = -1.0 / 0", {{"a", "1.79769e+308"}}},
      {"a = 1 / -0.0", {{"a", "1.79769e+308"}}},
      {"a = 2147483647 + 1", {{"a", "-2147483648"}}},
      {"a = 65536 * 65536", {{"a", "0"}}},
      {"a = -2147483647 - 1 - 1", {{"a", "2147483647"}}},
      {"a = (-2147483647 - 1) / -1", {{"a", "-2147483648"}}},
      {"a = -(-2147483647 - 1)", {{"a", "-2147483648"}}},
      {"a = 2.5 * 2", {{"a", "5.0"}}},
      {"a = 1.5 + 1", {{"a", "2.5"}}},
      {"a = 1 - 0.5", {{"a", "0.5"}}},
      {"a = -1.5", {{"a", "-1.5"}}},
      {"a = - true", {{"a", "-1"}}},
      {"a = -\"5\"", {{"a", "-5"}}},
      {"a = -\"abc\"", {{"a", "0"}}},
      {"a = true + true", {{"a", "2"}}},
      // Strings take part in arithmetic through the integer conversion.
      {"a = \"3\" + \"4\"", {{"a", "7"}}},
      {"a = \"1.5\" + 1", {{"a", "2"}}},
      {"a = \"1.5\" + 1.0", {{"a", "2.5"}}},
      {"a = \" 12\" + 1", {{"a", "13"}}},
      {"a = \"-12x\" * 2", {{"a", "-24"}}},
      // Our own number reading: no hexadecimal, infinity or NaN words.
      {"a = \"0x10\" + 0.0", {{"a", "0.0"}}},
      {"a = \"inf\" * 1.0", {{"a", "0.0"}}},
      {"a = \"nan\" + 1.0", {{"a", "1.0"}}},
      {"a = \"1e5\" * 1.0", {{"a", "100000.0"}}},
      {"a = \"99999999999\" + 0", {{"a", "2147483647"}}},
  });
}

// Floats are written with six significant digits and an exponent of at least three digits, on any
// platform. A whole float within the 32-bit range is written in full with ".0" instead, so
// 2147483647.0 keeps its digits and 2147483648.0 turns into 2.14748e+009.
TEST(ExpressionOperators, Formatting) {
  // 123456.7 becomes "123457" without ".0": the value is not whole, it was merely rounded to six
  // digits. The text therefore does not always show that a value is a float.
  RunExecuteTable({
      {"a = 0.1 + 0.2", {{"a", "0.3"}}},
      {"a = 1.0 / 3", {{"a", "0.333333"}}},
      {"a = 2.0 / 3", {{"a", "0.666667"}}},
      {"a = 100000.0 * 100000", {{"a", "1e+010"}}},
      {"a = 1.0 / 100000", {{"a", "1e-005"}}},
      {"a = 1.0 / 10000", {{"a", "0.0001"}}},
      {"a = 123456.7", {{"a", "123457"}}},
      {"a = 1234567.5", {{"a", "1.23457e+006"}}},
      {"a = 2147483647.0", {{"a", "2147483647.0"}}},
      {"a = -2147483648.0", {{"a", "-2147483648.0"}}},
      {"a = 2147483648.0", {{"a", "2.14748e+009"}}},
      {"a = 2147483647.5", {{"a", "2.14748e+009"}}},
      {"a = 1.0e+300 * 10", {{"a", "1e+301"}}},
      {"a = 1.0e-300 / 10", {{"a", "1e-301"}}},
      {"a = -0.5", {{"a", "-0.5"}}},
      {"a = 0.0", {{"a", "0.0"}}},
      {"a = 1.0e+999 - 1.0e+999", {{"a", "nan"}}},
      {"a = -1.0e+999", {{"a", "-inf"}}},
      {"a = 12 & 3.25 & true & false", {{"a", "123.25TrueFalse"}}},
  });
}

// Unlike the event conditions, these comparisons respect letter case and go by the types of the
// operands, not by a leading digit.
TEST(ExpressionOperators, Comparisons) {
  // For = one integer is not enough: "010" = 10 compares texts and fails. For < one is enough:
  // "10" < 9 compares integers, whereas "10" < "9" compares texts and holds. Bytes compare as
  // unsigned, which puts \xe9 after z. The difference of two infinities is not a number, so < and
  // > fail for it, and <= and >= hold as their negations.
  RunExecuteTable({
      {"a = \"x\" & 1 & true", {{"a", "x1True"}}},
      {"a = 5 & \"\"", {{"a", "5"}}},
      // = : float, then integer when both are, then texts.
      {"a = 10 = 10.0", {{"a", "True"}}},
      {"a = \"10\" = 10", {{"a", "True"}}},
      {"a = \"10\" = 10.0", {{"a", "True"}}},
      {"a = \"10\" = \"10.0\"", {{"a", "False"}}},
      {"a = \"010\" = 10", {{"a", "False"}}},
      {"a = 1 = true", {{"a", "False"}}},
      {"a = true = \"True\"", {{"a", "True"}}},
      {"a = \"a\" = \"A\"", {{"a", "False"}}},
      {"a = \"a\" != \"A\"", {{"a", "True"}}},
      // < > : float, then integer when either is, then texts.
      {"a = \"10\" < 9", {{"a", "False"}}},
      {"a = \"10\" < \"9\"", {{"a", "True"}}},
      {"a = \"abc\" < \"abd\"", {{"a", "True"}}},
      {"a = \"B\" < \"a\"", {{"a", "True"}}},
      {"a = \"\xe9\" > \"z\"", {{"a", "True"}}},
      {"a = false < true", {{"a", "True"}}},
      {"a = true > 0", {{"a", "True"}}},
      {"a = \"abc\" > 0", {{"a", "False"}}},
      {"a = \"5abc\" > 4", {{"a", "True"}}},
      {"a = 2.5 > \"2.4xyz\"", {{"a", "True"}}},
      {"a = 2 < 2.5", {{"a", "True"}}},
      // <= and >= are the negations of > and <.
      {"a = \"a\" <= \"a\"", {{"a", "True"}}},
      {"a = 3 >= 3", {{"a", "True"}}},
      {"a = 2 <= 1", {{"a", "False"}}},
      {"a = (1.0e+999 - 1.0e+999) <= 0", {{"a", "True"}}},
      {"a = (1.0e+999 - 1.0e+999) >= 0", {{"a", "True"}}},
      {"a = (1.0e+999 - 1.0e+999) < 0", {{"a", "False"}}},
      {"a = (1.0e+999 - 1.0e+999) = (1.0e+999 - 1.0e+999)", {{"a", "False"}}},
      // and / or / not convert to boolean; a string is true when not empty.
      {"a = 1 and \"False\"", {{"a", "True"}}},
      {"a = 0.0 or \"\"", {{"a", "False"}}},
      {"a = 0.5 and 2", {{"a", "True"}}},
      {"a = not \"\"", {{"a", "True"}}},
      {"a = not (1.0e+999 - 1.0e+999)", {{"a", "False"}}},
  });
}

// A variable's text becomes an integer or a float when the whole text is a number, and a string
// otherwise. Leading blanks and a sign are accepted, but "12 " with a trailing blank stays a
// string and does not equal 12.
TEST(ExpressionVariables, ReadingTypesTheText) {
  // The rules here are wider than in program text: ".5" and "5." are floats when they come from a
  // variable. "1e" is not a number, so it differs from 1 as text, yet it equals 1.0, because
  // comparing with a float converts its leading 1. The text "False" is a string that is not empty,
  // so bool gives True.
  RunExecuteTable({
      {"x = y + 1", {{"x", "13"}}, false, {{"y", "12"}}},
      {"x = y = 12", {{"x", "True"}}, false, {{"y", "12"}}},
      {"x = y = 12", {{"x", "False"}}, false, {{"y", "12 "}}},
      {"x = y = 12", {{"x", "True"}}, false, {{"y", " +12"}}},
      {"x = y", {{"x", "100000.0"}}, false, {{"y", "1e5"}}},
      {"x = y * 2", {{"x", "1.0"}}, false, {{"y", ".5"}}},
      {"x = y", {{"x", "5.0"}}, false, {{"y", "5."}}},
      {"x = y", {{"x", "-7"}}, false, {{"y", "-7"}}},
      {"x = y", {{"x", "2147483647"}}, false, {{"y", "99999999999"}}},
      {"x = y", {{"x", "-2147483648"}}, false, {{"y", "-99999999999"}}},
      {"x = y", {{"x", "inf"}}, false, {{"y", "inf"}}},
      {"x = y * 1.0", {{"x", "0.0"}}, false, {{"y", "inf"}}},
      {"x = y + 0", {{"x", "0"}}, false, {{"y", "0x1A"}}},
      {"x = y = 26.0", {{"x", "False"}}, false, {{"y", "0x1A"}}},
      {"x = y * 1", {{"x", "1"}}, false, {{"y", "1e"}}},
      {"x = y = 1", {{"x", "False"}}, false, {{"y", "1e"}}},
      {"x = y = 1.0", {{"x", "True"}}, false, {{"y", "1e"}}},
      {"x = bool(y)", {{"x", "True"}}, false, {{"y", "False"}}},
      {"x = y = \"\"", {{"x", "True"}}, false, {{"y", ""}}},
      {"x = y = 0", {{"x", "False"}}, false, {{"y", ""}}},
      {"x = y + 1", {{"x", "1"}}},
      {"x = y", {{"x", ""}, {"y", ""}}},
      {"x = Y; y = 3", {{"x", "2"}, {"y", "3"}}, false, {{"y", "2"}}},
      {"x = x & x", {{"x", "abab"}}, false, {{"x", "ab"}}},
  });
}

// Function names ignore letter case, unlike the keywords. An unknown function or a wrong number of
// arguments is no syntax error: the call gives False and the program goes on.
TEST(ExpressionFunctions, Table) {
  // Positions count from 1, and a start below that is moved to 1, so mid("abc", -5, 1) gives "a".
  // word splits at blanks unless it is given separators, treats a run of them as one, and returns
  // the number of words for index -1. integer cuts towards zero and clamps to 32 bits, so -2.7
  // becomes -2. Arguments are read even for an unknown function, which is why foo(x, y) leaves x
  // and y behind, empty.
  RunExecuteTable({
      {"a = left(\"abc\", 2)", {{"a", "ab"}}},
      {"a = left(\"abc\", 5)", {{"a", "abc"}}},
      {"a = left(\"abc\", -1)", {{"a", ""}}},
      {"a = right(\"abc\", 2)", {{"a", "bc"}}},
      {"a = right(\"abc\", -1)", {{"a", ""}}},
      {"a = right(\"abc\", 9)", {{"a", "abc"}}},
      {"a = LEFT(\"abc\", 1) & Right(\"abc\", 1)", {{"a", "ac"}}},
      {"a = left(12345, \"2\")", {{"a", "12"}}},
      {"a = left(2.0, 2)", {{"a", "2."}}},
      {"a = mid(\"abcdef\", 3, 2)", {{"a", "cd"}}},
      {"a = mid(\"abc\", 0)", {{"a", "abc"}}},
      {"a = mid(\"abc\", 2)", {{"a", "bc"}}},
      {"a = mid(\"abc\", 4)", {{"a", ""}}},
      {"a = mid(\"abc\", 99)", {{"a", ""}}},
      {"a = mid(\"abc\", 2, 99)", {{"a", "bc"}}},
      {"a = mid(\"abc\", 2, -1)", {{"a", ""}}},
      {"a = mid(\"abc\", -5, 1)", {{"a", "a"}}},
      {"a = toupper(\"aBc1\xe9\")", {{"a", "ABC1\xe9"}}},
      {"a = tolower(\"AbC1\")", {{"a", "abc1"}}},
      {"a = tolower(true)", {{"a", "true"}}},
      {"a = length(\"abc\")", {{"a", "3"}}},
      {"a = length(2.5)", {{"a", "3"}}},
      {"a = length(true)", {{"a", "4"}}},
      {"a = length(\"\") + 1", {{"a", "1"}}},
      {"a = contains(\"Hello\", \"ell\")", {{"a", "True"}}},
      {"a = contains(\"Hello\", \"ELL\")", {{"a", "False"}}},
      {"a = contains(\"abc\", \"\")", {{"a", "True"}}},
      {"a = contains(\"\", \"\")", {{"a", "True"}}},
      {"a = contains(3.5, \".\")", {{"a", "True"}}},
      {"a = word(\"a  b,c\", 2)", {{"a", "b,c"}}},
      {"a = word(\"a,b;c\", 3, \",;\")", {{"a", "c"}}},
      {"a = word(\"a b c\", -1)", {{"a", "3"}}},
      {"a = word(\"a b c\", -1) + 1", {{"a", "4"}}},
      {"a = word(\"a b c\", 4)", {{"a", ""}}},
      {"a = word(\"a b\", 0)", {{"a", ""}}},
      {"a = word(\"a b\", -2)", {{"a", ""}}},
      {"a = word(\"  a  \", 1)", {{"a", "a"}}},
      {"a = word(\"\", -1)", {{"a", "0"}}},
      {"a = word(\"a b\", 1, \"\")", {{"a", "a b"}}},
      {"a = word(\"1x2x3\", \"2\", \"x\") + 1", {{"a", "3"}}},
      {"a = bool(\"\")", {{"a", "False"}}},
      {"a = bool(0.0)", {{"a", "False"}}},
      {"a = integer(\"12abc\")", {{"a", "12"}}},
      {"a = integer(-2.7)", {{"a", "-2"}}},
      {"a = integer(true)", {{"a", "1"}}},
      {"a = integer(1.0e+300)", {{"a", "2147483647"}}},
      {"a = integer(-1.0e+300)", {{"a", "-2147483648"}}},
      {"a = integer(1.0e+999 - 1.0e+999)", {{"a", "0"}}},
      {"a = float(\"2.5x\")", {{"a", "2.5"}}},
      {"a = float(2)", {{"a", "2.0"}}},
      {"a = float(\"0x10\")", {{"a", "0.0"}}},
      {"a = string(2.0) & string(false)", {{"a", "2.0False"}}},
      // Unknown functions and wrong argument counts give false.
      {"a = foo(1)", {{"a", "False"}}},
      {"a = left(\"a\")", {{"a", "False"}}},
      {"a = mid(\"a\", 1, 2, 3)", {{"a", "False"}}},
      {"a = length(\"a\", \"b\")", {{"a", "False"}}},
      {"a = word(\"a\")", {{"a", "False"}}},
      // Every argument is computed, calls nest.
      {"a = left(toupper(\"abc\"), mid(\"12345\", 2, 1))", {{"a", "AB"}}},
      {"a = foo(x, y)", {{"a", "False"}, {"x", ""}, {"y", ""}}},
      {"a = length(left(\"abcdef\", 4) & (1 + 2))", {{"a", "5"}}},
  });
}

struct EvaluateCase {
  const char* expression;
  // Checked besides the text because the text alone cannot tell the string "7" from the integer 7.
  Type type;
  const char* text;
  std::vector<Var> before = {};
  std::vector<Var> after = {};
};

// The value of the first statement is the result, unless a later statement assigns to
// __BOOL_RESULT__, spelled exactly so. Other assignments have no effect here: after "1; y = 2" y
// is still 7, and z is not even created.
TEST(ExpressionEvaluate, Table) {
  // Reading a missing variable does create it, as in the second row, where the empty x counts as 0
  // and is not above 3. An expression that breaks off gives False, but "2 b" keeps the 2 that was
  // complete before the error.
  const std::vector<EvaluateCase> table = {
      {"x > 3", Type::Boolean, "True", {{"x", "5"}}},
      {"x > 3", Type::Boolean, "False", {}, {{"x", ""}}},
      {"x", Type::String, "False", {{"x", "False"}}},
      {"1; __BOOL_RESULT__ = 2", Type::Integer, "2"},
      {"1; y = 2", Type::Integer, "1", {{"y", "7"}}, {{"y", "7"}}},
      {"1; z = 2", Type::Integer, "1", {}, {{"z", nullptr}}},
      // Only the exact name is the result.
      {"1; __bool_result__ = 2", Type::Integer, "1", {}, {{"__BOOL_RESULT__", nullptr}}},
      {"__BOOL_RESULT__", Type::String, "v", {{"__BOOL_RESULT__", "v"}}, {{"__BOOL_RESULT__", "v"}}},
      {"", Type::Boolean, "False"},
      {"1 +", Type::Boolean, "False"},
      {"(1", Type::Boolean, "False"},
      {"2 b", Type::Integer, "2"},
      {"2 * 3", Type::Integer, "6"},
      {"2.0", Type::Float, "2.0"},
      {"\"7\"", Type::String, "7"},
      {"\"1.5\" + 1", Type::Integer, "2"},
      {"SCORE_PERCENT >= 50", Type::Boolean, "True", {{"SCORE_PERCENT", "50"}}},
      {"SCORE_PERCENT >= 50", Type::Boolean, "False", {{"score_percent", "49"}}},
      {"a > 1 and b < 5 or c = \"yes\"", Type::Boolean, "True", {{"a", "0"}, {"b", "9"}, {"c", "yes"}}},
  };
  for (const EvaluateCase& row : table) {
    SCOPED_TRACE(std::string("expression: ") + row.expression);
    KSTVariableList list;
    Seed(list, row.before);
    KSTExpressionEvaluator evaluator(list);
    const KSTExpressionValue value = evaluator.Evaluate(row.expression);
    EXPECT_EQ(value.GetType(), row.type);
    EXPECT_EQ(value.ToText(), row.text);
    Check(list, row.after);
  }
}

TEST(ExpressionEvaluate, StringAndBoolForms) {
  KSTVariableList list;
  KSTFindOrCreateVariable(list, "x").SetText("False");
  // The variable holds the text "False", which is a string that is not empty and so counts as
  // true.
  EXPECT_TRUE(KSTExpressionEvaluator(list).EvaluateToBool("x"));
  // Here = compares. The text "False" differs from "True", and x is not assigned.
  EXPECT_FALSE(KSTExpressionEvaluator(list).EvaluateToBool("x = \"True\""));
  EXPECT_EQ(KSTExpressionEvaluator(list).EvaluateToString("2 * 3"), "6");
  EXPECT_EQ(KSTExpressionEvaluator(list).EvaluateToString("7 / 2.0"), "3.5");
  EXPECT_EQ(KSTExpressionEvaluator(list).EvaluateToString("1 +"), "False");
}

TEST(ExpressionEvaluate, ExecuteSetsTheResultNameLikeAnyOther) {
  KSTVariableList list;
  // The special meaning of this name belongs to Evaluate; Execute stores it in the variable list.
  KSTExpressionEvaluator(list).Execute("__BOOL_RESULT__ = 5");
  ASSERT_NE(KSTFindVariable(list, "__BOOL_RESULT__"), nullptr);
  EXPECT_STREQ(KSTFindVariable(list, "__BOOL_RESULT__")->GetText(), "5");
}

TEST(ExpressionErrors, OneLinePerErrorNamingTheToken) {
  struct Row {
    const char* program;
    const char* error;
  };
  // The token is quoted as it was written, with its brackets or quotes. At the end of the text
  // there is no token, so nothing follows "at " but the line end.
  const Row rows[] = {
      {"a = 1 b", "syntax error at b\r\n"},
      {"a = 1; b =", "syntax error at \r\n"},
      {"x = a<b>c", "syntax error at <b>\r\n"},
      {"x = \"s\" \"t\" ", "syntax error at \"t\"\r\n"},
      {"a = 1.5E3", "syntax error at E3\r\n"},
      {"a = 1", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.program);
    KSTVariableList list;
    KSTExpressionEvaluator evaluator(list);
    evaluator.Execute(row.program);
    EXPECT_EQ(evaluator.GetErrorText(), row.error);
  }
}

TEST(ExpressionScanner, TextEndsAtItsZeroByte) {
  KSTVariableList list;
  using namespace std::string_literals;
  // The s suffix keeps the zero byte and the text behind it in the string. A plain literal would
  // already end there when converted, and the scanner's own stop would go untested.
  KSTExpressionEvaluator(list).Execute("x = 1\0 + 2; y = 3"s);
  EXPECT_STREQ(KSTFindVariable(list, "x")->GetText(), "1");
  EXPECT_EQ(KSTFindVariable(list, "y"), nullptr);
}

TEST(ExpressionExecute, AnnouncesEachAssignmentAsItIsMade) {
  KSTVariableList list;
  std::vector<std::string> seen;
  // The notifier is shared by all variable lists and refers to the local seen. It must be taken
  // off again before this test ends, or a later assignment would write to a vector that no longer
  // exists.
  KSTSetVariableChangedNotifier([&](const KSTVariable& v) { seen.push_back(std::string(v.GetName()) + "=" + v.GetText()); });
  KSTExpressionEvaluator(list).Execute("a = 1; b = a + 1; a = 1");
  // Evaluate takes this as a comparison, so it announces nothing.
  KSTExpressionEvaluator(list).Evaluate("a = 2");
  KSTSetVariableChangedNotifier(nullptr);
  // The second "a=1" shows that an assignment is announced even when the text stays the same.
  EXPECT_EQ(seen, (std::vector<std::string>{"a=1", "b=2", "a=1"}));
}

// The parser keeps its stacks on the heap: deep nesting and long chains
// neither overflow the machine stack nor hit a limit.
TEST(ExpressionParser, DeepNestingAndLongPrograms) {
  // An even number, on which the expected values below rely: an even run of minus signs or of not
  // cancels out.
  constexpr int kDepth = 200000;
  struct Row {
    std::string program;
    const char* value;
  };
  std::vector<Row> rows;
  rows.push_back({"x = " + std::string(kDepth, '(') + "1" + std::string(kDepth, ')'), "1"});
  rows.push_back({"x = " + std::string(kDepth, '-') + "1", "1"});
  std::string nots = "x = ";
  for (int i = 0; i < kDepth; ++i) nots += "not ";
  rows.push_back({nots + "1", "True"});
  std::string calls = "x = ";
  for (int i = 0; i < kDepth; ++i) calls += "length(";
  // The innermost call gives 3. The next one measures the text "3" and gives 1, and from there on
  // the value stays 1.
  rows.push_back({calls + "\"abc\"" + std::string(kDepth, ')'), "1"});
  std::string sum = "x = 0";
  for (int i = 0; i < kDepth; ++i) sum += "+1";
  // This chain is long but not nested, so it checks that finished additions are reduced as the
  // parser goes along.
  rows.push_back({sum, "200000"});
  std::string power = "x = 1";
  for (int i = 0; i < kDepth; ++i) power += " - (1";
  // Each level computes 1 minus the level inside it, so the value switches between 1 and 0. After
  // 200000 subtractions it is back at 1.
  rows.push_back({power + std::string(kDepth, ')'), "1"});
  rows.push_back({"x = \"" + std::string(kDepth, 'a') + "\" = \"" + std::string(kDepth, 'a') + "\"", "True"});
  for (const Row& row : rows) {
    // The programs run to hundreds of thousands of characters, so a failure message shows just the
    // beginning.
    SCOPED_TRACE(row.program.substr(0, 20));
    KSTVariableList list;
    KSTExpressionEvaluator evaluator(list);
    evaluator.Execute(row.program);
    EXPECT_EQ(evaluator.GetErrorText(), "");
    ASSERT_NE(KSTFindVariable(list, "x"), nullptr);
    EXPECT_STREQ(KSTFindVariable(list, "x")->GetText(), row.value);
  }
  KSTVariableList list;
  KSTExpressionEvaluator evaluator(list);
  // Breaks off with every parenthesis still open, so the parser must also give up cleanly from
  // full depth. The error names no token because the text has ended.
  evaluator.Execute("x = " + std::string(kDepth, '('));
  EXPECT_EQ(evaluator.GetErrorText(), "syntax error at \r\n");
}

}  // namespace
