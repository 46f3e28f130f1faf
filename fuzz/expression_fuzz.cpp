// Runs any text as a program and as an evaluated expression over a few
// variables of every kind. Each run must end without a fault, and the same
// text must give the same answer twice.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/expression_evaluator.h"
#include "engine/variables.h"

namespace {

void Seed(KSTVariableList& list) {
  KSTFindOrCreateVariable(list, "a").SetText("12");
  KSTFindOrCreateVariable(list, "b").SetText("-2.5e3");
  KSTFindOrCreateVariable(list, "c").SetText("False");
  KSTFindOrCreateVariable(list, "d").SetText("");
  KSTFindOrCreateVariable(list, "e").SetText(" 99999999999");
}

std::string EvaluateOnce(std::string_view text) {
  KSTVariableList list;
  Seed(list);
  KSTExpressionEvaluator evaluator(list);
  KSTExpressionValue value = evaluator.Evaluate(text);
  std::string answer = value.ToText();
  answer += value.ToBool() ? "|1|" : "|0|";
  answer += std::to_string(value.ToInt());
  return answer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  KSTVariableList list;
  Seed(list);
  std::size_t changes = 0;
  KSTSetVariableChangedNotifier([&](const KSTVariable&) { ++changes; });
  KSTExpressionEvaluator(list).Execute(text);
  KSTSetVariableChangedNotifier(nullptr);
  // Walk what the program left, as text fields would.
  std::size_t total = 0;
  for (const KSTVariable* v = list.First(); v; v = list.Next(*v)) total += v->GetTextView().size();
  (void)total;

  if (EvaluateOnce(text) != EvaluateOnce(text)) std::abort();
  return 0;
}
