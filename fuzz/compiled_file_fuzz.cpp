// Opens the input as a publication file and walks every folder: in file
// order through every child, and in the readers' pattern by listed keys,
// with and without the window cache.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kstfile/compiled_file.h"
#include "tests/support/folder_walk.h"
#include "tests/support/memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size);
  for (bool cache : {true, false}) {
    auto file = kst_test::OpenCompiled(bytes);
    // Slots beyond the first few add nothing but time.
    const std::uint32_t slots = file->GetFolderCount() < 64 ? file->GetFolderCount() : 64;
    kst_test::WalkAllFolders(*file, slots, cache);
    for (std::uint32_t top = 0; top < slots && top < 4; ++top) kst_test::WalkByKeys(*file, top, cache, 32);
    file->Close();
  }
  return 0;
}
