#pragma once
// Internal: resolved fonts (a FreeType face at one size, or the built-in
// test font), their metrics and glyph cache, shared by the font and text
// files.

#include <string>
#include <unordered_map>

#include "platform/gdi/gdi_internal.h"

typedef struct FT_FaceRec_* FT_Face;

namespace plat::gdi {

struct Glyph {
  int advance = 0;  // pixels along the baseline
  int abcA = 0;     // left bearing
  int abcB = 0;     // ink width
  int left = 0;     // bitmap offset from the pen position
  int top = 0;      // bitmap rows above the baseline
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> coverage;  // 0..255, rows top-down
};

struct FontImpl {
  FontImpl() = default;
  ~FontImpl();
  FontImpl(const FontImpl&) = delete;
  FontImpl& operator=(const FontImpl&) = delete;

  bool test = false;        // the built-in fixed-metric font
  FT_Face face = nullptr;
  bool symbolMap = false;   // glyphs looked up through the symbol character map
  bool scalable = true;
  TEXTMETRICA tm;
  int em = 16;
  std::string faceName;
  BYTE quality = DEFAULT_QUALITY;
  bool synthBold = false;
  bool synthItalic = false;
  int escapement = 0;       // tenths of a degree
  int underlinePos = 1;     // below the baseline
  int underlineThick = 1;
  int strikePos = 4;        // above the baseline
  int strikeThick = 1;
  std::unordered_map<std::uint64_t, Glyph> cache;
  std::size_t cacheBytes = 0;  // coverage held by the cache, kept bounded

  // The glyph of a character (a code point, or a byte for symbol fonts).
  const Glyph& Get(std::uint32_t ch, bool antialias);
  int Advance(std::uint32_t ch) { return Get(ch, true).advance; }
};

// A font object's resolved font for a device height (lfHeight in device
// units, sign kept).
FontImpl* ResolveFont(FontObj& font, int deviceHeight);
// Changes whenever the set of faces does, so resolved fonts are redone.
std::uint32_t FontGeneration();
bool FontAntialiased(const FontImpl& f);

// One character of text: its code point and how many bytes it took.
struct TextUnit {
  std::uint32_t ch;
  int bytes;
};
std::vector<TextUnit> DecodeText(const FontImpl& f, const char* text, int count);

}  // namespace plat::gdi
