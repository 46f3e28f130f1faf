// The PNG reader over arbitrary files, and the inflater over the same bytes
// taken as a zlib stream.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "imageimport/import_request.h"
#include "imageimport/inflate.h"
#include "platform/system/global_memory.h"

namespace {

// Feeds the stream in pieces of at most 777 bytes, so the inflater has to stop and resume: 2000
// bytes arrive as 777, 777 and 446.
void InflateBytes(const std::uint8_t* data, std::size_t size) {
  ZpInflateState s{};
  if (InflateInit(&s) != 0) return;
  std::uint8_t out[1000];
  std::size_t pos = 0;
  // Once the input is used up, further calls get zero bytes; the cap ends the loop if Inflate
  // keeps returning 0.
  for (int calls = 0; calls < 100000; ++calls) {
    if (s.availIn == 0) {
      const std::size_t n = std::min<std::size_t>(size - pos, 777);
      s.nextIn = data + pos;
      s.availIn = static_cast<std::uint16_t>(n);
      pos += n;
    }
    s.nextOut = out;
    s.availOut = sizeof out;
    if (Inflate(&s) != 0) break;
  }
  InflateEnd(&s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The reader takes a path: one scratch file per run, removed at exit.
  static const struct Scratch {
    // The random part is chosen once per process, and later calls overwrite the same file.
    std::string path = "/tmp/kst_png_fuzz_" + std::to_string(std::random_device()()) + ".png";
    ~Scratch() { std::remove(path.c_str()); }
  } scratch;
  const std::string& path = scratch.path;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  // Taken before both passes, so the check at the end also covers blocks left behind by a failed
  // read.
  const std::size_t before = plat::GlobalBlockCount();
  for (int alpha = 0; alpha < 2; ++alpha) {
    ZpImportRequest r;
    std::memset(&r, 0, sizeof r);
    r.size = kZpImportRequestSize;
    std::snprintf(r.path, sizeof r.path, "%s", path.c_str());
    r.decode = 1;
    r.alphaWanted = static_cast<std::uint32_t>(alpha);
    if (ReadPNG(&r) == 0 && r.imageList) {
      const plat::HGLOBAL list(r.imageList);
      ZpImportImageEntry e;
      // The entry is copied out because its image handles are still needed after the list is
      // freed.
      std::memcpy(&e, plat::GlobalLock(list), sizeof e);
      plat::GlobalUnlock(list);
      plat::GlobalFree(list);
      plat::GlobalFree(plat::HGLOBAL(e.dib));
      if (e.alphaDib) plat::GlobalFree(plat::HGLOBAL(e.alphaDib));
    }
  }
  if (plat::GlobalBlockCount() != before) __builtin_trap();
  InflateBytes(data, size);
  return 0;
}
