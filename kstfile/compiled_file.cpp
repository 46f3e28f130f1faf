/*
 * Serves nested folders out of one file. Opening loads the offset table; a top folder is found
 * through that table, a deeper one by scanning the items of the innermost open folder. folder_ and
 * the child_ links own the open folders, while chain_ holds plain pointers to the same objects and
 * must grow and shrink in step with them. A folder clones separate streams for its data, its key
 * listing and its child search, so that none of them moves another. A parent's data is out of
 * reach until its children are closed.
 */
#include "kstfile/compiled_file.h"

#include <algorithm>
#include <cstring>

namespace {

// Reads until n bytes came or the stream has no more.
bool ReadFull(ZpFileStream& stream, void* buffer, std::uint32_t n) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::uint32_t total = 0;
  while (total < n) {
    std::uint32_t got = 0;
    // A read may deliver less than asked, so the loop goes on with the rest. Success with 0 bytes
    // has to end it too, or it would never finish. Bytes that came before a failure are already in
    // the buffer.
    if (!stream.Read(out + total, n - total, &got) || got == 0) return false;
    total += got;
  }
  return true;
}

// Assembled byte by byte, so the host's byte order does not matter: 10 27 00 00 (hex) gives
// 0x2710, which is 10000. The casts come before the shifts because a byte promoted to int could be
// shifted into the sign bit.
std::uint32_t Le32(const std::uint8_t* b) {
  return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
         static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

bool ReadHeader(ZpFileStream& stream, std::uint32_t* header) {
  std::uint8_t b[4];
  if (!ReadFull(stream, b, 4)) return false;
  *header = Le32(b);
  return true;
}

// A key buffer: on the stack for the usual 4 and 8 bytes.
class KeyBuffer {
 public:
  explicit KeyBuffer(std::uint32_t n) : n_(n) {
    // Keys of 17 bytes and more go to the heap. Data() tells the two cases apart by large_ alone.
    if (n > sizeof small_) large_ = std::make_unique<std::uint8_t[]>(n);
  }
  std::uint8_t* Data() { return large_ ? large_.get() : small_; }
  std::uint32_t Size() const { return n_; }

 private:
  std::uint32_t n_;
  std::uint8_t small_[16];
  std::unique_ptr<std::uint8_t[]> large_;
};

}  // namespace

// ---- ZpFileFolderRead ---------------------------------------------------------

ZpFileFolderRead::ZpFileFolderRead(std::unique_ptr<ZpFileStream> stream, std::int64_t bodyLength)
    : stream_(std::move(stream)), bodyLength_(std::max<std::int64_t>(0, bodyLength)) {}

ZpFileFolderRead::~ZpFileFolderRead() {
  // Innermost first, without recursing through a deep chain.
  while (child_) CloseChild();
}

// Returns this folder itself when it has no child. The forwarding methods rely on that: the folder
// they reach has child_ empty and does the work instead of forwarding again.
ZpFileFolderRead& ZpFileFolderRead::Innermost() {
  ZpFileFolderRead* f = this;
  while (f->child_) f = f->child_.get();
  return *f;
}

void ZpFileFolderRead::OpenData() {
  if (child_) return Innermost().OpenData();
  // The old data item is forgotten first, so a failure below leaves the folder without data rather
  // than with a stale position.
  dataStream_.reset();
  dataLength_ = 0;
  dataPosition_ = 0;
  auto s = stream_->Clone();
  if (!s) throw KSTFileErrorException();
  std::int64_t consumed = 0;
  // Fewer than 4 bytes cannot hold a header, so they end the scan. Finding no data item is no
  // error here; a later Read reports it.
  while (bodyLength_ - consumed >= 4) {
    std::uint32_t header;
    if (!ReadHeader(*s, &header)) break;
    const std::int64_t length = header & kZpItemLengthMask;
    // The item must end within the body. With a body of 20 bytes and nothing consumed, a length of
    // 16 just fits (4 + 16), and 17 throws.
    if (consumed + 4 + length > bodyLength_) throw KSTFileCorruptFileException();
    if (header & kZpItemDataBit) {
      dataLength_ = length;
      // Taken before the stream is moved away. SeekData adds its offsets to this position.
      dataStart_ = s->GetPosition();
      dataStream_ = std::move(s);
      return;
    }
    // The length of a keyed item includes its key, so one skip passes both.
    if (!s->Seek(length, 1)) throw KSTFileErrorException();
    consumed += 4 + length;
  }
}

void ZpFileFolderRead::CloseData() {
  if (child_) return Innermost().CloseData();
  dataStream_.reset();
}

// Bytes handed to a reading folder are dropped without an error.
void ZpFileFolderRead::Write(const void*, std::uint32_t) {}

void ZpFileFolderRead::Read(void* buffer, std::uint32_t n, std::uint32_t* got) {
  if (child_) return Innermost().Read(buffer, n, got);
  *got = 0;
  // A data item of length 0 is treated like a missing one. The test comes before n is looked at,
  // so even a read of 0 bytes throws here.
  if (dataLength_ == 0 || !dataStream_) throw KSTFileIncompleteReadException();
  const std::int64_t left = dataLength_ - dataPosition_;
  // The end of the data is not an exception: got stays 0 and the caller decides.
  if (left <= 0) return;
  // With a data length of 10, a position of 8 and n of 4, count is 2. The result never exceeds n,
  // so the cast loses nothing.
  const auto count = static_cast<std::uint32_t>(std::min<std::int64_t>(n, left));
  if (count == 0) return;
  if (!dataStream_->Read(buffer, count, got)) throw KSTFileErrorException();
  // Advances by what really came, which keeps dataPosition_ in step with the stream after a short
  // read.
  dataPosition_ += *got;
}

std::int64_t ZpFileFolderRead::GetDataLeft() {
  if (child_) return Innermost().GetDataLeft();
  if (dataLength_ == 0 || !dataStream_) return 0;
  std::int64_t left = std::max<std::int64_t>(0, dataLength_ - dataPosition_);
  // A negative answer sets no limit. Otherwise the smaller number wins: 60 bytes left in the item
  // but 25 in the file gives 25.
  const std::int64_t inFile = dataStream_->FileBytesFrom(dataStream_->GetPosition());
  if (inFile >= 0) left = std::min(left, inFile);
  return left;
}

bool ZpFileFolderRead::FirstChildKey(void* buffer, std::uint32_t keyLength) {
  if (child_) return Innermost().FirstChildKey(buffer, keyLength);
  // A fresh clone restarts the listing at the body's start and leaves the child search where it
  // is.
  keyStream_ = stream_->Clone();
  if (!keyStream_) throw KSTFileErrorException();
  keyPosition_ = 0;
  return NextChildKey(buffer, keyLength);
}

bool ZpFileFolderRead::NextChildKey(void* buffer, std::uint32_t keyLength) {
  if (child_) return Innermost().NextChildKey(buffer, keyLength);
  if (!keyStream_) return false;
  // The key is gathered here and copied out only when complete, so the caller's buffer is
  // unchanged whenever the answer is false.
  KeyBuffer key(keyLength);
  while (bodyLength_ - keyPosition_ >= 4) {
    std::uint32_t header;
    if (!ReadHeader(*keyStream_, &header)) break;
    const std::int64_t length = header & kZpItemLengthMask;
    // An item running past the folder, or shorter than its key, ends the
    // keys before anything of it is used.
    if (keyPosition_ + 4 + length > bodyLength_) break;
    // Data items and keyless folders have no key to report and are passed over whole.
    if (header & (kZpItemDataBit | kZpItemKeylessBit)) {
      if (!keyStream_->Seek(length, 1)) throw KSTFileErrorException();
      keyPosition_ += 4 + length;
      continue;
    }
    if (length < keyLength) break;
    if (!ReadFull(*keyStream_, key.Data(), keyLength)) break;
    if (!keyStream_->Seek(length - keyLength, 1)) throw KSTFileErrorException();
    // Header, key and body are counted together. An item of length 12 with a 4-byte key has 8
    // bytes skipped after the key and moves the position by 16.
    keyPosition_ += 4 + length;
    if (keyLength) std::memcpy(buffer, key.Data(), keyLength);
    return true;
  }
  // Makes the end stick: further calls answer false until FirstChildKey starts over.
  keyPosition_ = bodyLength_;
  return false;
}

void ZpFileFolderRead::OpenChild(const void* key, std::uint32_t keyLength, bool write, bool cache,
                                 bool openData) {
  if (child_) return Innermost().OpenChild(key, keyLength, write, cache, openData);
  // Made on the first search: most folders (records, event lists) are never
  // searched. The folder's own stream stays at the body's start.
  if (!scanStream_) {
    scanStream_ = stream_->Clone();
    if (!scanStream_) throw KSTFileErrorException();
  }
  KeyBuffer stored(keyLength);
  while (!scanEnded_ && bodyLength_ - scanPosition_ >= 4) {
    std::uint32_t header;
    if (!ReadHeader(*scanStream_, &header)) break;
    const std::int64_t length = header & kZpItemLengthMask;
    // Checked before a key is read or a stream made for the item.
    if (scanPosition_ + 4 + length > bodyLength_) break;
    // Counts the key bytes already taken from the item, so that the skip and the child's length
    // below cover only the rest.
    std::int64_t consumed = 0;
    bool match = false;
    if (!(header & kZpItemDataBit)) {
      // Without a key the first item that is not data matches, keyed or keyless, and no key bytes
      // are read.
      if (keyLength == 0) {
        match = true;
      } else if (!(header & kZpItemKeylessBit)) {
        if (length < keyLength) break;
        if (!ReadFull(*scanStream_, stored.Data(), keyLength)) break;
        consumed = keyLength;
        match = std::memcmp(stored.Data(), key, keyLength) == 0;
      }
    }
    if (!match) {
      if (!scanStream_->Seek(length - consumed, 1)) throw KSTFileErrorException();
      scanPosition_ += 4 + length;
      continue;
    }
    // For an item of length 20 found by an 8-byte key, the child's body is 12 bytes long.
    const std::int64_t childLength = length - consumed;
    std::unique_ptr<ZpFileStream> childStream;
    // A folder already held in memory is cloned instead of being cached once more.
    if (cache && !dynamic_cast<ZpMemoryFileStream*>(scanStream_.get())) {
      childStream = std::make_unique<ZpMemoryFileStream>(*scanStream_, childLength);
    } else {
      childStream = scanStream_->Clone();
      if (!childStream) throw KSTFileErrorException();
    }
    // The search moves past the child before the child is used. The next OpenChild therefore takes
    // a later sibling and never finds this one again, even if opening its data fails below.
    if (!scanStream_->Seek(childLength, 1)) throw KSTFileErrorException();
    scanPosition_ += 4 + length;
    auto child = std::make_unique<ZpFileFolderRead>(std::move(childStream), childLength);
    if (openData) child->OpenData();
    // Attached only after OpenData succeeded; an exception there destroys the new folder and
    // leaves this one innermost.
    child_ = std::move(child);
    (void)write;  // the reader does not write
    return;
  }
  // The scan stopped (end of the body or an unreadable item): later
  // searches in this folder fail as well.
  scanEnded_ = true;
  throw KSTFileFolderNotFoundException();
}

bool ZpFileFolderRead::CloseChild() {
  if (!child_) return false;
  // Walks to the folder whose child has no child of its own, so one call closes exactly one level,
  // the deepest.
  ZpFileFolderRead* parent = this;
  while (parent->child_->child_) parent = parent->child_.get();
  parent->child_.reset();
  return true;
}

void ZpFileFolderRead::GetDataSize(std::uint32_t& size) {
  if (child_) return Innermost().GetDataSize(size);
  // The cast is lossless because stored lengths are masked to 30 bits.
  size = static_cast<std::uint32_t>(dataLength_);
}

bool ZpFileFolderRead::SeekData(std::int64_t offset, int origin) {
  if (child_) return Innermost().SeekData(offset, origin);
  // A missing data item throws, while a bad origin or target only answers false and leaves the
  // position alone.
  if (dataLength_ == 0 || !dataStream_) throw KSTFileCorruptFileException();
  std::int64_t target;
  switch (origin) {
    case 0: target = offset; break;
    case 1:
      if (__builtin_add_overflow(dataPosition_, offset, &target)) return false;
      break;
    case 2:
      if (__builtin_add_overflow(dataLength_, offset, &target)) return false;
      break;
    default: return false;
  }
  // The end itself is a valid target. For 100 bytes of data, origin 2 with offset -10 gives 90,
  // and offset 1 is refused.
  if (target < 0 || target > dataLength_) return false;
  if (!dataStream_->Seek(dataStart_ + target, 0)) throw KSTFileErrorException();
  // Updated only after the stream has moved, so the two cannot disagree when the seek fails.
  dataPosition_ = target;
  return true;
}

// ---- KSTCompiledFile ----------------------------------------------------------

KSTCompiledFile::KSTCompiledFile(std::unique_ptr<ZpFile> file) : file_(std::move(file)) {}

KSTCompiledFile::~KSTCompiledFile() { Close(); }

bool KSTCompiledFile::Open(bool create, bool write) {
  // A second call succeeds whatever its arguments are; the mode of the first one stays.
  if (opened_) return true;
  if (closed_ || !file_) return false;
  const unsigned mode = write ? (create ? ZpFile::kCreate | ZpFile::kWrite : ZpFile::kWrite) : ZpFile::kRead;
  if (!file_->Open(mode)) return false;
  opened_ = true;
  writeMode_ = write;
  mainStream_ = std::make_unique<ZpFileStream>(*file_);
  if (write) {
    folderTable_.assign(1, kZpNoFolder);
    return true;
  }
  std::uint8_t b[4];
  // A file too short for these fields keeps version 0 and a count of 0.
  if (ReadFull(*mainStream_, b, 4)) formatVersion_ = Le32(b);
  std::uint32_t count = 0;
  if (ReadFull(*mainStream_, b, 4)) count = Le32(b);
  if (count == 0) return true;
  // A table that the file cannot hold gives a file with no folders, and
  // nothing is allocated for it.
  std::int64_t size = -1, time = -1;
  // The two header fields plus 4 bytes for each slot: 3 slots need 20 bytes.
  const std::int64_t need = 8 + 4 * static_cast<std::int64_t>(count);
  if (file_->GetSizeAndTime(&size, &time) && size >= 0 && size < need) return true;
  // Read in pieces so that even a file of unknown size gets no more room
  // than the bytes it delivers.
  constexpr std::uint32_t kPiece = 0x10000;
  std::vector<std::uint32_t> table;
  std::vector<std::uint8_t> raw;
  for (std::uint32_t done = 0; done < count;) {
    // A count of 100000 is read as 65536 and then 34464 entries. The limit also keeps n * 4 within
    // 32 bits.
    const std::uint32_t n = std::min(kPiece, count - done);
    raw.resize(static_cast<std::size_t>(n) * 4);
    // The entries so far are in the local table only, so a table cut short leaves folderTable_
    // empty rather than half filled.
    if (!ReadFull(*mainStream_, raw.data(), n * 4)) return true;
    for (std::uint32_t i = 0; i < n; ++i) table.push_back(Le32(raw.data() + 4 * i));
    done += n;
  }
  folderTable_ = std::move(table);
  return true;
}

void KSTCompiledFile::Close() {
  // Closing a file that was not opened changes nothing, so it can still be opened afterwards.
  if (!opened_) return;
  while (!chain_.empty()) CloseFolder();
  // The folders' streams and this one were made from file_, so they go before it.
  mainStream_.reset();
  file_.reset();
  opened_ = false;
  closed_ = true;
  folderTable_.clear();
}

void KSTCompiledFile::Write(const void* buffer, std::uint32_t n) {
  ZpFileFolderRead* in = Innermost();
  if (!writeMode_ || !in) return;
  try {
    in->Write(buffer, n);
  } catch (...) {
    // Remembered for HasFailed, since the caller may swallow the exception.
    failed_ = true;
    throw;
  }
}

void KSTCompiledFile::Read(void* buffer, std::uint32_t n, std::uint32_t* got) {
  *got = 0;
  // With no folder open this gives 0 bytes and no exception; ReadExact turns that into one when n
  // is not 0.
  if (ZpFileFolderRead* in = Innermost()) in->Read(buffer, n, got);
}

void KSTCompiledFile::ReadExact(void* buffer, std::uint32_t n) {
  std::uint32_t got = 0;
  Read(buffer, n, &got);
  if (got != n) throw KSTFileIncompleteReadException();
}

void KSTCompiledFile::OpenFolder(const void* key, std::uint32_t keyLength, bool write, bool cache,
                                 bool openData) {
  try {
    // Room first, so that a folder once opened is always in the chain.
    if (chain_.size() == chain_.capacity()) chain_.reserve(chain_.capacity() * 2 + 8);
    if (ZpFileFolderRead* in = Innermost()) {
      in->OpenChild(key, keyLength, write, cache, openData);
      // The new folder is the direct child of the one that was innermost, and it stays owned by
      // that parent.
      chain_.push_back(in->GetChild());
    } else {
      OpenTopFolder(key, keyLength, cache, openData);
    }
  } catch (...) {
    if (writeMode_) failed_ = true;
    throw;
  }
}

void KSTCompiledFile::OpenTopFolder(const void* key, std::uint32_t keyLength, bool cache, bool openData) {
  std::uint8_t number[4] = {0, 0, 0, 0};
  // The slot number comes from the first 4 key bytes at most; a shorter key is filled up with
  // zeros, and an empty one means slot 0.
  if (keyLength) std::memcpy(number, key, std::min<std::uint32_t>(keyLength, 4));
  const std::uint32_t index = Le32(number);
  if (index >= folderTable_.size() || folderTable_[index] == kZpNoFolder) {
    throw KSTFileFolderNotFoundException();
  }
  auto stream = mainStream_->Clone();
  if (!stream) throw KSTFileErrorException();
  // Offsets count from the end of the table: with 3 slots and an offset of 16, the folder starts
  // at 8 + 12 + 16 = 36.
  const std::int64_t start = 8 + 4 * static_cast<std::int64_t>(folderTable_.size()) + folderTable_[index];
  if (!stream->Seek(start, 0)) throw KSTFileErrorException();
  std::uint8_t b[4];
  if (!ReadFull(*stream, b, 4)) throw KSTFileFolderNotFoundException();
  const std::uint32_t length = Le32(b);
  if (keyLength > 0) {
    // A length shorter than the key cannot hold it.
    if (length < keyLength) throw KSTFileFolderNotFoundException();
    KeyBuffer stored(keyLength);
    if (!ReadFull(*stream, stored.Data(), keyLength)) throw KSTFileFolderNotFoundException();
    // The whole key must agree with the stored one, not only the part that chose the slot.
    if (std::memcmp(stored.Data(), key, keyLength) != 0) throw KSTFileFolderNotFoundException();
  }
  // Cannot be negative, as lengths below keyLength were turned away above.
  const std::int64_t body = static_cast<std::int64_t>(length) - keyLength;
  std::unique_ptr<ZpFileStream> folderStream;
  if (cache) {
    folderStream = std::make_unique<ZpMemoryFileStream>(*stream, body);
  } else {
    folderStream = std::move(stream);
  }
  auto folder = std::make_unique<ZpFileFolderRead>(std::move(folderStream), body);
  if (openData) folder->OpenData();
  // Nothing is kept until the folder is complete, so a failed open leaves folder_ and the chain
  // empty.
  folder_ = std::move(folder);
  chain_.push_back(folder_.get());
}

void KSTCompiledFile::CloseFolder() {
  if (chain_.empty()) return;
  if (chain_.size() == 1) {
    folder_.reset();
  } else {
    // The parent owns the folder, so the parent must destroy it. The pointer left in the chain
    // dangles until the pop below.
    chain_[chain_.size() - 2]->CloseChild();
  }
  chain_.pop_back();
}

bool KSTCompiledFile::FirstChildKey(void* buffer, std::uint32_t keyLength) {
  ZpFileFolderRead* in = Innermost();
  return in && in->FirstChildKey(buffer, keyLength);
}

bool KSTCompiledFile::NextChildKey(void* buffer, std::uint32_t keyLength) {
  ZpFileFolderRead* in = Innermost();
  return in && in->NextChildKey(buffer, keyLength);
}

void KSTCompiledFile::GetDataSize(std::uint32_t& size) {
  if (ZpFileFolderRead* in = Innermost()) in->GetDataSize(size);
}

bool KSTCompiledFile::SeekData(std::int64_t offset, int origin) {
  ZpFileFolderRead* in = Innermost();
  return in && in->SeekData(offset, origin);
}

std::int64_t KSTCompiledFile::GetDataLeft() {
  ZpFileFolderRead* in = Innermost();
  return in ? in->GetDataLeft() : 0;
}
