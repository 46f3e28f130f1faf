#include "engine/record_classes.h"

#include "engine/actions.h"
#include "engine/events.h"
#include "engine/triggers.h"
#include "foundation/class_registry.h"

void KSTRegisterEngineRecordClasses(KSTClassRegistry& registry) {
  // Events, conditions, the score and store-information actions and the
  // automatic-start trigger take their class's own code with instance 0
  // whatever they are asked for; their constructors see to it.
  registry.Register(3, 0, &KSTMakeStoredObject<KSTEvent>);
  registry.Register(3, 1, &KSTMakeStoredObject<KSTObjectAction>);
  registry.Register(3, 3, &KSTMakeStoredObject<KSTPlayerGotoPageAction>);
  registry.Register(3, 14, &KSTMakeStoredObject<KSTMouseTrigger>);
  registry.Register(3, 15, &KSTMakeStoredObject<KSTKeyboardTrigger>);
  registry.Register(3, 16, &KSTMakeStoredObject<KSTDropTrigger>);
  registry.Register(3, 17, &KSTMakeStoredObject<KSTSynchronizationTrigger>);
  registry.Register(3, 18, &KSTMakeStoredObject<KSTScoreObjectAction>);
  registry.Register(3, 19, &KSTMakeStoredObject<KSTStoreInfoObjectAction>);
  registry.Register(3, 20, &KSTMakeStoredObject<KSTPrinterAction>);
  registry.Register(3, 21, &KSTMakeStoredObject<KSTLaunchAction>);
  registry.Register(3, 22, &KSTMakeStoredObject<KSTAutoStartTrigger>);
  registry.Register(3, 23, &KSTMakeStoredObject<KSTEventCondition>);
  registry.Register(3, 24, &KSTMakeStoredObject<KSTBookmarkAction>);
  registry.Register(3, 25, &KSTMakeStoredObject<KSTBrowserAction>);
  registry.Register(3, 26, &KSTMakeStoredObject<KSTFrameStreamObjectAction>);
}
