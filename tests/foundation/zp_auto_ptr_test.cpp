// Owning pointers: deletion, giving the pointer away, and the swallowed
// failures of a throwing destructor.
#include <stdexcept>

#include <gtest/gtest.h>

#include "foundation/zp_auto_ptr.h"

namespace {

struct Counted {
  explicit Counted(int* deaths) : deaths_(deaths) {}
  virtual ~Counted() { ++*deaths_; }
  int* deaths_;
};

struct ThrowsPointer {
  ~ThrowsPointer() noexcept(false) { throw new KSTWaveErrorException(3); }
};

struct ThrowsOther {
  ~ThrowsOther() noexcept(false) { throw std::runtime_error("x"); }
};

TEST(ZpAutoPtr, DestructionDeletesAndReleaseGivesAway) {
  int deaths = 0;
  { ZpAutoPtr<Counted> p(new Counted(&deaths)); }
  EXPECT_EQ(deaths, 1);

  Counted* kept = nullptr;
  {
    ZpAutoPtr<Counted> p(new Counted(&deaths));
    kept = p.Release();
    EXPECT_EQ(p.Get(), nullptr);
  }
  EXPECT_EQ(deaths, 1);
  delete kept;
  EXPECT_EQ(deaths, 2);

  ZpAutoPtr<Counted> p(new Counted(&deaths));
  p.Delete();
  EXPECT_EQ(p.Get(), nullptr);
  p.Delete();  // empty: nothing
  EXPECT_EQ(deaths, 3);
}

TEST(ZpAutoPtr, DestructionSwallowsAThrownExceptionPointerAndFreesIt) {
  // Leak detection would flag the exception object if it were not deleted.
  EXPECT_NO_THROW({ ZpAutoPtr<ThrowsPointer> p(new ThrowsPointer); });
  EXPECT_NO_THROW({ ZpAutoPtr<ThrowsOther> p(new ThrowsOther); });
}

TEST(ZpAutoPtr, DeleteItselfLetsTheFailureThroughButEmptiesTheHolder) {
  ZpAutoPtr<ThrowsOther> p(new ThrowsOther);
  EXPECT_THROW(p.Delete(), std::runtime_error);
  EXPECT_EQ(p.Get(), nullptr);
}

TEST(ZpAutoPtr, ArrayFormDeletesTheArray) {
  ZpAutoArrayPtr<char> a(new char[10]);
  a[9] = 'x';
  EXPECT_EQ(a[9], 'x');
  a.Delete();
  EXPECT_FALSE(a);
}

}  // namespace
