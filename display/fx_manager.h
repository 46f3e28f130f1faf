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
#include "display/kst_rect.h"
#include "engine/update_controller.h"
#include "foundation/zp_string.h"

class KSTDrawingSurface;
class KSTFile;

// A running transition. The effects themselves are subclasses; the base
// only keeps the state the views and the screen buffer ask about.
class KSTFX : public KSTUpdateTarget {
 public:
  enum class State { Idle = 0, Running = 1, Done = 2 };

  KSTFX() = default;
  ~KSTFX() override = default;

  void Update(std::uint32_t& /*due*/) override {}
  // Composes the running effect into a rectangle when its surface is
  // redrawn.
  virtual void Paint(const KSTRect& /*source*/, const KSTRect& /*dest*/) {}
  // Running, due at once.
  virtual void Start(int reverse);
  virtual bool IsDone() const { return mState == State::Done; }
  virtual bool CanRunModal(int /*pageFlag*/) { return false; }
  virtual void RunModal(const KSTRect& /*rect*/, int /*pageFlag*/, int /*reverse*/) {}

  State GetState() const { return mState; }

 protected:
  State mState = State::Idle;
};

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

  // A new effect for the parameters, owned by the caller; null for an
  // empty name or one that no effect is registered under.
  virtual std::unique_ptr<KSTFX> CreateEffect(const FXParams& params, KSTDrawingSurface* newPicture,
                                              KSTDrawingSurface* oldPicture, KSTDrawingSurface* target);
};
