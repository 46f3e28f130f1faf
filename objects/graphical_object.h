#pragma once
// The part of a page object that the screen buffer and the views call: its
// bounds (its rectangle grown by its drop shadow), whether it may let what
// lies beneath show through, and its drawing. The page objects fill this in.

#include "display/kst_rect.h"
#include "engine/object_tree.h"

class KSTDeviceContext;

class KSTGraphicalObject : public KSTObject {
 public:
  KSTGraphicalObject(KSTClassCode classCode, std::int32_t instance) : KSTObject(classCode, instance) {}
  KSTGraphicalObject(const KSTGraphicalObject&) = default;

  // Draws the object's part of `rect` (page coordinates) into `dc`, through
  // its own surfaces when it has them.
  virtual void Present(const KSTRect& rect, KSTDeviceContext& dc) { Paint(rect, dc); }
  // Draws the object's content straight into `dc`.
  virtual void Paint(const KSTRect& rect, KSTDeviceContext& dc) = 0;
  // True when what lies beneath may show through anywhere in the bounds.
  virtual bool IsNotOpaque() { return true; }
  // The rectangle grown by the shadow offsets.
  virtual KSTRect GetBounds() const { return mBounds; }
  virtual void GrowByShadow(KSTRect& /*rect*/) const {}
  // Work out how the children draw and make their surfaces again, before
  // a page is first drawn.
  static void ComputeDrawFlagsOfChildren(KSTRecursiveObjectContainer& /*parent*/) {}
  static void RebuildChildSurfaces(KSTRecursiveObjectContainer& /*parent*/) {}

 protected:
  KSTRect mBounds{0, 0, -1, -1};
};
