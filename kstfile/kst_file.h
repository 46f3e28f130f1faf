#pragma once
// TEMPORARY stand-in until the foundation branch lands; replaced by its file.
#include <cstdint>
#include "foundation/object_code.h"

class KSTFile {
 public:
  virtual ~KSTFile() = default;
  virtual void ReadExact(void* buffer, std::uint32_t n) = 0;
  virtual void OpenFolder(const void* key, int keyLength, bool write, bool cache, bool openData) = 0;
  virtual void CloseFolder() = 0;
  virtual bool GetFirstChildCode(KSTObjectCode& code, int keyLength) = 0;
  virtual bool GetNextChildCode(KSTObjectCode& code, int keyLength) = 0;
  virtual void CountSkippedObject() = 0;
};

class KSTFileRecordScope {
 public:
  explicit KSTFileRecordScope(KSTFile& f) : file_(f) {}
  ~KSTFileRecordScope() { Close(); }
  void Open(const KSTObjectCode& code, int keyLength, bool write, bool cache, bool openData) {
    std::uint8_t key[8];
    code.ToBytes(key);
    file_.OpenFolder(key, keyLength, write, cache, openData);
    opened_ = true;
  }
  void Close() {
    if (opened_) file_.CloseFolder();
    opened_ = false;
  }

 private:
  KSTFile& file_;
  bool opened_ = false;
};
