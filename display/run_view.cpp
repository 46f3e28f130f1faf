/*
 * Shows one page instance at a time in a window, drawing through a screen buffer and handling
 * layout, scrolling, transitions and repainting. ShowPage installs the instance and lays it out,
 * EnterPage prepares its surfaces and plays the entry transition, and the page starts once that is
 * done; LeavePage drops the instance and plays the exit transition. Layout derives the page
 * rectangle and offset that painting, scrolling and the child windows depend on. A positive offset
 * centres a page smaller than the client area, a negative one means it is scrolled. The window's
 * device context is shared between Flush and GetDeviceContext and must be released before the
 * window handle is cleared.
 */
#include "display/run_view.h"

#include <algorithm>

#include "display/kst_palette.h"
#include "engine/actions.h"
#include "engine/app.h"
#include "engine/chapter.h"
#include "engine/page.h"
#include "objects/graphical_object.h"
#include "platform/window/input.h"
#include "platform/window/paint.h"
#include "platform/window/window.h"

using namespace plat;

namespace {

KSTPalette* PublicationPalette() {
  KSTApp* app = KSTGetApp();
  return app != nullptr ? app->GetPalette() : nullptr;
}

HPALETTE PaletteHandle() {
  KSTPalette* palette = PublicationPalette();
  return palette != nullptr ? palette->GetHPalette() : HPALETTE{};
}

std::unique_ptr<KSTFX> MakePageEffect(const KSTFXManager::FXParams& params, KSTScreenBuffer* buffer,
                                      KSTDrawingSurface* target) {
  // Null means no transition, whether none was asked for or there is no application or effect
  // manager; callers then carry on without one.
  if (!params.HasEffect()) return nullptr;
  KSTApp* app = KSTGetApp();
  KSTFXManager* manager = app != nullptr ? app->GetFXManager() : nullptr;
  if (manager == nullptr) return nullptr;
  return manager->CreateEffect(params, buffer, nullptr, target);
}

void FillRectColour(HDC dc, const KSTRect& rect, COLORREF colour) {
  if (rect.IsEmpty()) return;
  HBRUSH brush = CreateSolidBrush(colour);
  if (!brush) {
    KSTReportWindowError(KSTWindowError::CreateBrush);
    return;
  }
  const RECT r = rect.ToRECT();
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

}  // namespace

KSTRunView::ChildWindow::~ChildWindow() {
  if (window) DestroyWindow(window);
}

KSTRunView::KSTRunView(const KSTObjectCode& code) : KSTView(code.GetClassCode(), code.instance) {}

KSTRunView::~KSTRunView() {
  mCachedDC.reset();
  ReleaseFlushDC();
  mScreenBuffer.reset();
  mChildWindows.clear();
}

bool KSTRunView::ReceiveAction(KSTObjectAction& action, KSTActionContext& /*context*/) {
  if (action.GetTarget() != GetCode() || action.GetActionCode() != 104) return false;
  // Posted rather than sent, so this action finishes before the close is handled. The action
  // counts as received even without a window.
  if (mWindow) PostMessageA(mWindow, WM_CLOSE, 0, 0);
  return true;
}

// Pages ------------------------------------------------------------------

void KSTRunView::ShowPage(KSTPageInstance& instance) {
  mResourcesAnnounced = false;
  mEntered = false;
  KSTPage* page = instance.GetPage();
  if (page != nullptr) mBackground = page->GetBackgroundColour();
  // A right edge below the left marks a design rectangle not set yet. KSTPlayerView sets it
  // beforehand, so this serves views that do not.
  if (mDesignRect.right < mDesignRect.left) {
    // A bare instance (no page) brings its own rectangle.
    const KSTRect& stored = page != nullptr ? page->GetPageRect() : instance.GetLaidOutRect();
    mDesignRect = KSTRect(0, 0, stored.Width(), stored.Height());
    mPageRect = mDesignRect;
  }
  if (!mScreenBuffer) mScreenBuffer = std::make_unique<KSTScreenBuffer>(this, mPageRect, false);
  if (mWindow) InvalidateRect(mWindow, nullptr, FALSE);
  mInstance = &instance;
  instance.SetPageRect(mPageRect);
  SetBounds(mPageRect);
  // The new page is drawn whole into the buffer.
  mScreenBuffer->InvalidateAll();
  PlaceChildWindows();
  // Covers whatever was on screen before the first page is drawn; later pages replace a picture
  // that is already there.
  if (!mFirstPaintDone && mWindow) {
    FillClient();
    mFirstPaintDone = true;
  }
  // The cached context holds the origin of the old bounds, so it is rebuilt on next use.
  mCachedDC.reset();
  // Negative offsets are scroll positions; clearing them makes the new page open at its top left.
  mOffsetX = std::max(mOffsetX, 0);
  mOffsetY = std::max(mOffsetY, 0);
  // Forced, because the client size is usually unchanged although the page is new. No redraw yet:
  // EnterPage flushes once the surfaces are ready.
  Layout(mClientRect.Width(), mClientRect.Height(), false, true);
  mPageStarted = false;
  mHoverRecheck = true;
}

void KSTRunView::LeavePage(KSTPageInstance& instance) {
  // Cleared first, so an Update during the exit transition cannot start the page being left.
  mInstance = nullptr;
  if (!mWindow) return;
  KSTPage* page = instance.GetPage();
  std::unique_ptr<KSTFX> effect =
      page != nullptr ? MakePageEffect(page->GetExitTransition(), mScreenBuffer.get(), this) : nullptr;
  if (!effect || !mScreenBuffer) return;
  // The exit transition goes from the picture in the window to the plain
  // background.
  if (KSTDeviceContext* dc = mScreenBuffer->GetDeviceContext()) {
    dc->SelectSolidPen(mBackground);
    dc->SelectSolidBrush(mBackground);
    dc->DrawRectangle(mScreenBuffer->GetRect());
  }
  if (effect->CanRunModal(1)) {
    RunEffectModal(*effect, mPageRect, 1, 0);
    if (KSTDeviceContext* dc = GetDeviceContext()) {
      dc->SelectSolidPen(mBackground);
      dc->SelectSolidBrush(mBackground);
      dc->DrawRectangle(bounds_);
    }
    // Outside Flush, GetDeviceContext leaves the window DC open, so it is given back here, after
    // the context that uses it.
    mCachedDC.reset();
    ReleaseFlushDC();
  } else {
    // The move empties the unique pointer, so the raw one is kept for Start; the buffer now owns
    // the effect.
    KSTFX* started = effect.get();
    mScreenBuffer->SetPendingEffect(std::move(effect));
    started->Start(0);
  }
}

void KSTRunView::EnterPage() {
  mEntered = true;
  if (mInstance != nullptr) {
    KSTGraphicalObject::ComputeDrawFlagsOfChildren(*mInstance);
    KSTGraphicalObject::RebuildChildSurfaces(*mInstance);
  }
  // The buffer must hold the complete new page before the transition reveals it.
  if (mScreenBuffer) mScreenBuffer->Flush();
  KSTPage* page = mInstance != nullptr ? mInstance->GetPage() : nullptr;
  std::unique_ptr<KSTFX> effect =
      page != nullptr && mWindow ? MakePageEffect(page->GetEntryTransition(), mScreenBuffer.get(), this) : nullptr;
  if (!effect) {
    StartPageOnce();
  } else if (effect->CanRunModal(1)) {
    RunEffectModal(*effect, mPageRect, 1, 0);
    StartPageOnce();
  } else {
    // Not started here: Update starts the page once the buffer reports the effect done.
    KSTFX* started = effect.get();
    mScreenBuffer->SetPendingEffect(std::move(effect));
    started->Start(0);
  }
}

bool KSTRunView::IsSurfaceReady() { return !mScreenBuffer || mScreenBuffer->IsEffectDone(); }

void KSTRunView::ActivatePageResources() {
  if (mResourcesAnnounced || mInstance == nullptr) return;
  // Set before the call, so linked pages are preloaded at most once per ShowPage.
  mResourcesAnnounced = true;
  if (KSTPage* page = mInstance->GetPage()) page->PreloadLinkedPages();
}

// Update and StartPageOnce call each other, and the depth count ends the recursion. From
// EnterPage, StartPageOnce calls Update, which flushes and may call StartPageOnce again; that
// inner call gets nothing from Update, starts the page, and the outer one then sees mPageStarted
// and returns.
void KSTRunView::Update() {
  if (mUpdateDepth > 0) return;
  ++mUpdateDepth;
  Flush();
  mHoverRecheck = false;
  if (!mPageStarted && mEntered && IsSurfaceReady() && mInstance != nullptr) StartPageOnce();
  --mUpdateDepth;
}

void KSTRunView::StartPageOnce() {
  Update();
  if (mPageStarted || mInstance == nullptr) return;
  // Set before Start, so an Update triggered by the starting page does not start it twice.
  mPageStarted = true;
  mInstance->Start();
}

void KSTRunView::RunEffectModal(KSTFX& effect, const KSTRect& rect, int flag, int reverse) {
  if (mScreenBuffer) mScreenBuffer->Flush();
  effect.RunModal(rect, flag, reverse);
}

std::unique_ptr<KSTFX> KSTRunView::MakeEffect(const KSTFXManager::FXParams& params) {
  std::unique_ptr<KSTFX> effect = MakePageEffect(params, mScreenBuffer.get(), this);
  // Callers get an effect they can run modally or null, never one that needs the pending route.
  if (effect && !effect->CanRunModal(0)) effect.reset();
  return effect;
}

// Layout -----------------------------------------------------------------

void KSTRunView::Layout(int width, int height, bool redraw, bool force) {
  // Changing the scroll bars below can resize the client area and send WM_SIZE back into this
  // method; the nested call is dropped.
  if (mInLayout) return;
  // The client size decides whether anything changed.
  if (!force && width == mClientRect.Width() && height == mClientRect.Height()) return;
  mInLayout = true;
  mClientRect = KSTRect(0, 0, width, height);
  // Without a page only the client size is kept for the next ShowPage, which forces a layout.
  if (mInstance == nullptr) {
    mPageRect.left = -1;
    mInLayout = false;
    return;
  }
  const int designW = mDesignRect.Width(), designH = mDesignRect.Height();
  int a = width, b = height;
  if (mChapterArea.Width() > 0) {
    a = std::min(a, mChapterArea.Width());
    b = std::min(b, mChapterArea.Height());
  }
  // The page is never smaller than its design size; a smaller client area scrolls instead.
  a = std::max(a, designW);
  b = std::max(b, designH);
  if (mInstance->IsAutoHeight()) {
    b = std::max(b, mInstance->GetHeightForWidth(a));
  } else {
    if (!mInstance->IsWidthStretchable()) a = designW;
    if (!mInstance->IsHeightStretchable()) b = designH;
  }
  // Replaces any height chosen above: a 640 by 480 design stretched to 1000 wide becomes 750 high.
  // The wide type keeps the product from overflowing.
  if (mKeepAspect && designW > 0) b = static_cast<int>(static_cast<long long>(a) * designH / designW);
  // Stops scrolling past the far edge: with a client width of 500 and a page of 800, an offset of
  // -400 becomes -300.
  mOffsetX = std::max(mOffsetX, width - a);
  mOffsetY = std::max(mOffsetY, height - b);
  if (!mEdgeScroll && mWindow) {
    SCROLLINFO info;
    // Bars that cannot scroll are removed rather than shown disabled: a
    // disabled bar would take client area from a page centred in it.
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    info.nMax = a;
    // Windows limits the position to nMax - (nPage - 1), so a page of 800 in 500 scrolls to 300,
    // matching the offset limit. Once the client is as wide as the page, the bar disappears.
    info.nPage = static_cast<UINT>(width + 1);
    info.nPos = std::max(-mOffsetX, 0);
    SetScrollInfo(mWindow, SB_HORZ, &info, TRUE);
    info.nMax = b;
    info.nPage = static_cast<UINT>(height + 1);
    info.nPos = std::max(-mOffsetY, 0);
    SetScrollInfo(mWindow, SB_VERT, &info, TRUE);
  }
  mPageRect = KSTRect(0, 0, a, b);
  // A 640 page in a 1000 client gets offset 180. Otherwise a leftover centring offset is dropped,
  // while a negative scroll offset stays.
  if (width > a) {
    mOffsetX = (width - a) / 2;
  } else if (mOffsetX > 0) {
    mOffsetX = 0;
  }
  if (height > b) {
    mOffsetY = (height - b) / 2;
  } else if (mOffsetY > 0) {
    mOffsetY = 0;
  }
  mInstance->SetPageRect(mPageRect);
  KSTRect surface = mClientRect;
  // Expresses the visible client area in page coordinates; device contexts take their origin from
  // these bounds.
  surface.SubtractOffset(KSTPoint(mOffsetX, mOffsetY));
  SetBounds(surface);
  if (mScreenBuffer) mScreenBuffer->SetBounds(mPageRect);
  PlaceChildWindows();
  if (mWindow) {
    auto margin = [this](int l, int t, int r, int btm) {
      const RECT band{l, t, r, btm};
      InvalidateRect(mWindow, &band, TRUE);
    };
    if (mOffsetY > 0) {
      margin(0, 0, width, mOffsetY);
      margin(0, b + mOffsetY, width, height);
    }
    if (mOffsetX > 0) {
      margin(0, 0, mOffsetX, height);
      margin(mOffsetX + a, 0, width, height);
    }
  }
  // Cleared before redrawing, so a resize caused by Update is not swallowed.
  mInLayout = false;
  if (redraw) {
    InvalidateAll();
    Update();
  }
}

bool KSTRunView::OnSize(WPARAM type, int width, int height) {
  // Laying out for a minimised window would lose the scroll position; skipping it leaves
  // everything in place for the restore.
  if (type == SIZE_MINIMIZED) return false;
  Layout(width, height, true, false);
  return true;
}

// Painting ---------------------------------------------------------------

void KSTRunView::ReleaseFlushDC() {
  if (mFlushDC) {
    ReleaseDC(mWindow, mFlushDC);
    mFlushDC = HDC{};
  }
}

void KSTRunView::Flush() {
  if (!mWindow) {
    // Without a window nothing is copied, but the list still empties.
    KSTDrawingSurface::Flush();
    return;
  }
  // Only the call that opened the DC closes it; one already open is reused and left open.
  const bool took = !mFlushDC;
  if (took) mFlushDC = GetDC(mWindow);
  // Copying over a visible caret would leave traces of it. Hide calls add up, so the ShowCaret
  // below must match.
  HideCaret(mWindow);
  KSTDrawingSurface::Flush();
  // Dropped before the DC it wraps is released.
  mCachedDC.reset();
  ShowCaret(mWindow);
  if (took) ReleaseFlushDC();
}

KSTDeviceContext* KSTRunView::GetDeviceContext() {
  if (mCachedDC) return mCachedDC.get();
  if (!mWindow) return nullptr;
  if (!mFlushDC) mFlushDC = GetDC(mWindow);
  if (!mFlushDC) return nullptr;
  mCachedDC = std::make_unique<KSTDeviceContext>(mFlushDC, this);
  mCachedDC->SetOrigin(bounds_.left, bounds_.top);
  if (HPALETTE palette = PaletteHandle()) {
    mCachedDC->SelectPalette(palette);
    mCachedDC->RealizePalette();
  }
  return mCachedDC.get();
}

int KSTRunView::GetBitsPerPixel() { return KSTGetScreenBitsPerPixel(); }

// Meant for one axis per call; dx decides when it is not zero. The result is the strip left
// uncovered: scrolling a rectangle from 0 to 100 by dx -20 returns 80 to 100.
KSTRect KSTRunView::ScrollRect(const KSTRect& r, int dx, int dy) {
  if (mWindow) {
    KSTRect client = r;
    PageToClientRect(client);
    const RECT area = client.ToRECT();
    ScrollWindow(mWindow, dx, dy, &area, &area);
  }
  if (dx < 0) return KSTRect(r.right + dx, r.top, r.right, r.bottom);
  if (dx > 0) return KSTRect(r.left, r.top, r.left + dx, r.bottom);
  if (dy < 0) return KSTRect(r.left, r.bottom + dy, r.right, r.bottom);
  return KSTRect(r.left, r.top, r.right, r.top + dy);
}

void KSTRunView::RedrawRect(const KSTRect& r) {
  // The call also opens the window's context for the blit, so it is more than a null check.
  if (!mScreenBuffer || GetDeviceContext() == nullptr) return;
  mScreenBuffer->BlitRect(r, r);
}

void KSTRunView::FillMargins(HDC dc, const KSTRect& paint) {
  HBRUSH brush = CreateSolidBrush(mBackground);
  if (!brush) {
    KSTReportWindowError(KSTWindowError::CreateBrush);
    return;
  }
  auto band = [&](const KSTRect& r) {
    KSTRect cut;
    if (!cut.Intersect(r, paint)) return;
    const RECT area = cut.ToRECT();
    FillRect(dc, &area, brush);
  };
  const int right = mClientRect.right, bottom = mClientRect.bottom;
  if (mOffsetX > 0) {
    band(KSTRect(0, 0, mOffsetX, bottom));
    // The right margin begins where the centred page ends: a 640 page at offset 180 leaves
    // everything from 820 on.
    band(KSTRect(mPageRect.right + mOffsetX - mPageRect.left, 0, right, bottom));
  }
  if (mOffsetY > 0) {
    band(KSTRect(0, 0, right, mOffsetY));
    band(KSTRect(0, mPageRect.bottom + mOffsetY - mPageRect.top, right, bottom));
  }
  DeleteObject(brush);
}

KSTRect KSTRunView::ClipToPage(const KSTRect& client) const {
  KSTRect r = client;
  ClientToPageRect(r);
  KSTRect cut;
  if (!cut.Intersect(r, mPageRect)) return KSTRect(0, 0, 0, 0);
  return cut;
}

void KSTRunView::FillClient() {
  HDC dc = GetDC(mWindow);
  if (!dc) return;
  FillRectColour(dc, mClientRect, mBackground);
  ReleaseDC(mWindow, dc);
}

bool KSTRunView::OnPaint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(mWindow, &ps);
  if (!dc) return true;
  {
    // Uses BeginPaint's own DC, which is clipped to the invalid area, instead of the cached one.
    // The inner block ends the context before EndPaint releases that DC.
    KSTDeviceContext context(dc, this);
    context.SetOrigin(bounds_.left, bounds_.top);
    if (HPALETTE palette = PaletteHandle()) {
      context.SelectPalette(palette);
      context.RealizePalette();
    }
    const KSTRect paint(ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom);
    FillMargins(dc, paint);
    const KSTRect page = ClipToPage(paint);
    // While a transition runs, the page is left to the effect and only the margins are painted.
    if (mScreenBuffer && mScreenBuffer->IsEffectDone() && !page.IsEmpty())
      mScreenBuffer->PaintToWindow(page, page, &context);
    context.RestorePalette();
  }
  EndPaint(mWindow, &ps);
  return true;
}

LRESULT KSTRunView::OnQueryNewPalette() {
  if (mWindow) {
    if (HPALETTE palette = PaletteHandle()) {
      KSTWindowDC dc(mWindow);
      HPALETTE previous = SelectPalette(dc.Get(), palette, FALSE);
      RealizePalette(dc.Get());
      SelectPalette(dc.Get(), previous, FALSE);
    }
  }
  return 1;
}

LRESULT KSTRunView::OnPaletteChanged(HWND changer) {
  // Realizing a palette sends this message to all top-level windows, this one included; answering
  // its own change could loop forever.
  if (changer != mWindow) OnQueryNewPalette();
  return 0;
}

// Child windows ------------------------------------------------------------

void KSTRunView::PlaceChildWindows() {
  const int horizontal = mWindow ? GetScrollPos(mWindow, SB_HORZ) : 0;
  const int vertical = mWindow ? GetScrollPos(mWindow, SB_VERT) : 0;
  for (auto& child : mChildWindows) {
    RECT r{};
    GetWindowRect(child->window, &r);
    POINT p{r.left, r.top};
    ScreenToClient(mWindow, &p);
    // Stored independently of scrolling: client x 40 with the bar at 100 gives 140.
    // MoveChildWindows subtracts the new position, so at 150 the child lands at -10 and repeated
    // moves do not drift.
    child->x = p.x + horizontal;
    child->y = p.y + vertical;
    child->horizontal = horizontal;
    child->vertical = vertical;
  }
}

void KSTRunView::MoveChildWindows(int horizontal, int vertical) {
  for (auto& child : mChildWindows) {
    // -1 leaves that axis at its last position, so one bar can move without knowing the other.
    if (horizontal != -1) child->horizontal = horizontal;
    if (vertical != -1) child->vertical = vertical;
    RECT r{};
    GetWindowRect(child->window, &r);
    MoveWindow(child->window, child->x - child->horizontal, child->y - child->vertical, r.right - r.left,
               r.bottom - r.top, TRUE);
  }
}
