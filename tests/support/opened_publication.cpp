/*
 * Writes a PublicationWriter's bytes to a uniquely named scratch file and opens that file through
 * KSTCompiledFile. The constructor either leaves an open reader or throws, so the folder methods
 * use file_ without checking it. The standard library gets the host path, the engine the stored
 * form of the same path.
 */
#include "tests/support/opened_publication.h"

#include <filesystem>
#include <random>
#include <stdexcept>

#include "kstfile/compiled_file.h"
#include "kstfile/zp_file.h"
#include "platform/system/path.h"

namespace kst_test {

std::string ScratchFilePath(const std::string& stem) {
  // Test programs run in parallel: a counter alone would collide.
  static std::mt19937_64 generator{std::random_device{}()};
  return (std::filesystem::temp_directory_path() /
          (stem + "_" + std::to_string(generator()) + ".kst"))
      .string();
}

OpenedPublication::OpenedPublication(const PublicationWriter& writer)
    : hostPath_(ScratchFilePath("kst_pub")) {
  if (!writer.WriteFile(hostPath_)) throw std::runtime_error("cannot write " + hostPath_);
  file_ = std::make_unique<KSTCompiledFile>(std::make_unique<ZpWin32File>(StoredPath().c_str()));
  if (!file_->Open(false, false)) throw std::runtime_error("cannot open " + hostPath_);
}

OpenedPublication::~OpenedPublication() {
  // The reader is destroyed before the removal because some platforms refuse to delete an open
  // file.
  file_.reset();
  std::error_code ignored;
  std::filesystem::remove(hostPath_, ignored);
}

std::string OpenedPublication::StoredPath() const { return plat::StoredPathFromHost(hostPath_); }

void OpenedPublication::OpenTopFolder(std::uint32_t number, bool cache) {
  // Little-endian, like the Le32 key PublicationWriter::TopFolder gives: 258 becomes 02 01 00 00.
  const std::uint8_t key[4] = {static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8),
                               static_cast<std::uint8_t>(number >> 16), static_cast<std::uint8_t>(number >> 24)};
  file_->OpenFolder(key, 4, false, cache, false);
}

void OpenedPublication::CloseFolder() { file_->CloseFolder(); }

}  // namespace kst_test
