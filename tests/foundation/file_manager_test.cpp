/*
 * Exercises how a location code and a stored path become a host file that opens, and how several
 * locks share one opening of the publication file. The fixture gives each test a scratch tree with
 * `pub` and `disc` folders and steers the disc drive through the KST_CDROM variable, which takes
 * effect once the drive table is reset. Tests that depend on the drive call UseDisc before they
 * create their manager. The lock tests need no fixture: they hang a file manager and a file
 * reference on a RecordingApp, and locks built without arguments find them there.
 */
#include "foundation/file_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "kstfile/compiled_file.h"
#include "kstfile/zp_file.h"
#include "platform/system/environment.h"
#include "platform/system/path.h"
#include "tests/support/opened_publication.h"
#include "tests/support/publication_writer.h"
#include "tests/support/recording_app.h"

namespace {

// A scratch folder with a publication folder and a disc folder, and the
// platform's drive table rebuilt around each test.
class FileManagerTest : public ::testing::Test {
 protected:
  // The scratch helper yields a file path, so its extension is stripped to get a folder name. The
  // old KST_CDROM value is saved before a test can change it.
  void SetUp() override {
    root_ = std::filesystem::path(kst_test::ScratchFilePath("kst_fm")).replace_extension();
    std::filesystem::create_directories(root_ / "pub");
    std::filesystem::create_directories(root_ / "disc");
    saved_ = plat::GetEnvironmentVariableA("KST_CDROM");
  }
  // The variable goes back before the drive table is reset; in the other order the table would
  // still describe a disc folder that is about to be deleted. Passing null restores a variable
  // that was unset. The error_code overload keeps a failed removal from throwing out of the
  // teardown.
  void TearDown() override {
    plat::SetEnvironmentVariableA("KST_CDROM", saved_ ? saved_->c_str() : nullptr);
    plat::ResetDriveTable();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  void UseDisc(bool present) {
    plat::SetEnvironmentVariableA("KST_CDROM", present ? (root_ / "disc").string().c_str() : nullptr);
    plat::ResetDriveTable();
  }
  // Parent folders are made first because an ofstream does not create them. Binary mode keeps the
  // bytes as given.
  void Write(const std::string& relative, const std::string& bytes) {
    auto path = root_ / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  std::string Stored(const std::string& relative) const { return plat::StoredPathFromHost((root_ / relative).string()); }

  static std::string Resolve(const KSTFileManager& manager, std::int16_t location, const char* path) {
    ZpString out("unchanged");
    if (!manager.ResolvePath(KSTExternalResourceIdentifier(location, path, 1), out)) return "<none>";
    return out.CStr();
  }
  // Makes a single read of at most 64 bytes, so test contents have to be shorter than that to come
  // back whole. The string is then cut to the count the read reported.
  static std::string ReadAll(ZpFile& file) {
    std::string bytes(64, '\0');
    std::uint32_t got = 0;
    EXPECT_TRUE(file.Read(bytes.data(), 64, &got));
    bytes.resize(got);
    return bytes;
  }

  std::filesystem::path root_;
  std::optional<std::string> saved_;
};

// Code -1 takes the path as it stands, 1 puts the publication folder in front and 2 the disc root;
// the other codes tried are refused. A disc path gets a backslash if it lacks one: with drive E,
// both "movies\a.avi" and "\movies\a.avi" give "E:\movies\a.avi".
TEST_F(FileManagerTest, ResolvesEachLocationCode) {
  UseDisc(true);
  KSTFileManager manager;
  const char letter = plat::CdromDriveLetter();
  ASSERT_NE(letter, 0);
  const std::string cd = std::string(1, letter) + ":";
  EXPECT_EQ(std::string(manager.GetCdromRoot().CStr()), cd);
  manager.SetPublicationFolder("C:\\pub\\");

  struct Case {
    std::int16_t location;
    const char* path;
    std::string expected;
  };
  const Case cases[] = {
      {-1, "Z:\\srv\\clip.avi", "Z:\\srv\\clip.avi"},
      {-1, "relative.txt", "relative.txt"},
      {1, "pics\\x.bmp", "C:\\pub\\pics\\x.bmp"},
      {1, "", "C:\\pub\\"},
      {2, "\\movies\\a.avi", cd + "\\movies\\a.avi"},
      {2, "movies\\a.avi", cd + "\\movies\\a.avi"},
      {0, "a.avi", "<none>"},
      {3, "a.avi", "<none>"},
      {-2, "a.avi", "<none>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Resolve(manager, c.location, c.path), c.expected) << c.location << " " << c.path;
  }
  // Resolve hides the output of a refusal, so this one is made directly to see that the caller's
  // string keeps its old value.
  ZpString untouched("unchanged");
  EXPECT_FALSE(manager.ResolvePath(KSTExternalResourceIdentifier(7, "x", 1), untouched));
  EXPECT_TRUE(untouched.Equals("unchanged"));
}

TEST_F(FileManagerTest, WithoutACdromDriveDiscPathsStayUnderThePublicationFolder) {
  UseDisc(false);
  // Unsetting the variable does not rule out a real drive on the machine, and with one the
  // fallback to the publication folder is not reached.
  if (plat::CdromDriveLetter() != 0) GTEST_SKIP() << "this machine has a mounted disc";
  KSTFileManager manager;
  EXPECT_EQ(manager.GetCdromRoot().GetLength(), 0);
  manager.SetPublicationFolder("Z:\\books\\");
  EXPECT_EQ(Resolve(manager, 2, "\\movies\\a.avi"), "Z:\\books\\movies\\a.avi");
  EXPECT_EQ(Resolve(manager, 2, "movies\\a.avi"), "Z:\\books\\movies\\a.avi");
}

// The files are written in one mix of cases and asked for in another, under both the publication
// and the disc folder, so the match must ignore case even on a host whose file system does not.
TEST_F(FileManagerTest, StoredNamesInAnyCaseOpenTheHostFiles) {
  UseDisc(true);
  Write("pub/Pics/Logo.BMP", "picture bytes");
  Write("disc/MOVIES/Intro.avi", "video bytes");
  Write("pub/Notes.TXT", "text bytes");
  KSTPlayerFileManager manager;
  // The command line's host path, as the platform shows it to the engine.
  manager.SetPublicationFolder(KSTFileManager::FolderOfPath(Stored("pub/book.kst").c_str()).CStr());

  struct Case {
    std::int16_t location;
    const char* path;
    std::int32_t kind;
    const char* bytes;
  };
  const Case cases[] = {
      {1, "pics\\logo.bmp", 2, "picture bytes"},  // a picture reads as plain data for now
      {2, "\\movies\\INTRO.AVI", 6, "video bytes"},
      {2, "Movies\\intro.avi", 6, "video bytes"},
      {1, "NOTES.txt", 9, "text bytes"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<ZpFile> file = manager.NewFile(KSTExternalResourceIdentifier(c.location, c.path, c.kind));
    ASSERT_NE(file, nullptr) << c.path;
    EXPECT_EQ(file->GetOpenCount(), 0) << c.path;  // made, not opened
    ASSERT_TRUE(file->Open(ZpFile::kRead)) << c.path << " as " << file->GetPath().CStr();
    EXPECT_EQ(ReadAll(*file), c.bytes) << c.path;
  }
  // As stored: the full path the publication names.
  std::unique_ptr<ZpFile> asStored =
      manager.NewFile(KSTExternalResourceIdentifier(-1, Stored("pub/notes.txt").c_str(), 9));
  ASSERT_TRUE(asStored->Open(ZpFile::kRead));
  EXPECT_EQ(ReadAll(*asStored), "text bytes");
  // The code fails to resolve although a file of that name lies in the publication folder, so the
  // answer is a null pointer and not a file object that fails later.
  EXPECT_EQ(manager.NewFile(KSTExternalResourceIdentifier(5, "notes.txt", 9)), nullptr);
}

// The cut falls just after the last backslash, slash or colon and keeps that character, so a file
// name can be appended directly: "D:atlas.kst" gives "D:". Without a separator the folder is
// empty.
TEST(FileManager, FolderOfPath) {
  struct Case {
    const char* path;
    const char* folder;
  };
  const Case cases[] = {
      {"Z:\\home\\ann\\atlas.kst", "Z:\\home\\ann\\"},
      {"C:\\atlas.kst", "C:\\"},
      {"D:atlas.kst", "D:"},
      {"atlas.kst", ""},
      {"sub/atlas.kst", "sub/"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(KSTFileManager::FolderOfPath(c.path).CStr(), c.folder) << c.path;
}

TEST(PublicationFileLock, LocksShareOneOpeningOfTheFile) {
  kst_test::PublicationWriter writer;
  writer.TopFolder(0).Data(kst_test::RecordBuilder().U32(1));
  writer.TopFolder(1).Data(kst_test::RecordBuilder().U32(2));
  const std::string host = kst_test::ScratchFilePath("kst_lock");
  ASSERT_TRUE(writer.WriteFile(host));

  kst_test::RecordingApp app;
  KSTPlayerFileManager manager;
  KSTPublicationFileRef ref(KSTExternalResourceIdentifier(-1, plat::StoredPathFromHost(host).c_str(), 1));
  app.fileManager = &manager;
  app.publicationFileRef = &ref;

  {
    KSTPublicationFileLock first;
    KSTPublicationFileLock second;
    ASSERT_TRUE(first.Open());
    ASSERT_TRUE(second.Open());
    EXPECT_EQ(first.GetFile(), second.GetFile());
    EXPECT_EQ(ref.GetOpenCount(), 2);
    EXPECT_EQ(first.GetFile()->GetFolderCount(), 2u);
    first.Close();
    first.Close();  // once only
    EXPECT_EQ(ref.GetOpenCount(), 1);
    EXPECT_TRUE(second.GetFile()->IsOpen());
  }
  // Leaving the block destroys both locks. The second gives back its opening, while the first,
  // closed by hand, must not give back another.
  EXPECT_EQ(ref.GetOpenCount(), 0);
  EXPECT_EQ(ref.Close(), 0);  // an unmatched close changes nothing
  EXPECT_EQ(ref.GetOpenCount(), 0);
  {
    KSTPublicationFileLock third;
    ASSERT_TRUE(third.Open());  // opened anew
    EXPECT_EQ(ref.GetOpenCount(), 1);
    EXPECT_EQ(third.GetFile()->GetFolderCount(), 2u);
  }
  EXPECT_EQ(ref.GetOpenCount(), 0);
  std::filesystem::remove(host);

  // The file is gone by now, so the open fails; a failed open must leave the shared count at 0 or
  // the next lock would believe the file is open.
  KSTPublicationFileLock missing;
  EXPECT_FALSE(missing.Open());
  EXPECT_EQ(missing.GetFile(), nullptr);
  EXPECT_EQ(ref.GetOpenCount(), 0);
}

TEST(PublicationFileLock, WithoutAnApplicationNothingOpens) {
  KSTPublicationFileLock lock;
  EXPECT_FALSE(lock.Open());
  KSTPublicationFileRef ref(KSTExternalResourceIdentifier(-1, "x.kst", 1));
  EXPECT_EQ(ref.Open(), nullptr);
}

}  // namespace
