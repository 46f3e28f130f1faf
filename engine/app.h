#pragma once
// The application's services interface: everything a part of the engine may
// ask of the application (its managers, the receiver lookup, posting and
// delivering actions, error reports, a few questions). There is one
// application per process, reached through KSTGetApp(); the application sets
// the pointer when it is built and clears it when it goes, so code that runs
// after that (a receiver unregistering late) finds no application.

#include <cstdint>

#include "foundation/object_code.h"
#include "platform/types.h"

class KSTActionReceiver;
class KSTActionReceiverTable;
class KSTEventCondition;
class KSTFXManager;
class KSTFileManager;
class KSTObjectAction;
class KSTPageManager;
class KSTPalette;
class KSTPlayerPublication;
class KSTPublicationFileRef;
class KSTResourceManager;
class KSTScoreManager;
class KSTSoundManager;
class KSTUpdateController;
class KSTVariableList;

class KSTApp {
 public:
  KSTApp() = default;
  KSTApp(const KSTApp&) = delete;
  KSTApp& operator=(const KSTApp&) = delete;

  // Managers. Owned or embedded by the application; null when not made yet.
  virtual KSTResourceManager* GetResourceManager() = 0;
  virtual KSTSoundManager* GetSoundManager() = 0;
  virtual KSTActionReceiverTable* GetReceiverTable() = 0;
  virtual KSTFXManager* GetFXManager() = 0;
  virtual KSTPublicationFileRef* GetPublicationFileRef() = 0;
  virtual KSTFileManager* GetFileManager() = 0;
  virtual KSTPageManager* GetPageManager() = 0;
  virtual KSTUpdateController* GetUpdateController() = 0;
  // The publication's variables, held by the score manager.
  virtual KSTVariableList* GetVariables() = 0;
  virtual KSTScoreManager* GetScoreManager() = 0;
  virtual plat::HINSTANCE GetInstanceHandle() = 0;
  // The millisecond clock value the main loop or the tick stored last.
  virtual std::uint32_t GetLastMessageTime() = 0;

  // The receiver an action addressed to (target, view, page) goes to.
  virtual KSTActionReceiver* FindReceiver(const KSTObjectCode& target, const KSTObjectCode& view,
                                          const KSTObjectCode& page) = 0;

  // Expected failures. AskRetryFile answers 2 to retry; the player gives up.
  virtual int AskRetryFile(const char* fileName, int code, int flag) = 0;
  virtual void ReportMissingPage(const KSTObjectCode& page) = 0;
  virtual void ReservedSlot15() = 0;
  // Throw the device error as a KSTException pointer.
  virtual void RaiseMidiError(int errorCode) = 0;
  virtual void RaiseWaveError(int errorCode) = 0;
  virtual void ReportWindowError(int code) = 0;
  virtual void ReportResourceError(int code) = 0;
  virtual bool AskConnectToInternet() = 0;

  // Actions. PostAction takes ownership of the action and of the condition
  // (which may be null); SendAction and BroadcastAction leave the action
  // with the caller.
  virtual void PostAction(std::uint32_t delayMs, KSTObjectAction* action, KSTEventCondition* condition) = 0;
  virtual void SendAction(KSTObjectAction& action) = 0;
  virtual bool BroadcastAction(KSTObjectAction& action) = 0;

  virtual KSTPlayerPublication* GetPublication() = 0;
  virtual KSTPalette* GetPalette() = 0;
  virtual bool HasNoUserActivity() = 0;
  virtual void LaunchSearch() = 0;
  virtual void SetUsePublicationCursor(bool use) = 0;
  virtual bool GetUsePublicationCursor() = 0;
  virtual std::uint32_t GetVersionWord() = 0;

 protected:
  ~KSTApp() = default;
};

// The one application, or null before it is built and after it is gone.
KSTApp* KSTGetApp();
void KSTSetApp(KSTApp* app);
