/*
 * Builds folder trees for transitions, pages, goto actions and whole paged publications.
 * PageRecord::Data fixes the field order and EndOf repeats that layout as arithmetic, so a change
 * to one needs the same change in the other.
 */
#include "tests/support/page_records.h"

namespace kst_test {

Folder TransitionRecord::Build() const {
  Folder folder = KeylessFolder(RecordBuilder().String(name));
  if (recordGroup.has_value()) folder.Child(RecordFolder(*recordGroup, recordClassId, recordData));
  return folder;
}

RecordBuilder PageRecord::Data() const {
  RecordBuilder r;
  r.I32(backgroundColour).Rect(left, top, right, bottom).String(name).I32(autoAdvanceDelay);
  if (autoAdvanceDelay != -1) r.Code(autoAdvancePage);
  r.U8(stopSounds);
  return r;
}

// With the name "Ab" and a delay of -1 the ends are 4, 20, 26, 30, 30 and 31: the absent page code
// adds nothing. Any other delay adds its 8 bytes, giving 38 and 39 for the last two.
std::size_t PageRecord::EndOf(PageField field) const {
  std::size_t end = 4;
  if (field == PageField::BackgroundColour) return end;
  end += 16;
  if (field == PageField::PageRect) return end;
  end += 4 + name.size();
  if (field == PageField::Name) return end;
  end += 4;
  if (field == PageField::AutoAdvanceDelay) return end;
  if (autoAdvanceDelay != -1) end += 8;
  if (field == PageField::AutoAdvancePage) return end;
  return end + 1;
}

Folder PageRecord::Build(const ObjectCode& code, std::optional<std::size_t> dataSize) const {
  RecordBuilder data = Data();
  // Truncate only shortens, so a size past the end keeps the whole record.
  if (dataSize.has_value()) data.Truncate(*dataSize);
  Folder folder = ObjectFolder(code, data);
  // Both transitions are keyless, so only their order tells entry from exit.
  folder.Child(entry.Build());
  folder.Child(exit.Build());
  folder.Child(EventListFolder(events));
  folder.Child(EventMapFolder(triggers, triggerEvents));
  return folder;
}

Folder GotoActionFolder(const ActionCommon& common, const ObjectCode& target, const ObjectCode& second) {
  RecordBuilder r = ActionCommonRecord(common);
  // The second code is stored before the target, the reverse of the parameter order.
  r.Code(second).Code(target);
  return RecordFolder(3, 3, r);
}

Folder TestObjectFolder(std::int32_t instance, std::int32_t value) {
  return ObjectFolder(ObjectCode{kTestObjectGroup, kTestObjectClassId, instance}, RecordBuilder().I32(value)).NoEvents();
}

PublicationWriter PagedPublication(const PublicationRecord& publication, const std::vector<PagedChapter>& chapters) {
  std::vector<Folder> folders;
  for (const PagedChapter& chapter : chapters) {
    Folder folder = ChapterFolder(chapter.code, chapter.properties);
    for (const auto& page : chapter.pages) folder.Child(page.second);
    folders.push_back(std::move(folder));
  }
  return publication.Writer(folders);
}

}  // namespace kst_test
