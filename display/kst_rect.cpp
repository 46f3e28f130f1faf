/*
 * Does the edge arithmetic for points and rectangles and reads both from a stored file. Moving and
 * inflating compute in 64 bits and wrap back to 32, while aspect fitting clamps its results
 * instead. The readers take their fields strictly in stored order through one helper, which turns
 * a non-fatal file error into 0.
 */
#include "display/kst_rect.h"

#include <algorithm>
#include <limits>

#include "foundation/exceptions.h"
#include "kstfile/kst_file.h"

namespace {

// Stored values are outside input: sums wrap as two's complement instead of
// overflowing, which is what the stored layouts were made with.
std::int32_t Wrap(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

// Saturates where Wrap would jump to the opposite sign: a fitted edge beyond the 32-bit range
// stops at the limit.
std::int32_t Clamp32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// Only the non-fatal exception is absorbed; any other one passes through to the caller and leaves
// the later fields unread.
std::int32_t ReadField(KSTFile& file) {
  try {
    return file.ReadI32();
  } catch (const KSTFileNonFatalException&) {
    return 0;
  }
}

}  // namespace

void KSTPoint::Read(KSTFile& file) {
  x = ReadField(file);
  y = ReadField(file);
}

int KSTRect::Intersect(const KSTRect& a, const KSTRect& b) {
  KSTRect r(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom));
  // Touching edges do not count as overlap: {0, 0, 10, 10} and {10, 0, 20, 10} give left 10 and
  // right 10, so the width is 0.
  if (r.IsEmpty()) {
    *this = KSTRect();
    return 0;
  }
  *this = r;
  return 1;
}

void KSTRect::Union(const KSTRect& a, const KSTRect& b) {
  *this = KSTRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom));
}

// Negative amounts shrink, with no stop at empty: a width of 4 inflated by -3 ends as -2.
void KSTRect::Inflate(std::int32_t dx, std::int32_t dy) {
  left = Wrap(std::int64_t{left} - dx);
  right = Wrap(std::int64_t{right} + dx);
  top = Wrap(std::int64_t{top} - dy);
  bottom = Wrap(std::int64_t{bottom} + dy);
}

void KSTRect::AddOffset(KSTPoint p) {
  left = Wrap(std::int64_t{left} + p.x);
  right = Wrap(std::int64_t{right} + p.x);
  top = Wrap(std::int64_t{top} + p.y);
  bottom = Wrap(std::int64_t{bottom} + p.y);
}

void KSTRect::SubtractOffset(KSTPoint p) {
  left = Wrap(std::int64_t{left} - p.x);
  right = Wrap(std::int64_t{right} - p.x);
  top = Wrap(std::int64_t{top} - p.y);
  bottom = Wrap(std::int64_t{bottom} - p.y);
}

KSTRect KSTRect::Offset(std::int32_t dx, std::int32_t dy) const {
  KSTRect moved = *this;
  moved.AddOffset(KSTPoint(dx, dy));
  return moved;
}

void KSTRect::FitAspect(const KSTRect& reference, bool centre) {
  // 64-bit throughout: stored sizes can be large enough to overflow the
  // products, and truncation towards zero matches the 32-bit division.
  const std::int64_t w0 = std::int64_t{right} - left;
  const std::int64_t h0 = std::int64_t{bottom} - top;
  const std::int64_t rw = std::int64_t{reference.right} - reference.left;
  const std::int64_t rh = std::int64_t{reference.bottom} - reference.top;
  const std::int64_t w = rh == 0 ? 0 : h0 * rw / rh;
  const std::int64_t h = rw == 0 ? 0 : w0 * rh / rw;
  // At most the side that is too long shrinks. A 200 by 100 rectangle against a square reference
  // gives w = 100 and h = 200, so only the width changes; centred, left moves by 50. Left must be
  // set before right, which is measured from it. A reference without height gives w = 0.
  if (w < w0) {
    if (centre) left = Clamp32(left + (w0 - w) / 2);
    right = Clamp32(std::int64_t{left} + w);
  }
  if (h < h0) {
    if (centre) top = Clamp32(top + (h0 - h) / 2);
    bottom = Clamp32(std::int64_t{top} + h);
  }
}

void KSTRect::Read(KSTFile& file) {
  left = ReadField(file);
  top = ReadField(file);
  right = ReadField(file);
  bottom = ReadField(file);
}
