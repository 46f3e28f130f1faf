/*
 * Draws a solid rectangle in one colour and counts paints. Present logs the name and then calls
 * Paint, so a direct Paint is counted but not logged.
 */
#include "tests/support/graphical_test_object.h"

#include "display/device_context.h"

namespace kst_test {

TestGraphicalObject::TestGraphicalObject(std::string name, const KSTRect& bounds, bool opaque, plat::COLORREF colour,
                                         std::vector<std::string>* log)
    : KSTGraphicalObject(KSTMakeClassCode(kTestGraphicalGroup, kTestGraphicalClassId), 1),
      name_(std::move(name)),
      opaque_(opaque),
      colour_(colour),
      log_(log) {
  mBounds = bounds;
}

void TestGraphicalObject::Present(const KSTRect& rect, KSTDeviceContext& dc) {
  if (log_ != nullptr) log_->push_back(name_);
  Paint(rect, dc);
}

void TestGraphicalObject::Paint(const KSTRect& rect, KSTDeviceContext& dc) {
  ++paints;
  KSTRect cut;
  // A rectangle that misses the bounds draws nothing, yet the call has already been counted.
  if (!cut.Intersect(rect, mBounds)) return;
  dc.SelectSolidPen(colour_);
  dc.SelectSolidBrush(colour_);
  dc.DrawRectangle(cut);
}

}  // namespace kst_test
