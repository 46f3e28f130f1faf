// The chapter's random page moves over its shuffled order.

#include "engine/chapter.h"
#include "engine/page.h"

int KSTChapter::CountPages() const {
  int n = 0;
  for (KSTRecursiveObjectContainer* node = GetBottomChild(); node != nullptr; node = node->GetNextSibling()) {
    if (KSTAsPage(node) != nullptr) ++n;
  }
  return n;
}

KSTPage* KSTChapter::GetPageAt(int index) const {
  int n = 0;
  for (KSTRecursiveObjectContainer* node = GetBottomChild(); node != nullptr; node = node->GetNextSibling()) {
    if (KSTPage* page = KSTAsPage(node)) {
      if (n++ == index) return page;
    }
  }
  return nullptr;
}

KSTPage* KSTChapter::RandomPage(const KSTObjectCode& current) {
  const int count = CountPages();
  if (count == 0) return nullptr;
  if (mShuffleOrder == nullptr || mShuffleOrder->GetCount() != count) {
    mShuffleOrder = std::make_unique<KSTShuffleOrder>();
    mShuffleOrder->Build(count);
  }
  mShuffleOrder->Shuffle();
  return NextShuffledPage(current);
}

KSTPage* KSTChapter::NextShuffledPage(const KSTObjectCode& current) {
  const int count = CountPages();
  if (mShuffleOrder == nullptr || mShuffleOrder->GetCount() != count) return RandomPage(current);
  // Every page is tried at least once before giving up; when every page
  // carries the current code any of them is the answer.
  KSTPage* picked = nullptr;
  for (int attempt = 0; attempt <= 2 * count; ++attempt) {
    picked = GetPageAt(mShuffleOrder->Next());
    if (picked == nullptr) return nullptr;
    if (count == 1 || !(picked->GetCode() == current)) return picked;
    mShuffleOrder->Shuffle();
  }
  for (int i = 0; i < count; ++i) {
    KSTPage* page = GetPageAt(i);
    if (!(page->GetCode() == current)) return page;
  }
  return picked;
}
