/*
 * Turns the plain record structs into data items and folders, and joins them into a publication
 * under top folder 0. Each properties layout is written by one function that can also note where
 * fields end, so Data and EndOf share a single field order. The keyless children have no key to
 * tell them apart, which makes the order of the Child calls part of the format.
 */
#include "tests/support/publication_records.h"

namespace kst_test {

RecordBuilder ResourceIdentifierRecord::Data() const {
  RecordBuilder r;
  r.String(path).I16(location).I8(kind);
  return r;
}

namespace {

// The data of a publication properties record, noting where each field ends.
RecordBuilder PublicationData(const PublicationPropertiesRecord& p, std::vector<std::size_t>* ends) {
  RecordBuilder r;
  // Notes the size reached so far. EndOf indexes these notes by enumerator value, so the marks
  // must follow the order of PublicationField.
  auto mark = [&] {
    if (ends != nullptr) ends->push_back(r.Size());
  };
  r.U8(p.caption), mark();
  r.String(p.title), mark();
  r.I32(p.borderKind), mark();
  r.I32(p.xPosition), mark();
  r.I32(p.yPosition), mark();
  r.I32(p.width), mark();
  r.I32(p.height), mark();
  r.U8(p.changeDisplayMode), mark();
  r.U8(p.fullScreen), mark();
  r.U32(p.windowStyle), mark();
  r.U32(p.flags), mark();
  r.I32(p.idleSeconds), mark();
  r.Code(p.idlePage), mark();
  r.Code(p.exitPage), mark();
  r.I32(p.exitPageSeconds), mark();
  r.String(p.exitPassword), mark();
  r.U8(p.displayMode), mark();
  r.U32(p.backgroundColour), mark();
  r.U16(p.characterSet), mark();
  r.U8(p.hasPasswords), mark();
  if (p.hasPasswords) {
    // The stored count may differ from the number of passwords written below.
    r.U16(p.passwordCount.value_or(static_cast<std::uint16_t>(p.passwords.size())));
    for (const PasswordRecord& w : p.passwords) {
      r.String(w.text);
      for (const ObjectCode& c : w.chapters) r.Code(c);
      // No chapter count is stored; eight zero bytes end the list instead.
      if (w.terminated) r.Code(0, 0, 0);
    }
    // One mark covers the count and all the passwords, matching the single Passwords enumerator.
    mark();
    r.Code(p.refusedPasswordPage), mark();
    r.U8(p.promptMode), mark();
  }
  return r;
}

}  // namespace

RecordBuilder PublicationPropertiesRecord::Data() const { return PublicationData(*this, nullptr); }

std::size_t PublicationPropertiesRecord::EndOf(PublicationField field) const {
  std::vector<std::size_t> ends;
  PublicationData(*this, &ends);
  const auto i = static_cast<std::size_t>(field);
  // Without hasPasswords there are only 20 marks, so Passwords and the fields after it answer the
  // end of HasPasswords, which is then the end of the data.
  return i < ends.size() ? ends[i] : ends.back();
}

// Takes the data separately so that a cut record can still carry its cursors. With only
// pageChangeCursor set, that cursor becomes the first child.
Folder PublicationPropertiesRecord::Build(const RecordBuilder& data) const {
  Folder f = KeylessFolder(data);
  if (defaultCursor) f.Child(defaultCursor->Build());
  if (pageChangeCursor) f.Child(pageChangeCursor->Build());
  return f;
}

namespace {

RecordBuilder ChapterData(const ChapterPropertiesRecord& p, std::vector<std::size_t>* ends) {
  RecordBuilder r;
  // A Point counts as one field, so PageSize ends at 8. All nine fields are written
  // unconditionally, which is why EndOf can index without a range check.
  auto mark = [&] {
    if (ends != nullptr) ends->push_back(r.Size());
  };
  r.Point(p.pageWidth, p.pageHeight), mark();
  r.U8(p.ownWindow), mark();
  r.U8(p.caption), mark();
  r.String(p.title), mark();
  r.I32(p.borderKind), mark();
  r.Point(p.xPosition, p.yPosition), mark();
  r.Point(p.windowWidth, p.windowHeight), mark();
  r.U32(p.windowStyle), mark();
  r.U8(p.layoutFlag), mark();
  return r;
}

}  // namespace

RecordBuilder ChapterPropertiesRecord::Data() const { return ChapterData(*this, nullptr); }

std::size_t ChapterPropertiesRecord::EndOf(ChapterField field) const {
  std::vector<std::size_t> ends;
  ChapterData(*this, &ends);
  return ends[static_cast<std::size_t>(field)];
}

Folder ChapterFolder(const ObjectCode& code, const Folder& propertiesFolder, const std::vector<ObjectCode>& pages) {
  Folder chapter = ObjectFolder(code);
  chapter.Child(propertiesFolder);
  // Each page gets a data item of zero length, which is not the same as having no data item.
  for (const ObjectCode& page : pages) chapter.Child(ObjectFolder(page, RecordBuilder()));
  return chapter;
}

Folder ChapterFolder(const ObjectCode& code, const ChapterPropertiesRecord& properties,
                     const std::vector<ObjectCode>& pages) {
  return ChapterFolder(code, properties.Build(), pages);
}

Folder PublicationRecord::Build() const {
  Folder f = colourDepth ? RecordFolder(0, 1, RecordBuilder().U32(*colourDepth)) : RecordFolder(0, 1);
  // An unset depth compares unequal to 8, so it writes no palette either.
  if (colourDepth == 8u && writePalette) {
    RecordBuilder pal;
    pal.I32(paletteCount.value_or(static_cast<std::int32_t>(palette.size())));
    for (std::uint32_t c : palette) {
      // The lowest byte goes first: 0xFF0000 is stored as 00 00 FF 00.
      pal.U8(static_cast<std::uint8_t>(c)).U8(static_cast<std::uint8_t>(c >> 8)).U8(static_cast<std::uint8_t>(c >> 16)).U8(0);
    }
    f.Child(KeylessFolder(pal));
  }
  RecordBuilder dict;
  dict.U32(dictionarySize.value_or(static_cast<std::uint32_t>(dictionary.size()))).Raw(dictionary);
  f.Child(KeylessFolder(dict));
  f.Child(KeylessFolder(RecordBuilder().U8(ole)));
  f.Child(properties.Build());
  return f;
}

PublicationWriter PublicationRecord::Writer(const std::vector<Folder>& chapters) const {
  PublicationWriter writer;
  Folder publication = Build();
  for (const Folder& chapter : chapters) publication.Child(chapter);
  writer.TopFolder(0).Child(std::move(publication));
  return writer;
}

}  // namespace kst_test
