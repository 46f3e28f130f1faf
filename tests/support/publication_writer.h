// Writer of compiled publication files, for tests, fuzz seeds and benchmarks.
// The player only reads these files; this is the other half, so that a test
// can state a file item by item and then break it on purpose.
//
// Layers:
//   RecordBuilder      the bytes of one data item, field by field (little-endian)
//   Folder             a sequence of items: data items, keyed and keyless child
//                      folders, raw items; knows its own key
//   PublicationWriter  the file: format version, slot table, top folders
//
// Adding a builder for a stored record: write a free function (or a small
// struct with defaults and a Build()) in tests/support/<subject>_records.h
// that returns a RecordBuilder with the record's fields in file order, e.g.
//
//   RecordBuilder PageRecord(const PageFields& f) {
//     RecordBuilder r;
//     r.I32(f.background).Rect(f.left, f.top, f.right, f.bottom).String(f.name);
//     ...
//     return r;
//   }
//
// and, when the record lives in a folder of its own, one that wraps it:
// ObjectFolder(code, PageRecord(f)) for an object, RecordFolder(group, id,
// rec) for a record keyed by its class code, KeylessFolder().Data(rec) for a
// keyless child. Leave optional trailing fields to the caller's Truncate, so
// that the "older file" shapes stay one call away. Compose chapters, pages and
// objects out of such folders with Folder::Child.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kst_test {

using ByteVector = std::vector<std::uint8_t>;

// Newer than every threshold the readers test (0x4000000, 0x4000002), so
// every optional field is expected by default.
inline constexpr std::uint32_t kDefaultFormatVersion = 0x04000003;

// Header bits of an item.
inline constexpr std::uint32_t kDataItemBit = 0x80000000u;
inline constexpr std::uint32_t kKeylessBit = 0x40000000u;
inline constexpr std::uint32_t kLengthMask = 0x3FFFFFFFu;
inline constexpr std::uint32_t kAbsentSlot = 0xFFFFFFFFu;

// An object code as stored: group, class id, instance.
struct ObjectCode {
  std::int16_t group = 0;
  std::int16_t classId = 0;
  std::int32_t instance = 0;

  static constexpr ObjectCode None() { return {-1, -1, -1}; }
  // (classId << 16) | group, the value a reader sees in the first four bytes.
  constexpr std::uint32_t ClassCode() const {
    return (static_cast<std::uint32_t>(static_cast<std::uint16_t>(classId)) << 16) |
           static_cast<std::uint16_t>(group);
  }
  friend constexpr bool operator==(const ObjectCode&, const ObjectCode&) = default;
};

// Little-endian helpers for expected bytes in tests.
ByteVector Le16(std::uint16_t v);
ByteVector Le32(std::uint32_t v);
ByteVector ObjectKey(const ObjectCode& code);                     // 8 bytes
ByteVector ClassKey(std::int16_t group, std::int16_t classId);    // 4 bytes
ByteVector Concat(std::initializer_list<ByteVector> parts);

// The fields of one record, appended in order.
class RecordBuilder {
 public:
  RecordBuilder() = default;
  explicit RecordBuilder(ByteVector bytes) : bytes_(std::move(bytes)) {}

  RecordBuilder& U8(std::uint8_t v);
  RecordBuilder& U16(std::uint16_t v);
  RecordBuilder& U32(std::uint32_t v);
  RecordBuilder& U64(std::uint64_t v);
  RecordBuilder& I8(std::int8_t v) { return U8(static_cast<std::uint8_t>(v)); }
  RecordBuilder& I16(std::int16_t v) { return U16(static_cast<std::uint16_t>(v)); }
  RecordBuilder& I32(std::int32_t v) { return U32(static_cast<std::uint32_t>(v)); }
  RecordBuilder& I64(std::int64_t v) { return U64(static_cast<std::uint64_t>(v)); }
  RecordBuilder& Double(double v);  // IEEE 754 binary64
  RecordBuilder& Raw(std::span<const std::uint8_t> bytes);
  RecordBuilder& Raw(std::initializer_list<std::uint8_t> bytes);
  RecordBuilder& Zeros(std::size_t n);
  // Another record embedded in this one's data (e.g. a resource identifier).
  RecordBuilder& Append(const RecordBuilder& other) { return Raw(other.bytes_); }

  // Stored string: 32-bit length, then the bytes, no terminator.
  RecordBuilder& String(std::string_view text);
  // A string whose stored length need not match the bytes that follow.
  RecordBuilder& StringWithLength(std::uint32_t storedLength, std::string_view text);

  RecordBuilder& Code(std::int16_t group, std::int16_t classId, std::int32_t instance);
  RecordBuilder& Code(const ObjectCode& code);
  RecordBuilder& ClassCode(std::int16_t group, std::int16_t classId);  // 4 bytes
  RecordBuilder& Rect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
  RecordBuilder& Point(std::int32_t x, std::int32_t y);
  RecordBuilder& Colour(std::uint32_t colorref) { return U32(colorref); }
  RecordBuilder& Colour(std::uint8_t r, std::uint8_t g, std::uint8_t b);  // 0x00BBGGRR

  // Cuts the record short so that trailing fields are missing.
  RecordBuilder& Truncate(std::size_t size);    // keep the first `size` bytes
  RecordBuilder& TruncateBy(std::size_t count);  // drop the last `count` bytes
  // Overwrites already written bytes (offset + 4 must lie inside).
  RecordBuilder& PatchU32(std::size_t offset, std::uint32_t v);
  RecordBuilder& PatchU8(std::size_t offset, std::uint8_t v);

  std::size_t Size() const { return bytes_.size(); }
  const ByteVector& Bytes() const& { return bytes_; }
  ByteVector Bytes() && { return std::move(bytes_); }

 private:
  ByteVector bytes_;
};

// One folder: its key (empty for a keyless folder or a key-less top folder)
// and its items in file order. Child folders are owned and copied deeply.
class Folder {
 public:
  enum class Kind { Keyed, Keyless };

  Folder();  // keyless, empty
  Folder(Kind kind, ByteVector key);
  Folder(const Folder& other);
  Folder& operator=(const Folder& other);
  Folder(Folder&&) noexcept;
  Folder& operator=(Folder&&) noexcept;
  ~Folder();

  Kind GetKind() const { return kind_; }
  bool IsKeyless() const { return kind_ == Kind::Keyless; }
  const ByteVector& Key() const { return key_; }
  Folder& SetKey(ByteVector key);  // also makes the folder keyed
  Folder& SetKeyless();            // drops the key

  // Items, appended in order. A folder's data is its first data item;
  // calling Data again adds further data items (which readers ignore).
  Folder& Data(const RecordBuilder& record) { return Data(record.Bytes()); }
  Folder& Data(ByteVector bytes);
  Folder& Child(Folder child);
  // As Child, but answers the stored child for further building; the
  // reference stays valid while this folder lives.
  Folder& AddChild(Folder child);
  // An item with any header, followed by `payload` as written.
  Folder& RawItem(std::uint32_t header, ByteVector payload);
  // Bytes without any header (e.g. garbage after the last item); they count
  // in the body length.
  Folder& Garbage(ByteVector bytes);

  // Object conveniences: the event list and event map are the object's two
  // keyless children, written after its data. `child` is made keyless.
  Folder& EventList(Folder list);
  Folder& EventMap(Folder map);
  Folder& NoEvents();  // an empty event list and an empty event map

  // Corruption of item `index` (in the order added) as written in its
  // header: the content stays, only the stored word changes. Garbage has no
  // header and refuses both (std::invalid_argument).
  Folder& SetItemLength(std::size_t index, std::uint32_t length);  // bits 0-29
  Folder& SetItemHeader(std::size_t index, std::uint32_t header);  // whole word
  Folder& SetLastItemLength(std::uint32_t length);
  Folder& SetLastItemHeader(std::uint32_t header);

  std::size_t ItemCount() const;
  // Child folder at item `index`, or null when that item is not a folder.
  Folder* ChildAt(std::size_t index);

  // Sizes and encodings. An item: header, key (keyed children), body.
  std::size_t BodySize() const;
  std::size_t ItemSize() const { return 4 + key_.size() + BodySize(); }
  // The header this folder gets as a child when nothing overrides it.
  std::uint32_t NaturalHeader() const;
  void EncodeBody(ByteVector& out) const;
  void EncodeItem(ByteVector& out, std::optional<std::uint32_t> header = std::nullopt) const;
  ByteVector Body() const;
  ByteVector Item() const;

 private:
  struct Entry;
  Kind kind_;
  ByteVector key_;
  std::vector<Entry> items_;
};

// A folder keyed by an object's 8-byte code, with `data` as its data item
// when given. Add NoEvents() (or EventList/EventMap) for page objects.
Folder ObjectFolder(const ObjectCode& code);
Folder ObjectFolder(const ObjectCode& code, const RecordBuilder& data);
// A folder keyed by a record's 4-byte class code.
Folder RecordFolder(std::int16_t group, std::int16_t classId);
Folder RecordFolder(std::int16_t group, std::int16_t classId, const RecordBuilder& data);
// A folder keyed by any bytes (a key of the wrong width, for instance).
Folder KeyedFolder(ByteVector key);
// A keyless child folder (header bit 30).
Folder KeylessFolder();
Folder KeylessFolder(const RecordBuilder& data);

// The whole file. Top folders are numbered; folder 0 is the publication,
// the others hold resources. By default each top folder's key is its number
// as 4 bytes and the folders follow one another in number order.
class PublicationWriter {
 public:
  explicit PublicationWriter(std::uint32_t formatVersion = kDefaultFormatVersion)
      : formatVersion_(formatVersion) {}

  PublicationWriter& SetFormatVersion(std::uint32_t v) { formatVersion_ = v; return *this; }
  std::uint32_t FormatVersion() const { return formatVersion_; }

  // The top folder `number`, made empty (keyed by the number) on first use.
  Folder& TopFolder(std::uint32_t number);
  // Replaces top folder `number`; its key is written as given (none for a
  // keyless folder), and L counts that key and the body.
  PublicationWriter& SetTopFolder(std::uint32_t number, Folder folder);
  // A resource: top folder `number` whose data item holds `bytes`.
  PublicationWriter& Resource(std::uint32_t number, ByteVector bytes);
  // Slot `number` exists but holds no folder (offset 0xFFFFFFFF).
  PublicationWriter& AbsentSlot(std::uint32_t number);
  // At least `count` slots; slots without a folder are absent.
  PublicationWriter& SetSlotCount(std::uint32_t count);
  std::uint32_t SlotCount() const;

  // Corruption switches (each changes only what it names).
  PublicationWriter& SetStoredSlotCount(std::uint32_t n);              // N as written
  PublicationWriter& SetStoredOffset(std::uint32_t number, std::uint32_t offset);
  PublicationWriter& SetTopFolderKey(std::uint32_t number, std::uint32_t key);
  PublicationWriter& SetTopFolderLength(std::uint32_t number, std::uint32_t length);  // L
  PublicationWriter& TruncateFileTo(std::size_t size);
  PublicationWriter& TruncateFileBy(std::size_t count);
  PublicationWriter& AppendGarbage(ByteVector bytes);

  // Offset of top folder `number` within the folder area, as it is laid out
  // (before SetStoredOffset); nullopt for an absent slot.
  std::optional<std::uint32_t> LaidOutOffset(std::uint32_t number) const;
  // Byte position in the file where the folder area begins (8 + 4N).
  std::size_t FolderAreaStart() const { return 8 + 4 * static_cast<std::size_t>(SlotCount()); }

  ByteVector Bytes() const;
  // Writes Bytes() to `path`; answers whether the whole file was written.
  bool WriteFile(const std::string& path) const;

 private:
  std::uint32_t formatVersion_;
  std::uint32_t slotCount_ = 0;
  std::map<std::uint32_t, Folder> folders_;
  std::map<std::uint32_t, std::uint32_t> storedOffsets_;
  std::map<std::uint32_t, std::uint32_t> storedLengths_;
  std::optional<std::uint32_t> storedSlotCount_;
  std::optional<std::size_t> truncateTo_;
  std::size_t truncateBy_ = 0;
  ByteVector garbage_;
};

}  // namespace kst_test
