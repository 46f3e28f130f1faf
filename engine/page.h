#pragma once
// KSTPage as far as the chapters need it: an entry of a chapter's page
// list that answers its code and can read its body (its objects) from the
// page's folder. The page record, KSTPlayerPage, further instances and the
// page manager come with the pages; until then this class stands in for
// them and is what the registry makes for class (0,4).

#include <cstdint>
#include <memory>

#include "engine/page_instance.h"
#include "foundation/coded_object.h"

class KSTPage : public KSTFileObject, public KSTPageInstance {
 public:
  KSTPage(KSTClassCode classCode, std::int32_t instance);
  KSTPage(const KSTPage&) = delete;
  KSTPage& operator=(const KSTPage&) = delete;
  // Deletes the objects of the page's own instance.
  ~KSTPage() override;

  // The page's header is read by the player's page; the stand-in has none.
  void Read(KSTFile& /*file*/) override {}
  bool Validate() override { return true; }
  // The instance part is valid for class id 4.
  bool IsValid() const { return GetCode().classId == 4; }

  // As the chapter's: the use count never goes below 0.
  bool Lock() override {
    ++mUseCount;
    return true;
  }
  void Unlock() override {
    if (mUseCount > 0) --mUseCount;
  }

  // Inside the chapter's folder: opens the page's folder and reads its
  // objects into the page's own instance. A body that fails half-way is
  // dropped whole, so that a later read starts clean.
  void ReadBody(KSTFile& file);
  // Deletes every object of the page's own instance.
  void UnloadBody();
};

inline KSTPage* KSTAsPage(KSTRecursiveObjectContainer* node) { return dynamic_cast<KSTPage*>(node); }
