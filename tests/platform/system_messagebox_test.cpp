/*
 * Checks message boxes and beeps that run without a user. Each call to MessageBoxA is recorded
 * along with its answer, which comes from an installed handler if there is one, otherwise from the
 * queue of prepared answers, and otherwise from the box's own cancel choice. Handlers, queue and
 * records are shared by all tests, so the fixture empties them before and after each one.
 */
#include "platform/system/messagebox.h"

#include <gtest/gtest.h>

namespace plat {
namespace {

class SystemMessageBox : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    SetMessageBoxHandler(nullptr);
    SetBeepHandler(nullptr);
    ClearRecordedMessageBoxes();
    ClearMessageBoxAnswers();
    ClearRecordedBeeps();
  }
};

TEST_F(SystemMessageBox, UnscriptedBoxesTakeTheirCancelChoice) {
  // The answer depends on the button set alone; icon and modality flags don't change it. Boxes
  // without a Cancel button fall back to OK, No or Abort.
  struct Case {
    UINT flags;
    int answer;
  };
  const Case cases[] = {
      {MB_OK, IDOK},
      {MB_OK | MB_ICONEXCLAMATION | MB_TASKMODAL, IDOK},
      {MB_OKCANCEL, IDCANCEL},
      {MB_YESNOCANCEL | MB_ICONQUESTION, IDCANCEL},
      {MB_YESNO | MB_ICONQUESTION, IDNO},
      {MB_RETRYCANCEL, IDCANCEL},
      {MB_ABORTRETRYIGNORE, IDABORT},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MessageBoxA(HWND{}, "text", "caption", c.flags), c.answer) << std::hex << c.flags;
    // The default must be a button the box really shows.
    EXPECT_TRUE(IsMessageBoxAnswerValid(c.flags, c.answer));
  }
  EXPECT_EQ(RecordedMessageBoxes().size(), std::size(cases));
}

TEST_F(SystemMessageBox, RecordsAndAnswersFromTheQueue) {
  // Answers are used up in the order queued, one for each box.
  QueueMessageBoxAnswer(IDYES);
  QueueMessageBoxAnswer(IDNO);
  EXPECT_EQ(MessageBoxA(HWND{}, "Are you sure you want to clear all bookmarks ?", "Warning",
                        MB_YESNO | MB_ICONQUESTION),
            IDYES);
  // A null caption is recorded as "Error", but a null text becomes an empty string.
  EXPECT_EQ(MessageBoxA(HWND{7}, "second", nullptr, MB_YESNO), IDNO);
  EXPECT_EQ(MessageBoxA(HWND{}, nullptr, "Third", MB_YESNO), IDNO);  // queue empty: No
  const auto& r = RecordedMessageBoxes();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].text, "Are you sure you want to clear all bookmarks ?");
  EXPECT_EQ(r[0].caption, "Warning");
  EXPECT_EQ(r[0].flags, MB_YESNO | MB_ICONQUESTION);
  EXPECT_EQ(r[0].answer, IDYES);
  EXPECT_EQ(r[1].caption, "Error");  // a null caption
  EXPECT_EQ(r[2].text, "");
  ClearRecordedMessageBoxes();
  EXPECT_TRUE(RecordedMessageBoxes().empty());
}

TEST_F(SystemMessageBox, InstalledHandlerAnswersAndIsRecorded) {
  // The handler holds a reference to this local vector, so it is removed before the test ends.
  std::vector<std::string> seen;
  SetMessageBoxHandler([&](HWND owner, const char* text, const char* caption, UINT flags) {
    seen.push_back(std::string(text) + "|" + caption + "|" + std::to_string(owner.value));
    // The mask strips icon and modality bits, leaving the button set. OK/Cancel boxes are answered
    // directly and others are passed on to the queue.
    return (flags & MB_TYPEMASK) == MB_OKCANCEL ? IDOK : QueuedMessageBoxAnswer(owner, text, caption, flags);
  });
  // The first box doesn't touch the queue, so this answer is still waiting for the second.
  QueueMessageBoxAnswer(IDRETRY);
  EXPECT_EQ(MessageBoxA(HWND{3}, "New failed : 12 bytes", "KSTSEEXCEPTION", MB_OKCANCEL), IDOK);
  EXPECT_EQ(MessageBoxA(HWND{}, "b", "c", MB_RETRYCANCEL), IDRETRY);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], "New failed : 12 bytes|KSTSEEXCEPTION|3");
  ASSERT_EQ(RecordedMessageBoxes().size(), 2u);
  EXPECT_EQ(RecordedMessageBoxes()[0].answer, IDOK);
  SetMessageBoxHandler(nullptr);
  EXPECT_EQ(MessageBoxA(HWND{}, "d", "e", MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(SystemMessageBox, BeepsAreRecorded) {
  std::vector<UINT> sounded;
  // Sounded before a handler exists, so it shows up in the record but not in the handler's list.
  MessageBeep(0xFFFFFFFFu);
  SetBeepHandler([&](UINT type) { sounded.push_back(type); });
  MessageBeep(MB_OK);
  EXPECT_EQ(RecordedBeeps(), (std::vector<UINT>{0xFFFFFFFFu, MB_OK}));
  EXPECT_EQ(sounded, std::vector<UINT>{MB_OK});
}

}  // namespace
}  // namespace plat
