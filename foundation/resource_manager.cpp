/*
 * Keeps resources in memory as blocks of bytes under a budget, loading them on demand and purging
 * them when room runs short. Registering a resource gives a handle and at most defines a block;
 * the bytes are read when a lock finds the block not loaded. Load gets its memory from the
 * manager's Allocate, which may first unload other blocks that are not locked. Unlocking keeps the
 * bytes for later use until a purge takes them. The pages that use a resource decide how long
 * purging spares it and whether idle preloading queues it.
 */
#include "foundation/resource_manager.h"

#include <algorithm>
#include <limits>

#include "engine/app.h"
#include "foundation/exceptions.h"
#include "platform/system/environment.h"
#include "platform/system/global_memory.h"

namespace {

// The time of the last message, not the current time, so everything done for one message shares
// one value; PurgeOne relies on that. Without an application it is 0, and PurgeOne then finds no
// block old enough.
std::uint32_t Now() {
  KSTApp* app = KSTGetApp();
  return app != nullptr ? app->GetLastMessageTime() : 0;
}

constexpr std::uint32_t kSerialMask = 0xFFFF;

}  // namespace

// ---------------------------------------------------------------------------
// Blocks

bool KSTResourceBlock::Load() {
  KSTResourceFile* file = owner->GetFile();
  KSTApp* app = KSTGetApp();
  if (file == nullptr || !file->Open()) {
    if (app != nullptr) app->ReportResourceError(1);
    return false;
  }
  // Closed on every way out, a failed allocation's exception included.
  struct Closer {
    KSTResourceFile* file;
    ~Closer() { file->Close(); }
  } closer{file};

  std::int64_t available = 0;
  file->GetSize(available);
  // A length of -1 stands for the whole file and is settled at the first load. The size goes to
  // the owner too, so WholeBlock later asks for this same range and finds this block again.
  if (length == -1) {
    if (available < 0 || available > std::numeric_limits<std::int32_t>::max()) return false;
    length = static_cast<std::int32_t>(available);
    owner->SetSize(length);
  }
  // The range must lie within what the file holds: a stored length or
  // offset beyond it would otherwise ask for memory no read can fill.
  if (length < 0 || static_cast<std::int64_t>(offset) + length > available) return false;

  KSTResourceManager& manager = owner->GetManager();
  // Allocate may purge other blocks to make room, but not this one, as loaded is still 0. If it
  // throws, data and loaded are unchanged.
  auto* bytes = static_cast<std::uint8_t*>(manager.Allocate(static_cast<std::uint32_t>(length), forceLarge != 0));
  std::uint32_t got = 0;
  const bool ok = file->Seek(offset, 0) && file->Read(bytes, static_cast<std::uint32_t>(length), &got) &&
                  got == static_cast<std::uint32_t>(length);
  if (!ok) {
    manager.Free(bytes, static_cast<std::uint32_t>(length));
    data = nullptr;
    return false;
  }
  data = bytes;
  loaded = 1;
  return true;
}

// Checks only loaded, not lockCount; PurgeOne looks at the count before it unloads. Free gets the
// same length that Load asked for, which keeps the manager's memory total right, so length must
// not change while the block is loaded.
void KSTResourceBlock::Unload() {
  if (loaded == 0) return;
  owner->GetManager().Free(data, static_cast<std::uint32_t>(length));
  loaded = 0;
  data = nullptr;
}

bool KSTResourceBlock::Lock() {
  lastLockTime = Now();
  if (loaded == 0 && !Load()) return false;
  ++lockCount;
  return true;
}

void KSTResourceBlock::Unlock() {
  // An unlock without its lock must not push the count below zero: the
  // next lock would leave it at 0 and a purge would free bytes in use.
  if (lockCount > 0) --lockCount;
  lastLockTime = Now();
}

// ---------------------------------------------------------------------------
// Resources

KSTResource::KSTResource(KSTResourceManager& manager, std::uint32_t handle, std::unique_ptr<KSTResourceFile> file,
                         std::int32_t priority, std::uint32_t sequence)
    : mManager(manager), mHandle(handle), mFile(std::move(file)), mPriority(priority), mSequence(sequence) {}

KSTResource::~KSTResource() { UnloadAll(); }

// While mSize is -1 this asks for a block of length -1, which Load turns into the real size. A
// block defined for less than the whole does not match, so the resource may then hold both.
std::uint32_t KSTResource::WholeBlock() {
  mWholeBlock = FindOrAddBlock(mSize, 0, 0, 0, false, false);
  return mWholeBlock;
}

// Only the first lock reaches the block, and only the last unlock releases it. Three Locks put
// mLockCount at 3 but raise the block's count by 1.
bool KSTResource::Lock() {
  if (mLockCount > 0) {
    ++mLockCount;
    return true;
  }
  KSTResourceBlock* block = FindBlock(WholeBlock());
  if (block == nullptr || !block->Lock()) return false;
  ++mLockCount;
  return true;
}

void KSTResource::Unlock() {
  if (mLockCount <= 0) return;
  if (--mLockCount == 0) {
    if (KSTResourceBlock* block = FindBlock(mWholeBlock)) block->Unlock();
  }
}

// Returns the first block that covers the wanted range, or defines a new one without loading it.
// With a block at offset 0 and length 1000, a request for 300 bytes at 200 ends at 500 and gets
// that block unless exact is set; the caller must then allow for the block's own offset. Exact
// demands the same offset, but a longer block still matches. A block found this way keeps its own
// forceLarge.
std::uint32_t KSTResource::FindOrAddBlock(std::int32_t length, std::uint32_t offset, std::int32_t /*priority*/,
                                          std::uint32_t /*sequence*/, bool exact, bool forceLarge) {
  // A length of -1 becomes 0xFFFFFFFF here, so at offset 0 a whole-file request is met only by a
  // block whose length is also -1. Such a block at offset 0 in turn covers any range.
  const std::uint32_t wantedEnd = offset + static_cast<std::uint32_t>(length);
  for (const auto& block : mBlocks) {
    const bool starts = exact ? block->offset == offset : block->offset <= offset;
    if (starts && block->offset + static_cast<std::uint32_t>(block->length) >= wantedEnd) return block->handle;
  }
  // A serial past 0xFFFF would wrap into the resource's own handle or an
  // older block's: start again at 1 and take the first serial not in use.
  std::uint32_t serial = 0;
  for (std::uint32_t tries = 0; tries < kSerialMask; ++tries) {
    std::uint32_t candidate = static_cast<std::uint32_t>(mNextBlockSerial);
    if (candidate == 0 || candidate > kSerialMask) candidate = 1;
    mNextBlockSerial = static_cast<std::int32_t>(candidate + 1);
    if (FindBlock(mHandle | candidate) == nullptr) {
      serial = candidate;
      break;
    }
  }
  if (serial == 0) return 0;
  auto block = std::make_unique<KSTResourceBlock>();
  block->owner = this;
  // The resource handle has its low 16 bits clear: resource 0x00030000 and serial 2 give block
  // 0x00030002, from which the manager's FindBlock masks the resource back out.
  block->handle = mHandle | serial;
  block->lockCount = mLockCount;
  block->offset = offset;
  block->length = length;
  block->forceLarge = forceLarge ? 1 : 0;
  mBlocks.push_back(std::move(block));
  return mBlocks.back()->handle;
}

KSTResourceBlock* KSTResource::FindBlock(std::uint32_t blockHandle) const {
  if (blockHandle == 0) return nullptr;
  for (const auto& block : mBlocks) {
    if (block->handle == blockHandle) return block.get();
  }
  return nullptr;
}

void KSTResource::UnloadBlock(std::uint32_t blockHandle) {
  if (KSTResourceBlock* block = FindBlock(blockHandle)) block->Unload();
}

// Forgets the blocks themselves, not just their bytes, so the old block handles find nothing
// afterwards. With mSize back at -1, the next whole-block load or GetSize asks the file again.
void KSTResource::UnloadAll() {
  std::vector<std::unique_ptr<KSTResourceBlock>> blocks = std::move(mBlocks);
  mBlocks.clear();
  for (auto& block : blocks) block->Unload();
  mWholeBlock = 0;
  mSize = -1;
}

// Asks the file once and keeps the answer, a 0 for an unreadable file included, until UnloadAll. A
// 3 GiB file gives 2147483647 here, while Load refuses to load it whole. With neither a known size
// nor a file the result is -1.
std::int32_t KSTResource::GetSize() {
  if (mSize == -1 && mFile != nullptr) {
    std::int64_t size = 0;
    mFile->GetSize(size);
    mSize = static_cast<std::int32_t>(std::clamp<std::int64_t>(size, 0, std::numeric_limits<std::int32_t>::max()));
  }
  return mSize;
}

void KSTResource::AddUser(const KSTObjectCode& page) {
  if (std::find(mUsers.begin(), mUsers.end(), page) == mUsers.end()) mUsers.push_back(page);
}

bool KSTResource::IsLocked() const {
  if (mLockCount != 0) return true;
  for (const auto& block : mBlocks) {
    if (block->lockCount != 0) return true;
  }
  return false;
}

// Means the block for the whole resource; a loaded part does not count. Asking can define that
// block, since WholeBlock adds it when missing, but reads nothing.
bool KSTResource::IsLoaded() {
  KSTResourceBlock* block = FindBlock(WholeBlock());
  return block != nullptr && block->loaded != 0;
}

// ---------------------------------------------------------------------------
// The manager

KSTResourceManager::KSTResourceManager() = default;

// The resources go here and not by member destruction, as their destructors call Free, which needs
// mLargeBlocks and the counts still alive.
KSTResourceManager::~KSTResourceManager() {
  // From the head, each gone before the next (its blocks' memory given back).
  for (auto& resource : mResources) {
    mByHandle.erase(resource->GetHandle());
    resource.reset();
  }
  mResources.clear();
  mActivePages.clear();
  mPreloadQueue.clear();
}

// The serial goes into the upper 16 bits, leaving the lower ones for block serials: serial 3 gives
// 0x00030000. Returns 0, which no resource uses, when all 65535 serials are taken.
std::uint32_t KSTResourceManager::NextHandle() {
  // Serials past 0xFFFF would shift out of the handle (or onto 0): wrap to
  // 1 and take the first serial no live resource holds.
  for (std::uint32_t tries = 0; tries < kSerialMask; ++tries) {
    std::uint32_t serial = mNextSerial;
    if (serial == 0 || serial > kSerialMask) serial = 1;
    mNextSerial = serial + 1;
    const std::uint32_t handle = serial << 16;
    if (mByHandle.find(handle) == mByHandle.end()) return handle;
  }
  return 0;
}

// mResources owns the resource and mByHandle holds a plain pointer to it, so both must change
// together. An initialLength of 0 defines no block, -1 one for the whole file.
std::uint32_t KSTResourceManager::Append(std::unique_ptr<KSTResourceFile> file, std::int32_t priority,
                                         std::uint32_t sequence, std::int32_t initialLength) {
  const std::uint32_t handle = NextHandle();
  if (handle == 0) return 0;
  auto resource = std::make_unique<KSTResource>(*this, handle, std::move(file), priority, sequence);
  if (initialLength != 0) resource->FindOrAddBlock(initialLength, 0, priority, sequence, false, false);
  mByHandle[handle] = resource.get();
  mResources.push_back(std::move(resource));
  return handle;
}

std::uint32_t KSTResourceManager::AddExternal(const KSTExternalResourceIdentifier& identifier,
                                              std::int32_t priority, std::uint32_t sequence,
                                              std::int32_t initialLength) {
  if (KSTResource* known = FindExternal(identifier)) {
    // A locked resource keeps its old bytes even if the file changed, since a caller may hold
    // pointers into them; the next registration after the unlock picks up the change.
    if (known->GetFile()->HasChanged() && !known->IsLocked()) {
      DropResourceData(*known);
      // The old reader keeps the size and time it saw; without a fresh one
      // the next load would read the new content by the old length, and
      // every later registration would find the change again.
      known->ReplaceFile(std::make_unique<KSTExternalResourceFile>(identifier));
    }
    if (initialLength != 0) {
      // Taken as it is, -1 would ask for an end of 0xFFFFFFFF, which a loaded block of 5000 bytes
      // does not reach, and a second block would be added.
      const std::int32_t length = initialLength == -1 ? known->GetKnownSize() : initialLength;
      known->FindOrAddBlock(length, 0, priority, sequence, false, false);
    }
    return known->GetHandle();
  }
  auto file = std::make_unique<KSTExternalResourceFile>(identifier);
  // Checks again for as long as the answer is 2; any other answer, or no application to ask,
  // registers nothing.
  while (!file->Exists()) {
    ZpString name;
    file->GetName(name);
    KSTApp* app = KSTGetApp();
    if (app == nullptr || app->AskRetryFile(name.CStr(), 1, 1) != 2) return 0;
  }
  return Append(std::move(file), priority, sequence, initialLength);
}

std::uint32_t KSTResourceManager::AddInternal(const KSTInternalResourceIdentifier& identifier,
                                              std::int32_t priority, std::uint32_t sequence,
                                              std::int32_t initialLength) {
  if (KSTResource* known = FindInternal(identifier)) {
    if (initialLength != 0) {
      const std::int32_t length = initialLength == -1 ? known->GetKnownSize() : initialLength;
      known->FindOrAddBlock(length, 0, priority, sequence, false, false);
    }
    return known->GetHandle();
  }
  auto file = std::make_unique<KSTInternalResourceFile>(identifier);
  std::int64_t size = 0;
  file->GetSize(size);
  // A size of 0 covers a folder that cannot be opened as well as one without bytes; neither is
  // registered.
  if (size == 0) return 0;
  return Append(std::move(file), priority, sequence, initialLength);
}

std::uint32_t KSTResourceManager::DefineBlock(std::uint32_t resource, std::int32_t priority,
                                              std::uint32_t sequence, std::uint32_t offset, std::int32_t length,
                                              bool exact, bool forceLarge) {
  KSTResource* r = FindByHandle(resource);
  return r != nullptr ? r->FindOrAddBlock(length, offset, priority, sequence, exact, forceLarge) : 0;
}

void KSTResourceManager::OpenResourceFile(std::uint32_t resource) {
  KSTResource* r = FindByHandle(resource);
  if (r == nullptr || r->GetFile() == nullptr) return;
  if (!r->GetFile()->Open()) {
    if (KSTApp* app = KSTGetApp()) app->ReportResourceError(1);
  }
}

void KSTResourceManager::CloseResourceFile(std::uint32_t resource) {
  KSTResource* r = FindByHandle(resource);
  if (r != nullptr && r->GetFile() != nullptr) r->GetFile()->Close();
}

void KSTResourceManager::ReleaseResource(std::uint32_t resource) {
  for (auto it = mResources.begin(); it != mResources.end(); ++it) {
    if ((*it)->GetHandle() == resource) {
      std::unique_ptr<KSTResource> gone = std::move(*it);
      mResources.erase(it);
      mByHandle.erase(resource);
      return;  // deleted here, its blocks' memory given back
    }
  }
}

bool KSTResourceManager::LockResource(std::uint32_t resource) {
  KSTResource* r = FindByHandle(resource);
  return r != nullptr && r->Lock();
}

void KSTResourceManager::UnlockResource(std::uint32_t resource) {
  if (KSTResource* r = FindByHandle(resource)) r->Unlock();
}

// Describes the first block whether or not it is loaded: data may be null beside a positive
// length, and the length is -1 while a whole-file block has not been settled. The pointer holds
// only while the block stays loaded, so the caller needs a lock.
std::int32_t KSTResourceManager::GetResourceData(std::uint32_t resource, std::uint8_t*& data,
                                                 std::int32_t& length) {
  data = nullptr;
  length = 0;
  KSTResource* r = FindByHandle(resource);
  KSTResourceBlock* block = r != nullptr ? r->FirstBlock() : nullptr;
  if (block == nullptr) return 0;
  data = block->data;
  length = block->length;
  return length;
}

KSTResourceBlock* KSTResourceManager::FindBlock(std::uint32_t block) const {
  KSTResource* r = FindByHandle(block & 0xFFFF0000u);
  return r != nullptr ? r->FindBlock(block) : nullptr;
}

bool KSTResourceManager::LockBlock(std::uint32_t block) {
  KSTResourceBlock* b = FindBlock(block);
  return b != nullptr && b->Lock();
}

void KSTResourceManager::UnlockBlock(std::uint32_t block) {
  if (KSTResourceBlock* b = FindBlock(block)) b->Unlock();
}

void KSTResourceManager::GetBlockData(std::uint32_t block, std::uint8_t*& data, std::int32_t& length,
                                      std::uint32_t& offset) {
  KSTResourceBlock* b = FindBlock(block);
  data = b != nullptr ? b->data : nullptr;
  length = b != nullptr ? b->length : 0;
  offset = b != nullptr ? b->offset : 0;
}

std::int32_t KSTResourceManager::GetResourceKind(std::uint32_t resource) {
  KSTResource* r = FindByHandle(resource);
  return r != nullptr && r->GetFile() != nullptr ? r->GetFile()->GetKind() : 0;
}

std::int32_t KSTResourceManager::GetResourceSize(std::uint32_t resource) {
  KSTResource* r = FindByHandle(resource);
  return r != nullptr ? r->GetSize() : 0;
}

KSTResourceFile* KSTResourceManager::GetResourceFile(std::uint32_t resource) {
  KSTResource* r = FindByHandle(resource);
  return r != nullptr ? r->GetFile() : nullptr;
}

void KSTResourceManager::AddResourceUser(std::uint32_t resource, const KSTObjectCode& page) {
  if (KSTResource* r = FindByHandle(resource)) r->AddUser(page);
}

KSTResource* KSTResourceManager::FindByHandle(std::uint32_t handle) const {
  if (handle == 0) return nullptr;
  auto it = mByHandle.find(handle);
  return it != mByHandle.end() ? it->second : nullptr;
}

KSTResource* KSTResourceManager::FindExternal(const KSTExternalResourceIdentifier& identifier) const {
  for (const auto& r : mResources) {
    auto* file = dynamic_cast<KSTExternalResourceFile*>(r->GetFile());
    if (file != nullptr && file->GetIdentifier().Equals(identifier)) return r.get();
  }
  return nullptr;
}

KSTResource* KSTResourceManager::FindInternal(const KSTInternalResourceIdentifier& identifier) const {
  for (const auto& r : mResources) {
    auto* file = dynamic_cast<KSTInternalResourceFile*>(r->GetFile());
    if (file != nullptr && file->GetIdentifier().Equals(identifier)) return r.get();
  }
  return nullptr;
}

void KSTResourceManager::DropResourceData(KSTResource& resource) { resource.UnloadAll(); }

// ---------------------------------------------------------------------------
// Memory

std::uint32_t KSTResourceManager::ComputeBudget(std::uint32_t memoryInUse) {
  plat::MEMORYSTATUS status;
  plat::GlobalMemoryStatus(&status);
  plat::OSVERSIONINFOA version;
  plat::GetVersionExA(&version);
  // In 64 bits: the figure can pass 1 GiB, and twice it would overflow a
  // 32-bit product into a negative budget.
  std::int64_t figure;
  // In effect physical memory less the page file space in use, plus what this manager already
  // holds. With 100 MB held, 256 MB physical and 400 of 600 MB page file free, the figure is 156
  // MB and the budget 104 MB, unless kMinimumBudget is higher.
  if (version.dwPlatformId == plat::VER_PLATFORM_WIN32_NT) {
    figure = static_cast<std::int64_t>(memoryInUse) + static_cast<std::int64_t>(status.dwTotalPhys) +
             static_cast<std::int64_t>(status.dwAvailPageFile) - static_cast<std::int64_t>(status.dwTotalPageFile);
  } else {
    figure = static_cast<std::int64_t>(status.dwAvailPhys);
  }
  const std::int64_t budget = figure * 2 / 3;
  if (budget < kMinimumBudget) return kMinimumBudget;
  return static_cast<std::uint32_t>(std::min<std::int64_t>(budget, std::numeric_limits<std::uint32_t>::max()));
}

int KSTResourceManager::UpdateBudget() {
  mBudget = ComputeBudget(mMemoryInUse);
  while (mMemoryInUse > mBudget && PurgeOne(true, true)) {
  }
  return 0;
}

bool KSTResourceManager::PurgeToFit(std::uint32_t bytes) {
  // Summed in 64 bits, as 0xFFFFFFF0 plus 0x20 would wrap to 0x10 and seem to fit.
  auto over = [&] { return static_cast<std::uint64_t>(mMemoryInUse) + bytes > mBudget; };
  while (over() && PurgeOne(true, true)) {
  }
  return !over();
}

// The limits on bytes and on counts are aims, not hard stops: when PurgeOne finds nothing more to
// unload, the allocation goes ahead. Small requests use new, larger or forced ones a global memory
// handle.
void* KSTResourceManager::Allocate(std::uint32_t bytes, bool forceLarge) {
  mBudget = ComputeBudget(mMemoryInUse);
  if (static_cast<std::uint64_t>(mMemoryInUse) + bytes > mBudget) PurgeToFit(bytes);
  while (mAllocationCount >= kMaxAllocations && PurgeOne(true, true)) {
  }
  ++mAllocationCount;
  if (bytes <= kLargestSmallAllocation && !forceLarge) {
    while (mSmallAllocationCount >= kMaxSmallAllocations && PurgeOne(false, true)) {
    }
    std::uint8_t* memory;
    try {
      memory = new std::uint8_t[bytes];
    } catch (...) {
      --mAllocationCount;  // nothing was allocated
      throw;
    }
    mMemoryInUse += bytes;
    ++mSmallAllocationCount;
    return memory;
  }
  while (mLargeAllocationCount >= kMaxLargeAllocations && PurgeOne(true, false)) {
  }
  // A block of 0 bytes has no address; one byte gives it one.
  const plat::HGLOBAL handle = plat::GlobalAlloc(plat::GMEM_MOVEABLE, bytes != 0 ? bytes : 1);
  void* memory = handle ? plat::GlobalLock(handle) : nullptr;
  if (memory == nullptr) {
    if (handle) plat::GlobalFree(handle);
    --mAllocationCount;  // nothing was allocated
    throw KSTNewFailException(bytes);
  }
  // Free gets only the pointer, so this table is both the way back to the handle and the mark of a
  // large block.
  mLargeBlocks[memory] = handle;
  mMemoryInUse += bytes;
  ++mLargeAllocationCount;
  return memory;
}

void KSTResourceManager::Free(void* pointer, std::uint32_t bytes) {
  if (pointer == nullptr) return;
  // Expects the byte count given to Allocate; the clamp keeps a larger one from wrapping the
  // unsigned total.
  mMemoryInUse = bytes <= mMemoryInUse ? mMemoryInUse - bytes : 0;
  auto it = mLargeBlocks.find(pointer);
  if (it != mLargeBlocks.end()) {
    const plat::HGLOBAL handle = it->second;
    mLargeBlocks.erase(it);
    while (plat::GlobalUnlock(handle)) {
    }
    plat::GlobalFree(handle);
    --mLargeAllocationCount;
  } else {
    delete[] static_cast<std::uint8_t*>(pointer);
    --mSmallAllocationCount;
  }
  --mAllocationCount;
}

// Unloads one block: the one locked longest ago among those of the allowed sizes. Pass 1 spares
// resources of active and linked pages, pass 2 only those of active pages, pass 3 neither; a later
// pass runs only when the earlier ones found nothing. With blocks last locked at 500, 700 and 900
// and now at 900, the first goes and the third cannot. Callers may loop until it returns false, as
// each success leaves one loaded block fewer.
bool KSTResourceManager::PurgeOne(bool largeAllowed, bool smallAllowed) {
  const std::uint32_t now = Now();
  for (int pass = 1; pass <= 3; ++pass) {
    KSTResource* chosenResource = nullptr;
    KSTResourceBlock* chosen = nullptr;
    for (const auto& r : mResources) {
      if (pass < 3 && IsUsedByActivePage(*r)) continue;
      if (pass == 1 && IsUsedByLinkedPage(*r)) continue;
      for (const auto& block : r->GetBlocks()) {
        if (block->lockCount != 0 || block->loaded == 0) continue;
        if (block->IsLarge() ? !largeAllowed : !smallAllowed) continue;
        // Blocks locked while the current message is handled stay.
        if (block->lastLockTime >= now) continue;
        if (chosen == nullptr || block->lastLockTime < chosen->lastLockTime) {
          chosen = block.get();
          chosenResource = r.get();
        }
      }
    }
    if (chosen != nullptr) {
      chosenResource->UnloadBlock(chosen->handle);
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------
// Pages and preloading

void KSTResourceManager::AddActivePage(const KSTObjectCode& page) {
  for (const ActivePage& record : mActivePages) {
    if (record.page == page) return;
  }
  ActivePage record;
  record.page = page;
  for (auto& slot : record.linked) slot = KSTObjectCode::Zero();
  mActivePages.push_back(record);
}

// Nothing is unloaded here: the page's resources only lose their protection in PurgeOne, and the
// record's linked pages go with it.
void KSTResourceManager::RemoveActivePage(const KSTObjectCode& page) {
  for (auto it = mActivePages.begin(); it != mActivePages.end(); ++it) {
    if (it->page == page) {
      mActivePages.erase(it);
      return;
    }
  }
}

// Fills the first zero slot. With all slots taken the link is dropped, and for a page that is not
// active nothing happens. IsUsedByLinkedPage stops at the first zero slot, so the filled ones must
// stay together at the front.
void KSTResourceManager::AddLinkedPage(const KSTObjectCode& page, const KSTObjectCode& linked) {
  for (ActivePage& record : mActivePages) {
    if (!(record.page == page)) continue;
    for (auto& slot : record.linked) {
      if (slot.IsZero()) {
        slot = linked;
        break;
      }
    }
  }
}

bool KSTResourceManager::IsUsedByActivePage(const KSTResource& resource) const {
  for (const KSTObjectCode& user : resource.GetUsers()) {
    for (const ActivePage& record : mActivePages) {
      if (record.page == user) return true;
    }
  }
  return false;
}

bool KSTResourceManager::IsUsedByLinkedPage(const KSTResource& resource) const {
  for (const KSTObjectCode& user : resource.GetUsers()) {
    for (const ActivePage& record : mActivePages) {
      for (const KSTObjectCode& slot : record.linked) {
        if (slot.IsZero()) break;
        if (slot == user) return true;
      }
    }
  }
  return false;
}

bool KSTResourceManager::QueueBefore(const KSTResource& incoming, const KSTResource& queued) const {
  if (IsUsedByActivePage(incoming) && !IsUsedByActivePage(queued)) return true;
  if (queued.GetPriority() > incoming.GetPriority()) return true;
  if (queued.GetPriority() != incoming.GetPriority()) return false;
  if (queued.GetSequence() > incoming.GetSequence()) return true;
  if (queued.GetSequence() != incoming.GetSequence()) return false;
  // Keys compare as unsigned, so -1 ranks last as 0xFFFFFFFF. Unless both files are internal the
  // answer is false, which leaves the queued resource in front.
  auto* a = dynamic_cast<KSTInternalResourceFile*>(incoming.GetFile());
  auto* b = dynamic_cast<KSTInternalResourceFile*>(queued.GetFile());
  return a != nullptr && b != nullptr &&
         static_cast<std::uint32_t>(b->GetIdentifier().key) > static_cast<std::uint32_t>(a->GetIdentifier().key);
}

// An insertion sort: each resource goes before the first queued one that QueueBefore ranks behind
// it, or at the end. The queue holds handles rather than pointers, so a resource released later is
// just not found.
void KSTResourceManager::BuildPreloadQueue() {
  mPreloadQueue.clear();
  for (const auto& r : mResources) {
    const std::int32_t kind = r->GetFile() != nullptr ? r->GetFile()->GetKind() : 0;
    if (kind != static_cast<std::int32_t>(KSTResourceKind::Picture) &&
        kind != static_cast<std::int32_t>(KSTResourceKind::InternalPicture) &&
        kind != static_cast<std::int32_t>(KSTResourceKind::InternalVideo)) {
      continue;
    }
    if (!IsUsedByActivePage(*r) && !IsUsedByLinkedPage(*r)) continue;
    auto at = mPreloadQueue.end();
    for (auto it = mPreloadQueue.begin(); it != mPreloadQueue.end(); ++it) {
      const KSTResource* queued = FindByHandle(*it);
      if (queued != nullptr && QueueBefore(*r, *queued)) {
        at = it;
        break;
      }
    }
    mPreloadQueue.insert(at, r->GetHandle());
  }
}

// Estimates only and unloads nothing; the purge comes in Allocate. Room must be strictly greater
// than size. With a budget of 1000, 900 in use and a size of 300, the room of 100 is too little,
// but an idle loaded resource of 250 raises it to 350.
bool KSTResourceManager::Fits(std::int32_t size) {
  std::int64_t room = mMemoryInUse < mBudget ? static_cast<std::int64_t>(mBudget - mMemoryInUse) : 0;
  if (size < room) return true;
  for (const auto& r : mResources) {
    if (r->IsLocked() || IsUsedByActivePage(*r) || IsUsedByLinkedPage(*r) || !r->IsLoaded()) continue;
    room += std::max<std::int32_t>(r->GetSize(), 0);
    if (size < room) return true;
  }
  return false;
}

// Loads at most one resource per call and returns true for it; false means that nothing was
// loaded. Entries stay queued, so one that failed or was purged since is tried again by a later
// call.
bool KSTResourceManager::PreloadOne() {
  if (mPreloading) return false;
  struct Guard {
    bool& flag;
    explicit Guard(bool& f) : flag(f) { flag = true; }
    ~Guard() { flag = false; }
  } guard(mPreloading);
  if (mPreloadQueue.empty()) return false;
  for (std::size_t i = 0; i < mPreloadQueue.size(); ++i) {
    KSTResource* r = FindByHandle(mPreloadQueue[i]);
    if (r == nullptr) continue;
    // Idle work: whatever a load throws is dropped and the walk goes on.
    try {
      if (r->IsLoaded()) continue;
      if (!Fits(r->GetSize())) continue;
      // Locking loads the bytes, and the immediate unlock leaves them in memory without a lock.
      // Their lock time is the current message's, so a purge cannot take them before a later
      // message.
      if (r->Lock()) {
        r->Unlock();
        return true;
      }
    } catch (KSTException* e) {
      // Thrown by pointer, so it must be deleted here; exceptions thrown by value, such as
      // Allocate's KSTNewFailException, go to the catch-all below.
      delete e;
    } catch (...) {
    }
  }
  return false;
}
