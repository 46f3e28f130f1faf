/*
 * Turns a chapter's stored properties into a window style, title and rectangle, and finds pages
 * among the chapter's children. KSTPlayerChapter::Read must run first: it fills the properties
 * that the getters use and then reads the children that the page searches walk. GetWindowRect
 * passes the properties on to KSTPlaceWindow, which adds the borders and turns percentages into a
 * position. ReadPageBody opens the chapter's record again later to read the body of one page.
 */
#include "engine/chapter.h"

#include <algorithm>
#include <limits>

#include "engine/page.h"
#include "foundation/exceptions.h"
#include "kstfile/kst_file.h"
#include "platform/window/display.h"
#include "platform/window/window.h"

// ---------------------------------------------------------------------------
// Window placement

KSTWindowMetrics KSTWindowMetrics::FromSystem() {
  KSTWindowMetrics m;
  m.screenWidth = plat::GetSystemMetrics(plat::SM_CXSCREEN);
  m.screenHeight = plat::GetSystemMetrics(plat::SM_CYSCREEN);
  m.captionHeight = plat::GetSystemMetrics(plat::SM_CYCAPTION);
  m.frameWidth = plat::GetSystemMetrics(plat::SM_CXFRAME);
  m.frameHeight = plat::GetSystemMetrics(plat::SM_CYFRAME);
  m.borderWidth = plat::GetSystemMetrics(plat::SM_CXBORDER);
  m.borderHeight = plat::GetSystemMetrics(plat::SM_CYBORDER);
  return m;
}

namespace {

std::int32_t Saturate(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// The stored percentages may be anything: a product beyond the 32-bit
// range is held at its end rather than converted out of range.
std::int32_t PercentOf(std::int32_t freeSpace, std::int32_t percent) {
  const float f = static_cast<float>(freeSpace) * 0.01f * static_cast<float>(percent);
  if (!(f > -2147483648.0f)) return std::numeric_limits<std::int32_t>::min();
  // 2147483648 is used as the bound because a float cannot hold 2147483647. The largest float
  // below the bound is 2147483520, which still converts.
  if (!(f < 2147483648.0f)) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(f);
}

}  // namespace

// Grows the client size by caption and borders, then shares out the screen space left over by
// percentage. With a screen height of 768, caption 19, frame width 4, border kind 0 and client
// height 480, the height is 19 + 480 + 8 = 507. The free space is 261, and 50 percent of it gives
// a top of 130, the fraction being dropped.
KSTWindowPlacement KSTPlaceWindow(const KSTWindowShape& shape, const KSTWindowMetrics& metrics) {
  // The sums run in 64 bits because stored sizes may lie near the end of the 32-bit range: a
  // client width of 2147483647 with two borders of 4 is held at 2147483647 and does not wrap.
  std::int64_t h = shape.caption ? metrics.captionHeight : 0;
  std::int64_t w = 0;
  std::int64_t frameX = 0;
  std::int64_t frameY = 0;
  // Kind 1 takes the wide frame only together with a caption; without one it gets the thin border
  // below. Kind 0 uses the frame width for its top and bottom edges too.
  if (shape.borderKind == 0 || (shape.borderKind == 1 && shape.caption)) {
    frameX = metrics.frameWidth;
    frameY = shape.borderKind == 1 && shape.frameHeightForKind1 ? metrics.frameHeight : metrics.frameWidth;
  } else if (shape.borderKind == 1) {
    frameX = metrics.borderWidth;
    frameY = metrics.borderWidth;
  }
  // Other kinds have no border but keep their client size, so that the
  // window never comes out zero wide.
  w = std::int64_t{shape.clientWidth} + 2 * frameX;
  h += std::int64_t{shape.clientHeight} + 2 * frameY;
  KSTWindowPlacement p;
  p.width = Saturate(w);
  p.height = Saturate(h);
  // A window larger than the screen makes the free space negative, so a positive percentage then
  // moves its left edge off the screen.
  p.left = PercentOf(Saturate(std::int64_t{metrics.screenWidth} - p.width), shape.xPercent);
  p.top = PercentOf(Saturate(std::int64_t{metrics.screenHeight} - p.height), shape.yPercent);
  return p;
}

// ---------------------------------------------------------------------------
// Properties record

void KSTChapter::KSTChapterProperties::Read(KSTFile& file) {
  // One point serves for three stored pairs in turn: page size, position in percent, and window
  // client size.
  KSTPoint point;
  point.Read(file);
  pageWidth = point.x;
  pageHeight = point.y;
  ownWindow = file.ReadU8();
  caption = file.ReadU8();
  title.Read(file);
  borderKind = file.ReadI32();
  point.Read(file);
  xPosition = point.x;
  yPosition = point.y;
  point.Read(file);
  windowWidth = point.x;
  windowHeight = point.y;
  // Cleared before the optional read, so that reading into a used object cannot keep the style of
  // an earlier record.
  windowStyle = 0;
  KSTReadOptional([&] { windowStyle = file.ReadU32(); });
  layoutFlag = 0;
  KSTReadOptional([&] { layoutFlag = file.ReadU8(); });
}

std::unique_ptr<KSTObjectProperties> KSTChapter::KSTChapterProperties::Clone() const {
  return std::make_unique<KSTChapterProperties>(*this);
}

void KSTChapter::KSTChapterProperties::CopyFrom(const KSTObjectProperties& other) {
  // Properties of another class are ignored and leave this object as it was.
  if (const auto* o = dynamic_cast<const KSTChapterProperties*>(&other)) {
    if (o != this) *this = *o;
  }
}

// ---------------------------------------------------------------------------
// Chapter

KSTChapter::KSTChapter(KSTClassCode classCode, std::int32_t instance) : KSTFileObject(classCode, instance) {
  Lock();
}

KSTChapter::~KSTChapter() {
  // The chapter owns its children. Each is unlinked before it is deleted, and the loop ends
  // because Remove gives the list a new bottom child.
  while (KSTRecursiveObjectContainer* child = GetBottomChild()) {
    Remove(child, false);
    delete child;
  }
  Unlock();
}

bool KSTChapter::CanContain(KSTClassCode classCode, std::int32_t /*instance*/) const {
  return classCode == KSTMakeClassCode(0, 4);
}

KSTRect KSTChapter::GetPageRect() const {
  const KSTChapterProperties& p = GetChapterProperties();
  return KSTRect(0, 0, p.pageWidth, p.pageHeight);
}

std::uint32_t KSTChapter::GetWindowStyle() const {
  const KSTChapterProperties& p = GetChapterProperties();
  std::uint32_t style = plat::WS_POPUP;
  if (p.caption) style |= plat::WS_CAPTION;
  if (p.borderKind == 0) {
    style |= plat::WS_THICKFRAME | plat::WS_VSCROLL | plat::WS_HSCROLL;
  } else if (p.borderKind == 1) {
    style |= plat::WS_BORDER | plat::WS_VSCROLL | plat::WS_HSCROLL;
  }
  // The stored style can only add bits; it cannot take away those chosen by caption and border
  // kind.
  return style | p.windowStyle;
}

ZpString KSTChapter::GetWindowTitle(bool* set) const {
  const KSTChapterProperties& p = GetChapterProperties();
  // Lets the caller tell a caption with an empty title from a chapter without a caption, whose
  // stored title is ignored.
  if (set != nullptr) *set = p.caption != 0;
  return p.caption ? p.title.GetString() : ZpString();
}

bool KSTChapter::GetWindowRect(KSTWindowPlacement& out, const KSTWindowMetrics& metrics) const {
  const KSTChapterProperties& p = GetChapterProperties();
  // A chapter without its own window leaves `out` untouched.
  if (!p.ownWindow) return false;
  KSTWindowShape shape;
  shape.caption = p.caption != 0;
  shape.borderKind = p.borderKind;
  shape.xPercent = p.xPosition;
  shape.yPercent = p.yPosition;
  shape.clientWidth = p.windowWidth;
  shape.clientHeight = p.windowHeight;
  shape.frameHeightForKind1 = true;
  out = KSTPlaceWindow(shape, metrics);
  return true;
}

KSTPage* KSTChapter::FindPage(const KSTObjectCode& code) const {
  for (KSTRecursiveObjectContainer* n = GetBottomChild(); n != nullptr; n = n->GetNextSibling()) {
    // Children that are not pages come back as null and are passed over.
    KSTPage* page = KSTAsPage(n);
    if (page != nullptr && page->GetCode() == code) return page;
  }
  return nullptr;
}

KSTPage* KSTChapter::GetFirstPage() const {
  for (KSTRecursiveObjectContainer* n = GetBottomChild(); n != nullptr; n = n->GetNextSibling()) {
    if (KSTPage* page = KSTAsPage(n)) return page;
  }
  return nullptr;
}

KSTPage* KSTChapter::GetLastPage() const {
  // Walks down from the top child, so the first page met is the last in order.
  for (KSTRecursiveObjectContainer* n = GetTopChild(); n != nullptr; n = n->GetPreviousSibling()) {
    if (KSTPage* page = KSTAsPage(n)) return page;
  }
  return nullptr;
}

void KSTChapter::ReadPageBody(KSTFile& file, KSTPage& page) {
  KSTFileRecordScope scope(file);
  scope.Open(GetCode(), 8, false, false, false);
  page.ReadBody(file);
  scope.Close();
}

void KSTPlayerChapter::Read(KSTFile& file) {
  KSTFileRecordScope scope(file);
  scope.Open(GetCode(), 8, false, true, false);
  file.OpenFolder(nullptr, 0, false, false, true);
  // The scope covers the chapter's record, not this inner folder, so a failed read has to close it
  // by hand before the exception goes on.
  try {
    mProperties.Read(file);
  } catch (...) {
    file.CloseFolder();
    throw;
  }
  // The properties folder must be closed before the children are read, or they would be looked for
  // inside it and not in the chapter's record.
  file.CloseFolder();
  ReadChildren(file);
  scope.Close();
}
