// TextOut of a 1,000-character paragraph with a warm glyph cache.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "platform/gdi/gdi.h"

using namespace plat;

namespace {

// Draws the same 1,000 characters on one line of a memory bitmap, once before timing and then on
// each pass, so glyph rendering for the first use is not measured. The argument picks antialiased
// (1) or plain (0) text.
void BM_TextOutParagraph(benchmark::State& state) {
  SetFontFolders({"/usr/share/fonts/truetype/liberation"});
  std::string text;
  const char* words = "The quick brown fox jumps over the lazy dog, and then it rests awhile. ";
  while (text.size() < 1000) text += words;
  // The loop above overshoots, and the cut makes the length match the count passed to TextOutA.
  text.resize(1000);
  HDC dc = CreateCompatibleDC(HDC{});
  HBITMAP bm = CreateBitmap(8000, 24, 1, 32, nullptr);
  HGDIOBJ oldBm = SelectObject(dc, bm);
  LOGFONTA lf;
  // A negative height asks for the character height, without internal leading, in pixels at the
  // default mapping.
  lf.lfHeight = -13;
  lf.lfQuality = state.range(0) ? ANTIALIASED_QUALITY : NONANTIALIASED_QUALITY;
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "Arial");
  HFONT font = CreateFontIndirectA(&lf);
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  TextOutA(dc, 0, 0, text.data(), 1000);  // warms the glyph cache
  for (auto _ : state) {
    TextOutA(dc, 0, 0, text.data(), 1000);
    benchmark::ClobberMemory();
  }
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBm);
  DeleteObject(font);
  DeleteObject(bm);
  DeleteDC(dc);
}
BENCHMARK(BM_TextOutParagraph)->Arg(1)->Arg(0);

}  // namespace
