#pragma once
// A headless window layer for each test: a fresh layer on a virtual clock,
// the transcript collected in memory, and a window procedure that records
// every message it gets.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/headless/headless_backend.h"
#include "platform/headless/transcript.h"
#include "platform/system/clock.h"
#include "platform/window/paint.h"
#include "platform/window/window.h"

namespace plat::testing {

struct Seen {
  HWND hwnd;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

inline std::vector<Seen>& SeenMessages() {
  static std::vector<Seen> seen;
  return seen;
}

// Messages worth recording (the rest is bookkeeping of the layer).
inline bool Interesting(UINT m) {
  return m != WM_GETTEXT && m != WM_GETTEXTLENGTH && m != WM_NCHITTEST && m != WM_SETCURSOR &&
         m != WM_WINDOWPOSCHANGING && m != WM_WINDOWPOSCHANGED && m != WM_ERASEBKGND && m != WM_GETMINMAXINFO;
}

inline LRESULT RecordingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (Interesting(m)) SeenMessages().push_back(Seen{h, m, w, l});
  return DefWindowProcA(h, m, w, l);
}

class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(HeadlessOptions{}); }

  void TearDown() override {
    ShutdownPlatform(0);
    CloseTranscript();
    SeenMessages().clear();
  }

  // Restarts the layer on a new headless back end.
  void Start(HeadlessOptions options) {
    ShutdownPlatform(0);
    CloseTranscript();
    lines_.clear();
    SeenMessages().clear();
    SetTranscriptSink([this](const std::string& line) { lines_.push_back(line); });
    std::string error;
    auto backend = HeadlessBackend::Create(options, &error);
    ASSERT_TRUE(backend) << error;
    backend_ = backend.get();
    SetBackend(std::move(backend));
  }

  void RegisterRecordingClass(const char* name, UINT style = 0, int wndExtra = 0) {
    WNDCLASSA wc;
    wc.style = style;
    wc.lpfnWndProc = &RecordingProc;
    wc.cbWndExtra = wndExtra;
    wc.lpszClassName = name;
    ASSERT_NE(RegisterClassA(&wc), 0);
  }

  HWND Make(const char* cls, DWORD style, int x, int y, int w, int h, HWND parent = HWND(), DWORD exStyle = 0,
            const char* title = "") {
    return CreateWindowExA(exStyle, cls, title, style, x, y, w, h, parent, HMENU(), HINSTANCE(), nullptr);
  }

  std::vector<UINT> MessagesOf(HWND h) const {
    std::vector<UINT> out;
    for (const Seen& s : SeenMessages()) {
      if (s.hwnd == h) out.push_back(s.message);
    }
    return out;
  }

  // Takes every message now in the queue (dispatching none); WM_QUIT stops.
  std::vector<MSG> Drain(HWND filter = HWND()) {
    std::vector<MSG> out;
    MSG m;
    while (PeekMessageA(&m, filter, 0, 0, PM_REMOVE)) {
      out.push_back(m);
      if (m.message == WM_QUIT) break;
      if (m.message == WM_PAINT) ValidateRect(m.hwnd, nullptr);
    }
    return out;
  }

  DWORD Now() const { return timeGetTime(); }

  std::vector<std::string> LinesWith(const std::string& piece) const {
    std::vector<std::string> out;
    for (const std::string& l : lines_) {
      if (l.find(piece) != std::string::npos) out.push_back(l);
    }
    return out;
  }

  HeadlessBackend* backend_ = nullptr;
  std::vector<std::string> lines_;
};

}  // namespace plat::testing
