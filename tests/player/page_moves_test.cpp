// The player's page moves over publications made by the test writer:
// the first page of the run, auto-advance chains, next and previous across
// chapters, the view's history, shuffled moves, the exit page, moves that
// wait for a running effect, pages that cannot be loaded or entered,
// chapter windows and closing views.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/actions.h"
#include "engine/chapter.h"
#include "engine/page.h"
#include "engine/publication.h"
#include "foundation/class_registry.h"
#include "foundation/file_manager.h"
#include "foundation/resource_identifier.h"
#include "foundation/resource_kind.h"
#include "platform/backend.h"
#include "platform/headless/headless_backend.h"
#include "platform/window/window.h"
#include "player/player_app.h"
#include "tests/support/opened_publication.h"
#include "tests/support/page_app.h"
#include "tests/support/page_doubles.h"
#include "tests/support/page_records.h"

namespace {

using kst_test::FakeRunView;
using kst_test::ObjectCode;
using kst_test::PageRecord;
using kst_test::PagedChapter;

// Page codes are group 0, class 4 and the page number; chapters use class 2 and views class 3.
KSTObjectCode Page(std::int32_t n) { return KSTObjectCode{0, 4, n}; }
// A move target of class 0 is relative to the view. In these tests 8 is next, 9 previous, 10 back,
// 11 forward, and 15 and 16 are shuffled moves.
KSTObjectCode Relative(std::int32_t k) { return KSTObjectCode{0, 0, k}; }
// The code that the first view of a run receives.
constexpr KSTObjectCode kMain{0, 3, 1};

using kst_test::PagesApp;

class PageMovesTest : public ::testing::Test {
 protected:
  // Opening a publication builds objects through the class registry, so the engine's classes and
  // the test's page object are registered before any test runs.
  static void SetUpTestSuite() {
    KSTRegisterAllClasses(KSTClassRegistry::Instance());
    kst_test::TestPageObject::RegisterClass();
  }

  void SetUp() override {
    plat::HeadlessOptions options;
    options.clockStart = 1000;
    options.limitMs = 100000000;  // the exit page waits for long spans of time
    std::string error;
    auto backend = plat::HeadlessBackend::Create(options, &error);
    ASSERT_NE(backend, nullptr) << error;
    // Taken before the backend is handed over. The move passes on ownership without relocating the
    // object, so the pointer stays good while the platform keeps the backend.
    clock = &backend->Clock();
    plat::SetBackend(std::move(backend));
    app = std::make_unique<PagesApp>();
  }
  // Some tests also call this midway to start afresh. The application goes before the file it
  // reads, and the platform goes last. The null check serves the test that drops the application
  // itself.
  void TearDown() override {
    if (app != nullptr) app->Close();
    app.reset();
    file.reset();
    plat::ShutdownPlatform(0);
  }

  void Open(const std::vector<PagedChapter>& chapters, const kst_test::PublicationRecord& publication = {}) {
    file = std::make_unique<kst_test::OpenedPublication>(kst_test::PagedPublication(publication, chapters));
    ASSERT_TRUE(app->Open(file->StoredPath()));
  }

  // A chapter holding pages first..last, each with one object.
  static PagedChapter Chapter(std::int32_t chapter, std::int32_t first, std::int32_t last,
                              kst_test::ChapterPropertiesRecord properties = {}) {
    // A last page below the first leaves the chapter empty: Chapter(1, 1, 0) has no pages.
    PagedChapter c{ObjectCode{0, 2, chapter}, properties, {}};
    for (std::int32_t p = first; p <= last; ++p) AddPage(c, p, PageRecord{});
    return c;
  }
  // The page's object gets ten times the page number as its instance, so page 1 holds object 10.
  static void AddPage(PagedChapter& chapter, std::int32_t n, const PageRecord& record) {
    kst_test::Folder page = record.Build(ObjectCode{0, 4, n});
    page.Child(kst_test::TestObjectFolder(n * 10));
    chapter.pages.push_back({ObjectCode{0, 4, n}, page});
  }

  // Moves the clock on and ticks the event queue.
  void RunFor(std::uint32_t ms) {
    // Steps of 50 ms give the queue many ticks, as in a real run. A span that is no multiple of 50
    // is rounded up: 120 would run 150 ms.
    for (std::uint32_t t = 0; t < ms; t += 50) {
      clock->Advance(50);
      app->Tick(plat::timeGetTime());
    }
  }

  // Takes the quit message when one was posted.
  bool QuitPosted() {
    plat::MSG msg;
    // Filtering on WM_QUIT alone leaves other messages queued. The quit is removed, so a second
    // call answers false until another one is posted.
    return plat::PeekMessageA(&msg, plat::HWND{}, plat::WM_QUIT, plat::WM_QUIT, plat::PM_REMOVE) != 0;
  }

  // Not owned; it belongs to the backend.
  plat::VirtualClock* clock = nullptr;
  std::unique_ptr<kst_test::OpenedPublication> file;
  std::unique_ptr<PagesApp> app;
};

TEST_F(PageMovesTest, TheRunStartsOnTheFirstPageOfTheFirstChapterThatHasOne) {
  // Chapter 1 is empty, so the search must go on to chapter 2 and its first page, 5.
  Open({Chapter(1, 1, 0), Chapter(2, 5, 6)});
  ASSERT_TRUE(app->MoveToFirstPage());
  ASSERT_EQ(app->GetRunViews().size(), 1u);
  EXPECT_EQ(app->View(0).GetCode(), kMain);
  EXPECT_EQ(app->Shown(), 5);
  EXPECT_TRUE(app->View(0).started);
  // Indexes count from 0, so a last index of 0 means a single history entry.
  EXPECT_EQ(app->View(0).GetHistory().GetLastIndex(), 0);
}

TEST_F(PageMovesTest, WithoutAPageTheRunHasNothingToShow) {
  Open({Chapter(1, 1, 0)});
  EXPECT_FALSE(app->MoveToFirstPage());
  EXPECT_TRUE(app->GetRunViews().empty());
  // Every numbered page was tried.
  ASSERT_EQ(app->missing.size(), 199u);
  // The failed attempts are noted in order: 199 entries, ending with page 199.
  EXPECT_EQ(app->missing.back(), Page(199));
}

TEST_F(PageMovesTest, AutoAdvanceChainsFromPageToPage) {
  PagedChapter chapter{ObjectCode{0, 2, 1}, {}, {}};
  PageRecord first, second, last;
  // Counted from the first move, page 1 is due to advance at 1000 ms and page 2 about 2000 ms
  // later. The checks at 900, 1100, 2900 and 3200 ms fall on either side of those times.
  first.autoAdvanceDelay = 1000;
  first.autoAdvancePage = ObjectCode{0, 4, 2};
  second.autoAdvanceDelay = 2000;
  second.autoAdvancePage = ObjectCode{0, 4, 3};
  AddPage(chapter, 1, first);
  AddPage(chapter, 2, second);
  AddPage(chapter, 3, last);
  Open({chapter});
  ASSERT_TRUE(app->Move(Page(1)));
  RunFor(900);
  EXPECT_EQ(app->Shown(), 1);
  RunFor(200);
  EXPECT_EQ(app->Shown(), 2);
  RunFor(1800);
  EXPECT_EQ(app->Shown(), 2);
  RunFor(300);
  EXPECT_EQ(app->Shown(), 3);
  // Automatic moves are recorded like any others: pages 1, 2 and 3 stand at indexes 0 to 2.
  EXPECT_EQ(app->View(0).GetHistory().GetLastIndex(), 2);

  // Leaving a page drops its pending auto-advance.
  ASSERT_TRUE(app->Move(Page(1)));
  // Half of page 1's delay has passed when the view leaves it. The 3000 ms that follow run well
  // past the time at which it would have moved on to page 2.
  RunFor(500);
  ASSERT_TRUE(app->Move(Page(3)));
  RunFor(3000);
  EXPECT_EQ(app->Shown(), 3);
}

TEST_F(PageMovesTest, NextAndPreviousCrossChapters) {
  Open({Chapter(1, 1, 2), Chapter(2, 3, 4)});
  ASSERT_TRUE(app->Move(Page(1)));
  // Pages 2 and 3 lie in different chapters, so the second step crosses the boundary.
  for (std::int32_t n : {2, 3, 4}) {
    ASSERT_TRUE(app->Move(Relative(8), kMain));
    EXPECT_EQ(app->Shown(), n);
  }
  // Past the last page the move fails, the view keeps its page, and the relative code itself is
  // noted as missing.
  EXPECT_FALSE(app->Move(Relative(8), kMain));
  EXPECT_EQ(app->Shown(), 4);
  ASSERT_EQ(app->missing.size(), 1u);
  EXPECT_EQ(app->missing[0], Relative(8));
  for (std::int32_t n : {3, 2, 1}) {
    ASSERT_TRUE(app->Move(Relative(9), kMain));
    EXPECT_EQ(app->Shown(), n);
  }
  // Going back from the first page fails in the same way, without wrapping round to page 4.
  EXPECT_FALSE(app->Move(Relative(9), kMain));
  EXPECT_EQ(app->Shown(), 1);
  // A relative move whose view code names no view uses the last view.
  ASSERT_TRUE(app->Move(Relative(8), {0, 3, 42}));
  EXPECT_EQ(app->Shown(), 2);
}

TEST_F(PageMovesTest, BackAndForwardOverAFullHistory) {
  Open({Chapter(1, 1, 25)});
  // Twenty-five moves overflow a history of twenty, which leaves pages 6 to 25 with page 25
  // current.
  for (std::int32_t n = 1; n <= 25; ++n) ASSERT_TRUE(app->Move(Page(n)));
  ASSERT_TRUE(app->Move(Relative(10), kMain));
  EXPECT_EQ(app->Shown(), 24);
  ASSERT_TRUE(app->Move(Relative(11), kMain));
  EXPECT_EQ(app->Shown(), 25);
  EXPECT_FALSE(app->Move(Relative(11), kMain));
  // Unlike a failed next or previous, a failed back or forward is noted with the zero code.
  EXPECT_EQ(app->missing.back(), KSTObjectCode::Zero());
  int backs = 0;
  while (app->Move(Relative(10), kMain)) ++backs;
  // From the newest of twenty entries there are 19 steps to the oldest; the twentieth attempt
  // fails and ends the loop.
  EXPECT_EQ(backs, 19);
  EXPECT_EQ(app->Shown(), 6);  // the oldest of the twenty kept
  EXPECT_EQ(app->missing.back(), KSTObjectCode::Zero());
  // Back and forward were not pushed; a new move discards what lay ahead.
  ASSERT_TRUE(app->Move(Relative(11), kMain));
  EXPECT_EQ(app->Shown(), 7);
  // The history stands at page 7 with 8 to 25 ahead. This move cuts those off and leaves 6, 7, 1,
  // so forward has nowhere to go and back returns to 7.
  ASSERT_TRUE(app->Move(Page(1)));
  EXPECT_FALSE(app->Move(Relative(11), kMain));
  ASSERT_TRUE(app->Move(Relative(10), kMain));
  EXPECT_EQ(app->Shown(), 7);
}

TEST_F(PageMovesTest, ShuffledMovesNeverRepeatAndReachEveryPage) {
  Open({Chapter(1, 1, 5), Chapter(2, 6, 6)});
  ASSERT_TRUE(app->Move(Page(1)));
  std::set<std::int32_t> reached{1};
  for (int i = 0; i < 120; ++i) {
    clock->Advance(17);  // the order is seeded from the clock
    const std::int32_t before = app->Shown();
    // Every seventh move, starting with the first, uses code 15 and the rest use 16, so both kinds
    // are held to the same rules.
    ASSERT_TRUE(app->Move(Relative(i % 7 == 0 ? 15 : 16), kMain));
    const std::int32_t now = app->Shown();
    // No move may answer the page already shown, even where one shuffled order ends and the next
    // begins.
    ASSERT_NE(now, before) << "move " << i;
    ASSERT_GE(now, 1);
    ASSERT_LE(now, 5);  // within the chapter
    reached.insert(now);
  }
  EXPECT_EQ(reached.size(), 5u);
  // A chapter of one page answers that page.
  ASSERT_TRUE(app->Move(Page(6)));
  // The rule against repeats gives way here, since page 6 is the only candidate; the move still
  // succeeds.
  ASSERT_TRUE(app->Move(Relative(16), kMain));
  EXPECT_EQ(app->Shown(), 6);
}

// With three pages under one code, no page with a different code can be found. The search has to
// give up and accept the same code instead of looping for ever.
TEST_F(PageMovesTest, ShuffledMovesEndWhenPagesShareACode) {
  PagedChapter chapter{ObjectCode{0, 2, 1}, {}, {}};
  for (int i = 0; i < 3; ++i) AddPage(chapter, 1, PageRecord{});
  Open({chapter});
  ASSERT_TRUE(app->Move(Page(1)));
  ASSERT_TRUE(app->Move(Relative(16), kMain));
  EXPECT_EQ(app->Shown(), 1);
}

TEST_F(PageMovesTest, TheExitPageStaysForItsTimeThenTheProgramQuits) {
  kst_test::PublicationRecord publication;
  // The table in the next test shows that 0x30 alone quits at once, so bit 0x04 is what turns the
  // exit page on.
  publication.properties.flags = 0x34;
  publication.properties.exitPage = ObjectCode{0, 4, 9};
  publication.properties.exitPageSeconds = 5;
  PagedChapter chapter = Chapter(1, 1, 1);
  AddPage(chapter, 9, PageRecord{});
  Open({chapter}, publication);
  ASSERT_TRUE(app->Move(Page(1)));
  app->Exit();
  EXPECT_EQ(app->Shown(), 9);
  // The stay is 5000 ms: at 4900 ms the program must still run, and at 5100 ms it must have quit.
  RunFor(4900);
  EXPECT_FALSE(QuitPosted());
  RunFor(200);
  EXPECT_TRUE(QuitPosted());
}

TEST_F(PageMovesTest, ExitRequestsThatQuitAtOnceOrNever) {
  struct Case {
    const char* what;
    std::uint32_t flags;
    ObjectCode exitPage;
    std::int32_t seconds;
    bool quitsAtOnce;
    bool quitsLater;  // within ten minutes
  };
  // In the last row 3,000,000 s is 3,000,000,000 ms, more than a signed 32-bit number holds
  // (2,147,483,647).
  const Case cases[] = {
      {"no exit page flag", 0x30, ObjectCode{0, 4, 9}, 5, true, false},
      {"no such page", 0x34, ObjectCode{0, 4, 8}, 5, true, false},
      {"never", 0x34, ObjectCode{0, 4, 9}, -1, false, false},
      {"negative is never", 0x34, ObjectCode{0, 4, 9}, -7, false, false},
      // 3,000,000 s does not wrap into a short stay.
      {"very long", 0x34, ObjectCode{0, 4, 9}, 3000000, false, false},
  };
  for (const Case& c : cases) {
    // Each case needs a fresh application and clock. The fixture has already set one up, so it is
    // torn down first; the last case stays open for the check after the loop.
    TearDown();
    SetUp();
    kst_test::PublicationRecord publication;
    publication.properties.flags = c.flags;
    publication.properties.exitPage = c.exitPage;
    publication.properties.exitPageSeconds = c.seconds;
    PagedChapter chapter = Chapter(1, 1, 1);
    AddPage(chapter, 9, PageRecord{});
    Open({chapter}, publication);
    ASSERT_TRUE(app->Move(Page(1)));
    app->Exit();
    // This takes the quit message away, so the check after ten minutes sees only a quit posted
    // since.
    EXPECT_EQ(QuitPosted(), c.quitsAtOnce) << c.what;
    if (!c.quitsAtOnce) {
      EXPECT_EQ(app->Shown(), 9) << c.what;
    }
    // One jump with a single tick is enough here; RunFor would need 12,000 ticks.
    clock->Advance(600000);
    app->Tick(plat::timeGetTime());
    EXPECT_EQ(QuitPosted(), c.quitsLater) << c.what;
  }
  // A second exit request while the exit page is shown quits at once.
  EXPECT_FALSE(QuitPosted());
  // The application is still that of the last case, with page 9 shown and a long stay ahead.
  app->Exit();
  EXPECT_TRUE(QuitPosted());
}

TEST_F(PageMovesTest, AMoveThatWaitsForAnEffectKeepsItsViewAndStepsTheHistoryOnce) {
  // The chapter window matters because a relative move that names no known view uses the last
  // view. Were the waiting move to lose its view code, it would land in that window.
  kst_test::ChapterPropertiesRecord own;
  own.ownWindow = 1;
  Open({Chapter(1, 1, 3), Chapter(2, 4, 4, own)});
  for (std::int32_t n : {1, 2, 3}) ASSERT_TRUE(app->Move(Page(n)));
  ASSERT_TRUE(app->Move(Page(4)));  // opens the chapter's window, the last view
  ASSERT_EQ(app->GetRunViews().size(), 2u);
  FakeRunView& main = app->View(0);
  main.exitEffects = true;

  // The move reports success although it is only waiting for the effect to end.
  ASSERT_TRUE(app->Move(Relative(10), kMain));  // back, while page 3 runs its exit effect
  EXPECT_EQ(app->Shown(0), 0);
  EXPECT_EQ(main.GetHistory().GetCurrentIndex(), 2);  // not yet moved
  RunFor(100);  // retried every 10 ms while the effect runs
  EXPECT_EQ(app->Shown(0), 0);
  main.effectRunning = false;
  // Switched off together with the running effect, so that the retried move does not meet a new
  // one.
  main.exitEffects = false;
  RunFor(100);
  EXPECT_EQ(app->Shown(0), 2);
  EXPECT_EQ(app->Shown(1), 4);  // the chapter window kept its page
  // The index went from 2 to 1, a single step, however often the move was retried meanwhile.
  EXPECT_EQ(main.GetHistory().GetCurrentIndex(), 1);
  EXPECT_EQ(main.GetHistory().GetLastIndex(), 2);  // not pushed
  ASSERT_TRUE(app->Move(Relative(11), kMain));
  EXPECT_EQ(app->Shown(0), 3);
}

TEST_F(PageMovesTest, APageThatCannotBeLoadedLeavesTheViewAsItWas) {
  PagedChapter chapter = Chapter(1, 1, 1);
  // Page 2 exists in the chapter, but its object cannot be loaded, so the move fails after the
  // page has been found.
  kst_test::Folder broken = PageRecord{}.Build(ObjectCode{0, 4, 2});
  broken.Child(kst_test::TestObjectFolder(20, -2));
  chapter.pages.push_back({ObjectCode{0, 4, 2}, broken});
  Open({chapter});
  ASSERT_TRUE(app->Move(Page(1)));
  EXPECT_FALSE(app->Move(Page(2)));
  EXPECT_EQ(app->Shown(), 1);
  // The view's last note is still that page 1 is shown; nothing may follow it that leaves the view
  // empty.
  EXPECT_EQ(app->View(0).log.back(), "show 1");
  EXPECT_EQ(app->View(0).GetHistory().GetLastIndex(), 0);
  // Still shown and registered: the page's object answers for this view.
  EXPECT_NE(app->FindReceiver({kst_test::kTestObjectGroup, kst_test::kTestObjectClassId, 10}, kMain, Page(1)),
            nullptr);
  // Next from page 1 leads to the same broken page and must fail just as harmlessly.
  EXPECT_FALSE(app->Move(Relative(8), kMain));
  EXPECT_EQ(app->Shown(), 1);
}

TEST_F(PageMovesTest, ARefusedChapterPasswordGoesToTheRefusedPasswordPage) {
  kst_test::PublicationRecord publication;
  publication.properties.hasPasswords = 1;
  // Chapters 1 and 3 share one entry and chapter 2 has its own, so the move to page 2 is refused
  // while page 3 stays open to the player.
  publication.properties.passwords = {{"", {ObjectCode{0, 2, 1}, ObjectCode{0, 2, 3}}}, {"secret", {ObjectCode{0, 2, 2}}}};
  publication.properties.refusedPasswordPage = ObjectCode{0, 4, 3};
  Open({Chapter(1, 1, 1), Chapter(2, 2, 2), Chapter(3, 3, 3)}, publication);
  ASSERT_TRUE(app->Move(Page(1)));
  // The move still counts as successful, because it ends on a page, though not the one asked for.
  ASSERT_TRUE(app->Move(Page(2)));  // no password given: refused
  EXPECT_EQ(app->Shown(), 3);

  TearDown();
  SetUp();
  // A zero code means there is no page for refusals, so the move fails and page 1 stays.
  publication.properties.refusedPasswordPage = ObjectCode{0, 0, 0};
  Open({Chapter(1, 1, 1), Chapter(2, 2, 2)}, publication);
  ASSERT_TRUE(app->Move(Page(1)));
  EXPECT_FALSE(app->Move(Page(2)));
  EXPECT_EQ(app->Shown(), 1);
}

TEST_F(PageMovesTest, ChapterWindowsOpenAsTheirOwnViewsAndCloseAlone) {
  kst_test::ChapterPropertiesRecord own;
  own.ownWindow = 1;
  own.title = "Side";
  Open({Chapter(1, 1, 1), Chapter(2, 2, 2, own)});
  ASSERT_TRUE(app->Move(Page(1)));
  // The move names the main view, but the chapter's own window wins: a second view is made and the
  // main one keeps page 1.
  ASSERT_TRUE(app->Move(Page(2), kMain));
  ASSERT_EQ(app->GetRunViews().size(), 2u);
  EXPECT_EQ(app->View(1).GetCode(), (KSTObjectCode{0, 3, 2}));
  EXPECT_EQ(app->owners[1], app->View(0).GetWindow());
  EXPECT_EQ(app->titles[1], "Side");
  EXPECT_EQ(app->Shown(0), 1);
  EXPECT_EQ(app->Shown(1), 2);

  app->CloseView(plat::HWND(999));  // no view's window
  EXPECT_EQ(app->GetRunViews().size(), 2u);
  // The reference is used after the view has left the list, so the application must keep the
  // object alive for a while after closing it.
  FakeRunView& side = app->View(1);
  app->CloseView(side.GetWindow());
  // Still there for the rest of its window's close message.
  side.log.push_back("closed");
  EXPECT_EQ(side.shown, nullptr);
  ASSERT_EQ(app->GetRunViews().size(), 1u);
  EXPECT_EQ(app->Shown(0), 1);
  EXPECT_FALSE(QuitPosted());
  KSTPage* sidePage = app->GetPublication()->FindPage(Page(2));
  // A count of 0 shows that no view holds the page any more, though the publication still has it.
  EXPECT_EQ(sidePage->GetRefCount(), 0);  // it left the closed view

  app->CloseView(app->View(0).GetWindow());
  EXPECT_TRUE(app->GetRunViews().empty());
  // Closing the side view posted no quit; closing the last view does.
  EXPECT_TRUE(QuitPosted());
}

TEST_F(PageMovesTest, ClosingTheMainWindowAsksTheExitPassword) {
  kst_test::PublicationRecord publication;
  // Bit 0x40 is the one that makes leaving depend on the exit password.
  publication.properties.flags = 0x70;
  publication.properties.exitPassword = "bye";
  Open({Chapter(1, 1, 1)}, publication);
  ASSERT_TRUE(app->Move(Page(1)));
  app->CloseView(app->View(0).GetWindow());
  // The fake refuses the password until told otherwise, so the close request is dropped and the
  // view survives with its page.
  EXPECT_EQ(app->exitPasswordAsks, 1);
  ASSERT_EQ(app->GetRunViews().size(), 1u);
  EXPECT_EQ(app->Shown(), 1);
  EXPECT_FALSE(QuitPosted());
  app->exitPasswordAnswer = true;
  app->CloseView(app->View(0).GetWindow());
  EXPECT_TRUE(app->GetRunViews().empty());
  EXPECT_TRUE(QuitPosted());
}

TEST_F(PageMovesTest, TheRunShowsTheFirstPageAndEndsWhenThePageQuits) {
  // The first page asks to leave 200 ms after it starts.
  PageRecord record;
  kst_test::ActionCommon exit;
  // The target is the application's own code, and 102 is the action with which a page asks to
  // leave.
  exit.target = ObjectCode{0, 0, 1};
  exit.code = 102;
  record.events.push_back(kst_test::EventFolder({kst_test::GotoActionFolder(exit, ObjectCode{0, 0, 0})}, {200}));
  record.triggers = {kst_test::AutoStartTriggerFolder()};
  // Ties the trigger to the first event in the list, index 0.
  record.triggerEvents = {0};
  PagedChapter chapter{ObjectCode{0, 2, 1}, {}, {}};
  AddPage(chapter, 1, record);
  kst_test::PublicationRecord publication;
  publication.properties.title = "Book";
  file = std::make_unique<kst_test::OpenedPublication>(kst_test::PagedPublication(publication, {chapter}));
  // Only one application is the global one, so the fixture's is dropped before another is made.
  app.reset();
  PagesApp run;
  EXPECT_EQ(run.Run(file->StoredPath().c_str()), KSTPlayerApp::kExitOrderly);
  EXPECT_EQ(run.titles, (std::vector<std::string>{"Book"}));
  EXPECT_TRUE(run.GetRunViews().empty());  // closed by the shutdown
  // The clock started at 1000 and the exit event waits 200 ms.
  EXPECT_GE(plat::timeGetTime(), 1200u);
}

}  // namespace
