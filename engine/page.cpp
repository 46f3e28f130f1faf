#include "engine/page.h"

#include "kstfile/kst_file.h"

KSTPage::KSTPage(KSTClassCode classCode, std::int32_t instance) : KSTFileObject(classCode, instance) {
  mPageCode = GetCode();
  Lock();
}

KSTPage::~KSTPage() {
  UnloadBody();
  Unlock();
}

void KSTPage::ReadBody(KSTFile& file) {
  KSTFileRecordScope scope(file);
  scope.Open(GetCode(), 8, false, true, true);
  try {
    ReadChildren(file);
  } catch (...) {
    UnloadBody();
    throw;
  }
  scope.Close();
}

void KSTPage::UnloadBody() {
  while (KSTRecursiveObjectContainer* child = GetBottomChild()) {
    Remove(child, false);
    delete child;
  }
}
