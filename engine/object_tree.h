#pragma once
// The publication tree. KSTRecursiveObjectContainer is the ordered list of
// children that every node holds (publication, chapter, page, page instance,
// page object), bottom of the stacking order first, with walks over it by up
// to five independent cursors, into the children's children when asked.
// KSTObject is the base of everything a page holds.
//
// Walks stay valid when children are removed under them, also from a
// handler that a walk called: a removed child's cursors are released and the
// walk goes on with the sibling that followed it in its own direction.

#include <cstdint>
#include <memory>

#include "engine/events.h"
#include "engine/triggers.h"
#include "foundation/coded_object.h"

class KSTFile;
class KSTPageInstance;
class KSTRunView;

// A node's properties record.
class KSTObjectProperties : public KSTFileDataObject {
 public:
  KSTObjectProperties() = default;
  KSTObjectProperties(const KSTObjectProperties&) = default;
  KSTObjectProperties& operator=(const KSTObjectProperties&) = default;

  virtual std::unique_ptr<KSTObjectProperties> Clone() const { return nullptr; }
  virtual void CopyFrom(const KSTObjectProperties& /*other*/) {}
};

class KSTRecursiveObjectContainer {
 public:
  static constexpr int kCursorCount = 5;
  // Deeper nesting in a file is not read: it could only be crafted to
  // exhaust the stack.
  static constexpr int kMaxReadDepth = 64;

  KSTRecursiveObjectContainer() = default;
  // A copy starts with no children, no parent and no walks; KSTObject's
  // copy fills in clones of the children.
  KSTRecursiveObjectContainer(const KSTRecursiveObjectContainer&) : KSTRecursiveObjectContainer() {}
  KSTRecursiveObjectContainer& operator=(const KSTRecursiveObjectContainer&) = delete;
  // Leaves its parent's list; children still listed lose their parent but
  // are not deleted (owners delete their children themselves).
  virtual ~KSTRecursiveObjectContainer();

  // Walks. Without deep, First/Next visit the direct children bottom to top
  // and Last/Previous top to bottom. With deep, bottom to top is pre-order
  // (each child, then its children) and top to bottom is its exact reverse.
  // Next on a walk never started acts as First; after the end it keeps
  // answering null. Previous on a walk not under way acts as Last.
  virtual KSTRecursiveObjectContainer* First(int cursor, bool deep);
  virtual KSTRecursiveObjectContainer* Next(int cursor, bool deep);
  virtual KSTRecursiveObjectContainer* Last(int cursor, bool deep);
  virtual KSTRecursiveObjectContainer* Previous(int cursor, bool deep);

  // Puts the child below `before`; null puts it at the bottom, a `before`
  // that is no child puts it at the top. The child must have no parent.
  virtual void InsertBefore(KSTRecursiveObjectContainer* child, KSTRecursiveObjectContainer* before);
  // Puts the child above `after`; null puts it at the top, an `after` that
  // is no child puts it at the bottom.
  virtual void InsertAfter(KSTRecursiveObjectContainer* child, KSTRecursiveObjectContainer* after);
  // Takes the child out (with deep, from wherever it lies in this subtree)
  // and clears its parent; answers whether it was found. Nothing is deleted.
  virtual bool Remove(KSTRecursiveObjectContainer* child, bool deep);
  // Moves a direct child to `index` (counted after taking it out; -1 or
  // past the end is the top); answers its old index, or the number of
  // children when it is no child.
  virtual int MoveTo(KSTRecursiveObjectContainer* child, int index);
  virtual int IndexOf(const KSTRecursiveObjectContainer* child) const;
  virtual KSTRecursiveObjectContainer* GetAt(int index) const;
  virtual bool CanContain(KSTClassCode /*classCode*/, std::int32_t /*instance*/) const { return false; }
  virtual bool Lock() {
    ++mUseCount;
    return true;
  }
  virtual void Unlock() { --mUseCount; }
  virtual KSTObjectProperties* GetProperties() { return nullptr; }

  // Takes the first free cursor; throws a KSTAssertException pointer when
  // all five are in use.
  int AcquireCursor();
  // Also releases the cursors the walk holds further down the tree.
  void ReleaseCursor(int cursor);
  int GetFreeCursorCount() const;

  // Reads the child objects from the folder the file stands in, in file
  // order, appending each one at the top.
  void ReadChildren(KSTFile& file);

  KSTRecursiveObjectContainer* GetParent() const { return mParent; }
  int GetChildCount() const { return mChildCount; }
  KSTRecursiveObjectContainer* GetBottomChild() const { return mFirstChild; }
  KSTRecursiveObjectContainer* GetTopChild() const { return mLastChild; }
  KSTRecursiveObjectContainer* GetNextSibling() const { return mNextSibling; }
  KSTRecursiveObjectContainer* GetPreviousSibling() const { return mPrevSibling; }
  std::int32_t GetUseCount() const { return mUseCount; }

 protected:
  // Unlinks a direct child, mending every walk that stands on it; clears
  // the child's parent.
  void Unlink(KSTRecursiveObjectContainer* child);
  void Link(KSTRecursiveObjectContainer* child, KSTRecursiveObjectContainer* before);
  std::int32_t mUseCount = 0;

 private:
  enum class WalkState : std::uint8_t { NotStarted, Walking, RanOffEnd };
  struct Cursor {
    bool inUse = false;
    WalkState state = WalkState::NotStarted;
    KSTRecursiveObjectContainer* at = nullptr;      // the child the list cursor stands on
    KSTRecursiveObjectContainer* inside = nullptr;  // the child whose own walk this one holds
    int insideCursor = -1;
    // Set when the child the cursor stood on was taken out: the siblings
    // that were around it, where the walk goes on.
    bool atRemoved = false;
    KSTRecursiveObjectContainer* removedPrev = nullptr;
    KSTRecursiveObjectContainer* removedNext = nullptr;
  };

  Cursor& CheckedCursor(int cursor);
  void LeaveInside(Cursor& c);
  void EnterInside(Cursor& c, KSTRecursiveObjectContainer* child);

  KSTRecursiveObjectContainer* mParent = nullptr;
  KSTRecursiveObjectContainer* mPrevSibling = nullptr;
  KSTRecursiveObjectContainer* mNextSibling = nullptr;
  KSTRecursiveObjectContainer* mFirstChild = nullptr;
  KSTRecursiveObjectContainer* mLastChild = nullptr;
  int mChildCount = 0;
  Cursor mCursors[kCursorCount];
};

// A scoped cursor of one container: released when it goes out of scope.
class KSTContainerCursor {
 public:
  explicit KSTContainerCursor(KSTRecursiveObjectContainer& container) : mContainer(container) {}
  KSTContainerCursor(const KSTContainerCursor&) = delete;
  KSTContainerCursor& operator=(const KSTContainerCursor&) = delete;
  ~KSTContainerCursor();

  void Acquire();
  void Release();
  bool IsHeld() const { return mHeld; }
  int GetIndex() const { return mIndex; }

  // Acquire first when not held.
  KSTRecursiveObjectContainer* First(bool deep);
  KSTRecursiveObjectContainer* Next(bool deep);
  KSTRecursiveObjectContainer* Last(bool deep);
  KSTRecursiveObjectContainer* Previous(bool deep);

 private:
  KSTRecursiveObjectContainer& mContainer;
  int mIndex = -1;
  bool mHeld = false;
};

class KSTObject : public KSTActionReceiver, public KSTRecursiveObjectContainer {
 public:
  // The properties part shared by all page objects. The event list and
  // event map that follow the base record join it with the event classes.
  class KSTObjectObjectProperties : public KSTObjectProperties {
   public:
    KSTObjectObjectProperties() = default;
    // Copies the events and the map deeply.
    KSTObjectObjectProperties(const KSTObjectObjectProperties& other);

    // The event list and then the event map, from where the object's reader
    // stands after the record's own fields; subclasses read their fields
    // first and then call this.
    void Read(KSTFile& file) override;
    void CopyFrom(const KSTObjectProperties& other) override;

    KSTEventList& GetEventList() { return mEventList; }
    const KSTEventList& GetEventList() const { return mEventList; }
    KSTEventMap& GetEventMap() { return mEventMap; }
    const KSTEventMap& GetEventMap() const { return mEventMap; }

   private:
    KSTEventList mEventList;
    KSTEventMap mEventMap;
  };

  KSTObject(KSTClassCode classCode, std::int32_t instance);
  // A deep copy: same code, host code and page code, clones of every child;
  // not registered and without a host view. Subclasses copy their record.
  KSTObject(const KSTObject& other);
  KSTObject& operator=(const KSTObject&) = delete;
  // Deletes the children from the bottom up, then leaves the receiver table.
  ~KSTObject() override;

  // Opens the object's folder, reads its properties record and children.
  void Read(KSTFile& file) override;
  bool Validate() override { return true; }
  KSTObjectCode GetHostCode() const override { return mHostCode; }
  KSTObjectCode GetPageCode() const override { return mPageCode; }
  // Consumes 700 and 701: a synchronisation action fires the matching
  // synchronisation trigger.
  bool ReceiveAction(KSTObjectAction& action, KSTActionContext& context) override;

  // Fires every event that the event map ties to a trigger matching this
  // one, once per matching entry, until an entry without an event.
  void FireTrigger(const KSTTrigger& trigger);
  // Whether a matching entry names an existing event.
  bool HasEventFor(const KSTTrigger& trigger);

  // Takes the showing's codes and view, registers as a receiver, binds the
  // actions of its events to the showing, then attaches the direct children
  // bottom to top; the flag passes down.
  virtual void Attach(KSTPageInstance* instance, int flag);
  virtual void Detach(int flag);
  virtual void Start();
  virtual void Show(int depth);
  virtual void Hide(int depth);
  virtual std::unique_ptr<KSTObject> Clone() const = 0;

  // Takes ownership of the child and puts it at the top.
  void AppendChild(std::unique_ptr<KSTObject> child);
  // The child with that class code and instance; with deep the whole
  // subtree is searched bottom to top (pre-order).
  KSTObject* FindChild(KSTClassCode classCode, std::int32_t instance, bool deep) const;
  bool IsSameInstance(const KSTObject& other) const;

  KSTRunView* GetHostView() const { return mHostView; }

 protected:
  KSTRunView* mHostView = nullptr;
  KSTObjectCode mHostCode = KSTObjectCode::Zero();
  KSTObjectCode mPageCode = KSTObjectCode::Zero();
};

// The object a list node holds, or null when it is another kind of node.
inline KSTObject* KSTAsObject(KSTRecursiveObjectContainer* node) { return dynamic_cast<KSTObject*>(node); }
