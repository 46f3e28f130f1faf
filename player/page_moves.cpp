// The player's page moves, the exit request, chapter windows and the
// closing of views; the run routine's first page and the page cache's idle
// step.

#include <cstdint>
#include <memory>

#include "display/run_view.h"
#include "engine/actions.h"
#include "engine/chapter.h"
#include "engine/page.h"
#include "engine/publication.h"
#include "media/sound_manager.h"
#include "platform/window/window.h"
#include "player/player_app.h"

namespace {

// A view code has class id 3, and instance 1 is the main view. A chapter with its own window uses
// the same form with the chapter's instance, so chapter instance 7 is looked up as view (0,3,7).
constexpr KSTObjectCode kMainViewCode{0, 3, 1};
constexpr std::uint32_t kFlagExitPage = 0x4;
// KSTPlayerApp::Quit tests the same bit as 0x40, so closing the main window and a quit action ask
// for the password under one condition.
constexpr std::uint32_t kFlagExitPassword = 0x40;
// Delays are kept below 2^31 ms, so that none wraps round to due at once.
constexpr std::int64_t kLongestDelay = 0x7FFFFFFF;

// Holds one use of a page's body for the length of a move.
class PageUse {
 public:
  // AddRef can refuse. The answer is kept because the destructor must not give back a use that was
  // never taken.
  explicit PageUse(KSTPage& page) : mPage(page), mHeld(page.AddRef()) {}
  PageUse(const PageUse&) = delete;
  PageUse& operator=(const PageUse&) = delete;
  ~PageUse() {
    if (mHeld) mPage.Release();
  }
  bool IsHeld() const { return mHeld; }

 private:
  KSTPage& mPage;
  bool mHeld;
};

// Sets the use-publication-cursor flag for the length of a move and puts
// the old value back, also when the move throws.
class PublicationCursorScope {
 public:
  explicit PublicationCursorScope(KSTApp& app) : mApp(app), mSaved(app.GetUsePublicationCursor()) {
    mApp.SetUsePublicationCursor(true);
  }
  PublicationCursorScope(const PublicationCursorScope&) = delete;
  PublicationCursorScope& operator=(const PublicationCursorScope&) = delete;
  ~PublicationCursorScope() { mApp.SetUsePublicationCursor(mSaved); }

 private:
  KSTApp& mApp;
  bool mSaved;
};

// Group and class zero mark a move instead of a page. In GotoPage the instance picks it: 8 next, 9
// previous, 10 back and 11 forward in the history, 15 a random and 16 the next shuffled page of
// the chapter. The zero code passes here too, but matches none of these and goes on to FindPage.
bool IsRelative(const KSTObjectCode& code) { return code.group == 0 && code.classId == 0; }

}  // namespace

// The pointer is borrowed from mRunViews and must not be kept: CloseView takes views off that
// list, and RunOnePass later destroys them.
KSTRunView* KSTPlayer::FindRunView(const KSTObjectCode& code) const {
  for (const auto& view : mRunViews) {
    if (view->GetCode() == code) return view.get();
  }
  return nullptr;
}

void KSTPlayer::ReleaseShownPage(KSTRunView& view) {
  KSTPageInstance* instance = view.GetPageInstance();
  if (instance == nullptr) return;
  // Both codes are copied before the page leaves, because the instance may be gone once
  // RemoveFromView has run and RemoveFor still needs them.
  const KSTObjectCode host = instance->GetHostCode();
  const KSTObjectCode page = instance->GetPageCode();
  if (KSTPage* shown = instance->GetPage()) shown->RemoveFromView(view);
  if (mEventQueue != nullptr) mEventQueue->RemoveFor(host, page);
}

// Resolves the target, checks the chapter's password, picks the view and takes a use of the body,
// and only then lets the old page go. Each return of false comes before a page is released, so a
// refused move costs the reader nothing. Keep new checks that can fail above ReleaseShownPage.
bool KSTPlayer::GotoPage(KSTPlayerGotoPageAction& action) {
  KSTPublication* publication = GetPublication();
  if (publication == nullptr) return false;

  KSTRunView* found = FindRunView(action.GetViewCode());
  // An action whose view code matches no view acts on the view added last. After this line found
  // is null only when there are no views at all.
  if (found == nullptr && !mRunViews.empty()) found = mRunViews.back().get();

  // Resolve the target. The history is only looked at here; its index
  // moves when the move is made.
  KSTObjectCode target = action.targetPage;
  std::int32_t historyStep = action.historyStep;
  if (found != nullptr && IsRelative(target) && (target.instance == 10 || target.instance == 11)) {
    historyStep = target.instance == 10 ? -1 : 1;
    // The peek writes the page found in the history into target, which FindPage then looks up like
    // a page named directly.
    const bool has = historyStep < 0 ? found->GetHistory().PeekBack(target) : found->GetHistory().PeekForward(target);
    if (!has) target = KSTObjectCode::Zero();
  }
  KSTPage* page = nullptr;
  if (found != nullptr && IsRelative(target) && target.instance == 9) {
    page = publication->PreviousPage(found->GetShownPageCode());
  } else if (found != nullptr && IsRelative(target) && target.instance == 8) {
    page = publication->NextPage(found->GetShownPageCode());
  } else if (found != nullptr && IsRelative(target) && (target.instance == 15 || target.instance == 16)) {
    KSTPageInstance* shown = found->GetPageInstance();
    // Random and shuffled moves need a shown page that belongs to a chapter. Without one, page
    // stays null and the move is reported as missing.
    KSTChapter* chapter = shown != nullptr && shown->GetPage() != nullptr ? shown->GetPage()->GetChapter() : nullptr;
    if (chapter != nullptr) {
      const KSTObjectCode current = shown->GetPageCode();
      page = target.instance == 15 ? chapter->RandomPage(current) : chapter->NextShuffledPage(current);
    }
  } else {
    page = publication->FindPage(target);
  }
  if (page == nullptr) {
    ReportMissingPage(target);
    return false;
  }

  KSTChapter* chapter = page->GetChapter();
  // A refused password does not end the move when the publication names a page for that case: this
  // page takes the place of the target. A zero code means there is none, and the move fails
  // without a report.
  if (chapter != nullptr && !publication->CheckChapterPassword(chapter->GetCode())) {
    const KSTObjectCode refused = publication->GetRefusedPasswordPage();
    if (refused.IsZero()) return false;
    page = publication->FindPage(refused);
    if (page == nullptr) {
      if (refused.instance != 0) ReportMissingPage(refused);
      return false;
    }
    // The chapter is read again from the substitute page, since the choice of window below depends
    // on it.
    chapter = page->GetChapter();
  }

  KSTRunView* view = nullptr;
  if (found != nullptr) {
    // A page goes to its chapter's own window if it has one, otherwise to the main view, whichever
    // view the action came from. The result is null when that window is not open yet, and
    // OpenChapterWindow then makes it.
    if (chapter != nullptr && chapter->HasOwnWindow()) {
      view = found->GetCode().instance == chapter->GetCode().instance
                 ? found
                 : FindRunView(KSTObjectCode{0, 3, chapter->GetCode().instance});
    } else {
      view = FindRunView(kMainViewCode);
    }
  }

  // The new body is loaded before the old page leaves: a page that cannot
  // be read leaves the view as it was.
  PageUse use(*page);
  if (!use.IsHeld()) return false;

  if (view != nullptr) {
    ReleaseShownPage(*view);
    if (!view->IsSurfaceReady()) {
      // The move is tried again in 10 ms. It carries the resolved page, because the old page has
      // already left and a relative code could not be worked out from it again. It also carries
      // historyStep, so that the retry still steps the history instead of pushing a new entry.
      auto again = std::make_unique<KSTPlayerGotoPageAction>();
      again->SetTarget(kKSTPlayerCode);
      again->SetActionCode(101);
      again->SetViewCode(view->GetCode());
      again->targetPage = page->GetCode();
      again->historyStep = historyStep;
      PostAction(10, again.release(), nullptr);
      return true;
    }
  } else {
    view = OpenChapterWindow(*page);
    if (view == nullptr) return false;
  }

  PublicationCursorScope cursor(*this);
  page->ShowInView(*view, false);
  if (historyStep == 0) {
    view->HistoryPush(page->GetCode());
  } else {
    // The step belongs to the history that was peeked, that of found, even when the page is shown
    // in another window. The code handed back is not needed, as the target was resolved above.
    KSTRunView& stepped = found != nullptr ? *found : *view;
    KSTObjectCode ignored;
    if (historyStep < 0) {
      stepped.HistoryBack(ignored);
    } else {
      stepped.HistoryForward(ignored);
    }
  }
  view->InvalidateAll();
  view->Update();
  return true;
}

// Quits at once when no exit page is set, when it cannot be found, or when a view already shows
// it. A second exit request made while the exit page is up therefore ends the program without
// waiting.
bool KSTPlayer::RequestExit(KSTPlayerGotoPageAction& action) {
  KSTPublication* publication = GetPublication();
  const bool withExitPage =
      publication != nullptr && (publication->GetPublicationProperties().flags & kFlagExitPage) != 0;
  const KSTObjectCode exitPage = withExitPage ? publication->GetPublicationProperties().exitPage : KSTObjectCode::Zero();
  bool shown = false;
  for (const auto& view : mRunViews) {
    if (view->HasPage() && view->GetShownPageCode() == exitPage) shown = true;
  }
  // withExitPage is tested first: it is true only with a publication, so FindPage is never reached
  // through a null pointer.
  if (!withExitPage || shown || publication->FindPage(exitPage) == nullptr) {
    action.SetActionCode(103);
    Quit(action);
    return true;
  }
  action.targetPage = exitPage;
  GotoPage(action);

  // Worked out in 64 bits: a large number of seconds must not wrap into a
  // short stay; any negative time stays for ever, as -1 does.
  const std::int64_t seconds = publication->GetPublicationProperties().exitPageSeconds;
  if (seconds < 0) return true;
  // For example, 5 seconds give 5000 ms, while 3,000,000 seconds give 3,000,000,000 ms and are cut
  // to 2,147,483,647. Zero seconds post the quit with no delay.
  std::int64_t ms = seconds * 1000;
  if (ms > kLongestDelay) ms = kLongestDelay;
  auto quit = std::make_unique<KSTPlayerGotoPageAction>();
  quit->SetTarget(kKSTPlayerCode);
  quit->SetActionCode(103);
  quit->targetPage = KSTObjectCode::Zero();
  // PostAction takes ownership of the raw pointer. When the action falls due it comes back through
  // ReceiveAction as code 103 and calls Quit.
  PostAction(static_cast<std::uint32_t>(ms), quit.release(), nullptr);
  return true;
}

// ---------------------------------------------------------------------------
// Views

KSTRunView* KSTPlayerApp::OpenChapterWindow(KSTPage& page) {
  KSTPlayerPublication* publication = GetPublication();
  KSTChapter* chapter = page.GetChapter();
  KSTObjectCode code = kMainViewCode;
  plat::HWND owner{};
  std::uint32_t style = 0;
  ZpString title;
  bool setTitle = false;
  if (chapter != nullptr && chapter->HasOwnWindow()) {
    code = KSTObjectCode{0, 3, chapter->GetCode().instance};
    style = chapter->GetWindowStyle();
    title = chapter->GetWindowTitle(&setTitle);
    // The first run view is the main one, so chapter windows are owned by its window.
    if (!mRunViews.empty()) owner = mRunViews.front()->GetWindow();
  } else if (publication != nullptr) {
    style = publication->GetMainWindowStyle();
    title = publication->GetMainWindowTitle(&setTitle);
  }
  std::unique_ptr<KSTRunView> view = MakePlayerView(code, owner, style, setTitle ? title.CStr() : nullptr);
  if (view == nullptr) return nullptr;
  // Taken before the move into the list empties the unique_ptr; the view itself stays at the same
  // address.
  KSTRunView* made = view.get();
  mRunViews.push_back(std::move(view));
  return made;
}

// Closing a chapter window removes just that view. Closing the first view ends the program: the
// other views go with it, the sound stops and a quit message is posted.
void KSTPlayerApp::CloseView(plat::HWND window) {
  // A null handle is turned away, as it would match a view that has no window.
  if (window == plat::HWND{}) return;
  std::size_t index = mRunViews.size();
  for (std::size_t i = 0; i < mRunViews.size(); ++i) {
    if (mRunViews[i]->GetWindow() == window) {
      index = i;
      break;
    }
  }
  if (index == mRunViews.size()) return;

  if (index != 0) {
    plat::DestroyWindow(window);
    KSTRunView& view = *mRunViews[index];
    ReleaseShownPage(view);
    // The view is parked, not destroyed, so code of the view that is still on the call stack keeps
    // a valid object. RunOnePass clears the list at the start of its next pass.
    mClosedViews.push_back(std::move(mRunViews[index]));
    mRunViews.erase(mRunViews.begin() + static_cast<std::ptrdiff_t>(index));
    return;
  }

  // The close box of the main window quits, so it asks what quitting asks.
  if ((GetPublicationFlags() & kFlagExitPassword) != 0) {
    // The flag is set while the password question is open. A second close is then ignored here,
    // and Quit refuses as well, so the question is not stacked.
    if (mQuitInProgress) return;
    mQuitInProgress = true;
    const bool given = AskExitPassword();
    mQuitInProgress = false;
    if (!given) return;
  }
  plat::DestroyWindow(window);
  while (!mRunViews.empty()) {
    ReleaseShownPage(*mRunViews.front());
    mClosedViews.push_back(std::move(mRunViews.front()));
    mRunViews.erase(mRunViews.begin());
  }
  if (mSoundManager != nullptr) mSoundManager->StopAll();
  plat::PostQuitMessage(0);
}

// Unlike ReleaseShownPage this leaves the queued actions alone; CloseAllViews removes them itself.
void KSTPlayerApp::LeavePage(KSTRunView& view) {
  if (KSTPageInstance* instance = view.GetPageInstance()) {
    if (KSTPage* page = instance->GetPage()) page->RemoveFromView(view);
  }
}

// ---------------------------------------------------------------------------
// Start-up and idle

bool KSTPlayerApp::MoveToFirstPage() {
  KSTPlayerPublication* publication = GetPublication();
  if (publication == nullptr) return false;
  KSTPlayerGotoPageAction move;
  move.SetTarget(kKSTPlayerCode);
  move.SetActionCode(101);
  const KSTObjectCode first = publication->FindFirstPage();
  if (!first.IsZero()) {
    move.targetPage = first;
    return GotoPage(move);
  }
  // With no first page named, the pages (0,4,1) to (0,4,199) are tried in order until GotoPage
  // accepts one. A first page that is named but refused does not lead here.
  for (std::int32_t n = 1; n <= 199; ++n) {
    move.targetPage = KSTObjectCode{0, 4, n};
    if (GotoPage(move)) return true;
  }
  return false;
}

// RunOnePass calls this when no message is waiting.
void KSTPlayerApp::EvictPageBody() { mPageManager.Evict(); }
