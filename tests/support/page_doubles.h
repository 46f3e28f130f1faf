// Doubles for the page tests: a run view that shows page instances without
// a window (its transitions are a switch the test flips), and the stored
// test object of page_records.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display/run_view.h"
#include "engine/object_tree.h"
#include "engine/page.h"

namespace kst_test {

class FakeRunView : public KSTRunView {
 public:
  explicit FakeRunView(const KSTObjectCode& code, plat::HWND window = plat::HWND{}) : KSTRunView(code), window(window) {}

  KSTPageInstance* GetPageInstance() const override { return shown; }
  plat::HWND GetWindow() const override { return window; }
  void ShowPage(KSTPageInstance& instance) override {
    shown = &instance;
    started = false;
    log.push_back("show " + std::to_string(instance.GetPageCode().instance));
  }
  void LeavePage(KSTPageInstance& instance) override {
    shown = nullptr;
    log.push_back("leave " + std::to_string(instance.GetPageCode().instance));
    if (exitEffects) effectRunning = true;
  }
  // Starts the page at once unless an effect runs; then Update starts it
  // once the test ends the effect.
  void EnterPage() override {
    entered = true;
    Update();
  }
  bool IsSurfaceReady() override { return !effectRunning; }
  void InvalidateAll() override { ++invalidations; }
  void Update() override {
    if (entered && !started && !effectRunning && shown != nullptr) {
      started = true;
      shown->Start();
    }
  }

  plat::HWND window;
  KSTPageInstance* shown = nullptr;
  bool entered = false;
  bool started = false;
  bool exitEffects = false;  // leaving a page starts an exit effect
  bool effectRunning = false;
  int invalidations = 0;
  std::vector<std::string> log;
};

// Group 7, class id 40: a 32-bit value, then the event list and map.
class TestPageObject : public KSTObject {
 public:
  class Properties : public KSTObjectObjectProperties {
   public:
    void Read(KSTFile& file) override;
    std::int32_t value = 0;
  };

  TestPageObject(KSTClassCode classCode, std::int32_t instance) : KSTObject(classCode, instance) {}
  TestPageObject(const TestPageObject&) = default;
  std::unique_ptr<KSTObject> Clone() const override { return std::make_unique<TestPageObject>(*this); }
  KSTObjectProperties* GetProperties() override { return &properties; }
  void Start() override {
    ++starts;
    KSTObject::Start();
  }
  // A value of -2 makes the read fail the way a damaged file does.
  void Read(KSTFile& file) override;

  static void RegisterClass();
  // Objects of this class alive now.
  static int Alive();

  Properties properties;
  int starts = 0;

 private:
  struct Counter {
    Counter();
    Counter(const Counter&);
    ~Counter();
  } counter_;
};

}  // namespace kst_test
