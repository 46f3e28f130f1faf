#include "engine/score_manager.h"

#include <string>
#include <vector>

#include "engine/actions.h"
#include "engine/app.h"

namespace {

const char kScoreValue[] = "SCORE_VALUE";
const char kScoreCorrect[] = "SCORE_CORRECT";
const char kScoreTotal[] = "SCORE_TOTAL";
const char kScorePercent[] = "SCORE_PERCENT";

// Scores are stored texts a publication may also set itself; sums wrap
// instead of overflowing.
std::int32_t WrappingAdd(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

std::int32_t Percent(std::int32_t correct, std::int32_t total) {
  if (total == 0) return 0;
  return static_cast<std::int32_t>(static_cast<std::int64_t>(correct) * 100 / total);
}

// The count of right answers never leaves [0, total], whatever a reset or
// the publication did to the variables in between.
std::int32_t ClampCorrect(std::int64_t correct, std::int32_t total) {
  const std::int64_t upper = total > 0 ? total : 0;
  if (correct < 0) return 0;
  if (correct > upper) return static_cast<std::int32_t>(upper);
  return static_cast<std::int32_t>(correct);
}

// Found or created in this order before a score is worked out.
void FindScoreVariables(KSTVariableList& list) {
  KSTFindOrCreateVariable(list, kScoreValue);
  KSTFindOrCreateVariable(list, kScoreCorrect);
  KSTFindOrCreateVariable(list, kScoreTotal);
  KSTFindOrCreateVariable(list, kScorePercent);
}

std::int32_t GetInt(KSTVariableList& list, std::string_view name) { return KSTFindOrCreateVariable(list, name).GetInt(); }

// Looked up again for every set: the announcement of one set reaches
// receivers that may change the list before the next.
void SetInt(KSTVariableList& list, std::string_view name, std::int32_t n) {
  KSTFindOrCreateVariable(list, name).SetInt(n);
}

}  // namespace

KSTScoreManager::KSTScoreManager() : KSTActionReceiver(kKSTScoreManagerCode.GetClassCode(), kKSTScoreManagerCode.instance) {}

bool KSTScoreManager::ReceiveAction(KSTObjectAction& action, KSTActionContext& /*context*/) {
  switch (action.GetActionCode()) {
    case 801:
      Reset();
      return true;
    case 805:
      ClearAll();
      return true;
    case 800:
      if (auto* score = dynamic_cast<KSTScoreObjectAction*>(&action)) {
        ScoreAnswer(score->flag, score->points);
        return true;
      }
      return false;
    case 804:
      if (auto* score = dynamic_cast<KSTScoreObjectAction*>(&action)) {
        ScoreQuestion(score->flag, score->points, score->questionName.GetString().CStr());
        return true;
      }
      return false;
    case 802:
      if (auto* store = dynamic_cast<KSTStoreInfoObjectAction*>(&action)) {
        StoreInfo(*store);
        return true;
      }
      return false;
    default:
      return false;
  }
}

void KSTScoreManager::Reset() {
  KSTFindOrCreateVariable(mVariables, kScoreValue).SetInt(0);
  KSTFindOrCreateVariable(mVariables, kScoreCorrect).SetInt(0);
  KSTFindOrCreateVariable(mVariables, kScoreTotal).SetInt(0);
  KSTFindOrCreateVariable(mVariables, kScorePercent).SetInt(0);
}

void KSTScoreManager::ClearAll() {
  // Receivers of the announcements may read or create variables, and a
  // nested clear may delete them. Walking the list itself would reach the
  // variables they create and might never end; the snapshot holds only those
  // present now. Each is looked up again by name before it is touched and
  // must still be the very variable of the snapshot, so one that went
  // meanwhile is passed over and never dereferenced.
  struct Held {
    std::string name;
    KSTVariable* variable;
  };
  std::vector<Held> snapshot;
  snapshot.reserve(mVariables.GetCount());
  for (KSTVariable* v = mVariables.First(); v != nullptr; v = mVariables.Next(*v)) {
    snapshot.push_back({std::string(v->GetNameView()), v});
  }
  for (const Held& held : snapshot) {
    KSTVariable* variable = KSTFindVariable(mVariables, held.name);
    if (variable != held.variable) continue;
    variable->SetText("");
    if (KSTFindVariable(mVariables, held.name) == held.variable) mVariables.Remove(held.variable);
  }
  Reset();
}

void KSTScoreManager::ScoreAnswer(std::uint8_t flag, std::int32_t points) {
  FindScoreVariables(mVariables);
  SetInt(mVariables, kScoreValue, WrappingAdd(GetInt(mVariables, kScoreValue), points));
  const std::int32_t total = WrappingAdd(GetInt(mVariables, kScoreTotal), 1);
  const std::int32_t correct =
      ClampCorrect(static_cast<std::int64_t>(GetInt(mVariables, kScoreCorrect)) + (flag != 0 ? 1 : 0), total);
  SetInt(mVariables, kScoreCorrect, correct);
  SetInt(mVariables, kScoreTotal, total);
  SetInt(mVariables, kScorePercent, Percent(correct, total));
}

void KSTScoreManager::ScoreQuestion(std::uint8_t flag, std::int32_t points, std::string_view question) {
  FindScoreVariables(mVariables);
  if (question.empty()) return;

  KSTVariable& answer = KSTFindOrCreateVariable(mVariables, question);
  const bool answered = !answer.GetTextView().empty();
  const std::int32_t old = answer.GetInt();
  const std::int32_t now = flag != 0 ? WrappingAdd(points, old) : points;
  answer.SetInt(now);

  SetInt(mVariables, kScoreValue, WrappingAdd(GetInt(mVariables, kScoreValue), WrappingAdd(now, -old)));
  const std::int32_t total = WrappingAdd(GetInt(mVariables, kScoreTotal), answered ? 0 : 1);
  // Right while the question's value is above 0.
  const std::int64_t correct = static_cast<std::int64_t>(GetInt(mVariables, kScoreCorrect)) +
                               ((!answered || old <= 0) ? 1 : 0) - (now <= 0 ? 1 : 0);
  const std::int32_t clamped = ClampCorrect(correct, total);
  SetInt(mVariables, kScoreCorrect, clamped);
  SetInt(mVariables, kScoreTotal, total);
  SetInt(mVariables, kScorePercent, Percent(clamped, total));
}

void KSTScoreManager::StoreInfo(const KSTStoreInfoObjectAction& /*action*/) {
  // Storing collected information is built with its own feature; the action
  // is taken here so that no other receiver acts on it.
}

void KSTAnnounceVariableChanged(const KSTVariable& variable) {
  KSTApp* app = KSTGetApp();
  if (app == nullptr) return;
  KSTVariableChangedAction action(variable.GetName());
  app->BroadcastAction(action);
}
