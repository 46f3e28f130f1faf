#pragma once
// The player's two geometric value types. Right and bottom edges are
// exclusive; a rectangle is empty when its width or height is not positive.

#include <cstdint>

#include "platform/types.h"

class KSTFile;

struct KSTPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;

  constexpr KSTPoint() = default;
  constexpr KSTPoint(std::int32_t px, std::int32_t py) : x(px), y(py) {}

  // Each missing field of an older record reads as 0.
  void Read(KSTFile& file);

  friend constexpr bool operator==(const KSTPoint&, const KSTPoint&) = default;
};

struct KSTRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;

  constexpr KSTRect() = default;
  constexpr KSTRect(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b)
      : left(l), top(t), right(r), bottom(b) {}
  constexpr explicit KSTRect(const plat::RECT& r) : left(r.left), top(r.top), right(r.right), bottom(r.bottom) {}

  constexpr std::int32_t Width() const { return right - left; }
  constexpr std::int32_t Height() const { return bottom - top; }
  constexpr bool IsEmpty() const { return Width() <= 0 || Height() <= 0; }
  constexpr bool Contains(KSTPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  constexpr plat::RECT ToRECT() const { return {left, top, right, bottom}; }

  void Assign(const KSTRect& other) { *this = other; }
  KSTRect& CopyTo(KSTRect& target) const {
    target = *this;
    return target;
  }

  // 1 when the intersection has area; otherwise all four values become 0.
  // Either operand may be this rectangle.
  int Intersect(const KSTRect& a, const KSTRect& b);
  // Bounding box; an empty operand still stretches it to its corners.
  void Union(const KSTRect& a, const KSTRect& b);
  void Inflate(std::int32_t dx, std::int32_t dy);
  void AddOffset(KSTPoint p);
  void SubtractOffset(KSTPoint p);
  KSTRect Offset(std::int32_t dx, std::int32_t dy) const;
  // Shrinks to the reference's aspect ratio, optionally centred.
  void FitAspect(const KSTRect& reference, bool centre);

  void Read(KSTFile& file);

  friend constexpr bool operator==(const KSTRect&, const KSTRect&) = default;
};
