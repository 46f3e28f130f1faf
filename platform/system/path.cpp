/*
 * Translates between stored paths, with drive letters and backslashes, and paths on the host. A
 * stored path is first split into a drive and components, then walked folder by folder from the
 * drive's root to find the real spelling of each name; the way back looks for the drive whose root
 * holds the host path. Both use one process-wide table of drive roots, filled on first use, which
 * also holds the current folder. The table has no lock, so threads must not use it at the same
 * time. Drive queries and wildcard listing build on the same table.
 */
#include "platform/system/path.h"

#include "platform/system/codepage.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>

#include "platform/system/file.h"
#include "platform/system/path_internal.h"

namespace plat {
namespace internal {
// Declared ahead because EnsureDrives calls it before its definition further down.
std::vector<MountEntry> ReadMountTable();
}
namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// Splits at either separator, dropping empty parts and "."; ".." removes the
// part before it and is dropped at the root.
void AppendComponents(std::vector<std::string>& parts, std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsSeparator(text[i])) ++i;
    std::size_t start = i;
    while (i < text.size() && !IsSeparator(text[i])) ++i;
    std::string_view part = text.substr(start, i - start);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.emplace_back(part);
  }
}

// The slash test keeps a root of "/" from giving "//name".
std::string JoinHost(const std::string& root, const std::vector<std::string>& parts) {
  std::string out = root;
  for (const auto& p : parts) {
    if (out.empty() || out.back() != '/') out += '/';
    out += p;
  }
  return out.empty() ? "/" : out;
}

// A host folder made absolute and lexically clean, without a trailing slash
// (except the root itself).
std::string CleanHostFolder(std::string_view host) {
  // Cleaning is by text alone: "/mnt//cd/./x/.." becomes "/mnt/cd" without a look at the disk, so
  // a symbolic link before ".." is not followed.
  std::string base;
  if (host.empty() || host.front() != '/') {
    std::array<char, 4096> buf{};
    // When getcwd fails the base is just "/", and a relative path is then taken from the host
    // root.
    if (getcwd(buf.data(), buf.size())) base = buf.data();
    base += '/';
  }
  base.append(host.data(), host.size());
  std::vector<std::string> parts;
  // Host names may hold backslashes; split at slashes only.
  std::size_t i = 0;
  while (i < base.size()) {
    while (i < base.size() && base[i] == '/') ++i;
    std::size_t start = i;
    while (i < base.size() && base[i] != '/') ++i;
    std::string_view part(base.data() + start, i - start);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.emplace_back(part);
  }
  return JoinHost("/", parts);
}

// Follows symbolic links, so a link to a folder counts as a folder.
bool IsDirectory(const std::string& host) {
  struct stat st {};
  return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// lstat looks at the name itself, so a link whose target is gone still exists.
bool Exists(const std::string& host) {
  struct stat st {};
  return ::lstat(host.c_str(), &st) == 0;
}

// Code points of UTF-8 text; a byte that starts no valid sequence stands
// for itself in a range no valid text uses. Sets *valid to false then.
std::vector<char32_t> DecodeUtf8(std::string_view text, bool* valid) {
  std::vector<char32_t> out;
  *valid = true;
  std::size_t i = 0;
  while (i < text.size()) {
    auto b = static_cast<unsigned char>(text[i]);
    // The lead byte's top bits give the length: 110 means 2 bytes, 1110 means 3, 11110 means 4.
    // Continuation bytes and the rest give 0, which fails the check below.
    std::size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    bool ok = len > 0 && i + len <= text.size();
    for (std::size_t k = 1; ok && k < len; ++k) {
      auto c = static_cast<unsigned char>(text[i + k]);
      ok = (c & 0xC0) == 0x80;
      cp = (cp << 6) | (c & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not text.
    if (ok) {
      // Indexed by sequence length, the smallest code point that needs that many bytes. The pair
      // C0 AF decodes to 0x2F, below 0x80, and is refused.
      static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
      ok = cp >= kLeast[len] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
    }
    if (!ok) {
      *valid = false;
      // Past the last code point, so a bad byte can never equal a decoded character. Only one byte
      // is skipped, to pick up again at the next valid sequence.
      out.push_back(0x110000 + b);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += len;
  }
  return out;
}

// Stored names are in the desktop system's Western code page; host names in
// UTF-8. Used only when a stored name matched nothing as it is.
std::vector<char32_t> DecodeWestern(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (char ch : text) {
    auto b = static_cast<unsigned char>(ch);
    const char32_t cp = WesternToUnicode(b);
    out.push_back(cp ? cp : b);  // undefined bytes keep their C1 code
  }
  return out;
}

// Covers the Western letters only. In the range 0xC0 to 0xDE the small letter is 0x20 higher, as
// 0xC9 to 0xE9, except 0xD7, the multiplication sign. The four cases below have their small
// letters elsewhere.
char32_t FoldCase(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 0x20;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
  switch (c) {
    case 0x0160: return 0x0161;
    case 0x0152: return 0x0153;
    case 0x017D: return 0x017E;
    case 0x0178: return 0x00FF;
    default: return c;
  }
}

bool EqualFolded(const std::vector<char32_t>& a, const std::vector<char32_t>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

// The entry of folder whose name equals want without regard to case: an
// exact match first, else the first in byte order, so the choice is stable.
// A stored name that is not UTF-8 is also tried as Western text.
std::optional<std::string> MatchInFolder(const std::string& folder, const std::string& want) {
  // The common case of a right spelling costs one lstat and no folder scan.
  std::string exact = JoinHost(folder, {want});
  if (Exists(exact)) return want;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return std::nullopt;
  bool wantValid = true;
  // Only validity matters here. A name that is valid UTF-8, plain ASCII included, is never tried
  // as Western text.
  DecodeUtf8(want, &wantValid);
  std::vector<char32_t> western;
  if (!wantValid) western = DecodeWestern(want);
  std::optional<std::string> best, bestWestern;
  while (dirent* e = ::readdir(dir)) {
    std::string_view name(e->d_name);
    if (name == "." || name == "..") continue;
    if (EqualNoCase(name, want)) {
      // readdir gives no fixed order, so the smallest name is kept: with "Data" and "data"
      // present, "DATA" finds "Data".
      if (!best || name < *best) best = std::string(name);
    } else if (!wantValid) {
      bool valid = true;
      // An invalid byte in the host name decodes past U+10FFFF and cannot match, so the valid flag
      // needs no test.
      if (EqualFolded(DecodeUtf8(name, &valid), western) && (!bestWestern || name < *bestWestern)) {
        bestWestern = std::string(name);
      }
    }
  }
  ::closedir(dir);
  // A match found without the code page wins over one that needed it.
  return best ? best : bestWestern;
}

struct Location {
  char drive = 0;                  // upper case; 0 when the path is unusable
  std::vector<std::string> parts;  // below the drive's root
};

// currentDrive and currentParts mean something only once haveCurrent is set. initialised is
// separate because the drive roots must exist before the working directory can be placed on one of
// them.
struct State {
  std::array<std::string, 26> roots;  // host folder per letter, empty = none
  bool initialised = false;
  char cdrom = 0;
  char currentDrive = 0;
  std::vector<std::string> currentParts;
  bool haveCurrent = false;
};

State& S() {
  static State s;
  return s;
}

void EnsureDrives();

// Kept outside State so that ResetDriveTable does not forget a mount table path set earlier.
std::string& MountPath() {
  static std::string path;
  return path;
}

// Which drive holds host (clean, absolute): the longest root that is a
// prefix at a component boundary, the lowest letter among equals.
Location LocateHost(const std::string& host) {
  EnsureDrives();
  auto& s = S();
  Location best;
  std::size_t bestLen = 0;
  for (int i = 0; i < 26; ++i) {
    const std::string& root = s.roots[static_cast<std::size_t>(i)];
    if (root.empty()) continue;
    bool matches = false;
    if (root == "/") {
      matches = true;
    } else if (host.size() >= root.size() && host.compare(0, root.size(), root) == 0 &&
               (host.size() == root.size() || host[root.size()] == '/')) {
      matches = true;
    }
    // The host root counts as length 0, so a more specific root wins over it whatever the letters.
    std::size_t len = root == "/" ? 0 : root.size();
    if (matches && (best.drive == 0 || len > bestLen)) {
      best.drive = static_cast<char>('A' + i);
      bestLen = len;
    }
  }
  if (best.drive == 0) return best;
  // For "/mnt/cd/data" under root "/mnt/cd" this cuts 7 characters and leaves "/data", which
  // splits into one component.
  std::string rest = host.substr(std::min(bestLen, host.size()));
  std::size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && rest[i] == '/') ++i;
    std::size_t start = i;
    while (i < rest.size() && rest[i] != '/') ++i;
    if (i > start) best.parts.emplace_back(rest.substr(start, i - start));
  }
  return best;
}

// The process's working directory is read once; a later chdir is not noticed until the table is
// reset.
void EnsureCurrent() {
  auto& s = S();
  if (s.haveCurrent) return;
  std::array<char, 4096> buf{};
  std::string cwd = getcwd(buf.data(), buf.size()) ? std::string(buf.data()) : std::string("/");
  Location loc = LocateHost(CleanHostFolder(cwd));
  // No root covers the working directory, so the current folder becomes the top of the host root
  // drive.
  if (loc.drive == 0) loc.drive = kHostRootDrive;
  s.currentDrive = loc.drive;
  s.currentParts = std::move(loc.parts);
  s.haveCurrent = true;
}

// Stored text to drive and components; drive 0 when it cannot be resolved.
Location LocateStored(std::string_view stored) {
  EnsureDrives();
  EnsureCurrent();
  auto& s = S();
  Location loc;
  // Host calls take C strings and would stop at the zero byte, naming another file than the text
  // does.
  if (stored.find('\0') != std::string_view::npos) return loc;
  std::string_view rest = stored;
  char drive = 0;
  if (rest.size() >= 2 && IsDriveLetter(rest[0]) && rest[1] == ':') {
    drive = Upper(rest[0]);
    rest.remove_prefix(2);
  } else if (rest.size() >= 2 && IsSeparator(rest[0]) && IsSeparator(rest[1])) {
    return loc;  // network names have no host meaning here
  }
  // Tested after the drive is cut off, so "C:name" is relative and "C:\name" is not. An empty path
  // is relative too and means the current folder.
  bool absolute = !rest.empty() && IsSeparator(rest.front());
  loc.drive = drive ? drive : s.currentDrive;
  // Each drive keeps no folder of its own: a relative path on another
  // drive starts at its root.
  if (!absolute && loc.drive == s.currentDrive) loc.parts = s.currentParts;
  // With the current folder GAME\DATA, "..\SAVE\a.txt" gives GAME, SAVE, a.txt.
  AppendComponents(loc.parts, rest);
  // A letter without a root makes the whole path unusable, also when it is the current drive.
  if (s.roots[static_cast<std::size_t>(loc.drive - 'A')].empty()) loc.drive = 0;
  return loc;
}

// The host path of a location, matching each component without regard to
// case; the rest keeps its stored spelling once one is missing. When
// matched is given it receives the components as found.
std::string HostFromLocation(const Location& loc, std::vector<std::string>* matched = nullptr) {
  auto& s = S();
  // The letter indexes the table, so callers must turn away a location with drive 0 first.
  std::string path = s.roots[static_cast<std::size_t>(loc.drive - 'A')];
  bool searching = true;
  for (const auto& part : loc.parts) {
    std::string name = part;
    if (searching) {
      auto found = MatchInFolder(path, part);
      if (found) {
        name = *found;
      } else {
        // Nothing can be found below a missing component, so the folder scans stop. The path is
        // still completed, which lets a caller create a file that is not there yet.
        searching = false;
      }
    }
    if (matched) matched->push_back(name);
    path = JoinHost(path, {name});
  }
  return path;
}

// The root keeps its backslash, as in "C:\", while a folder ends without one, as in "C:\GAME".
std::string StoredFromLocation(const Location& loc) {
  std::string out;
  out += loc.drive;
  out += ":\\";
  for (std::size_t i = 0; i < loc.parts.size(); ++i) {
    if (i) out += '\\';
    out += loc.parts[i];
  }
  return out;
}

bool IsCdromFsType(std::string_view type) { return type == "iso9660" || type == "udf"; }

// /proc/self/mounts escapes blanks, tabs, newlines and backslashes as \ooo.
std::string UnescapeMountField(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // The index test makes sure three characters follow the backslash.
    if (field[i] == '\\' && i + 3 < field.size()) {
      int value = 0;
      bool ok = true;
      for (std::size_t k = 1; k <= 3; ++k) {
        char c = field[i + k];
        if (c < '0' || c > '7') {
          ok = false;
          break;
        }
        value = value * 8 + (c - '0');
      }
      // "\040" gives 4 * 8 = 32, a blank. A zero byte or a value above 255 is no escape, and the
      // text stays as written.
      if (ok && value > 0 && value < 256) {
        out += static_cast<char>(value);
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

// Runs once until ResetDriveTable. Public calls that read the roots must come through here first,
// or they would see an empty table.
void EnsureDrives() {
  auto& s = S();
  if (s.initialised) return;
  s.initialised = true;
  if (s.roots[kHostRootDrive - 'A'].empty()) s.roots[kHostRootDrive - 'A'].assign(1, '/');  // GCC 12 warns falsely on = "/"
  std::string cd;
  const char* setting = std::getenv("KST_CDROM");
  // A nonempty setting outranks the mount table, which is then not read at all. The folder is not
  // checked for existence.
  if (setting && *setting) {
    cd = CleanHostFolder(setting);
  } else {
    auto mounts = internal::ReadMountTable();
    for (const auto& m : mounts) {
      if (IsCdromFsType(m.fsType)) {
        cd = CleanHostFolder(m.mountPoint);
        break;
      }
    }
  }
  if (cd.empty()) return;
  // The disc takes the first letter from D on without a root; A to C are left alone. If none is
  // free, cdrom stays 0.
  for (char letter = 'D'; letter < kHostRootDrive; ++letter) {
    if (s.roots[static_cast<std::size_t>(letter - 'A')].empty()) {
      s.roots[static_cast<std::size_t>(letter - 'A')] = cd;
      s.cdrom = letter;
      return;
    }
  }
}

// Accepts "D", "D:" and "D:\" in either case, and null for the current drive. Text below the root,
// such as "D:\x", gives no drive.
std::optional<char> DriveOfRoot(const char* root) {
  if (!root) {
    EnsureCurrent();
    return S().currentDrive;
  }
  std::string_view r(root);
  if (r.empty() || !IsDriveLetter(r[0])) return std::nullopt;
  if (r.size() == 1) return Upper(r[0]);
  if (r[1] != ':') return std::nullopt;
  r.remove_prefix(2);
  if (r.empty() || (r.size() == 1 && IsSeparator(r[0]))) return Upper(root[0]);
  return std::nullopt;
}

}  // namespace

namespace internal {

// Each line holds the device, the mount point and the file system type first, parted by blanks or
// tabs; reading stops after these three. A line with fewer is dropped.
std::vector<MountEntry> ParseMountTable(std::string_view text) {
  std::vector<MountEntry> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // For a last line without a newline this passes the end of the text and stops the loop.
    pos = end + 1;
    std::array<std::string_view, 3> fields{};
    std::size_t count = 0, i = 0;
    while (count < fields.size() && i < line.size()) {
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
      std::size_t start = i;
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
      if (i > start) fields[count++] = line.substr(start, i - start);
    }
    if (count < 3) continue;
    // Unescaping comes after the split, as an escaped blank turned back earlier would cut the
    // mount point in two.
    out.push_back(MountEntry{UnescapeMountField(fields[1]), std::string(fields[2])});
  }
  return out;
}

void SetMountTablePath(std::string path) { MountPath() = std::move(path); }

std::vector<MountEntry> ReadMountTable() {
  std::string path = MountPath().empty() ? std::string("/proc/self/mounts") : MountPath();
  std::ifstream in(path, std::ios::binary);
  // An unreadable table counts as an empty one, so no disc drive is found and nothing fails.
  if (!in) return {};
  std::string text;
  // The table is small; a cap keeps a strange file from filling memory.
  constexpr std::size_t kMax = 1 << 20;
  std::array<char, 4096> buf{};
  while (in && text.size() < kMax) {
    // The last read usually comes up short and marks the stream as failed, yet its bytes are in
    // the buffer; gcount tells how many.
    in.read(buf.data(), buf.size());
    text.append(buf.data(), static_cast<std::size_t>(in.gcount()));
  }
  return ParseMountTable(text);
}

}  // namespace internal

// Empty only when the path cannot be resolved. A file that does not exist still gets a path, so a
// result does not prove the file is there.
std::string HostPathFromStored(std::string_view stored) {
  Location loc = LocateStored(stored);
  if (loc.drive == 0) return std::string();
  return HostFromLocation(loc);
}

// The host path is compared with the roots by exact case and need not exist; the components keep
// their host spelling.
std::string StoredPathFromHost(std::string_view host) {
  if (host.find('\0') != std::string_view::npos) return std::string();
  Location loc = LocateHost(CleanHostFolder(host));
  if (loc.drive == 0) return std::string();
  return StoredFromLocation(loc);
}

// Changes only the folder that stored paths start from; the process's own working directory stays
// as it is.
BOOL SetCurrentDirectoryA(const char* stored) {
  if (!stored || !*stored) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Location loc = LocateStored(stored);
  if (loc.drive == 0) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  std::vector<std::string> matched;
  std::string host = HostFromLocation(loc, &matched);
  if (!IsDirectory(host)) {
    // Something is there but is not a folder, which gets a different error from a missing path.
    SetLastError(Exists(host) ? ERROR_INVALID_PARAMETER : ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  auto& s = S();
  s.currentDrive = loc.drive;
  // The names as found on disk are kept, so after "game" finds a folder "GAME" the current folder
  // reads back as "GAME". State is changed only after the checks, so a failed call leaves the old
  // folder.
  s.currentParts = std::move(matched);
  return TRUE;
}

std::string GetCurrentDirectoryA() {
  EnsureDrives();
  EnsureCurrent();
  auto& s = S();
  Location loc{s.currentDrive, s.currentParts};
  return StoredFromLocation(loc);
}

void SetDriveRoot(char letter, std::string hostFolder) {
  if (!IsDriveLetter(letter)) return;
  // The automatic setup must run before the change; run later, it would put a cleared host root
  // back.
  EnsureDrives();
  auto& s = S();
  std::size_t i = static_cast<std::size_t>(Upper(letter) - 'A');
  s.roots[i] = hostFolder.empty() ? std::string() : CleanHostFolder(hostFolder);
  // Clearing the disc's letter ends its role. A new folder on that letter keeps it the disc drive.
  if (s.roots[i].empty() && s.cdrom == Upper(letter)) s.cdrom = 0;
}

void ClearDriveRoot(char letter) { SetDriveRoot(letter, std::string()); }

std::string DriveRoot(char letter) {
  if (!IsDriveLetter(letter)) return std::string();
  EnsureDrives();
  return S().roots[static_cast<std::size_t>(Upper(letter) - 'A')];
}

UINT GetDriveTypeA(const char* root) {
  EnsureDrives();
  auto drive = DriveOfRoot(root);
  if (!drive) return DRIVE_NO_ROOT_DIR;
  auto& s = S();
  const std::string& host = s.roots[static_cast<std::size_t>(*drive - 'A')];
  if (host.empty()) return DRIVE_NO_ROOT_DIR;
  // Comes before the folder test, so the disc drive is reported even when its folder is missing.
  if (*drive == s.cdrom) return DRIVE_CDROM;
  if (!IsDirectory(host)) return DRIVE_NO_ROOT_DIR;
  return DRIVE_FIXED;
}

// Bit 0 stands for A, so roots on C and D give 4 + 8 = 12. A root counts even if its folder does
// not exist.
DWORD GetLogicalDrives() {
  EnsureDrives();
  auto& s = S();
  DWORD mask = 0;
  for (int i = 0; i < 26; ++i) {
    if (!s.roots[static_cast<std::size_t>(i)].empty()) mask |= DWORD{1} << i;
  }
  return mask;
}

char CdromDriveLetter() {
  EnsureDrives();
  return S().cdrom;
}

// Forgets roots, disc letter and current folder; the next call reads the setting, mount table and
// working directory anew.
void ResetDriveTable() {
  auto& s = S();
  s = State{};
}

namespace {

bool MatchesWildcards(std::string_view pattern, std::string_view name) {
  // Iterative wildcard match with one backtrack point: linear in practice
  // and never recursive, whatever the pattern.
  std::size_t p = 0, n = 0;
  std::size_t starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || Lower(pattern[p]) == Lower(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      // On a mismatch the last star takes one more character and matching resumes behind it. With
      // "*.txt" and "a.b.txt" the first dot fails at "b", and the star grows until it covers
      // "a.b".
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The name is used up, so whatever is left of the pattern may only be stars.
  return p == pattern.size();
}

}  // namespace

bool MatchesPattern(std::string_view pattern, std::string_view name) {
  if (MatchesWildcards(pattern, name)) return true;
  // As on the desktop system, a name without a dot matches a pattern ending
  // in ".*" or "." as if the name ended in a dot: "*.*" and "*." list "README".
  if (name.find('.') != std::string_view::npos) return false;
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*") {
    // "*.*" fails on "README" for want of a dot; cut to "*" it matches. "*.txt" does not end in
    // ".*" and gets no second try.
    return MatchesWildcards(pattern.substr(0, pattern.size() - 2), name);
  }
  if (!pattern.empty() && pattern.back() == '.') return MatchesWildcards(pattern.substr(0, pattern.size() - 1), name);
  return false;
}

// Returns bare host names, folders included, without the folder part. A null pattern, an empty
// last part or an unreadable folder gives an empty list.
std::vector<std::string> FindFiles(const char* storedPattern) {
  std::vector<std::string> out;
  if (!storedPattern) return out;
  std::string_view text(storedPattern);
  std::size_t cut = text.find_last_of("\\/");
  std::string_view folder, pattern;
  if (cut != std::string_view::npos) {
    // The separator stays with the folder: "\*.txt" must search the drive's root, while an empty
    // folder would mean the current one.
    folder = text.substr(0, cut + 1);
    pattern = text.substr(cut + 1);
  } else if (text.size() >= 2 && IsDriveLetter(text[0]) && text[1] == ':') {
    folder = text.substr(0, 2);
    pattern = text.substr(2);
  } else {
    pattern = text;
  }
  if (pattern.empty()) return out;
  // Wildcards count only in the last part; in the folder they are ordinary characters.
  std::string host = HostPathFromStored(folder);
  if (host.empty()) return out;
  DIR* dir = ::opendir(host.c_str());
  if (!dir) return out;
  while (dirent* e = ::readdir(dir)) {
    std::string_view name(e->d_name);
    if (name == "." || name == "..") continue;
    if (MatchesPattern(pattern, name)) out.emplace_back(name);
  }
  ::closedir(dir);
  // Sorted without regard to case, a shorter name before a longer one that starts with it, so the
  // list does not depend on readdir's order. The final byte comparison settles names that differ
  // only in case.
  std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
      char x = Lower(a[i]), y = Lower(b[i]);
      // Compared as unsigned, so bytes from 0x80 up sort after ASCII whether or not char is
      // signed.
      if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
  });
  return out;
}

}  // namespace plat
