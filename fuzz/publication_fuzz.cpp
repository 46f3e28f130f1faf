// A publication file is outside input: reading the publication at start-up
// must end without a fault whatever its counts, sizes and codes say, and
// answer either a publication or nothing. The input is a whole file.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/page.h"
#include "engine/publication.h"
#include "foundation/class_registry.h"
#include "kstfile/compiled_file.h"
#include "tests/support/memory_file.h"

namespace {

bool Setup() {
  KSTRegisterAllClasses(KSTClassRegistry::Instance());
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = Setup();
  (void)ready;
  KSTCompiledFile file(std::make_unique<kst_test::MemoryFile>(std::vector<std::uint8_t>(data, data + size)));
  if (!file.Open(false, false)) return 0;
  std::unique_ptr<KSTPlayerPublication> publication = KSTLoadPlayerPublication(file);
  if (publication == nullptr) return 0;
  // Use what was read the way the start-up does.
  KSTWindowPlacement rect;
  publication->GetWindowRect(rect, KSTWindowMetrics{1024, 768, 19, 4, 4, 1, 1});
  const KSTObjectCode first = publication->FindFirstPage();
  if (!first.IsZero()) {
    publication->NextPage(first);
    publication->PreviousPage(first);
  }
  publication->CheckChapterPassword(publication->GetFirstChapterCode());
  for (KSTRecursiveObjectContainer* n = publication->GetBottomChild(); n != nullptr; n = n->GetNextSibling()) {
    if (auto* chapter = KSTAsChapter(n)) {
      KSTWindowPlacement own;
      chapter->GetWindowRect(own, KSTWindowMetrics{1024, 768, 19, 4, 4, 1, 1});
      chapter->GetWindowStyle();
    }
  }
  return 0;
}
