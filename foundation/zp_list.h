#pragma once
// Linked lists with a fixed number N of iteration cursors, so that up to N
// loops (nested, or one inside a handler called from another) can walk one
// list at once on the one thread. A loop borrows a cursor slot through a
// ZpListIterator:
//
//   ZpListIterator it(list);
//   it.Begin();
//   T v;
//   for (bool ok = list.First(v, it.GetIndex()); ok; ok = list.Step(v, it.GetIndex())) ...
//
// Appending or pushing while loops run is safe. Removing the element a
// cursor stands on is safe too: that cursor's next step answers the removed
// element's successor (its predecessor for a backward step), so no element
// is skipped or seen twice.
//
// A list never owns what pointer elements point to. Asking for a cursor
// when all N are lent out throws a KSTAssertException pointer.

#include <cstdint>
#include <utility>

#include "foundation/exceptions.h"
#include "foundation/zp_string.h"

// The cursor operations every list shares; ZpListIterator works through it.
class ZpListBase {
 public:
  ZpListBase() = default;
  ZpListBase(const ZpListBase&) = default;
  ZpListBase& operator=(const ZpListBase&) = default;
  virtual ~ZpListBase() = default;

  // Lends the lowest free cursor slot and counts an iteration.
  virtual void AcquireCursor(int& index) = 0;
  // Gives the slot back (its cursor cleared) and ends the iteration.
  virtual void ReleaseCursor(int index) = 0;
  virtual void BeginIteration() { ++activeIterations_; }
  virtual void EndIteration() { --activeIterations_; }

  std::int32_t GetActiveIterations() const { return activeIterations_; }

 protected:
  std::int32_t activeIterations_ = 0;
};

namespace zp_list_detail {
template <class T>
bool Equal(const T& a, const T& b) {
  return a == b;
}
inline bool Equal(const ZpString& a, const ZpString& b) { return a.Equals(b); }

template <class Node, int N>
class Cursors {
 public:
  struct Slot {
    Node* node = nullptr;
    // Set when the node the cursor stood on was removed: the next step
    // lands on these instead of following the (gone) node's links.
    bool pending = false;
    Node* pendingNext = nullptr;
    Node* pendingPrev = nullptr;
    bool inUse = false;
  };

  int Acquire() {
    for (int i = 0; i < N; ++i) {
      if (!slots_[i].inUse) {
        slots_[i] = Slot{};
        slots_[i].inUse = true;
        return i;
      }
    }
    throw new KSTAssertException(__FILE__, __LINE__);
  }
  void Release(int index) { slots_[Check(index)] = Slot{}; }
  Slot& operator[](int index) { return slots_[Check(index)]; }
  bool InUse(int index) const { return index >= 0 && index < N && slots_[index].inUse; }

  // Before `node` leaves the list (its links still intact).
  void Unlinking(Node* node, Node* next, Node* prev) {
    for (auto& s : slots_) {
      if (s.node == node) {
        s.node = nullptr;
        s.pending = true;
        s.pendingNext = next;
        s.pendingPrev = prev;
      } else if (s.pending) {
        if (s.pendingNext == node) s.pendingNext = next;
        if (s.pendingPrev == node) s.pendingPrev = prev;
      }
    }
  }
  void Reset() {
    for (auto& s : slots_) {
      s.node = nullptr;
      s.pending = false;
      s.pendingNext = s.pendingPrev = nullptr;
    }
  }

 private:
  static int Check(int index) {
    if (index < 0 || index >= N) throw new KSTAssertException(__FILE__, __LINE__);
    return index;
  }
  Slot slots_[N];
};
}  // namespace zp_list_detail

// Singly linked, no tail: appending walks the list (the lists are short).
template <class T, int N = 1>
class ZpList : public ZpListBase {
  static_assert(N >= 1);
  struct Node {
    T value;
    Node* next;
  };

 public:
  ZpList() = default;
  ZpList(const ZpList& other) : ZpListBase() { CopyFrom(other); }
  ZpList& operator=(const ZpList& other) {
    if (this != &other) {
      ZpList copy(other);
      Clear();
      head_ = std::exchange(copy.head_, nullptr);
      count_ = std::exchange(copy.count_, 0);
    }
    return *this;
  }
  ~ZpList() override { FreeNodes(); }

  void AcquireCursor(int& index) override {
    index = cursors_.Acquire();
    BeginIteration();
  }
  void ReleaseCursor(int index) override {
    cursors_.Release(index);
    EndIteration();
  }

  void Append(const T& value) {
    Node* node = new Node{value, nullptr};
    Node** link = &head_;
    while (*link) link = &(*link)->next;
    *link = node;
    ++count_;
  }
  void PushFront(const T& value) {
    head_ = new Node{value, head_};
    ++count_;
  }
  // Removes the first element (from the head) equal to value.
  bool RemoveValue(const T& value) {
    return RemoveFirstIf([&](const T& v) { return zp_list_detail::Equal(v, value); });
  }
  bool Remove(const T& value) { return RemoveValue(value); }
  template <class Pred>
  bool RemoveFirstIf(Pred pred) {
    for (Node** link = &head_; *link; link = &(*link)->next) {
      Node* node = *link;
      if (pred(node->value)) {
        cursors_.Unlinking(node, node->next, nullptr);
        *link = node->next;
        delete node;
        --count_;
        return true;
      }
    }
    return false;
  }
  void Clear() {
    FreeNodes();
    cursors_.Reset();
  }

  // Puts cursor `index` on the head; false for an empty list.
  bool First(T& out, int index) {
    auto& c = cursors_[index];
    c = {nullptr, false, nullptr, nullptr, c.inUse};
    c.node = head_;
    if (!c.node) return false;
    out = c.node->value;
    return true;
  }
  // Moves cursor `index` on; false once it has run off the end.
  bool Step(T& out, int index) {
    auto& c = cursors_[index];
    if (c.pending) {
      c.node = c.pendingNext;
      c.pending = false;
    } else if (c.node) {
      c.node = c.node->next;
    }
    if (!c.node) return false;
    out = c.node->value;
    return true;
  }
  bool StepValue(T& out, int index) { return Step(out, index); }

  // Visits the elements from the head without a cursor while f answers
  // true; answers false when f stopped the walk.
  template <class F>
  bool Visit(F&& f) const {
    for (Node* n = head_; n; n = n->next) {
      if (!f(n->value)) return false;
    }
    return true;
  }

  // The head's value without a cursor; false for an empty list.
  bool Front(T& out) const {
    if (!head_) return false;
    out = head_->value;
    return true;
  }

  std::int32_t GetCount() const { return count_; }
  bool IsEmpty() const { return count_ == 0; }
  bool IsCursorInUse(int index) const { return cursors_.InUse(index); }

 private:
  void CopyFrom(const ZpList& other) {
    try {
      for (Node* n = other.head_; n; n = n->next) Append(n->value);
    } catch (...) {
      FreeNodes();
      throw;
    }
  }
  void FreeNodes() {
    while (head_) delete std::exchange(head_, head_->next);
    count_ = 0;
  }

  Node* head_ = nullptr;
  zp_list_detail::Cursors<Node, N> cursors_;
  std::int32_t count_ = 0;
};

// Doubly linked with a tail.
template <class T, int N = 1>
class ZpDoubleList : public ZpListBase {
  static_assert(N >= 1);
  struct Node {
    T value;
    Node* next;
    Node* prev;
  };

 public:
  ZpDoubleList() = default;
  ZpDoubleList(const ZpDoubleList& other) : ZpListBase() { CopyFrom(other); }
  ZpDoubleList& operator=(const ZpDoubleList& other) {
    if (this != &other) {
      ZpDoubleList copy(other);
      Clear();
      head_ = std::exchange(copy.head_, nullptr);
      tail_ = std::exchange(copy.tail_, nullptr);
      count_ = std::exchange(copy.count_, 0);
    }
    return *this;
  }
  ~ZpDoubleList() override { FreeNodes(); }

  void AcquireCursor(int& index) override {
    index = cursors_.Acquire();
    BeginIteration();
  }
  void ReleaseCursor(int index) override {
    cursors_.Release(index);
    EndIteration();
  }

  void Append(const T& value) { LinkBefore(new Node{value, nullptr, nullptr}, nullptr); }
  void PushFront(const T& value) { LinkBefore(new Node{value, nullptr, nullptr}, head_); }

  // Behind the last node holding *after (searched from the tail); without
  // an after value at the tail; when *after is absent at the front.
  void InsertAfter(const T& value, const T* after) {
    Node* node = new Node{value, nullptr, nullptr};
    if (!after) {
      LinkBefore(node, nullptr);
      return;
    }
    Node* at = FindFromTail(*after);
    LinkBefore(node, at ? at->next : head_);
  }
  // Ahead of the first node holding *before (searched from the head);
  // without a before value at the front; when *before is absent at the tail.
  void InsertBefore(const T& value, const T* before) {
    Node* node = new Node{value, nullptr, nullptr};
    if (!before) {
      LinkBefore(node, head_);
      return;
    }
    LinkBefore(node, FindFromHead(*before));
  }

  // Removes the last element (in head-to-tail order) equal to value.
  bool RemoveValue(const T& value) {
    Node* node = FindFromTail(value);
    if (!node) return false;
    Unlink(node);
    return true;
  }
  bool Remove(const T& value) { return RemoveValue(value); }
  void Clear() {
    FreeNodes();
    cursors_.Reset();
  }

  bool First(T& out, int index) { return Place(head_, out, index); }
  bool Last(T& out, int index) { return Place(tail_, out, index); }
  // Along the next links.
  bool Step(T& out, int index) {
    auto& c = cursors_[index];
    if (c.pending) {
      c.node = c.pendingNext;
      c.pending = false;
    } else if (c.node) {
      c.node = c.node->next;
    }
    if (!c.node) return false;
    out = c.node->value;
    return true;
  }
  // Along the prev links, for walks from the tail.
  bool StepBack(T& out, int index) {
    auto& c = cursors_[index];
    if (c.pending) {
      c.node = c.pendingPrev;
      c.pending = false;
    } else if (c.node) {
      c.node = c.node->prev;
    }
    if (!c.node) return false;
    out = c.node->value;
    return true;
  }

  // Visits from the head (or from the tail) without a cursor while f
  // answers true; answers false when f stopped the walk.
  template <class F>
  bool Visit(F&& f) const {
    for (Node* n = head_; n; n = n->next) {
      if (!f(n->value)) return false;
    }
    return true;
  }
  template <class F>
  bool VisitBackward(F&& f) const {
    for (Node* n = tail_; n; n = n->prev) {
      if (!f(n->value)) return false;
    }
    return true;
  }

  // The head's (tail's) value without a cursor; false for an empty list.
  bool Front(T& out) const {
    if (!head_) return false;
    out = head_->value;
    return true;
  }
  bool Back(T& out) const {
    if (!tail_) return false;
    out = tail_->value;
    return true;
  }

  std::int32_t GetCount() const { return count_; }
  bool IsEmpty() const { return count_ == 0; }
  bool IsCursorInUse(int index) const { return cursors_.InUse(index); }

 private:
  bool Place(Node* node, T& out, int index) {
    auto& c = cursors_[index];
    c = {node, false, nullptr, nullptr, c.inUse};
    if (!node) return false;
    out = node->value;
    return true;
  }
  Node* FindFromHead(const T& value) const {
    for (Node* n = head_; n; n = n->next) {
      if (zp_list_detail::Equal(n->value, value)) return n;
    }
    return nullptr;
  }
  Node* FindFromTail(const T& value) const {
    for (Node* n = tail_; n; n = n->prev) {
      if (zp_list_detail::Equal(n->value, value)) return n;
    }
    return nullptr;
  }
  // Links node ahead of `next` (at the tail when next is null).
  void LinkBefore(Node* node, Node* next) {
    node->next = next;
    node->prev = next ? next->prev : tail_;
    if (node->prev) {
      node->prev->next = node;
    } else {
      head_ = node;
    }
    if (next) {
      next->prev = node;
    } else {
      tail_ = node;
    }
    ++count_;
  }
  void Unlink(Node* node) {
    cursors_.Unlinking(node, node->next, node->prev);
    (node->prev ? node->prev->next : head_) = node->next;
    (node->next ? node->next->prev : tail_) = node->prev;
    delete node;
    --count_;
  }
  void CopyFrom(const ZpDoubleList& other) {
    try {
      for (Node* n = other.head_; n; n = n->next) Append(n->value);
    } catch (...) {
      FreeNodes();
      throw;
    }
  }
  void FreeNodes() {
    while (head_) delete std::exchange(head_, head_->next);
    tail_ = nullptr;
    count_ = 0;
  }

  Node* head_ = nullptr;
  Node* tail_ = nullptr;
  zp_list_detail::Cursors<Node, N> cursors_;
  std::int32_t count_ = 0;
};

// Borrows one cursor slot of a list for one loop and gives it back when the
// loop ends, also by an exception.
class ZpListIterator {
 public:
  explicit ZpListIterator(ZpListBase& list) : list_(&list) {}
  ZpListIterator(const ZpListIterator&) = delete;
  ZpListIterator& operator=(const ZpListIterator&) = delete;
  ~ZpListIterator() {
    if (counted_) {
      counted_ = false;
      list_->EndIteration();
    }
    if (acquired_) Release();
  }

  // Throws a KSTAssertException pointer when every slot is lent out.
  void Begin() {
    if (acquired_) return;
    list_->AcquireCursor(index_);
    acquired_ = true;
  }
  void Release() {
    if (!acquired_) return;
    acquired_ = false;
    list_->ReleaseCursor(index_);
  }
  // Counts an iteration that this guard ends when it goes.
  void CountIteration() {
    if (counted_) return;
    list_->BeginIteration();
    counted_ = true;
  }

  int GetIndex() const { return index_; }
  bool IsAcquired() const { return acquired_; }

 private:
  ZpListBase* list_;
  bool acquired_ = false;
  int index_ = -1;
  bool counted_ = false;
};
