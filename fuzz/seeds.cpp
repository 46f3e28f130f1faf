// Writes the seed corpora of the fuzz targets: OUT/NAME_fuzz/ for each
// target, made with the test publication writer.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/event_seeds.h"
#include "tests/support/object_tree.h"
#include "tests/support/publication_seeds.h"
#include "tests/support/publication_writer.h"

using namespace kst_test;

namespace {

RecordBuilder StringRecord(const char* text) { return RecordBuilder().String(text).U16(7).U32(9); }

// A few small files of the PNG suite: every colour type, interlacing, split
// image data and two corrupt ones.
bool CopyPngSeeds(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  // KST_TESTDATA must be a string literal, as it is joined to the path at compile time.
  const std::filesystem::path suite = KST_TESTDATA "/pngsuite/png/";
  for (const char* name : {"basn0g01.png", "basn0g02.png", "basi0g04.png", "basn2c16.png", "basn3p08.png",
                           "basi4a08.png", "basn6a16.png", "s01i3p01.png", "s07n3p02.png", "oi9n0g16.png",
                           "tbbn3p08.png", "z00n2c08.png", "xc9n2c08.png", "xdtn0g01.png"}) {
    // With an error code, a missing suite file makes the function return false instead of
    // throwing.
    std::error_code ec;
    std::filesystem::copy_file(suite / name, dir / name, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) return false;
  }
  return true;
}

// Each block builds one file, well formed or deliberately damaged; the name given to add becomes
// the file name in the corpus.
std::vector<std::pair<std::string, ByteVector>> CompiledFileSeeds() {
  std::vector<std::pair<std::string, ByteVector>> seeds;
  // Takes the bytes as they are at the call, so changes to a writer must come before its add.
  auto add = [&](const char* name, const PublicationWriter& w) { seeds.emplace_back(name, w.Bytes()); };

  {
    ObjectTreeOptions o;
    o.objects = 24;
    o.pages = 3;
    o.chapters = 2;
    o.childrenPerObject = 2;
    o.objectDataBytes = 12;
    o.resources = 2;
    o.resourceBytes = 32;
    o.objectData = [](const ObjectCode& c) { return RecordBuilder().String("obj").I32(c.instance).U16(1); };
    add("tree", MakeObjectTree(o).writer);
  }
  {
    PublicationWriter w;
    Folder& top = w.TopFolder(0);
    top.Data(StringRecord("publication"));
    // AddChild returns the child as stored in the tree, so what is added to obj below ends up in
    // the file.
    Folder& obj = top.AddChild(ObjectFolder({1, 2, 3}, StringRecord("child")));
    // Two siblings get the same key arguments but different contents, 5 and 6, so a lookup by key
    // meets a duplicate.
    obj.Child(RecordFolder(3, 1, RecordBuilder().U32(5)));
    obj.Child(RecordFolder(3, 1, RecordBuilder().U32(6)));
    obj.EventList(KeylessFolder(RecordBuilder().U8(1)));
    obj.EventMap(KeylessFolder());
    top.Child(ObjectFolder({1, 2, 4}));
    w.Resource(2, FillerBytes(3, 40));
    w.AbsentSlot(1);
    add("keys", w);
  }
  {
    PublicationWriter w;
    // The stored length claims 1000 bytes while the text has five.
    w.TopFolder(0).Data(RecordBuilder().StringWithLength(1000, "short"));
    add("long_string", w);
  }
  {
    PublicationWriter w;
    Folder& top = w.TopFolder(0);
    top.Child(ObjectFolder({1, 1, 1}, RecordBuilder().U32(1)));
    top.Data(RecordBuilder().U32(2));
    // Claims 1073741808 bytes for an item in a file that holds only two tiny records.
    top.SetItemLength(0, 0x3FFFFFF0);
    add("overlong_item", w);
  }
  {
    PublicationWriter w;
    w.TopFolder(0).Child(ObjectFolder({1, 1, 1}, RecordBuilder().U32(1)));
    w.TopFolder(1).Data(RecordBuilder().U32(1));
    // Cuts the last 5 bytes off the finished file, so it ends before its own layout does.
    w.TruncateFileBy(5);
    add("truncated", w);
  }
  {
    PublicationWriter w;
    w.TopFolder(0).Data(RecordBuilder().U32(1));
    // Announces 1073741824 slots although one top folder is filled; compiled_file_fuzz walks at
    // most 64 of them.
    w.SetStoredSlotCount(0x40000000);
    add("huge_slot_count", w);
  }
  {
    PublicationWriter w;
    Folder nested = KeylessFolder(RecordBuilder().U8(0));
    // Built from the inside out: each pass moves the chain so far into a new outer folder, then
    // makes that folder the chain. The result is 41 nested folders, the outermost carrying 39 and
    // the innermost 0.
    for (int i = 0; i < 40; ++i) {
      Folder outer = KeylessFolder(RecordBuilder().U8(static_cast<std::uint8_t>(i)));
      outer.Child(std::move(nested));
      nested = std::move(outer);
    }
    w.TopFolder(0).Child(std::move(nested));
    add("deep", w);
  }
  return seeds;
}

// Object trees in top folder 0, read as a page's children by
// object_tree_fuzz: codes (1,1,n) and (0,0,n), one 32-bit field each.
std::vector<std::pair<std::string, ByteVector>> ObjectTreeSeeds() {
  std::vector<std::pair<std::string, ByteVector>> seeds;
  // The instance number doubles as the object's data, so n is also the value that FuzzObject reads
  // back.
  auto object = [](std::int16_t group, std::int16_t classId, std::int32_t n) {
    return ObjectFolder(ObjectCode{group, classId, n}, RecordBuilder().I32(n)).NoEvents();
  };
  {
    PublicationWriter w;
    Folder a = object(1, 1, 1);
    a.Child(object(1, 1, 11)).Child(object(0, 0, 12));
    w.TopFolder(0).Child(std::move(a)).Child(object(1, 1, 2));
    w.TopFolder(0).Child(ObjectFolder(ObjectCode::None(), RecordBuilder().I32(3)));
    // One byte where FuzzObject reads a 32-bit value, so the record ends too early.
    w.TopFolder(0).Child(ObjectFolder(ObjectCode{1, 1, 4}, RecordBuilder().U8(1)));
    // The value -1 is the one FuzzObject::Validate rejects, which takes the reader through its
    // path for invalid objects.
    w.TopFolder(0).Child(object(1, 1, -1));
    seeds.emplace_back("tree", w.Bytes());
  }
  {
    PublicationWriter w;
    Folder chain = object(1, 1, 100);
    // Starts at the innermost object, 100, and wraps it in 99 down to 1, so the instance number
    // equals the depth and the chain is 100 levels deep.
    for (std::int32_t n = 99; n >= 1; --n) {
      Folder parent = object(1, 1, n);
      parent.Child(std::move(chain));
      chain = std::move(parent);
    }
    w.TopFolder(0).Child(std::move(chain));
    seeds.emplace_back("deep", w.Bytes());
  }
  return seeds;
}

bool WriteSeeds(const std::filesystem::path& dir, const std::vector<std::pair<std::string, ByteVector>>& seeds) {
  std::filesystem::create_directories(dir);
  for (const auto& [name, bytes] : seeds) {
    std::FILE* f = std::fopen((dir / name).c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the test so the file is closed even after a short write; it can also
    // report an error that only shows when buffered bytes are flushed.
    if (std::fclose(f) != 0 || !ok) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Wrong usage exits with 2, while a corpus that cannot be written exits with 1.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  const std::filesystem::path out = argv[1];
  const std::filesystem::path dir = out / "compiled_file_fuzz";
  std::filesystem::create_directories(dir);
  for (const auto& [name, bytes] : CompiledFileSeeds()) {
    std::FILE* f = std::fopen((dir / name).c_str(), "wb");
    if (!f) return 1;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !ok) return 1;
  }
  if (!WriteSeeds(out / "object_tree_fuzz", ObjectTreeSeeds())) return 1;
  if (!WriteSeeds(out / "event_records_fuzz", EventRecordSeeds())) return 1;
  if (!WriteSeeds(out / "publication_fuzz", PublicationSeeds())) return 1;
  // These seeds are copied, not generated, so a missing PNG suite fails the run after the other
  // corpora have been written.
  if (!CopyPngSeeds(out / "png_fuzz")) return 1;
  return 0;
}
