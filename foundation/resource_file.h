#pragma once
// The readers behind every resource. KSTExternalResourceFile reads a file
// that the file manager finds for an external identifier;
// KSTInternalResourceFile reads the data item of a top-level folder of the
// shared publication file, holding a lock on it while open. The resource
// manager opens a file around each block load.

#include <cstdint>
#include <memory>

#include "foundation/file_manager.h"
#include "foundation/resource_identifier.h"
#include "foundation/zp_string.h"

class KSTFileRecordScope;
class ZpFile;

class KSTResourceFile {
 public:
  KSTResourceFile() = default;
  KSTResourceFile(const KSTResourceFile&) = delete;
  KSTResourceFile& operator=(const KSTResourceFile&) = delete;
  virtual ~KSTResourceFile() = default;

  virtual bool Open() = 0;
  virtual void Close() = 0;
  virtual bool Read(void* buffer, std::uint32_t count, std::uint32_t* got) = 0;
  // origin 0 from the start, 1 from the current position, 2 from the end.
  virtual bool Seek(std::int64_t offset, int origin) = 0;
  virtual void GetSize(std::int64_t& size) = 0;
  virtual bool Exists() = 0;
  virtual bool IsSameAs(KSTResourceFile& other) = 0;
  virtual std::int32_t GetKind() = 0;
  // Whether the content changed since this object was made.
  virtual bool HasChanged() { return false; }
};

class KSTExternalResourceFile : public KSTResourceFile {
 public:
  // The file comes from the application's file manager; none when the
  // identifier does not resolve.
  explicit KSTExternalResourceFile(const KSTExternalResourceIdentifier& identifier);
  ~KSTExternalResourceFile() override;

  bool Open() override;
  void Close() override;
  bool Read(void* buffer, std::uint32_t count, std::uint32_t* got) override;
  bool Seek(std::int64_t offset, int origin) override;
  void GetSize(std::int64_t& size) override;
  bool Exists() override;
  bool IsSameAs(KSTResourceFile& other) override;
  std::int32_t GetKind() override { return mIdentifier.GetKind(); }
  // A fresh file for the identifier differs from the held one in path,
  // size or time; also when the identifier no longer resolves.
  bool HasChanged() override;

  // The resolved path, empty without a file.
  void GetName(ZpString& name) const;
  const KSTExternalResourceIdentifier& GetIdentifier() const { return mIdentifier; }

 private:
  std::unique_ptr<ZpFile> mFile;
  KSTExternalResourceIdentifier mIdentifier;
};

class KSTInternalResourceFile : public KSTResourceFile {
 public:
  explicit KSTInternalResourceFile(const KSTInternalResourceIdentifier& identifier);
  ~KSTInternalResourceFile() override;

  // Takes a lock on the publication file and opens the top folder with the
  // identifier's key; false when either fails, also for a corrupt folder.
  bool Open() override;
  void Close() override;
  bool Read(void* buffer, std::uint32_t count, std::uint32_t* got) override;
  bool Seek(std::int64_t offset, int origin) override;
  // The data item's size, 0 when the folder cannot be opened.
  void GetSize(std::int64_t& size) override;
  bool Exists() override { return true; }
  bool IsSameAs(KSTResourceFile& other) override;
  std::int32_t GetKind() override { return mIdentifier.kind; }

  bool IsOpen() const { return mScope != nullptr; }
  const KSTInternalResourceIdentifier& GetIdentifier() const { return mIdentifier; }

 private:
  std::unique_ptr<KSTFileRecordScope> mScope;
  std::unique_ptr<KSTPublicationFileLock> mLock;
  KSTInternalResourceIdentifier mIdentifier;
};
