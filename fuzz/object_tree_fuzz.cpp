// A publication file is outside input: reading its object tree must end,
// within the stack, whatever the nesting, lengths and codes say. The input
// is the body of top folder 0, read as the children of a page.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "engine/object_tree.h"
#include "engine/page_instance.h"
#include "foundation/class_registry.h"
#include "kstfile/compiled_file.h"
#include "kstfile/zp_file.h"
#include "platform/system/path.h"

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

std::string Setup() {
  // Codes whose first bytes are easy to reach: 01 00 01 00 and 00 00 00 00.
  KSTClassRegistry::Instance().Register(1, 1, &KSTMakeStoredObject<FuzzObject>);
  KSTClassRegistry::Instance().Register(0, 0, &KSTMakeStoredObject<FuzzObject>);
  return (std::filesystem::temp_directory_path() / ("kst_tree_fuzz_" + std::to_string(std::random_device{}()) + ".kst")).string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = Setup();
  {
    // Header: version, one slot at offset 0; top folder 0: L, key 0, body.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::uint32_t length = static_cast<std::uint32_t>(size + 4);
    const std::uint32_t header[5] = {0x04000003u, 1, 0, length, 0};
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  KSTCompiledFile file(std::make_unique<ZpWin32File>(plat::StoredPathFromHost(path).c_str()));
  if (!file.Open(false, false)) return 0;
  const std::uint8_t key[4] = {0, 0, 0, 0};
  try {
    file.OpenFolder(key, 4, false, true, false);
    KSTPageInstance page;
    try {
      page.ReadChildren(file);
    } catch (const KSTFileException&) {
    }
    while (KSTRecursiveObjectContainer* child = page.GetBottomChild()) {
      page.Remove(child, false);
      delete child;
    }
  } catch (const KSTFileException&) {
  }
  return 0;
}
