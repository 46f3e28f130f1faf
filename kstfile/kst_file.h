#pragma once
// KSTFile: the reading interface of the publication file. Folders nest: an
// open folder's children are opened by further OpenFolder calls and closed
// innermost first. Reads come from the data item of the innermost open
// folder. Record readers read each field with one exact read and catch
// KSTFileNonFatalException around fields that older files may lack.
//
// KSTFileRecordScope: opens one object's or record's folder for the length
// of a block and closes it when the block is left, also by an exception.

#include <cstdint>

#include "foundation/exceptions.h"
#include "foundation/object_code.h"

class KSTFile {
 public:
  KSTFile() = default;
  KSTFile(const KSTFile&) = delete;
  KSTFile& operator=(const KSTFile&) = delete;
  virtual ~KSTFile() = default;

  virtual bool Open(bool create, bool write) = 0;
  virtual void Close() = 0;
  virtual void Write(const void* buffer, std::uint32_t n) = 0;
  // Read, then KSTFileIncompleteReadException unless n bytes came.
  virtual void ReadExact(void* buffer, std::uint32_t n) = 0;
  virtual void Read(void* buffer, std::uint32_t n, std::uint32_t* got) = 0;
  // With no folder open, the top folder whose number is the key's first
  // 32-bit value; otherwise the next child of the innermost open folder
  // with that key (key length 0 takes the next child folder of any kind).
  virtual void OpenFolder(const void* key, std::uint32_t keyLength, bool write, bool cache,
                          bool openData) = 0;
  virtual void CloseFolder() = 0;
  // Keys of the keyed child folders of the innermost open folder.
  virtual bool FirstChildKey(void* buffer, std::uint32_t keyLength) = 0;
  virtual bool NextChildKey(void* buffer, std::uint32_t keyLength) = 0;
  // True when keys are raw bytes (always for the compiled file); otherwise
  // they are stored as hexadecimal text of twice the key length.
  virtual bool IsBinary() const = 0;
  virtual std::uint32_t GetFormatVersion() const = 0;
  // The length of the innermost open folder's data item (0 without one);
  // left as it was with no folder open.
  virtual void GetDataSize(std::uint32_t& size) = 0;
  // origin 0 start, 1 current, 2 end of the data item.
  virtual bool SeekData(std::int64_t offset, int origin) = 0;
  // Bytes a read can still deliver from the data item: what is left of it,
  // and no more than the file still holds. 0 with no folder open.
  virtual std::int64_t GetDataLeft() = 0;

  // The child keys as object codes: key length 8 fills the whole code, 4
  // only its class code (the instance keeps what the caller put there).
  bool GetFirstChildCode(KSTObjectCode& code, std::uint32_t keyLength);
  bool GetNextChildCode(KSTObjectCode& code, std::uint32_t keyLength);

  // Little-endian fields, each one exact read.
  std::uint8_t ReadU8();
  std::uint16_t ReadU16();
  std::uint32_t ReadU32();
  std::int8_t ReadI8() { return static_cast<std::int8_t>(ReadU8()); }
  std::int16_t ReadI16() { return static_cast<std::int16_t>(ReadU16()); }
  std::int32_t ReadI32() { return static_cast<std::int32_t>(ReadU32()); }
  double ReadDouble();
  KSTObjectCode ReadCode();

 private:
  bool ChildCode(KSTObjectCode& code, std::uint32_t keyLength, bool first);
};

// Reads one trailing field that older records lack: a non-fatal end of the
// record leaves whatever default the caller set, and reading goes on.
template <class Read>
void KSTReadOptional(Read&& read) {
  try {
    read();
  } catch (const KSTFileNonFatalException&) {
  }
}

class KSTFileRecordScope {
 public:
  explicit KSTFileRecordScope(KSTFile& file) : file_(file) {}
  KSTFileRecordScope(const KSTFileRecordScope&) = delete;
  KSTFileRecordScope& operator=(const KSTFileRecordScope&) = delete;
  ~KSTFileRecordScope() { Close(); }

  // Objects: key length 8, cache and open data set. Records: key length 4
  // (the class code), no cache, open data set. Nothing is left to close
  // when the open fails.
  void Open(const KSTObjectCode& code, std::uint32_t keyLength, bool write, bool cache, bool openData);
  void Close();
  bool IsOpen() const { return opened_; }

 private:
  KSTFile& file_;
  bool opened_ = false;
};
