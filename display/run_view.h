#pragma once
// The run view: the main view (0,3,1) and the view of every chapter with
// its own window. It owns its screen buffer, lays the page out in its
// window (centred when smaller, margins in the page's colour), repaints
// dirty rectangles from the buffer and runs the page transitions. The page
// history is plain bookkeeping every run view embeds.
//
// Order of a page change: LeavePage of the old instance (it runs the exit
// transition), then ShowPage of the new one, the instance's Enter, then
// EnterPage (it runs the entry transition and then starts the page: the
// view calls KSTPageInstance::Start once the transition is done).

#include <cstdint>
#include <memory>
#include <vector>

#include "display/device_context.h"
#include "display/object_surface.h"
#include "display/view.h"
#include "engine/page_instance.h"
#include "foundation/coded_object.h"
#include "platform/types.h"

// The 20 most recent pages shown in a view, with a current index for
// moving back and forward.
class KSTPageHistory {
 public:
  static constexpr int kSize = 20;

  // Fails below index 1; else steps back and answers that entry.
  bool Back(KSTObjectCode& out);
  // Fails at the last index; else steps forward and answers that entry.
  bool Forward(KSTObjectCode& out);
  // The entries Back and Forward would answer, without stepping.
  bool PeekBack(KSTObjectCode& out) const;
  bool PeekForward(KSTObjectCode& out) const;
  // At index 19 the older entries move down one place (the oldest drops
  // out); otherwise the index steps up. Forward entries are discarded.
  // Answers the index.
  int Push(const KSTObjectCode& code);

  int GetCurrentIndex() const { return mCurrent; }
  int GetLastIndex() const { return mLast; }
  const KSTObjectCode& GetAt(int index) const { return mEntries[index]; }

 private:
  KSTObjectCode mEntries[kSize] = {};
  int mCurrent = -1;
  int mLast = -1;
};

class KSTRunView : public KSTView {
 public:
  explicit KSTRunView(const KSTObjectCode& code);
  KSTRunView(const KSTRunView&) = delete;
  ~KSTRunView() override;

  bool Initialize() override { return true; }
  // Repaints what has become dirty and starts the page once its entry
  // transition is done. Not re-entered.
  void Update() override;
  // The page instance shown, null when none. Not owned.
  KSTPageInstance* GetPageInstance() const override { return mInstance; }
  plat::HWND GetWindow() const override { return mWindow; }
  plat::HDC GetFlushDC() const override { return mFlushDC; }
  KSTScreenBuffer* GetScreenBuffer() const override { return mScreenBuffer.get(); }
  // Whether the objects shown may act (false only for the printer's view).
  bool AcceptsActions() const override { return true; }
  // 104 addressed to the view closes its window.
  bool ReceiveAction(KSTObjectAction& action, KSTActionContext& context) override;

  // Keeps the instance, takes its page's colour and lays it out.
  void ShowPage(KSTPageInstance& instance) override;
  // The view shows no instance any more; runs the page's exit transition.
  void LeavePage(KSTPageInstance& instance) override;
  // Runs the entry transition of the page shown, then starts it (at once,
  // after a modal transition, or from Update when the transition is done).
  void EnterPage() override;
  // False while the screen buffer still runs an effect: a page change must
  // wait.
  virtual bool IsSurfaceReady();
  // Marks the whole page rectangle dirty.
  void InvalidateAll() override { AddDirtyRect(mPageRect); }

  // Announces the resources of the pages linked from the shown page.
  void ActivatePageResources() override;
  // Whether the reader gave no input since the last call; re-arms the flag.
  virtual bool WasIdle() { return true; }
  // Applies the cursor the view wants again.
  virtual void UpdateCursor() {}

  bool HasPage() const { return GetPageInstance() != nullptr; }
  // The shown instance's page code, or the zero code.
  KSTObjectCode GetShownPageCode() const {
    KSTPageInstance* instance = GetPageInstance();
    return instance != nullptr ? instance->GetPageCode() : KSTObjectCode::Zero();
  }

  virtual bool HistoryBack(KSTObjectCode& out) { return mHistory.Back(out); }
  virtual bool HistoryForward(KSTObjectCode& out) { return mHistory.Forward(out); }
  virtual int HistoryPush(const KSTObjectCode& code) { return mHistory.Push(code); }
  const KSTPageHistory& GetHistory() const { return mHistory; }

  // Transitions.
  virtual void RunEffectModal(KSTFX& effect, const KSTRect& rect, int flag, int reverse);
  // An effect over the view for an object; null unless it can run modally.
  virtual std::unique_ptr<KSTFX> MakeEffect(const KSTFXManager::FXParams& params);
  // Update, then, the first time after a ShowPage, the page starts.
  void StartPageOnce();

  // Window side.
  virtual bool OnPaint();
  // Fits and centres the page in a client area of that size.
  virtual void Layout(int width, int height, bool redraw, bool force);
  virtual bool OnSize(plat::WPARAM type, int width, int height);
  virtual plat::LRESULT OnQueryNewPalette();
  virtual plat::LRESULT OnPaletteChanged(plat::HWND changer);
  virtual bool HandleEscape() { return false; }
  virtual void PlaceChildWindows();
  virtual void MoveChildWindows(int horizontal, int vertical);

  // The drawing-surface side: the client area in page coordinates.
  void Flush() override;
  KSTDeviceContext* GetDeviceContext() override;
  int GetBitsPerPixel() override;
  KSTRect ScrollRect(const KSTRect& rect, int dx, int dy) override;
  void RedrawRect(const KSTRect& rect) override;

  void PageToClientRect(KSTRect& rect) const override { rect.AddOffset(KSTPoint(mOffsetX, mOffsetY)); }
  void PageToClientPoint(KSTPoint& point) const override {
    point.x += mOffsetX;
    point.y += mOffsetY;
  }
  void ClientToPageRect(KSTRect& rect) const override { rect.SubtractOffset(KSTPoint(mOffsetX, mOffsetY)); }
  void ClientToPagePoint(KSTPoint& point) const override {
    point.x -= mOffsetX;
    point.y -= mOffsetY;
  }

  const KSTRect& GetPageRect() const { return mPageRect; }
  const KSTRect& GetClientRect() const { return mClientRect; }
  int GetOffsetX() const { return mOffsetX; }
  int GetOffsetY() const { return mOffsetY; }
  std::uint32_t GetBackgroundColour() const { return mBackground; }
  bool IsPageStarted() const { return mPageStarted; }

  // A child window of the view (video, web browser).
  class ChildWindowCallback {
   public:
    virtual ~ChildWindowCallback() = default;
    virtual bool HandleMessage(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) = 0;
  };
  class ChildWindow {
   public:
    virtual ~ChildWindow();
    int y = 0, x = 0;
    int vertical = 0, horizontal = 0;
    plat::HWND window;
  };
  virtual bool CreateChildWindow(const KSTRect& /*rect*/, plat::HWND& /*out*/, ChildWindowCallback* /*callback*/) {
    return false;
  }
  virtual void DestroyChildWindow(plat::HWND /*window*/) {}

 protected:
  // Fills the margins that meet `paint` with the background colour.
  void FillMargins(plat::HDC dc, const KSTRect& paint);
  // The client rectangle in page terms, cut to the page rectangle.
  KSTRect ClipToPage(const KSTRect& client) const;
  // Fills the window's client area with the background colour.
  void FillClient();
  void ReleaseFlushDC();

  plat::HWND mWindow;
  plat::HDC mFlushDC;
  std::unique_ptr<KSTDeviceContext> mCachedDC;
  KSTPageInstance* mInstance = nullptr;
  KSTRect mPageRect{0, 0, -1, -1};
  KSTRect mClientRect{0, 0, 0, 0};
  KSTRect mDesignRect{0, 0, -1, -1};
  KSTRect mChapterArea{0, 0, 0, 0};
  int mOffsetX = 0;
  int mOffsetY = 0;
  bool mKeepAspect = false;
  std::unique_ptr<KSTScreenBuffer> mScreenBuffer;
  KSTPageHistory mHistory;
  std::uint32_t mBackground = 0xFFFFFF;
  bool mInLayout = false;
  int mUpdateDepth = 0;
  bool mPageStarted = false;
  bool mFirstPaintDone = false;
  bool mHoverRecheck = true;
  bool mResourcesAnnounced = false;
  bool mEntered = false;
  std::vector<std::unique_ptr<ChildWindow>> mChildWindows;
  bool mEdgeScroll = false;
};
