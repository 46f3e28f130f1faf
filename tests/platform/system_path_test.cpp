/*
 * Checks the translation between stored paths, with drive letters, backslashes and any case, and
 * the host's case-sensitive paths. The fixture builds a small tree with mixed-case names and makes
 * it drive C:, and tests compare results with the exact host spelling. Drive table and current
 * folder are shared state: relative paths start from the current folder, and the longest matching
 * drive root decides which letter a host path gets. Further tests cover drive types, finding the
 * CD drive from a setting or the mount table, and file searches by pattern.
 */
#include "platform/system/path.h"

#include <gtest/gtest.h>

#include "platform/system/file.h"
#include "platform/system/path_internal.h"
#include "system_scratch.h"

namespace plat {
namespace {

class SystemPath : public testing::ScratchFolder {
 protected:
  // Names differ in case on purpose, so a lookup that merely copied the given spelling would miss
  // them. The drive letter is passed in lower case and used as C: later.
  void SetUp() override {
    ScratchFolder::SetUp();
    Write("Pub/Pics/Logo.BMP", "bmp");
    Write("Pub/readme.txt", "r");
    Write("Pub/Sub Dir/x.txt", "x");
    Write("a.TXT", "a");
    Write("b.txt", "b");
    Write("B2.txt", "b2");
    Write("c.dat", "c");
    Write("noext", "n");
    SetDriveRoot('c', Root());
  }
};

TEST_F(SystemPath, StoredToHost) {
  struct Case {
    const char* stored;
    std::string host;  // relative to the scratch root; "" is the root itself
  };
  const Case cases[] = {
      {"C:\\pub\\PICS\\logo.bmp", "Pub/Pics/Logo.BMP"},
      {"c:/PUB/pics/../README.TXT", "Pub/readme.txt"},
      {"C:\\PUB\\.\\sub dir\\X.TXT", "Pub/Sub Dir/x.txt"},
      {"C:\\..\\..\\pub", "Pub"},  // ".." stops at the drive's root
      {"C:\\Pub\\\\Pics\\", "Pub/Pics"},
      {"C:\\pub\\New\\File.txt", "Pub/New/File.txt"},  // missing parts keep their spelling
      {"C:\\", ""},
      {"C:pub", "Pub"},  // relative on a drive that is not current: from its root
  };
  for (const auto& c : cases) {
    // Root() is taken directly for the empty entry, because the drive root is expected without a
    // slash at its end.
    std::string want = c.host.empty() ? Root() : Host(c.host);
    EXPECT_EQ(HostPathFromStored(c.stored), want) << c.stored;
  }
  // No such drive, network names and embedded NULs are refused.
  const char* refused[] = {"Q:\\x.txt", "\\\\server\\share\\x"};
  for (const char* r : refused) EXPECT_EQ(HostPathFromStored(r), "") << r;
  // The length of 13 is given because the string would otherwise end at the NUL. Cut there, the
  // path would look like a plain "C:\pub".
  std::string withNul("C:\\pub\0\\..\\..", 13);
  EXPECT_EQ(HostPathFromStored(withNul), "");
}

TEST_F(SystemPath, RelativeToCurrentFolder) {
  ASSERT_TRUE(SetCurrentDirectoryA("c:\\PUB"));
  // The folder is reported in the host's spelling, not as the caller typed it.
  EXPECT_EQ(GetCurrentDirectoryA(), "C:\\Pub");
  EXPECT_EQ(HostPathFromStored("pics\\LOGO.bmp"), Host("Pub/Pics/Logo.BMP"));
  EXPECT_EQ(HostPathFromStored("..\\A.txt"), Host("a.TXT"));
  EXPECT_EQ(HostPathFromStored("\\b.TXT"), Host("b.txt"));  // root of the current drive
  // An empty path means the current folder itself.
  EXPECT_EQ(HostPathFromStored(""), Host("Pub"));
  ASSERT_TRUE(SetCurrentDirectoryA("Sub Dir"));
  EXPECT_EQ(GetCurrentDirectoryA(), "C:\\Pub\\Sub Dir");
  EXPECT_EQ(HostPathFromStored("x.txt"), Host("Pub/Sub Dir/x.txt"));
  ASSERT_TRUE(SetCurrentDirectoryA(".."));
  EXPECT_EQ(GetCurrentDirectoryA(), "C:\\Pub");
  // A folder that is not there, or a file, leaves the current folder alone.
  EXPECT_FALSE(SetCurrentDirectoryA("missing"));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(SetCurrentDirectoryA("readme.txt"));
  EXPECT_FALSE(SetCurrentDirectoryA("Q:\\"));
  EXPECT_EQ(GetCurrentDirectoryA(), "C:\\Pub");
}

TEST_F(SystemPath, HostToStoredAndBack) {
  // The scratch root is drive C:, which beats the host root Z: as the longer prefix.
  EXPECT_EQ(StoredPathFromHost(Host("Pub/Pics")), "C:\\Pub\\Pics");
  // A drive root keeps its backslash, unlike the folder "C:\Pub\Pics".
  EXPECT_EQ(StoredPathFromHost(Root()), "C:\\");
  EXPECT_EQ(StoredPathFromHost("/"), "Z:\\");
  // Double slashes and "." vanish and "x/.." cancels out, leaving usr, lib and bin.
  EXPECT_EQ(StoredPathFromHost("/usr//lib/./x/../bin"), "Z:\\usr\\lib\\bin");
  // Without C: the same file falls under Z:, the drive for the host root, so its stored path now
  // spells out the whole scratch folder.
  ClearDriveRoot('C');
  std::string stored = StoredPathFromHost(Host("Pub/Sub Dir/x.txt"));
  EXPECT_EQ(stored.substr(0, 3), "Z:\\");
  EXPECT_EQ(stored.find('/'), std::string::npos);
  EXPECT_EQ(HostPathFromStored(stored), Host("Pub/Sub Dir/x.txt"));
  // Upper-cased, the stored form still finds the file.
  std::string upper = stored;
  // The cast to unsigned char is needed because toupper is undefined for negative char values.
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_EQ(HostPathFromStored(upper), Host("Pub/Sub Dir/x.txt"));
}

TEST_F(SystemPath, WesternStoredNamesFindUtf8HostNames) {
  // The folder and the file each contain a non-ASCII letter, so both levels of the path must be
  // matched across encodings.
  Write("Caf\xC3\xA9/\xC5\x92uvre.txt", "o");  // "Café/Œuvre.txt" in UTF-8
  // Stored in the Western code page, in the other case: É is 0xC9, œ is 0x9C.
  EXPECT_EQ(HostPathFromStored("C:\\CAF\xC9\\\x9Cuvre.TXT"), Host("Caf\xC3\xA9/\xC5\x92uvre.txt"));
  // UTF-8 text the layer gave the engine comes back unchanged.
  EXPECT_EQ(HostPathFromStored(StoredPathFromHost(Host("Caf\xC3\xA9"))), Host("Caf\xC3\xA9"));
  // Bytes that are neither match nothing and keep their spelling.
  EXPECT_EQ(HostPathFromStored("C:\\Caf\xFF"), Host("Caf\xFF"));
}

TEST_F(SystemPath, PrefixMatchesWholeComponents) {
  // "cd" is also the beginning of "cdx", so a plain text comparison would wrongly put the second
  // file on E: as well.
  Write("cd/track.wav", "w");
  Write("cdx/other.wav", "o");
  SetDriveRoot('E', Host("cd"));
  EXPECT_EQ(StoredPathFromHost(Host("cd/track.wav")), "E:\\track.wav");
  EXPECT_EQ(StoredPathFromHost(Host("cdx/other.wav")), "C:\\cdx\\other.wav");
}

TEST_F(SystemPath, DriveTypesAndMask) {
  struct Case {
    const char* root;
    UINT type;
  };
  const Case cases[] = {
      {"C:\\", DRIVE_FIXED}, {"c:", DRIVE_FIXED},        {"C", DRIVE_FIXED},
      {"Z:\\", DRIVE_FIXED}, {"Q:\\", DRIVE_NO_ROOT_DIR}, {"C:\\pub", DRIVE_NO_ROOT_DIR},
      {"", DRIVE_NO_ROOT_DIR}, {"?:", DRIVE_NO_ROOT_DIR},
  };
  for (const auto& c : cases) EXPECT_EQ(GetDriveTypeA(c.root), c.type) << c.root;
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\Pub"));
  // A null root asks about the current drive, which the line before set to C:.
  EXPECT_EQ(GetDriveTypeA(nullptr), DRIVE_FIXED);
  DWORD mask = GetLogicalDrives();
  // Bit 0 stands for A:, so bit 2 is C:, bit 25 is Z: and bit 16 is the unmapped Q:.
  EXPECT_TRUE(mask & (1u << 2));
  EXPECT_TRUE(mask & (1u << 25));
  EXPECT_FALSE(mask & (1u << 16));
  // Mapping a letter to a folder that doesn't exist gives no usable drive.
  SetDriveRoot('M', Host("nowhere"));
  EXPECT_EQ(GetDriveTypeA("M:\\"), DRIVE_NO_ROOT_DIR);
}

TEST_F(SystemPath, CdromFromSetting) {
  Write("disc/MOVIES/a.avi", "avi");
  // The table is reset so that the CD drive is looked up anew with the setting in place.
  ResetDriveTable();
  ASSERT_TRUE(SetEnvironmentVariableA("KST_CDROM", Host("disc").c_str()));
  char letter = CdromDriveLetter();
  // Removed before the assertion, which could end the test early and leave the variable set for
  // others. The checks below show that the drive stays known without it.
  SetEnvironmentVariableA("KST_CDROM", nullptr);
  ASSERT_EQ(letter, 'D');
  EXPECT_EQ(GetDriveTypeA("D:"), DRIVE_CDROM);
  EXPECT_EQ(DriveRoot('d'), Host("disc"));
  EXPECT_EQ(HostPathFromStored("D:\\movies\\A.AVI"), Host("disc/MOVIES/a.avi"));
  // The drive walk the file manager does finds it.
  DWORD mask = GetLogicalDrives();
  char found = 0;
  for (int i = 0; i < 32 && !found; ++i) {
    char name[3] = {static_cast<char>('A' + i), ':', 0};
    // The mask is tested first, so bits past Z: that aren't set never lead to a query with a name
    // that is no letter.
    if ((mask & (1u << i)) && GetDriveTypeA(name) == DRIVE_CDROM) found = name[0];
  }
  EXPECT_EQ(found, 'D');
}

TEST_F(SystemPath, CdromFromMountTable) {
  // Two mounts have disc file systems, and the first one listed wins. The doubled backslash puts
  // the four characters \040 in the file, the mount table's octal escape for a space.
  Write("mounts",
        "proc /proc proc rw 0 0\n"
        "broken\n"
        "/dev/sr0 " + Root() + "/My\\040Disc iso9660 ro 0 0\n"
        "/dev/sr1 /media/other udf ro 0 0\n");
  Write("My Disc/x", "x");
  // The setting is removed so that the mount table decides.
  SetEnvironmentVariableA("KST_CDROM", nullptr);
  internal::SetMountTablePath(Host("mounts"));
  ResetDriveTable();
  char letter = CdromDriveLetter();
  // Put back before the checks, so the test's table is no longer in use if one of them fails.
  internal::SetMountTablePath("");
  EXPECT_EQ(letter, 'D');
  EXPECT_EQ(DriveRoot('D'), Host("My Disc"));

  Write("nomounts", "proc /proc proc rw 0 0\n");
  internal::SetMountTablePath(Host("nomounts"));
  ResetDriveTable();
  // With no disc mounted the letter is 0, not a default drive.
  EXPECT_EQ(CdromDriveLetter(), 0);
  EXPECT_EQ(GetDriveTypeA("D:\\"), DRIVE_NO_ROOT_DIR);
  internal::SetMountTablePath("");
}

TEST(SystemMountTable, ParsesFieldsAndEscapes) {
  // Four of the six lines give entries; the blank line and the one with two fields are dropped.
  // Octal 040 becomes a space and 134 a backslash, but \09 stays as it is since 9 is no octal
  // digit, as does \04, which is a digit short.
  auto entries = internal::ParseMountTable(
      "/dev/sda1 / ext4 rw 0 0\n"
      "\n"
      "two fields\n"
      "/dev/sr0 /media/a\\040b\\134c iso9660 ro 0 0\n"
      "x /media/bad\\09 udf ro\n"
      "x /end\\04 t");
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].mountPoint, "/");
  EXPECT_EQ(entries[0].fsType, "ext4");
  EXPECT_EQ(entries[1].mountPoint, "/media/a b\\c");
  EXPECT_EQ(entries[1].fsType, "iso9660");
  EXPECT_EQ(entries[2].mountPoint, "/media/bad\\09");
  EXPECT_EQ(entries[3].mountPoint, "/end\\04");
  EXPECT_EQ(entries[3].fsType, "t");
}

TEST_F(SystemPath, FindFilesByPattern) {
  // The order of names matters in the comparison: results are sorted without regard to case, so
  // "b.txt" comes before "B2.txt" and "Pub" last.
  struct Case {
    const char* pattern;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"C:\\*.txt", {"a.TXT", "b.txt", "B2.txt"}},
      {"C:\\?.TXT", {"a.TXT", "b.txt"}},
      {"c:/b*", {"b.txt", "B2.txt"}},
      {"C:\\*.*", {"a.TXT", "b.txt", "B2.txt", "c.dat", "noext", "Pub"}},
      {"C:\\*", {"a.TXT", "b.txt", "B2.txt", "c.dat", "noext", "Pub"}},
      {"C:\\PUB\\PICS\\*.bmp", {"Logo.BMP"}},
      {"C:\\pub\\sub dir\\*.txt", {"x.txt"}},
      {"C:\\*.", {"noext", "Pub"}},
      {"C:\\*.none", {}},
      {"C:\\missing\\*.txt", {}},
      {"C:\\", {}},
      {"Q:\\*.*", {}},
  };
  // Folders are listed along with files. A missing folder, an unknown drive or a path with no
  // pattern gives an empty list and not an error.
  for (const auto& c : cases) EXPECT_EQ(FindFiles(c.pattern), c.names) << c.pattern;
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\Pub"));
  EXPECT_EQ(FindFiles("*.TXT"), std::vector<std::string>{"readme.txt"});
  EXPECT_EQ(FindFiles("pics\\*.*"), std::vector<std::string>{"Logo.BMP"});
  EXPECT_TRUE(FindFiles(nullptr).empty());
}

TEST(SystemPattern, Wildcards) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  // A final ".*" also fits names without a dot, and "*." fits only those, but "*.t*" needs a real
  // dot. The last row has many stars and no "b" to find, which would take very long if every split
  // were tried.
  const Case cases[] = {
      {"*.txt", "a.TXT", true},     {"*.txt", "a.txt.bak", false}, {"a*b*c", "aXbYc", true},
      {"a*b", "ab", true},          {"?", "", false},              {"*", "", true},
      {"a?c", "abc", true},         {"a?c", "ac", false},          {"*x", "xyz", false},
      {"*.F?N", "arial.fon", true}, {"**a", "ba", true},           {"", "", true},
      {"", "a", false},             {"*.*", "README", true},       {"*.", "README", true},
      {"*.", "a.txt", false},       {"read*.*", "readme", true},   {"*.t*", "readme", false},             {"*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesPattern(c.pattern, c.name), c.matches) << c.pattern << " ~ " << c.name;
  }
}

}  // namespace
}  // namespace plat
