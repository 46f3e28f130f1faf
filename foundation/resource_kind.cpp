/*
 * Maps a file name to a resource kind by comparing its last three characters with a fixed table.
 */
#include "foundation/resource_kind.h"

#include <cctype>

namespace {

struct Ending {
  const char* text;
  KSTResourceKind kind;
};

// Compared in this order; the first match wins.
constexpr Ending kEndings[] = {
    {"bmp", KSTResourceKind::Picture}, {"gif", KSTResourceKind::Picture},
    {"tif", KSTResourceKind::Picture}, {"tga", KSTResourceKind::Picture},
    {"png", KSTResourceKind::Picture}, {"jpg", KSTResourceKind::Picture},
    {"pcx", KSTResourceKind::Picture}, {"pcd", KSTResourceKind::Picture},
    {"cgm", KSTResourceKind::Picture}, {"wmf", KSTResourceKind::Metafile},
    {"emf", KSTResourceKind::EnhancedMetafile}, {"wav", KSTResourceKind::Wave},
    {"mid", KSTResourceKind::Midi}, {"rmi", KSTResourceKind::Midi},
    {"flc", KSTResourceKind::Flic}, {"fli", KSTResourceKind::Flic},
    {"avi", KSTResourceKind::Avi}, {"txt", KSTResourceKind::PlainText},
    {"mpg", KSTResourceKind::MciVideo}, {"mov", KSTResourceKind::MciVideo},
    {"vob", KSTResourceKind::MciVideo}, {"cdr", KSTResourceKind::Drawing},
    {"rtf", KSTResourceKind::RichText},
};

}  // namespace

// "photo.JPG" ends in "JPG" and gives Picture; "photo.jpeg" ends in "peg" and gives Other. A bare
// "bmp" is too short and gives Other, while "xbmp" gives Picture without a dot.
KSTResourceKind KSTResourceKindFromExtension(std::string_view fileName) {
  if (fileName.size() <= 3) return KSTResourceKind::Other;
  std::string_view last = fileName.substr(fileName.size() - 3);
  for (const Ending& e : kEndings) {
    bool same = true;
    for (int i = 0; i < 3 && same; ++i) {
      // tolower takes only EOF or values an unsigned char can hold, so a negative char must be
      // cast first. Only the name is folded, so the table texts must be lower case.
      same = std::tolower(static_cast<unsigned char>(last[i])) == e.text[i];
    }
    if (same) return e.kind;
  }
  return KSTResourceKind::Other;
}
