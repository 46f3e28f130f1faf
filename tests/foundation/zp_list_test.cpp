// Cursor lists: order of insertion and removal, nested loops over one list,
// removal under a running loop, and what happens when cursors run out.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/object_code.h"
#include "foundation/zp_list.h"

namespace {

// Works for both list classes. Begin comes before GetIndex because it is what borrows a cursor
// slot from the list; the iterator gives the slot back when it goes out of scope. First and Step
// write the value into v and answer false when there is no element left, so an empty list yields
// an empty vector.
template <class List>
std::vector<int> Forward(List& list) {
  std::vector<int> out;
  ZpListIterator it(list);
  it.Begin();
  int v;
  for (bool ok = list.First(v, it.GetIndex()); ok; ok = list.Step(v, it.GetIndex())) out.push_back(v);
  return out;
}

// The mirror of Forward, starting at the tail. Comparing the two results checks the backward links
// as well as the forward ones.
std::vector<int> Backward(ZpDoubleList<int, 2>& list) {
  std::vector<int> out;
  ZpListIterator it(list);
  it.Begin();
  int v;
  for (bool ok = list.Last(v, it.GetIndex()); ok; ok = list.StepBack(v, it.GetIndex())) out.push_back(v);
  return out;
}

TEST(ZpList, AppendPushAndRemoveFirstOccurrence) {
  ZpList<int> list;
  list.Append(2);
  list.Append(3);
  list.PushFront(1);
  list.Append(2);
  EXPECT_EQ(Forward(list), (std::vector<int>{1, 2, 3, 2}));
  // The single list drops the first 2 and keeps the one at the tail. ZpDoubleList, tested further
  // down, drops the last occurrence instead.
  EXPECT_TRUE(list.RemoveValue(2));
  EXPECT_EQ(Forward(list), (std::vector<int>{1, 3, 2}));
  EXPECT_FALSE(list.RemoveValue(9));
  EXPECT_EQ(list.GetCount(), 3);
  int front = 0;
  EXPECT_TRUE(list.Front(front));
  EXPECT_EQ(front, 1);
  list.Clear();
  EXPECT_FALSE(list.Front(front));
  EXPECT_TRUE(list.IsEmpty());
}

TEST(ZpList, StringAndCodeValues) {
  ZpList<ZpString> names;
  names.Append("a");
  names.Append(ZpString("b"));
  names.Append("a");
  EXPECT_TRUE(names.Remove(ZpString("a")));
  std::vector<std::string> seen;
  // The visitor answers true for each name, and the visit goes on to the next one.
  names.Visit([&](const ZpString& s) {
    seen.emplace_back(s.GetText());
    return true;
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"b", "a"}));

  ZpList<KSTObjectCode> codes;
  codes.Append({0, 4, 1});
  codes.Append({0, 4, 2});
  ZpListIterator it(codes);
  it.Begin();
  KSTObjectCode c;
  ASSERT_TRUE(codes.First(c, it.GetIndex()));
  ASSERT_TRUE(codes.StepValue(c, it.GetIndex()));
  EXPECT_EQ(c, (KSTObjectCode{0, 4, 2}));
  EXPECT_FALSE(codes.StepValue(c, it.GetIndex()));
}

TEST(ZpDoubleList, InsertAndRemoveEnds) {
  struct Case {
    const char* name;
    void (*build)(ZpDoubleList<int, 2>&);
    std::vector<int> expected;
  };
  // The lambdas in the table must capture nothing to convert to the plain function pointer in
  // Case. Static pointers can be named without a capture, which is why the searched values are
  // reached through them. The insert calls take a pointer so that nullptr can mean that no
  // neighbour is given.
  const int two = 2, absent = 9;
  static const int* pTwo = &two;
  static const int* pAbsent = &absent;
  const Case cases[] = {
      {"after the last occurrence", [](ZpDoubleList<int, 2>& l) { l.InsertAfter(7, pTwo); }, {1, 2, 3, 2, 7}},
      {"after found", [](ZpDoubleList<int, 2>& l) { l.RemoveValue(2); l.InsertAfter(7, pTwo); }, {1, 2, 7, 3}},
      {"after absent goes to the front", [](ZpDoubleList<int, 2>& l) { l.InsertAfter(7, pAbsent); }, {7, 1, 2, 3, 2}},
      {"after nothing goes to the tail", [](ZpDoubleList<int, 2>& l) { l.InsertAfter(7, nullptr); }, {1, 2, 3, 2, 7}},
      {"before found", [](ZpDoubleList<int, 2>& l) { l.InsertBefore(7, pTwo); }, {1, 7, 2, 3, 2}},
      {"before absent goes to the tail", [](ZpDoubleList<int, 2>& l) { l.InsertBefore(7, pAbsent); }, {1, 2, 3, 2, 7}},
      {"before nothing goes to the front", [](ZpDoubleList<int, 2>& l) { l.InsertBefore(7, nullptr); }, {7, 1, 2, 3, 2}},
      {"remove takes the last occurrence", [](ZpDoubleList<int, 2>& l) { l.RemoveValue(2); }, {1, 2, 3}},
      {"remove head", [](ZpDoubleList<int, 2>& l) { l.RemoveValue(1); }, {2, 3, 2}},
  };
  // Each case starts afresh from 1, 2, 3, 2. The doubled 2 shows the direction of the search:
  // InsertAfter picks the last 2 and InsertBefore the first. A value that is not found sends
  // InsertAfter to the head and InsertBefore to the tail, the reverse of what nullptr does.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZpDoubleList<int, 2> list;
    for (int v : {1, 2, 3, 2}) list.Append(v);
    c.build(list);
    EXPECT_EQ(Forward(list), c.expected);
    std::vector<int> reversed(c.expected.rbegin(), c.expected.rend());
    EXPECT_EQ(Backward(list), reversed);
    EXPECT_EQ(list.GetCount(), static_cast<int>(c.expected.size()));
    int front = 0, back = 0;
    ASSERT_TRUE(list.Front(front) && list.Back(back));
    EXPECT_EQ(front, c.expected.front());
    EXPECT_EQ(back, c.expected.back());
  }
}

TEST(ZpDoubleList, FiveNestedLoopsEachSeeEveryElement) {
  ZpDoubleList<int, 5> list;
  for (int v = 0; v < 4; ++v) list.Append(v);
  std::vector<std::vector<int>> seen(5);
  // Each level borrows one more of the five cursors while the outer levels stay on element 0. The
  // inner loops run to the end of the list without moving the outer cursors, which then go on to
  // 1, 2 and 3.
  std::function<void(int)> loop = [&](int level) {
    if (level == 5) return;
    ZpListIterator it(list);
    it.Begin();
    int v;
    for (bool ok = list.First(v, it.GetIndex()); ok; ok = list.Step(v, it.GetIndex())) {
      seen[level].push_back(v);
      // Descending at one element only makes each level run once; descending at every element
      // would record the deeper levels several times.
      if (v == 0) loop(level + 1);
    }
  };
  loop(0);
  for (int level = 0; level < 5; ++level) EXPECT_EQ(seen[level], (std::vector<int>{0, 1, 2, 3})) << level;
  EXPECT_EQ(list.GetActiveIterations(), 0);
}

TEST(ZpDoubleList, ASixthCursorIsRefusedAndTheOthersStayLent) {
  ZpDoubleList<int, 5> list;
  // Held by pointer so that a single iterator can be destroyed, and its slot freed, while the
  // others live on.
  std::vector<std::unique_ptr<ZpListIterator>> held;
  for (int i = 0; i < 5; ++i) {
    held.push_back(std::make_unique<ZpListIterator>(list));
    held.back()->Begin();
    EXPECT_EQ(held.back()->GetIndex(), i);
  }
  ZpListIterator extra(list);
  // The list reports the lack of a free cursor by throwing a pointer, so the handler catches a
  // pointer and has to delete it.
  try {
    extra.Begin();
    FAIL() << "lent a sixth cursor";
  } catch (KSTAssertException* e) {
    delete e;
  }
  EXPECT_FALSE(extra.IsAcquired());
  EXPECT_EQ(list.GetActiveIterations(), 5);
  // Slot 2 is now the only free one, so the next Begin must be given index 2.
  held[2].reset();
  EXPECT_FALSE(list.IsCursorInUse(2));
  ZpListIterator again(list);
  again.Begin();
  EXPECT_EQ(again.GetIndex(), 2);
}

TEST(ZpList, GuardReleasesItsSlotWhenALoopThrows) {
  ZpList<int> list;
  list.Append(1);
  try {
    ZpListIterator it(list);
    it.Begin();
    // Raises the active count to 2 on top of the one from Begin. Unwinding must take back both, or
    // the count would stay above 0 after the throw.
    it.CountIteration();
    EXPECT_EQ(list.GetActiveIterations(), 2);
    throw 5;
  } catch (int) {
  }
  EXPECT_FALSE(list.IsCursorInUse(0));
  EXPECT_EQ(list.GetActiveIterations(), 0);
  EXPECT_EQ(Forward(list), (std::vector<int>{1}));
}

// Removing elements while a loop stands on them: the loop goes on with the
// removed element's successor and sees everything else exactly once.
TEST(ZpList, RemovingTheElementUnderTheCursorKeepsTheLoopGoing) {
  struct Case {
    const char* name;
    std::vector<int> removeWhenAt;  // remove the current element at these values
    std::vector<int> alsoRemove;    // and these others, when at the first one
    std::vector<int> seen;
  };
  const Case cases[] = {
      {"remove each as it is met", {1, 2, 3, 4}, {}, {1, 2, 3, 4}},
      {"remove the head", {1}, {}, {1, 2, 3, 4}},
      {"remove the last", {4}, {}, {1, 2, 3, 4}},
      {"remove current and its successor", {2}, {3}, {1, 2, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZpList<int> single;
    ZpDoubleList<int, 2> twice;
    for (int v = 1; v <= 4; ++v) {
      single.Append(v);
      twice.Append(v);
    }
    // Generic so that the same loop runs over both list classes. The values are unique, so it does
    // not matter that one class removes the first match and the other the last.
    auto run = [&](auto& list) {
      std::vector<int> seen;
      ZpListIterator it(list);
      it.Begin();
      int v;
      for (bool ok = list.First(v, it.GetIndex()); ok; ok = list.Step(v, it.GetIndex())) {
        seen.push_back(v);
        for (int r : c.removeWhenAt) {
          if (r != v) continue;
          list.RemoveValue(v);
          // With the loop on 2, removing 2 makes 3 the next element, and removing 3 as well must
          // move that on to 4. The loop therefore sees 1, 2, 4 and never steps onto a removed
          // node.
          for (int other : c.alsoRemove) list.RemoveValue(other);
        }
      }
      return seen;
    };
    EXPECT_EQ(run(single), c.seen);
    EXPECT_EQ(run(twice), c.seen);
  }
}

TEST(ZpDoubleList, RemovalUnderABackwardLoopAndAnotherLoop) {
  ZpDoubleList<int, 2> list;
  for (int v = 1; v <= 5; ++v) list.Append(v);
  std::vector<int> outer, inner;
  ZpListIterator a(list);
  a.Begin();
  int v;
  for (bool ok = list.Last(v, a.GetIndex()); ok; ok = list.StepBack(v, a.GetIndex())) {
    outer.push_back(v);
    if (v == 4) {
      // A second loop removes the element the first one stands on.
      ZpListIterator b(list);
      b.Begin();
      int w;
      for (bool ok2 = list.First(w, b.GetIndex()); ok2; ok2 = list.Step(w, b.GetIndex())) {
        inner.push_back(w);
        // Both cursors stand on 4 when it goes. The inner loop must carry on to its successor 5
        // and the outer one to its predecessor 3, so a removal has to serve both directions.
        if (w == 4) list.RemoveValue(4);
      }
    }
  }
  EXPECT_EQ(outer, (std::vector<int>{5, 4, 3, 2, 1}));
  EXPECT_EQ(inner, (std::vector<int>{1, 2, 3, 4, 5}));
  // The list lends two cursors. The outer iterator is still in scope and the inner one has ended,
  // which leaves a slot for Forward.
  EXPECT_EQ(Forward(list), (std::vector<int>{1, 2, 3, 5}));
}

TEST(ZpList, CopiesHoldTheirOwnNodes) {
  ZpList<int> a;
  a.Append(1);
  a.Append(2);
  ZpList<int> b(a);
  b.Append(3);
  a.RemoveValue(1);
  EXPECT_EQ(Forward(a), (std::vector<int>{2}));
  EXPECT_EQ(Forward(b), (std::vector<int>{1, 2, 3}));
  // Assignment replaces what the target held: the 2 left in a does not stay in front of the copied
  // elements.
  a = b;
  EXPECT_EQ(Forward(a), (std::vector<int>{1, 2, 3}));
}

}  // namespace
