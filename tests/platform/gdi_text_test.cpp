// Fonts and text: exact numbers with the fixed-metric test font, metric
// invariants with the Liberation faces, enumeration, fonts added for the
// process, code pages, drawing within the text cell.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/platform/gdi_test_util.h"

using namespace plat;
using namespace gdi_test;

namespace {

// The folder must be present on the machine: the fixtures list faces from it, and one test copies
// the Sans and Mono regular files out of it.
const char* kLiberation = "/usr/share/fonts/truetype/liberation";

class FontFolders : public ::testing::Environment {
 public:
  // Runs once before the first test, so a test that points the font folders elsewhere has to set
  // them back to this one before it ends.
  void SetUp() override { SetFontFolders({kLiberation}); }
};
// The initialiser registers the environment before main runs the tests. googletest takes ownership
// of the pointer, so nothing here deletes it.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new FontFolders);

// A positive height asks for the whole cell, a negative one for the em without internal leading.
// The escapement is in tenths of a degree, so 900 is a quarter turn. The caller owns the returned
// font; passing it to Use hands it over.
HFONT MakeFont(const char* face, int height, LONG weight = FW_NORMAL, BYTE charset = DEFAULT_CHARSET,
               BYTE quality = DEFAULT_QUALITY, LONG escapement = 0) {
  LOGFONTA lf;
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfCharSet = charset;
  lf.lfQuality = quality;
  lf.lfEscapement = escapement;
  // snprintf cuts a long name to the field and still terminates it.
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", face);
  return CreateFontIndirectA(&lf);
}

// Holds a white 200 by 60 canvas and at most one font of its own. Tests replace the font through
// Use and draw or measure on the canvas's context.
class Text : public ::testing::Test {
 protected:
  Text() : c_(200, 60) { c_.Fill(0xFFFFFF); }
  // The original font goes back first, so that font_ is no longer selected when it is deleted.
  // This body runs before c_ is destroyed, so the context still exists.
  ~Text() override {
    if (old_) SelectObject(c_.dc(), old_);
    if (font_) DeleteObject(font_);
  }
  // Takes ownership of f. The new font is selected before the old one is deleted, since a font
  // should not be deleted while a context holds it. Only the first call records what was selected
  // before, which is the object the destructor restores; later calls would otherwise store a font
  // that is about to be deleted.
  void Use(HFONT f) {
    HGDIOBJ prev = SelectObject(c_.dc(), f);
    if (!old_) old_ = prev;
    if (font_) DeleteObject(font_);
    font_ = f;
  }
  // Reads the font selected at the time of the call, so a copy kept across a later Use describes
  // the earlier font.
  TEXTMETRICA Metrics() {
    TEXTMETRICA tm;
    EXPECT_TRUE(GetTextMetricsA(c_.dc(), &tm));
    return tm;
  }
  Canvas c_;
  HFONT font_;
  HGDIOBJ old_;
};

TEST_F(Text, TestFontHasExactMetricsAndExtents) {
  // Cell height 20 and em height 20 must give the same result, because this font has no internal
  // leading to tell them apart.
  for (int h : {20, -20}) {
    Use(MakeFont(kTestFontFace, h));
    TEXTMETRICA tm = Metrics();
    EXPECT_EQ(tm.tmHeight, 20);
    EXPECT_EQ(tm.tmAscent, 15);
    EXPECT_EQ(tm.tmDescent, 5);
    EXPECT_EQ(tm.tmInternalLeading, 0);
    EXPECT_EQ(tm.tmAveCharWidth, 10);
    EXPECT_EQ(tm.tmMaxCharWidth, 10);
    // The flag's sense is the reverse of its name: a set bit means variable pitch, so a
    // fixed-pitch font reports 0.
    EXPECT_EQ(tm.tmPitchAndFamily & TMPF_FIXED_PITCH, 0);
  }
  SIZE sz;
  ASSERT_TRUE(GetTextExtentPoint32A(c_.dc(), "abc", 3, &sz));
  EXPECT_EQ(sz, (SIZE{30, 20}));
  int fit = -1, ext[3];
  // The characters end at 10, 20 and 30, so two fit within 25. The limit affects only the count:
  // the third position is filled in as well.
  ASSERT_TRUE(GetTextExtentExPointA(c_.dc(), "abc", 3, 25, &fit, ext, &sz));
  EXPECT_EQ(fit, 2);
  EXPECT_EQ(ext[0], 10);
  EXPECT_EQ(ext[1], 20);
  EXPECT_EQ(ext[2], 30);
  char face[64];
  GetTextFaceA(c_.dc(), sizeof face, face);
  EXPECT_STREQ(face, kTestFontFace);
}

TEST_F(Text, JustificationSpreadsOverBreaksAndCountsInExtents) {
  Use(MakeFont(kTestFontFace, 20));
  // Seven extra pixels over two breaks split into 4 and 3. The width becomes 5 * 10 + 7 = 57.
  SetTextJustification(c_.dc(), 7, 2);
  SIZE sz;
  ASSERT_TRUE(GetTextExtentPoint32A(c_.dc(), "a b c", 5, &sz));
  EXPECT_EQ(sz.cx, 57);
  int ext[5];
  // The fit count and the size are optional, and null is passed for both here.
  GetTextExtentExPointA(c_.dc(), "a b c", 5, 1000, nullptr, ext, nullptr);
  EXPECT_EQ(ext[1], 24);  // the first break takes the odd pixel
  // The positions run 10, 24, 34, 47, 57: the second break adds 10 + 3 to the 34 before it.
  EXPECT_EQ(ext[3], 47);
  // The justification is cleared first, so that the next width shows the character extra alone: 2
  // * (10 + 2) = 24, with the extra added after the last character too.
  SetTextJustification(c_.dc(), 0, 0);
  SetTextCharacterExtra(c_.dc(), 2);
  GetTextExtentPoint32A(c_.dc(), "ab", 2, &sz);
  EXPECT_EQ(sz.cx, 24);
}

TEST_F(Text, OpaqueTextFillsExactlyItsCellAndAlignmentMovesIt) {
  Use(MakeFont(kTestFontFace, 20));
  SetBkColor(c_.dc(), RGB(0, 255, 0));
  SetTextColor(c_.dc(), RGB(255, 0, 0));
  SetBkMode(c_.dc(), OPAQUE);
  ASSERT_TRUE(TextOutA(c_.dc(), 10, 5, "a a", 3));
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 200; ++x) {
      // Three cells of 10 by 20 from (10, 5), with the right and bottom edges excluded: x 10 to
      // 39, y 5 to 24.
      bool inCell = x >= 10 && x < 40 && y >= 5 && y < 25;
      std::uint32_t v = c_.At(x, y);
      if (!inCell) {
        ASSERT_EQ(v, 0xFFFFFFu) << x << "," << y;
      } else {
        // Only pure text or background colour is accepted inside, so the box glyph must also come
        // out without blended edges.
        ASSERT_TRUE(v == 0x00FF00u || v == 0xFF0000u) << x << "," << y;
      }
    }
  // The box glyph of the test font: from the baseline up to the ascent.
  EXPECT_EQ(c_.At(10, 5), 0xFF0000u);
  // The baseline lies at 5 + 15 = 20. Row 19 is therefore the last inked row and row 20 the first
  // of the descent, which shows background.
  EXPECT_EQ(c_.At(10, 19), 0xFF0000u);
  EXPECT_EQ(c_.At(10, 20), 0x00FF00u);
  EXPECT_EQ(c_.At(25, 10), 0x00FF00u);  // the space
  // Wiping the canvas keeps the first string's pixels from satisfying the checks on the second.
  c_.Fill(0xFFFFFF);
  // The point (100, 40) is now the right end of the baseline. The cell covers x 90 to 99 and y 40
  // - 15 = 25 to 44, and the four checks sit just inside and just outside those edges.
  SetTextAlign(c_.dc(), TA_RIGHT | TA_BASELINE);
  TextOutA(c_.dc(), 100, 40, "a", 1);
  EXPECT_EQ(c_.At(90, 25), 0xFF0000u);
  EXPECT_EQ(c_.At(99, 44), 0x00FF00u);
  EXPECT_EQ(c_.At(100, 30), 0xFFFFFFu);
  EXPECT_EQ(c_.At(90, 24), 0xFFFFFFu);
  // With TA_UPDATECP the coordinates given to TextOut are ignored. Text starts at the current
  // position, here (0, 0), and advances it by 2 * 10, so 999 must leave no trace in the result.
  SetTextAlign(c_.dc(), TA_LEFT | TA_TOP | TA_UPDATECP);
  MoveToEx(c_.dc(), 0, 0, nullptr);
  TextOutA(c_.dc(), 999, 999, "aa", 2);
  POINT p;
  GetCurrentPositionEx(c_.dc(), &p);
  EXPECT_EQ(p, (POINT{20, 0}));
}

TEST_F(Text, ExtTextOutOpaqueRectangleClipAndDistances) {
  Use(MakeFont(kTestFontFace, 20));
  SetBkMode(c_.dc(), TRANSPARENT);
  SetBkColor(c_.dc(), RGB(0, 0, 255));
  SetTextColor(c_.dc(), RGB(255, 0, 0));
  // The rectangle is narrower than the text but taller than its 20-pixel cell, so fill and clip
  // can be checked apart.
  RECT r{0, 0, 15, 30};
  const INT dx[2] = {30, 30};
  ASSERT_TRUE(ExtTextOutA(c_.dc(), 0, 0, ETO_OPAQUE | ETO_CLIPPED, &r, "aa", 2, dx));
  // This pixel lies below the text cell, so only ETO_OPAQUE can have painted it. The flag fills
  // the rectangle even though the background mode is transparent.
  EXPECT_EQ(c_.At(14, 29), 0x0000FFu);
  EXPECT_EQ(c_.At(2, 2), 0xFF0000u);
  EXPECT_EQ(c_.At(32, 2), 0xFFFFFFu);  // the second character lies outside the clip
  c_.Fill(0xFFFFFF);
  // Without the clip the second character appears at x 30, where the first distance puts it.
  ASSERT_TRUE(ExtTextOutA(c_.dc(), 0, 0, 0, nullptr, "aa", 2, dx));
  EXPECT_EQ(c_.At(32, 2), 0xFF0000u);
  // With the font's own advance of 10 the second box would cover this pixel, so white proves that
  // the distances replace the advance.
  EXPECT_EQ(c_.At(12, 2), 0xFFFFFFu);
}

TEST_F(Text, LiberationMetricsKeepTheirInvariants) {
  // The last two names are not Liberation faces: they test that substituted names obey the same
  // rules.
  for (const char* face : {"Liberation Sans", "Liberation Serif", "Liberation Mono", "Arial", "Times New Roman"}) {
    for (int h : {-8, -11, -13, -16, -21, -37, -72, 10, 17, 33}) {
      for (LONG w : {FW_NORMAL, FW_BOLD}) {
        Use(MakeFont(face, h, w));
        TEXTMETRICA tm = Metrics();
        EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight) << face << " " << h;
        if (h > 0) {
          EXPECT_EQ(tm.tmHeight, h) << face;
        } else {
          // A negative height fixes the em, so the cell comes out taller by the internal leading.
          // At -100, for example, a cell of 112 with leading 12 gives back 100.
          EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, -h) << face;
        }
        EXPECT_GE(tm.tmInternalLeading, 0);
        EXPECT_GE(tm.tmExternalLeading, 0);
        EXPECT_GT(tm.tmAveCharWidth, 0);
        EXPECT_GE(tm.tmMaxCharWidth, tm.tmAveCharWidth);
        EXPECT_TRUE(tm.tmPitchAndFamily & TMPF_TRUETYPE);
        EXPECT_EQ(tm.tmCharSet, ANSI_CHARSET);
        EXPECT_EQ(tm.tmWeight, w);
        // Extents add up: the whole is the sum of the characters.
        const char* s = "Hello, World";
        SIZE sz;
        GetTextExtentPoint32A(c_.dc(), s, 12, &sz);
        int sum = 0;
        for (int i = 0; i < 12; ++i) {
          INT cw;
          // Passing the same code as first and last yields a single width. The cast matters where
          // char is signed: a code above 0x7F would otherwise become negative.
          GetCharWidth32A(c_.dc(), static_cast<BYTE>(s[i]), static_cast<BYTE>(s[i]), &cw);
          sum += cw;
        }
        EXPECT_EQ(sz.cx, sum);
        EXPECT_EQ(sz.cy, tm.tmHeight);
        int ext[12];
        // A limit of 0 lets no character fit, yet the positions are still filled in. They must
        // never step back, and the last one must equal the full width.
        GetTextExtentExPointA(c_.dc(), s, 12, 0, nullptr, ext, nullptr);
        for (int i = 1; i < 12; ++i) EXPECT_GE(ext[i], ext[i - 1]);
        EXPECT_EQ(ext[11], sz.cx);
      }
    }
  }
}

TEST_F(Text, AscentAndDescentComeFromTheWindowsMetrics) {
  // Liberation Sans keeps Arial's Windows ascent 1854 and descent 434 of a
  // 2048 em: at an em of 100 pixels the cell is 91 + 21.
  Use(MakeFont("Arial", -100));
  TEXTMETRICA tm = Metrics();
  // 1854 * 100 / 2048 = 90.5 rounds to 91, and 434 * 100 / 2048 = 21.2 rounds to 21. The cell of
  // 112 exceeds the em by 12, the internal leading.
  EXPECT_EQ(tm.tmAscent, 91);
  EXPECT_EQ(tm.tmDescent, 21);
  EXPECT_EQ(tm.tmInternalLeading, 12);
  // The reverse direction: asking for a cell of 112 has to find the em of 100 again, and with it
  // the same ascent.
  Use(MakeFont("Liberation Sans", 112));
  tm = Metrics();
  EXPECT_EQ(tm.tmHeight, 112);
  EXPECT_EQ(tm.tmAscent, 91);
}

TEST_F(Text, PitchAndFamilyTellTheFaces) {
  struct Case {
    const char* face;
    BYTE family;
    bool fixed;
  } cases[] = {{"Liberation Sans", FF_SWISS, false}, {"Liberation Serif", FF_ROMAN, false},
               {"Liberation Mono", FF_MODERN, true}};
  for (const Case& k : cases) {
    Use(MakeFont(k.face, -16));
    TEXTMETRICA tm = Metrics();
    // The high four bits hold the family, the low four the pitch and technology flags, hence the
    // mask.
    EXPECT_EQ(tm.tmPitchAndFamily & 0xF0, k.family) << k.face;
    EXPECT_EQ((tm.tmPitchAndFamily & TMPF_FIXED_PITCH) == 0, k.fixed) << k.face;
    char face[64];
    GetTextFaceA(c_.dc(), sizeof face, face);
    EXPECT_STREQ(face, k.face);
  }
}

TEST_F(Text, AntialiasingFollowsTheFontQualityAndTheSystemSetting) {
  // Draws black on white in the given quality and returns the number of pixels that are neither,
  // which is 0 for text without antialiasing. The font is made afresh for each call because the
  // quality belongs to the font, not to the context.
  auto colours = [&](BYTE quality) {
    c_.Fill(0xFFFFFF);
    Use(MakeFont("Liberation Serif", -30, FW_NORMAL, DEFAULT_CHARSET, quality));
    SetTextColor(c_.dc(), RGB(0, 0, 0));
    SetBkMode(c_.dc(), TRANSPARENT);
    TextOutA(c_.dc(), 2, 2, "Sow", 3);
    int mid = 0, ink = 0;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 200; ++x) {
        std::uint32_t v = c_.At(x, y);
        if (v == 0) ++ink;
        else if (v != 0xFFFFFF) ++mid;
      }
    // Without this check a call that drew nothing would also report 0 blended pixels and pass as
    // unsmoothed.
    EXPECT_GT(ink, 0);
    return mid;
  };
  EXPECT_EQ(colours(NONANTIALIASED_QUALITY), 0);
  EXPECT_GT(colours(ANTIALIASED_QUALITY), 0);
  // The setting matters to DEFAULT_QUALITY, which leaves the choice to the system. It is given no
  // context, so the test ends with it switched on for whatever runs next.
  SetFontSmoothing(false);
  EXPECT_EQ(colours(DEFAULT_QUALITY), 0);
  SetFontSmoothing(true);
  EXPECT_GT(colours(DEFAULT_QUALITY), 0);
}

TEST_F(Text, EscapementTurnsTheBaseline) {
  // 900 turns the text by 90 degrees, reading upwards. Antialiasing is off so that the scan below
  // can count ink as exactly 0.
  Use(MakeFont("Liberation Sans", -20, FW_NORMAL, DEFAULT_CHARSET, NONANTIALIASED_QUALITY, 900));
  // The fixture's canvas is only 60 high, too low for eight letters stacked upwards, so the test
  // brings its own and starts near its bottom edge.
  Canvas tall(60, 200);
  tall.Fill(0xFFFFFF);
  HGDIOBJ old = SelectObject(tall.dc(), font_);
  SetTextColor(tall.dc(), 0);
  SetBkMode(tall.dc(), TRANSPARENT);
  ASSERT_TRUE(TextOutA(tall.dc(), 10, 190, "MMMMMMMM", 8));
  // The bounds start inverted, so the first inked pixel sets all four. If there is none, bottom
  // stays at -1 and the assertion after the loop fails.
  int top = 200, bottom = -1, left = 60, right = -1;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 60; ++x)
      if (tall.At(x, y) == 0) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        left = std::min(left, x);
        right = std::max(right, x);
      }
  ASSERT_GE(bottom, 0);
  EXPECT_GT(bottom - top, 3 * (right - left));  // upwards, not along
  EXPECT_LE(bottom, 190);
  // The font has to leave this context before the fixture deletes it, and before the canvas goes
  // out of scope.
  SelectObject(tall.dc(), old);
}

TEST_F(Text, TextIsReadInTheFontsCodePage) {
  // 0xC6 is U+00C6 in code page 1252 and U+0426 in 1251.
  Use(MakeFont("Liberation Sans", -40, FW_NORMAL, ANSI_CHARSET));
  // abcB is the width of the glyph's inked part. It differs between the two letters, so it shows
  // which one the byte was mapped to.
  ABC latin;
  GetCharABCWidthsA(c_.dc(), 0xC6, 0xC6, &latin);
  Use(MakeFont("Liberation Sans", -40, FW_NORMAL, RUSSIAN_CHARSET));
  EXPECT_EQ(Metrics().tmCharSet, RUSSIAN_CHARSET);
  ABC cyr;
  GetCharABCWidthsA(c_.dc(), 0xC6, 0xC6, &cyr);
  EXPECT_NE(latin.abcB, cyr.abcB);
  // The same character through its own code page measures the same.
  ABC a1, a2;
  // 'A' has the same code in both pages, so a difference here would come from the character set
  // affecting the scaling, not from the mapping.
  GetCharABCWidthsA(c_.dc(), 'A', 'A', &a1);
  Use(MakeFont("Liberation Sans", -40, FW_NORMAL, ANSI_CHARSET));
  GetCharABCWidthsA(c_.dc(), 'A', 'A', &a2);
  EXPECT_EQ(a1.abcB, a2.abcB);
}

// Parallel lists: index i in all three describes the same callback, in the order the entries
// arrived.
struct Enumerated {
  std::vector<std::string> faces;
  std::vector<BYTE> charsets;
  std::vector<DWORD> types;
};

// The enumeration callback. data must carry the address of an Enumerated that outlives the call.
// Returning 1 keeps the walk going, and that value comes back as the result of the enumeration.
int Collect(const LOGFONTA* lf, const TEXTMETRICA* tm, DWORD type, LPARAM data) {
  auto* e = reinterpret_cast<Enumerated*>(data);
  e->faces.push_back(lf->lfFaceName);
  e->charsets.push_back(lf->lfCharSet);
  e->types.push_back(type);
  EXPECT_EQ(tm->tmCharSet, lf->lfCharSet);
  return 1;
}

TEST_F(Text, EnumerationListsOneEntryPerCharacterSetOfAFace) {
  LOGFONTA want;
  // DEFAULT_CHARSET places no limit on the character set, so a face is reported once for each set
  // it covers.
  want.lfCharSet = DEFAULT_CHARSET;
  std::snprintf(want.lfFaceName, sizeof want.lfFaceName, "Liberation Sans");
  Enumerated e;
  EXPECT_EQ(EnumFontFamiliesExA(c_.dc(), &want, Collect, reinterpret_cast<LPARAM>(&e), 0), 1);
  // The loops below would pass on an empty list, so emptiness is ruled out first.
  ASSERT_FALSE(e.faces.empty());
  for (const std::string& f : e.faces) EXPECT_EQ(f, "Liberation Sans");
  for (DWORD t : e.types) EXPECT_EQ(t, TRUETYPE_FONTTYPE);
  auto has = [&](BYTE cs) { return std::find(e.charsets.begin(), e.charsets.end(), cs) != e.charsets.end(); };
  EXPECT_TRUE(has(ANSI_CHARSET));
  EXPECT_TRUE(has(RUSSIAN_CHARSET));
  EXPECT_TRUE(has(GREEK_CHARSET));
  EXPECT_FALSE(has(SYMBOL_CHARSET));
  // A substituted face is listed under the name asked for.
  std::snprintf(want.lfFaceName, sizeof want.lfFaceName, "Arial");
  Enumerated arial;
  EnumFontFamiliesExA(c_.dc(), &want, Collect, reinterpret_cast<LPARAM>(&arial), 0);
  // Vectors compare element by element, so the substituted face must list the same sets in the
  // same order.
  EXPECT_EQ(arial.charsets, e.charsets);
  for (const std::string& f : arial.faces) EXPECT_EQ(f, "Arial");
  std::snprintf(want.lfFaceName, sizeof want.lfFaceName, "Liberation Sans");
  // One character set asked: only its entries.
  want.lfCharSet = RUSSIAN_CHARSET;
  Enumerated r;
  EnumFontFamiliesExA(c_.dc(), &want, Collect, reinterpret_cast<LPARAM>(&r), 0);
  ASSERT_FALSE(r.charsets.empty());
  for (BYTE cs : r.charsets) EXPECT_EQ(cs, RUSSIAN_CHARSET);
  // Without a face: every family, the test font among them.
  LOGFONTA all;
  all.lfCharSet = ANSI_CHARSET;
  Enumerated a;
  EnumFontFamiliesExA(c_.dc(), &all, Collect, reinterpret_cast<LPARAM>(&a), 0);
  EXPECT_NE(std::find(a.faces.begin(), a.faces.end(), kTestFontFace), a.faces.end());
  EXPECT_NE(std::find(a.faces.begin(), a.faces.end(), "Liberation Mono"), a.faces.end());
  // A callback answering 0 stops the walk.
  int calls = 0;
  // A lambda without captures converts to the plain callback pointer, so the counter travels
  // through the LPARAM.
  auto stop = [](const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM d) {
    ++*reinterpret_cast<int*>(d);
    return 0;
  };
  EXPECT_EQ(EnumFontFamiliesExA(c_.dc(), &all, stop, reinterpret_cast<LPARAM>(&calls), 0), 0);
  EXPECT_EQ(calls, 1);
}

TEST_F(Text, FontsAddedForTheProcessComeAndGo) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / "kst_gdi_fonts";
  // The folder name is fixed, so files left by an interrupted run are cleared before the copies
  // are made.
  fs::remove_all(dir);
  fs::create_directories(dir / "only");
  fs::copy_file(fs::path(kLiberation) / "LiberationSans-Regular.ttf", dir / "only" / "LiberationSans-Regular.ttf");
  // The Mono file goes outside the searched folder and under another name, so its face can appear
  // only through AddFontResource.
  fs::copy_file(fs::path(kLiberation) / "LiberationMono-Regular.ttf", dir / "MONO.TTF");
  SetFontFolders({(dir / "only").string()});
  // Tells whether a face can be enumerated at present, by asking for it in any character set.
  auto listed = [&](const char* face) {
    LOGFONTA lf;
    lf.lfCharSet = DEFAULT_CHARSET;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", face);
    Enumerated e;
    EnumFontFamiliesExA(c_.dc(), &lf, Collect, reinterpret_cast<LPARAM>(&e), 0);
    return !e.faces.empty();
  };
  EXPECT_FALSE(listed("Liberation Mono"));
  // A .fot naming its .ttf (a Windows path, other case).
  {
    std::ofstream fot(dir / "mono.fot", std::ios::binary);
    // Writing the std::string keeps its 64 zero bytes, so the path stands between zeros like a
    // string inside a binary file. The folder it names does not exist here: the font has to be
    // found as MONO.TTF beside the .fot, whatever the case of the name.
    std::string junk(64, '\0');
    fot << "MZ" << junk << "C:\\WINDOWS\\FONTS\\mono.ttf" << junk;
  }
  std::string fotPath = (dir / "mono.fot").string();
  // The result counts the fonts added, so a missing file gives 0 further down. The block above has
  // closed the stream by now, so the file is complete when it is read.
  EXPECT_EQ(AddFontResourceA(fotPath.c_str()), 1);
  EXPECT_TRUE(listed("Liberation Mono"));
  Use(MakeFont("Liberation Mono", -16));
  char face[64];
  GetTextFaceA(c_.dc(), sizeof face, face);
  EXPECT_STREQ(face, "Liberation Mono");
  EXPECT_TRUE(RemoveFontResourceA(fotPath.c_str()));
  EXPECT_FALSE(listed("Liberation Mono"));
  // One removal undoes the one addition; a second finds nothing left to remove.
  EXPECT_FALSE(RemoveFontResourceA(fotPath.c_str()));
  EXPECT_EQ(AddFontResourceA((dir / "missing.ttf").string().c_str()), 0);
  EXPECT_EQ(AddFontResourceA((dir / "mono.fot.none").string().c_str()), 0);
  // The selected font keeps working after its face went away.
  SIZE sz;
  EXPECT_TRUE(GetTextExtentPoint32A(c_.dc(), "x", 1, &sz));
  // The shared folder is set again before the temporary one is deleted, so later tests find the
  // Liberation faces.
  SetFontFolders({kLiberation});
  fs::remove_all(dir);
}

// A Windows raster font file (version 2): 10 pixels high, ascent 8,
// characters 0x20 to 0x7E each 5 pixels wide.
std::vector<BYTE> RasterFontFile() {
  // 0x7E - 0x20 + 2 = 96 entries: 95 characters and a closing one of width 0.
  const int first = 0x20, last = 0x7E, n = last - first + 2, h = 10;
  // The offsets follow one another: the table starts at 118, the bits at 118 + 96 * 4 = 502, the
  // face name at 502 + 96 * 10 = 1462. The fields written below must add up to exactly 118 bytes,
  // or these offsets point into the wrong data.
  const int header = 118, table = header, bits = table + n * 4, faceAt = bits + n * h;
  const char face[] = "KST Raster";
  std::vector<BYTE> out;
  // The format is little-endian, so the wider writers send the low part first.
  auto u8 = [&](int v) { out.push_back(static_cast<BYTE>(v)); };
  auto u16 = [&](int v) { u8(v & 0xFF); u8((v >> 8) & 0xFF); };
  auto u32 = [&](int v) { u16(v & 0xFFFF); u16((v >> 16) & 0xFFFF); };
  u16(0x200);
  u32(faceAt + static_cast<int>(sizeof face));
  for (int i = 0; i < 60; ++i) u8(0);  // copyright
  u16(0);                              // raster
  u16(10);                             // points
  u16(96);
  u16(96);
  u16(8);  // ascent
  u16(2);  // internal leading
  u16(0);  // external leading
  u8(0);
  u8(0);
  u8(0);
  u16(400);
  u8(ANSI_CHARSET);
  u16(0);  // variable width
  u16(h);
  u8(0x21);  // variable pitch, swiss
  u16(5);
  u16(6);
  u8(first);
  u8(last);
  // Both this and the break character count from the first character: 0x20 + 0x1F is the question
  // mark, and 0 is the space.
  u8(0x1F);
  u8(0);
  u16(2);
  u32(0);
  u32(faceAt);
  u32(0);
  u32(bits);
  u8(0);
  for (int i = 0; i < n; ++i) {
    // Each entry is a 16-bit width followed by the offset of its bits. 'a' is entry 0x61 - 0x20 =
    // 65, so its bits start at 502 + 650 = 1152.
    u16(i < n - 1 ? 5 : 0);
    u16(bits + i * h);
  }
  // Each glyph is one byte wide. 0xF8 sets the five leftmost pixels, and the last two of the ten
  // rows stay blank as the descent.
  for (int i = 0; i < n; ++i)
    for (int y = 0; y < h; ++y) u8(y < 8 ? 0xF8 : 0);
  // The loop covers the whole array including its final zero, which terminates the name in the
  // file.
  for (char c : face) u8(c);
  return out;
}

TEST_F(Text, RasterFontFilesAddedForTheProcess) {
  namespace fs = std::filesystem;
  fs::path path = fs::temp_directory_path() / "kst_gdi_raster.fnt";
  {
    std::vector<BYTE> data = RasterFontFile();
    // The temporary stream closes at the end of the statement, so the file is fully written before
    // it is added.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                                static_cast<std::streamsize>(data.size()));
  }
  ASSERT_EQ(AddFontResourceA(path.string().c_str()), 1);
  LOGFONTA want;
  want.lfCharSet = DEFAULT_CHARSET;
  std::snprintf(want.lfFaceName, sizeof want.lfFaceName, "KST Raster");
  Enumerated e;
  EnumFontFamiliesExA(c_.dc(), &want, Collect, reinterpret_cast<LPARAM>(&e), 0);
  ASSERT_EQ(e.types.size(), 1u);
  EXPECT_EQ(e.types[0], RASTER_FONTTYPE);
  EXPECT_EQ(e.charsets[0], ANSI_CHARSET);
  // The height matches the file's own 10 pixels, so the metrics can be compared with its header
  // unscaled.
  Use(MakeFont("KST Raster", 10));
  TEXTMETRICA tm = Metrics();
  EXPECT_EQ(tm.tmHeight, 10);
  EXPECT_EQ(tm.tmAscent, 8);
  EXPECT_EQ(tm.tmInternalLeading, 2);
  EXPECT_EQ(tm.tmAveCharWidth, 5);
  EXPECT_EQ(tm.tmPitchAndFamily & TMPF_TRUETYPE, 0);
  SIZE sz;
  GetTextExtentPoint32A(c_.dc(), "abc", 3, &sz);
  EXPECT_EQ(sz, (SIZE{15, 10}));
  SetTextColor(c_.dc(), 0);
  SetBkMode(c_.dc(), TRANSPARENT);
  ASSERT_TRUE(TextOutA(c_.dc(), 0, 0, "a", 1));
  // The glyph fills x 0 to 4 and y 0 to 7. These checks take two opposite corners and the first
  // pixels beyond its right and bottom edges.
  EXPECT_EQ(c_.At(0, 0), 0u);
  EXPECT_EQ(c_.At(4, 7), 0u);
  EXPECT_EQ(c_.At(5, 0), 0xFFFFFFu);
  EXPECT_EQ(c_.At(0, 8), 0xFFFFFFu);
  EXPECT_TRUE(RemoveFontResourceA(path.string().c_str()));
  fs::remove(path);
}

// A minimal TrueType symbol font: a square glyph for 0xF041 of a symbol
// character map ("A" in the symbol set), an em of 1000, advance 500.
std::vector<BYTE> SymbolFontFile() {
  using Bytes = std::vector<BYTE>;
  // TrueType data is big-endian, so these writers send the high part first, unlike those for the
  // raster font.
  auto u8 = [](Bytes& b, int v) { b.push_back(static_cast<BYTE>(v)); };
  auto u16 = [&](Bytes& b, int v) {
    u8(b, (v >> 8) & 0xFF);
    u8(b, v & 0xFF);
  };
  auto u32 = [&](Bytes& b, std::uint32_t v) {
    u16(b, static_cast<int>(v >> 16));
    u16(b, static_cast<int>(v & 0xFFFF));
  };
  Bytes head, hhea, maxp, glyf, loca, hmtx, cmap, name, post, os2;
  u32(head, 0x00010000);
  u32(head, 0x00010000);
  u32(head, 0);
  u32(head, 0x5F0F3CF5);
  u16(head, 0x000B);
  u16(head, 1000);
  for (int i = 0; i < 16; ++i) u8(head, 0);
  u16(head, 0);
  u16(head, 0);
  u16(head, 500);
  u16(head, 700);
  u16(head, 0);
  u16(head, 8);
  u16(head, 2);
  u16(head, 0);  // short offsets
  u16(head, 0);
  u32(hhea, 0x00010000);
  u16(hhea, 800);
  // Masking turns the negative number into its 16-bit two's complement form, here 0xFF38.
  u16(hhea, -200 & 0xFFFF);
  u16(hhea, 0);
  u16(hhea, 500);
  u16(hhea, 0);
  u16(hhea, 0);
  u16(hhea, 500);
  u16(hhea, 1);
  u16(hhea, 0);
  u16(hhea, 0);
  for (int i = 0; i < 4; ++i) u16(hhea, 0);
  u16(hhea, 0);
  u16(hhea, 2);
  u32(maxp, 0x00010000);
  // Two glyphs: an empty one for missing characters and the square. The metrics count in hhea, the
  // offsets in loca and the entries in hmtx must agree with it.
  u16(maxp, 2);
  u16(maxp, 4);
  u16(maxp, 1);
  u16(maxp, 0);
  u16(maxp, 0);
  u16(maxp, 2);
  for (int i = 0; i < 8; ++i) u16(maxp, 0);
  // Glyph 1: a square from (50, 0) to (450, 700).
  u16(glyf, 1);
  u16(glyf, 50);
  u16(glyf, 0);
  u16(glyf, 450);
  u16(glyf, 700);
  // The index of the contour's last point, so there are four points.
  u16(glyf, 3);
  u16(glyf, 0);
  // Flag 0x01 marks a point on the curve whose x and y steps are both stored as 16-bit values.
  for (int i = 0; i < 4; ++i) u8(glyf, 0x01);
  // Coordinates are steps from the previous point: x goes 50, 450, 450, 50 and y goes 0, 0, 700,
  // 700.
  for (int dx : {50, 400, 0, -400}) u16(glyf, dx & 0xFFFF);
  for (int dy : {0, 0, 700, 0}) u16(glyf, dy & 0xFFFF);
  while (glyf.size() % 4) u8(glyf, 0);
  // Short offsets are stored halved, which is why glyf was padded. Glyph 0 starts and ends at 0
  // and so is empty; glyph 1 ends at 36 / 2 = 18.
  u16(loca, 0);
  u16(loca, 0);
  u16(loca, static_cast<int>(glyf.size() / 2));
  for (int i = 0; i < 2; ++i) {
    u16(hmtx, 500);
    u16(hmtx, 50);
  }
  u16(cmap, 0);
  u16(cmap, 1);
  u16(cmap, 3);
  u16(cmap, 0);  // symbol encoding
  u32(cmap, 12);
  u16(cmap, 4);
  u16(cmap, 32);
  u16(cmap, 0);
  u16(cmap, 4);
  u16(cmap, 4);
  u16(cmap, 1);
  u16(cmap, 0);
  // Format 4 lists the segment ends, a zero word, the starts, the deltas and the range offsets.
  // The second segment, 0xFFFF, is the required terminator.
  u16(cmap, 0xF041);
  u16(cmap, 0xFFFF);
  u16(cmap, 0);
  u16(cmap, 0xF041);
  u16(cmap, 0xFFFF);
  // The delta is added modulo 65536, so 0xF041 becomes glyph 1. The terminator's delta of 1 wraps
  // 0xFFFF round to glyph 0.
  u16(cmap, (1 - 0xF041) & 0xFFFF);
  u16(cmap, 1);
  u16(cmap, 0);
  u16(cmap, 0);
  {
    const char* strings[] = {"KST Symbol", "Regular", "KST Symbol", "KSTSymbol"};
    const int ids[] = {1, 2, 4, 6};
    Bytes data;
    struct Rec {
      int platform, encoding, language, id, length, offset;
    };
    std::vector<Rec> recs;
    // Records must be sorted by platform, so the single-byte names of platform 1 come before the
    // 16-bit ones of platform 3. Lengths are in bytes, hence the doubling in the second loop.
    for (int k = 0; k < 4; ++k) {
      std::string str = strings[k];
      recs.push_back({1, 0, 0, ids[k], static_cast<int>(str.size()), static_cast<int>(data.size())});
      for (char c : str) u8(data, c);
    }
    for (int k = 0; k < 4; ++k) {
      std::string str = strings[k];
      recs.push_back({3, 1, 0x409, ids[k], static_cast<int>(str.size() * 2), static_cast<int>(data.size())});
      for (char c : str) u16(data, c);
    }
    u16(name, 0);
    u16(name, static_cast<int>(recs.size()));
    // The strings begin after the 6-byte header and eight 12-byte records, at 102. The offsets in
    // the records count from there.
    u16(name, static_cast<int>(6 + 12 * recs.size()));
    for (const Rec& r : recs) {
      u16(name, r.platform);
      u16(name, r.encoding);
      u16(name, r.language);
      u16(name, r.id);
      u16(name, r.length);
      u16(name, r.offset);
    }
    name.insert(name.end(), data.begin(), data.end());
  }
  u32(post, 0x00030000);
  u32(post, 0);
  u16(post, -100 & 0xFFFF);
  u16(post, 50);
  for (int i = 0; i < 5; ++i) u32(post, 0);
  u16(os2, 1);
  u16(os2, 500);
  u16(os2, 400);
  u16(os2, 5);
  u16(os2, 0);
  for (int i = 0; i < 8; ++i) u16(os2, 100);
  u16(os2, 50);   // strikeout size
  u16(os2, 250);  // strikeout position
  u16(os2, 0);
  u8(os2, 5);  // pictorial
  for (int i = 0; i < 9; ++i) u8(os2, 0);
  for (int i = 0; i < 4; ++i) u32(os2, 0);
  for (char c : std::string("KST ")) u8(os2, c);
  u16(os2, 0x40);
  u16(os2, 0xF020);
  u16(os2, 0xF0FF);
  u16(os2, 800);
  u16(os2, -200 & 0xFFFF);
  u16(os2, 0);
  // At an em of 20 these two give the ascent of 16 and descent of 4 that the test expects. The
  // descent is stored here as a positive number.
  u16(os2, 800);
  u16(os2, 200);
  u32(os2, 0x80000000u);  // the symbol code page
  u32(os2, 0);
  // The directory must list its tables in ascending order of tag, with capitals before small
  // letters.
  struct Table {
    const char* tag;
    Bytes* data;
  } tables[] = {{"OS/2", &os2}, {"cmap", &cmap}, {"glyf", &glyf}, {"head", &head}, {"hhea", &hhea},
                {"hmtx", &hmtx}, {"loca", &loca}, {"maxp", &maxp}, {"name", &name}, {"post", &post}};
  Bytes out;
  u32(out, 0x00010000);
  u16(out, 10);
  // Search fields derived from the ten tables: 16 * 8 = 128 for the largest power of two not above
  // 10, its logarithm 3, and 160 - 128 = 32.
  u16(out, 128);
  u16(out, 3);
  u16(out, 32);
  // The first table follows the 172-byte directory. This loop predicts the offsets and the next
  // one writes the data, so both have to pad to four bytes in the same way.
  std::size_t offset = 12 + 16 * 10;
  for (const Table& t : tables) {
    for (int i = 0; i < 4; ++i) u8(out, t.tag[i]);
    Bytes padded = *t.data;
    while (padded.size() % 4) padded.push_back(0);
    // The checksum adds the padded table as big-endian 32-bit words and wraps on overflow, while
    // the directory records the length without padding.
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < padded.size(); i += 4)
      sum += (std::uint32_t{padded[i]} << 24) | (padded[i + 1] << 16) | (padded[i + 2] << 8) | padded[i + 3];
    u32(out, sum);
    u32(out, static_cast<std::uint32_t>(offset));
    u32(out, static_cast<std::uint32_t>(t.data->size()));
    offset += padded.size();
  }
  for (const Table& t : tables) {
    out.insert(out.end(), t.data->begin(), t.data->end());
    while (out.size() % 4) out.push_back(0);
  }
  return out;
}

TEST_F(Text, SymbolFontsAreToldApartAndMapBytesThroughTheSymbolRange) {
  namespace fs = std::filesystem;
  fs::path path = fs::temp_directory_path() / "kst_gdi_symbol.ttf";
  {
    std::vector<BYTE> data = SymbolFontFile();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                                static_cast<std::streamsize>(data.size()));
  }
  ASSERT_EQ(AddFontResourceA(path.string().c_str()), 1);
  LOGFONTA want;
  want.lfCharSet = DEFAULT_CHARSET;
  std::snprintf(want.lfFaceName, sizeof want.lfFaceName, "KST Symbol");
  Enumerated e;
  EnumFontFamiliesExA(c_.dc(), &want, Collect, reinterpret_cast<LPARAM>(&e), 0);
  ASSERT_EQ(e.charsets.size(), 1u);
  EXPECT_EQ(e.charsets[0], SYMBOL_CHARSET);
  EXPECT_EQ(e.types[0], TRUETYPE_FONTTYPE);
  Use(MakeFont("KST Symbol", -20, FW_NORMAL, SYMBOL_CHARSET));
  TEXTMETRICA tm = Metrics();
  EXPECT_EQ(tm.tmCharSet, SYMBOL_CHARSET);
  // An em of 20 pixels for 1000 units scales by 0.02: ascent 800 gives 16, descent 200 gives 4,
  // advance 500 gives 10, and the square's width of 400 gives the abcB of 8.
  EXPECT_EQ(tm.tmAscent, 16);
  EXPECT_EQ(tm.tmDescent, 4);
  INT w = 0;
  GetCharWidth32A(c_.dc(), 'A', 'A', &w);
  EXPECT_EQ(w, 10);
  SetTextColor(c_.dc(), 0);
  SetBkMode(c_.dc(), TRANSPARENT);
  TextOutA(c_.dc(), 0, 0, "A", 1);
  ABC abc;
  GetCharABCWidthsA(c_.dc(), 'A', 'A', &abc);
  EXPECT_EQ(abc.abcB, 8u);
  // With the baseline at 16, the square covers about x 1 to 8 and y 2 to 15. Ink here shows that
  // byte 0x41 reached 0xF041.
  EXPECT_EQ(c_.At(5, 10), 0u);  // inside the square
  // Asked for the symbol set without a known face: a symbol font answers.
  Use(MakeFont("No Such Symbols", -20, FW_NORMAL, SYMBOL_CHARSET));
  EXPECT_EQ(Metrics().tmCharSet, SYMBOL_CHARSET);
  EXPECT_TRUE(RemoveFontResourceA(path.string().c_str()));
  fs::remove(path);
}

}  // namespace
