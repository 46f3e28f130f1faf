#pragma once
// The run view as the application uses it: the main view (0,3,1) and the
// view of every chapter with its own window. The views build on this (the
// window, the screen buffer, the page history); the application only
// refreshes them, walks the page instance each shows, asks whether the
// reader was idle and hands them their cursor and resource work.

#include "engine/page_instance.h"
#include "foundation/coded_object.h"
#include "platform/types.h"

class KSTRunView : public KSTActionReceiver {
 public:
  explicit KSTRunView(const KSTObjectCode& code) : KSTActionReceiver(code.GetClassCode(), code.instance) {}
  KSTRunView(const KSTRunView&) = delete;

  // Repaints what has become dirty.
  virtual void Update() {}
  // The page instance shown, null when none.
  virtual KSTPageInstance* GetPageInstance() const { return nullptr; }
  virtual plat::HWND GetWindow() const { return plat::HWND{}; }
  // Announces the resources of the pages linked from the shown page.
  virtual void ActivatePageResources() {}
  // Whether the reader gave no input since the last call; re-arms the flag.
  virtual bool WasIdle() { return true; }
  // Applies the cursor the view wants again.
  virtual void UpdateCursor() {}
};
