// A publication written to a scratch file and opened for reading through the
// compiled-file reader, for tests of stored records. The file is removed
// when the object goes.
#pragma once

#include <memory>
#include <string>

#include "tests/support/publication_writer.h"

class KSTCompiledFile;

namespace kst_test {

// A fresh scratch file name (host path) in the system's temporary folder.
std::string ScratchFilePath(const std::string& stem);

class OpenedPublication {
 public:
  explicit OpenedPublication(const PublicationWriter& writer);
  ~OpenedPublication();
  OpenedPublication(const OpenedPublication&) = delete;
  OpenedPublication& operator=(const OpenedPublication&) = delete;

  KSTCompiledFile& File() { return *file_; }
  const std::string& HostPath() const { return hostPath_; }
  // The path as the engine names it (drive letter, backslashes).
  std::string StoredPath() const;

  // Opens top folder 0 (not cached) so that a reader stands where the
  // publication's root object folder lies; Close undoes it.
  void OpenTopFolder(std::uint32_t number = 0, bool cache = false);
  void CloseFolder();

 private:
  std::string hostPath_;
  std::unique_ptr<KSTCompiledFile> file_;
};

}  // namespace kst_test
