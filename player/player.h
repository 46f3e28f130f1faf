#pragma once
// The application: KSTPlayer holds the managers every part reaches through
// the services interface, the event queue with its tick, the run views and
// the receiver lookup; KSTPlayerApp (player_app.h) adds the publication,
// the start-up and shutdown, and the main loop. The player is itself the
// receiver (0,0,1) of page moves, exit requests, quit, beep and search.

#include <cstdint>
#include <memory>
#include <vector>

#include "display/run_view.h"
#include "engine/app.h"
#include "engine/event_queue.h"
#include "engine/receiver_table.h"
#include "engine/score_manager.h"
#include "engine/update_controller.h"
#include "player/timer_window.h"

class KSTPage;
class KSTPlayerGotoPageAction;

inline constexpr KSTObjectCode kKSTPlayerCode{0, 0, 1};
inline constexpr KSTObjectCode kKSTSoundManagerCode{0, 0, 2};
inline constexpr KSTObjectCode kKSTPrinterCode{0, 0, 12};

class KSTPlayer : public KSTActionReceiver, public KSTTimerTickReceiver, public KSTApp {
 public:
  // Becomes the global application; notes the start time.
  KSTPlayer();
  KSTPlayer(const KSTPlayer&) = delete;
  KSTPlayer& operator=(const KSTPlayer&) = delete;
  ~KSTPlayer() override;

  // 100 beep, 101 go to a page, 102 exit request, 103 quit, 105 search.
  bool ReceiveAction(KSTObjectAction& action, KSTActionContext& context) override;
  virtual bool IsValid();
  // The first coded object of the publication tree (children's children
  // included) with that class code and instance.
  KSTCodedObject* FindPublicationObject(KSTClassCode classCode, std::int32_t instance);

  // Moves to the page the action names (a page code, or a move relative to
  // the view): whether the move was made or deferred until the view's
  // running effect is done. A page that cannot be found, entered or loaded
  // is no move, and the view keeps what it showed.
  virtual bool GotoPage(KSTPlayerGotoPageAction& action);
  // Shows the exit page for its time and then quits, or quits at once.
  virtual bool RequestExit(KSTPlayerGotoPageAction& action);
  virtual bool Quit(KSTObjectAction& action) = 0;
  // A new view for the page's chapter, appended to the run views; null
  // when none can be made.
  virtual KSTRunView* OpenChapterWindow(KSTPage& page) = 0;
  // The page the view shows leaves it, and the queued actions of that view
  // and page are dropped.
  void ReleaseShownPage(KSTRunView& view);
  // The first run view with the code, or null.
  KSTRunView* FindRunView(const KSTObjectCode& code) const;

  // Delivers every queued action that is due at `now`.
  void Tick(std::uint32_t now) override;
  // The receiver's answer; false when no receiver takes the action's codes.
  bool DeliverAction(KSTObjectAction& action);
  void RefreshViews();

  // The services interface, the part the player holds.
  KSTResourceManager* GetResourceManager() override { return mResourceManager; }
  KSTSoundManager* GetSoundManager() override { return mSoundManager; }
  KSTActionReceiverTable* GetReceiverTable() override { return &mReceiverTable; }
  KSTUpdateController* GetUpdateController() override { return &mUpdateController; }
  KSTVariableList* GetVariables() override { return &mScoreManager.GetVariables(); }
  KSTScoreManager* GetScoreManager() override { return &mScoreManager; }
  std::uint32_t GetLastMessageTime() override { return mLastMessageTime; }
  KSTActionReceiver* FindReceiver(const KSTObjectCode& target, const KSTObjectCode& view,
                                  const KSTObjectCode& page) override;
  void PostAction(std::uint32_t delayMs, KSTObjectAction* action, KSTEventCondition* condition) override;
  bool BroadcastAction(KSTObjectAction& action) override;
  KSTPalette* GetPalette() override;
  bool HasNoUserActivity() override;
  void SetUsePublicationCursor(bool use) override;
  bool GetUsePublicationCursor() override { return mUsePublicationCursor; }

  // Run views, the main view first. The player owns them.
  void AddRunView(std::unique_ptr<KSTRunView> view) { mRunViews.push_back(std::move(view)); }
  const std::vector<std::unique_ptr<KSTRunView>>& GetRunViews() const { return mRunViews; }
  KSTEventQ* GetEventQueue() const { return mEventQueue.get(); }
  std::uint32_t GetStartTime() const { return mStartTime; }
  bool HasMmx() const { return mMmx != 0; }

 protected:
  // The parts other pieces build. Each is null until its piece lands.
  virtual KSTActionReceiver* GetSoundManagerReceiver();
  virtual KSTActionReceiver* GetPrinterReceiver() { return nullptr; }
  virtual KSTActionReceiver* GetPublicationReceiver() { return nullptr; }
  virtual KSTRecursiveObjectContainer* GetPublicationTree() { return nullptr; }

  std::int32_t mMmx = 0;
  bool mSearchWindowOpen = false;
  KSTResourceManager* mResourceManager = nullptr;  // owned; made by its piece
  KSTSoundManager* mSoundManager = nullptr;        // owned; made by its piece
  KSTUpdateController mUpdateController;
  KSTScoreManager mScoreManager;
  std::unique_ptr<KSTEventQ> mEventQueue;
  std::unique_ptr<KSTTimerWindow> mTimerWindow;
  std::uint32_t mLastMessageTime = 0;
  std::vector<std::unique_ptr<KSTRunView>> mRunViews;
  KSTActionReceiverTable mReceiverTable;
  bool mQuitInProgress = false;
  bool mOleContainerWanted = false;  // set by the publication reader
  std::vector<std::uint8_t> mSearchDictionary;  // set by the publication reader
  bool mUsePublicationCursor = false;
  std::uint32_t mStartTime = 0;
};
