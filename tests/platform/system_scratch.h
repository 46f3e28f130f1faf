/*
 * Gives a test its own empty folder under the system's temp directory and deletes it when the test
 * ends. SetUp builds the folder path from the suite and test names, so two different tests do not
 * share files. Write, Read and Host take paths relative to that folder and need SetUp to have run
 * first.
 */
#pragma once
// A scratch folder tree for the file and path tests, removed afterwards, and
// the layer's drive table and current folder reset around each test.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/system/environment.h"
#include "platform/system/path.h"

namespace plat::testing {

class ScratchFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDriveTable();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = std::filesystem::temp_directory_path() /
            (std::string("kst_sys_") + info->test_suite_name() + "_" + info->name());
    // A run that died before TearDown can leave its folder behind, and stale files would change
    // this test's outcome.
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
  }
  void TearDown() override {
    ResetDriveTable();
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  void Write(const std::string& relative, const std::string& bytes) {
    auto path = root_ / relative;
    // Missing parent folders are made here, since opening an ofstream creates none.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  std::string Read(const std::string& relative) const {
    std::ifstream in(root_ / relative, std::ios::binary);
    // A file that cannot be opened also yields an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string Host(const std::string& relative) const { return (root_ / relative).string(); }
  std::string Root() const { return root_.string(); }

  std::filesystem::path root_;
};

}  // namespace plat::testing
