/*
 * Drives a player view against the headless window backend, checking the style and title of its
 * main window, how it answers a close command, and who destroys which window. The fixture installs
 * the backend before each test body and shuts the platform down after it, so a view local to a
 * test is gone before the shutdown. The child window test attaches a recording callback to see
 * that messages reach the child's owner.
 */
#include "display/player_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/headless/headless_backend.h"
#include "platform/window/window.h"
#include "tests/support/recording_app.h"

namespace {

using namespace plat;

class PlayerViewTest : public ::testing::Test {
 protected:
  PlayerViewTest() {
    std::string error;
    HeadlessOptions options;
    SetBackend(HeadlessBackend::Create(options, &error));
  }
  // Members are destroyed after this body, so app outlives the platform shutdown, just as it was
  // constructed before the backend was set.
  ~PlayerViewTest() override { ShutdownPlatform(0); }

  kst_test::RecordingApp app;
};

TEST_F(PlayerViewTest, MainWindowStyleAndTitle) {
  struct Case {
    // asked is passed to CreateMainWindow; made lists the bits the window must then have.
    DWORD asked, made;
  } cases[] = {
      {0, WS_POPUP | WS_CLIPCHILDREN},
      {WS_CAPTION | WS_SYSMENU, WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN},
      {WS_BORDER, WS_BORDER | WS_POPUP | WS_CLIPCHILDREN},  // half a caption is none
  };
  for (const Case& c : cases) {
    KSTPlayerView view(KSTObjectCode{0, 3, 1});
    ASSERT_TRUE(view.CreateMainWindow(HINSTANCE{}, HWND{}, c.asked));
    char className[64] = {};
    GetClassNameA(view.GetWindow(), className, sizeof(className));
    EXPECT_STREQ(className, "KST_VIEW_CLASS");
    char title[16] = {};
    GetWindowTextA(view.GetWindow(), title, sizeof(title));
    EXPECT_STREQ(title, "KST");
    const auto style = static_cast<DWORD>(GetWindowLongA(view.GetWindow(), GWL_STYLE));
    EXPECT_EQ(style & c.made, c.made) << c.asked;
    // The line above finds missing bits but not extra ones; this one catches a captioned window
    // that was made a popup as well.
    EXPECT_EQ(style & WS_POPUP, c.made & WS_POPUP) << c.asked;
    EXPECT_FALSE(IsWindowVisible(view.GetWindow()));  // the first page shows it
  }
}

TEST_F(PlayerViewTest, CloseCommandWithoutChapterWindowOrFlagIsSwallowed) {
  KSTPlayerView view(KSTObjectCode{0, 3, 1});
  ASSERT_TRUE(view.CreateMainWindow(HINSTANCE{}, HWND{}, WS_CAPTION | WS_SYSMENU));
  SendMessageA(view.GetWindow(), WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_TRUE(IsWindow(view.GetWindow()));
  EXPECT_TRUE(app.sent.empty());
}

TEST_F(PlayerViewTest, AWindowDestroyedFromOutsideIsLetGo) {
  auto view = std::make_unique<KSTPlayerView>(KSTObjectCode{0, 3, 2});
  ASSERT_TRUE(view->CreateMainWindow(HINSTANCE{}, HWND{}, 0));
  const HWND window = view->GetWindow();
  DestroyWindow(window);
  // The handle must be dropped when the window goes, or the view's destructor would act on a dead
  // one.
  EXPECT_EQ(view->GetWindow(), HWND{});
  view.reset();  // destroys nothing twice
  EXPECT_FALSE(IsWindow(window));
}

class RecordingCallback : public KSTRunView::ChildWindowCallback {
 public:
  bool HandleMessage(UINT message, WPARAM, LPARAM) override {
    messages.push_back(message);
    // Claims WM_USER alone, so other messages are recorded but reported as not handled.
    return message == WM_USER;
  }
  std::vector<UINT> messages;
};

TEST_F(PlayerViewTest, ChildWindowsAreMadeHiddenHandTheirMessagesToTheirOwnerAndGoWithTheView) {
  auto view = std::make_unique<KSTPlayerView>(KSTObjectCode{0, 3, 1});
  ASSERT_TRUE(view->CreateMainWindow(HINSTANCE{}, HWND{}, 0));
  RecordingCallback callback;
  HWND child{};
  ASSERT_TRUE(view->CreateChildWindow({10, 20, 110, 70}, child, &callback));
  char className[64] = {};
  GetClassNameA(child, className, sizeof(className));
  EXPECT_STREQ(className, "KST_VIEW_CHILD");
  EXPECT_EQ(GetParent(child), view->GetWindow());
  EXPECT_FALSE(IsWindowVisible(child));
  RECT r{};
  GetClientRect(child, &r);
  // The rectangle is left, top, right, bottom: 110 - 10 = 100 and 70 - 20 = 50. The client area
  // has the full size, so the child has no frame.
  EXPECT_EQ(r.right, 100);
  EXPECT_EQ(r.bottom, 50);
  EXPECT_EQ(SendMessageA(child, WM_USER, 0, 0), 0);
  ASSERT_FALSE(callback.messages.empty());
  // Only the last message is compared, since the window may receive others before it.
  EXPECT_EQ(callback.messages.back(), WM_USER);
  // A second child goes on its own; an unknown handle changes nothing.
  HWND second{};
  ASSERT_TRUE(view->CreateChildWindow({0, 0, 10, 10}, second, nullptr));
  view->DestroyChildWindow(HWND{12345});
  view->DestroyChildWindow(second);
  EXPECT_FALSE(IsWindow(second));
  EXPECT_TRUE(IsWindow(child));
  // Done by hand because callback is declared after view and would otherwise be destroyed first,
  // while the child could still send it messages.
  view.reset();
  EXPECT_FALSE(IsWindow(child));
}

}  // namespace
