// Repainting through the screen buffer: a full repaint of an 800 x 600 page
// of 50 test objects copied to a headless window, and a flush of 100
// scattered dirty rectangles. Frames per second are the items processed;
// a full repaint must fit well inside 16 ms.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include "display/player_view.h"
#include "engine/page_instance.h"
#include "platform/backend.h"
#include "platform/headless/headless_backend.h"
#include "platform/window/window.h"
#include "tests/support/graphical_test_object.h"
#include "tests/support/recording_app.h"

namespace {

using namespace plat;

// A player view in a real (headless) window of 800 x 600 showing a bare
// instance of 50 objects: a few large opaque ones and many small clear
// ones, in painter's order.
class Scene {
 public:
  Scene() {
    std::string error;
    HeadlessOptions options;
    options.screen = ScreenMode{1024, 768, 32};
    SetBackend(HeadlessBackend::Create(options, &error));
    view_ = std::make_unique<KSTPlayerView>(KSTObjectCode{0, 3, 1});
    view_->CreateMainWindow(HINSTANCE{}, HWND{}, WS_POPUP);
    MoveWindow(view_->GetWindow(), 0, 0, 800, 600, FALSE);
    ShowWindow(view_->GetWindow(), SW_SHOW);
    std::mt19937 random(7);
    for (int i = 0; i < 50; ++i) {
      const int w = i % 10 == 0 ? 400 : 60, h = i % 10 == 0 ? 300 : 40;
      const int x = static_cast<int>(random() % (800 - w)), y = static_cast<int>(random() % (600 - h));
      instance_.InsertAfter(new kst_test::TestGraphicalObject("o", {x, y, x + w, y + h}, i % 3 == 0,
                                                              RGB(i * 5, 255 - i * 5, 128)),
                            instance_.GetTopChild());
    }
    instance_.SetPageRect({0, 0, 800, 600});
    view_->KSTRunView::ShowPage(instance_);
    view_->Layout(800, 600, false, true);
    view_->Update();
  }
  ~Scene() {
    instance_.DeleteObjects();
    view_.reset();
    ShutdownPlatform(0);
  }
  KSTPlayerView& View() { return *view_; }
  KSTRecursiveObjectContainer* Top() { return instance_.GetTopChild(); }

 private:
  kst_test::RecordingApp app_;
  KSTPageInstance instance_;
  std::unique_ptr<KSTPlayerView> view_;
};

void BM_FullRepaint(benchmark::State& state) {
  Scene scene;
  KSTPlayerView& view = scene.View();
  for (auto _ : state) {
    view.GetScreenBuffer()->InvalidateAll();
    view.Update();
  }
  state.SetItemsProcessed(state.iterations());
  auto* top = dynamic_cast<kst_test::TestGraphicalObject*>(scene.Top());
  state.counters["paints"] = top != nullptr ? top->paints : -1;
}
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMillisecond);

void BM_FlushScatteredRects(benchmark::State& state) {
  Scene scene;
  KSTPlayerView& view = scene.View();
  std::mt19937 random(11);
  for (auto _ : state) {
    for (int i = 0; i < 100; ++i) {
      const int x = static_cast<int>(random() % 780), y = static_cast<int>(random() % 580);
      view.GetScreenBuffer()->AddDirtyRect({x, y, x + 16, y + 16});
    }
    view.Update();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FlushScatteredRects)->Unit(benchmark::kMillisecond);

}  // namespace
