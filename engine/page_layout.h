#pragma once
// Stands in for the layout container manager of a page until page layout
// is built: it keeps the page's design rectangle and the rectangle it was
// last laid out for, and a page laid out by it is neither stretchable nor
// of automatic height.

#include <cstdint>

#include "display/kst_rect.h"

class KSTObject;

class KSTGraphicalObjectContainerManager {
 public:
  KSTGraphicalObjectContainerManager() = default;
  KSTGraphicalObjectContainerManager(const KSTGraphicalObjectContainerManager&) = default;
  KSTGraphicalObjectContainerManager& operator=(const KSTGraphicalObjectContainerManager&) = default;

  void SetDesignRect(const KSTRect& rect) { mDesignRect = rect; }
  const KSTRect& GetDesignRect() const { return mDesignRect; }
  void Layout(const KSTRect& rect) { mLaidOutRect = rect; }
  const KSTRect& GetLaidOutRect() const { return mLaidOutRect; }

  bool IsAutoHeight() const { return false; }
  std::int32_t GetHeightForWidth(std::int32_t /*width*/) const { return mDesignRect.Height(); }
  bool IsWidthStretchable() const { return false; }
  bool IsHeightStretchable() const { return false; }

 private:
  KSTRect mDesignRect{0, 0, -1, -1};
  KSTRect mLaidOutRect{0, 0, -1, -1};
};
