#pragma once
// Pieces of the path layer exposed to tests only.

#include <string>
#include <string_view>
#include <vector>

namespace plat::internal {

struct MountEntry {
  std::string mountPoint;
  std::string fsType;
};

// Lines of /proc/self/mounts: device, mount point (octal escapes undone),
// type; lines with fewer fields are skipped.
std::vector<MountEntry> ParseMountTable(std::string_view text);

// The mount table the CD-ROM search reads; empty restores /proc/self/mounts.
void SetMountTablePath(std::string path);

}  // namespace plat::internal
