#pragma once
// The one owner of resource content. Callers register a resource by its
// identifier and get a handle (serial << 16), define byte ranges of it as
// blocks (the handle with the block's serial in the low 16 bits) and lock a
// block while they use its bytes. A block loads on its first lock and stays
// cached after the last unlock; cached bytes go back only when an
// allocation needs room within the memory budget or the count limits, least
// recently locked first, sparing the resources of the pages on screen and
// of the pages linked from them. At idle the manager loads ahead the
// pictures and internal pictures and videos those pages will need.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "foundation/object_code.h"
#include "foundation/resource_file.h"
#include "foundation/resource_identifier.h"
#include "platform/types.h"

class KSTResource;
class KSTResourceManager;

// A contiguous byte range of a resource.
struct KSTResourceBlock {
  KSTResource* owner = nullptr;
  std::uint32_t handle = 0;
  std::uint32_t lastLockTime = 0;
  std::int32_t lockCount = 0;
  std::int32_t loaded = 0;
  std::uint8_t* data = nullptr;
  std::uint32_t offset = 0;
  // -1: the whole resource, its length taken from the file at the load.
  std::int32_t length = -1;
  std::uint8_t forceLarge = 0;

  bool Load();
  void Unload();
  bool Lock();
  void Unlock();
  // Length over 0x7FFF: the large memory class.
  bool IsLarge() const { return length > 0x7FFF; }
};

class KSTResource {
 public:
  KSTResource(KSTResourceManager& manager, std::uint32_t handle, std::unique_ptr<KSTResourceFile> file,
              std::int32_t priority, std::uint32_t sequence);
  KSTResource(const KSTResource&) = delete;
  KSTResource& operator=(const KSTResource&) = delete;
  virtual ~KSTResource();

  // The whole resource, loaded on the first lock.
  virtual bool Lock();
  // The last unlock unlocks the whole-resource block; its bytes stay cached.
  virtual void Unlock();

  // The first block covering the range (at exactly that offset when exact),
  // else a new one; 0 when every block serial of the resource is taken.
  std::uint32_t FindOrAddBlock(std::int32_t length, std::uint32_t offset, std::int32_t priority,
                               std::uint32_t sequence, bool exact, bool forceLarge);
  void UnloadBlock(std::uint32_t blockHandle);
  // Every block unloaded and deleted; the size becomes unknown.
  void UnloadAll();
  // Asked of the file once, then kept; -1 while unknown.
  std::int32_t GetSize();
  void AddUser(const KSTObjectCode& page);
  bool IsLocked() const;
  // Defines the whole-resource block when needed.
  bool IsLoaded();

  KSTResourceBlock* FindBlock(std::uint32_t blockHandle) const;
  KSTResourceBlock* FirstBlock() const { return mBlocks.empty() ? nullptr : mBlocks.front().get(); }
  const std::vector<std::unique_ptr<KSTResourceBlock>>& GetBlocks() const { return mBlocks; }
  const std::vector<KSTObjectCode>& GetUsers() const { return mUsers; }
  std::uint32_t GetHandle() const { return mHandle; }
  KSTResourceFile* GetFile() const { return mFile.get(); }
  KSTResourceManager& GetManager() const { return mManager; }
  std::int32_t GetLockCount() const { return mLockCount; }
  std::int32_t GetPriority() const { return mPriority; }
  std::uint32_t GetSequence() const { return mSequence; }
  void SetSize(std::int32_t size) { mSize = size; }
  // A fresh reader for content that changed; the blocks must be gone.
  void ReplaceFile(std::unique_ptr<KSTResourceFile> file) { mFile = std::move(file); }
  // The size field as it stands, without asking the file.
  std::int32_t GetKnownSize() const { return mSize; }

 private:
  std::uint32_t WholeBlock();

  KSTResourceManager& mManager;
  std::uint32_t mHandle;
  std::unique_ptr<KSTResourceFile> mFile;
  std::int32_t mSize = -1;
  std::int32_t mLockCount = 0;
  std::int32_t mNextBlockSerial = 1;
  std::vector<std::unique_ptr<KSTResourceBlock>> mBlocks;
  std::uint32_t mWholeBlock = 0;
  std::int32_t mPriority;
  std::uint32_t mSequence;
  std::vector<KSTObjectCode> mUsers;
};

class KSTResourceManager {
 public:
  static constexpr std::uint32_t kMinimumBudget = 0x400000;
  static constexpr std::int32_t kMaxAllocations = 10000;
  static constexpr std::int32_t kMaxLargeAllocations = 200;
  static constexpr std::int32_t kMaxSmallAllocations = 100;
  static constexpr std::uint32_t kLargestSmallAllocation = 0x7FFF;
  static constexpr int kLinkedSlots = 10;

  // A page shown in some view, with the pages linked from it; a zero code
  // marks a free slot.
  struct ActivePage {
    KSTObjectCode page = KSTObjectCode::Zero();
    KSTObjectCode linked[kLinkedSlots] = {};
  };

  KSTResourceManager();
  KSTResourceManager(const KSTResourceManager&) = delete;
  KSTResourceManager& operator=(const KSTResourceManager&) = delete;
  ~KSTResourceManager();

  // Registration. An equal identifier gives the known resource's handle
  // (defining a further block when the initial length is not 0); 0 when
  // the content cannot be found.
  std::uint32_t AddInternal(const KSTInternalResourceIdentifier& identifier, std::int32_t priority,
                            std::uint32_t sequence, std::int32_t initialLength);
  std::uint32_t AddExternal(const KSTExternalResourceIdentifier& identifier, std::int32_t priority,
                            std::uint32_t sequence, std::int32_t initialLength);
  // A new resource over a reader the caller made (the two registrations
  // end here; tests hand in their own readers). 0 when every serial is held.
  std::uint32_t Append(std::unique_ptr<KSTResourceFile> file, std::int32_t priority, std::uint32_t sequence,
                       std::int32_t initialLength);
  // 0 when no resource has the handle.
  std::uint32_t DefineBlock(std::uint32_t resource, std::int32_t priority, std::uint32_t sequence,
                            std::uint32_t offset, std::int32_t length, bool exact, bool forceLarge);
  void OpenResourceFile(std::uint32_t resource);
  void CloseResourceFile(std::uint32_t resource);
  // The caller must hold no lock on the resource.
  void ReleaseResource(std::uint32_t resource);
  bool LockResource(std::uint32_t resource);
  void UnlockResource(std::uint32_t resource);
  // The resource's first block; meaningful only while it is locked.
  std::int32_t GetResourceData(std::uint32_t resource, std::uint8_t*& data, std::int32_t& length);
  bool LockBlock(std::uint32_t block);
  void UnlockBlock(std::uint32_t block);
  // Recomputes the budget and purges down to it. Answers 0.
  int UpdateBudget();
  bool IsValid() const { return true; }
  // Memory within the budget and the count limits, purging cached blocks
  // for room; the limits are soft. Throws KSTNewFailException.
  void* Allocate(std::uint32_t bytes, bool forceLarge);
  void Free(void* pointer, std::uint32_t bytes);
  // Every block of the resource unloaded and deleted.
  void DropResourceData(KSTResource& resource);

  void GetBlockData(std::uint32_t block, std::uint8_t*& data, std::int32_t& length, std::uint32_t& offset);
  std::int32_t GetResourceKind(std::uint32_t resource);
  std::int32_t GetResourceSize(std::uint32_t resource);
  KSTResourceFile* GetResourceFile(std::uint32_t resource);
  void AddResourceUser(std::uint32_t resource, const KSTObjectCode& page);
  KSTResource* FindByHandle(std::uint32_t handle) const;
  KSTResource* FindExternal(const KSTExternalResourceIdentifier& identifier) const;
  KSTResource* FindInternal(const KSTInternalResourceIdentifier& identifier) const;

  // Purging.
  bool PurgeToFit(std::uint32_t bytes);
  bool PurgeOne(bool largeAllowed, bool smallAllowed);
  // Two thirds of the memory figure the system reports, at least 4 MB.
  static std::uint32_t ComputeBudget(std::uint32_t memoryInUse);

  // Page knowledge.
  void AddActivePage(const KSTObjectCode& page);
  void RemoveActivePage(const KSTObjectCode& page);
  void AddLinkedPage(const KSTObjectCode& page, const KSTObjectCode& linked);
  bool IsUsedByActivePage(const KSTResource& resource) const;
  bool IsUsedByLinkedPage(const KSTResource& resource) const;
  void BuildPreloadQueue();
  void ClearPreloadQueue() { mPreloadQueue.clear(); }
  // Loads one queued resource that fits; whether one was loaded.
  bool PreloadOne();
  bool Fits(std::int32_t size);

  std::uint32_t GetBudget() const { return mBudget; }
  std::uint32_t GetMemoryInUse() const { return mMemoryInUse; }
  std::int32_t GetAllocationCount() const { return mAllocationCount; }
  std::int32_t GetLargeAllocationCount() const { return mLargeAllocationCount; }
  std::int32_t GetSmallAllocationCount() const { return mSmallAllocationCount; }
  const std::vector<ActivePage>& GetActivePages() const { return mActivePages; }
  const std::vector<std::uint32_t>& GetPreloadQueue() const { return mPreloadQueue; }
  const std::vector<std::unique_ptr<KSTResource>>& GetResources() const { return mResources; }

 private:
  // The next free resource serial; 0 when all are in use.
  std::uint32_t NextHandle();
  KSTResourceBlock* FindBlock(std::uint32_t block) const;
  bool QueueBefore(const KSTResource& incoming, const KSTResource& queued) const;

  // Creation order, kept for purging and preload ordering; the index only
  // speeds up lookups by handle.
  std::vector<std::unique_ptr<KSTResource>> mResources;
  std::unordered_map<std::uint32_t, KSTResource*> mByHandle;
  std::uint32_t mNextSerial = 1;
  std::uint32_t mBudget = kMinimumBudget;
  std::uint32_t mMemoryInUse = 0;
  std::int32_t mAllocationCount = 0;
  std::int32_t mLargeAllocationCount = 0;
  std::int32_t mSmallAllocationCount = 0;
  // Large memory by address, so that it goes back as large whatever size
  // the caller names.
  std::unordered_map<void*, plat::HGLOBAL> mLargeBlocks;
  std::vector<ActivePage> mActivePages;
  std::vector<std::uint32_t> mPreloadQueue;
  bool mPreloading = false;
};
