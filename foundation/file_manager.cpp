#include "foundation/file_manager.h"

#include <cstring>

#include "engine/app.h"
#include "kstfile/compiled_file.h"
#include "kstfile/zp_file.h"
#include "platform/system/path.h"

KSTFileManager::KSTFileManager() {
  const plat::DWORD drives = plat::GetLogicalDrives();
  for (int i = 0; i < 32; ++i) {
    if ((drives & (plat::DWORD{1} << i)) == 0) continue;
    const char name[3] = {static_cast<char>('A' + i), ':', '\0'};
    if (plat::GetDriveTypeA(name) == plat::DRIVE_CDROM) {
      mCdromRoot.Assign(name);
      break;
    }
  }
}

KSTFileManager::~KSTFileManager() = default;

ZpString KSTFileManager::FolderOfPath(const char* path) {
  if (path == nullptr) return ZpString();
  const char* end = nullptr;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '\\' || *p == '/') end = p + 1;
  }
  if (end == nullptr) {
    // A drive alone ("D:x.kst") still names a folder.
    if (path[0] != '\0' && path[1] == ':') return ZpString(path, 2);
    return ZpString();
  }
  return ZpString(path, static_cast<std::int32_t>(end - path));
}

bool KSTFileManager::ResolvePath(const KSTExternalResourceIdentifier& identifier, ZpString& path) const {
  const ZpString& stored = identifier.GetPath();
  const char* text = stored.CStr();
  switch (static_cast<KSTResourceLocation>(identifier.GetLocation())) {
    case KSTResourceLocation::AsStored:
      path.Assign(stored);
      return true;
    case KSTResourceLocation::PublicationFolder: {
      ZpString full(mPublicationFolder);
      full.Append(stored);
      path.Assign(full);
      return true;
    }
    case KSTResourceLocation::CdromRoot: {
      ZpString full;
      if (mCdromRoot.GetLength() > 0) {
        full.Assign(mCdromRoot);
        if (text[0] != '\\') full.Append("\\");
        full.Append(text);
      } else {
        // Without a CD-ROM drive the disc's content is looked for beside
        // the publication, never at the root of the current drive (which
        // here is the root of the host file system).
        while (*text == '\\' || *text == '/') ++text;
        full.Assign(mPublicationFolder);
        full.Append(text);
      }
      path.Assign(full);
      return true;
    }
  }
  return false;
}

std::unique_ptr<ZpFile> KSTFileManager::NewFile(const KSTExternalResourceIdentifier& identifier) const {
  ZpString path;
  if (!ResolvePath(identifier, path)) return nullptr;
  // Kind 2 (picture) gets the picture readers' file once they exist.
  return std::make_unique<ZpWin32File>(path.CStr());
}

// ---------------------------------------------------------------------------

KSTPublicationFileRef::KSTPublicationFileRef(const KSTExternalResourceIdentifier& identifier)
    : mIdentifier(identifier) {}

KSTPublicationFileRef::~KSTPublicationFileRef() = default;

KSTCompiledFile* KSTPublicationFileRef::Open() {
  if (mOpenCount > 0) {
    ++mOpenCount;
    return mFile.get();
  }
  KSTApp* app = KSTGetApp();
  KSTFileManager* manager = app != nullptr ? app->GetFileManager() : nullptr;
  if (manager == nullptr) return nullptr;
  std::unique_ptr<ZpFile> file = manager->NewFile(mIdentifier);
  if (file == nullptr) return nullptr;
  auto compiled = std::make_unique<KSTCompiledFile>(std::move(file));
  if (!compiled->Open(false, false)) return nullptr;
  mFile = std::move(compiled);
  mOpenCount = 1;
  return mFile.get();
}

int KSTPublicationFileRef::Close() {
  // An unmatched close would otherwise push the count below zero and make
  // the next open hand out a file that is gone.
  if (mOpenCount <= 0) return 0;
  if (--mOpenCount == 0 && mFile != nullptr) {
    mFile->Close();
    mFile.reset();
  }
  return 0;
}

// ---------------------------------------------------------------------------

bool KSTPublicationFileLock::Open() {
  if (mFile != nullptr) return true;
  KSTApp* app = KSTGetApp();
  KSTPublicationFileRef* ref = app != nullptr ? app->GetPublicationFileRef() : nullptr;
  if (ref == nullptr) return false;
  mFile = ref->Open();
  if (mFile == nullptr) return false;
  mRef = ref;
  return true;
}

void KSTPublicationFileLock::Close() {
  if (mFile == nullptr) return;
  mFile = nullptr;
  KSTPublicationFileRef* ref = mRef;
  mRef = nullptr;
  ref->Close();
}
