/*
 * Loads an effect's stored name and properties, and copies them deeply, so two parameter sets
 * never share one properties record. Read empties the old content first, then takes the name, then
 * has the class registry build a record from the child folder's class code and lets that record
 * read itself.
 */
#include "display/fx_manager.h"

#include "engine/events.h"
#include "foundation/class_registry.h"
#include "foundation/exceptions.h"
#include "kstfile/kst_file.h"

void KSTFXManager::FXParams::CopyFrom(const FXParams& other) {
  if (&other == this) return;
  mName = other.mName;
  mProperties = other.mProperties != nullptr ? other.mProperties->Clone() : nullptr;
}

void KSTFXManager::FXParams::Read(KSTFile& file) {
  mName.GetString().Free();
  mProperties.reset();
  try {
    KSTKeylessFolderScope folder(file);
    mName.Read(file);
    KSTObjectCode key = KSTObjectCode::None();
    if (file.GetFirstChildCode(key, 4) && key.GetClassCode() != 0xFFFFFFFFu) {
      std::unique_ptr<KSTCodedObject> made = KSTClassRegistry::Instance().Create(key.GetClassCode(), -1);
      if (auto* record = dynamic_cast<KSTFileDataObject*>(made.get())) {
        record->Read(file);
        if (dynamic_cast<FXProperties*>(record) != nullptr) {
          // A record of any other class has been read but stays with made, which destroys it; a
          // matching one changes owner here.
          made.release();
          mProperties.reset(static_cast<FXProperties*>(record));
        }
      }
    }
  } catch (KSTException* failure) {
    // The exception arrives as a pointer, so the handler has to delete it.
    delete failure;
    mName.GetString().Free();
    mProperties.reset();
  } catch (...) {
    mName.GetString().Free();
    mProperties.reset();
  }
}

void KSTFX::Start(int /*reverse*/) {
  mState = State::Running;
  ScheduleIn(0);
}

// The effects register here as they land; until then no name matches.
std::unique_ptr<KSTFX> KSTFXManager::CreateEffect(const FXParams& /*params*/, KSTDrawingSurface* /*newPicture*/,
                                                  KSTDrawingSurface* /*oldPicture*/, KSTDrawingSurface* /*target*/) {
  return nullptr;
}
