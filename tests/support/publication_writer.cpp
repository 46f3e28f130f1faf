/*
 * Encodes records, folder trees and whole publication files as little-endian bytes, including
 * files whose stored numbers contradict their contents. RecordBuilder appends fields, Folder keeps
 * an ordered list of items, and PublicationWriter lays the top folders out in number order behind
 * a version, a slot count and an offset table. Sizes are measured first and the bytes written
 * afterwards, so the size and encode functions must agree on each kind of item. Overrides of
 * headers, lengths, offsets and counts replace only the stored number; the bytes around it stay as
 * laid out.
 */
#include "tests/support/publication_writer.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace kst_test {

namespace {

// Shifting makes the result independent of the host's byte order: 0x1234 at width 2 gives 34 12.
// Bits above the width are dropped.
void PutLe(ByteVector& out, std::uint64_t v, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint32_t CheckedLength(std::size_t n) {
  // The two bits above the mask hold header flags, so a longer length would spill into them.
  if (n > kLengthMask) throw std::length_error("item longer than 0x3FFFFFFF bytes");
  return static_cast<std::uint32_t>(n);
}

}  // namespace

ByteVector Le16(std::uint16_t v) {
  ByteVector out;
  PutLe(out, v, 2);
  return out;
}

ByteVector Le32(std::uint32_t v) {
  ByteVector out;
  PutLe(out, v, 4);
  return out;
}

ByteVector ObjectKey(const ObjectCode& code) {
  return RecordBuilder().Code(code).Bytes();
}

ByteVector ClassKey(std::int16_t group, std::int16_t classId) {
  return RecordBuilder().ClassCode(group, classId).Bytes();
}

ByteVector Concat(std::initializer_list<ByteVector> parts) {
  ByteVector out;
  for (const ByteVector& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// --- RecordBuilder ---------------------------------------------------------

RecordBuilder& RecordBuilder::U8(std::uint8_t v) { PutLe(bytes_, v, 1); return *this; }
RecordBuilder& RecordBuilder::U16(std::uint16_t v) { PutLe(bytes_, v, 2); return *this; }
RecordBuilder& RecordBuilder::U32(std::uint32_t v) { PutLe(bytes_, v, 4); return *this; }
RecordBuilder& RecordBuilder::U64(std::uint64_t v) { PutLe(bytes_, v, 8); return *this; }

RecordBuilder& RecordBuilder::Double(double v) {
  // Stores the bit pattern of the double unchanged.
  return U64(std::bit_cast<std::uint64_t>(v));
}

RecordBuilder& RecordBuilder::Raw(std::span<const std::uint8_t> bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

RecordBuilder& RecordBuilder::Raw(std::initializer_list<std::uint8_t> bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

RecordBuilder& RecordBuilder::Zeros(std::size_t n) {
  bytes_.insert(bytes_.end(), n, 0);
  return *this;
}

RecordBuilder& RecordBuilder::String(std::string_view text) {
  // A length and then the characters, with no terminator: "Ab" becomes 02 00 00 00 41 62.
  return StringWithLength(CheckedLength(text.size()), text);
}

// The length is not compared with the text, so a record can claim more or fewer characters than it
// holds.
RecordBuilder& RecordBuilder::StringWithLength(std::uint32_t storedLength, std::string_view text) {
  U32(storedLength);
  bytes_.insert(bytes_.end(), text.begin(), text.end());
  return *this;
}

RecordBuilder& RecordBuilder::Code(std::int16_t group, std::int16_t classId, std::int32_t instance) {
  // Eight bytes; code (0,4,1) becomes 00 00 04 00 01 00 00 00.
  return I16(group).I16(classId).I32(instance);
}

RecordBuilder& RecordBuilder::Code(const ObjectCode& code) {
  return Code(code.group, code.classId, code.instance);
}

RecordBuilder& RecordBuilder::ClassCode(std::int16_t group, std::int16_t classId) {
  return I16(group).I16(classId);
}

RecordBuilder& RecordBuilder::Rect(std::int32_t left, std::int32_t top, std::int32_t right,
                                   std::int32_t bottom) {
  return I32(left).I32(top).I32(right).I32(bottom);
}

RecordBuilder& RecordBuilder::Point(std::int32_t x, std::int32_t y) { return I32(x).I32(y); }

RecordBuilder& RecordBuilder::Colour(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  // Red is the lowest byte, so the stored order is red, green, blue, 0.
  return U32(static_cast<std::uint32_t>(r) | (static_cast<std::uint32_t>(g) << 8) |
             (static_cast<std::uint32_t>(b) << 16));
}

RecordBuilder& RecordBuilder::Truncate(std::size_t size) {
  // The test keeps resize from padding a shorter record with zeros.
  if (size < bytes_.size()) bytes_.resize(size);
  return *this;
}

RecordBuilder& RecordBuilder::TruncateBy(std::size_t count) {
  // The comparison keeps the unsigned subtraction from wrapping; a count at or above the size
  // leaves an empty record.
  bytes_.resize(count < bytes_.size() ? bytes_.size() - count : 0);
  return *this;
}

RecordBuilder& RecordBuilder::PatchU32(std::size_t offset, std::uint32_t v) {
  // The first test keeps the subtraction from wrapping, and offset + 4 is avoided because it could
  // overflow. With 10 bytes, 6 is the last offset allowed.
  if (offset > bytes_.size() || bytes_.size() - offset < 4) throw std::out_of_range("PatchU32");
  for (int i = 0; i < 4; ++i) bytes_[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
  return *this;
}

RecordBuilder& RecordBuilder::PatchU8(std::size_t offset, std::uint8_t v) {
  if (offset >= bytes_.size()) throw std::out_of_range("PatchU8");
  bytes_[offset] = v;
  return *this;
}

// --- Folder ----------------------------------------------------------------

struct Folder::Entry {
  // Garbage is written bare; the other kinds start with a four-byte header.
  enum class What { Data, Child, RawItem, Garbage };
  What what;
  ByteVector bytes;                // data, raw payload or garbage
  std::unique_ptr<Folder> child;   // for Child
  std::uint32_t rawHeader = 0;     // for RawItem
  std::optional<std::uint32_t> headerOverride;
  std::optional<std::uint32_t> lengthOverride;

  Entry(What w, ByteVector b) : what(w), bytes(std::move(b)) {}
  // The child is cloned along with everything below it, so editing a copy leaves the original tree
  // alone.
  Entry(const Entry& o)
      : what(o.what), bytes(o.bytes), child(o.child ? std::make_unique<Folder>(*o.child) : nullptr),
        rawHeader(o.rawHeader), headerOverride(o.headerOverride), lengthOverride(o.lengthOverride) {}
  Entry(Entry&&) noexcept = default;
  Entry& operator=(Entry&&) noexcept = default;
  Entry& operator=(const Entry& o) {
    // The copy is complete before anything here changes, so an exception while copying leaves this
    // entry as it was.
    Entry copy(o);
    *this = std::move(copy);
    return *this;
  }

  bool HasHeader() const { return what != What::Garbage; }

  std::uint32_t NaturalHeader() const {
    switch (what) {
      case What::Data: return kDataItemBit | CheckedLength(bytes.size());
      case What::Child: return child->NaturalHeader();
      case What::RawItem: return rawHeader;
      case What::Garbage: return 0;
    }
    return 0;
  }

  // A header override replaces the whole word. A length override is applied after it and changes
  // only the low 30 bits, so the flags of whichever header was chosen survive.
  std::uint32_t StoredHeader() const {
    std::uint32_t h = headerOverride ? *headerOverride : NaturalHeader();
    if (lengthOverride) h = (h & ~kLengthMask) | (*lengthOverride & kLengthMask);
    return h;
  }

  // Counts the bytes Encode will write. Overrides play no part, since a false length does not move
  // the items that follow.
  std::size_t Size() const {
    switch (what) {
      case What::Data: return 4 + bytes.size();
      case What::Child: return child->ItemSize();
      case What::RawItem: return 4 + bytes.size();
      case What::Garbage: return bytes.size();
    }
    return 0;
  }

  void Encode(ByteVector& out) const {
    switch (what) {
      case What::Data:
      case What::RawItem:
        PutLe(out, StoredHeader(), 4);
        out.insert(out.end(), bytes.begin(), bytes.end());
        break;
      // The child writes the header it is handed, so an override set on this entry reaches the
      // child's item while its key and body stay the same.
      case What::Child: child->EncodeItem(out, StoredHeader()); break;
      case What::Garbage: out.insert(out.end(), bytes.begin(), bytes.end()); break;
    }
  }
};

Folder::Folder() : kind_(Kind::Keyless) {}
Folder::Folder(Kind kind, ByteVector key) : kind_(kind), key_(std::move(key)) {}
Folder::Folder(Folder&&) noexcept = default;
Folder& Folder::operator=(Folder&&) noexcept = default;

Folder::Folder(const Folder& other)
    : kind_(other.kind_), key_(other.key_), items_(other.items_) {}

Folder& Folder::operator=(const Folder& other) {
  if (this != &other) {
    // Building the copy first also allows assigning a folder from one of its own descendants,
    // which the move then destroys.
    Folder copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Folder::~Folder() = default;

Folder& Folder::SetKey(ByteVector key) {
  // The kind changes with the key because NaturalHeader takes the keyless flag from it.
  kind_ = Kind::Keyed;
  key_ = std::move(key);
  return *this;
}

Folder& Folder::SetKeyless() {
  kind_ = Kind::Keyless;
  key_.clear();
  return *this;
}

Folder& Folder::Data(ByteVector bytes) {
  items_.emplace_back(Entry::What::Data, std::move(bytes));
  return *this;
}

Folder& Folder::Child(Folder child) {
  AddChild(std::move(child));
  return *this;
}

// The returned reference stays valid while more items are added: the child lives on the heap, and
// only the pointer to it moves when items_ grows.
Folder& Folder::AddChild(Folder child) {
  Entry e(Entry::What::Child, {});
  e.child = std::make_unique<Folder>(std::move(child));
  items_.push_back(std::move(e));
  return *items_.back().child;
}

Folder& Folder::RawItem(std::uint32_t header, ByteVector payload) {
  Entry e(Entry::What::RawItem, std::move(payload));
  // The header is kept as given, with no check against the payload's size.
  e.rawHeader = header;
  items_.push_back(std::move(e));
  return *this;
}

Folder& Folder::Garbage(ByteVector bytes) {
  items_.emplace_back(Entry::What::Garbage, std::move(bytes));
  return *this;
}

// Any key on the caller's folder is dropped.
Folder& Folder::EventList(Folder list) { return Child(std::move(list.SetKeyless())); }
Folder& Folder::EventMap(Folder map) { return Child(std::move(map.SetKeyless())); }
// The list goes before the map; both are empty keyless folders of four header bytes.
Folder& Folder::NoEvents() { return EventList(KeylessFolder()).EventMap(KeylessFolder()); }

Folder& Folder::SetItemLength(std::size_t index, std::uint32_t length) {
  // The index counts items of every kind in insertion order, and at() throws when it is past the
  // end.
  Entry& e = items_.at(index);
  if (!e.HasHeader()) throw std::invalid_argument("garbage has no header");
  e.lengthOverride = length;
  return *this;
}

Folder& Folder::SetItemHeader(std::size_t index, std::uint32_t header) {
  Entry& e = items_.at(index);
  if (!e.HasHeader()) throw std::invalid_argument("garbage has no header");
  e.headerOverride = header;
  // An earlier length override would otherwise still alter the new header. A SetItemLength call
  // made after this one does apply to it.
  e.lengthOverride.reset();
  return *this;
}

Folder& Folder::SetLastItemLength(std::uint32_t length) {
  // Without this check size() - 1 would wrap around on an empty folder.
  if (items_.empty()) throw std::out_of_range("no item");
  return SetItemLength(items_.size() - 1, length);
}

Folder& Folder::SetLastItemHeader(std::uint32_t header) {
  if (items_.empty()) throw std::out_of_range("no item");
  return SetItemHeader(items_.size() - 1, header);
}

std::size_t Folder::ItemCount() const { return items_.size(); }

Folder* Folder::ChildAt(std::size_t index) {
  // Null for an item that is not a child; an index past the end throws. The folder keeps
  // ownership.
  return items_.at(index).child.get();
}

std::size_t Folder::BodySize() const {
  // Not cached: children stay editable through AddChild's reference.
  std::size_t n = 0;
  for (const Entry& e : items_) n += e.Size();
  return n;
}

std::uint32_t Folder::NaturalHeader() const {
  // The length leaves out the header's own four bytes. TestObjectFolder gives 24: 8 for the key, 8
  // for the data item and 4 for each empty event folder.
  std::size_t length = key_.size() + BodySize();
  return (IsKeyless() ? kKeylessBit : 0u) | CheckedLength(length);
}

void Folder::EncodeBody(ByteVector& out) const {
  for (const Entry& e : items_) e.Encode(out);
}

void Folder::EncodeItem(ByteVector& out, std::optional<std::uint32_t> header) const {
  // An explicit header is written unchecked, so the length in it need not match the key and body
  // that follow.
  PutLe(out, header ? *header : NaturalHeader(), 4);
  out.insert(out.end(), key_.begin(), key_.end());
  EncodeBody(out);
}

ByteVector Folder::Body() const {
  ByteVector out;
  out.reserve(BodySize());
  EncodeBody(out);
  return out;
}

ByteVector Folder::Item() const {
  ByteVector out;
  out.reserve(ItemSize());
  EncodeItem(out);
  return out;
}

Folder ObjectFolder(const ObjectCode& code) { return Folder(Folder::Kind::Keyed, ObjectKey(code)); }

Folder ObjectFolder(const ObjectCode& code, const RecordBuilder& data) {
  Folder f = ObjectFolder(code);
  f.Data(data);
  return f;
}

Folder RecordFolder(std::int16_t group, std::int16_t classId) {
  return Folder(Folder::Kind::Keyed, ClassKey(group, classId));
}

Folder RecordFolder(std::int16_t group, std::int16_t classId, const RecordBuilder& data) {
  Folder f = RecordFolder(group, classId);
  f.Data(data);
  return f;
}

Folder KeyedFolder(ByteVector key) { return Folder(Folder::Kind::Keyed, std::move(key)); }

Folder KeylessFolder() { return Folder(); }

Folder KeylessFolder(const RecordBuilder& data) {
  Folder f;
  f.Data(data);
  return f;
}

// --- PublicationWriter -----------------------------------------------------

Folder& PublicationWriter::TopFolder(std::uint32_t number) {
  auto it = folders_.find(number);
  if (it == folders_.end()) {
    // A folder made on first use is keyed by its own number.
    it = folders_.emplace(number, Folder(Folder::Kind::Keyed, Le32(number))).first;
  }
  return it->second;
}

PublicationWriter& PublicationWriter::SetTopFolder(std::uint32_t number, Folder folder) {
  // The folder keeps the key it came with, which need not be the number of its slot.
  folders_.insert_or_assign(number, std::move(folder));
  return *this;
}

PublicationWriter& PublicationWriter::Resource(std::uint32_t number, ByteVector bytes) {
  TopFolder(number).Data(std::move(bytes));
  return *this;
}

PublicationWriter& PublicationWriter::AbsentSlot(std::uint32_t number) {
  folders_.erase(number);
  // The count is raised so that the slot still has a table entry, which Bytes fills with
  // kAbsentSlot.
  slotCount_ = std::max(slotCount_, number + 1);
  return *this;
}

PublicationWriter& PublicationWriter::SetSlotCount(std::uint32_t count) {
  // Only raises the count; a smaller value has no effect.
  slotCount_ = std::max(slotCount_, count);
  return *this;
}

std::uint32_t PublicationWriter::SlotCount() const {
  std::uint32_t n = slotCount_;
  // The highest folder decides: folders 0 and 3 need four slots, with 1 and 2 absent.
  if (!folders_.empty()) n = std::max(n, folders_.rbegin()->first + 1);
  return n;
}

PublicationWriter& PublicationWriter::SetStoredSlotCount(std::uint32_t n) {
  // Changes the number in the file header alone; the offset table keeps SlotCount() entries.
  storedSlotCount_ = n;
  return *this;
}

PublicationWriter& PublicationWriter::SetStoredOffset(std::uint32_t number, std::uint32_t offset) {
  // Bytes indexes its table with this number, so the slot must exist even when no folder fills it.
  SetSlotCount(number + 1);
  storedOffsets_[number] = offset;
  return *this;
}

PublicationWriter& PublicationWriter::SetTopFolderKey(std::uint32_t number, std::uint32_t key) {
  TopFolder(number).SetKey(Le32(key));
  return *this;
}

PublicationWriter& PublicationWriter::SetTopFolderLength(std::uint32_t number, std::uint32_t length) {
  // Makes sure the folder exists, because Bytes looks up length overrides only for folders it
  // writes.
  TopFolder(number);
  storedLengths_[number] = length;
  return *this;
}

PublicationWriter& PublicationWriter::TruncateFileTo(std::size_t size) {
  // Repeated calls keep the smallest size, whereas the counts given to TruncateFileBy add up.
  truncateTo_ = truncateTo_ ? std::min(*truncateTo_, size) : size;
  return *this;
}

PublicationWriter& PublicationWriter::TruncateFileBy(std::size_t count) {
  truncateBy_ += count;
  return *this;
}

PublicationWriter& PublicationWriter::AppendGarbage(ByteVector bytes) {
  garbage_.insert(garbage_.end(), bytes.begin(), bytes.end());
  return *this;
}

std::optional<std::uint32_t> PublicationWriter::LaidOutOffset(std::uint32_t number) const {
  std::size_t offset = 0;
  for (const auto& [n, folder] : folders_) {
    if (n == number) return static_cast<std::uint32_t>(offset);
    // Repeats the layout step of Bytes and must stay in line with it. The answer ignores
    // SetStoredOffset and counts from the start of the folder area, not of the file.
    offset += 4 + folder.Key().size() + folder.BodySize();
  }
  return std::nullopt;
}

ByteVector PublicationWriter::Bytes() const {
  const std::uint32_t slots = SlotCount();
  // Slots without a folder keep this marker.
  std::vector<std::uint32_t> offsets(slots, kAbsentSlot);
  std::vector<std::size_t> bodySizes;
  std::size_t area = 0;
  for (const auto& [n, folder] : folders_) {
    offsets[n] = static_cast<std::uint32_t>(area);
    bodySizes.push_back(folder.BodySize());
    // Offsets count from the end of the table. A first folder with a 4-byte key and a 10-byte body
    // puts the next one at 18.
    area += 4 + folder.Key().size() + bodySizes.back();
  }
  // Applied after the layout, so a false offset moves no folder.
  for (const auto& [n, offset] : storedOffsets_) offsets[n] = offset;

  ByteVector out;
  out.reserve(8 + 4 * static_cast<std::size_t>(slots) + area + garbage_.size());
  PutLe(out, formatVersion_, 4);
  PutLe(out, storedSlotCount_ ? *storedSlotCount_ : slots, 4);
  for (std::uint32_t o : offsets) PutLe(out, o, 4);
  std::size_t i = 0;
  for (const auto& [n, folder] : folders_) {
    auto length = storedLengths_.find(n);
    // L counts the key and the body; it has no flag bits.
    std::size_t natural = folder.Key().size() + bodySizes[i++];
    PutLe(out, length != storedLengths_.end() ? length->second : CheckedLength(natural), 4);
    out.insert(out.end(), folder.Key().begin(), folder.Key().end());
    folder.EncodeBody(out);
  }
  out.insert(out.end(), garbage_.begin(), garbage_.end());
  // The absolute cut comes before the relative one, and both count the garbage: 100 bytes cut to
  // 60 and then by 10 leave 50.
  if (truncateTo_ && *truncateTo_ < out.size()) out.resize(*truncateTo_);
  out.resize(truncateBy_ < out.size() ? out.size() - truncateBy_ : 0);
  return out;
}

bool PublicationWriter::WriteFile(const std::string& path) const {
  ByteVector bytes = Bytes();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first so that the file is closed even after a short write. Its result counts
  // because buffered bytes may reach the disk only then.
  ok = (std::fclose(f) == 0) && ok;
  return ok;
}

}  // namespace kst_test
