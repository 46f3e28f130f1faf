// A stand-in for the application behind KSTApp: it holds a receiver table,
// hands out the managers a test gives it, answers the questions the way the
// player does, and records every report and action it is handed. While it
// lives it is the global application.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/app.h"
#include "engine/receiver_table.h"

namespace kst_test {

class RecordingApp : public KSTApp {
 public:
  RecordingApp();
  ~RecordingApp();

  // What tests set.
  KSTResourceManager* resourceManager = nullptr;
  KSTSoundManager* soundManager = nullptr;
  KSTFXManager* fxManager = nullptr;
  KSTPublicationFileRef* publicationFileRef = nullptr;
  KSTFileManager* fileManager = nullptr;
  KSTPageManager* pageManager = nullptr;
  KSTUpdateController* updateController = nullptr;
  KSTVariableList* variables = nullptr;
  KSTScoreManager* scoreManager = nullptr;
  KSTPlayerPublication* publication = nullptr;
  KSTPalette* palette = nullptr;
  std::uint32_t lastMessageTime = 0;
  bool noUserActivity = true;
  bool connectToInternet = true;

  // What the app was told.
  struct Posted {
    std::uint32_t delayMs;
    KSTObjectAction* action;       // not deleted here: the test that posts owns
    KSTEventCondition* condition;  // what it posted
  };
  std::vector<Posted> posted;
  std::vector<KSTObjectAction*> sent;
  std::vector<KSTObjectAction*> broadcast;
  std::vector<KSTObjectCode> missingPages;
  std::vector<int> windowErrors;
  std::vector<int> resourceErrors;
  std::vector<std::string> retryFiles;
  int searchLaunches = 0;
  bool usePublicationCursor = false;

  KSTActionReceiverTable receiverTable;

  KSTResourceManager* GetResourceManager() override { return resourceManager; }
  KSTSoundManager* GetSoundManager() override { return soundManager; }
  KSTActionReceiverTable* GetReceiverTable() override { return &receiverTable; }
  KSTFXManager* GetFXManager() override { return fxManager; }
  KSTPublicationFileRef* GetPublicationFileRef() override { return publicationFileRef; }
  KSTFileManager* GetFileManager() override { return fileManager; }
  KSTPageManager* GetPageManager() override { return pageManager; }
  KSTUpdateController* GetUpdateController() override { return updateController; }
  KSTVariableList* GetVariables() override { return variables; }
  KSTScoreManager* GetScoreManager() override { return scoreManager; }
  plat::HINSTANCE GetInstanceHandle() override { return plat::HINSTANCE{}; }
  std::uint32_t GetLastMessageTime() override { return lastMessageTime; }
  // Only the receiver table: the fixed receivers are the application's.
  KSTActionReceiver* FindReceiver(const KSTObjectCode& target, const KSTObjectCode& view,
                                  const KSTObjectCode& page) override {
    return receiverTable.Find(target, view, page);
  }
  int AskRetryFile(const char* fileName, int code, int flag) override;
  void ReportMissingPage(const KSTObjectCode& page) override { missingPages.push_back(page); }
  void ReservedSlot15() override {}
  void RaiseMidiError(int errorCode) override;
  void RaiseWaveError(int errorCode) override;
  void ReportWindowError(int code) override { windowErrors.push_back(code); }
  void ReportResourceError(int code) override { resourceErrors.push_back(code); }
  bool AskConnectToInternet() override { return connectToInternet; }
  void PostAction(std::uint32_t delayMs, KSTObjectAction* action, KSTEventCondition* condition) override {
    posted.push_back({delayMs, action, condition});
  }
  void SendAction(KSTObjectAction& action) override { sent.push_back(&action); }
  bool BroadcastAction(KSTObjectAction& action) override {
    broadcast.push_back(&action);
    return false;
  }
  KSTPlayerPublication* GetPublication() override { return publication; }
  KSTPalette* GetPalette() override { return palette; }
  bool HasNoUserActivity() override { return noUserActivity; }
  void LaunchSearch() override { ++searchLaunches; }
  void SetUsePublicationCursor(bool use) override { usePublicationCursor = use; }
  bool GetUsePublicationCursor() override { return usePublicationCursor; }
  std::uint32_t GetVersionWord() override { return 0x40000; }

 private:
  KSTApp* previous_;
};

}  // namespace kst_test
