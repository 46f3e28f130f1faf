// The test object of the display tests and benchmarks: a filled rectangle
// of its own colour, opaque or not, noting every Present in a log when
// given one. Its code (group 7, class id 41) is used by no stored object.
//
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "objects/graphical_object.h"
#include "platform/gdi/gdi.h"

namespace kst_test {

inline constexpr std::int16_t kTestGraphicalGroup = 7;
inline constexpr std::int16_t kTestGraphicalClassId = 41;

class TestGraphicalObject : public KSTGraphicalObject {
 public:
  TestGraphicalObject(std::string name, const KSTRect& bounds, bool opaque, plat::COLORREF colour,
                      std::vector<std::string>* log = nullptr);
  TestGraphicalObject(const TestGraphicalObject&) = default;
  std::unique_ptr<KSTObject> Clone() const override { return std::make_unique<TestGraphicalObject>(*this); }
  bool IsNotOpaque() override { return !opaque_; }
  void Present(const KSTRect& rect, KSTDeviceContext& dc) override;
  void Paint(const KSTRect& rect, KSTDeviceContext& dc) override;

  int paints = 0;

 private:
  std::string name_;
  bool opaque_;
  plat::COLORREF colour_;
  std::vector<std::string>* log_;
};

}  // namespace kst_test
