// Fonts: the face list (through fontconfig), LOGFONT matching, metrics
// with the interface's meaning, enumeration, fonts added for the process,
// and the built-in fixed-metric test font.

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H
#include FT_WINFONTS_H

#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "platform/gdi/gdi_font_internal.h"

namespace plat {
namespace gdi {

// Turns a requested LOGFONT into a font ready to draw, with its metrics and its rendered glyphs.
// Creating a font just stores the LOGFONT; ResolveFont later calls MakeFont, which picks a face
// through MatchFace, opens it with FreeType and fills in the metrics, and FontImpl::Get then
// renders glyphs into that font's cache. The face list and the fontconfig setup live in one shared
// Library, whose dirty flag makes LoadFaces list again. Changing the folders or the added fonts
// also raises this counter, so that ResolveFont rebuilds fonts made from the old list.
std::uint32_t& FontGenerationRef() {
  static std::uint32_t g = 0;
  return g;
}
std::uint32_t FontGeneration() { return FontGenerationRef(); }

namespace {

// The default for fonts whose quality does not settle the matter; FontAntialiased reads it last.
bool g_smoothing = true;

// One face of one font file. LoadFaces fills the upper fields from fontconfig alone; those under
// infoLoaded need the file opened, so code that reads them must call LoadInfo first.
struct FaceEntry {
  std::string family;
  std::string style;
  std::string file;
  int index = 0;
  int weight = FW_NORMAL;
  bool italic = false;
  bool test = false;
  // Read from the file on first use.
  bool infoLoaded = false;
  bool truetype = true;
  bool symbol = false;
  BYTE pitchFamily = VARIABLE_PITCH | FF_DONTCARE;
  std::vector<BYTE> charsets;
  FONTSIGNATURE sig;
};

// The state shared by the whole process. The fontconfig setup can be rebuilt at any time from
// folders, hostConfig and added, and faces is a list derived from it that holds good while dirty
// is false.
struct Library {
  // The FreeType library stays: faces of stock fonts outlive this object.
  ~Library() {
    if (config && ownConfig) FcConfigDestroy(config);
  }
  FT_Library ft = nullptr;
  FcConfig* config = nullptr;
  bool ownConfig = false;
  std::vector<std::string> folders;
  bool hostConfig = true;
  std::vector<std::pair<std::string, std::string>> added;  // (path asked, font file)
  std::vector<FaceEntry> faces;
  bool dirty = true;
};

// FreeType is started on the first call, and tried again on later calls for as long as the handle
// is null.
Library& Lib() {
  static Library lib;
  if (!lib.ft) FT_Init_FreeType(&lib.ft);
  return lib;
}

std::string Lower(std::string s) {
  // The cast matters: tolower is undefined for negative values, which a plain char can hold for
  // bytes above 0x7F.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Builds the fontconfig setup from nothing, either from the host's configuration or from the
// listed folders, and then puts back the fonts added by the process. The face list is not touched
// here; it is marked dirty and LoadFaces reads it again when next asked.
void RebuildConfig(Library& lib) {
  if (lib.config && lib.ownConfig) FcConfigDestroy(lib.config);
  lib.config = nullptr;
  if (lib.hostConfig) {
    lib.config = FcInitLoadConfigAndFonts();
    lib.ownConfig = true;
  } else {
    lib.config = FcConfigCreate();
    lib.ownConfig = true;
    // File by file: adding a folder would try to write a cache for it.
    for (const std::string& d : lib.folders) {
      // The error_code forms keep a missing or unreadable folder from throwing; the walk of that
      // folder just ends and the files found so far are used.
      std::error_code ec;
      std::vector<std::string> files;
      for (auto it = std::filesystem::recursive_directory_iterator(d, ec);
           !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec)) files.push_back(it->path().string());
      }
      // Directory order is unspecified, so sorting makes the order in which files are added the
      // same on each run.
      std::sort(files.begin(), files.end());
      for (const std::string& f : files)
        FcConfigAppFontAddFile(lib.config, reinterpret_cast<const FcChar8*>(f.c_str()));
    }
  }
  // A new configuration knows nothing of these files, so without this step fonts added earlier
  // would vanish on a call to SetFontFolders or on the removal of another font.
  for (const auto& a : lib.added)
    FcConfigAppFontAddFile(lib.config, reinterpret_cast<const FcChar8*>(a.second.c_str()));
  lib.dirty = true;
}

// Refills the face list when it is dirty or empty. Refilling destroys the old entries, so a
// FaceEntry pointer from MatchFace or FamilyFaces must not be kept past a later call that may land
// here.
void LoadFaces(Library& lib) {
  if (!lib.dirty && !lib.faces.empty()) return;
  if (!lib.config) RebuildConfig(lib);
  lib.faces.clear();
  FaceEntry test;
  test.family = kTestFontFace;
  test.style = "Regular";
  test.test = true;
  test.infoLoaded = true;
  test.pitchFamily = FIXED_PITCH | FF_MODERN;
  test.charsets = {ANSI_CHARSET};
  test.sig.fsCsb[0] = 1;
  // It goes in first and the sort below starts after it, so faces.front() is the test font.
  // MatchFace relies on this for its last resort, and begin() + 1 is valid even when fontconfig
  // lists nothing.
  lib.faces.push_back(test);
  FcPattern* pat = FcPatternCreate();
  FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, nullptr);
  FcFontSet* set = FcFontList(lib.config, pat, os);
  if (set) {
    for (int i = 0; i < set->nfont; ++i) {
      FcPattern* p = set->fonts[i];
      FcChar8 *family = nullptr, *style = nullptr, *file = nullptr;
      int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
      // An entry with no family or no file could not be matched or opened, so it is left out;
      // style, index, weight and slant have defaults instead.
      if (FcPatternGetString(p, FC_FAMILY, 0, &family) != FcResultMatch) continue;
      if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch) continue;
      FcPatternGetString(p, FC_STYLE, 0, &style);
      FcPatternGetInteger(p, FC_INDEX, 0, &index);
      FcPatternGetInteger(p, FC_WEIGHT, 0, &weight);
      FcPatternGetInteger(p, FC_SLANT, 0, &slant);
      FaceEntry e;
      // The strings belong to the pattern and go away with FcFontSetDestroy, so the entry takes
      // copies.
      e.family = reinterpret_cast<const char*>(family);
      e.style = style ? reinterpret_cast<const char*>(style) : "Regular";
      e.file = reinterpret_cast<const char*>(file);
      e.index = index;
      // fontconfig has its own weight scale, where regular is 80 and bold is 200; this gives the
      // 400 and 700 that LOGFONT weights are compared with.
      e.weight = static_cast<int>(FcWeightToOpenType(weight));
      // Oblique faces count as italic too.
      e.italic = slant != FC_SLANT_ROMAN;
      lib.faces.push_back(std::move(e));
    }
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(os);
  FcPatternDestroy(pat);
  // A stable order: by family, then weight and slant.
  std::stable_sort(lib.faces.begin() + 1, lib.faces.end(), [](const FaceEntry& a, const FaceEntry& b) {
    if (a.family != b.family) return a.family < b.family;
    if (a.weight != b.weight) return a.weight < b.weight;
    if (a.italic != b.italic) return !a.italic;
    return a.file < b.file;
  });
  lib.dirty = false;
}

// Maps a bit of the OS/2 table's first code page word to a charset, so bit 17 gives
// SHIFTJIS_CHARSET. A bit with no entry here gives 0xFF, which LoadInfo leaves out of the list.
BYTE CharsetOfCodePageBit(int bit) {
  switch (bit) {
    case 0: return ANSI_CHARSET;
    case 1: return EASTEUROPE_CHARSET;
    case 2: return RUSSIAN_CHARSET;
    case 3: return GREEK_CHARSET;
    case 4: return TURKISH_CHARSET;
    case 5: return HEBREW_CHARSET;
    case 6: return ARABIC_CHARSET;
    case 7: return BALTIC_CHARSET;
    case 8: return VIETNAMESE_CHARSET;
    case 16: return THAI_CHARSET;
    case 17: return SHIFTJIS_CHARSET;
    case 18: return GB2312_CHARSET;
    case 19: return HANGUL_CHARSET;
    case 20: return CHINESEBIG5_CHARSET;
    case 21: return JOHAB_CHARSET;
    case 29: return MAC_CHARSET;
    case 30: return OEM_CHARSET;
    case 31: return SYMBOL_CHARSET;
    default: return 0xFF;
  }
}

bool HasSymbolCmap(FT_Face face) {
  for (int i = 0; i < face->num_charmaps; ++i)
    if (face->charmaps[i]->encoding == FT_ENCODING_MS_SYMBOL) return true;
  return false;
}

// Takes the pitch from FreeType's fixed-width flag and the family from the OS/2 table, trying
// PANOSE first and the older family class after it. With no usable table the family stays
// FF_DONTCARE unless the face is fixed-width.
BYTE PitchFamilyOf(FT_Face face, const TT_OS2* os2) {
  BYTE pitch = FT_IS_FIXED_WIDTH(face) ? FIXED_PITCH : VARIABLE_PITCH;
  BYTE family = FF_DONTCARE;
  // FreeType marks an absent OS/2 table with version 0xFFFF, so the pointer alone does not prove
  // that there is data. The same test guards each use of the table below.
  if (os2 && os2->version != 0xFFFF) {
    const FT_Byte* pan = os2->panose;
    // PANOSE kind 2 is Latin text. Proportion 9 means monospaced and is tested before the serif
    // style, so a fixed-width face with serifs becomes FF_MODERN and not FF_ROMAN.
    if (pan[0] == 2) {
      if (pan[3] == 9) family = FF_MODERN;
      else if (pan[1] >= 11 && pan[1] <= 13) family = FF_SWISS;
      else if (pan[1] >= 2 && pan[1] <= 10) family = FF_ROMAN;
      else family = FF_SWISS;
    } else if (pan[0] == 3) {
      family = FF_SCRIPT;
    } else if (pan[0] == 4 || pan[0] == 5) {
      family = FF_DECORATIVE;
    } else {
      // The class is in the high byte: 0x0805 gives 8, which is sans serif and so FF_SWISS.
      int cls = (os2->sFamilyClass >> 8) & 0xFF;
      if (cls >= 1 && cls <= 7) family = FF_ROMAN;
      else if (cls == 8) family = FF_SWISS;
      else if (cls == 10) family = FF_SCRIPT;
      else if (cls == 12) family = FF_DECORATIVE;
    }
  }
  if (pitch == FIXED_PITCH && family == FF_DONTCARE) family = FF_MODERN;
  return static_cast<BYTE>(pitch | family);
}

// Fills in what fontconfig was not asked for by opening the file once. SFNT faces get charsets
// from their code page bits, Windows bitmap fonts from their own header. On return charsets has at
// least one entry, which MakeFont needs because it calls front().
void LoadInfo(FaceEntry& e) {
  if (e.infoLoaded) return;
  // Set before the file is opened, so a file that fails is not tried again on each search; such a
  // face keeps its defaults and the ANSI charset.
  e.infoLoaded = true;
  FT_Face face = nullptr;
  if (FT_New_Face(Lib().ft, e.file.c_str(), e.index, &face) != 0) {
    e.charsets = {ANSI_CHARSET};
    return;
  }
  e.truetype = FT_IS_SFNT(face) && FT_IS_SCALABLE(face);
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  e.symbol = HasSymbolCmap(face);
  e.pitchFamily = PitchFamilyOf(face, os2);
  if (os2 && os2->version != 0xFFFF) {
    e.sig.fsUsb[0] = static_cast<DWORD>(os2->ulUnicodeRange1);
    e.sig.fsUsb[1] = static_cast<DWORD>(os2->ulUnicodeRange2);
    e.sig.fsUsb[2] = static_cast<DWORD>(os2->ulUnicodeRange3);
    e.sig.fsUsb[3] = static_cast<DWORD>(os2->ulUnicodeRange4);
    e.sig.fsCsb[0] = static_cast<DWORD>(os2->ulCodePageRange1);
    e.sig.fsCsb[1] = static_cast<DWORD>(os2->ulCodePageRange2);
    for (int bit = 0; bit < 32; ++bit) {
      if (!(os2->ulCodePageRange1 & (1ul << bit))) continue;
      BYTE cs = CharsetOfCodePageBit(bit);
      if (cs != 0xFF) e.charsets.push_back(cs);
    }
  }
  FT_WinFNT_HeaderRec fnt;
  if (!FT_IS_SFNT(face) && FT_Get_WinFNT_Header(face, &fnt) == 0) {
    e.charsets = {fnt.charset};
    if (fnt.charset == SYMBOL_CHARSET) e.symbol = true;
    // In this header a set low bit means variable pitch, the reverse of what the name FIXED_PITCH
    // might suggest. The high four bits are the family and are taken as they are.
    e.pitchFamily = static_cast<BYTE>(((fnt.pitch_and_family & 1) ? VARIABLE_PITCH : FIXED_PITCH) |
                                      (fnt.pitch_and_family & 0xF0));
  }
  if (e.symbol) {
    // Removing and then inserting leaves SYMBOL_CHARSET in the list once and at the front, whether
    // or not the code page bits named it too. The front is what MakeFont reports when the charset
    // asked for is not covered.
    e.charsets.erase(std::remove(e.charsets.begin(), e.charsets.end(), SYMBOL_CHARSET), e.charsets.end());
    e.charsets.insert(e.charsets.begin(), SYMBOL_CHARSET);
  }
  if (e.charsets.empty()) e.charsets = {ANSI_CHARSET};
  FT_Done_Face(face);
}

// Common faces of publications and the faces that stand in for them.
const char* Substitute(const std::string& lower) {
  // The keys must be lower case, since the name passed in has been through Lower and the
  // comparison is exact.
  static const std::pair<const char*, const char*> kTable[] = {
      {"arial", "Liberation Sans"},         {"helvetica", "Liberation Sans"},
      {"ms sans serif", "Liberation Sans"}, {"ms shell dlg", "Liberation Sans"},
      {"ms shell dlg 2", "Liberation Sans"}, {"system", "Liberation Sans"},
      {"tahoma", "Liberation Sans"},        {"verdana", "Liberation Sans"},
      {"small fonts", "Liberation Sans"},   {"times new roman", "Liberation Serif"},
      {"times", "Liberation Serif"},        {"ms serif", "Liberation Serif"},
      {"georgia", "Liberation Serif"},      {"courier new", "Liberation Mono"},
      {"courier", "Liberation Mono"},       {"fixedsys", "Liberation Mono"},
      {"terminal", "Liberation Mono"},      {"lucida console", "Liberation Mono"},
      {"arial narrow", "Liberation Sans Narrow"},
  };
  for (const auto& k : kTable)
    if (lower == k.first) return k.second;
  return nullptr;
}

// Finds the faces of a family without regard to case; the name must come in lower case already.
// The pointers refer to lib.faces and keep its order, which settles ties in MatchFace.
std::vector<FaceEntry*> FamilyFaces(Library& lib, const std::string& lower) {
  std::vector<FaceEntry*> out;
  for (FaceEntry& e : lib.faces)
    if (Lower(e.family) == lower) out.push_back(&e);
  return out;
}

// The face a LOGFONT selects, and the name it is known by.
FaceEntry* MatchFace(const LOGFONTA& lf, std::string* name) {
  Library& lib = Lib();
  LoadFaces(lib);
  // The extra zero byte ends the string even when lfFaceName fills all of its LF_FACESIZE bytes.
  char buf[LF_FACESIZE + 1] = {};
  std::memcpy(buf, lf.lfFaceName, LF_FACESIZE);
  std::string asked = buf;
  std::string lower = Lower(asked);
  std::vector<FaceEntry*> cands;
  bool exact = false, substituted = false;
  if (!lower.empty()) {
    cands = FamilyFaces(lib, lower);
    exact = !cands.empty();
    if (cands.empty()) {
      if (const char* sub = Substitute(lower)) cands = FamilyFaces(lib, Lower(sub));
      substituted = !cands.empty();
    }
  }
  // A symbol font cannot be replaced by a text font, so this comes before the fallback by family.
  // LoadInfo opens each real font file the first time this runs.
  if (cands.empty() && lf.lfCharSet == SYMBOL_CHARSET) {
    for (FaceEntry& e : lib.faces) {
      if (e.test) continue;
      LoadInfo(e);
      if (e.symbol) cands.push_back(&e);
    }
    // Widened from single symbol faces to the whole family of the first one, so that weight and
    // slant are chosen below as for other families.
    if (!cands.empty()) cands = FamilyFaces(lib, Lower(cands.front()->family));
  }
  if (cands.empty()) {
    // The high four bits hold the family and the low two the pitch. A fixed pitch request gets the
    // mono face unless it also asks for FF_ROMAN, which is tested first.
    BYTE family = lf.lfPitchAndFamily & 0xF0;
    const char* fallback = "Liberation Sans";
    if (family == FF_ROMAN) fallback = "Liberation Serif";
    else if (family == FF_MODERN || (lf.lfPitchAndFamily & 3) == FIXED_PITCH) fallback = "Liberation Mono";
    cands = FamilyFaces(lib, Lower(fallback));
  }
  if (cands.empty() && !lower.empty()) {
    // The host's own substitution rules, when the host configuration is in use.
    FcPattern* p = FcPatternCreate();
    FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(asked.c_str()));
    FcConfigSubstitute(lib.config, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult res;
    FcPattern* m = FcFontMatch(lib.config, p, &res);
    FcChar8* fam = nullptr;
    if (m && FcPatternGetString(m, FC_FAMILY, 0, &fam) == FcResultMatch)
      cands = FamilyFaces(lib, Lower(reinterpret_cast<const char*>(fam)));
    if (m) FcPatternDestroy(m);
    FcPatternDestroy(p);
  }
  if (cands.empty()) {
    for (FaceEntry& e : lib.faces)
      if (!e.test) {
        cands = FamilyFaces(lib, Lower(e.family));
        break;
      }
  }
  if (cands.empty()) cands.push_back(&lib.faces.front());
  LONG want = lf.lfWeight == 0 ? FW_NORMAL : lf.lfWeight;
  bool italic = lf.lfItalic != 0;
  FaceEntry* best = nullptr;
  long bestScore = 0;
  for (FaceEntry* e : cands) {
    // A wrong slant costs 1000, more than usual weight differences. For upright 700, an upright
    // 400 scores 300 and an italic 700 scores 1000, so the upright face wins and MakeFont
    // emboldens it.
    long score = std::labs(e->weight - want) + (e->italic != italic ? 1000 : 0);
    // Strictly less, so the earlier face wins a tie. Asked for 500 with 400 and 600 at hand, both
    // score 100 and the 400 is kept, as LoadFaces sorts lighter weights first.
    if (!best || score < bestScore) {
      best = e;
      bestScore = score;
    }
  }
  // A substituted face keeps the name it was asked by, as the interface's
  // substitutes do.
  *name = (substituted && !exact) ? asked : best->family;
  return best;
}

// Derives metrics from the height alone, so that text in the test font measures the same on every
// machine. The sign of the height is ignored. A height of 16 gives ascent 12, descent 4, character
// width 8, underline at 2 below the baseline and strikeout at 4 above it.
void TestMetrics(FontImpl& f, const LOGFONTA& lf, int height) {
  int h = height == 0 ? 16 : std::abs(height);
  h = std::clamp(h, 1, 2048);
  f.test = true;
  f.em = h;
  TEXTMETRICA& tm = f.tm;
  tm.tmHeight = h;
  tm.tmAscent = h * 3 / 4;
  tm.tmDescent = h - tm.tmAscent;
  tm.tmInternalLeading = 0;
  tm.tmExternalLeading = 0;
  tm.tmAveCharWidth = std::max(1, h / 2);
  tm.tmMaxCharWidth = tm.tmAveCharWidth;
  tm.tmWeight = lf.lfWeight == 0 ? FW_NORMAL : lf.lfWeight;
  tm.tmFirstChar = 0x20;
  tm.tmLastChar = 0xFF;
  tm.tmDefaultChar = 0x1F;
  tm.tmBreakChar = 0x20;
  tm.tmPitchAndFamily = TMPF_VECTOR | TMPF_TRUETYPE | FF_MODERN;  // fixed pitch: the bit stays clear
  tm.tmCharSet = ANSI_CHARSET;
  tm.tmDigitizedAspectX = 96;
  tm.tmDigitizedAspectY = 96;
  f.faceName = kTestFontFace;
  f.underlinePos = std::max(1, tm.tmDescent / 2);
  f.strikePos = tm.tmAscent / 3;
}

// Opens the matched face and works out its metrics for a height in device pixels. The three
// outcomes are the test font, a bitmap strike and a scaled outline. The result is never null,
// since a face that cannot be opened turns into the test font.
std::unique_ptr<FontImpl> MakeFont(const LOGFONTA& lf, int height) {
  // Bounding the height first keeps abs and the negation below from overflowing on the lowest int.
  height = std::clamp(height, -(1 << 16), 1 << 16);
  auto f = std::make_unique<FontImpl>();
  f->quality = lf.lfQuality;
  // Tenths of a degree, so 3600 is a full turn: 4500 becomes 900. A negative angle keeps its sign,
  // which the sine and cosine in Get accept.
  f->escapement = lf.lfEscapement % 3600;
  std::string name;
  FaceEntry* e = MatchFace(lf, &name);
  TEXTMETRICA& tm = f->tm;
  tm.tmItalic = lf.lfItalic ? 1 : 0;
  tm.tmUnderlined = lf.lfUnderline ? 1 : 0;
  tm.tmStruckOut = lf.lfStrikeOut ? 1 : 0;
  if (e->test) {
    TestMetrics(*f, lf, height);
    tm.tmItalic = lf.lfItalic ? 1 : 0;
    tm.tmUnderlined = lf.lfUnderline ? 1 : 0;
    tm.tmStruckOut = lf.lfStrikeOut ? 1 : 0;
    return f;
  }
  LoadInfo(*e);
  FT_Face face = nullptr;
  if (FT_New_Face(Lib().ft, e->file.c_str(), e->index, &face) != 0) {
    TestMetrics(*f, lf, height);
    return f;
  }
  f->face = face;
  f->faceName = name;
  f->scalable = FT_IS_SCALABLE(face);
  // The file is checked again here because Get looks up symbol codes in a different range when
  // this is set, and that works only with the symbol map selected.
  f->symbolMap = e->symbol && HasSymbolCmap(face);
  if (f->symbolMap) FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL);
  else FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  LONG want = lf.lfWeight == 0 ? FW_NORMAL : lf.lfWeight;
  // Bold is imitated when 600 or more is asked and the face is lighter than 600. A request for 700
  // met by a 400 face is emboldened; a request for 500 is not.
  f->synthBold = want >= 600 && e->weight < 600;
  f->synthItalic = lf.lfItalic && !e->italic;
  BYTE charset = lf.lfCharSet;
  bool covers = std::find(e->charsets.begin(), e->charsets.end(), charset) != e->charsets.end();
  // The metrics report a charset the face really has: the one asked for if it is covered,
  // otherwise the face's first.
  if (charset == DEFAULT_CHARSET || !covers) charset = e->symbol ? SYMBOL_CHARSET : e->charsets.front();
  if (lf.lfCharSet != DEFAULT_CHARSET && covers) charset = lf.lfCharSet;
  tm.tmCharSet = charset;
  tm.tmDigitizedAspectX = 96;
  tm.tmDigitizedAspectY = 96;
  tm.tmBreakChar = 0x20;
  tm.tmDefaultChar = 0x1F;
  tm.tmFirstChar = 0x1E;
  tm.tmLastChar = 0xFF;
  tm.tmWeight = f->synthBold ? FW_BOLD : e->weight;
  BYTE pf = e->pitchFamily;
  // TMPF_FIXED_PITCH has an inverted meaning in TEXTMETRIC: set means variable pitch. A fixed face
  // therefore leaves the bit clear.
  tm.tmPitchAndFamily = static_cast<BYTE>((pf & 0xF0) | ((pf & 3) == FIXED_PITCH ? 0 : TMPF_FIXED_PITCH) |
                                          (e->truetype ? TMPF_TRUETYPE | TMPF_VECTOR : 0));

  if (!f->scalable) {
    // A bitmap font: the strike nearest the asked height.
    int wantH = height == 0 ? 16 : std::abs(height);
    int bestIdx = 0, bestD = 1 << 30;
    for (int i = 0; i < face->num_fixed_sizes; ++i) {
      int d = std::abs(face->available_sizes[i].height - wantH);
      if (d < bestD) {
        bestD = d;
        bestIdx = i;
      }
    }
    // This must come before the metrics are read: without a Windows header they are taken from
    // face->size, which describes the selected strike.
    if (face->num_fixed_sizes > 0) FT_Select_Size(face, bestIdx);
    FT_WinFNT_HeaderRec fnt;
    if (FT_Get_WinFNT_Header(face, &fnt) == 0) {
      tm.tmHeight = fnt.pixel_height;
      tm.tmAscent = fnt.ascent;
      tm.tmDescent = fnt.pixel_height - fnt.ascent;
      tm.tmInternalLeading = fnt.internal_leading;
      tm.tmExternalLeading = fnt.external_leading;
      tm.tmAveCharWidth = fnt.avg_width;
      tm.tmMaxCharWidth = fnt.max_width;
      tm.tmWeight = fnt.weight;
      tm.tmFirstChar = fnt.first_char;
      tm.tmLastChar = fnt.last_char;
      // The header stores these two as offsets from the first character. With first_char 32, a
      // stored default of 96 means character 128.
      tm.tmDefaultChar = static_cast<BYTE>(fnt.first_char + fnt.default_char);
      tm.tmBreakChar = static_cast<BYTE>(fnt.first_char + fnt.break_char);
      tm.tmCharSet = fnt.charset;
    } else {
      // FreeType gives these in 1/64 pixel, and the descender is negative below the baseline,
      // hence the shift and the sign change.
      tm.tmAscent = static_cast<LONG>(face->size->metrics.ascender >> 6);
      tm.tmDescent = static_cast<LONG>((-face->size->metrics.descender) >> 6);
      tm.tmHeight = tm.tmAscent + tm.tmDescent;
      tm.tmAveCharWidth = static_cast<LONG>(face->size->metrics.max_advance >> 6);
      tm.tmMaxCharWidth = tm.tmAveCharWidth;
    }
    f->em = std::max<LONG>(1, tm.tmHeight - tm.tmInternalLeading);
    f->underlinePos = std::max<LONG>(1, tm.tmDescent / 2);
    f->strikePos = tm.tmAscent / 3;
    return f;
  }

  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
  auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
  const double upem = face->units_per_EM ? face->units_per_EM : 2048;
  // The cell is the font's Windows ascent and descent, as the interface
  // computes it; a positive height asks for the cell, a negative one for
  // the em.
  double winA = os2 && os2->version != 0xFFFF ? os2->usWinAscent : (hhea ? hhea->Ascender : upem * 0.9);
  double winD = os2 && os2->version != 0xFFFF ? os2->usWinDescent : (hhea ? -hhea->Descender : upem * 0.2);
  // A font with an empty cell would cause a division by zero for positive heights.
  if (winA + winD <= 0) {
    winA = upem * 0.9;
    winD = upem * 0.2;
  }
  int cell = 0;
  double em;
  if (height > 0) {
    cell = std::min(height, 4096);
    // With ascent 1800, descent 600 and 2048 units per em, a height of 24 gives an em of 24 * 2048
    // / 2400 = 20.48. A height of -16 gives an em of 16 directly.
    em = cell * upem / (winA + winD);
  } else {
    em = height == 0 ? 16 : std::min(-static_cast<double>(height), 4096.0);
  }
  // FreeType is given whole pixels, while scale below keeps the unrounded em. In the height 24
  // example the glyphs are set at 20 pixels, but ascent and descent come out as 18 and 6, the
  // exact cell.
  int ppem = std::max(1, static_cast<int>(std::lround(em)));
  f->em = ppem;
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(ppem));
  const double scale = em / upem;
  tm.tmAscent = static_cast<LONG>(std::lround(winA * scale));
  // For a requested cell the descent is what the ascent leaves, so rounding both cannot make
  // tmHeight differ from the height asked.
  tm.tmDescent = cell > 0 ? cell - tm.tmAscent : static_cast<LONG>(std::lround(winD * scale));
  tm.tmHeight = tm.tmAscent + tm.tmDescent;
  tm.tmInternalLeading = std::max<LONG>(0, tm.tmHeight - ppem);
  if (hhea) {
    // The line gap counts only where it exceeds what the Windows cell already adds over hhea. With
    // a gap of 200, a cell of 2400 and an hhea span of 2300, 100 units remain; a negative rest
    // becomes 0.
    double gap = hhea->Line_Gap - ((winA + winD) - (hhea->Ascender - hhea->Descender));
    tm.tmExternalLeading = static_cast<LONG>(std::lround(std::max(0.0, gap) * scale));
    tm.tmMaxCharWidth = static_cast<LONG>(std::lround(hhea->advance_Width_Max * scale));
  }
  if (os2 && os2->version != 0xFFFF && os2->xAvgCharWidth > 0)
    tm.tmAveCharWidth = static_cast<LONG>(std::lround(os2->xAvgCharWidth * scale));
  else
    tm.tmAveCharWidth = std::max(1, ppem / 2);
  // Makes room for the extra stroke width of an emboldened glyph.
  if (f->synthBold) {
    tm.tmAveCharWidth += 1;
    tm.tmMaxCharWidth += 1;
  }
  if (post) {
    // The font measures upward from the baseline, so an underline has a negative position;
    // underlinePos counts downward and is at least 1. strikePos below keeps the upward sense.
    f->underlinePos = std::max(1, static_cast<int>(std::lround(-post->underlinePosition * scale)));
    f->underlineThick = std::max(1, static_cast<int>(std::lround(post->underlineThickness * scale)));
  }
  if (os2 && os2->version != 0xFFFF) {
    f->strikePos = static_cast<int>(std::lround(os2->yStrikeoutPosition * scale));
    f->strikeThick = std::max(1, static_cast<int>(std::lround(os2->yStrikeoutSize * scale)));
  } else {
    f->strikePos = tm.tmAscent / 3;
  }
  return f;
}

// Gives the script name that EnumFontFamiliesExA hands to its callback; an unlisted charset gives
// an empty string.
const char* ScriptName(BYTE cs) {
  switch (cs) {
    case ANSI_CHARSET: return "Western";
    case SYMBOL_CHARSET: return "Symbol";
    case EASTEUROPE_CHARSET: return "Central European";
    case RUSSIAN_CHARSET: return "Cyrillic";
    case GREEK_CHARSET: return "Greek";
    case TURKISH_CHARSET: return "Turkish";
    case HEBREW_CHARSET: return "Hebrew";
    case ARABIC_CHARSET: return "Arabic";
    case BALTIC_CHARSET: return "Baltic";
    case VIETNAMESE_CHARSET: return "Vietnamese";
    case THAI_CHARSET: return "Thai";
    case SHIFTJIS_CHARSET: return "Japanese";
    case GB2312_CHARSET: return "CHINESE_GB2312";
    case HANGUL_CHARSET: return "Hangul";
    case CHINESEBIG5_CHARSET: return "CHINESE_BIG5";
    case JOHAB_CHARSET: return "Johab";
    case MAC_CHARSET: return "Mac";
    case OEM_CHARSET: return "OEM/DOS";
    default: return "";
  }
}

// The text inside a .fot file naming its .ttf: the first run of printable
// bytes ending in ".ttf".
std::string FotTarget(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A .fot is a small stub, so a file above 1 MiB is rejected.
  if (data.size() > (1u << 20)) return {};
  // The search runs on the lower-case copy and the name is cut from the original, which keeps its
  // case. Offsets agree because Lower changes bytes in place.
  std::string lower = Lower(data);
  std::size_t at = lower.find(".ttf");
  while (at != std::string::npos) {
    std::size_t start = at;
    while (start > 0 && std::isprint(static_cast<unsigned char>(data[start - 1]))) --start;
    std::string name = data.substr(start, at + 4 - start);
    if (!name.empty()) return name;
    at = lower.find(".ttf", at + 4);
  }
  return {};
}

// A file named by a .fot: a Windows path taken by its last component,
// looked for beside the .fot without regard to case.
std::string ResolveFot(const std::string& fot) {
  std::string target = FotTarget(fot);
  if (target.empty()) return {};
  // Split by hand because the stored path is in Windows form, which the host's path class may not
  // divide. The colon covers a drive without a slash: C:ABC.TTF gives ABC.TTF.
  std::size_t cut = target.find_last_of("\\/:");
  std::string base = cut == std::string::npos ? target : target.substr(cut + 1);
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::path(fot).parent_path();
  // A .fot given as a bare file name has no parent path, and an empty path cannot be listed.
  if (dir.empty()) dir = ".";
  for (const auto& ent : std::filesystem::directory_iterator(dir, ec)) {
    if (Lower(ent.path().filename().string()) == Lower(base)) return ent.path().string();
  }
  return {};
}

// Counts the faces in a file, so a collection of three gives 3, and returns 0 when FreeType cannot
// open it. AddFontResourceExA uses the 0 to refuse a file and otherwise returns the count.
int CountFaces(const std::string& file) {
  FT_Face face = nullptr;
  if (FT_New_Face(Lib().ft, file.c_str(), 0, &face) != 0) return 0;
  int n = static_cast<int>(face->num_faces);
  FT_Done_Face(face);
  return std::max(1, n);
}

}  // namespace

FontObj::FontObj() : Object(ObjType::Font) {}
FontObj::~FontObj() = default;

FontImpl::~FontImpl() {
  if (face) FT_Done_Face(face);
}

// A quality set in the LOGFONT wins over the process-wide switch in both directions.
bool FontAntialiased(const FontImpl& f) {
  if (f.quality == NONANTIALIASED_QUALITY) return false;
  if (f.quality == ANTIALIASED_QUALITY || f.quality == CLEARTYPE_QUALITY) return true;
  return g_smoothing;
}

// Returns the glyph from the cache or renders it there. The reference points into the cache, which
// may be emptied by a later call, so a caller must be done with it before asking for another
// glyph.
const Glyph& FontImpl::Get(std::uint32_t ch, bool antialias) {
  // Bit 32 holds the antialias flag, above the 32 bits of the character, so the two renderings of
  // one character are kept apart.
  std::uint64_t key = ch | (static_cast<std::uint64_t>(antialias) << 32);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  Glyph g;
  if (test) {
    g.advance = tm.tmAveCharWidth;
    // A space has an advance and no pixels. At height 16 other characters have advance 8 and a box
    // 7 wide and 12 high, leaving a one pixel gap between neighbours.
    if (ch != 0x20 && g.advance > 0) {
      // A box from the baseline up to the ascent, one pixel in on the right.
      g.left = 0;
      g.width = std::max(1, g.advance - 1);
      g.top = tm.tmAscent;
      g.height = tm.tmAscent;
      g.coverage.assign(static_cast<std::size_t>(g.width) * g.height, 255);
      g.abcA = 0;
      g.abcB = static_cast<int>(g.width);
    }
    return cache.emplace(key, std::move(g)).first->second;
  }
  if (!face) return cache.emplace(key, std::move(g)).first->second;
  FT_UInt gi = 0;
  if (symbolMap) {
    // Symbol fonts usually place their characters at 0xF000 to 0xF0FF, so 0x41 is looked up as
    // 0xF041 first and under its plain code if that finds nothing.
    gi = FT_Get_Char_Index(face, 0xF000 | (ch & 0xFF));
    if (!gi) gi = FT_Get_Char_Index(face, ch);
  } else {
    gi = FT_Get_Char_Index(face, ch);
  }
  FT_Int32 flags = FT_LOAD_DEFAULT | (antialias ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO);
  if (!scalable) flags = FT_LOAD_DEFAULT;
  // FT_Load_Glyph would apply a transform set on the face; rotation is done on the outline further
  // down, after the advance has been read.
  FT_Set_Transform(face, nullptr, nullptr);
  // If loading fails, the glyph stays as constructed and is still cached, so the load is not tried
  // again for each use.
  if (FT_Load_Glyph(face, gi, flags) == 0) {
    FT_GlyphSlot slot = face->glyph;
    if (synthBold && slot->format == FT_GLYPH_FORMAT_OUTLINE) FT_GlyphSlot_Embolden(slot);
    if (synthItalic && slot->format == FT_GLYPH_FORMAT_OUTLINE) FT_GlyphSlot_Oblique(slot);
    // Advances are in 1/64 pixel and are rounded: 600 gives 632 >> 6 = 9. It is read after
    // emboldening, which widens it.
    g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    if (synthBold) g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    g.abcA = static_cast<int>(slot->metrics.horiBearingX >> 6);
    // The width is rounded up so that a partly covered column counts: 577 gives 640 >> 6 = 10. The
    // left bearing above is rounded down for the same reason.
    g.abcB = static_cast<int>((slot->metrics.width + 63) >> 6);
    // The advance and the ABC widths are taken before this and so describe the unrotated glyph,
    // measured along the baseline.
    if (escapement != 0 && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
      double a = escapement * M_PI / 1800.0;
      FT_Matrix m;
      // A counter-clockwise rotation in 16.16 fixed point, where 65536 is 1. An escapement of 900
      // gives an angle of pi / 2, hence xy = -65536, yx = 65536 and zeros on the diagonal.
      m.xx = static_cast<FT_Fixed>(std::lround(std::cos(a) * 65536));
      m.xy = static_cast<FT_Fixed>(std::lround(-std::sin(a) * 65536));
      m.yx = static_cast<FT_Fixed>(std::lround(std::sin(a) * 65536));
      m.yy = static_cast<FT_Fixed>(std::lround(std::cos(a) * 65536));
      FT_Outline_Transform(&slot->outline, &m);
    }
    // A glyph from a bitmap strike is already rendered and passes through this call unchanged, so
    // both kinds reach the copy below.
    if (FT_Render_Glyph(slot, antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) == 0) {
      const FT_Bitmap& bm = slot->bitmap;
      g.left = slot->bitmap_left;
      g.top = slot->bitmap_top;
      g.width = static_cast<int>(bm.width);
      g.height = static_cast<int>(bm.rows);
      g.coverage.resize(static_cast<std::size_t>(g.width) * g.height);
      for (int y = 0; y < g.height; ++y) {
        const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
        for (int x = 0; x < g.width; ++x) {
          std::uint8_t v;
          // The bitmap's own mode decides, not the antialias argument, since a strike can be one
          // bit deep either way. The leftmost pixel is the highest bit: x = 10 is byte 1, bit 5.
          // Coverage becomes 0 or 255, the same scale as grey pixels.
          if (bm.pixel_mode == FT_PIXEL_MODE_MONO) v = ((row[x >> 3] >> (7 - (x & 7))) & 1) ? 255 : 0;
          else v = row[x];
          g.coverage[static_cast<std::size_t>(y) * g.width + x] = v;
        }
      }
    }
  }
  // The whole cache is dropped once it holds more than 4096 glyphs or 32 MiB of coverage. The
  // check comes before the insertion, so the glyph about to be returned survives.
  if (cache.size() > 4096 || cacheBytes > (std::size_t{32} << 20)) {
    cache.clear();
    cacheBytes = 0;
  }
  cacheBytes += g.coverage.size();
  return cache.emplace(key, std::move(g)).first->second;
}

// Returns the font built for this height, rebuilding it if the height or the font generation has
// changed. One size is kept per FontObj, so a new height discards the previous FontImpl with its
// glyph cache, and the pointer returned earlier dies with it.
FontImpl* ResolveFont(FontObj& font, int deviceHeight) {
  if (!font.impl || font.implHeight != deviceHeight || font.implGeneration != FontGeneration()) {
    font.impl = MakeFont(font.log, deviceHeight);
    font.implHeight = deviceHeight;
    font.implGeneration = FontGeneration();
  }
  return font.impl.get();
}

}  // namespace gdi

using namespace gdi;

// Copies the LOGFONT and matches nothing yet. An unknown face name therefore does not fail here;
// ResolveFont settles it once the device height is known. A null pointer gives an empty handle.
HFONT CreateFontIndirectA(const LOGFONTA* font) {
  if (!font) return HFONT{};
  InitStockObjects();
  auto f = std::make_unique<FontObj>();
  f->log = *font;
  return HFONT{AddObject(std::move(f))};
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, const char* face) {
  LOGFONTA lf;
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = static_cast<BYTE>(italic);
  lf.lfUnderline = static_cast<BYTE>(underline);
  lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
  lf.lfCharSet = static_cast<BYTE>(charSet);
  lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
  lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  lf.lfQuality = static_cast<BYTE>(quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  // snprintf cuts a long name to fit and still ends it with a zero byte.
  if (face) std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", face);
  return CreateFontIndirectA(&lf);
}

// Replaces the host's fonts with those found under these folders. Fonts added by the process stay,
// because RebuildConfig adds them again.
void SetFontFolders(const std::vector<std::string>& folders) {
  Library& lib = Lib();
  lib.folders = folders;
  lib.hostConfig = false;
  RebuildConfig(lib);
  ++FontGenerationRef();
}

// The generation is left alone: metrics do not depend on smoothing, and Get keeps smoothed and
// plain glyphs under different keys.
void SetFontSmoothing(bool on) { g_smoothing = on; }
bool GetFontSmoothing() { return g_smoothing; }

// Adds a font file, or the file a .fot names, and returns its number of faces, or 0 on failure.
// The flags are ignored. Every check comes before the shared state is changed, so a refused file
// leaves the list and the generation as they were.
int AddFontResourceExA(const char* path, DWORD, void*) {
  if (!path || !*path) return 0;
  std::string p = path;
  std::string file = p;
  std::string ext = Lower(std::filesystem::path(p).extension().string());
  if (ext == ".fot") {
    file = ResolveFot(p);
    if (file.empty()) return 0;
  }
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return 0;
  int n = CountFaces(file);
  if (n == 0) return 0;
  Library& lib = Lib();
  // The setup must exist before a file can be added to it. The new file is not in lib.added yet,
  // so RebuildConfig does not add it a first time.
  if (!lib.config) RebuildConfig(lib);
  if (!FcConfigAppFontAddFile(lib.config, reinterpret_cast<const FcChar8*>(file.c_str()))) return 0;
  // Both paths are kept: the one asked for identifies the font on removal, and the resolved one is
  // what RebuildConfig loads again.
  lib.added.push_back({p, file});
  lib.dirty = true;
  ++FontGenerationRef();
  return n;
}

int AddFontResourceA(const char* path) { return AddFontResourceExA(path, 0, nullptr); }

BOOL RemoveFontResourceExA(const char* path, DWORD, void*) {
  if (!path) return FALSE;
  Library& lib = Lib();
  // Compared exactly with the path given when adding, so a font added through a .fot is removed by
  // the .fot's path. A path added twice has two entries, and one call removes the first of them.
  auto it = std::find_if(lib.added.begin(), lib.added.end(), [&](const auto& a) { return a.first == path; });
  if (it == lib.added.end()) return FALSE;
  lib.added.erase(it);
  RebuildConfig(lib);  // fontconfig cannot drop one added file
  ++FontGenerationRef();
  return TRUE;
}

BOOL RemoveFontResourceA(const char* path) { return RemoveFontResourceExA(path, 0, nullptr); }

// Calls proc for each matching face and charset and returns its last result. It returns 1 when
// nothing matched, and 0 for bad arguments or as soon as proc returns 0.
int EnumFontFamiliesExA(HDC h, const LOGFONTA* font, FONTENUMPROCA proc, LPARAM data, DWORD) {
  if (!GetDC(h) || !font || !proc) return 0;
  Library& lib = Lib();
  LoadFaces(lib);
  char buf[LF_FACESIZE + 1] = {};
  std::memcpy(buf, font->lfFaceName, LF_FACESIZE);
  std::string wantFace = Lower(buf);
  const BYTE wantSet = font->lfCharSet;
  int result = 1;
  std::vector<std::string> seenFamilies;
  // A face that stands in for the one asked is listed under the asked name,
  // as the interface lists its substitutes.
  std::string listAs;
  std::string matchFace = wantFace;
  if (!wantFace.empty() && FamilyFaces(lib, wantFace).empty()) {
    if (const char* sub = Substitute(wantFace)) {
      matchFace = Lower(sub);
      listAs = buf;
    }
  }
  // Copy: a callback may add fonts.
  std::vector<FaceEntry> faces = lib.faces;
  for (FaceEntry& e : faces) {
    if (!matchFace.empty() && Lower(e.family) != matchFace) continue;
    if (wantFace.empty()) {
      // Without a face name, one entry per family.
      if (std::find(seenFamilies.begin(), seenFamilies.end(), e.family) != seenFamilies.end()) continue;
      seenFamilies.push_back(e.family);
    }
    LoadInfo(e);
    for (BYTE cs : e.charsets) {
      // DEFAULT_CHARSET means no filter: a face with Western and Cyrillic charsets is then
      // reported twice, once for each.
      if (wantSet != DEFAULT_CHARSET && cs != wantSet) continue;
      ENUMLOGFONTEXA elf;
      LOGFONTA& lf = elf.elfLogFont;
      lf.lfHeight = 16;
      lf.lfWeight = e.weight;
      lf.lfItalic = e.italic ? 1 : 0;
      lf.lfCharSet = cs;
      lf.lfOutPrecision = e.truetype ? OUT_TT_ONLY_PRECIS : OUT_DEFAULT_PRECIS;
      lf.lfQuality = DRAFT_QUALITY;
      lf.lfPitchAndFamily = e.pitchFamily;
      const std::string& shown = listAs.empty() ? e.family : listAs;
      std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", shown.c_str());
      std::snprintf(reinterpret_cast<char*>(elf.elfFullName), sizeof elf.elfFullName, "%s %s", shown.c_str(),
                    e.style.c_str());
      std::snprintf(reinterpret_cast<char*>(elf.elfStyle), sizeof elf.elfStyle, "%s", e.style.c_str());
      std::snprintf(reinterpret_cast<char*>(elf.elfScript), sizeof elf.elfScript, "%s", ScriptName(cs));
      NEWTEXTMETRICEXA ntm;
      LOGFONTA probe = lf;
      probe.lfHeight = -16;
      // The probe uses the real family name, while lf may carry the name asked for. Metrics thus
      // come from the listed family without another round of substitution.
      std::snprintf(probe.lfFaceName, sizeof probe.lfFaceName, "%s", e.family.c_str());
      auto impl = MakeFont(probe, -16);
      // Copies just the TEXTMETRIC part; the fields that belong to NEWTEXTMETRIC are filled in
      // below.
      static_cast<TEXTMETRICA&>(ntm.ntmTm) = impl->tm;
      // Makes the metrics agree with the charset being reported, whichever one MakeFont settled
      // on.
      ntm.ntmTm.tmCharSet = cs;
      // Uses the same limit of 600 for bold as MakeFont does. A bold italic face gets both flags,
      // and NTM_REGULAR is set when neither applies.
      ntm.ntmTm.ntmFlags = (e.italic ? NTM_ITALIC : 0) | (e.weight >= 600 ? NTM_BOLD : 0) |
                           (!e.italic && e.weight < 600 ? NTM_REGULAR : 0);
      ntm.ntmTm.ntmSizeEM = static_cast<UINT>(impl->face ? impl->face->units_per_EM : 16);
      ntm.ntmTm.ntmCellHeight = static_cast<UINT>(impl->tm.tmHeight);
      ntm.ntmTm.ntmAvgWidth = static_cast<UINT>(impl->tm.tmAveCharWidth);
      ntm.ntmFontSig = e.sig;
      DWORD type = e.truetype ? TRUETYPE_FONTTYPE : RASTER_FONTTYPE;
      result = proc(&elf.elfLogFont, &ntm.ntmTm, type, data);
      if (result == 0) return 0;
    }
  }
  return result;
}

}  // namespace plat
