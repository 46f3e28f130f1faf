/*
 * Reads the stored test object and counts its living instances through a member that adjusts one
 * shared counter.
 */
#include "tests/support/page_doubles.h"

#include "foundation/class_registry.h"
#include "foundation/exceptions.h"
#include "kstfile/kst_file.h"
#include "tests/support/page_records.h"

namespace kst_test {

namespace {
int gAlive = 0;
}

TestPageObject::Counter::Counter() { ++gAlive; }
// Copies count too; otherwise destroying a clone would push the total too low.
TestPageObject::Counter::Counter(const Counter&) { ++gAlive; }
TestPageObject::Counter::~Counter() { --gAlive; }

int TestPageObject::Alive() { return gAlive; }

void TestPageObject::Properties::Read(KSTFile& file) {
  // These four bytes are the whole data item that TestObjectFolder writes.
  value = file.ReadI32();
  KSTObjectObjectProperties::Read(file);
}

void TestPageObject::Read(KSTFile& file) {
  KSTObject::Read(file);
  if (properties.value == -2) throw KSTFileCorruptFileException();
}

void TestPageObject::RegisterClass() {
  KSTClassRegistry::Instance().Register(kTestObjectGroup, kTestObjectClassId, &KSTMakeStoredObject<TestPageObject>);
}

}  // namespace kst_test
