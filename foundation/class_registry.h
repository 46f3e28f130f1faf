#pragma once
// Maps a stored class code to a factory that makes an empty object of that
// class, ready to read itself. Readers that meet a stored code ask the
// registry for the object and then read and validate it themselves.
//
// Classes are registered explicitly by KSTRegisterAllClasses at start-up
// rather than by static initialisers, which a linker may drop together with
// an otherwise unreferenced object file.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "foundation/coded_object.h"

class KSTClassRegistry {
 public:
  // Makes the object for (class code, instance) as its stored-object base
  // (KSTFileObject for objects, KSTFileDataObject for records), or null.
  using Factory = std::unique_ptr<KSTCodedObject> (*)(KSTClassCode classCode, std::int32_t instance);

  struct Entry {
    std::int16_t group;
    std::int16_t classId;
    Factory factory;
  };

  // The program's registry.
  static KSTClassRegistry& Instance();

  KSTClassRegistry() = default;
  KSTClassRegistry(const KSTClassRegistry&) = delete;
  KSTClassRegistry& operator=(const KSTClassRegistry&) = delete;

  // A second registration of a code replaces its factory.
  void Register(std::int16_t group, std::int16_t classId, Factory factory);
  // Null for an unknown code; the factory's exceptions pass through.
  std::unique_ptr<KSTCodedObject> Create(KSTClassCode classCode, std::int32_t instance) const;
  bool IsRegistered(KSTClassCode classCode) const { return mIndex.count(classCode) != 0; }
  // Entries in registration order.
  const std::vector<Entry>& GetEntries() const { return mEntries; }

 private:
  std::vector<Entry> mEntries;
  std::unordered_map<KSTClassCode, std::size_t> mIndex;
};

// A factory for a class constructed from (class code, instance).
template <class T>
std::unique_ptr<KSTCodedObject> KSTMakeStoredObject(KSTClassCode classCode, std::int32_t instance) {
  return std::make_unique<T>(classCode, instance);
}

// Registers every stored class of the program. Called once at start-up,
// before the publication is read; tests call it on their own registry too.
void KSTRegisterAllClasses(KSTClassRegistry& registry);
