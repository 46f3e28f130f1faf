#pragma once
// The two records that name a resource: a file beside the publication or on
// the CD-ROM drive (external), or a top-level folder of the publication file
// (internal). Both carry a resource kind (KSTResourceKind values, but stored
// kinds may be any number).

#include <cstdint>

#include "foundation/coded_object.h"
#include "foundation/resource_kind.h"
#include "foundation/zp_string.h"

// Where an external path is relative to.
enum class KSTResourceLocation : std::int16_t {
  AsStored = -1,
  PublicationFolder = 1,
  CdromRoot = 2,
};

class KSTExternalResourceIdentifier : public KSTFileDataObject {
 public:
  // Location as stored, empty path, kind 1.
  KSTExternalResourceIdentifier() = default;
  KSTExternalResourceIdentifier(std::int16_t location, const char* path, std::int32_t kind);
  KSTExternalResourceIdentifier(const KSTExternalResourceIdentifier&) = default;
  KSTExternalResourceIdentifier& operator=(const KSTExternalResourceIdentifier&) = default;

  // Stored as a keyless child folder of the record that holds it: the path,
  // the location code (2 bytes) and the kind (1 byte, signed). A record
  // that ends before the kind gives kind 0.
  void Read(KSTFile& file) override;
  bool Validate() override { return true; }

  // Path texts equal byte for byte (case-sensitive), same location, same kind.
  bool Equals(const KSTExternalResourceIdentifier& other) const;
  void Assign(const KSTExternalResourceIdentifier& other);

  std::int16_t GetLocation() const { return mLocation; }
  const ZpString& GetPath() const { return mPath.GetString(); }
  std::int32_t GetKind() const { return mKind; }
  void SetLocation(std::int16_t location) { mLocation = location; }
  void SetPath(const char* path) { mPath.GetString().Assign(path); }
  void SetKind(std::int32_t kind) { mKind = kind; }

 private:
  std::int16_t mLocation = static_cast<std::int16_t>(KSTResourceLocation::AsStored);
  KSTString mPath;
  std::int32_t mKind = static_cast<std::int32_t>(KSTResourceKind::Other);
};

struct KSTInternalResourceIdentifier {
  // The number of the top-level folder that holds the resource.
  std::int32_t key = -1;
  std::int32_t kind = static_cast<std::int32_t>(KSTResourceKind::Other);

  // 4 bytes of key, then 1 byte into the low byte of the kind (its upper
  // bytes keep their value); a short read raises the incomplete-read
  // exception.
  void Read(KSTFile& file);
  bool Equals(const KSTInternalResourceIdentifier& other) const { return key == other.key && kind == other.kind; }
  void Assign(const KSTInternalResourceIdentifier& other) { *this = other; }
};
