/*
 * Builds three named publications as byte vectors: one with passwords, a cursor and several
 * chapters, one with a palette, and one with a shortened properties record. The first two go
 * through PublicationRecord::Writer; the third is put together by hand.
 */
#include "tests/support/publication_seeds.h"

#include "tests/support/publication_records.h"

namespace kst_test {

std::vector<std::pair<std::string, ByteVector>> PublicationSeeds() {
  std::vector<std::pair<std::string, ByteVector>> seeds;
  auto chapter = [](std::int32_t n, std::vector<ObjectCode> pages, std::uint8_t ownWindow) {
    ChapterPropertiesRecord c;
    c.ownWindow = ownWindow;
    c.title = "Chapter";
    return ChapterFolder(ObjectCode{0, 2, n}, c, pages);
  };
  {
    PublicationRecord p;
    p.properties.title = "Seed";
    p.dictionary = {1, 2, 3, 4, 5};
    p.ole = 1;
    p.properties.hasPasswords = 1;
    // The second entry is the shortest terminated one: a zero length and the zero code, 12 bytes.
    p.properties.passwords = {PasswordRecord{"Key", {ObjectCode{0, 2, 1}, ObjectCode{0, 2, 2}}},
                              PasswordRecord{"", {}}};
    p.properties.defaultCursor = ResourceIdentifierRecord{"a.cur", 1, 1};
    seeds.emplace_back("full", p.Writer({chapter(1, {{0, 4, 1}, {0, 4, 2}}, 0), chapter(2, {}, 1),
                                         chapter(3, {{0, 4, 3}}, 1)})
                                   .Bytes());
  }
  {
    PublicationRecord p;
    // Build writes the palette only at this depth; here it is a count of 4 and 16 colour bytes.
    p.colourDepth = 8;
    p.palette = {0x000000, 0xFFFFFF, 0x808080, 0xFF0000};
    seeds.emplace_back("palette", p.Writer({chapter(1, {{0, 4, 1}}, 0)}).Bytes());
  }
  {
    PublicationRecord p;
    p.properties.flags = 0x7;
    // An older properties record: cut after the window style.
    PublicationWriter w;
    // Assembled by hand because PublicationRecord::Build writes the properties uncut. The children
    // keep its order: dictionary, OLE, properties.
    Folder cut = RecordFolder(0, 1, RecordBuilder().U32(16));
    cut.Child(KeylessFolder(RecordBuilder().U32(0)));
    cut.Child(KeylessFolder(RecordBuilder().U8(0)));
    // With an empty title the cut leaves 31 bytes, and no cursor folders follow.
    cut.Child(KeylessFolder(p.properties.Data().Truncate(p.properties.EndOf(PublicationField::WindowStyle))));
    cut.Child(chapter(1, {{0, 4, 1}}, 0));
    w.TopFolder(0).Child(std::move(cut));
    seeds.emplace_back("older", w.Bytes());
  }
  return seeds;
}

}  // namespace kst_test
