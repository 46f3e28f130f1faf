#include "foundation/class_registry.h"

KSTClassRegistry& KSTClassRegistry::Instance() {
  static KSTClassRegistry registry;
  return registry;
}

void KSTClassRegistry::Register(std::int16_t group, std::int16_t classId, Factory factory) {
  const KSTClassCode code = KSTMakeClassCode(group, classId);
  auto it = mIndex.find(code);
  if (it != mIndex.end()) {
    mEntries[it->second].factory = factory;
    return;
  }
  mIndex.emplace(code, mEntries.size());
  mEntries.push_back({group, classId, factory});
}

std::unique_ptr<KSTCodedObject> KSTClassRegistry::Create(KSTClassCode classCode, std::int32_t instance) const {
  auto it = mIndex.find(classCode);
  if (it == mIndex.end() || mEntries[it->second].factory == nullptr) return nullptr;
  return mEntries[it->second].factory(classCode, instance);
}
