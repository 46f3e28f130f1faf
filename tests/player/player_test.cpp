// The application: receiver lookup, the tick's delivery order and refreshes,
// conditions, broadcasting, the services' answers, the run routine's
// failures and the main loop's order of work, on the headless layer.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/actions.h"
#include "engine/events.h"
#include "engine/object_tree.h"
#include "engine/page_instance.h"
#include "foundation/class_registry.h"
#include "foundation/exceptions.h"
#include "foundation/resource_manager.h"
#include "platform/backend.h"
#include "platform/headless/headless_backend.h"
#include "platform/system/clock.h"
#include "platform/system/environment.h"
#include "platform/system/messagebox.h"
#include "platform/window/window.h"
#include "player/player_app.h"
#include "tests/support/fake_resource_file.h"
#include "tests/support/object_tree.h"
#include "tests/support/opened_publication.h"

namespace {

using Log = std::vector<std::string>;

// Writes a code as group, class and instance, so {5, 6, 7} becomes 5,6,7. The expected logs below
// are built from this form.
std::string Name(const KSTObjectCode& c) {
  return std::to_string(c.group) + "," + std::to_string(c.classId) + "," + std::to_string(c.instance);
}

// A view without a window that notes its calls. Views, receivers and the application write to one
// shared log, which is what lets a test check the order between them.
class TestView : public KSTRunView {
 public:
  TestView(const KSTObjectCode& code, std::string name, Log* log) : KSTRunView(code), name_(std::move(name)), log_(log) {}
  void Update() override { log_->push_back(name_ + ".update"); }
  KSTPageInstance* GetPageInstance() const override { return instance; }
  void ActivatePageResources() override { log_->push_back(name_ + ".activate"); }
  bool WasIdle() override {
    log_->push_back(name_ + ".idle?");
    return idle;
  }
  void UpdateCursor() override { log_->push_back(name_ + ".cursor"); }
  void ShowPage(KSTPageInstance& shown) override { instance = &shown; }
  void LeavePage(KSTPageInstance&) override { instance = nullptr; }
  void EnterPage() override {}
  bool IsSurfaceReady() override { return true; }
  void InvalidateAll() override {}

  // Not owned. Tests may set it directly; while it is null the view counts as showing no page.
  KSTPageInstance* instance = nullptr;
  bool idle = true;

 private:
  std::string name_;
  Log* log_;
};

// A receiver in the receiver table, found by its own code.
class TestReceiver : public KSTActionReceiver {
 public:
  TestReceiver(const KSTObjectCode& code, Log* log) : KSTActionReceiver(code.GetClassCode(), code.instance), log_(log) {
    // Registering here means that declaring a receiver is enough for the application to find it.
    Register();
  }
  bool ReceiveAction(KSTObjectAction& action, KSTActionContext&) override {
    // Noted before the callback runs, so a receiver that throws still leaves its entry.
    log_->push_back(Name(GetCode()) + ":" + std::to_string(action.GetActionCode()));
    if (onReceive) onReceive(action);
    return consume;
  }
  std::function<void(KSTObjectAction&)> onReceive;
  bool consume = true;

 private:
  Log* log_;
};

// A page object that notes what reaches it with which codes.
class TestObject : public KSTObject {
 public:
  TestObject(const KSTObjectCode& code, Log* log) : KSTObject(code.GetClassCode(), code.instance), log_(log) {}
  // A copy writes to the same log but starts with consume and throws at false, since neither is
  // copied.
  TestObject(const TestObject& other) : KSTObject(other), log_(other.log_) {}
  std::unique_ptr<KSTObject> Clone() const override { return std::make_unique<TestObject>(*this); }
  bool ReceiveAction(KSTObjectAction& action, KSTActionContext&) override {
    // An entry reads as own code, view code and page code: 1,1,1@0,3,1/0,4,7 is object 1,1,1
    // reached through view 1 on page 7.
    log_->push_back(Name(GetCode()) + "@" + Name(action.GetViewCode()) + "/" + Name(action.GetPageCode()));
    // A plain int is no engine exception, so a caller that sees it knows it came through
    // untouched.
    if (throws) throw 3;
    return consume;
  }
  bool consume = false;
  bool throws = false;

 private:
  Log* log_;
};

// A condition that fails while it is evaluated.
class ThrowingCondition : public KSTEventCondition {
 public:
  // Thrown as a pointer to a heap object, like the engine exceptions that the service test catches
  // and deletes.
  bool Evaluate() const override { throw new KSTException(); }
};

// Replaces the idle steps with notes in the log, so a pass of the loop can be checked step by step
// without real resources.
class TestApp : public KSTPlayerApp {
 public:
  // These tests do not go through Run, so the event queue is made here; without it there would be
  // nothing to post to.
  explicit TestApp(Log* log) : KSTPlayerApp(plat::HINSTANCE{}), log_(log) { mEventQueue = std::make_unique<KSTEventQ>(); }

  void EvictPageBody() override { log_->push_back("evict"); }
  void UpdateResourceBudget() override { log_->push_back("budget"); }
  bool PreloadOneResource() override {
    log_->push_back("preload");
    // Counts down after the test: with preloads at 1 the first call answers true and the later
    // ones false.
    return preloads-- > 0;
  }
  std::uint32_t GetPublicationFlags() override { return flags; }
  void LeavePage(KSTRunView& view) override { log_->push_back(Name(view.GetCode()) + ".leave"); }
  using KSTPlayerApp::CloseAllViews;

  // The application owns the view; the reference is good until the views are closed.
  TestView& AddView(const KSTObjectCode& code, const std::string& name) {
    auto view = std::make_unique<TestView>(code, name, log_);
    TestView& v = *view;
    AddRunView(std::move(view));
    return v;
  }

  std::uint32_t flags = 0;
  int preloads = 0;

 private:
  Log* log_;
};

// The caller owns the action. Tests release it when posting, which hands it to the queue, and keep
// it when sending it directly.
std::unique_ptr<KSTObjectAction> MakeAction(const KSTObjectCode& target, std::uint32_t code) {
  auto a = std::make_unique<KSTObjectAction>(KSTMakeClassCode(3, 1), 0);
  a->SetTarget(target);
  a->SetActionCode(code);
  return a;
}

class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::HeadlessOptions options;
    options.clockStart = 100;
    std::string error;
    auto backend = plat::HeadlessBackend::Create(options, &error);
    ASSERT_NE(backend, nullptr) << error;
    clock = &backend->Clock();
    plat::SetBackend(std::move(backend));
    // Recorded boxes and queued answers are global to the platform layer, so leftovers from an
    // earlier test are dropped.
    plat::ClearRecordedMessageBoxes();
    plat::ClearMessageBoxAnswers();
    app = std::make_unique<TestApp>(&log);
  }
  void TearDown() override {
    // The application goes while the platform is still up. A test may already have dropped it, and
    // resetting again does no harm.
    app.reset();
    plat::ShutdownPlatform(0);
  }

  bool QuitPosted() {
    plat::MSG msg;
    // The quit stays in the queue, so asking does not change what a later call sees.
    return plat::PeekMessageA(&msg, plat::HWND{}, plat::WM_QUIT, plat::WM_QUIT, plat::PM_NOREMOVE) != 0;
  }

  // Declared before the application, and therefore destroyed after it, because views and receivers
  // keep pointers to it.
  Log log;
  plat::VirtualClock* clock = nullptr;
  std::unique_ptr<TestApp> app;
};

TEST_F(PlayerTest, IsTheGlobalApplicationWhileItLives) {
  EXPECT_EQ(KSTGetApp(), static_cast<KSTApp*>(app.get()));
  // Destroying the application must clear the global pointer, or later callers would reach a dead
  // object.
  app.reset();
  EXPECT_EQ(KSTGetApp(), nullptr);
}

TEST_F(PlayerTest, FindsTheFixedReceiversViewsAndTheTable) {
  TestView& main = app->AddView({0, 3, 1}, "main");
  TestReceiver inTable({5, 6, 7}, &log);
  TestReceiver viewCodeInTable({0, 3, 7}, &log);
  const KSTObjectCode zero = KSTObjectCode::Zero();
  struct Case {
    KSTObjectCode target;
    KSTActionReceiver* expected;
  };
  // The rows follow the order of the lookup: fixed codes first, then the views, then the receiver
  // table. A service that does not exist yet answers null.
  const Case cases[] = {
      {{0, 0, 1}, app.get()},
      {{0, 0, 4}, app->GetScoreManager()},
      {{0, 0, 2}, nullptr},  // no sound manager yet
      {{0, 0, 12}, nullptr},  // no printer yet
      {{0, 1, 9}, nullptr},   // no publication
      {{0, 3, 1}, &main},
      {{0, 3, 7}, &viewCodeInTable},  // no view carries it: on to the table
      {{5, 6, 7}, &inTable},
      {{5, 6, 8}, nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(app->FindReceiver(c.target, zero, zero), c.expected) << Name(c.target);
}

TEST_F(PlayerTest, TickDeliversInOrderAndRefreshesBetweenDueTimes) {
  app->AddView({0, 3, 1}, "main");
  TestReceiver r1({5, 5, 1}, &log), r2({5, 5, 2}, &log), r3({5, 5, 3}, &log);
  clock->Set(100);
  // Posted at time 100, this one falls due at 300, after the two below that are due at 100.
  // Posting it first shows that the due time decides, not the order of posting.
  app->PostAction(200, MakeAction({5, 5, 3}, 30).release(), nullptr);
  app->PostAction(0, MakeAction({5, 5, 1}, 10).release(), nullptr);
  app->PostAction(0, MakeAction({5, 5, 2}, 20).release(), nullptr);
  // The earliest action is due at 100, 46 ms ahead, which is too early to deliver.
  app->Tick(54);
  EXPECT_TRUE(log.empty());
  app->Tick(400);
  // Actions due together keep their posting order and share one refresh. The one due at 300 comes
  // after that refresh and gets its own, although a single tick delivers all three.
  EXPECT_EQ(log, (Log{"5,5,1:10", "5,5,2:20", "main.update", "5,5,3:30", "main.update"}));
  EXPECT_EQ(app->GetLastMessageTime(), 400u);
}

TEST_F(PlayerTest, ConditionsDecideAtDeliveryAndAFailingOneIsDropped) {
  TestReceiver r({5, 5, 1}, &log);
  app->GetVariables()->FindOrCreate("X").SetText("1");
  // X holds 1, so this condition is false. The action is dropped for good, not kept until X
  // changes, as the empty queue at the end shows.
  app->PostAction(0, MakeAction({5, 5, 1}, 1).release(), new KSTEventCondition(KSTEventCondition::kEqual, "X", "2"));
  // A condition that throws counts as not met and must not stop the action behind it.
  app->PostAction(0, MakeAction({5, 5, 1}, 2).release(), new ThrowingCondition());
  app->PostAction(0, MakeAction({5, 5, 1}, 3).release(), new KSTEventCondition(KSTEventCondition::kEqual, "X", "1"));
  app->Tick(clock->Now());
  EXPECT_EQ(log, Log{"5,5,1:3"});
  EXPECT_TRUE(app->GetEventQueue()->IsEmpty());
}

TEST_F(PlayerTest, ActionPostedDuringATickWaitsForTheNextTick) {
  TestReceiver r({5, 5, 1}, &log);
  int chain = 0;
  r.onReceive = [&](KSTObjectAction&) {
    // The first delivery posts 101 and the second posts 102, each with no delay. Delivering them
    // in the same tick would let a chain of such actions hold the tick up.
    if (++chain < 3) app->PostAction(0, MakeAction({5, 5, 1}, 100 + chain).release(), nullptr);
  };
  app->PostAction(0, MakeAction({5, 5, 1}, 100).release(), nullptr);
  const std::uint32_t now = clock->Now();
  app->Tick(now);
  EXPECT_EQ(log, Log{"5,5,1:100"});
  // Even at the same time value a second tick picks up the waiting action, and only that one: 102
  // is posted during this tick.
  app->Tick(now);
  EXPECT_EQ(log, (Log{"5,5,1:100", "5,5,1:101"}));
}

TEST_F(PlayerTest, FailingReceiverIsDroppedAndTheTickGoesOn) {
  TestReceiver bad({5, 5, 1}, &log), good({5, 5, 2}, &log);
  // The exception ends only this delivery; the tick disposes of it and goes on to the next action.
  bad.onReceive = [](KSTObjectAction&) { throw new KSTAssertException(); };
  app->PostAction(0, MakeAction({5, 5, 1}, 1).release(), nullptr);
  app->PostAction(0, MakeAction({5, 5, 2}, 2).release(), nullptr);
  // Nobody takes this one: dropped without a word.
  app->PostAction(0, MakeAction({0, 3, 7}, 3).release(), nullptr);
  app->Tick(clock->Now());
  EXPECT_EQ(log, (Log{"5,5,1:1", "5,5,2:2"}));
}

TEST_F(PlayerTest, BroadcastReachesEveryObjectOfEveryShownPageWithItsCodes) {
  TestView& main = app->AddView({0, 3, 1}, "main");
  TestView& side = app->AddView({0, 3, 2}, "side");
  app->AddView({0, 3, 3}, "empty");
  KSTPageInstance first, second;
  first.SetView(&main, {0, 3, 1});
  first.SetPageCode({0, 4, 7});
  second.SetView(&side, {0, 3, 2});
  second.SetPageCode({0, 4, 8});
  main.instance = &first;
  side.instance = &second;

  TestObject a({1, 1, 1}, &log), b({1, 1, 2}, &log), c({1, 1, 3}, &log);
  auto nested = std::make_unique<TestObject>(KSTObjectCode{1, 1, 4}, &log);
  TestObject* inner = nested.get();
  a.AppendChild(std::move(nested));
  // Inserting after null puts an object at the end of the page, as a before b in the expected log
  // shows.
  first.InsertAfter(&a, nullptr);
  first.InsertAfter(&b, nullptr);
  second.InsertAfter(&c, nullptr);
  a.Attach(&first, 0);
  b.Attach(&first, 0);
  c.Attach(&second, 0);

  KSTVariableChangedAction changed("X");
  EXPECT_FALSE(app->BroadcastAction(changed));
  // Views are visited in order, then each page's objects in order, with a child right after its
  // parent. The view without a page adds nothing.
  EXPECT_EQ(log, (Log{"1,1,1@0,3,1/0,4,7", "1,1,4@0,3,1/0,4,7", "1,1,2@0,3,1/0,4,7", "1,1,3@0,3,2/0,4,8"}));
  // The caller's action is left as it was.
  EXPECT_TRUE(changed.GetTarget().IsZero());

  log.clear();
  // An object that takes the action makes the result true but does not end the broadcast: all four
  // still get it.
  inner->consume = true;
  EXPECT_TRUE(app->BroadcastAction(changed));
  EXPECT_EQ(log.size(), 4u);

  // A failure ends the broadcast and reaches the caller.
  log.clear();
  inner->throws = true;
  EXPECT_THROW(app->BroadcastAction(changed), int);
  // The nested object throws, so neither its page's next object nor the second page is reached.
  EXPECT_EQ(log, (Log{"1,1,1@0,3,1/0,4,7", "1,1,4@0,3,1/0,4,7"}));
  // The objects are declared after the page instances and so are destroyed before them. Taking
  // them out by hand keeps the pages from holding pointers to dead objects.
  a.Detach(0);
  b.Detach(0);
  c.Detach(0);
  first.Remove(&a, false);
  first.Remove(&b, false);
  second.Remove(&c, false);
}

TEST_F(PlayerTest, BroadcastWithoutViewsDeliversNothing) {
  KSTVariableChangedAction changed("X");
  // With nobody to ask, the answer is false and not a failure.
  EXPECT_FALSE(app->BroadcastAction(changed));
  EXPECT_TRUE(log.empty());
}

TEST_F(PlayerTest, UserActivityIsAskedOfTheViewsInOrderUntilOneSawInput) {
  // Without any view there is no input to report, so the answer is true.
  EXPECT_TRUE(app->HasNoUserActivity());
  TestView& a = app->AddView({0, 3, 1}, "a");
  app->AddView({0, 3, 2}, "b");
  EXPECT_TRUE(app->HasNoUserActivity());
  EXPECT_EQ(log, (Log{"a.idle?", "b.idle?"}));
  log.clear();
  a.idle = false;
  EXPECT_FALSE(app->HasNoUserActivity());
  // The first view that saw input settles the answer, and b is not asked at all.
  EXPECT_EQ(log, Log{"a.idle?"});
  log.clear();
  // Changing the setting makes each view refresh its cursor at once.
  app->SetUsePublicationCursor(true);
  EXPECT_TRUE(app->GetUsePublicationCursor());
  EXPECT_EQ(log, (Log{"a.cursor", "b.cursor"}));
}

TEST_F(PlayerTest, TheInternetQuestionIsAskedOnceAndItsAnswerKept) {
  for (int first : {plat::IDNO, plat::IDYES}) {
    // The answer is kept in the application, so each round needs a new one.
    app = std::make_unique<TestApp>(&log);
    plat::ClearRecordedMessageBoxes();
    plat::SetMessageBoxHandler(nullptr);
    // One answer is queued for two questions. The single recorded box shows that the second reply
    // came from memory, for a no as well as a yes.
    plat::QueueMessageBoxAnswer(first);
    const bool expected = first == plat::IDYES;
    EXPECT_EQ(app->AskConnectToInternet(), expected);
    EXPECT_EQ(app->AskConnectToInternet(), expected);
    ASSERT_EQ(plat::RecordedMessageBoxes().size(), 1u);
    EXPECT_EQ(plat::RecordedMessageBoxes()[0].text, KSTPlayerApp::kConnectQuestion);
    EXPECT_EQ(plat::RecordedMessageBoxes()[0].caption, "");
    EXPECT_EQ(plat::RecordedMessageBoxes()[0].flags, plat::MB_YESNO | plat::MB_ICONQUESTION);
  }
}

TEST_F(PlayerTest, ServiceAnswers) {
  EXPECT_EQ(app->AskRetryFile("x.bmp", 1, 0), 1);
  EXPECT_EQ(app->GetVersionWord(), 0x40000u);
  int caught = 0;
  try {
    // Both services report through an exception thrown by pointer, which the catcher has to
    // delete.
    app->RaiseWaveError(5);
  } catch (KSTWaveErrorException* e) {
    caught += e->GetError();
    delete e;
  }
  try {
    app->RaiseMidiError(9);
  } catch (KSTMidiErrorException* e) {
    caught += e->GetError();
    delete e;
  }
  // The sum of 5 and 9, so both exceptions were caught and each carried its own code.
  EXPECT_EQ(caught, 14);
  EXPECT_TRUE(app->IsValid());
}

TEST_F(PlayerTest, PlayerTakesBeepQuitAndItsOwnCodesOnly) {
  auto quit = MakeAction({0, 0, 1}, 103);
  app->SendAction(*quit);
  EXPECT_TRUE(QuitPosted());
  auto other = MakeAction({0, 0, 1}, 104);
  KSTActionContext context;
  // 104 is not one of the application's codes, so it is left untaken although the target is the
  // application itself.
  EXPECT_FALSE(app->ReceiveAction(*other, context));
  auto beep = MakeAction({0, 0, 1}, 100);
  EXPECT_TRUE(app->ReceiveAction(*beep, context));
}

TEST_F(PlayerTest, EscapeRequestsExitOnlyWithFlag0x10) {
  // Without the flag the key is reported as unused and nothing happens.
  EXPECT_FALSE(app->OnEscape());
  EXPECT_FALSE(QuitPosted());
  app->flags = 0x10;
  EXPECT_TRUE(app->OnEscape());
  EXPECT_TRUE(QuitPosted());
}

TEST_F(PlayerTest, QuitThatNeedsTheExitPasswordDoesNotQuitYet) {
  // With bit 0x40 set, leaving depends on the exit password, which has not been given; Quit
  // answers false and posts nothing.
  app->flags = 0x40;
  auto quit = MakeAction({0, 0, 1}, 103);
  EXPECT_FALSE(app->Quit(*quit));
  EXPECT_FALSE(QuitPosted());
}

TEST_F(PlayerTest, ClosingTheViewsDropsTheirQueuedActionsButKeepsScores) {
  TestView& main = app->AddView({0, 3, 1}, "main");
  app->AddView({0, 3, 2}, "side");
  KSTPageInstance shown;
  shown.SetView(&main, {0, 3, 1});
  shown.SetPageCode({0, 4, 7});
  // Points at a local page instance, which gives the main view a page to leave; the side view has
  // none.
  main.instance = &shown;
  auto post = [&](const KSTObjectCode& target, std::uint32_t code, const KSTObjectCode& page) {
    auto a = MakeAction(target, code);
    a->SetViewCode({0, 3, 1});
    a->SetPageCode(page);
    // The delay of 500 ms keeps all three actions queued while the views are closed.
    app->PostAction(500, a.release(), nullptr);
  };
  // Of these three only the first is dropped. The second also belongs to page 7 but goes to the
  // score manager, and the third belongs to page 8, which is not shown.
  post({5, 5, 1}, 1, {0, 4, 7});
  post({0, 0, 4}, 801, {0, 4, 7});
  post({5, 5, 1}, 2, {0, 4, 8});
  app->CloseAllViews();
  EXPECT_TRUE(app->GetRunViews().empty());
  // Only the view with a page is asked to leave it.
  EXPECT_EQ(log, Log{"0,3,1.leave"});
  EXPECT_EQ(app->GetEventQueue()->GetCount(), 2u);
}

TEST_F(PlayerTest, IdleWorkRunsInOrderAndAPreloadStartsTheNextPassAtOnce) {
  app->AddView({0, 3, 1}, "a");
  app->AddView({0, 3, 2}, "b");
  // One successful preload makes the loop start its next pass without waiting, which the time
  // check at the end relies on.
  app->preloads = 1;
  const std::uint32_t before = clock->Now();
  EXPECT_TRUE(app->RunOnePass());
  // The first pass refreshes the built-in variables and the views at once.
  EXPECT_EQ(log, (Log{"a.update", "b.update", "evict", "a.activate", "b.activate", "budget", "preload"}));
  EXPECT_NE(app->GetVariables()->Find("PUBLICATION_TIME"), nullptr);
  log.clear();
  // Posted between the passes, so the second pass finds a message and skips the idle work.
  plat::PostQuitMessage(0);
  // A message waits: no idle work; WM_QUIT ends the loop.
  EXPECT_FALSE(app->RunOnePass());
  EXPECT_TRUE(log.empty());
  // Less than 10 ms went by over both passes, so the loop did not pause after the preload.
  EXPECT_LT(clock->Now() - before, 10u);
}

TEST_F(PlayerTest, MainLoopWaitsForPeriodicWorkInsteadOfSpinning) {
  struct Ticker : KSTUpdateTarget {
    std::vector<std::uint32_t> times;
    void Update(std::uint32_t& due) override {
      times.push_back(plat::timeGetTime());
      // The first four updates ask to run again at once and the fifth asks for 200 ms. The sixth
      // sets no new time, so no seventh follows.
      if (times.size() < 5) due = KSTUpdateController::kDueAtOnce;
      else if (times.size() == 5) ScheduleIn(200);
    }
  } ticker;
  // Nothing to preload, so the loop has no reason to skip its wait.
  app->preloads = 0;
  // The timer window gives a message every 100 ms; the loop ends at 1000.
  KSTTimerWindow timer(app.get(), plat::HINSTANCE{}, plat::HWND{});
  // The virtual clock moves on as the loop waits, so this second of running takes little real
  // time.
  const std::uint32_t start = clock->Now();
  while (clock->Now() - start < 1000) ASSERT_TRUE(app->RunOnePass());
  ASSERT_EQ(ticker.times.size(), 6u);
  for (std::size_t i = 1; i < 5; ++i) {
    // Even work that is due at once comes round only every 10 ms, with 2 ms of slack; a spinning
    // loop would show gaps near zero.
    EXPECT_GE(ticker.times[i] - ticker.times[i - 1], 10u) << i;
    EXPECT_LE(ticker.times[i] - ticker.times[i - 1], 12u) << i;
  }
  // The longer delay is kept to the same slack, although timer messages wake the loop in between.
  EXPECT_GE(ticker.times[5] - ticker.times[4], 200u);
  EXPECT_LE(ticker.times[5] - ticker.times[4], 202u);
}

TEST_F(PlayerTest, TimerWindowTicksTheQueueEveryHundredMilliseconds) {
  TestReceiver r({5, 5, 1}, &log);
  KSTTimerWindow timer(app.get(), plat::HINSTANCE{}, plat::HWND{});
  ASSERT_TRUE(static_cast<bool>(timer.GetWindow()));
  EXPECT_EQ(timer.GetTimer(), KSTTimerWindow::kTimerId);
  // 250 ms lies between two ticks of a 100 ms timer, so delivery cannot fall exactly on the due
  // time.
  app->PostAction(250, MakeAction({5, 5, 1}, 1).release(), nullptr);
  const std::uint32_t posted = clock->Now();
  // Nothing but the timer's messages: dispatching them ticks the queue.
  plat::MSG msg;
  std::uint32_t deliveredAt = 0;
  // The limit of 1000 ms ends the test if the action is never delivered.
  while (deliveredAt == 0 && clock->Now() - posted < 1000) {
    ASSERT_GT(plat::GetMessageA(&msg, plat::HWND{}, 0, 0), 0);
    EXPECT_EQ(msg.message, plat::WM_TIMER);
    plat::DispatchMessageA(&msg);
    if (!log.empty()) deliveredAt = clock->Now();
  }
  EXPECT_EQ(log, Log{"5,5,1:1"});
  // A tick may deliver slightly ahead of the due time, and a late one comes at most a full timer
  // period after it: the accepted range is 196 to 350 ms.
  EXPECT_GE(deliveredAt - posted, 250u - 54u);
  EXPECT_LE(deliveredAt - posted, 250u + 100u);
}

// ---------------------------------------------------------------------------

TEST(DefaultPublicationPath, TableOfProgramPaths) {
  struct Case {
    const char* module;
    const char* path;
    const char* folder;
  };
  // Only the text after the last dot of the file name is replaced: book.v2.run keeps v2, and the
  // dot in the folder a.b is no extension. The folder keeps its closing backslash and is given
  // even where the path comes out empty.
  const Case cases[] = {
      {"Z:\\opt\\kst\\kstplayer", "Z:\\opt\\kst\\kstplayer.kst", "Z:\\opt\\kst\\"},
      {"D:\\PLAYER.EXE", "D:\\PLAYER.kst", "D:\\"},
      {"Z:\\a.b\\player", "Z:\\a.b\\player.kst", "Z:\\a.b\\"},
      {"Z:\\a\\book.v2.run", "Z:\\a\\book.v2.kst", "Z:\\a\\"},
      {"C:\\ab", "C:\\ab.kst", "C:\\"},
      {"C:\\a", "", "C:\\"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    ZpString folder;
    EXPECT_STREQ(KSTPlayerApp::DefaultPublicationPath(c.module, &folder).CStr(), c.path) << c.module;
    EXPECT_STREQ(folder.CStr(), c.folder) << c.module;
  }
}

// Runs the unmodified application from a publication path, with a fresh platform for each test.
class RunTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { KSTRegisterAllClasses(KSTClassRegistry::Instance()); }
  void SetUp() override {
    plat::HeadlessOptions options;
    std::string error;
    plat::SetBackend(plat::HeadlessBackend::Create(options, &error));
    plat::ClearRecordedMessageBoxes();
  }
  void TearDown() override { plat::ShutdownPlatform(0); }

  static bool ShowedMissingPublication() {
    const auto& boxes = plat::RecordedMessageBoxes();
    // Exactly one box must have been shown. The mask picks out the icon bits, so the box's buttons
    // play no part in the check.
    return boxes.size() == 1 && boxes[0].text == "Cannot find publication file!!" && boxes[0].caption == "KST" &&
           (boxes[0].flags & plat::MB_ICONMASK) == plat::MB_ICONWARNING;
  }
};

TEST_F(RunTest, MissingFileShowsTheMessageAndFails) {
  KSTPlayerApp app(plat::HINSTANCE{});
  EXPECT_EQ(app.Run("Z:\\no\\such\\book.kst"), KSTPlayerApp::kExitFailed);
  EXPECT_TRUE(ShowedMissingPublication());
  // The folder is taken from the path before the file is found to be missing, so it is set even
  // after a failure.
  EXPECT_STREQ(app.GetFileManager()->GetPublicationFolder().CStr(), "Z:\\no\\such\\");
}

TEST_F(RunTest, QuotedCommandLineIsTakenAsItStands) {
  kst_test::ObjectTreeOptions options;
  // The smallest publication that will do; the file only has to exist.
  options.objects = 0;
  options.pages = 1;
  kst_test::OpenedPublication file(kst_test::MakeObjectTree(options).writer);
  KSTPlayerApp app(plat::HINSTANCE{});
  // The file is there under its plain path, but the quotes are not stripped, so no file matches
  // and the run fails as for a missing one.
  const std::string quoted = "\"" + file.StoredPath() + "\"";
  EXPECT_EQ(app.Run(quoted.c_str()), KSTPlayerApp::kExitFailed);
  EXPECT_TRUE(ShowedMissingPublication());
}

TEST_F(RunTest, FileThatHoldsNoPlayerPublicationFailsWithTheMessageAndShutsDown) {
  // The root is a chapter, not the player's publication.
  kst_test::PublicationWriter writer;
  // The file can be opened and its root object read, so the failure comes only when that object is
  // asked to be a publication.
  writer.TopFolder(0).Child(kst_test::ObjectFolder(kst_test::ObjectCode{0, 2, 1}, kst_test::RecordBuilder().U32(0)));
  kst_test::OpenedPublication file(writer);
  KSTPlayerApp app(plat::HINSTANCE{});
  EXPECT_EQ(app.Run(file.StoredPath().c_str()), KSTPlayerApp::kExitFailed);
  EXPECT_TRUE(ShowedMissingPublication());
  // The shutdown ran: the publication file and the file manager are gone,
  // the timer window is still there until the application goes.
  EXPECT_EQ(app.GetPublicationFileRef(), nullptr);
  EXPECT_EQ(app.GetFileManager(), nullptr);
  // The timer window belongs to the application object and not to the shutdown steps, so it can
  // still be found here.
  EXPECT_NE(plat::FindWindowA(KSTTimerWindow::kClassName, nullptr), plat::HWND{});
}

}  // namespace

namespace {

// An application whose pieces note when the run routine reaches them, and
// whose publication is a stand-in (only its presence is looked at).
class StepApp : public KSTPlayerApp {
 public:
  explicit StepApp(Log* log) : KSTPlayerApp(plat::HINSTANCE{}), log_(log) {}
  ~StepApp() override { log_ = nullptr; }

  void CreateResourceManager() override { Note("resources"); }
  void CreateCoverWindow() override { Note("cover"); }
  void InitializeAviFile() override { Note("avi"); }
  void CreateSoundManager() override { Note("sound"); }
  KSTPlayerPublication* AsPlayerPublication(KSTFileObject* root) override {
    Note("publication");
    // The result points to a StandInRoot, not a publication, so nothing may read publication
    // fields through it. The steps around it are replaced by notes for that reason.
    return reinterpret_cast<KSTPlayerPublication*>(root);
  }
  void CopyPathIntoPublication(const char*) override { Note("path"); }
  void AddPublicationFonts() override { Note("fonts"); }
  bool AskStartupPassword() override {
    Note("password");
    return passwordGiven;
  }
  // Leaves no note, so the expected step lists do not mention it.
  int WantedDisplayMode() override { return displayMode; }
  void StartIdleTimer() override { Note("idle timer"); }
  bool MoveToFirstPage() override {
    Note("first page");
    return firstPage;
  }
  bool PreloadOneResource() override {
    // Reached from the loop's idle work, so the failure arises inside the main loop and not during
    // start-up.
    if (throwInLoop) throw KSTNewFailException(1234);
    return false;
  }
  void RemovePublicationFonts() override { Note("remove fonts"); }
  void DeleteCoverWindow() override { Note("delete cover"); }
  void DeleteSoundManager() override { Note("delete sound"); }
  void DeleteResourceManager() override { Note("delete resources"); }

  bool passwordGiven = true;
  bool firstPage = true;
  bool throwInLoop = false;
  int displayMode = -1;

 private:
  void Note(const char* step) {
    if (log_ != nullptr) log_->push_back(step);
  }
  Log* log_;
};

// A root object of a class of its own: the run routine only makes, reads
// and validates it before it asks whether it is the player's publication.
class StandInRoot : public KSTFileObject {
 public:
  using KSTFileObject::KSTFileObject;
};
// The same pair is registered as a class and written into the test file; both must match for the
// root to be made.
constexpr std::int16_t kStandInGroup = 9, kStandInClass = 77;

class RunRoutineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    KSTRegisterAllClasses(KSTClassRegistry::Instance());
    KSTClassRegistry::Instance().Register(kStandInGroup, kStandInClass, &KSTMakeStoredObject<StandInRoot>);
  }
  // Takes the place of a SetUp, because each test brings its own input script. It runs first in
  // each test, before the application is made.
  void Start(const std::string& script) {
    plat::HeadlessOptions options;
    options.scriptText = script;
    std::string error;
    plat::SetBackend(plat::HeadlessBackend::Create(options, &error));
    plat::ClearRecordedMessageBoxes();
  }
  void TearDown() override { plat::ShutdownPlatform(0); }

  // The file is made on first use, after Start has installed the backend, and kept until the
  // fixture goes.
  kst_test::OpenedPublication& File() {
    if (!file_) {
      kst_test::PublicationWriter writer;
      writer.TopFolder(0).Child(kst_test::RecordFolder(kStandInGroup, kStandInClass));
      file_ = std::make_unique<kst_test::OpenedPublication>(writer);
    }
    return *file_;
  }

  Log log;

 private:
  std::unique_ptr<kst_test::OpenedPublication> file_;
};

// The notes of a complete start-up, in order. A cancelled password stops after the eighth, before
// the idle timer and the first page.
const Log kStartUp = {"resources", "cover", "avi", "sound", "publication", "path", "fonts", "password", "idle timer",
                      "first page"};
const Log kShutdown = {"remove fonts", "delete cover", "delete sound", "delete resources"};

// Takes its first list by value, so the shared constants stay unchanged.
Log Concat(Log a, const Log& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(RunRoutineTest, OrderlyRunGoesThroughTheStepsInOrderAndEndsWithStatusZero) {
  // The script lets 500 ms pass and then quits, which is the only thing that ends the loop here.
  Start("wait 500\nquit\n");
  StepApp app(&log);
  const std::uint32_t start = plat::timeGetTime();
  EXPECT_EQ(app.Run(File().StoredPath().c_str()), KSTPlayerApp::kExitOrderly);
  EXPECT_GE(plat::timeGetTime() - start, 500u);
  // The shutdown steps follow the first page directly and each occurs once.
  EXPECT_EQ(log, Concat(kStartUp, kShutdown));
  EXPECT_TRUE(plat::RecordedMessageBoxes().empty());
  EXPECT_EQ(app.GetPublication(), nullptr);
  EXPECT_EQ(app.GetFileManager(), nullptr);
}

TEST_F(RunRoutineTest, NoFirstPageShutsDownWithoutTheMainLoop) {
  Start("");
  StepApp app(&log);
  app.firstPage = false;
  const std::uint32_t start = plat::timeGetTime();
  EXPECT_EQ(app.Run(File().StoredPath().c_str()), KSTPlayerApp::kExitFailed);
  // The virtual clock has not moved, so the main loop never waited. The start-up was complete,
  // though, so the whole shutdown still runs.
  EXPECT_EQ(plat::timeGetTime(), start);
  EXPECT_EQ(log, Concat(kStartUp, kShutdown));
}

TEST_F(RunRoutineTest, CancelledStartupPasswordEndsAtOnceWithStatusZero) {
  Start("");
  StepApp app(&log);
  app.passwordGiven = false;
  // Cancelling is the user's choice and not a failure, hence the orderly status.
  EXPECT_EQ(app.Run(File().StoredPath().c_str()), KSTPlayerApp::kExitOrderly);
  // Of the shutdown steps only the removal of the fonts runs.
  EXPECT_EQ(log, (Log{"resources", "cover", "avi", "sound", "publication", "path", "fonts", "password",
                      "remove fonts"}));
  // The file is released; the rest goes with the application.
  EXPECT_EQ(app.GetPublicationFileRef()->GetOpenCount(), 0);
}

TEST_F(RunRoutineTest, OutOfMemoryInTheMainLoopIsReportedAndShutsDown) {
  // The script is empty, so only the exception can end the loop.
  Start("");
  StepApp app(&log);
  app.throwInLoop = true;
  EXPECT_EQ(app.Run(File().StoredPath().c_str()), KSTPlayerApp::kExitFailed);
  ASSERT_EQ(plat::RecordedMessageBoxes().size(), 1u);
  // The number is the byte count carried by the exception.
  EXPECT_EQ(plat::RecordedMessageBoxes()[0].text, "New failed : 1234 bytes");
  EXPECT_EQ(plat::RecordedMessageBoxes()[0].caption, "KSTSEEXCEPTION");
  // The exception is caught outside the loop, so the shutdown still runs in full.
  EXPECT_EQ(log, Concat(kStartUp, kShutdown));
}

TEST_F(RunRoutineTest, DisplayModeIsClampedSwitchedAndRestoredAtShutdown) {
  Start("wait 100\nquit\n");
  StepApp app(&log);
  // 9 lies beyond the last mode and is brought down to the highest one, which is 1600 wide.
  app.displayMode = 9;
  const plat::ScreenMode before = plat::GetScreenMode();
  int seenWidth = 0;
  // Run restores the old mode before it returns, so the switched mode can only be seen from inside
  // the loop. An update target gets its turn there.
  struct Watch : KSTUpdateTarget {
    int* width;
    explicit Watch(int* w) : width(w) {}
    void Update(std::uint32_t&) override { *width = plat::GetScreenMode().width; }
  };
  // It registers with the application's controller and runs in its loop.
  Watch watch(&seenWidth);
  EXPECT_EQ(app.Run(File().StoredPath().c_str()), KSTPlayerApp::kExitOrderly);
  EXPECT_EQ(seenWidth, 1600);
  // The mode from before the run is back by the time Run returns.
  EXPECT_EQ(plat::GetScreenMode().width, before.width);
  EXPECT_EQ(plat::GetScreenMode().height, before.height);
}

}  // namespace

namespace {

// The real resource steps, reached from outside.
class ResourceStepsApp : public KSTPlayerApp {
 public:
  ResourceStepsApp() : KSTPlayerApp(plat::HINSTANCE{}) {}
  using KSTPlayerApp::CreateResourceManager;
  using KSTPlayerApp::DeleteResourceManager;
  using KSTPlayerApp::PreloadOneResource;
  using KSTPlayerApp::UpdateResourceBudget;
};

TEST_F(RunTest, TheResourceStepsMakeUpdatePreloadWithAndDeleteTheManager) {
  ResourceStepsApp app;
  EXPECT_EQ(app.GetResourceManager(), nullptr);
  EXPECT_FALSE(app.PreloadOneResource());  // no manager yet: nothing
  // Updating the budget without a manager must also do nothing.
  app.UpdateResourceBudget();
  app.CreateResourceManager();
  KSTResourceManager* manager = app.GetResourceManager();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(KSTGetApp()->GetResourceManager(), manager);

  const KSTObjectCode shown{0, 4, 1};
  // The page is made active and the resource tied to it before the queue is built, so that the
  // resource has an active user when the queue is filled.
  manager->AddActivePage(shown);
  const std::uint32_t handle =
      manager->Append(std::make_unique<kst_test::FakeResourceFile>(kst_test::FakeResource(64)), 4, 0, 0);
  manager->AddResourceUser(handle, shown);
  manager->BuildPreloadQueue();
  app.UpdateResourceBudget();
  // However little memory the platform reports, the budget does not go below the minimum.
  EXPECT_GE(manager->GetBudget(), KSTResourceManager::kMinimumBudget);
  // The one queued resource is loaded by this call, which the next line confirms through its
  // handle.
  EXPECT_TRUE(app.PreloadOneResource());
  EXPECT_TRUE(manager->FindByHandle(handle)->IsLoaded());
  EXPECT_FALSE(app.PreloadOneResource());  // the queue holds nothing more to load

  // The manager owns the resource added above, so the handle and the manager pointer must not be
  // used after this.
  app.DeleteResourceManager();
  EXPECT_EQ(app.GetResourceManager(), nullptr);
  app.DeleteResourceManager();  // twice is harmless
}

}  // namespace
