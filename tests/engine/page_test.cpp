// Pages: the page record, bodies loaded through the page cache and evicted
// oldest first beyond ten, bodies that fail half-way, instances for a
// second view, and what a page does when it starts.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/actions.h"
#include "engine/chapter.h"
#include "engine/page.h"
#include "engine/page_manager.h"
#include "engine/publication.h"
#include "foundation/class_registry.h"
#include "foundation/file_manager.h"
#include "foundation/resource_identifier.h"
#include "foundation/resource_kind.h"
#include "foundation/resource_manager.h"
#include "kstfile/compiled_file.h"
#include "platform/backend.h"
#include "platform/headless/headless_backend.h"
#include "tests/support/fake_resource_file.h"
#include "tests/support/opened_publication.h"
#include "tests/support/page_doubles.h"
#include "tests/support/page_records.h"
#include "tests/support/recording_app.h"
#include "tests/support/sound_fakes.h"
#include "media/sound_manager.h"
#include "platform/media/mixer.h"

namespace {

using kst_test::ObjectCode;
using kst_test::PageField;
using kst_test::PageRecord;
using kst_test::RecordBuilder;

KSTObjectCode Code(std::int16_t g, std::int16_t c, std::int32_t i) { return KSTObjectCode{g, c, i}; }

// Fixture that writes a publication file, opens it for the page cache and reads the publication
// back. Declaration order matters: publication comes after manager, file, ref and lock and so is
// destroyed before them, and manager must still be there when the pages leave the cache.
class PageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    KSTRegisterAllClasses(KSTClassRegistry::Instance());
    kst_test::TestPageObject::RegisterClass();
  }

  void SetUp() override {
    plat::HeadlessOptions options;
    options.clockStart = 1000;
    std::string error;
    auto backend = plat::HeadlessBackend::Create(options, &error);
    ASSERT_NE(backend, nullptr) << error;
    // Taken before the backend is handed over; the object itself does not move, so the pointer
    // stays valid until ShutdownPlatform.
    clock = &backend->Clock();
    plat::SetBackend(std::move(backend));
    app.fileManager = &fileManager;
    app.pageManager = &manager;
  }
  // Undoes Open in reverse: the publication goes while the file it was read from is still open,
  // and the platform goes last.
  void TearDown() override {
    publication.reset();
    lock.reset();
    ref.reset();
    file.reset();
    plat::ShutdownPlatform(0);
  }

  // Writes the chapters, opens the file for the page cache and reads the
  // publication from it.
  void Open(const std::vector<kst_test::PagedChapter>& chapters) {
    // Open may be called again within one test. The old publication, lock and ref are dropped
    // before file is reassigned, since that destroys the file they rest on.
    publication.reset();
    lock.reset();
    ref.reset();
    file = std::make_unique<kst_test::OpenedPublication>(
        kst_test::PagedPublication(kst_test::PublicationRecord{}, chapters));
    ref = std::make_unique<KSTPublicationFileRef>(
        KSTExternalResourceIdentifier(static_cast<std::int16_t>(KSTResourceLocation::AsStored),
                                      file->StoredPath().c_str(), static_cast<std::int32_t>(KSTResourceKind::Other)));
    app.publicationFileRef = ref.get();
    lock = std::make_unique<KSTPublicationFileLock>();
    ASSERT_TRUE(lock->Open());
    publication = KSTLoadPlayerPublication(*lock->GetFile());
    ASSERT_NE(publication, nullptr);
    app.publication = publication.get();
  }

  // One chapter of `pages` pages, each with `objects` objects.
  static kst_test::PagedChapter Chapter(int pages, int objects) {
    kst_test::PagedChapter chapter{ObjectCode{0, 2, 1}, {}, {}};
    for (int p = 1; p <= pages; ++p) {
      kst_test::Folder page = PageRecord{}.Build(ObjectCode{0, 4, p});
      // Instance numbers are the page number times 100 plus the object number, so object 2 of page
      // 1 is 102. They stay distinct across pages for up to 99 objects a page.
      for (int o = 1; o <= objects; ++o) page.Child(kst_test::TestObjectFolder(p * 100 + o, o));
      chapter.pages.push_back({ObjectCode{0, 4, p}, page});
    }
    return chapter;
  }

  // n is the page's instance number and must exist in the open publication. The check is an EXPECT
  // because ASSERT cannot be used in a function that returns a value.
  KSTPage& PageAt(std::int32_t n) {
    KSTPage* page = publication->FindPage(Code(0, 4, n));
    EXPECT_NE(page, nullptr);
    return *page;
  }

  plat::VirtualClock* clock = nullptr;
  kst_test::RecordingApp app;
  KSTPlayerFileManager fileManager;
  KSTPlayerPageManager manager;
  std::unique_ptr<kst_test::OpenedPublication> file;
  std::unique_ptr<KSTPublicationFileRef> ref;
  std::unique_ptr<KSTPublicationFileLock> lock;
  std::unique_ptr<KSTPlayerPublication> publication;
};

TEST_F(PageTest, ReadsTheWholeRecord) {
  PageRecord record;
  record.backgroundColour = 0x00112233;
  record.left = 1, record.top = 2, record.right = 801, record.bottom = 602;
  record.name = "Contents";
  record.autoAdvanceDelay = 3000;
  record.autoAdvancePage = ObjectCode{0, 4, 2};
  record.entry = {"Blind", std::nullopt, 0, {}};
  record.exit = {"Fade", std::nullopt, 0, {}};
  record.stopSounds = 5;
  Open({{ObjectCode{0, 2, 1}, {}, {{ObjectCode{0, 4, 1}, record.Build(ObjectCode{0, 4, 1})}}}});
  const KSTPage::KSTPageProperties& p = PageAt(1).GetPageProperties();
  EXPECT_EQ(p.backgroundColour, 0x00112233);
  EXPECT_EQ(p.pageRect, KSTRect(1, 2, 801, 602));
  EXPECT_STREQ(PageAt(1).GetName().CStr(), "Contents");
  EXPECT_EQ(p.autoAdvanceDelay, 3000);
  EXPECT_EQ(p.autoAdvancePage, Code(0, 4, 2));
  EXPECT_STREQ(p.entryTransition.GetName().CStr(), "Blind");
  EXPECT_STREQ(p.exitTransition.GetName().CStr(), "Fade");
  EXPECT_EQ(p.stopSounds, 5);
  EXPECT_EQ(PageAt(1).GetBackgroundColour(), 0x00112233u);
}

// A record may stop early, and the fields it lacks take their defaults: -1 for the delay, the zero
// code for the target and 0 for the stop byte. Cutting the timed record after the delay, for
// example, keeps 500 but gives a zero target and a stop byte of 0, though page 9 and 7 were set.
TEST_F(PageTest, OlderRecordsTakeTheDefaults) {
  struct Case {
    const char* what;
    PageRecord record;
    PageField cutAfter;
    std::int32_t colour;
    std::int32_t delay;
    KSTObjectCode target;
    std::uint8_t stop;
  };
  PageRecord timed;
  timed.autoAdvanceDelay = 500;
  timed.autoAdvancePage = ObjectCode{0, 4, 9};
  timed.stopSounds = 7;
  PageRecord untimed;
  untimed.stopSounds = 2;  // right after the delay: no target is read
  const Case cases[] = {
      {"no stop byte", timed, PageField::AutoAdvancePage, -1, 500, Code(0, 4, 9), 0},
      {"no target", timed, PageField::AutoAdvanceDelay, -1, 500, KSTObjectCode::Zero(), 0},
      {"no delay", timed, PageField::Name, -1, -1, KSTObjectCode::Zero(), 0},
      {"untimed", untimed, PageField::StopSounds, -1, -1, KSTObjectCode::Zero(), 2},
  };
  for (const Case& c : cases) {
    Open({{ObjectCode{0, 2, 1},
           {},
           {{ObjectCode{0, 4, 1}, c.record.Build(ObjectCode{0, 4, 1}, c.record.EndOf(c.cutAfter))}}}});
    const KSTPage::KSTPageProperties& p = PageAt(1).GetPageProperties();
    EXPECT_EQ(p.backgroundColour, c.colour) << c.what;
    EXPECT_EQ(p.autoAdvanceDelay, c.delay) << c.what;
    EXPECT_EQ(p.autoAdvancePage, c.target) << c.what;
    EXPECT_EQ(p.stopSounds, c.stop) << c.what;
    // The transitions and events after the data are still read.
    EXPECT_EQ(p.GetEventList().GetCount(), 0u) << c.what;
  }
}

// The publication reads page headers only; the first AddRef reads the objects. Release lowers the
// count but leaves the body in the cache, where it stays until Evict picks it or the publication
// is deleted.
TEST_F(PageTest, BodiesLoadOnFirstUseAndStayCached) {
  Open({Chapter(2, 3)});
  KSTPage& page = PageAt(1);
  EXPECT_EQ(page.GetChildCount(), 0);  // the header only
  ASSERT_TRUE(page.AddRef());
  EXPECT_EQ(page.GetChildCount(), 3);
  EXPECT_TRUE(page.AddRef());
  EXPECT_EQ(page.GetRefCount(), 2);
  page.Release();
  page.Release();
  EXPECT_EQ(page.GetRefCount(), 0);
  EXPECT_EQ(page.GetChildCount(), 3);
  EXPECT_TRUE(manager.IsCached(page));
  ASSERT_TRUE(page.AddRef());  // from the cache: not read again
  EXPECT_EQ(page.GetChildCount(), 3);
  page.Release();
}

TEST_F(PageTest, EvictsTheOldestUnusedBodyBeyondTen) {
  Open({Chapter(12, 2)});
  for (int n = 1; n <= 10; ++n) {
    // Gives each load its own time, without which no page would be the oldest.
    clock->Advance(10);
    ASSERT_TRUE(PageAt(n).AddRef());
    PageAt(n).Release();
  }
  manager.Evict();  // ten: nothing goes
  EXPECT_EQ(manager.GetCachedCount(), 10u);

  // The oldest is in use: the next oldest goes, one per step.
  ASSERT_TRUE(PageAt(1).AddRef());
  clock->Advance(10);
  ASSERT_TRUE(PageAt(11).AddRef());
  PageAt(11).Release();
  clock->Advance(10);
  ASSERT_TRUE(PageAt(12).AddRef());
  PageAt(12).Release();
  EXPECT_EQ(manager.GetCachedCount(), 12u);
  // One call drops at most one body: 12 to 11 by losing page 2, then 11 to 10 by losing page 3.
  // The third call finds ten and leaves them.
  manager.Evict();
  EXPECT_EQ(manager.GetCachedCount(), 11u);
  EXPECT_TRUE(manager.IsCached(PageAt(1)));
  EXPECT_FALSE(manager.IsCached(PageAt(2)));
  EXPECT_EQ(PageAt(2).GetChildCount(), 0);
  manager.Evict();
  EXPECT_FALSE(manager.IsCached(PageAt(3)));
  manager.Evict();
  EXPECT_EQ(manager.GetCachedCount(), 10u);
  EXPECT_EQ(PageAt(1).GetChildCount(), 2);
  PageAt(1).Release();

  // An evicted body comes back whole.
  ASSERT_TRUE(PageAt(2).AddRef());
  EXPECT_EQ(PageAt(2).GetChildCount(), 2);
  PageAt(2).Release();
  // Deleting the publication empties the cache.
  publication.reset();
  EXPECT_EQ(manager.GetCachedCount(), 0u);
}

// Page 1 holds a good object, a damaged one and another good one. The first is already read when
// the second fails, so it has to be deleted again; otherwise it would be left over for the retry.
TEST_F(PageTest, ABodyThatFailsHalfWayIsDroppedWholeAndRetriedCleanly) {
  kst_test::PagedChapter chapter = Chapter(2, 0);
  chapter.pages[0].second.Child(kst_test::TestObjectFolder(1, 1));
  chapter.pages[0].second.Child(kst_test::TestObjectFolder(2, -2));  // damaged
  chapter.pages[0].second.Child(kst_test::TestObjectFolder(3, 3));
  chapter.pages[1].second.Child(kst_test::TestObjectFolder(4, 4));
  Open({chapter});
  const int before = kst_test::TestPageObject::Alive();
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_FALSE(PageAt(1).AddRef());
    EXPECT_EQ(PageAt(1).GetRefCount(), 0);
    EXPECT_EQ(PageAt(1).GetChildCount(), 0);
    EXPECT_EQ(kst_test::TestPageObject::Alive(), before);
    EXPECT_FALSE(manager.IsCached(PageAt(1)));
    // The file is shared by the pages, so a folder opened during the failed read must be closed
    // again before another page reads.
    EXPECT_EQ(lock->GetFile()->GetOpenDepth(), 0u);
  }
  // The shared file reads on cleanly for the next page.
  ASSERT_TRUE(PageAt(2).AddRef());
  EXPECT_EQ(PageAt(2).GetChildCount(), 1);
  PageAt(2).Release();
}

// The first view shows the page's own instance; a second view at the same time gets a copy with
// its own objects. Both showings hold a reference on the page, which gives a count of 2. Leaving
// deletes the copy, but the own instance remains with its body.
TEST_F(PageTest, ASecondViewGetsACopyThatGoesWhenItLeaves) {
  Open({Chapter(1, 2)});
  KSTPage& page = PageAt(1);
  kst_test::FakeRunView first({0, 3, 1}), second({0, 3, 2});
  ASSERT_TRUE(page.ShowInView(first, false));
  EXPECT_EQ(first.shown, static_cast<KSTPageInstance*>(&page));
  const int alive = kst_test::TestPageObject::Alive();
  ASSERT_TRUE(page.ShowInView(second, false));
  ASSERT_NE(second.shown, nullptr);
  EXPECT_NE(second.shown, static_cast<KSTPageInstance*>(&page));
  EXPECT_EQ(page.GetInstanceCount(), 2u);
  EXPECT_EQ(second.shown->GetChildCount(), 2);
  EXPECT_EQ(kst_test::TestPageObject::Alive(), alive + 2);
  EXPECT_EQ(page.GetRefCount(), 2);
  // Each showing's objects answer under its own view's code.
  const KSTObjectCode object = Code(kst_test::kTestObjectGroup, kst_test::kTestObjectClassId, 101);
  // Object 1 of page 1. Both showings register it under the same object and page code, so only the
  // view code tells them apart.
  KSTActionReceiver* inFirst = app.FindReceiver(object, {0, 3, 1}, {0, 4, 1});
  KSTActionReceiver* inSecond = app.FindReceiver(object, {0, 3, 2}, {0, 4, 1});
  ASSERT_NE(inFirst, nullptr);
  ASSERT_NE(inSecond, nullptr);
  EXPECT_NE(inFirst, inSecond);

  page.RemoveFromView(second);
  EXPECT_EQ(second.shown, nullptr);
  EXPECT_EQ(page.GetInstanceCount(), 1u);
  EXPECT_EQ(kst_test::TestPageObject::Alive(), alive);
  EXPECT_EQ(app.FindReceiver(object, {0, 3, 2}, {0, 4, 1}), nullptr);
  page.RemoveFromView(first);
  EXPECT_EQ(page.GetInstanceCount(), 1u);  // the own instance stays
  EXPECT_EQ(page.GetChildCount(), 2);
  EXPECT_EQ(page.GetRefCount(), 0);
  EXPECT_EQ(app.FindReceiver(object, {0, 3, 1}, {0, 4, 1}), nullptr);
}

// Starting a page posts actions with a delay, and RecordingApp keeps them in posted for the test
// to inspect. The event's action comes first, the auto-advance second.
TEST_F(PageTest, StartingFiresTheAutoStartEventsAndPostsTheAutoAdvance) {
  PageRecord record;
  record.autoAdvanceDelay = 3000;
  record.autoAdvancePage = ObjectCode{0, 4, 2};
  kst_test::ActionCommon common;
  common.target = ObjectCode{0, 0, 4};
  common.code = 801;
  record.events.push_back(kst_test::EventFolder({kst_test::PlainActionFolder(common)}, {250}));
  record.triggers = {kst_test::MouseTriggerFolder(2), kst_test::AutoStartTriggerFolder()};
  // Both triggers point at event 0. Only the auto-start one may fire on start, so the action is
  // posted once; if the mouse trigger fired too, posted would hold three entries instead of two.
  record.triggerEvents = {0, 0};
  kst_test::PagedChapter chapter{ObjectCode{0, 2, 1}, {}, {}};
  kst_test::Folder folder = record.Build(ObjectCode{0, 4, 1});
  folder.Child(kst_test::TestObjectFolder(101));
  chapter.pages.push_back({ObjectCode{0, 4, 1}, folder});
  Open({chapter});

  kst_test::FakeRunView view({0, 3, 1});
  ASSERT_TRUE(PageAt(1).ShowInView(view, false));
  ASSERT_TRUE(view.started);
  auto* object = dynamic_cast<kst_test::TestPageObject*>(PageAt(1).GetBottomChild());
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->starts, 1);
  ASSERT_EQ(app.posted.size(), 2u);
  // The event's action, bound to this showing.
  EXPECT_EQ(app.posted[0].delayMs, 250u);
  EXPECT_EQ(app.posted[0].action->GetActionCode(), 801u);
  EXPECT_EQ(app.posted[0].action->GetViewCode(), Code(0, 3, 1));
  EXPECT_EQ(app.posted[0].action->GetPageCode(), Code(0, 4, 1));
  // The auto-advance.
  auto* move = dynamic_cast<KSTPlayerGotoPageAction*>(app.posted[1].action);
  ASSERT_NE(move, nullptr);
  EXPECT_EQ(app.posted[1].delayMs, 3000u);
  EXPECT_EQ(move->GetTarget(), Code(0, 0, 1));
  EXPECT_EQ(move->GetActionCode(), 101u);
  EXPECT_EQ(move->GetViewCode(), Code(0, 3, 1));
  EXPECT_EQ(move->GetPageCode(), Code(0, 4, 1));
  EXPECT_EQ(move->targetPage, Code(0, 4, 2));
  // The posted pointers are left to the test, which frees them and clears the list so that no
  // dangling pointer stays in app.
  for (auto& posted : app.posted) {
    delete posted.action;
    delete posted.condition;
  }
  app.posted.clear();
  PageAt(1).RemoveFromView(view);
}

// The stop byte is a bit set: 1 stops wave, 2 MIDI and 4 CD audio, so 7 stops all three and 0
// none. Each case starts all three channels, enters the page and looks at which still play.
TEST_F(PageTest, EnteringAPageStopsTheChannelsItNames) {
  struct Case {
    std::uint8_t bits;
    bool wave, midi, cd;  // still playing after the page is entered
  };
  const Case cases[] = {{0, true, true, true}, {1, false, true, true}, {2, true, false, true},
                        {4, true, true, false}, {7, false, false, false}};
  for (const Case& c : cases) {
    plat::SetMixerSetup(plat::MixerSetup{});
    kst_test::SoundLog log;
    auto players = std::make_unique<kst_test::FakeSoundPlayers>(log);
    // Kept to inspect the players after the sound manager has taken ownership; valid until sounds
    // is reset.
    kst_test::FakeSoundPlayers* fakes = players.get();
    auto sounds = std::make_unique<KSTSoundManager>(std::move(players));
    app.soundManager = sounds.get();
    PageRecord record;
    record.stopSounds = c.bits;
    Open({{ObjectCode{0, 2, 1}, {}, {{ObjectCode{0, 4, 1}, record.Build(ObjectCode{0, 4, 1})}}}});

    // The sounds belong to page 9 while page 1 is entered, so page 1 has to stop sounds that it
    // did not start.
    kst_test::FakeSoundOwner owner({2, 0, 5}, {0, 3, 1}, {0, 4, 9});
    kst_test::FakeMidiObject midi({2, 1, 7}, {0, 3, 1}, {0, 4, 9});
    std::int32_t number = 0;
    ASSERT_TRUE(sounds->PlayWave(std::make_unique<kst_test::FakeWaveSource>(log, "a", kst_test::PcmFormat(44100), 176400),
                                 number, &owner, 0, 0, -1).started);
    ASSERT_TRUE(sounds->PlayMidi(midi, 0, 0, -1).started);
    ASSERT_TRUE(sounds->PlayCDAudio(owner, 0, 1, -1).started);

    kst_test::FakeRunView view({0, 3, 1});
    ASSERT_TRUE(PageAt(1).ShowInView(view, false));
    EXPECT_EQ(fakes->wave->IsPlaying(), c.wave) << int(c.bits);
    EXPECT_EQ(fakes->midi->IsPlaying(), c.midi) << int(c.bits);
    EXPECT_EQ(fakes->cd != nullptr && fakes->cd->IsOpen(), c.cd) << int(c.bits);
    PageAt(1).RemoveFromView(view);
    // The publication goes first, and the app's pointer is cleared before the manager it points to
    // is destroyed.
    publication.reset();
    app.soundManager = nullptr;
    sounds.reset();
    for (auto& posted : app.posted) {
      delete posted.action;
      delete posted.condition;
    }
    app.posted.clear();
  }
  // The mixer setup is global, so the default is put back for later tests.
  plat::SetMixerSetup(plat::MixerSetup{});
}

}  // namespace

namespace {

// A shown page is listed as active together with the page it links to. With three pages, page 1
// links to page 2, whose picture is then queued for preloading; page 3 has no next page, so its
// link is the zero code.
TEST_F(PageTest, ShownPagesAndTheirNextPageAreKnownToTheResourceManager) {
  KSTResourceManager resources;
  app.resourceManager = &resources;
  Open({Chapter(3, 1)});
  kst_test::FakeRunView view({0, 3, 1});
  KSTPage& first = PageAt(1);
  ASSERT_TRUE(first.ShowInView(view, false));
  ASSERT_EQ(resources.GetActivePages().size(), 1u);
  EXPECT_EQ(resources.GetActivePages()[0].page, Code(0, 4, 1));

  // A picture used by the next page goes into the preload queue once the
  // linked pages are recorded.
  auto picture = kst_test::FakeResource(16, static_cast<std::int32_t>(KSTResourceKind::Picture));
  const std::uint32_t handle = resources.Append(std::make_unique<kst_test::FakeResourceFile>(picture), 4, 0, 0);
  // Makes page 2, not the shown page 1, the picture's user, so the picture reaches the queue only
  // through the link.
  resources.AddResourceUser(handle, Code(0, 4, 2));
  first.PreloadLinkedPages();
  EXPECT_EQ(resources.GetActivePages()[0].linked[0], Code(0, 4, 2));
  EXPECT_EQ(resources.GetPreloadQueue(), std::vector<std::uint32_t>{handle});

  first.RemoveFromView(view);
  EXPECT_TRUE(resources.GetActivePages().empty());
  EXPECT_TRUE(resources.GetPreloadQueue().empty());

  // The last page links to nothing and only rebuilds the queue.
  KSTPage& last = PageAt(3);
  ASSERT_TRUE(last.ShowInView(view, false));
  last.PreloadLinkedPages();
  EXPECT_TRUE(resources.GetActivePages()[0].linked[0].IsZero());
  last.RemoveFromView(view);
  // resources is local and ends with this test body, before TearDown deletes the publication, so
  // app must not keep pointing to it.
  app.resourceManager = nullptr;
}

}  // namespace
