// A publication file is outside input: reading its object tree must end,
// within the stack, whatever the nesting, lengths and codes say. The input
// is a whole file; the children of top folder 0 are read as a page's.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/object_tree.h"
#include "engine/page_instance.h"
#include "foundation/class_registry.h"
#include "kstfile/compiled_file.h"
#include "tests/support/memory_file.h"

namespace {

class FuzzObject : public KSTObject {
 public:
  class Properties : public KSTObjectObjectProperties {
   public:
    void Read(KSTFile& file) override { value = file.ReadI32(); }
    std::int32_t value = 0;
  };
  FuzzObject(KSTClassCode classCode, std::int32_t instance) : KSTObject(classCode, instance) {}
  FuzzObject(const FuzzObject&) = default;
  std::unique_ptr<KSTObject> Clone() const override { return std::make_unique<FuzzObject>(*this); }
  KSTObjectProperties* GetProperties() override { return &properties; }
  bool Validate() override { return properties.value != -1; }
  Properties properties;
};

bool Setup() {
  KSTClassRegistry::Instance().Register(1, 1, &KSTMakeStoredObject<FuzzObject>);
  KSTClassRegistry::Instance().Register(0, 0, &KSTMakeStoredObject<FuzzObject>);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = Setup();
  (void)ready;
  KSTCompiledFile file(std::make_unique<kst_test::MemoryFile>(std::vector<std::uint8_t>(data, data + size)));
  if (!file.Open(false, false)) return 0;
  const std::uint8_t key[4] = {0, 0, 0, 0};
  KSTPageInstance page;
  try {
    file.OpenFolder(key, 4, false, true, false);
    page.ReadChildren(file);
  } catch (const KSTFileException&) {
  }
  // Walk what was read, and clone it as a second view would.
  KSTContainerCursor cursor(page);
  std::size_t seen = 0;
  for (KSTRecursiveObjectContainer* n = cursor.Last(true); n != nullptr; n = cursor.Previous(true)) ++seen;
  cursor.Release();
  while (KSTRecursiveObjectContainer* child = page.GetBottomChild()) {
    page.Remove(child, false);
    if (auto* object = KSTAsObject(child)) object->Clone().reset();
    delete child;
  }
  return 0;
}
