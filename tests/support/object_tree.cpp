/*
 * Generates a publication of chapters, pages and nested objects, plus resource folders, from
 * counts and optional callbacks. Pages are shared out over the chapters and objects over the
 * pages, while running counters keep instance numbers unique across the whole file. The tree also
 * records the codes it used, so a caller can look up what was written. Equal options give equal
 * filler bytes.
 */
#include "tests/support/object_tree.h"

#include <algorithm>

namespace kst_test {

ByteVector FillerBytes(std::uint32_t seed, std::size_t count) {
  ByteVector out(count);
  std::uint32_t x = seed * 2654435761u + 0x9E3779B9u;
  for (std::size_t i = 0; i < count; ++i) {
    // xorshift32: cheap, deterministic, not all zeros for any seed.
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    out[i] = static_cast<std::uint8_t>(x >> 24);
  }
  return out;
}

namespace {

struct PageBuilder {
  const ObjectTreeOptions& options;
  const std::vector<ObjectCode>& codes;  // this page's objects, page-local order

  RecordBuilder Data(const ObjectCode& code) const {
    if (options.objectData) return options.objectData(code);
    // Mixing the instance number into the seed gives objects different filler that is still
    // repeatable.
    return RecordBuilder(FillerBytes(options.seed ^ static_cast<std::uint32_t>(code.instance),
                                     options.objectDataBytes));
  }

  Folder Build(std::size_t j, std::vector<ObjectCode>& order) const {
    // Recorded before the children, so the order is parent first: 8 objects with 2 children each
    // give 0, 2, 6, 7, 3, 1, 4, 5.
    order.push_back(codes[j]);
    Folder f = ObjectFolder(codes[j], Data(codes[j]));
    f.NoEvents();
    const std::size_t c = options.childrenPerObject;
    if (c > 0) {
      // With c = 2, objects 0 and 1 are roots, 0 gets 2 and 3, and 1 gets 4 and 5. Each index has
      // one parent, and a child's index is always above its parent's, so the recursion ends. With
      // c = 1 the page is a single chain as deep as its object count.
      for (std::size_t k = (j + 1) * c; k < (j + 2) * c && k < codes.size(); ++k) {
        f.Child(Build(k, order));
      }
    }
    return f;
  }

  void AddTo(Folder& page, std::vector<ObjectCode>& order) const {
    const std::size_t roots =
        options.childrenPerObject > 0 ? std::min<std::size_t>(options.childrenPerObject, codes.size())
                                      : codes.size();
    for (std::size_t j = 0; j < roots; ++j) page.Child(Build(j, order));
  }
};

// Shares `total` as evenly as possible over `parts`, earlier parts first.
std::uint32_t Share(std::uint32_t total, std::uint32_t parts, std::uint32_t index) {
  // Sharing 10 over 4 gives 3, 3, 2, 2. `parts` must not be 0.
  return total / parts + (index < total % parts ? 1 : 0);
}

}  // namespace

ObjectTree MakeObjectTree(const ObjectTreeOptions& options) {
  ObjectTree tree;
  tree.writer.SetFormatVersion(options.formatVersion);

  RecordBuilder pubData =
      options.publicationData ? options.publicationData() : RecordBuilder().U32(24);
  Folder publication = RecordFolder(0, 1, pubData);
  // These three keyless records must precede the chapters, because WalkObjectTree opens them by
  // position before it lists keyed children.
  publication.Child(KeylessFolder(RecordBuilder().U32(0)));
  publication.Child(KeylessFolder(RecordBuilder().U8(0)));
  publication.Child(KeylessFolder(
      options.publicationProperties ? options.publicationProperties() : RecordBuilder()));

  // At least one chapter and one page keep the divisions in Share valid.
  const std::uint32_t chapters = std::max<std::uint32_t>(options.chapters, 1);
  const std::uint32_t pages = std::max<std::uint32_t>(options.pages, 1);
  std::uint32_t nextPage = 0;
  std::uint32_t nextObject = 0;
  for (std::uint32_t c = 0; c < chapters; ++c) {
    ObjectCode chapterCode{0, 2, static_cast<std::int32_t>(c + 1)};
    tree.chapters.push_back(chapterCode);
    Folder chapter = ObjectFolder(chapterCode);
    chapter.Child(KeylessFolder(options.chapterProperties ? options.chapterProperties(chapterCode)
                                                          : RecordBuilder()));
    const std::uint32_t chapterPages = Share(pages, chapters, c);
    for (std::uint32_t p = 0; p < chapterPages; ++p, ++nextPage) {
      ObjectCode pageCode{0, 4, static_cast<std::int32_t>(nextPage + 1)};
      tree.pages.push_back(pageCode);
      Folder page = ObjectFolder(pageCode, options.pageData ? options.pageData(pageCode)
                                                            : RecordBuilder());
      std::vector<ObjectCode> codes;
      const std::uint32_t pageObjects = Share(options.objects, pages, nextPage);
      for (std::uint32_t k = 0; k < pageObjects; ++k, ++nextObject) {
        codes.push_back({options.objectGroup, options.objectClassId,
                         static_cast<std::int32_t>(nextObject + 1)});
      }
      PageBuilder{options, codes}.AddTo(page, tree.objects);
      chapter.Child(std::move(page));
    }
    publication.Child(std::move(chapter));
  }
  tree.writer.TopFolder(0).Child(std::move(publication));

  // Numbering starts at 1 because top folder 0 holds the publication.
  for (std::uint32_t r = 1; r <= options.resources; ++r) {
    tree.writer.Resource(r, FillerBytes(options.seed + 0x10000u + r, options.resourceBytes));
  }
  return tree;
}

}  // namespace kst_test
