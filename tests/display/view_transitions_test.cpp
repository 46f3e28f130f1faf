// Page transitions through the effect manager's interface, with the real
// player views over a publication of the test writer: an entry effect
// that cannot run modally becomes the screen buffer's pending effect and
// holds back both the page's start and the next page move; a modal one
// runs at once over the page rectangle; an exit effect runs as the page
// leaves; an unknown name is no transition.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "display/player_view.h"
#include "engine/page.h"
#include "foundation/class_registry.h"
#include "platform/backend.h"
#include "platform/headless/headless_backend.h"
#include "tests/support/opened_publication.h"
#include "tests/support/page_app.h"
#include "tests/support/page_records.h"

namespace {

using kst_test::ObjectCode;
using kst_test::PagedChapter;
using kst_test::PageRecord;

// Shared by a test, the fake manager and its effects: the fakes append to events, while the test
// sets modal and done to decide how an effect behaves. Effects write here even from their
// destructor, so the log has to outlive them.
struct EffectLog {
  std::vector<std::string> events;
  bool modal = false;
  bool done = false;
};

class FakeFX : public KSTFX {
 public:
  FakeFX(std::string name, EffectLog* log) : name_(std::move(name)), log_(log) {}
  ~FakeFX() override { log_->events.push_back(name_ + " deleted"); }
  bool IsDone() const override { return log_->done; }
  // While modal is false this refuses, and the view then calls Start and keeps the effect pending
  // instead of calling RunModal.
  bool CanRunModal(int pageFlag) override { return log_->modal && pageFlag == 1; }
  // Draws nothing. The size of the rectangle, the page flag and the reverse value go into one
  // text, so a 400 by 300 page gives "Fade modal 400x300 1 0".
  void RunModal(const KSTRect& rect, int pageFlag, int reverse) override {
    log_->events.push_back(name_ + " modal " + std::to_string(rect.Width()) + "x" + std::to_string(rect.Height()) +
                           " " + std::to_string(pageFlag) + " " + std::to_string(reverse));
  }
  void Start(int reverse) override {
    log_->events.push_back(name_ + " start");
    // The base class still gets the call, so the override adds a log entry without replacing the
    // normal start.
    KSTFX::Start(reverse);
  }

 private:
  std::string name_;
  EffectLog* log_;
};

class FakeFXManager : public KSTFXManager {
 public:
  explicit FakeFXManager(EffectLog* log) : log_(log) {}
  std::unique_ptr<KSTFX> CreateEffect(const FXParams& params, KSTDrawingSurface*, KSTDrawingSurface*,
                                      KSTDrawingSurface*) override {
    // A null name becomes "", because a std::string can't be built from a null pointer.
    const std::string name = params.GetName().CStr() != nullptr ? params.GetName().CStr() : "";
    // Returns before anything is logged, so an unknown or empty name leaves no event at all. The
    // empty names of page 2 end here too.
    if (name != "Fade" && name != "Wipe") return nullptr;
    log_->events.push_back(name + " made");
    return std::make_unique<FakeFX>(name, log_);
  }

 private:
  EffectLog* log_;
};

// The page application with the player's own views and the fake effects.
class ViewsApp : public kst_test::PagesApp {
 public:
  explicit ViewsApp(EffectLog* log) : effects(log) {}
  // Calls KSTPlayerApp directly, stepping over the PagesApp class in between, so that real player
  // views are made. The unchecked cast in Main() depends on this.
  std::unique_ptr<KSTRunView> MakePlayerView(const KSTObjectCode& code, plat::HWND owner, std::uint32_t style,
                                             const char* title) override {
    return KSTPlayerApp::MakePlayerView(code, owner, style, title);
  }
  KSTFXManager* GetFXManager() override { return &effects; }
  KSTPlayerView& Main() { return static_cast<KSTPlayerView&>(*GetRunViews().at(0)); }

  FakeFXManager effects;
};

class ViewTransitionsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { KSTRegisterAllClasses(KSTClassRegistry::Instance()); }

  void SetUp() override {
    plat::HeadlessOptions options;
    options.limitMs = 100000000;
    std::string error;
    auto backend = plat::HeadlessBackend::Create(options, &error);
    ASSERT_NE(backend, nullptr) << error;
    // The clock's address has to be taken before the move, which leaves backend null. It stays
    // valid because the move hands over ownership and doesn't relocate the object.
    clock = &backend->Clock();
    plat::SetBackend(std::move(backend));
    app = std::make_unique<ViewsApp>(&log);
  }
  // Goes from user to used: the application closes first, then the publication it had open is
  // released, and the platform shuts down last. The null check covers a SetUp that stopped at its
  // assertion before making the application.
  void TearDown() override {
    if (app != nullptr) app->Close();
    app.reset();
    file.reset();
    plat::ShutdownPlatform(0);
  }

  // Page 1 with the given transitions, then page 2 with none.
  void Open(const std::string& entry, const std::string& exit) {
    PagedChapter chapter{ObjectCode{0, 2, 1}, {}, {}};
    PageRecord first;
    // This size comes back as the rectangle in the modal events, "400x300".
    first.right = 400;
    first.bottom = 300;
    first.entry.name = entry;
    first.exit.name = exit;
    chapter.pages.push_back({ObjectCode{0, 4, 1}, first.Build(ObjectCode{0, 4, 1})});
    chapter.pages.push_back({ObjectCode{0, 4, 2}, PageRecord{}.Build(ObjectCode{0, 4, 2})});
    file = std::make_unique<kst_test::OpenedPublication>(kst_test::PagedPublication({}, {chapter}));
    ASSERT_TRUE(app->Open(file->StoredPath()));
  }

  // Moves in steps of 10 ms with a tick after each, so RunFor(50) gives five ticks, and 25 would
  // be rounded up to three. One big jump of the clock would give a single tick and so a single
  // retry.
  void RunFor(std::uint32_t ms) {
    for (std::uint32_t t = 0; t < ms; t += 10) {
      clock->Advance(10);
      app->Tick(plat::timeGetTime());
    }
  }

  plat::VirtualClock* clock = nullptr;
  EffectLog log;
  std::unique_ptr<kst_test::OpenedPublication> file;
  std::unique_ptr<ViewsApp> app;
};

TEST_F(ViewTransitionsTest, APendingEntryEffectHoldsBackThePageStartAndTheNextMove) {
  Open("Fade", "");
  ASSERT_TRUE(app->Move(KSTObjectCode{0, 4, 1}));
  KSTPlayerView& view = app->Main();
  // Start was called and RunModal wasn't, because modal is still false; without a "deleted" entry
  // the effect is known to be alive.
  EXPECT_EQ(log.events, (std::vector<std::string>{"Fade made", "Fade start"}));
  EXPECT_FALSE(view.IsSurfaceReady());
  EXPECT_FALSE(view.IsPageStarted());

  // The old page leaves; the new one waits for the effect, tried again
  // every 10 ms.
  EXPECT_TRUE(app->Move(KSTObjectCode{0, 4, 2}));
  EXPECT_EQ(app->Shown(), 0);
  RunFor(50);
  EXPECT_EQ(app->Shown(), 0);

  // From here the effect reports its end, so a later tick can drop it and let the waiting move go
  // through.
  log.done = true;
  RunFor(50);
  EXPECT_EQ(app->Shown(), 2);
  EXPECT_EQ(log.events.back(), "Fade deleted");
}

TEST_F(ViewTransitionsTest, ThePageStartsFromUpdateOnceThePendingEffectIsDone) {
  Open("Fade", "");
  ASSERT_TRUE(app->Move(KSTObjectCode{0, 4, 1}));
  KSTPlayerView& view = app->Main();
  view.Update();
  EXPECT_FALSE(view.IsPageStarted());
  log.done = true;
  // The same call left the page unstarted a moment ago; the changed answer of IsDone is the sole
  // difference.
  view.Update();
  EXPECT_TRUE(view.IsPageStarted());
}

TEST_F(ViewTransitionsTest, AModalEntryEffectRunsOverThePageAndThePageStartsAfterIt) {
  // Has to be set before the move, since the view asks CanRunModal while the page is entering.
  log.modal = true;
  Open("Fade", "");
  ASSERT_TRUE(app->Move(KSTObjectCode{0, 4, 1}));
  EXPECT_EQ(log.events, (std::vector<std::string>{"Fade made", "Fade modal 400x300 1 0", "Fade deleted"}));
  EXPECT_TRUE(app->Main().IsPageStarted());
  EXPECT_TRUE(app->Main().IsSurfaceReady());
}

TEST_F(ViewTransitionsTest, TheExitEffectRunsAsThePageLeavesAndUnknownNamesAreNone) {
  log.modal = true;
  Open("No such effect", "Wipe");
  ASSERT_TRUE(app->Move(KSTObjectCode{0, 4, 1}));
  EXPECT_TRUE(log.events.empty());
  EXPECT_TRUE(app->Main().IsPageStarted());
  ASSERT_TRUE(app->Move(KSTObjectCode{0, 4, 2}));
  // Page 2 has no entry effect, so these three events all come from page 1 leaving.
  EXPECT_EQ(log.events, (std::vector<std::string>{"Wipe made", "Wipe modal 400x300 1 0", "Wipe deleted"}));
  EXPECT_EQ(app->Shown(), 2);
}

}  // namespace
