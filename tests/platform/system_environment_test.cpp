/*
 * Checks what the layer reports about its surroundings: environment variables, command line,
 * module path, memory, system version and processor features. Host paths are expected back in
 * stored form, with a drive letter and backslashes, so tests first map a drive to the scratch
 * folder and then compare the translated text. Command line text and memory override outlive a
 * single call, which is why the fixture clears them after each test.
 */
#include "platform/system/environment.h"

#include <gtest/gtest.h>

#include "system_scratch.h"

namespace plat {
namespace {

class SystemEnvironment : public testing::ScratchFolder {
 protected:
  // The layer's own overrides are cleared first, then the base class does its cleanup.
  void TearDown() override {
    SetCommandLineText("");
    SetMemoryStatusOverride(std::nullopt);
    ScratchFolder::TearDown();
  }
};

TEST_F(SystemEnvironment, VariablesInHostAndStoredForm) {
  ASSERT_TRUE(SetEnvironmentVariableA("KST_TEST_TMP", "/var/tmp"));
  EXPECT_EQ(GetEnvironmentVariableA("KST_TEST_TMP"), "/var/tmp");
  // Only the temporary-folder variables are paths.
  EXPECT_EQ(GetEnvironmentVariableStored("KST_TEST_TMP"), "/var/tmp");
  // A null value removes the variable, so the next read gives nullopt and not an empty string.
  ASSERT_TRUE(SetEnvironmentVariableA("KST_TEST_TMP", nullptr));
  EXPECT_EQ(GetEnvironmentVariableA("KST_TEST_TMP"), std::nullopt);
  // The equals sign separates name from value in an environment entry, so a name containing one is
  // refused.
  EXPECT_FALSE(SetEnvironmentVariableA("A=B", "x"));
  EXPECT_EQ(GetEnvironmentVariableA(""), std::nullopt);

  // TMPDIR belongs to the whole process, so its value is kept here and put back at the end; if it
  // was unset, the null passed there removes it again.
  auto saved = GetEnvironmentVariableA("TMPDIR");
  SetDriveRoot('T', Root());
  SetEnvironmentVariableA("TMPDIR", (Root() + "/sub/").c_str());
  EXPECT_EQ(GetEnvironmentVariableA("TMPDIR"), Root() + "/sub/");
  // Root() becomes T:, and the slash at the end is dropped.
  EXPECT_EQ(GetEnvironmentVariableStored("TMPDIR"), "T:\\sub");
  EXPECT_EQ(GetEnvironmentVariableStored("tmpdir"), "T:\\sub");
  SetEnvironmentVariableA("TMPDIR", "c:\\temp");  // already stored form
  EXPECT_EQ(GetEnvironmentVariableStored("TMPDIR"), "c:\\temp");
  SetEnvironmentVariableA("TMPDIR", saved ? saved->c_str() : nullptr);
}

TEST_F(SystemEnvironment, CommandLine) {
  // The name has a space in it, so the case with split arguments can only be resolved by joining
  // two of them with a space.
  Write("My Pub.kst", "k");
  SetDriveRoot('C', Root());
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  const Case cases[] = {
      {{"prog"}, ""},
      {{"prog", Host("My Pub.kst")}, "C:\\My Pub.kst"},
      {{"prog", Root() + "/My", "Pub.kst"}, "C:\\My Pub.kst"},  // a split path joins back
      {{"prog", "/nowhere/x.kst"}, "Z:\\nowhere\\x.kst"},
      {{"prog", "\"C:\\pub\\x.kst\""}, "\"C:\\pub\\x.kst\""},  // quotes stay
      {{"prog", "D:\\x.kst"}, "D:\\x.kst"},
      {{"prog", "d:/pub/x.kst"}, "d:/pub/x.kst"},
      {{"prog", "missing.kst"}, "missing.kst"},
      {{"prog", Root() + "/sub/../My Pub.kst"}, "C:\\My Pub.kst"},
  };
  for (const auto& c : cases) {
    std::vector<char*> argv;
    // The pointers borrow the strings in c.args, which live until the loop moves on.
    for (const auto& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
    SetCommandLine(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(GetCommandLineA(), c.line) << c.args.back();
  }
}

TEST_F(SystemEnvironment, ModulePathInStoredForm) {
  std::string module = GetModuleFileNameA();
  ASSERT_GT(module.size(), 4u);
  // Only the colon and backslash are checked, since the letter depends on the drive mapping.
  EXPECT_EQ(module.substr(1, 2), ":\\");
  EXPECT_EQ(module.find('/'), std::string::npos);
  EXPECT_NE(module.find("test_platform"), std::string::npos);
}

TEST_F(SystemEnvironment, MemoryStatus) {
  MEMORYSTATUS m;
  GlobalMemoryStatus(&m);
  EXPECT_EQ(m.dwLength, sizeof(MEMORYSTATUS));
  EXPECT_GT(m.dwTotalPhys, 0u);
  EXPECT_LE(m.dwAvailPhys, m.dwTotalPhys);
  // Sizes are capped at 2 GB minus one, so they stay positive even when held in a signed 32-bit
  // integer.
  EXPECT_LE(m.dwTotalPhys, 0x7FFFFFFFu);
  EXPECT_LE(m.dwTotalPageFile, 0x7FFFFFFFu);
  EXPECT_LE(m.dwMemoryLoad, 100u);
  MEMORYSTATUS fixed;
  fixed.dwTotalPhys = 64u << 20;
  fixed.dwAvailPhys = 16u << 20;
  SetMemoryStatusOverride(fixed);
  GlobalMemoryStatus(&m);
  EXPECT_EQ(m.dwTotalPhys, 64u << 20);
  EXPECT_EQ(m.dwAvailPhys, 16u << 20);
}

TEST_F(SystemEnvironment, VersionAndProcessor) {
  OSVERSIONINFOA v;
  ASSERT_TRUE(GetVersionExA(&v));
  EXPECT_EQ(v.dwPlatformId, VER_PLATFORM_WIN32_NT);
  // A structure size of 4 is too small for the version fields, and the call must fail.
  v.dwOSVersionInfoSize = 4;
  EXPECT_FALSE(GetVersionExA(&v));
  EXPECT_FALSE(IsProcessorFeaturePresent(PF_3DNOW_INSTRUCTIONS_AVAILABLE));
  EXPECT_FALSE(IsProcessorFeaturePresent(999));
}

}  // namespace
}  // namespace plat
