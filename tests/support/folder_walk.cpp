/*
 * Walks publication files in three ways and tallies what was met. WalkAllFolders opens children
 * without keys and carries on past corrupt folders and errors. WalkObjectTree follows one expected
 * layout and lets failures through, except for resource folders that do not open. WalkByKeys lists
 * child codes, opens each by key and tolerates nearly any failure. All of them work through the
 * file's current folder, so every successful open must be matched by a close before the walk goes
 * on at the level above.
 */
#include "tests/support/folder_walk.h"

#include <vector>

#include "foundation/zp_string.h"

namespace kst_test {
namespace {

void ReadData(KSTFile& file, WalkStats& stats, std::vector<std::uint8_t>& buffer) {
  std::uint32_t size = 0;
  file.GetDataSize(size);
  if (size == 0) return;  // nothing to read, and reading would throw
  // A data item may be larger than the buffer, so reading goes on until a call delivers 0 bytes.
  for (;;) {
    std::uint32_t got = 0;
    try {
      file.Read(buffer.data(), static_cast<std::uint32_t>(buffer.size()), &got);
    } catch (const KSTFileIncompleteReadException&) {
      return;  // no data item
    }
    if (got == 0) return;
    stats.dataBytes += got;
    // One byte in 64 is sampled from each piece: 130 bytes read add buffer[0], buffer[64] and
    // buffer[128].
    for (std::uint32_t i = 0; i < got; i += 64) stats.checksum = stats.checksum * 31 + buffer[i];
  }
}

}  // namespace

WalkStats WalkAllFolders(KSTFile& file, std::uint32_t slots, bool cache) {
  WalkStats stats;
  std::vector<std::uint8_t> buffer(0x10000);
  for (std::uint32_t top = 0; top < slots; ++top) {
    // The key is the folder number with its low byte first: 0x0102 becomes 02 01 00 00.
    const std::uint8_t key[4] = {static_cast<std::uint8_t>(top), static_cast<std::uint8_t>(top >> 8),
                                 static_cast<std::uint8_t>(top >> 16), static_cast<std::uint8_t>(top >> 24)};
    try {
      file.OpenFolder(key, 4, false, cache, true);
    } catch (const KSTFileNonFatalException&) {
      continue;
    } catch (const KSTFileCorruptFileException&) {
      ++stats.corrupt;
      continue;
    } catch (const KSTFileErrorException&) {
      ++stats.errors;
      continue;
    }
    ++stats.topFolders;
    ++stats.folders;
    ReadData(file, stats, buffer);
    // Counts the folders now open, the top folder included. A top folder with one childless child
    // goes 1, 2, 1, 0, and the step to 0 has already closed the top folder, so no further close
    // follows the loop.
    std::uint64_t depth = 1;
    while (depth > 0) {
      try {
        file.OpenFolder(nullptr, 0, false, cache, true);
        ++stats.folders;
        ++depth;
        ReadData(file, stats, buffer);
      } catch (const KSTFileFolderNotFoundException&) {
        // No child is left at this level, so the walk returns to the parent and continues with the
        // next sibling.
        file.CloseFolder();
        --depth;
      } catch (const KSTFileCorruptFileException&) {
        ++stats.corrupt;  // the search has passed over it
      } catch (const KSTFileErrorException&) {
        // Unlike a corrupt child, this gives up the rest of the current folder; staying at the
        // same depth could meet the same error without end.
        ++stats.errors;
        file.CloseFolder();
        --depth;
      }
    }
  }
  return stats;
}

namespace {

void OpenTopFolder(KSTFile& file, std::uint32_t top, bool cache) {
  const std::uint8_t key[4] = {static_cast<std::uint8_t>(top), static_cast<std::uint8_t>(top >> 8),
                               static_cast<std::uint8_t>(top >> 16), static_cast<std::uint8_t>(top >> 24)};
  file.OpenFolder(key, 4, false, cache, true);
}

// Opens exactly `count` children by position, so they must come before the keyed ones in the
// folder. A missing one throws to the caller.
void ReadKeyless(KSTFile& file, int count, WalkStats& stats, std::vector<std::uint8_t>& buffer) {
  for (int i = 0; i < count; ++i) {
    file.OpenFolder(nullptr, 0, false, false, true);
    ++stats.folders;
    ReadData(file, stats, buffer);
    file.CloseFolder();
  }
}

using ObjectReader = std::function<void(KSTFile&)>;

// An object: its data, its event list and map, then its child objects.
void WalkObject(KSTFile& file, int keyless, int childKeyless, WalkStats& stats, std::vector<std::uint8_t>& buffer,
                const ObjectReader* readObject) {
  ++stats.folders;
  // Walk passes keyless 0 for a page and 2 for the objects below it, so a page's own data is read
  // whole even when a reader is given.
  if (readObject && keyless > 0) {
    (*readObject)(file);
  } else {
    ReadData(file, stats, buffer);
  }
  ReadKeyless(file, keyless, stats, buffer);
  KSTObjectCode code;
  for (bool more = file.GetFirstChildCode(code, 8); more; more = file.GetNextChildCode(code, 8)) {
    // The scope ends with each pass of the loop, which makes the parent current again before
    // GetNextChildCode asks for its next child.
    KSTFileRecordScope scope(file);
    scope.Open(code, 8, false, true, true);
    WalkObject(file, childKeyless, childKeyless, stats, buffer, readObject);
  }
}

WalkStats Walk(KSTFile& file, std::uint32_t slots, bool cache, const ObjectReader* readObject) {
  WalkStats stats;
  std::vector<std::uint8_t> buffer(0x10000);
  OpenTopFolder(file, 0, cache);
  ++stats.topFolders;
  ++stats.folders;
  ReadData(file, stats, buffer);
  {
    // This block closes the publication record before the CloseFolder below closes top folder 0
    // around it.
    KSTFileRecordScope publication(file);
    publication.Open(KSTObjectCode{0, 1, 0}, 4, false, false, true);
    ++stats.folders;
    ReadData(file, stats, buffer);
    ReadKeyless(file, 3, stats, buffer);
    KSTObjectCode chapter;
    for (bool more = file.GetFirstChildCode(chapter, 8); more; more = file.GetNextChildCode(chapter, 8)) {
      KSTFileRecordScope scope(file);
      scope.Open(chapter, 8, false, true, true);
      // Chapter: its properties, then pages whose objects have two keyless
      // children each.
      ++stats.folders;
      ReadData(file, stats, buffer);
      ReadKeyless(file, 1, stats, buffer);
      KSTObjectCode page;
      for (bool p = file.GetFirstChildCode(page, 8); p; p = file.GetNextChildCode(page, 8)) {
        KSTFileRecordScope pageScope(file);
        pageScope.Open(page, 8, false, true, true);
        WalkObject(file, 0, 2, stats, buffer, readObject);
      }
    }
  }
  file.CloseFolder();
  for (std::uint32_t top = 1; top < slots; ++top) {
    try {
      // Only a resource folder may be absent; the same call for folder 0 above has no handler.
      OpenTopFolder(file, top, cache);
    } catch (const KSTFileNonFatalException&) {
      continue;
    }
    ++stats.topFolders;
    ++stats.folders;
    ReadData(file, stats, buffer);
    file.CloseFolder();
  }
  return stats;
}

}  // namespace

WalkStats WalkObjectTree(KSTFile& file, std::uint32_t slots, bool cache) { return Walk(file, slots, cache, nullptr); }

WalkStats WalkObjectTree(KSTFile& file, std::uint32_t slots, bool cache, const ObjectReader& readObject) {
  return Walk(file, slots, cache, &readObject);
}

namespace {

// Returns the number of folders opened below the current one, which it leaves open. The top
// folder's children are at depth 0, so a maxDepth of 0 opens none.
std::uint64_t WalkChildren(KSTFile& file, bool cache, int depth, int maxDepth) {
  if (depth >= maxDepth) return 0;
  std::uint64_t opened = 0;
  // Class-code keys first: they do not disturb the search below.
  KSTObjectCode code;
  for (bool more = file.GetFirstChildCode(code, 4); more; more = file.GetNextChildCode(code, 4)) {
  }
  std::vector<KSTObjectCode> codes;
  // The codes are collected before any child is opened, so the recursion cannot disturb the
  // listing. At most 256 children of a folder are followed.
  for (bool more = file.GetFirstChildCode(code, 8); more && codes.size() < 256; more = file.GetNextChildCode(code, 8)) {
    codes.push_back(code);
  }
  for (const KSTObjectCode& child : codes) {
    KSTFileRecordScope scope(file);
    try {
      scope.Open(child, 8, false, cache, true);
    } catch (const KSTFileException&) {
      continue;
    }
    ++opened;
    // A non-fatal failure, such as data too short for these fields, still lets the walk seek and
    // descend. Any other file exception skips the child's subtree, though the child stays counted.
    try {
      std::uint32_t size = 0;
      file.GetDataSize(size);
      KSTString text;
      text.Read(file);
      (void)file.ReadU16();
      (void)file.ReadU32();
    } catch (const KSTFileNonFatalException&) {
    } catch (const KSTFileException&) {
      continue;
    }
    try {
      if (file.SeekData(2, 0)) (void)file.ReadU8();
      if (file.SeekData(-1, 2)) (void)file.ReadU8();
    } catch (const KSTFileException&) {
    }
    opened += WalkChildren(file, cache, depth + 1, maxDepth);
  }
  return opened;
}

}  // namespace

std::uint64_t WalkByKeys(KSTFile& file, std::uint32_t topFolder, bool cache, int maxDepth) {
  const std::uint8_t key[4] = {static_cast<std::uint8_t>(topFolder), static_cast<std::uint8_t>(topFolder >> 8),
                               static_cast<std::uint8_t>(topFolder >> 16),
                               static_cast<std::uint8_t>(topFolder >> 24)};
  try {
    file.OpenFolder(key, 4, false, cache, true);
  } catch (const KSTFileException&) {
    return 0;
  }
  std::uint64_t opened = 1;
  // If the walk throws, the addition never takes place and the answer stays 1; the top folder is
  // closed either way.
  try {
    opened += WalkChildren(file, cache, 0, maxDepth);
  } catch (const KSTFileException&) {
  }
  file.CloseFolder();
  return opened;
}

}  // namespace kst_test
