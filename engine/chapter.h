#pragma once
// A chapter: the pages in order, and whether they are shown in a window of
// their own (with its size, style and title) or in the main window.
//
// KSTWindowMetrics and KSTPlaceWindow are shared with the publication's
// main window: the screen and frame sizes a window rectangle is worked out
// from, and the rule that places a window of a given client size.

#include <cstdint>
#include <memory>

#include "display/kst_rect.h"
#include "engine/object_tree.h"
#include "foundation/coded_object.h"
#include "foundation/shuffle_order.h"
#include "foundation/zp_string.h"

class KSTFile;
class KSTPage;

struct KSTWindowMetrics {
  std::int32_t screenWidth = 0;
  std::int32_t screenHeight = 0;
  std::int32_t captionHeight = 0;
  std::int32_t frameWidth = 0;
  std::int32_t frameHeight = 0;
  std::int32_t borderWidth = 0;
  std::int32_t borderHeight = 0;

  // The system's values now.
  static KSTWindowMetrics FromSystem();
};

// A window's outer rectangle as left, top, width and height.
struct KSTWindowPlacement {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  friend constexpr bool operator==(const KSTWindowPlacement&, const KSTWindowPlacement&) = default;
};

// What decides the placement of a window with a client size.
struct KSTWindowShape {
  bool caption = false;
  std::int32_t borderKind = 0;
  std::int32_t xPercent = 0;
  std::int32_t yPercent = 0;
  std::int32_t clientWidth = 0;
  std::int32_t clientHeight = 0;
  // Kind 1 with a caption takes the frame height for the height (chapters)
  // or the frame width for both (the main window).
  bool frameHeightForKind1 = false;
};

// Border kind 0, or 1 with a caption: a sizing frame around the client
// area; kind 1 without a caption: a thin border. Any other kind has no
// border, and the window is the client area under the caption. Left and top
// are the percentages of the free screen space, in single precision,
// truncated toward zero. Sizes saturate instead of wrapping.
KSTWindowPlacement KSTPlaceWindow(const KSTWindowShape& shape, const KSTWindowMetrics& metrics);

class KSTChapter : public KSTFileObject, public KSTRecursiveObjectContainer {
 public:
  class KSTChapterProperties : public KSTObjectProperties {
   public:
    KSTChapterProperties() = default;
    KSTChapterProperties(const KSTChapterProperties&) = default;
    KSTChapterProperties& operator=(const KSTChapterProperties&) = default;

    // From the open data item of the chapter's properties record. The page
    // size and the window's position and size read as 0 when missing, the
    // title as empty, the window style and layout flag as 0; a missing
    // own-window byte, caption byte or border kind fails the record.
    void Read(KSTFile& file) override;
    std::unique_ptr<KSTObjectProperties> Clone() const override;
    void CopyFrom(const KSTObjectProperties& other) override;

    std::int32_t pageWidth = 640;
    std::int32_t pageHeight = 480;
    std::uint8_t ownWindow = 0;
    std::uint8_t caption = 1;
    std::int32_t borderKind = 0;
    std::int32_t xPosition = 0;
    std::int32_t yPosition = 0;
    std::int32_t windowWidth = 640;
    std::int32_t windowHeight = 480;
    KSTString title;
    std::uint32_t windowStyle = 0xCB0000;
    std::uint8_t layoutFlag = 0;
  };

  KSTChapter(KSTClassCode classCode, std::int32_t instance);
  KSTChapter(const KSTChapter&) = delete;
  KSTChapter& operator=(const KSTChapter&) = delete;
  // Deletes the pages, then gives back the lock the constructor took.
  ~KSTChapter() override;

  bool Validate() override { return true; }
  bool IsValid() const { return GetCode().classId == 2; }
  virtual KSTChapterProperties& GetChapterProperties() = 0;
  const KSTChapterProperties& GetChapterProperties() const {
    return const_cast<KSTChapter*>(this)->GetChapterProperties();
  }

  bool CanContain(KSTClassCode classCode, std::int32_t instance) const override;
  bool Lock() override {
    ++mUseCount;
    return true;
  }
  void Unlock() override {
    if (mUseCount > 0) --mUseCount;
  }
  KSTObjectProperties* GetProperties() override { return &GetChapterProperties(); }

  // (0, 0, page width, page height).
  KSTRect GetPageRect() const;
  bool HasOwnWindow() const { return GetChapterProperties().ownWindow != 0; }
  bool GetLayoutFlag() const { return GetChapterProperties().layoutFlag != 0; }
  // WS_POPUP, the caption and the border's frame and scroll bars, and the
  // stored style bits.
  std::uint32_t GetWindowStyle() const;
  // The title, and whether it is to be set (only with a caption); without a
  // caption the text is empty.
  ZpString GetWindowTitle(bool* set) const;
  // False when the chapter has no window of its own.
  bool GetWindowRect(KSTWindowPlacement& out) const { return GetWindowRect(out, KSTWindowMetrics::FromSystem()); }
  bool GetWindowRect(KSTWindowPlacement& out, const KSTWindowMetrics& metrics) const;

  // The direct child page with the code (all eight bytes), or null.
  KSTPage* FindPage(const KSTObjectCode& code) const;
  KSTPage* GetFirstPage() const;
  KSTPage* GetLastPage() const;

  // Inside the publication's folder: opens this chapter's folder and lets
  // the page read its body there.
  void ReadPageBody(KSTFile& file, KSTPage& page);

  // Random page moves: a page of the shuffled order, shuffled anew (15), or
  // the order's next page (16); never the current page unless the chapter
  // has no other. Null when the chapter holds no page.
  KSTPage* RandomPage(const KSTObjectCode& current);
  KSTPage* NextShuffledPage(const KSTObjectCode& current);
  const KSTShuffleOrder* GetShuffleOrder() const { return mShuffleOrder.get(); }

 private:
  int CountPages() const;
  KSTPage* GetPageAt(int index) const;

  // Made by the first random move, made anew when the page count changed.
  std::unique_ptr<KSTShuffleOrder> mShuffleOrder;
};

class KSTPlayerChapter : public KSTChapter {
 public:
  KSTPlayerChapter(KSTClassCode classCode, std::int32_t instance) : KSTChapter(classCode, instance) {}

  // Opens the chapter's folder, reads the properties record (its first
  // keyless child) and the pages; the page bodies are left for later.
  void Read(KSTFile& file) override;
  KSTChapterProperties& GetChapterProperties() override { return mProperties; }

 private:
  KSTChapterProperties mProperties;
};

inline KSTChapter* KSTAsChapter(KSTRecursiveObjectContainer* node) { return dynamic_cast<KSTChapter*>(node); }
