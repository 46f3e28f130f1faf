// Files, streams and the cached window stream.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kstfile/zp_file.h"
#include "kstfile/zp_file_stream.h"
#include "platform/system/path.h"
#include "tests/support/memory_file.h"

namespace {

class ZpFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = std::filesystem::temp_directory_path() / (std::string("kst_zpfile_") + info->name());
    // Clears what an aborted earlier run may have left, since the directory name depends on the
    // test's name alone and would be met again.
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
  }
  void TearDown() override {
    // The overload taking an error code is used so that a directory that cannot be removed does
    // not throw out of the teardown.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  // The temporary stream is destroyed at the end of its statement, so the bytes are flushed and
  // the file is closed before the path is returned. An existing file of that name is truncated.
  std::string Make(const std::string& name, const std::string& bytes) {
    std::ofstream(root_ / name, std::ios::binary) << bytes;
    return Stored(name);
  }
  // Converts the path text without needing the file to exist, which the missing-file test relies
  // on.
  std::string Stored(const std::string& name) { return plat::StoredPathFromHost((root_ / name).string()); }

  std::filesystem::path root_;
};

// Shrinks the buffer to the count the stream reported, so a short read shows up as a shorter
// string when compared. The position of the stream moves on by that count.
std::string ReadString(ZpFileStream& s, std::uint32_t n) {
  std::string out(n, '\0');
  std::uint32_t got = 0;
  EXPECT_TRUE(s.Read(out.data(), n, &got));
  out.resize(got);
  return out;
}

TEST_F(ZpFileTest, OpenIsCounted) {
  ZpWin32File f(Make("a.bin", "0123456789").c_str());
  ASSERT_TRUE(f.Open(ZpFile::kRead));
  ASSERT_TRUE(f.Open(ZpFile::kWrite | ZpFile::kCreate));  // only counted: the file is not replaced
  EXPECT_EQ(f.GetOpenCount(), 2);
  EXPECT_EQ(f.GetMode(), ZpFile::kRead);
  f.Close();
  // Two opens need two closes: after the first the count is 1, so the file still has a position
  // and can be read.
  EXPECT_NE(f.Tell(), -1);
  char b[4];
  std::uint32_t got = 0;
  EXPECT_TRUE(f.Read(b, 4, &got));
  EXPECT_EQ(got, 4u);
  f.Close();
  EXPECT_EQ(f.Tell(), -1);
  f.Close();  // at 0: nothing
  EXPECT_EQ(f.GetOpenCount(), 0);
  // Still 10 bytes: the second open's create flag did not truncate the file.
  EXPECT_EQ(std::filesystem::file_size(root_ / "a.bin"), 10u);
}

TEST_F(ZpFileTest, OpeningForReadingAMissingFileFailsWithoutCreatingIt) {
  const std::string path = Stored("missing.bin");
  ZpWin32File f(path.c_str());
  EXPECT_FALSE(f.Open(ZpFile::kRead));
  EXPECT_FALSE(std::filesystem::exists(root_ / "missing.bin"));
  EXPECT_FALSE(f.Exists());

  ZpWin32File g(path.c_str());
  ASSERT_TRUE(g.Open(ZpFile::kWrite | ZpFile::kCreate));
  std::uint32_t done = 0;
  EXPECT_TRUE(g.Write("abc", 3, &done));
  EXPECT_EQ(done, 3u);
  g.Close();
  EXPECT_EQ(std::filesystem::file_size(root_ / "missing.bin"), 3u);
}

TEST_F(ZpFileTest, SizeAndTimeAreTakenOnceAndCompared) {
  const std::string path = Make("same.bin", "12345");
  ZpWin32File a(path.c_str());
  ZpWin32File b(path.c_str());
  std::int64_t size = 0, time = 0;
  ASSERT_TRUE(a.GetSizeAndTime(&size, &time));
  EXPECT_EQ(size, 5);
  // Nothing asked b for its size and time before, so the comparison has to work without an earlier
  // GetSizeAndTime on the other object.
  EXPECT_TRUE(a.IsSameFile(b));

  // Values taken once are kept even when the file changes.
  std::ofstream(root_ / "same.bin", std::ios::binary) << "1234567";
  ASSERT_TRUE(a.GetSizeAndTime(&size, &time));
  EXPECT_EQ(size, 5);
  // A new object sees the 7 bytes now on disk while a still holds 5, so the two differ although
  // their paths are equal.
  ZpWin32File c(path.c_str());
  EXPECT_FALSE(a.IsSameFile(c));

  // The path text is compared as it is written.
  std::string other = path;
  // The cast to unsigned char is needed because toupper is undefined for negative char values,
  // which non-ASCII path bytes can be.
  for (char& ch : other) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  ZpWin32File upper(other.c_str());
  EXPECT_TRUE(upper.Exists());  // the layer finds it without regard to case
  EXPECT_FALSE(a.IsSameFile(upper));
}

TEST_F(ZpFileTest, StreamsOverOneFileKeepTheirOwnPositions) {
  std::string bytes(200, '\0');
  // Byte values equal their offsets, so a string read through a stream tells where it came from.
  for (int i = 0; i < 200; ++i) bytes[i] = static_cast<char>(i);
  ZpWin32File f(Make("s.bin", bytes).c_str());
  ASSERT_TRUE(f.Open(ZpFile::kRead));
  ZpFileStream a(f);
  ZpFileStream b(f);
  // Seeking b must not move a. The reads below interleave: a takes offsets 0 to 2, b takes 100 to
  // 102, then a goes on at 3.
  ASSERT_TRUE(b.Seek(100, 0));
  EXPECT_EQ(ReadString(a, 3), bytes.substr(0, 3));
  EXPECT_EQ(ReadString(b, 3), bytes.substr(100, 3));
  EXPECT_EQ(ReadString(a, 2), bytes.substr(3, 2));
  // The clone starts at b's current position, 103, and advances separately, so both read the same
  // two bytes.
  auto c = b.Clone();
  EXPECT_EQ(ReadString(b, 2), bytes.substr(103, 2));
  EXPECT_EQ(ReadString(*c, 2), bytes.substr(103, 2));
  // Stream a stands at 5 after reading 3 and 2 bytes. Origin 1 counts from there, so -5 lands on 0
  // and a further -1 would be negative and is refused. Origin 2 is refused as well.
  EXPECT_TRUE(a.Seek(-5, 1));
  EXPECT_EQ(a.GetPosition(), 0);
  EXPECT_FALSE(a.Seek(-1, 1));
  EXPECT_FALSE(a.Seek(0, 2));
}

TEST(ZpMemoryFileStream, WindowOverAShortFile) {
  // A 10-byte window of which the file holds only 6 bytes.
  kst_test::MemoryFile file(std::vector<std::uint8_t>{9, 9, 1, 2, 3, 4, 5, 6});
  ASSERT_TRUE(file.Open(ZpFile::kRead));
  ZpFileStream base(file);
  ASSERT_TRUE(base.Seek(2, 0));
  // The window begins where the base stream stands, at offset 2, so its position 0 is the byte
  // with value 1.
  ZpMemoryFileStream window(base, 10);
  std::uint8_t out[10] = {};
  std::uint32_t got = 99;
  EXPECT_TRUE(window.Read(out, 10, &got));
  EXPECT_EQ(got, 6u);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[5], 6);
  // Reading at the end of the data is a success with a count of 0, not a failure.
  EXPECT_TRUE(window.Read(out, 10, &got));
  EXPECT_EQ(got, 0u);
}

TEST(ZpMemoryFileStream, NeverReadsPastItsWindow) {
  std::vector<std::uint8_t> bytes(64);
  for (int i = 0; i < 64; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  kst_test::MemoryFile file(bytes);
  ASSERT_TRUE(file.Open(ZpFile::kRead));
  ZpFileStream base(file);
  ASSERT_TRUE(base.Seek(8, 0));
  ZpMemoryFileStream window(base, 16);
  struct Case {
    std::int64_t position;
    std::uint32_t n;
    std::uint32_t expected;
  };
  // The window covers file bytes 8 to 23. Position 10 leaves 16 - 10 = 6 bytes, and positions at
  // or beyond 16 give 0 although the file itself goes on to 63.
  for (const Case& c : {Case{0, 16, 16}, Case{10, 16, 6}, Case{15, 1, 1}, Case{16, 4, 0}, Case{40, 4, 0},
                        Case{1000000, 4, 0}}) {
    SCOPED_TRACE(c.position);
    ASSERT_TRUE(window.Seek(c.position, 0));
    std::uint8_t out[16];
    std::uint32_t got = 0;
    EXPECT_TRUE(window.Read(out, c.n, &got));
    EXPECT_EQ(got, c.expected);
    if (got) {
      EXPECT_EQ(out[0], 8 + c.position);
    }
  }
}

TEST(ZpMemoryFileStream, AWindowLongerThanTheFileReadsWhatTheFileHas) {
  std::vector<std::uint8_t> bytes(64);
  for (int i = 0; i < 64; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  kst_test::MemoryFile file(bytes);
  ASSERT_TRUE(file.Open(ZpFile::kRead));
  ZpFileStream base(file);
  ZpMemoryFileStream window(base, 0x3FFFFFFF);
  struct Case {
    std::int64_t position;
    std::uint32_t n;
    std::uint32_t expected;
  };
  // Here the file's 64 bytes are the limit: position 60 has 4 left of the 8 wanted. Position 70
  // comes before 60 on purpose of order: a read beyond the data must not spoil a later one inside
  // it.
  for (const Case& c : {Case{0, 8, 8}, Case{70, 4, 0}, Case{60, 8, 4}, Case{63, 4, 1}, Case{64, 4, 0},
                        Case{10, 4, 4}, Case{5000000, 4, 0}}) {
    SCOPED_TRACE(c.position);
    ASSERT_TRUE(window.Seek(c.position, 0));
    std::uint8_t out[8];
    std::uint32_t got = 0;
    EXPECT_TRUE(window.Read(out, c.n, &got));
    EXPECT_EQ(got, c.expected);
    if (got) {
      EXPECT_EQ(out[0], c.position);
    }
  }
}

TEST(ZpMemoryFileStream, ClonesReadThroughTheOwnersCache) {
  std::vector<std::uint8_t> bytes(0x90000);
  // Multiplying by 7 makes neighbouring bytes differ, so a read that is off by one is noticed. The
  // pattern repeats after 256 bytes.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  kst_test::MemoryFile file(bytes);
  ASSERT_TRUE(file.Open(ZpFile::kRead));
  ZpFileStream base(file);
  ZpMemoryFileStream owner(base, static_cast<std::int64_t>(bytes.size()));
  ASSERT_TRUE(owner.Seek(100, 0));
  auto clone = owner.Clone();
  // Origin 1 counts from the clone's starting point at owner position 100, giving 120.
  ASSERT_TRUE(clone->Seek(20, 1));
  auto grandchild = clone->Clone();  // starts at owner position 120
  std::uint8_t b = 0;
  std::uint32_t got = 0;
  ASSERT_TRUE(grandchild->Read(&b, 1, &got));
  EXPECT_EQ(b, static_cast<std::uint8_t>(120 * 7));
  ASSERT_TRUE(clone->Read(&b, 1, &got));
  EXPECT_EQ(b, static_cast<std::uint8_t>(120 * 7));
  EXPECT_EQ(owner.GetPosition(), 100);  // a clone's read leaves its source where it was
  const int callsAfterFirstFill = file.ReadCalls();
  // These reads cover owner positions 121 to 1120, all inside the block already cached, so the
  // file must see no further call.
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(clone->Read(&b, 1, &got));
  EXPECT_EQ(file.ReadCalls(), callsAfterFirstFill);
  // Crossing the end of the cached 512 KB refills once and goes on.
  std::vector<std::uint8_t> big(0x80010);
  ASSERT_TRUE(owner.Seek(0x10, 0));
  ASSERT_TRUE(owner.Read(big.data(), static_cast<std::uint32_t>(big.size()), &got));
  EXPECT_EQ(got, big.size());
  EXPECT_EQ(big.back(), static_cast<std::uint8_t>((0x10 + big.size() - 1) * 7));
  // A clone's own offset 0 is the place where it was cloned, not where it stands now, so earlier
  // reads and seeks do not change these answers.
  EXPECT_EQ(clone->FileOffsetOf(0), 100);
  EXPECT_EQ(grandchild->FileOffsetOf(0), 120);
}

}  // namespace
