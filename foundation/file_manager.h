#pragma once
// Turns a publication's stored paths into files. KSTFileManager finds the
// CD-ROM drive once, keeps the publication's folder and resolves an external
// resource identifier by its location code (see docs/publication-paths.md).
// KSTPublicationFileRef is the one shared, counted opening of the
// publication file; KSTPublicationFileLock is one reader's scoped use of it.

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/coded_object.h"
#include "foundation/resource_identifier.h"
#include "foundation/zp_string.h"

class KSTCompiledFile;
class ZpFile;

// A device the file manager knows of; the player adds none.
class KSTDevice {
 public:
  virtual ~KSTDevice() = default;
};

class KSTFileManager : public KSTFileDataObject {
 public:
  // Looks for the first CD-ROM drive among the logical drives, A: upwards.
  KSTFileManager();
  ~KSTFileManager() override;

  // The drive and directory of a path, ending with its last backslash (or
  // slash); empty when the path names no folder.
  static ZpString FolderOfPath(const char* path);

  // The drive and directory of the publication file, ending with a backslash.
  void SetPublicationFolder(const char* folder) { mPublicationFolder.Assign(folder); }
  ZpString GetPublicationFolder() const { return mPublicationFolder; }
  // Letter and colon ("D:"), or empty when there is no CD-ROM drive.
  const ZpString& GetCdromRoot() const { return mCdromRoot; }

  // The full path for the identifier; false for a location code that cannot
  // be resolved. Nothing checks that the file exists.
  virtual bool ResolvePath(const KSTExternalResourceIdentifier& identifier, ZpString& path) const;
  // A new, unopened file for the identifier, or null when its path cannot be
  // resolved. Pictures will open through the picture readers; until they
  // are built every kind opens as plain data.
  std::unique_ptr<ZpFile> NewFile(const KSTExternalResourceIdentifier& identifier) const;

 private:
  std::vector<std::unique_ptr<KSTDevice>> mDevices;
  ZpString mPublicationFolder;
  ZpString mCdromRoot;
};

// The player's file manager only adds behaviour elsewhere.
class KSTPlayerFileManager : public KSTFileManager {
 public:
  bool ResolvePath(const KSTExternalResourceIdentifier& identifier, ZpString& path) const override {
    return KSTFileManager::ResolvePath(identifier, path);
  }
};

class KSTPublicationFileRef {
 public:
  explicit KSTPublicationFileRef(const KSTExternalResourceIdentifier& identifier);
  KSTPublicationFileRef(const KSTPublicationFileRef&) = delete;
  KSTPublicationFileRef& operator=(const KSTPublicationFileRef&) = delete;
  ~KSTPublicationFileRef();

  // The open file, counted; the first open makes it through the
  // application's file manager. Null when it cannot be opened.
  KSTCompiledFile* Open();
  // The close that brings the count to 0 closes and deletes the file.
  // Answers 0.
  int Close();

  std::int32_t GetOpenCount() const { return mOpenCount; }
  const KSTExternalResourceIdentifier& GetIdentifier() const { return mIdentifier; }

 private:
  KSTExternalResourceIdentifier mIdentifier;
  std::int32_t mOpenCount = 0;
  std::unique_ptr<KSTCompiledFile> mFile;
};

// One reader's use of the publication file; released when it goes out of
// scope, also by an exception.
class KSTPublicationFileLock {
 public:
  KSTPublicationFileLock() = default;
  KSTPublicationFileLock(const KSTPublicationFileLock&) = delete;
  KSTPublicationFileLock& operator=(const KSTPublicationFileLock&) = delete;
  ~KSTPublicationFileLock() { Close(); }

  // Opens through the application's publication file reference; answers
  // whether a file came.
  bool Open();
  void Close();
  KSTCompiledFile* GetFile() const { return mFile; }

 private:
  KSTPublicationFileRef* mRef = nullptr;
  KSTCompiledFile* mFile = nullptr;
};
