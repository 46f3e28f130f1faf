// A condition as the event queue evaluates it: parsed from its text every
// time over the application's variables. Variable lookups must cost the same
// however many variables a publication has made.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/expression_evaluator.h"
#include "engine/variables.h"

namespace {

const char kCondition[] =
    "SCORE_PERCENT >= 50 and ANSWER = \"Paris\" or (TRIES < 3 and LEVEL != 2) or not DONE";

void SeedCondition(KSTVariableList& list) {
  KSTFindOrCreateVariable(list, "SCORE_PERCENT").SetText("40");
  KSTFindOrCreateVariable(list, "ANSWER").SetText("Paris");
  KSTFindOrCreateVariable(list, "TRIES").SetText("4");
  KSTFindOrCreateVariable(list, "LEVEL").SetText("2");
  KSTFindOrCreateVariable(list, "DONE").SetText("True");
}

void AddFiller(KSTVariableList& list, std::int64_t count) {
  for (std::int64_t i = 0; i < count; ++i) KSTFindOrCreateVariable(list, "FILLER_" + std::to_string(i)).SetInt(1);
}

// range(0): further variables in the list besides the five the condition uses.
void BM_EvaluateCondition(benchmark::State& state) {
  KSTVariableList list;
  AddFiller(list, state.range(0));
  SeedCondition(list);
  bool answer = false;
  for (auto _ : state) {
    answer = KSTExpressionEvaluator(list).EvaluateToBool(kCondition);
    benchmark::DoNotOptimize(answer);
  }
  if (answer) state.SkipWithError("the condition should be false");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EvaluateCondition)->Arg(0)->Arg(1000)->Arg(100000);

void BM_ExecuteAssignments(benchmark::State& state) {
  KSTVariableList list;
  SeedCondition(list);
  for (auto _ : state) {
    KSTExpressionEvaluator(list).Execute("TRIES = TRIES + 1; ANSWER = left(ANSWER & \"x\", 5)");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ExecuteAssignments);

// range(0): the number of variables; the lookup is of a name in another case.
void BM_FindVariable(benchmark::State& state) {
  KSTVariableList list;
  AddFiller(list, state.range(0));
  const std::string name = "filler_" + std::to_string(state.range(0) / 2);
  for (auto _ : state) benchmark::DoNotOptimize(KSTFindVariable(list, name));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_FindVariable)->RangeMultiplier(10)->Range(10, 1000000)->Complexity(benchmark::o1);

}  // namespace
