#pragma once
// The run view as the application and the page model use it: the main view
// (0,3,1) and the view of every chapter with its own window. The views
// (window, screen buffer, transitions, layout) build on this; what is here
// is every operation the player, the page model and the page moves call,
// and the page history, which is plain bookkeeping every run view embeds.
//
// Order of a page change: LeavePage of the old instance (it runs the exit
// transition), then ShowPage of the new one, the instance's Enter, then
// EnterPage (it runs the entry transition and then starts the page: the
// view calls KSTPageInstance::Start once the transition is done).

#include <cstdint>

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

class KSTRunView : public KSTActionReceiver {
 public:
  explicit KSTRunView(const KSTObjectCode& code) : KSTActionReceiver(code.GetClassCode(), code.instance) {}
  KSTRunView(const KSTRunView&) = delete;

  // Called once after the window is made.
  virtual bool Initialize() { return true; }
  // Repaints what has become dirty and starts the page once its entry
  // transition is done.
  virtual void Update() {}
  // The page instance shown, null when none. Not owned.
  virtual KSTPageInstance* GetPageInstance() const { return nullptr; }
  virtual plat::HWND GetWindow() const { return plat::HWND{}; }
  // Whether the objects shown may act (false only for the printer's view).
  virtual bool AcceptsActions() const { return true; }

  // Keeps the instance, takes its page's colour and lays it out.
  virtual void ShowPage(KSTPageInstance& instance) = 0;
  // The view shows no instance any more; runs the page's exit transition.
  virtual void LeavePage(KSTPageInstance& instance) = 0;
  // Runs the entry transition of the page shown, then starts it (at once,
  // after a modal transition, or from Update when the transition is done).
  virtual void EnterPage() = 0;
  // False while the screen buffer still runs an effect: a page change must
  // wait.
  virtual bool IsSurfaceReady() = 0;
  // Marks the whole page rectangle dirty.
  virtual void InvalidateAll() = 0;

  // Announces the resources of the pages linked from the shown page.
  virtual void ActivatePageResources() {}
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

 protected:
  KSTPageHistory mHistory;
};
