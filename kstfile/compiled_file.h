#pragma once
// The compiled publication file.
//
// Layout (unsigned 32-bit little-endian unless said):
//   0        format version
//   4        N, the number of top-level folder slots
//   8        N offsets; 0xFFFFFFFF = no folder
//   8 + 4N   the folder area; top folder i starts at 8 + 4N + offset[i]:
//            L (4 bytes: key and body), the key (4 bytes, the number i),
//            then the body
// A body is a sequence of items, each a 4-byte header (bit 31 data item,
// bit 30 keyless child folder, bits 0-29 the length of what follows), the
// key for a keyed child folder, then the child's body or the data bytes.
// A folder's data is its first data item.
//
// Stored lengths are never trusted: every scan checks an item against what
// is left of its folder before it reads or makes anything for it, sizes and
// positions are 64-bit, and nothing is allocated for a length that the file
// cannot back.

#include <cstdint>
#include <memory>
#include <vector>

#include "kstfile/kst_file.h"
#include "kstfile/zp_file.h"
#include "kstfile/zp_file_stream.h"

inline constexpr std::uint32_t kZpItemDataBit = 0x80000000u;
inline constexpr std::uint32_t kZpItemKeylessBit = 0x40000000u;
inline constexpr std::uint32_t kZpItemLengthMask = 0x3FFFFFFFu;
inline constexpr std::uint32_t kZpNoFolder = 0xFFFFFFFFu;

// An open folder.
class ZpFolder {
 public:
  ZpFolder() = default;
  ZpFolder(const ZpFolder&) = delete;
  ZpFolder& operator=(const ZpFolder&) = delete;
  virtual ~ZpFolder() = default;
  virtual void CloseData() = 0;
  virtual void Write(const void* buffer, std::uint32_t n) = 0;
  virtual void Read(void* buffer, std::uint32_t n, std::uint32_t* got) = 0;
  virtual bool FirstChildKey(void* buffer, std::uint32_t keyLength) = 0;
  virtual bool NextChildKey(void* buffer, std::uint32_t keyLength) = 0;
  virtual void OpenChild(const void* key, std::uint32_t keyLength, bool write, bool cache, bool openData) = 0;
  virtual bool CloseChild() = 0;
  virtual void GetDataSize(std::uint32_t& size) = 0;
  virtual bool SeekData(std::int64_t offset, int origin) = 0;
};

class ZpFileFolder : public ZpFolder {
 public:
  virtual void OpenData() = 0;
};

// One open folder of the file. Every operation acts on the innermost open
// folder of the chain that hangs below this one.
class ZpFileFolderRead : public ZpFileFolder {
 public:
  // `stream` stands at the start of the body.
  ZpFileFolderRead(std::unique_ptr<ZpFileStream> stream, std::int64_t bodyLength);
  ~ZpFileFolderRead() override;

  // Finds the first data item. KSTFileCorruptFileException when an item
  // before it, or the data item itself, runs past the folder.
  void OpenData() override;
  void CloseData() override;
  void Write(const void* buffer, std::uint32_t n) override;
  // KSTFileIncompleteReadException without a data item; n is clipped to
  // what is left of it.
  void Read(void* buffer, std::uint32_t n, std::uint32_t* got) override;
  bool FirstChildKey(void* buffer, std::uint32_t keyLength) override;
  bool NextChildKey(void* buffer, std::uint32_t keyLength) override;
  // Searches forward from where the last search stopped; a search that
  // fails ends all later ones (KSTFileFolderNotFoundException).
  void OpenChild(const void* key, std::uint32_t keyLength, bool write, bool cache, bool openData) override;
  bool CloseChild() override;
  void GetDataSize(std::uint32_t& size) override;
  bool SeekData(std::int64_t offset, int origin) override;
  std::int64_t GetDataLeft();

  ZpFileFolderRead* GetChild() const { return child_.get(); }
  ZpFileFolderRead& Innermost();
  std::int64_t GetBodyLength() const { return bodyLength_; }

 private:
  std::unique_ptr<ZpFileFolderRead> child_;
  std::unique_ptr<ZpFileStream> stream_;
  std::unique_ptr<ZpFileStream> scanStream_;  // made by the first search
  std::int64_t bodyLength_;
  std::int64_t scanPosition_ = 0;
  bool scanEnded_ = false;
  std::int64_t dataPosition_ = 0;
  std::int64_t dataLength_ = 0;
  std::int64_t dataStart_ = 0;  // the data stream's position at the item's first byte
  std::unique_ptr<ZpFileStream> dataStream_;
  std::unique_ptr<ZpFileStream> keyStream_;
  std::int64_t keyPosition_ = 0;
};

class KSTCompiledFile : public KSTFile {
 public:
  explicit KSTCompiledFile(std::unique_ptr<ZpFile> file);
  ~KSTCompiledFile() override;

  // Mode 1 (read), 2 (write) or 6 (create and write). After the file opened
  // it answers true, also when the header or the folder table cannot be
  // read (the file then has no folders).
  bool Open(bool create, bool write) override;
  // For good: the file cannot be opened again.
  void Close() override;
  void Write(const void* buffer, std::uint32_t n) override;
  void ReadExact(void* buffer, std::uint32_t n) override;
  void Read(void* buffer, std::uint32_t n, std::uint32_t* got) override;
  void OpenFolder(const void* key, std::uint32_t keyLength, bool write, bool cache, bool openData) override;
  void CloseFolder() override;
  bool FirstChildKey(void* buffer, std::uint32_t keyLength) override;
  bool NextChildKey(void* buffer, std::uint32_t keyLength) override;
  bool IsBinary() const override { return true; }
  std::uint32_t GetFormatVersion() const override { return formatVersion_; }
  void GetDataSize(std::uint32_t& size) override;
  bool SeekData(std::int64_t offset, int origin) override;
  std::int64_t GetDataLeft() override;

  // Stored objects that readers skipped.
  std::int32_t GetSkippedObjects() const { return skippedObjects_; }
  void CountSkippedObject() { ++skippedObjects_; }

  bool IsOpen() const { return opened_; }
  bool HasFailed() const { return failed_; }
  // N, or 0 when the table could not be read.
  std::uint32_t GetFolderCount() const { return static_cast<std::uint32_t>(folderTable_.size()); }
  // How many folders are open, the top one included.
  std::size_t GetOpenDepth() const { return chain_.size(); }

 private:
  ZpFileFolderRead* Innermost() const { return chain_.empty() ? nullptr : chain_.back(); }
  void OpenTopFolder(const void* key, std::uint32_t keyLength, bool cache, bool openData);

  std::int32_t skippedObjects_ = 0;
  std::unique_ptr<ZpFileFolderRead> folder_;
  std::vector<ZpFileFolderRead*> chain_;  // folder_ and its open children, outermost first
  bool writeMode_ = false;
  bool opened_ = false;
  bool closed_ = false;
  std::unique_ptr<ZpFile> file_;
  std::unique_ptr<ZpFileStream> mainStream_;
  std::uint32_t formatVersion_ = 0;
  bool failed_ = false;
  std::vector<std::uint32_t> folderTable_;
};
