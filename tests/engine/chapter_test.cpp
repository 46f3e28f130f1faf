/*
 * Checks how chapters are read from a publication file and how chapter and main windows get their
 * style, title and rectangle. The reading tests write a chapter folder, open it through a real
 * file and look at the resulting object, also for records that stop early. The window tests skip
 * the file: they set properties directly and compare the result with rectangles worked out from
 * one fixed set of metrics. Nearly all window sizes are client sizes, to which caption and border
 * are added; full screen is the exception.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

#include "engine/chapter.h"
#include "engine/page.h"
#include "engine/publication.h"
#include "foundation/class_registry.h"
#include "kstfile/compiled_file.h"
#include "platform/window/window.h"
#include "tests/support/opened_publication.h"
#include "tests/support/publication_records.h"

namespace {

using kst_test::ChapterField;
using kst_test::ChapterPropertiesRecord;
using kst_test::ObjectCode;
using kst_test::RecordBuilder;
using ChapterProperties = KSTChapter::KSTChapterProperties;

// Screen 1024x768, caption 19, sizing frame 4 by 5, thin border 1 by 2:
// different values everywhere, so that a wrong metric shows.
constexpr KSTWindowMetrics kMetrics{1024, 768, 19, 4, 5, 1, 2};

class ChapterRead : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { KSTRegisterAllClasses(KSTClassRegistry::Instance()); }

  // Reads chapter (0,2,1) from a folder holding the properties folder and
  // the pages; the file stands in top folder 0 as inside the publication.
  static std::unique_ptr<KSTPlayerChapter> Read(const kst_test::Folder& properties, bool* failed = nullptr,
                                                const std::vector<ObjectCode>& pages = {}) {
    kst_test::PublicationWriter writer;
    writer.TopFolder(0).Child(kst_test::ChapterFolder({0, 2, 1}, properties, pages));
    kst_test::OpenedPublication pub(writer);
    auto chapter = std::make_unique<KSTPlayerChapter>(KSTMakeClassCode(0, 2), 1);
    // The chapter is read relative to the folder that is open, so top folder 0 has to be entered
    // first.
    pub.OpenTopFolder();
    bool threw = false;
    try {
      chapter->Read(pub.File());
    } catch (const KSTFileNonFatalException&) {
      threw = true;
    }
    // Holds after success and failure alike: Read must close what it opened, leaving just the top
    // folder. Otherwise the CloseFolder below would close the wrong one.
    EXPECT_EQ(pub.File().GetOpenDepth(), 1u);
    pub.CloseFolder();
    if (failed != nullptr) *failed = threw;
    // Returned even after a failed read, so that a test can see what was stored before the record
    // ran out. The file is gone by then, so the chapter has to stand on its own.
    return chapter;
  }

  static ChapterPropertiesRecord Changed() {
    ChapterPropertiesRecord c;
    c.pageWidth = 800;
    c.pageHeight = 1200;
    c.ownWindow = 1;
    c.caption = 0;
    c.title = "Index";
    c.borderKind = 1;
    c.xPosition = 10;
    c.yPosition = 20;
    c.windowWidth = 320;
    c.windowHeight = 240;
    c.windowStyle = 0x00080000;
    c.layoutFlag = 1;
    return c;
  }
};

TEST_F(ChapterRead, EveryPropertiesFieldAndThePages) {
  // Page 3 is written before page 1, so sorting by code would be noticed.
  auto chapter = Read(Changed().Build(), nullptr, {{0, 4, 3}, {0, 4, 1}});
  const ChapterProperties& p = chapter->GetChapterProperties();
  EXPECT_EQ(chapter->GetPageRect(), KSTRect(0, 0, 800, 1200));
  EXPECT_TRUE(chapter->HasOwnWindow());
  EXPECT_EQ(p.caption, 0);
  EXPECT_TRUE(p.title.GetString().Equals("Index"));
  EXPECT_EQ(p.borderKind, 1);
  EXPECT_EQ(p.xPosition, 10);
  EXPECT_EQ(p.yPosition, 20);
  EXPECT_EQ(p.windowWidth, 320);
  EXPECT_EQ(p.windowHeight, 240);
  EXPECT_EQ(p.windowStyle, 0x00080000u);
  EXPECT_TRUE(chapter->GetLayoutFlag());
  // The pages in file order, found by code.
  ASSERT_EQ(chapter->GetChildCount(), 2);
  EXPECT_EQ(KSTAsPage(chapter->GetAt(0))->GetCode(), (KSTObjectCode{0, 4, 3}));
  EXPECT_EQ(chapter->FindPage({0, 4, 1}), KSTAsPage(chapter->GetAt(1)));
  // A code that isn't among the children gives null, not the nearest page.
  EXPECT_EQ(chapter->FindPage({0, 4, 2}), nullptr);
  EXPECT_EQ(chapter->GetAt(1)->GetParent(), chapter.get());
}

TEST_F(ChapterRead, RecordsOfOlderFiles) {
  const ChapterPropertiesRecord written = Changed();
  const ChapterProperties fresh;
  EXPECT_EQ(fresh.windowStyle, 0xCB0000u);  // a new record's style; a stored one lacking it has 0
  // Each case keeps the record up to the end of one field. The border kind is the last field a
  // record must have; everything after it may be missing.
  struct Case {
    ChapterField last;
    bool fails;
  };
  const Case cases[] = {
      {ChapterField::PageSize, true},   // no own-window byte
      {ChapterField::OwnWindow, true},  // no caption byte
      {ChapterField::Caption, true},    // the title reads as empty, then no border kind
      {ChapterField::Title, true},
      {ChapterField::BorderKind, false},
      {ChapterField::Position, false},
      {ChapterField::WindowSize, false},
      {ChapterField::WindowStyle, false},
      {ChapterField::LayoutFlag, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.last));
    bool failed = false;
    // The record is cut on a copy, since written is const, so each case starts from the full data.
    auto chapter = Read(kst_test::KeylessFolder(written.Data().Truncate(written.EndOf(c.last))), &failed);
    EXPECT_EQ(failed, c.fails);
    if (failed) continue;
    const ChapterProperties& p = chapter->GetChapterProperties();
    // Relies on ChapterField being declared in file order: a field is present when it doesn't come
    // after the last one kept.
    auto has = [&](ChapterField f) { return static_cast<int>(c.last) >= static_cast<int>(f); };
    // Points read as 0 when missing, not as the constructor's sizes.
    EXPECT_EQ(p.xPosition, has(ChapterField::Position) ? 10 : 0);
    EXPECT_EQ(p.windowWidth, has(ChapterField::WindowSize) ? 320 : 0);
    EXPECT_EQ(p.windowHeight, has(ChapterField::WindowSize) ? 240 : 0);
    EXPECT_EQ(p.windowStyle, has(ChapterField::WindowStyle) ? 0x00080000u : 0u);
    EXPECT_EQ(p.layoutFlag, has(ChapterField::LayoutFlag) ? 1 : 0);
  }
  // A page width without its height: the height reads as 0.
  bool failed = true;
  // Four bytes of data. The width 500 is stored before the read fails on the missing own-window
  // byte, which is why the rectangle is still worth checking.
  auto chapter = Read(kst_test::KeylessFolder(RecordBuilder().I32(500)), &failed);
  EXPECT_TRUE(failed);
  EXPECT_EQ(chapter->GetPageRect(), KSTRect(0, 0, 500, 0));
}

TEST_F(ChapterRead, ClassAndLocks) {
  KSTPlayerChapter chapter(KSTMakeClassCode(0, 2), 4);
  EXPECT_TRUE(chapter.IsValid());
  EXPECT_TRUE(chapter.CanContain(KSTMakeClassCode(0, 4), 1));
  EXPECT_FALSE(chapter.CanContain(KSTMakeClassCode(0, 2), 1));
  EXPECT_EQ(chapter.GetUseCount(), 1);
  // A new chapter has a use count of 1, so the first call brings it to 0 and the second must leave
  // it there.
  chapter.Unlock();
  chapter.Unlock();
  EXPECT_EQ(chapter.GetUseCount(), 0);  // never below 0
  EXPECT_EQ(chapter.GetProperties(), &chapter.GetChapterProperties());
  // Class (0,3) isn't the chapter class, so the object can be made but reports itself as invalid.
  KSTPlayerChapter other(KSTMakeClassCode(0, 3), 4);
  EXPECT_FALSE(other.IsValid());
  // Cloned records are copies.
  chapter.GetChapterProperties().title.GetString().Assign("A");
  auto copy = chapter.GetChapterProperties().Clone();
  chapter.GetChapterProperties().title.GetString().Assign("B");
  EXPECT_TRUE(dynamic_cast<ChapterProperties&>(*copy).title.GetString().Equals("A"));
  other.GetChapterProperties().CopyFrom(*copy);
  EXPECT_TRUE(other.GetChapterProperties().title.GetString().Equals("A"));
}

// ---------------------------------------------------------------------------
// Windows

TEST(ChapterWindow, StyleTitleAndRectangle) {
  // Expected values for a client area of 320 by 240. With a sizing frame and caption the width is
  // 320 + 2*4 = 328 and the height 240 + 19 + 2*4 = 267; kind 1 with a caption uses the frame
  // height, giving 240 + 19 + 2*5 = 269.
  struct Case {
    std::uint8_t caption;
    std::int32_t borderKind;
    std::uint32_t style;
    KSTWindowPlacement rect;
  };
  using namespace plat;
  const Case cases[] = {
      // Sizing frame: the frame width on every side.
      {1, 0, WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_VSCROLL | WS_HSCROLL, {0, 0, 328, 267}},
      {0, 0, WS_POPUP | WS_THICKFRAME | WS_VSCROLL | WS_HSCROLL, {0, 0, 328, 248}},
      // Kind 1 with a caption: frame width across, frame height down.
      {1, 1, WS_POPUP | WS_CAPTION | WS_BORDER | WS_VSCROLL | WS_HSCROLL, {0, 0, 328, 269}},
      // Kind 1 without: the thin border's width both ways.
      {0, 1, WS_POPUP | WS_BORDER | WS_VSCROLL | WS_HSCROLL, {0, 0, 322, 242}},
      // Other kinds: no border, but the client size stays.
      {1, 2, WS_POPUP | WS_CAPTION, {0, 0, 320, 259}},
      {0, -7, WS_POPUP, {0, 0, 320, 240}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.caption) + "/" + std::to_string(c.borderKind));
    KSTPlayerChapter chapter(KSTMakeClassCode(0, 2), 1);
    auto& p = chapter.GetChapterProperties();
    p.ownWindow = 1;
    p.caption = c.caption;
    p.borderKind = c.borderKind;
    p.windowWidth = 320;
    p.windowHeight = 240;
    // A stored style bit that none of the computed styles contains, to show that stored bits are
    // added to the result and don't replace it.
    p.windowStyle = 0x4;
    p.title.GetString().Assign("Notes");
    EXPECT_EQ(chapter.GetWindowStyle(), c.style | 0x4);
    KSTWindowPlacement rect;
    ASSERT_TRUE(chapter.GetWindowRect(rect, kMetrics));
    EXPECT_EQ(rect, c.rect);
    // Starts as the opposite of the expected value, so the check fails if the call doesn't write
    // it.
    bool set = !c.caption;
    const ZpString title = chapter.GetWindowTitle(&set);
    EXPECT_EQ(set, c.caption != 0);
    // Without a caption the title is withheld, although "Notes" is still stored.
    EXPECT_TRUE(title.Equals(c.caption ? "Notes" : ""));
  }
  KSTPlayerChapter plain(KSTMakeClassCode(0, 2), 1);
  KSTWindowPlacement rect{1, 2, 3, 4};
  EXPECT_FALSE(plain.GetWindowRect(rect, kMetrics));  // its pages go to the main window
  // On a false return the caller's rectangle must keep its old values.
  EXPECT_EQ(rect, (KSTWindowPlacement{1, 2, 3, 4}));
}

TEST(MainWindow, Rectangle) {
  // The client area is the default 640 by 480. x and y are percentages of the free screen space: a
  // 648 by 507 window leaves 376 by 261, so 50 gives 188 and 130 (from 130.5), and -10 with 33
  // gives -37 and 86.
  struct Case {
    std::uint8_t fullScreen, caption;
    std::int32_t borderKind, x, y;
    KSTWindowPlacement rect;
  };
  const Case cases[] = {
      {1, 1, 0, 50, 50, {0, 0, 1024, 768}},     // full screen: the screen
      {0, 1, 0, 0, 0, {0, 0, 648, 507}},
      {0, 1, 1, 0, 0, {0, 0, 648, 507}},        // kind 1 with caption: the width metric both ways
      {0, 0, 1, 0, 0, {0, 0, 642, 482}},
      {0, 1, 2, 0, 0, {0, 0, 640, 499}},        // no border: client size under the caption
      {0, 0, 99, 0, 0, {0, 0, 640, 480}},
      {0, 1, 0, 50, 50, {188, 130, 648, 507}},  // centred in the free space
      {0, 1, 0, 100, 100, {376, 261, 648, 507}},
      {0, 1, 0, -10, 33, {-37, 86, 648, 507}},  // truncated toward zero
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.borderKind) + " " + std::to_string(c.x));
    KSTPlayerPublication publication;
    auto& p = publication.GetPublicationProperties();
    p.fullScreen = c.fullScreen;
    p.caption = c.caption;
    p.borderKind = c.borderKind;
    p.xPosition = c.x;
    p.yPosition = c.y;
    KSTWindowPlacement rect;
    ASSERT_TRUE(publication.GetWindowRect(rect, kMetrics));
    EXPECT_EQ(rect, c.rect);
    // The stored caption and border kind change the rectangle but not this style, which depends on
    // full screen alone.
    EXPECT_EQ(publication.GetMainWindowStyle(), c.fullScreen ? 0u : 0xCB0000u);
  }
}

TEST(MainWindow, StoredSizesNeverOverflow) {
  KSTPlayerPublication publication;
  auto& p = publication.GetPublicationProperties();
  p.fullScreen = 0;
  p.borderKind = 0;
  // Adding the frame or caption to these would pass the int range, so the sums have to be held at
  // INT_MAX.
  p.width = INT_MAX;
  p.height = INT_MAX - 1;
  p.xPosition = INT_MAX;
  p.yPosition = INT_MIN;
  KSTWindowPlacement rect;
  ASSERT_TRUE(publication.GetWindowRect(rect, kMetrics));
  EXPECT_EQ(rect.width, INT_MAX);
  EXPECT_EQ(rect.height, INT_MAX);
  EXPECT_EQ(rect.left, INT_MIN);  // negative free space times a huge percentage
  // The free height is negative as well, but so is the percentage, and the product is a huge
  // positive number that ends at the upper limit.
  EXPECT_EQ(rect.top, INT_MAX);
}

TEST(MainWindow, TitleAndFlags) {
  KSTPlayerPublication publication;
  auto& p = publication.GetPublicationProperties();
  p.title.GetString().Assign("Guide");
  p.caption = 0;
  bool caption = true;
  // Unlike a chapter window, the main window returns its title even with the caption off, and
  // reports the caption separately.
  EXPECT_TRUE(publication.GetMainWindowTitle(&caption).Equals("Guide"));
  EXPECT_FALSE(caption);
  // A new record: Escape and the close command request the exit.
  EXPECT_TRUE(publication.IsEscapeEnabled());
  EXPECT_TRUE(publication.IsCloseEnabled());
  EXPECT_FALSE(publication.IsTopmost());
  EXPECT_FALSE(publication.IsMultipleBookmarks());
  p.flags |= KSTPublication::kFlagEdgeScroll;
  EXPECT_TRUE(publication.IsFullScreenFlag10());
  // The flag bit stays set, yet the answer turns false: it counts only together with full screen.
  p.fullScreen = 0;
  EXPECT_FALSE(publication.IsFullScreenFlag10());
}

TEST(MainWindow, SystemMetrics) {
  // Reads the platform's real values, so they can be checked for being positive but not for exact
  // numbers.
  const KSTWindowMetrics m = KSTWindowMetrics::FromSystem();
  EXPECT_GT(m.screenWidth, 0);
  EXPECT_GT(m.captionHeight, 0);
  EXPECT_GT(m.frameWidth, 0);
}

}  // namespace
