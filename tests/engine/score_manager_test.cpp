#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/actions.h"
#include "engine/score_manager.h"
#include "tests/support/recording_app.h"

namespace {

// Records every variable change that reaches the broadcast, with the value
// the variable has at that moment, and lets a test act as a receiver.
class AnnouncingApp : public kst_test::RecordingApp {
 public:
  bool BroadcastAction(KSTObjectAction& action) override {
    auto* changed = dynamic_cast<KSTVariableChangedAction*>(&action);
    if (changed == nullptr || changed->GetActionCode() != 803) return false;
    const std::string name = changed->variableName.CStr();
    const KSTVariable* variable =
        scoreManager != nullptr ? KSTFindVariable(scoreManager->GetVariables(), name) : nullptr;
    announced.push_back(name + "=" + (variable != nullptr ? variable->GetText() : "<none>"));
    if (onAnnounce) onAnnounce(name);
    return false;
  }

  std::vector<std::string> announced;
  std::function<void(const std::string&)> onAnnounce;
};

class ScoreManager : public ::testing::Test {
 protected:
  void SetUp() override {
    app.scoreManager = &manager;
    KSTSetVariableChangedNotifier(&KSTAnnounceVariableChanged);
  }
  void TearDown() override { KSTSetVariableChangedNotifier({}); }

  bool Send(KSTObjectAction& action) {
    KSTActionContext context;
    context.app = &app;
    return manager.ReceiveAction(action, context);
  }
  bool Score(std::uint32_t code, std::uint8_t flag, std::int32_t points, const char* question = "") {
    KSTScoreObjectAction action;
    action.SetTarget(kKSTScoreManagerCode);
    action.SetActionCode(code);
    action.flag = flag;
    action.points = points;
    action.questionName.GetString() = question;
    return Send(action);
  }
  bool Plain(std::uint32_t code) {
    KSTObjectAction action(kKSTObjectActionClass, 0);
    action.SetActionCode(code);
    return Send(action);
  }
  std::string Get(const char* name) {
    const KSTVariable* v = KSTFindVariable(manager.GetVariables(), name);
    return v != nullptr ? v->GetText() : "<none>";
  }
  std::vector<std::string> Scores() {
    return {Get("SCORE_VALUE"), Get("SCORE_CORRECT"), Get("SCORE_TOTAL"), Get("SCORE_PERCENT")};
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    const KSTVariableList& list = manager.GetVariables();
    for (const KSTVariable* v = list.First(); v != nullptr; v = list.Next(*v)) names.push_back(v->GetName());
    return names;
  }

  AnnouncingApp app;
  KSTScoreManager manager;
};

using Texts = std::vector<std::string>;

TEST_F(ScoreManager, HasItsFixedCode) { EXPECT_EQ(manager.GetCode(), (KSTObjectCode{0, 0, 4})); }

TEST_F(ScoreManager, ScoringAnswers) {
  EXPECT_EQ(Scores(), (Texts{"<none>", "<none>", "<none>", "<none>"}));
  EXPECT_TRUE(Score(800, 1, 10));
  EXPECT_TRUE(Score(800, 0, 0));
  EXPECT_EQ(Scores(), (Texts{"10", "1", "2", "50"}));
  EXPECT_EQ(Names(), (Texts{"SCORE_VALUE", "SCORE_CORRECT", "SCORE_TOTAL", "SCORE_PERCENT"}));
  EXPECT_EQ(app.announced,
            (Texts{"SCORE_VALUE=10", "SCORE_CORRECT=1", "SCORE_TOTAL=1", "SCORE_PERCENT=100", "SCORE_VALUE=10",
                   "SCORE_CORRECT=1", "SCORE_TOTAL=2", "SCORE_PERCENT=50"}));
}

TEST_F(ScoreManager, AnyNonzeroFlagCountsOneRightAnswer) {
  Score(800, 5, 1);
  Score(800, 0xFF, 1);
  EXPECT_EQ(Scores(), (Texts{"2", "2", "2", "100"}));
}

TEST_F(ScoreManager, ScoringANamedQuestionReplacesItsContribution) {
  EXPECT_TRUE(Score(804, 0, 5, "Q1"));
  EXPECT_EQ(Scores(), (Texts{"5", "1", "1", "100"}));
  Score(804, 0, 0, "Q1");
  EXPECT_EQ(Scores(), (Texts{"0", "0", "1", "0"}));
  Score(804, 0, 5, "q1");  // the same question, whatever the case
  EXPECT_EQ(Scores(), (Texts{"5", "1", "1", "100"}));
  // Added to its old value with the flag set.
  Score(804, 1, 3, "Q1");
  EXPECT_EQ(Get("Q1"), "8");
  EXPECT_EQ(Scores(), (Texts{"8", "1", "1", "100"}));
  Score(804, 0, 2, "Q2");
  Score(804, 0, -1, "Q3");
  EXPECT_EQ(Scores(), (Texts{"9", "2", "3", "66"}));

  // An empty name still makes the score variables, and nothing more.
  KSTScoreManager fresh;
  fresh.ScoreQuestion(0, 5, "");
  EXPECT_EQ(fresh.GetVariables().GetCount(), 4u);
  EXPECT_EQ(KSTFindVariable(fresh.GetVariables(), "SCORE_TOTAL")->GetInt(), 0);
}

TEST_F(ScoreManager, RightAnswersStayWithinTheTotalAfterAReset) {
  Score(804, 0, 5, "Q1");
  Score(804, 0, 5, "Q2");
  EXPECT_TRUE(Plain(801));
  EXPECT_EQ(Scores(), (Texts{"0", "0", "0", "0"}));
  // The questions still hold their answers, so scoring them again counts
  // them as answered before.
  Score(804, 0, 0, "Q1");
  Score(804, 0, 0, "Q2");
  EXPECT_EQ(Get("SCORE_CORRECT"), "0");
  EXPECT_EQ(Get("SCORE_TOTAL"), "0");
  Score(804, 0, 4, "Q1");
  EXPECT_EQ(Get("SCORE_CORRECT"), "0");
  Score(804, 0, 4, "Q3");
  EXPECT_EQ(Scores()[1], "1");
  EXPECT_EQ(Scores()[2], "1");

  // Also when the publication set the variables itself.
  KSTFindOrCreateVariable(manager.GetVariables(), "SCORE_CORRECT").SetText("99");
  Score(800, 1, 0);
  EXPECT_EQ(Scores()[1], "2");
  EXPECT_EQ(Scores()[2], "2");
  KSTFindOrCreateVariable(manager.GetVariables(), "SCORE_CORRECT").SetText("-7");
  Score(800, 0, 0);
  EXPECT_EQ(Scores()[1], "0");
}

TEST_F(ScoreManager, ResetAnnouncesTheFourInOrder) {
  EXPECT_TRUE(Plain(801));
  EXPECT_EQ(app.announced, (Texts{"SCORE_VALUE=0", "SCORE_CORRECT=0", "SCORE_TOTAL=0", "SCORE_PERCENT=0"}));
}

TEST_F(ScoreManager, ClearingAnnouncesEachVariableBeforeItGoes) {
  KSTFindOrCreateVariable(manager.GetVariables(), "A").SetText("1");
  Score(800, 1, 3);
  KSTFindOrCreateVariable(manager.GetVariables(), "B").SetText("2");
  app.announced.clear();
  EXPECT_TRUE(Plain(805));
  EXPECT_EQ(app.announced, (Texts{"A=", "SCORE_VALUE=", "SCORE_CORRECT=", "SCORE_TOTAL=", "SCORE_PERCENT=", "B=",
                                  "SCORE_VALUE=0", "SCORE_CORRECT=0", "SCORE_TOTAL=0", "SCORE_PERCENT=0"}));
  EXPECT_EQ(Names(), (Texts{"SCORE_VALUE", "SCORE_CORRECT", "SCORE_TOTAL", "SCORE_PERCENT"}));
}

TEST_F(ScoreManager, ClearingSurvivesReceiversThatReadAndCreateVariables) {
  KSTFindOrCreateVariable(manager.GetVariables(), "A").SetText("1");
  KSTFindOrCreateVariable(manager.GetVariables(), "B").SetText("2");
  KSTFindOrCreateVariable(manager.GetVariables(), "C").SetText("3");
  app.announced.clear();
  int created = 0;
  // A text object showing variables: it reads one that is still to be
  // cleared, one that is gone, and makes a new one on each announcement.
  app.onAnnounce = [&](const std::string& name) {
    KSTVariableList& list = manager.GetVariables();
    KSTFindOrCreateVariable(list, "C").GetText();
    KSTFindOrCreateVariable(list, "A").GetText();
    if (name != "SCORE_VALUE" && name.rfind("NEW", 0) != 0 && created < 100) {
      KSTFindOrCreateVariable(list, "NEW" + std::to_string(created++));
    }
  };
  Plain(805);
  app.onAnnounce = nullptr;
  // A, B and C were each announced once as they went; A came back when the
  // receiver read it after its removal and is not cleared again.
  EXPECT_EQ(std::count(app.announced.begin(), app.announced.end(), "A="), 1);
  EXPECT_EQ(std::count(app.announced.begin(), app.announced.end(), "B="), 1);
  EXPECT_EQ(std::count(app.announced.begin(), app.announced.end(), "C="), 1);
  EXPECT_LT(created, 100);
  EXPECT_NE(KSTFindVariable(manager.GetVariables(), "NEW0"), nullptr);
  EXPECT_EQ(Get("SCORE_TOTAL"), "0");
}

TEST_F(ScoreManager, AClearWithinAClearMeetsNoDeletedVariable) {
  for (const char* name : {"A", "B", "C"}) KSTFindOrCreateVariable(manager.GetVariables(), name).SetText("x");
  bool nested = false;
  app.onAnnounce = [&](const std::string&) {
    if (nested) return;
    nested = true;
    Plain(805);  // deletes every variable the outer clear still holds
  };
  Plain(805);
  app.onAnnounce = nullptr;
  EXPECT_EQ(Names(), (Texts{"SCORE_VALUE", "SCORE_CORRECT", "SCORE_TOTAL", "SCORE_PERCENT"}));
  EXPECT_EQ(Scores(), (Texts{"0", "0", "0", "0"}));
}

TEST_F(ScoreManager, ReceiversTestTheActionClass) {
  // 800 and 804 need a score action, 802 a store-information action; 801 and
  // 805 take any class; other codes are not for the score manager.
  EXPECT_FALSE(Plain(800));
  EXPECT_FALSE(Plain(804));
  EXPECT_FALSE(Plain(802));
  EXPECT_EQ(manager.GetVariables().GetCount(), 0u);
  EXPECT_FALSE(Plain(803));
  EXPECT_FALSE(Score(803, 1, 1));
  EXPECT_FALSE(Score(802, 1, 1));
  KSTStoreInfoObjectAction store;
  store.SetActionCode(802);
  EXPECT_TRUE(Send(store));
  EXPECT_TRUE(Score(801, 0, 0));
  EXPECT_TRUE(Score(805, 0, 0));
}

TEST(VariableAnnouncement, WithoutAnApplicationNothingIsBroadcast) {
  KSTSetVariableChangedNotifier(&KSTAnnounceVariableChanged);
  KSTVariableList list;
  KSTFindOrCreateVariable(list, "X").SetText("1");  // no application: no crash, nothing to tell
  KSTSetVariableChangedNotifier({});
  EXPECT_STREQ(KSTFindVariable(list, "x")->GetText(), "1");
}

}  // namespace
