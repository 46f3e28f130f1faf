#pragma once
// Stored transitions. An FXParams is the effect's name and its properties
// record; pages hold one for entering and one for leaving, graphical
// objects for showing and hiding, slides for their change. The effect
// manager turns parameters into running effects by name.
//
// Stored form, read in place inside the owner's record: the owner's next
// child folder by position, whose data item holds the name (an empty name
// is no transition), and whose first child folder, keyed by a 4-byte class
// code, is the properties record (a key of all one bits, or no child, is
// none).

#include <memory>

#include "foundation/coded_object.h"
#include "foundation/zp_string.h"

class KSTFile;

class KSTFXManager {
 public:
  // The base of every effect's properties record.
  class FXProperties : public KSTFileDataObject {
   public:
    FXProperties(KSTClassCode classCode, std::int32_t instance) : KSTFileDataObject(classCode, instance) {}
    FXProperties(const FXProperties&) = default;

    virtual std::unique_ptr<FXProperties> Clone() const = 0;
    // Field by field, with another record of the same class.
    virtual bool IsEqual(const FXProperties& other) const = 0;
  };

  class FXParams : public KSTFileDataObject {
   public:
    FXParams() = default;
    FXParams(const FXParams& other) : KSTFileDataObject(other) { CopyFrom(other); }
    FXParams& operator=(const FXParams& other) {
      CopyFrom(other);
      return *this;
    }

    // Every failure is caught: the parameters then say no transition, and
    // the folder that was opened is closed again.
    void Read(KSTFile& file) override;
    bool Validate() override { return true; }
    void CopyFrom(const FXParams& other);

    bool HasEffect() const { return mName.GetLength() > 0; }
    const ZpString& GetName() const { return mName.GetString(); }
    void SetName(const char* name) { mName.GetString().Assign(name); }
    FXProperties* GetProperties() const { return mProperties.get(); }
    void SetProperties(std::unique_ptr<FXProperties> properties) { mProperties = std::move(properties); }

   private:
    KSTString mName;
    std::unique_ptr<FXProperties> mProperties;
  };

  KSTFXManager() = default;
  KSTFXManager(const KSTFXManager&) = delete;
  KSTFXManager& operator=(const KSTFXManager&) = delete;
  virtual ~KSTFXManager() = default;
};
