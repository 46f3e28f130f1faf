/*
 * Reads resource bytes from one of two places: a ZpFile that the file manager finds for an
 * external identifier, or the data of a folder in the shared publication file. The external reader
 * gets its file once, in the constructor, and passes its calls on to it. The internal reader holds
 * nothing until Open takes the lock and then the folder, and Close gives them back in reverse. In
 * both, reading from a missing file or folder gives false or a size of 0, not an exception.
 */
#include "foundation/resource_file.h"

#include "engine/app.h"
#include "foundation/exceptions.h"
#include "kstfile/compiled_file.h"
#include "kstfile/kst_file.h"
#include "kstfile/zp_file.h"

KSTExternalResourceFile::KSTExternalResourceFile(const KSTExternalResourceIdentifier& identifier)
    : mIdentifier(identifier) {
  KSTApp* app = KSTGetApp();
  KSTFileManager* manager = app != nullptr ? app->GetFileManager() : nullptr;
  if (manager != nullptr) mFile = manager->NewFile(identifier);
  // The file keeps the size and time it is first asked; asking now pins
  // them to the moment this object was made, which HasChanged compares.
  if (mFile != nullptr) {
    std::int64_t size = 0, time = 0;
    mFile->GetSizeAndTime(&size, &time);
  }
}

// Defined here, where ZpFile is a complete type; the header only declares it, and unique_ptr needs
// the full type to delete it.
KSTExternalResourceFile::~KSTExternalResourceFile() = default;

bool KSTExternalResourceFile::Open() { return mFile != nullptr && mFile->Open(ZpFile::kRead); }

void KSTExternalResourceFile::Close() {
  if (mFile != nullptr) mFile->Close();
}

bool KSTExternalResourceFile::Read(void* buffer, std::uint32_t count, std::uint32_t* got) {
  if (got != nullptr) *got = 0;
  return mFile != nullptr && mFile->Read(buffer, count, got);
}

bool KSTExternalResourceFile::Seek(std::int64_t offset, int origin) {
  return mFile != nullptr && mFile->Seek(offset, origin);
}

void KSTExternalResourceFile::GetSize(std::int64_t& size) {
  std::int64_t time = 0;
  size = 0;
  if (mFile == nullptr || !mFile->GetSizeAndTime(&size, &time)) size = 0;
}

bool KSTExternalResourceFile::Exists() { return mFile != nullptr && mFile->Exists(); }

bool KSTExternalResourceFile::IsSameAs(KSTResourceFile& other) {
  auto* external = dynamic_cast<KSTExternalResourceFile*>(&other);
  if (external == nullptr || mFile == nullptr || external->mFile == nullptr) return false;
  return mFile->IsSameFile(*external->mFile);
}

// Also true when this object never got a file, even if the identifier resolves by now.
bool KSTExternalResourceFile::HasChanged() {
  KSTApp* app = KSTGetApp();
  KSTFileManager* manager = app != nullptr ? app->GetFileManager() : nullptr;
  std::unique_ptr<ZpFile> fresh = manager != nullptr ? manager->NewFile(mIdentifier) : nullptr;
  if (fresh == nullptr) return true;
  if (mFile == nullptr) return true;
  return !mFile->IsSameFile(*fresh);
}

void KSTExternalResourceFile::GetName(ZpString& name) const {
  if (mFile != nullptr) {
    name.Assign(mFile->GetPath());
  } else {
    name.Assign("");
  }
}

// ---------------------------------------------------------------------------

KSTInternalResourceFile::KSTInternalResourceFile(const KSTInternalResourceIdentifier& identifier)
    : mIdentifier(identifier) {}

// The explicit Close matters: members are destroyed in reverse order of declaration, which would
// let mLock go before mScope.
KSTInternalResourceFile::~KSTInternalResourceFile() { Close(); }

// Opens are not counted: a second Open returns true without a new lock, and one Close ends them
// all. Lock and scope are built in locals and move to the members only once both have succeeded,
// so mLock and mScope are set or empty together.
bool KSTInternalResourceFile::Open() {
  if (mScope != nullptr) return true;
  auto lock = std::make_unique<KSTPublicationFileLock>();
  if (!lock->Open()) return false;
  auto scope = std::make_unique<KSTFileRecordScope>(*lock->GetFile());
  try {
    scope->Open(KSTObjectCode::FromClassCode(static_cast<KSTClassCode>(mIdentifier.key), 0), 4, false, false,
                true);
  } catch (const KSTFileException&) {
    // Missing (non-fatal) or corrupt: either way there is no content to
    // read, and a registration or a load must not throw for it. The scope
    // has nothing open; the lock goes with it.
    return false;
  }
  mLock = std::move(lock);
  mScope = std::move(scope);
  return true;
}

void KSTInternalResourceFile::Close() {
  // The folder closes before the lock lets the file go.
  mScope.reset();
  mLock.reset();
}

bool KSTInternalResourceFile::Read(void* buffer, std::uint32_t count, std::uint32_t* got) {
  if (got != nullptr) *got = 0;
  if (mLock == nullptr) return false;
  // Counted in a local first, so that got may be null and stays 0 when the read throws.
  std::uint32_t n = 0;
  try {
    mLock->GetFile()->Read(buffer, count, &n);
  } catch (const KSTFileNonFatalException&) {
    return false;
  }
  if (got != nullptr) *got = n;
  return true;
}

bool KSTInternalResourceFile::Seek(std::int64_t offset, int origin) {
  if (mLock == nullptr) return false;
  try {
    return mLock->GetFile()->SeekData(offset, origin);
  } catch (const KSTFileException&) {
    // A folder without data cannot be positioned in; a load then fails.
    return false;
  }
}

void KSTInternalResourceFile::GetSize(std::int64_t& size) {
  size = 0;
  // True when this call has to open the folder itself. Only then does it close it again, so a
  // GetSize in the middle of a block load leaves the file open for the reads that follow.
  const bool opened = !IsOpen();
  if (opened && !Open()) return;
  std::uint32_t stored = 0;
  mLock->GetFile()->GetDataSize(stored);
  size = stored;
  if (opened) Close();
}

bool KSTInternalResourceFile::IsSameAs(KSTResourceFile& other) {
  auto* internal = dynamic_cast<KSTInternalResourceFile*>(&other);
  return internal != nullptr && internal->mIdentifier.Equals(mIdentifier);
}
