// Random calls with random, negative and huge arguments on small bitmaps of
// every depth. Run under the sanitizers, any read or write outside a bitmap
// or a caller's buffer fails the test.

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <random>

#include "tests/platform/gdi_test_util.h"

using namespace plat;
using namespace gdi_test;

namespace {

// Draws random values from one seeded generator and feeds them to graphics calls on a pool of
// small bitmaps. The setup builds the canvases, a surface, a palette and a picture buffer, then
// 6000 rounds pick two contexts and one of 34 actions. Contexts keep their pens, clips, mappings
// and saved states from round to round, so a failure may depend on calls made long before. Results
// go unchecked: reaching the end without a sanitizer report is the pass. Argument evaluation order
// is the compiler's choice, so a seed repeats its calls only with the same build.
class Fuzzer {
 public:
  explicit Fuzzer(unsigned seed) : rng_(seed) {}

  // One call in ten gives an edge value, one in ten -1000 to 999, and the rest -20 to 39, so many
  // coordinates fall on or just beside bitmaps at most 9 pixels wide.
  int Int() {
    switch (rng_() % 10) {
      case 0: {
        static const int kEdges[] = {INT_MIN, INT_MIN + 1, -0x40000000, -65536, -1, 0, 1, 65536, 0x3FFFFFFF,
                                     INT_MAX - 1, INT_MAX};
        return kEdges[rng_() % (sizeof kEdges / sizeof kEdges[0])];
      }
      case 1: return static_cast<int>(rng_() % 2000) - 1000;
      default: return static_cast<int>(rng_() % 60) - 20;
    }
  }
  // Gives 0 to n - 1. The count must be positive: zero would divide by zero, and a negative one
  // turns into a huge unsigned bound.
  int Small(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
  unsigned Raw() { return rng_(); }
  // A quarter are palette indices up to 299, well past the 16 entries of the test's palette, a
  // quarter are palette-matched colours, and half are plain colours, whose top byte the mask keeps
  // at zero.
  COLORREF Colour() {
    switch (rng_() % 4) {
      case 0: return PALETTEINDEX(static_cast<WORD>(rng_() % 300));
      case 1: return PALETTERGB(static_cast<BYTE>(rng_()), static_cast<BYTE>(rng_()), static_cast<BYTE>(rng_()));
      default: return rng_() & 0x00FFFFFF;
    }
  }
  // Takes the array by reference so that N comes from a braced list, as in Pick({1, 8, 24}), and
  // the bound cannot drift from the list.
  template <std::size_t N>
  int Pick(const int (&a)[N]) {
    return a[rng_() % N];
  }
  // Returns 0 to 11 points. The empty list matters: its data() may be null, and the shape calls
  // get it with a count of 0.
  std::vector<POINT> Points() {
    std::vector<POINT> p(static_cast<std::size_t>(Small(12)));
    for (POINT& q : p) q = {Int(), Int()};
    return p;
  }

 private:
  // Every draw advances this one generator, so adding or removing a draw changes the values after
  // it for the same seed.
  std::mt19937 rng_;
};

class Fuzz : public ::testing::TestWithParam<unsigned> {};

TEST_P(Fuzz, RandomCallsStayInsideEveryBitmap) {
  Fuzzer f(GetParam());
  std::vector<std::unique_ptr<Canvas>> canvases;
  // Six depths with two canvases each make twelve, the bound that the pattern brush case writes as
  // a literal. At 1 and 4 bits, widths of 7 and 9 end a row in the middle of a byte.
  for (int bpp : {1, 4, 8, 16, 24, 32}) {
    canvases.push_back(std::make_unique<Canvas>(7, 5, bpp, true));
    canvases.push_back(std::make_unique<Canvas>(9, 3, bpp, false));
  }
  PixelSurface surface(6, 6, 32);
  HDC surfaceDC = CreateSurfaceDC(&surface);
  HDC mono = CreateCompatibleDC(HDC{});  // keeps its 1x1 default bitmap
  std::vector<HDC> dcs{surfaceDC, mono};
  for (auto& c : canvases) dcs.push_back(c->dc());
  struct {
    LOGPALETTE lp;
    PALETTEENTRY more[15];
  } pal{};
  pal.lp.palNumEntries = 16;
  for (int i = 0; i < 16; ++i) (&pal.lp.palPalEntry[0])[i] = {static_cast<BYTE>(i * 16), 0, 0, 0};
  HPALETTE palette = CreatePalette(&pal.lp);
  // Pens, brushes and fonts not yet deleted. A handle leaves the list when it is deleted, so the
  // final loop does not delete it again.
  std::vector<HGDIOBJ> objects;
  const std::vector<std::string> faces = {kTestFontFace, "Liberation Sans", "Arial", "NoSuchFace", ""};
  Info dibInfo = MakeInfo(5, 4, 8);
  std::vector<BYTE> dibBits(512);
  for (BYTE& b : dibBits) b = static_cast<BYTE>(f.Raw());

  for (int iter = 0; iter < 6000; ++iter) {
    HDC dc = dcs[static_cast<std::size_t>(f.Small(static_cast<int>(dcs.size())))];
    // The two contexts are drawn independently, so source and target may be the same and a copy
    // may overlap itself.
    HDC other = dcs[static_cast<std::size_t>(f.Small(static_cast<int>(dcs.size())))];
    switch (f.Small(34)) {
      case 0: BitBlt(dc, f.Int(), f.Int(), f.Int(), f.Int(), other, f.Int(), f.Int(), f.Raw()); break;
      case 1:
        StretchBlt(dc, f.Int(), f.Int(), f.Int(), f.Int(), other, f.Int(), f.Int(), f.Int(), f.Int(), f.Raw());
        break;
      case 2: PatBlt(dc, f.Int(), f.Int(), f.Int(), f.Int(), f.Raw()); break;
      case 3: {
        Info info = dibInfo;
        static const int kBpp[] = {0, 1, 2, 4, 8, 16, 24, 32, 33};
        info.bmiHeader.biBitCount = static_cast<WORD>(kBpp[f.Small(9)]);
        info.bmiHeader.biWidth = f.Small(3) ? f.Small(9) : f.Int();
        info.bmiHeader.biHeight = f.Small(3) ? f.Small(9) - 4 : f.Int();
        // Zero stands for the full colour table of the depth. Otherwise the count is random, and
        // -1 becomes 4294967295 as a DWORD.
        info.bmiHeader.biClrUsed = f.Small(4) ? 0 : static_cast<DWORD>(f.Int());
        info.bmiHeader.biCompression = f.Small(4) ? BI_RGB : static_cast<DWORD>(f.Small(5));
        info.bmiColors[0] = {0xFF, 0xFF, 0xFF, 0};
        std::memcpy(&info.bmiColors[0], "\x00\xF8\x00\x00\xE0\x07\x00\x00\x1F\x00\x00\x00", 12);
        std::span<const BYTE> bits(dibBits.data(), static_cast<std::size_t>(f.Small(513)));
        if (f.Small(2))
          StretchDIBits(dc, f.Int(), f.Int(), f.Int(), f.Int(), f.Int(), f.Int(), f.Int(), f.Int(), bits, info.get(),
                        static_cast<UINT>(f.Small(3)), f.Raw());
        else
          SetDIBitsToDevice(dc, f.Int(), f.Int(), static_cast<DWORD>(f.Int()), static_cast<DWORD>(f.Int()), f.Int(),
                            f.Int(), static_cast<UINT>(f.Int()), static_cast<UINT>(f.Int()), bits, info.get(),
                            static_cast<UINT>(f.Small(2)));
        break;
      }
      case 4: {
        auto& c = canvases[static_cast<std::size_t>(f.Small(static_cast<int>(canvases.size())))];
        Info info = MakeInfo(f.Small(12) + 1, f.Small(12) - 6, f.Pick({1, 4, 8, 16, 24, 32}));
        if (info.bmiHeader.biHeight == 0) info.bmiHeader.biHeight = 1;
        // Receives pixels in GetDIBits and supplies them in SetDIBits. With 0 to 699 bytes it may
        // be too short for the header and the scan lines asked for.
        std::vector<BYTE> out(static_cast<std::size_t>(f.Small(700)));
        if (f.Small(2))
          GetDIBits(dc, c->bitmap(), static_cast<UINT>(f.Int()), static_cast<UINT>(f.Int()), out, info.get(),
                    DIB_RGB_COLORS);
        else
          SetDIBits(dc, c->bitmap(), static_cast<UINT>(f.Int()), static_cast<UINT>(f.Int()), out, info.get(),
                    static_cast<UINT>(f.Small(2)));
        break;
      }
      case 5: MoveToEx(dc, f.Int(), f.Int(), nullptr); break;
      case 6: LineTo(dc, f.Int(), f.Int()); break;
      case 7: {
        auto p = f.Points();
        Polyline(dc, p.data(), static_cast<int>(p.size()));
        break;
      }
      case 8: {
        auto p = f.Points();
        Polygon(dc, p.data(), static_cast<int>(p.size()));
        break;
      }
      case 9: Rectangle(dc, f.Int(), f.Int(), f.Int(), f.Int()); break;
      case 10: Ellipse(dc, f.Int(), f.Int(), f.Int(), f.Int()); break;
      case 11: RoundRect(dc, f.Int(), f.Int(), f.Int(), f.Int(), f.Int(), f.Int()); break;
      case 12: {
        int a[8];
        for (int& v : a) v = f.Int();
        switch (f.Small(3)) {
          case 0: Arc(dc, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]); break;
          case 1: Chord(dc, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]); break;
          default: Pie(dc, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]); break;
        }
        break;
      }
      case 13: {
        auto p = f.Points();
        PolyBezier(dc, p.data(), static_cast<DWORD>(p.size()));
        break;
      }
      case 14: ExtFloodFill(dc, f.Int(), f.Int(), f.Colour(), static_cast<UINT>(f.Small(2))); break;
      case 15: SetPixel(dc, f.Int(), f.Int(), f.Colour()); break;
      case 16: GetPixel(dc, f.Int(), f.Int()); break;
      case 17: {
        HPEN p = CreatePen(f.Small(8), f.Small(5) ? f.Small(6) : f.Int(), f.Colour());
        SelectObject(dc, p);
        objects.push_back(p);
        break;
      }
      case 18: {
        HBRUSH b;
        switch (f.Small(4)) {
          case 0: b = CreateHatchBrush(f.Small(7), f.Colour()); break;
          case 1: b = CreatePatternBrush(canvases[static_cast<std::size_t>(f.Small(12))]->bitmap()); break;
          case 2: {
            // At most 47 bytes follow the header, while 8 by 4 pixels at 24 bits need 96, so the
            // header can promise more than the buffer holds.
            std::vector<BYTE> packed(sizeof(BITMAPINFOHEADER) + 8 + static_cast<std::size_t>(f.Small(40)));
            Info info = MakeInfo(f.Small(9), f.Small(9) - 4, f.Pick({1, 8, 24}));
            std::memcpy(packed.data(), &info, std::min(packed.size(), sizeof info));
            b = CreateDIBPatternBrushPt(packed, DIB_RGB_COLORS);
            break;
          }
          default: b = CreateSolidBrush(f.Colour()); break;
        }
        if (b) {
          SelectObject(dc, b);
          objects.push_back(b);
        }
        break;
      }
      case 19:
        if (!objects.empty()) {
          std::size_t i = static_cast<std::size_t>(f.Small(static_cast<int>(objects.size())));
          DeleteObject(objects[i]);  // perhaps still selected: deferred
          objects.erase(objects.begin() + static_cast<std::ptrdiff_t>(i));
        }
        break;
      case 20: {
        HRGN r;
        switch (f.Small(4)) {
          case 0: r = CreateEllipticRgn(f.Int(), f.Int(), f.Int(), f.Int()); break;
          case 1: r = CreateRoundRectRgn(f.Int(), f.Int(), f.Int(), f.Int(), f.Int(), f.Int()); break;
          case 2: {
            auto p = f.Points();
            r = CreatePolygonRgn(p.data(), static_cast<int>(p.size()), 1 + f.Small(2));
            break;
          }
          default: r = CreateRectRgn(f.Int(), f.Int(), f.Int(), f.Int()); break;
        }
        ExtSelectClipRgn(dc, f.Small(5) ? r : HRGN{}, 1 + f.Small(5));
        if (f.Small(2)) FillRgn(dc, r, HBRUSH{GetStockObject(GRAY_BRUSH)});
        if (f.Small(2)) FrameRgn(dc, r, HBRUSH{GetStockObject(BLACK_BRUSH)}, f.Int(), f.Int());
        if (f.Small(2)) InvertRgn(dc, r);
        DeleteObject(r);
        break;
      }
      case 21: IntersectClipRect(dc, f.Int(), f.Int(), f.Int(), f.Int()); break;
      case 22: ExcludeClipRect(dc, f.Int(), f.Int(), f.Int(), f.Int()); break;
      // Takes the clip away; without this, repeated intersections would tend to leave the contexts
      // with little or nothing to draw on.
      case 23: SelectClipRgn(dc, HRGN{}); break;
      case 24:
        SetMapMode(dc, 1 + f.Small(8));
        SetWindowExtEx(dc, f.Int(), f.Int(), nullptr);
        SetViewportExtEx(dc, f.Int(), f.Int(), nullptr);
        SetWindowOrgEx(dc, f.Int(), f.Int(), nullptr);
        SetViewportOrgEx(dc, f.Int(), f.Int(), nullptr);
        break;
      case 25: SetMapMode(dc, MM_TEXT); break;
      case 26: {
        LOGFONTA lf;
        lf.lfHeight = f.Small(50) ? f.Small(80) - 40 : f.Int();
        lf.lfWeight = f.Small(1000);
        lf.lfItalic = static_cast<BYTE>(f.Small(2));
        lf.lfUnderline = static_cast<BYTE>(f.Small(2));
        lf.lfStrikeOut = static_cast<BYTE>(f.Small(2));
        lf.lfCharSet = static_cast<BYTE>(f.Pick({0, 1, 2, 128, 204, 238}));
        lf.lfQuality = static_cast<BYTE>(f.Small(6));
        lf.lfEscapement = f.Small(3) ? 0 : f.Int();
        std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", faces[static_cast<std::size_t>(f.Small(5))].c_str());
        HFONT h = CreateFontIndirectA(&lf);
        SelectObject(dc, h);
        objects.push_back(h);
        break;
      }
      case 27: {
        char text[12];
        // Random bytes with no terminator, so the calls must go by the count n of 0 to 11, which
        // dx and ext are large enough for.
        for (char& ch : text) ch = static_cast<char>(f.Raw());
        int n = f.Small(12);
        INT dx[12];
        for (INT& d : dx) d = f.Int();
        RECT r{f.Int(), f.Int(), f.Int(), f.Int()};
        SetTextAlign(dc, static_cast<UINT>(f.Small(32)));
        SetBkMode(dc, 1 + f.Small(2));
        SetTextJustification(dc, f.Int(), f.Int());
        SetTextCharacterExtra(dc, f.Small(4) ? f.Small(5) : f.Int());
        if (f.Small(2)) TextOutA(dc, f.Int(), f.Int(), text, n);
        else ExtTextOutA(dc, f.Int(), f.Int(), static_cast<UINT>(f.Small(8)), f.Small(2) ? &r : nullptr, text,
                         static_cast<UINT>(n), f.Small(2) ? dx : nullptr);
        int ext[12], fit;
        SIZE sz;
        GetTextExtentExPointA(dc, text, n, f.Int(), &fit, ext, &sz);
        TEXTMETRICA tm;
        GetTextMetricsA(dc, &tm);
        ABC abc[4];
        UINT first = static_cast<UINT>(f.Small(300));
        // Both ends of the range count, so first plus at most 3 asks for no more than the four
        // widths abc can hold.
        GetCharABCWidthsA(dc, first, first + static_cast<UINT>(f.Small(4)), abc);
        break;
      }
      case 28:
        // Levels -2 to 1 cover relative, absolute and zero arguments. A restore may bring back
        // objects whose deletion was asked for after the save.
        if (f.Small(2)) SaveDC(dc);
        else RestoreDC(dc, f.Small(4) - 2);
        break;
      case 29:
        SelectPalette(dc, palette, f.Small(2));
        RealizePalette(dc);
        GetNearestColor(dc, f.Colour());
        break;
      case 30: SetScreenFormat(f.Int(), f.Int(), f.Pick({8, 16, 24, 32})); break;
      case 31: surface.Resize(f.Small(12) - 2, f.Small(12) - 2, 32); break;
      case 32:
        SetSurfaceDCBaseClip(surfaceDC, RECT{f.Int(), f.Int(), f.Int(), f.Int()});
        SetBrushOrgEx(dc, f.Int(), f.Int(), nullptr);
        // Runs from 0 to 17, one beyond each end of the valid 1 to 16; the modes below also
        // include an invalid 0.
        SetROP2(dc, f.Small(18));
        SetStretchBltMode(dc, f.Small(5));
        SetPolyFillMode(dc, f.Small(3));
        SetArcDirection(dc, f.Small(3));
        break;
      default: {
        RECT r{f.Int(), f.Int(), f.Int(), f.Int()};
        if (f.Small(2)) FillRect(dc, &r, HBRUSH{GetStockObject(LTGRAY_BRUSH)});
        else if (f.Small(2)) FrameRect(dc, &r, HBRUSH{GetStockObject(DKGRAY_BRUSH)});
        else InvertRect(dc, &r);
        break;
      }
    }
  }
  for (HGDIOBJ o : objects) DeleteObject(o);
  DeleteObject(palette);
  DeleteDC(surfaceDC);
  DeleteDC(mono);
  // The screen format belongs to no context and outlasts this test, and case 30 may have left a
  // random one.
  SetScreenFormat(1024, 768, 32);
  SUCCEED();
}

// The variable gives the number of seeds, not a seed. Text that is not a number yields 0, and the
// range below is then empty.
unsigned Seeds() {
  const char* env = std::getenv("KST_GDI_FUZZ_SEEDS");
  return env ? static_cast<unsigned>(std::strtoul(env, nullptr, 10)) : 4u;
}

// Range leaves out its end, so the default of 4 runs seeds 1 to 4.
INSTANTIATE_TEST_SUITE_P(Seeds, Fuzz, ::testing::Range(1u, 1u + Seeds()));

}  // namespace
