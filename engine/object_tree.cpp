/*
 * Keeps an intrusive, ordered tree of nodes and lets several walks cross it while children come
 * and go. Each container links its children through sibling pointers, and a deep walk chains a
 * cursor on one container to a cursor on the child it stands in, so one walk takes one slot on
 * each level of its path. Every change of the list goes through Link and Unlink, and Unlink
 * repairs the cursors. ReadChildren builds the tree from a file by creating, reading and checking
 * each child before linking it. KSTObject adds ownership of the children, registration as an
 * action receiver, passing lifecycle calls down, and firing events.
 */
#include "engine/object_tree.h"

#include <cstdlib>

#include "engine/page_instance.h"
#include "foundation/class_registry.h"
#include "foundation/exceptions.h"
#include "kstfile/compiled_file.h"

// ---------------------------------------------------------------------------
// Container: links and cursors

KSTRecursiveObjectContainer::~KSTRecursiveObjectContainer() {
  // The parent must let go first: its cursors may hold a walk inside this node, and ending that
  // walk uses this node's cursors, which still exist here. Children left in the list are only
  // unlinked, not deleted.
  if (mParent != nullptr) mParent->Unlink(this);
  for (int i = 0; i < kCursorCount; ++i) {
    if (mCursors[i].inUse) ReleaseCursor(i);
  }
  while (mFirstChild != nullptr) Unlink(mFirstChild);
}

KSTRecursiveObjectContainer::Cursor& KSTRecursiveObjectContainer::CheckedCursor(int cursor) {
  // A walk on a slot that was not acquired is refused, while ReleaseCursor quietly ignores the
  // same mistake. The exception is thrown as a pointer, so whoever catches it has to delete it.
  if (cursor < 0 || cursor >= kCursorCount || !mCursors[cursor].inUse) {
    throw new KSTAssertException();
  }
  return mCursors[cursor];
}

int KSTRecursiveObjectContainer::AcquireCursor() {
  for (int i = 0; i < kCursorCount; ++i) {
    if (!mCursors[i].inUse) {
      mCursors[i] = Cursor{};
      mCursors[i].inUse = true;
      return i;
    }
  }
  // Seeing nothing would silently skip objects; refuse instead.
  throw new KSTAssertException();
}

void KSTRecursiveObjectContainer::ReleaseCursor(int cursor) {
  if (cursor < 0 || cursor >= kCursorCount || !mCursors[cursor].inUse) return;
  // Must precede the reset, which would forget the child's slot and leave it taken. The release
  // recurses down the chain until a cursor holds no inner walk.
  LeaveInside(mCursors[cursor]);
  mCursors[cursor] = Cursor{};
}

int KSTRecursiveObjectContainer::GetFreeCursorCount() const {
  int n = 0;
  for (const Cursor& c : mCursors) n += c.inUse ? 0 : 1;
  return n;
}

void KSTRecursiveObjectContainer::LeaveInside(Cursor& c) {
  if (c.inside != nullptr) {
    c.inside->ReleaseCursor(c.insideCursor);
    c.inside = nullptr;
    c.insideCursor = -1;
  }
}

void KSTRecursiveObjectContainer::EnterInside(Cursor& c, KSTRecursiveObjectContainer* child) {
  LeaveInside(c);
  // AcquireCursor throws when the child has no free slot. Since c.inside is set only afterwards, a
  // failed entry leaves this cursor holding nothing, and no later release touches a foreign slot.
  c.insideCursor = child->AcquireCursor();
  c.inside = child;
}

void KSTRecursiveObjectContainer::Link(KSTRecursiveObjectContainer* child, KSTRecursiveObjectContainer* before) {
  if (child == nullptr) return;
  // A node sits in one list at a time, so it has to be unlinked from its old parent before it can
  // be linked again.
  if (child->mParent != nullptr || child == this) throw new KSTAssertException();
  child->mParent = this;
  child->mNextSibling = before;
  // A null `before` means the top of the list. With A and C listed, linking B before C takes A as
  // B's previous sibling, then points A's next and C's previous at B. `before` must be a child of
  // this container, which the callers check.
  child->mPrevSibling = before != nullptr ? before->mPrevSibling : mLastChild;
  if (child->mPrevSibling != nullptr) {
    child->mPrevSibling->mNextSibling = child;
  } else {
    mFirstChild = child;
  }
  if (before != nullptr) {
    before->mPrevSibling = child;
  } else {
    mLastChild = child;
  }
  ++mChildCount;
}

void KSTRecursiveObjectContainer::Unlink(KSTRecursiveObjectContainer* child) {
  // Cursors are mended before the links change, because the child's sibling pointers are still
  // needed. With A, B, C, D and a cursor on B, removing B stores A and C as the places to go on;
  // removing C next moves the stored next sibling on to D.
  for (Cursor& c : mCursors) {
    if (!c.inUse) continue;
    if (c.inside == child) LeaveInside(c);
    if (c.at == child) {
      c.at = nullptr;
      c.atRemoved = true;
      c.removedPrev = child->mPrevSibling;
      c.removedNext = child->mNextSibling;
    } else if (c.atRemoved) {
      if (c.removedPrev == child) c.removedPrev = child->mPrevSibling;
      if (c.removedNext == child) c.removedNext = child->mNextSibling;
    }
  }
  if (child->mPrevSibling != nullptr) {
    child->mPrevSibling->mNextSibling = child->mNextSibling;
  } else {
    mFirstChild = child->mNextSibling;
  }
  if (child->mNextSibling != nullptr) {
    child->mNextSibling->mPrevSibling = child->mPrevSibling;
  } else {
    mLastChild = child->mPrevSibling;
  }
  child->mPrevSibling = nullptr;
  child->mNextSibling = nullptr;
  child->mParent = nullptr;
  --mChildCount;
}

// ---------------------------------------------------------------------------
// Walks

KSTRecursiveObjectContainer* KSTRecursiveObjectContainer::First(int cursor, bool deep) {
  Cursor& c = CheckedCursor(cursor);
  LeaveInside(c);
  c.atRemoved = false;
  c.at = mFirstChild;
  if (c.at == nullptr) {
    // An empty list counts as finished, so a following Next answers null instead of starting
    // again, while Previous would act as Last.
    c.state = WalkState::RanOffEnd;
    return nullptr;
  }
  c.state = WalkState::Walking;
  // The child's new cursor has not started, so the next deep Next on it acts as First and yields
  // the child's own first child.
  if (deep) EnterInside(c, c.at);
  return c.at;
}

KSTRecursiveObjectContainer* KSTRecursiveObjectContainer::Next(int cursor, bool deep) {
  Cursor& c = CheckedCursor(cursor);
  if (c.state == WalkState::NotStarted) return First(cursor, deep);
  if (c.state == WalkState::RanOffEnd) return nullptr;
  // The inner walk is used up before this level moves on. If P holds A and B, and A holds A1, the
  // calls give A, A1, B, null. Passing false for deep in mid-walk skips what is left of the
  // current child's subtree.
  if (deep && c.inside != nullptr) {
    if (KSTRecursiveObjectContainer* node = c.inside->Next(c.insideCursor, true)) return node;
  }
  // When the child under the cursor was taken out, c.at is null and the stored sibling must be
  // used instead.
  KSTRecursiveObjectContainer* next = c.atRemoved ? c.removedNext : c.at->mNextSibling;
  c.atRemoved = false;
  LeaveInside(c);
  c.at = next;
  if (next == nullptr) {
    c.state = WalkState::RanOffEnd;
    return nullptr;
  }
  if (deep) EnterInside(c, next);
  return next;
}

KSTRecursiveObjectContainer* KSTRecursiveObjectContainer::Last(int cursor, bool deep) {
  Cursor& c = CheckedCursor(cursor);
  LeaveInside(c);
  c.atRemoved = false;
  c.at = mLastChild;
  if (c.at == nullptr) {
    c.state = WalkState::NotStarted;
    return nullptr;
  }
  c.state = WalkState::Walking;
  if (!deep) return c.at;
  EnterInside(c, c.at);
  // In reverse order a child follows its descendants, so the answer is the last node of the top
  // child's subtree, or that child itself when it has no children.
  KSTRecursiveObjectContainer* node = c.at->Last(c.insideCursor, true);
  return node != nullptr ? node : c.at;
}

KSTRecursiveObjectContainer* KSTRecursiveObjectContainer::Previous(int cursor, bool deep) {
  Cursor& c = CheckedCursor(cursor);
  // Running off the bottom sets the state to NotStarted, so one more Previous after the null
  // starts again from the top. Next differs: it keeps answering null after its end.
  if (c.state != WalkState::Walking) return Last(cursor, deep);
  // An inner walk that is not under way means the child itself was already answered, so the walk
  // goes to the sibling below. With A holding A1 and B above A, the order is B, A1, A, null.
  if (deep && c.inside != nullptr && c.inside->mCursors[c.insideCursor].state == WalkState::Walking) {
    // The child's descendants come first, then the child itself.
    KSTRecursiveObjectContainer* node = c.inside->Previous(c.insideCursor, true);
    return node != nullptr ? node : c.inside;
  }
  KSTRecursiveObjectContainer* prev = c.atRemoved ? c.removedPrev : c.at->mPrevSibling;
  c.atRemoved = false;
  LeaveInside(c);
  c.at = prev;
  if (prev == nullptr) {
    c.state = WalkState::NotStarted;
    return nullptr;
  }
  if (!deep) return prev;
  EnterInside(c, prev);
  KSTRecursiveObjectContainer* node = prev->Last(c.insideCursor, true);
  return node != nullptr ? node : prev;
}

// ---------------------------------------------------------------------------
// Insertion, removal, positions

void KSTRecursiveObjectContainer::InsertBefore(KSTRecursiveObjectContainer* child,
                                               KSTRecursiveObjectContainer* before) {
  if (before == nullptr) {
    // Link takes null as the top, so the bottom has to be named by the present first child. In an
    // empty list that is null too, and both meanings agree.
    Link(child, mFirstChild);
  } else if (before->mParent == this) {
    Link(child, before);
  } else {
    Link(child, nullptr);
  }
}

void KSTRecursiveObjectContainer::InsertAfter(KSTRecursiveObjectContainer* child,
                                              KSTRecursiveObjectContainer* after) {
  if (after == nullptr) {
    Link(child, nullptr);
  } else if (after->mParent == this) {
    Link(child, after->mNextSibling);
  } else {
    Link(child, mFirstChild);
  }
}

bool KSTRecursiveObjectContainer::Remove(KSTRecursiveObjectContainer* child, bool deep) {
  if (child == nullptr) return false;
  if (child->mParent == this) {
    // The direct parent does the unlinking, also in a deep removal, so the cursors standing on the
    // child are the ones mended. The caller must then keep or delete the child.
    Unlink(child);
    return true;
  }
  if (!deep) return false;
  // Depth-first from the bottom; the search does not take cursors.
  for (KSTRecursiveObjectContainer* n = mFirstChild; n != nullptr; n = n->mNextSibling) {
    if (n->Remove(child, true)) return true;
  }
  return false;
}

int KSTRecursiveObjectContainer::MoveTo(KSTRecursiveObjectContainer* child, int index) {
  const int old = IndexOf(child);
  // The child count can't be a valid index, so it marks a node that is no child here.
  if (old < 0) return mChildCount;
  Unlink(child);
  // The index is looked up after the removal. Moving A to 1 in A, B, C leaves B, C, finds C and
  // gives B, A, C, with 0 returned. An index past the end finds null, which Link takes as the top.
  // A walk that stood on the child goes on from its old neighbours.
  KSTRecursiveObjectContainer* before = index < 0 ? nullptr : GetAt(index);
  Link(child, before);
  return old;
}

int KSTRecursiveObjectContainer::IndexOf(const KSTRecursiveObjectContainer* child) const {
  if (child == nullptr || child->mParent != this) return -1;
  int i = 0;
  for (const KSTRecursiveObjectContainer* n = mFirstChild; n != nullptr; n = n->mNextSibling, ++i) {
    if (n == child) return i;
  }
  return -1;
}

KSTRecursiveObjectContainer* KSTRecursiveObjectContainer::GetAt(int index) const {
  if (index < 0) return nullptr;
  KSTRecursiveObjectContainer* n = mFirstChild;
  for (; n != nullptr && index > 0; --index) n = n->mNextSibling;
  return n;
}

// ---------------------------------------------------------------------------
// Reading

namespace {

// How many ReadChildren calls are under way, outermost first: the level of
// the children being read below the node whose read began it.
int gReadDepth = 0;

// The destructor lowers the count also when a read throws, so one failed child does not leave
// later siblings counted as deeper than they are.
struct ReadDepthScope {
  ReadDepthScope() { ++gReadDepth; }
  ~ReadDepthScope() { --gReadDepth; }
  ReadDepthScope(const ReadDepthScope&) = delete;
  ReadDepthScope& operator=(const ReadDepthScope&) = delete;
};

// The count lives with the publication file.
void CountSkipped(KSTFile& file) {
  if (auto* compiled = dynamic_cast<KSTCompiledFile*>(&file)) compiled->CountSkippedObject();
}

}  // namespace

void KSTRecursiveObjectContainer::ReadChildren(KSTFile& file) {
  ReadDepthScope depth;
  // The outermost call has depth 1, so levels 1 to 64 are read. At 65 the codes are still listed,
  // but only to count each object as skipped; nothing is created, which ends the recursion.
  const bool tooDeep = gReadDepth > kMaxReadDepth;
  KSTObjectCode code;
  for (bool more = file.GetFirstChildCode(code, 8); more; more = file.GetNextChildCode(code, 8)) {
    if (code.IsNone()) continue;
    if (tooDeep) {
      CountSkipped(file);
      continue;
    }
    std::unique_ptr<KSTCodedObject> made = KSTClassRegistry::Instance().Create(code.GetClassCode(), code.instance);
    auto* object = dynamic_cast<KSTFileObject*>(made.get());
    auto* node = dynamic_cast<KSTRecursiveObjectContainer*>(made.get());
    // A created object must be both readable from a file and a tree node; otherwise `made`
    // destroys it.
    if (object == nullptr || node == nullptr) continue;
    bool keep = false;
    try {
      // For a KSTObject this reads its own children as well, through a nested ReadChildren. A
      // non-fatal file error or a failed Validate drops this object with its subtree, and reading
      // goes on with the next sibling; other exceptions leave the loop.
      object->Read(file);
      keep = object->Validate();
    } catch (const KSTFileNonFatalException&) {
      keep = false;
    }
    if (!keep) {
      CountSkipped(file);
      continue;
    }
    InsertAfter(node, nullptr);
    // Ownership is given up only once the node is linked. From then on the list holds a raw
    // pointer, and the owning node's destructor must delete it.
    made.release();
  }
}

// ---------------------------------------------------------------------------
// Scoped cursor

KSTContainerCursor::~KSTContainerCursor() {
  // An exception leaving a destructor would end the program, so it is swallowed here, and one
  // thrown as a pointer is deleted. The container must outlive this cursor.
  try {
    Release();
  } catch (KSTException* e) {
    delete e;
  } catch (...) {
  }
}

void KSTContainerCursor::Acquire() {
  if (mHeld) return;
  mIndex = mContainer.AcquireCursor();
  mHeld = true;
}

void KSTContainerCursor::Release() {
  if (!mHeld) return;
  // Cleared before the call, so a release that throws is not tried a second time.
  mHeld = false;
  mContainer.ReleaseCursor(mIndex);
  mIndex = -1;
}

KSTRecursiveObjectContainer* KSTContainerCursor::First(bool deep) {
  Acquire();
  return mContainer.First(mIndex, deep);
}

KSTRecursiveObjectContainer* KSTContainerCursor::Next(bool deep) {
  Acquire();
  return mContainer.Next(mIndex, deep);
}

KSTRecursiveObjectContainer* KSTContainerCursor::Last(bool deep) {
  Acquire();
  return mContainer.Last(mIndex, deep);
}

KSTRecursiveObjectContainer* KSTContainerCursor::Previous(bool deep) {
  Acquire();
  return mContainer.Previous(mIndex, deep);
}

// ---------------------------------------------------------------------------
// KSTObject

KSTObject::KSTObject(KSTClassCode classCode, std::int32_t instance) : KSTActionReceiver(classCode, instance) {
  mUseCount = 1;
}

KSTObject::KSTObject(const KSTObject& other)
    : KSTActionReceiver(other),
      KSTRecursiveObjectContainer(other),
      mHostCode(other.mHostCode),
      mPageCode(other.mPageCode) {
  // The container's copy starts empty, so the clones are added here. Going bottom to top and
  // appending each at the top keeps the stacking order. Nodes that are no KSTObject are left out.
  mUseCount = 1;
  for (KSTRecursiveObjectContainer* n = other.GetBottomChild(); n != nullptr; n = n->GetNextSibling()) {
    if (const KSTObject* child = KSTAsObject(n)) AppendChild(child->Clone());
  }
}

KSTObject::~KSTObject() {
  while (KSTRecursiveObjectContainer* child = GetBottomChild()) {
    // Unlinking first clears the child's parent, so its destructor does not reach back into this
    // list. The container's own destructor would only unlink the children, so they have to be
    // deleted here.
    Unlink(child);
    delete child;
  }
  // Here, not in the receiver's destructor: the table finds this receiver
  // under the key its own host and page codes give.
  Unregister();
  mUseCount = 0;
}

void KSTObject::Read(KSTFile& file) {
  KSTFileRecordScope scope(file);
  // The record comes before the children, and both are read between Open and Close because
  // ReadChildren works on the folder the file stands in.
  scope.Open(mCode, 8, false, true, true);
  if (KSTObjectProperties* properties = GetProperties()) properties->Read(file);
  ReadChildren(file);
  scope.Close();
}

void KSTObject::AppendChild(std::unique_ptr<KSTObject> child) {
  if (child == nullptr) return;
  // If linking throws, the unique_ptr still owns the child and deletes it.
  InsertAfter(child.get(), nullptr);
  child.release();
}

void KSTObject::Attach(KSTPageInstance* instance, int flag) {
  if (instance != nullptr) {
    // The codes are set before Register because the receiver table finds this object by them. With
    // a null instance the old codes stay, and the object is registered without binding its events.
    mHostCode = instance->GetHostCode();
    mPageCode = instance->GetPageCode();
    mHostView = instance->GetView();
  }
  Register();
  if (instance != nullptr) {
    if (auto* properties = dynamic_cast<KSTObjectObjectProperties*>(GetProperties())) {
      properties->GetEventList().BindToInstance(*instance);
    }
  }
  KSTContainerCursor cursor(*this);
  // The walk is shallow because each child attaches its own children; a deep one would reach
  // grandchildren more than once.
  for (KSTRecursiveObjectContainer* n = cursor.First(false); n != nullptr; n = cursor.Next(false)) {
    if (KSTObject* child = KSTAsObject(n)) child->Attach(instance, flag);
  }
}

void KSTObject::Detach(int flag) {
  {
    // Children leave before their parent, the reverse of Attach. The host and page codes are kept,
    // so Unregister still finds the entry.
    KSTContainerCursor cursor(*this);
    for (KSTRecursiveObjectContainer* n = cursor.First(false); n != nullptr; n = cursor.Next(false)) {
      if (KSTObject* child = KSTAsObject(n)) child->Detach(flag);
    }
  }
  Unregister();
  mHostView = nullptr;
}

void KSTObject::Start() {
  KSTContainerCursor cursor(*this);
  for (KSTRecursiveObjectContainer* n = cursor.First(false); n != nullptr; n = cursor.Next(false)) {
    if (KSTObject* child = KSTAsObject(n)) child->Start();
  }
}

void KSTObject::Show(int depth) {
  KSTContainerCursor cursor(*this);
  for (KSTRecursiveObjectContainer* n = cursor.First(false); n != nullptr; n = cursor.Next(false)) {
    // The depth counts levels below the first call: Show(0) reaches the children with 1 and, where
    // they pass it on the same way, the grandchildren with 2.
    if (KSTObject* child = KSTAsObject(n)) child->Show(depth + 1);
  }
}

void KSTObject::Hide(int depth) {
  KSTContainerCursor cursor(*this);
  for (KSTRecursiveObjectContainer* n = cursor.First(false); n != nullptr; n = cursor.Next(false)) {
    if (KSTObject* child = KSTAsObject(n)) child->Hide(depth + 1);
  }
}

KSTObject* KSTObject::FindChild(KSTClassCode classCode, std::int32_t instance, bool deep) const {
  const KSTObjectCode wanted = KSTObjectCode::FromClassCode(classCode, instance);
  // Follows the sibling links rather than a cursor, so it works in a const method and with all
  // slots taken. This object itself is not compared.
  for (KSTRecursiveObjectContainer* n = GetBottomChild(); n != nullptr; n = n->GetNextSibling()) {
    KSTObject* child = KSTAsObject(n);
    if (child == nullptr) continue;
    if (child->GetCode() == wanted) return child;
    if (deep) {
      if (KSTObject* found = child->FindChild(classCode, instance, true)) return found;
    }
  }
  return nullptr;
}

bool KSTObject::IsSameInstance(const KSTObject& other) const {
  // Compares codes, not addresses, so a fresh copy counts as the same instance as its source.
  return mCode == other.mCode && mPageCode == other.mPageCode && mHostCode == other.mHostCode;
}

// ---------------------------------------------------------------------------
// Events and triggers

KSTObject::KSTObjectObjectProperties::KSTObjectObjectProperties(const KSTObjectObjectProperties& other)
    : KSTObjectProperties(other) {
  // The map names events by their index in the list, so the two must be copied together.
  mEventList.CopyFrom(other.mEventList);
  mEventMap.CopyFrom(other.mEventMap);
}

void KSTObject::KSTObjectObjectProperties::Read(KSTFile& file) {
  mEventList.Read(file);
  mEventMap.Read(file);
}

void KSTObject::KSTObjectObjectProperties::CopyFrom(const KSTObjectProperties& other) {
  const auto* source = dynamic_cast<const KSTObjectObjectProperties*>(&other);
  // A record of another type, or this record itself, changes nothing.
  if (source == nullptr || source == this) return;
  mEventList.CopyFrom(source->mEventList);
  mEventMap.CopyFrom(source->mEventMap);
}

bool KSTObject::ReceiveAction(KSTObjectAction& action, KSTActionContext& context) {
  const std::uint32_t code = action.GetActionCode();
  // Codes 700 and 701 stop here and are reported as handled, even when the action is not a
  // synchronisation action and nothing fires.
  if (code != 700 && code != 701) return KSTActionReceiver::ReceiveAction(action, context);
  if (auto* sync = dynamic_cast<KSTSynchronizationObjectAction*>(&action)) {
    FireTrigger(KSTSynchronizationTrigger(code, sync->senderCode));
  }
  return true;
}

void KSTObject::FireTrigger(const KSTTrigger& trigger) {
  auto* properties = dynamic_cast<KSTObjectObjectProperties*>(GetProperties());
  if (properties == nullptr) return;
  for (std::size_t n = 0;; ++n) {
    // FindEvent answers the n-th match, so counting n up visits them in turn until kNoEvent. An
    // index without an event in the list is passed over and the search goes on.
    const std::uint16_t index = properties->GetEventMap().FindEvent(trigger, n);
    if (index == KSTEventMap::kNoEvent) break;
    if (const KSTEvent* event = properties->GetEventList().GetAt(index)) event->Fire();
  }
}

bool KSTObject::HasEventFor(const KSTTrigger& trigger) {
  auto* properties = dynamic_cast<KSTObjectObjectProperties*>(GetProperties());
  if (properties == nullptr) return false;
  for (std::size_t n = 0;; ++n) {
    const std::uint16_t index = properties->GetEventMap().FindEvent(trigger, n);
    if (index == KSTEventMap::kNoEvent) return false;
    // One index without an event does not settle the answer, since a later match may name one that
    // exists.
    if (properties->GetEventList().GetAt(index) != nullptr) return true;
  }
}
