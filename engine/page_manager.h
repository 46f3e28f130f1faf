#pragma once
// The page cache. A page's body is loaded the first time a user needs it
// and stays cached after the last user releases it; at idle, while more
// than ten bodies are cached, the oldest one that nobody uses is unloaded,
// one per call.

#include <cstddef>
#include <cstdint>
#include <vector>

class KSTPage;

class KSTPageManager {
 public:
  KSTPageManager() = default;
  KSTPageManager(const KSTPageManager&) = delete;
  KSTPageManager& operator=(const KSTPageManager&) = delete;
  virtual ~KSTPageManager() = default;

  // Whether the page's body is loaded (reading it when it is not).
  virtual bool EnsureLoaded(KSTPage& page) = 0;
  // The page's last user let it go; the body stays cached.
  virtual void PageReleased(KSTPage& /*page*/) {}
  // The page is being destroyed.
  virtual void Remove(KSTPage& page) = 0;
};

class KSTPlayerPageManager : public KSTPageManager {
 public:
  static constexpr std::size_t kCachedBodies = 10;

  struct Entry {
    KSTPage* page;
    std::uint32_t loadTime;  // ms
  };

  ~KSTPlayerPageManager() override;

  // Reads the body through the shared publication file: false when the
  // file cannot be opened or the body cannot be read, and then nothing of
  // the body stays and no folder is left open.
  bool EnsureLoaded(KSTPage& page) override;
  void Remove(KSTPage& page) override;
  // One idle step.
  void Evict();

  bool IsCached(const KSTPage& page) const;
  std::size_t GetCachedCount() const { return mCache.size(); }
  const std::vector<Entry>& GetEntries() const { return mCache; }

 private:
  std::vector<Entry> mCache;  // in load order
};
