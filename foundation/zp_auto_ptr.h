#pragma once
// Owning pointers whose destruction deletes the held object and swallows any
// exception raised while doing so (a KSTException thrown as a pointer is
// deleted). Ownership passes on by Release(), which leaves the holder empty.
//
// A holder that needs its own way of deleting overrides Delete and calls
// DeleteSwallowing() from its own destructor: a base destructor cannot reach
// an override.

#include <utility>

#include "foundation/exceptions.h"

template <class T>
class ZpAutoPtr {
 public:
  ZpAutoPtr() = default;
  explicit ZpAutoPtr(T* p) : ptr_(p) {}
  ZpAutoPtr(const ZpAutoPtr&) = delete;
  ZpAutoPtr& operator=(const ZpAutoPtr&) = delete;
  ZpAutoPtr(ZpAutoPtr&& other) noexcept : ptr_(other.Release()) {}
  ZpAutoPtr& operator=(ZpAutoPtr&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  virtual ~ZpAutoPtr() { DeleteSwallowing(); }

  // Deletes the held object (nothing when empty); the holder is empty even
  // when the object's destructor throws.
  virtual void Delete() {
    T* p = ptr_;
    ptr_ = nullptr;
    delete p;
  }

  T* Get() const { return ptr_; }
  T* Release() { return std::exchange(ptr_, nullptr); }
  // Deletes the old object (swallowing its failures) and holds p.
  void Reset(T* p = nullptr) {
    DeleteSwallowing();
    ptr_ = p;
  }
  T* operator->() const { return ptr_; }
  T& operator*() const { return *ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }

 protected:
  void DeleteSwallowing() noexcept {
    try {
      Delete();
    } catch (KSTException* e) {
      delete e;
    } catch (...) {
    }
  }

  T* ptr_ = nullptr;
};

template <class T>
class ZpAutoArrayPtr {
 public:
  ZpAutoArrayPtr() = default;
  explicit ZpAutoArrayPtr(T* p) : ptr_(p) {}
  ZpAutoArrayPtr(const ZpAutoArrayPtr&) = delete;
  ZpAutoArrayPtr& operator=(const ZpAutoArrayPtr&) = delete;
  ZpAutoArrayPtr(ZpAutoArrayPtr&& other) noexcept : ptr_(other.Release()) {}
  ZpAutoArrayPtr& operator=(ZpAutoArrayPtr&& other) noexcept {
    if (this != &other) {
      Delete();
      ptr_ = other.Release();
    }
    return *this;
  }
  virtual ~ZpAutoArrayPtr() { Delete(); }

  virtual void Delete() {
    T* p = ptr_;
    ptr_ = nullptr;
    delete[] p;
  }

  T* Get() const { return ptr_; }
  T* Release() { return std::exchange(ptr_, nullptr); }
  T& operator[](std::size_t i) const { return ptr_[i]; }
  explicit operator bool() const { return ptr_ != nullptr; }

 private:
  T* ptr_ = nullptr;
};
