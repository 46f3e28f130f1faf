#pragma once
// Stored paths and host paths. Publications name files the way their desktop
// system did: a drive letter, backslashes, any case ("D:\Media\INTRO.AVI",
// "pictures\logo.bmp"). The layer maps them to host paths: the drive letter
// through a drive table, backslashes to slashes, and each component matched
// against what exists without regard to case. Relative paths are taken from
// the layer's own current folder, never the process's.
//
// Host paths that reach the engine (module path, command line, temporary
// folder) are shown to it in stored form, so its own splitting at backslashes
// works: the host root is drive Z: ("/home/a/x.kst" -> "Z:\home\a\x.kst"),
// unless a drive in the table holds a longer prefix.

#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace plat {

// The longest path the engine's fixed buffers hold, terminator included.
inline constexpr DWORD MAX_PATH = 260;

// The drive the host root is shown as.
inline constexpr char kHostRootDrive = 'Z';

// The host path for a stored path. Components that match nothing keep their
// stored spelling (so a file can be created by that name). "." and ".." are
// resolved lexically; ".." never climbs above a drive's root. Empty input
// gives the current folder.
std::string HostPathFromStored(std::string_view stored);
// The stored form of a host path (absolute or relative to the process's
// working folder): a drive letter, a colon and backslashes.
std::string StoredPathFromHost(std::string_view host);

// The layer's current folder, in stored form ("Z:\home\a").
BOOL SetCurrentDirectoryA(const char* stored);
std::string GetCurrentDirectoryA();

// Drive table: letters (any case) mapped to host folders. Z: is the host
// root unless set otherwise.
void SetDriveRoot(char letter, std::string hostFolder);
void ClearDriveRoot(char letter);
// The host folder of a drive, or empty when the letter has none.
std::string DriveRoot(char letter);

inline constexpr UINT DRIVE_UNKNOWN = 0;
inline constexpr UINT DRIVE_NO_ROOT_DIR = 1;
inline constexpr UINT DRIVE_REMOVABLE = 2;
inline constexpr UINT DRIVE_FIXED = 3;
inline constexpr UINT DRIVE_REMOTE = 4;
inline constexpr UINT DRIVE_CDROM = 5;
inline constexpr UINT DRIVE_RAMDISK = 6;

// root: "D:\", "D:" or "d"; nullptr means the current folder's drive.
UINT GetDriveTypeA(const char* root);
// Bit 0 for A: ... bit 25 for Z:, one for each drive in the table.
DWORD GetLogicalDrives();

// The CD-ROM drive: the host folder named by KST_CDROM when set, else the
// first mounted ISO 9660 or UDF file system. It gets the first free letter
// from D: on, and is looked for once, at the first call that needs the drive
// table. Answers the letter, or 0 when there is none.
char CdromDriveLetter();
// Drops the table and the CD-ROM result so the next call looks again (tests).
void ResetDriveTable();

// Names (no folder part) of the entries matching a stored pattern such as
// "C:\pub\*.TXT" or "*.fon". '*' and '?' are wildcards, matched without
// regard to case; "." and ".." are not listed. Sorted by name, byte order
// after folding case, so the result is the same on every run.
std::vector<std::string> FindFiles(const char* storedPattern);

// Pattern matching used by FindFiles, exposed for callers with names already
// in hand. Case-insensitive; '*' also matches nothing; a name without a dot
// also matches a pattern ending in ".*" or "." ("*.*" matches "README").
bool MatchesPattern(std::string_view pattern, std::string_view name);

}  // namespace plat
