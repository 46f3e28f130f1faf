#pragma once
// Environment, module path, command line, memory status and processor
// features as the engine sees them.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/types.h"

namespace plat {

// The variable's value as the host holds it, nullopt when unset. Names are
// matched without regard to case when no variable has the exact spelling.
std::optional<std::string> GetEnvironmentVariableA(const char* name);
// Sets (value) or removes (nullptr) a variable of this process.
BOOL SetEnvironmentVariableA(const char* name, const char* value);
// The same value in stored form, for variables that name host folders
// (TMP, TEMP, TMPDIR): "/tmp" -> "Z:\tmp". Other values come back unchanged.
std::optional<std::string> GetEnvironmentVariableStored(const char* name);

// The program's own path in stored form.
std::string GetModuleFileNameA();

// The command line the engine sees: the arguments after the program name
// joined by blanks. When that text holds a '/' or names an existing host
// file or folder, it is a host path and is shown in stored form (absolute,
// "Z:\..."). Empty until SetCommandLine is called.
std::string GetCommandLineA();
void SetCommandLine(int argc, char** argv);
// For tests and callers that already hold the engine's text.
void SetCommandLineText(std::string text);

// Figures as a 32-bit program that is not large-address aware is told them:
// each byte count is at most 0x7FFFFFFF. Page file figures are the commit
// totals (memory plus swap).
struct MEMORYSTATUS {
  DWORD dwLength = sizeof(MEMORYSTATUS);
  DWORD dwMemoryLoad = 0;  // percent in use
  std::uint64_t dwTotalPhys = 0;
  std::uint64_t dwAvailPhys = 0;
  std::uint64_t dwTotalPageFile = 0;
  std::uint64_t dwAvailPageFile = 0;
  std::uint64_t dwTotalVirtual = 0;
  std::uint64_t dwAvailVirtual = 0;
};
void GlobalMemoryStatus(MEMORYSTATUS* out);
// A fixed answer for tests; nullopt for the host's figures.
void SetMemoryStatusOverride(std::optional<MEMORYSTATUS> fixed);

// The system's version: the layer answers as the NT platform, which decides
// how the engine reads the memory status.
inline constexpr DWORD VER_PLATFORM_WIN32s = 0;
inline constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
struct OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
  DWORD dwMajorVersion = 0;
  DWORD dwMinorVersion = 0;
  DWORD dwBuildNumber = 0;
  DWORD dwPlatformId = 0;
  char szCSDVersion[128] = {};
};
BOOL GetVersionExA(OSVERSIONINFOA* out);

inline constexpr DWORD PF_FLOATING_POINT_PRECISION_ERRATA = 0;
inline constexpr DWORD PF_FLOATING_POINT_EMULATED = 1;
inline constexpr DWORD PF_COMPARE_EXCHANGE_DOUBLE = 2;
inline constexpr DWORD PF_MMX_INSTRUCTIONS_AVAILABLE = 3;
inline constexpr DWORD PF_XMMI_INSTRUCTIONS_AVAILABLE = 6;
inline constexpr DWORD PF_3DNOW_INSTRUCTIONS_AVAILABLE = 7;
inline constexpr DWORD PF_RDTSC_INSTRUCTION_AVAILABLE = 8;
inline constexpr DWORD PF_XMMI64_INSTRUCTIONS_AVAILABLE = 10;
BOOL IsProcessorFeaturePresent(DWORD feature);

}  // namespace plat
