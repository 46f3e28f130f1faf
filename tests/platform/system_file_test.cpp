/*
 * Checks the File class, the free functions for status, deletion and folders, and the text mode
 * translation. Each fixture test starts with one ten-byte file under drive C:, opens it by a
 * stored path in some other case, and compares the outcome with the host file system. Failures are
 * read through GetLastError directly after the call, before another call can replace the code.
 * Text mode is tested twice, first on whole buffers and then through WriteText and ReadText on an
 * open file.
 */
#include "platform/system/file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "system_scratch.h"

namespace plat {
namespace {

class SystemFile : public testing::ScratchFolder {
 protected:
  // The base class has to create the scratch folder before a file is written there and before C:
  // is mapped to it.
  void SetUp() override {
    ScratchFolder::SetUp();
    Write("Pub/Data.BIN", "0123456789");
    SetDriveRoot('C', Root());
  }
};

TEST_F(SystemFile, OpensByStoredPathInAnyCase) {
  File f;
  ASSERT_TRUE(f.Open("c:\\PUB\\data.bin", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
  EXPECT_TRUE(f.IsOpen());
  EXPECT_EQ(f.HostPath(), Host("Pub/Data.BIN"));
  EXPECT_EQ(f.Size(), 10);
  char buf[16] = {};
  DWORD got = 0;
  ASSERT_TRUE(f.Read(buf, 4, &got));
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(std::string(buf, got), "0123");
  EXPECT_EQ(f.Tell(), 4);
  std::int64_t pos = -1;
  // Three bytes back from the end of ten is position 7, so the next read asks for 16 bytes and
  // gets the last three, "789".
  ASSERT_TRUE(f.Seek(-3, FILE_END, &pos));
  EXPECT_EQ(pos, 7);
  ASSERT_TRUE(f.Read(buf, 16, &got));
  EXPECT_EQ(std::string(buf, got), "789");
  ASSERT_TRUE(f.Read(buf, 16, &got));
  EXPECT_EQ(got, 0u);  // the end is not a failure
  EXPECT_FALSE(f.Seek(-1, FILE_BEGIN));
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  // Move method 3 is none of begin, current or end, which are 0, 1 and 2.
  EXPECT_FALSE(f.Seek(0, 3));
  EXPECT_EQ(f.Tell(), 10);  // refused seeks leave the position
  f.Close();
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(f.Tell(), -1);
  // Once closed, the object refuses reads with an error code, and Tell gives -1 in place of a
  // position.
  EXPECT_FALSE(f.Read(buf, 1, &got));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(SystemFile, CreationModes) {
  // One row per creation mode and starting state. The error column also applies to successful
  // opens: CREATE_ALWAYS and OPEN_ALWAYS succeed on an existing file but report
  // ERROR_ALREADY_EXISTS.
  struct Case {
    const char* name;
    bool exists;
    DWORD creation;
    bool opens;
    DWORD error;
    const char* contentAfter;  // nullptr: file absent after
  };
  const Case cases[] = {
      {"a", true, CREATE_NEW, false, ERROR_FILE_EXISTS, "old"},
      {"b", false, CREATE_NEW, true, ERROR_SUCCESS, ""},
      {"c", true, CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, ""},
      {"d", false, CREATE_ALWAYS, true, ERROR_SUCCESS, ""},
      {"e", true, OPEN_EXISTING, true, ERROR_SUCCESS, "old"},
      {"f", false, OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
      {"g", true, OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, "old"},
      {"h", false, OPEN_ALWAYS, true, ERROR_SUCCESS, ""},
      {"i", true, TRUNCATE_EXISTING, true, ERROR_SUCCESS, ""},
      {"j", false, TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
      {"k", true, 9, false, ERROR_INVALID_PARAMETER, "old"},
  };
  for (const auto& c : cases) {
    std::string name = std::string("m_") + c.name;
    if (c.exists) Write(name, "old");
    File f;
    std::string stored = "C:\\" + name;
    // An arbitrary marker that no row expects. It shows that a successful Open sets ERROR_SUCCESS
    // itself and doesn't leave the old code standing.
    SetLastError(12345);
    EXPECT_EQ(f.Open(stored.c_str(), GENERIC_READ | GENERIC_WRITE, 0, c.creation), c.opens) << name;
    EXPECT_EQ(GetLastError(), c.error) << name;
    // Closed before the content is compared, so the check sees the finished file.
    f.Close();
    // Rows "a" and "k" fail to open but must leave "old" in place, so a refused open may not
    // truncate.
    if (c.contentAfter) {
      EXPECT_EQ(Read(name), c.contentAfter) << name;
    } else {
      EXPECT_FALSE(std::filesystem::exists(Host(name))) << name;
    }
  }
}

TEST_F(SystemFile, ErrorsForMissingFoldersAndFolders) {
  File f;
  // A missing folder gives ERROR_PATH_NOT_FOUND, while a missing file in an existing folder gives
  // ERROR_FILE_NOT_FOUND. Creating a file doesn't create its parent folder.
  EXPECT_FALSE(f.Open("C:\\nowhere\\x.bin", GENERIC_READ, 0, OPEN_EXISTING));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(f.Open("C:\\nowhere\\x.bin", GENERIC_WRITE, 0, CREATE_ALWAYS));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  // The folder exists but can't be opened as a file, so the code is access denied and not "not
  // found".
  EXPECT_FALSE(f.Open("C:\\pub", GENERIC_READ, 0, OPEN_EXISTING));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(f.Open("Q:\\x", GENERIC_READ, 0, OPEN_EXISTING));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(f.Open(nullptr, GENERIC_READ, 0, OPEN_EXISTING));
  EXPECT_FALSE(f.Open("", GENERIC_READ, 0, OPEN_EXISTING));
}

TEST_F(SystemFile, WriteThenReadAndMove) {
  File w;
  ASSERT_TRUE(w.Open("C:\\PUB\\out.dat", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, CREATE_ALWAYS));
  DWORD done = 0;
  ASSERT_TRUE(w.Write("hello", 5, &done));
  EXPECT_EQ(done, 5u);
  // A zero-length write succeeds and must set the count to 0, overwriting the 5 from the call
  // before.
  ASSERT_TRUE(w.Write("", 0, &done));
  EXPECT_EQ(done, 0u);
  // Overwriting position 1 turns "hello" into "hEllo" and leaves the position at 2, which is where
  // SetEndOfFile cuts later.
  ASSERT_TRUE(w.Seek(1, FILE_BEGIN));
  ASSERT_TRUE(w.Write("E", 1, &done));
  // A second open of the same file while the first is open: sharing is not enforced.
  File r;
  ASSERT_TRUE(r.Open("c:\\pub\\OUT.DAT", GENERIC_READ, 0, OPEN_EXISTING));
  // The move hands over the open file together with its position; the source then counts as
  // closed.
  File moved(std::move(w));
  EXPECT_FALSE(w.IsOpen());
  EXPECT_TRUE(moved.IsOpen());
  ASSERT_TRUE(moved.SetEndOfFile());  // cut at 2
  moved.Close();
  char buf[8];
  DWORD got = 0;
  // The reader was opened before the cut, yet sees the two bytes that remain, as both objects
  // refer to the same host file.
  ASSERT_TRUE(r.Read(buf, 8, &got));
  EXPECT_EQ(std::string(buf, got), "hE");
  File other;
  other = std::move(r);
  EXPECT_TRUE(other.IsOpen());
  // Move assignment keeps the position too: two bytes were read through the old object.
  EXPECT_EQ(other.Tell(), 2);
}

TEST_F(SystemFile, StatusDeleteAndFolders) {
  FileStatus st;
  ASSERT_TRUE(GetFileStatus("c:\\pub\\DATA.bin", &st));
  EXPECT_EQ(st.size, 10);
  EXPECT_FALSE(st.isDirectory);
  auto when = std::filesystem::last_write_time(Host("Pub/Data.BIN"));
  // The host keeps finer time than st.mtime, so it is reduced to whole seconds since the system
  // clock's epoch before comparing.
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(
                  std::chrono::file_clock::to_sys(when).time_since_epoch())
                  .count();
  EXPECT_EQ(st.mtime, secs);
  ASSERT_TRUE(GetFileStatus("C:\\PUB", &st));
  EXPECT_TRUE(st.isDirectory);
  EXPECT_FALSE(GetFileStatus("C:\\pub\\none", &st));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  EXPECT_EQ(GetFileAttributesA("C:\\Pub"), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesA("C:\\pub\\none"), INVALID_FILE_ATTRIBUTES);

  EXPECT_TRUE(CreateDirectoryA("C:\\pub\\New"));
  EXPECT_FALSE(CreateDirectoryA("c:\\PUB\\new"));  // found without regard to case
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // DeleteFileA must refuse a folder; the RemoveDirectoryA call after it shows that the folder was
  // still there.
  EXPECT_FALSE(DeleteFileA("C:\\pub\\new"));  // a folder
  EXPECT_TRUE(RemoveDirectoryA("C:\\PUB\\NEW"));
  EXPECT_TRUE(DeleteFileA("C:\\PUB\\DATA.BIN"));
  EXPECT_FALSE(std::filesystem::exists(Host("Pub/Data.BIN")));
  EXPECT_FALSE(DeleteFileA("C:\\PUB\\DATA.BIN"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(SystemTextMode, WholeBufferTranslation) {
  // Each pair is checked both ways, so these rows hold only text that survives the round trip.
  // Inputs that don't are checked after the loop.
  struct Case {
    std::string plain, text;
  };
  const Case cases[] = {
      {"", ""},
      {"a\nb\n", "a\r\nb\r\n"},
      {"\n\n", "\r\n\r\n"},
      {"no newline", "no newline"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToTextMode(c.plain), c.text);
    EXPECT_EQ(FromTextMode(c.text), c.plain);
  }
  EXPECT_EQ(FromTextMode("a\rb\r\r\nc\r"), "a\rb\r\nc\r");  // only CR LF pairs shrink
  EXPECT_EQ(FromTextMode(std::string("ab\x1a\r\ncd", 7)), "ab");
  EXPECT_EQ(ToTextMode("a\r\n"), "a\r\r\n");  // writing does not look at CRs already there
}

TEST_F(SystemFile, TextModeWriteAndRead) {
  File w;
  ASSERT_TRUE(w.Open("C:\\t.txt", GENERIC_WRITE, 0, CREATE_ALWAYS));
  DWORD done = 0;
  // The count is in characters of the caller's text, 6, although three added CRs make the file 9
  // bytes long.
  ASSERT_TRUE(w.WriteText("a\nbc\n\n", 6, &done));
  EXPECT_EQ(done, 6u);
  w.Close();
  EXPECT_EQ(Read("t.txt"), "a\r\nbc\r\n\r\n");

  // Every read size gives the same text, also when a CR LF pair is split
  // between two system reads; a byte 26 ends the text.
  const std::string raw = std::string("x\r\ny\rz\r\n\r\nw\x1atail", 16);
  // The CR before "z" stays because no LF follows it, and "tail" is missing because it lies behind
  // the byte 26 at offset 11.
  const std::string want = "x\ny\rz\n\nw";
  Write("r.txt", raw);
  // A size of 1 splits every CR LF pair; 100 takes the whole file in one request.
  for (DWORD chunk : {1u, 2u, 3u, 5u, 100u}) {
    File f;
    ASSERT_TRUE(f.Open("C:\\R.TXT", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
    std::string got;
    char buf[100];
    DWORD n = 0;
    // The bound turns a reader that never reports the end into a failed comparison instead of an
    // endless loop.
    for (int guard = 0; guard < 100; ++guard) {
      ASSERT_TRUE(f.ReadText(buf, chunk, &n));
      if (n == 0) break;
      got.append(buf, n);
    }
    EXPECT_EQ(got, want) << "chunk " << chunk;
    EXPECT_EQ(f.Tell(), 11) << "chunk " << chunk;  // stopped at the byte 26
    ASSERT_TRUE(f.Seek(12, FILE_BEGIN));
    ASSERT_TRUE(f.ReadText(buf, 100, &n));  // a seek clears the end
    EXPECT_EQ(std::string(buf, n), "tail");
  }
}

}  // namespace
}  // namespace plat
