/*
 * Keeps the loaded page bodies: EnsureLoaded reads a missing one through the publication file, and
 * Evict drops at most one unused body per call. Entries are plain pointers, so a page must be
 * taken out with Remove before it is destroyed, as its destructor does.
 */
#include "engine/page_manager.h"

#include <algorithm>

#include "engine/page.h"
#include "engine/publication.h"
#include "foundation/exceptions.h"
#include "foundation/file_manager.h"
#include "kstfile/compiled_file.h"
#include "kstfile/kst_file.h"
#include "platform/system/clock.h"

KSTPlayerPageManager::~KSTPlayerPageManager() = default;

bool KSTPlayerPageManager::IsCached(const KSTPage& page) const {
  for (const Entry& entry : mCache) {
    if (entry.page == &page) return true;
  }
  return false;
}

bool KSTPlayerPageManager::EnsureLoaded(KSTPage& page) {
  if (IsCached(page)) return true;
  KSTPublication* publication = page.GetPublication();
  if (publication == nullptr) return false;
  KSTPublicationFileLock lock;
  if (!lock.Open()) return false;
  KSTCompiledFile& file = *lock.GetFile();
  // Every folder is opened by a scope, so none stays open after a failure
  // and the next reader of the shared file starts where it expects.
  try {
    KSTFileRecordScope top(file);
    top.Open(KSTObjectCode::Zero(), 4, false, false, true);
    if (KSTGraphicalObjectContainerManager* layout = page.GetLayoutManager()) {
      layout->SetDesignRect(page.GetPageRect());
    }
    page.SetPageRect(page.GetPageRect());
    publication->ReadPageBody(file, page);
    top.Close();
  } catch (const KSTFileException&) {
    page.UnloadBody();
    return false;
  } catch (KSTException* failure) {
    // This kind arrives as a pointer, which the handler has to delete.
    delete failure;
    page.UnloadBody();
    return false;
  }
  // The entry is added only after a complete read, so a page that failed is tried again at the
  // next call.
  mCache.push_back(Entry{&page, plat::timeGetTime()});
  return true;
}

void KSTPlayerPageManager::Remove(KSTPage& page) {
  mCache.erase(std::remove_if(mCache.begin(), mCache.end(), [&](const Entry& e) { return e.page == &page; }),
               mCache.end());
}

void KSTPlayerPageManager::Evict() {
  if (mCache.size() <= kCachedBodies) return;
  std::size_t oldest = mCache.size();
  // If every page is in use, oldest keeps the value size() and nothing is unloaded. A load time of
  // 5, just after the clock wrapped, less 4294967290 gives 11, so that body counts as the younger.
  for (std::size_t i = 0; i < mCache.size(); ++i) {
    if (mCache[i].page->GetRefCount() != 0) continue;
    // Load times wrap with the clock: compare by their difference.
    if (oldest == mCache.size() ||
        static_cast<std::int32_t>(mCache[i].loadTime - mCache[oldest].loadTime) < 0) {
      oldest = i;
    }
  }
  if (oldest == mCache.size()) return;
  KSTPage* page = mCache[oldest].page;
  mCache.erase(mCache.begin() + static_cast<std::ptrdiff_t>(oldest));
  page->UnloadBody();
}
