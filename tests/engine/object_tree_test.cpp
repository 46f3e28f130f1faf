/*
 * Builds small trees of Node objects and checks what the object tree promises: walk order, edits
 * during a walk, positions, deep copies and registration. Walk drives a KSTContainerCursor through
 * a container and returns the instance numbers it meets, so an expected walk is a plain list of
 * numbers. Parents own their children, and the raw pointers kept by Tree and returned by Add only
 * borrow them. A node taken out with Remove belongs to the test, which has to delete it.
 */
#include "engine/object_tree.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "engine/page_instance.h"
#include "foundation/exceptions.h"
#include "tests/support/recording_app.h"

namespace {

constexpr KSTClassCode kNodeClass = KSTMakeClassCode(1, 50);

// Test object that records the calls it gets. Start and Show note the call first and then pass it
// to KSTObject, whose versions carry it on to the children; without that call the test of Start
// and Show would see only the root change.
class Node : public KSTObject {
 public:
  explicit Node(std::int32_t instance) : KSTObject(kNodeClass, instance) {}
  Node(KSTClassCode classCode, std::int32_t instance) : KSTObject(classCode, instance) {}
  // Copies the label but not starts or shownAt, so a clone begins with fresh counters. The base
  // copy is what brings the children along.
  Node(const Node& other) : KSTObject(other), label(other.label) {}
  std::unique_ptr<KSTObject> Clone() const override { return std::make_unique<Node>(*this); }

  void Start() override {
    ++starts;
    KSTObject::Start();
  }
  void Show(int depth) override {
    shownAt = depth;
    KSTObject::Show(depth);
  }

  int label = 0;
  int starts = 0;
  int shownAt = -1;
};

// The raw pointer is taken before the move, since child is empty afterwards. It stays usable until
// the node or one of its ancestors is deleted.
Node* Add(KSTObject& parent, std::int32_t instance) {
  auto child = std::make_unique<Node>(instance);
  Node* raw = child.get();
  parent.AppendChild(std::move(child));
  return raw;
}

std::int32_t Id(KSTRecursiveObjectContainer* node) { return KSTAsObject(node)->GetCode().instance; }

using Step = KSTRecursiveObjectContainer* (KSTContainerCursor::*)(bool);

// Walks up from First with Next, or down from Last with Previous, and returns the ids met. The id
// is stored before visit runs, so the callback may remove or even delete the node it is given; the
// loop touches only the cursor after that.
std::vector<std::int32_t> Walk(KSTRecursiveObjectContainer& c, bool deep, bool topDown,
                               const std::function<void(KSTRecursiveObjectContainer*)>& visit = {}) {
  KSTContainerCursor cursor(c);
  Step start = topDown ? &KSTContainerCursor::Last : &KSTContainerCursor::First;
  Step step = topDown ? &KSTContainerCursor::Previous : &KSTContainerCursor::Next;
  std::vector<std::int32_t> seen;
  for (KSTRecursiveObjectContainer* n = (cursor.*start)(deep); n != nullptr; n = (cursor.*step)(deep)) {
    seen.push_back(Id(n));
    if (visit) visit(n);
  }
  return seen;
}

using Ids = std::vector<std::int32_t>;

// root: 1 (11, 12 (121)), 2, 3 (31)
struct Tree {
  Node root{0};
  Node *a, *a1, *a2, *a21, *b, *c, *c1;
  Tree() {
    a = Add(root, 1);
    a1 = Add(*a, 11);
    a2 = Add(*a, 12);
    a21 = Add(*a2, 121);
    b = Add(root, 2);
    c = Add(root, 3);
    c1 = Add(*c, 31);
  }
};

TEST(ObjectTreeWalk, BothOrdersShallowAndDeep) {
  Tree t;
  EXPECT_EQ(Walk(t.root, false, false), (Ids{1, 2, 3}));
  EXPECT_EQ(Walk(t.root, false, true), (Ids{3, 2, 1}));
  EXPECT_EQ(Walk(t.root, true, false), (Ids{1, 11, 12, 121, 2, 3, 31}));
  EXPECT_EQ(Walk(t.root, true, true), (Ids{31, 3, 2, 121, 12, 11, 1}));
  // Every cursor the walks took is back.
  for (KSTRecursiveObjectContainer* n : {static_cast<KSTRecursiveObjectContainer*>(&t.root),
                                         static_cast<KSTRecursiveObjectContainer*>(t.a),
                                         static_cast<KSTRecursiveObjectContainer*>(t.a2)}) {
    EXPECT_EQ(n->GetFreeCursorCount(), KSTRecursiveObjectContainer::kCursorCount);
  }
}

// The two directions differ past their end: Next keeps returning null until First is called, while
// Previous begins again at the last child.
TEST(ObjectTreeWalk, EndsStayEndedAndFirstRestarts) {
  Tree t;
  KSTContainerCursor cursor(t.root);
  EXPECT_EQ(Id(cursor.Next(true)), 1);  // never started: acts as First
  while (cursor.Next(true) != nullptr) {
  }
  EXPECT_EQ(cursor.Next(true), nullptr);
  EXPECT_EQ(cursor.Next(true), nullptr);
  EXPECT_EQ(Id(cursor.First(true)), 1);
  EXPECT_EQ(Id(cursor.Next(true)), 11);

  // Running off the front of a top-down walk ends it; the next Previous
  // starts it again from the top.
  KSTContainerCursor down(t.root);
  EXPECT_EQ(Id(down.Previous(false)), 3);
  EXPECT_EQ(Id(down.Previous(false)), 2);
  EXPECT_EQ(Id(down.Previous(false)), 1);
  EXPECT_EQ(down.Previous(false), nullptr);
  EXPECT_EQ(Id(down.Previous(false)), 3);

  Node empty(9);
  KSTContainerCursor none(empty);
  EXPECT_EQ(none.First(true), nullptr);
  EXPECT_EQ(none.Last(true), nullptr);
  EXPECT_EQ(none.Next(false), nullptr);
}

// A container has a fixed pool of cursors, and a walk claims one when it starts, not when the
// KSTContainerCursor is built. That is why sixth can be constructed but fails in First.
TEST(ObjectTreeWalk, FiveNestedWalksAndASixthThrows) {
  Tree t;
  std::vector<std::unique_ptr<KSTContainerCursor>> cursors;
  for (int i = 0; i < KSTRecursiveObjectContainer::kCursorCount; ++i) {
    cursors.push_back(std::make_unique<KSTContainerCursor>(t.root));
    EXPECT_EQ(Id(cursors.back()->First(false)), 1);
  }
  for (auto& c : cursors) EXPECT_EQ(Id(c->Next(false)), 2);
  KSTContainerCursor sixth(t.root);
  try {
    sixth.First(false);
    ADD_FAILURE() << "a sixth walk found a cursor";
  } catch (KSTException* e) {
    // The exception is thrown as a pointer, so whoever catches it must delete it.
    delete e;
  }
  cursors.pop_back();
  EXPECT_EQ(Id(sixth.First(false)), 1);
}

TEST(ObjectTreeWalk, DeepWalkThatCannotEnterAChildThrows) {
  Tree t;
  // Five walks already stand inside child 1: a deep walk cannot enter it.
  std::vector<std::unique_ptr<KSTContainerCursor>> busy;
  for (int i = 0; i < KSTRecursiveObjectContainer::kCursorCount; ++i) {
    busy.push_back(std::make_unique<KSTContainerCursor>(*t.a));
    busy.back()->First(false);
  }
  KSTContainerCursor walk(t.root);
  bool threw = false;
  try {
    // First would return child 1 itself, yet it throws: the walk needs a cursor in that child as
    // soon as it reaches it, before going down. The root still has cursors free.
    walk.First(true);
  } catch (KSTException* e) {
    delete e;
    threw = true;
  }
  EXPECT_TRUE(threw);
}

// Each case removes one node while a walk is running and lists what that walk must see in all.
// Take the parent removed from inside, top down: the walk has met 31, 3, 2 and 121 when node 1
// leaves, so 12, 11 and 1 are gone with it and the walk ends.
TEST(ObjectTreeWalk, RemovingUnderAWalkKeepsEveryWalkValid) {
  struct Case {
    const char* name;
    bool deep, topDown;
    std::int32_t removeWhenAt;  // remove this node when the walk reaches it
    std::int32_t victim;
    Ids expected;
  };
  const Case cases[] = {
      {"current, shallow up", false, false, 2, 2, {1, 2, 3}},
      {"current, shallow down", false, true, 2, 2, {3, 2, 1}},
      {"current, deep up", true, false, 1, 1, {1, 2, 3, 31}},
      {"current, deep down", true, true, 3, 3, {31, 3, 2, 121, 12, 11, 1}},
      {"next sibling, deep up", true, false, 11, 2, {1, 11, 12, 121, 3, 31}},
      {"parent while inside, deep up", true, false, 121, 1, {1, 11, 12, 121, 2, 3, 31}},
      {"parent while inside, deep down", true, true, 121, 1, {31, 3, 2, 121}},
      {"grandchild ahead, deep down", true, true, 12, 11, {31, 3, 2, 121, 12, 1}},
  };
  for (const Case& k : cases) {
    Tree t;
    std::unique_ptr<KSTRecursiveObjectContainer> removed;
    // A second walk over the same children stands on the victim meanwhile.
    KSTContainerCursor bystander(t.root);
    // Parks the second walk on the victim. The victim must be in the tree, or the loop would run
    // on to a null node.
    for (KSTRecursiveObjectContainer* n = bystander.First(true); Id(n) != k.victim; n = bystander.Next(true)) {
    }
    Ids seen = Walk(t.root, k.deep, k.topDown, [&](KSTRecursiveObjectContainer* n) {
      if (Id(n) != k.removeWhenAt || removed) return;
      KSTObject* victim = t.root.FindChild(kNodeClass, k.victim, true);
      ASSERT_TRUE(t.root.Remove(victim, true));
      EXPECT_EQ(victim->GetParent(), nullptr);
      removed.reset(victim);
    });
    EXPECT_EQ(seen, k.expected) << k.name;
    // The bystander goes on past the victim without touching it.
    for (KSTRecursiveObjectContainer* n = bystander.Next(true); n != nullptr; n = bystander.Next(true)) {
      EXPECT_NE(Id(n), k.victim) << k.name;
    }
    removed.reset();
    bystander.Release();
    EXPECT_EQ(t.root.GetFreeCursorCount(), KSTRecursiveObjectContainer::kCursorCount) << k.name;
  }
}

// Node 12 is current when its parent 1 is deleted, which destroys 12 and the unvisited 121 as
// well. The walk continues with 2, in the root.
TEST(ObjectTreeWalk, DeletingAChildDuringAWalk) {
  Tree t;
  Ids seen = Walk(t.root, true, false, [&](KSTRecursiveObjectContainer* n) {
    if (Id(n) == 12) delete t.a;  // its destructor leaves the list
  });
  EXPECT_EQ(seen, (Ids{1, 11, 12, 2, 3, 31}));
  EXPECT_EQ(t.root.GetChildCount(), 2);
}

TEST(ObjectTreeInsert, PositionsAndMoves) {
  Node root(0);
  Node* x = Add(root, 1);
  Node* y = Add(root, 2);
  Node stranger(99);

  auto z = std::make_unique<Node>(3);
  // The unique_ptr lets go only after the insert, when root has become the owner; holding on
  // longer would delete the node twice.
  root.InsertAfter(z.get(), &stranger);  // not a child: bottom
  Node* zp = z.release();
  EXPECT_EQ(Walk(root, false, false), (Ids{3, 1, 2}));
  auto w = std::make_unique<Node>(4);
  root.InsertBefore(w.get(), &stranger);  // not a child: top
  Node* wp = w.release();
  EXPECT_EQ(Walk(root, false, false), (Ids{3, 1, 2, 4}));
  auto v = std::make_unique<Node>(5);
  root.InsertBefore(v.get(), y);
  v.release();
  auto u = std::make_unique<Node>(6);
  root.InsertAfter(u.get(), x);
  u.release();
  EXPECT_EQ(Walk(root, false, false), (Ids{3, 1, 6, 5, 2, 4}));
  EXPECT_EQ(x->GetParent(), &root);

  // MoveTo returns the old index. A target of -1 or beyond the end means the top, so 3 goes from
  // index 0 to the last place.
  EXPECT_EQ(root.MoveTo(zp, -1), 0);
  EXPECT_EQ(Walk(root, false, false), (Ids{1, 6, 5, 2, 4, 3}));
  EXPECT_EQ(root.MoveTo(wp, 1), 4);
  EXPECT_EQ(Walk(root, false, false), (Ids{1, 4, 6, 5, 2, 3}));
  EXPECT_EQ(root.MoveTo(x, 100), 0);
  EXPECT_EQ(Walk(root, false, false), (Ids{4, 6, 5, 2, 3, 1}));
  // For a node that is not a child, MoveTo returns the child count, here 6, and leaves the order
  // alone, whereas IndexOf returns -1.
  EXPECT_EQ(root.MoveTo(&stranger, 0), 6);
  EXPECT_EQ(x->GetParent(), &root);

  EXPECT_EQ(root.IndexOf(y), 3);
  EXPECT_EQ(root.IndexOf(&stranger), -1);
  EXPECT_EQ(Id(root.GetAt(0)), 4);
  EXPECT_EQ(root.GetAt(6), nullptr);
  EXPECT_EQ(root.GetAt(-1), nullptr);

  EXPECT_TRUE(root.Remove(y, false));
  EXPECT_FALSE(root.Remove(y, false));
  EXPECT_EQ(y->GetParent(), nullptr);
  delete y;
  EXPECT_EQ(root.GetChildCount(), 5);
}

TEST(ObjectTreeInsert, DeepRemoveAndFind) {
  Tree t;
  EXPECT_EQ(t.root.FindChild(kNodeClass, 121, false), nullptr);
  EXPECT_EQ(t.root.FindChild(kNodeClass, 121, true), t.a21);
  EXPECT_EQ(t.root.FindChild(KSTMakeClassCode(1, 51), 121, true), nullptr);
  EXPECT_FALSE(t.root.Remove(t.a21, false));
  EXPECT_TRUE(t.root.Remove(t.a21, true));
  EXPECT_FALSE(t.root.Remove(t.a21, true));
  delete t.a21;
  EXPECT_EQ(Walk(t.root, true, false), (Ids{1, 11, 12, 2, 3, 31}));
}

TEST(ObjectTreeClone, IsDeepAndIndependent) {
  Tree t;
  t.a2->label = 7;
  std::unique_ptr<KSTObject> copy = t.root.Clone();
  EXPECT_EQ(Walk(*copy, true, false), (Ids{1, 11, 12, 121, 2, 3, 31}));
  auto* copiedA2 = static_cast<Node*>(copy->FindChild(kNodeClass, 12, true));
  ASSERT_NE(copiedA2, nullptr);
  EXPECT_NE(copiedA2, t.a2);
  EXPECT_EQ(copiedA2->label, 7);
  EXPECT_EQ(copiedA2->GetParent(), copy->FindChild(kNodeClass, 1, false));

  // Changing or deleting one side leaves the other as it was.
  copiedA2->label = 8;
  EXPECT_EQ(t.a2->label, 7);
  delete t.a;
  EXPECT_EQ(Walk(t.root, true, false), (Ids{2, 3, 31}));
  EXPECT_EQ(Walk(*copy, true, false), (Ids{1, 11, 12, 121, 2, 3, 31}));
  copy.reset();
  EXPECT_EQ(Walk(t.root, true, false), (Ids{2, 3, 31}));
}

TEST(ObjectTreeAttach, RegistersUnderTheShowingsCodes) {
  // Declared before the tree so that it is destroyed after it; registered nodes take their entries
  // out of its table when they go.
  kst_test::RecordingApp app;
  Tree t;
  KSTPageInstance showing;
  showing.SetView(nullptr, {0, 3, 1});
  showing.SetPageCode({0, 4, 5});
  t.root.Attach(&showing, 1);
  EXPECT_EQ(app.receiverTable.GetCount(), 8u);
  EXPECT_EQ(app.FindReceiver({1, 50, 121}, {0, 3, 1}, {0, 4, 5}), t.a21);
  EXPECT_EQ(app.FindReceiver({1, 50, 121}, {0, 3, 2}, {0, 4, 5}), nullptr);

  // A copy shown in a second view: each action reaches only its own view's.
  std::unique_ptr<KSTObject> copy = t.root.Clone();
  EXPECT_FALSE(copy->IsRegistered());
  // A clone counts as the same instance until Attach gives it its own view code, {0, 3, 2} instead
  // of {0, 3, 1}.
  EXPECT_TRUE(copy->IsSameInstance(t.root));
  KSTPageInstance second;
  second.SetView(nullptr, {0, 3, 2});
  second.SetPageCode({0, 4, 5});
  copy->Attach(&second, 1);
  EXPECT_FALSE(copy->IsSameInstance(t.root));
  KSTObject* copied121 = copy->FindChild(kNodeClass, 121, true);
  EXPECT_EQ(app.FindReceiver({1, 50, 121}, {0, 3, 2}, {0, 4, 5}), copied121);
  EXPECT_EQ(app.FindReceiver({1, 50, 121}, {0, 3, 1}, {0, 4, 5}), t.a21);

  copy->Detach(1);
  EXPECT_EQ(app.FindReceiver({1, 50, 121}, {0, 3, 2}, {0, 4, 5}), nullptr);
  EXPECT_EQ(app.receiverTable.GetCount(), 8u);
  // Deleting a registered subtree takes its entries with it.
  delete t.a;
  // Node 1 leaves with 11, 12 and 121, which makes four entries gone and four left: the root, 2, 3
  // and 31.
  EXPECT_EQ(app.receiverTable.GetCount(), 4u);
  EXPECT_EQ(app.FindReceiver({1, 50, 121}, {0, 3, 1}, {0, 4, 5}), nullptr);
}

// Show adds one per level, so 121, three steps below the root through 1 and 12, is shown at depth
// 3.
TEST(ObjectTreeAttach, StartAndShowReachEveryDescendant) {
  Tree t;
  t.root.Start();
  t.root.Show(0);
  EXPECT_EQ(t.a21->starts, 1);
  EXPECT_EQ(t.c1->starts, 1);
  EXPECT_EQ(t.root.shownAt, 0);
  EXPECT_EQ(t.a->shownAt, 1);
  EXPECT_EQ(t.a21->shownAt, 3);
}

TEST(ObjectTreeLock, ObjectsHoldOneUse) {
  Node n(1);
  EXPECT_EQ(n.GetUseCount(), 1);
  EXPECT_TRUE(n.Lock());
  EXPECT_EQ(n.GetUseCount(), 2);
  n.Unlock();
  EXPECT_EQ(n.GetUseCount(), 1);
}

}  // namespace
