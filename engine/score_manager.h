#pragma once
// The score manager: the receiver (0,0,4) that owns the publication's
// variables and keeps the four score variables of its quizzes.
//
//   801 reset the score, 805 clear all variables and reset (any class);
//   800 score an answer, 804 score a named question (score actions);
//   802 store information (store-information actions).

#include <cstdint>
#include <string_view>

#include "engine/variables.h"
#include "foundation/coded_object.h"

class KSTScoreObjectAction;
class KSTStoreInfoObjectAction;

inline constexpr KSTObjectCode kKSTScoreManagerCode{0, 0, 4};

class KSTScoreManager : public KSTActionReceiver {
 public:
  KSTScoreManager();
  KSTScoreManager(const KSTScoreManager&) = delete;
  KSTScoreManager& operator=(const KSTScoreManager&) = delete;
  // Deletes the variables without announcing anything.
  ~KSTScoreManager() override = default;

  bool ReceiveAction(KSTObjectAction& action, KSTActionContext& context) override;

  // SCORE_VALUE, SCORE_CORRECT, SCORE_TOTAL and SCORE_PERCENT set to 0, in
  // this order.
  void Reset();
  // Every variable present when the clear begins is emptied (announced) and
  // removed, first to last; then the score is reset.
  void ClearAll();
  // A nonzero flag counts the answer as right.
  void ScoreAnswer(std::uint8_t flag, std::int32_t points);
  // A question answered again replaces its earlier contribution.
  void ScoreQuestion(std::uint8_t flag, std::int32_t points, std::string_view question);
  void StoreInfo(const KSTStoreInfoObjectAction& action);

  KSTVariableList& GetVariables() { return mVariables; }

 private:
  KSTVariableList mVariables;
};

// Broadcasts the variable-changed action (803) with the variable's name
// through the application, when there is one. The application installs it as
// the variables' notifier (KSTSetVariableChangedNotifier) while it lives.
void KSTAnnounceVariableChanged(const KSTVariable& variable);
