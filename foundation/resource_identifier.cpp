/*
 * Reads, compares and copies the two records that name a resource, one stored in a folder of its
 * own, the other inline in the record being read.
 */
#include "foundation/resource_identifier.h"

#include "kstfile/kst_file.h"

KSTExternalResourceIdentifier::KSTExternalResourceIdentifier(std::int16_t location, const char* path,
                                                             std::int32_t kind)
    : mLocation(location), mKind(kind) {
  SetPath(path);
}

void KSTExternalResourceIdentifier::Read(KSTFile& file) {
  file.OpenFolder(nullptr, 0, false, false, true);
  try {
    mPath.Read(file);
    mLocation = file.ReadI16();
    try {
      mKind = file.ReadI8();
    } catch (const KSTFileNonFatalException&) {
      mKind = 0;
    }
  } catch (...) {
    // Opened above, so it must be closed on a failure too before the exception goes on to the
    // caller.
    file.CloseFolder();
    throw;
  }
  file.CloseFolder();
}

bool KSTExternalResourceIdentifier::Equals(const KSTExternalResourceIdentifier& other) const {
  return GetPath().Equals(other.GetPath()) && mLocation == other.mLocation && mKind == other.mKind;
}

void KSTExternalResourceIdentifier::Assign(const KSTExternalResourceIdentifier& other) {
  mPath.GetString().Assign(other.GetPath());
  mLocation = other.mLocation;
  mKind = other.mKind;
}

void KSTInternalResourceIdentifier::Read(KSTFile& file) {
  key = file.ReadI32();
  const std::uint8_t low = file.ReadU8();
  // A kind of 1 and a stored byte of 12 give 12; a kind of 0x101 would give 0x10C.
  kind = static_cast<std::int32_t>((static_cast<std::uint32_t>(kind) & ~0xFFu) | low);
}
