#pragma once
// The player's run view: a "KST_VIEW_CLASS" window of its own (the main
// view, and one for every chapter that opens its own window) or a window
// it is given, sized and shown by the first page, with "KST_VIEW_CHILD"
// child windows for video and the web browser.

#include <cstdint>

#include "display/run_view.h"

class KSTPlayerView : public KSTRunView {
 public:
  static constexpr const char* kClassName = "KST_VIEW_CLASS";
  static constexpr const char* kChildClassName = "KST_VIEW_CHILD";
  static constexpr const char* kTitle = "KST";

  // A view that makes its own window with CreateMainWindow.
  explicit KSTPlayerView(const KSTObjectCode& code);
  // A view shown in a window it is given.
  KSTPlayerView(const KSTObjectCode& code, plat::HWND window);
  ~KSTPlayerView() override;

  // Makes the window (not shown; the first page places it). False when the
  // class or the window cannot be made.
  bool CreateMainWindow(plat::HINSTANCE instance, plat::HWND parent, std::uint32_t style);
  static plat::LRESULT WindowProc(plat::HWND window, plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam);
  plat::LRESULT OnMessage(plat::HWND window, plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam,
                          bool& handled);

  // The first page places and shows the window.
  void ShowPage(KSTPageInstance& instance) override;
  void LeavePage(KSTPageInstance& instance) override;
  void EnterPage() override;
  bool CreateChildWindow(const KSTRect& rect, plat::HWND& out, ChildWindowCallback* callback) override;
  void DestroyChildWindow(plat::HWND window) override;

  bool IsWindowSized() const { return mWindowSized; }
  // The window is gone (destroyed by its owner): the view forgets it.
  void DetachWindow();

  class PlayerViewChildWindow : public ChildWindow {
   public:
    PlayerViewChildWindow(const KSTRect& rect, plat::HWND parent, ChildWindowCallback* callback);
    // Detached from its window before the window goes.
    ~PlayerViewChildWindow() override;
    static plat::LRESULT WindowProc(plat::HWND window, plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam);

    ChildWindowCallback* callback;
    KSTRect creation;
  };

 private:
  void OnSysClose(plat::WPARAM wParam, plat::LPARAM lParam, bool& handled);

  bool mWindowSized = false;
  bool mOwnsWindow;
};
