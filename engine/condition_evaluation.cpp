/*
 * Answers whether a condition holds for a variable list. With the expression flag the text goes
 * whole to the evaluator, and the comparand, operator and negate flag play no part. Otherwise the
 * named variable's text and the comparand are cut, reduced to one order of -1, 0 or 1, and the low
 * byte of the operator word picks the answer from it.
 */
#include "engine/condition_evaluation.h"

#include <string>

#include "engine/expression_evaluator.h"
#include "engine/expression_value.h"
#include "engine/variables.h"

namespace {

enum : std::uint32_t { kNegate = 0x100, kExpression = 0x200 };

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The copy the comparison works on: up to the first zero byte, and never
// more than the copy buffers held.
std::string_view Cut(std::string_view text) {
  const std::size_t zero = text.find('\0');
  if (zero != std::string_view::npos) text = text.substr(0, zero);
  return text.substr(0, kKSTConditionTextLimit);
}

int CompareIgnoringCase(std::string_view a, std::string_view b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Compared as unsigned bytes, so characters above 0x7F sort after ASCII whether or not char is
    // signed.
    const auto x = static_cast<unsigned char>(Lower(a[i]));
    const auto y = static_cast<unsigned char>(Lower(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  // With an equal common part the shorter text comes first: "ab" against "ABC" gives -1.
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

std::string Lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Lower(c);
  return out;
}

}  // namespace

bool KSTEvaluateCondition(KSTVariableList& variables, std::uint32_t operatorWord, std::string_view nameOrExpression,
                          std::string_view comparand) {
  if (operatorWord & kExpression) {
    if (nameOrExpression.empty()) return false;
    return KSTExpressionEvaluator(variables).EvaluateToBool(nameOrExpression);
  }
  // The lookup adds a variable that does not exist, so a mere test can change the list.
  const std::string_view value = Cut(KSTFindOrCreateVariable(variables, nameOrExpression).GetTextView());
  const std::string_view against = Cut(comparand);

  int order;
  // Only the first characters choose the numeric way: "10" against "9" gives 1, but "x10" against
  // "x9" is text and gives -1.
  if (!value.empty() && !against.empty() && IsDigit(value.front()) && IsDigit(against.front())) {
    const std::int32_t x = KSTLeadingInteger(value), y = KSTLeadingInteger(against);
    order = x < y ? -1 : (x > y ? 1 : 0);
  } else {
    order = CompareIgnoringCase(value, against);
  }

  bool holds;
  switch (operatorWord & 0xFF) {
    case 0: holds = true; break;
    case 1: holds = false; break;
    case 2: holds = order == 0; break;
    case 3: holds = order != 0; break;
    case 4: holds = order < 0; break;
    case 5: holds = order <= 0; break;
    case 6: holds = order > 0; break;
    case 7: holds = order >= 0; break;
    // Works on the text even when both sides are numbers; an empty comparand is found in any
    // value.
    case 8: holds = Lowered(value).find(Lowered(against)) != std::string::npos; break;
    default: holds = true; break;
  }
  return (operatorWord & kNegate) ? !holds : holds;
}
