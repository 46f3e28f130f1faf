#pragma once
// A view shows one page instance in one window. It is an action receiver
// with the code (0,3,n) and a drawing surface whose bounds are its client
// area in page coordinates. The base answers nothing; the run view (and
// the printer's view) fill it in.

#include "display/drawing_surface.h"
#include "display/fx_manager.h"
#include "foundation/coded_object.h"
#include "platform/types.h"

class KSTPageInstance;
class KSTScreenBuffer;

class KSTView : public KSTActionReceiver, public KSTDrawingSurface {
 public:
  KSTView(KSTClassCode classCode, std::int32_t instance) : KSTActionReceiver(classCode, instance) {}
  KSTView(const KSTView&) = delete;

  virtual void Update() {}
  // Called once after the window is made.
  virtual bool Initialize() { return true; }
  virtual void ShowPage(KSTPageInstance& /*instance*/) {}
  virtual void LeavePage(KSTPageInstance& /*instance*/) {}
  virtual bool AcceptsActions() const { return false; }
  virtual KSTPageInstance* GetPageInstance() const { return nullptr; }
  virtual plat::HWND GetWindow() const { return plat::HWND{}; }
  virtual plat::HDC GetFlushDC() const { return plat::HDC{}; }
  virtual KSTScreenBuffer* GetScreenBuffer() const { return nullptr; }
  virtual void EnterPage() {}
  virtual bool WantsDIBSurfaces() const { return false; }
  virtual bool WantsMasks() const { return false; }
  virtual void PageToClientRect(KSTRect& /*rect*/) const {}
  virtual void PageToClientPoint(KSTPoint& /*point*/) const {}
  virtual void ClientToPageRect(KSTRect& /*rect*/) const {}
  virtual void ClientToPagePoint(KSTPoint& /*point*/) const {}
  virtual void ActivatePageResources() {}

  // The drawing-surface side answers nothing in the base.
  KSTDeviceContext* GetDeviceContext() override { return nullptr; }
  bool LockBits(void** colourBits, void** maskBits, plat::BITMAPINFO** header, KSTRect&) override {
    if (colourBits) *colourBits = nullptr;
    if (maskBits) *maskBits = nullptr;
    if (header) *header = nullptr;
    return false;
  }
  void UnlockBits(bool /*copyBack*/) override {}
  int GetBitsPerPixel() override { return 24; }
  KSTRect ScrollRect(const KSTRect& rect, int /*dx*/, int /*dy*/) override { return rect; }
  void RedrawRect(const KSTRect& /*rect*/) override {}
};
