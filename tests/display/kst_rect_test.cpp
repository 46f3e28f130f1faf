/*
 * Pins the integer arithmetic of rectangles and points: intersection, union, moving, fitting to an
 * aspect ratio, and reading from a record. Edges are left, top, right, bottom, with right and
 * bottom exclusive, so rectangles that merely touch do not intersect. Most operations change the
 * object they are called on, so several tests start from odd values to show that the result was
 * really written. The reading tests open a small in-memory file first and then read from its open
 * folder.
 */
#include "display/kst_rect.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(KSTRect, IntersectAnswersAndClearsWhenEmpty) {
  struct Case {
    KSTRect a, b, want;
    int answer;
  } cases[] = {
      {{0, 0, 10, 10}, {5, 5, 20, 20}, {5, 5, 10, 10}, 1},
      {{0, 0, 10, 10}, {10, 0, 20, 10}, {0, 0, 0, 0}, 0},  // touching edges
      {{0, 0, 10, 10}, {20, 20, 30, 30}, {0, 0, 0, 0}, 0},
      {{0, 0, 10, 10}, {2, 2, 3, 3}, {2, 2, 3, 3}, 1},
  };
  for (const Case& c : cases) {
    KSTRect r(1, 2, 3, 4);
    EXPECT_EQ(r.Intersect(c.a, c.b), c.answer);
    EXPECT_EQ(r, c.want);
  }
}

TEST(KSTRect, IntersectMayUseItselfAsOperand) {
  KSTRect r(0, 0, 10, 10);
  // The target is also an operand, so storing an edge of the result must not spoil a value that is
  // still to be read.
  EXPECT_EQ(r.Intersect(r, KSTRect(5, 5, 15, 15)), 1);
  EXPECT_EQ(r, KSTRect(5, 5, 10, 10));
}

TEST(KSTRect, UnionIncludesEmptyOperandCorners) {
  KSTRect r;
  // Union takes the smallest and largest corners without asking whether an operand is empty. The
  // empty one at the origin therefore pulls the result to (0, 0), where the Windows UnionRect
  // would ignore it.
  r.Union(KSTRect(0, 0, 0, 0), KSTRect(10, 10, 20, 20));
  EXPECT_EQ(r, KSTRect(0, 0, 20, 20));
}

TEST(KSTRect, InflateAndOffsets) {
  KSTRect r(10, 10, 20, 20);
  // Positive amounts push both edges outwards and negative ones pull them in: left 10 - 2 and
  // right 20 + 2, top 10 + 3 and bottom 20 - 3.
  r.Inflate(2, -3);
  EXPECT_EQ(r, KSTRect(8, 13, 22, 17));
  r.AddOffset(KSTPoint(5, 1));
  EXPECT_EQ(r, KSTRect(13, 14, 27, 18));
  r.SubtractOffset(KSTPoint(13, 14));
  EXPECT_EQ(r, KSTRect(0, 0, 14, 4));
  // Offset answers a moved copy, while AddOffset and SubtractOffset change r itself.
  EXPECT_EQ(r.Offset(1, 1), KSTRect(1, 1, 15, 5));
  EXPECT_EQ(r, KSTRect(0, 0, 14, 4));
}

TEST(KSTRect, ExtremeOffsetsWrapWithoutOverflow) {
  const std::int32_t big = std::numeric_limits<std::int32_t>::max();
  KSTRect r(big, big, big, big);
  // Signed overflow is undefined in C++, so the wrap from the largest to the smallest value has to
  // be made on purpose, not by a plain signed addition.
  r.AddOffset(KSTPoint(1, 1));
  EXPECT_EQ(r.left, std::numeric_limits<std::int32_t>::min());
}

TEST(KSTRect, FitAspect) {
  struct Case {
    KSTRect rect, reference;
    bool centre;
    KSTRect want;
  } cases[] = {
      {{0, 0, 100, 50}, {0, 0, 40, 40}, false, {0, 0, 50, 50}},
      {{0, 0, 100, 50}, {0, 0, 40, 40}, true, {25, 0, 75, 50}},
      {{0, 0, 50, 100}, {0, 0, 40, 40}, true, {0, 25, 50, 75}},
      // A degenerate reference collapses both sides (each is computed from
      // the entry size); centring leaves the point at the middle.
      {{0, 0, 100, 50}, {0, 0, 40, 0}, false, {0, 0, 0, 0}},
      {{0, 0, 100, 50}, {0, 0, 40, 0}, true, {50, 25, 50, 25}},
      {{0, 0, 100, 50}, {0, 0, 0, 40}, false, {0, 0, 0, 0}},
      {{0, 0, 100, 50}, {0, 0, 200, 100}, true, {0, 0, 100, 50}},
      // Products that overflow 32 bits still fit exactly.
      {{0, 0, 100000, 100000}, {0, 0, 100000, 50000}, false, {0, 0, 100000, 50000}},
  };
  for (const Case& c : cases) {
    KSTRect r = c.rect;
    // The largest rectangle of the reference's shape that fits inside r. For 100 x 50 and a
    // square, the height limits: width 50 * 40 / 40 = 50, and centring moves it right by (100 -
    // 50) / 2 = 25.
    r.FitAspect(c.reference, c.centre);
    EXPECT_EQ(r, c.want) << c.rect.right << "x" << c.rect.bottom << " centre " << c.centre;
  }
}

}  // namespace

#include "tests/support/memory_file.h"
#include "tests/support/publication_writer.h"

namespace {

// Opens top folder 0 whose data item holds the given record.
std::unique_ptr<KSTCompiledFile> FileWithRecord(const kst_test::RecordBuilder& record) {
  kst_test::PublicationWriter writer;
  writer.TopFolder(0).Data(record);
  auto file = kst_test::OpenCompiled(writer.Bytes());
  const std::uint32_t key = 0;
  file->OpenFolder(&key, 4, false, true, true);
  return file;
}

TEST(KSTRect, ReadGivesMissingFieldsZero) {
  struct Case {
    kst_test::RecordBuilder record;
    KSTRect want;
  } cases[] = {
      {kst_test::RecordBuilder().Rect(-1, 2, 30, 40), {-1, 2, 30, 40}},
      {kst_test::RecordBuilder().I32(5).I32(6), {5, 6, 0, 0}},
      {kst_test::RecordBuilder().I32(5).U16(7), {5, 0, 0, 0}},  // a half field is missing too
      {kst_test::RecordBuilder().U8(0), {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    auto file = FileWithRecord(c.record);
    // Starting from nines shows that Read stores zeros for missing fields and does not leave the
    // old values.
    KSTRect r(9, 9, 9, 9);
    r.Read(*file);
    EXPECT_EQ(r, c.want);
  }
}

TEST(KSTPoint, ReadGivesMissingFieldsZero) {
  auto file = FileWithRecord(kst_test::RecordBuilder().I32(-3));
  KSTPoint p(1, 1);
  p.Read(*file);
  EXPECT_EQ(p, KSTPoint(-3, 0));
}

}  // namespace
