// The object tree: 10,000 objects in 100 pages, walked deep both ways.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/object_tree.h"
#include "engine/page_instance.h"
#include "foundation/class_registry.h"
#include "kstfile/compiled_file.h"
#include "tests/support/object_tree.h"
#include "tests/support/opened_publication.h"

namespace {

// Builds object trees in memory to time deep walks and cloning, and reads stored pages back from a
// publication to time loading. MakePages feeds the walks and the clone run, and its argument
// decides whether the objects lie flat or nested. ReadPages instead registers BenchObject as the
// class for stored objects, then opens nested folders, reads each page's children and frees them
// within the timed loop.
class BenchObject : public KSTObject {
 public:
  BenchObject(KSTClassCode classCode, std::int32_t instance) : KSTObject(classCode, instance) {}
  std::unique_ptr<KSTObject> Clone() const override { return std::make_unique<BenchObject>(*this); }
};

constexpr KSTClassCode kObjectClass = KSTMakeClassCode(7, 1);

// 100 pages of 100 objects each; with fanOut > 0 each page's objects form
// fanOut-ary trees, otherwise they all sit directly on the page.
std::vector<std::unique_ptr<BenchObject>> MakePages(int fanOut) {
  std::vector<std::unique_ptr<BenchObject>> pages;
  int instance = 1;
  for (int p = 0; p < 100; ++p) {
    pages.push_back(std::make_unique<BenchObject>(KSTMakeClassCode(0, 4), p + 1));
    std::vector<BenchObject*> placed;
    for (int j = 0; j < 100; ++j) {
      auto object = std::make_unique<BenchObject>(kObjectClass, instance++);
      BenchObject* raw = object.get();
      // With fanOut 3, objects 0 to 2 go on the page, 3 to 5 under object 0 and 6 to 8 under
      // object 1. The index j / fanOut - 1 is below j, so the parent has already been placed.
      KSTObject* parent = fanOut > 0 && j >= fanOut ? placed[j / fanOut - 1] : pages.back().get();
      parent->AppendChild(std::move(object));
      // The raw pointer stays valid after the move, because only ownership passes to the parent.
      placed.push_back(raw);
    }
  }
  return pages;
}

void Walk(benchmark::State& state, bool topDown) {
  auto pages = MakePages(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::size_t visited = 0;
    for (auto& page : pages) {
      KSTContainerCursor cursor(*page);
      if (topDown) {
        for (auto* n = cursor.Last(true); n != nullptr; n = cursor.Previous(true)) ++visited;
      } else {
        for (auto* n = cursor.First(true); n != nullptr; n = cursor.Next(true)) ++visited;
      }
    }
    benchmark::DoNotOptimize(visited);
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}

void BM_WalkBottomToTop(benchmark::State& state) { Walk(state, false); }
void BM_WalkTopToBottom(benchmark::State& state) { Walk(state, true); }
BENCHMARK(BM_WalkBottomToTop)->Arg(0)->Arg(3);
BENCHMARK(BM_WalkTopToBottom)->Arg(0)->Arg(3);

void BM_CloneAllPages(benchmark::State& state) {
  auto pages = MakePages(3);
  for (auto _ : state) {
    // The clone is a temporary that dies at the end of this statement, so its destruction is timed
    // too.
    for (auto& page : pages) benchmark::DoNotOptimize(page->Clone());
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_CloneAllPages);

// Reads every page's objects the way the page bodies are read: inside the
// publication's and the chapter's folders, each page's folder cached.
void ReadPages(benchmark::State& state) {
  // The group and class id must match those in the options below, so that the stored objects are
  // created as BenchObject.
  KSTClassRegistry::Instance().Register(7, 1, &KSTMakeStoredObject<BenchObject>);
  kst_test::ObjectTreeOptions options;
  options.objectGroup = 7;
  options.objectClassId = 1;
  options.childrenPerObject = static_cast<std::uint32_t>(state.range(0));
  options.objectDataBytes = static_cast<std::uint32_t>(state.range(1));
  kst_test::ObjectTree tree = kst_test::MakeObjectTree(options);
  kst_test::OpenedPublication pub(tree.writer);
  KSTCompiledFile& file = pub.File();
  std::uint8_t key[8];
  std::size_t read = 0;
  for (auto _ : state) {
    read = 0;
    pub.OpenTopFolder(0, false);
    KSTObjectCode{0, 1, 0}.ToBytes(key);
    // Only the first four bytes of the key are passed here, while the chapter and the pages pass
    // all eight.
    file.OpenFolder(key, 4, false, false, false);
    // Pages are looked up inside the first chapter only, so the tree must keep them all there.
    KSTObjectCode{0, 2, tree.chapters.front().instance}.ToBytes(key);
    file.OpenFolder(key, 8, false, false, false);
    for (const kst_test::ObjectCode& page : tree.pages) {
      KSTObjectCode{page.group, page.classId, page.instance}.ToBytes(key);
      file.OpenFolder(key, 8, false, true, true);
      KSTPageInstance body;
      body.ReadChildren(file);
      // Closes the page's folder, so that the next page is looked up in the chapter again. The
      // three closes after the loop undo the chapter, the publication and the top folder,
      // innermost first.
      file.CloseFolder();
      while (KSTRecursiveObjectContainer* child = body.GetBottomChild()) {
        // Remove with false detaches the child without freeing it, which leaves the delete to this
        // loop.
        body.Remove(child, false);
        delete child;
        ++read;
      }
    }
    file.CloseFolder();
    file.CloseFolder();
    pub.CloseFolder();
  }
  // Only direct children of a page are counted, so the total can equal the number of objects only
  // when none are nested.
  if (options.childrenPerObject == 0 && read != tree.objects.size()) state.SkipWithError("objects missing");
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(tree.objects.size()));
}
BENCHMARK(ReadPages)->Args({0, 64})->Args({3, 64})->Args({0, 2000})->Unit(benchmark::kMillisecond);

}  // namespace
