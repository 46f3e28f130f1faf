#pragma once
// Pages. The header (the page record) is read with the chapter; the body
// (the page's objects) is read the first time the page is needed and stays
// cached until the page manager evicts it at idle. Showing a page in a view
// binds one of its instances to the view: the page's own first instance,
// or, when that one is shown elsewhere, a copy with clones of the objects.
//
// Stored form: a child folder of the chapter's folder keyed by the page's
// 8-byte code. Its data item is the page record: optional background
// colour (-1), page rectangle, name, optional auto-advance delay (-1) and,
// only when the delay is not -1, the optional auto-advance page (zero
// code); then the entry and exit transitions (child folders by position),
// the optional stop-sound byte (0), the event list and the event map. The
// page's objects are its keyed child folders.

#include <cstdint>
#include <memory>
#include <vector>

#include "display/fx_manager.h"
#include "display/kst_rect.h"
#include "engine/events.h"
#include "engine/object_tree.h"
#include "engine/page_instance.h"
#include "engine/page_layout.h"
#include "engine/triggers.h"
#include "foundation/coded_object.h"

class KSTChapter;
class KSTFile;
class KSTPublication;
class KSTRunView;

inline constexpr KSTClassCode kKSTPageClass = KSTMakeClassCode(0, 4);

class KSTPage : public KSTFileObject, public KSTPageInstance {
 public:
  // Bits of the stop-sound byte: channels stopped when the page is entered.
  enum : std::uint8_t { kStopWave = 1, kStopMidi = 2, kStopCDAudio = 4 };

  class KSTPageProperties : public KSTObject::KSTObjectObjectProperties {
   public:
    KSTPageProperties() = default;
    KSTPageProperties(const KSTPageProperties&) = default;

    // From the open data item of the page's folder, then the transition,
    // event list and event map folders that follow.
    void Read(KSTFile& file) override;
    std::unique_ptr<KSTObjectProperties> Clone() const override;
    void CopyFrom(const KSTObjectProperties& other) override;

    std::int32_t backgroundColour = -1;  // -1: the publication's
    KSTRect pageRect{0, 0, -1, -1};
    KSTString name;
    KSTFXManager::FXParams entryTransition;
    KSTFXManager::FXParams exitTransition;
    std::int32_t autoAdvanceDelay = -1;  // ms; -1 none
    KSTObjectCode autoAdvancePage = KSTObjectCode::None();
    std::uint8_t stopSounds = 0;
  };

  KSTPage(KSTClassCode classCode, std::int32_t instance);
  KSTPage(const KSTPage&) = delete;
  KSTPage& operator=(const KSTPage&) = delete;
  // The page manager forgets the page; the further instances go, then the
  // page's own objects.
  ~KSTPage() override;

  void Read(KSTFile& /*file*/) override {}
  bool Validate() override { return true; }
  // The instance part is valid for class id 4.
  bool IsValid() const override { return GetCode().classId == 4; }
  virtual KSTPageProperties& GetPageProperties() = 0;
  const KSTPageProperties& GetPageProperties() const { return const_cast<KSTPage*>(this)->GetPageProperties(); }

  // As the chapter's: the use count never goes below 0.
  bool Lock() override {
    ++mUseCount;
    return true;
  }
  void Unlock() override {
    if (mUseCount > 0) --mUseCount;
  }

  // The first user has the page manager load the body; false (and the
  // count left at 0) when it cannot be read. The body stays cached after
  // the last Release.
  bool AddRef();
  void Release();
  std::int32_t GetRefCount() const { return mRefCount; }

  // Binds an instance to the view and enters it; false when the body
  // cannot be loaded.
  bool ShowInView(KSTRunView& view, bool newInstance);
  // The instance shown in that view leaves it; a copy is deleted.
  void RemoveFromView(KSTRunView& view);
  void FireAutoStartTriggers();
  // Loads the three pages after this one ahead of their use.
  void PreloadLinkedPages();

  // The record's colour, else the publication's; 0 without a publication.
  std::uint32_t GetBackgroundColour() const;
  const ZpString& GetName() const { return GetPageProperties().name.GetString(); }
  // The page record's rectangle.
  const KSTRect& GetPageRect() const { return GetPageProperties().pageRect; }
  const KSTFXManager::FXParams& GetEntryTransition() const { return GetPageProperties().entryTransition; }
  const KSTFXManager::FXParams& GetExitTransition() const { return GetPageProperties().exitTransition; }

  // Inside the chapter's folder: opens the page's folder and reads its
  // objects into the page's own instance. A body that fails half-way is
  // dropped whole, so that a later read starts clean.
  void ReadBody(KSTFile& file);
  // Deletes every object of the page's own instance.
  void UnloadBody() { DeleteObjects(); }

  KSTChapter* GetChapter() const;
  // The nearest ancestor that is a publication.
  KSTPublication* GetPublication() const;
  // The instance shown in the view, or null.
  KSTPageInstance* FindInstanceIn(const KSTRunView& view) const;
  std::size_t GetInstanceCount() const { return mInstances.size(); }
  KSTPageInstance* GetInstanceAt(std::size_t index) const { return mInstances[index]; }

 private:
  void Announce(int depth);

  // The page's own instance first; the others are owned copies.
  std::vector<KSTPageInstance*> mInstances;
  std::int32_t mRefCount = 0;
};

// A further instance for another view: clones of the first instance's
// objects, its own layout manager and its own copy of the page record.
class KSTPageInstanceCopy : public KSTPageInstance {
 public:
  explicit KSTPageInstanceCopy(KSTPage& page);

  KSTObjectProperties* GetProperties() override { return mProperties.get(); }
  KSTPage::KSTPageProperties& GetPageProperties() { return *mProperties; }
  bool IsAutoHeight() override { return mLayout.IsAutoHeight(); }
  std::int32_t GetHeightForWidth(std::int32_t width) override { return mLayout.GetHeightForWidth(width); }
  bool IsWidthStretchable() override { return mLayout.IsWidthStretchable(); }
  bool IsHeightStretchable() override { return mLayout.IsHeightStretchable(); }
  void SetPageRect(const KSTRect& rect) override;
  KSTGraphicalObjectContainerManager* GetLayoutManager() override { return &mLayout; }

 private:
  KSTGraphicalObjectContainerManager mLayout;
  std::unique_ptr<KSTPage::KSTPageProperties> mProperties;
};

class KSTPlayerPage : public KSTPage {
 public:
  class KSTPlayerPageProperties : public KSTPage::KSTPageProperties {
   public:
    KSTPlayerPageProperties() = default;
    KSTPlayerPageProperties(const KSTPlayerPageProperties&) = default;
    std::unique_ptr<KSTObjectProperties> Clone() const override;
    // Only from another page record.
    void CopyFrom(const KSTObjectProperties& other) override;
  };

  KSTPlayerPage(KSTClassCode classCode, std::int32_t instance) : KSTPage(classCode, instance) {}

  // Inside the chapter's folder: the page's folder and its record; the body
  // is left for later.
  void Read(KSTFile& file) override;
  KSTPageProperties& GetPageProperties() override { return mProperties; }
  KSTObjectProperties* GetProperties() override { return &mProperties; }

  bool IsAutoHeight() override { return mLayout.IsAutoHeight(); }
  std::int32_t GetHeightForWidth(std::int32_t width) override { return mLayout.GetHeightForWidth(width); }
  // Not when the chapter's page size equals the record's (nor without a
  // chapter); else as the layout manager says.
  bool IsWidthStretchable() override;
  bool IsHeightStretchable() override;
  void SetPageRect(const KSTRect& rect) override;
  KSTGraphicalObjectContainerManager* GetLayoutManager() override { return &mLayout; }

 private:
  KSTPlayerPageProperties mProperties;
  KSTGraphicalObjectContainerManager mLayout;
};

inline KSTPage* KSTAsPage(KSTRecursiveObjectContainer* node) { return dynamic_cast<KSTPage*>(node); }
// The page record of an instance: its own copy, or its page's.
KSTPage::KSTPageProperties* KSTGetPageProperties(KSTPageInstance& instance);
