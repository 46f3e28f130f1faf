/*
 * Carries actions from whoever raises them to the object that handles them, at once or after a
 * delay. PostAction puts a timed action into the event queue; Tick takes out what is due, tests
 * its condition and passes it to SendAction. DeliverAction fills in a context and asks
 * FindReceiver who answers to the target code, and BroadcastAction does this for the coded objects
 * of the pages shown. Codes meant for the player itself end in ReceiveAction. The run views and
 * the queue are shared by these steps, and the queue may be null.
 */
#include "player/player.h"

#include "media/sound_manager.h"

#include "engine/actions.h"
#include "engine/object_tree.h"
#include "foundation/exceptions.h"
#include "platform/system/clock.h"
#include "platform/system/messagebox.h"

KSTPlayer::KSTPlayer() : KSTActionReceiver(kKSTPlayerCode.GetClassCode(), kKSTPlayerCode.instance) {
  KSTSetApp(this);
  mStartTime = plat::timeGetTime();
  KSTSetVariableChangedNotifier(&KSTAnnounceVariableChanged);
}

KSTPlayer::~KSTPlayer() {
  // The notifier goes first, so that no variable change during the teardown is announced through a
  // player that is half gone.
  KSTSetVariableChangedNotifier({});
  // The views are cleared by hand while the other members still stand. Left to member destruction
  // they would outlive mReceiverTable, which is declared after them.
  mRunViews.clear();
  mTimerWindow.reset();
  mEventQueue.reset();
  if (KSTGetApp() == this) KSTSetApp(nullptr);
}

// For 101 and 102 true means that the code is known, not that the move was made: the answers of
// GotoPage and RequestExit are dropped.
bool KSTPlayer::ReceiveAction(KSTObjectAction& action, KSTActionContext& /*context*/) {
  switch (action.GetActionCode()) {
    case 100:
      plat::MessageBeep(0xFFFFFFFFu);
      return true;
    case 101:
      if (auto* move = dynamic_cast<KSTPlayerGotoPageAction*>(&action)) GotoPage(*move);
      return true;
    case 102:
      if (auto* move = dynamic_cast<KSTPlayerGotoPageAction*>(&action)) RequestExit(*move);
      return true;
    case 103:
      Quit(action);
      return true;
    case 105:
      LaunchSearch();
      return true;
    default:
      return false;
  }
}

bool KSTPlayer::IsValid() {
  if (GetCode().group != 0 || GetCode().classId != 0) return false;
  if (mEventQueue != nullptr) mEventQueue->IsValid();
  return true;
}

KSTCodedObject* KSTPlayer::FindPublicationObject(KSTClassCode classCode, std::int32_t instance) {
  KSTRecursiveObjectContainer* tree = GetPublicationTree();
  if (tree == nullptr) return nullptr;
  KSTContainerCursor cursor(*tree);
  for (KSTRecursiveObjectContainer* node = cursor.First(true); node != nullptr; node = cursor.Next(true)) {
    // Nodes of the tree that carry no object code fail the cast and are passed over.
    auto* coded = dynamic_cast<KSTCodedObject*>(node);
    if (coded != nullptr && coded->GetCode().GetClassCode() == classCode && coded->GetCode().instance == instance) {
      return coded;
    }
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Actions

void KSTPlayer::PostAction(std::uint32_t delayMs, KSTObjectAction* action, KSTEventCondition* condition) {
  // Both pointers are owned from the first line on, so an action that is dropped below is still
  // deleted together with its condition.
  std::unique_ptr<KSTObjectAction> owned(action);
  std::unique_ptr<KSTEventCondition> ownedCondition(condition);
  // Before the queue is made and after it is gone there is nowhere to wait.
  if (owned == nullptr || mEventQueue == nullptr) return;
  const std::uint32_t now = plat::timeGetTime();
  mEventQueue->Add(KSTEventQ::DueTime(now, delayMs), now, std::move(owned), std::move(ownedCondition));
}

void KSTPlayer::Tick(std::uint32_t now) {
  mLastMessageTime = now;
  if (mEventQueue == nullptr) return;
  // What is posted while this tick delivers waits for the next tick, even
  // when the grid puts it due now: a chain of zero delays cannot spin.
  const std::uint64_t stamp = mEventQueue->GetStamp();
  bool delivered = false;
  std::uint32_t lastDue = 0;
  KSTEventQ::Popped entry;
  // The clock is read again before every pop: a nested tick that stored a
  // later time lets this one take later entries too.
  while (mEventQueue != nullptr && mEventQueue->PopDue(mLastMessageTime, stamp, entry)) {
    // Entries with the same due time are shown together. With entries due at 100, 100 and 120 the
    // views are refreshed once before the third is delivered and once after the loop.
    if (delivered && entry.due != lastDue) RefreshViews();
    delivered = true;
    lastDue = entry.due;
    bool holds = true;
    if (entry.condition != nullptr) {
      // A condition that fails is a failed delivery: dropped like one.
      try {
        holds = entry.condition->Evaluate();
      } catch (KSTException* failure) {
        // These exceptions are thrown as pointers, so the handler has to delete them.
        delete failure;
        holds = false;
      } catch (...) {
        holds = false;
      }
    }
    // KSTPlayerApp's SendAction swallows what a receiver throws, so one failing action does not
    // keep the later ones from being delivered.
    if (holds) SendAction(*entry.action);
    entry.condition.reset();
    entry.action.reset();
  }
  if (delivered) RefreshViews();
}

void KSTPlayer::RefreshViews() {
  // Walks by index and reads the size each time, so an Update that changes the list leaves no
  // dangling iterator.
  for (std::size_t i = 0; i < mRunViews.size(); ++i) mRunViews[i]->Update();
}

KSTActionReceiver* KSTPlayer::FindReceiver(const KSTObjectCode& target, const KSTObjectCode& view,
                                           const KSTObjectCode& page) {
  // A view code that matches no open view is not refused here; it falls through to the receiver
  // table at the end.
  if (target.classId == 3) {
    for (const auto& v : mRunViews) {
      if (v->GetCode() == target) return v.get();
    }
  }
  if (target == kKSTPlayerCode) return this;
  if (target == kKSTSoundManagerCode) return GetSoundManagerReceiver();
  if (target == kKSTScoreManagerCode) return &mScoreManager;
  if (target == kKSTPrinterCode) return GetPrinterReceiver();
  if (target.group == 0 && target.classId == 1) return GetPublicationReceiver();
  return mReceiverTable.Find(target, view, page);
}

bool KSTPlayer::DeliverAction(KSTObjectAction& action) {
  KSTActionContext context;
  context.app = this;
  // The context names a view only if one with the action's view code is open. A missing view does
  // not stop the delivery.
  if (!action.GetViewCode().IsZero()) {
    for (const auto& v : mRunViews) {
      if (v->GetCode() == action.GetViewCode()) {
        context.view = v.get();
        break;
      }
    }
  }
  context.resourceManager = mResourceManager;
  context.soundManager = mSoundManager;
  KSTActionReceiver* receiver = FindReceiver(action.GetTarget(), action.GetViewCode(), action.GetPageCode());
  if (receiver == nullptr) return false;
  return receiver->ReceiveAction(action, context);
}

bool KSTPlayer::BroadcastAction(KSTObjectAction& action) {
  // The codes are gathered first: a receiver may broadcast in turn, or
  // change the pages shown, and neither may pull the walk from under us.
  struct Showing {
    KSTObjectCode host;
    KSTObjectCode page;
    std::vector<KSTObjectCode> objects;
  };
  std::vector<Showing> showings;
  for (const auto& view : mRunViews) {
    KSTPageInstance* instance = view->GetPageInstance();
    if (instance == nullptr) continue;
    Showing s{instance->GetHostCode(), instance->GetPageCode(), {}};
    KSTContainerCursor cursor(*instance);
    for (KSTRecursiveObjectContainer* node = cursor.First(true); node != nullptr; node = cursor.Next(true)) {
      if (auto* coded = dynamic_cast<KSTCodedObject*>(node)) s.objects.push_back(coded->GetCode());
    }
    showings.push_back(std::move(s));
  }
  // The codes are written into a clone, so the caller's action keeps its own target, view and
  // page.
  std::unique_ptr<KSTObjectAction> copy = action.Clone();
  bool consumed = false;
  for (const Showing& s : showings) {
    copy->SetViewCode(s.host);
    copy->SetPageCode(s.page);
    for (const KSTObjectCode& code : s.objects) {
      copy->SetTarget(code);
      // DeliverAction stands left of the || on purpose: the other way round, the first receiver to
      // consume the action would keep it from the rest. It is called directly, so an exception
      // from a receiver ends the broadcast.
      consumed = DeliverAction(*copy) || consumed;
    }
  }
  return consumed;
}

KSTPalette* KSTPlayer::GetPalette() { return nullptr; }

// With no views open the answer is true.
bool KSTPlayer::HasNoUserActivity() {
  for (const auto& view : mRunViews) {
    if (!view->WasIdle()) return false;
  }
  return true;
}

void KSTPlayer::SetUsePublicationCursor(bool use) {
  mUsePublicationCursor = use;
  for (const auto& view : mRunViews) view->UpdateCursor();
}

// Defined here because the conversion to the receiver base needs the full class of the sound
// manager.
KSTActionReceiver* KSTPlayer::GetSoundManagerReceiver() { return mSoundManager; }
