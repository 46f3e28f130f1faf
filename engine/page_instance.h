#pragma once
// A page as shown in one view: the container of the page's objects while
// they are shown. The page itself is its own first instance; a second view
// showing the same page gets a copy with clones of the objects (page.h).
//
// The instance holds one lock on its child list while it lives, and
// deletes the objects it still holds when it goes.

#include <cstdint>

#include "display/kst_rect.h"
#include "engine/object_tree.h"

class KSTGraphicalObjectContainerManager;
class KSTPage;

class KSTPageInstance : public KSTRecursiveObjectContainer {
 public:
  KSTPageInstance() { Lock(); }
  KSTPageInstance(const KSTPageInstance&) = delete;
  KSTPageInstance& operator=(const KSTPageInstance&) = delete;
  ~KSTPageInstance() override;

  bool CanContain(KSTClassCode /*classCode*/, std::int32_t /*instance*/) const override { return false; }
  KSTObjectProperties* GetProperties() override { return nullptr; }

  virtual bool IsValid() const { return true; }
  // Binds the view: the page becomes active, its objects register as
  // receivers of this showing, and the sound channels the page names stop.
  virtual void Enter(KSTRunView& view);
  // Unbinds the view; the objects leave the receiver table.
  virtual void Leave(KSTRunView& view);
  // Asked by the view's layout.
  virtual bool IsAutoHeight() { return false; }
  virtual std::int32_t GetHeightForWidth(std::int32_t /*width*/) { return mPageRect.Height(); }
  virtual bool IsWidthStretchable() { return false; }
  virtual bool IsHeightStretchable() { return false; }
  virtual void SetPageRect(const KSTRect& rect) { mPageRect = rect; }
  virtual KSTGraphicalObjectContainerManager* GetLayoutManager() { return nullptr; }
  // Called by the view once the entry transition is done: the objects
  // start, the auto-start triggers fire and the auto-advance is posted.
  virtual void Start();

  // The view that shows the instance (null when not shown), its code, and
  // the code of the instance's page.
  virtual KSTRunView* GetView() const { return mView; }
  virtual KSTObjectCode GetHostCode() const { return mHostCode; }
  virtual KSTObjectCode GetPageCode() const { return mPageCode; }
  // The page the instance shows; null for a bare instance.
  KSTPage* GetPage() const { return mPage; }
  // The rectangle it was last laid out for.
  const KSTRect& GetLaidOutRect() const { return mPageRect; }

  void SetView(KSTRunView* view, const KSTObjectCode& hostCode) {
    mView = view;
    mHostCode = hostCode;
  }
  void SetPageCode(const KSTObjectCode& pageCode) { mPageCode = pageCode; }
  // Deletes every object the instance holds.
  void DeleteObjects();

 protected:
  KSTRunView* mView = nullptr;
  KSTPage* mPage = nullptr;
  KSTObjectCode mHostCode = KSTObjectCode::Zero();
  KSTObjectCode mPageCode = KSTObjectCode::Zero();
  KSTRect mPageRect{0, 0, -1, -1};
};
