/*
 * Runs the life of a page, whose record is read early and whose body is loaded at first use.
 * ShowInView takes a reference, which loads the body, picks a free instance or makes a copy, and
 * hands it to the view. Start comes later: the objects begin, the auto-start events fire and the
 * auto-advance is posted. RemoveFromView undoes the showing and gives the reference back, so each
 * successful show needs one removal.
 */
#include "engine/page.h"

#include <algorithm>

#include "display/run_view.h"
#include "engine/actions.h"
#include "engine/app.h"
#include "engine/chapter.h"
#include "engine/page_manager.h"
#include "engine/publication.h"
#include "foundation/exceptions.h"
#include "foundation/resource_manager.h"
#include "kstfile/kst_file.h"
#include "media/sound_manager.h"

namespace {

constexpr KSTObjectCode kPlayerCode{0, 0, 1};

// Every event the record's map ties to an auto-start trigger, in map order.
void FireAutoStart(KSTPage::KSTPageProperties& record) {
  KSTAutoStartTrigger trigger;
  for (std::size_t n = 0;; ++n) {
    // n asks for the n-th event tied to the trigger, so the loop ends at the first kNoEvent. An
    // index without an event in the list is passed over and the search goes on.
    const std::uint16_t index = record.GetEventMap().FindEvent(trigger, n);
    if (index == KSTEventMap::kNoEvent) break;
    if (KSTEvent* event = record.GetEventList().GetAt(index)) event->Fire();
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Page record

void KSTPage::KSTPageProperties::Read(KSTFile& file) {
  // Defaults are set before each optional read, so a record object that is read a second time
  // carries nothing over from the first.
  backgroundColour = -1;
  KSTReadOptional([&] { backgroundColour = file.ReadI32(); });
  pageRect.Read(file);
  name.Read(file);
  autoAdvanceDelay = -1;
  KSTReadOptional([&] { autoAdvanceDelay = file.ReadI32(); });
  autoAdvancePage = KSTObjectCode::Zero();
  // With a delay of -1 the next bytes already belong to the entry transition, so reading a code
  // here would shift everything after it.
  if (autoAdvanceDelay != -1) KSTReadOptional([&] { autoAdvancePage = file.ReadCode(); });
  entryTransition.Read(file);
  exitTransition.Read(file);
  stopSounds = 0;
  KSTReadOptional([&] { stopSounds = file.ReadU8(); });
  GetEventList().Read(file);
  // A page record without its event map has no triggers, like one whose
  // map is empty.
  GetEventMap().Clear();
  KSTReadOptional([&] { GetEventMap().Read(file); });
}

std::unique_ptr<KSTObjectProperties> KSTPage::KSTPageProperties::Clone() const {
  return std::make_unique<KSTPageProperties>(*this);
}

void KSTPage::KSTPageProperties::CopyFrom(const KSTObjectProperties& other) {
  const auto* source = dynamic_cast<const KSTPageProperties*>(&other);
  if (source == nullptr || source == this) return;
  KSTObject::KSTObjectObjectProperties::CopyFrom(other);
  backgroundColour = source->backgroundColour;
  pageRect = source->pageRect;
  name = source->name;
  entryTransition.CopyFrom(source->entryTransition);
  exitTransition.CopyFrom(source->exitTransition);
  autoAdvanceDelay = source->autoAdvanceDelay;
  autoAdvancePage = source->autoAdvancePage;
  stopSounds = source->stopSounds;
}

std::unique_ptr<KSTObjectProperties> KSTPlayerPage::KSTPlayerPageProperties::Clone() const {
  return std::make_unique<KSTPlayerPageProperties>(*this);
}

void KSTPlayerPage::KSTPlayerPageProperties::CopyFrom(const KSTObjectProperties& other) {
  // The test is for the base page record, so the values may also come from the record of an
  // instance copy, which is not a player page record.
  if (dynamic_cast<const KSTPageProperties*>(&other) == nullptr) return;
  KSTPageProperties::CopyFrom(other);
}

KSTPage::KSTPageProperties* KSTGetPageProperties(KSTPageInstance& instance) {
  // The copy is tested first because its mPage is set too: asking GetPage first would give the
  // page's shared record and events instead of the copy's own. A bare instance gives null.
  if (auto* copy = dynamic_cast<KSTPageInstanceCopy*>(&instance)) return &copy->GetPageProperties();
  if (KSTPage* page = instance.GetPage()) return &page->GetPageProperties();
  return nullptr;
}

// ---------------------------------------------------------------------------
// Instances

KSTPageInstance::~KSTPageInstance() {
  DeleteObjects();
  Unlock();
}

void KSTPageInstance::DeleteObjects() {
  while (KSTRecursiveObjectContainer* child = GetBottomChild()) {
    // Each child is unlinked before it is deleted and the bottom is asked for afresh, so the loop
    // never follows a pointer from a deleted object.
    Remove(child, false);
    delete child;
  }
}

void KSTPageInstance::Enter(KSTRunView& view) {
  if (KSTApp* app = KSTGetApp()) {
    if (KSTResourceManager* resources = app->GetResourceManager()) resources->AddActivePage(GetPageCode());
  }
  // The view is set before the objects attach, so one that asks for the view or host code during
  // Attach finds them in place.
  SetView(&view, view.GetCode());
  view.InvalidateAll();
  {
    KSTContainerCursor cursor(*this);
    for (KSTRecursiveObjectContainer* n = cursor.First(false); n != nullptr; n = cursor.Next(false)) {
      if (KSTObject* object = KSTAsObject(n)) object->Attach(this, 1);
    }
  }
  const KSTPage::KSTPageProperties* record = KSTGetPageProperties(*this);
  KSTApp* app = KSTGetApp();
  KSTSoundManager* sounds = app != nullptr ? app->GetSoundManager() : nullptr;
  if (record == nullptr || sounds == nullptr) return;
  // The byte is a set of bits: 5 stops wave and CD audio and leaves MIDI playing.
  if (record->stopSounds & KSTPage::kStopWave) sounds->StopWave();
  if (record->stopSounds & KSTPage::kStopMidi) sounds->StopMidi();
  if (record->stopSounds & KSTPage::kStopCDAudio) sounds->StopCDAudio();
}

void KSTPageInstance::Leave(KSTRunView& /*view*/) {
  if (KSTApp* app = KSTGetApp()) {
    if (KSTResourceManager* resources = app->GetResourceManager()) {
      resources->RemoveActivePage(GetPageCode());
      resources->ClearPreloadQueue();
    }
  }
  {
    KSTContainerCursor cursor(*this);
    for (KSTRecursiveObjectContainer* n = cursor.First(false); n != nullptr; n = cursor.Next(false)) {
      if (KSTObject* object = KSTAsObject(n)) object->Detach(1);
    }
  }
  // From here on the instance counts as free, and ShowInView may pick it again. The objects have
  // detached while the view was still set.
  SetView(nullptr, KSTObjectCode::Zero());
}

void KSTPageInstance::Start() {
  {
    KSTContainerCursor cursor(*this);
    for (KSTRecursiveObjectContainer* n = cursor.First(false); n != nullptr; n = cursor.Next(false)) {
      if (KSTObject* object = KSTAsObject(n)) object->Start();
    }
  }
  KSTPage::KSTPageProperties* record = KSTGetPageProperties(*this);
  if (record == nullptr) return;
  // The instance's own record: a copy's events are bound to the copy.
  FireAutoStart(*record);
  KSTApp* app = KSTGetApp();
  if (record->autoAdvanceDelay != -1 && app != nullptr) {
    // The action names the view and the page by code, not by pointer, since the instance may be
    // gone when the delay is over.
    auto move = std::make_unique<KSTPlayerGotoPageAction>();
    move->SetTarget(kPlayerCode);
    move->SetActionCode(101);
    move->SetViewCode(GetHostCode());
    move->SetPageCode(GetPageCode());
    move->targetPage = record->autoAdvancePage;
    app->PostAction(static_cast<std::uint32_t>(record->autoAdvanceDelay), move.release(), nullptr);
  }
}

// The page's body must already be loaded, because just the objects present now are cloned;
// ShowInView sees to that by calling AddRef first.
KSTPageInstanceCopy::KSTPageInstanceCopy(KSTPage& page)
    : mLayout(*page.GetLayoutManager()),
      mProperties(std::make_unique<KSTPage::KSTPageProperties>(page.GetPageProperties())) {
  mPage = &page;
  mPageCode = page.GetCode();
  KSTContainerCursor cursor(page);
  for (KSTRecursiveObjectContainer* n = cursor.First(false); n != nullptr; n = cursor.Next(false)) {
    if (KSTObject* object = KSTAsObject(n)) {
      std::unique_ptr<KSTObject> clone = object->Clone();
      if (clone != nullptr) {
        // The clone is given up only after the insertion, so that a throw from InsertAfter still
        // frees it. An object whose Clone gives null is left out of the copy.
        InsertAfter(clone.get(), nullptr);
        clone.release();
      }
    }
  }
}

void KSTPageInstanceCopy::SetPageRect(const KSTRect& rect) {
  mLayout.Layout(rect);
  mPageRect = rect;
}

// ---------------------------------------------------------------------------
// Pages

KSTPage::KSTPage(KSTClassCode classCode, std::int32_t instance) : KSTFileObject(classCode, instance) {
  mPage = this;
  mPageCode = GetCode();
  // The page is its own first instance: slot 0 points to this very object, so code that deletes
  // instances must leave it alone.
  mInstances.push_back(this);
}

KSTPage::~KSTPage() {
  // The cache entry holds a plain pointer to this page and must go before the page does.
  if (KSTApp* app = KSTGetApp()) {
    if (KSTPageManager* manager = app->GetPageManager()) manager->Remove(*this);
  }
  for (std::size_t i = 1; i < mInstances.size(); ++i) delete mInstances[i];
  mInstances.resize(1);
}

bool KSTPage::AddRef() {
  // Only the step from 0 to 1 asks the manager. Evict passes over pages with a count, so the body
  // of a page in use is still there.
  if (mRefCount > 0) {
    ++mRefCount;
    return true;
  }
  KSTApp* app = KSTGetApp();
  KSTPageManager* manager = app != nullptr ? app->GetPageManager() : nullptr;
  if (manager == nullptr || !manager->EnsureLoaded(*this)) return false;
  mRefCount = 1;
  return true;
}

void KSTPage::Release() {
  if (mRefCount <= 0) return;
  // Two views make the count 2; the first removal leaves 1, and the second reaches 0 and tells the
  // manager.
  if (--mRefCount == 0) {
    KSTApp* app = KSTGetApp();
    if (KSTPageManager* manager = app != nullptr ? app->GetPageManager() : nullptr) manager->PageReleased(*this);
  }
}

bool KSTPage::ShowInView(KSTRunView& view, bool newInstance) {
  if (!AddRef()) return false;
  KSTPageInstance* instance = nullptr;
  // newInstance forces a copy even when an instance is free. Otherwise the page's own instance,
  // being first in the list, is preferred.
  if (!newInstance) {
    for (KSTPageInstance* candidate : mInstances) {
      if (candidate->GetView() == nullptr) {
        instance = candidate;
        break;
      }
    }
  }
  if (instance == nullptr) {
    auto copy = std::make_unique<KSTPageInstanceCopy>(*this);
    instance = copy.get();
    mInstances.push_back(copy.release());
  }
  view.ShowPage(*instance);
  instance->Enter(view);
  // The events are bound to the instance chosen above. A copy has its own record, so this leaves
  // the events of the other showings alone.
  if (KSTPageProperties* record = KSTGetPageProperties(*instance)) record->GetEventList().BindToInstance(*instance);
  view.EnterPage();
  return true;
}

void KSTPage::RemoveFromView(KSTRunView& view) {
  KSTPageInstance* instance = FindInstanceIn(view);
  // A view that does not show the page ends here without a Release, so a surplus call cannot take
  // away the reference of another view.
  if (instance == nullptr) return;
  instance->Leave(view);
  view.LeavePage(*instance);
  // The page's own instance is part of this object and stays, free for the next show; a copy is
  // taken off the list before it is deleted.
  if (mInstances.size() > 1 && instance != static_cast<KSTPageInstance*>(this)) {
    mInstances.erase(std::find(mInstances.begin(), mInstances.end(), instance));
    delete instance;
  }
  Release();
}

KSTPageInstance* KSTPage::FindInstanceIn(const KSTRunView& view) const {
  for (KSTPageInstance* instance : mInstances) {
    if (instance->GetView() == &view) return instance;
  }
  return nullptr;
}

void KSTPage::FireAutoStartTriggers() { FireAutoStart(GetPageProperties()); }

void KSTPage::PreloadLinkedPages() {
  KSTApp* app = KSTGetApp();
  KSTResourceManager* resources = app != nullptr ? app->GetResourceManager() : nullptr;
  KSTPublication* publication = GetPublication();
  if (publication != nullptr) {
    if (KSTPage* next = publication->NextPage(GetCode())) {
      // Depth 2 reaches two pages beyond the next one: from page 1, page 2 is called with 2, page
      // 3 with 1 and page 4 with 0, where the chain ends.
      next->Announce(2);
      if (resources != nullptr) resources->AddLinkedPage(GetCode(), next->GetCode());
    }
  }
  if (resources != nullptr) resources->BuildPreloadQueue();
}

void KSTPage::Announce(int depth) {
  // The reference is held only while the later pages load; after the Release the body stays in the
  // cache. A page that cannot be loaded ends the chain.
  if (!AddRef()) return;
  if (depth > 0) {
    if (KSTPublication* publication = GetPublication()) {
      if (KSTPage* next = publication->NextPage(GetCode())) next->Announce(depth - 1);
    }
  }
  Release();
}

std::uint32_t KSTPage::GetBackgroundColour() const {
  const std::int32_t own = GetPageProperties().backgroundColour;
  // Only -1 falls through to the publication; a stored 0 is a colour of its own.
  if (own != -1) return static_cast<std::uint32_t>(own);
  KSTPublication* publication = GetPublication();
  return publication != nullptr ? publication->GetBackgroundColour() : 0;
}

void KSTPage::ReadBody(KSTFile& file) {
  KSTFileRecordScope scope(file);
  scope.Open(GetCode(), 8, false, true, true);
  try {
    ReadChildren(file);
  } catch (...) {
    UnloadBody();
    throw;
  }
  scope.Close();
}

KSTChapter* KSTPage::GetChapter() const { return KSTAsChapter(KSTPageInstance::GetParent()); }

KSTPublication* KSTPage::GetPublication() const {
  for (KSTRecursiveObjectContainer* node = KSTPageInstance::GetParent(); node != nullptr; node = node->GetParent()) {
    if (auto* publication = dynamic_cast<KSTPublication*>(node)) return publication;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Player pages

void KSTPlayerPage::Read(KSTFile& file) {
  KSTFileRecordScope scope(file);
  scope.Open(GetCode(), 8, false, true, true);
  mProperties.Read(file);
  // GetHeightForWidth answers from the design rectangle, so it has to follow the record even
  // though the body is not loaded yet.
  mLayout.SetDesignRect(mProperties.pageRect);
  scope.Close();
}

bool KSTPlayerPage::IsWidthStretchable() {
  KSTChapter* chapter = GetChapter();
  if (chapter == nullptr) return false;
  if (chapter->GetChapterProperties().pageWidth == mProperties.pageRect.Width()) return false;
  return mLayout.IsWidthStretchable();
}

bool KSTPlayerPage::IsHeightStretchable() {
  KSTChapter* chapter = GetChapter();
  if (chapter == nullptr) return false;
  if (chapter->GetChapterProperties().pageHeight == mProperties.pageRect.Height()) return false;
  return mLayout.IsHeightStretchable();
}

void KSTPlayerPage::SetPageRect(const KSTRect& rect) {
  mLayout.Layout(rect);
  mPageRect = rect;
}
