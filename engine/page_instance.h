#pragma once
// A page as shown in one view: the container of the page's objects while
// they are shown. This holds only what attaching objects ask of it; pages,
// views and page copies build on it.

#include "engine/object_tree.h"

class KSTPageInstance : public KSTRecursiveObjectContainer {
 public:
  KSTPageInstance() = default;

  // The view that shows the instance (null when not shown), its code, and
  // the code of the instance's page.
  virtual KSTRunView* GetView() const { return mView; }
  virtual KSTObjectCode GetHostCode() const { return mHostCode; }
  virtual KSTObjectCode GetPageCode() const { return mPageCode; }

  void SetView(KSTRunView* view, const KSTObjectCode& hostCode) {
    mView = view;
    mHostCode = hostCode;
  }
  void SetPageCode(const KSTObjectCode& pageCode) { mPageCode = pageCode; }

 protected:
  KSTRunView* mView = nullptr;
  KSTObjectCode mHostCode = KSTObjectCode::Zero();
  KSTObjectCode mPageCode = KSTObjectCode::Zero();
};
