// Walks of a whole publication file, for tests, the fuzz target and the
// benchmark: every top folder, every folder below it in file order, every
// data item read to its end.
#pragma once

#include <cstdint>
#include <functional>

#include "kstfile/kst_file.h"

namespace kst_test {

struct WalkStats {
  std::uint64_t topFolders = 0;   // top folders that opened
  std::uint64_t folders = 0;      // every folder opened, top folders included
  std::uint64_t dataBytes = 0;    // bytes read from data items
  std::uint64_t corrupt = 0;      // folders refused with KSTFileCorruptFileException
  std::uint64_t errors = 0;       // KSTFileErrorException met
  std::uint64_t checksum = 0;     // over the bytes read, so the reads cannot be skipped
};

// Walks top folders 0 .. slots-1 (folders that do not open are passed
// over). Children are opened with key length 0, so keyed and keyless ones
// alike are met in file order. Iterative: any depth.
WalkStats WalkAllFolders(KSTFile& file, std::uint32_t slots, bool cache);

// The readers' pattern over a file laid out by MakeObjectTree (object_tree.h):
// top folder 0 and the publication record in it, its three keyless records,
// each chapter with its keyless properties, the pages, the objects with
// their keyless event list and map and their child objects, every data item
// read whole; then the resource folders 1 .. slots-1. Children are listed by
// their codes and opened by key, one pass over each folder.
WalkStats WalkObjectTree(KSTFile& file, std::uint32_t slots, bool cache);
// The same, with each page object's data read by `readObject` (field by
// field, as a reader would) instead of whole.
WalkStats WalkObjectTree(KSTFile& file, std::uint32_t slots, bool cache,
                         const std::function<void(KSTFile&)>& readObject);

// The readers' pattern in one top folder: list the child codes (key length
// 8 and 4), open each listed child by its key, read a string and a few
// fields, seek about in its data, and go on below it, up to maxDepth.
// Answers the folders opened that way.
std::uint64_t WalkByKeys(KSTFile& file, std::uint32_t topFolder, bool cache, int maxDepth);

}  // namespace kst_test
