/*
 * Exercises the cache that loads resources into memory, hands them out under lock counts and
 * purges unlocked ones to stay within a memory budget and limits on block counts. A test registers
 * a fake or real file, locks it by handle to load it, and unlocks it to leave it cached. Three
 * inputs steer what happens next: the overridden memory figures set the budget, the application's
 * lastMessageTime dates each lock, and the active and linked pages decide what is spared longest
 * and what is preloaded. The last tests repeat this with files on disk and in a publication.
 */
#include "foundation/resource_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/exceptions.h"
#include "foundation/file_manager.h"
#include "kstfile/compiled_file.h"
#include "platform/system/environment.h"
#include "platform/system/global_memory.h"
#include "platform/system/path.h"
#include "tests/support/fake_resource_file.h"
#include "tests/support/opened_publication.h"
#include "tests/support/publication_writer.h"
#include "tests/support/recording_app.h"

namespace {

using kst_test::FakeResource;
using kst_test::FakeResourceFile;
using kst_test::FakeResourceState;

constexpr std::uint32_t kMB = 0x100000;

// Memory figures whose NT figure is the manager's memory in use plus
// `extra` (available page file equal to the total).
plat::MEMORYSTATUS Figures(std::uint64_t totalPhys, std::uint64_t totalPageFile, std::uint64_t availPageFile) {
  plat::MEMORYSTATUS m;
  m.dwTotalPhys = totalPhys;
  m.dwAvailPhys = totalPhys;
  m.dwTotalPageFile = totalPageFile;
  m.dwAvailPageFile = availPageFile;
  return m;
}

class ResourceManagerTest : public ::testing::Test {
 protected:
  ResourceManagerTest() {
    // Budget 4 MB until more than 6 MB are in use.
    plat::SetMemoryStatusOverride(Figures(0, 0, 0));
    // The manager takes its clock from the application, so tests set lastMessageTime to choose how
    // old a lock appears.
    app.resourceManager = &manager;
    app.lastMessageTime = 1000;
  }
  // The override is global to the platform layer and would otherwise leak into later tests.
  ~ResourceManagerTest() override { plat::SetMemoryStatusOverride(std::nullopt); }

  // A registered fake resource of `size` bytes.
  std::uint32_t Add(std::shared_ptr<FakeResourceState> state, std::int32_t priority = 4, std::uint32_t sequence = 0,
                    std::int32_t initialLength = 0) {
    // The manager owns the file object, while a test that kept its own pointer to the state can
    // still count opens and closes or make loads fail. An initial length of 0 defines no block
    // yet; -1 defines one for the whole resource, whose size is learned later.
    return manager.Append(std::make_unique<FakeResourceFile>(std::move(state)), priority, sequence, initialLength);
  }
  std::uint32_t Add(std::size_t size) { return Add(FakeResource(size)); }

  // Locks and unlocks at `time`, leaving the resource cached.
  void Touch(std::uint32_t handle, std::uint32_t time) {
    // The clock stays at `time` afterwards. A purge spares what was locked at the current time, so
    // tests move the clock on before they expect this resource to go.
    app.lastMessageTime = time;
    ASSERT_TRUE(manager.LockResource(handle));
    manager.UnlockResource(handle);
  }
  // The handle must be registered, since an unknown one gives a null pointer here.
  bool IsLoaded(std::uint32_t handle) { return manager.FindByHandle(handle)->IsLoaded(); }

  kst_test::RecordingApp app;
  // Declared after app, so it is destroyed first, while the application still exists.
  KSTResourceManager manager;
};

// The figure is physical memory plus memory in use, less the part of the page file already taken,
// and the budget is two thirds of it, rounded down. Below 6 MB the floor of 4 MB applies, which is
// just what 6 MB would give.
TEST(ResourceBudget, TwoThirdsOfTheFigureInSixtyFourBits) {
  struct Case {
    const char* what;
    std::uint32_t inUse;
    std::uint64_t totalPhys, totalPageFile, availPageFile;
    std::uint32_t budget;
  };
  // With swap in use, 64 MB less (128 - 96) MB leaves 32 MB, and two thirds of that is 0x1555555.
  // For 0x7FFFFFFF, doubling before the division gives 0xFFFFFFFE, and with 0x10000000 more in use
  // the doubled value no longer fits 32 bits. In the last row the page file taken far exceeds 16
  // MB, so the figure drops below zero and must not wrap to a huge budget.
  const Case cases[] = {
      {"under 6 MB gives the floor", 0, 5 * kMB, 8 * kMB, 8 * kMB, 4 * kMB},
      {"exactly 6 MB", 0, 6 * kMB, 8 * kMB, 8 * kMB, 4 * kMB},
      {"12 MB", 0, 12 * kMB, 16 * kMB, 16 * kMB, 8 * kMB},
      {"swap in use lowers the figure", 0, 64 * kMB, 128 * kMB, 96 * kMB, 0x1555555},
      {"memory in use counts", 3 * kMB, 3 * kMB, 16 * kMB, 16 * kMB, 4 * kMB},
      {"1.5 GiB", 0, 0x60000000, 0x70000000, 0x70000000, 0x40000000},
      {"2 GiB would overflow 32 bits", 0, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x55555554},
      {"in use on top of 2 GiB", 0x10000000, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x5FFFFFFF},
      {"a negative figure gives the floor", 0, 16 * kMB, 0x7FFFFFFF, 0, 4 * kMB},
  };
  for (const Case& c : cases) {
    plat::SetMemoryStatusOverride(Figures(c.totalPhys, c.totalPageFile, c.availPageFile));
    EXPECT_EQ(KSTResourceManager::ComputeBudget(c.inUse), c.budget) << c.what;
  }
  // This test has no fixture to drop the override for it.
  plat::SetMemoryStatusOverride(std::nullopt);
}

TEST_F(ResourceManagerTest, UpdateBudgetPurgesDownToTheBudget) {
  EXPECT_EQ(manager.GetBudget(), 4 * kMB);  // before any update
  // A 12 MB figure allows at least 8 MB, so the five loads of 1 MB all stay cached although the
  // starting budget was 4 MB.
  plat::SetMemoryStatusOverride(Figures(12 * kMB, 12 * kMB, 12 * kMB));
  std::vector<std::uint32_t> handles;
  for (int i = 0; i < 5; ++i) {
    handles.push_back(Add(kMB));
    Touch(handles.back(), 100 + static_cast<std::uint32_t>(i));
  }
  EXPECT_EQ(manager.GetMemoryInUse(), 5 * kMB);
  // The machine now reports less: (5 + 1) MB * 2/3 = 4 MB.
  plat::SetMemoryStatusOverride(Figures(kMB, kMB, kMB));
  // Moves the clock past the stamps 100 to 104, so none of the five counts as locked during the
  // current message.
  app.lastMessageTime = 1000;
  EXPECT_EQ(manager.UpdateBudget(), 0);
  EXPECT_EQ(manager.GetBudget(), 4 * kMB);
  // Down to the budget and no further, oldest first.
  EXPECT_EQ(manager.GetMemoryInUse(), 4 * kMB);
  EXPECT_FALSE(IsLoaded(handles[0]));
  EXPECT_TRUE(IsLoaded(handles[1]));
}

// A handle carries the resource's serial in its upper 16 bits and the block number, counted from
// 1, in its lower 16. The second block of the second resource is therefore 0x20002, and the lower
// half is 0 when the whole resource is meant.
TEST_F(ResourceManagerTest, HandlesAndBlockHandles) {
  const std::uint32_t a = Add(100);
  const std::uint32_t b = Add(100);
  EXPECT_EQ(a, 1u << 16);
  EXPECT_EQ(b, 2u << 16);
  const std::uint32_t b1 = manager.DefineBlock(b, 0, 0, 0, 10, true, false);
  const std::uint32_t b2 = manager.DefineBlock(b, 0, 0, 50, 10, true, false);
  EXPECT_EQ(b1, b | 1);
  EXPECT_EQ(b2, b | 2);
  EXPECT_EQ(manager.DefineBlock(b, 0, 0, 0, 10, true, false), b1);  // found again
  // The range from 52 up to 57 lies within b2, which runs from 50 up to 60, so no new block is
  // made.
  EXPECT_EQ(manager.DefineBlock(b, 0, 0, 52, 5, false, false), b2);  // inside b2
  // No resource has serial 7, and the answer 0 can never be mistaken for a handle because serials
  // start at 1.
  EXPECT_EQ(manager.DefineBlock(0x70000, 0, 0, 0, 10, true, false), 0u);
  EXPECT_EQ(manager.FindByHandle(0), nullptr);

  // Released serials are not reused while fresh ones remain.
  manager.ReleaseResource(a);
  EXPECT_EQ(manager.FindByHandle(a), nullptr);
  EXPECT_EQ(Add(100), 3u << 16);
  manager.ReleaseResource(0x12340000);  // unknown: nothing
  EXPECT_EQ(manager.GetResources().size(), 2u);
}

TEST_F(ResourceManagerTest, SerialsWrapOnlyOntoFreeHandles) {
  // 65535 serials fit in the upper 16 bits; the next one would shift out
  // to handle 0 and then onto live handles.
  auto state = FakeResource(1);
  // All the files share one state, which is enough because none of them is loaded.
  for (std::uint32_t serial = 1; serial <= 0xFFFF; ++serial) ASSERT_EQ(Add(state), serial << 16);
  EXPECT_EQ(Add(state), 0u);  // all taken: refused, not 0 << 16 nor a duplicate
  manager.ReleaseResource(5u << 16);
  manager.ReleaseResource(9u << 16);
  // Once the serials are used up, the search goes back to the start and takes the lowest free one,
  // here 5 and then 9.
  EXPECT_EQ(Add(state), 5u << 16);
  EXPECT_EQ(Add(state), 9u << 16);
  EXPECT_EQ(Add(state), 0u);
}

TEST_F(ResourceManagerTest, LockAndUnlockCounting) {
  auto state = FakeResource(64);
  const std::uint32_t h = Add(state);
  KSTResource& r = *manager.FindByHandle(h);

  ASSERT_TRUE(manager.LockResource(h));
  ASSERT_TRUE(manager.LockResource(h));
  EXPECT_EQ(state->opens, 1);  // loaded once
  manager.UnlockResource(h);
  EXPECT_TRUE(r.IsLocked());
  std::uint8_t* data = nullptr;
  std::int32_t length = 0;
  EXPECT_EQ(manager.GetResourceData(h, data, length), 64);
  ASSERT_NE(data, nullptr);
  // The fake file fills each byte with its own position, so a value read back tells which offset
  // it came from.
  EXPECT_EQ(data[63], 63);
  EXPECT_FALSE(manager.PurgeOne(true, true));  // still locked

  manager.UnlockResource(h);
  EXPECT_FALSE(r.IsLocked());
  EXPECT_TRUE(r.IsLoaded());  // cached
  manager.UnlockResource(h);  // one too many: nothing
  EXPECT_EQ(r.GetLockCount(), 0);

  ASSERT_TRUE(manager.LockResource(h));  // from the cache
  EXPECT_EQ(state->opens, 1);
  manager.UnlockResource(h);
  // The lock above was dated 1000. At that same time the purge would still spare the resource, so
  // the clock has to move on.
  app.lastMessageTime = 2000;
  EXPECT_TRUE(manager.PurgeOne(true, true));
  EXPECT_FALSE(r.IsLoaded());
  EXPECT_EQ(manager.GetMemoryInUse(), 0u);
  EXPECT_EQ(manager.GetAllocationCount(), 0);
}

// The count must stop at 0. If the extra unlock took it to -1, the next lock would bring it back
// to 0 and the purge would free memory that the caller is still using.
TEST_F(ResourceManagerTest, ABlockUnlockedTooOftenIsNotFreedWhileLocked) {
  const std::uint32_t h = Add(100);
  const std::uint32_t block = manager.DefineBlock(h, 0, 0, 10, 20, true, false);
  ASSERT_TRUE(manager.LockBlock(block));
  manager.UnlockBlock(block);
  manager.UnlockBlock(block);  // unmatched
  ASSERT_TRUE(manager.LockBlock(block));
  app.lastMessageTime = 5000;
  EXPECT_FALSE(manager.PurgeOne(true, true));  // it is in use
  std::uint8_t* data = nullptr;
  std::int32_t length = 0;
  std::uint32_t offset = 0;
  manager.GetBlockData(block, data, length, offset);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(length, 20);
  EXPECT_EQ(offset, 10u);
  // The data pointer refers to the start of the block and not of the resource, so the first byte
  // seen is the one at offset 10.
  EXPECT_EQ(data[0], 10);
}

TEST_F(ResourceManagerTest, ABlockDefinedUnderAWholeLockStaysLocked) {
  const std::uint32_t h = Add(100);
  ASSERT_TRUE(manager.LockResource(h));
  // Offset 200 lies outside the 100 bytes, so the whole block cannot cover it and a new one is
  // made. It starts with the resource's lock count of 1. The later UnlockResource gives back the
  // lock on the whole block and leaves this one.
  const std::uint32_t block = manager.DefineBlock(h, 0, 0, 200, 10, true, false);
  EXPECT_EQ(manager.FindByHandle(h)->FindBlock(block)->lockCount, 1);
  manager.UnlockResource(h);
  EXPECT_EQ(manager.FindByHandle(h)->FindBlock(block)->lockCount, 1);
  EXPECT_TRUE(manager.FindByHandle(h)->IsLocked());
}

// A length of -1 stands for "up to the end" until the load opens the file and learns the size. The
// block must be updated in place: its handle may already have been handed out, and a second block
// would hold the same bytes twice.
TEST_F(ResourceManagerTest, WholeLengthIsLearnedAtTheLoad) {
  auto state = FakeResource(300);
  const std::uint32_t h = Add(state, 4, 0, -1);
  KSTResource& r = *manager.FindByHandle(h);
  EXPECT_EQ(r.GetKnownSize(), -1);
  const std::uint32_t first = r.FirstBlock()->handle;
  EXPECT_EQ(r.FirstBlock()->length, -1);
  ASSERT_TRUE(manager.LockResource(h));
  EXPECT_EQ(r.FirstBlock()->handle, first);  // the lock used the initial block
  EXPECT_EQ(r.FirstBlock()->length, 300);
  EXPECT_EQ(r.GetKnownSize(), 300);
  EXPECT_EQ(r.GetBlocks().size(), 1u);
  manager.UnlockResource(h);
}

TEST_F(ResourceManagerTest, LoadFailuresAnswerFalseAndKeepNothing) {
  struct Case {
    const char* what;
    std::size_t size;
    bool openFails;
    std::uint32_t shortBy;
    std::int64_t claimedSize;
    std::uint32_t offset;
    std::int32_t length;
    bool reported;
  };
  // Each row fails at a different step: at the open, at a read that delivers 95 of 100 bytes, at a
  // range ending at 110 of 100, and at an offset beyond the end. Of these, the failed open alone
  // is reported to the application; the others just answer false.
  const Case cases[] = {
      {"the file cannot be opened", 100, true, 0, -1, 0, 10, true},
      {"a short read", 100, false, 5, -1, 0, -1, false},
      {"a range past the end", 100, false, 0, -1, 90, 20, false},
      {"an offset past the end", 100, false, 0, -1, 200, 1, false},
  };
  for (const Case& c : cases) {
    auto state = FakeResource(c.size);
    state->openFails = c.openFails;
    state->shortBy = c.shortBy;
    state->claimedSize = c.claimedSize;
    const std::uint32_t h = Add(state);
    const std::uint32_t block = manager.DefineBlock(h, 0, 0, c.offset, c.length, true, false);
    // The application collects errors across cases, so the list is emptied to see what this load
    // alone reports.
    app.resourceErrors.clear();
    EXPECT_FALSE(manager.LockBlock(block)) << c.what;
    EXPECT_EQ(app.resourceErrors, c.reported ? std::vector<int>{1} : std::vector<int>{}) << c.what;
    EXPECT_EQ(state->closes, c.openFails ? 0 : 1) << c.what;  // closed whenever it opened
    // A failed load has to hand back whatever it allocated and leave no lock behind; otherwise the
    // counters would drift and the block could never be purged.
    EXPECT_EQ(manager.GetMemoryInUse(), 0u) << c.what;
    EXPECT_EQ(manager.GetAllocationCount(), 0) << c.what;
    EXPECT_EQ(manager.FindByHandle(h)->FindBlock(block)->lockCount, 0) << c.what;
  }
  EXPECT_FALSE(manager.LockResource(0x7FFF0000));  // unknown handle
}

// The size, one byte above 2 GiB, is one the platform refuses. The exception carries the requested
// size, and the counters must look as if the call had never been made, since no Free will follow
// it.
TEST_F(ResourceManagerTest, AFailingLargeAllocationThrowsAndCountsNothing) {
  const std::size_t globalBlocks = plat::GlobalBlockCount();
  try {
    manager.Allocate(0x80000001u, false);
    FAIL() << "no exception";
  } catch (const KSTNewFailException& e) {
    EXPECT_EQ(e.GetSize(), 0x80000001u);
  }
  EXPECT_EQ(manager.GetAllocationCount(), 0);
  EXPECT_EQ(manager.GetLargeAllocationCount(), 0);
  EXPECT_EQ(manager.GetMemoryInUse(), 0u);
  void* ok = manager.Allocate(0x8000, false);
  EXPECT_EQ(manager.GetLargeAllocationCount(), 1);
  manager.Free(ok, 0x8000);
  EXPECT_EQ(manager.GetAllocationCount(), 0);
  // Compared with the count taken at the start, this shows that neither the failed nor the
  // successful request left a global block behind.
  EXPECT_EQ(plat::GlobalBlockCount(), globalBlocks);
}

TEST_F(ResourceManagerTest, MemoryClassesAndForceLarge) {
  struct Case {
    std::uint32_t bytes;
    bool forceLarge;
    bool large;
  };
  // Blocks up to 0x7FFF bytes are small and those from 0x8000 on are large, unless the caller
  // forces the large class. A request for 0 bytes still yields a pointer and counts as an
  // allocation, so it has to be freed like the rest.
  const Case cases[] = {{0x7FFF, false, false}, {0x8000, false, true}, {16, true, true}, {0, false, false},
                        {0, true, true}};
  for (const Case& c : cases) {
    void* p = manager.Allocate(c.bytes, c.forceLarge);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(manager.GetLargeAllocationCount(), c.large ? 1 : 0) << c.bytes;
    EXPECT_EQ(manager.GetSmallAllocationCount(), c.large ? 0 : 1) << c.bytes;
    EXPECT_EQ(manager.GetMemoryInUse(), c.bytes);
    manager.Free(p, c.bytes);  // goes back by the class it came from
    EXPECT_EQ(manager.GetLargeAllocationCount(), 0);
    EXPECT_EQ(manager.GetSmallAllocationCount(), 0);
    EXPECT_EQ(manager.GetAllocationCount(), 0);
  }
}

// Resources on neither an active nor a linked page go first, then those of linked pages, then
// those of active pages; age matters only within a group. The stamps are 10 for the shown page, 20
// for the linked one, 30 for the other and 40 for the unused one. Purging by age alone would start
// with the shown page, whereas the expected order is 30, 40, 20, 10.
TEST_F(ResourceManagerTest, PurgeSparesActiveThenLinkedPages) {
  const KSTObjectCode shown{0, 4, 1}, next{0, 4, 2}, other{0, 4, 3};
  const std::uint32_t onShown = Add(1000);
  const std::uint32_t onNext = Add(1000);
  const std::uint32_t onOther = Add(1000);
  const std::uint32_t unused = Add(1000);
  manager.AddResourceUser(onShown, shown);
  manager.AddResourceUser(onNext, next);
  manager.AddResourceUser(onOther, other);
  manager.AddActivePage(shown);
  manager.AddLinkedPage(shown, next);
  // The resources of the shown and linked pages are the oldest.
  Touch(onShown, 10);
  Touch(onNext, 20);
  Touch(unused, 40);
  Touch(onOther, 30);
  app.lastMessageTime = 1000;
  std::vector<std::uint32_t> order;
  // One resource goes per call, so after each call the newly unloaded handle is added to the
  // order. The loop ends when nothing is left to free.
  while (manager.PurgeOne(true, true)) {
    for (std::uint32_t h : {onShown, onNext, onOther, unused}) {
      if (!IsLoaded(h) && std::find(order.begin(), order.end(), h) == order.end()) order.push_back(h);
    }
  }
  EXPECT_EQ(order, (std::vector<std::uint32_t>{onOther, unused, onNext, onShown}));
}

TEST_F(ResourceManagerTest, PurgeTakesTheOldestAndSparesTheCurrentMessage) {
  const std::uint32_t a = Add(10);
  const std::uint32_t b = Add(10);
  const std::uint32_t c = Add(10);
  Touch(a, 50);
  Touch(b, 50);  // equal: the first met goes
  Touch(c, 70);
  // With the clock equal to c's stamp, c is spared even though it is unlocked, because code
  // handling the same message may still hold pointers to its data.
  app.lastMessageTime = 70;  // c was locked during this message
  EXPECT_TRUE(manager.PurgeOne(true, true));
  EXPECT_FALSE(IsLoaded(a));
  EXPECT_TRUE(manager.PurgeOne(true, true));
  EXPECT_FALSE(IsLoaded(b));
  EXPECT_FALSE(manager.PurgeOne(true, true));
  EXPECT_TRUE(IsLoaded(c));
  // Classes: a small-only purge leaves large blocks.
  const std::uint32_t big = Add(0x8000);
  Touch(big, 10);
  app.lastMessageTime = 1000;
  EXPECT_TRUE(manager.PurgeOne(false, true));
  EXPECT_FALSE(IsLoaded(c));
  EXPECT_FALSE(manager.PurgeOne(false, true));
  EXPECT_TRUE(IsLoaded(big));
  EXPECT_TRUE(manager.PurgeOne(true, false));
  EXPECT_FALSE(IsLoaded(big));
}

// Each case fills one class exactly to its limit and then loads one more. The block that makes way
// must be the oldest of that class, since freeing one of the other class would not lower the count
// that is full.
TEST_F(ResourceManagerTest, CountLimitsPurgeTheirOwnClass) {
  struct Case {
    const char* what;
    std::size_t size;
    int limit;
  };
  const Case cases[] = {{"small", 100, KSTResourceManager::kMaxSmallAllocations},
                        {"large", 0x8000, KSTResourceManager::kMaxLargeAllocations}};
  plat::SetMemoryStatusOverride(Figures(64 * kMB, 64 * kMB, 64 * kMB));  // no budget purges
  for (const Case& c : cases) {
    KSTResourceManager m;
    // Loads find their manager through the application, so it must point to this one while the
    // case runs.
    app.resourceManager = &m;
    std::vector<std::uint32_t> handles;
    for (int i = 0; i < c.limit; ++i) {
      handles.push_back(m.Append(std::make_unique<FakeResourceFile>(FakeResource(c.size)), 4, 0, 0));
      // Rising stamps make handles[0] the oldest of its class and handles[1] the next.
      app.lastMessageTime = 100 + static_cast<std::uint32_t>(i);
      ASSERT_TRUE(m.LockResource(handles.back()));
      m.UnlockResource(handles.back());
    }
    // One block of the other class, older than all of them.
    const std::uint32_t other =
        m.Append(std::make_unique<FakeResourceFile>(FakeResource(c.size > 0x7FFF ? 100 : 0x8000)), 4, 0, 0);
    // Stamp 1 is older than the 100 of handles[0], so a purge that looked at age alone would take
    // this block.
    app.lastMessageTime = 1;
    ASSERT_TRUE(m.LockResource(other));
    m.UnlockResource(other);

    app.lastMessageTime = 5000;
    const std::uint32_t extra = m.Append(std::make_unique<FakeResourceFile>(FakeResource(c.size)), 4, 0, 0);
    ASSERT_TRUE(m.LockResource(extra)) << c.what;
    EXPECT_FALSE(m.FindByHandle(handles[0])->IsLoaded()) << c.what;  // the oldest of its class
    EXPECT_TRUE(m.FindByHandle(handles[1])->IsLoaded()) << c.what;
    EXPECT_TRUE(m.FindByHandle(other)->IsLoaded()) << c.what;  // the other class is left alone
    m.UnlockResource(extra);
  }
  // The managers of the loop are destroyed by now, so the application goes back to the fixture's
  // own.
  app.resourceManager = &manager;
}

TEST_F(ResourceManagerTest, LimitsAreSoftWhenEverythingIsLocked) {
  // 5 MB locked against a 4 MB budget: nothing can go, the loads still go ahead.
  std::vector<std::uint32_t> handles;
  for (int i = 0; i < 5; ++i) {
    handles.push_back(Add(kMB));
    ASSERT_TRUE(manager.LockResource(handles.back()));
  }
  EXPECT_EQ(manager.GetMemoryInUse(), 5 * kMB);
  EXPECT_GT(manager.GetMemoryInUse(), manager.GetBudget());
  // These stay locked as well, so a purge finds nothing to free and the count simply keeps
  // growing.
  for (int i = 0; i < 101; ++i) ASSERT_TRUE(manager.LockResource(Add(10)));
  EXPECT_EQ(manager.GetSmallAllocationCount(), 101);
}

TEST_F(ResourceManagerTest, AllocationPurgesForRoomInTheBudget) {
  const std::uint32_t old = Add(2 * kMB);
  const std::uint32_t newer = Add(kMB);
  Touch(old, 10);
  Touch(newer, 20);
  app.lastMessageTime = 1000;
  // The old resource, stamped 10, goes first. That lowers the use from 3 MB to 1 MB, and the
  // incoming 2 MB make it 3 MB, so the purge can stop before it reaches the newer one.
  const std::uint32_t incoming = Add(2 * kMB);
  ASSERT_TRUE(manager.LockResource(incoming));  // 5 MB would pass the 4 MB budget
  EXPECT_FALSE(IsLoaded(old));
  EXPECT_TRUE(IsLoaded(newer));
  EXPECT_EQ(manager.GetMemoryInUse(), 3 * kMB);
}

// ---------------------------------------------------------------------------
// Pages and preloading

TEST_F(ResourceManagerTest, ActivePagesKeepTenLinkedPages) {
  const KSTObjectCode page{0, 4, 1};
  manager.AddActivePage(page);
  manager.AddActivePage(page);  // once only
  ASSERT_EQ(manager.GetActivePages().size(), 1u);
  // Eleven links, 100 to 110, are offered to ten slots. The first ten fill them up to 109 in the
  // last slot, and 110 is dropped without displacing an earlier one.
  for (std::int32_t i = 0; i < 11; ++i) manager.AddLinkedPage(page, KSTObjectCode{0, 4, 100 + i});
  const auto& record = manager.GetActivePages()[0];
  EXPECT_EQ(record.linked[9], (KSTObjectCode{0, 4, 109}));
  const std::uint32_t h = Add(10);
  manager.AddResourceUser(h, KSTObjectCode{0, 4, 110});  // the eleventh
  EXPECT_FALSE(manager.IsUsedByLinkedPage(*manager.FindByHandle(h)));
  manager.AddResourceUser(h, KSTObjectCode{0, 4, 109});
  EXPECT_TRUE(manager.IsUsedByLinkedPage(*manager.FindByHandle(h)));
  // The links are stored in the page's record, so removing the page also ends the protection of
  // resources on its linked pages.
  manager.RemoveActivePage(page);
  EXPECT_TRUE(manager.GetActivePages().empty());
  EXPECT_FALSE(manager.IsUsedByLinkedPage(*manager.FindByHandle(h)));
}

// Resources enter in the order of registration, each placed before the first queued one it beats:
// by lower priority, then lower sequence, then active before linked. Here p5 is followed by the
// linked p4 in front of it, then s2, then s1, and last the second linked p4, whose sequence 0
// beats the 1 at the head. The kind 5 resource stays out although its page is active, as does the
// one whose page is neither active nor linked.
TEST_F(ResourceManagerTest, PreloadQueueOrder) {
  const KSTObjectCode shown{0, 4, 1}, next{0, 4, 2}, elsewhere{0, 4, 9};
  manager.AddActivePage(shown);
  manager.AddLinkedPage(shown, next);
  struct Entry {
    const char* name;
    std::int32_t kind;
    std::int32_t priority;
    std::uint32_t sequence;
    KSTObjectCode user;
  };
  const Entry entries[] = {
      {"active p5", 2, 5, 0, shown},      {"linked p4", 2, 4, 0, next},   {"active p4 s2", 12, 4, 2, shown},
      {"active p4 s1", 13, 4, 1, shown},  {"sound", 5, 0, 0, shown},      {"unused page", 2, 0, 0, elsewhere},
      {"linked p4 s0 b", 2, 4, 0, next},
  };
  std::vector<std::uint32_t> handles;
  for (const Entry& e : entries) {
    handles.push_back(Add(FakeResource(10, e.kind), e.priority, e.sequence));
    manager.AddResourceUser(handles.back(), e.user);
  }
  manager.BuildPreloadQueue();
  // Not a total order: the last one goes first because its sequence is
  // lower than that of the active resource at the head.
  const std::vector<std::uint32_t> expected = {handles[6], handles[3], handles[2], handles[1], handles[0]};
  EXPECT_EQ(manager.GetPreloadQueue(), expected);
  manager.ClearPreloadQueue();
  EXPECT_TRUE(manager.GetPreloadQueue().empty());
}

// A call loads the first queued resource that is not in memory yet and then unlocks it, so
// repeated calls work through the queue in small steps. The lower priority number, that of a, goes
// first. False means that nothing was loaded by this call.
TEST_F(ResourceManagerTest, PreloadLoadsOneResourcePerCall) {
  const KSTObjectCode shown{0, 4, 1};
  manager.AddActivePage(shown);
  auto first = FakeResource(100);
  auto second = FakeResource(100);
  const std::uint32_t a = Add(first, 1);
  const std::uint32_t b = Add(second, 2);
  manager.AddResourceUser(a, shown);
  manager.AddResourceUser(b, shown);
  EXPECT_FALSE(manager.PreloadOne());  // nothing queued yet
  manager.BuildPreloadQueue();
  EXPECT_TRUE(manager.PreloadOne());
  EXPECT_TRUE(IsLoaded(a));
  EXPECT_FALSE(IsLoaded(b));
  EXPECT_FALSE(manager.FindByHandle(a)->IsLocked());  // cached, not held
  EXPECT_TRUE(manager.PreloadOne());
  EXPECT_TRUE(IsLoaded(b));
  EXPECT_FALSE(manager.PreloadOne());
  EXPECT_EQ(first->opens, 1);
  EXPECT_EQ(manager.GetPreloadQueue().size(), 2u);  // preloading leaves the queue
  // A resource that cannot load is passed over, silently.
  auto broken = FakeResource(100);
  broken->shortBy = 1;
  // Priority 0 puts the broken resource at the head of the new queue. The other two are already
  // cached, so after passing over it the call has nothing left to load.
  manager.AddResourceUser(Add(broken, 0), shown);
  manager.BuildPreloadQueue();
  EXPECT_FALSE(manager.PreloadOne());
}

TEST_F(ResourceManagerTest, OverTheBudgetOnlyCachedIdleResourcesMakeRoom) {
  const KSTObjectCode shown{0, 4, 1};
  manager.AddActivePage(shown);
  // Loaded while the machine had room: 1 MB held, 3 MB for the shown page,
  // 1 MB of no shown or linked page.
  plat::SetMemoryStatusOverride(Figures(64 * kMB, 64 * kMB, 64 * kMB));
  ASSERT_TRUE(manager.LockResource(Add(kMB)));
  const std::uint32_t shownCache = Add(3 * kMB);
  const std::uint32_t idle = Add(kMB);
  manager.AddResourceUser(shownCache, shown);
  ASSERT_TRUE(manager.LockResource(shownCache));
  ASSERT_TRUE(manager.LockResource(idle));
  // Now the budget falls to 4 MB with everything held, so nothing goes.
  plat::SetMemoryStatusOverride(Figures(0, 0, 0));
  manager.UpdateBudget();
  // Unlocking does not purge, so the use stays at 5 MB, above the budget of 4 MB.
  manager.UnlockResource(shownCache);
  manager.UnlockResource(idle);
  ASSERT_EQ(manager.GetMemoryInUse(), 5 * kMB);
  ASSERT_EQ(manager.GetBudget(), 4 * kMB);
  // With the use above the budget, a request is measured against the 1 MB that is cached for no
  // shown or linked page, and it has to be smaller than that. One byte less than 1 MB fits and a
  // full 1 MB does not. The locked 1 MB and the 3 MB of the shown page add nothing; if the latter
  // counted, 2 MB would fit too.
  EXPECT_TRUE(manager.Fits(kMB - 1));
  EXPECT_FALSE(manager.Fits(kMB));
  EXPECT_FALSE(manager.Fits(2 * kMB));
}

// ---------------------------------------------------------------------------
// Real files

class ResourceFilesTest : public ResourceManagerTest {
 protected:
  ResourceFilesTest() {
    folder = kst_test::ScratchFilePath("kst_res_dir");
    std::filesystem::create_directories(folder);
    // The folder gets a trailing backslash, the form in which FolderOfPath returns one, so that a
    // relative name can follow it directly.
    fileManager.SetPublicationFolder((plat::StoredPathFromHost(folder.string()) + "\\").c_str());
    app.fileManager = &fileManager;
  }
  ~ResourceFilesTest() override { std::filesystem::remove_all(folder); }

  // Truncation makes a second write replace the old content completely.
  void Write(const std::string& name, const std::string& text) {
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out << text;
  }

  std::filesystem::path folder;
  KSTPlayerFileManager fileManager;
};

// Equal identifiers lead to the same resource, and registering one again also compares the file on
// disk with what was loaded. A locked resource keeps its old data, because callers may hold
// pointers into it; an unlocked one is dropped if the file has changed.
TEST_F(ResourceFilesTest, ExternalRegistrationFindsChangesAndMissingFiles) {
  Write("pic.bmp", "0123456789");
  const KSTExternalResourceIdentifier id(1, "pic.bmp", 2);
  const std::uint32_t h = manager.AddExternal(id, 4, 0, 0);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(manager.AddExternal(KSTExternalResourceIdentifier(1, "pic.bmp", 2), 4, 0, 0), h);
  EXPECT_EQ(manager.GetResourceKind(h), 2);
  EXPECT_EQ(manager.FindByHandle(h)->GetBlocks().size(), 0u);
  EXPECT_EQ(manager.AddExternal(id, 4, 0, -1), h);  // now defines a block
  ASSERT_TRUE(manager.LockResource(h));
  std::uint8_t* data = nullptr;
  std::int32_t length = 0;
  manager.GetResourceData(h, data, length);
  ASSERT_EQ(length, 10);
  EXPECT_EQ(std::memcmp(data, "0123456789", 10), 0);

  // Changed on disk while locked: kept.
  Write("pic.bmp", "abcdefghijklmnop");
  EXPECT_EQ(manager.AddExternal(id, 4, 0, 0), h);
  EXPECT_EQ(manager.GetResourceSize(h), 10);
  manager.UnlockResource(h);
  // Unlocked: dropped, and the next lock reads the new content.
  EXPECT_EQ(manager.AddExternal(id, 4, 0, 0), h);
  // Dropping removes the blocks, including the whole-length one defined above, and forgets the
  // size. The handle remains valid, and the next lock defines a block anew and finds 16 bytes
  // instead of 10.
  EXPECT_TRUE(manager.FindByHandle(h)->GetBlocks().empty());
  EXPECT_EQ(manager.FindByHandle(h)->GetKnownSize(), -1);
  ASSERT_TRUE(manager.LockResource(h));
  manager.GetResourceData(h, data, length);
  ASSERT_EQ(length, 16);
  EXPECT_EQ(std::memcmp(data, "abcdefghijklmnop", 16), 0);
  manager.UnlockResource(h);
  EXPECT_EQ(manager.AddExternal(id, 4, 0, 0), h);
  EXPECT_TRUE(manager.FindByHandle(h)->IsLoaded());  // unchanged since: kept

  // Missing: the retry question names the path, and the answer gives up.
  EXPECT_EQ(manager.AddExternal(KSTExternalResourceIdentifier(1, "gone.wav", 5), 4, 0, 0), 0u);
  ASSERT_EQ(app.retryFiles.size(), 1u);
  EXPECT_NE(app.retryFiles[0].find("gone.wav"), std::string::npos);
  EXPECT_EQ(manager.AddExternal(KSTExternalResourceIdentifier(7, "pic.bmp", 2), 4, 0, 0), 0u);  // no such location
  // Neither failed registration left an entry behind, so pic.bmp is the single resource.
  EXPECT_EQ(manager.GetResources().size(), 1u);
}

// Internal resources are found by key and kind in the publication file. Each size question or load
// opens the shared file reference and closes it again, so the open count has to be back at 0 after
// every step, including the failing ones.
TEST_F(ResourceFilesTest, InternalResourcesReadFromThePublicationFile) {
  kst_test::PublicationWriter writer;
  writer.TopFolder(0).Data(kst_test::RecordBuilder().U32(1));
  writer.Resource(3, {1, 2, 3, 4, 5, 6});
  writer.Resource(4, {9, 9});
  writer.Resource(5, {7, 7, 7, 7});
  writer.TopFolder(5).SetLastItemLength(0x3FFFFF00);  // a data item longer than its folder
  const std::string host = kst_test::ScratchFilePath("kst_res_pub");
  ASSERT_TRUE(writer.WriteFile(host));
  KSTPublicationFileRef ref(KSTExternalResourceIdentifier(-1, plat::StoredPathFromHost(host).c_str(), 1));
  app.publicationFileRef = &ref;

  const std::uint32_t h = manager.AddInternal({3, 12}, 4, 0, 0);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(manager.AddInternal({3, 12}, 4, 0, 0), h);
  EXPECT_NE(manager.AddInternal({3, 13}, 4, 0, 0), h);  // the kind is part of the name
  EXPECT_EQ(manager.GetResourceSize(h), 6);
  EXPECT_EQ(ref.GetOpenCount(), 0);  // the size question opened and closed
  const std::uint32_t block = manager.DefineBlock(h, 0, 0, 2, 3, true, false);
  ASSERT_TRUE(manager.LockBlock(block));
  EXPECT_EQ(ref.GetOpenCount(), 0);  // closed after the load
  std::uint8_t* data = nullptr;
  std::int32_t length = 0;
  std::uint32_t offset = 0;
  manager.GetBlockData(block, data, length, offset);
  // Offset 2 and length 3 of the bytes 1 to 6 select 3, 4 and 5.
  ASSERT_EQ(length, 3);
  EXPECT_EQ(data[0], 3);
  EXPECT_EQ(data[2], 5);
  manager.UnlockBlock(block);

  EXPECT_EQ(manager.AddInternal({77, 12}, 4, 0, 0), 0u);  // no such folder: silent
  // A missing external file raises the retry question, but a missing internal key does not.
  EXPECT_TRUE(app.retryFiles.empty());

  // A corrupt folder counts as missing: nothing is thrown, nothing allocated.
  EXPECT_EQ(manager.AddInternal({5, 12}, 4, 0, 0), 0u);
  EXPECT_EQ(ref.GetOpenCount(), 0);
  // The reference is local to this test while the application belongs to the fixture and outlives
  // it, so the pointer is cleared before it can dangle.
  app.publicationFileRef = nullptr;
  std::filesystem::remove(host);
}

}  // namespace
