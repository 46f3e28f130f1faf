// Stored paths, wildcard patterns, mount tables and text-mode bytes all come
// from outside. The path mapping must never leave the drive it resolves on.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/system/file.h"
#include "platform/system/path.h"
#include "platform/system/path_internal.h"

namespace {

// Answers the root as DriveRoot gives it, so that the later prefix compares use the mapping's own
// spelling.
std::string SetUpDrive() {
  auto root = std::filesystem::temp_directory_path() / "kst_path_fuzz";
  std::filesystem::create_directories(root / "Sub" / "Deeper");
  plat::SetDriveRoot('C', root.string());
  plat::SetCurrentDirectoryA("C:\\Sub");
  plat::ClearDriveRoot('Z');  // nothing else to reach
  return plat::DriveRoot('C');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string root = SetUpDrive();
  if (size == 0) return 0;
  // Byte 0 picks the target by its remainder mod 4, so 5 selects case 1; the rest is the text,
  // empty for one byte.
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0: {
      std::string host = plat::HostPathFromStored(text);
      if (!host.empty() && host.compare(0, root.size(), root) != 0) std::abort();
      // The prefix alone would also accept a sibling folder whose name starts with the root's, so
      // the next character must be a slash.
      if (!host.empty() && host.size() > root.size() && host[root.size()] != '/') std::abort();
      break;
    }
    case 1: {
      std::size_t cut = text.find('|');
      if (cut == std::string_view::npos) cut = text.size() / 2;
      // With empty text cut + 1 is 1, past the end, where substr would throw; min holds it at 0.
      plat::MatchesPattern(text.substr(0, cut), text.substr(std::min(cut + 1, text.size())));
      break;
    }
    case 2: plat::internal::ParseMountTable(text); break;
    case 3: {
      if (text.find('\x1a') != std::string_view::npos) break;
      if (plat::FromTextMode(plat::ToTextMode(text)) != text) std::abort();
      break;
    }
  }
  return 0;
}
