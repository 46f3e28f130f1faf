/*
 * Checks that a resource's kind follows from the last three characters of its name, through one
 * table of names and expected kinds.
 */
#include "foundation/resource_kind.h"

#include <gtest/gtest.h>

namespace {

// The comparison ignores case and looks for no dot, so "noextwav" counts as a wave. The name has
// to be longer than three characters: "xbmp" is a picture, but "bmp" is not. Endings outside the
// known set give Other, which is why "photo.jpeg", compared as "peg", does not match "jpg". A new
// extension of four letters would therefore have to be listed by its last three.
TEST(ResourceKind, FromTheLastThreeCharactersOfTheName) {
  struct Case {
    const char* name;
    KSTResourceKind kind;
  };
  const Case cases[] = {
      {"PICTURE.BMP", KSTResourceKind::Picture},
      {"picture.bmp", KSTResourceKind::Picture},
      {"a.gif", KSTResourceKind::Picture},
      {"a.Tif", KSTResourceKind::Picture},
      {"a.tga", KSTResourceKind::Picture},
      {"a.png", KSTResourceKind::Picture},
      {"a.jpg", KSTResourceKind::Picture},
      {"a.pcx", KSTResourceKind::Picture},
      {"a.pcd", KSTResourceKind::Picture},
      {"a.cgm", KSTResourceKind::Picture},
      {"photo.jpeg", KSTResourceKind::Other},  // its last three are "peg"
      {"a.wmf", KSTResourceKind::Metafile},
      {"a.EMF", KSTResourceKind::EnhancedMetafile},
      {"a.wav", KSTResourceKind::Wave},
      {"a.mid", KSTResourceKind::Midi},
      {"song.RMI", KSTResourceKind::Midi},
      {"a.flc", KSTResourceKind::Flic},
      {"a.fli", KSTResourceKind::Flic},
      {"a.avi", KSTResourceKind::Avi},
      {"a.txt", KSTResourceKind::PlainText},
      {"a.mpg", KSTResourceKind::MciVideo},
      {"a.mov", KSTResourceKind::MciVideo},
      {"a.vob", KSTResourceKind::MciVideo},
      {"a.cdr", KSTResourceKind::Drawing},
      {"a.rtf", KSTResourceKind::RichText},
      {"noextwav", KSTResourceKind::Wave},  // no dot needed
      {"xbmp", KSTResourceKind::Picture},
      {"bmp", KSTResourceKind::Other},  // three characters or fewer
      {"a.b", KSTResourceKind::Other},
      {"", KSTResourceKind::Other},
      {"a.doc", KSTResourceKind::Other},
      {"pics\\logo.BmP", KSTResourceKind::Picture},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KSTResourceKindFromExtension(c.name), c.kind) << c.name;
  }
}

}  // namespace
