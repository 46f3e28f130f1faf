#pragma once
// The bases of everything stored in a publication file. A KSTCodedObject
// holds its code; KSTFileObject (stored objects) and KSTFileDataObject
// (stored records) read themselves from the publication file and then
// validate themselves; KSTActionReceiver is a stored object that actions
// can be addressed to, entered in the receiver table while it is active.

#include "foundation/object_code.h"

class KSTApp;
class KSTFile;
class KSTObjectAction;
class KSTResourceManager;
class KSTRunView;
class KSTSoundManager;

// What a receiver gets with each action.
struct KSTActionContext {
  KSTApp* app = nullptr;
  KSTRunView* view = nullptr;  // the run view the action's view code names
  KSTResourceManager* resourceManager = nullptr;
  KSTSoundManager* soundManager = nullptr;
};

class KSTCodedObject {
 public:
  // The code starts as none; then the class code (group and class id as
  // one 32-bit value) and the instance are set.
  KSTCodedObject(KSTClassCode classCode, std::int32_t instance)
      : mCode(KSTObjectCode::FromClassCode(classCode, instance)) {}
  KSTCodedObject(const KSTCodedObject&) = default;
  KSTCodedObject& operator=(const KSTCodedObject&) = default;
  virtual ~KSTCodedObject() = default;

  const KSTObjectCode& GetCode() const { return mCode; }
  void SetCode(const KSTObjectCode& code) { mCode = code; }

 protected:
  KSTObjectCode mCode;
};

class KSTFileObject : public KSTCodedObject {
 public:
  KSTFileObject(KSTClassCode classCode, std::int32_t instance) : KSTCodedObject(classCode, instance) {}
  KSTFileObject(const KSTFileObject&) = default;

  // The file is positioned in the folder that holds the object's own folder.
  virtual void Read(KSTFile& /*file*/) {}
  // Asked right after a successful Read; false makes the reader drop it.
  virtual bool Validate() { return true; }
};

class KSTFileDataObject : public KSTCodedObject {
 public:
  KSTFileDataObject() : KSTCodedObject(0, 0) {}
  KSTFileDataObject(KSTClassCode classCode, std::int32_t instance) : KSTCodedObject(classCode, instance) {}
  KSTFileDataObject(const KSTFileDataObject&) = default;
  KSTFileDataObject& operator=(const KSTFileDataObject&) = default;

  virtual void Read(KSTFile& /*file*/) {}
  virtual bool Validate() { return true; }
};

class KSTActionReceiver : public KSTFileObject {
 public:
  KSTActionReceiver(KSTClassCode classCode, std::int32_t instance) : KSTFileObject(classCode, instance) {}
  // A copy has the same code but is not registered.
  KSTActionReceiver(const KSTActionReceiver& other) : KSTFileObject(other) {}
  KSTActionReceiver& operator=(const KSTActionReceiver&) = delete;
  // No receiver outlives its entry in the table.
  ~KSTActionReceiver() override { Unregister(); }

  // Answers whether the action was consumed.
  virtual bool ReceiveAction(KSTObjectAction& /*action*/, KSTActionContext& /*context*/) { return false; }
  // The code of the view that shows the receiver and of its page instance;
  // with the receiver's own code they key it in the receiver table, so they
  // must not change while it is registered.
  virtual KSTObjectCode GetHostCode() const { return KSTObjectCode::Zero(); }
  virtual KSTObjectCode GetPageCode() const { return KSTObjectCode::Zero(); }

  // Enters the application's receiver table; a second call does nothing.
  void Register();
  // Leaves the table when registered and the application still exists;
  // answers the table's result (the slot freed, or -1), else 0.
  int Unregister();
  bool IsRegistered() const { return mRegistered; }

 private:
  bool mRegistered = false;
};
