/*
 * Answers questions about the program's surroundings from the Linux host: variables from the
 * process environment, the program's path from /proc, memory from /proc/meminfo or sysconf; the
 * system version is a fixed answer. Folder variables, the module path and host command lines go
 * through StoredPathFromHost, and a variable or command line that converts to nothing keeps its
 * host text. The command line and the memory override are process-wide values that stay until they
 * are set again.
 */
#include "platform/system/environment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>

#include "platform/system/path.h"

namespace plat {
namespace {

std::string g_commandLine;
std::optional<MEMORYSTATUS> g_memoryOverride;

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool NamesHostFolderVariable(const char* name) {
  static const char* const kNames[] = {"TMP", "TEMP", "TMPDIR"};
  for (const char* known : kNames) {
    std::size_t n = std::strlen(known);
    if (std::strlen(name) != n) continue;
    bool same = true;
    for (std::size_t i = 0; i < n; ++i) same = same && Upper(name[i]) == known[i];
    if (same) return true;
  }
  return false;
}

bool HostEntryExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

constexpr std::uint64_t kLargest32 = 0x7FFFFFFF;

std::uint64_t Cap(std::uint64_t v) { return std::min(v, kLargest32); }

// "MemTotal:       16318412 kB" -> bytes; the whole text is bounded by the
// caller, each number by its digits.
bool MeminfoField(std::string_view text, std::string_view key, std::uint64_t* bytes) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    // The colon must come right after the key, so "Swap" would not match "SwapTotal:". The length
    // test comes first and keeps line[key.size()] in range.
    if (line.size() <= key.size() || line.compare(0, key.size(), key) != 0 || line[key.size()] != ':') continue;
    std::size_t i = key.size() + 1;
    while (i < line.size() && line[i] == ' ') ++i;
    std::uint64_t value = 0;
    std::size_t digits = 0;
    // Eighteen digits stay below 10^18, which fits in 64 bits, so building the number cannot
    // overflow.
    while (i < line.size() && line[i] >= '0' && line[i] <= '9' && digits < 18) {
      value = value * 10 + static_cast<std::uint64_t>(line[i] - '0');
      ++i;
      ++digits;
    }
    // The output is left untouched here, as it is when the key is not found, so the caller keeps
    // its starting value.
    if (digits == 0) return false;
    while (i < line.size() && line[i] == ' ') ++i;
    if (line.substr(i, 2) == "kB") value *= 1024;
    *bytes = value;
    return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> GetEnvironmentVariableA(const char* name) {
  if (!name || !*name || std::strchr(name, '=')) return std::nullopt;
  if (const char* value = std::getenv(name)) return std::string(value);
  // The desktop system's names ignore case; the exact spelling wins above.
  std::size_t n = std::strlen(name);
  for (char** e = environ; e && *e; ++e) {
    const char* entry = *e;
    bool same = true;
    std::size_t i = 0;
    for (; i < n && same; ++i) same = entry[i] != '\0' && Upper(entry[i]) == Upper(name[i]);
    // Reading entry[n] is in bounds because n characters before it matched and none was the
    // terminator. The '=' turns down longer names: PATH does not match "PATHEXT=...".
    if (same && entry[n] == '=') return std::string(entry + n + 1);
  }
  return std::nullopt;
}

BOOL SetEnvironmentVariableA(const char* name, const char* value) {
  if (!name || !*name || std::strchr(name, '=')) return FALSE;
  // Removing a variable that is not set also counts as success.
  int rc = value ? ::setenv(name, value, 1) : ::unsetenv(name);
  return rc == 0 ? TRUE : FALSE;
}

std::optional<std::string> GetEnvironmentVariableStored(const char* name) {
  auto value = GetEnvironmentVariableA(name);
  // Only absolute host paths are converted; an empty or relative TMP comes back as it is.
  if (!value || !NamesHostFolderVariable(name) || value->empty() || value->front() != '/') return value;
  std::string stored = StoredPathFromHost(*value);
  if (stored.empty()) return value;
  return stored;
}

std::string GetModuleFileNameA() {
  std::array<char, 4096> buf{};
  // readlink writes no terminator, so the length it returns marks the end of the path.
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return std::string();
  return StoredPathFromHost(std::string_view(buf.data(), static_cast<std::size_t>(n)));
}

std::string GetCommandLineA() { return g_commandLine; }

void SetCommandLine(int argc, char** argv) {
  std::string text;
  for (int i = 1; i < argc && argv; ++i) {
    if (!argv[i]) continue;
    if (!text.empty()) text += ' ';
    text += argv[i];
  }
  // Host paths are told by their slashes or by naming something that exists;
  // text in the stored form ("C:\\pub\\x.kst", "C:/pub") passes as it is.
  bool drive = text.size() >= 2 && text[1] == ':' && ((text[0] | 0x20) >= 'a' && (text[0] | 0x20) <= 'z');
  // The joined text is judged as one path, so an existing "my file.kst" typed without quotes is
  // still found although it arrives as two arguments.
  if (!text.empty() && !drive && (text.find('/') != std::string::npos || HostEntryExists(text))) {
    std::string stored = StoredPathFromHost(text);
    if (!stored.empty()) text = std::move(stored);
  }
  g_commandLine = std::move(text);
}

void SetCommandLineText(std::string text) { g_commandLine = std::move(text); }

void GlobalMemoryStatus(MEMORYSTATUS* out) {
  if (!out) return;
  if (g_memoryOverride) {
    *out = *g_memoryOverride;
    return;
  }
  MEMORYSTATUS m;
  std::ifstream in("/proc/meminfo", std::ios::binary);
  std::string text;
  if (in) {
    std::array<char, 4096> buf{};
    // A short last block makes the read fail, but gcount still tells how much to append, and the
    // failed stream then ends the loop. The size test stops the text at 64 KB.
    while (in && text.size() < (1u << 16)) {
      in.read(buf.data(), buf.size());
      text.append(buf.data(), static_cast<std::size_t>(in.gcount()));
    }
  }
  // The zeros matter: a field that is not found leaves its variable alone, and a total of 0
  // selects the sysconf figures below.
  std::uint64_t total = 0, avail = 0, swapTotal = 0, swapFree = 0;
  MeminfoField(text, "MemTotal", &total);
  // MemFree leaves out cache the kernel could reclaim, so it is used only when MemAvailable gives
  // no number.
  if (!MeminfoField(text, "MemAvailable", &avail)) MeminfoField(text, "MemFree", &avail);
  MeminfoField(text, "SwapTotal", &swapTotal);
  MeminfoField(text, "SwapFree", &swapFree);
  if (total == 0) {
    long pages = ::sysconf(_SC_PHYS_PAGES);
    long avpages = ::sysconf(_SC_AVPHYS_PAGES);
    long size = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && size > 0) total = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size);
    if (avpages > 0 && size > 0) avail = static_cast<std::uint64_t>(avpages) * static_cast<std::uint64_t>(size);
  }
  // The subtraction for the load is unsigned, so an available figure above the total would wrap to
  // a huge value.
  avail = std::min(avail, total);
  swapFree = std::min(swapFree, swapTotal);
  // The load is taken before the caps: with 8 GB in all and 6 GB available it is 25, while the
  // capped figures would both be 0x7FFFFFFF and give 0.
  m.dwMemoryLoad = total ? static_cast<DWORD>((total - avail) * 100 / total) : 0;
  m.dwTotalPhys = Cap(total);
  m.dwAvailPhys = Cap(avail);
  m.dwTotalPageFile = Cap(total + swapTotal);
  m.dwAvailPageFile = Cap(avail + swapFree);
  // The user part of a 32-bit address space, less the reserved 64 KB at each end.
  m.dwTotalVirtual = 0x7FFE0000;
  m.dwAvailVirtual = 0x7FFE0000;
  *out = m;
}

void SetMemoryStatusOverride(std::optional<MEMORYSTATUS> fixed) { g_memoryOverride = fixed; }

BOOL GetVersionExA(OSVERSIONINFOA* out) {
  // The caller states the size of its record, and one that is too small is refused before any
  // field is written.
  if (!out || out->dwOSVersionInfoSize < sizeof(OSVERSIONINFOA)) return FALSE;
  out->dwMajorVersion = 5;
  out->dwMinorVersion = 1;
  out->dwBuildNumber = 2600;
  out->dwPlatformId = VER_PLATFORM_WIN32_NT;
  out->szCSDVersion[0] = '\0';
  return TRUE;
}

BOOL IsProcessorFeaturePresent(DWORD feature) {
#if defined(__x86_64__) || defined(__i386__)
  switch (feature) {
    case PF_COMPARE_EXCHANGE_DOUBLE:
    case PF_MMX_INSTRUCTIONS_AVAILABLE:
    case PF_RDTSC_INSTRUCTION_AVAILABLE:
#if defined(__x86_64__)
    // SSE and SSE2 belong to the x86-64 base set, so no run-time test is needed; a 32-bit build
    // asks the processor.
    case PF_XMMI_INSTRUCTIONS_AVAILABLE:
    case PF_XMMI64_INSTRUCTIONS_AVAILABLE:
#endif
      return TRUE;
#if defined(__i386__)
    case PF_XMMI_INSTRUCTIONS_AVAILABLE: return __builtin_cpu_supports("sse") ? TRUE : FALSE;
    case PF_XMMI64_INSTRUCTIONS_AVAILABLE: return __builtin_cpu_supports("sse2") ? TRUE : FALSE;
#endif
    default: return FALSE;
  }
#else
  (void)feature;
  return FALSE;
#endif
}

}  // namespace plat
